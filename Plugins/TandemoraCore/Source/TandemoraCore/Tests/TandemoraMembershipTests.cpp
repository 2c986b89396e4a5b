/*
 * Drives the core subsystem through lobby membership: kicks, ownership, chat, leaving, recent
 * players and join in progress, with scripted backends behind it. FInLobbyPlayer builds the common
 * start, a logged-in player inside lobby L1 with its events cleared, and FErrorOutcome keeps what
 * a callback reported. Inside Run, a test calls the subsystem as the game would, or a Handle
 * method as a backend would. It then checks the callback's error, the events raised to the game,
 * and the calls and notes recorded by Service and Platform. The next lobby state is usually a
 * changed copy of Player.Lobby passed to HandleLobbyUpdated.
 */
#include "TandemoraTestIds.h"
#include "TandemoraTestPlayer.h"

#include "Containers/StringConv.h"
#include "Logging/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
	FTandemoraLobbyMember MakeMember(const FTandemoraUserId& Id, const TCHAR* Name)
	{
		FTandemoraLobbyMember Member;
		Member.UserId = Id;
		Member.DisplayName = Name;
		return Member;
	}

	/** A logged-in Steam player (PUID-A / 765) in service lobby L1, which it owns, with a second member B. */
	struct FInLobbyPlayer : FTandemoraTestPlayer
	{
		// Holds the same values as the lobby given to the subsystem, so a test can copy it, change
		// a field and report the copy as the next update. Members[0] is the player and Members[1]
		// is B; tests index them by these places.
		FTandemoraLobby Lobby;

		FInLobbyPlayer() : FTandemoraTestPlayer(TEXT("Player"))
		{
			SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
			// The login comes before the lobby update, so the owner PUID-A is already the
			// logged-in player when the core decides whether it owns L1.
			LogIn();
			Lobby.LobbyId = TEXT("L1");
			Lobby.bTandemora = true;
			Lobby.MaxMembers = 4;
			Lobby.NumMembers = 2;
			Lobby.Owner = MakeTestUserId(TEXT("PUID-A"), ETandemoraPlatform::Steam, TEXT("765"));
			Lobby.Members = {MakeMember(Lobby.Owner, TEXT("Me")), MakeMember(MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Steam, TEXT("222")), TEXT("Bea"))};
			Run([&] { Subsystem->HandleLobbyUpdated(Lobby); });
			// Drops the events of entering the lobby, so tests count from zero. What Platform
			// noted on entry is kept: B is already in NotedPlayers when a test begins.
			Events.Clear();
		}
	};

	struct FErrorOutcome
	{
		int32 Calls = 0;
		FTandemoraError Error;
		// The returned callback writes through this, so the outcome must stay alive and in place
		// until the operation has answered. Declare a fresh one for each call whose result is
		// checked.
		FTandemoraErrorCallback Callback()
		{
			return [this](const FTandemoraError& InError)
			{
				++Calls;
				Error = InError;
			};
		}
	};
}

// Walks the refusals in one lobby: first a stranger and the owner itself while the player owns L1,
// then a valid kick, and last a kick and a promotion after ownership has moved to B.
TEST(TandemoraMembership, KickChecksOwnershipMembershipAndSelf)
{
	FInLobbyPlayer Player;
	Player.Run([&]
	{
		FErrorOutcome Stranger;
		Player.Subsystem->KickMember(MakeTestUserId(TEXT("PUID-Z"), ETandemoraPlatform::Epic, TEXT("")), Stranger.Callback());
		EXPECT_EQ(Stranger.Error.Message.ToStdString(), "The player is not a member of the lobby");
		FErrorOutcome Self;
		// The empty product user id leaves only Steam 765 to go by, so the core must recognise the
		// player itself by platform id too.
		Player.Subsystem->KickMember(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("765")), Self.Callback());
		EXPECT_EQ(Self.Error.Message.ToStdString(), "The owner cannot be kicked, leave the lobby instead");
		FErrorOutcome Kick;
		// Found by platform id; the backend gets the id as the lobby lists it.
		Player.Subsystem->KickMember(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("222")), Kick.Callback());
		EXPECT_TRUE(Kick.Error.IsSuccess());
		EXPECT_EQ(Player.Service->NumCalls(TEXT("KickMember L1 PUID-B")), 1);

		FTandemoraLobby NotOurs = Player.Lobby;
		NotOurs.Owner = Player.Lobby.Members[1].UserId;
		// From here B owns the lobby. Both refusals speak of the owner but differ in result: a
		// kick gives NotOwner, a promotion gives InvalidParameters.
		Player.Subsystem->HandleLobbyUpdated(NotOurs);
		FErrorOutcome NotOwner;
		Player.Subsystem->KickMember(Player.Lobby.Members[1].UserId, NotOwner.Callback());
		EXPECT_EQ(NotOwner.Error.Result, ETandemoraResult::NotOwner);
		EXPECT_EQ(NotOwner.Error.Message.ToStdString(), "Only the lobby owner can kick members");
		FErrorOutcome Promote;
		Player.Subsystem->PromoteMember(Player.Lobby.Members[1].UserId, Promote.Callback());
		EXPECT_EQ(Promote.Error.Result, ETandemoraResult::InvalidParameters);
		EXPECT_EQ(Promote.Error.Message.ToStdString(), "Only the lobby owner can hand over the lobby");
	});
}

