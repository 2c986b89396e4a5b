// The NULL service between two game processes: ids that travel with the players, a session that
// the host creates and a client joins, and the client taking the session over as the new host
// while the game's own handlers must not see the steps.
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/OnlineReplStructs.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformProcess.h"
#include "Interfaces/OnlineIdentityInterface.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "Online.h"
#include "OnlineSessionInfoNull.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"
#include "SimProcess.h"
#include "Simulation.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

/** Readable FString values in test failures. */
inline void PrintTo(const FString& Value, std::ostream* Stream) { *Stream << '"' << *Value << '"'; }

namespace
{
	// The map exists only through the registration in the fixture's constructor; both processes
	// name it on their command lines.
	const TCHAR* const NullMapPath = TEXT("/Game/Maps/NullSessionTest");

	// Null while there is no game engine or no game instance, so code that polls during start-up
	// has to check the result.
	UWorld* GameWorld()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine && Engine->GameInstance ? Engine->GameInstance->GetWorld() : nullptr;
	}

	// These helpers look the service up on each call instead of keeping it. Called inside a
	// process's Execute, they reach that process's own sessions and identity.
	IOnlineSessionPtr Sessions() { return IOnlineSubsystem::Get()->GetSessionInterface(); }
	IOnlineIdentityPtr Identity() { return IOnlineSubsystem::Get()->GetIdentityInterface(); }
	// Needs local user 0 to be signed in: ToSharedRef must not be called on a null pointer, which
	// is what GetUniquePlayerId gives after a logout.
	FUniqueNetIdRef LocalId() { return Identity()->GetUniquePlayerId(0).ToSharedRef(); }

	// Keeps the order of the array, so comparing the text checks the order of registration as well
	// as the members.
	FString IdsText(const TArray<FUniqueNetIdRef>& Ids)
	{
		TArray<FString> Texts;
		for (const FUniqueNetIdRef& Id : Ids)
		{
			Texts.Add(Id->ToString());
		}
		return FString::Join(Texts, TEXT(","));
	}

	/** What a game's handlers on the session lists saw. */
	struct FSessionEvents
	{
		// One line for each answer, in order of arrival: operation, session name and outcome,
		// where 1 is success and 0 is failure. Registrations put the number of players before the
		// outcome, so "register GameSession 2 1" is two players registered successfully.
		TArray<FString> Lines;

		// The handlers capture this object, so it has to stay alive and in place for as long as
		// the session can call them. Bind once per process, or answers are recorded twice.
		void Bind(IOnlineSession& Session)
		{
			Session.AddOnCreateSessionCompleteDelegate_Handle(FOnCreateSessionCompleteDelegate::CreateLambda(
				[this](FName Name, bool bOk) { Lines.Add(FString::Printf(TEXT("create %s %d"), *Name.ToString(), bOk ? 1 : 0)); }));
			Session.AddOnStartSessionCompleteDelegate_Handle(FOnStartSessionCompleteDelegate::CreateLambda(
				[this](FName Name, bool bOk) { Lines.Add(FString::Printf(TEXT("start %s %d"), *Name.ToString(), bOk ? 1 : 0)); }));
			Session.AddOnDestroySessionCompleteDelegate_Handle(FOnDestroySessionCompleteDelegate::CreateLambda(
				[this](FName Name, bool bOk) { Lines.Add(FString::Printf(TEXT("destroy %s %d"), *Name.ToString(), bOk ? 1 : 0)); }));
			Session.AddOnRegisterPlayersCompleteDelegate_Handle(FOnRegisterPlayersCompleteDelegate::CreateLambda(
				[this](FName Name, const TArray<FUniqueNetIdRef>& Players, bool bOk) { Lines.Add(FString::Printf(TEXT("register %s %d %d"), *Name.ToString(), Players.Num(), bOk ? 1 : 0)); }));
			Session.AddOnJoinSessionCompleteDelegate_Handle(FOnJoinSessionCompleteDelegate::CreateLambda(
				[this](FName Name, EOnJoinSessionCompleteResult::Type Result) { Lines.Add(FString::Printf(TEXT("join %s %s"), *Name.ToString(), LexToString(Result))); }));
		}
		// Joins the lines from index First to the end. Storing Lines.Num() before a step and
		// passing it here gives what that step caused; if nothing was added, the result is empty.
		FString Since(int32 First) const
		{
			TArray<FString> Tail;
			for (int32 Index = First; Index < Lines.Num(); ++Index)
			{
				Tail.Add(Lines[Index]);
			}
			return FString::Join(Tail, TEXT("|"));
		}
	};

	/**
	 * Taking the game session over as the new host, as a host-migration layer does on the NULL
	 * service: the game's create, start and destroy handlers are set aside for the steps.
	 */
	bool TakeOverGameSession()
	{
		// The checks that can refuse come before the first change, so a refusal by one of them
		// leaves the session as it was.
		IOnlineSubsystem* Online = IOnlineSubsystem::Get();
		if (Online == nullptr || Online->GetSubsystemName() != FName(TEXT("NULL")))
		{
			return false;
		}
		const IOnlineSessionPtr Session = Online->GetSessionInterface();
		const IOnlineIdentityPtr Ids = Online->GetIdentityInterface();
		FNamedOnlineSession* Named = Session.IsValid() ? Session->GetNamedSession(NAME_GameSession) : nullptr;
		const FUniqueNetIdPtr Local = Ids.IsValid() ? Ids->GetUniquePlayerId(0) : nullptr;
		// Refuses when there is no game session, when no one is signed in, or when the local user
		// already owns the session. The last test is what makes a second take-over return false.
		if (Named == nullptr || !Local.IsValid() || (Named->OwningUserId.IsValid() && *Named->OwningUserId == *Local))
		{
			return false;
		}
		// Copied because DestroySession below removes the object Named points to. Settings, state
		// and players must all be read before that call.
		FOnlineSessionSettings Settings = Named->SessionSettings;
		Settings.bShouldAdvertise = true;
		// A new session starts Pending, so the old state is kept to decide whether it must be
		// started again.
		const EOnlineSessionState::Type OldState = Named->SessionState;
		TArray<FUniqueNetIdRef> Others;
		for (const FUniqueNetIdRef& Player : Named->RegisteredPlayers)
		{
			// Leaves out the local player, who becomes the owner, and the previous owner. With the
			// owner A, B itself, D1 and D2 registered, B collects only D1 and D2.
			if (*Player != *Local && !(Named->OwningUserId.IsValid() && *Player == *Named->OwningUserId))
			{
				Others.Add(Player);
			}
		}
		// The lists are saved whole and emptied before the first step, because the operations call
		// their handlers before returning. The register list is not set aside, so the game still
		// sees the registration at the end.
		const FOnCreateSessionComplete SavedCreate = Session->OnCreateSessionCompleteDelegates;
		const FOnDestroySessionComplete SavedDestroy = Session->OnDestroySessionCompleteDelegates;
		const FOnStartSessionComplete SavedStart = Session->OnStartSessionCompleteDelegates;
		Session->OnCreateSessionCompleteDelegates.Clear();
		Session->OnDestroySessionCompleteDelegates.Clear();
		Session->OnStartSessionCompleteDelegates.Clear();
		// Must come before CreateSession, which refuses a name that is still in use.
		Session->DestroySession(NAME_GameSession);
		const bool bCreated = Session->CreateSession(*Local, NAME_GameSession, Settings);
		// Any state other than InProgress leaves the new session Pending.
		if (bCreated && OldState == EOnlineSessionState::InProgress)
		{
			Session->StartSession(NAME_GameSession);
		}
		// Restored whether or not the creation worked, so the game's handlers are not lost. This
		// is late enough because the steps above have already given their answers.
		Session->OnCreateSessionCompleteDelegates = SavedCreate;
		Session->OnDestroySessionCompleteDelegates = SavedDestroy;
		Session->OnStartSessionCompleteDelegates = SavedStart;
		// The new session starts without the old players, so they are added once it exists. With
		// no one left to add, the call is skipped and the game gets no register event.
		if (bCreated && !Others.IsEmpty())
		{
			Session->RegisterPlayers(NAME_GameSession, Others, false);
		}
		return bCreated;
	}

	/** A listening host "A" and a client "B", each on the NULL service. */
	class OnlineSessionNullTest : public ::testing::Test
	{
	protected:
		OnlineSessionNullTest()
		{
			// Registered before the simulation is built, because the processes are started with
			// this map on their command lines.
			FMapRegistry::Get().Register(NullMapPath, FMapDefinition());
			Simulation = std::make_unique<FSimulation>(FSimulation::SeedFromEnvironment(11));
			FSimProcessOptions HostOptions;
			// The "?listen" option makes A accept connections; B opens the same map without it and
			// so starts on its own.
			HostOptions.CommandLine = FString::Printf(TEXT("%s?listen"), NullMapPath);
			A = &Simulation->AddProcess(TEXT("A"), HostOptions);
			FSimProcessOptions ClientOptions;
			ClientOptions.CommandLine = NullMapPath;
			B = &Simulation->AddProcess(TEXT("B"), ClientOptions);
			// Gives both processes some simulated time to start before a test uses them.
			Simulation->RunFor(0.1);
		}

		~OnlineSessionNullTest() override
		{
			// The processes go first, while the map they use is still registered.
			Simulation.reset();
			FMapRegistry::Get().Unregister(NullMapPath);
		}

		// Connects B to A over the simulated network and waits until A counts two players, its own
		// and B. This is travel between worlds and creates no online session; the session tests do
		// that themselves. Returns false if the second player does not appear within the limit of
		// 10.0.
		bool Join()
		{
			const FString URL = FString::Printf(TEXT("%s:%d"), *A->GetHostAddress(), FURL::DefaultPort);
			B->Execute([&URL] { GEngine->SetClientTravel(GameWorld(), *URL, TRAVEL_Absolute); });
			return Simulation->RunUntil([this]
				{
					return A->Execute([] {
						// Checked inside A, since the player list that matters is the host's.
						AGameStateBase* GameState = GameWorld() ? GameWorld()->GetGameState() : nullptr;
						return GameState != nullptr && GameState->PlayerArray.Num() == 2;
					});
				}, 10.0);
		}

		// Added to a failed assertion so that the run can be repeated with the same seed.
		FString Describe() const { return FString::Printf(TEXT("seed %llu"), (unsigned long long)Simulation->GetSeed()); }

		std::unique_ptr<FSimulation> Simulation;
		// A and B point to processes owned by Simulation and are not valid after it is reset.
		FSimProcess* A = nullptr;
		FSimProcess* B = nullptr;
	};
}

