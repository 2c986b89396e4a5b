// Injected Steam failures: refused calls, I/O failures, forced results and enter responses,
// callbacks held back, dropped or late, and results that wait for their registration.
#include "SteamTestUtil.h"

#include <gtest/gtest.h>

namespace
{
	// Steam calls run inside World.Run for one process index, and simulated time passes in Settle
	// or Sim.RunFor before their answers are checked. Faults or latencies are set before the call
	// they should affect. Call results are read from a TSteamCallResultProbe, callbacks from the
	// process's Recorder and the lobbies themselves from Network(), so what a client was told can
	// be compared with what really happened. FCreateOutcome holds one fault and what those views
	// must show after it.
	struct FCreateOutcome
	{
		const TCHAR* Name;
		TFunction<void(FSimFaults&)> Inject;
		// False means CreateLobby returned k_uAPICallInvalid. No probe waits then, so no delivery
		// is expected either.
		bool bHandle;
		bool bIOFailure;
		// k_EResultNone stands in the rows where no usable answer reaches the probe.
		EResult Result;
		/** Steam made the lobby (an I/O failure loses only the answer). */
		bool bCreated;
	};
}

TEST(SteamFaults, CreateLobbyOutcomesFollowTheInjectedFault)
{
	const FCreateOutcome Cases[] = {
		{ TEXT("no fault"), [](FSimFaults&) {}, true, false, k_EResultOK, true },
		{ TEXT("handle 0"), [](FSimFaults& Faults) { Faults.FailCall(TEXT("ISteamMatchmaking::CreateLobby")); }, false, false, k_EResultNone, false },
		{ TEXT("I/O failure"), [](FSimFaults& Faults) { Faults.FailCall(TEXT("Steam.CallResult.513")); }, true, true, k_EResultNone, true },
		{ TEXT("EResult not OK"), [](FSimFaults& Faults) { Faults.ForceResult(TEXT("ISteamMatchmaking::CreateLobby"), k_EResultLimitExceeded); }, true, false, k_EResultLimitExceeded, false },
	};
	for (const FCreateOutcome& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A new world for each row, since a lobby or fault left over from the row before would
		// spoil the counts of 0 and 1.
		FSteamTestWorld World(1);
		Case.Inject(World.Faults());
		TSteamCallResultProbe<LobbyCreated_t> Created;
		SteamAPICall_t Handle = k_uAPICallInvalid;
		World.Run(0, [&]
			{
				Handle = SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 4);
				// An invalid handle has no answer to wait for, so the probe registers only for a
				// real one.
				if (Handle != k_uAPICallInvalid) { Created.Wait(Handle); }
			});
		World.Settle();
		EXPECT_EQ(Handle != k_uAPICallInvalid, Case.bHandle);
		EXPECT_EQ(Created.Deliveries, Case.bHandle ? 1 : 0);
		EXPECT_EQ(Created.bFailed, Case.bIOFailure);
		EXPECT_EQ(Created.Result.m_eResult, Case.Result);
		// Asks the network, not the client: in the I/O failure row the probe reports a failure,
		// yet one lobby exists and its creator has entered it.
		EXPECT_EQ(World.Network().GetLobbies().Num(), Case.bCreated ? 1 : 0);
		EXPECT_EQ(World.Recorder(0).Count(LobbyEnter_t::k_iCallback), Case.bCreated ? 1 : 0) << "only a created lobby is entered";
		World.Run(0, [&] { Created.Binding.Cancel(); });
	}
}

TEST(SteamFaults, ForcedEnterResponsesReachTheResultAndTheCallbacksAndJoinNothing)
{
	for (const EChatRoomEnterResponse Response : { k_EChatRoomEnterResponseDoesntExist, k_EChatRoomEnterResponseNotAllowed, k_EChatRoomEnterResponseFull,
			 k_EChatRoomEnterResponseError, k_EChatRoomEnterResponseBanned, k_EChatRoomEnterResponseLimited })
	{
		SCOPED_TRACE(int(Response));
		FSteamTestWorld World(2);
		const CSteamID Lobby = World.CreateLobby(0);

		// Set after the lobby exists and bound to process 1, the one that joins.
		World.Faults().ForceResult(TEXT("ISteamMatchmaking::JoinLobby"), int32(Response), 1, &World.Process(1));
		TSteamCallResultProbe<LobbyEnter_t> Entered;
		World.Run(1, [&] { Entered.Wait(SteamMatchmaking()->JoinLobby(Lobby)); });
		World.Settle();
		EXPECT_EQ(Entered.Result.m_EChatRoomEnterResponse, uint32(Response));
		// 504 arrives twice, as the call result and as a callback, and both must carry the forced
		// response. ASSERT, because the next check reads element 0.
		ASSERT_EQ(World.Recorder(1).All<LobbyEnter_t>().size(), 1u);
		EXPECT_EQ(World.Recorder(1).All<LobbyEnter_t>()[0].m_EChatRoomEnterResponse, uint32(Response));
		// Only the creator is a member, and no 506 told it of a joiner.
		EXPECT_EQ(World.Network().GetLobbyMembers(Lobby).Num(), 1);
		EXPECT_EQ(World.Recorder(0).Count(LobbyChatUpdate_t::k_iCallback), 0);
		World.Run(1, [&] { Entered.Binding.Cancel(); });
	}
}

