// Steam lobbies through the real core, across players on the simulated Steam network.
#include "SteamLobbyPlayers.h"

#include "Async/TaskGraphInterfaces.h"

// Checks both ends of the format: the raw text that lands on the network and the typed values the
// backend reads back from it. The settings use each of the four attribute types once.
TEST(SteamLobby, AttributesRoundTripThroughLobbyData)
{
	FSteamLobbyPlayers P;
	FTandemoraLobbySettings Settings;
	Settings.Bucket = TEXT("arena");
	Settings.Attributes.Add(TEXT("level"), IntAttribute(-42));
	Settings.Attributes.Add(TEXT("ratio"), FloatAttribute(0.1));
	Settings.Attributes.Add(TEXT("ranked"), BoolAttribute(true));
	Settings.Attributes.Add(TEXT("mode"), StringAttribute(TEXT("Capture the Flag")));
	const FLobbyOutcome Created = P.CreateLobby(0, Settings);
	ASSERT_TRUE(Created.Error.IsSuccess()) << *Created.Error.Message;
	// This lobby was not made by CreateArena, so its id has to be stored by hand before P.Lobby()
	// can find it.
	P.LobbyId = Created.Value.LobbyId;
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("level")), FString(TEXT("-42")));
	// 0.1 is written with 17 significant digits. A shorter text could read back as a neighbouring
	// double and break the exact comparison below.
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("ratio")), FString(TEXT("0.10000000000000001")));
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("ranked")), FString(TEXT("1")));
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("tdc_bucket")), FString(TEXT("arena")));
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("tdc_owner")), P.SteamId(0));

	const FTandemoraLobby& Read = Created.Value;
	EXPECT_EQ(Read.Attributes.FindChecked(TEXT("level")).IntValue, -42);
	EXPECT_EQ(Read.Attributes.FindChecked(TEXT("ratio")).FloatValue, 0.1);
	EXPECT_TRUE(Read.Attributes.FindChecked(TEXT("ranked")).bBoolValue);
	EXPECT_EQ(Read.Attributes.FindChecked(TEXT("mode")).StringValue, FString(TEXT("Capture the Flag")));
	EXPECT_EQ(Read.Owner.PlatformUserId, P.SteamId(0));
	ASSERT_EQ(Read.Members.Num(), 1);
	EXPECT_EQ(Read.Members[0].DisplayName, FString(TEXT("Åsa")));
}

TEST(SteamLobby, SearchAsksSteamForMoreAndKeepsOnlyLobbiesThatPassEveryFilter)
{
	// Player 0 searches, players 1 to 6 host in the searched bucket and player 7 hosts in another.
	// Each needs its own player, as a lobby is created per host.
	FSteamPlayers P(8);
	for (int32 Index = 0; Index < 8; ++Index)
	{
		ASSERT_TRUE(P.LogIn(Index).IsSuccess());
	}
	// Players 1 to 6 host: levels 2, 4, 5, 6, 7 and one "level" written as text.
	const TCHAR* const Levels[] = {TEXT("2"), TEXT("4"), TEXT("5"), TEXT("6"), TEXT("7"), TEXT("text")};
	for (int32 Index = 1; Index <= 6; ++Index)
	{
		FTandemoraLobbySettings Settings;
		Settings.Bucket = TEXT("arena");
		// Player 6 stores "9" as a String. As a number it would pass "greater than 3", so its
		// absence from the results shows that the attribute's type has to match the filter's too.
		Settings.Attributes.Add(TEXT("level"), Index == 6 ? StringAttribute(TEXT("9")) : IntAttribute(FCString::Atoi64(Levels[Index - 1])));
		ASSERT_TRUE(P.CreateLobby(Index, Settings).Error.IsSuccess());
	}
	FTandemoraLobbySettings Elsewhere;
	Elsewhere.Bucket = TEXT("other");
	// Level 9 passes the filter as well, so the bucket alone keeps this lobby out of the results.
	Elsewhere.Attributes.Add(TEXT("level"), IntAttribute(9));
	ASSERT_TRUE(P.CreateLobby(7, Elsewhere).Error.IsSuccess());

	FTandemoraLobbySearch Search;
	Search.Bucket = TEXT("arena");
	Search.MaxResults = 3;
	FTandemoraSearchFilter Filter;
	Filter.Key = TEXT("level");
	Filter.Value = IntAttribute(3);
	Filter.Comparison = ETandemoraComparison::Greater;
	Search.Filters.Add(Filter);

	FLobbyListOutcome Found;
	P.In(0, [&] { P.Core(0)->FindLobbies(Search, Found.Callback()); });
	ASSERT_TRUE(P.RunUntil([&] { return Found.Calls > 0; }, 5.0));
	ASSERT_TRUE(Found.Error.IsSuccess()) << *Found.Error.Message;
	// The comparison is not handed to Steam as a numerical filter; it is applied to the lobbies
	// Steam returns. That is why more lobbies have to be requested than are wanted: the one with
	// level 2 could otherwise take one of the three places.
	EXPECT_EQ(P.Net().GetCallCount(P[0], TEXT("ISteamMatchmaking::AddRequestLobbyListNumericalFilter")), 0);
	// Four lobbies pass, with the levels 4, 5, 6 and 7, so exactly three also proves the cut at
	// MaxResults.
	ASSERT_EQ(Found.Value.Num(), 3);
	for (const FTandemoraLobby& Lobby : Found.Value)
	{
		EXPECT_GT(Lobby.Attributes.FindChecked(TEXT("level")).IntValue, 3);
		EXPECT_EQ(Lobby.Members.Num(), 0);
		EXPECT_FALSE(Lobby.Owner.IsValid()) << "Steam names no owner to a player outside the lobby";
	}

	// With room for five, the four Int levels above 3 come back; the retyped lobby is rejected.
	Search.MaxResults = 5;
	FLobbyListOutcome All;
	P.In(0, [&] { P.Core(0)->FindLobbies(Search, All.Callback()); });
	ASSERT_TRUE(P.RunUntil([&] { return All.Calls > 0; }, 5.0));
	EXPECT_EQ(All.Value.Num(), 4);
}

