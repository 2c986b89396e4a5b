// Answers to a create, join or search that find the backend changed: its matchmaking gone, the
// backend torn down, or no answer at all. Each completes its caller once and leaves no Steam
// lobby that nothing tracks.
#include "SteamLobbyPlayers.h"

namespace
{
	/** One of the three Steam calls whose answer is a call result. */
	struct FAnsweredCall
	{
		const TCHAR* Name;
		/** The call result's fault key. */
		const TCHAR* CallResult;
		/** Starts the call on Backend; the completion takes the error. */
		TFunction<void(FSteamLobbyPlayers&, UTandemoraBackend_Steam&, TFunction<void(const FTandemoraError&)>)> Start;
	};

	const FAnsweredCall CreateCall{TEXT("create"), TEXT("Steam.CallResult.513"),
		[](FSteamLobbyPlayers&, UTandemoraBackend_Steam& Backend, TFunction<void(const FTandemoraError&)> Done)
		{
			Backend.CreateLobby(FTandemoraLobbySettings(), FTandemoraLobbyMember(), [Done](const FTandemoraError& Error, const FTandemoraLobby&) { Done(Error); });
		}};
	const FAnsweredCall JoinCall{TEXT("join"), TEXT("Steam.CallResult.504"),
		[](FSteamLobbyPlayers& P, UTandemoraBackend_Steam& Backend, TFunction<void(const FTandemoraError&)> Done)
		{
			Backend.JoinLobby(P.LobbyId, FTandemoraLobbyMember(), [Done](const FTandemoraError& Error, const FTandemoraLobby&) { Done(Error); });
		}};
	const FAnsweredCall FindCall{TEXT("find"), TEXT("Steam.CallResult.510"),
		[](FSteamLobbyPlayers&, UTandemoraBackend_Steam& Backend, TFunction<void(const FTandemoraError&)> Done)
		{
			FTandemoraLobbySearch Search;
			Search.Bucket = TEXT("arena");
			Backend.FindLobbies(Search, [Done](const FTandemoraError& Error, const TArray<FTandemoraLobby>&) { Done(Error); });
		}};

	/** The Steam lobbies a user is a member of, on the network's own record. */
	int32 LobbiesOf(FSteamLobbyPlayers& P, CSteamID User)
	{
		int32 Count = 0;
		for (const CSteamID& Lobby : P.Net().GetLobbies())
		{
			Count += P.Net().GetLobbyMembers(Lobby).Contains(User) ? 1 : 0;
		}
		return Count;
	}
}

TEST(SteamLobbyAnswers, AnAnswerThatFindsMatchmakingGoneFailsWithoutTouchingIt)
{
	struct FCase
	{
		const FAnsweredCall& Call;
		const TCHAR* Message;
	};
	const FCase Cases[] = {
		{CreateCall, TEXT("Steam is not running")},
		{JoinCall, TEXT("Steam is not running")},
		{FindCall, TEXT("RequestLobbyList failed")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Call.Name);
		FSteamLobbyPlayers P(2);
		P.CreateArena();
		P.Faults().Hold(Case.Call.CallResult, &P[1]);
		FErrorOutcome Outcome;
		P.In(1, [&] { Case.Call.Start(P, *P.Backend(1), Outcome.Callback()); });
		P.RunFor(0.2);
		// Steam has the answer ready as the interface goes.
		P.Net().SetInterfaceMissing(P[1], TEXT("SteamMatchMaking009"), true);
		P.Faults().Release(Case.Call.CallResult, &P[1]);
		P.RunFor(1.0);
		EXPECT_EQ(Outcome.Calls, 1);
		EXPECT_EQ(Outcome.Error.Message, FString(Case.Message));
		EXPECT_EQ(P.Backend(1)->GetCurrentSteamLobby(), 0u);
		P.Net().SetInterfaceMissing(P[1], TEXT("SteamMatchMaking009"), false);
	}
}

