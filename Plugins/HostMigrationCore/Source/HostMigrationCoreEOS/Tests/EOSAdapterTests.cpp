// The EOS adapter over the simulated EOS service: lobby detection and its regressions, the hm_
// member attributes as the other members read them, owner promotion, the rejoin schedule, and what
// forged member attributes cannot make the others do; plus the address helpers.
#include "HostMigrationAdapter_EOS.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "EOSAdapterWorld.h"
#include "EOSSimService.h"
#include "EOSSimTestUtil.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "OnlineSessionSettings.h"
#include "OnlineSubsystem.h"
#include "HostMigrationSubsystem.h"
#include "SimFaults.h"
#include "Logging/LogCapture.h"
#include <gtest/gtest.h>
#include <limits>

namespace
{
	// Only the net id is set and the other fields keep their defaults, so the adapter calls that
	// take this have nothing else to find the member by.
	FHostMigrationCandidate Candidate(const FUniqueNetIdRepl& NetId)
	{
		FHostMigrationCandidate Result;
		Result.NetId = NetId;
		return Result;
	}

	// The read runs inside the reader's own process, so it shows what that member sees of the
	// others. The bool result of GetAnnouncedHosts is dropped: an empty array stands for "no
	// announcement accepted" only where the test shows by other checks that the reader is in the
	// lobby.
	TArray<FHostMigrationAnnouncement> Announcements(FEOSAdapterWorld& World, int32 Reader)
	{
		return World.Run(Reader, []
			{
				TArray<FHostMigrationAnnouncement> Hosts;
				FEOSAdapterWorld::Adapter()->GetAnnouncedHosts(Hosts);
				return Hosts;
			});
	}

	// GetLobbyId returns a reference, but the lambda's deduced return type is a plain FString, so
	// the id is copied while the process's step still runs.
	FString LobbyOf(FEOSAdapterWorld& World, int32 Index)
	{
		return World.Run(Index, [] { return FEOSAdapterWorld::Adapter()->GetLobbyId(); });
	}

	/** A member update from Writer: a notification of that lobby for every member. */
	void MemberUpdate(FEOSAdapterWorld& World, int32 Writer, const FString& Lobby)
	{
		// The counter is static and keeps rising across tests, so no two updates carry the same
		// value. Its key has no hm_ prefix, so the update leaves the adapter's own attributes
		// alone.
		static int32 Counter = 0;
		World.WriteMemberAttributes(Writer, Lobby, { { TEXT("counter"), FString::Printf(TEXT("%d"), ++Counter) } });
		// The write has to travel to the other members before a test may look at its effect.
		World.Sim.RunFor(0.5);
	}

	/** Count players in one lobby created by the first; each hears of it from the joins. */
	FString MakeLobby(FEOSAdapterWorld& World, int32 Count)
	{
		// Player 0 creates the lobby and so owns it, which the promotion tests rely on. The joins
		// use EXPECT because gtest's ASSERT macros need a function that returns void; a failed
		// join is reported but the test goes on.
		const FString Lobby = World.CreateLobby(0);
		for (int32 Index = 1; Index < Count; ++Index) { EXPECT_EQ(World.Join(Index, Lobby), EOS_Success); }
		return Lobby;
	}
}

