// Who the host of a cross-platform lobby's match lets in past the engine's id check: a member of the
// lobby as the service names it. A member's own claim of a platform id, which the service does not
// vouch for, admits nobody, and a joiner whose net id names an unknown platform is no member.
#include "CrossPlayPlayers.h"

#include "Engine/Level.h"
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