TEST(TandemoraMembership, ServiceRefusingOwnerChangesStopsTheCoreActingAsOwner)
{
	FInLobbyPlayer Player;
	// With timing Now the scripted refusal arrives inside KickMember, so the blanked owner can be
	// checked right after the call.
	Player.Service->SetStep(TEXT("KickMember"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::NotOwner, TEXT("not owner")));
	Player.Run([&]
	{
		// Opened before the kick, because the single warning expected below is logged when the
		// first refusal arrives.
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		FErrorOutcome Kick;
		Player.Subsystem->KickMember(Player.Lobby.Members[1].UserId, Kick.Callback());
		EXPECT_EQ(Kick.Error.Result, ETandemoraResult::NotOwner);
		// After the refusal the core clears the owner it holds and raises an update with the empty
		// owner, so the game also stops showing this player as owner.
		EXPECT_FALSE(Player.Subsystem->GetCurrentLobby().Owner.IsValid());
		EXPECT_EQ(Player.Events.Count(TEXT("LobbyUpdated L1 owner= ")), 1);
		// Later updates that still list this player stay blanked, and the warning is not repeated.
		Player.Subsystem->HandleLobbyUpdated(Player.Lobby);
		EXPECT_FALSE(Player.Subsystem->GetCurrentLobby().Owner.IsValid());
		Player.Subsystem->HandleOwnerChangeRejected(TEXT("L1"));
		int32 Warnings = 0;
		for (const FString& Line : Capture.Lines())
		{
			Warnings += Line.Contains(TEXT("rejects owner changes")) ? 1 : 0;
		}
		EXPECT_EQ(Warnings, 1);
		// An update naming someone else ends it.
		FTandemoraLobby Other = Player.Lobby;
		Other.Owner = Player.Lobby.Members[1].UserId;
		Player.Subsystem->HandleLobbyUpdated(Other);
		// The same lobby data that was blanked above is now taken as it is: the update naming B
		// lifted the suppression, so PUID-A may be owner again.
		Player.Subsystem->HandleLobbyUpdated(Player.Lobby);
		EXPECT_TRUE(Player.Subsystem->GetCurrentLobby().Owner.IsValid());
	});
}

namespace
{
	// One lobby size and requested limit. The accepted range runs from the larger of 1 and
	// NumMembers up to 64: with 3 members 2 is refused and 3 accepted, with 0 members 0 is refused
	// and 1 accepted.
	struct FMaxMembersCase
	{
		const char* Name;
		int32 NumMembers;
		int32 MaxMembers;
		bool bAccepted;
		const char* Message;
	};

	const FMaxMembersCase MaxMembersCases[] = {
		{"EqualToMembers", 3, 3, true, ""},
		{"BelowMembers", 3, 2, false, "Max Members must be between 3 (the current number of members) and 64"},
		{"SixtyFour", 3, 64, true, ""},
		{"SixtyFive", 3, 65, false, "Max Members must be between 3 (the current number of members) and 64"},
		{"EmptyLobbyAllowsOne", 0, 1, true, ""},
		{"EmptyLobbyRefusesZero", 0, 0, false, "Max Members must be between 1 (the current number of members) and 64"},
	};

	class TandemoraMaxMembers : public testing::TestWithParam<FMaxMembersCase>
	{
	};
}

