// The archive encodings byte for byte, the sticky error, and the bounds a reader applies to
// counts and lengths from untrusted input.
#include "Serialization/Archive.h"
#include "Serialization/ArchiveProxy.h"
#include "Serialization/BufferArchive.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
	using FBytes = std::vector<uint8>;

	// Turns the vectors used in the case tables, which gtest can compare and print, into the array
	// type that the readers take.
	TArray<uint8> ToArray(const FBytes& Bytes)
	{
		TArray<uint8> Out;
		for (uint8 B : Bytes)
		{
			Out.Add(B);
		}
		return Out;
	}

	FBytes ToVector(const TArray<uint8>& Bytes)
	{
		return FBytes(Bytes.begin(), Bytes.end());
	}

	// Takes the value by copy because the archive operators need a modifiable object even when
	// saving.
	template<typename T>
	FBytes Write(T Value)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes);
		Writer << Value;
		EXPECT_FALSE(Writer.IsError());
		return ToVector(Bytes);
	}

	// Compares the exact text, so a change of case counts as a difference; FName's own == would
	// ignore it.
	bool Same(const FString& A, const FString& B) { return A.ToStdString() == B.ToStdString(); }
	bool Same(const FName& A, const FName& B) { return A.ToString().ToStdString() == B.ToString().ToStdString(); }
	// Goes element by element so that each text uses the exact comparison above.
	bool Same(const TArray<FString>& A, const TArray<FString>& B)
	{
		if (A.Num() != B.Num()) { return false; }
		for (int32 I = 0; I < A.Num(); ++I) { if (!Same(A[I], B[I])) { return false; } }
		return true;
	}
	template<typename K, typename V> bool Same(const TMap<K, V>& A, const TMap<K, V>& B) { return A.OrderIndependentCompareEqual(B); }
	// Fallback for the remaining types; the overloads above win for text, names, text arrays and
	// maps because they are more specific.
	template<typename T> bool Same(const T& A, const T& B) { return A == B; }

	// The values have their top bits set, so a wrong width or a lost sign would show in the bytes.
	enum class ETestKind : uint8 { First = 1, Second = 0xAB };
	enum class ETestWide : int64 { Big = -2 };

	/** An archive over a buffer that does not know its size, like a socket or a pipe. */
	class FUnsizedReader : public FArchive
	{
	public:
		// Keeps its own copy of the bytes, so a temporary vector can be passed in.
		explicit FUnsizedReader(const FBytes& InBytes) : Bytes(InBytes) { SetIsLoading(true); }
		virtual void Serialize(void* Data, int64 Num) override
		{
			// Compares with what is left instead of adding Num to Offset, which keeps a huge Num
			// from overflowing the sum.
			if (Num > (int64)Bytes.size() - Offset)
			{
				// A failed read is all or nothing: the target is zeroed, so the caller sees a
				// defined value, and Offset stays where it was.
				std::memset(Data, 0, (size_t)Num);
				SetError();
				return;
			}
			std::memcpy(Data, Bytes.data() + Offset, (size_t)Num);
			Offset += Num;
		}
		// Lets a test bound how much was consumed before a bad count was refused.
		int64 BytesRead() const { return Offset; }

	private:
		FBytes Bytes;
		int64 Offset = 0;
	};

	struct FEncodingCase
	{
		std::string Name;
		FBytes Expected;
		// Hides the value's type behind functions, so that cases of different types fit in one
		// vector.
		std::function<FBytes()> WriteValue;
		// Reads the bytes back, true when the value equals the original.
		std::function<bool(FArchive&)> ReadMatches;
	};

	template<typename T>
	FEncodingCase Case(std::string Name, T Value, FBytes Expected)
	{
		// Both lambdas copy Value, because they run long after this function's parameters are
		// gone. The read starts from a value-initialised T, so a match has to come from the bytes
		// unless the original is itself the default.
		return FEncodingCase{ std::move(Name), std::move(Expected), [Value]() { return Write(Value); },
			[Value](FArchive& Ar) { T Read{}; Ar << Read; return Same(Read, Value); } };
	}

	std::vector<FEncodingCase> EncodingCases()
	{
		// One entry in the map and in the set keeps the expected bytes independent of iteration
		// order.
		TMap<FString, int32> Map;
		Map.Add(FString("k"), 7);
		TSet<int32> Set;
		Set.Add(9);
		// Numbers are stored low byte first. A text starts with an int32 count that includes its
		// terminator: "Hi" has count 3 and one byte per character. A negative count marks UTF-16
		// units, so the two-character non-ASCII text has count -3 and two bytes per unit. An empty
		// text is just a zero count with no terminator. Arrays, maps and sets put their element
		// count first.
		return {
			Case<uint8>("uint8", 0xAB, { 0xAB }),
			Case<int8>("int8", -2, { 0xFE }),
			Case<uint16>("uint16", 0x0102, { 0x02, 0x01 }),
			Case<int16>("int16", -2, { 0xFE, 0xFF }),
			Case<int32>("int32", 0x01020304, { 0x04, 0x03, 0x02, 0x01 }),
			Case<uint32>("uint32", 0xDEADBEEF, { 0xEF, 0xBE, 0xAD, 0xDE }),
			Case<int64>("int64", -2, { 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }),
			Case<uint64>("uint64", 0x0102030405060708ull, { 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01 }),
			Case<float>("float", 1.0f, { 0x00, 0x00, 0x80, 0x3F }),
			Case<double>("double", -2.0, { 0, 0, 0, 0, 0, 0, 0x00, 0xC0 }),
			Case<bool>("bool true", true, { 1, 0, 0, 0 }),
			Case<bool>("bool false", false, { 0, 0, 0, 0 }),
			Case<ETestKind>("enum as its uint8", ETestKind::Second, { 0xAB }),
			Case<ETestWide>("enum as its int64", ETestWide::Big, { 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }),
			Case<FString>("empty text", FString(), { 0, 0, 0, 0 }),
			Case<FString>("ASCII text", FString("Hi"), { 3, 0, 0, 0, 'H', 'i', 0 }),
			Case<FString>("non-ASCII text as UTF-16", FString("A\xC3\xA9"), { 0xFD, 0xFF, 0xFF, 0xFF, 'A', 0, 0xE9, 0, 0, 0 }),
			Case<FString>("text outside the BMP as a surrogate pair", FString("\xF0\x9F\x98\x80"),
				{ 0xFD, 0xFF, 0xFF, 0xFF, 0x3D, 0xD8, 0x00, 0xDE, 0, 0 }),
			Case<FName>("name as its text", FName("Abc"), { 4, 0, 0, 0, 'A', 'b', 'c', 0 }),
			Case<FName>("no name as None", FName(), { 5, 0, 0, 0, 'N', 'o', 'n', 'e', 0 }),
			Case<TArray<uint8>>("byte array as one block", TArray<uint8>{ 1, 2, 3 }, { 3, 0, 0, 0, 1, 2, 3 }),
			Case<TArray<int32>>("word array as one block", TArray<int32>{ 1, -1 }, { 2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF }),
			Case<TArray<bool>>("bool array word by word", TArray<bool>{ true, false }, { 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }),
			Case<TArray<FString>>("text array element by element", TArray<FString>{ FString("a"), FString() },
				{ 2, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 0, 0 }),
			Case<TArray<TArray<uint8>>>("nested arrays", TArray<TArray<uint8>>{ TArray<uint8>{ 5 }, TArray<uint8>() },
				{ 2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0 }),
			Case<TMap<FString, int32>>("map as count, key, value", Map, { 1, 0, 0, 0, 2, 0, 0, 0, 'k', 0, 7, 0, 0, 0 }),
			Case<TSet<int32>>("set as count, elements", Set, { 1, 0, 0, 0, 9, 0, 0, 0 }),
		};
	}
}

