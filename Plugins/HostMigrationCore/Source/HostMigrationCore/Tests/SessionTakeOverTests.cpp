// The Null adapter taking over the engine's game session on the NULL online service when this
// machine starts hosting: the session becomes this machine's, keeps its other players and state,
// and the game's session handlers never see the steps.
#include "HostMigrationAdapter_Null.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSubsystem.h"
#include "Interfaces/OnlineIdentityInterface.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "Online.h"
#include "OnlineSessionInfoNull.h"
#include "OnlineSessionSettings.h"

#include <gtest/gtest.h>

namespace
{
	// Puts the single machine of a cluster into a session owned by "OldHost", lets its Null
	// adapter announce that the host is ready, and reads the result back from the NULL online
	// service. The joined session is the shared starting point, and its owner, player list and
	// settings show whether it was taken over. Player lists are compared as joined text, so their
	// order counts as well as their members. The work runs inside the host's process, and the log
	// is checked afterwards for what was or was not reported.
	FString IdsText(const TArray<FUniqueNetIdRef>& Ids)
	{
		TArray<FString> Texts;
		for (const FUniqueNetIdRef& Id : Ids)
		{
			Texts.Add(Id->ToString());
		}
		return FString::Join(Texts, TEXT(","));
	}

	/** One machine on the Null adapter, in a game session another player hosted. */
	class SessionTakeOver : public ::testing::Test
	{
	protected:
		// With 0 clients the host is the only machine, and without the test lobby it uses the Null
		// adapter. EngineIni lets a derived fixture change the online service before the process
		// starts.
		explicit SessionTakeOver(const FString& EngineIni = FString())
			: Cluster(0, FString(), /*bTestLobby*/ false, 11, EngineIni)
		{
		}

		/** Joins a started session owned by "OldHost" with OldHost, this machine and two others registered. */
		void JoinStartedSession(IOnlineSubsystem* Online)
		{
			const IOnlineSessionPtr Sessions = Online->GetSessionInterface();
			const IOnlineIdentityPtr Identity = Online->GetIdentityInterface();
			FOnlineSessionSearchResult Result;
			Result.Session.OwningUserId = Identity->CreateUniquePlayerId(TEXT("OldHost"));
			Result.Session.SessionSettings.NumPublicConnections = 4;
			// Advertising starts off, so finding it on after the take-over shows that the new host
			// set it.
			Result.Session.SessionSettings.bShouldAdvertise = false;
			Result.Session.SessionInfo = MakeShared<FOnlineSessionInfoNull>(TEXT("10.0.0.9"), TEXT("Session-1"));
			ASSERT_TRUE(Sessions->JoinSession(0, NAME_GameSession, Result));
			ASSERT_TRUE(Sessions->StartSession(NAME_GameSession));
			// OldHost and this machine are registered too, so a take-over has to leave out both
			// and keep just Other1 and Other2.
			const TArray<FUniqueNetIdRef> Everyone = { Result.Session.OwningUserId.ToSharedRef(), Identity->GetUniquePlayerId(0).ToSharedRef(),
				Identity->CreateUniquePlayerId(TEXT("Other1")).ToSharedRef(), Identity->CreateUniquePlayerId(TEXT("Other2")).ToSharedRef() };
			ASSERT_TRUE(Sessions->RegisterPlayers(NAME_GameSession, Everyone));
		}

		UHostMigrationAdapter_Null* Adapter() { return Cast<UHostMigrationAdapter_Null>(Cluster.Subsystem(Cluster.Host())->GetAdapter()); }

		FHostMigrationCluster Cluster;
	};

	// Names a default service that does not exist, so the default lookup gives null while NULL can
	// still be had by name.
	class SessionTakeOverElsewhere : public SessionTakeOver
	{
	protected:
		SessionTakeOverElsewhere()
			: SessionTakeOver(TEXT("[OnlineSubsystem]\nDefaultPlatformService=Nowhere\n"))
		{
		}
	};
}