TEST(EOSAdapterAddresses, BracketsRewritesAndOwnForms)
{
	EXPECT_EQ(UHostMigrationAdapter_EOS::BracketAddress(TEXT("")), FString());
	EXPECT_EQ(UHostMigrationAdapter_EOS::BracketAddress(TEXT("EOS:abc")), FString(TEXT("[EOS:abc]")));
	EXPECT_EQ(UHostMigrationAdapter_EOS::BracketAddress(TEXT("[EOS:abc]")), FString(TEXT("[EOS:abc]")));

	// WithId is the expected address once the product user id becomes "bbb", WithSocket once the
	// socket name becomes "GameSession". An empty string means that the helper must refuse the
	// address.
	struct FCase { const TCHAR* Address; const TCHAR* WithId; const TCHAR* WithSocket; };
	// Both helpers replace one part and keep the rest: in "[EOS:aaa:Game:7]" the brackets and the
	// trailing ":7" survive, and a lower-case "eos" stays lower-case. Without a socket name, as in
	// "[EOS:aaa]" or "[EOS:aaa:]", there is no full id and socket pair, so even the id is not
	// replaced.
	const FCase Cases[] = {
		{ TEXT("[EOS:aaa:Game:7]"), TEXT("[EOS:bbb:Game:7]"), TEXT("[EOS:aaa:GameSession:7]") },
		{ TEXT("[eos:aaa:Game]"), TEXT("[eos:bbb:Game]"), TEXT("[eos:aaa:GameSession]") },
		{ TEXT("EOS:aaa:Game"), TEXT("EOS:bbb:Game"), TEXT("EOS:aaa:GameSession") },
		{ TEXT("[EOS:aaa]"), TEXT(""), TEXT("") },
		{ TEXT("[EOS:aaa:]"), TEXT(""), TEXT("") },
		{ TEXT("10.0.0.2:7777"), TEXT(""), TEXT("") },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UHostMigrationAdapter_EOS::ReplaceAddressProductUserId(Case.Address, TEXT("bbb")), FString(Case.WithId)) << Case.Address;
		EXPECT_EQ(UHostMigrationAdapter_EOS::ReplaceAddressSocketName(Case.Address, TEXT("GameSession")), FString(Case.WithSocket)) << Case.Address;
	}

	struct FOwn { const TCHAR* Address; bool bOwn; };
	// The match ignores case but needs the whole id: "aaab" begins with "aaa" and still fails. The
	// brackets must enclose the entire address, so text after the closing one or a second
	// bracketed part makes it foreign, and so does a missing pair.
	const FOwn Own[] = {
		{ TEXT("[EOS:aaa]"), true },
		{ TEXT("[eos:AAA:Game:7]"), true },
		{ TEXT("[EOS:aaab]"), false },
		{ TEXT("[EOS:bbb]"), false },
		{ TEXT("[EOS:aaa]x"), false },
		{ TEXT("[EOS:aaa:x][EOS:bbb]"), false },
		{ TEXT("EOS:aaa"), false },
		{ TEXT("[10.0.0.2:7777]"), false },
	};
	for (const FOwn& Case : Own)
	{
		EXPECT_EQ(UHostMigrationAdapter_EOS::IsMembersAddress(Case.Address, TEXT("aaa")), Case.bOwn) << Case.Address;
	}
}

TEST(EOSAdapter, DetectsTheLobbyAndCarriesAnnouncementHeartbeatAndLoading)
{
	FEOSAdapterWorld World(2, /*bListen*/ false);
	EXPECT_EQ(World.CountLog(0, TEXT("EOS adapter: listening for lobby updates")), 1);
	const FString Lobby = MakeLobby(World, 2);
	EXPECT_EQ(LobbyOf(World, 0), Lobby);
	EXPECT_EQ(LobbyOf(World, 1), Lobby);
	EXPECT_EQ(World.Run(0, [&] { return FEOSAdapterWorld::Adapter()->GetMemberPresence(World.NetId(1)); }), EHostMigrationPresence::Present);

	// Epoch 2 is the one being loaded. The checks below ask for 2 and for 3, since a candidate
	// loading one epoch must not hold up the wait for another.
	World.Run(1, [] { FEOSAdapterWorld::Adapter()->PublishHostLoading(2); });
	World.Sim.RunFor(0.5);
	// Player 0 asks about player 1, so the answer has to come through the lobby's attributes and
	// not from the state of the adapter that published it.
	const auto IsLoading = [&](int32 Epoch) { return World.Run(0, [&] { return FEOSAdapterWorld::Adapter()->IsCandidateLoading(Candidate(World.NetId(1)), Epoch); }); };
	EXPECT_TRUE(IsLoading(2));
	EXPECT_FALSE(IsLoading(3));
	// The arguments are epoch 2 with 3 players, then beat 4. Announcing readiness also has to end
	// the loading state published above.
	World.Run(1, [] { FEOSAdapterWorld::Adapter()->PublishHostReady(2, 3); FEOSAdapterWorld::Adapter()->PublishHeartbeat(4); });
	World.Sim.RunFor(0.5);
	EXPECT_FALSE(IsLoading(1)) << "\"0\" after ready never counts as loading";
	const TArray<FHostMigrationAnnouncement> Hosts = Announcements(World, 0);
	ASSERT_EQ(Hosts.Num(), 1);
	// The key is the net id rather than the product user id, because successor lists name players
	// by net id and the two must compare equal.
	EXPECT_EQ(Hosts[0].HostKey, World.NetId(1).ToString());
	EXPECT_EQ(Hosts[0].Address, FString::Printf(TEXT("[EOS:%s]"), *World.User(1)));
	EXPECT_EQ(Hosts[0].Epoch, 2);
	int32 Beat = 0;
	EXPECT_TRUE(World.Run(0, [&] { return FEOSAdapterWorld::Adapter()->GetHeartbeat(World.NetId(1), Beat); }));
	EXPECT_EQ(Beat, 4);

	TArray<FString> Direct = World.Run(0, [&] { TArray<FString> Out; FEOSAdapterWorld::Adapter()->GetDirectConnectAddresses(Candidate(World.NetId(1)), Out); return Out; });
	// The list may hold further addresses; what counts is that the member's plain EOS address is
	// tried first.
	ASSERT_FALSE(Direct.IsEmpty());
	EXPECT_EQ(Direct[0], FString::Printf(TEXT("[EOS:%s]"), *World.User(1)));

	World.Run(1, [] { FEOSAdapterWorld::Adapter()->ClearHostReady(); });
	World.Sim.RunFor(0.5);
	EXPECT_TRUE(Announcements(World, 0).IsEmpty());
	// Clearing the announcement takes the heartbeat down with it, so a member that no longer hosts
	// cannot look like a running host.
	EXPECT_FALSE(World.Run(0, [&] { return FEOSAdapterWorld::Adapter()->GetHeartbeat(World.NetId(1), Beat); }));
}

