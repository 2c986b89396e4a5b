// Who the host of a cross-platform lobby's match lets in: a member of the lobby as the service names
// it. A member's own claim of a platform id, which the service does not vouch for, admits nobody, and
// a joiner whose net id names an unknown platform is no member. Over EOS peer-to-peer the joiner is
// the peer the transport names, whatever its hello says.
#include "CrossPlayPlayers.h"

#include "Engine/Engine.h"
#include "Engine/Level.h"
#include "Engine/LocalPlayer.h"
#include "Engine/NetConnection.h"
#include "SimFaults.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameModeEvents.h"
#include "Online/CoreOnline.h"

namespace
{
	/** What the host's pre-login leaves of the engine's refusal of a joiner with that net id: empty when it is admitted. */
	FString PreLoginOf(FCrossPlayers& Players, int32 Host, const TCHAR* Type, const FString& Text)
	{
		return Players.Run(Host, [&]
		{
			UWorld* World = NewObject<UWorld>();
			World->SetGameInstance(Players.Core(Host)->GetGameInstance());
			ULevel* Level = NewObject<ULevel>(World);
			Level->OwningWorld = World;
			AGameModeBase* GameMode = NewObject<AGameModeBase>(Level);
			const FUniqueNetIdRepl Joiner(FUniqueNetIdString::Create(Text, FName(Type)));
			FString Error = TEXT("incompatible_unique_net_id");
			FGameModeEvents::GameModePreLoginEvent.Broadcast(GameMode, Joiner, Error);
			return Error;
		});
	}

	/** The players the host's listen server has let in and still holds. */
	int32 WelcomedBy(FCrossPlayers& Players, int32 Host)
	{
		return Players.Run(Host, [&]
		{
			UNetDriver* Driver = Players.Core(Host)->GetWorld()->GetNetDriver();
			int32 Welcomed = 0;
			for (UNetConnection* Connection : Driver ? Driver->ClientConnections : TArray<UNetConnection*>())
			{
				Welcomed += Connection && Connection->bWelcomed && !Connection->IsClosingOrClosed() ? 1 : 0;
			}
			return Welcomed;
		});
	}

	/** The player goes to the address over its EOS driver itself, saying hello with Hello (none when invalid). */
	void TravelOverEOS(FCrossPlayers& Players, int32 Index, const FString& Address, const FUniqueNetIdRepl& Hello)
	{
		Players.Run(Index, [&]
		{
			ASSERT_TRUE(Players.EOS(Index)->EnableP2PNetDriver());
			UWorld* World = Players.Core(Index)->GetWorld();
			World->GetGameInstance()->GetFirstGamePlayer()->SetCachedUniqueNetId(Hello);
			GEngine->SetClientTravel(World, *Address, TRAVEL_Absolute);
		});
	}
}

