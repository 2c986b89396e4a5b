/*
 * Exercises friends, sanctions, reports, blocked users and social actions of the subsystem over
 * scripted backends. A test first fills in what the platform and service will answer, then calls
 * the subsystem inside Player.Run so that the player's own process is current. Callbacks complete
 * at once unless SetStep asks for later, which is why results can be checked on the next line.
 * Besides the results, tests look at the recorded events and at the calls that reached each
 * backend.
 */
#include "TandemoraTestIds.h"
#include "TandemoraTestPlayer.h"

#include "HAL/PlatformTime.h"
#include "Logging/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
	FTandemoraFriend MakeFriend(const FTandemoraUserId& Id)
	{
		FTandemoraFriend Friend;
		Friend.UserId = Id;
		return Friend;
	}

	// A Steam player, platform id 765 and Product User Id PUID-A, who is already logged in when
	// the test body starts. The answers must be set up before LogIn, which uses them. No Run is
	// needed here, since the base constructor and LogIn enter the process themselves.
	struct FPlayer : FTandemoraTestPlayer
	{
		FPlayer() : FTandemoraTestPlayer(TEXT("Player"))
		{
			SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
			LogIn();
			// Drops whatever the login recorded, so that the exact event lines and counts below
			// start from nothing.
			Events.Clear();
		}
	};

	// Writes each friend as [product id|platform id] in array order, so one string comparison
	// covers count, order and both ids. A missing product id leaves the left side empty, as in
	// "[|e1]".
	FString Ids(const TArray<FTandemoraFriend>& Friends)
	{
		FString Text;
		for (const FTandemoraFriend& Friend : Friends)
		{
			Text += FString::Printf(TEXT("[%s|%s]"), *Friend.UserId.ProductUserId, *Friend.UserId.PlatformUserId);
		}
		return Text;
	}
}

TEST(TandemoraSocial, PlatformFriendsGetTheirProductUserIdsIndexByIndex)
{
	FPlayer Player;
	// The second friend starts with a product id on purpose: if empty lookup answers were skipped,
	// the result would contain [stale|2] instead of [|2].
	Player.Platform->Friends = {MakeFriend(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("1"))), MakeFriend(MakeTestUserId(TEXT("stale"), ETandemoraPlatform::Steam, TEXT("2"))),
		MakeFriend(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("3")))};
	Player.Service->KnownProductUserIds.Add(TEXT("1"), TEXT("P1"));
	Player.Service->KnownProductUserIds.Add(TEXT("3"), TEXT("P3"));
	// The service answers the second one with no account.
	Player.Service->KnownProductUserIds.Add(TEXT("2"), TEXT(""));
	Player.Run([&]
	{
		TArray<FTandemoraFriend> Friends;
		// Starts as a failure, so the first success check also proves that the callback ran.
		FTandemoraError Result(ETandemoraResult::Failed);
		Player.Subsystem->QueryFriends([&](const FTandemoraError& Error, const TArray<FTandemoraFriend>& InFriends) { Result = Error; Friends = InFriends; });
		EXPECT_TRUE(Result.IsSuccess());
		// The lookup's empty answer overwrites too.
		EXPECT_EQ(Ids(Friends).ToStdString(), "[P1|1][|2][P3|3]");

		// A failed lookup costs only the product ids: the query still succeeds with all three
		// friends, and the failure shows up as a warning in the log.
		Player.Service->SetStep(TEXT("ResolveProductUserIds"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("lookup down")));
		// The capture has to exist before the query, because the warning is logged during the
		// call.
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		Player.Subsystem->QueryFriends([&](const FTandemoraError& Error, const TArray<FTandemoraFriend>& InFriends) { Result = Error; Friends = InFriends; });
		EXPECT_TRUE(Result.IsSuccess());
		EXPECT_EQ(Friends.Num(), 3);
		EXPECT_TRUE(Capture.Contains(TEXT("Warning: Could not look up the friends' Product User Ids: lookup down")));
	});
}

