// A process's Steam client: library not loaded, Steam not running, logged off and on; context
// records per process and per start; Web API tickets and their check; crashes and clean quits.
#include "SteamClient.h"
#include "SteamTestUtil.h"

#include "SimSeams.h"
#include <gtest/gtest.h>

namespace
{
	// Turns the ticket bytes into the hex text that the ticket check takes. Just the first
	// m_cubTicket bytes of the fixed 2560-byte array count; a response without bytes gives an
	// empty string.
	FString ToHex(const GetTicketForWebApiResponse_t& Response, bool bUpper)
	{
		FString Hex;
		// The zero padding keeps two digits per byte: 0x0A becomes "0A" or "0a". Without it a
		// small byte would give one digit and shift every pair after it.
		for (int Index = 0; Index < Response.m_cubTicket; ++Index) { Hex += FString::Printf(bUpper ? TEXT("%02X") : TEXT("%02x"), Response.m_rgubTicket[Index]); }
		return Hex;
	}
}

// Walks through three states that a game must tell apart, one process each: library not loaded,
// library loaded without Steam, and Steam running but logged off. The setups are written before
// StartClient, because the start is what reads them here.
TEST(SteamClient, UnloadedNotRunningAndLoggedOffStayApart)
{
	FSteamTestWorld World(3, false);
	World.Process(0).SetLibraryLoaded(TEXT("steam_api64.dll"), false);
	FSteamClientSetup NotRunning;
	NotRunning.User = World.User(1);
	NotRunning.bSteamRunning = false;
	World.Network().SetUpClient(World.Process(1), NotRunning);
	FSteamClientSetup LoggedOff;
	LoggedOff.User = World.User(2);
	LoggedOff.bLoggedOn = false;
	World.Network().SetUpClient(World.Process(2), LoggedOff);

	// Not loaded: every call does nothing and is counted.
	World.Run(0, [&]
		{
			EXPECT_FALSE(SteamAPI_Init());
			EXPECT_EQ(SteamUser(), nullptr);
			EXPECT_EQ(SteamMatchmaking(), nullptr);
			SteamAPI_RunCallbacks();
		});
	// SteamAPI_Init, two accessors and SteamAPI_RunCallbacks make four. An accessor counts once,
	// although its initialiser would make further SDK calls.
	EXPECT_EQ(World.Network().GetCallsWhileUnloaded(World.Process(0)), 4) << "the test's own four calls";
	EXPECT_FALSE(World.Network().IsClientRunning(World.Process(0)));

	// Loaded, Steam not running: the calls reach the library, which has no client.
	EXPECT_FALSE(World.StartClient(1));
	World.Run(1, [&]
		{
			EXPECT_FALSE(SteamAPI_IsSteamRunning());
			EXPECT_EQ(SteamUser(), nullptr);
			// This accessor passes user 0 instead of asking for the client's user, so its null
			// comes from Steam not running and not from a missing user.
			EXPECT_EQ(SteamUtils(), nullptr);
		});
	// Null answers alone look the same as in process 0; the count of zero shows that these calls
	// did reach a loaded library.
	EXPECT_EQ(World.Network().GetCallsWhileUnloaded(World.Process(1)), 0);

	// Running, logged off: the user exists, nothing online works until it logs on.
	EXPECT_TRUE(World.StartClient(2));
	World.Run(2, [&]
		{
			ASSERT_NE(SteamUser(), nullptr);
			EXPECT_FALSE(SteamUser()->BLoggedOn());
			EXPECT_EQ(SteamUser()->GetSteamID(), World.User(2));
			// A refused request gives the invalid handle at once, so no call result will ever
			// follow for a caller to wait on.
			EXPECT_EQ(SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 4), k_uAPICallInvalid);
			EXPECT_EQ(SteamUser()->GetAuthTicketForWebApi("epiconlineservices"), k_HAuthTicketInvalid);
		});
	EXPECT_EQ(World.Network().GetPersonaState(World.User(2)), k_EPersonaStateOffline);
	World.Network().LogOn(World.Process(2));
	World.Run(2, [&]
		{
			EXPECT_TRUE(SteamUser()->BLoggedOn());
			EXPECT_NE(SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 4), k_uAPICallInvalid);
		});
	World.Settle();
	// CreateLobby only returned a handle; the lobby is looked for after Settle. Exactly one also
	// shows that the attempt made while logged off left nothing behind.
	EXPECT_EQ(World.Network().GetLobbies().Num(), 1);

	// Logging off takes the user out of its lobbies.
	World.Network().LogOff(World.Process(2));
	// The user was the lobby's one member, so the lobby goes with it. There is no Settle in
	// between: the log-off takes effect at once.
	EXPECT_EQ(World.Network().GetLobbies().Num(), 0);
	World.Run(2, [&] { EXPECT_FALSE(SteamUser()->BLoggedOn()); });
}

