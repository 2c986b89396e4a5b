// The Blueprint async actions: each factory's action runs the subsystem operation it names and
// turns the completion into exactly one pin, once; without a game instance it fails by itself;
// an action that is gone hears nothing.
//
// The main table runs every factory twice, in two identical players: once through the action and
// once by calling the subsystem operation directly. The pins must tell what the direct call was
// told, at the same moment, and both backends must have been asked the same things.

#include "TandemoraActionTestPlayer.h"
#include "TandemoraAsyncActionBase.h"
#include "TandemoraAsyncActions.h"
#include "TandemoraAsyncAction_Simple.h"
#include <gtest/gtest.h>

using namespace TandemoraActionTest;

namespace
{
	// -- binding the listener to an action's pins ---------------------------------------------

	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_Simple* A, UTandemoraTestPinListener* L)
	{
		// AddDynamic binds by function name, so each handler named here has to be a reflected
		// function whose signature matches the pin's delegate. The pins must be bound before
		// Activate is called, because an operation that completes at once fires its pin inside
		// Activate and a later binding would miss it.
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::ResultSuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::ResultFailure);
		return A;
	}
	// One overload for each action class, since each class has its own pin signature. All of them
	// return the common base, so a table row can hold any action behind one function type.
	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_Login* A, UTandemoraTestPinListener* L)
	{
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::LoginSuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::LoginFailure);
		return A;
	}
	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_CreateLobby* A, UTandemoraTestPinListener* L)
	{
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::LobbySuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::LobbyFailure);
		return A;
	}
	// Shares the lobby handlers with the create action, as both report one lobby.
	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_JoinLobby* A, UTandemoraTestPinListener* L)
	{
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::LobbySuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::LobbyFailure);
		return A;
	}
	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_FindLobbies* A, UTandemoraTestPinListener* L)
	{
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::LobbyListSuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::LobbyListFailure);
		return A;
	}
	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_QuerySanctions* A, UTandemoraTestPinListener* L)
	{
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::SanctionsSuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::SanctionsFailure);
		return A;
	}
	// The device handlers take two arrays in one call, not one array as in the other list queries.
	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_QueryAudioDevices* A, UTandemoraTestPinListener* L)
	{
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::DevicesSuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::DevicesFailure);
		return A;
	}
	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_QueryFriends* A, UTandemoraTestPinListener* L)
	{
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::FriendsSuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::FriendsFailure);
		return A;
	}
	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_QueryAvatar* A, UTandemoraTestPinListener* L)
	{
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::AvatarSuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::AvatarFailure);
		return A;
	}
	UTandemoraAsyncActionBase* Bind(UTandemoraAsyncAction_ResolveUsers* A, UTandemoraTestPinListener* L)
	{
		A->OnSuccess.AddDynamic(L, &UTandemoraTestPinListener::UsersSuccess);
		A->OnFailure.AddDynamic(L, &UTandemoraTestPinListener::UsersFailure);
		return A;
	}

	/** A completion for a direct call that writes the line a correct action would write. */
	template <typename... ResultTypes>
	TFunction<void(const FTandemoraError&, ResultTypes...)> Into(TArray<FString>& Out)
	{
		// Out is captured by reference, so the array must outlive the completion. With delayed
		// answers that means it must live until CompleteAllPending has run. ResultTypes can't be
		// deduced from the argument, so callers spell it out: Into<>(Out) takes only the error,
		// while Into<const FTandemoraLobby&>(Out) takes an error and a lobby.
		return [&Out](const FTandemoraError& Error, ResultTypes... Results) { Out.Add(Expected(Error, Results...)); };
	}

	// -- the cases ------------------------------------------------------------------------------

	enum class ESetup : uint8
	{
		// Needs no step in Prepare; the player stays as it was constructed.
		LoggedOut,
		LoggedIn,
		InLobby,
	};

	// One row of the table. Rows are filled by position, so the order of the fields has to match
	// the braces in Simple and ResultCases. Make and Direct must pass equal arguments, or the
	// comparison of the two players would differ for reasons that have nothing to do with the
	// action.
	struct FActionCase
	{
		// Only used to label a failure in the trace.
		const TCHAR* Name;
		// The state in which the operation gets past the subsystem's own checks. The test without
		// a game instance ignores it and always starts logged out.
		ESetup Setup;
		/** Creates the action with the context and binds the listener to its pins. */
		TFunction<UTandemoraAsyncActionBase*(UObject*, UTandemoraTestPinListener*)> Make;
		/** Runs the same operation on the subsystem directly. */
		TFunction<void(UTandemoraSubsystem&, TArray<FString>&)> Direct;
		/** The failure line without a game instance. */
		FString NoGameInstanceLine;
	};

	// The exact code and text that each action must report by itself when it finds no subsystem.
	// The subsystem is never reached in that case, so no direct call could supply this line to
	// compare with.
	const FTandemoraError NoGameInstance(ETandemoraResult::NotSupported, TEXT("No game instance"));

	// The one other user that every row targets, so the invite, kick, mute, report and avatar rows
	// all name the same id on both sides.
	FTandemoraUserId Bob() { return FTandemoraActionTestPlayer::OtherUser(); }

	// Built afresh for each call, so the action's player and the direct player get equal but
	// separate maps.
	FTandemoraAttributeMap SomeAttributes()
	{
		FTandemoraAttributeMap Attributes;
		FTandemoraAttribute Mode;
		Mode.StringValue = TEXT("ctf");
		Attributes.Add(TEXT("mode"), Mode);
		return Attributes;
	}

	FTandemoraLobbySearch SomeSearch()
	{
		FTandemoraLobbySearch Search;
		Search.Bucket = TEXT("ranked");
		Search.MaxResults = 7;
		return Search;
	}

	// Six members and the bucket "ranked" differ from the defaults of four and "default" that the
	// default-settings test expects. An action that dropped its settings would therefore ask for a
	// different lobby than the direct call does.
	FTandemoraLobbySettings SomeSettings()
	{
		FTandemoraLobbySettings Settings;
		Settings.MaxMembers = 6;
		Settings.Bucket = TEXT("ranked");
		Settings.bVoiceChat = true;
		return Settings;
	}

	// A mixed list: the Steam id is the one Prepare registers as PUID-B, while Prepare adds no
	// entry for the Epic id. The same list is also the expected result without a game instance, so
	// its order matters there.
	TArray<FTandemoraUserId> SomeUsers()
	{
		FTandemoraUserId Steam;
		Steam.Platform = ETandemoraPlatform::Steam;
		Steam.PlatformUserId = TEXT("76561190000000002");
		FTandemoraUserId Epic;
		Epic.Platform = ETandemoraPlatform::Epic;
		Epic.PlatformUserId = TEXT("epic-9");
		return {Steam, Epic};
	}

	/** A case of the simple action: the factory call and the subsystem call it must stand for. */
	FActionCase Simple(const TCHAR* Name, ESetup Setup, TFunction<UTandemoraAsyncAction_Simple*(UObject*)> Factory, TFunction<void(UTandemoraSubsystem&, FTandemoraErrorCallback)> Call)
	{
		// Factory and Call are captured by value because they are parameters and are gone once
		// this returns, while the row is run much later. The pins of a simple action carry only
		// the error, hence Into<>(Out) and an expected line made from the error alone.
		return {Name, Setup,
			[Factory](UObject* Context, UTandemoraTestPinListener* Listener) { return Bind(Factory(Context), Listener); },
			[Call](UTandemoraSubsystem& Subsystem, TArray<FString>& Out) { Call(Subsystem, Into<>(Out)); },
			Expected(NoGameInstance)};
	}

	// The rows stand in the order of the ETandemoraSimpleOp values that the reflection test
	// samples: row 0 is LeaveLobby, row 14 PromoteLobbyMember and row 20 ReportPlayer.
	TArray<FActionCase> SimpleCases()
	{
		using A = UTandemoraAsyncAction_Simple;
		using S = UTandemoraSubsystem;
		using C = FTandemoraErrorCallback;
		// The factory and the subsystem operation don't always share a name or a shape. The input
		// and output device factories both map to SetAudioDevice, told apart by its first
		// argument: true for "mic-2", false for "spk-3". The two volume rows use different values,
		// 0.25 and 0.75, so mixing them up would show in what the backends are asked.
		return {
			Simple(TEXT("LeaveLobby"), ESetup::InLobby, [](UObject* W) { return A::LeaveTandemoraLobby(W); }, [](S& Sub, C Done) { Sub.LeaveLobby(Done); }),
			Simple(TEXT("SetLobbyAttributes"), ESetup::InLobby, [](UObject* W) { return A::SetTandemoraLobbyAttributes(W, SomeAttributes()); }, [](S& Sub, C Done) { Sub.SetLobbyAttributes(SomeAttributes(), Done); }),
			Simple(TEXT("SetMemberAttributes"), ESetup::InLobby, [](UObject* W) { return A::SetTandemoraMemberAttributes(W, SomeAttributes()); }, [](S& Sub, C Done) { Sub.SetMemberAttributes(SomeAttributes(), Done); }),
			Simple(TEXT("SendInvite"), ESetup::InLobby, [](UObject* W) { return A::SendTandemoraInvite(W, Bob()); }, [](S& Sub, C Done) { Sub.SendInvite(Bob(), Done); }),
			Simple(TEXT("SetPresence"), ESetup::LoggedIn, [](UObject* W) { return A::SetTandemoraPresence(W, TEXT("In the menu")); }, [](S& Sub, C Done) { Sub.SetPresence(TEXT("In the menu"), Done); }),
			Simple(TEXT("UnlockAchievement"), ESetup::LoggedIn, [](UObject* W) { return A::UnlockTandemoraAchievement(W, TEXT("first_win")); }, [](S& Sub, C Done) { Sub.UnlockAchievement(TEXT("first_win"), Done); }),
			Simple(TEXT("StartMatch"), ESetup::InLobby, [](UObject* W) { return A::StartTandemoraMatch(W, TEXT("/Game/Maps/Arena")); }, [](S& Sub, C Done) { Sub.StartMatch(TEXT("/Game/Maps/Arena"), Done); }),
			Simple(TEXT("SetVoiceInputMuted"), ESetup::InLobby, [](UObject* W) { return A::SetTandemoraVoiceInputMuted(W, true); }, [](S& Sub, C Done) { Sub.SetVoiceInputMuted(true, Done); }),
			Simple(TEXT("SetVoiceMemberMuted"), ESetup::InLobby, [](UObject* W) { return A::SetTandemoraVoiceMemberMuted(W, Bob(), true); }, [](S& Sub, C Done) { Sub.SetVoiceMemberMuted(Bob(), true, Done); }),
			Simple(TEXT("SetVoiceMemberVolume"), ESetup::InLobby, [](UObject* W) { return A::SetTandemoraVoiceMemberVolume(W, Bob(), 0.25f); }, [](S& Sub, C Done) { Sub.SetVoiceMemberVolume(Bob(), 0.25f, Done); }),
			Simple(TEXT("SetVoiceOutputVolume"), ESetup::InLobby, [](UObject* W) { return A::SetTandemoraVoiceOutputVolume(W, 0.75f); }, [](S& Sub, C Done) { Sub.SetVoiceOutputVolume(0.75f, Done); }),
			Simple(TEXT("SetAudioInputDevice"), ESetup::InLobby, [](UObject* W) { return A::SetTandemoraAudioInputDevice(W, TEXT("mic-2")); }, [](S& Sub, C Done) { Sub.SetAudioDevice(true, TEXT("mic-2"), Done); }),
			Simple(TEXT("SetAudioOutputDevice"), ESetup::InLobby, [](UObject* W) { return A::SetTandemoraAudioOutputDevice(W, TEXT("spk-3")); }, [](S& Sub, C Done) { Sub.SetAudioDevice(false, TEXT("spk-3"), Done); }),
			Simple(TEXT("KickLobbyMember"), ESetup::InLobby, [](UObject* W) { return A::KickTandemoraLobbyMember(W, Bob()); }, [](S& Sub, C Done) { Sub.KickMember(Bob(), Done); }),
			Simple(TEXT("PromoteLobbyMember"), ESetup::InLobby, [](UObject* W) { return A::PromoteTandemoraLobbyMember(W, Bob()); }, [](S& Sub, C Done) { Sub.PromoteMember(Bob(), Done); }),
			Simple(TEXT("UpdateLobbySettings"), ESetup::InLobby, [](UObject* W) { return A::UpdateTandemoraLobbySettings(W, 8, ETandemoraLobbyVisibility::FriendsOnly); }, [](S& Sub, C Done) { Sub.UpdateLobbySettings(8, ETandemoraLobbyVisibility::FriendsOnly, Done); }),
			Simple(TEXT("SendLobbyChatMessage"), ESetup::InLobby, [](UObject* W) { return A::SendTandemoraLobbyChatMessage(W, TEXT("gl hf")); }, [](S& Sub, C Done) { Sub.SendChatMessage(TEXT("gl hf"), Done); }),
			Simple(TEXT("EndMatch"), ESetup::InLobby, [](UObject* W) { return A::EndTandemoraMatch(W, TEXT("/Game/Maps/Menu")); }, [](S& Sub, C Done) { Sub.EndMatch(TEXT("/Game/Maps/Menu"), Done); }),
			Simple(TEXT("SocialAction"), ESetup::LoggedIn, [](UObject* W) { return A::TandemoraSocialAction(W, Bob(), ETandemoraSocialAction::AddFriend); }, [](S& Sub, C Done) { Sub.PerformSocialAction(Bob(), ETandemoraSocialAction::AddFriend, Done); }),
			Simple(TEXT("SetJoinInProgress"), ESetup::InLobby, [](UObject* W) { return A::SetTandemoraJoinInProgress(W, false); }, [](S& Sub, C Done) { Sub.SetJoinInProgress(false, Done); }),
			Simple(TEXT("ReportPlayer"), ESetup::LoggedIn, [](UObject* W) { return A::ReportTandemoraPlayer(W, Bob(), ETandemoraReportCategory::Cheating, TEXT("aimbot")); }, [](S& Sub, C Done) { Sub.ReportPlayer(Bob(), ETandemoraReportCategory::Cheating, TEXT("aimbot"), Done); }),
		};
	}

	// The operations that report something besides the error. Two action classes serve two
	// operations each with lobbies: quick match goes through the create action, and GetLobby goes
	// through the join action but must call QueryLobby, so it must not join. The friends action
	// likewise serves both friends and friend requests.
	TArray<FActionCase> ResultCases()
	{
		using S = UTandemoraSubsystem;
		using Out = TArray<FString>;
		// The types given to Into must be the parameter types of the operation's callback, such as
		// two array references for the audio devices. The expected failure lines use
		// default-constructed results of the same types. The avatar's null is cast so that
		// Expected sees a texture pointer and not a bare nullptr.
		return {
			{TEXT("Login"), ESetup::LoggedOut,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_Login::TandemoraLogin(W), L); },
				[](S& Sub, Out& O) { Sub.Login(Into<const FTandemoraUserId&>(O)); },
				Expected(NoGameInstance, FTandemoraUserId())},
			{TEXT("CreateLobby"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_CreateLobby::CreateTandemoraLobby(W, SomeSettings()), L); },
				[](S& Sub, Out& O) { Sub.CreateLobby(SomeSettings(), Into<const FTandemoraLobby&>(O)); },
				Expected(NoGameInstance, FTandemoraLobby())},
			{TEXT("QuickMatch"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_CreateLobby::TandemoraQuickMatch(W, SomeSearch(), SomeSettings()), L); },
				[](S& Sub, Out& O) { Sub.QuickMatch(SomeSearch(), SomeSettings(), Into<const FTandemoraLobby&>(O)); },
				Expected(NoGameInstance, FTandemoraLobby())},
			{TEXT("FindLobbies"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_FindLobbies::FindTandemoraLobbies(W, SomeSearch()), L); },
				[](S& Sub, Out& O) { Sub.FindLobbies(SomeSearch(), Into<const TArray<FTandemoraLobby>&>(O)); },
				Expected(NoGameInstance, TArray<FTandemoraLobby>())},
			{TEXT("JoinLobby"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_JoinLobby::JoinTandemoraLobby(W, TEXT("svc-lobby1")), L); },
				[](S& Sub, Out& O) { Sub.JoinLobby(TEXT("svc-lobby1"), Into<const FTandemoraLobby&>(O)); },
				Expected(NoGameInstance, FTandemoraLobby())},
			{TEXT("GetLobby"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_JoinLobby::GetTandemoraLobby(W, TEXT("svc-lobby1")), L); },
				[](S& Sub, Out& O) { Sub.QueryLobby(TEXT("svc-lobby1"), Into<const FTandemoraLobby&>(O)); },
				Expected(NoGameInstance, FTandemoraLobby())},
			{TEXT("QuerySanctions"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_QuerySanctions::QueryTandemoraSanctions(W, Bob()), L); },
				[](S& Sub, Out& O) { Sub.QuerySanctions(Bob(), Into<const TArray<FTandemoraSanction>&>(O)); },
				Expected(NoGameInstance, TArray<FTandemoraSanction>())},
			{TEXT("QueryAudioDevices"), ESetup::InLobby,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_QueryAudioDevices::QueryTandemoraAudioDevices(W), L); },
				[](S& Sub, Out& O) { Sub.QueryAudioDevices(Into<const TArray<FTandemoraAudioDevice>&, const TArray<FTandemoraAudioDevice>&>(O)); },
				Expected(NoGameInstance, TArray<FTandemoraAudioDevice>(), TArray<FTandemoraAudioDevice>())},
			{TEXT("QueryFriends"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_QueryFriends::QueryTandemoraFriends(W), L); },
				[](S& Sub, Out& O) { Sub.QueryFriends(Into<const TArray<FTandemoraFriend>&>(O)); },
				Expected(NoGameInstance, TArray<FTandemoraFriend>())},
			{TEXT("QueryFriendRequests"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_QueryFriends::QueryTandemoraFriendRequests(W), L); },
				[](S& Sub, Out& O) { Sub.QueryFriendRequests(Into<const TArray<FTandemoraFriend>&>(O)); },
				Expected(NoGameInstance, TArray<FTandemoraFriend>())},
			{TEXT("GetAvatar"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_QueryAvatar::GetTandemoraAvatar(W, Bob()), L); },
				[](S& Sub, Out& O) { Sub.QueryAvatar(Bob(), Into<UTexture2D*>(O)); },
				Expected(NoGameInstance, static_cast<UTexture2D*>(nullptr))},
			{TEXT("ResolveUsers"), ESetup::LoggedIn,
				[](UObject* W, UTandemoraTestPinListener* L) { return Bind(UTandemoraAsyncAction_ResolveUsers::ResolveTandemoraUsers(W, SomeUsers()), L); },
				[](S& Sub, Out& O) { Sub.ResolveUsers(SomeUsers(), Into<const TArray<FTandemoraUserId>&>(O)); },
				// Without a game instance the users come back as they were given.
				Expected(NoGameInstance, SomeUsers())},
		};
	}

	// Gives 33 rows, 12 with results and 21 simple ones. A new factory needs a row here to be
	// covered by the sweeping tests, and its name in the reflection test below.
	TArray<FActionCase> AllCases()
	{
		TArray<FActionCase> Cases = ResultCases();
		Cases.Append(SimpleCases());
		return Cases;
	}

	/** Every backend operation the actions can reach. */
	const TCHAR* const ScriptedOperations[] = {
		TEXT("RequestExternalToken"), TEXT("Login"), TEXT("CreateLobby"), TEXT("FindLobbies"), TEXT("JoinLobby"), TEXT("LeaveLobby"),
		TEXT("SetLobbyAttributes"), TEXT("SetMemberAttributes"), TEXT("QueryLobby"), TEXT("KickMember"), TEXT("UpdateLobbySettings"),
		TEXT("SendChatMessage"), TEXT("SendInvite"), TEXT("ResolveProductUserIds"), TEXT("PublishMatch"), TEXT("ClearMatch"),
		TEXT("PromoteMember"), TEXT("QueryFriends"), TEXT("ReportPlayer"), TEXT("QuerySanctions"), TEXT("SetPresence"),
		TEXT("SetVoiceInputMuted"), TEXT("QueryFriendRequests"), TEXT("PerformSocialAction"), TEXT("QueryAvatar"),
		TEXT("UnlockAchievement"), TEXT("SetVoiceMemberMuted"), TEXT("SetVoiceMemberVolume"), TEXT("SetVoiceOutputVolume"),
		TEXT("QueryAudioDevices"), TEXT("SetAudioDevice"),
	};

	/** Scripted answers for the player, its setup, and then the timing and outcome of every backend operation. */
	void Prepare(FTandemoraActionTestPlayer& Player, ESetup Setup, ETandemoraScriptTiming Timing, const FTandemoraError& Outcome)
	{
		// The answers have to be in place before the login or lobby entry below, which already
		// talks to the backends. One friend, one sanction and one known user id make those queries
		// return something, so a result lost on its way to the pin can be told from an empty one.
		Player.Run([&] {
			Player.Script();
			FTandemoraFriend Friend;
			Friend.UserId = Bob();
			Player.Platform->Friends = {Friend};
			FTandemoraSanction Sanction;
			Sanction.Action = TEXT("RESTRICT_GAME_ACCESS");
			Player.Service->Sanctions = {Sanction};
			Player.Service->KnownProductUserIds.Add(TEXT("76561190000000002"), TEXT("PUID-B"));
		});
		if (Setup == ESetup::LoggedIn)
		{
			// ASSERT_TRUE needs a function that returns void. On failure it leaves Prepare before
			// the steps below are scripted.
			ASSERT_TRUE(Player.LogIn());
		}
		else if (Setup == ESetup::InLobby)
		{
			ASSERT_TRUE(Player.EnterLobby());
		}
		// Has to come after the setup. Scripted earlier, a row such as "fails at once" would make
		// the login or lobby entry fail, and a delayed one would leave it waiting, so the
		// operation under test would start from the wrong state.
		Player.Run([&] {
			for (UTandemoraScriptedBackend* Backend : {Player.Platform, Player.Service})
			{
				// Drops the calls made while logging in or entering the lobby, so the recorded
				// calls are those of the operation alone and can be expected to be empty when no
				// backend should be reached.
				Backend->Calls.Reset();
				for (const TCHAR* Operation : ScriptedOperations)
				{
					// Both backends get the same step for each operation, so the outcome doesn't
					// depend on which of them the subsystem picks. An operation that runs through
					// several backend calls gets the timing at each of them.
					Backend->SetStep(Operation, Timing, Outcome);
				}
			}
		});
	}

	struct FTiming
	{
		const TCHAR* Name;
		ETandemoraScriptTiming Timing;
		// A default-constructed error means success.
		FTandemoraError Outcome;
	};

	// Crosses the two moments with the two outcomes. The failures differ in both code and text,
	// Failed at once and LobbyFull later, so an action that reported a fixed error of its own
	// would not match.
	const FTiming Timings[] = {
		{TEXT("succeeds at once"), ETandemoraScriptTiming::Now, FTandemoraError()},
		{TEXT("fails at once"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("scripted failure"))},
		{TEXT("succeeds later"), ETandemoraScriptTiming::Later, FTandemoraError()},
		{TEXT("fails later"), ETandemoraScriptTiming::Later, FTandemoraError(ETandemoraResult::LobbyFull, TEXT("scripted lobby full"))},
	};
}

