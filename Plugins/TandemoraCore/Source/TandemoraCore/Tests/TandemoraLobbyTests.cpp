/*
 * Checks the lobby side of the subsystem: which creates, joins, searches and quick matches are
 * refused, what is sent to the backend, and what happens when a logout or shutdown cuts in.
 * Scripted backends answer at once or, with the timing Later, keep the answer in Pending until
 * CompletePending, which lets a test change the state in between. Callers' results land in
 * FLobbyOutcome, while the backends' request lists and the recorded events show side effects.
 * Several tests run from case tables, where a new row is a new test. The script has to be set
 * before the subsystem is called.
 */
#include "TandemoraTestPlayer.h"

#include "HAL/PlatformTime.h"
#include "Logging/LogCapture.h"
#include <functional>
#include <gtest/gtest.h>

namespace
{
	/** A logged-in Steam player whose service backend hosts the lobbies. */
	struct FLoggedInPlayer : FTandemoraTestPlayer
	{
		// LobbyResult is what the service answers a create or join with, so L1 is the lobby a test
		// ends up in unless it sets another. It is filled in before the login, and tests may
		// replace it afterwards.
		explicit FLoggedInPlayer(const FTandemoraTestPlayerOptions& Options = FTandemoraTestPlayerOptions())
			: FTandemoraTestPlayer(TEXT("Player"), Options)
		{
			SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
			Service->LobbyResult.LobbyId = TEXT("L1");
			Service->LobbyResult.bTandemora = true;
			LogIn();
		}
	};

	// Records how a lobby request ended. Calls starts at 0 and goes up with each answer, so a test
	// can tell a missing answer and a double one from the single one it expects.
	struct FLobbyOutcome
	{
		int32 Calls = 0;
		FTandemoraError Error;
		FTandemoraLobby Lobby;
		// The returned function holds a pointer to this object, so the outcome must stay alive and
		// in place until the last answer that can still arrive. Tests that end the player early
		// therefore declare it outside the player's scope.
		FTandemoraLobbyCallback Callback()
		{
			return [this](const FTandemoraError& InError, const FTandemoraLobby& InLobby)
			{
				++Calls;
				Error = InError;
				Lobby = InLobby;
			};
		}
	};

	// Leaves the expiry time unset; bPermanent is what makes the refusal read "permanently"
	// instead of naming a date.
	FTandemoraSanction PermanentSanction(const TCHAR* Action)
	{
		FTandemoraSanction Sanction;
		Sanction.Action = Action;
		Sanction.bPermanent = true;
		return Sanction;
	}

	// A lobby with no match address and no required platform set. Tests that want it barred change
	// those fields on the result.
	FTandemoraLobby MakeLobby(const TCHAR* Id, int32 NumMembers, int32 MaxMembers)
	{
		FTandemoraLobby Lobby;
		Lobby.LobbyId = Id;
		Lobby.NumMembers = NumMembers;
		Lobby.MaxMembers = MaxMembers;
		Lobby.bTandemora = true;
		return Lobby;
	}

	enum class ELobbyEntry : uint8
	{
		Create,
		Join,
		QuickMatch,
	};

	// Starts the chosen request with default settings, so that one table can run the same checks
	// on all three ways into a lobby. The callback is moved, which is fine because a single case
	// runs.
	void Enter(UTandemoraSubsystem& Subsystem, ELobbyEntry Entry, FTandemoraLobbyCallback Callback)
	{
		switch (Entry)
		{
		case ELobbyEntry::Create: Subsystem.CreateLobby(FTandemoraLobbySettings(), std::move(Callback)); break;
		case ELobbyEntry::Join: Subsystem.JoinLobby(TEXT("L9"), std::move(Callback)); break;
		case ELobbyEntry::QuickMatch: Subsystem.QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), std::move(Callback)); break;
		}
	}

	/** What stands in the way; several at once test which refusal comes first. */
	enum EGuardSetup : uint8
	{
		// Single bits, so that a case can combine them: InLobby, Busy and Sanctioned together are
		// 2 + 4 + 8 = 14.
		NotLoggedIn = 1 << 0,
		InLobby = 1 << 1,
		Busy = 1 << 2,
		Sanctioned = 1 << 3,
	};

	struct FGuardCase
	{
		// Becomes part of the test's name, so it must be unique in the table and consist of
		// letters, digits or underscores.
		const char* Name;
		ELobbyEntry Entry;
		uint8 Setup;
		ETandemoraResult Result;
		const char* Message;
	};

	// The first twelve rows put one obstacle in the way of each entry. The rest combine them and
	// expect the message of the obstacle that is checked first, which pins down the order of the
	// checks.
	const FGuardCase GuardCases[] = {
		{"CreateNotLoggedIn", ELobbyEntry::Create, EGuardSetup::NotLoggedIn, ETandemoraResult::NotLoggedIn, "No lobby service, call Login first"},
		{"JoinNotLoggedIn", ELobbyEntry::Join, EGuardSetup::NotLoggedIn, ETandemoraResult::NotLoggedIn, "No lobby service, call Login first"},
		{"QuickMatchNotLoggedIn", ELobbyEntry::QuickMatch, EGuardSetup::NotLoggedIn, ETandemoraResult::NotLoggedIn, "No lobby service, call Login first"},
		{"CreateInLobby", ELobbyEntry::Create, EGuardSetup::InLobby, ETandemoraResult::InvalidParameters, "Already in a lobby, leave it first"},
		{"JoinInLobby", ELobbyEntry::Join, EGuardSetup::InLobby, ETandemoraResult::InvalidParameters, "Already in a lobby, leave it first"},
		{"QuickMatchInLobby", ELobbyEntry::QuickMatch, EGuardSetup::InLobby, ETandemoraResult::InvalidParameters, "Already in a lobby, leave it first"},
		{"CreateBusy", ELobbyEntry::Create, EGuardSetup::Busy, ETandemoraResult::InvalidParameters, "A lobby is already being created or joined"},
		{"JoinBusy", ELobbyEntry::Join, EGuardSetup::Busy, ETandemoraResult::InvalidParameters, "A lobby is already being created or joined"},
		{"QuickMatchBusy", ELobbyEntry::QuickMatch, EGuardSetup::Busy, ETandemoraResult::InvalidParameters, "A lobby is already being created or joined"},
		{"CreateSanctioned", ELobbyEntry::Create, EGuardSetup::Sanctioned, ETandemoraResult::Sanctioned, "The player has the sanction RESTRICT_MATCHMAKING permanently"},
		{"JoinSanctioned", ELobbyEntry::Join, EGuardSetup::Sanctioned, ETandemoraResult::Sanctioned, "The player has the sanction RESTRICT_MATCHMAKING permanently"},
		{"QuickMatchSanctioned", ELobbyEntry::QuickMatch, EGuardSetup::Sanctioned, ETandemoraResult::Sanctioned, "The player has the sanction RESTRICT_MATCHMAKING permanently"},
		// Several at once: the lobby first, then the busy state, then the sanctions.
		{"CreateInLobbyBusySanctioned", ELobbyEntry::Create, EGuardSetup::InLobby | EGuardSetup::Busy | EGuardSetup::Sanctioned, ETandemoraResult::InvalidParameters, "Already in a lobby, leave it first"},
		{"JoinInLobbyBusySanctioned", ELobbyEntry::Join, EGuardSetup::InLobby | EGuardSetup::Busy | EGuardSetup::Sanctioned, ETandemoraResult::InvalidParameters, "Already in a lobby, leave it first"},
		{"QuickMatchInLobbyBusySanctioned", ELobbyEntry::QuickMatch, EGuardSetup::InLobby | EGuardSetup::Busy | EGuardSetup::Sanctioned, ETandemoraResult::InvalidParameters, "Already in a lobby, leave it first"},
		{"CreateBusySanctioned", ELobbyEntry::Create, EGuardSetup::Busy | EGuardSetup::Sanctioned, ETandemoraResult::InvalidParameters, "A lobby is already being created or joined"},
		{"JoinBusySanctioned", ELobbyEntry::Join, EGuardSetup::Busy | EGuardSetup::Sanctioned, ETandemoraResult::InvalidParameters, "A lobby is already being created or joined"},
		{"QuickMatchBusySanctioned", ELobbyEntry::QuickMatch, EGuardSetup::Busy | EGuardSetup::Sanctioned, ETandemoraResult::InvalidParameters, "A lobby is already being created or joined"},
		{"CreateInLobbySanctioned", ELobbyEntry::Create, EGuardSetup::InLobby | EGuardSetup::Sanctioned, ETandemoraResult::InvalidParameters, "Already in a lobby, leave it first"},
	};

	// Holds no state of its own; it exists to give the parameterized test its case type and its
	// suite name.
	class TandemoraLobbyGuards : public testing::TestWithParam<FGuardCase>
	{
	};
}