TEST(EOSAdapter, AnOwnerOutsideAMatchPromotesNoAnnouncer)
{
	FEOSAdapterWorld World(3, /*bListen*/ false);
	const FString Lobby = MakeLobby(World, 3);
	World.Run(1, [] { FEOSAdapterWorld::Adapter()->PublishHostReady(2, 3); });
	World.Run(2, [] { FEOSAdapterWorld::Adapter()->PublishHostReady(1, 4); });
	// Six seconds is longer than the five-second pause between promotions, so an owner that was
	// going to promote someone would have done it by now.
	World.Sim.RunFor(6.0);
	// The owner does read both announcements, which shows that the missing promotion below is a
	// decision and not a failure to see them.
	EXPECT_EQ(Announcements(World, 0).Num(), 2);
	EXPECT_EQ(FEOSSimService::Get().GetLobbyOwner(Lobby), World.User(0));
	EXPECT_EQ(World.CountLog(0, TEXT("EOS adapter: handing lobby ownership")), 0);
}

TEST(EOSAdapter, ForgedMemberAttributesNeitherPoseNorRedirectAndTheHonestAnnouncementWorks)
{
	FEOSAdapterWorld World(3, /*bListen*/ false);
	const FString Lobby = MakeLobby(World, 3);
	const FString B = World.User(1), C = World.User(2);
	const FString Own = FString::Printf(TEXT("[EOS:%s]"), *C);

	// C names B as the announcer: the announcement stays C's.
	World.WriteMemberAttributes(2, Lobby, { { TEXT("hm_addr"), Own }, { TEXT("hm_epoch"), TEXT("2147483647") }, { TEXT("hm_id"), World.NetId(1).ToString() } });
	TArray<FHostMigrationAnnouncement> Hosts = Announcements(World, 0);
	ASSERT_EQ(Hosts.Num(), 1);
	// B's net id in "hm_id" is not accepted for C's entry, so the key falls back to the product
	// user id of the member that wrote it. The honest announcement at the end of the test gets its
	// net id as key.
	EXPECT_EQ(Hosts[0].HostKey, C);
	// The largest epoch is read unchanged: it neither overflows nor gets the announcement refused.
	EXPECT_EQ(Hosts[0].Epoch, std::numeric_limits<int32>::max());
	World.Sim.RunFor(3.0);
	EXPECT_EQ(FEOSSimService::Get().GetLobbyOwner(Lobby), World.User(0)) << "an announcement alone promotes no one";

	// Addresses that are not C's own: no announcement, one warning per value.
	const FString Forged[] = { FString::Printf(TEXT("[EOS:%s]"), *B), FString::Printf(TEXT("[EOS:%s:x?listen]"), *C), TEXT("10.0.0.9:7777") };
	// The three values are another member's id, the member's own id with a URL option smuggled
	// into the socket name, and an address that is not EOS at all.
	for (const FString& Address : Forged)
	{
		World.WriteMemberAttributes(2, Lobby, { { TEXT("hm_addr"), Address } });
		EXPECT_TRUE(Announcements(World, 1).IsEmpty()) << Address.ToStdString();
		// The second read of the same value must add no warning. Three values read twice each
		// therefore give three log lines, not six.
		Announcements(World, 1);
	}
	EXPECT_EQ(World.CountLog(1, TEXT("EOS adapter: ignoring the host announcement of member ") + C), 3);

	// Its honest announcement through the adapter still counts.
	World.Run(2, [] { FEOSAdapterWorld::Adapter()->PublishHostReady(3, 2); });
	World.Sim.RunFor(0.5);
	Hosts = Announcements(World, 1);
	ASSERT_EQ(Hosts.Num(), 1);
	EXPECT_EQ(Hosts[0].HostKey, World.NetId(2).ToString());
	EXPECT_EQ(Hosts[0].Address, Own);
}