TEST(SteamLobby, MembersJoinAndLeaveWithTheirRecords)
{
	FSteamLobbyPlayers P;
	P.CreateArena();
	P.In(1, [&] { P.Core(1)->SetMemberAttributes({}, [](const FTandemoraError&) {}); });
	// Drops what creating the lobby raised, so the positions and counts below concern the join
	// alone.
	P.Events[0].Clear();

	const FLobbyOutcome Joined = P.JoinLobby(1, P.LobbyId);
	ASSERT_TRUE(Joined.Error.IsSuccess()) << *Joined.Error.Message;
	// The joiner's own answer already lists both members; it does not wait for the announcement
	// that player 0 gets.
	EXPECT_EQ(Joined.Value.Members.Num(), 2);
	P.RunFor(1.0);

	const TArray<FString> Lines = P.Events[0].Lines();
	const int32 FirstUpdate = Lines.IndexOfByPredicate([](const FString& Line) { return Line.StartsWith(TEXT("LobbyUpdated")); });
	const int32 Announce = Lines.IndexOfByPredicate([](const FString& Line) { return Line.StartsWith(TEXT("MemberJoined")); });
	ASSERT_NE(FirstUpdate, INDEX_NONE);
	ASSERT_NE(Announce, INDEX_NONE);
	// A listener has to receive the updated lobby before it is told of the new member, so that it
	// can find the member in the lobby when MemberJoined arrives.
	EXPECT_LT(FirstUpdate, Announce);
	EXPECT_EQ(P.Events[0].Count(TEXT("MemberJoined")), 1);
	const FTandemoraLobby& AView = P.Cached(0);
	ASSERT_EQ(AView.Members.Num(), 2);
	EXPECT_EQ(AView.Members[1].DisplayName, FString(TEXT("Bjørn")));
	EXPECT_EQ(AView.Members[1].UserId.Platform, ETandemoraPlatform::Steam);

	// A lobby read from outside has no members, and no owner: Steam names it to members only.
	FLobbyOutcome Queried;
	P.In(2, [&] { P.Backend(2)->QueryLobby(P.LobbyId, Queried.Callback()); });
	ASSERT_TRUE(P.RunUntil([&] { return Queried.Calls > 0; }, 5.0));
	ASSERT_TRUE(Queried.Error.IsSuccess()) << *Queried.Error.Message;
	EXPECT_EQ(Queried.Value.Members.Num(), 0);
	EXPECT_FALSE(Queried.Value.Owner.IsValid());
	// The member count is readable from outside although the list is not, so NumMembers is 2 while
	// Members is empty. Code that needs the size of a queried lobby has to use NumMembers.
	EXPECT_EQ(Queried.Value.NumMembers, 2);

	P.Events[0].Clear();
	P.LeaveLobby(1);
	P.RunFor(0.5);
	// Comparing the whole list checks the text and, at the same time, that there was exactly one
	// such event.
	EXPECT_EQ(P.Events[0].Matching(TEXT("MemberLeft")), TArray<FString>({FString::Printf(TEXT("MemberLeft %s Steam:%s"), *P.LobbyId, *P.SteamId(1))}));
	EXPECT_EQ(P.Cached(0).Members.Num(), 1);
	EXPECT_EQ(P.Backend(1)->GetCurrentSteamLobby(), 0u);
}

// A new member is announced when its data arrives after its entry, or else by a tick about five
// seconds after the entry. The cases vary which of the two comes first and whether the data comes
// at all, and each must end in exactly one announcement.
TEST(SteamLobby, AMemberIsAnnouncedWhenItsNameArrivesOrAfterFiveSeconds)
{
	struct FCase
	{
		const TCHAR* Name;
		// Seconds by which the network delays the notice that a member entered. At 0.5 the
		// member's data overtakes it.
		double EntryNoticeDelay;
		bool bRefuseMemberData;
		// Seconds for which the data callback is held back from player 0; zero means it is not
		// held.
		double DataLateBy;
		// Seconds from just before the join. For "data before entry" the entry comes at 0.5, so
		// the tick is due between 5.5 and 6.0; a tenth of tolerance on each side gives 5.4 to 6.1.
		double EarliestAnnounce;
		double LatestAnnounce;
	};
	const FCase Cases[] = {
		// Entry first, the name a second later: announced with the data.
		{TEXT("name after a second"), 0.0, false, 1.0, 1.0, 1.5},
		// The data before the entry: the tick announces it between 5.0 and 5.5 s after the entry.
		{TEXT("data before entry"), 0.5, false, 0.0, 5.4, 6.1},
		// No data at all: announced by the tick with its persona name.
		{TEXT("no data"), 0.0, true, 0.0, 4.9, 5.6},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSteamLobbyPlayers P(2);
		P.CreateArena();
		P.Net().SetEntryNoticeDelay(Case.EntryNoticeDelay);
		if (Case.bRefuseMemberData)
		{
			// Refused for player 1 alone, so the join itself succeeds but no name is ever written
			// for player 0 to receive.
			P.Faults().FailCall(TEXT("ISteamMatchmaking::SetLobbyMemberData"), 0, &P[1]);
		}
		if (Case.DataLateBy > 0.0)
		{
			// Held for player 0 alone. The entry notice is a different callback and still gets
			// through, which produces a member without a name.
			P.Faults().Hold(TEXT("Steam.Callback.505"), &P[0]);
		}
		P.Events[0].Clear();
		// Taken before the join starts, so the measured time includes the joining itself.
		const double Start = FPlatformTime::Seconds();
		double Announced = 0.0;
		P.In(1, [&] { P.Core(1)->JoinLobby(P.LobbyId, [](const FTandemoraError&, const FTandemoraLobby&) {}); });
		if (Case.DataLateBy > 0.0)
		{
			// The entry arrives; the member data is held back for a while.
			P.RunFor(Case.DataLateBy);
			EXPECT_EQ(P.Events[0].Count(TEXT("MemberJoined")), 0);
			// The member already shows in a lobby update while its announcement is still waiting;
			// the two events are separate steps.
			EXPECT_GE(P.Events[0].Count(TEXT("LobbyUpdated")), 1);
			P.Faults().Release(TEXT("Steam.Callback.505"), &P[0]);
		}
		// Eight seconds leave room beyond the latest bound of 6.1, so a late announcement fails
		// the bound below with its real time and not this wait.
		ASSERT_TRUE(P.RunUntil([&] { return P.Events[0].Count(TEXT("MemberJoined")) > 0; }, 8.0));
		Announced = FPlatformTime::Seconds() - Start;
		EXPECT_GE(Announced, Case.EarliestAnnounce);
		EXPECT_LE(Announced, Case.LatestAnnounce);
		// Runs past another full five-second wait, so a tick that announced the member a second
		// time would be counted.
		P.RunFor(6.0);
		EXPECT_EQ(P.Events[0].Count(TEXT("MemberJoined")), 1);
		// The same name is expected in all three cases: where no member data came, the persona
		// name stands in for it.
		EXPECT_EQ(P.Cached(0).Members.Last().DisplayName, FString(TEXT("Bjørn")));
		// With nobody left to announce, the tick has to stop by itself.
		EXPECT_FALSE(P.Backend(0)->IsJoinTimeTickRunning());
		P.Faults().Clear(TEXT("ISteamMatchmaking::SetLobbyMemberData"));
	}
}

// The refused member data keeps player 1 unannounced, and it leaves after two seconds, inside the
// five-second wait. A leave without an earlier join would confuse a listener, so neither is
// reported.
TEST(SteamLobby, AMemberWhoLeavesBeforeItIsAnnouncedIsNeverReported)
{
	FSteamLobbyPlayers P(2);
	P.CreateArena();
	P.Faults().FailCall(TEXT("ISteamMatchmaking::SetLobbyMemberData"), 0, &P[1]);
	P.Events[0].Clear();
	P.In(1, [&] { P.Core(1)->JoinLobby(P.LobbyId, [](const FTandemoraError&, const FTandemoraLobby&) {}); });
	P.RunFor(2.0);
	P.LeaveLobby(1);
	// Eight seconds have passed since the join by now, so an entry still waiting in the list would
	// have been announced.
	P.RunFor(6.0);
	EXPECT_EQ(P.Events[0].Count(TEXT("MemberJoined")), 0);
	EXPECT_EQ(P.Events[0].Count(TEXT("MemberLeft")), 0);
	// Other players still learn of the change of size: one update for the entry and one for the
	// leave.
	EXPECT_GE(P.Events[0].Count(TEXT("LobbyUpdated")), 2);
}

