// The backend's shared plumbing without a service: the result mapping, capabilities without a
// state, text cuts, match addresses from other players and the attribute value conversion.
#include "TandemoraBackend_EOS.h"
#include "TandemoraEOSAttributes.h"
#include "TandemoraEOSPrivate.h"
#include <gtest/gtest.h>

TEST(TandemoraEOSPlumbing, ResultMappingTable)
{
	struct FCase { EOS_EResult Code; ETandemoraResult Expected; };
	// The last three codes have no result of their own and come back as the general Failed. A new
	// specific mapping for one of them has to change its row here; the message still carries the
	// exact code.
	const FCase Cases[] = {
		{ EOS_InvalidUser, ETandemoraResult::NotLoggedIn },
		{ EOS_InvalidAuth, ETandemoraResult::NotLoggedIn },
		{ EOS_InvalidParameters, ETandemoraResult::InvalidParameters },
		{ EOS_Canceled, ETandemoraResult::Canceled },
		{ EOS_NotFound, ETandemoraResult::NotFound },
		{ EOS_Lobby_NotOwner, ETandemoraResult::NotOwner },
		{ EOS_Lobby_TooManyPlayers, ETandemoraResult::LobbyFull },
		{ EOS_NoConnection, ETandemoraResult::Failed },
		{ EOS_TimedOut, ETandemoraResult::Failed },
		{ EOS_UnexpectedError, ETandemoraResult::Failed },
	};
	for (const FCase& Case : Cases)
	{
		const FTandemoraError Error = UTandemoraBackend_EOS::EOSResultError(Case.Code, TEXT("KickMember"));
		EXPECT_EQ(Error.Result, Case.Expected) << (int32)Case.Code;
		// The text is the operation name, a colon and the SDK's name for the code, so a caller who
		// sees only Failed can still tell a timeout from a lost connection.
		EXPECT_EQ(Error.Message, FString(TEXT("KickMember: ")) + EOS_EResult_ToString(Case.Code)) << (int32)Case.Code;
	}
	// Success drops the operation name, so an empty message goes together with a successful
	// result.
	const FTandemoraError Success = UTandemoraBackend_EOS::EOSResultError(EOS_Success, TEXT("anything"));
	EXPECT_TRUE(Success.IsSuccess());
	EXPECT_TRUE(Success.Message.IsEmpty());
	// A value the SDK has no text for still maps, with an empty text after the operation.
	EXPECT_EQ(UTandemoraBackend_EOS::EOSResultError((EOS_EResult)123456, TEXT("LeaveLobby")).Message, TEXT("LeaveLobby: "));
}

TEST(TandemoraEOSPlumbing, AnswersWithoutAStateOrLogin)
{
	UTandemoraBackend_EOS* Backend = NewObject<UTandemoraBackend_EOS>();
	EXPECT_EQ(Backend->GetCapabilities(), 19);
	EXPECT_FALSE(Backend->IsAvailable());
	EXPECT_EQ(Backend->GetPlatform(), ETandemoraPlatform::Epic);
	EXPECT_TRUE(UTandemoraBackend_EOS::ProductUserIdToString(nullptr).IsEmpty());
	FTandemoraUserId Host;
	// A host without a product user id gives an empty address, not a pair of brackets around
	// nothing. With an id the address is built from the text alone, needing neither a platform nor
	// a login.
	EXPECT_TRUE(Backend->GetMatchAddress(Host).IsEmpty());
	Host.ProductUserId = TEXT("0123456789abcdef0123456789abcdef");
	EXPECT_EQ(Backend->GetMatchAddress(Host), TEXT("[EOS:0123456789abcdef0123456789abcdef]"));
	// No simulation runs in this file, so the callback has to be called before KickMember returns;
	// a backend that put the refusal off would leave Result unset.
	TOptional<FTandemoraError> Result;
	Backend->KickMember(TEXT("lobby"), Host, [&](const FTandemoraError& Error) { Result = Error; });
	ASSERT_TRUE(Result.IsSet());
	EXPECT_EQ(Result->Result, ETandemoraResult::NotLoggedIn);
	EXPECT_EQ(Result->Message, TEXT("Not logged in to EOS"));
	// Deinitialize without a state does nothing, twice.
	Backend->Deinitialize();
	Backend->Deinitialize();
}

TEST(TandemoraEOSPlumbing, TextCutsKeepWholeCharactersWithinUnitsAndBytes)
{
	const FString Euro = TEXT("\xE2\x82\xAC"); // three bytes, one UTF-16 unit
	const FString Emoji = TEXT("\xF0\x9F\x98\x80"); // four bytes, two UTF-16 units
	FString Many;
	for (int32 Index = 0; Index < 200; ++Index)
	{
		Many += Euro;
	}
	// 200 signs are 200 units but 600 bytes, so it is the byte bound that cuts: 255 / 3 leaves 85
	// signs. Len gives 255 because the strings here hold UTF-8 bytes.
	const FString Cut = TandemoraEOS::TruncateText(Many, 255, 255);
	EXPECT_EQ(Cut.Len(), 255); // 85 whole characters
	// Here the unit bound cuts: 2 + 2 = 4 units are more than 3, and the emoji goes as a whole,
	// without leaving half a surrogate pair. In the next line it is the bytes: 3 + 4 = 7 are more
	// than 6.
	EXPECT_EQ(TandemoraEOS::TruncateText(TEXT("ab") + Emoji, 3, 255), TEXT("ab"));
	EXPECT_EQ(TandemoraEOS::TruncateText(TEXT("abc") + Emoji, 255, 6), TEXT("abc"));
	EXPECT_EQ(TandemoraEOS::TruncateText(TEXT("short"), 255, 255), TEXT("short"));
}