// Builds the state from the bits in Setup, makes one more request and expects it to be refused
// before it reaches the backend. The order of the steps matters: the login comes first, then the
// lobby or the held create, and the sanction last.
TEST_P(TandemoraLobbyGuards, RefuseAtOnceAndChangeNothing)
{
	const FGuardCase& Case = GetParam();
	FTandemoraTestPlayerOptions Options;
	// Written in lower case while the sanction added later is in upper case, so the test also
	// covers that the two are matched without regard to case.
	Options.Settings = TEXT("+LobbyBlockingSanctions=restrict_matchmaking\n");
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.Service->LobbyResult = MakeLobby(TEXT("L1"), 1, 4);
	// The plain test player is used because this case needs a player who has not logged in, and
	// FLoggedInPlayer logs in while it is constructed.
	if (!(Case.Setup & EGuardSetup::NotLoggedIn))
	{
		ASSERT_TRUE(Player.LogIn().IsSuccess());
	}
	else
	{
		// Without a login only the platform could host lobbies.
		Player.Platform->bAvailable = false;
	}
	Player.Run([&]
	{
		FLobbyOutcome First;
		if (Case.Setup & EGuardSetup::Busy)
		{
			// The answer is held back, so the create keeps running and the subsystem stays busy
			// for the request under test.
			Player.Service->SetStep(TEXT("CreateLobby"), ETandemoraScriptTiming::Later);
			Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), First.Callback());
			if (Case.Setup & EGuardSetup::InLobby)
			{
				// The service reports the lobby while the create still runs.
				Player.Subsystem->HandleLobbyUpdated(Player.Service->LobbyResult);
				ASSERT_TRUE(Player.Subsystem->IsInLobby());
			}
		}
		else if (Case.Setup & EGuardSetup::InLobby)
		{
			// Without the Busy bit the create is answered at once and leaves the player in L1.
			Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), First.Callback());
			ASSERT_TRUE(Player.Subsystem->IsInLobby());
		}
		if (Case.Setup & EGuardSetup::Sanctioned)
		{
			// Read once the rest is set up, so the first request was not refused for them.
			Player.Service->Sanctions.Add(PermanentSanction(TEXT("RESTRICT_MATCHMAKING")));
			// The check works on the sanctions from the last query. Adding one to the backend has
			// no effect on the subsystem until this query has brought it over.
			Player.Subsystem->QuerySanctions(FTandemoraUserId(), [](const FTandemoraError&, const TArray<FTandemoraSanction>&) {});
			ASSERT_FALSE(Player.Subsystem->CheckLobbySanctions().IsSuccess());
		}
		// Taken after the setup, whose own calls are in the list too. An unchanged count
		// afterwards proves that the refused request never reached the service.
		const int32 BackendCalls = Player.Service->Calls.Num();
		FLobbyOutcome Refused;
		Enter(*Player.Subsystem, Case.Entry, Refused.Callback());
		// The refusal arrives before the request returns, and exactly once.
		EXPECT_EQ(Refused.Calls, 1);
		EXPECT_EQ(Refused.Error.Result, Case.Result);
		EXPECT_EQ(Refused.Error.Message.ToStdString(), Case.Message);
		EXPECT_TRUE(Refused.Lobby.LobbyId.IsEmpty());
		EXPECT_EQ(Player.Service->Calls.Num(), BackendCalls);
		// This also covers the cases with a sanction: it came in after the first create had
		// started and does not undo that create.
		if ((Case.Setup & EGuardSetup::Busy) && !(Case.Setup & EGuardSetup::InLobby))
		{
			// The first request still finishes normally.
			Player.Service->CompletePending();
			EXPECT_EQ(First.Calls, 1);
			EXPECT_TRUE(First.Error.IsSuccess());
		}
	});
}