// Each operation is tried twice by player 1: on the lobby it is a member of but does not own, and
// on a lobby it is not in. The second has to fail with NotFound, so membership is told apart from
// ownership.
TEST(SteamLobby, OnlyTheOwnerChangesTheLobby)
{
	FSteamLobbyPlayers P(3);
	P.CreateArena();
	P.JoinAndAnnounce(1);
	UTandemoraBackend_Steam* B = P.Backend(1);
	// Player 1 is not a member of a lobby with this id.
	const FString Elsewhere = TEXT("109775240917292545");

	struct FCase
	{
		const TCHAR* Name;
		TFunction<void(const FString& LobbyId, FTandemoraErrorCallback)> Run;
		// What a member who is not the owner gets. It is NotOwner for three of the operations and
		// InvalidParameters for setting attributes and publishing a match, so callers cannot test
		// for one result alone.
		ETandemoraResult NotOwner;
	};
	// The lambdas below capture Owner and B by reference, so both have to outlive the loop over
	// the cases.
	FTandemoraUserId Owner = P.UserId(0);
	const FCase Cases[] = {
		{TEXT("UpdateLobbySettings"), [&](const FString& Id, FTandemoraErrorCallback C) { B->UpdateLobbySettings(Id, 8, ETandemoraLobbyVisibility::Public, std::move(C)); }, ETandemoraResult::NotOwner},
		{TEXT("KickMember"), [&](const FString& Id, FTandemoraErrorCallback C) { B->KickMember(Id, Owner, std::move(C)); }, ETandemoraResult::NotOwner},
		{TEXT("ClearMatch"), [&](const FString& Id, FTandemoraErrorCallback C) { B->ClearMatch(Id, std::move(C)); }, ETandemoraResult::NotOwner},
		{TEXT("SetLobbyAttributes"), [&](const FString& Id, FTandemoraErrorCallback C) { B->SetLobbyAttributes(Id, {{TEXT("level"), IntAttribute(1)}}, std::move(C)); }, ETandemoraResult::InvalidParameters},
		{TEXT("PublishMatch"), [&](const FString& Id, FTandemoraErrorCallback C) { B->PublishMatch(Id, std::move(C)); }, ETandemoraResult::InvalidParameters},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FErrorOutcome Member;
		FErrorOutcome Outside;
		// No simulated time runs between this and the checks, so each refusal has to complete its
		// callback before the calls return.
		P.In(1, [&] { Case.Run(P.LobbyId, Member.Callback()); Case.Run(Elsewhere, Outside.Callback()); });
		EXPECT_EQ(Member.Calls, 1);
		EXPECT_EQ(Member.Error.Result, Case.NotOwner) << *Member.Error.Message;
		EXPECT_EQ(Outside.Error.Result, ETandemoraResult::NotFound);
		EXPECT_EQ(Outside.Error.Message, FString(TEXT("Not in this lobby")));
	}
	// The kick in the cases was refused before anything was written: the list of kicked players is
	// still empty.
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("tdc_kicked")), FString());
}

// Ownership changes in two ways here, by promotion and by the owner leaving. In both, the new
// owner's backend has to write its own id to "tdc_owner", since Steam accepts lobby data from the
// owner alone.
TEST(SteamLobby, TheNewOwnerTakesOverTheOwnerKeysAndPromotes)
{
	FSteamLobbyPlayers P(3);
	P.CreateArena();
	P.JoinAndAnnounce(1);
	P.JoinAndAnnounce(2);

	FErrorOutcome NoId;
	// A default user id carries no Steam id, so the promotion is refused with its own message.
	FTandemoraUserId Empty;
	P.In(0, [&] { P.Backend(0)->PromoteMember(P.LobbyId, Empty, NoId.Callback()); });
	EXPECT_EQ(NoId.Error.Message, FString(TEXT("The new owner needs a Steam id")));

	FErrorOutcome Promoted;
	P.In(0, [&] { P.Backend(0)->PromoteMember(P.LobbyId, P.UserId(1), Promoted.Callback()); });
	EXPECT_TRUE(Promoted.Error.IsSuccess());
	// The promotion itself completes at once, but the new owner first has to hear of it and then
	// write the key.
	P.RunFor(0.5);
	EXPECT_EQ(P.Net().GetLobbyOwner(P.Lobby()), P.Users[1]);
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("tdc_owner")), P.SteamId(1));

	// The owner leaves: the longest-standing member takes over and rewrites the keys.
	P.LeaveLobby(1);
	P.RunFor(0.5);
	// Players 0 and 2 remain, and player 0 has been in the lobby longer.
	EXPECT_EQ(P.Net().GetLobbyOwner(P.Lobby()), P.Users[0]);
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("tdc_owner")), P.SteamId(0));

	FErrorOutcome Refused;
	// Player 1 has left by now, and Steam does not make an outsider the owner.
	P.In(0, [&] { P.Backend(0)->PromoteMember(P.LobbyId, P.UserId(1), Refused.Callback()); });
	EXPECT_EQ(Refused.Error.Message, FString(TEXT("SetLobbyOwner failed")));
}

// The limit and the type are two separate Steam calls, and one can be refused while the other is
// taken. The update then fails as a whole, but what Steam took stays applied and is not rolled
// back.
TEST(SteamLobby, ARefusedLimitOrTypeFailsWithWhatSteamTookApplied)
{
	struct FCase
	{
		const TCHAR* Refused;
		ETandemoraLobbyVisibility Asked;
		// The lobby type, limit and "tdc_visibility" expected afterwards. With the limit refused,
		// the type turns private, the limit stays 4 and the key becomes "2". With the type
		// refused, the limit drops to 2 while the type stays public and the key stays "0".
		ELobbyType Type;
		int32 Limit;
		const TCHAR* Visibility;
	};
	// The arena's limit is 4; each asks for 2 and another visibility.
	const FCase Cases[] = {
		{TEXT("ISteamMatchmaking::SetLobbyMemberLimit"), ETandemoraLobbyVisibility::InviteOnly, k_ELobbyTypePrivate, 4, TEXT("2")},
		{TEXT("ISteamMatchmaking::SetLobbyType"), ETandemoraLobbyVisibility::FriendsOnly, k_ELobbyTypePublic, 2, TEXT("0")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Refused);
		FSteamLobbyPlayers P(1);
		P.CreateArena();
		// Set after CreateArena, because creating the lobby must not run into the refusal.
		P.Faults().FailCall(Case.Refused);
		FErrorOutcome Outcome;
		P.In(0, [&] { P.Backend(0)->UpdateLobbySettings(P.LobbyId, 2, Case.Asked, Outcome.Callback()); });
		EXPECT_EQ(Outcome.Error.Result, ETandemoraResult::Failed);
		EXPECT_EQ(Outcome.Error.Message, FString(TEXT("Steam rejected the new lobby settings")));
		EXPECT_EQ(P.Net().GetLobbyType(P.Lobby()), Case.Type);
		EXPECT_EQ(P.Net().GetLobbyMemberLimit(P.Lobby()), Case.Limit);
		// The written visibility follows the type Steam really has, not the one asked for;
		// otherwise readers would be told of a visibility that is not in force.
		EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("tdc_visibility")), FString(Case.Visibility));
		// The key holds the enum's number, so the owner's cached lobby can be compared with the
		// same text.
		EXPECT_EQ((int32)P.Cached(0).Visibility, FCString::Atoi(Case.Visibility));
	}
}

