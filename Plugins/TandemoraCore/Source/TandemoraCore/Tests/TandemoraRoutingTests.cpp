/*
 * Checks where the core sends its work and whom it lets into a match: the choice of backend, the
 * reading of net ids, the switch of the game net driver and the pre-login check. Mostly, tables of
 * named cases feed one parameterised test per rule, and single tests cover sequences such as
 * shutdown. FTandemoraTestPlayer supplies the subsystem with scripted backends, and Which turns a
 * backend pointer into a word the tables can hold. The net driver tests work on GEngine, which
 * belongs to the process context in scope, so a scope must be open before the definitions are read
 * or switched.
 */
#include "TandemoraTestIds.h"
#include "TandemoraTestPlayer.h"
#include "TandemoraPreLoginTestTypes.h"

#include "Engine/GameEngine.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameModeEvents.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Logging/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
	// Turns a backend into a word, so a failed check prints names instead of addresses. Null is
	// tested first; otherwise a missing backend would compare equal to a Platform or Service
	// pointer that is null itself.
	const char* Which(const FTandemoraTestPlayer& Player, const UTandemoraBackend* Backend)
	{
		return !Backend ? "none" : Backend == Player.Platform ? "platform" : Backend == Player.Service ? "service" : "other";
	}
}

// ---------------------------------------------------------------------------------------------
// Backend choice
// ---------------------------------------------------------------------------------------------

namespace
{
	// One user and the backend expected for it. The user's platform decides, and a platform user
	// id is needed: an Epic user with only the product user id P1 gets none, even after the
	// service login.
	struct FUserRoutingCase
	{
		const char* Name;
		FTandemoraUserId User;
		bool bLoggedInToService;
		const char* Expected;
	};

	const FUserRoutingCase UserRoutingCases[] = {
		{"SteamUserGoesToThePlatform", MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("1")), true, "platform"},
		{"EpicUserGoesToTheService", MakeTestUserId(TEXT(""), ETandemoraPlatform::Epic, TEXT("e1")), true, "service"},
		{"DevAuthCountsAsEpic", MakeTestUserId(TEXT(""), ETandemoraPlatform::DevAuth, TEXT("d1")), true, "service"},
		{"EpicUserWithoutServiceLogin", MakeTestUserId(TEXT(""), ETandemoraPlatform::Epic, TEXT("e1")), false, "none"},
		{"OnlyAProductUserId", MakeTestUserId(TEXT("P1"), ETandemoraPlatform::Epic, TEXT("")), true, "none"},
		{"DeviceIdUserHasNoBackend", MakeTestUserId(TEXT(""), ETandemoraPlatform::DeviceId, TEXT("x")), true, "none"},
	};

	class TandemoraUserRouting : public testing::TestWithParam<FUserRoutingCase>
	{
	};
}

TEST_P(TandemoraUserRouting, PicksTheBackendOfTheUsersPlatform)
{
	const FUserRoutingCase& Case = GetParam();
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	// The login is optional because the service counts as a backend only after it: the same Epic
	// user e1 goes to the service with a login and to none without.
	if (Case.bLoggedInToService)
	{
		Player.LogIn();
	}
	Player.Run([&] { EXPECT_STREQ(Which(Player, Player.Subsystem->GetBackendForUser(Case.User)), Case.Expected); });
}

INSTANTIATE_TEST_SUITE_P(Cases, TandemoraUserRouting, testing::ValuesIn(UserRoutingCases), [](const testing::TestParamInfo<FUserRoutingCase>& Info) { return Info.param.Name; });

namespace
{
	// One value of the LobbyService setting with the state of both backends. Auto takes the
	// service when logged in and otherwise the platform, while the other two settings never fall
	// back to the other backend.
	struct FLobbyServiceCase
	{
		const char* Name;
		const TCHAR* Setting;
		bool bServiceLogin;
		bool bPlatformAvailable;
		const char* Expected;
	};

	const FLobbyServiceCase LobbyServiceCases[] = {
		{"AutoPrefersTheService", TEXT("Auto"), true, true, "service"},
		{"AutoFallsBackToThePlatform", TEXT("Auto"), false, true, "platform"},
		{"AutoWithNeither", TEXT("Auto"), false, false, "none"},
		{"TandemoraNeedsTheServiceLogin", TEXT("Tandemora"), false, true, "none"},
		{"Tandemora", TEXT("Tandemora"), true, false, "service"},
		{"PlatformOnly", TEXT("PlatformOnly"), true, true, "platform"},
		{"PlatformOnlyWithoutPlatform", TEXT("PlatformOnly"), true, false, "none"},
		// A number that names no value keeps Auto; narrowed to a byte, 257 would be Tandemora.
		{"ANumberNamingNoServiceKeepsAuto", TEXT("257"), false, true, "platform"},
	};