TEST_F(OnlineSessionNullTest, AClientsNullIdReachesTheHostsPlayerStateAndReadsBackInTheClientsProcess)
{
	ASSERT_TRUE(Join()) << *Describe();
	// Taken as text so that it can be compared inside A, where B's identity object is not
	// reachable through the helpers.
	const FString BIdText = B->Execute([] { return LocalId()->ToString(); });
	TArray<uint8> NetBytes;
	TArray<uint8> SavedBytes;
	FString Text;
	A->Execute([&] {
		const FUniqueNetIdRef HostId = LocalId();
		FUniqueNetIdRepl ClientId;
		// Finds the client by exclusion: with two players, the one whose valid id is not the
		// host's must be B.
		for (APlayerState* PlayerState : GameWorld()->GetGameState()->PlayerArray)
		{
			if (PlayerState->GetUniqueId().IsValid() && !(PlayerState->GetUniqueId() == *HostId))
			{
				ClientId = PlayerState->GetUniqueId();
			}
		}
		ASSERT_TRUE(ClientId.IsValid());
		EXPECT_EQ(ClientId.GetType(), FName(TEXT("NULL")));
		EXPECT_EQ(ClientId.ToString(), BIdText);
		// Writes the id in three forms: to a plain archive, to a persistent one (the true
		// argument) and as text. The buffers are declared outside both lambdas, which carries them
		// from A to B.
		FMemoryWriter NetWriter(NetBytes);
		NetWriter << ClientId;
		FMemoryWriter SavedWriter(SavedBytes, true);
		SavedWriter << ClientId;
		ClientId.ExportTextItem(Text);
	});
	B->Execute([&] {
		const FUniqueNetIdRef Own = LocalId();
		FUniqueNetIdRepl FromNet;
		// The readers use the same persistence flag as the writers that filled the buffers.
		FMemoryReader NetReader(NetBytes);
		NetReader << FromNet;
		FUniqueNetIdRepl FromSaved;
		FMemoryReader SavedReader(SavedBytes, true);
		SavedReader << FromSaved;
		FUniqueNetIdRepl FromText;
		EXPECT_TRUE(FromText.InitFromString(Text));
		// Each form must give a valid id equal to the one B holds itself, not merely one with the
		// same text.
		for (const FUniqueNetIdRepl* Read : {&FromNet, &FromSaved, &FromText})
		{
			ASSERT_TRUE(Read->IsValid());
			EXPECT_TRUE(*Read == *Own);
		}
	});
}