TEST(TandemoraEOSPlumbing, MatchAddressesFromOtherPlayersAreOnlyOurOwnForms)
{
	const FString Id = TEXT("0123456789abcdef0123456789abcdef");
	struct FCase { FString Address; bool bAccepted; };
	// Accepted are the prefix in either case, hex digits in either case, brackets when both are
	// there, and an optional socket name and channel. Channel 7 passes and 256 does not. A
	// question mark or a hash is refused because an Unreal travel URL would read options or a
	// portal from it, and another player chose this text.
	const FCase Cases[] = {
		{ TEXT("[EOS:") + Id + TEXT("]"), true },
		{ TEXT("eos:") + Id, true },
		{ TEXT("EOS:") + Id + TEXT(":GameSocket:7"), true },
		{ TEXT("[EOS:") + Id.ToUpper() + TEXT("]"), true },
		{ TEXT("[EOS:") + Id + TEXT("]?listen"), false },
		{ TEXT("[EOS:") + Id + TEXT("?game=x]"), false },
		{ TEXT("EOS:") + Id + TEXT(":socket#x"), false },
		{ TEXT("EOS:") + Id + TEXT(":sock et"), false },
		{ TEXT("EOS:") + Id + TEXT(":socket:256"), false },
		{ TEXT("EOS:") + Id + TEXT("\n"), false },
		{ TEXT("EOS:") + Id + TEXT(":socket:1:2"), false },
		{ TEXT("EOS:") + Id + TEXT(":socket:x"), false },
		{ TEXT("EOS:nothex"), false },
		{ TEXT("10.0.0.2:7777"), false },
		{ TEXT("steam.123:7777"), false },
		{ TEXT("[EOS:") + Id, false },
		{ FString(), false },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(IsEOSMatchAddress(Case.Address), Case.bAccepted) << *Case.Address;
	}
}

TEST(TandemoraEOSPlumbing, AttributeValuesKeepTheirTypeAndValue)
{
	// The raw data points into buffers owned by Data, so the value is read back before Data goes
	// out of scope, and what is returned stands on its own.
	auto RoundTrip = [](const FTandemoraAttribute& Value)
	{
		FEOSAttributeData Data = MakeEOSAttributeData(TEXT("k"), Value);
		const EOS_Lobby_AttributeData& Raw = Data.Get();
		EXPECT_EQ(Raw.ApiVersion, 1);
		EXPECT_STREQ(Raw.Key, "k");
		return ReadEOSAttributeValue(Raw);
	};
	FTandemoraAttribute Int;
	Int.Type = ETandemoraAttributeType::Int;
	Int.IntValue = MIN_int64;
	EXPECT_EQ(RoundTrip(Int).IntValue, MIN_int64);
	FTandemoraAttribute Bool;
	Bool.Type = ETandemoraAttributeType::Bool;
	Bool.bBoolValue = true;
	EXPECT_TRUE(RoundTrip(Bool).bBoolValue);
	FTandemoraAttribute Float;
	Float.Type = ETandemoraAttributeType::Float;
	Float.FloatValue = 0.1;
	// Compared exactly on purpose: 0.1 passed through a 32-bit float would come back as a slightly
	// different double.
	EXPECT_EQ(RoundTrip(Float).FloatValue, 0.1);
	FTandemoraAttribute Text;
	Text.StringValue = TEXT("gr\xC3\xBC\xC3\x9F dich");
	EXPECT_EQ(RoundTrip(Text).StringValue, Text.StringValue);
	FTandemoraAttribute Unknown;
	// A type outside the enum is written as a string, so the value survives and reads back with
	// the type String instead of 9.
	Unknown.Type = (ETandemoraAttributeType)9;
	Unknown.StringValue = TEXT("as text");
	const FTandemoraAttribute Read = RoundTrip(Unknown);
	EXPECT_EQ(Read.Type, ETandemoraAttributeType::String);
	EXPECT_EQ(Read.StringValue, TEXT("as text"));

	// A copy keeps pointing at its own buffers.
	FEOSAttributeData Original = MakeEOSAttributeData(TEXT("key"), Text);
	FEOSAttributeData Copy = Original;
	// The raw struct holds pointers into the object's own buffers. A member by member copy would
	// leave Copy pointing at Original's text, which dangles once Original is gone, so the
	// addresses must differ while the text is the same.
	EXPECT_NE(Copy.Get().Value.AsUtf8, Original.Get().Value.AsUtf8);
	EXPECT_STREQ(Copy.Get().Value.AsUtf8, TCHAR_TO_UTF8(*Text.StringValue));
}