	class TandemoraLobbyService : public testing::TestWithParam<FLobbyServiceCase>
	{
	};
}

TEST_P(TandemoraLobbyService, ChoosesTheLobbyBackend)
{
	const FLobbyServiceCase& Case = GetParam();
	FTandemoraTestPlayerOptions Options;
	// The setting travels as text, as it would in a config file, so the row with 257 also tests
	// how the number is parsed.
	Options.Settings = FString::Printf(TEXT("LobbyService=%s\n"), Case.Setting);
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	if (Case.bServiceLogin)
	{
		Player.LogIn();
	}
	// Set after the login, so a case can combine a service login with a platform that is not
	// available.
	Player.Platform->bAvailable = Case.bPlatformAvailable;
	Player.Run([&] { EXPECT_STREQ(Which(Player, Player.Subsystem->GetLobbyBackend()), Case.Expected); });
}

INSTANTIATE_TEST_SUITE_P(Cases, TandemoraLobbyService, testing::ValuesIn(LobbyServiceCases), [](const testing::TestParamInfo<FLobbyServiceCase>& Info) { return Info.param.Name; });

TEST(TandemoraRouting, PlatformLobbyIdsGoToThePlatformBackend)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	// Makes the scripted platform claim ids that begin with "steam-". Both backends are ready, so
	// the id alone decides: "steam-42" goes to the platform and "abc" to the service.
	Player.Platform->OwnedLobbyPrefix = TEXT("steam-");
	Player.LogIn();
	Player.Run([&]
	{
		EXPECT_STREQ(Which(Player, Player.Subsystem->GetBackendForLobbyId(TEXT("steam-42"))), "platform");
		EXPECT_STREQ(Which(Player, Player.Subsystem->GetBackendForLobbyId(TEXT("abc"))), "service");
	});
}

// With both backends absent, each call has to answer through its callback before it returns. The
// answers are joined in call order, so a callback that is skipped, late or run twice changes the
// whole text.
TEST(TandemoraRouting, WithoutBackendsEveryOperationFailsWithTheSubsystemsOwnResult)
{
	FTandemoraTestPlayerOptions Options;
	Options.bPlatformBackend = false;
	Options.bServiceBackend = false;
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.Run([&]
	{
		EXPECT_EQ(Player.Subsystem->GetPlatformBackend(), nullptr);
		EXPECT_EQ(Player.Subsystem->GetServiceBackend(), nullptr);
		TArray<FString> Messages;
		// Passed as it is where the callback takes only an error, and wrapped in a lambda where a
		// result comes with it.
		auto Record = [&Messages](const FTandemoraError& Error) { Messages.Add(Error.Message); };
		Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), [&](const FTandemoraError& Error, const FTandemoraLobby&) { Record(Error); });
		Player.Subsystem->FindLobbies(FTandemoraLobbySearch(), [&](const FTandemoraError& Error, const TArray<FTandemoraLobby>&) { Record(Error); });
		Player.Subsystem->QueryLobby(TEXT("x"), [&](const FTandemoraError& Error, const FTandemoraLobby&) { Record(Error); });
		Player.Subsystem->LeaveLobby(Record);
		Player.Subsystem->SendChatMessage(TEXT("hi"), Record);
		Player.Subsystem->StartMatch(FString(), Record);
		Player.Subsystem->QueryFriends([&](const FTandemoraError& Error, const TArray<FTandemoraFriend>&) { Record(Error); });
		Player.Subsystem->SetPresence(TEXT("x"), Record);
		Player.Subsystem->UnlockAchievement(TEXT("x"), Record);
		Player.Subsystem->QuerySanctions(FTandemoraUserId(), [&](const FTandemoraError& Error, const TArray<FTandemoraSanction>&) { Record(Error); });
		Player.Subsystem->ReportPlayer(MakeTestUserId(TEXT("P2"), ETandemoraPlatform::Epic, TEXT("")), ETandemoraReportCategory::Other, TEXT("x"), Record);
		Player.Subsystem->SetVoiceInputMuted(true, Record);
		Player.Subsystem->QueryAudioDevices([&](const FTandemoraError& Error, const TArray<FTandemoraAudioDevice>&, const TArray<FTandemoraAudioDevice>&) { Record(Error); });
		Player.Subsystem->ResolveUsers({}, [&](const FTandemoraError& Error, const TArray<FTandemoraUserId>&) { Record(Error); });
		// Fourteen calls give fourteen messages. When an operation is added above, its message
		// belongs at the same position in this list.
		EXPECT_EQ(FString::Join(Messages, TEXT("|")).ToStdString(),
			"No lobby service, call Login first|No lobby service, call Login first|No lobby service, call Login first|Not in a lobby|Not in a lobby|"
			"Not in a lobby|No backend with a friends list|No backend with presence|No backend with achievements|"
			"Sanctions need the tandemora service, call Login first|Reports need the tandemora service, call Login first|"
			"No backend with voice chat|No backend with voice chat|Not logged in to the tandemora service");
	});
}