TEST(EOSAdapter, RejoinsADroppedLobbyDuringTheMatchAndRepublishes)
{
	FEOSAdapterWorld World(2);
	// Player 1 creates the lobby, so player 0 is the match's host but an ordinary member, and the
	// lobby and its owner remain when player 0 drops out.
	const FString Lobby = World.CreateLobby(1);
	ASSERT_EQ(World.Join(0, Lobby), EOS_Success);
	ASSERT_EQ(LobbyOf(World, 0), Lobby);
	// A dropped lobby is joined again only during a match or a migration, so the rest of the test
	// would mean nothing without this.
	ASSERT_TRUE(World.Run(0, [] { return FEOSAdapterWorld::Subsystem()->IsInNetworkedMatch(); }));
	// Its connection to the lobby drops while the match runs.
	FEOSSimService::Get().DisconnectMember(Lobby, World.User(0));
	// One second gives the membership tick time to notice the drop.
	World.Sim.RunFor(1.0);
	EXPECT_EQ(World.CountLog(0, TEXT("EOS adapter: left lobby ") + Lobby), 1);
	const FString Rejoin = FString::Printf(TEXT("EOS adapter: not in lobby %s during the match; joining it again"), *Lobby);
	World.Sim.RunFor(3.0);
	EXPECT_EQ(World.CountLog(0, Rejoin), 0) << "not before 5 s";
	// The earlier steps end 4 s after the drop, before the 5 s wait is over. This one ends at 6.5
	// s, which leaves room for the 1 s tick that sends the request.
	World.Sim.RunFor(2.5);
	EXPECT_EQ(World.CountLog(0, Rejoin), 1);
	World.Sim.RunFor(1.0);
	EXPECT_EQ(World.CountLog(0, TEXT("EOS adapter: joined lobby ") + Lobby + TEXT(" again")), 1);
	EXPECT_EQ(LobbyOf(World, 0), Lobby);
	// Its attributes went with the dropped membership; the host announces itself again.
	World.Sim.RunFor(0.5);
	const TArray<FHostMigrationAnnouncement> Hosts = Announcements(World, 1);
	ASSERT_EQ(Hosts.Num(), 1);
	// Nothing in the test publishes for player 0, so this announcement can only come from the
	// running host itself after the rejoin.
	EXPECT_EQ(Hosts[0].HostKey, World.NetId(0).ToString());
}

