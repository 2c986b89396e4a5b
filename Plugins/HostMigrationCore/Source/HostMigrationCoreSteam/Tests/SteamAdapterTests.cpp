// The Steam adapter over the simulated Steam network: lobby detection, the hm_ member data as the
// other members read it, ownership hand-over and the session keys, rejoining a dropped lobby, and
// what a member's forged values cannot make the others do.
#include "HostMigrationAdapter_Steam.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "HostMigrationSubsystem.h"
#include "SimFaults.h"
#include "SteamAdapterWorld.h"
#include "Online/CoreOnline.h"
#include "Logging/LogCapture.h"
#include <gtest/gtest.h>
#include <limits>

namespace
{
	// The id is a plain string id of type STEAM, so a test can name any player by decimal text,
	// including one who is in no lobby.
	FUniqueNetIdRepl SteamNetId(const FString& Id) { return FUniqueNetIdRepl(FUniqueNetIdString::Create(Id, FName(TEXT("STEAM")))); }

	// Only NetId is filled in and the other fields keep their defaults, so an answer about this
	// candidate has to come from the id and the lobby's data.
	FHostMigrationCandidate Candidate(const FString& Id)
	{
		FHostMigrationCandidate Result;
		Result.NetId = SteamNetId(Id);
		return Result;
	}

	// The call runs in the Reader's process, so it shows what that member can see of the others.
	// The result of GetAnnouncedHosts is dropped: an empty array stands both for no accepted
	// announcement and for a lobby that could not be read.
	TArray<FHostMigrationAnnouncement> Announcements(FSteamAdapterWorld& World, int32 Reader)
	{
		return World.Run(Reader, []
			{
				TArray<FHostMigrationAnnouncement> Hosts;
				FSteamAdapterWorld::Adapter()->GetAnnouncedHosts(Hosts);
				return Hosts;
			});
	}

	/** A lobby of Count processes, created by the first; every adapter has detected it. */
	CSteamID MakeLobby(FSteamAdapterWorld& World, int32 Count)
	{
		// Process 0 creates the lobby and therefore owns it, which the ownership checks below rely
		// on. The loop starts at 1 because the creator is already a member.
		const CSteamID Lobby = World.CreateLobby(0);
		for (int32 Index = 1; Index < Count; ++Index) { World.Join(Index, Lobby); }
		return Lobby;
	}
}

TEST(SteamAdapter, IsChosenByItsClassPathAndDetectsTheLobbyEntered)
{
	FSteamAdapterWorld World(2);
	ASSERT_NE(World.Run(0, [] { return FSteamAdapterWorld::Adapter(); }), nullptr);
	// Lobbies are detected through Steam's enter notification, so the adapter has to be listening
	// before the first lobby is created.
	EXPECT_EQ(World.CountLog(0, TEXT("Steam adapter: listening for lobby joins")), 1);
	const CSteamID Lobby = MakeLobby(World, 2);
	for (int32 Index = 0; Index < 2; ++Index)
	{
		EXPECT_EQ(World.Run(Index, [] { return FSteamAdapterWorld::Adapter()->GetLobbyId(); }), Lobby.ConvertToUint64());
		EXPECT_EQ(World.Run(Index, [] { return FSteamAdapterWorld::Adapter()->CanSeeLobby(); }), true);
		EXPECT_EQ(World.CountLog(Index, FString::Printf(TEXT("Steam adapter: using lobby %llu (detected)"), (unsigned long long)Lobby.ConvertToUint64())), 1);
	}
	const FString B = World.UserText(1);
	EXPECT_EQ(World.Run(0, [&] { return FSteamAdapterWorld::Adapter()->GetMemberPresence(SteamNetId(B)); }), EHostMigrationPresence::Present);
	// An id that is not among the members is Gone only because the adapter can see the lobby.
	// Without a lobby the answer is Unknown, as the test on lobby changes checks.
	EXPECT_EQ(World.Run(0, [&] { return FSteamAdapterWorld::Adapter()->GetMemberPresence(SteamNetId(TEXT("76561"))); }), EHostMigrationPresence::Gone);
	EXPECT_EQ(World.Run(0, [&] { return FSteamAdapterWorld::Adapter()->GetConnectAddress(Candidate(B)); }), TEXT("steam.") + B);
}