// Each accessor keeps one static record that all simulated processes share. The test moves between
// processes and restarts a client to show that the stamp, not the stored pointer, decides who gets
// which interface.
TEST(SteamClient, ContextRecordsAnswerForTheirOwnProcessAndNoticeARestart)
{
	FSteamTestWorld World(2);
	ISteamUser* UserOfA = World.Run(0, [] { return SteamUser(); });
	ISteamUser* UserOfB = World.Run(1, [] { return SteamUser(); });
	EXPECT_NE(UserOfA, UserOfB);
	// Process 1 used the record last, so it must be filled again for process 0 here; a record
	// trusted without its stamp would answer with the other user.
	World.Run(0, [&] { EXPECT_EQ(SteamUser()->GetSteamID(), World.User(0)); });
	World.Run(1, [&] { EXPECT_EQ(SteamUser()->GetSteamID(), World.User(1)); });

	World.Run(0, [&]
		{
			SteamAPI_Shutdown();
			EXPECT_EQ(SteamUser(), nullptr) << "the stopped client hands out nothing";
			EXPECT_TRUE(SteamAPI_Init());
			ASSERT_NE(SteamUser(), nullptr);
			EXPECT_EQ(SteamUser()->GetSteamID(), World.User(0));
		});
	// The version string selects the interface, so matchmaking alone goes missing, and only in
	// process 0: friends still answers there, and process 1 keeps its matchmaking.
	World.Network().SetInterfaceMissing(World.Process(0), TEXT(STEAMMATCHMAKING_INTERFACE_VERSION), true);
	World.Run(0, [&]
		{
			EXPECT_EQ(SteamMatchmaking(), nullptr);
			EXPECT_NE(SteamFriends(), nullptr);
			EXPECT_EQ(SteamInternal_FindOrCreateUserInterface(SteamAPI_GetHSteamUser(), "SteamMatchMaking000"), nullptr) << "an unknown version";
		});
	World.Run(1, [&] { EXPECT_NE(SteamMatchmaking(), nullptr); });
}

TEST(SteamClient, EveryCallSeesTheLibraryAsItIsNowInItsOwnProcess)
{
	FSteamTestWorld World(2);
	const CSteamID Lobby = World.CreateLobby(0);
	ASSERT_TRUE(Lobby.IsValid());
	// With both users inside, a working call counts 2 members, which can't be confused with the 0
	// of an unloaded library.
	ASSERT_EQ(World.Join(1, Lobby), uint32(k_EChatRoomEnterResponseSuccess));
	// Each step loads or unloads the library in some processes, then each process asks for its
	// matchmaking interface and calls it; an interface taken before the step is called as well.
	struct FStep
	{
		const char* What;
		bool bLoadedA;
		bool bLoadedB;
	};
	// The rows change one process while the other stays as it was, then both together, so a load
	// state leaking between processes would show in the row where it happens.
	const FStep Steps[] = {
		{"both loaded", true, true},
		{"A unloads", false, true},
		{"A stays unloaded", false, true},
		{"A loads again", true, true},
		{"B unloads", true, false},
		{"both unloaded", false, false},
		{"both load again", true, true},
	};
	// These two pointers are taken once and kept through all steps, to show that a held interface
	// follows the library's present state just as a fresh one does.
	ISteamMatchmaking* Taken[2] = {World.Run(0, [] { return SteamMatchmaking(); }), World.Run(1, [] { return SteamMatchmaking(); })};
	ASSERT_NE(Taken[0], nullptr);
	ASSERT_NE(Taken[1], nullptr);
	// The counts start from whatever the set-up left, so only the calls made below matter.
	int32 Unloaded[2] = {World.Network().GetCallsWhileUnloaded(World.Process(0)), World.Network().GetCallsWhileUnloaded(World.Process(1))};
	for (const FStep& Step : Steps)
	{
		const bool bLoaded[2] = {Step.bLoadedA, Step.bLoadedB};
		// Both processes get their new state before either makes a call; otherwise the first one
		// would be checked against the other's previous step.
		for (int32 Index = 0; Index < 2; ++Index)
		{
			World.Process(Index).SetLibraryLoaded(TEXT("steam_api64.dll"), bLoaded[Index]);
		}
		for (int32 Index = 0; Index < 2; ++Index)
		{
			World.Run(Index, [&]
				{
					EXPECT_EQ(Taken[Index]->GetNumLobbyMembers(Lobby), bLoaded[Index] ? 2 : 0) << Step.What << ", process " << Index;
					ISteamMatchmaking* Matchmaking = SteamMatchmaking();
					EXPECT_EQ(Matchmaking != nullptr, bLoaded[Index]) << Step.What << ", process " << Index;
					if (Matchmaking != nullptr)
					{
						EXPECT_EQ(Matchmaking->GetLobbyOwner(Lobby), World.User(0)) << Step.What << ", process " << Index;
					}
				});
			// Unloaded, the interface's call and the accessor are counted and do nothing.
			Unloaded[Index] += bLoaded[Index] ? 0 : 2;
			// The expected count is a running total. Process 0 is unloaded in three steps and ends
			// 6 above its start, process 1 in two steps and ends 4 above.
			EXPECT_EQ(World.Network().GetCallsWhileUnloaded(World.Process(Index)), Unloaded[Index]) << Step.What << ", process " << Index;
		}
	}
	// Unloaded in the middle of a call sequence: the next call already finds nothing.
	World.Run(0, [&]
		{
			ISteamMatchmaking* Matchmaking = SteamMatchmaking();
			ASSERT_NE(Matchmaking, nullptr);
			EXPECT_EQ(Matchmaking->GetNumLobbyMembers(Lobby), 2);
			World.Process(0).SetLibraryLoaded(TEXT("steam_api64.dll"), false);
			EXPECT_EQ(Matchmaking->GetNumLobbyMembers(Lobby), 0);
			EXPECT_EQ(SteamMatchmaking(), nullptr);
			World.Process(0).SetLibraryLoaded(TEXT("steam_api64.dll"), true);
			// The old pointer works again without a new SteamAPI_Init, and the lobby still has
			// both members: unloading neither stops the client nor leaves the lobby.
			EXPECT_EQ(Matchmaking->GetNumLobbyMembers(Lobby), 2);
		});
	EXPECT_EQ(World.Network().GetCallsWhileUnloaded(World.Process(0)), Unloaded[0] + 2);
}