// ---------------------------------------------------------------------------------------------

TEST(TandemoraAsyncActions, EveryFactoryFiresOnePinWithWhatItsSubsystemOperationReports)
{
	// Runs 33 rows with 4 timings each, 132 combinations, and each builds two new players so that
	// no login, lobby or pending call carries over from one to the next.
	for (const FActionCase& Case : AllCases())
	{
		for (const FTiming& Timing : Timings)
		{
			// Names the combination in a failure, for example "JoinLobby, backend fails later".
			SCOPED_TRACE(*FString::Printf(TEXT("%s, backend %s"), Case.Name, Timing.Name));
			FTandemoraActionTestPlayer ThroughAction(TEXT("Action"));
			FTandemoraActionTestPlayer Direct(TEXT("Direct"));
			// Both players must be prepared with the same arguments; the action is judged only by
			// its difference from the direct call.
			Prepare(ThroughAction, Case.Setup, Timing.Timing, Timing.Outcome);
			Prepare(Direct, Case.Setup, Timing.Timing, Timing.Outcome);

			// Declared outside the Run call because the direct completion may write to it only
			// when CompleteAllPending runs.
			TArray<FString> DirectLines;
			// Held weakly because the action lets itself go once it has fired, which can be as
			// early as inside Activate. A plain pointer could not be asked afterwards whether the
			// action is still there.
			TWeakObjectPtr<UTandemoraAsyncActionBase> Action;
			ThroughAction.Run([&] {
				// Make creates the action and binds its pins but starts nothing; the operation
				// begins with Activate, as it does for a Blueprint node.
				Action = Case.Make(ThroughAction.World, ThroughAction.Listener);
				Action->Activate();
			});
			Direct.Run([&] { Case.Direct(*Direct.Subsystem, DirectLines); });

			// A completion during Activate fires its pin then; otherwise nothing has fired yet.
			EXPECT_EQ(Text(ThroughAction.Listener->Lines), Text(DirectLines)) << "before the backends complete";
			// Releases the answers held back by the delayed timings. With an immediate timing the
			// lines have already been written, and the comparison below then also shows that
			// nothing fires a second time.
			ThroughAction.CompleteAllPending();
			Direct.CompleteAllPending();

			// Compares the whole list of lines, so a missing pin, an extra one, the wrong pin or a
			// changed result all show up.
			EXPECT_EQ(Text(ThroughAction.Listener->Lines), Text(DirectLines));
			// Catches an action that reports the right line after calling the wrong operation or
			// passing other arguments, which the pins alone can't reveal.
			EXPECT_EQ(Text(ThroughAction.BackendCalls()), Text(Direct.BackendCalls()));
			// At most one, not exactly one: whether a line is due at all is settled by the
			// comparison with the direct call above.
			ASSERT_LE(ThroughAction.Listener->Lines.Num(), 1);
			if (ThroughAction.Listener->Lines.Num() == 1)
			{
				// A weak pointer turns invalid when its object is being destroyed, so this doesn't
				// have to wait for a garbage collection to free the memory.
				EXPECT_FALSE(Action.IsValid()) << "an action that fired lets itself go";
			}
		}
	}
}

