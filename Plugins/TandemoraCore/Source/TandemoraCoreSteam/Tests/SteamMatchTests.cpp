// A Steam lobby's match: the Steam sockets driver, the published address and the travel to it.
#include "SteamTestPlayers.h"

#include "Engine/MapRegistry.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerState.h"
#include "Logging/LogCapture.h"

namespace
{
	// StartMatch is given this same path, so the name registered in the constructor and the name
	// travelled to cannot drift apart.
	const TCHAR* const MatchMap = TEXT("/Game/Maps/SteamArena");

	// Two logged-in players in one lobby: player 0 creates and owns it, player 1 joins. Tests
	// built on it can treat index 0 as the publishing side and index 1 as the side that only
	// watches the lobby.
	struct FSteamMatchPlayers : FSteamPlayers
	{
		FSteamMatchPlayers() : FSteamPlayers(2)
		{
			FMapRegistry::Get().Register(MatchMap, FMapDefinition());
			EXPECT_TRUE(LogIn(0).IsSuccess());
			EXPECT_TRUE(LogIn(1).IsSuccess());
			LobbyId = CreateLobby(0).Value.LobbyId;
			EXPECT_TRUE(JoinLobby(1, LobbyId).Error.IsSuccess());
			// One more second runs after the join, so that its callbacks are handled before a test
			// body starts writing or counting.
			RunFor(1.0);
		}

		ENetMode NetMode(int32 Index)
		{
			// A player without a world gives NM_MAX. It equals neither NM_Client nor
			// NM_ListenServer, so a RunUntil that polls during travel goes on waiting instead of
			// dereferencing null.
			return In(Index, [&] { UWorld* World = Core(Index)->GetWorld(); return World ? World->GetNetMode() : NM_MAX; });
		}

		FString GameNetDriverClass(int32 Index)
		{
			return In(Index, []
			{
				// GEngine is a global, so it is read inside In, in the context of the player asked
				// about. A missing engine or definition gives an empty string, which matches no
				// driver path.
				const FNetDriverDefinition* Definition = GEngine ? GEngine->FindNetDriverDefinition(NAME_GameNetDriver) : nullptr;
				return Definition ? Definition->DriverClassName.ToString() : FString();
			});
		}

		FString LobbyId;
	};
}