TEST(ArchiveEncoding, WritesTheEngineBytesAndReadsThemBack)
{
	for (const FEncodingCase& Test : EncodingCases())
	{
		SCOPED_TRACE(Test.Name);
		const FBytes Written = Test.WriteValue();
		EXPECT_EQ(Written, Test.Expected);

		// Reads the expected bytes rather than the written ones, so a shared mistake in writer and
		// reader cannot cancel out.
		const TArray<uint8> Bytes = ToArray(Test.Expected);
		FMemoryReader Reader(Bytes);
		EXPECT_TRUE(Test.ReadMatches(Reader));
		EXPECT_FALSE(Reader.IsError());
		// Leftover bytes would shift every field that follows in a real record.
		EXPECT_EQ(Reader.Tell(), Bytes.Num());
	}
}

TEST(ArchiveEncoding, NoneNameReadsBackAsNone)
{
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	FName None;
	Writer << None;
	FMemoryReader Reader(Bytes);
	// Starts with another name, so the check proves that the read replaced it.
	FName Read("Something");
	Reader << Read;
	EXPECT_TRUE(Read.IsNone());
}

TEST(ArchiveEncoding, ForcedUnicodeWritesPlainTextAsUtf16)
{
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	Writer.SetForceUnicode(true);
	FString Text("Hi");
	Writer << Text;
	// The table above writes the same text with count 3 and single bytes; here the count is -3 and
	// each character takes two bytes.
	EXPECT_EQ(ToVector(Bytes), (FBytes{ 0xFD, 0xFF, 0xFF, 0xFF, 'H', 0, 'i', 0, 0, 0 }));
}