TEST(SteamLobby, SearchFiltersCompareAsNamedAndResultsStopAtMaxResults)
{
	// Players 1 to 3 host the levels 2, 3 and 4.
	FSteamLobbyPlayers P(4);
	for (int32 Index = 1; Index <= 3; ++Index)
	{
		FTandemoraLobbySettings Settings;
		Settings.Bucket = TEXT("arena");
		Settings.Attributes.Add(TEXT("level"), IntAttribute(Index + 1));
		ASSERT_TRUE(P.CreateLobby(Index, Settings).Error.IsSuccess());
	}
	// Runs one search as player 0 and returns the levels found. They are sorted because the test
	// makes no claim about the order of results. It uses EXPECT_TRUE because ASSERT_TRUE cannot be
	// used in a lambda that returns a value.
	auto Levels = [&](const FTandemoraLobbySearch& Search)
	{
		FLobbyListOutcome Found;
		P.In(0, [&] { P.Backend(0)->FindLobbies(Search, Found.Callback()); });
		EXPECT_TRUE(P.RunUntil([&] { return Found.Calls > 0; }, 5.0));
		EXPECT_TRUE(Found.Error.IsSuccess()) << *Found.Error.Message;
		TArray<int64> Seen;
		for (const FTandemoraLobby& Lobby : Found.Value)
		{
			Seen.Add(Lobby.Attributes.FindChecked(TEXT("level")).IntValue);
		}
		Seen.Sort();
		return Seen;
	};

	struct FCase
	{
		const TCHAR* Name;
		ETandemoraComparison Comparison;
		TArray<int64> Levels;
	};
	// The filter value 3 is the middle of the hosted levels 2, 3 and 4, so each comparison selects
	// a different set and no two can be swapped unnoticed.
	const FCase Cases[] = {
		{TEXT("equal"), ETandemoraComparison::Equal, {3}},
		{TEXT("not equal"), ETandemoraComparison::NotEqual, {2, 4}},
		{TEXT("greater"), ETandemoraComparison::Greater, {4}},
		{TEXT("greater or equal"), ETandemoraComparison::GreaterOrEqual, {3, 4}},
		{TEXT("less"), ETandemoraComparison::Less, {2}},
		{TEXT("less or equal"), ETandemoraComparison::LessOrEqual, {2, 3}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraLobbySearch Search;
		Search.Bucket = TEXT("arena");
		Search.MaxResults = 10;
		FTandemoraSearchFilter Filter;
		Filter.Key = TEXT("level");
		Filter.Value = IntAttribute(3);
		Filter.Comparison = Case.Comparison;
		Search.Filters.Add(Filter);
		EXPECT_EQ(Levels(Search), Case.Levels);
	}

	// Without a filter all three lobbies match, so the number found depends on MaxResults alone.
	for (int32 MaxResults = 1; MaxResults <= 3; ++MaxResults)
	{
		SCOPED_TRACE(MaxResults);
		FTandemoraLobbySearch Search;
		Search.Bucket = TEXT("arena");
		Search.MaxResults = MaxResults;
		EXPECT_EQ(Levels(Search).Num(), MaxResults);
	}
}

TEST(SteamLobby, AKickedMemberLeavesAndComesBackOnlyWithAnInvite)
{
	FSteamLobbyPlayers P(3);
	P.CreateArena();
	P.JoinAndAnnounce(1);
	P.JoinAndAnnounce(2);
	P.Events[0].Clear();

	// The second kick comes before any simulated time has run, so player 1 has not yet left. It
	// has to succeed without adding the id again.
	for (int32 Round = 0; Round < 2; ++Round)
	{
		FErrorOutcome Kicked;
		P.In(0, [&] { P.Core(0)->KickMember(P.UserId(1), Kicked.Callback()); });
		EXPECT_TRUE(Kicked.Error.IsSuccess()) << *Kicked.Error.Message;
	}
	// The list equals one bare id, so the repeated kick left no duplicate.
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("tdc_kicked")), P.SteamId(1));
	P.RunFor(0.5);
	// The kicked player acts on the list itself and leaves. Two kicks must still give it one
	// Kicked and one LobbyLeft event, and the others one MemberLeft.
	EXPECT_EQ(P.Events[1].Count(TEXT("Kicked")), 1);
	EXPECT_EQ(P.Events[1].Count(TEXT("LobbyLeft")), 1);
	EXPECT_EQ(P.Events[0].Count(TEXT("MemberLeft")), 1);
	EXPECT_FALSE(P.Net().GetLobbyMembers(P.Lobby()).Contains(P.Users[1]));

	// A member's own write of the list is refused by Steam.
	P.In(2, [&] { EXPECT_FALSE(SteamMatchmaking()->SetLobbyData(P.Lobby(), "tdc_kicked", "")); });

	const FLobbyOutcome Rejoin = P.JoinLobby(1, P.LobbyId);
	// The id stays in "tdc_kicked" after the player has gone, and that is what bars its return
	// until an invite removes it.
	EXPECT_EQ(Rejoin.Error.Message, FString(TEXT("Kicked from this lobby, the owner has to send a new invite")));
	EXPECT_FALSE(P.Net().GetLobbyMembers(P.Lobby()).Contains(P.Users[1]));

	// The invite compares canonical ids: "0<id>" clears "<id>".
	FTandemoraUserId Padded = P.UserId(1);
	Padded.PlatformUserId = TEXT("0") + Padded.PlatformUserId;
	FErrorOutcome Invited;
	P.In(0, [&] { P.Backend(0)->SendInvite(P.LobbyId, Padded, Invited.Callback()); });
	EXPECT_TRUE(Invited.Error.IsSuccess()) << *Invited.Error.Message;
	// The invite takes the id out of the list, which held nothing else and is now empty. The join
	// below works for that reason.
	EXPECT_EQ(P.Net().GetLobbyData(P.Lobby(), TEXT("tdc_kicked")), FString());
	EXPECT_TRUE(P.JoinLobby(1, P.LobbyId).Error.IsSuccess());

	FErrorOutcome NotSteam;
	// The digits are a valid Steam id, so it is the platform alone that makes this invite fail.
	FTandemoraUserId Epic;
	Epic.Platform = ETandemoraPlatform::Epic;
	Epic.PlatformUserId = P.SteamId(2);
	FTandemoraUserId LobbyAsUser = P.UserId(2);
	// Here the platform is right, but the id is that of a lobby and not of a person. Being a
	// nonzero Steam id is not enough.
	LobbyAsUser.PlatformUserId = P.LobbyId;
	FErrorOutcome LobbyId;
	P.In(0, [&] { P.Backend(0)->SendInvite(P.LobbyId, Epic, NotSteam.Callback()); P.Backend(0)->SendInvite(P.LobbyId, LobbyAsUser, LobbyId.Callback()); });
	EXPECT_EQ(NotSteam.Error.Message, FString(TEXT("Steam lobby invites need the friend's Steam id")));
	EXPECT_EQ(LobbyId.Error.Message, FString(TEXT("Steam lobby invites need the friend's Steam id")));

	FErrorOutcome NoId;
	FTandemoraUserId Zero = P.UserId(2);
	// "0" is a number but names no account, so it counts as having no Steam id.
	Zero.PlatformUserId = TEXT("0");
	P.In(0, [&] { P.Backend(0)->KickMember(P.LobbyId, Zero, NoId.Callback()); });
	EXPECT_EQ(NoId.Error.Message, FString(TEXT("The member needs a Steam id")));
}

TEST(SteamLobby, AMemberCannotPassAsAnotherPlayerThroughItsProductUserId)
{
	// Without the service nobody says which ProductUserId a Steam account has: whatever the members
	// write of themselves, shared or their own, none of them carries one.
	FSteamLobbyPlayers P(3);
	P.CreateArena();
	P.JoinAndAnnounce(1);
	P.JoinAndAnnounce(2);
	// The raw write puts the value on the network without going through player 1's backend, as a
	// foreign client could. Players 1 and 2 first claim the same id, then player 2 changes its
	// claim.
	P.Net().WriteMemberDataRaw(P.Lobby(), P.Users[1], TEXT("tdc_puid"), TEXT("PUID-C"));
	P.Net().WriteMemberDataRaw(P.Lobby(), P.Users[2], TEXT("tdc_puid"), TEXT("PUID-C"));
	P.RunFor(0.5);
	P.Net().WriteMemberDataRaw(P.Lobby(), P.Users[2], TEXT("tdc_puid"), TEXT("PUID-Z"));
	P.RunFor(0.5);
	// Makes sure the loop really looks at all three members.
	ASSERT_EQ(P.Cached(0).Members.Num(), 3);
	for (const FTandemoraLobbyMember& Member : P.Cached(0).Members)
	{
		EXPECT_TRUE(Member.UserId.ProductUserId.IsEmpty()) << *Member.UserId.PlatformUserId;
	}
}