TEST(TandemoraRouting, UnloadableBackendClassesWarnAndStayMissing)
{
	FTandemoraTestPlayerOptions Options;
	Options.bPlatformBackend = false;
	Options.bServiceBackend = false;
	// The first path names the backend base type and the second a class that is no backend at all.
	// Both must end as a warning and a null backend.
	Options.Settings = TEXT("PlatformBackendClass=/Script/TandemoraCore.TandemoraBackend\nServiceBackendClass=/Script/TandemoraCore.TandemoraSettings\n");
	FProcessContext Probe(TEXT("Probe"));
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.Run([&]
	{
		EXPECT_EQ(Player.Subsystem->GetPlatformBackend(), nullptr);
		EXPECT_EQ(Player.Subsystem->GetServiceBackend(), nullptr);
		// Searches the whole log history, since a capture opened here would miss lines logged
		// while the player was being constructed.
		EXPECT_TRUE(FLogHistory::Get().Contains(TEXT("Backend class /Script/TandemoraCore.TandemoraBackend could not be loaded (is its module enabled for this platform?)")));
		EXPECT_TRUE(FLogHistory::Get().Contains(TEXT("Backend class /Script/TandemoraCore.TandemoraSettings could not be loaded")));
		// The subsystem refuses a class of another kind itself: nothing is asked to create one.
		EXPECT_FALSE(FLogHistory::Get().Contains(TEXT("NewObject needs a class")));
		EXPECT_FALSE(FLogHistory::Get().Contains(TEXT("Cannot create an object of the abstract class")));
	});
}

// Adds one condition at a time: no lobby, then a lobby without voice chat, then the same lobby
// with it. The two refusals differ in their message, so the game can tell which condition is
// missing.
TEST(TandemoraRouting, VoiceBackendNeedsALobbyWithVoiceChat)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.LogIn();
	Player.Run([&]
	{
		FTandemoraError Error;
		EXPECT_EQ(Player.Subsystem->GetVoiceBackend(Error), nullptr);
		EXPECT_EQ(Error.Message.ToStdString(), "Not in a lobby");
		FTandemoraLobby Lobby;
		Lobby.LobbyId = TEXT("L1");
		Lobby.bTandemora = true;
		Player.Subsystem->HandleLobbyUpdated(Lobby);
		EXPECT_EQ(Player.Subsystem->GetVoiceBackend(Error), nullptr);
		EXPECT_EQ(Error.Result, ETandemoraResult::NotSupported);
		EXPECT_EQ(Error.Message.ToStdString(), "The current lobby has no voice chat");
		// Changing the local copy does nothing by itself; the subsystem sees voice chat only
		// through the next HandleLobbyUpdated.
		Lobby.bVoiceChat = true;
		Player.Subsystem->HandleLobbyUpdated(Lobby);
		EXPECT_STREQ(Which(Player, Player.Subsystem->GetVoiceBackend(Error)), "service");
		EXPECT_TRUE(Player.Subsystem->HasVoiceBackend());
	});
}