TEST(TandemoraAsyncActions, WithoutAGameInstanceEveryFactoryFailsAtOnceWithEmptyResults)
{
	for (const FActionCase& Case : AllCases())
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraActionTestPlayer Player(TEXT("Player"));
		// Always logged out, whatever the row asks for, as the action must stop before any state
		// matters. The backends would answer at once with success, so an action that did get
		// through to one would show up as a wrong line or as a recorded call.
		Prepare(Player, ESetup::LoggedOut, ETandemoraScriptTiming::Now, FTandemoraError());
		Player.Run([&] {
			TWeakObjectPtr<UTandemoraAsyncActionBase> Action = Case.Make(Player.ContextWithoutWorld, Player.Listener);
			Action->Activate();
			// Checked straight after Activate, inside the same Run: the failure has to fire and
			// release the action synchronously.
			EXPECT_FALSE(Action.IsValid());
		});
		// The expected array has one element, so this also proves that the pin fired once.
		EXPECT_EQ(Text(Player.Listener->Lines), Text(TArray<FString>({Case.NoGameInstanceLine})));
		EXPECT_EQ(Text(Player.BackendCalls()), Text(TArray<FString>()));
	}
}

TEST(TandemoraAsyncActions, EveryWayOfMissingTheGameInstanceFailsTheSame)
{
	// One way of having no game instance. The sweep above covers each factory with one such
	// context; here one factory meets each of the contexts.
	struct FContextCase
	{
		const TCHAR* Name;
		// False only in the row where the context is a good world but the engine is absent, which
		// shows that a valid world alone isn't enough.
		bool bWithEngine;
		// Called with the player already built, since several contexts are its world or an object
		// created inside it.
		TFunction<UObject*(FTandemoraActionTestPlayer&)> Context;
		/** Runs between the factory and Activate. */
		TFunction<void(UObject*)> BeforeActivate;
	};
	// In the last row the context is still valid when the factory receives it and is destroyed
	// before Activate. A subsystem looked up and kept by the factory would let the operation run,
	// so this failure depends on resolving the context when the action starts.
	const FContextCase Cases[] = {
		{TEXT("no context object"), true, [](FTandemoraActionTestPlayer&) -> UObject* { return nullptr; }, [](UObject*) {}},
		{TEXT("an object in no world"), true, [](FTandemoraActionTestPlayer& P) { return P.ContextWithoutWorld; }, [](UObject*) {}},
		{TEXT("a world without a game instance"), true,
			[](FTandemoraActionTestPlayer& P) {
				// Created directly and never given a game instance, so the search gets as far as a
				// world and ends there.
				UWorld* Orphan = NewObject<UWorld>(GetTransientPackage());
				(void)P;
				return Orphan;
			},
			[](UObject*) {}},
		{TEXT("a game instance's world but no engine"), false, [](FTandemoraActionTestPlayer& P) { return P.World; }, [](UObject*) {}},
		{TEXT("a context destroyed before Activate"), true,
			[](FTandemoraActionTestPlayer& P) { return NewObject<UTandemoraTestPinListener>(P.World); },
			[](UObject* Context) { Context->ConditionalBeginDestroy(); }},
	};
	for (const FContextCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraActionTestPlayer Player(TEXT("Player"), Case.bWithEngine);
		// The subsystem exists in all the rows, the one without an engine included. The failure
		// must therefore come from the missing way to it and not from a missing subsystem.
		ASSERT_NE(Player.Subsystem, nullptr);
		Player.Run([&] {
			UObject* Context = Case.Context(Player);
			// The pins are bound before BeforeActivate runs, so destroying the context can't get
			// in the way of the binding, and the listener belongs to the player, not to the
			// context.
			UTandemoraAsyncActionBase* Action = Bind(UTandemoraAsyncAction_Simple::SetTandemoraPresence(Context, TEXT("Away")), Player.Listener);
			Case.BeforeActivate(Context);
			Action->Activate();
		});
		EXPECT_EQ(Text(Player.Listener->Lines), Text(TArray<FString>({Expected(NoGameInstance)})));
		EXPECT_EQ(Text(Player.BackendCalls()), Text(TArray<FString>()));
	}
}

