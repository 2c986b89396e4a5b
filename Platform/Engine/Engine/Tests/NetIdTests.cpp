/*
 * Pins down how player ids compare and how they are written and read in two forms, persistent and
 * network. Write and Read push an id through memory archives, with one flag choosing the form on
 * both sides. Only the EOS type is registered, so other types show how each form treats a type
 * this process does not support. Hand-built byte arrays cover input that Write would not produce.
 */
#include "GameFramework/OnlineReplStructs.h"
#include "Misc/ProcessContext.h"
#include "Net/OnlineEngineInterface.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"
#include <gtest/gtest.h>
#include <climits>
#include <memory>

class NetIdTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Process = std::make_unique<FProcessContext>(TEXT("NetIdTest"));
		Scope = std::make_unique<FScopedProcessContext>(*Process);
		UOnlineEngineInterface::Get()->RegisterUniqueNetIdType(FName(TEXT("EOS")));
	}
	void TearDown() override
	{
		Scope.reset();
		Process.reset();
	}

	static TArray<uint8> Write(FUniqueNetIdRepl Id, bool bNet)
	{
		TArray<uint8> Bytes;
		// The second argument marks the archive as persistent, so an archive here is either
		// persistent or a net archive, never both; Read must be given the same bNet.
		FMemoryWriter Writer(Bytes, !bNet);
		Writer.SetIsNetArchive(bNet);
		Writer << Id;
		return Bytes;
	}
	static FUniqueNetIdRepl Read(const TArray<uint8>& Bytes, bool bNet, bool* bOutError = nullptr)
	{
		FMemoryReader Reader(Bytes, !bNet);
		Reader.SetIsNetArchive(bNet);
		FUniqueNetIdRepl Id;
		Reader << Id;
		if (bOutError)
		{
			*bOutError = Reader.IsError();
		}
		return Id;
	}

	std::unique_ptr<FProcessContext> Process;
	std::unique_ptr<FScopedProcessContext> Scope;
};

TEST_F(NetIdTest, IdsCompareByTypeAndText)
{
	const FUniqueNetIdRepl A(FUniqueNetIdString::Create(TEXT("0002abc"), FName(TEXT("EOS"))));
	// FName ignores case when comparing, so "eos" and "EOS" are one type. Equal ids must also hash
	// alike, or map lookups would miss.
	const FUniqueNetIdRepl SameText(FUniqueNetIdString::Create(TEXT("0002abc"), FName(TEXT("eos"))));
	const FUniqueNetIdRepl OtherType(FUniqueNetIdString::Create(TEXT("0002abc"), FName(TEXT("STEAM"))));
	EXPECT_EQ(A, SameText);
	EXPECT_NE(A, OtherType);
	EXPECT_NE(A, FUniqueNetIdRepl());
	EXPECT_EQ(FUniqueNetIdRepl(), FUniqueNetIdRepl());
	// The size is the length of the text: "0002abc" has seven characters.
	EXPECT_EQ(A->GetSize(), 7);
	// An id object with empty text counts as no id, even though its type is registered.
	EXPECT_FALSE(FUniqueNetIdRepl(FUniqueNetIdString::EmptyId(FName(TEXT("EOS")))).IsValid());
	EXPECT_EQ(GetTypeHash(A), GetTypeHash(SameText));
}

TEST_F(NetIdTest, PersistentFormIsSizeTypeThenTextAndRoundTrips)
{
	const FUniqueNetIdRepl Id(UOnlineEngineInterface::Get()->CreateUniquePlayerIdWrapper(TEXT("0002abc"), FName(TEXT("EOS"))));
	ASSERT_TRUE(Id.IsValid());
	const TArray<uint8> Bytes = Write(Id, false);
	// int32 size 7, then the type name and the text as archive strings.
	ASSERT_GE(Bytes.Num(), 4);
	// The size is stored low byte first, so 7 becomes 7, 0, 0, 0.
	EXPECT_EQ(Bytes[0], 7);
	EXPECT_EQ(Bytes[1] | Bytes[2] | Bytes[3], 0);
	const FUniqueNetIdRepl Back = Read(Bytes, false);
	EXPECT_EQ(Back, Id);
	EXPECT_EQ(Back.GetType(), FName(TEXT("EOS")));

	// No id is written as the size alone, four bytes with no type or text behind them.
	const TArray<uint8> Empty = Write(FUniqueNetIdRepl(), false);
	EXPECT_EQ(Empty.Num(), 4);
	EXPECT_FALSE(Read(Empty, false).IsValid());
}