TEST(SteamAdapter, AnnouncementHeartbeatAndLoadingReachTheOtherMembers)
{
	FSteamAdapterWorld World(2);
	MakeLobby(World, 2);
	const FString A = World.UserText(0);
	// Epoch 3 is marked as loading here; the checks below ask about it from the other member's
	// side.
	World.Run(0, [] { FSteamAdapterWorld::Adapter()->PublishHostLoading(3); });
	World.Sim.RunFor(0.2);
	const auto IsLoading = [&](int32 Epoch) { return World.Run(1, [&] { return FSteamAdapterWorld::Adapter()->IsCandidateLoading(Candidate(A), Epoch); }); };
	// A loading mark covers its own epoch and older ones: with 3 published, asking for 3 or 1
	// succeeds, while 4 is newer than what the host is loading and fails.
	EXPECT_TRUE(IsLoading(3));
	EXPECT_TRUE(IsLoading(1));
	EXPECT_FALSE(IsLoading(4));

	// Readiness and heartbeat are separate member values, published together here so that one wait
	// covers both.
	World.Run(0, [] { FSteamAdapterWorld::Adapter()->PublishHostReady(3, 2); FSteamAdapterWorld::Adapter()->PublishHeartbeat(7); });
	World.Sim.RunFor(0.2);
	EXPECT_FALSE(IsLoading(3)) << "ready clears the loading mark";
	const TArray<FHostMigrationAnnouncement> Hosts = Announcements(World, 1);
	ASSERT_EQ(Hosts.Num(), 1);
	EXPECT_EQ(Hosts[0].HostKey, A);
	EXPECT_EQ(Hosts[0].Address, TEXT("steam.") + A);
	EXPECT_EQ(Hosts[0].Epoch, 3);
	EXPECT_EQ(Hosts[0].NumPlayers, 2);
	int32 Beat = -1;
	EXPECT_TRUE(World.Run(1, [&] { return FSteamAdapterWorld::Adapter()->GetHeartbeat(SteamNetId(A), Beat); }));
	EXPECT_EQ(Beat, 7);

	// Withdrawing the announcement takes the heartbeat with it: the last check expects
	// GetHeartbeat to fail although beat 7 was read before.
	World.Run(0, [] { FSteamAdapterWorld::Adapter()->ClearHostReady(); });
	World.Sim.RunFor(0.2);
	EXPECT_TRUE(Announcements(World, 1).IsEmpty());
	EXPECT_FALSE(World.Run(1, [&] { return FSteamAdapterWorld::Adapter()->GetHeartbeat(SteamNetId(A), Beat); }));
}

TEST(SteamAdapter, AnnouncementsAloneMoveNeitherTheLobbyNorItsSessionKeys)
{
	FSteamAdapterWorld World(3);
	const CSteamID Lobby = MakeLobby(World, 3);
	const FString A = World.UserText(0);
	// The keys are written straight into the simulated lobby and already name A, so any later
	// change to them would come from an adapter.
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("P2PADDR"), TEXT("steam.") + A);
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("OWNINGID"), A);
	// B announces honestly, C with the newest epoch there can be; no match follows either of them.
	World.Run(1, [] { FSteamAdapterWorld::Adapter()->PublishHostReady(2, 3); });
	World.SetMemberData(2, Lobby, TEXT("hm_addr"), TEXT("steam.") + World.UserText(2));
	World.SetMemberData(2, Lobby, TEXT("hm_epoch"), TEXT("2147483647"));
	World.SetMemberData(2, Lobby, TEXT("hm_players"), TEXT("2147483647"));
	// Six seconds span several of the adapter's one-second ownership ticks, so a hand-over
	// triggered by announcements alone would have shown up.
	World.Sim.RunFor(6.0);
	// C's values are accepted as an announcement, since the address is its own. What protects the
	// lobby is that the owner acts on the host it plays on, not on the highest epoch announced.
	EXPECT_EQ(Announcements(World, 0).Num(), 3) << "A's own as the listen host, B's and C's";
	EXPECT_EQ(World.Network().GetLobbyOwner(Lobby), World.User(0));
	// Counting the calls also rules out a request that was made and refused, which the owner check
	// alone would not reveal.
	EXPECT_EQ(World.Network().GetCallCount(World.Process(0), TEXT("ISteamMatchmaking::SetLobbyOwner")), 0);
	EXPECT_EQ(World.Network().GetLobbyData(Lobby, TEXT("P2PADDR")), TEXT("steam.") + A);
	EXPECT_EQ(World.Network().GetLobbyData(Lobby, TEXT("OWNINGID")), A);
	EXPECT_EQ(World.CountLog(0, TEXT("Steam adapter: handed lobby ownership")), 0);
}