TEST_F(OnlineSessionNullTest, TheNewHostTakesTheSessionOverWithoutTheGamesHandlersSeeingTheSteps)
{
	// Declared at test level because the handlers bound in one Execute call are used again in
	// later ones.
	FSessionEvents AEvents;
	FSessionEvents BEvents;
	const FString AHost = A->GetHostAddress();
	FString AIdText;
	FString SessionIdText;
	FOnlineSessionSettings HostSettings;

	// A hosts, starts and registers B and C.
	A->Execute([&] {
		AEvents.Bind(*Sessions());
		AIdText = LocalId()->ToString();
		FOnlineSessionSettings Settings;
		Settings.NumPublicConnections = 4;
		Settings.bAllowJoinInProgress = true;
		Settings.Set(FName(TEXT("MAPNAME")), FString(TEXT("Arena")), EOnlineDataAdvertisementType::ViaOnlineService);
		// The checks that follow need no simulated time in between, because create, start and
		// register finish within their calls.
		ASSERT_TRUE(Sessions()->CreateSession(*LocalId(), NAME_GameSession, Settings));
		EXPECT_EQ(Sessions()->GetSessionState(NAME_GameSession), EOnlineSessionState::Pending);
		ASSERT_TRUE(Sessions()->StartSession(NAME_GameSession));
		// Made-up ids that stand for arriving players; "B-id" is not the id process B is signed in
		// with.
		TArray<FUniqueNetIdRef> Arrivals = {Identity()->CreateUniquePlayerId(TEXT("B-id")).ToSharedRef(), Identity()->CreateUniquePlayerId(TEXT("C-id")).ToSharedRef()};
		ASSERT_TRUE(Sessions()->RegisterPlayers(NAME_GameSession, Arrivals));
		ASSERT_TRUE(Sessions()->RegisterPlayer(NAME_GameSession, *Arrivals[0], false)) << "a player registered twice is kept once";

		FNamedOnlineSession* Named = Sessions()->GetNamedSession(NAME_GameSession);
		ASSERT_NE(Named, nullptr);
		EXPECT_TRUE(*Named->OwningUserId == *LocalId());
		EXPECT_TRUE(*Named->LocalOwnerId == *LocalId());
		EXPECT_TRUE(Named->bHosting);
		EXPECT_EQ(Named->OwningUserName, FString(FPlatformProcess::ComputerName()));
		EXPECT_EQ(Named->SessionState, EOnlineSessionState::InProgress);
		FString Map;
		EXPECT_TRUE(Named->SessionSettings.Get(FName(TEXT("MAPNAME")), Map));
		EXPECT_EQ(Map, TEXT("Arena"));
		// The repeated registration of B-id succeeded, yet the list still has two entries in their
		// first order.
		EXPECT_EQ(IdsText(Named->RegisteredPlayers), TEXT("B-id,C-id"));
		FString Connect;
		EXPECT_TRUE(Sessions()->GetResolvedConnectString(NAME_GameSession, Connect));
		EXPECT_EQ(Connect, AHost + TEXT(":7777"));
		SessionIdText = Named->GetSessionIdStr();
		HostSettings = Named->SessionSettings;
		// Four calls give four lines. The second register line counts 1 because RegisterPlayer
		// passes on a single player.
		EXPECT_EQ(AEvents.Since(0), TEXT("create GameSession 1|start GameSession 1|register GameSession 2 1|register GameSession 1 1"));
	});
	ASSERT_FALSE(SessionIdText.IsEmpty());

	// B joins a result made from A's session, starts it and registers the players as they arrive.
	int32 BeforeTakeOver = 0;
	B->Execute([&] {
		BEvents.Bind(*Sessions());
		// Built by hand, as the service has no search to produce it. A's id, settings, address and
		// session id come across in the captured variables, and the connect string checked below
		// is made from that address.
		FOnlineSessionSearchResult Result;
		Result.Session.OwningUserId = Identity()->CreateUniquePlayerId(AIdText);
		Result.Session.SessionSettings = HostSettings;
		Result.Session.SessionInfo = MakeShared<FOnlineSessionInfoNull>(AHost, SessionIdText);
		ASSERT_TRUE(Result.IsValid());
		ASSERT_TRUE(Sessions()->JoinSession(0, NAME_GameSession, Result));
		FNamedOnlineSession* Joined = Sessions()->GetNamedSession(NAME_GameSession);
		ASSERT_NE(Joined, nullptr);
		// Joining does not take over A's InProgress state; B has to start its own copy of the
		// session.
		EXPECT_EQ(Joined->SessionState, EOnlineSessionState::Pending);
		EXPECT_FALSE(Joined->bHosting);
		EXPECT_EQ(Joined->OwningUserId->ToString(), AIdText);
		FString Connect;
		EXPECT_TRUE(Sessions()->GetResolvedConnectString(NAME_GameSession, Connect));
		EXPECT_EQ(Connect, AHost + TEXT(":7777"));
		// The refusal still reaches the join handlers, as AlreadyInSession, and the session joined
		// before stays in place.
		EXPECT_FALSE(Sessions()->JoinSession(0, NAME_GameSession, Result)) << "already in the session";
		ASSERT_TRUE(Sessions()->StartSession(NAME_GameSession));
		// The owner and B are put in on purpose, so that the take-over has both kinds of player to
		// leave out.
		TArray<FUniqueNetIdRef> Everyone = {Joined->OwningUserId.ToSharedRef(), LocalId(),
			Identity()->CreateUniquePlayerId(TEXT("D1")).ToSharedRef(), Identity()->CreateUniquePlayerId(TEXT("D2")).ToSharedRef()};
		ASSERT_TRUE(Sessions()->RegisterPlayers(NAME_GameSession, Everyone));
		// Four at this point: two joins, one start and one registration. Since(4) below therefore
		// shows only what the take-over let through.
		BeforeTakeOver = BEvents.Lines.Num();

		ASSERT_TRUE(TakeOverGameSession());
		// Destroy, create and start all ran, but their lists were empty at the time. The 2 counts
		// D1 and D2.
		EXPECT_EQ(BEvents.Since(BeforeTakeOver), TEXT("register GameSession 2 1")) << "the steps stay hidden; the registration is seen";
		FNamedOnlineSession* Taken = Sessions()->GetNamedSession(NAME_GameSession);
		ASSERT_NE(Taken, nullptr);
		EXPECT_TRUE(*Taken->OwningUserId == *LocalId());
		EXPECT_TRUE(Taken->bHosting);
		EXPECT_TRUE(Taken->SessionSettings.bShouldAdvertise);
		// The new session would be Pending if the take-over had not started it again.
		EXPECT_EQ(Taken->SessionState, EOnlineSessionState::InProgress);
		// The new owner is kept in OwningUserId and is not added to this list.
		EXPECT_EQ(IdsText(Taken->RegisteredPlayers), TEXT("D1,D2"));
		// The one setting is MAPNAME, which came from A's session through the join and the
		// take-over.
		EXPECT_EQ(Taken->SessionSettings.Settings.Num(), 1);
		// Stops at the owner check, before any change, so the full event list below gains no line
		// from it.
		EXPECT_FALSE(TakeOverGameSession()) << "this machine owns the session now";
		EXPECT_EQ(BEvents.Since(0), TEXT("join GameSession Success|join GameSession AlreadyInSession|start GameSession 1|register GameSession 4 1|register GameSession 2 1"));
	});

	// A saw none of it.
	A->Execute([&] {
		// A's session is a separate object in its own process, so B's take-over changes neither
		// its owner, its players nor its id.
		FNamedOnlineSession* Named = Sessions()->GetNamedSession(NAME_GameSession);
		ASSERT_NE(Named, nullptr);
		EXPECT_EQ(Named->OwningUserId->ToString(), AIdText);
		EXPECT_EQ(Named->SessionState, EOnlineSessionState::InProgress);
		EXPECT_EQ(IdsText(Named->RegisteredPlayers), TEXT("B-id,C-id"));
		EXPECT_EQ(Named->GetSessionIdStr(), SessionIdText);
	});

	// After the take-over both processes own a session of the same name, and each must be able to
	// destroy its own.
	for (FSimProcess* Process : {A, B})
	{
		FSessionEvents& Events = Process == A ? AEvents : BEvents;
		Process->Execute([&] {
			const int32 Before = Events.Lines.Num();
			// Success adds 1 and failure adds 100, so exactly 1 means one call with success. Two
			// successful calls would give 2.
			int32 Direct = 0;
			EXPECT_TRUE(Sessions()->DestroySession(NAME_GameSession, FOnDestroySessionCompleteDelegate::CreateLambda([&Direct](FName, bool bOk) { Direct += bOk ? 1 : 100; })));
			EXPECT_EQ(Direct, 1);
			EXPECT_EQ(Sessions()->GetSessionState(NAME_GameSession), EOnlineSessionState::NoSession);
			EXPECT_EQ(Sessions()->GetNumSessions(), 0);
			// The handler list is told once as well, besides the delegate passed to the call. For
			// B this also shows that the take-over put the destroy handlers back.
			EXPECT_EQ(Events.Since(Before), TEXT("destroy GameSession 1")) << *Process->GetName();
		});
	}
}