TEST(SteamFaults, HeldCallbacksWaitForTheirReleaseAndDroppedOnesNeverCome)
{
	FSteamTestWorld World(2);
	const CSteamID Lobby = World.CreateLobby(0);
	World.Join(1, Lobby);
	World.Recorder(0).Clear();
	World.Recorder(1).Clear();

	// Held back for A only (by user): B gets its 505, A once released.
	World.Faults().Hold(TEXT("Steam.Callback.505"), &World.Process(0));
	World.Run(0, [&] { SteamMatchmaking()->SetLobbyData(Lobby, "k", "v"); });
	World.Sim.RunFor(5.0);
	EXPECT_EQ(World.Recorder(0).Count(LobbyDataUpdate_t::k_iCallback), 0);
	EXPECT_EQ(World.Recorder(1).Count(LobbyDataUpdate_t::k_iCallback), 1);
	World.Faults().Release(TEXT("Steam.Callback.505"), &World.Process(0));
	World.Settle();
	EXPECT_EQ(World.Recorder(0).Count(LobbyDataUpdate_t::k_iCallback), 1);

	// Dropped: lost for good, the next one comes.
	World.Faults().Drop(TEXT("Steam.Callback.505"), 1, &World.Process(1));
	// The two writes are settled apart. Writes of one step are merged into one 505, so a single
	// drop could otherwise swallow both.
	World.Run(1, [&] { SteamMatchmaking()->SetLobbyMemberData(Lobby, "a", "1"); });
	World.Settle();
	World.Run(1, [&] { SteamMatchmaking()->SetLobbyMemberData(Lobby, "a", "2"); });
	World.Settle();
	EXPECT_EQ(World.Recorder(1).Count(LobbyDataUpdate_t::k_iCallback), 2) << "one of three lost";
	// One released 505 for the lobby data and two for the member data, as the drop was bound to B.
	EXPECT_EQ(World.Recorder(0).Count(LobbyDataUpdate_t::k_iCallback), 3);

	// A result that never comes: held; once its registration is gone, a release loses it.
	World.Faults().Hold(TEXT("Steam.CallResult.510"));
	TSteamCallResultProbe<LobbyMatchList_t> Listed;
	World.Run(1, [&] { Listed.Wait(SteamMatchmaking()->RequestLobbyList()); });
	World.Sim.RunFor(30.0);
	EXPECT_EQ(Listed.Deliveries, 0);
	World.Run(1, [&] { Listed.Binding.Cancel(); });
	World.Faults().Release(TEXT("Steam.CallResult.510"));
	World.Settle();
	EXPECT_EQ(Listed.Deliveries, 0);
}

TEST(SteamFaults, LatencyDelaysByIdAndAResultWaitsForItsRegistration)
{
	FSteamTestWorld World(1);
	World.Network().SetCallbackLatency(LobbyCreated_t::k_iCallback, 2.0);
	TSteamCallResultProbe<LobbyCreated_t> Created;
	SteamAPICall_t Handle = k_uAPICallInvalid;
	World.Run(0, [&] { Handle = SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 4); });
	World.Sim.RunFor(1.0);
	EXPECT_EQ(World.Recorder(0).Count(LobbyEnter_t::k_iCallback), 1) << "504 has its own latency";
	// Four seconds have now passed in all, well beyond the two that 513 was delayed.
	World.Sim.RunFor(3.0);
	// Registered only now, long after the result fell due.
	World.Run(0, [&] { Created.Wait(Handle); });
	// Registering delivers nothing by itself, even for an overdue result; the probe hears of it
	// once time runs on.
	EXPECT_EQ(Created.Deliveries, 0);
	World.Settle();
	EXPECT_EQ(Created.Deliveries, 1);
	EXPECT_EQ(Created.Result.m_eResult, k_EResultOK);
}