// The case names end up in the test names, as in
// Cases/TandemoraLobbyGuards.RefuseAtOnceAndChangeNothing/CreateBusy, which makes a single row
// easy to run by filter.
INSTANTIATE_TEST_SUITE_P(Cases, TandemoraLobbyGuards, testing::ValuesIn(GuardCases), [](const testing::TestParamInfo<FGuardCase>& Info) { return Info.param.Name; });

TEST(TandemoraLobby, ExpiredSanctionNoLongerBlocks)
{
	FTandemoraTestPlayerOptions Options;
	Options.Settings = TEXT("+LobbyBlockingSanctions=RESTRICT_MATCHMAKING\n");
	FLoggedInPlayer Player(Options);
	Player.Run([&]
	{
		FTandemoraSanction Sanction;
		Sanction.Action = TEXT("RESTRICT_MATCHMAKING");
		// Expires 60 seconds from now, so it still blocks at the first check.
		Sanction.TimeExpires = FDateTime::UtcNow() + FTimespan::FromSeconds(60.0);
		Player.Service->Sanctions = {Sanction};
		Player.Subsystem->QuerySanctions(FTandemoraUserId(), [](const FTandemoraError&, const TArray<FTandemoraSanction>&) {});
		const FTandemoraError Blocked = Player.Subsystem->CheckLobbySanctions();
		EXPECT_EQ(Blocked.Result, ETandemoraResult::Sanctioned);
		// The message carries the expiry in UTC down to the milliseconds, so the expected text is
		// built from the same time value rather than written out.
		EXPECT_EQ(Blocked.Message.ToStdString(), ("The player has the sanction RESTRICT_MATCHMAKING until " + Sanction.TimeExpires.ToString(TEXT("%Y-%m-%dT%H:%M:%S.%sZ")).ToStdString()));
		// Moves the virtual clock one second past the expiry without a real wait. No new query
		// follows: the subsystem has to notice the expiry by itself.
		FVirtualClock::Get().Advance(61.0);
		EXPECT_TRUE(Player.Subsystem->CheckLobbySanctions().IsSuccess());
		// The expired sanction no longer blocks and has also left the list that callers can read.
		EXPECT_EQ(Player.Subsystem->GetLocalSanctions().Num(), 0);
	});
}

namespace
{
	struct FCoreKeysCase
	{
		const char* Name;
		bool bAllowJoinInProgress;
		bool bSamePlatformOnly;
		bool bMatchmaking;
		ETandemoraPlatform HostPlatform;
		// The expected tdc_jip value; empty means the key is not written.
		const char* Jip;
		// The expected tdc_only value; empty means the core writes none and the caller's entry is
		// left as it was.
		const char* Only;
	};

	// Join in progress is written only when it is off, as "0". The platform is written when the
	// lobby is for the same platform only or when matchmaking is off: "1" for Steam, "2" for Epic
	// and DevAuth, "3" for DeviceId. An unknown platform gives no value, even though both
	// conditions hold in that row.
	const FCoreKeysCase CoreKeysCases[] = {
		{"JoinInProgressOnWritesNothing", true, false, true, ETandemoraPlatform::Steam, "", ""},
		{"JoinInProgressOff", false, false, true, ETandemoraPlatform::Steam, "0", ""},
		{"SamePlatformOnlySteam", true, true, true, ETandemoraPlatform::Steam, "", "1"},
		{"MatchmakingOffEpic", true, false, false, ETandemoraPlatform::Epic, "", "2"},
		{"DevAuthIsWrittenAsEpic", true, true, true, ETandemoraPlatform::DevAuth, "", "2"},
		{"DeviceId", true, true, true, ETandemoraPlatform::DeviceId, "", "3"},
		{"UnknownPlatformWritesNoRestriction", false, true, false, ETandemoraPlatform::Unknown, "0", ""},
	};

	class TandemoraLobbyCoreKeys : public testing::TestWithParam<FCoreKeysCase>
	{
	};
}

TEST_P(TandemoraLobbyCoreKeys, CreateAddsThemToACopyOfTheSettings)
{
	const FCoreKeysCase& Case = GetParam();
	FLoggedInPlayer Player;
	Player.Run([&]
	{
		// The login's id takes the token's platform; make the host's platform the case's.
		Player.Subsystem->Logout();
		// Has to be set between the logout and the new login, because the login is what reads the
		// token.
		Player.Platform->TokenResult.Platform = Case.HostPlatform;
		Player.LogIn();
		Player.Subsystem->SetTandemoraMatchmakingEnabled(Case.bMatchmaking);
		FTandemoraLobbySettings Settings;
		Settings.bAllowJoinInProgress = Case.bAllowJoinInProgress;
		Settings.bSamePlatformOnly = Case.bSamePlatformOnly;
		FTandemoraAttribute Stale;
		Stale.StringValue = TEXT("stale");
		// A leftover value under the same key in upper case. The core must overwrite this entry
		// rather than add a second one that differs only in case.
		AttributeMapAdd(Settings.Attributes, TEXT("TDC_ONLY"), Stale);
		Player.Subsystem->CreateLobby(Settings, [](const FTandemoraError&, const FTandemoraLobby&) {});
		ASSERT_EQ(Player.Service->CreateRequests.Num(), 1);
		const FTandemoraAttributeMap& Sent = Player.Service->CreateRequests[0].Attributes;
		const FTandemoraAttribute* Jip = AttributeMapFind(Sent, TEXT("tdc_jip"));
		const FTandemoraAttribute* Only = AttributeMapFind(Sent, TEXT("tdc_only"));
		EXPECT_EQ(Jip ? Jip->StringValue.ToStdString() : std::string(), Case.Jip);
		if (*Case.Only)
		{
			ASSERT_NE(Only, nullptr);
			EXPECT_EQ(Only->StringValue.ToStdString(), Case.Only);
			// In the rows that expect a platform value Jip is empty, so one attribute must have
			// been sent: the stale entry was replaced. A row that expected both values would need
			// two.
			EXPECT_EQ(Sent.Num(), *Case.Jip ? 2 : 1);
		}
		else
		{
			// The caller's own value stays when the core writes none.
			ASSERT_NE(Only, nullptr);
			EXPECT_EQ(Only->StringValue.ToStdString(), "stale");
		}
		// The caller's settings are untouched.
		EXPECT_EQ(Settings.Attributes.Num(), 1);
	});
}