TEST_F(OnlineSessionNullTest, RefusedOperationsAnswerFalseThroughTheirDelegatesBeforeReturning)
{
	A->Execute([&] {
		FSessionEvents Events;
		Events.Bind(*Sessions());
		// Collects the answers that FSessionEvents does not bind: find, matchmaking, end and
		// friend search.
		TArray<FString> Other;
		Sessions()->AddOnFindSessionsCompleteDelegate_Handle(FOnFindSessionsCompleteDelegate::CreateLambda([&Other](bool bOk) { Other.Add(FString::Printf(TEXT("find %d"), bOk ? 1 : 0)); }));
		Sessions()->AddOnMatchmakingCompleteDelegate_Handle(FOnMatchmakingCompleteDelegate::CreateLambda([&Other](FName, bool bOk) { Other.Add(FString::Printf(TEXT("match %d"), bOk ? 1 : 0)); }));
		Sessions()->AddOnEndSessionCompleteDelegate_Handle(FOnEndSessionCompleteDelegate::CreateLambda([&Other](FName, bool bOk) { Other.Add(FString::Printf(TEXT("end %d"), bOk ? 1 : 0)); }));
		// This list is kept per local user, so the handler is bound for user 0, the one who
		// searches below.
		Sessions()->AddOnFindFriendSessionCompleteDelegate_Handle(0, FOnFindFriendSessionCompleteDelegate::CreateLambda([&Other](int32, bool bOk, const TArray<FOnlineSessionSearchResult>&) { Other.Add(FString::Printf(TEXT("friend %d"), bOk ? 1 : 0)); }));

		const FOnlineSessionSettings Settings;
		EXPECT_FALSE(Sessions()->CreateSession(1, NAME_GameSession, Settings)) << "local user 1 has no id";
		EXPECT_FALSE(Sessions()->StartSession(NAME_GameSession)) << "no session";
		// Succeeds under the name that was refused just before, so the failed attempt left nothing
		// behind.
		ASSERT_TRUE(Sessions()->CreateSession(0, NAME_GameSession, Settings));
		EXPECT_FALSE(Sessions()->CreateSession(0, NAME_GameSession, Settings)) << "the name exists";
		// Refused from Pending and accepted from InProgress below, which gives "end 0" and then
		// "end 1" in Other.
		EXPECT_FALSE(Sessions()->EndSession(NAME_GameSession)) << "a pending session is not in progress";
		ASSERT_TRUE(Sessions()->StartSession(NAME_GameSession));
		EXPECT_FALSE(Sessions()->StartSession(NAME_GameSession)) << "already in progress";
		ASSERT_TRUE(Sessions()->EndSession(NAME_GameSession));
		EXPECT_EQ(Sessions()->GetSessionState(NAME_GameSession), EOnlineSessionState::Ended);
		ASSERT_TRUE(Sessions()->StartSession(NAME_GameSession)) << "an ended session starts again";

		FOnlineSessionSettings Updated;
		// A value unlike the default, so the read below shows that the stored settings were
		// replaced.
		Updated.NumPublicConnections = 8;
		EXPECT_TRUE(Sessions()->UpdateSession(NAME_GameSession, Updated));
		EXPECT_EQ(Sessions()->GetSessionSettings(NAME_GameSession)->NumPublicConnections, 8);

		TSharedRef<FOnlineSessionSearch> Search = MakeShared<FOnlineSessionSearch>();
		// The state is checked straight after the call, since the search has already failed when
		// it returns.
		EXPECT_FALSE(Sessions()->FindSessions(0, Search));
		EXPECT_EQ(Search->SearchState, EOnlineAsyncTaskState::Failed);
		TSharedRef<FOnlineSessionSearch> MatchSearch = MakeShared<FOnlineSessionSearch>();
		// Uses a name that is not taken, so the refusal does not come from an existing session.
		EXPECT_FALSE(Sessions()->StartMatchmaking(TArray<FUniqueNetIdRef>{LocalId()}, FName(TEXT("Party")), Settings, MatchSearch));
		EXPECT_FALSE(Sessions()->FindFriendSession(0, *LocalId()));
		// The invite has no entry in either list; its answer is the return value alone.
		EXPECT_FALSE(Sessions()->SendSessionInviteToFriend(0, NAME_GameSession, *LocalId()));
		// An unknown session name still produces a register event, with one player and outcome 0.
		EXPECT_FALSE(Sessions()->RegisterPlayer(FName(TEXT("Elsewhere")), *LocalId(), false));
		EXPECT_FALSE(Sessions()->DestroySession(FName(TEXT("Elsewhere"))));

		// Lists the answers in call order. The third start is the one after EndSession, which
		// shows that an ended session can run again.
		EXPECT_EQ(Events.Since(0), TEXT("create GameSession 0|start GameSession 0|create GameSession 1|create GameSession 0|start GameSession 1|start GameSession 0|start GameSession 1|register Elsewhere 1 0|destroy Elsewhere 0"));
		EXPECT_EQ(FString::Join(Other, TEXT(",")), TEXT("end 0,end 1,find 0,match 0,friend 0"));
	});
	EXPECT_TRUE(A->LogContains(TEXT("LogOnline: Warning: The NULL online service does not search for sessions")));
}