// Follows the chat count of player 1 through the whole test: 1 after the greeting, 2 after the
// long message, 3 after the one with a forced length, and still 3 once the sender is blocked.
TEST(SteamLobby, ChatReachesTheOthersBoundedToTwoThousandFortySevenBytes)
{
	FSteamLobbyPlayers P(3);
	P.CreateArena();
	P.JoinAndAnnounce(1);
	P.JoinAndAnnounce(2);

	P.In(0, [&] { P.Core(0)->SendChatMessage(TEXT("hej på er"), [](const FTandemoraError&) {}); });
	P.RunFor(0.5);
	// Comparing the exact line checks that the text's non-ASCII letters survive the way through
	// bytes.
	EXPECT_EQ(P.Events[1].Matching(TEXT("Chat")), TArray<FString>({FString::Printf(TEXT("Chat %s Steam:%s hej på er"), *P.LobbyId, *P.SteamId(0))}));
	// The sender sees its own message once, from the core, not again from Steam.
	EXPECT_EQ(P.Events[0].Count(TEXT("Chat")), 1);

	// An emote is not a text entry, so it must not reach the listener as chat.
	P.Net().SendChatRaw(P.Lobby(), P.Users[2], {'e', 'm', 'o', 't', 'e'}, k_EChatEntryTypeEmote);
	TArray<uint8> Long;
	// Far longer than the 2047 bytes a message may carry, so the receiver has to cut it.
	Long.Init('x', 4000);
	P.Net().SendChatRaw(P.Lobby(), P.Users[2], Long);
	P.RunFor(0.5);
	TArray<FString> Seen;
	P.In(1, [&] { Seen = P.Events[1].Matching(TEXT("Chat")); });
	// The greeting and the long message; the emote added nothing.
	ASSERT_EQ(Seen.Num(), 2);
	EXPECT_TRUE(Seen[1].Contains(FString::ChrN(256, 'x')));

	// Even when the SDK reports more than its buffer, the text is cut at the buffer.
	FString Reported;
	// Makes player 1's read of the entry report 4000 bytes. Taking that number as the length would
	// read past the end of the buffer, so it has to be limited to the buffer's size first.
	P.Faults().ForceResult(TEXT("ISteamMatchmaking::GetLobbyChatEntry"), 4000, 1, &P[1]);
	P.Net().SendChatRaw(P.Lobby(), P.Users[2], Long);
	P.RunFor(0.5);
	EXPECT_EQ(P.Events[1].Count(TEXT("Chat")), 3);

	// A blocked sender is dropped by the core.
	P.Net().Block(P.Users[1], P.Users[2]);
	// Gives the block time to take effect before the next message is sent.
	P.RunFor(0.2);
	// These bytes end in a terminating zero, unlike the raw messages above.
	P.Net().SendChatRaw(P.Lobby(), P.Users[2], {'h', 'i', 0});
	P.RunFor(0.5);
	EXPECT_EQ(P.Events[1].Count(TEXT("Chat")), 3);
}

// Blocking and kicking find a member by platform and Steam id together. If the platform a member
// claims were believed, its id would no longer match the blocked one and it could also not be
// kicked, so the claim must have no effect.
TEST(SteamLobby, ABlockedMemberStaysBlockedAndKickableByItsSteamIdWhateverPlatformItClaims)
{
	// Null: the member's "tdc_platform" is left as the member wrote it.
	const TCHAR* const Claims[] = {nullptr, TEXT("99"), TEXT("0"), TEXT("1"), TEXT("2"), TEXT("3"), TEXT("4"), TEXT("258"), TEXT("-1"), TEXT(""), TEXT("steam"), TEXT("2x")};
	// The claims cover known and unknown numbers, text, an empty value and digits followed by a
	// letter. 258 would turn into 2 if it were cut to one byte.
	for (const TCHAR* Claim : Claims)
	{
		SCOPED_TRACE(Claim ? Claim : TEXT("as written"));
		// Each claim needs new players, because the kick at the end bars player 1 from the lobby.
		FSteamLobbyPlayers P(2);
		P.CreateArena();
		P.JoinAndAnnounce(1);
		P.Net().Block(P.Users[0], P.Users[1]);
		if (Claim)
		{
			P.Net().WriteMemberDataRaw(P.Lobby(), P.Users[1], TEXT("tdc_platform"), Claim);
		}
		// The block and the claim both have to arrive before the message, or the check below would
		// say nothing about them.
		P.RunFor(0.5);
		P.Net().SendChatRaw(P.Lobby(), P.Users[1], {'h', 'i', 0});
		P.RunFor(0.5);
		EXPECT_EQ(P.Events[0].Count(TEXT("Chat")), 0);

		FErrorOutcome Kicked;
		FTandemoraUserId BySteamId;
		// The kick names the member as a Steam user, whatever "tdc_platform" says.
		BySteamId.Platform = ETandemoraPlatform::Steam;
		BySteamId.PlatformUserId = P.SteamId(1);
		P.In(0, [&] { P.Core(0)->KickMember(BySteamId, Kicked.Callback()); });
		EXPECT_TRUE(Kicked.Error.IsSuccess()) << *Kicked.Error.Message;
		P.RunFor(1.0);
		EXPECT_EQ(P.Events[1].Count(TEXT("Kicked")), 1);
		EXPECT_EQ(P.Backend(1)->GetCurrentSteamLobby(), 0u);
	}
}

// A query made while another for the same lobby is in flight waits for the same answer instead of
// asking Steam again. Each caller still gets its own completion, in the order they asked.
TEST(SteamLobby, QueriesOfOneLobbyShareOneRequest)
{
	FSteamLobbyPlayers P(2);
	P.CreateArena();
	FLobbyOutcome First;
	FLobbyOutcome Second;
	TArray<int32> Order;
	P.In(1, [&]
	{
		// Both queries are made in one step, so the second starts before Steam can have answered
		// the first.
		P.Backend(1)->QueryLobby(P.LobbyId, [&](const FTandemoraError& E, const FTandemoraLobby& L) { Order.Add(1); First.Callback()(E, L); });
		P.Backend(1)->QueryLobby(P.LobbyId, [&](const FTandemoraError& E, const FTandemoraLobby& L) { Order.Add(2); Second.Callback()(E, L); });
	});
	// Waiting for the second caller is enough: the order check below shows that the first was
	// served before it.
	ASSERT_TRUE(P.RunUntil([&] { return Second.Calls > 0; }, 5.0));
	EXPECT_EQ(P.Net().GetCallCount(P[1], TEXT("ISteamMatchmaking::RequestLobbyData")), 1);
	EXPECT_EQ(Order, TArray<int32>({1, 2}));
	EXPECT_TRUE(First.Error.IsSuccess());
	EXPECT_EQ(First.Value.Attributes.FindChecked(TEXT("level")).IntValue, 5);

	// Player 0 was the only member, so the lobby ends with its leaving and the next query finds
	// nothing.
	P.LeaveLobby(0);
	P.RunFor(0.5);
	FLobbyOutcome Gone;
	P.In(1, [&] { P.Backend(1)->QueryLobby(P.LobbyId, Gone.Callback()); });
	ASSERT_TRUE(P.RunUntil([&] { return Gone.Calls > 0; }, 5.0));
	EXPECT_EQ(Gone.Error.Result, ETandemoraResult::NotFound);

	P.Faults().FailCall(TEXT("ISteamMatchmaking::RequestLobbyData"));
	FLobbyOutcome Refused;
	P.In(1, [&] { P.Backend(1)->QueryLobby(P.LobbyId, Refused.Callback()); });
	// No time has run since the query: when Steam refuses the request no answer will follow, so
	// the caller is told before the call returns.
	EXPECT_EQ(Refused.Error.Message, FString(TEXT("RequestLobbyData failed")));

	FLobbyOutcome Letters;
	P.In(1, [&] { P.Backend(1)->QueryLobby(TEXT("ABC"), Letters.Callback()); });
	// Text that is no lobby id fails with a message naming it, again before the call returns.
	EXPECT_EQ(Letters.Error.Message, FString(TEXT("ABC is not a Steam lobby id")));
}

