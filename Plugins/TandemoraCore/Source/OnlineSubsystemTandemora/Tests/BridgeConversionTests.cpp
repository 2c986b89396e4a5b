// The bridge's conversions between engine sessions and the core's lobbies, its ids and rules, as
// tables.
#include "BridgeTestGame.h"
#include "OnlineIdentityTandemora.h"
#include "OnlineSessionInfoTandemora.h"
#include "OnlineSessionTandemora.h"
#include "TandemoraTestIds.h"
#include "UniqueNetIdTandemora.h"
#include "UserOnlineAccountTandemora.h"

#include <gtest/gtest.h>

namespace
{
	// A session interface without an owning subsystem. It is enough for LobbyToSession, which
	// needs an instance; the other session conversions tested here are static.
	TSharedRef<FOnlineSessionTandemora, ESPMode::ThreadSafe> DetachedSessions()
	{
		return MakeShared<FOnlineSessionTandemora, ESPMode::ThreadSafe>(nullptr);
	}

	FTandemoraAttribute IntAttribute(int64 Value)
	{
		FTandemoraAttribute Attribute;
		Attribute.Type = ETandemoraAttributeType::Int;
		Attribute.IntValue = Value;
		return Attribute;
	}
}

// Both integer widths, signed and unsigned, end up as one signed 64-bit Int. The largest uint64,
// 18446744073709551615, therefore comes back as -1: its bits are kept and only their reading
// changes. An empty value, a byte array and JSON have no matching attribute type and are refused.
TEST(TandemoraBridgeConversion, EngineValuesBecomeLobbyAttributesByType)
{
	struct FCase
	{
		FVariantData Value;
		bool bConverts;
		ETandemoraAttributeType Type;
		const char* Text;
	};
	const FCase Cases[] = {
		{FVariantData((int32)-5), true, ETandemoraAttributeType::Int, "-5"},
		{FVariantData((uint32)4000000000u), true, ETandemoraAttributeType::Int, "4000000000"},
		{FVariantData((int64)-3000000000ll), true, ETandemoraAttributeType::Int, "-3000000000"},
		{FVariantData((uint64)18446744073709551615ull), true, ETandemoraAttributeType::Int, "-1"},
		{FVariantData(2.5), true, ETandemoraAttributeType::Float, "2.5"},
		{FVariantData(0.5f), true, ETandemoraAttributeType::Float, "0.5"},
		{FVariantData(TEXT("Arena")), true, ETandemoraAttributeType::String, "Arena"},
		{FVariantData(true), true, ETandemoraAttributeType::Bool, "true"},
		{FVariantData(), false, ETandemoraAttributeType::String, ""},
		{FVariantData(TArray<uint8>{1, 2}), false, ETandemoraAttributeType::String, ""},
	};
	for (const FCase& Case : Cases)
	{
		FTandemoraAttribute Attribute;
		// This marker shows that a refused value leaves the caller's attribute as it was.
		Attribute.StringValue = TEXT("untouched");
		EXPECT_EQ(FOnlineSessionTandemora::VariantToLobbyAttribute(Case.Value, Attribute), Case.bConverts) << Case.Value.GetTypeString();
		if (Case.bConverts)
		{
			EXPECT_EQ(Attribute.Type, Case.Type) << Case.Value.GetTypeString();
			EXPECT_STREQ(*Attribute.ToString(), Case.Text) << Case.Value.GetTypeString();
		}
		else
		{
			EXPECT_EQ(Attribute.StringValue, TEXT("untouched"));
		}
	}
	FVariantData Json;
	Json.SetJsonValueFromString(TEXT("{}"));
	FTandemoraAttribute Ignored;
	EXPECT_FALSE(FOnlineSessionTandemora::VariantToLobbyAttribute(Json, Ignored));
}