TEST(SteamLobbyAnswers, ALobbyEnteredAfterDeinitializeIsLeftAtOnce)
{
	const FAnsweredCall* const Calls[] = {&CreateCall, &JoinCall};
	for (const FAnsweredCall* Call : Calls)
	{
		SCOPED_TRACE(Call->Name);
		FSteamLobbyPlayers P(2);
		P.CreateArena();
		P.Faults().Hold(Call->CallResult, &P[1]);
		FErrorOutcome Outcome;
		UTandemoraBackend_Steam* Extra = nullptr;
		P.In(1, [&]
		{
			Extra = NewObject<UTandemoraBackend_Steam>();
			Extra->Initialize(nullptr);
			Call->Start(P, *Extra, Outcome.Callback());
		});
		P.RunFor(0.2);
		// Torn down, not yet collected: the object still answers its weak pointer.
		P.In(1, [&] { Extra->Deinitialize(); });
		P.Faults().Release(Call->CallResult, &P[1]);
		ASSERT_TRUE(P.RunUntil([&] { return Outcome.Calls > 0; }, 5.0));
		P.RunFor(0.5);
		EXPECT_EQ(Outcome.Calls, 1);
		EXPECT_EQ(Outcome.Error.Result, ETandemoraResult::NotLoggedIn);
		EXPECT_EQ(Outcome.Error.Message, FString(TEXT("Steam is not running")));
		EXPECT_EQ(Extra->GetCurrentSteamLobby(), 0u);
		EXPECT_EQ(LobbiesOf(P, P.Users[1]), 0);
		EXPECT_EQ(P.Net().GetLobbies().Num(), 1);
	}
}

TEST(SteamLobbyAnswers, AnAnswerSteamNeverDeliversFailsTheCallerOnceAndFreesTheCore)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* CallResult;
		/** Through the core, as the game asks. */
		TFunction<void(FSteamLobbyPlayers&, FTandemoraLobbyCallback)> Start;
		const TCHAR* Message;
	};
	const FCase Cases[] = {
		{TEXT("create"), TEXT("Steam.CallResult.513"),
			[](FSteamLobbyPlayers& P, FTandemoraLobbyCallback Done) { P.Core(1)->CreateLobby(FTandemoraLobbySettings(), std::move(Done)); },
			TEXT("CreateLobby: EResult -1")},
		{TEXT("join"), TEXT("Steam.CallResult.504"),
			[](FSteamLobbyPlayers& P, FTandemoraLobbyCallback Done) { P.Core(1)->JoinLobby(P.LobbyId, std::move(Done)); },
			TEXT("JoinLobby failed")},
		{TEXT("quick match"), TEXT("Steam.CallResult.510"),
			[](FSteamLobbyPlayers& P, FTandemoraLobbyCallback Done)
			{
				FTandemoraLobbySearch Search;
				Search.Bucket = TEXT("arena");
				P.Core(1)->QuickMatch(Search, FTandemoraLobbySettings(), std::move(Done));
			},
			TEXT("RequestLobbyList failed")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSteamLobbyPlayers P(2);
		P.CreateArena();
		P.Faults().Hold(Case.CallResult, &P[1]);
		FLobbyOutcome First;
		P.In(1, [&] { Case.Start(P, First.Callback()); });
		P.RunFor(UTandemoraBackend_Steam::LobbyCallTimeoutSeconds - 1.0);
		EXPECT_EQ(First.Calls, 0);
		P.RunFor(2.0);
		EXPECT_EQ(First.Calls, 1);
		EXPECT_EQ(First.Error.Result, ETandemoraResult::Failed);
		EXPECT_EQ(First.Error.Message, FString(Case.Message));

		// Steam answers after all: the caller hears nothing more, and a lobby it entered is left.
		P.Faults().Release(Case.CallResult, &P[1]);
		P.RunFor(1.0);
		EXPECT_EQ(First.Calls, 1);
		EXPECT_EQ(LobbiesOf(P, P.Users[1]), 0);
		EXPECT_EQ(P.Backend(1)->GetCurrentSteamLobby(), 0u);

		FLobbyOutcome Again;
		P.In(1, [&] { Case.Start(P, Again.Callback()); });
		ASSERT_TRUE(P.RunUntil([&] { return Again.Calls > 0; }, 5.0));
		EXPECT_TRUE(Again.Error.IsSuccess()) << *Again.Error.Message;
	}
}