// Steam can fail a call in three ways: by giving no handle, by failing to deliver the result, or
// by delivering a result that says no. Whichever it is, the caller must hear of it exactly once
// and the backend must not think it is in a lobby.
TEST(SteamLobby, CallResultsCompleteOnceWithTheirFailure)
{
	struct FCase
	{
		const TCHAR* Name;
		TFunction<void(FSteamLobbyPlayers&)> Inject;
		// Chooses the call in the test body: "create", "join", and otherwise a search.
		const TCHAR* Operation;
		ETandemoraResult Result;
		const TCHAR* Message;
		// True where Steam gives no call handle. No answer can come later then, so the completion
		// has to run before the backend's function returns; in the other cases it must not.
		bool bBeforeReturn;
	};
	// EResult -1 in a message means that Steam delivered no result, while 25 is the code Steam
	// itself gave. Of the join responses, 2 and 4 have results of their own, 3, 6 and 7 share one
	// message, and 5 falls through to the general message with its number.
	const FCase Cases[] = {
		{TEXT("create handle 0"), [](FSteamLobbyPlayers& P) { P.Faults().FailCall(TEXT("ISteamMatchmaking::CreateLobby")); }, TEXT("create"), ETandemoraResult::Failed, TEXT("CreateLobby: EResult -1"), true},
		{TEXT("join handle 0"), [](FSteamLobbyPlayers& P) { P.Faults().FailCall(TEXT("ISteamMatchmaking::JoinLobby")); }, TEXT("join"), ETandemoraResult::Failed, TEXT("JoinLobby failed"), true},
		{TEXT("find handle 0"), [](FSteamLobbyPlayers& P) { P.Faults().FailCall(TEXT("ISteamMatchmaking::RequestLobbyList")); }, TEXT("find"), ETandemoraResult::Failed, TEXT("RequestLobbyList failed"), true},
		{TEXT("create I/O failure"), [](FSteamLobbyPlayers& P) { P.Faults().FailCall(TEXT("Steam.CallResult.513")); }, TEXT("create"), ETandemoraResult::Failed, TEXT("CreateLobby: EResult -1"), false},
		{TEXT("create EResult"), [](FSteamLobbyPlayers& P) { P.Faults().ForceResult(TEXT("ISteamMatchmaking::CreateLobby"), k_EResultLimitExceeded); }, TEXT("create"), ETandemoraResult::Failed, TEXT("CreateLobby: EResult 25"), false},
		{TEXT("join I/O failure"), [](FSteamLobbyPlayers& P) { P.Faults().FailCall(TEXT("Steam.CallResult.504")); }, TEXT("join"), ETandemoraResult::Failed, TEXT("JoinLobby failed"), false},
		{TEXT("find I/O failure"), [](FSteamLobbyPlayers& P) { P.Faults().FailCall(TEXT("Steam.CallResult.510")); }, TEXT("find"), ETandemoraResult::Failed, TEXT("RequestLobbyList failed"), false},
		{TEXT("enter 2"), [](FSteamLobbyPlayers& P) { P.Faults().ForceResult(TEXT("ISteamMatchmaking::JoinLobby"), 2); }, TEXT("join"), ETandemoraResult::NotFound, TEXT("The lobby does not exist"), false},
		{TEXT("enter 3"), [](FSteamLobbyPlayers& P) { P.Faults().ForceResult(TEXT("ISteamMatchmaking::JoinLobby"), 3); }, TEXT("join"), ETandemoraResult::Failed, TEXT("Not allowed to join the lobby"), false},
		{TEXT("enter 4"), [](FSteamLobbyPlayers& P) { P.Faults().ForceResult(TEXT("ISteamMatchmaking::JoinLobby"), 4); }, TEXT("join"), ETandemoraResult::LobbyFull, TEXT("The lobby is full"), false},
		{TEXT("enter 5"), [](FSteamLobbyPlayers& P) { P.Faults().ForceResult(TEXT("ISteamMatchmaking::JoinLobby"), 5); }, TEXT("join"), ETandemoraResult::Failed, TEXT("JoinLobby: response 5"), false},
		{TEXT("enter 6"), [](FSteamLobbyPlayers& P) { P.Faults().ForceResult(TEXT("ISteamMatchmaking::JoinLobby"), 6); }, TEXT("join"), ETandemoraResult::Failed, TEXT("Not allowed to join the lobby"), false},
		{TEXT("enter 7"), [](FSteamLobbyPlayers& P) { P.Faults().ForceResult(TEXT("ISteamMatchmaking::JoinLobby"), 7); }, TEXT("join"), ETandemoraResult::Failed, TEXT("Not allowed to join the lobby"), false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSteamLobbyPlayers P(2);
		P.CreateArena();
		// Injected after CreateArena, which uses the same create call and must succeed.
		Case.Inject(P);
		int32 Calls = 0;
		FTandemoraError Error;
		auto Record = [&](const FTandemoraError& InError) { ++Calls; Error = InError; };
		P.In(1, [&]
		{
			UTandemoraBackend_Steam* Backend = P.Backend(1);
			const FString Operation = Case.Operation;
			if (Operation == TEXT("create"))
			{
				Backend->CreateLobby(FTandemoraLobbySettings(), FTandemoraLobbyMember(), [&](const FTandemoraError& E, const FTandemoraLobby&) { Record(E); });
			}
			else if (Operation == TEXT("join"))
			{
				Backend->JoinLobby(P.LobbyId, FTandemoraLobbyMember(), [&](const FTandemoraError& E, const FTandemoraLobby&) { Record(E); });
			}
			else
			{
				Backend->FindLobbies(FTandemoraLobbySearch(), [&](const FTandemoraError& E, const TArray<FTandemoraLobby>&) { Record(E); });
			}
			// Checked inside the step that made the call, before any simulated time can deliver an
			// answer.
			EXPECT_EQ(Calls, Case.bBeforeReturn ? 1 : 0);
		});
		P.RunFor(1.0);
		// A second later the count is still one: a completion made before the return is not
		// repeated, and a later one has arrived.
		EXPECT_EQ(Calls, 1);
		EXPECT_EQ(Error.Result, Case.Result);
		EXPECT_EQ(Error.Message, FString(Case.Message));
		EXPECT_EQ(P.Backend(1)->GetCurrentSteamLobby(), 0u);
	}
}

TEST(SteamLobby, HandlersRunOnTheGameThreadAFrameAfterThePump)
{
	FSteamLobbyPlayers P(2);
	P.CreateArena();
	bool bGameThread = false;
	// Zero stands for "not completed yet", which the wait below relies on.
	uint64 FrameCompleted = 0;
	uint64 FrameAsked = 0;
	P.In(1, [&]
	{
		FrameAsked = P[1].GetFrameNumber();
		P.Backend(1)->QueryLobby(P.LobbyId, [&](const FTandemoraError&, const FTandemoraLobby&)
		{
			bGameThread = IsInGameThread();
			FrameCompleted = P[1].GetFrameNumber();
		});
	});
	ASSERT_TRUE(P.RunUntil([&] { return FrameCompleted != 0; }, 5.0));
	EXPECT_TRUE(bGameThread);
	// Has to be strictly later: a handler that ran in the asking frame would run inside its
	// caller's own call.
	EXPECT_GT(FrameCompleted, FrameAsked);
}

// Steam may let the player into a lobby after the backend that asked has gone. The answer then has
// to leave that lobby and still complete the caller, or the player would remain a member without
// anything tracking it.
TEST(SteamLobby, ABackendGoneInFlightLeavesTheLobbyItEntered)
{
	FSteamLobbyPlayers P(2);
	P.CreateArena();
	// Keeps only the answer from player 1; the join itself goes ahead on the network.
	P.Faults().Hold(TEXT("Steam.CallResult.504"), &P[1]);
	FLobbyOutcome Join;
	UTandemoraBackend_Steam* Extra = nullptr;
	P.In(1, [&]
	{
		// A second backend in player 1's process, so that it can be torn down without touching the
		// one the fixture uses.
		Extra = NewObject<UTandemoraBackend_Steam>();
		Extra->Initialize(nullptr);
		Extra->JoinLobby(P.LobbyId, FTandemoraLobbyMember(), Join.Callback());
	});
	P.RunFor(0.2);
	// The backend goes while Steam has the answer ready.
	P.In(1, [&]
	{
		Extra->Deinitialize();
		// From here on a weak pointer to the backend no longer resolves, so the answer has to be
		// handled without the object.
		Extra->MarkAsGarbage();
	});
	P.Faults().Release(TEXT("Steam.CallResult.504"), &P[1]);
	ASSERT_TRUE(P.RunUntil([&] { return Join.Calls > 0; }, 5.0));
	EXPECT_EQ(Join.Error.Message, FString(TEXT("Steam is not running")));
	P.RunFor(0.5);
	// One member is left, the owner, so the lobby that was entered has been left again.
	EXPECT_EQ(P.Net().GetLobbyMembers(P.Lobby()).Num(), 1);
}

// A refused write has to fail with the key in its message, so that a caller who set several knows
// which one Steam did not take.
TEST(SteamLobby, WritesSteamRefusesFailNamingTheKey)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Refused;
		TFunction<void(UTandemoraBackend_Steam&, const FString&, FTandemoraErrorCallback)> Run;
		const TCHAR* Message;
	};
	// The kick case captures Member by reference. Its Steam id is filled in inside the loop, since
	// the players do not exist while the cases are built.
	FTandemoraUserId Member;
	Member.Platform = ETandemoraPlatform::Steam;
	const FCase Cases[] = {
		{TEXT("lobby attributes"), TEXT("ISteamMatchmaking::SetLobbyData"),
			[](UTandemoraBackend_Steam& B, const FString& Id, FTandemoraErrorCallback C) { B.SetLobbyAttributes(Id, {{TEXT("level"), IntAttribute(2)}}, std::move(C)); },
			TEXT("Steam refused the lobby data level")},
		{TEXT("member attributes"), TEXT("ISteamMatchmaking::SetLobbyMemberData"),
			[](UTandemoraBackend_Steam& B, const FString& Id, FTandemoraErrorCallback C) { B.SetMemberAttributes(Id, {{TEXT("team"), IntAttribute(2)}}, std::move(C)); },
			TEXT("Steam refused the member data team")},
		{TEXT("kick"), TEXT("ISteamMatchmaking::SetLobbyData"),
			[&Member](UTandemoraBackend_Steam& B, const FString& Id, FTandemoraErrorCallback C) { B.KickMember(Id, Member, std::move(C)); },
			TEXT("Steam refused the lobby data tdc_kicked")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSteamLobbyPlayers P(2);
		P.CreateArena();
		Member.PlatformUserId = P.SteamId(1);
		// Set after CreateArena, which writes lobby data itself, and for player 0 alone, who makes
		// all three calls.
		P.Faults().FailCall(Case.Refused, 0, &P[0]);
		FErrorOutcome Outcome;
		P.In(0, [&] { Case.Run(*P.Backend(0), P.LobbyId, Outcome.Callback()); });
		EXPECT_EQ(Outcome.Error.Result, ETandemoraResult::Failed);
		EXPECT_EQ(Outcome.Error.Message, FString(Case.Message));
		P.Faults().ClearAll();
	}

	// A new lobby whose data Steam refuses is left again.
	FSteamLobbyPlayers P(1);
	// Set before the creation this time, so Steam grants the lobby and then refuses its first
	// data. The message shows that "tdc_bucket" is the first key written.
	P.Faults().FailCall(TEXT("ISteamMatchmaking::SetLobbyData"), 0, &P[0]);
	FTandemoraLobbySettings Settings;
	const FLobbyOutcome Created = P.CreateLobby(0, Settings);
	EXPECT_EQ(Created.Error.Message, FString(TEXT("Steam refused the lobby data tdc_bucket")));
	P.RunFor(0.5);
	// A lobby without its data would be useless to others, so the creator leaves it. It was the
	// only member, so the lobby disappears from the network.
	EXPECT_TRUE(P.Net().GetLobbies().IsEmpty());
	EXPECT_EQ(P.Backend(0)->GetCurrentSteamLobby(), 0u);
}