TEST(TandemoraAsyncActions, ContextInsideTheWorldFindsTheSubsystem)
{
	FTandemoraActionTestPlayer Player(TEXT("Player"));
	Player.Run([&] {
		// The world is the object's Outer, which is how an object that is no actor or component
		// still leads to a world.
		UObject* InWorld = NewObject<UTandemoraTestPinListener>(Player.World);
		// Compares pointers: it must be the very subsystem of this player. The lookups that find
		// nothing return null, and a null context is accepted as input.
		EXPECT_EQ(GetSubsystemFromWorldContext(InWorld), Player.Subsystem);
		EXPECT_EQ(GetSubsystemFromWorldContext(Player.World), Player.Subsystem);
		EXPECT_EQ(GetSubsystemFromWorldContext(Player.ContextWithoutWorld), nullptr);
		EXPECT_EQ(GetSubsystemFromWorldContext(nullptr), nullptr);
	});
}

TEST(TandemoraAsyncActions, AnActionThatIsGoneBeforeItsCompletionHearsNothing)
{
	for (const FActionCase& Case : AllCases())
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraActionTestPlayer Player(TEXT("Player"));
		// Delayed answers keep the operation open after Activate, which leaves time to destroy the
		// action first.
		Prepare(Player, Case.Setup, ETandemoraScriptTiming::Later, FTandemoraError());
		TWeakObjectPtr<UTandemoraAsyncActionBase> Action;
		Player.Run([&] {
			Action = Case.Make(Player.World, Player.Listener);
			Action->Activate();
		});
		// A line at this point means the action has already fired and has nothing left to wait
		// for, so the rest of the case doesn't apply.
		if (Player.Listener->Lines.Num() > 0)
		{
			continue; // refused by the subsystem before any backend was asked
		}
		// Guards the use of the weak pointer below, and shows that the action isn't released
		// before it has its answer.
		ASSERT_TRUE(Action.IsValid()) << "a waiting action stays alive";
		// Destroys only the action. The listener stays alive and bound, so an empty list below
		// means that no pin was fired and not that nobody was there to hear it.
		Player.Run([&] { Action->ConditionalBeginDestroy(); });
		// The backends still answer, and the completion now finds its action gone. It must neither
		// crash nor fire.
		Player.CompleteAllPending();
		EXPECT_EQ(Text(Player.Listener->Lines), Text(TArray<FString>()));
	}
}