TEST(EOSAdapter, DuringAMigrationADroppedLobbyIsJoinedAgainAtOnceAndThenEveryThreeSeconds)
{
	// A hosts B and C; B loads the new epoch's map slowly, so C waits for it while out of the lobby.
	FEOSAdapterWorld World(3);
	const FString Lobby = World.CreateLobby(0);
	ASSERT_EQ(World.Join(1, Lobby), EOS_Success);
	ASSERT_EQ(World.Join(2, Lobby), EOS_Success);
	// The match runs over the IP driver, so the clients travel to the host's network address; the
	// lobby only carries the attributes.
	const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Process(0).GetHostAddress(), FURL::DefaultPort);
	for (const int32 Client : { 1, 2 })
	{
		World.Run(Client, [&] { GEngine->SetClientTravel(FEOSAdapterWorld::Subsystem()->GetGameInstance()->GetWorld(), *HostUrl, TRAVEL_Absolute); });
	}
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		// Both clients must be listed as successors, and player 2 must have applied a host update,
		// before the host may crash. Otherwise the order of succession read below could be missing
		// or still change.
		return World.Run(2, [] { return FEOSAdapterWorld::Subsystem()->GetMigrationInfo().Successors.Num() == 2 && FEOSAdapterWorld::Subsystem()->GetAppliedSequence() >= 0; });
	}, 20.0));
	const FString First = World.Run(2, [] { return FEOSAdapterWorld::Subsystem()->GetMigrationInfo().Successors[0].NetId.ToString(); });
	// Either client may come first in the list, so the roles are read from it. The other one is 3
	// minus the successor: 1 gives 2, and 2 gives 1.
	const int32 Successor = First == World.NetId(1).ToString() ? 1 : 2;
	const int32 Waiter = 3 - Successor;
	// The delay has to be in place before the crash, and long enough that the successor is still
	// loading when the last check of the test runs.
	World.Sim.SetMapLoadDelay(World.Process(Successor), 40.0);
	World.Sim.CrashProcess(World.Process(0));
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(Waiter, [] { return FEOSAdapterWorld::Subsystem()->GetState(); }) == EHostMigrationState::WaitingForHost; }, 75.0));

	// Three joins of the waiting process alone are refused, so the spacing of repeated requests
	// can be seen. The fault is set before the disconnect because the first request goes out
	// almost at once.
	World.Sim.GetFaults().ForceResult(TEXT("EOS_Lobby_JoinLobbyById"), EOS_NotFound, 3, &World.Process(Waiter));
	FEOSSimService::Get().DisconnectMember(Lobby, World.User(Waiter));
	const FString Rejoin = FString::Printf(TEXT("EOS adapter: not in lobby %s during a migration; joining it again"), *Lobby);
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(Waiter, Rejoin) == 1; }, 1.5)) << "the first request goes out on the tick that notices";
	const double FirstRequest = World.Sim.Now();
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(Waiter, Rejoin) == 2; }, 5.0));
	// The pause is at least 3 s; the upper bound of 4.5 s allows for the tick on which the next
	// request is sent.
	EXPECT_GE(World.Sim.Now() - FirstRequest, 3.0);
	EXPECT_LE(World.Sim.Now() - FirstRequest, 4.5);
	// Requests one to three are refused and the fourth succeeds. With 3 to 4.5 s between them it
	// comes at most about 9 s after the second, well inside this limit.
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(Waiter, TEXT("EOS adapter: joined lobby ") + Lobby + TEXT(" again")) == 1; }, 15.0));
	EXPECT_EQ(LobbyOf(World, Waiter), Lobby);
	EXPECT_EQ(World.Run(Waiter, [] { return FEOSAdapterWorld::Subsystem()->GetState(); }), EHostMigrationState::WaitingForHost) << "it still waits for the loading successor";
}

TEST(EOSAdapter, AFailedRejoinWarnsOfJoinByIdAndRetriesTenSecondsApart)
{
	FEOSAdapterWorld World(2);
	const FString Lobby = World.CreateLobby(1);
	ASSERT_EQ(World.Join(0, Lobby), EOS_Success);
	// Five refusals are more than the two attempts made here, so no join can succeed and end the
	// retries.
	World.Sim.GetFaults().ForceResult(TEXT("EOS_Lobby_JoinLobbyById"), EOS_NotFound, 5);
	FEOSSimService::Get().DisconnectMember(Lobby, World.User(0));
	// The first attempt goes out on the first 1 s tick at least 5 s after the drop; its answer follows.
	World.Sim.RunFor(6.5);
	// The text stops after the lobby id, so it matches the request line whatever reason follows
	// it.
	const FString Rejoin = TEXT("EOS adapter: not in lobby ") + Lobby;
	EXPECT_EQ(World.CountLog(0, Rejoin), 1);
	EXPECT_EQ(World.CountLog(0, TEXT("The lobby needs Allow Join By Id")), 1);
	World.Sim.RunFor(8.0);
	EXPECT_EQ(World.CountLog(0, Rejoin), 1);
	// The first request went out between 5 and 6.5 s after the drop, so the second is due from 15
	// s on. The check at 14.5 s must still find one request, and the one at 17.5 s must find two.
	World.Sim.RunFor(3.0);
	EXPECT_EQ(World.CountLog(0, Rejoin), 2);
}