TEST(SteamMatch, TheOwnersMatchIsPublishedAndTheMemberTravelsOverSteamSockets)
{
	FSteamMatchPlayers P;
	FErrorOutcome Started;
	P.In(0, [&] { P.Core(0)->StartMatch(MatchMap, Started.Callback()); });
	// Calls is waited for first, because the error means nothing until the callback has run.
	ASSERT_TRUE(P.RunUntil([&] { return Started.Calls > 0; }, 10.0)) << *P.Fixture.Describe();
	ASSERT_TRUE(Started.Error.IsSuccess()) << *Started.Error.Message;
	EXPECT_EQ(P.NetMode(0), NM_ListenServer);
	EXPECT_EQ(P.GameNetDriverClass(0), FString(TEXT("/Script/SteamSockets.SteamSocketsNetDriver")));
	// Built from the owner's Steam id alone, then compared with the lobby data, the log line, the
	// backend's own answer and the member's event, so that all four have to agree to the
	// character.
	const FString Address = FString::Printf(TEXT("steam.%s:7777"), *P.SteamId(0));
	EXPECT_EQ(P.Net().GetLobbyData(FSteamPlayers::LobbyOf(P.LobbyId), TEXT("tdc_match")), Address);
	EXPECT_TRUE(P[0].LogContains(FString::Printf(TEXT("Publishing match address %s"), *Address)));
	P.In(0, [&] { EXPECT_EQ(P.Backend(0)->GetMatchAddress(P.UserId(0)), Address); });

	// Nothing here tells player 1 to travel. Becoming a client has to follow from the lobby's
	// published address.
	ASSERT_TRUE(P.RunUntil([&] { return P.NetMode(1) == NM_Client; }, 10.0)) << *P.Fixture.Describe();
	EXPECT_EQ(P.GameNetDriverClass(1), FString(TEXT("/Script/SteamSockets.SteamSocketsNetDriver")));
	// Exactly one event: further lobby updates during the travel must not announce the same match
	// again.
	EXPECT_EQ(P.Events[1].Count(*FString::Printf(TEXT("MatchStarting %s %s"), *P.LobbyId, *Address)), 1);
	// Having become a client does not yet put the member in the owner's game state, so the two
	// player states are waited for separately.
	ASSERT_TRUE(P.RunUntil([&]
	{
		return P.In(0, [&]
		{
			const AGameStateBase* GameState = P.Core(0)->GetWorld()->GetGameState();
			return GameState != nullptr && GameState->PlayerArray.Num() == 2;
		});
	}, 10.0));
	P.In(0, [&]
	{
		for (const APlayerState* Player : P.Core(0)->GetWorld()->GetGameState()->PlayerArray)
		{
			EXPECT_EQ(Player->GetUniqueId().GetType().ToString(), FString(TEXT("STEAM")));
			// The order of PlayerArray is left open, so either id is accepted for each entry.
			EXPECT_TRUE(Player->GetUniqueId().ToString() == P.SteamId(0) || Player->GetUniqueId().ToString() == P.SteamId(1));
		}
	});
	FErrorOutcome Ended;
	P.In(0, [&] { P.Core(0)->EndMatch(FString(), Ended.Callback()); });
	EXPECT_TRUE(Ended.Error.IsSuccess()) << *Ended.Error.Message;
	// Gives the member time to receive the cleared lobby data, since its cached copy is checked
	// next without any call to refresh it.
	P.RunFor(0.5);
	EXPECT_EQ(P.Net().GetLobbyData(FSteamPlayers::LobbyOf(P.LobbyId), TEXT("tdc_match")), FString());
	EXPECT_TRUE(P.Backend(1)->GetCachedLobby().MatchAddress.IsEmpty());
	EXPECT_EQ(P.Events[1].Count(TEXT("MatchEnded")), 1);
}

TEST(SteamMatch, PublishingFromTheIpDriverFailsAndWritesNothing)
{
	FSteamMatchPlayers P;
	P.In(0, [&]
	{
		FURL Url;
		// Listens on the world directly, without StartMatch, so that the server runs while no
		// Steam driver was picked for it. PublishMatch therefore has to look at the driver in use,
		// not merely at whether the world is listening.
		EXPECT_TRUE(P.Core(0)->GetWorld()->Listen(Url));
		FErrorOutcome Published;
		P.Backend(0)->PublishMatch(P.LobbyId, Published.Callback());
		// Read with no time run after the call: the refusal has to arrive before PublishMatch
		// returns.
		EXPECT_EQ(Published.Error.Result, ETandemoraResult::Failed);
		EXPECT_EQ(Published.Error.Message, FString(TEXT("The listen server is not running on a Steam net driver")));
	});
	EXPECT_EQ(P.Net().GetLobbyData(FSteamPlayers::LobbyOf(P.LobbyId), TEXT("tdc_match")), FString());
	P.In(0, [&]
	{
		// An empty id and an id whose text is no Steam number both give no address, rather than
		// something like "steam.:7777" or "steam.steam:7777".
		FTandemoraUserId NoId;
		EXPECT_TRUE(P.Backend(0)->GetMatchAddress(NoId).IsEmpty());
		NoId.PlatformUserId = TEXT("steam");
		EXPECT_TRUE(P.Backend(0)->GetMatchAddress(NoId).IsEmpty());
	});
}