TEST(TandemoraAsyncActions, OperationRefusedAtOnceFiresFailureDuringActivate)
{
	// Not logged in and the platform not running: nothing can host a search.
	FTandemoraActionTestPlayer Player(TEXT("Player"));
	// Prepare isn't used here because it scripts the answers and could log in; this player has to
	// stay without any usable backend.
	Player.Run([&] {
		Player.Platform->bAvailable = false;
		// The raw pointer is good only until Activate, which may release the action, so it isn't
		// touched after that call.
		UTandemoraAsyncActionBase* Action = Bind(UTandemoraAsyncAction_FindLobbies::FindTandemoraLobbies(Player.World, FTandemoraLobbySearch()), Player.Listener);
		Action->Activate();
	});
	// This is the subsystem's own refusal, not the action's "No game instance" error, so the
	// action found the subsystem and passed its answer on unchanged, with an empty list.
	const FTandemoraError NoLobbyService(ETandemoraResult::NotLoggedIn, TEXT("No lobby service, call Login first"));
	// CompleteAllPending is never called in this test, so the line can only have been written
	// during Activate.
	EXPECT_EQ(Text(Player.Listener->Lines), Text(TArray<FString>({Expected(NoLobbyService, TArray<FTandemoraLobby>())})));
}

TEST(TandemoraAsyncActions, CreateWithDefaultSettingsAsksForAPublicLobbyOfFourInTheDefaultBucket)
{
	FTandemoraActionTestPlayer Player(TEXT("Player"));
	Prepare(Player, ESetup::LoggedIn, ETandemoraScriptTiming::Now, FTandemoraError());
	Player.Run([&] {
		Bind(UTandemoraAsyncAction_CreateLobby::CreateTandemoraLobby(Player.World, FTandemoraLobbySettings()), Player.Listener)->Activate();
	});
	// Requests from both backends are joined, so the test doesn't depend on which one hosts the
	// lobby, and the count of one below also rules out that both were asked.
	TArray<FTandemoraLobbySettings> Requests = Player.Platform->CreateRequests;
	Requests.Append(Player.Service->CreateRequests);
	// Stops the test before Requests[0] would be read from an empty array.
	ASSERT_EQ(Requests.Num(), 1);
	const FTandemoraLobbySettings& Asked = Requests[0];
	// Nothing was set on the settings, so these are the struct's defaults as they arrive at the
	// backend. Changing a default changes what a Blueprint node with untouched settings asks for.
	EXPECT_EQ(Asked.MaxMembers, 4);
	EXPECT_EQ(Asked.Visibility, ETandemoraLobbyVisibility::Public);
	EXPECT_EQ(Asked.Bucket, FString(TEXT("default")));
	EXPECT_EQ(Player.Listener->Lines.Num(), 1);
}