TEST(SteamAdapter, LobbyValueRewrite)
{
	// Value is the bare id or name. A current value with the steam. prefix, in either case, keeps
	// that form, so steam.1001 with 1002 gives steam.1002, while a bare 1001 gives 1002. The
	// result is empty, meaning no write, when the value already matches apart from case or when
	// the key has no value yet.
	struct FCase { const TCHAR* Current; const TCHAR* Value; const TCHAR* Expected; };
	const FCase Cases[] = {
		{ TEXT("steam.1001"), TEXT("1002"), TEXT("steam.1002") },
		{ TEXT("STEAM.1001"), TEXT("1002"), TEXT("steam.1002") },
		{ TEXT("1001"), TEXT("1002"), TEXT("1002") },
		{ TEXT("steam.1002"), TEXT("1002"), TEXT("") },
		{ TEXT("Player Ab"), TEXT("player ab"), TEXT("") },
		{ TEXT(""), TEXT("1002"), TEXT("") },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UHostMigrationAdapter_Steam::RewriteLobbyValue(Case.Current, Case.Value), FString(Case.Expected)) << Case.Current;
	}
}

TEST(SteamAdapter, ForgedMemberDataIsNoAnnouncementAndTheHonestOneStillCounts)
{
	// Without a listen host A announces nothing itself, so the reader's list has to be empty as
	// long as C's values are refused.
	FSteamAdapterWorld World(3, /*bListen*/ false);
	const CSteamID Lobby = MakeLobby(World, 3);
	const FString B = World.UserText(1), C = World.UserText(2);
	// Four ways to fail: another member's address, C's own address with a travel option, the same
	// with trailing text, and an address that is no Steam address at all. A member may announce
	// exactly its own Steam address and nothing more.
	const FString Forged[] = { TEXT("steam.") + B, TEXT("steam.") + C + TEXT("?listen"), TEXT("steam.") + C + TEXT(" x"), TEXT("10.0.0.9:7777") };
	for (const FString& Address : Forged)
	{
		World.SetMemberData(2, Lobby, TEXT("hm_addr"), Address);
		World.SetMemberData(2, Lobby, TEXT("hm_epoch"), TEXT("2147483647"));
		World.Sim.RunFor(0.2);
		EXPECT_TRUE(Announcements(World, 0).IsEmpty()) << Address.ToStdString();
		// This second read of the same value must not log again; the count below depends on it.
		Announcements(World, 0);
		// The pointer difference is the index of the current address, so the third one (index 2)
		// expects three lines in total: one for each value so far, however often it was read.
		EXPECT_EQ(World.CountLog(0, TEXT("Steam adapter: ignoring the host announcement of member ") + C), int32(&Address - Forged) + 1) << "once per value";
	}
	// An honest address with an epoch past 32 bits saturates instead of wrapping.
	World.SetMemberData(2, Lobby, TEXT("hm_addr"), TEXT("steam.") + C);
	// 99999999999 is above the int32 maximum of 2147483647. Keeping only the low 32 bits would
	// give 1215752191, a plausible but wrong epoch.
	World.SetMemberData(2, Lobby, TEXT("hm_epoch"), TEXT("99999999999"));
	World.Sim.RunFor(0.2);
	const TArray<FHostMigrationAnnouncement> Hosts = Announcements(World, 0);
	ASSERT_EQ(Hosts.Num(), 1);
	EXPECT_EQ(Hosts[0].HostKey, C);
	EXPECT_EQ(Hosts[0].Epoch, std::numeric_limits<int32>::max());
	// Not even its own address makes the owner, which follows no host, hand it the lobby.
	World.Sim.RunFor(3.0);
	EXPECT_EQ(World.Network().GetLobbyOwner(Lobby), World.User(0));
}