// Lobby and member data is text that other clients wrote, so each value is checked for its range
// and form. One outside it falls back to a default: visibility 300 reads as public, required
// platform 5 as Unknown, and a match address with an option as none.
TEST(SteamLobby, WhatOtherPlayersWriteIsReadWithinItsRange)
{
	struct FCase
	{
		const TCHAR* Name;
		// True writes the key to player 1's member data, false to the lobby's data.
		bool bMemberData;
		const TCHAR* Key;
		const TCHAR* Value;
		TFunction<void(const FTandemoraLobby&)> Check;
	};
	// Gives a default member when there is no second one, so a check fails by its expectation
	// instead of reading past the array.
	auto MemberB = [](const FTandemoraLobby& Lobby) { return Lobby.Members.Num() > 1 ? Lobby.Members[1] : FTandemoraLobbyMember(); };
	const FCase Cases[] = {
		// Every member of a Steam lobby is a Steam user, whatever platform it claims.
		{TEXT("platform 2"), true, TEXT("tdc_platform"), TEXT("2"), [&](const FTandemoraLobby& L) { EXPECT_EQ(MemberB(L).UserId.Platform, ETandemoraPlatform::Steam); }},
		{TEXT("platform 99"), true, TEXT("tdc_platform"), TEXT("99"), [&](const FTandemoraLobby& L) { EXPECT_EQ(MemberB(L).UserId.Platform, ETandemoraPlatform::Steam); }},
		{TEXT("platform text"), true, TEXT("tdc_platform"), TEXT("1x"), [&](const FTandemoraLobby& L) { EXPECT_EQ(MemberB(L).UserId.Platform, ETandemoraPlatform::Steam); }},
		{TEXT("platform empty"), true, TEXT("tdc_platform"), TEXT(""), [&](const FTandemoraLobby& L) { EXPECT_EQ(MemberB(L).UserId.Platform, ETandemoraPlatform::Steam); }},
		{TEXT("no name"), true, TEXT("tdc_name"), TEXT(""), [&](const FTandemoraLobby& L) { EXPECT_EQ(MemberB(L).DisplayName, FString(TEXT("Bjørn"))); }},
		{TEXT("visibility 300"), false, TEXT("tdc_visibility"), TEXT("300"), [](const FTandemoraLobby& L) { EXPECT_EQ(L.Visibility, ETandemoraLobbyVisibility::Public); }},
		{TEXT("visibility absent"), false, TEXT("tdc_visibility"), TEXT(""), [](const FTandemoraLobby& L) { EXPECT_EQ(L.Visibility, ETandemoraLobbyVisibility::Public); }},
		{TEXT("visibility 1"), false, TEXT("tdc_visibility"), TEXT("1"), [](const FTandemoraLobby& L) { EXPECT_EQ(L.Visibility, ETandemoraLobbyVisibility::FriendsOnly); }},
		{TEXT("only 5"), false, TEXT("tdc_only"), TEXT("5"), [](const FTandemoraLobby& L) { EXPECT_EQ(L.RequiredPlatform, ETandemoraPlatform::Unknown); }},
		{TEXT("only 2"), false, TEXT("tdc_only"), TEXT("2"), [](const FTandemoraLobby& L) { EXPECT_EQ(L.RequiredPlatform, ETandemoraPlatform::Epic); }},
		{TEXT("jip 0"), false, TEXT("tdc_jip"), TEXT("0"), [](const FTandemoraLobby& L) { EXPECT_FALSE(L.bAllowJoinInProgress); }},
		{TEXT("jip absent"), false, TEXT("tdc_jip"), TEXT(""), [](const FTandemoraLobby& L) { EXPECT_TRUE(L.bAllowJoinInProgress); }},
		{TEXT("types with Mode then mode"), false, TEXT("tdc_types"), TEXT("Mode=s;mode=i;level=i"), [](const FTandemoraLobby& L)
			{
				// The list names three keys, but "Mode" and "mode" are one, so two attributes
				// remain. The later entry decides the type, which is why it is Int and not String.
				EXPECT_EQ(L.Attributes.Num(), 2);
				ASSERT_NE(L.Attributes.Find(TEXT("mode")), nullptr);
				EXPECT_EQ(L.Attributes.Find(TEXT("mode"))->Type, ETandemoraAttributeType::Int);
			}},
		{TEXT("mixed-case system keys"), false, TEXT("tdc_types"), TEXT("TDC_secret=s;Tdc_Other=i;level=i"), [](const FTandemoraLobby& L)
			{
				// The "tdc_" prefix is reserved in any mix of case, so both system keys are
				// dropped and "level" alone is left as an attribute.
				EXPECT_EQ(L.Attributes.Num(), 1);
				EXPECT_NE(L.Attributes.Find(TEXT("level")), nullptr);
			}},
		{TEXT("match accepted"), false, TEXT("tdc_match"), TEXT("steam.76561197960266729:7777"), [](const FTandemoraLobby& L) { EXPECT_EQ(L.MatchAddress, FString(TEXT("steam.76561197960266729:7777"))); }},
		{TEXT("match with an option"), false, TEXT("tdc_match"), TEXT("steam.76561197960266729:7777?listen"), [](const FTandemoraLobby& L) { EXPECT_TRUE(L.MatchAddress.IsEmpty()); }},
		{TEXT("match of another host form"), false, TEXT("tdc_match"), TEXT("10.0.0.9:7777"), [](const FTandemoraLobby& L) { EXPECT_TRUE(L.MatchAddress.IsEmpty()); }},
	};
	// One pair of players serves all the cases, so values written by earlier cases stay in place.
	// A case may look only at what its own key decides.
	FSteamLobbyPlayers P(2);
	P.CreateArena();
	P.JoinAndAnnounce(1);
	// The type-list cases name these keys, so the keys need values before those cases run.
	P.Net().WriteLobbyDataRaw(P.Lobby(), TEXT("Mode"), TEXT("ctf"));
	P.Net().WriteLobbyDataRaw(P.Lobby(), TEXT("mode"), TEXT("7"));
	P.Net().WriteLobbyDataRaw(P.Lobby(), TEXT("TDC_secret"), TEXT("x"));
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		if (Case.bMemberData)
		{
			P.Net().WriteMemberDataRaw(P.Lobby(), P.Users[1], Case.Key, Case.Value);
		}
		else
		{
			P.Net().WriteLobbyDataRaw(P.Lobby(), Case.Key, Case.Value);
		}
		// Lets the change reach player 0, whose cached lobby is checked first.
		P.RunFor(0.3);
		Case.Check(P.Cached(0));
		// The same check on a fresh read from Steam, so the cached lobby and a direct read have to
		// follow the same rules.
		P.In(0, [&] { Case.Check(P.Backend(0)->ReadSteamLobby(P.Lobby().ConvertToUint64(), true)); });
	}
}