TEST(TandemoraRouting, DeinitializeLeavesTheServiceLobbyWithTheBlockingLeaveAndRaisesNothing)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.LogIn();
	Player.Run([&]
	{
		FTandemoraLobby Lobby;
		Lobby.LobbyId = TEXT("L1");
		Lobby.bTandemora = true;
		Player.Subsystem->HandleLobbyUpdated(Lobby);
		// Clears the event of entering the lobby, so the zero below covers the shutdown alone.
		Player.Events.Clear();
		Player.Subsystem->Deinitialize();
		// Shutdown cannot wait for a later callback, so the blocking form of the leave is used.
		// bTandemora makes L1 a service lobby, which is why the platform must not be asked.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("LeaveLobbyBlocking L1")), 1);
		EXPECT_EQ(Player.Platform->NumCalls(TEXT("LeaveLobbyBlocking")), 0);
		EXPECT_EQ(Player.Events.Lines().Num(), 0);
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
		// The login status is left as it was, although the lobby and the backends are gone.
		EXPECT_EQ(Player.Subsystem->GetLoginStatus(), ETandemoraLoginStatus::LoggedIn);
		EXPECT_EQ(Player.Subsystem->GetPlatformBackend(), nullptr);
	});
}

TEST(TandemoraRouting, DeinitializeLeavesTheLobbyThenTearsDownTheServiceBeforeThePlatform)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.LogIn();
	TArray<FString> Order;
	// Both backends write into the same array with their own label. Separate call lists could not
	// show which of the two was torn down first.
	Player.Service->SharedCalls = &Order;
	Player.Service->SharedCallsLabel = TEXT("service");
	Player.Platform->SharedCalls = &Order;
	Player.Platform->SharedCallsLabel = TEXT("platform");
	Player.Run([&]
	{
		FTandemoraLobby Lobby;
		Lobby.LobbyId = TEXT("L1");
		Lobby.bTandemora = true;
		Player.Subsystem->HandleLobbyUpdated(Lobby);
		// Drops the calls made while entering the lobby, so the comparison starts at Deinitialize.
		Order.Reset();
		Player.Subsystem->Deinitialize();
		// The leave has to come first because it needs a working service; the platform is the last
		// to go.
		EXPECT_EQ(FString::Join(Order, TEXT("|")).ToStdString(), "service LeaveLobbyBlocking L1|service Deinitialize|platform Deinitialize");
	});
}

// ---------------------------------------------------------------------------------------------
// Net ids
// ---------------------------------------------------------------------------------------------

namespace
{
	// A net id, given as type and text, and the three fields expected from it. In each row at most
	// one of the two ids is filled.
	struct FNetIdCase
	{
		const char* Name;
		const TCHAR* Type;
		const TCHAR* Text;
		const char* ProductUserId;
		ETandemoraPlatform Platform;
		const char* PlatformUserId;
	};

	// Type STEAM takes the whole text as the Steam id, so "Epic:abc" is not split there. For other
	// types, a platform name before the first colon gives the platform: "Epic:a:b" becomes Epic
	// with "a:b". After a bar the second part is the product user id. What fits none of these is a
	// product user id as a whole, "Xbox:1" included.
	const FNetIdCase NetIdCases[] = {
		{"SteamTypeIsASteamPlayer", TEXT("STEAM"), TEXT("76561198000000001"), "", ETandemoraPlatform::Steam, "76561198000000001"},
		{"SteamTypeInOtherCase", TEXT("steam"), TEXT("Epic:abc"), "", ETandemoraPlatform::Steam, "Epic:abc"},
		{"PlatformNameAndColon", TEXT("TANDEMORA"), TEXT("EPIC:abc"), "", ETandemoraPlatform::Epic, "abc"},
		{"DevAuthName", TEXT("TANDEMORA"), TEXT("DevAuth:Alice"), "", ETandemoraPlatform::DevAuth, "Alice"},
		{"SteamTextUnderOtherType", TEXT("TANDEMORA"), TEXT("Steam:765"), "", ETandemoraPlatform::Steam, "765"},
		{"SplitAtTheFirstColon", TEXT("TANDEMORA"), TEXT("Epic:a:b"), "", ETandemoraPlatform::Epic, "a:b"},
		{"TwoPartsJoinedByBar", TEXT("EOS"), TEXT("epicid|puid123"), "puid123", ETandemoraPlatform::Unknown, ""},
		{"UnknownNameBeforeColon", TEXT("TANDEMORA"), TEXT("Xbox:1"), "Xbox:1", ETandemoraPlatform::Unknown, ""},
		{"BareProductUserId", TEXT("TANDEMORA"), TEXT("0002abc"), "0002abc", ETandemoraPlatform::Unknown, ""},
		{"Empty", TEXT("TANDEMORA"), TEXT(""), "", ETandemoraPlatform::Unknown, ""},
	};