TEST_F(OnlineSessionNullTest, UserZeroIsSignedInFromTheStartAndLoginsAnswerWithinTheCall)
{
	A->Execute([&] {
		const IOnlineIdentityPtr Ids = Identity();
		EXPECT_EQ(Ids->GetLoginStatus(0), ELoginStatus::LoggedIn);
		EXPECT_EQ(Ids->GetLoginStatus(1), ELoginStatus::NotLoggedIn);
		// Unlike LocalId, this can be asked for a user who is not signed in and gives null.
		EXPECT_EQ(Ids->GetUniquePlayerId(1), nullptr);
		EXPECT_EQ(Ids->GetPlayerNickname(0), FString(FPlatformProcess::ComputerName()));
		EXPECT_EQ(Ids->GetPlayerNickname(*LocalId()), FString(FPlatformProcess::ComputerName()));
		EXPECT_EQ(Ids->GetAllUserAccounts().Num(), 1);
		EXPECT_TRUE(Ids->GetPlatformUserIdFromUniqueNetId(*LocalId()) == GetPlatformUserForUserIndex(0));

		TArray<FString> Logins;
		// Bound for local user 0 only, so the refused login of user 1 below is seen in its return
		// value and not in this list.
		Ids->AddOnLoginCompleteDelegate_Handle(0, FOnLoginCompleteDelegate::CreateLambda(
			[&Logins](int32 Num, bool bOk, const FUniqueNetId& Id, const FString&) { Logins.Add(FString::Printf(TEXT("%d %d %s"), Num, bOk ? 1 : 0, *Id.ToString())); }));
		// Logging in while already signed in succeeds and reports the same id again, as AutoLogin
		// does.
		EXPECT_TRUE(Ids->Login(0, FOnlineAccountCredentials()));
		EXPECT_TRUE(Ids->AutoLogin(0));
		EXPECT_FALSE(Ids->Login(1, FOnlineAccountCredentials()));
		const FString Own = LocalId()->ToString();
		EXPECT_EQ(FString::Join(Logins, TEXT(",")), FString::Printf(TEXT("0 1 %s,0 1 %s"), *Own, *Own));

		// Size 4 includes the closing zero and size 3 does not; both give "abc", so callers may
		// pass the text with or without it. Size 0 and an empty string give null instead of an
		// empty id.
		uint8 Bytes[] = {'a', 'b', 'c', 0};
		EXPECT_EQ(Ids->CreateUniquePlayerId(Bytes, 4)->ToString(), TEXT("abc"));
		EXPECT_EQ(Ids->CreateUniquePlayerId(Bytes, 3)->ToString(), TEXT("abc"));
		EXPECT_EQ(Ids->CreateUniquePlayerId(Bytes, 0), nullptr);
		EXPECT_EQ(Ids->CreateUniquePlayerId(FString()), nullptr);
		EXPECT_EQ(Ids->CreateUniquePlayerId(TEXT("x"))->GetType(), FName(TEXT("NULL")));

		FString RevokeCode;
		// The answer comes through the delegate before the call returns, so the code can be read
		// on the next line.
		Ids->RevokeAuthToken(*LocalId(), FOnRevokeAuthTokenCompleteDelegate::CreateLambda([&RevokeCode](const FUniqueNetId&, const FOnlineError& Error) { RevokeCode = Error.GetErrorCode(); }));
		EXPECT_EQ(RevokeCode, TEXT("not_implemented"));

		EXPECT_TRUE(Ids->Logout(0));
		EXPECT_EQ(Ids->GetLoginStatus(0), ELoginStatus::NotLoggedIn);
		// Asked directly, because LocalId would call ToSharedRef on the null pointer. Own was
		// stored as text before the logout for the same reason.
		EXPECT_EQ(Ids->GetUniquePlayerId(0), nullptr);
		EXPECT_TRUE(Ids->Login(0, FOnlineAccountCredentials()));
		// Logging out hides the id but does not discard it, so a new login does not create another
		// player.
		EXPECT_EQ(Ids->GetUniquePlayerId(0)->ToString(), Own) << "the same player signs in again";
	});
}