TEST(TandemoraMatchAdmission, AMembersUnvouchedPlatformIdAdmitsNobodyWhateverItClaims)
{
	for (const FForgedIdClaim& Claim : ForgedIdClaims)
	{
		SCOPED_TRACE(Claim.Name);
		FCrossPlayers Players;
		const int32 Host = Players.Add(FCrossPlayer::Named(TEXT("Kofi"), true));
		const int32 Member = Players.Add(FCrossPlayer::Named(TEXT("Ingrid"), true));
		const int32 Forger = Players.Add(FCrossPlayer::Named(TEXT("Bjørn"), true));
		for (int32 Index : { Host, Member, Forger })
		{
			ASSERT_TRUE(Players.LogIn(Index).Key.IsSuccess());
		}
		const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Host, [&](FTandemoraLobbyCallback Done) { Players.Core(Host)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
		ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
		ASSERT_TRUE(Created.Value.bTandemora);
		const FString LobbyId = Created.Value.LobbyId;
		for (int32 Index : { Member, Forger })
		{
			ASSERT_TRUE((Players.Await<FTandemoraLobby>(Index, [&](FTandemoraLobbyCallback Done) { Players.Core(Index)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
		}
		ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(Host).Count(TEXT("MemberJoined")) == 2; }));

		// The host is the local player who looks at the forger.
		const FString Claimed = Claim.Expand(Players.SteamId(Member), Players.SteamId(Host), TEXT("76561197960265999"));
		WriteOwnMemberAttribute(Players, Forger, LobbyId, TEXT("tdc_platform_id"), *Claimed);
		Players.RunFor(2.0);

		// A stranger whose net id reads as the claim on an unknown platform keeps the engine's refusal.
		EXPECT_EQ(PreLoginOf(Players, Host, TEXT("TANDEMORA"), TEXT("Unknown:") + Claimed), TEXT("incompatible_unique_net_id"));
		EXPECT_EQ(PreLoginOf(Players, Host, TEXT("TANDEMORA"), TEXT("unknown:") + Claimed), TEXT("incompatible_unique_net_id"));
		// The members themselves come in: by the product user id the service binds, and the Steam
		// member by the Steam account the service links to it.
		EXPECT_EQ(PreLoginOf(Players, Host, TEXT("EOS"), Players.Puid(Forger)), FString());
		EXPECT_EQ(PreLoginOf(Players, Host, TEXT("EOS"), Players.Puid(Member)), FString());
		EXPECT_EQ(PreLoginOf(Players, Host, TEXT("STEAM"), Players.SteamId(Member)), FString());
	}
}

TEST(TandemoraMatchAdmission, OverEOSPeerToPeerTheHostLetsInThePeersTheTransportNamesAsMembersAndNobodyElse)
{
	FCrossPlayers Players;
	// EOS-only games send no net id; Steam games send their Steam id, foreign to the EOS host.
	const int32 Host = Players.Add(FCrossPlayer::Named(TEXT("Asha")));
	const int32 Member = Players.Add(FCrossPlayer::Named(TEXT("Bea")));
	const int32 SteamMember = Players.Add(FCrossPlayer::Named(TEXT("Cato"), true));
	const int32 Kicked = Players.Add(FCrossPlayer::Named(TEXT("Dov")));
	const int32 Stranger = Players.Add(FCrossPlayer::Named(TEXT("Fay")));
	const int32 SteamStranger = Players.Add(FCrossPlayer::Named(TEXT("Eli"), true));
	for (int32 Index = 0; Index <= SteamStranger; ++Index)
	{
		ASSERT_TRUE(Players.LogIn(Index).Key.IsSuccess()) << Index;
	}
	FTandemoraLobbySettings Settings;
	Settings.MaxMembers = 8;
	const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Host, [&](FTandemoraLobbyCallback Done) { Players.Core(Host)->CreateLobby(Settings, MoveTemp(Done)); });
	ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
	const FString LobbyId = Created.Value.LobbyId;
	// The host's service has not yet said which Steam account is the Steam member's when the match starts.
	const TCHAR* const AccountQuery = TEXT("EOS_Connect_QueryProductUserIdMappings");
	Players.Sim().GetFaults().Hold(AccountQuery, &Players.Process(Host));
	for (int32 Index : { Member, SteamMember, Kicked })
	{
		ASSERT_TRUE((Players.Await<FTandemoraLobby>(Index, [&](FTandemoraLobbyCallback Done) { Players.Core(Index)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess())) << Index;
	}
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(Host).Count(TEXT("MemberJoined")) == 3; }));
	FTandemoraUserId KickedId;
	KickedId.ProductUserId = Players.Puid(Kicked);
	ASSERT_TRUE(Players.Call(Host, [&](FTandemoraErrorCallback Done) { Players.Core(Host)->KickMember(KickedId, MoveTemp(Done)); }).IsSuccess());
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Lobby(Host).Members.Num() == 3 && !Players.Core(Kicked)->IsInLobby(); }));
	const FTandemoraLobby HostsLobby = Players.Lobby(Host);
	const FTandemoraLobbyMember* Unanswered = HostsLobby.Members.FindByPredicate([&](const FTandemoraLobbyMember& Listed) { return Listed.UserId.ProductUserId == Players.Puid(SteamMember); });
	ASSERT_NE(Unanswered, nullptr);
	ASSERT_TRUE(Unanswered->UserId.PlatformUserId.IsEmpty());

	// The members come in over the EOS driver as the core sends them: the one without an id, and
	// the Steam one whose Steam id the host's service has not yet named.
	ASSERT_TRUE(Players.Call(Host, [&](FTandemoraErrorCallback Done) { Players.Core(Host)->StartMatch(CrossPlay::ArenaMap, MoveTemp(Done)); }, 15.0).IsSuccess());
	ASSERT_TRUE(Players.RunUntil([&] { return Players.NetMode(Member) == NM_Client && Players.NetMode(SteamMember) == NM_Client && WelcomedBy(Players, Host) == 2; }, 30.0))
		<< "seed " << Players.Sim().GetSeed();

	// The kicked player and a stranger, with no id or their own product user id as an EOS id, and a
	// stranger with its own Steam id linked to it: none is a member.
	const FString Address = FString::Printf(TEXT("[EOS:%s]"), *Players.Puid(Host));
	struct FIntruder
	{
		const char* Name;
		int32 Index;
		bool bOwnProductUserId;
		const TCHAR* Refusal;
	};
	const FIntruder Intruders[] = {
		{"kicked, no id", Kicked, false, TEXT("Only the lobby's members can join its match")},
		{"kicked, its own product user id", Kicked, true, TEXT("Only the lobby's members can join its match")},
		{"stranger, no id", Stranger, false, TEXT("Only the lobby's members can join its match")},
		{"stranger, its own product user id", Stranger, true, TEXT("Only the lobby's members can join its match")},
		{"stranger, its own Steam id", SteamStranger, false, TEXT("incompatible_unique_net_id")},
	};
	for (const FIntruder& Intruder : Intruders)
	{
		SCOPED_TRACE(Intruder.Name);
		const FString Refused = FString(TEXT("The host refused us: ")) + Intruder.Refusal;
		const int32 RefusedBefore = Players.Process(Intruder.Index).CountLogLines(Refused);
		const FUniqueNetIdRepl Hello = Intruder.bOwnProductUserId ? FUniqueNetIdRepl(FUniqueNetIdString::Create(Players.Puid(Intruder.Index), FName(TEXT("EOS")))) : FUniqueNetIdRepl();
		TravelOverEOS(Players, Intruder.Index, Address, Hello);
		EXPECT_TRUE(Players.RunUntil([&] { return Players.Process(Intruder.Index).CountLogLines(Refused) > RefusedBefore; }, 20.0)) << "seed " << Players.Sim().GetSeed();
		Players.RunFor(1.0);
		EXPECT_NE(Players.NetMode(Intruder.Index), NM_Client);
		EXPECT_EQ(WelcomedBy(Players, Host), 2);
	}
	Players.Sim().GetFaults().Release(AccountQuery, &Players.Process(Host));
}