TEST_P(TandemoraMaxMembers, BoundsFollowTheMemberCount)
{
	const FMaxMembersCase& Case = GetParam();
	FInLobbyPlayer Player;
	Player.Run([&]
	{
		// Only the count changes while the Members list keeps its two entries. The bounds
		// therefore follow NumMembers: with a count of 0 a limit of 1 passes although two members
		// are listed.
		FTandemoraLobby Lobby = Player.Lobby;
		Lobby.NumMembers = Case.NumMembers;
		Player.Subsystem->HandleLobbyUpdated(Lobby);
		FErrorOutcome Update;
		Player.Subsystem->UpdateLobbySettings(Case.MaxMembers, ETandemoraLobbyVisibility::Public, Update.Callback());
		EXPECT_EQ(Update.Error.IsSuccess(), Case.bAccepted);
		EXPECT_EQ(Update.Error.Message.ToStdString(), Case.Message);
		// A refused limit must be stopped in the core, so the service sees no call for it.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("UpdateLobbySettings")), Case.bAccepted ? 1 : 0);
	});
}

// GoogleTest builds test names from these strings, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TandemoraMaxMembers, testing::ValuesIn(MaxMembersCases), [](const testing::TestParamInfo<FMaxMembersCase>& Info) { return Info.param.Name; });

TEST(TandemoraMembership, ChatIsTrimmedAndCutToWholeCharacters)
{
	FInLobbyPlayer Player;
	Player.Run([&]
	{
		FErrorOutcome Blank;
		Player.Subsystem->SendChatMessage(TEXT("  \t "), Blank.Callback());
		EXPECT_EQ(Blank.Error.Message.ToStdString(), "Empty chat message");

		Player.Subsystem->SendChatMessage(TEXT("  hello  "), [](const FTandemoraError&) {});
		EXPECT_EQ(Player.Service->NumCalls(TEXT("SendChatMessage L1 hello")), 1);
		// The own message reaches the game once, through the send's completion.
		EXPECT_EQ(Player.Events.Count(TEXT("Chat L1 PUID-A hello")), 1);
		// The service echoes the player's own message. It must be dropped, or the game would show
		// it twice, so the count stays at 1.
		Player.Subsystem->HandleChatMessage(TEXT("L1"), MakeTestUserId(TEXT("PUID-A"), ETandemoraPlatform::Unknown, TEXT("")), TEXT("hello"));
		EXPECT_EQ(Player.Events.Count(TEXT("Chat L1 PUID-A")), 1);

		// 255 letters and an emoji (two UTF-16 code units): the emoji does not fit whole.
		const FString Long = FString::ChrN(255, 'a') + TEXT("\xF0\x9F\x98\x80") + TEXT("tail");
		Player.Subsystem->SendChatMessage(Long, [](const FTandemoraError&) {});
		// RightChop(15) removes "Chat L1 PUID-A ", which is 4 + 1 + 2 + 1 + 6 + 1 characters, and
		// leaves the text. The trailing "a" in the pattern passes over the earlier "hello" event.
		const FString Sent = Player.Events.Matching(TEXT("Chat L1 PUID-A a")).Last().RightChop(15);
		EXPECT_EQ(FStringConv::Utf16Length(Sent), 255);
		// 256 characters of two bytes each are 256 code units: kept whole.
		FString Wide;
		for (int32 Index = 0; Index < 300; ++Index)
		{
			Wide += TEXT("\xC3\xA9");
		}
		Player.Events.Clear();
		// Incoming text is cut as outgoing text is: 300 characters of one code unit each come out
		// as 256. A limit counted in bytes would have stopped at 128 of them.
		Player.Subsystem->HandleChatMessage(TEXT("L1"), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Unknown, TEXT("")), Wide);
		ASSERT_EQ(Player.Events.Lines().Num(), 1);
		EXPECT_EQ(FStringConv::Utf16Length(Player.Events.Lines()[0].RightChop(15)), 256);
	});
}