TEST(EOSAdapter, NoRejoinAfterAKickWhetherTheKickOrTheMembershipTickComesFirst)
{
	// The orders differ in what the kicked player's adapter learns first: the kick, its missing
	// membership, or its missing membership followed by a rejoin already on its way.
	enum class EOrder : uint8 { KickFirst, TickFirst, TickAndRejoinFirst };
	for (const EOrder Order : { EOrder::KickFirst, EOrder::TickFirst, EOrder::TickAndRejoinFirst })
	{
		SCOPED_TRACE((int32)Order);
		// With a voice room the kicked player's copy of the lobby moves with the room's
		// disconnection, so the membership tick can see it gone before the kick is heard.
		const bool bTickFirst = Order != EOrder::KickFirst;
		FEOSAdapterWorld World(2, /*bListen*/ true, /*bRTC*/ bTickFirst);
		const FString Lobby = World.CreateLobby(1, /*bJoinById*/ true, /*bRTCRoom*/ bTickFirst);
		// B announces a newer epoch than A's match, so B stays the owner.
		World.Run(1, [&] { FEOSAdapterWorld::Adapter()->SetLobbyId(Lobby); FEOSAdapterWorld::Adapter()->PublishHostReady(5, 1); });
		ASSERT_EQ(World.Join(0, Lobby), EOS_Success);
		const FString MemberStatus = TEXT("EOS_Lobby_AddNotifyLobbyMemberStatusReceived");
		const FString Rejoined = TEXT("EOS_Lobby_JoinLobbyById");
		// Holding the status notification keeps the kick unheard in player 0's process, so the
		// adapter must first take the loss for a dropped connection.
		if (bTickFirst) { World.Sim.GetFaults().Hold(MemberStatus, &World.Process(0)); }
		// The answer to the rejoin is held too, so that the kick can be heard while the request is
		// still pending.
		if (Order == EOrder::TickAndRejoinFirst) { World.Sim.GetFaults().Hold(Rejoined, &World.Process(0)); }
		ASSERT_EQ(World.Kick(1, Lobby, 0), EOS_Success);
		if (bTickFirst)
		{
			ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(0, TEXT("EOS adapter: left lobby ") + Lobby) == 1; }, 2.0)) << "the tick saw the player gone";
		}
		if (Order == EOrder::TickAndRejoinFirst)
		{
			// The rejoin goes out, and comes through only after the kick is heard.
			ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(0, TEXT("EOS adapter: not in lobby ") + Lobby) == 1; }, 7.0));
			World.Sim.RunFor(0.5);
		}
		// The kick is released first and the join's answer half a second later. Reversed, the
		// adapter would simply be back in the lobby before it heard of the kick.
		if (bTickFirst) { World.Sim.GetFaults().Release(MemberStatus, &World.Process(0)); }
		World.Sim.RunFor(0.5);
		if (Order == EOrder::TickAndRejoinFirst) { World.Sim.GetFaults().Release(Rejoined, &World.Process(0)); }
		// Thirty seconds covers the 5 s wait before a first rejoin and the 10 s between retries,
		// so a rejoin still scheduled would show up in the log.
		World.Sim.RunFor(30.0);
		EXPECT_EQ(World.CountLog(0, TEXT("not joining it again")), 1);
		// Only in the third order was a request sent before the kick was known, and that one must
		// not be followed by another.
		EXPECT_EQ(World.CountLog(0, TEXT("EOS adapter: not in lobby")), Order == EOrder::TickAndRejoinFirst ? 1 : 0);
		// In the third order the join comes through after the kick, so the player's absence here
		// shows that the adapter left the lobby again.
		EXPECT_FALSE(FEOSSimService::Get().GetLobbyMembers(Lobby).Contains(World.User(0)));
		EXPECT_EQ(LobbyOf(World, 0), FString());
	}
}