	class TandemoraNetIds : public testing::TestWithParam<FNetIdCase>
	{
	};
}

TEST_P(TandemoraNetIds, ConvertToUserIds)
{
	const FNetIdCase& Case = GetParam();
	// FName compares without regard to case, so "steam" and "STEAM" are the same type.
	const FTandemoraUserId Id = UserIdFromNetId(FName(Case.Type), Case.Text);
	EXPECT_EQ(Id.ProductUserId.ToStdString(), Case.ProductUserId);
	EXPECT_EQ(Id.Platform, Case.Platform);
	EXPECT_EQ(Id.PlatformUserId.ToStdString(), Case.PlatformUserId);
}

INSTANTIATE_TEST_SUITE_P(Cases, TandemoraNetIds, testing::ValuesIn(NetIdCases), [](const testing::TestParamInfo<FNetIdCase>& Info) { return Info.param.Name; });

// Writes ids as text and reads them back under type TANDEMORA. The first id holds both a product
// and a platform id while one text yields only one of them, so the result is compared with
// MatchesUser and not field by field.
TEST(TandemoraNetIds, TextFormRoundTrips)
{
	const FTandemoraUserId Ids[] = {MakeTestUserId(TEXT("P1"), ETandemoraPlatform::Steam, TEXT("765")), MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("765")),
		MakeTestUserId(TEXT(""), ETandemoraPlatform::DeviceId, TEXT("d")), MakeTestUserId(TEXT(""), ETandemoraPlatform::DevAuth, TEXT("Bob"))};
	for (const FTandemoraUserId& Id : Ids)
	{
		EXPECT_TRUE(MatchesUser(UserIdFromNetId(FName(TEXT("TANDEMORA")), Id.ToString()), Id)) << Id.ToString().ToStdString();
	}
}

// ---------------------------------------------------------------------------------------------
// Net driver switch
// ---------------------------------------------------------------------------------------------

namespace
{
	/** A process with an engine object. */
	struct FEngineProcess
	{
		FProcessContext Context{TEXT("EngineProcess")};
		// GEngine is set inside a scope, so the engine belongs to this context and not to the one
		// that was current before.
		FEngineProcess()
		{
			FScopedProcessContext Scope(Context);
			GEngine = NewObject<UGameEngine>();
		}
		// Opens its own scope because a test's scope is declared after the FEngineProcess and is
		// therefore closed by the time this runs. GEngine has to be cleared before the Context
		// member is destroyed.
		~FEngineProcess()
		{
			FScopedProcessContext Scope(Context);
			GEngine = nullptr;
		}
		// Writes each definition as name, class, fallback class and channel limit, so one text
		// comparison covers the whole list. It reads the GEngine of the current scope, which must
		// not be null.
		static FString Describe()
		{
			FString Text;
			for (const FNetDriverDefinition& Definition : GEngine->NetDriverDefinitions)
			{
				Text += FString::Printf(TEXT("[%s %s %s %d]"), *Definition.DefName.ToString(), *Definition.DriverClassName.ToString(), *Definition.DriverClassNameFallback.ToString(), Definition.MaxChannelsOverride);
			}
			return Text;
		}
	};
}

TEST(TandemoraNetDriver, SwitchKeepsTheFirstSavedDefinitionAndRestoreBringsItBackOnce)
{
	FEngineProcess Process;
	FScopedProcessContext Scope(Process.Context);
	// A value unlike the default -1 shows that the switch replaces only the driver class and that
	// the restore brings back the full definition.
	GEngine->NetDriverDefinitions[0].MaxChannelsOverride = 7;
	const FString Before = FEngineProcess::Describe();
	EXPECT_TRUE(UseNetDriverClass(UTandemoraScriptedPlatform::StaticClass()));
	// The second switch must not save the definition made by the first, or the restore would bring
	// back TandemoraScriptedPlatform instead of the game's own driver.
	EXPECT_TRUE(UseNetDriverClass(UTandemoraScriptedService::StaticClass()));
	EXPECT_EQ(FEngineProcess::Describe().ToStdString(),
		"[GameNetDriver /Script/TandemoraCoreTestSupport.TandemoraScriptedService /Script/OnlineSubsystemUtils.IpNetDriver 7]");
	FScopedLogCapture Capture(TEXT("LogTandemora"));
	RestoreGameNetDriver();
	EXPECT_EQ(FEngineProcess::Describe(), Before);
	// The saved definition was used up by the first restore. This one does nothing and logs
	// nothing, so the capture holds a single line.
	RestoreGameNetDriver();
	EXPECT_EQ(Capture.Lines().Num(), 1);
	EXPECT_FALSE(UseNetDriverClass(nullptr));
}