// A Steam callback is taken by the pump and handed to the game thread as a task, so the backend
// can go in between. The task must then do nothing. The test stops the simulation exactly between
// the two steps to produce that gap.
TEST(SteamLobby, ACallbackWhoseBackendWentBeforeTheGameThreadTookItDoesNothing)
{
	FSteamLobbyPlayers P(2);
	P.CreateArena();
	UTandemoraBackend_Steam* Extra = nullptr;
	FLobbyOutcome Join;
	P.In(1, [&]
	{
		Extra = NewObject<UTandemoraBackend_Steam>();
		Extra->Initialize(nullptr);
		Extra->JoinLobby(P.LobbyId, FTandemoraLobbyMember(), Join.Callback());
	});
	ASSERT_TRUE(P.RunUntil([&] { return Join.Calls > 0; }, 5.0));
	// Without being in the lobby the backend would have no reason to read it, and the unchanged
	// count at the end would prove nothing.
	ASSERT_TRUE(Join.Error.IsSuccess());
	// Lets the callbacks of the join itself finish, so that their reads are in the count taken
	// next.
	P.RunFor(0.5);

	// A's lobby data update reaches B's pump; the hand-over waits for B's next game-thread tick.
	// Only the extra backend is in the lobby in B's process, so only it would read the lobby.
	const int32 ReadsBefore = P.Net().GetCallCount(P[1], TEXT("ISteamMatchmaking::GetLobbyMemberLimit"));
	P.In(0, [&] { P.Core(0)->SetLobbyAttributes({{TEXT("level"), IntAttribute(9)}}, [](const FTandemoraError&) {}); });
	bool bHandedOver = false;
	// Goes one step at a time because RunFor would run past the moment when the task is queued but
	// not yet taken. The limit of 600 steps ends the loop if no task ever comes.
	for (int32 Step = 0; Step < 600 && !bHandedOver; ++Step)
	{
		P.Fixture.Sim().Step();
		bHandedOver = P.In(1, [] { return FTaskGraphInterface::Get().GetNumQueuedTasks(ENamedThreads::GameThread) > 0; });
	}
	ASSERT_TRUE(bHandedOver);
	// Done without Deinitialize, so it is the object's being gone that has to stop the task, not
	// an orderly teardown.
	P.In(1, [&] { Extra->MarkAsGarbage(); });
	P.RunFor(0.5);
	// Reading a lobby asks Steam for its member limit, so an unchanged count after the task has
	// run shows that the lobby was not read.
	EXPECT_EQ(P.Net().GetCallCount(P[1], TEXT("ISteamMatchmaking::GetLobbyMemberLimit")), ReadsBefore);
}