// Attributes become settings of the type the test reads them back in: 7 fits an int32, 3000000000
// lies above the int32 maximum of 2147483647 and needs an int64, and the double 0.1 is narrowed to
// a float.
TEST(TandemoraBridgeConversion, LobbyAttributesBecomeSessionSettingsWithoutTheCoresOwnKeys)
{
	FTandemoraLobby Lobby;
	Lobby.LobbyId = TEXT("L1");
	Lobby.MaxMembers = 4;
	Lobby.NumMembers = 3;
	Lobby.Visibility = ETandemoraLobbyVisibility::FriendsOnly;
	Lobby.bAllowJoinInProgress = false;
	Lobby.Owner.ProductUserId = TEXT("PUID-A");
	FTandemoraLobbyMember Owner;
	Owner.UserId = Lobby.Owner;
	Owner.DisplayName = TEXT("Alice");
	Lobby.Members.Add(Owner);
	AttributeMapAdd(Lobby.Attributes, TEXT("BIG"), IntAttribute(3000000000ll));
	AttributeMapAdd(Lobby.Attributes, TEXT("SMALL"), IntAttribute(7));
	FTandemoraAttribute Fraction;
	Fraction.Type = ETandemoraAttributeType::Float;
	Fraction.FloatValue = 0.1;
	AttributeMapAdd(Lobby.Attributes, TEXT("FRACTION"), Fraction);
	// The key is in mixed case on purpose: it must still be recognised as the build id and go to
	// BuildUniqueId instead of into the settings map.
	AttributeMapAdd(Lobby.Attributes, TEXT("buildUniqueId"), IntAttribute(7));
	FTandemoraAttribute Hidden;
	Hidden.StringValue = TEXT("0");
	// Keys that start with TDC_, in either case, belong to the core and stay out of the session.
	// Of the six attributes added, BIG, SMALL and FRACTION are left, which is the count of 3
	// checked below.
	AttributeMapAdd(Lobby.Attributes, TEXT("TDC_JIP"), Hidden);
	AttributeMapAdd(Lobby.Attributes, TEXT("tdc_only"), Hidden);

	FOnlineSession Session;
	DetachedSessions()->LobbyToSession(Session, Lobby);
	const FOnlineSessionSettings& Settings = Session.SessionSettings;
	int64 Big = 0;
	int32 Small = 0;
	float Float = 0;
	EXPECT_TRUE(Settings.Get(FName(TEXT("BIG")), Big));
	EXPECT_EQ(Big, 3000000000ll);
	EXPECT_TRUE(Settings.Get(FName(TEXT("SMALL")), Small));
	EXPECT_EQ(Small, 7);
	EXPECT_TRUE(Settings.Get(FName(TEXT("FRACTION")), Float));
	EXPECT_EQ(Float, 0.1f);
	EXPECT_EQ(Settings.BuildUniqueId, 7);
	EXPECT_EQ(Settings.Settings.Num(), 3) << "the build id and the core's keys are no settings";
	EXPECT_EQ(Settings.GetAdvertisementType(FName(TEXT("SMALL"))), EOnlineDataAdvertisementType::ViaOnlineService);
	EXPECT_EQ(Session.OwningUserId->ToString(), TEXT("PUID-A"));
	EXPECT_EQ(Session.OwningUserName, TEXT("Alice"));
	// Four places less three members leave one open.
	EXPECT_EQ(Session.NumOpenPublicConnections, 1);
	EXPECT_EQ(Settings.NumPublicConnections, 4);
	// FriendsOnly shows as not advertised, with both presence flags set. GetLobbyVisibility turns
	// these flags back into FriendsOnly.
	EXPECT_FALSE(Settings.bShouldAdvertise);
	EXPECT_TRUE(Settings.bAllowJoinViaPresence);
	EXPECT_TRUE(Settings.bAllowJoinViaPresenceFriendsOnly);
	EXPECT_FALSE(Settings.bAllowJoinInProgress);
	EXPECT_EQ(Session.SessionInfo->ToString(), TEXT("L1"));
	EXPECT_EQ(Session.SessionInfo->GetSessionId().GetType(), FName(TEXT("TANDEMORA")));
	EXPECT_EQ(Session.SessionInfo->ToDebugString(), TEXT("Lobby: L1 Match: "));
}