TEST_F(NetIdTest, PersistentFormOfAnUnregisteredTypeReadsAsNoId)
{
	// Create builds an id without asking whether its type is registered, so it can be written.
	// Reading the persistent form does depend on registration, as does CreateUniquePlayerIdWrapper
	// below.
	const FUniqueNetIdRepl Foreign(FUniqueNetIdString::Create(TEXT("76561198000000001"), FName(TEXT("STEAM"))));
	EXPECT_FALSE(Read(Write(Foreign, false), false).IsValid());
	EXPECT_FALSE(UOnlineEngineInterface::Get()->CreateUniquePlayerIdWrapper(TEXT("x"), FName(TEXT("STEAM"))).IsValid());
}

TEST_F(NetIdTest, NetworkFormRoundTripsExactlyEvenForUnregisteredTypes)
{
	const FUniqueNetIdRepl Cases[] = {
		FUniqueNetIdRepl(),
		FUniqueNetIdRepl(FUniqueNetIdString::Create(TEXT("0002abc"), FName(TEXT("EOS")))),
		FUniqueNetIdRepl(FUniqueNetIdString::Create(TEXT("76561198000000001"), FName(TEXT("STEAM")))),
	};
	for (const FUniqueNetIdRepl& Id : Cases)
	{
		const FUniqueNetIdRepl Back = Read(Write(Id, true), true);
		EXPECT_EQ(Back, Id) << *Id.ToString();
		// Checked separately so that the type is known to survive along with the text.
		EXPECT_EQ(Back.GetType(), Id.GetType());
	}
}

TEST_F(NetIdTest, ATypeNoOneHereHasNamedReadsAsNoIdAndNamesNothing)
{
	// Each pass has its own type name, so a name made by one form could not affect the check of
	// the other.
	for (const bool bNet : { true, false })
	{
		// Written by hand: writing an id of that type would name it here.
		const FString Type = bNet ? TEXT("MadeUpNetIdType1") : TEXT("MadeUpNetIdType2");
		FString TypeText = Type;
		FString Contents = TEXT("0002abc");
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, !bNet);
		if (bNet)
		{
			// The network form opens with a flags byte where the persistent form has a size.
			uint8 Flags = 1;
			Writer << Flags;
		}
		else
		{
			// A positive size announces an id. It need not match the seven-character text for the
			// read to end without error.
			int32 Size = 16;
			Writer << Size;
		}
		Writer << TypeText << Contents;
		// Starts true, so the check below passes only if the read really reported success.
		bool bError = true;
		EXPECT_FALSE(Read(Bytes, bNet, &bError).IsValid()) << bNet;
		EXPECT_FALSE(bError) << bNet;
		// FNAME_Find looks a name up without adding it, so the check does not itself create the
		// name. Unknown types in incoming data must not grow the name table.
		EXPECT_TRUE(FName(*Type, FNAME_Find).IsNone()) << bNet;
	}
}

TEST_F(NetIdTest, ASizeOfZeroOrLessNamesNoIdAndTheNextFieldReadsOn)
{
	for (const int32 Size : { 0, -1, -2, INT32_MIN })
	{
		// The size, then a field of the record that holds the id.
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, true);
		int32 SizeWord = Size;
		int32 Next = 0x12345678;
		Writer << SizeWord << Next;
		FMemoryReader Reader(Bytes, true);
		// The id starts out valid, which shows that reading a size of zero or less clears it
		// instead of leaving the old value.
		FUniqueNetIdRepl Id(FUniqueNetIdString::Create(TEXT("0002abc"), FName(TEXT("EOS"))));
		int32 ReadNext = 0;
		Reader << Id << ReadNext;
		EXPECT_FALSE(Id.IsValid()) << Size;
		EXPECT_FALSE(Reader.IsError()) << Size;
		// Getting the next field back intact proves that exactly the four size bytes were
		// consumed, for INT32_MIN too.
		EXPECT_EQ(ReadNext, Next) << Size;
	}
}

TEST_F(NetIdTest, MalformedBytesGiveAnErrorAndNoId)
{
	// Low byte first, FF FF FF 7F is 2147483647, a length that has to be refused against the few
	// bytes present.
	const TArray<TArray<uint8>> Cases = {
		{},                        // nothing
		{0xFF, 0xFF, 0xFF, 0x7F},  // a huge size
		{5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, // a type name longer than the data
	};
	for (const TArray<uint8>& Bytes : Cases)
	{
		bool bError = false;
		EXPECT_FALSE(Read(Bytes, false, &bError).IsValid());
		EXPECT_TRUE(bError);
	}
	bool bError = false;
	// In the network form a single byte leaves nothing after the flags, which must be an error as
	// well.
	EXPECT_FALSE(Read(TArray<uint8>{7}, true, &bError).IsValid());
	EXPECT_TRUE(bError);
}