TEST(TandemoraSocial, EpicPlayersFriendsComeFromTheServiceUnchanged)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	// With no platform available, the login below goes through the Epic account and the local user
	// becomes an Epic one.
	Player.Platform->bAvailable = false;
	Player.Service->LoginResult.ProductUserId = TEXT("PUID-E");
	Player.Service->Friends = {MakeFriend(MakeTestUserId(TEXT(""), ETandemoraPlatform::Epic, TEXT("e1")))};
	Player.Run([&]
	{
		// Changed after the subsystem was initialized but before LogIn, which is when the value
		// takes effect.
		Player.Settings().EpicAccountLogin = ETandemoraEpicLogin::Always;
		ASSERT_TRUE(Player.LogIn().IsSuccess());
		ASSERT_EQ(Player.Subsystem->GetLocalUser().Platform, ETandemoraPlatform::Epic);
		// Makes the platform usable again, so that the zero QueryFriends calls below show a choice
		// made by the local user's platform and not by availability.
		Player.Platform->bAvailable = true;
		TArray<FTandemoraFriend> Friends;
		Player.Subsystem->QueryFriends([&](const FTandemoraError&, const TArray<FTandemoraFriend>& InFriends) { Friends = InFriends; });
		EXPECT_EQ(Ids(Friends).ToStdString(), "[|e1]");
		EXPECT_EQ(Player.Service->NumCalls(TEXT("ResolveProductUserIds")), 0);
		EXPECT_EQ(Player.Platform->NumCalls(TEXT("QueryFriends")), 0);
	});
}

TEST(TandemoraSocial, FriendEventsOnlyFromTheFriendsBackend)
{
	FPlayer Player;
	Player.Service->KnownProductUserIds.Add(TEXT("1"), TEXT("P1"));
	Player.Run([&]
	{
		// The friends of a Steam player belong to the platform backend, so an update from the
		// service and a removal from a null backend must both be dropped.
		Player.Subsystem->HandleFriendUpdated(Player.Service, MakeFriend(MakeTestUserId(TEXT("X"), ETandemoraPlatform::Epic, TEXT(""))));
		Player.Subsystem->HandleFriendRemoved(nullptr, MakeTestUserId(TEXT("X"), ETandemoraPlatform::Epic, TEXT("")));
		EXPECT_EQ(Player.Events.Lines().Num(), 0);
		Player.Subsystem->HandleFriendUpdated(Player.Platform, MakeFriend(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("1"))));
		// With the lookup failing, the update is still announced, but the friend is named by
		// platform id: Steam:2 rather than a product id like P1.
		Player.Service->SetStep(TEXT("ResolveProductUserIds"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed));
		Player.Subsystem->HandleFriendUpdated(Player.Platform, MakeFriend(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("2"))));
		Player.Subsystem->HandleFriendRemoved(Player.Platform, MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("2")));
		EXPECT_EQ(FString::Join(Player.Events.Lines(), TEXT("|")).ToStdString(), "FriendUpdated P1|FriendUpdated Steam:2|FriendRemoved Steam:2");
	});
}

TEST(TandemoraSocial, OnlyTheLocalPlayersSanctionsAreKept)
{
	FPlayer Player;
	FTandemoraSanction Sanction;
	Sanction.Action = TEXT("RESTRICT_GAME_ACCESS");
	// Expires 10 seconds ahead, so advancing the clock by 11 further down passes it.
	Sanction.TimeExpires = FDateTime::UtcNow() + FTimespan::FromSeconds(10.0);
	Player.Service->Sanctions = {Sanction};
	Player.Run([&]
	{
		// Another player's sanctions are neither stored nor announced as SanctionsUpdated.
		Player.Subsystem->QuerySanctions(MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Epic, TEXT("")), [](const FTandemoraError&, const TArray<FTandemoraSanction>&) {});
		EXPECT_EQ(Player.Subsystem->GetLocalSanctions().Num(), 0);
		EXPECT_EQ(Player.Events.Count(TEXT("SanctionsUpdated")), 0);
		// Counts as the local player although the case differs from PUID-A and the platform is
		// Unknown, because equal product ids decide alone and ignore case.
		Player.Subsystem->QuerySanctions(MakeTestUserId(TEXT("puid-a"), ETandemoraPlatform::Unknown, TEXT("")), [](const FTandemoraError&, const TArray<FTandemoraSanction>&) {});
		EXPECT_EQ(Player.Subsystem->GetLocalSanctions().Num(), 1);
		FVirtualClock::Get().Advance(11.0);
		// Expiry takes effect without a new query: the count goes from 1 to 0 through the passing
		// of time alone.
		EXPECT_EQ(Player.Subsystem->GetLocalSanctions().Num(), 0);

		// A query that completes after a logout leaves them alone.
		Player.Service->SetStep(TEXT("QuerySanctions"), ETandemoraScriptTiming::Later);
		Player.Subsystem->QuerySanctions(FTandemoraUserId(), [](const FTandemoraError&, const TArray<FTandemoraSanction>&) {});
		// The logout must fall between the query and CompletePending to produce the late answer.
		// The count checked afterwards is a running total, and its 1 comes from the earlier puid-a
		// query.
		Player.Subsystem->Logout();
		Player.Service->CompletePending();
		EXPECT_EQ(Player.Events.Count(TEXT("SanctionsUpdated")), 1);
	});
}

