// When Steam can be used, the registration of the callbacks, logging in with Steam alone, and
// the backend's teardown.
#include "SteamTestPlayers.h"

namespace
{
	// The callbacks are registered and unregistered as a set, so the tests expect either this
	// count or 0.
	constexpr int32 NumCallbacks = 11;

	/** Every operation the backend offers, each recording whether and how it completed. */
	struct FOperationRecord
	{
		FString Name;
		// A counter and not a flag, so that a completion called twice is told apart from one
		// called once.
		int32 Calls = 0;
		FTandemoraError Error;
	};

	// Usable only where each operation completes before its call returns, because the callbacks
	// refer to the local Records array. The caller meets this by running it while Steam is
	// unavailable.
	TArray<FOperationRecord> RunEveryOperation(UTandemoraBackend_Steam& Backend, const FString& LobbyId, const FTandemoraUserId& User)
	{
		TArray<FOperationRecord> Records;
		auto Record = [&Records](const TCHAR* Name)
		{
			Records.Add({Name, 0, FTandemoraError()});
			// The callback keeps an index because later Add calls may move the array's elements; a
			// pointer to the record would not survive that.
			const int32 Index = Records.Num() - 1;
			return [&Records, Index](const FTandemoraError& Error) { ++Records[Index].Calls; Records[Index].Error = Error; };
		};
		// These two adapters drop the result value and pass on the error, so one recorder serves
		// completions of different signatures.
		auto Lobby = [](TFunction<void(const FTandemoraError&)> R) { return [R](const FTandemoraError& E, const FTandemoraLobby&) { R(E); }; };
		auto Friends = [](TFunction<void(const FTandemoraError&)> R) { return [R](const FTandemoraError& E, const TArray<FTandemoraFriend>&) { R(E); }; };

		Backend.CreateLobby(FTandemoraLobbySettings(), FTandemoraLobbyMember(), Lobby(Record(TEXT("CreateLobby"))));
		Backend.FindLobbies(FTandemoraLobbySearch(), [R = Record(TEXT("FindLobbies"))](const FTandemoraError& E, const TArray<FTandemoraLobby>&) { R(E); });
		Backend.JoinLobby(LobbyId, FTandemoraLobbyMember(), Lobby(Record(TEXT("JoinLobby"))));
		Backend.QueryLobby(LobbyId, Lobby(Record(TEXT("QueryLobby"))));
		Backend.SetLobbyAttributes(LobbyId, {}, Record(TEXT("SetLobbyAttributes")));
		Backend.SetMemberAttributes(LobbyId, {}, Record(TEXT("SetMemberAttributes")));
		Backend.KickMember(LobbyId, User, Record(TEXT("KickMember")));
		Backend.UpdateLobbySettings(LobbyId, 4, ETandemoraLobbyVisibility::Public, Record(TEXT("UpdateLobbySettings")));
		Backend.SendChatMessage(LobbyId, TEXT("hi"), Record(TEXT("SendChatMessage")));
		Backend.SendInvite(LobbyId, User, Record(TEXT("SendInvite")));
		Backend.PublishMatch(LobbyId, Record(TEXT("PublishMatch")));
		Backend.ClearMatch(LobbyId, Record(TEXT("ClearMatch")));
		Backend.PromoteMember(LobbyId, User, Record(TEXT("PromoteMember")));
		Backend.QueryFriends(Friends(Record(TEXT("QueryFriends"))));
		Backend.QueryFriendRequests(Friends(Record(TEXT("QueryFriendRequests"))));
		Backend.PerformSocialAction(User, ETandemoraSocialAction::ShowProfile, Record(TEXT("PerformSocialAction")));
		Backend.QueryAvatar(User, [R = Record(TEXT("QueryAvatar"))](const FTandemoraError& E, UTexture2D*) { R(E); });
		Backend.SetPresence(TEXT("status"), Record(TEXT("SetPresence")));
		Backend.UnlockAchievement(TEXT("WIN"), Record(TEXT("UnlockAchievement")));
		return Records;
	}
}

TEST(SteamAvailability, LoggingInWithSteamAloneUsesTheSteamUserAndRegistersAtOnce)
{
	FSteamPlayers P(1);
	// Checked before LogIn: with Steam up from the start, registration does not wait for the
	// service login and leaves no retry ticker behind.
	EXPECT_EQ(P.Net().GetNumRegisteredCallbacks(P[0]), NumCallbacks);
	EXPECT_FALSE(P.Backend(0)->IsRegistrationRetryRunning());
	ASSERT_TRUE(P.LogIn(0).IsSuccess());
	P.In(0, [&]
	{
		const FTandemoraUserId Local = P.Core(0)->GetLocalUser();
		EXPECT_EQ(Local.Platform, ETandemoraPlatform::Steam);
		EXPECT_EQ(Local.PlatformUserId, P.SteamId(0));
		// The name has a non-ASCII letter, so this also covers the conversion from Steam's UTF-8.
		EXPECT_EQ(P.Core(0)->GetLocalDisplayName(), FString(TEXT("Åsa")));
	});
}