TEST(TandemoraAsyncActions, TwoActionsWaitingAtOnceEachGetTheirOwnAnswer)
{
	FTandemoraActionTestPlayer Player(TEXT("Player"));
	Prepare(Player, ESetup::LoggedIn, ETandemoraScriptTiming::Later, FTandemoraError());
	// A second listener is needed because the pins of both actions would otherwise write to the
	// same list and could not be told apart.
	UTandemoraTestPinListener* Second = Player.Run([] { return NewObject<UTandemoraTestPinListener>(); });
	Player.Run([&] {
		FTandemoraLobbySearch Ranked = SomeSearch();
		FTandemoraLobbySearch Casual;
		Casual.Bucket = TEXT("casual");
		// The answer is delayed, so this action is still waiting when the next one starts. State
		// shared between them, such as a single stored callback, would leave one listener with no
		// line or with two.
		Bind(UTandemoraAsyncAction_FindLobbies::FindTandemoraLobbies(Player.World, Ranked), Player.Listener)->Activate();
		Bind(UTandemoraAsyncAction_FindLobbies::FindTandemoraLobbies(Player.World, Casual), Second)->Activate();
	});
	Player.CompleteAllPending();
	EXPECT_EQ(Player.Listener->Lines.Num(), 1);
	EXPECT_EQ(Second->Lines.Num(), 1);
	// Collects the buckets from both backends. Only their presence is checked, so neither the
	// order nor a repeated search matters.
	TArray<FString> Buckets;
	for (UTandemoraScriptedBackend* Backend : {Player.Platform, Player.Service})
	{
		for (const FTandemoraLobbySearch& Search : Backend->SearchRequests)
		{
			Buckets.Add(Search.Bucket);
		}
	}
	EXPECT_TRUE(Buckets.Contains(FString(TEXT("ranked"))) && Buckets.Contains(FString(TEXT("casual"))));
}