// Here there is no definition to save, so restoring means removing what was added.
TEST(TandemoraNetDriver, WithoutAGameNetDriverTheSwitchAppendsAndTheRestoreRemovesEveryOne)
{
	FEngineProcess Process;
	FScopedProcessContext Scope(Process.Context);
	GEngine->NetDriverDefinitions.Reset();
	// The beacon driver is a bystander: it has to come through the switch and the restore
	// unchanged.
	GEngine->NetDriverDefinitions.Add(FNetDriverDefinition(FName(TEXT("BeaconNetDriver")), FName(TEXT("/Script/A.B")), FName(TEXT("/Script/A.B"))));
	EXPECT_TRUE(UseNetDriverClass(UTandemoraScriptedPlatform::StaticClass()));
	EXPECT_EQ(FEngineProcess::Describe().ToStdString(),
		"[BeaconNetDriver /Script/A.B /Script/A.B -1][GameNetDriver /Script/TandemoraCoreTestSupport.TandemoraScriptedPlatform /Script/OnlineSubsystemUtils.IpNetDriver -1]");
	// A second game net driver, added after the switch. The restore removes both entries, because
	// stopping at the first would leave a driver the game did not have before.
	GEngine->NetDriverDefinitions.Add(FNetDriverDefinition(NAME_GameNetDriver, FName(TEXT("/Script/X.Y")), FName(TEXT("/Script/X.Y"))));
	RestoreGameNetDriver();
	EXPECT_EQ(FEngineProcess::Describe().ToStdString(), "[BeaconNetDriver /Script/A.B /Script/A.B -1]");
}

TEST(TandemoraNetDriver, WithoutAnEngineNothingIsSwitched)
{
	// GEngine is null in this context. The switch reports false, and the restore has to get by
	// without an engine too.
	FProcessContext Bare(TEXT("Bare"));
	FScopedProcessContext Scope(Bare);
	EXPECT_FALSE(UseNetDriverClass(UTandemoraScriptedPlatform::StaticClass()));
	RestoreGameNetDriver();
}

// ---------------------------------------------------------------------------------------------
// Pre-login admission
// ---------------------------------------------------------------------------------------------

namespace
{
	// Selects the lobby the host is in. Platform and Service build the same members and differ
	// only in bTandemora.
	enum class EPreLoginLobby : uint8
	{
		None,
		Platform,
		Service,
	};

	// One joining player. Error is the text present before the pre-login event and Expected the
	// text after it; an empty text means the player may join.
	struct FPreLoginCase
	{
		const char* Name;
		const TCHAR* Error;
		EPreLoginLobby Lobby;
		bool bAccept;
		bool bOwnGameMode;
		bool bFull;
		const TCHAR* JoinerType;
		const TCHAR* JoinerText;
		const char* Expected;
	};