// The writer shown by the table switches to UTF-16 for such text, so this input is built by hand.
// The byte is taken as a code point, and U+00E9 becomes the two UTF-8 bytes C3 A9.
TEST(ArchiveEncoding, EightBitTextAboveAsciiFromAnotherWriterBecomesUtf8)
{
	// Positive length, Latin-1 byte 0xE9 ('é').
	const TArray<uint8> Bytes = ToArray({ 2, 0, 0, 0, 0xE9, 0 });
	FMemoryReader Reader(Bytes);
	FString Text;
	Reader << Text;
	EXPECT_FALSE(Reader.IsError());
	EXPECT_EQ(Text.ToStdString(), "\xC3\xA9");
}

// Bad text is repaired rather than refused: only the broken unit is replaced, the 'A' after it
// survives, and the archive reports no error.
TEST(ArchiveEncoding, InvalidUtf16BecomesReplacementCharacter)
{
	// A lone high surrogate, then 'A'.
	const TArray<uint8> Bytes = ToArray({ 0xFD, 0xFF, 0xFF, 0xFF, 0x3D, 0xD8, 'A', 0, 0, 0 });
	FMemoryReader Reader(Bytes);
	FString Text;
	Reader << Text;
	EXPECT_FALSE(Reader.IsError());
	// The literal is split because an 'A' directly after \xBD would be read as part of the hex
	// escape.
	EXPECT_EQ(Text.ToStdString(), "\xEF\xBF\xBD" "A");
}

namespace
{
	struct FBadInputCase
	{
		std::string Name;
		FBytes Input;
		// Reads from the archive; true when the value read is zero or empty.
		std::function<bool(FArchive&)> ReadIsEmpty;
	};

	// Builds the check for one type. It needs no captured state, so one instance serves any input
	// for that type.
	template<typename T>
	std::function<bool(FArchive&)> ReadsEmpty()
	{
		return [](FArchive& Ar)
		{
			T Value{};
			Ar << Value;
			// Each branch is compiled only for types that have the members it uses; the requires
			// test picks out containers that can report their allocation. The limit of 65536 bytes
			// leaves room for small growth but catches a reservation made for a huge claimed
			// count.
			if constexpr (std::is_same_v<T, FString>) { return Value.IsEmpty(); }
			else if constexpr (std::is_arithmetic_v<T>) { return Value == T(0); }
			else if constexpr (requires { Value.GetAllocatedSize(); })
			{
				// A reader that refused a count must not keep a big reservation either.
				return Value.Num() == 0 && Value.GetAllocatedSize() < (1u << 16);
			}
			else
			{
				return Value.Num() == 0;
			}
		};
	}