// Follows a ticket from the request through callback 168 and the service's check to its end, by
// cancelling or by log-off.
TEST(SteamClient, AWebApiTicketPassesTheCheckWhileItLives)
{
	FSteamTestWorld World(2);
	HAuthTicket Handle = k_HAuthTicketInvalid;
	World.Run(0, [&] { Handle = SteamUser()->GetAuthTicketForWebApi("epiconlineservices"); });
	ASSERT_NE(Handle, k_HAuthTicketInvalid);
	EXPECT_EQ(World.Recorder(0).Count(GetTicketForWebApiResponse_t::k_iCallback), 0) << "the bytes come later";
	World.Settle();
	const auto Responses = World.Recorder(0).All<GetTicketForWebApiResponse_t>();
	ASSERT_EQ(Responses.size(), 1u);
	EXPECT_EQ(Responses[0].m_hAuthTicket, Handle);
	EXPECT_EQ(Responses[0].m_eResult, k_EResultOK);
	// An assertion, because ToHex reads as many bytes as this field says.
	ASSERT_EQ(Responses[0].m_cubTicket, FSteamNetwork::WebApiTicketBytes);

	const FString SteamId = FString::Printf(TEXT("%llu"), World.User(0).ConvertToUint64());
	for (const bool bUpper : { true, false })
	{
		const FSimSteamTicketCheck Check = FSimSeams::CheckSteamTicket(ToHex(Responses[0], bUpper), TEXT("epiconlineservices"));
		EXPECT_TRUE(Check.bValid) << *Check.Reason;
		EXPECT_EQ(Check.SteamId, SteamId);
	}
	EXPECT_TRUE(FSimSeams::CheckSteamTicket(ToHex(Responses[0], true), TEXT("epiconlineservices")).bValid) << "as often as asked";
	// The ticket is bound to the identity it was asked for, so the same bytes fail for another
	// service.
	EXPECT_FALSE(FSimSeams::CheckSteamTicket(ToHex(Responses[0], true), TEXT("another-service")).bValid);
	// Malformed text is refused, not misread: "zz01" has an even length but no hex digits at its
	// start, and "abc" has hex digits but only one and a half bytes.
	EXPECT_FALSE(FSimSeams::CheckSteamTicket(TEXT("zz01"), TEXT("epiconlineservices")).bValid);
	EXPECT_FALSE(FSimSeams::CheckSteamTicket(TEXT("abc"), TEXT("epiconlineservices")).bValid);
	EXPECT_FALSE(FSimSeams::CheckSteamTicket(FString(), TEXT("epiconlineservices")).bValid);

	// The foreign cancel has to come first: after the owner's own cancel the ticket would fail
	// anyway and this step would prove nothing.
	World.Run(1, [&] { SteamUser()->CancelAuthTicket(Handle); });
	EXPECT_TRUE(FSimSeams::CheckSteamTicket(ToHex(Responses[0], true), TEXT("epiconlineservices")).bValid) << "only its own user cancels it";
	World.Run(0, [&] { SteamUser()->CancelAuthTicket(Handle); });
	const FSimSteamTicketCheck Cancelled = FSimSeams::CheckSteamTicket(ToHex(Responses[0], true), TEXT("epiconlineservices"));
	EXPECT_FALSE(Cancelled.bValid);
	EXPECT_FALSE(Cancelled.Reason.IsEmpty());

	// A log-off ends the user's tickets.
	World.Run(1, [&] { SteamUser()->GetAuthTicketForWebApi("epiconlineservices"); });
	// Counted without a Settle, so a ticket is live from the request on, before its callback is
	// delivered.
	EXPECT_EQ(World.Network().GetNumLiveTickets(World.User(1)), 1);
	World.Network().LogOff(World.Process(1));
	EXPECT_EQ(World.Network().GetNumLiveTickets(World.User(1)), 0);
}