TEST(TandemoraSocial, ReportsNeedAnotherPlayerKnownToTheService)
{
	FPlayer Player;
	Player.Service->KnownProductUserIds.Add(TEXT("222"), TEXT("PUID-B"));
	Player.Run([&]
	{
		FTandemoraError Result;
		auto Record = [&Result](const FTandemoraError& Error) { Result = Error; };
		// An empty id and the local player's own Steam id 765 get the same refusal.
		Player.Subsystem->ReportPlayer(FTandemoraUserId(), ETandemoraReportCategory::Cheating, TEXT("x"), Record);
		EXPECT_EQ(Result.Message.ToStdString(), "Pick another player to report");
		Player.Subsystem->ReportPlayer(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("765")), ETandemoraReportCategory::Cheating, TEXT("x"), Record);
		EXPECT_EQ(Result.Message.ToStdString(), "Pick another player to report");
		// 999 has no entry in KnownProductUserIds, so no product id can be found to report
		// against.
		Player.Subsystem->ReportPlayer(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("999")), ETandemoraReportCategory::Cheating, TEXT("x"), Record);
		EXPECT_EQ(Result.Result, ETandemoraResult::NotFound);
		EXPECT_EQ(Result.Message.ToStdString(), "The player has never logged in to the tandemora service");
		Player.Subsystem->ReportPlayer(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("222")), ETandemoraReportCategory::Cheating, TEXT("x"), Record);
		EXPECT_TRUE(Result.IsSuccess());
		// The call text includes the argument, so this also proves that Steam id 222 was turned
		// into PUID-B before the service was called.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("ReportPlayer PUID-B")), 1);
	});
}

TEST(TandemoraSocial, BlockedUsersOfBothBackendsAndSocialActionsByPlatform)
{
	FPlayer Player;
	const FTandemoraUserId Steam = MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("5"));
	Player.Platform->Blocked = {Steam};
	// Steam id 5 is blocked in both backends to show that the lists are joined without removing
	// duplicates: 1 from the platform plus 2 from the service gives 3. The platform's entries come
	// first, which puts "e" at index 2.
	Player.Service->Blocked = {Steam, MakeTestUserId(TEXT(""), ETandemoraPlatform::Epic, TEXT("e"))};
	Player.Run([&]
	{
		const TArray<FTandemoraUserId> Blocked = Player.Subsystem->GetBlockedUsers();
		ASSERT_EQ(Blocked.Num(), 3);
		EXPECT_EQ(Blocked[2].PlatformUserId.ToStdString(), "e");
		EXPECT_TRUE(Player.Subsystem->IsUserBlocked(Steam));
		// Shares only the platform with the blocked Steam user; neither id matches, so the user is
		// not blocked.
		EXPECT_FALSE(Player.Subsystem->IsUserBlocked(MakeTestUserId(TEXT("P"), ETandemoraPlatform::Steam, TEXT(""))));
		FTandemoraError Result;
		// The local player is on Steam and the target on DeviceId, so the action is refused.
		Player.Subsystem->PerformSocialAction(MakeTestUserId(TEXT(""), ETandemoraPlatform::DeviceId, TEXT("d")), ETandemoraSocialAction::AddFriend, [&](const FTandemoraError& Error) { Result = Error; });
		EXPECT_EQ(Result.Result, ETandemoraResult::NotSupported);
		EXPECT_EQ(Result.Message.ToStdString(), "The player is on another platform than the local player, or has no platform id");
	});
}