TEST_F(SessionTakeOver, AnInProgressSessionEndsStartedAndOwnedHereWithExactlyTheOtherPlayers)
{
	ASSERT_NE(Adapter(), nullptr);
	Cluster.On(Cluster.Host(), [&]
		{
			IOnlineSubsystem* Online = IOnlineSubsystem::Get();
			ASSERT_NE(Online, nullptr);
			ASSERT_EQ(Online->GetSubsystemName(), FName(TEXT("NULL")));
			JoinStartedSession(Online);
			const IOnlineSessionPtr Sessions = Online->GetSessionInterface();
			int32 GameHandlerCalls = 0;
			// The handlers are added after the join and start above, so those steps are not
			// counted; anything counted before the triggers below comes from the take-over.
			Sessions->AddOnCreateSessionCompleteDelegate_Handle(FOnCreateSessionCompleteDelegate::CreateLambda([&](FName, bool) { ++GameHandlerCalls; }));
			Sessions->AddOnStartSessionCompleteDelegate_Handle(FOnStartSessionCompleteDelegate::CreateLambda([&](FName, bool) { ++GameHandlerCalls; }));
			Sessions->AddOnDestroySessionCompleteDelegate_Handle(FOnDestroySessionCompleteDelegate::CreateLambda([&](FName, bool) { ++GameHandlerCalls; }));

			// No simulated time runs before the checks, so the whole take-over has to finish
			// inside this call.
			Adapter()->PublishHostReady(1, 2);

			FNamedOnlineSession* Taken = Sessions->GetNamedSession(NAME_GameSession);
			ASSERT_NE(Taken, nullptr);
			// The ids are dereferenced to compare their values; two separate id objects can name
			// the same player.
			EXPECT_TRUE(*Taken->OwningUserId == *Online->GetIdentityInterface()->GetUniquePlayerId(0));
			EXPECT_EQ(Taken->SessionState, EOnlineSessionState::InProgress);
			EXPECT_TRUE(Taken->SessionSettings.bShouldAdvertise);
			EXPECT_EQ(Taken->SessionSettings.NumPublicConnections, 4);
			EXPECT_EQ(IdsText(Taken->RegisteredPlayers), TEXT("Other1,Other2"));
			EXPECT_EQ(GameHandlerCalls, 0);
			// The handlers are the game's again.
			Sessions->TriggerOnCreateSessionCompleteDelegates(NAME_GameSession, true);
			Sessions->TriggerOnStartSessionCompleteDelegates(NAME_GameSession, true);
			Sessions->TriggerOnDestroySessionCompleteDelegates(NAME_GameSession, true);
			// Each handler fires exactly once: 0 during the take-over plus 3 triggers. Handlers
			// left off would give 0, and handlers put back twice would give 6.
			EXPECT_EQ(GameHandlerCalls, 3);

			// Owned here now: a second announcement changes nothing.
			const FString Before = IdsText(Taken->RegisteredPlayers);
			Adapter()->PublishHostReady(1, 3);
			// The session is looked up again because Taken would dangle if the second call had
			// replaced the session.
			EXPECT_EQ(IdsText(Sessions->GetNamedSession(NAME_GameSession)->RegisteredPlayers), Before);
		});
	// Two announcements were made but one line is expected, since the second found the session
	// already owned here.
	EXPECT_EQ(Cluster.Host().GetLogLines(TEXT("LogHostMigration")).FilterByPredicate([](const FString& Line) { return Line.Contains(TEXT("Took over session GameSession as the new host")); }).Num(), 1);
}

TEST_F(SessionTakeOver, WithoutASessionOrWhenSwitchedOffNothingHappens)
{
	Cluster.On(Cluster.Host(), [&]
		{
			IOnlineSubsystem* Online = IOnlineSubsystem::Get();
			// Without a session to take over, the announcement must not create one.
			Adapter()->PublishHostReady(1, 0);
			EXPECT_EQ(Online->GetSessionInterface()->GetNamedSession(NAME_GameSession), nullptr);
			JoinStartedSession(Online);
			Adapter()->bTakeOverSession = false;
			Adapter()->PublishHostReady(1, 2);
			EXPECT_EQ(Online->GetSessionInterface()->GetNamedSession(NAME_GameSession)->OwningUserId->ToString(), TEXT("OldHost"));
		});
	// Neither wording may appear: having no session and being switched off are ordinary cases, not
	// failures to report.
	EXPECT_FALSE(Cluster.Host().LogContains(TEXT("take over")));
	EXPECT_FALSE(Cluster.Host().LogContains(TEXT("Took over")));
}

TEST_F(SessionTakeOverElsewhere, OnAnotherServiceNoSessionIsTouched)
{
	Cluster.On(Cluster.Host(), [&]
		{
			EXPECT_EQ(IOnlineSubsystem::Get(), nullptr);
			IOnlineSubsystem* Null = IOnlineSubsystem::Get(FName(TEXT("NULL")));
			ASSERT_NE(Null, nullptr);
			// The session exists on a service that can be reached by name, so leaving it alone
			// shows that the adapter does not go past the default service to find one.
			JoinStartedSession(Null);
			Adapter()->PublishHostReady(1, 2);
			FNamedOnlineSession* Session = Null->GetSessionInterface()->GetNamedSession(NAME_GameSession);
			EXPECT_EQ(Session->OwningUserId->ToString(), TEXT("OldHost"));
			EXPECT_EQ(IdsText(Session->RegisteredPlayers).Len() > 0, true);
		});
	EXPECT_FALSE(Cluster.Host().LogContains(TEXT("Took over")));
}