// The name comes from the member record that is the same user as the owner. The rows show how that
// is decided: product user ids are compared without case, and two different ones are two users
// even when the Steam account agrees. If one side has no product user id, platform and platform id
// decide, but only on a known platform. Where nothing matches the name stays empty, so a mere
// member is not shown as the host.
TEST(TandemoraBridgeConversion, TheOwningUserNameIsTheOwningMembersAndNoRecordOnAnUnknownPlatformIsTheOwner)
{
	struct FCase
	{
		const char* Name;
		FTandemoraUserId Owner;
		FTandemoraUserId Member;
		const TCHAR* OwningUserName;
	};
	const FCase Cases[] = {
		{"the owner's product user id", MakeTestUserId(TEXT("PUID-A"), ETandemoraPlatform::Unknown, TEXT("")), MakeTestUserId(TEXT("puid-a"), ETandemoraPlatform::Steam, TEXT("765")), TEXT("Mallory")},
		{"the owner's Steam account", MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("765")), MakeTestUserId(TEXT("PUID-A"), ETandemoraPlatform::Steam, TEXT("765")), TEXT("Mallory")},
		{"another product user id", MakeTestUserId(TEXT("PUID-A"), ETandemoraPlatform::Steam, TEXT("765")), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Steam, TEXT("765")), TEXT("")},
		{"one id on an unknown platform", MakeTestUserId(TEXT(""), ETandemoraPlatform::Unknown, TEXT("765")), MakeTestUserId(TEXT(""), ETandemoraPlatform::Unknown, TEXT("765")), TEXT("")},
		{"no owner", FTandemoraUserId(), FTandemoraUserId(), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		FTandemoraLobby Lobby;
		Lobby.LobbyId = TEXT("L1");
		Lobby.Owner = Case.Owner;
		// The reference points into the array, so nothing more may be added to Members while it is
		// in use.
		FTandemoraLobbyMember& Member = Lobby.Members.AddDefaulted_GetRef();
		Member.UserId = Case.Member;
		Member.DisplayName = TEXT("Mallory");
		FOnlineSession Session;
		DetachedSessions()->LobbyToSession(Session, Lobby);
		EXPECT_EQ(Session.OwningUserName, FString(Case.OwningUserName)) << Case.Name;
	}
}

// Seven settings go in and two come out, followed by the build id. SECRET is dropped because it is
// not advertised, the bucket and TDC_ keys because of their names, and BLOB because a byte array
// has no attribute type. ViaPingOnly counts as advertised, so PINGED stays.
TEST(TandemoraBridgeConversion, SettingsBecomeLobbyAttributesWithTheBuildIdAndNeverACoreKey)
{
	FOnlineSessionSettings Settings;
	Settings.BuildUniqueId = 7;
	Settings.Set(FName(TEXT("MAPNAME")), FString(TEXT("Arena")), EOnlineDataAdvertisementType::ViaOnlineService);
	Settings.Set(FName(TEXT("PINGED")), (int32)3, EOnlineDataAdvertisementType::ViaPingOnly);
	Settings.Set(FName(TEXT("SECRET")), FString(TEXT("x")), EOnlineDataAdvertisementType::DontAdvertise);
	Settings.Set(FName(TEXT("tandemorabucket")), FString(TEXT("duel")), EOnlineDataAdvertisementType::ViaOnlineService);
	Settings.Set(FName(TEXT("TDC_JIP")), FString(TEXT("1")), EOnlineDataAdvertisementType::ViaOnlineService);
	Settings.Set(FName(TEXT("tdc_kicked")), FString(TEXT("x")), EOnlineDataAdvertisementType::ViaOnlineService);
	Settings.Set(FName(TEXT("BLOB")), TArray<uint8>{1}, EOnlineDataAdvertisementType::ViaOnlineService);
	const FTandemoraAttributeMap Attributes = FOnlineSessionTandemora::SessionSettingsToLobbyAttributes(Settings);
	TArray<FString> Keys;
	for (const auto& Pair : Attributes)
	{
		Keys.Add(Pair.Key + TEXT("=") + Pair.Value.ToString());
	}
	// Comparing one joined string checks the order and the absence of extra keys along with the
	// values.
	EXPECT_EQ(FString::Join(Keys, TEXT(",")), TEXT("MAPNAME=Arena,PINGED=3,BUILDUNIQUEID=7"));
	EXPECT_EQ(FOnlineSessionTandemora::SessionSettingsToLobbyAttributes(FOnlineSessionSettings()).Num(), 1) << "the build id always";
}