TEST(TandemoraMembership, IncomingChatIsCompletedFromTheMembersAndBlockedSendersAreDropped)
{
	FInLobbyPlayer Player;
	Player.Run([&]
	{
		// Ids are compared without regard to case. The event keeps the lobby id as it was sent,
		// "l1", but takes the sender from the member list, hence PUID-B.
		Player.Subsystem->HandleChatMessage(TEXT("l1"), MakeTestUserId(TEXT("puid-b"), ETandemoraPlatform::Unknown, TEXT("")), TEXT("hi"));
		EXPECT_EQ(Player.Events.Count(TEXT("Chat l1 PUID-B hi")), 1);
		Player.Subsystem->HandleChatMessage(TEXT("L2"), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Unknown, TEXT("")), TEXT("other lobby"));
		Player.Subsystem->HandleChatMessage(TEXT("L1"), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Unknown, TEXT("")), TEXT(""));
		// The block entry holds only a Steam id and the message only a product user id. They meet
		// through B's member record, so the sender must be completed before the block check.
		Player.Platform->Blocked = {MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("222"))};
		Player.Subsystem->HandleChatMessage(TEXT("L1"), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Unknown, TEXT("")), TEXT("blocked"));
		// One event in total: the messages for another lobby, with empty text and from the blocked
		// sender added none.
		EXPECT_EQ(Player.Events.Count(TEXT("Chat")), 1);
	});
}

TEST(TandemoraMembership, AMemberWhosePlatformNoBackendServesIsStillBlockedAndKickable)
{
	// Covers Unknown and a number cast into the enum. Each pass builds its own player, so the call
	// counts below start again from zero.
	for (const ETandemoraPlatform Platform : {ETandemoraPlatform::Unknown, (ETandemoraPlatform)99})
	{
		SCOPED_TRACE((int32)Platform);
		FInLobbyPlayer Player;
		Player.Lobby.Members.Add(MakeMember(MakeTestUserId(TEXT("PUID-C"), Platform, TEXT("333")), TEXT("Cem")));
		Player.Lobby.NumMembers = 3;
		Player.Run([&]
		{
			Player.Subsystem->HandleLobbyUpdated(Player.Lobby);
			// The block names Steam while the member record carries the other platform, so a
			// comparison that insists on equal platforms would let the message through.
			Player.Platform->Blocked = {MakeTestUserId(TEXT("PUID-C"), ETandemoraPlatform::Steam, TEXT("333"))};
			Player.Events.Clear();
			Player.Subsystem->HandleChatMessage(TEXT("L1"), MakeTestUserId(TEXT("PUID-C"), ETandemoraPlatform::Unknown, TEXT("")), TEXT("blocked"));
			EXPECT_EQ(Player.Events.Count(TEXT("Chat")), 0);

			FErrorOutcome Kick;
			// Without a product user id, Steam 333 still has to find the member whose record does
			// not say Steam, and the service must receive PUID-C.
			Player.Subsystem->KickMember(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("333")), Kick.Callback());
			EXPECT_TRUE(Kick.Error.IsSuccess()) << *Kick.Error.Message;
			EXPECT_EQ(Player.Service->NumCalls(TEXT("KickMember L1 PUID-C")), 1);
			// A product user id the service gave another player is not that member, whatever its platform id.
			FErrorOutcome Other;
			Player.Subsystem->KickMember(MakeTestUserId(TEXT("PUID-Z"), ETandemoraPlatform::Steam, TEXT("333")), Other.Callback());
			EXPECT_EQ(Other.Error.Message.ToStdString(), "The player is not a member of the lobby");
			// The member's own record still comes first: B is kicked as B.
			FErrorOutcome KickB;
			Player.Subsystem->KickMember(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("222")), KickB.Callback());
			EXPECT_EQ(Player.Service->NumCalls(TEXT("KickMember L1 PUID-B")), 1);
		});
	}
}

// A service error must not keep the player in the lobby: the local state is cleared and the event
// raised, while the caller still receives the service's error.
TEST(TandemoraMembership, FailedLeaveStillLeavesLocally)
{
	FInLobbyPlayer Player;
	Player.Service->SetStep(TEXT("LeaveLobby"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("service down")));
	Player.Run([&]
	{
		TArray<FString> Order;
		Player.Subsystem->LeaveLobby([&](const FTandemoraError& Error)
		{
			// Takes the newest event at the moment the callback runs. "LobbyLeft L1" ahead of the
			// message proves that the event comes before the callback.
			Order.Add(Player.Events.Lines().Num() > 0 ? Player.Events.Lines().Last() : FString());
			Order.Add(Error.Message);
		});
		EXPECT_EQ(FString::Join(Order, TEXT("|")).ToStdString(), "LobbyLeft L1|service down");
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
		ASSERT_GE(Player.Platform->JoinableLobbies.Num(), 2);
		// The last joinable lobby handed to the platform has an empty key, so L1 is no longer
		// offered there after the failed leave.
		EXPECT_TRUE(Player.Platform->JoinableLobbies.Last().Key.IsEmpty());
	});
}