	// Only the refusal for an incompatible id can be lifted, and only for a member: Steam 222 is
	// listed, so the error becomes empty, while 999 is not and keeps it. A lifted refusal still
	// meets the capacity check, hence "Server full.".
	const FPreLoginCase PreLoginCases[] = {
		{"MemberFromAnotherPlatformIsAdmitted", TEXT("incompatible_unique_net_id"), EPreLoginLobby::Service, true, true, false, TEXT("STEAM"), TEXT("222"), ""},
		{"MemberByProductUserIdIsAdmitted", TEXT("INCOMPATIBLE_UNIQUE_NET_ID"), EPreLoginLobby::Service, true, true, false, TEXT("EOS"), TEXT("epic|PUID-B"), ""},
		{"StrangerKeepsTheRefusal", TEXT("incompatible_unique_net_id"), EPreLoginLobby::Service, true, true, false, TEXT("STEAM"), TEXT("999"), "incompatible_unique_net_id"},
		{"OtherErrorsAreLeftAlone", TEXT("Banned"), EPreLoginLobby::Service, true, true, false, TEXT("STEAM"), TEXT("222"), "Banned"},
		{"EmptyErrorIsLeftAlone", TEXT(""), EPreLoginLobby::Service, true, true, false, TEXT("STEAM"), TEXT("222"), ""},
		{"PlatformLobby", TEXT("incompatible_unique_net_id"), EPreLoginLobby::Platform, true, true, false, TEXT("STEAM"), TEXT("222"), "incompatible_unique_net_id"},
		{"NoLobby", TEXT("incompatible_unique_net_id"), EPreLoginLobby::None, true, true, false, TEXT("STEAM"), TEXT("222"), "incompatible_unique_net_id"},
		{"SettingOff", TEXT("incompatible_unique_net_id"), EPreLoginLobby::Service, false, true, false, TEXT("STEAM"), TEXT("222"), "incompatible_unique_net_id"},
		{"AnotherGameInstancesGameMode", TEXT("incompatible_unique_net_id"), EPreLoginLobby::Service, true, false, false, TEXT("STEAM"), TEXT("222"), "incompatible_unique_net_id"},
		{"AtCapacity", TEXT("incompatible_unique_net_id"), EPreLoginLobby::Service, true, true, true, TEXT("STEAM"), TEXT("222"), "Server full."},
		// A member whose platform no service vouched for is found only by its ProductUserId: an
		// Unknown platform id matches nobody, a member whose record holds the same one included.
		{"UnknownPlatformIdOfAMemberWithAProductUserId", TEXT("incompatible_unique_net_id"), EPreLoginLobby::Service, true, true, false, TEXT("TANDEMORA"), TEXT("Unknown:333"), "incompatible_unique_net_id"},
		{"UnknownPlatformIdOfAMemberWithout", TEXT("incompatible_unique_net_id"), EPreLoginLobby::Service, true, true, false, TEXT("TANDEMORA"), TEXT("unknown:444"), "incompatible_unique_net_id"},
		{"UnconfirmedMemberByItsProductUserIdIsAdmitted", TEXT("incompatible_unique_net_id"), EPreLoginLobby::Service, true, true, false, TEXT("EOS"), TEXT("PUID-U"), ""},
		// The match is the members' also for players of the host's own service, and a player who
		// names itself by nothing is no member, whatever the setting for other platforms says.
		{"StrangerOfTheHostsOwnServiceIsRefused", TEXT(""), EPreLoginLobby::Service, true, true, false, TEXT("EOS"), TEXT("PUID-X"), "Only the lobby's members can join its match"},
		{"StrangerRefusedWithTheSettingOff", TEXT(""), EPreLoginLobby::Service, false, true, false, TEXT("EOS"), TEXT("PUID-X"), "Only the lobby's members can join its match"},
		{"MemberOfTheHostsOwnServiceIsLeftIn", TEXT(""), EPreLoginLobby::Service, false, true, false, TEXT("EOS"), TEXT("PUID-B"), ""},
		{"NoIdIsRefused", TEXT(""), EPreLoginLobby::Service, true, true, false, TEXT("EOS"), TEXT(""), "Only the lobby's members can join its match, and this player sent no id"},
		{"NoIdInAPlatformLobbyIsLeftAlone", TEXT(""), EPreLoginLobby::Platform, true, true, false, TEXT("EOS"), TEXT(""), ""},
		{"NoIdOutsideALobbyIsLeftAlone", TEXT(""), EPreLoginLobby::None, true, true, false, TEXT("EOS"), TEXT(""), ""},
	};

	class TandemoraPreLogin : public testing::TestWithParam<FPreLoginCase>
	{
	};
}