// Public and private connections are added and the sum is held between 1 and 64: 60 + 40 gives 64,
// and -5 + 0 gives 1. The rows with MAX_int32 guard the addition itself, because 2147483647 + 1
// wraps to a negative number in 32 bits and would then come out as 1 instead of 64.
TEST(TandemoraBridgeConversion, ConnectionCountsAndVisibilityBecomeTheLobbysLimitAndVisibility)
{
	const std::pair<std::pair<int32, int32>, int32> Counts[] = {
		{{0, 0}, 1}, {{1, 0}, 1}, {{60, 40}, 64}, {{MAX_int32, MAX_int32}, 64}, {{MAX_int32, 1}, 64}, {{-5, 0}, 1},
	};
	for (const auto& [Connections, Expected] : Counts)
	{
		FOnlineSessionSettings Settings;
		Settings.NumPublicConnections = Connections.first;
		Settings.NumPrivateConnections = Connections.second;
		EXPECT_EQ(FOnlineSessionTandemora::GetLobbyMemberLimit(Settings), Expected) << Connections.first << "+" << Connections.second;
	}
	struct FVisibilityCase
	{
		bool bAdvertise;
		bool bViaPresence;
		bool bFriendsOnly;
		ETandemoraLobbyVisibility Expected;
	};
	// The friends-only flag outranks advertising, as the third row shows. Without advertising,
	// either presence flag is enough for FriendsOnly, and with no flag set only an invitation is
	// left.
	const FVisibilityCase Visibilities[] = {
		{true, false, false, ETandemoraLobbyVisibility::Public},
		{true, true, false, ETandemoraLobbyVisibility::Public},
		{true, false, true, ETandemoraLobbyVisibility::FriendsOnly},
		{false, true, false, ETandemoraLobbyVisibility::FriendsOnly},
		{false, false, true, ETandemoraLobbyVisibility::FriendsOnly},
		{false, false, false, ETandemoraLobbyVisibility::InviteOnly},
	};
	for (const FVisibilityCase& Case : Visibilities)
	{
		FOnlineSessionSettings Settings;
		Settings.bShouldAdvertise = Case.bAdvertise;
		Settings.bAllowJoinViaPresence = Case.bViaPresence;
		Settings.bAllowJoinViaPresenceFriendsOnly = Case.bFriendsOnly;
		// The failure text is the three flags as digits, so 101 points to the third row.
		EXPECT_EQ(FOnlineSessionTandemora::GetLobbyVisibility(Settings), Case.Expected) << Case.bAdvertise << Case.bViaPresence << Case.bFriendsOnly;
	}
}

// Reserved keys steer the search and are not passed on as lobby filters. The mixed spellings work
// because FName compares without case. The build id and the TDC_ keys are not reserved here,
// although the settings conversion gives them special treatment.
TEST(TandemoraBridgeConversion, ReservedSearchKeysAndJoinErrors)
{
	for (const TCHAR* Key : {TEXT("TANDEMORABUCKET"), TEXT("minslotsavailable"), TEXT("PresenceSearch"), TEXT("dedicatedonly"), TEXT("SEARCHKEYWORDS")})
	{
		EXPECT_TRUE(FOnlineSessionTandemora::IsReservedSearchKey(FName(Key))) << Key;
	}
	for (const TCHAR* Key : {TEXT("MAPNAME"), TEXT("BUILDUNIQUEID"), TEXT("tdc_jip")})
	{
		EXPECT_FALSE(FOnlineSessionTandemora::IsReservedSearchKey(FName(Key))) << Key;
	}
	// Of these errors only a missing and a full lobby have an engine result of their own. A
	// sanction and a running match both come out as UnknownError, so a game cannot tell them apart
	// by the join result.
	const std::pair<ETandemoraResult, EOnJoinSessionCompleteResult::Type> Errors[] = {
		{ETandemoraResult::NotFound, EOnJoinSessionCompleteResult::SessionDoesNotExist},
		{ETandemoraResult::LobbyFull, EOnJoinSessionCompleteResult::SessionIsFull},
		{ETandemoraResult::Sanctioned, EOnJoinSessionCompleteResult::UnknownError},
		{ETandemoraResult::MatchInProgress, EOnJoinSessionCompleteResult::UnknownError},
		{ETandemoraResult::Failed, EOnJoinSessionCompleteResult::UnknownError},
	};
	for (const auto& [Error, Expected] : Errors)
	{
		EXPECT_EQ(FOnlineSessionTandemora::JoinResultFromError(Error), Expected) << (int32)Error;
	}
}