// Each row injects one fault and lists what the caller sees. A caller has to check the returned
// handle, the result, the byte count and the handle in the response, since each can be wrong while
// the others look right.
TEST(SteamClient, TicketFaultsShowInTheHandleOrTheResponse)
{
	struct FCase
	{
		const TCHAR* Name;
		TFunction<void(FSimFaults&)> Inject;
		bool bHandle;
		int32 Responses;
		EResult Result;
		bool bBytes;
		// False for the stale row: the response says OK and has bytes, but names another handle
		// than the call returned.
		bool bSameHandle;
	};
	const FCase Cases[] = {
		{ TEXT("refused"), [](FSimFaults& Faults) { Faults.FailCall(TEXT("ISteamUser::GetAuthTicketForWebApi")); }, false, 0, k_EResultNone, false, false },
		{ TEXT("failed"), [](FSimFaults& Faults) { Faults.ForceResult(TEXT("ISteamUser::GetAuthTicketForWebApi"), k_EResultFail); }, true, 1, k_EResultFail, false, true },
		{ TEXT("empty"), [](FSimFaults& Faults) { Faults.FailCall(TEXT("Steam.Ticket.Empty")); }, true, 1, k_EResultOK, false, true },
		{ TEXT("stale handle"), [](FSimFaults& Faults) { Faults.FailCall(TEXT("Steam.Ticket.Stale")); }, true, 1, k_EResultOK, true, false },
		{ TEXT("never"), [](FSimFaults& Faults) { Faults.Hold(TEXT("Steam.Callback.168")); }, true, 0, k_EResultNone, false, false },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A new world per row keeps one fault from reaching the next. The fault goes in before the
		// request, as the refused row fails inside the call itself.
		FSteamTestWorld World(1);
		Case.Inject(World.Faults());
		const HAuthTicket Handle = World.Run(0, [] { return SteamUser()->GetAuthTicketForWebApi("epiconlineservices"); });
		World.Sim.RunFor(5.0);
		EXPECT_EQ(Handle != k_HAuthTicketInvalid, Case.bHandle);
		const auto Responses = World.Recorder(0).All<GetTicketForWebApiResponse_t>();
		ASSERT_EQ(int32(Responses.size()), Case.Responses);
		// The refused and never rows end here; the remaining columns describe a response they
		// don't get.
		if (Responses.empty()) { continue; }
		EXPECT_EQ(Responses[0].m_eResult, Case.Result);
		EXPECT_EQ(Responses[0].m_cubTicket > 0, Case.bBytes);
		EXPECT_EQ(Responses[0].m_hAuthTicket == Handle, Case.bSameHandle);
		// Only a ticket with bytes stays live: the failed and empty rows leave none, while the
		// stale one leaves 1 because only its reported handle is off.
		EXPECT_EQ(World.Network().GetNumLiveTickets(World.User(0)), Case.bBytes ? 1 : 0);
	}
}