INSTANTIATE_TEST_SUITE_P(Cases, TandemoraLobbyCoreKeys, testing::ValuesIn(CoreKeysCases), [](const testing::TestParamInfo<FCoreKeysCase>& Info) { return Info.param.Name; });

namespace
{
	// Asked is the limit the backend must receive, and Returned is how many lobbies reach the
	// caller when the backend finds 250.
	struct FOverFetchCase
	{
		const char* Name;
		int32 MaxResults;
		int32 Asked;
		int32 Returned;
	};

	// The limit is doubled, then kept between 1 and 200: 20 asks for 40, 150 would ask for 300 and
	// gets 200, and 0 and -5 both end at 1. The last two rows guard the doubling against overflow:
	// half of the largest int plus one is 1073741824, and twice that is one more than an int32 can
	// hold.
	const FOverFetchCase OverFetchCases[] = {
		{"Zero", 0, 1, 1},
		{"Negative", -5, 1, 1},
		{"Twenty", 20, 40, 20},
		{"HundredFifty", 150, 200, 150},
		{"LargestInt", MAX_int32, 200, 250},
		{"HalfOfLargestIntPlusOne", MAX_int32 / 2 + 1, 200, 250},
	};

	class TandemoraLobbyOverFetch : public testing::TestWithParam<FOverFetchCase>
	{
	};
}

// More are asked for than wanted because barred lobbies are filtered out afterwards. The caller's
// own limit is applied to what is left.
TEST_P(TandemoraLobbyOverFetch, AsksForTwiceAsManyAtMost200AndCapsTheResult)
{
	const FOverFetchCase& Case = GetParam();
	FLoggedInPlayer Player;
	// The scripted search hands over all 250 whatever limit it was given. That is more than 200,
	// so the last two rows can show that the limit of 200 applies to the question and not to the
	// result.
	for (int32 Index = 0; Index < 250; ++Index)
	{
		Player.Service->SearchResults.Add(MakeLobby(*FString::Printf(TEXT("L%d"), Index), 1, 4));
	}
	Player.Run([&]
	{
		FTandemoraLobbySearch Search;
		Search.MaxResults = Case.MaxResults;
		// Starts at -1, a count no search can give, so an answer that never came cannot pass for a
		// result.
		int32 Returned = -1;
		Player.Subsystem->FindLobbies(Search, [&](const FTandemoraError&, const TArray<FTandemoraLobby>& Lobbies) { Returned = Lobbies.Num(); });
		ASSERT_EQ(Player.Service->SearchRequests.Num(), 1);
		EXPECT_EQ(Player.Service->SearchRequests[0].MaxResults, Case.Asked);
		EXPECT_EQ(Returned, Case.Returned);
	});
}

INSTANTIATE_TEST_SUITE_P(Cases, TandemoraLobbyOverFetch, testing::ValuesIn(OverFetchCases), [](const testing::TestParamInfo<FOverFetchCase>& Info) { return Info.param.Name; });

TEST(TandemoraLobby, SearchDropsBarredLobbiesUnlessUnjoinableOnesAreWanted)
{
	FLoggedInPlayer Player;
	FTandemoraLobby Running = MakeLobby(TEXT("Running"), 2, 4);
	// A match address means the match has started; together with no join in progress this bars the
	// lobby.
	Running.MatchAddress = TEXT("somewhere");
	Running.bAllowJoinInProgress = false;
	FTandemoraLobby EpicOnly = MakeLobby(TEXT("EpicOnly"), 2, 4);
	// The local player is on Steam, so a lobby for Epic is barred.
	EpicOnly.RequiredPlatform = ETandemoraPlatform::Epic;
	FTandemoraLobby Full = MakeLobby(TEXT("Full"), 4, 4);
	Player.Service->SearchResults = {Running, EpicOnly, Full, MakeLobby(TEXT("Open"), 1, 4)};
	Player.Run([&]
	{
		TArray<FString> Ids;
		Player.Subsystem->FindLobbies(FTandemoraLobbySearch(), [&](const FTandemoraError&, const TArray<FTandemoraLobby>& Lobbies)
		{
			for (const FTandemoraLobby& Lobby : Lobbies)
			{
				Ids.Add(Lobby.LobbyId);
			}
		});
		// A full lobby is not barred, because a place may become free, and the backend's order is
		// kept.
		EXPECT_EQ(FString::Join(Ids, TEXT(",")).ToStdString(), "Full,Open");
		FTandemoraLobbySearch All;
		All.bIncludeUnjoinable = true;
		// When unjoinable lobbies are wanted nothing is filtered out, so the limit is passed on as
		// it is, 1 instead of 2. All four lobbies come through, since the core does not shorten
		// this result.
		All.MaxResults = 1;
		int32 Count = 0;
		Player.Subsystem->FindLobbies(All, [&](const FTandemoraError&, const TArray<FTandemoraLobby>& Lobbies) { Count = Lobbies.Num(); });
		EXPECT_EQ(Player.Service->SearchRequests.Last().MaxResults, 1);
		EXPECT_EQ(Count, 4);
	});
}