// The state in between matters most: a platform-only player is signed in while LoggedOut, signed
// out during LoggingIn, and signed in again afterwards. Without an id no status helps.
TEST(TandemoraBridgeConversion, ThePlayerCountsAsSignedInByItsIdsAndTheCoresStatus)
{
	FTandemoraUserId Nobody;
	FTandemoraUserId PlatformOnly;
	PlatformOnly.Platform = ETandemoraPlatform::Steam;
	PlatformOnly.PlatformUserId = TEXT("100");
	// Copied from PlatformOnly, so the two users differ in the ProductUserId alone.
	FTandemoraUserId Service = PlatformOnly;
	Service.ProductUserId = TEXT("PUID-0");
	struct FCase
	{
		const FTandemoraUserId* User;
		ETandemoraLoginStatus Status;
		bool bLoggedIn;
	};
	const FCase Cases[] = {
		{&Nobody, ETandemoraLoginStatus::LoggedIn, false},
		{&Nobody, ETandemoraLoginStatus::LoggedOut, false},
		{&PlatformOnly, ETandemoraLoginStatus::LoggedOut, true},
		{&PlatformOnly, ETandemoraLoginStatus::LoggingIn, false},
		{&PlatformOnly, ETandemoraLoginStatus::LoggedIn, true},
		{&Service, ETandemoraLoginStatus::LoggedIn, true},
		{&Service, ETandemoraLoginStatus::LoggedOut, false},
		{&Service, ETandemoraLoginStatus::LoggingIn, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(IsTandemoraUserLoggedIn(*Case.User, Case.Status), Case.bLoggedIn) << *Case.User->ToString() << " " << (int32)Case.Status;
	}
	EXPECT_EQ(PlatformOnly.ToString(), TEXT("Steam:100"));
}

TEST(TandemoraBridgeConversion, IdsFromBytesAndAccountAttributesByNameWithoutCase)
{
	// The identity interface gets no subsystem, as turning bytes and text into ids needs none.
	FOnlineIdentityTandemora Identity(nullptr);
	uint8 WithZero[] = {'P', 'U', 'I', 'D', 0};
	uint8 WithoutZero[] = {'P', 'U', 'I', 'D'};
	EXPECT_EQ(Identity.CreateUniquePlayerId(WithZero, 5)->ToString(), TEXT("PUID"));
	EXPECT_EQ(Identity.CreateUniquePlayerId(WithoutZero, 4)->ToString(), TEXT("PUID"));
	EXPECT_EQ(Identity.CreateUniquePlayerId(WithZero, 0), nullptr);
	// One zero as the last byte is dropped as a terminator, but a zero further in makes the whole
	// id refused; cutting it there would yield PUID, which may be someone else's id. Only the
	// given length is looked at, so the same array with size 1 is simply P.
	uint8 ZeroInside[] = {'P', 'U', 'I', 'D', 0, '2'};
	EXPECT_EQ(Identity.CreateUniquePlayerId(ZeroInside, 6), nullptr) << "an id that reads as PUID where C text ends at the zero";
	EXPECT_EQ(Identity.CreateUniquePlayerId(ZeroInside, 1)->ToString(), TEXT("P"));
	EXPECT_EQ(Identity.CreateUniquePlayerId(nullptr, 4), nullptr);
	EXPECT_EQ(Identity.CreateUniquePlayerId(FString()), nullptr);
	EXPECT_EQ(Identity.CreateUniquePlayerId(TEXT("x"))->GetType(), FName(TEXT("TANDEMORA")));
	EXPECT_FALSE(FUniqueNetIdTandemora::EmptyId()->IsValid());
	// Comparing addresses and not texts proves that one shared object is handed out.
	EXPECT_EQ(&FUniqueNetIdTandemora::EmptyId().Get(), &FUniqueNetIdTandemora::EmptyId().Get());

	FTandemoraUserId User;
	User.Platform = ETandemoraPlatform::Steam;
	User.PlatformUserId = TEXT("100");
	// This user has no ProductUserId, so the account's own id text is Steam:100 and the query for
	// that attribute reports false, although the name is known.
	FUserOnlineAccountTandemora Account(MakeTandemoraNetId(User.ToString()), User, TEXT("Player0"));
	FString Value;
	EXPECT_TRUE(Account.GetUserAttribute(TEXT("platformuserid"), Value));
	EXPECT_EQ(Value, TEXT("100"));
	EXPECT_FALSE(Account.GetUserAttribute(TEXT("PRODUCTUSERID"), Value)) << "empty";
	EXPECT_TRUE(Account.GetUserAttribute(TEXT("Platform"), Value));
	EXPECT_EQ(Value, TEXT("Steam"));
	EXPECT_FALSE(Account.GetUserAttribute(TEXT("Email"), Value));
	EXPECT_FALSE(Account.SetUserAttribute(TEXT("Platform"), TEXT("x")));
	EXPECT_EQ(Account.GetRealName(), TEXT("Player0"));
}