TEST(SteamAdapter, RejoinsADroppedLobbyDuringTheMatchOnItsSchedule)
{
	FSteamAdapterWorld World(2);
	// Process 1 owns the lobby, so it lives on when process 0 is dropped and there is something to
	// join again.
	const CSteamID Lobby = World.CreateLobby(1);
	World.Join(0, Lobby);
	// Rejoining on this schedule depends on being in a match; outside one the adapter forgets a
	// lobby it has left.
	ASSERT_TRUE(World.Run(0, [] { return FSteamAdapterWorld::Subsystem()->IsInNetworkedMatch(); }));
	// The first request is made to fail so that a second one is needed and the gap between the two
	// can be measured. A failed call still counts as a call.
	World.Sim.GetFaults().FailCall(TEXT("ISteamMatchmaking::JoinLobby"), 1);
	// Taken after the initial join, so that only the requests following the drop are counted.
	const int32 JoinsBefore = World.Network().GetCallCount(World.Process(0), TEXT("ISteamMatchmaking::JoinLobby"));
	World.Network().DropMember(Lobby, World.User(0));
	const auto Joins = [&] { return World.Network().GetCallCount(World.Process(0), TEXT("ISteamMatchmaking::JoinLobby")) - JoinsBefore; };
	// The drop is noticed on a one-second tick, so the first request falls between 5 and 6 s after
	// it. The checks sit at 4.5, 6, 14 and 17 s: none, one, still one, then the second, due about
	// 10 s after the first.
	World.Sim.RunFor(4.5);
	EXPECT_EQ(Joins(), 0) << "the first request waits 5 s after the drop was noticed";
	World.Sim.RunFor(1.5);
	EXPECT_EQ(Joins(), 1);
	EXPECT_EQ(World.CountLog(0, FString::Printf(TEXT("Steam adapter: not in lobby %llu during the match; joining it again"), (unsigned long long)Lobby.ConvertToUint64())), 1);
	World.Sim.RunFor(8.0);
	EXPECT_EQ(Joins(), 1) << "later requests are 10 s apart";
	World.Sim.RunFor(3.0);
	EXPECT_EQ(Joins(), 2);
	World.Sim.RunFor(0.5);
	EXPECT_EQ(World.CountLog(0, TEXT("Steam adapter: joined lobby")), 1);
	EXPECT_TRUE(World.Run(0, [] { return FSteamAdapterWorld::Adapter()->IsSteamReady(); }));
}

TEST(SteamAdapter, DuringAMigrationADroppedLobbyIsJoinedAgainAtOnceAndThenEveryThreeSeconds)
{
	// A hosts B and C; B loads the new epoch's map slowly, so C waits for it while out of the lobby.
	FSteamAdapterWorld World(3);
	const CSteamID Lobby = MakeLobby(World, 3);
	const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Process(0).GetHostAddress(), FURL::DefaultPort);
	for (const int32 Client : { 1, 2 })
	{
		World.Run(Client, [&] { GEngine->SetClientTravel(FSteamAdapterWorld::Subsystem()->GetGameInstance()->GetWorld(), *HostUrl, TRAVEL_Absolute); });
	}
	// The waiter needs the host's list with both successors before the crash, because afterwards
	// the host can no longer send it.
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		return World.Run(2, [] { return FSteamAdapterWorld::Subsystem()->GetMigrationInfo().Successors.Num() == 2 && FSteamAdapterWorld::Subsystem()->GetAppliedSequence() >= 0; });
	}, 20.0));
	const FString First = World.Run(2, [] { return FSteamAdapterWorld::Subsystem()->GetMigrationInfo().Successors[0].NetId.ToString(); });
	const int32 Successor = First.EndsWith(World.UserText(1)) ? 1 : 2;
	// The two clients are 1 and 2, so 3 minus one of them is the other.
	const int32 Waiter = 3 - Successor;
	// The 40 s delay outlasts the whole rejoin sequence below, which keeps the waiter in
	// WaitingForHost until the last check. It has to be set before the crash, ahead of the
	// successor's map load.
	World.Sim.SetMapLoadDelay(World.Process(Successor), 40.0);
	World.Sim.CrashProcess(World.Process(0));
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(Waiter, [] { return FSteamAdapterWorld::Subsystem()->GetState(); }) == EHostMigrationState::WaitingForHost; }, 75.0));

	// The fault is limited to the waiter's process, so its first request fails and the second one
	// can be timed.
	World.Sim.GetFaults().FailCall(TEXT("ISteamMatchmaking::JoinLobby"), 1, &World.Process(Waiter));
	World.Network().DropMember(Lobby, World.User(Waiter));
	const FString Rejoin = FString::Printf(TEXT("Steam adapter: not in lobby %llu during a migration; joining it again"), (unsigned long long)Lobby.ConvertToUint64());
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(Waiter, Rejoin) == 1; }, 1.5)) << "the first request goes out on the tick that notices";
	const double FirstRequest = World.Sim.Now();
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(Waiter, Rejoin) == 2; }, 5.0));
	// The interval is 3 s, but it is only examined on a tick, so the request may come up to a
	// second late; 4.5 s leaves a little slack on top.
	EXPECT_GE(World.Sim.Now() - FirstRequest, 3.0);
	EXPECT_LE(World.Sim.Now() - FirstRequest, 4.5);
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(Waiter, [] { return FSteamAdapterWorld::Adapter()->IsSteamReady(); }); }, 5.0));
	EXPECT_EQ(World.Run(Waiter, [] { return FSteamAdapterWorld::Subsystem()->GetState(); }), EHostMigrationState::WaitingForHost) << "it still waits for the loading successor";
}