TEST(TandemoraMembership, KickRaisesKickedThenLeftAndOtherLobbiesAreIgnored)
{
	FInLobbyPlayer Player;
	Player.Run([&]
	{
		Player.Subsystem->HandleKicked(TEXT("L2"));
		Player.Subsystem->HandleMemberJoined(TEXT("L2"), MakeMember(MakeTestUserId(TEXT("X"), ETandemoraPlatform::Epic, TEXT("")), TEXT("X")));
		FTandemoraLobby Other;
		Other.LobbyId = TEXT("L2");
		Player.Subsystem->HandleLobbyUpdated(Other);
		EXPECT_EQ(Player.Events.Lines().Num(), 0);
		// "l1" matches the current lobby L1 and its event keeps the sent spelling, while the three
		// L2 calls above raised nothing.
		Player.Subsystem->HandleMemberJoined(TEXT("l1"), MakeMember(MakeTestUserId(TEXT("X"), ETandemoraPlatform::Epic, TEXT("")), TEXT("X")));
		Player.Subsystem->HandleKicked(TEXT("L1"));
		EXPECT_EQ(FString::Join(Player.Events.Lines(), TEXT("|")).ToStdString(), "MemberJoined l1 X|Kicked L1|LobbyLeft L1");
	});
}

TEST(TandemoraMembership, RecentPlayersKeepTheNewestHundred)
{
	FInLobbyPlayer Player;
	Player.Run([&]
	{
		// Entering L1 listed B but not the player itself. An ASSERT here leaves only the lambda,
		// which is enough to protect the indexing below.
		ASSERT_EQ(Player.Subsystem->GetRecentPlayers().Num(), 1);
		EXPECT_EQ(Player.Platform->NotedPlayers.Num(), 1);
		FTandemoraLobby Lobby = Player.Lobby;
		for (int32 Index = 0; Index < 100; ++Index)
		{
			// Each update swaps the second member for a new one. B plus P0 to P99 makes 101
			// players, so the oldest, B, drops out and P0 ends up last. Only P0 gets a name, for
			// the check further down.
			Lobby.Members = {Player.Lobby.Members[0], MakeMember(MakeTestUserId(*FString::Printf(TEXT("P%d"), Index), ETandemoraPlatform::Epic, TEXT("")), Index == 0 ? TEXT("Pia") : TEXT(""))};
			Player.Subsystem->HandleLobbyUpdated(Lobby);
		}
		TArray<FTandemoraRecentPlayer> Recent = Player.Subsystem->GetRecentPlayers();
		ASSERT_EQ(Recent.Num(), 100);
		EXPECT_EQ(Recent[0].UserId.ProductUserId.ToStdString(), "P99");
		EXPECT_EQ(Recent[99].UserId.ProductUserId.ToStdString(), "P0");
		// Met again: to the front, keeping the name, without a second note to the platform.
		Lobby.Members = {Player.Lobby.Members[0], MakeMember(MakeTestUserId(TEXT("P0"), ETandemoraPlatform::Epic, TEXT("")), TEXT(""))};
		Player.Subsystem->HandleLobbyUpdated(Lobby);
		Recent = Player.Subsystem->GetRecentPlayers();
		EXPECT_EQ(Recent[0].UserId.ProductUserId.ToStdString(), "P0");
		EXPECT_EQ(Recent[0].DisplayName.ToStdString(), "Pia");
		EXPECT_EQ(Recent.Num(), 100);
		// One note for B and 100 for P0 to P99. Meeting P0 again adds none.
		EXPECT_EQ(Player.Platform->NotedPlayers.Num(), 101);
	});
}