// The platform rule can only be checked here once the join has brought the lobby's data. The
// caller is told after the leave is finished, so that it can start a new request from within its
// callback.
TEST(TandemoraLobby, JoinedLobbyThatMayNotBeJoinedIsLeftAgain)
{
	FLoggedInPlayer Player;
	Player.Service->LobbyResult = MakeLobby(TEXT("L2"), 2, 4);
	Player.Service->LobbyResult.RequiredPlatform = ETandemoraPlatform::Epic;
	Player.Service->SetStep(TEXT("LeaveLobby"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		FLobbyOutcome Join;
		Player.Subsystem->JoinLobby(TEXT("L2"), Join.Callback());
		// The join succeeded at the backend, was found to break the rules and has turned into a
		// leave, which is still waiting.
		EXPECT_EQ(Player.Service->LeaveRequests.Num(), 1);
		EXPECT_EQ(Join.Calls, 0);
		// Still busy until the leave is done.
		FLobbyOutcome Second;
		Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), Second.Callback());
		EXPECT_EQ(Second.Error.Message.ToStdString(), "A lobby is already being created or joined");
		Player.Service->CompletePending();
		EXPECT_EQ(Join.Calls, 1);
		EXPECT_EQ(Join.Error.Result, ETandemoraResult::PlatformNotAllowed);
		EXPECT_TRUE(Join.Lobby.LobbyId.IsEmpty());
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
		// The lobby was never adopted, so no listener heard of it.
		EXPECT_EQ(Player.Events.Count(TEXT("LobbyUpdated")), 0);
	});
}

// The join's answer breaks the join in progress rule, but the backend that would have to leave the
// lobby is already gone. The caller must still get the real reason and not wait for a leave that
// cannot happen.
TEST(TandemoraLobby, JoinOutcomeIsKeptWhenTheBackendIsGoneBeforeTheLeave)
{
	FLoggedInPlayer Player;
	Player.Service->LobbyResult = MakeLobby(TEXT("L2"), 2, 4);
	Player.Service->LobbyResult.MatchAddress = TEXT("match.host");
	Player.Service->LobbyResult.bAllowJoinInProgress = false;
	Player.Service->SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		FLobbyOutcome Join;
		Player.Subsystem->JoinLobby(TEXT("L2"), Join.Callback());
		// Takes the held answer out of the backend so that it can be delivered after the backend
		// has been marked as garbage.
		TArray<TFunction<void()>> Held = MoveTemp(Player.Service->Pending);
		// A moved-from array is reset explicitly, so the backend does not run the same answer a
		// second time.
		Player.Service->Pending.Reset();
		Player.Service->MarkAsGarbage();
		for (TFunction<void()>& Run : Held)
		{
			Run();
		}
		EXPECT_EQ(Join.Calls, 1);
		EXPECT_EQ(Join.Error.Result, ETandemoraResult::MatchInProgress);
		EXPECT_TRUE(Join.Lobby.LobbyId.IsEmpty());
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
		EXPECT_EQ(Player.Events.Count(TEXT("LobbyUpdated")), 0);
	});
}

// The logout cannot stop a create that is already at the backend. When the answer arrives the
// lobby exists, so it has to be left again, or the player would stay a member without knowing.
TEST(TandemoraLobby, LogoutDuringASuccessfulCreateLeavesTheLobbyAgain)
{
	FLoggedInPlayer Player;
	Player.Service->SetStep(TEXT("CreateLobby"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		FLobbyOutcome Create;
		Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), Create.Callback());
		Player.Subsystem->Logout();
		Player.Service->CompletePending();
		EXPECT_EQ(Create.Error.Result, ETandemoraResult::Canceled);
		EXPECT_EQ(Create.Error.Message.ToStdString(), "Logged out while the lobby was created");
		ASSERT_EQ(Player.Service->LeaveRequests.Num(), 1);
		EXPECT_EQ(Player.Service->LeaveRequests[0].ToStdString(), "L1");
		EXPECT_EQ(Player.Events.Count(TEXT("LobbyUpdated")), 0);
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
	});
}

// The candidates are ordered by members, fullest first, and those with equal numbers keep the
// order of the search. Full has 4 of 4 and is skipped, then come E5 with 5, B3 and C3 with 3, D2
// and G2 with 2. That makes five, so A1 and F1 with one member are not tried.
TEST(TandemoraLobby, QuickMatchTriesTheFiveFullestThenCreates)
{
	FLoggedInPlayer Player;
	Player.Service->SearchResults = {MakeLobby(TEXT("A1"), 1, 8), MakeLobby(TEXT("Full"), 4, 4), MakeLobby(TEXT("B3"), 3, 8), MakeLobby(TEXT("C3"), 3, 8),
		MakeLobby(TEXT("D2"), 2, 8), MakeLobby(TEXT("E5"), 5, 8), MakeLobby(TEXT("F1"), 1, 8), MakeLobby(TEXT("G2"), 2, 8)};
	// Makes all joins fail, so that the quick match uses up its attempts and goes on to the
	// create, which succeeds with L1.
	Player.Service->SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::LobbyFull, TEXT("full")));
	Player.Run([&]
	{
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		FLobbyOutcome Quick;
		Player.Subsystem->QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), Quick.Callback());
		EXPECT_EQ(FString::Join(Player.Service->JoinRequests, TEXT(",")).ToStdString(), "E5,B3,C3,D2,G2");
		EXPECT_EQ(Player.Service->CreateRequests.Num(), 1);
		EXPECT_EQ(Quick.Calls, 1);
		EXPECT_TRUE(Quick.Error.IsSuccess());
		EXPECT_EQ(Quick.Lobby.LobbyId.ToStdString(), "L1");
		EXPECT_TRUE(Capture.Contains(TEXT("Quick match could not join lobby E5 (full), trying the next")));
		EXPECT_TRUE(Capture.Contains(TEXT("Quick match found no lobby to join after 5 attempts, creating one")));
	});
}