TEST(EOSAdapter, ASecondLobbyDoesNotFlipTheCurrentOne)
{
	FEOSAdapterWorld World(2, /*bListen*/ false);
	const FString First = MakeLobby(World, 2);
	const FString Second = World.CreateLobby(1);
	// Player 0 is now a member of both lobbies and receives the notifications of each.
	ASSERT_EQ(World.Join(0, Second), EOS_Success);
	World.Sim.RunFor(2.0);
	// The updates arrive from the second lobby and then from the first. If the adapter followed
	// the latest notification, it would switch over and back, and each switch would leave a match.
	MemberUpdate(World, 1, Second);
	MemberUpdate(World, 1, First);
	World.Sim.RunFor(2.0);
	EXPECT_EQ(LobbyOf(World, 0), First);
	EXPECT_EQ(World.CountLog(0, TEXT("leaving the match of lobby")), 0);
	// Once it leaves the first, the second is taken up (and the first's match is left).
	ASSERT_EQ(World.Leave(0, First), EOS_Success);
	// Leaving the first lobby frees the place, and this update is what lets the adapter hear of
	// the second one.
	MemberUpdate(World, 1, Second);
	World.Sim.RunFor(2.0);
	EXPECT_EQ(LobbyOf(World, 0), Second);
	EXPECT_EQ(World.CountLog(0, FString::Printf(TEXT("EOS adapter: entered lobby %s, leaving the match of lobby %s"), *Second, *First)), 1);
}

TEST(EOSAdapter, MovingToAnotherLobbyWhileHostingHandsTheMatchOver)
{
	FEOSAdapterWorld World(3);
	const FString First = MakeLobby(World, 2);
	const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Process(0).GetHostAddress(), FURL::DefaultPort);
	World.Run(1, [&] { GEngine->SetClientTravel(FEOSAdapterWorld::Subsystem()->GetGameInstance()->GetWorld(), *HostUrl, TRAVEL_Absolute); });
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		// A handover needs someone to hand the match to, so the host must see the client as a
		// remote player before it changes lobbies.
		return World.Run(0, [] { return UHostMigrationSubsystem::CountRemotePlayers(FEOSAdapterWorld::Subsystem()->GetGameInstance()->GetWorld()) == 1; });
	}, 15.0));
	World.Sim.RunFor(1.0);

	// The host leaves its lobby for another one.
	const FString Second = World.CreateLobby(2);
	ASSERT_EQ(World.Leave(0, First), EOS_Success);
	ASSERT_EQ(World.Join(0, Second), EOS_Success);
	const int32 Leaving = World.FindLog(0, FString::Printf(TEXT("EOS adapter: entered lobby %s, leaving the match of lobby %s"), *Second, *First));
	const int32 HandOver = World.FindLog(0, TEXT("Entered another lobby while hosting; handing this match over"));
	const int32 Using = World.FindLog(0, FString::Printf(TEXT("EOS adapter: using lobby %s (detected)"), *Second));
	// INDEX_NONE is -1 and would pass as "earlier" in the comparisons below, so these two must be
	// ruled out first. A missing last line needs no such check, since -1 fails the final
	// comparison.
	ASSERT_NE(Leaving, INDEX_NONE);
	ASSERT_NE(HandOver, INDEX_NONE);
	EXPECT_LT(Leaving, HandOver);
	// The match is handed over before the new lobby is taken into use.
	EXPECT_LT(HandOver, Using);
}

TEST(EOSAdapter, APlatformHandedToTheAdapterComesBeforeTheProvidersUntilItIsCleared)
{
	// The handle is one for the whole program, as in a game; processes of the simulation share it,
	// so it is set and cleared inside one process's own step.
	FEOSAdapterWorld World(1, /*bListen*/ false);
	EOS_HPlatform Other = FEOSSimTestUtil::CreatePlatform(World.Process(0), FEOSSimProduct(), false);
	// A second login on the other platform gives a different product user id, so the address alone
	// tells which platform the adapter asked.
	const FString OtherUser = FEOSSimTestUtil::ToString(FEOSSimTestUtil::LoginWithDeviceId(World.Sim, World.Process(0), Other, TEXT("Other")));
	ASSERT_FALSE(OtherUser.IsEmpty());
	const TPair<FString, FString> Addresses = World.Run(0, [Other] {
		UHostMigrationAdapter_EOS* Adapter = FEOSAdapterWorld::Adapter();
		UHostMigrationAdapter_EOS::SetPlatformHandle(Other);
		const FString Handed = Adapter->GetLocalHostAddress();
		// The handle is static and outlives this test's world. Left set, it would send the
		// adapters of later tests to this platform.
		UHostMigrationAdapter_EOS::SetPlatformHandle(nullptr);
		// The address is read again on the same adapter, so clearing the handle has to take effect
		// without a new Initialize.
		return TPair<FString, FString>(Handed, Adapter->GetLocalHostAddress());
	});
	EXPECT_EQ(Addresses.Key, FString::Printf(TEXT("[EOS:%s]"), *OtherUser)) << "the handed platform's user";
	EXPECT_EQ(Addresses.Value, FString::Printf(TEXT("[EOS:%s]"), *World.User(0))) << "cleared: the provider's platform again";
}

