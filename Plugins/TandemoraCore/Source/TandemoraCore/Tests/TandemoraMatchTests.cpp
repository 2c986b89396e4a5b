#include "TandemoraTestPlayer.h"

#include "Logging/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
	FTandemoraUserId MakeId(const TCHAR* ProductUserId)
	{
		FTandemoraUserId Id;
		Id.ProductUserId = ProductUserId;
		return Id;
	}

	/** A member (PUID-A) of lobby L1 owned by PUID-B; no world, so nothing travels. */
	struct FMember : FTandemoraTestPlayer
	{
		FTandemoraLobby Lobby;

		explicit FMember(const FTandemoraTestPlayerOptions& Options = FTandemoraTestPlayerOptions()) : FTandemoraTestPlayer(TEXT("Member"), Options)
		{
			SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
			LogIn();
			Lobby.LobbyId = TEXT("L1");
			Lobby.bTandemora = true;
			Lobby.Owner = MakeId(TEXT("PUID-B"));
			Run([&] { Subsystem->HandleLobbyUpdated(Lobby); });
			Events.Clear();
		}

		void Publish(const TCHAR* Address)
		{
			Lobby.MatchAddress = Address;
			Run([&] { Subsystem->HandleLobbyUpdated(Lobby); });
		}
	};
}

TEST(TandemoraMatch, AnAddressIsAnnouncedOnceAndItsEndIsReported)
{
	FMember Player;
	Player.Publish(TEXT("match.PUID-B"));
	Player.Publish(TEXT("MATCH.puid-b"));
	EXPECT_EQ(Player.Events.Count(TEXT("MatchStarting L1 match.PUID-B")), 1);
	EXPECT_EQ(Player.Events.Count(TEXT("MatchStarting")), 1);
	Player.Publish(TEXT(""));
	EXPECT_EQ(Player.Events.Count(TEXT("MatchEnded L1")), 1);
	// A new match after the end is announced again.
	Player.Publish(TEXT("match.PUID-B"));
	EXPECT_EQ(Player.Events.Count(TEXT("MatchStarting")), 2);
}

TEST(TandemoraMatch, AnAddressOfThisPlayerFromAnEarlierProcessIsNotJoined)
{
	FMember Player;
	Player.Run([&]
	{
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		Player.Publish(TEXT("match.PUID-A"));
		Player.Publish(TEXT("match.PUID-A"));
		EXPECT_EQ(Player.Events.Count(TEXT("MatchStarting")), 0);
		EXPECT_EQ(Capture.Lines().Num(), 1);
		EXPECT_TRUE(Capture.Contains(TEXT("The lobby's match at match.PUID-A points at this player but was started by an earlier process, not travelling")));
		EXPECT_TRUE(Player.Subsystem->IsLocalMatchHost());
	});
}

TEST(TandemoraMatch, OwnerOperationsAreRefusedToMembers)
{
	FMember Player;
	Player.Run([&]
	{
		TArray<FString> Messages;
		auto Record = [&Messages](const FTandemoraError& Error) { Messages.Add(Error.Message); };
		Player.Subsystem->EndMatch(TEXT("/Game/Maps/Menu"), Record);
		Player.Subsystem->PublishMatch(Record);
		Player.Subsystem->StartMatch(FString(), Record);
		// Without a world these stop at the lobby guard.
		EXPECT_EQ(FString::Join(Messages, TEXT("|")).ToStdString(), "Only the lobby owner can end the match|Not in a lobby|Not in a lobby");
		EXPECT_FALSE(Player.Subsystem->JoinMatch());
		FString Address;
		EXPECT_FALSE(Player.Subsystem->PrepareMatchConnection(Address));
	});
}

TEST(TandemoraMatch, PrepareMatchConnectionHandsTheAddressToACallerThatTravelsItself)
{
	FMember Player;
	Player.Run([&]
	{
		Player.Subsystem->SuppressAutoJoinLobbyId = TEXT("L1");
		Player.Publish(TEXT("match.PUID-B"));
		FString Address;
		EXPECT_TRUE(Player.Subsystem->PrepareMatchConnection(Address));
		EXPECT_EQ(Address.ToStdString(), "match.PUID-B");
		EXPECT_TRUE(Player.Subsystem->SuppressAutoJoinLobbyId.IsEmpty());
		EXPECT_EQ(Player.Service->NumCalls(TEXT("EnableP2PNetDriver")), 1);
		Player.Service->bP2P = false;
		EXPECT_FALSE(Player.Subsystem->PrepareMatchConnection(Address));
		EXPECT_FALSE(Player.Subsystem->EnableLobbyP2PNetDriver());
	});
}