TEST(SteamAdapter, AKickIsNotUndoneByARejoin)
{
	// Two orders of events: the list names the player while it is still a member and can note the
	// kick, or the name appears only after it is out.
	for (const bool bListedBeforeTheDrop : { true, false })
	{
		FSteamAdapterWorld World(2);
		const CSteamID Lobby = World.CreateLobby(1);
		World.Join(0, Lobby);
		const FString A = World.UserText(0);
		if (bListedBeforeTheDrop)
		{
			World.Network().WriteLobbyDataRaw(Lobby, TEXT("tdc_kicked"), TEXT("1,") + A);
			// Long enough for one tick to read the list while the player is still in the lobby.
			World.Sim.RunFor(1.5);
		}
		World.Network().DropMember(Lobby, World.User(0));
		if (!bListedBeforeTheDrop) { World.Network().WriteLobbyDataRaw(Lobby, TEXT("tdc_kicked"), A); }
		World.Sim.RunFor(20.0);
		// The count is taken only after 20 s, so a request before the kick becomes known is
		// tolerated. From then on the number must not change.
		const int32 Joins = World.Network().GetCallCount(World.Process(0), TEXT("ISteamMatchmaking::JoinLobby"));
		EXPECT_FALSE(World.Network().GetLobbyMembers(Lobby).Contains(World.User(0))) << bListedBeforeTheDrop;
		EXPECT_EQ(World.Run(0, [] { return FSteamAdapterWorld::Adapter()->GetLobbyId(); }), 0u) << bListedBeforeTheDrop;
		World.Sim.RunFor(20.0);
		EXPECT_EQ(World.Network().GetCallCount(World.Process(0), TEXT("ISteamMatchmaking::JoinLobby")), Joins) << "no further rejoins";
		// Exactly one line in 40 s shows that the kick is settled once and not reported again on
		// each tick.
		EXPECT_EQ(World.CountLog(0, TEXT("not joining it again")), 1) << bListedBeforeTheDrop;
	}
}