TEST(SteamAvailability, LoggedOffSteamRegistersOnceAfterLogOnAndEveryOperationWaits)
{
	FSteamPlayers P(1, [](int32, FSteamClientSetup& Setup) { Setup.bLoggedOn = false; });
	UTandemoraBackend_Steam* Backend = P.Backend(0);
	// Gives the retry time to run while Steam stays logged off; it must register nothing and keep
	// going.
	P.RunFor(3.0);
	EXPECT_EQ(P.Net().GetNumRegisteredCallbacks(P[0]), 0);
	EXPECT_TRUE(Backend->IsRegistrationRetryRunning());
	P.In(0, [&]
	{
		EXPECT_FALSE(Backend->GetLocalUser().IsValid());
		EXPECT_TRUE(Backend->GetLocalDisplayName().IsEmpty());
		// The sum of one matchmaking and one friends counter is compared again after the
		// operations: an unchanged sum shows that refused operations made neither call.
		const int32 CallsBefore = P.Net().GetCallCount(P[0], TEXT("ISteamMatchmaking::CreateLobby"))
			+ P.Net().GetCallCount(P[0], TEXT("ISteamFriends::GetFriendCount"));
		for (const FOperationRecord& Record : RunEveryOperation(*Backend, TEXT("109775240917292545"), P.UserId(0)))
		{
			// The count is read right after the operations were started, so a refusal has to
			// complete at once, exactly once, and not on a later tick.
			EXPECT_EQ(Record.Calls, 1) << *Record.Name;
			EXPECT_EQ(Record.Error.Result, ETandemoraResult::NotLoggedIn) << *Record.Name;
			EXPECT_EQ(Record.Error.Message, FString(TEXT("Steam is not running"))) << *Record.Name;
		}
		EXPECT_EQ(P.Net().GetCallCount(P[0], TEXT("ISteamMatchmaking::CreateLobby")) + P.Net().GetCallCount(P[0], TEXT("ISteamFriends::GetFriendCount")), CallsBefore);
		// These calls have no completion to carry an error, so unavailability shows as an empty
		// list or false.
		EXPECT_TRUE(Backend->GetBlockedUsers().IsEmpty());
		EXPECT_FALSE(Backend->IsUserBlocked(P.UserId(0)));
		EXPECT_FALSE(Backend->ShowInviteOverlay(TEXT("109775240917292545"), false));
		EXPECT_FALSE(Backend->EnableP2PNetDriver());
		// The ticket request is tested apart from the list above because its failure has its own
		// message.
		FTokenOutcome Token;
		Backend->RequestExternalToken(Token.Callback());
		EXPECT_EQ(Token.Error.Message, FString(TEXT("Steam is not running or not logged on")));
	});

	// Logging on is the only change; the running retry has to notice it, register the set and then
	// stop.
	P.Net().LogOn(P[0]);
	P.RunFor(1.5);
	EXPECT_EQ(P.Net().GetNumRegisteredCallbacks(P[0]), NumCallbacks);
	EXPECT_FALSE(Backend->IsRegistrationRetryRunning());
	// More time and then a direct call must not register again: a second pass would raise the
	// count from 11 to 22. The direct call returns false because no further try is needed.
	P.RunFor(2.0);
	EXPECT_EQ(P.Net().GetNumRegisteredCallbacks(P[0]), NumCallbacks);
	P.In(0, [&] { EXPECT_TRUE(Backend->TryRegisterSteamCallbacks() == false); });
	EXPECT_EQ(P.Net().GetNumRegisteredCallbacks(P[0]), NumCallbacks);
	P.In(0, [&] { EXPECT_EQ(Backend->GetLocalUser().PlatformUserId, P.SteamId(0)); });
}