// A searching quick match blocks another quick match, but a create may overtake it. The quick
// match therefore has to check again when its search ends, and gives up if the player has found a
// lobby in the meantime.
TEST(TandemoraLobby, QuickMatchRefusesASecondOneWhileSearchingButNotACreate)
{
	FLoggedInPlayer Player;
	Player.Service->SetStep(TEXT("FindLobbies"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		FLobbyOutcome First;
		FLobbyOutcome Second;
		Player.Subsystem->QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), First.Callback());
		Player.Subsystem->QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), Second.Callback());
		EXPECT_EQ(Second.Error.Message.ToStdString(), "A lobby is already being created or joined");
		FLobbyOutcome Create;
		Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), Create.Callback());
		EXPECT_TRUE(Create.Error.IsSuccess());
		// The search finds nothing; the quick match's own create is refused: the player is in a lobby now.
		Player.Service->CompletePending();
		EXPECT_TRUE(Capture.Contains(TEXT("Quick match found no lobby to join after 0 attempts, creating one")));
		EXPECT_EQ(First.Error.Message.ToStdString(), "Already in a lobby, leave it first");
		FLobbyOutcome Third;
		// Leaving clears the way for a third quick match, which would be refused if the first had
		// left its searching state behind.
		Player.Subsystem->LeaveLobby([](const FTandemoraError&) {});
		Player.Subsystem->QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), Third.Callback());
		EXPECT_EQ(Third.Calls, 0); // accepted: the search waits
	});
}

TEST(TandemoraLobby, QuickMatchCompletesItsCallerWhenTheSubsystemIsGone)
{
	// Declared outside the block so that it outlives the player, as the callback writes into it.
	FLobbyOutcome Quick;
	{
		FLoggedInPlayer Player;
		Player.Service->SetStep(TEXT("FindLobbies"), ETandemoraScriptTiming::Later);
		TArray<TFunction<void()>> Held;
		Player.Run([&]
		{
			Player.Subsystem->QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), Quick.Callback());
			// The answers are taken over and run by hand, because the subsystem has to be marked
			// as garbage between the question and the answer. The caller must then be completed
			// without the subsystem's help.
			Held = MoveTemp(Player.Service->Pending);
			Player.Service->Pending.Reset();
			Player.Subsystem->MarkAsGarbage();
			for (TFunction<void()>& Run : Held)
			{
				Run();
			}
		});
	}
	EXPECT_EQ(Quick.Calls, 1);
	EXPECT_EQ(Quick.Error.Result, ETandemoraResult::Canceled);
	EXPECT_EQ(Quick.Error.Message.ToStdString(), "The game instance is gone");
}

// Runs a create and a join through three stages of shutdown. The caller gets the same canceled
// result in all of them; what differs is whether the core can still ask the backend to leave the
// lobby.
TEST(TandemoraLobby, ACreateOrJoinAnsweredAfterTheSubsystemEndedFailsAndLeavesTheLobby)
{
	enum class EEnd
	{
		/** Deinitialize has run and the object is not destroyed yet (an answer that comes while its backends are let go). */
		ShuttingDown,
		/** The subsystem is gone and its backend is still there to ask. */
		SubsystemGone,
		/** The game instance shut down: the subsystem and its backends are gone; a backend leaves by itself. */
		AllGone,
	};
	struct FCase
	{
		const char* Name;
		bool bJoin;
		EEnd End;
		/** The leaves the core asked of the backend. */
		const char* Leaves;
	};
	const FCase Cases[] = {
		{"create, shutting down", false, EEnd::ShuttingDown, "L1"},
		{"join, shutting down", true, EEnd::ShuttingDown, "L1"},
		{"create, subsystem gone", false, EEnd::SubsystemGone, "L1"},
		{"join, subsystem gone", true, EEnd::SubsystemGone, "L1"},
		{"create, all gone", false, EEnd::AllGone, ""},
		{"join, all gone", true, EEnd::AllGone, ""},
	};
	// The player is built anew for each case, since a subsystem that has been shut down cannot be
	// used for the next.
	for (const FCase& Case : Cases)
	{
		// Adds the case's name to failure messages, which the plain loop would otherwise not show.
		SCOPED_TRACE(Case.Name);
		// Declared before the player and so destroyed after it, which keeps the callback's target
		// alive through the player's destruction.
		FLobbyOutcome Outcome;
		FLoggedInPlayer Player;
		// Kept in a local because the answer is delivered through it after the subsystem or the
		// game instance has ended.
		UTandemoraScriptedBackend* Service = Player.Service;
		Service->SetStep(Case.bJoin ? TEXT("JoinLobby") : TEXT("CreateLobby"), ETandemoraScriptTiming::Later);
		Player.Run([&]
		{
			if (Case.bJoin)
			{
				Player.Subsystem->JoinLobby(TEXT("L1"), Outcome.Callback());
			}
			else
			{
				Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), Outcome.Callback());
			}
			// Drops what the start of the request may have raised, so the count below covers the
			// time after the end.
			Player.Events.Clear();
			switch (Case.End)
			{
			case EEnd::ShuttingDown: Player.Subsystem->Deinitialize(); break;
			case EEnd::SubsystemGone: Player.Subsystem->MarkAsGarbage(); break;
			case EEnd::AllGone: Player.GameInstance->Shutdown(); break;
			}
			Service->CompletePending();
			EXPECT_EQ(Outcome.Calls, 1);
			EXPECT_EQ(Outcome.Error.Result, ETandemoraResult::Canceled);
			EXPECT_EQ(Outcome.Error.Message.ToStdString(), "The game instance is gone");
			EXPECT_TRUE(Outcome.Lobby.LobbyId.IsEmpty());
			EXPECT_EQ(FString::Join(Service->LeaveRequests, TEXT(",")).ToStdString(), Case.Leaves);
			EXPECT_EQ(Player.Events.Count(TEXT("LobbyUpdated")), 0);
			// Only this case leaves a subsystem that may still be asked for its state.
			if (Case.End == EEnd::ShuttingDown)
			{
				EXPECT_FALSE(Player.Subsystem->IsInLobby());
			}
		});
	}
}

namespace
{
	struct FQuickMatchLogoutCase
	{
		const char* Name;
		/** The step held back when the login ends. */
		const TCHAR* HeldStep;
		// Chooses between the two ways a login ends: true reports it as lost from outside, false
		// calls Logout. Both must have the same effect on a quick match.
		bool bLoginLost;
	};