TEST(SteamClient, ACrashedMemberStaysUntilTheTimeOutAQuittingOneLeavesAtOnce)
{
	FSteamTestWorld World(4);
	World.Network().SetCrashTimeout(10.0);
	const CSteamID Lobby = World.CreateLobby(0, k_ELobbyTypePublic);
	for (int32 Joiner : { 1, 2, 3 }) { World.Join(Joiner, Lobby); }
	ASSERT_EQ(World.Network().GetLobbyMembers(Lobby).Num(), 4);
	// Drops the callbacks from the joins, so that the two departures below are the only member
	// changes recorded.
	World.Recorder(3).Clear();

	World.Process(2).Quit();
	EXPECT_EQ(World.Network().GetLobbyMembers(Lobby).Num(), 3) << "a clean quit leaves at once";
	World.Process(0).Crash();
	// The crashed game pumps no more: what the lobby sends it meanwhile goes nowhere, not into a queue.
	FSteamClient* Crashed = World.Process(0).GetContext().FindState<FSteamClient>();
	ASSERT_NE(Crashed, nullptr);
	const int32 QueuedAtCrash = Crashed->NumQueued();
	// Three raw writes, for lobby data, member data and chat, would each queue something for a
	// member that still pumps.
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("while_crashed"), TEXT("1"));
	World.Network().WriteMemberDataRaw(Lobby, World.User(1), TEXT("while_crashed"), TEXT("1"));
	World.Network().SendChatRaw(Lobby, World.User(1), TArray<uint8>{ 'h', 'i' });
	World.Sim.RunFor(9.5);
	EXPECT_EQ(Crashed->NumQueued(), QueuedAtCrash);
	EXPECT_EQ(World.Recorder(3).All<LobbyChatMsg_t>().size(), 1u) << "the members still running get the chat";
	EXPECT_EQ(World.Network().GetLobbyMembers(Lobby).Num(), 3) << "a crashed owner stays until the time-out";
	EXPECT_EQ(World.Network().GetLobbyOwner(Lobby), World.User(0));
	// The crash is now 10.5 simulated seconds old, past the 10-second limit; at 9.5 the member was
	// still counted.
	World.Sim.RunFor(1.0);
	ASSERT_EQ(World.Network().GetLobbyMembers(Lobby).Num(), 2);
	EXPECT_EQ(World.Network().GetLobbyOwner(Lobby), World.User(1)) << "the longest-standing member";

	const auto Changes = World.Recorder(3).All<LobbyChatUpdate_t>();
	ASSERT_EQ(Changes.size(), 2u);
	EXPECT_EQ(Changes[0].m_ulSteamIDUserChanged, World.User(2).ConvertToUint64());
	EXPECT_EQ(Changes[0].m_rgfChatMemberStateChange, uint32(k_EChatMemberStateChangeLeft));
	EXPECT_EQ(Changes[1].m_ulSteamIDUserChanged, World.User(0).ConvertToUint64());
	EXPECT_EQ(Changes[1].m_rgfChatMemberStateChange, uint32(k_EChatMemberStateChangeDisconnected));

	// Steam dropping a member: 512 to it, 506 kicked to the others.
	World.Network().DropMember(Lobby, World.User(3));
	World.Settle();
	ASSERT_EQ(World.Recorder(3).All<LobbyKicked_t>().size(), 1u);
	// This recorder was never cleared and still holds earlier changes, so only the last entry is
	// the kick.
	EXPECT_EQ(World.Recorder(1).All<LobbyChatUpdate_t>().back().m_rgfChatMemberStateChange, uint32(k_EChatMemberStateChangeKicked));
}

// Plays the same scenario in two fresh worlds and compares one member's ticket bytes and the
// callback ids recorded by the other.
TEST(SteamClient, TheSameSeedGivesTheSameTicketsAndDeliveries)
{
	auto Run = []
	{
		FSteamTestWorld World(2);
		const CSteamID Lobby = World.CreateLobby(0);
		World.Join(1, Lobby);
		World.Run(1, [] { SteamUser()->GetAuthTicketForWebApi("epiconlineservices"); });
		World.Settle();
		const auto Tickets = World.Recorder(1).All<GetTicketForWebApiResponse_t>();
		std::vector<uint8> Bytes;
		if (!Tickets.empty()) { Bytes.assign(Tickets[0].m_rgubTicket, Tickets[0].m_rgubTicket + Tickets[0].m_cubTicket); }
		return std::make_pair(Bytes, World.Recorder(0).Ids());
	};
	const auto First = Run();
	const auto Second = Run();
	// Without this size check, two runs that both got no ticket would compare equal and pass.
	ASSERT_EQ(First.first.size(), size_t(FSteamNetwork::WebApiTicketBytes));
	EXPECT_EQ(First, Second);
}