	std::vector<FBadInputCase> BadInputCases()
	{
		// The inputs claim more than they hold or break a rule of the encoding. INT32_MIN is its
		// own case because its negation does not fit in an int32. The word count of 2 needs 8
		// bytes and finds 4. In the array cut off midway the first text is complete and the second
		// claims 5 characters but has one, and the whole array must still come back empty.
		return {
			{ "bool word of 2", { 2, 0, 0, 0 }, ReadsEmpty<bool>() },
			{ "bool word of 0x100", { 0, 1, 0, 0 }, ReadsEmpty<bool>() },
			{ "truncated int32", { 1, 2 }, ReadsEmpty<int32>() },
			{ "truncated double", { 1, 2, 3, 4 }, ReadsEmpty<double>() },
			{ "text length INT32_MIN", { 0, 0, 0, 0x80, 'a', 0 }, ReadsEmpty<FString>() },
			{ "text longer than the input", { 0xE8, 0x03, 0, 0, 'a', 'b', 0 }, ReadsEmpty<FString>() },
			{ "UTF-16 text longer than the input", { 0x18, 0xFC, 0xFF, 0xFF, 'a', 0, 0, 0 }, ReadsEmpty<FString>() },
			{ "huge text length", { 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0 }, ReadsEmpty<FString>() },
			{ "text without terminator", { 3, 0, 0, 0, 'a', 'b', 'c' }, ReadsEmpty<FString>() },
			{ "UTF-16 text without terminator", { 0xFE, 0xFF, 0xFF, 0xFF, 'A', 0, 'B', 0 }, ReadsEmpty<FString>() },
			{ "text length cut off", { 3, 0 }, ReadsEmpty<FString>() },
			{ "negative byte count", { 0xFF, 0xFF, 0xFF, 0xFF }, ReadsEmpty<TArray<uint8>>() },
			{ "byte count beyond the input", { 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4 }, ReadsEmpty<TArray<uint8>>() },
			{ "word count whose words do not fit", { 2, 0, 0, 0, 1, 0, 0, 0 }, ReadsEmpty<TArray<int32>>() },
			{ "text count beyond the input", { 0x40, 0x42, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, ReadsEmpty<TArray<FString>>() },
			{ "element cut off mid-array", { 2, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 5, 0, 0, 0, 'b' }, ReadsEmpty<TArray<FString>>() },
			{ "map count beyond the input", { 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0 }, ReadsEmpty<TMap<FString, int32>>() },
			{ "negative map count", { 0xFE, 0xFF, 0xFF, 0xFF }, ReadsEmpty<TMap<int32, int32>>() },
			{ "set count beyond the input", { 0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0 }, ReadsEmpty<TSet<int32>>() },
		};
	}
}

TEST(ArchiveBadInput, SetsTheErrorAndYieldsEmpty)
{
	for (const FBadInputCase& Test : BadInputCases())
	{
		SCOPED_TRACE(Test.Name);
		const TArray<uint8> Bytes = ToArray(Test.Input);
		FMemoryReader Reader(Bytes);
		EXPECT_TRUE(Test.ReadIsEmpty(Reader));
		// Checked as well as the empty value, because an empty result alone could also come from
		// valid input.
		EXPECT_TRUE(Reader.IsError());
	}
}

// Repeats the same cases with a source that cannot say how much is left, so a count cannot be
// refused up front by comparing sizes; the result must be the same once the bytes run out.
TEST(ArchiveBadInput, ReaderWithoutKnownSizeGrowsOnlyAsBytesArrive)
{
	for (const FBadInputCase& Test : BadInputCases())
	{
		SCOPED_TRACE(Test.Name);
		FUnsizedReader Reader(Test.Input);
		EXPECT_TRUE(Test.ReadIsEmpty(Reader));
		EXPECT_TRUE(Reader.IsError());
	}
}

TEST(ArchiveBadInput, ErrorIsStickyAndLaterReadsYieldZeros)
{
	// A bad bool word, then bytes that would be valid on their own.
	const TArray<uint8> Bytes = ToArray({ 2, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 7 });
	FMemoryReader Reader(Bytes);
	bool bFlag = true;
	Reader << bFlag;
	ASSERT_TRUE(Reader.IsError());
	EXPECT_FALSE(bFlag);

	// Each variable starts with a non-default value, so the checks show that a read after the
	// error clears its target instead of leaving it alone.
	int32 Number = -1;
	FString Text("old");
	TArray<uint8> Array{ 9, 9 };
	FName Name("Old");
	Reader << Number << Text << Array << Name;
	EXPECT_EQ(Number, 0);
	EXPECT_TRUE(Text.IsEmpty());
	EXPECT_EQ(Array.Num(), 0);
	EXPECT_TRUE(Name.IsNone());
	// The 4 bytes are the bad bool word itself.
	EXPECT_EQ(Reader.Tell(), 4) << "nothing is read after the error";
}

TEST(ArchiveBadInput, TruncatedRecordLeavesErrorAndLaterFieldsEmpty)
{
	TArray<uint8> Bytes;
	{
		FMemoryWriter Writer(Bytes);
		int32 Epoch = 3;
		FString Map("/Game/Maps/Arena");
		double Time = 12.5;
		Writer << Epoch << Map << Time;
	}
	// Cuts into the last field only: Time keeps 5 of its 8 bytes, while Epoch and Map stay whole
	// and must still be read correctly.
	Bytes.SetNum(Bytes.Num() - 3);

	FMemoryReader Reader(Bytes);
	int32 Epoch = 0;
	FString Map;
	// Non-zero at the start, so the later check for 0.0 shows that the partial read was zeroed.
	double Time = 1.0;
	FString After("x");
	Reader << Epoch << Map << Time << After;
	EXPECT_EQ(Epoch, 3);
	EXPECT_EQ(Map.ToStdString(), "/Game/Maps/Arena");
	EXPECT_TRUE(Reader.IsError());
	EXPECT_EQ(Time, 0.0);
	EXPECT_TRUE(After.IsEmpty());
}

TEST(ArchiveBadInput, UnsizedReaderDoesNotReserveForAHugeCount)
{
	// Count 0x7FFFFFFF of bytes with four bytes behind it.
	FUnsizedReader Reader({ 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4 });
	TArray<uint8> Array;
	Reader << Array;
	EXPECT_TRUE(Reader.IsError());
	EXPECT_EQ(Array.Num(), 0);
	// The input is 8 bytes in all, four for the count and four of data.
	EXPECT_LE(Reader.BytesRead(), 8);
}

TEST(ArchiveBadInput, UnsizedReaderReadsLargeValidInputInPieces)
{
	// More than one piece of the unsized reader's block size.
	TArray<uint8> Payload;
	// The total is odd, so no even block size divides it and the last piece is a partial one.
	Payload.SetNum(3 * 1024 * 1024 + 17);
	for (int32 I = 0; I < Payload.Num(); ++I)
	{
		// Because 31 is odd, the pattern passes through all 256 byte values before it repeats, so
		// a lost or misplaced piece is likely to show.
		Payload[I] = (uint8)(I * 31);
	}
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	Writer << Payload;

	FUnsizedReader Reader(ToVector(Bytes));
	TArray<uint8> Read;
	Reader << Read;
	EXPECT_FALSE(Reader.IsError());
	EXPECT_TRUE(Read == Payload);
}

TEST(MemoryArchives, WriterFlagsOffsetAndErrors)
{
	TArray<uint8> Bytes{ 0xAA };
	FMemoryWriter Appending(Bytes, /*bIsPersistent=*/true, /*bSetOffset=*/true);
	EXPECT_TRUE(Appending.IsSaving());
	EXPECT_FALSE(Appending.IsLoading());
	EXPECT_TRUE(Appending.IsPersistent());
	uint8 Value = 0xBB;
	Appending << Value;
	EXPECT_EQ(ToVector(Bytes), (FBytes{ 0xAA, 0xBB }));

	// A second writer on the same array: it replaces the first byte and leaves 0xBB in place, so
	// opening a writer does not clear the array.
	FMemoryWriter Overwriting(Bytes);
	EXPECT_FALSE(Overwriting.IsPersistent());
	uint8 First = 0x11;
	Overwriting << First;
	EXPECT_EQ(ToVector(Bytes), (FBytes{ 0x11, 0xBB })) << "without bSetOffset the writer starts at 0";

	Overwriting.SetError();
	int32 Ignored = 5;
	Overwriting << Ignored;
	// The count stays at 2 although the int32 would have grown the array to 4 bytes.
	EXPECT_EQ(Bytes.Num(), 2) << "a writer with an error writes nothing more";
}

TEST(MemoryArchives, ReaderLimitSeekAndFlags)
{
	const TArray<uint8> Bytes{ 1, 0, 0, 0, 2, 0, 0, 0 };
	FMemoryReader Reader(Bytes, /*bIsPersistent=*/true);
	EXPECT_TRUE(Reader.IsLoading());
	EXPECT_TRUE(Reader.IsPersistent());
	// Hides the second word, so A is read and B runs into the limit as if the input ended there.
	Reader.SetLimitSize(4);
	EXPECT_EQ(Reader.TotalSize(), 4);
	int32 A = 0;
	int32 B = 0;
	Reader << A << B;
	EXPECT_EQ(A, 1);
	EXPECT_EQ(B, 0);
	EXPECT_TRUE(Reader.IsError());

	FMemoryReader Seeking(Bytes);
	// Position 4 is the start of the second word, and reading it ends exactly at 8, which is the
	// end but not an error.
	Seeking.Seek(4);
	Seeking << A;
	EXPECT_EQ(A, 2);
	EXPECT_TRUE(Seeking.AtEnd());
	// One past the end of the 8 bytes; the seek itself sets the error, with no read needed.
	Seeking.Seek(9);
	EXPECT_TRUE(Seeking.IsError());
}

TEST(MemoryArchives, BufferArchiveCollectsWhatItWrites)
{
	FBufferArchive Buffer(/*bIsPersistent=*/true);
	FString Text("ab");
	// 258 is 0x0102, so its bytes are 2, 1, 0, 0. With the text's 4 + 3 bytes that makes 11.
	int32 Number = 258;
	Buffer << Text << Number;
	EXPECT_TRUE(Buffer.IsPersistent());
	EXPECT_EQ(ToVector(Buffer.GetBuffer()), (FBytes{ 3, 0, 0, 0, 'a', 'b', 0, 2, 1, 0, 0 }));
	EXPECT_EQ(Buffer.Num(), 11);
}

TEST(MemoryArchives, ReaderViewReadsRawMemory)
{
	const uint8 Raw[] = { 3, 0, 0, 0, 'x', 'y', 0 };
	FMemoryReaderView Reader(Raw, sizeof(Raw));
	FString Text;
	Reader << Text;
	EXPECT_EQ(Text.ToStdString(), "xy");
	EXPECT_TRUE(Reader.AtEnd());
	// Starts at 7 so the check shows that reading at the end overwrites the value with zero.
	int32 Past = 7;
	Reader << Past;
	EXPECT_EQ(Past, 0);
	EXPECT_TRUE(Reader.IsError());
}

namespace
{
	/** A proxy that writes names upper-cased, to see which hooks reach it. */
	class FShoutingNameProxy : public FArchiveProxy
	{
	public:
		using FArchiveProxy::FArchiveProxy;
		using FArchiveProxy::operator<<;
		// Sends the name on as a text through this same proxy, so the count and characters take
		// the normal path to the inner archive. The using-declaration above is needed because
		// overriding one operator<< hides the base's other overloads.
		virtual FArchive& operator<<(FName& Value) override
		{
			FString Text = Value.ToString().ToUpper();
			*this << Text;
			// Only loading may change the caller's name; when saving, Text holds the upper-cased
			// copy and Value stays as it was.
			if (IsLoading())
			{
				Value = FName(*Text);
			}
			return *this;
		}
	};
}

TEST(ArchiveProxy, ForwardsBytesFlagsAndErrorsBothWays)
{
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes, /*bIsPersistent=*/true);
	// Set before the proxy is made, so the checks below show that it reports the writer's flags.
	Writer.SetIsSaveGame(true);
	FShoutingNameProxy Proxy(Writer);
	EXPECT_TRUE(Proxy.IsSaving());
	EXPECT_TRUE(Proxy.IsPersistent());
	EXPECT_TRUE(Proxy.IsSaveGame());
	FName Name("ab");
	int32 Number = 1;
	Proxy << Name << Number;
	// The name arrives upper-cased, which shows that the proxy's override ran, while the number
	// passes through unchanged.
	EXPECT_EQ(ToVector(Bytes), (FBytes{ 3, 0, 0, 0, 'A', 'B', 0, 1, 0, 0, 0 }));
	// 4 count bytes, 3 characters with terminator and 4 for the number.
	EXPECT_EQ(Proxy.Tell(), 11);