TEST(TandemoraAsyncActions, ReflectedUnderTheNamesBlueprintGraphsBindTo)
{
	// The base is abstract, so only the derived classes with pins can be created.
	EXPECT_TRUE(UTandemoraAsyncActionBase::StaticClass()->HasAnyClassFlags(CLASS_Abstract));
	// The path consists of the module's name and the class name without its U prefix. Saved graphs
	// refer to the class by this path, so renaming or moving it breaks them unless a redirect is
	// added.
	EXPECT_EQ(UTandemoraAsyncAction_Simple::StaticClass()->GetPathName(), FString(TEXT("/Script/TandemoraCore.TandemoraAsyncAction_Simple")));

	// A class with the names of its factories. They are strings on purpose of the lookup: a
	// renamed C++ function would otherwise be renamed here too and the check would still pass.
	struct FFactories
	{
		UClass* Class;
		TArray<const TCHAR*> Names;
	};
	const FFactories Factories[] = {
		{UTandemoraAsyncAction_Login::StaticClass(), {TEXT("TandemoraLogin")}},
		{UTandemoraAsyncAction_CreateLobby::StaticClass(), {TEXT("CreateTandemoraLobby"), TEXT("TandemoraQuickMatch")}},
		{UTandemoraAsyncAction_FindLobbies::StaticClass(), {TEXT("FindTandemoraLobbies")}},
		{UTandemoraAsyncAction_JoinLobby::StaticClass(), {TEXT("JoinTandemoraLobby"), TEXT("GetTandemoraLobby")}},
		{UTandemoraAsyncAction_QuerySanctions::StaticClass(), {TEXT("QueryTandemoraSanctions")}},
		{UTandemoraAsyncAction_QueryAudioDevices::StaticClass(), {TEXT("QueryTandemoraAudioDevices")}},
		{UTandemoraAsyncAction_QueryFriends::StaticClass(), {TEXT("QueryTandemoraFriends"), TEXT("QueryTandemoraFriendRequests")}},
		{UTandemoraAsyncAction_QueryAvatar::StaticClass(), {TEXT("GetTandemoraAvatar")}},
		{UTandemoraAsyncAction_ResolveUsers::StaticClass(), {TEXT("ResolveTandemoraUsers")}},
		{UTandemoraAsyncAction_Simple::StaticClass(),
			{TEXT("LeaveTandemoraLobby"), TEXT("SetTandemoraLobbyAttributes"), TEXT("SetTandemoraMemberAttributes"), TEXT("SendTandemoraInvite"),
				TEXT("SetTandemoraPresence"), TEXT("UnlockTandemoraAchievement"), TEXT("StartTandemoraMatch"), TEXT("SetTandemoraVoiceInputMuted"),
				TEXT("SetTandemoraVoiceMemberMuted"), TEXT("SetTandemoraVoiceMemberVolume"), TEXT("SetTandemoraVoiceOutputVolume"),
				TEXT("SetTandemoraAudioInputDevice"), TEXT("SetTandemoraAudioOutputDevice"), TEXT("KickTandemoraLobbyMember"),
				TEXT("PromoteTandemoraLobbyMember"), TEXT("UpdateTandemoraLobbySettings"), TEXT("SendTandemoraLobbyChatMessage"),
				TEXT("EndTandemoraMatch"), TEXT("TandemoraSocialAction"), TEXT("SetTandemoraJoinInProgress"), TEXT("ReportTandemoraPlayer")}},
	};
	for (const FFactories& Entry : Factories)
	{
		SCOPED_TRACE(*Entry.Class->GetName());
		// FindPropertyByName sees only reflected properties, so both pins must exist under these
		// names and be exposed to the reflection system.
		EXPECT_NE(Entry.Class->FindPropertyByName(TEXT("OnSuccess")), nullptr);
		EXPECT_NE(Entry.Class->FindPropertyByName(TEXT("OnFailure")), nullptr);
		for (const TCHAR* Name : Entry.Names)
		{
			SCOPED_TRACE(Name);
			const UFunction* Factory = Entry.Class->FindFunctionByName(Name);
			// Ends the test for a missing factory, since the next line reads its flags.
			ASSERT_NE(Factory, nullptr);
			// Both flags are required: static, so a graph can call it without having an object,
			// and callable from Blueprint.
			EXPECT_TRUE(Factory->HasAllFunctionFlags(EFunctionFlags(FUNC_Static | FUNC_BlueprintCallable)));
		}
	}

	// The operation's enumerators and values, in order.
	const UEnum* Ops = StaticEnum<ETandemoraSimpleOp>();
	ASSERT_NE(Ops, nullptr);
	// Samples the first value, one in the middle and the last. An enumerator inserted or removed
	// before one of them shifts it: adding one at position 5, for example, would move
	// PromoteLobbyMember from 14 to 15.
	EXPECT_EQ(Ops->GetNameStringByValue(0), FString(TEXT("LeaveLobby")));
	EXPECT_EQ(Ops->GetNameStringByValue(14), FString(TEXT("PromoteLobbyMember")));
	EXPECT_EQ(Ops->GetNameStringByValue(20), FString(TEXT("ReportPlayer")));
}