// The kicked list is read as the backend reads it: Steam's 8192 bytes at most, whole ids only.
TEST(SteamAdapter, TheKickedListIsReadOnlyWithinSteamsLimitAndByWholeIds)
{
	const FString A = TEXT("76561198000000001");
	// 8191 nines plus a comma fill the 8192 bytes exactly, so an id appended after them starts
	// just past the limit.
	const FString Filler = FString::ChrN(8192 - 1, TEXT('9'));
	struct FCase { FString Listed; bool bNamed; };
	// Empty entries are skipped, while a longer number that merely begins with the id and an id
	// with a leading space do not match. In the last case 8175 commas and the 17 digits make
	// exactly 8192 bytes, so the id still counts.
	const FCase Cases[] = {
		{ A, true }, { TEXT("1,,") + A + TEXT(","), true }, { A + TEXT("0"), false }, { TEXT(" ") + A, false },
		{ Filler + TEXT(",") + A, false }, { FString::ChrN(8192 - A.Len() - 1, TEXT(',')) + TEXT(",") + A, true },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UHostMigrationAdapter_Steam::IsNamedInKickedList(TCHAR_TO_UTF8(*Case.Listed), 76561198000000001ull), Case.bNamed) << Case.Listed.Len();
	}
	// The text is 8193 characters long, so one is cut off.
	EXPECT_EQ(UHostMigrationAdapter_Steam::ReadLobbyText(*(Filler + TEXT("12"))).Len(), 8192);

	// A hostile member's list naming the player only past the limit is no kick: the dropped player rejoins.
	FSteamAdapterWorld World(2);
	const CSteamID Lobby = World.CreateLobby(1);
	World.Join(0, Lobby);
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("tdc_kicked"), Filler + TEXT(",") + World.UserText(0));
	World.Sim.RunFor(1.5);
	World.Network().DropMember(Lobby, World.User(0));
	// This covers the first rejoin request, due 5 to 6 s after the drop, and leaves time for a
	// later one.
	World.Sim.RunFor(20.0);
	EXPECT_EQ(World.CountLog(0, TEXT("not joining it again")), 0);
	EXPECT_TRUE(World.Network().GetLobbyMembers(Lobby).Contains(World.User(0)));
}

TEST(SteamAdapter, AKickedPlayerInvitedBackIsRejoinedWhenItDropsOutDuringTheMatch)
{
	FSteamAdapterWorld World(2);
	const CSteamID Lobby = World.CreateLobby(1);
	World.Join(0, Lobby);
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("tdc_kicked"), World.UserText(0));
	World.Sim.RunFor(1.5);
	World.Network().DropMember(Lobby, World.User(0));
	World.Sim.RunFor(2.0);
	// This line is the baseline: the kick is noted once, and the same count is checked again after
	// the second drop.
	ASSERT_EQ(World.CountLog(0, TEXT("not joining it again")), 1);

	// The owner invites the player again: it leaves the kicked list and enters the lobby.
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("tdc_kicked"), FString());
	// Clearing the list comes before the join, so once the player is a member again the list no
	// longer names it and the remembered kick can be dropped.
	World.Join(0, Lobby);
	ASSERT_EQ(World.Run(0, [] { return FSteamAdapterWorld::Adapter()->GetLobbyId(); }), Lobby.ConvertToUint64());
	World.Network().DropMember(Lobby, World.User(0));
	// Seven seconds are enough for the request that goes out 5 to 6 s after the drop and for the
	// join to complete.
	World.Sim.RunFor(7.0);
	EXPECT_EQ(World.CountLog(0, TEXT("not joining it again")), 1) << "the lifted kick is not remembered";
	EXPECT_EQ(World.CountLog(0, FString::Printf(TEXT("Steam adapter: not in lobby %llu during the match; joining it again"), (unsigned long long)Lobby.ConvertToUint64())), 1);
	EXPECT_EQ(World.Run(0, [] { return FSteamAdapterWorld::Adapter()->GetLobbyId(); }), Lobby.ConvertToUint64());
	EXPECT_TRUE(World.Network().GetLobbyMembers(Lobby).Contains(World.User(0)));
}