	// An error the proxy's own encodings find is the inner reader's error too.
	const TArray<uint8> BadBool{ 2, 0, 0, 0 };
	FMemoryReader BadBoolReader(BadBool);
	FArchiveProxy BoolProxy(BadBoolReader);
	bool bValue = true;
	BoolProxy << bValue;
	EXPECT_TRUE(BoolProxy.IsError());
	EXPECT_TRUE(BadBoolReader.IsError());

	// And the inner reader's error (running out of input) reaches the proxy.
	const TArray<uint8> Short{ 1, 2 };
	FMemoryReader ShortReader(Short);
	FArchiveProxy ShortProxy(ShortReader);
	int32 Word = 5;
	ShortProxy << Word;
	EXPECT_TRUE(ShortProxy.IsError());
	EXPECT_EQ(Word, 0);

	// The proxy reports the inner size, so a bad count is refused through it as well.
	const TArray<uint8> HugeCount{ 0xFF, 0xFF, 0xFF, 0x7F, 0 };
	FMemoryReader CountReader(HugeCount);
	FArchiveProxy CountProxy(CountReader);
	// The claimed count is 0x7FFFFFFF with a single byte behind it.
	TArray<FString> Texts;
	CountProxy << Texts;
	EXPECT_TRUE(CountReader.IsError());
	EXPECT_EQ(Texts.Num(), 0);
}

// Pins down that the base hook adds no placeholder and raises no error, so an archive that has to
// keep object references must override it.
TEST(ArchiveObjectHooks, BaseArchiveWritesNothingForObjects)
{
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	UObject* Object = nullptr;
	Writer << Object;
	EXPECT_EQ(Bytes.Num(), 0);
	EXPECT_FALSE(Writer.IsError());
}