namespace
{
	/** The game session's info as a service that keeps its sessions in lobbies gives it: the lobby id is the session id. */
	class FLobbySessionInfo : public FOnlineSessionInfo
	{
	public:
		// The id is built from the lobby id's text, so GetSessionId().ToString() gives the lobby
		// id back unchanged.
		explicit FLobbySessionInfo(const FString& LobbyId) : Id(FUniqueNetIdString::Create(LobbyId, FName(TEXT("EOS")))) {}
		// There is no binary form, hence null and size 0; the id can be read only as text or
		// through GetSessionId.
		virtual const uint8* GetBytes() const override { return nullptr; }
		virtual int32 GetSize() const override { return 0; }
		virtual bool IsValid() const override { return true; }
		virtual FString ToString() const override { return Id->ToString(); }
		virtual FString ToDebugString() const override { return Id->ToString(); }
		virtual const FUniqueNetId& GetSessionId() const override { return *Id; }

	private:
		// The shared reference keeps the id alive as long as this object, which the reference
		// returned by GetSessionId depends on.
		FUniqueNetIdRef Id;
	};
}

TEST(EOSAdapter, FindsTheLobbyOfTheGameSessionItHeardNothingOf)
{
	FEOSAdapterWorld World(2, /*bListen*/ false);
	const FString Lobby = World.CreateLobby(0);
	// Its join's member update is what it would hear of the lobby.
	World.Sim.GetFaults().Hold(TEXT("EOS_Lobby_AddNotifyLobbyMemberUpdateReceived"), &World.Process(1));
	ASSERT_EQ(World.Join(1, Lobby), EOS_Success);
	World.Sim.RunFor(2.0);
	// This is the precondition of the test: had the join been noticed, the lobby found later would
	// prove nothing about the session.
	ASSERT_EQ(LobbyOf(World, 1), FString()) << "its join was not heard of";

	// The game's session is made by the default online service; it runs over that lobby.
	const FUniqueNetIdRepl Player = World.NetId(1);
	ASSERT_TRUE(World.Run(1, [&] {
		IOnlineSubsystem* Online = IOnlineSubsystem::Get();
		IOnlineSessionPtr Sessions = Online != nullptr ? Online->GetSessionInterface() : nullptr;
		return Sessions.IsValid() && Sessions->CreateSession(*Player.GetUniqueNetId(), FName(TEXT("GameSession")), FOnlineSessionSettings());
	}));
	// Session creation may finish later than the call, so the simulation runs on before the
	// session is looked up by name.
	World.Sim.RunFor(0.2);
	ASSERT_TRUE(World.Run(1, [&] {
		FNamedOnlineSession* Session = IOnlineSubsystem::Get()->GetSessionInterface()->GetNamedSession(FName(TEXT("GameSession")));
		// The info the online service made is replaced by one that carries the lobby id, because
		// the default service knows nothing of the lobby.
		if (Session != nullptr) { Session->SessionInfo = MakeShared<FLobbySessionInfo>(Lobby); }
		return Session != nullptr;
	}));
	// The notification is still held, so the adapter can find the lobby only by looking at the
	// session itself, and gets 1.5 s to do so.
	World.Sim.RunFor(1.5);
	EXPECT_EQ(LobbyOf(World, 1), Lobby);
	EXPECT_EQ(World.CountLog(1, FString::Printf(TEXT("EOS adapter: using lobby %s (detected)"), *Lobby)), 1);
	// The test takes down its own session, so it does not linger in the online service.
	World.Run(1, [] { IOnlineSubsystem::Get()->GetSessionInterface()->DestroySession(FName(TEXT("GameSession"))); });
	World.Sim.GetFaults().Release(TEXT("EOS_Lobby_AddNotifyLobbyMemberUpdateReceived"), &World.Process(1));
}
