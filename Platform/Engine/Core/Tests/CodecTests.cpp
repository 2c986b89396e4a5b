// Known-answer vectors for CRC-32 and MD5, zlib compression and its failure modes, and FGuid's
// generation, text forms and encoding.
#include "Math/RandomStream.h"
#include "Misc/Compression.h"
#include "Misc/Crc.h"
#include "Misc/Guid.h"
#include "Misc/SecureHash.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	// One CRC-32 vector. The tests take the length of Input from its terminator, so a vector
	// cannot hold an embedded zero byte.
	struct FCrcCase
	{
		const char* Input;
		uint32 Expected;
	};

	constexpr FCrcCase CrcCases[] = {
		{ "", 0x00000000u },
		{ "a", 0xE8B7BE43u },
		{ "123456789", 0xCBF43926u },
		{ "The quick brown fox jumps over the lazy dog", 0x414FA339u },
	};

	struct FMd5Case
	{
		const char* Input;
		const char* Expected;
	};

	// The test suite of RFC 1321, appendix A.5.
	constexpr FMd5Case Md5Cases[] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e" },
		{ "a", "0cc175b9c0f1b6a831c399e269772661" },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72" },
		{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
		{ "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
		{ "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
		{ "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
	};

	// Builds the same bytes on every call for a given size, because the stream starts from a fixed
	// seed each time. Random payloads of different sizes therefore share their leading bytes. The
	// compressible form repeats a nine-character phrase, so byte 9 is 's' again, which gives
	// deflate long matches to find.
	TArray<uint8> MakePayload(int32 Size, bool bCompressible)
	{
		TArray<uint8> Bytes;
		Bytes.SetNum(Size);
		FRandomStream Stream(1234);
		for (int32 I = 0; I < Size; ++I)
		{
			Bytes[I] = bCompressible ? (uint8)("snapshot "[I % 9]) : (uint8)Stream.GetUnsignedInt();
		}
		return Bytes;
	}

	// Allocates the worst-case bound, compresses into it, then shrinks the array to the length
	// actually used. Size carries the capacity in and the compressed length out, so it must be set
	// before the call and read only afterwards.
	TArray<uint8> Compress(const TArray<uint8>& Input)
	{
		TArray<uint8> Out;
		Out.SetNum(FCompression::CompressMemoryBound(NAME_Zlib, Input.Num()));
		int32 Size = Out.Num();
		// EXPECT is used because the ASSERT macros return without a value and cannot be used in a
		// function that returns one.
		EXPECT_TRUE(FCompression::CompressMemory(NAME_Zlib, Out.GetData(), Size, Input.GetData(), Input.Num()));
		Out.SetNum(Size);
		return Out;
	}

	// Returns the codec's verdict instead of asserting it, so the failure tests can share this
	// helper with the round trip.
	bool Uncompress(const TArray<uint8>& Compressed, int32 Size, TArray<uint8>& Out)
	{
		// One guard byte past the asked size shows any write beyond it.
		Out.SetNum(Size + 1);
		Out[Size] = 0x5A;
		const bool bOk = FCompression::UncompressMemory(NAME_Zlib, Out.GetData(), Size, Compressed.GetData(), Compressed.Num());
		EXPECT_EQ(Out[Size], 0x5A) << "wrote past the asked size";
		// Drops the guard byte, so that Out can be compared directly with the original payload.
		Out.SetNum(Size);
		return bOk;
	}
}

TEST(Crc, MatchesZlibKnownAnswers)
{
	for (const FCrcCase& Test : CrcCases)
	{
		SCOPED_TRACE(Test.Input);
		EXPECT_EQ(FCrc::MemCrc32(Test.Input, (int32)std::strlen(Test.Input)), Test.Expected);
		// The form that finds the terminator itself must agree with the form that is given a
		// length.
		EXPECT_EQ(FCrc::StrCrc32(Test.Input), Test.Expected);
	}
}

// Hashing a buffer in pieces must equal hashing it whole: the CRC of "1234" is passed as the seed
// for "56789", and the result is the known answer for "123456789".
TEST(Crc, ChainsThroughTheSeed)
{
	const char* Text = "123456789";
	const uint32 Head = FCrc::MemCrc32(Text, 4);
	EXPECT_EQ(FCrc::MemCrc32(Text + 4, 5, Head), 0xCBF43926u);
	EXPECT_EQ(FCrc::MemCrc32(Text, -3), 0u) << "a negative length hashes nothing";
}

TEST(Crc, ShortAndLongInputsAgreeWithZlibFromAnySeed)
{
	// A few bytes are hashed from a table and longer runs by libdeflate: both must be zlib's CRC.
	uint8 Bytes[40];
	for (int32 Index = 0; Index < 40; ++Index)
	{
		// The step 37 is odd, so these 40 bytes all differ even after wrapping (index 7 gives 270,
		// stored as 14). A skipped or repeated byte therefore feeds different data to the CRC.
		Bytes[Index] = (uint8)(Index * 37 + 11);
	}
	// zlib inverts the seed on entry, so 0xFFFFFFFF starts the register at zero, while the middle
	// value stands for a CRC carried over from earlier data.
	for (const uint32 Seed : { 0u, 0xCBF43926u, 0xFFFFFFFFu })
	{
		// Length 0 is included: hashing nothing must hand the seed back unchanged. Stepping one
		// byte at a time crosses the switch between the two implementations wherever it lies.
		for (int32 Length = 0; Length <= 40; ++Length)
		{
			SCOPED_TRACE(Length);
			EXPECT_EQ(FCrc::MemCrc32(Bytes, Length, Seed), (uint32)crc32(Seed, Bytes, (uInt)Length));
		}
	}
}

TEST(Md5, MatchesRfc1321Vectors)
{
	for (const FMd5Case& Test : Md5Cases)
	{
		SCOPED_TRACE(Test.Input);
		EXPECT_EQ(FMD5::HashAnsiString(Test.Input).ToStdString(), Test.Expected);
	}
}

TEST(Md5, SplitUpdatesMatchOneUpdateAroundBlockEdges)
{
	// Lengths on both sides of the padding edge (56) and the block edge (64).
	for (const int32 Length : { 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000 })
	{
		// Padding adds one marker byte and an eight-byte length, so 55 is the longest message that
		// still fits one block (55 + 1 + 8 = 64). At 56 the padding spills into another block, and
		// 119 and 120 repeat that edge one block later.
		SCOPED_TRACE(Length);
		const TArray<uint8> Data = MakePayload(Length, false);
		const FString Whole = FMD5::HashBytes(Data.GetData(), (uint64)Length);

		FMD5 Split;
		int32 Offset = 0;
		// Pieces grow by seven bytes each time, so updates begin at varied places within a block.
		// For length 64 they are 7, 14, 21 and then the remaining 22.
		for (int32 Step = 1; Offset < Length; ++Step)
		{
			const int32 Take = FMath::Min(Step * 7, Length - Offset);
			Split.Update(Data.GetData() + Offset, (uint64)Take);
			Offset += Take;
		}
		uint8 Digest[16];
		Split.Final(Digest);
		std::string Hex;
		for (const uint8 Byte : Digest)
		{
			// High nibble first and in lower case, to match the text that HashBytes returns.
			Hex += "0123456789abcdef"[Byte >> 4];
			Hex += "0123456789abcdef"[Byte & 0xF];
		}
		EXPECT_EQ(Hex, Whole.ToStdString());
	}
}

TEST(Compression, RoundTripsAsAPlainZlibStream)
{
	for (const bool bCompressible : { true, false })
	{
		// 70000 exceeds both the 32K window and the 65535 bytes that one stored deflate block can
		// hold, so random data of that size cannot travel in a single stored block. Size 0 must
		// still yield a complete stream.
		for (const int32 Size : { 0, 1, 100, 70000 })
		{
			SCOPED_TRACE(testing::Message() << "size " << Size << (bCompressible ? " compressible" : " random"));
			const TArray<uint8> Input = MakePayload(Size, bCompressible);
			const TArray<uint8> Compressed = Compress(Input);
			// This must stop the test on failure, since the next checks index the first two bytes.
			ASSERT_GE(Compressed.Num(), 2);
			// RFC 1950 header: deflate with a 32K window, no preset dictionary, a valid check.
			EXPECT_EQ(Compressed[0], 0x78);
			EXPECT_EQ(Compressed[1] & 0x20, 0);
			// The two header bytes, read as a big-endian number, must be a multiple of 31. For
			// example, 0x789C is 30876, which is 31 * 996.
			EXPECT_EQ(((Compressed[0] << 8) | Compressed[1]) % 31, 0);
			EXPECT_LE(Compressed.Num(), FCompression::CompressMemoryBound(NAME_Zlib, Size));

			// Any zlib reader takes the stream as it is.
			std::vector<Bytef> ZlibOut((size_t)Size + 1);
			// In: the capacity, one byte more than expected, which also keeps the buffer non-empty
			// for size 0. Out: the length zlib produced, so a stream that is one byte too long
			// shows up in the size check.
			uLongf ZlibSize = (uLongf)ZlibOut.size();
			EXPECT_EQ(uncompress(ZlibOut.data(), &ZlibSize, Compressed.GetData(), (uLong)Compressed.Num()), Z_OK);
			EXPECT_EQ(ZlibSize, (uLongf)Size);

			TArray<uint8> Output;
			EXPECT_TRUE(Uncompress(Compressed, Size, Output));
			EXPECT_TRUE(Output == Input);
		}
	}
}

TEST(Compression, FailsUnlessTheOutputIsExactlyTheAskedSize)
{
	const TArray<uint8> Input = MakePayload(5000, true);
	const TArray<uint8> Compressed = Compress(Input);
	TArray<uint8> Output;
	EXPECT_FALSE(Uncompress(Compressed, 4999, Output)) << "stream holds more than asked";
	EXPECT_FALSE(Uncompress(Compressed, 5001, Output)) << "stream ends before the asked size";
	EXPECT_FALSE(Uncompress(Compressed, 0, Output));
	// The exact size succeeds with the same stream, which shows that the failures above came from
	// the size alone.
	EXPECT_TRUE(Uncompress(Compressed, 5000, Output));
}

TEST(Compression, RejectsDamagedStreams)
{
	const TArray<uint8> Input = MakePayload(5000, false);
	const TArray<uint8> Compressed = Compress(Input);

	TArray<uint8> Truncated = Compressed;
	// Half the stream loses the end of the data as well as the checksum that follows it.
	Truncated.SetNum(Compressed.Num() / 2);
	TArray<uint8> BadChecksum = Compressed;
	// The last byte belongs to the Adler-32 trailer. The deflate data before it is intact, so only
	// a decoder that verifies the checksum can reject this stream.
	BadChecksum.Last() ^= 0xFF;
	TArray<uint8> Garbage = MakePayload(300, false);
	// 0x7800 is 30720, which leaves 30 when divided by 31, so the header check fails before any
	// data is read.
	const TArray<uint8> BadHeader{ 0x78, 0x00, 1, 2, 3 };

	for (const TArray<uint8>* Damaged : std::initializer_list<const TArray<uint8>*>{ &Truncated, &BadChecksum, &Garbage, &BadHeader })
	{
		TArray<uint8> Output;
		EXPECT_FALSE(Uncompress(*Damaged, 5000, Output));
	}
}

TEST(Compression, RefusesBadArguments)
{
	const TArray<uint8> Input = MakePayload(1000, false);
	uint8 Small[16];
	int32 SmallSize = sizeof(Small);
	EXPECT_FALSE(FCompression::CompressMemory(NAME_Zlib, Small, SmallSize, Input.GetData(), Input.Num())) << "output too small";

	TArray<uint8> Out;
	Out.SetNum(2000);
	int32 OutSize = Out.Num();
	// Out has ample room for 1000 bytes, so the refusal comes from the format name and not from
	// the buffer. The bound for the same name is 0.
	EXPECT_FALSE(FCompression::CompressMemory(FName("Oodle"), Out.GetData(), OutSize, Input.GetData(), Input.Num()));
	EXPECT_EQ(FCompression::CompressMemoryBound(FName("Oodle"), 100), 0);
	EXPECT_FALSE(FCompression::UncompressMemory(NAME_Zlib, Out.GetData(), -1, Input.GetData(), Input.Num()));
	EXPECT_FALSE(FCompression::UncompressMemory(NAME_Zlib, Out.GetData(), 10, Input.GetData(), 0));
}

// Ids come from the global random state, so nothing else may draw from it between seeding and the
// comparison loop, or the two sequences would drift apart.
TEST(Guid, NewGuidIsNeverZeroAndFollowsTheSeed)
{
	FGlobalRandom::SetSeed(7);
	TArray<FGuid> First;
	for (int32 I = 0; I < 200; ++I)
	{
		First.Add(FGuid::NewGuid());
		EXPECT_TRUE(First.Last().IsValid());
	}
	// A set drops duplicates, so an equal count means that all 200 ids differ.
	TSet<FGuid> Unique(First);
	EXPECT_EQ(Unique.Num(), First.Num());

	FGlobalRandom::SetSeed(7);
	for (int32 I = 0; I < First.Num(); ++I)
	{
		EXPECT_EQ(FGuid::NewGuid(), First[I]) << "same seed, same ids";
	}
	FGlobalRandom::SetSeed(8);
	EXPECT_NE(FGuid::NewGuid(), First[0]);
}

// An id is valid when any of its words is non-zero, and ordering compares words from the first to
// the last.
TEST(Guid, ValidityAndOrder)
{
	FGuid Guid;
	EXPECT_FALSE(Guid.IsValid());
	EXPECT_TRUE(FGuid(0, 0, 0, 1).IsValid());
	EXPECT_TRUE(FGuid(1, 0, 0, 0).IsValid());
	Guid = FGuid(1, 2, 3, 4);
	Guid.Invalidate();
	EXPECT_EQ(Guid, FGuid());

	// The first word decides, even though the remaining words on the left are larger.
	EXPECT_LT(FGuid(1, 9, 9, 9), FGuid(2, 0, 0, 0));
	EXPECT_LT(FGuid(1, 1, 1, 1), FGuid(1, 1, 1, 2));
	// The order must be strict: an id that compared less than itself would break sorting.
	EXPECT_FALSE(FGuid(1, 1, 1, 1) < FGuid(1, 1, 1, 1));
	// The same words in another order should hash differently, so the hash must depend on position
	// and not merely sum the words.
	EXPECT_NE(GetTypeHash(FGuid(1, 2, 3, 4)), GetTypeHash(FGuid(1, 2, 4, 3)));
}

namespace
{
	struct FGuidFormatCase
	{
		EGuidFormats Format;
		const char* Text;
	};

	// The first two words use each hexadecimal digit once, and so do the last two, so a swapped,
	// dropped or misplaced digit changes the text.
	const FGuid SampleGuid(0x01234567u, 0x89ABCDEFu, 0x0F1E2D3Cu, 0x4B5A6978u);

	// The hyphenated forms split the second and third words in half and join the last half to the
	// fourth word, whereas UniqueObjectGuid puts a hyphen between whole words.
	constexpr FGuidFormatCase GuidFormatCases[] = {
		{ EGuidFormats::Digits, "0123456789ABCDEF0F1E2D3C4B5A6978" },
		{ EGuidFormats::DigitsLower, "0123456789abcdef0f1e2d3c4b5a6978" },
		{ EGuidFormats::DigitsWithHyphens, "01234567-89AB-CDEF-0F1E-2D3C4B5A6978" },
		{ EGuidFormats::DigitsWithHyphensLower, "01234567-89ab-cdef-0f1e-2d3c4b5a6978" },
		{ EGuidFormats::DigitsWithHyphensInBraces, "{01234567-89AB-CDEF-0F1E-2D3C4B5A6978}" },
		{ EGuidFormats::DigitsWithHyphensInParentheses, "(01234567-89AB-CDEF-0F1E-2D3C4B5A6978)" },
		{ EGuidFormats::HexValuesInBraces, "{0x01234567,0x89AB,0xCDEF,{0x0F,0x1E,0x2D,0x3C,0x4B,0x5A,0x69,0x78}}" },
		{ EGuidFormats::UniqueObjectGuid, "01234567-89ABCDEF-0F1E2D3C-4B5A6978" },
	};
}

TEST(Guid, FormatsAndParsesEveryTextForm)
{
	EXPECT_EQ(SampleGuid.ToString().ToStdString(), "0123456789ABCDEF0F1E2D3C4B5A6978") << "the default form is Digits";
	for (const FGuidFormatCase& Test : GuidFormatCases)
	{
		SCOPED_TRACE(Test.Text);
		EXPECT_EQ(SampleGuid.ToString(Test.Format).ToStdString(), Test.Text);
		FGuid Parsed;
		// Parse has to recognise the form from the text alone, while ParseExact below is told
		// which one to expect.
		EXPECT_TRUE(FGuid::Parse(FString(Test.Text), Parsed));
		EXPECT_EQ(Parsed, SampleGuid);
		FGuid Exact;
		EXPECT_TRUE(FGuid::ParseExact(FString(Test.Text), Test.Format, Exact));
		EXPECT_EQ(Exact, SampleGuid);
	}
}

TEST(Guid, RejectsMalformedText)
{
	// Besides the empty text these cover one digit too few, one too many, a non-hexadecimal digit,
	// a wrong separator, mismatched brackets and leading spaces.
	const char* Bad[] = {
		"",
		"0123456789ABCDEF0F1E2D3C4B5A697",
		"0123456789ABCDEF0F1E2D3C4B5A69780",
		"0123456789ABCDEF0F1E2D3C4B5A697G",
		"01234567-89AB-CDEF-0F1E_2D3C4B5A6978",
		"{01234567-89AB-CDEF-0F1E-2D3C4B5A6978)",
		"  0123456789ABCDEF0F1E2D3C4B5A6978",
	};
	for (const char* Text : Bad)
	{
		SCOPED_TRACE(Text);
		// Starts with a non-zero id, so that a parser which clears or partly fills its output on
		// failure is caught.
		FGuid Guid(1, 2, 3, 4);
		EXPECT_FALSE(FGuid::Parse(FString(Text), Guid));
		EXPECT_EQ(Guid, FGuid(1, 2, 3, 4)) << "a failed parse leaves the id alone";
	}
	FGuid Exact;
	// The text is valid in the Digits form, but ParseExact must not fall back to another form.
	EXPECT_FALSE(FGuid::ParseExact(FString("0123456789ABCDEF0F1E2D3C4B5A6978"), EGuidFormats::DigitsWithHyphens, Exact));
}

TEST(Guid, ArchiveWritesFourWordsAndArraysAsOneBlock)
{
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	// Each word is written least significant byte first, so 0x04030201 becomes 1, 2, 3, 4 and the
	// whole id reads as 1 to 16.
	FGuid Guid(0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du);
	Writer << Guid;
	ASSERT_EQ(Bytes.Num(), 16);
	for (int32 I = 0; I < 16; ++I)
	{
		EXPECT_EQ(Bytes[I], I + 1);
	}

	TArray<FGuid> Ids{ Guid, FGuid(), FGuid(5, 6, 7, 8) };
	Writer << Ids;
	// The first id takes 16 bytes, the array count 4 and three ids 48, which makes 68 in total.
	EXPECT_EQ(Bytes.Num(), 16 + 4 + 3 * 16);

	FMemoryReader Reader(Bytes);
	FGuid ReadGuid;
	TArray<FGuid> ReadIds;
	Reader << ReadGuid << ReadIds;
	EXPECT_FALSE(Reader.IsError());
	EXPECT_EQ(ReadGuid, Guid);
	EXPECT_TRUE(ReadIds == Ids);

	// A count of ids that the remaining 16 bytes cannot hold.
	const TArray<uint8> TwoIdsClaimed{ 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0 };
	FMemoryReader Short(TwoIdsClaimed);
	// Two ids need 32 bytes. ReadIds still holds three ids from the read above, so a count of 0
	// also proves that a failed read empties the array.
	Short << ReadIds;
	EXPECT_TRUE(Short.IsError());
	EXPECT_EQ(ReadIds.Num(), 0);
}

// The same text and seed must always give the same id, while a change of one character or of the
// seed gives another.
TEST(Guid, DeterministicGuidDependsOnTextAndSeed)
{
	const FGuid A = FGuid::NewDeterministicGuid(FString("/Game/Maps/Arena.Door_1"));
	EXPECT_TRUE(A.IsValid());
	EXPECT_EQ(A, FGuid::NewDeterministicGuid(FString("/Game/Maps/Arena.Door_1")));
	EXPECT_NE(A, FGuid::NewDeterministicGuid(FString("/Game/Maps/Arena.Door_2")));
	EXPECT_NE(A, FGuid::NewDeterministicGuid(FString("/Game/Maps/Arena.Door_1"), 1));
}