	const FQuickMatchLogoutCase QuickMatchLogoutCases[] = {
		{"LogoutDuringTheSearch", TEXT("FindLobbies"), false},
		{"LogoutDuringAJoin", TEXT("JoinLobby"), false},
		{"LoginLostDuringTheSearch", TEXT("FindLobbies"), true},
		{"LoginLostDuringAJoin", TEXT("JoinLobby"), true},
	};

	class TandemoraQuickMatchLogout : public testing::TestWithParam<FQuickMatchLogoutCase>
	{
	};
}

// The platform backend stays usable after the login ends, so a quick match that simply went on
// could search, join or create there. The test counts the requests of both backends to show that
// it stops.
TEST_P(TandemoraQuickMatchLogout, EndsTheQuickMatchOnceWithCanceledAndGoesNoFurther)
{
	const FQuickMatchLogoutCase& Case = GetParam();
	FLoggedInPlayer Player;
	// Every backend finds and would join anything: after the logout only the platform is left.
	for (UTandemoraScriptedBackend* Backend : {Player.Service, Player.Platform})
	{
		Backend->SearchResults = {MakeLobby(TEXT("A"), 2, 4), MakeLobby(TEXT("B"), 1, 4)};
		Backend->LobbyResult = MakeLobby(TEXT("P1"), 1, 4);
	}
	Player.Service->SetStep(Case.HeldStep, ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		FLobbyOutcome Quick;
		Player.Subsystem->QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), Quick.Callback());
		// Exactly one answer is waiting: the search, or the first join when the search was
		// answered at once.
		ASSERT_EQ(Player.Service->Pending.Num(), 1);
		if (Case.bLoginLost)
		{
			Player.Subsystem->HandleLoginLost(TEXT("token expired"));
		}
		else
		{
			Player.Subsystem->Logout();
		}
		// Counted at the moment the login ends, because a held join is already in the list. Any
		// later increase would be a join made after the logout.
		const int32 JoinsBefore = Player.Service->JoinRequests.Num() + Player.Platform->JoinRequests.Num();
		Player.Service->CompletePending();
		// Also lets through anything the quick match might have started on the platform, so that a
		// late continuation would show up in the checks below.
		Player.Platform->CompletePending();
		EXPECT_EQ(Quick.Calls, 1);
		EXPECT_EQ(Quick.Error.Result, ETandemoraResult::Canceled);
		EXPECT_EQ(Quick.Error.Message.ToStdString(), "Logged out during the quick match");
		EXPECT_TRUE(Quick.Lobby.LobbyId.IsEmpty());
		EXPECT_EQ(Player.Service->JoinRequests.Num() + Player.Platform->JoinRequests.Num(), JoinsBefore);
		// An ended search or failed join normally leads to a create, which must not happen here on
		// either backend.
		EXPECT_EQ(Player.Service->CreateRequests.Num() + Player.Platform->CreateRequests.Num(), 0);
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
		EXPECT_EQ(Player.Events.Count(TEXT("LobbyUpdated")), 0);
		// Nothing of it is left running: the next login's quick match is accepted and goes on.
		Player.Service->SetStep(Case.HeldStep, ETandemoraScriptTiming::Now);
		Player.LogIn();
		FLobbyOutcome Again;
		Player.Subsystem->QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), Again.Callback());
		EXPECT_EQ(Again.Calls, 1);
		EXPECT_TRUE(Again.Error.IsSuccess());
	});
}

INSTANTIATE_TEST_SUITE_P(Cases, TandemoraQuickMatchLogout, testing::ValuesIn(QuickMatchLogoutCases), [](const testing::TestParamInfo<FQuickMatchLogoutCase>& Info) { return Info.param.Name; });

namespace
{
	// One lobby seen by one player. RequiredPlatform Unknown means open to all platforms, and a
	// non-empty MatchAddress means the match has started.
	struct FJoinRuleCase
	{
		const char* Name;
		ETandemoraPlatform LocalPlatform;
		bool bMatchmaking;
		bool bTandemora;
		ETandemoraPlatform RequiredPlatform;
		const TCHAR* MatchAddress;
		bool bAllowJoinInProgress;
		bool bFull;
		ETandemoraResult Result;
		const char* Message;
	};

	// The join in progress rule holds for platform lobbies too, as the second row shows, while the
	// platform rules apply to service lobbies alone. DevAuth counts as Epic on both sides, player
	// and requirement. With matchmaking off, a service lobby must be limited to the player's own
	// platform.
	const FJoinRuleCase JoinRuleCases[] = {
		{"OpenServiceLobby", ETandemoraPlatform::Steam, true, true, ETandemoraPlatform::Unknown, TEXT(""), false, false, ETandemoraResult::Success, ""},
		{"MatchRunsWithoutJoinInProgress", ETandemoraPlatform::Steam, true, false, ETandemoraPlatform::Unknown, TEXT("host:7777"), false, false, ETandemoraResult::MatchInProgress, "The lobby's match has started and it does not allow join in progress"},
		{"MatchRunsWithJoinInProgress", ETandemoraPlatform::Steam, true, true, ETandemoraPlatform::Unknown, TEXT("host:7777"), true, false, ETandemoraResult::Success, ""},
		{"PlatformLobbyHasNoPlatformRules", ETandemoraPlatform::Steam, false, false, ETandemoraPlatform::Epic, TEXT(""), false, false, ETandemoraResult::Success, ""},
		{"OnlyAnotherPlatform", ETandemoraPlatform::Steam, true, true, ETandemoraPlatform::Epic, TEXT(""), false, false, ETandemoraResult::PlatformNotAllowed, "The lobby only allows players on another platform"},
		{"DevAuthPlayerCountsAsEpic", ETandemoraPlatform::DevAuth, false, true, ETandemoraPlatform::Epic, TEXT(""), false, false, ETandemoraResult::Success, ""},
		{"DevAuthRequirementCountsAsEpic", ETandemoraPlatform::Epic, true, true, ETandemoraPlatform::DevAuth, TEXT(""), false, false, ETandemoraResult::Success, ""},
		{"MatchmakingOffAndLobbyOpenToAll", ETandemoraPlatform::Steam, false, true, ETandemoraPlatform::Unknown, TEXT(""), false, false, ETandemoraResult::PlatformNotAllowed, "Tandemora matchmaking is turned off and the lobby allows other platforms"},
		{"MatchmakingOffAndLobbyOfTheOwnPlatform", ETandemoraPlatform::Steam, false, true, ETandemoraPlatform::Steam, TEXT(""), false, false, ETandemoraResult::Success, ""},
		{"FullLobbyPassesTheCheckButCannotBeJoined", ETandemoraPlatform::Steam, true, true, ETandemoraPlatform::Unknown, TEXT(""), false, true, ETandemoraResult::Success, ""},
	};