TEST(SteamAvailability, DeinitializeLeavesTheLobbyOnceAndFailsWhatWaits)
{
	FSteamPlayers P(2);
	ASSERT_TRUE(P.LogIn(0).IsSuccess());
	const FLobbyOutcome Created = P.CreateLobby(0);
	ASSERT_TRUE(Created.Error.IsSuccess());
	const CSteamID Lobby = FSteamPlayers::LobbyOf(Created.Value.LobbyId);

	// Three kinds of request are left waiting, so the teardown has to complete each of its pending
	// tables.
	FLobbyOutcome Query;
	FTokenOutcome Token;
	TSteamOutcome<UTexture2D*> Avatar;
	P.Net().SetAvatar(P.Users[1], 64, 64, -1.0);
	P.Faults().Hold(TEXT("Steam.Callback.168"), &P[0]);
	P.In(0, [&]
	{
		UTandemoraBackend_Steam* Backend = P.Backend(0);
		Backend->QueryLobby(TEXT("109775240917292545"), Query.Callback());
		Backend->RequestExternalToken(Token.Callback());
		Backend->QueryAvatar(P.UserId(1), Avatar.Callback());
		// The token request is still open here, so it is the teardown that completes it.
		EXPECT_EQ(Token.Calls, 0);
		// Counted just before Deinitialize, so the difference of one belongs to the teardown
		// alone.
		const int32 LeavesBefore = P.Net().GetCallCount(P[0], TEXT("ISteamMatchmaking::LeaveLobby"));
		Backend->Deinitialize();
		EXPECT_EQ(P.Net().GetCallCount(P[0], TEXT("ISteamMatchmaking::LeaveLobby")), LeavesBefore + 1);
	});
	EXPECT_EQ(P.Net().GetNumRegisteredCallbacks(P[0]), 0);
	// The ticket still in flight has to be cancelled with Steam, not merely forgotten by the
	// backend.
	EXPECT_EQ(P.Net().GetNumLiveTickets(P.Users[0]), 0);
	for (const FTandemoraError* Error : {&Query.Error, &Token.Error, &Avatar.Error})
	{
		EXPECT_EQ(Error->Message, FString(TEXT("Steam is not running")));
	}
	// Each outcome carries the teardown's message, so each was called at least once; a sum of 3
	// then means exactly once each.
	EXPECT_EQ(Query.Calls + Token.Calls + Avatar.Calls, 3);
	// Eleven seconds pass the 10-second avatar give-up, so a timer left running would add a fourth
	// call.
	P.RunFor(11.0);
	EXPECT_EQ(Query.Calls + Token.Calls + Avatar.Calls, 3);
	EXPECT_FALSE(P.Net().GetLobbyMembers(Lobby).Contains(P.Users[0]));
}

TEST(SteamAvailability, AfterTheLibraryIsUnloadedTeardownMakesNoLibraryCall)
{
	FSteamPlayers P(1);
	ASSERT_TRUE(P.LogIn(0).IsSuccess());
	ASSERT_TRUE(P.CreateLobby(0).Error.IsSuccess());
	P.In(0, [&]
	{
		UTandemoraBackend_Steam* Backend = P.Backend(0);
		// The library goes away before the teardown, so leaving the lobby or unregistering would
		// each count as a call while unloaded.
		P[0].SetLibraryLoaded(TEXT("steam_api64.dll"), false);
		const int32 Before = P.Net().GetCallsWhileUnloaded(P[0]);
		Backend->Deinitialize();
		EXPECT_EQ(P.Net().GetCallsWhileUnloaded(P[0]), Before);
		// The backend lets go of its holder even though nothing could be unregistered.
		EXPECT_FALSE(Backend->HasSteamCallbacks());
	});
}

TEST(SteamAvailability, AProcessThatQuitsWithQueriesWaitingCompletesThemAndExitsCleanly)
{
	FSteamPlayers P(2);
	ASSERT_TRUE(P.LogIn(0).IsSuccess());
	ASSERT_TRUE(P.CreateLobby(0).Error.IsSuccess());
	P.Net().SetAvatar(P.Users[1], 64, 64, -1.0);
	// The outcomes live in the test and not in the player's process, so they can still be read
	// after Quit.
	FLobbyOutcome Query;
	TSteamOutcome<UTexture2D*> Avatar;
	P.Faults().Hold(TEXT("Steam.Callback.505"), &P[0]);
	P.In(0, [&]
	{
		P.Core(0)->QueryLobby(FSteamPlayers::NthLobbyId(7), Query.Callback());
		P.Backend(0)->QueryAvatar(P.UserId(1), Avatar.Callback());
	});
	P[0].Quit();
	EXPECT_EQ(Query.Calls, 1);
	EXPECT_EQ(Avatar.Calls, 1);
	// The message tells completion by teardown apart from an avatar query that ran out of time.
	EXPECT_EQ(Avatar.Error.Message, FString(TEXT("Steam is not running")));
	P.RunFor(1.0);
	// The player who quit was the lobby's only member, so the lobby has to disappear with it.
	EXPECT_TRUE(P.Net().GetLobbies().IsEmpty());
}