TEST(TandemoraMembership, AnUpdateWhileTheLogoutLeavesTheLobbyListsNobodyAsPlayedWith)
{
	FInLobbyPlayer Player;
	// Later keeps the leave pending until CompletePending, which opens the gap between logout and
	// leaving that this test needs.
	Player.Service->SetStep(TEXT("LeaveLobby"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		ASSERT_EQ(Player.Platform->NotedPlayers.Num(), 1);
		Player.Subsystem->Logout();
		// The leave is still out when the service reports the lobby once more, the player with it.
		FTandemoraLobby Lobby = Player.Lobby;
		Lobby.Members.Add(MakeMember(MakeTestUserId(TEXT("PUID-C"), ETandemoraPlatform::Steam, TEXT("333")), TEXT("Cai")));
		Player.Subsystem->HandleLobbyUpdated(Lobby);
		for (const FTandemoraRecentPlayer& Recent : Player.Subsystem->GetRecentPlayers())
		{
			EXPECT_NE(Recent.UserId.ProductUserId, FString(TEXT("PUID-A")));
		}
		for (const FTandemoraUserId& Noted : Player.Platform->NotedPlayers)
		{
			EXPECT_NE(Noted.PlatformUserId, FString(TEXT("765")));
		}
		// Still only B: the late update noted neither the player, who is logging out, nor the new
		// member PUID-C.
		EXPECT_EQ(Player.Platform->NotedPlayers.Num(), 1);
		Player.Service->CompletePending();
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
	});
}

TEST(TandemoraMembership, QueryOfTheCurrentLobbyAnswersAtOnce)
{
	FInLobbyPlayer Player;
	Player.Run([&]
	{
		FString Id;
		// Id is filled only if the callback runs before QueryLobby returns, so the check below
		// also proves that the answer is immediate.
		Player.Subsystem->QueryLobby(TEXT("L1"), [&](const FTandemoraError&, const FTandemoraLobby& Lobby) { Id = Lobby.LobbyId; });
		EXPECT_EQ(Id.ToStdString(), "L1");
		EXPECT_EQ(Player.Service->NumCalls(TEXT("QueryLobby")), 0);
		Player.Subsystem->QueryLobby(TEXT("L7"), [&](const FTandemoraError&, const FTandemoraLobby&) {});
		EXPECT_EQ(Player.Service->NumCalls(TEXT("QueryLobby L7")), 1);
	});
}

TEST(TandemoraMembership, JoinInProgressWritesTheCoreKey)
{
	FInLobbyPlayer Player;
	Player.Run([&]
	{
		// Each write carries exactly the core key, as a String "1" or "0".
		for (const bool bAllowed : {true, false})
		{
			Player.Subsystem->SetJoinInProgress(bAllowed, [](const FTandemoraError&) {});
			ASSERT_FALSE(Player.Service->LobbyAttributeWrites.IsEmpty());
			const FTandemoraAttributeMap& Written = Player.Service->LobbyAttributeWrites.Last();
			EXPECT_EQ(Written.Num(), 1);
			const FTandemoraAttribute* Value = AttributeMapFind(Written, TEXT("tdc_jip"));
			ASSERT_NE(Value, nullptr);
			EXPECT_EQ(Value->Type, ETandemoraAttributeType::String);
			EXPECT_EQ(Value->StringValue.ToStdString(), bAllowed ? "1" : "0");
		}
		EXPECT_EQ(Player.Service->NumCalls(TEXT("SetLobbyAttributes L1")), 2);
		FTandemoraLobby NotOurs = Player.Lobby;
		NotOurs.Owner = Player.Lobby.Members[1].UserId;
		Player.Subsystem->HandleLobbyUpdated(NotOurs);
		FErrorOutcome Refused;
		Player.Subsystem->SetJoinInProgress(false, Refused.Callback());
		EXPECT_EQ(Refused.Error.Result, ETandemoraResult::NotOwner);
		EXPECT_EQ(Refused.Error.Message.ToStdString(), "Only the lobby owner can change join in progress");
		// The refused change wrote nothing, so the two writes from the loop are still the only
		// ones.
		EXPECT_EQ(Player.Service->LobbyAttributeWrites.Num(), 2);
		// Lobby attributes are the backend's decision.
		Player.Subsystem->SetLobbyAttributes(FTandemoraAttributeMap(), [](const FTandemoraError&) {});
		// The player no longer owns the lobby, yet the core passes this call on, unlike
		// SetJoinInProgress. That makes the third call.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("SetLobbyAttributes L1")), 3);
	});
}