	class TandemoraLobbyJoinRules : public testing::TestWithParam<FJoinRuleCase>
	{
	};
}

// CheckJoinLobby explains which rule bars a lobby, and CanJoinLobby adds the question of room. The
// lobby is passed in directly, so no backend takes part in the check.
TEST_P(TandemoraLobbyJoinRules, CheckJoinLobbyAndCanJoinLobby)
{
	const FJoinRuleCase& Case = GetParam();
	FLoggedInPlayer Player;
	Player.Run([&]
	{
		Player.Subsystem->Logout();
		Player.Platform->TokenResult.Platform = Case.LocalPlatform;
		Player.LogIn();
		// Makes sure the new login took over the platform; otherwise the rows would test the wrong
		// player.
		ASSERT_EQ(Player.Subsystem->GetLocalUser().Platform, Case.LocalPlatform);
		Player.Subsystem->SetTandemoraMatchmakingEnabled(Case.bMatchmaking);
		FTandemoraLobby Lobby = MakeLobby(TEXT("L5"), Case.bFull ? 4 : 2, 4);
		Lobby.bTandemora = Case.bTandemora;
		Lobby.RequiredPlatform = Case.RequiredPlatform;
		Lobby.MatchAddress = Case.MatchAddress;
		Lobby.bAllowJoinInProgress = Case.bAllowJoinInProgress;
		const FTandemoraError Error = Player.Subsystem->CheckJoinLobby(Lobby);
		EXPECT_EQ(Error.Result, Case.Result);
		EXPECT_EQ(Error.Message.ToStdString(), Case.Message);
		// A lobby with 4 of 4 members passes the rules and still cannot be joined, which is the
		// one point where the two functions differ.
		EXPECT_EQ(Player.Subsystem->CanJoinLobby(Lobby), Error.IsSuccess() && !Case.bFull);
	});
}

INSTANTIATE_TEST_SUITE_P(Cases, TandemoraLobbyJoinRules, testing::ValuesIn(JoinRuleCases), [](const testing::TestParamInfo<FJoinRuleCase>& Info) { return Info.param.Name; });

// The lobby can reach the core in two ways after a logout, as a report from the backend and as the
// answer to the join. Neither may put the player into it, and the answer has to lead to a leave.
TEST(TandemoraLobby, LogoutDuringAJoinLeavesTheJoinedLobbyAgainAndAdoptsNothing)
{
	FLoggedInPlayer Player;
	Player.Service->LobbyResult = MakeLobby(TEXT("L2"), 2, 4);
	Player.Service->SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		FLobbyOutcome Join;
		Player.Subsystem->JoinLobby(TEXT("L2"), Join.Callback());
		Player.Subsystem->Logout();
		// The backend reports the lobby before the join completes: the core adopts none now.
		Player.Subsystem->HandleLobbyUpdated(Player.Service->LobbyResult);
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
		Player.Service->CompletePending();
		EXPECT_EQ(Join.Calls, 1);
		EXPECT_EQ(Join.Error.Result, ETandemoraResult::Canceled);
		EXPECT_EQ(Join.Error.Message.ToStdString(), "Logged out while the lobby was joined");
		EXPECT_TRUE(Join.Lobby.LobbyId.IsEmpty());
		EXPECT_EQ(FString::Join(Player.Service->LeaveRequests, TEXT(",")).ToStdString(), "L2");
		EXPECT_TRUE(Capture.Contains(TEXT("Leaving lobby L2 again: Logged out while the lobby was joined")));
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
		EXPECT_EQ(Player.Events.Count(TEXT("LobbyUpdated")), 0);
		// The flags are clear again: the next login's join goes to the backend.
		Player.LogIn();
		FLobbyOutcome Again;
		Player.Subsystem->JoinLobby(TEXT("L2"), Again.Callback());
		// The first request is still in the list, so 2 means the new one went through. Its answer
		// stays pending, because the step is still scripted as Later.
		EXPECT_EQ(Player.Service->JoinRequests.Num(), 2);
	});
}

// A report that arrives before the join is answered may be adopted early, but has to pass the same
// rules as the join itself.
TEST(TandemoraLobby, LobbiesReportedDuringAJoinAreAdoptedOnlyWhenTheJoinRulesAllow)
{
	FLoggedInPlayer Player;
	Player.Service->SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		FLobbyOutcome Join;
		Player.Subsystem->JoinLobby(TEXT("L2"), Join.Callback());
		FTandemoraLobby Barred = MakeLobby(TEXT("L2"), 2, 4);
		Barred.RequiredPlatform = ETandemoraPlatform::Epic;
		// Requires Epic while the player is on Steam, so it is ignored without an event, although
		// it has the id that is being joined.
		Player.Subsystem->HandleLobbyUpdated(Barred);
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
		EXPECT_EQ(Player.Events.Count(TEXT("LobbyUpdated")), 0);
		const FTandemoraLobby Allowed = MakeLobby(TEXT("L2"), 2, 4);
		// The same id without the restriction is adopted at once, while the join's own answer is
		// still held back.
		Player.Subsystem->HandleLobbyUpdated(Allowed);
		EXPECT_TRUE(Player.Subsystem->IsInLobby());
	});
}