TEST(SteamAdapter, LobbyChangesDetectedSetByTheGameAndForgottenOutsideAMatch)
{
	FSteamAdapterWorld World(2, /*bListen*/ false);
	const CSteamID First = World.CreateLobby(0);
	World.Join(1, First);
	const CSteamID Second = World.CreateLobby(0);
	const unsigned long long FirstId = First.ConvertToUint64(), SecondId = Second.ConvertToUint64();
	// Log positions are compared to prove the order: the old lobby's match is left before the
	// adapter switches to the new lobby.
	const int32 Leaving = World.FindLog(0, FString::Printf(TEXT("Steam adapter: entered lobby %llu, leaving the match of lobby %llu"), SecondId, FirstId));
	const int32 Using = World.FindLog(0, FString::Printf(TEXT("Steam adapter: using lobby %llu (detected)"), SecondId));
	ASSERT_NE(Leaving, INDEX_NONE);
	EXPECT_LT(Leaving, Using);

	// B names the first lobby and stays in it: entering another keeps it.
	World.Run(1, [&] { UHostMigrationAdapter_Steam::SetSteamLobby(FSteamAdapterWorld::Subsystem()->GetGameInstance(), FString::Printf(TEXT("%llu"), FirstId)); });
	World.Join(1, Second);
	EXPECT_EQ(World.CountLog(1, FString::Printf(TEXT("Steam adapter: entered lobby %llu, keeping the explicitly set %llu"), SecondId, FirstId)), 1);
	EXPECT_EQ(World.Run(1, [] { return UHostMigrationAdapter_Steam::GetSteamLobby(FSteamAdapterWorld::Subsystem()->GetGameInstance()); }), FString::Printf(TEXT("%llu"), FirstId));
	// Text that is not a decimal id counts as 0, which means no lobby. It also ends the game's
	// claim, so detection can choose a lobby again, although the log line still says it was set by
	// the game.
	World.Run(1, [] { UHostMigrationAdapter_Steam::SetSteamLobby(FSteamAdapterWorld::Subsystem()->GetGameInstance(), TEXT("abc")); });
	EXPECT_EQ(World.CountLog(1, TEXT("Steam adapter: using lobby 0 (set by the game)")), 1);
	EXPECT_FALSE(World.Run(1, [] { return FSteamAdapterWorld::Adapter()->IsLobbySetByGame(); }));

	// A detected lobby left outside a match is forgotten, without a rejoin.
	World.Run(0, [&] { SteamMatchmaking()->LeaveLobby(Second); });
	World.Sim.RunFor(1.5);
	EXPECT_EQ(World.Run(0, [] { return FSteamAdapterWorld::Adapter()->GetLobbyId(); }), 0u);
	EXPECT_EQ(World.CountLog(0, FString::Printf(TEXT("Steam adapter: left lobby %llu outside a match; forgetting it"), SecondId)), 1);
	// With no lobby the adapter cannot tell whether a player has left, so it answers Unknown
	// instead of Gone.
	EXPECT_EQ(World.Run(0, [] { return FSteamAdapterWorld::Adapter()->GetMemberPresence(FUniqueNetIdRepl(FUniqueNetIdString::Create(TEXT("1"), FName(TEXT("STEAM"))))); }), EHostMigrationPresence::Unknown);
}

TEST(SteamAdapter, EnteringAnotherLobbyWhileHostingHandsTheMatchOver)
{
	FSteamAdapterWorld World(2);
	const CSteamID First = MakeLobby(World, 2);
	const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Process(0).GetHostAddress(), FURL::DefaultPort);
	World.Run(1, [&] { GEngine->SetClientTravel(FSteamAdapterWorld::Subsystem()->GetGameInstance()->GetWorld(), *HostUrl, TRAVEL_Absolute); });
	// A hand-over needs someone to take the match, so the client has to be connected before the
	// host changes lobby.
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		return World.Run(0, [] { return UHostMigrationSubsystem::CountRemotePlayers(FSteamAdapterWorld::Subsystem()->GetGameInstance()->GetWorld()) == 1; });
	}, 15.0));
	World.Sim.RunFor(1.0);

	// Creating the lobby also enters it, and that notification sets off the hand-over while
	// process 0 is still hosting.
	const CSteamID Second = World.CreateLobby(0);
	const unsigned long long FirstId = First.ConvertToUint64(), SecondId = Second.ConvertToUint64();
	const int32 Leaving = World.FindLog(0, FString::Printf(TEXT("Steam adapter: entered lobby %llu, leaving the match of lobby %llu"), SecondId, FirstId));
	const int32 HandOver = World.FindLog(0, TEXT("Entered another lobby while hosting; handing this match over"));
	const int32 Using = World.FindLog(0, FString::Printf(TEXT("Steam adapter: using lobby %llu (detected)"), SecondId));
	ASSERT_NE(Leaving, INDEX_NONE);
	ASSERT_NE(HandOver, INDEX_NONE);
	// The hand-over starts while the adapter still works on the first lobby, the one its players
	// share; only afterwards does it take up the second.
	EXPECT_LT(Leaving, HandOver);
	EXPECT_LT(HandOver, Using);
}