TEST(SteamMatch, AMatchAddressOfAnotherFormIsNotTaken)
{
	FSteamMatchPlayers P;
	const CSteamID Lobby = FSteamPlayers::LobbyOf(P.LobbyId);
	// Written straight into the lobby, past the backend's PublishMatch. A host with a port and a
	// URL option is not of the form steam.<id>:7777, so the member must neither cache it, announce
	// it nor travel to it.
	P.Net().WriteLobbyDataRaw(Lobby, TEXT("tdc_match"), TEXT("10.0.0.66:7777?game=/Script/Evil.Mode"));
	P.RunFor(0.5);
	EXPECT_TRUE(P.Backend(1)->GetCachedLobby().MatchAddress.IsEmpty());
	EXPECT_EQ(P.Events[1].Count(TEXT("MatchStarting")), 0);
	EXPECT_NE(P.NetMode(1), NM_Client);
}

TEST(SteamMatch, TheFirstAvailableSteamDriverIsChosenAndItsAbsenceIsExplained)
{
	const FString SteamCoreNetworking = TEXT("[OnlineSubsystemSteamCore]\nbUseSteamNetworking=true\nbAllowP2PPacketRelay=true\n");
	const TCHAR* const NotRunning = TEXT("The Steam net driver is not running. SteamSockets needs OnlineSubsystemSteam, SteamCoreSockets needs SteamCore PRO and [OnlineSubsystemSteamCore] bUseSteamNetworking=true and bAllowP2PPacketRelay=true in Engine.ini, and neither runs in the editor");
	const TCHAR* const NotFound = TEXT("Steam net driver not found, enable the SteamSockets plugin or SteamCore PRO");
	struct FCase
	{
		const TCHAR* Name;
		TArray<FString> Excluded;
		FString EngineIni;
		// Null when no driver can be chosen: EnableP2PNetDriver then returns false and the
		// engine's definition must stay as it was. A null Warning demands a silent log.
		const TCHAR* Chosen;
		const TCHAR* Warning;
	};
	// With both drivers present the first one, SteamSockets, wins. The third case has the
	// SteamCore driver but no ini settings, which is told apart from the fourth, where neither
	// driver exists.
	const FCase Cases[] = {
		{TEXT("Steam sockets available"), {}, SteamCoreNetworking, TEXT("/Script/SteamSockets.SteamSocketsNetDriver"), nullptr},
		{TEXT("only SteamCore sockets, relay configured"), {TEXT("SteamSockets")}, SteamCoreNetworking, TEXT("/Script/SteamCoreSockets.SteamCoreSocketsNetDriver"), nullptr},
		{TEXT("only SteamCore sockets, not configured"), {TEXT("SteamSockets")}, FString(), nullptr, NotRunning},
		{TEXT("neither present"), {TEXT("SteamSockets"), TEXT("SteamCoreSockets")}, SteamCoreNetworking, nullptr, NotFound},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSteamPlayers P(1, FSteamPlayers::FAdjust(), Case.EngineIni, FString(), Case.Excluded);
		P.In(0, [&]
		{
			FScopedLogCapture Capture(TEXT("LogTandemora"));
			const FNetDriverDefinition* Before = GEngine->FindNetDriverDefinition(NAME_GameNetDriver);
			// Taken before the call, because the two failing cases compare the definition
			// afterwards with this value.
			const FString Previous = Before ? Before->DriverClassName.ToString() : FString();
			EXPECT_EQ(P.Backend(0)->EnableP2PNetDriver(), Case.Chosen != nullptr);
			const FNetDriverDefinition* After = GEngine->FindNetDriverDefinition(NAME_GameNetDriver);
			const FString Now = After ? After->DriverClassName.ToString() : FString();
			EXPECT_EQ(Now, Case.Chosen ? FString(Case.Chosen) : Previous);
			if (Case.Warning)
			{
				ASSERT_EQ(Capture.Lines().Num(), 1);
				EXPECT_TRUE(Capture.Lines()[0].Contains(Case.Warning)) << *Capture.Lines()[0];
			}
			else
			{
				EXPECT_TRUE(Capture.Lines().IsEmpty());
			}
		});
	}
}