TEST_P(TandemoraPreLogin, AdmitsOnlyLobbyMembers)
{
	const FPreLoginCase& Case = GetParam();
	FTandemoraTestPlayerOptions Options;
	// The empty text leaves the setting at its default, which the rows with bAccept rely on to be
	// on.
	Options.Settings = Case.bAccept ? TEXT("") : TEXT("bAcceptOtherPlatformsInMatch=False\n");
	FTandemoraTestPlayer Player(TEXT("Host"), Options);
	Player.Run([&]
	{
		if (Case.Lobby != EPreLoginLobby::None)
		{
			FTandemoraLobby Lobby;
			Lobby.LobbyId = TEXT("L1");
			Lobby.bTandemora = Case.Lobby == EPreLoginLobby::Service;
			FTandemoraLobbyMember Steam;
			// The four members cover the ways a joiner can match: by Steam id or product user id,
			// by product user id alone, with an Unknown platform id beside a product user id, and
			// with nothing but an Unknown platform id.
			Steam.UserId = MakeTestUserId(TEXT("PUID-S"), ETandemoraPlatform::Steam, TEXT("222"));
			FTandemoraLobbyMember Epic;
			Epic.UserId = MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Epic, TEXT(""));
			FTandemoraLobbyMember Unconfirmed;
			Unconfirmed.UserId = MakeTestUserId(TEXT("PUID-U"), ETandemoraPlatform::Unknown, TEXT("333"));
			FTandemoraLobbyMember Unnamed;
			Unnamed.UserId = MakeTestUserId(TEXT(""), ETandemoraPlatform::Unknown, TEXT("444"));
			Lobby.Members = {Steam, Epic, Unconfirmed, Unnamed};
			Player.Subsystem->HandleLobbyUpdated(Lobby);
		}
		UGameInstance* OtherInstance = NewObject<UGameInstance>();
		UWorld* World = NewObject<UWorld>();
		// The event reaches listeners for any game mode in the process, so the subsystem has to
		// compare the world's game instance with its own. OtherInstance provides the mismatch.
		World->SetGameInstance(Case.bOwnGameMode ? Player.GameInstance : OtherInstance);
		ULevel* Level = NewObject<ULevel>(World);
		// An actor finds its world through the level it is created in, so the game mode reaches
		// the game instance only once OwningWorld is set.
		Level->OwningWorld = World;
		AGameModeBase* GameMode = NewObject<AGameModeBase>(Level);
		ATandemoraTestGameSession* Session = NewObject<ATandemoraTestGameSession>(Level);
		Session->bFull = Case.bFull;
		GameMode->GameSession = Session;

		const FUniqueNetIdRepl Joiner(FUniqueNetIdString::Create(Case.JoinerText, FName(Case.JoinerType)));
		// The event takes the error by reference. It starts with the case's text, and the handler
		// may clear it, replace it or leave it alone.
		FString Error = Case.Error;
		FGameModeEvents::GameModePreLoginEvent.Broadcast(GameMode, Joiner, Error);
		EXPECT_EQ(Error.ToStdString(), Case.Expected);
	});
}

INSTANTIATE_TEST_SUITE_P(Cases, TandemoraPreLogin, testing::ValuesIn(PreLoginCases), [](const testing::TestParamInfo<FPreLoginCase>& Info) { return Info.param.Name; });

// Two processes, one switch. If the saved definition were shared, the restore in Second would take
// the one that belongs to First.
TEST(TandemoraNetDriver, TheSavedDefinitionBelongsToItsProcess)
{
	FEngineProcess First;
	FEngineProcess Second;
	FString SecondBefore;
	{
		FScopedProcessContext Scope(Second.Context);
		SecondBefore = FEngineProcess::Describe();
	}
	{
		FScopedProcessContext Scope(First.Context);
		EXPECT_TRUE(UseNetDriverClass(UTandemoraScriptedPlatform::StaticClass()));
	}
	{
		FScopedProcessContext Scope(Second.Context);
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		RestoreGameNetDriver();
		// Second never switched, so its restore must change nothing and log nothing.
		EXPECT_EQ(Capture.Lines().Num(), 0);
		EXPECT_EQ(FEngineProcess::Describe(), SecondBefore);
	}
	FScopedProcessContext Scope(First.Context);
	RestoreGameNetDriver();
	// Second's text can stand in for First's original one, because both engines are created in the
	// same way and start with the same definitions.
	EXPECT_EQ(FEngineProcess::Describe(), SecondBefore);
}

TEST(TandemoraNetDriver, DeinitializeRestoresTheGamesDefinition)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.Run([&]
	{
		// Run has the player's own process context open, so this engine is the one Deinitialize
		// sees.
		GEngine = NewObject<UGameEngine>();
		const FString Before = FEngineProcess::Describe();
		EXPECT_TRUE(UseNetDriverClass(UTandemoraScriptedPlatform::StaticClass()));
		// No explicit restore is made here: the shutdown itself has to return the game's driver
		// definition.
		Player.Subsystem->Deinitialize();
		EXPECT_EQ(FEngineProcess::Describe(), Before);
	});
}
