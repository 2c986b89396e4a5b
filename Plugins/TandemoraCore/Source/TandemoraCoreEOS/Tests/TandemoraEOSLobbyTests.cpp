// Lobbies between players on the simulated service: the round trip of attributes and members,
// refusals that must not half-apply, the owner's rules, and a membership left by a crash.
#include "EOSSimTestUtil.h"
#include "TandemoraEOSAttributes.h"
#include "TandemoraEOSTestPlayers.h"

namespace
{
	// StringAttr sets only the value and relies on the default Type of FTandemoraAttribute; the
	// three helpers below set Type together with the field that belongs to it.
	FTandemoraAttribute StringAttr(const FString& Value) { FTandemoraAttribute A; A.StringValue = Value; return A; }
	FTandemoraAttribute IntAttr(int64 Value) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::Int; A.IntValue = Value; return A; }
	FTandemoraAttribute FloatAttr(double Value) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::Float; A.FloatValue = Value; return A; }
	FTandemoraAttribute BoolAttr(bool bValue) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::Bool; A.bBoolValue = bValue; return A; }

	// The prefix is matched without regard to case, so "TDC_MATCH" counts as well as "tdc_match".
	// An empty map gives false.
	bool HasInternalKey(const FTandemoraAttributeMap& Attributes)
	{
		for (const TPair<FString, FTandemoraAttribute>& Entry : Attributes)
		{
			if (Entry.Key.StartsWith(TEXT("tdc_"), ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	/** Players 0..Num-1 logged in; player 0 owns a lobby the others joined. */
	FString MakeLobbyOfAll(FEOSTestPlayers& Players, const FTandemoraLobbySettings& Settings = FTandemoraLobbySettings())
	{
		for (int32 Index = 0; Index < Players.Num(); ++Index)
		{
			// EXPECT rather than ASSERT throughout this helper, because a fatal assertion returns
			// without a value and so cannot be used in a function that returns one.
			EXPECT_TRUE(Players.LogIn(Index).IsSuccess());
		}
		const FTandemoraLobby Lobby = Players.CreateLobby(0, Settings);
		EXPECT_FALSE(Lobby.LobbyId.IsEmpty());
		// Starts at 1, since player 0 is already a member through creating the lobby.
		for (int32 Index = 1; Index < Players.Num(); ++Index)
		{
			FTandemoraError Error;
			Players.JoinLobby(Index, Lobby.LobbyId, &Error);
			EXPECT_TRUE(Error.IsSuccess()) << *Error.Message;
		}
		// Gives the join notifications time to reach the other members, so that callers start from
		// a lobby every player has up to date.
		Players.RunFor(1.0);
		return Lobby.LobbyId;
	}

	// Runs a search on one player's backend and turns its callback into a return value by driving
	// the simulation. A search that never completes gives an empty array and, through OutError, a
	// Failed error that reads "not completed".
	TArray<FTandemoraLobby> Find(FEOSTestPlayers& Players, int32 Index, const FTandemoraLobbySearch& Search, FTandemoraError* OutError = nullptr)
	{
		// Shared rather than a plain local: the callback holds its own reference, so an answer
		// that comes after this function has given up still writes to live memory.
		TSharedRef<TOptional<TPair<FTandemoraError, TArray<FTandemoraLobby>>>> Result = MakeShared<TOptional<TPair<FTandemoraError, TArray<FTandemoraLobby>>>>();
		Players.Run(Index, [&] { Players.Backend(Index)->FindLobbies(Search, [Result](const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies) { *Result = TPair<FTandemoraError, TArray<FTandemoraLobby>>(Error, Lobbies); }); });
		Players.RunUntil([Result] { return Result->IsSet(); });
		if (OutError)
		{
			*OutError = Result->IsSet() ? Result->GetValue().Key : FTandemoraError(ETandemoraResult::Failed, TEXT("not completed"));
		}
		return Result->IsSet() ? Result->GetValue().Value : TArray<FTandemoraLobby>();
	}
}

TEST(TandemoraEOSLobby, RoundTripOfAttributesMembersAndSearch)
{
	FEOSTestPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	FTandemoraLobbySettings Settings;
	Settings.Bucket = TEXT("arena");
	// Above what the service allows; the created lobby is expected to report 64.
	Settings.MaxMembers = 100;
	Settings.Visibility = ETandemoraLobbyVisibility::Public;
	// Characters outside ASCII, to show that the text survives the way to the service and back.
	Settings.Attributes.Add(TEXT("Map"), StringAttr(TEXT("Gr\xC3\xBCnwald \xE2\x82\xAC")));
	// The largest int64 has no exact double, so any detour through floating point on the way would
	// change it and fail the check below.
	Settings.Attributes.Add(TEXT("Seed"), IntAttr(MAX_int64));
	Settings.Attributes.Add(TEXT("Gravity"), FloatAttr(9.81));
	Settings.Attributes.Add(TEXT("Ranked"), BoolAttr(true));
	// A key with the layer's own prefix, set by the game. It must not show up among the attributes
	// either player reads later.
	Settings.Attributes.Add(TEXT("tdc_x"), StringAttr(TEXT("hidden")));
	FTandemoraError CreateError;
	const FTandemoraLobby Created = Players.CreateLobby(0, Settings, &CreateError);
	ASSERT_TRUE(CreateError.IsSuccess()) << *CreateError.Message;
	EXPECT_EQ(Created.MaxMembers, 64);

	FTandemoraLobbySearch Search;
	Search.Bucket = TEXT("arena");
	// Above the limit as well: 500 is expected to go out as 200, checked after the search.
	Search.MaxResults = 500;
	FTandemoraSearchFilter Filter;
	Filter.Key = TEXT("Seed");
	Filter.Value = IntAttr(1000);
	// The lobby's value stands on the left of the comparison: Seed > 1000 holds for MAX_int64, so
	// the lobby is found.
	Filter.Comparison = ETandemoraComparison::Greater;
	Search.Filters.Add(Filter);
	FTandemoraError FindError;
	const TArray<FTandemoraLobby> Found = Find(Players, 1, Search, &FindError);
	ASSERT_TRUE(FindError.IsSuccess()) << *FindError.Message;
	ASSERT_EQ(Found.Num(), 1);
	EXPECT_EQ(Found[0].LobbyId, Created.LobbyId);
	// Counted before the second search below, which reuses the same Search and with it the same
	// MaxResults.
	EXPECT_EQ(Players.CountCalls(1, TEXT("EOS_Lobby_CreateLobbySearch"), TEXT("MaxResults=200")), 1);

	FTandemoraError JoinError;
	const FTandemoraLobby Joined = Players.JoinLobby(1, Created.LobbyId, &JoinError);
	ASSERT_TRUE(JoinError.IsSuccess()) << *JoinError.Message;
	// A member's arrival reaches the others by notification, so time has to pass before both
	// players can agree on two members.
	Players.RunFor(1.0);
	// The owner's and the joiner's copies go through the same checks: what one player wrote must
	// read the same on both sides.
	for (const FTandemoraLobby& Lobby : { Players.Core(0)->GetCurrentLobby(), Players.Core(1)->GetCurrentLobby() })
	{
		EXPECT_TRUE(Lobby.bTandemora);
		EXPECT_EQ(Lobby.NumMembers, 2);
		EXPECT_FALSE(HasInternalKey(Lobby.Attributes));
		EXPECT_EQ(Lobby.Attributes.FindRef(TEXT("Map")).StringValue, Settings.Attributes.FindRef(TEXT("Map")).StringValue);
		EXPECT_EQ(Lobby.Attributes.FindRef(TEXT("Seed")).IntValue, MAX_int64);
		// Compared exactly and not with a tolerance: the double has to come back as the very same
		// value.
		EXPECT_EQ(Lobby.Attributes.FindRef(TEXT("Gravity")).FloatValue, 9.81);
		EXPECT_TRUE(Lobby.Attributes.FindRef(TEXT("Ranked")).bBoolValue);
		EXPECT_EQ(Lobby.Owner.ProductUserId, Players.Puid(0));
		ASSERT_EQ(Lobby.Members.Num(), 2);
		for (const FTandemoraLobbyMember& Member : Lobby.Members)
		{
			EXPECT_FALSE(Member.DisplayName.IsEmpty());
			EXPECT_EQ(Member.UserId.Platform, ETandemoraPlatform::DeviceId);
			EXPECT_FALSE(HasInternalKey(Member.Attributes));
		}
		EXPECT_EQ(Lobby.Owner.Platform, ETandemoraPlatform::DeviceId);
	}

	// Nothing found is success, not NotFound.
	Search.Bucket = TEXT("elsewhere");
	const TArray<FTandemoraLobby> None = Find(Players, 1, Search, &FindError);
	EXPECT_TRUE(FindError.IsSuccess());
	EXPECT_EQ(None.Num(), 0);

	// B leaves; A hears of it.
	Players.Events(0).Clear();
	EXPECT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Core(1)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	// The events were cleared just before the leave, so the count of one belongs to this leave
	// alone.
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberLeft")), 1);
}

TEST(TandemoraEOSLobby, RefusedWritesDoNotHalfApply)
{
	FEOSTestPlayers Players(1);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	// An attribute refused on create: the lobby is left, then the create fails.
	Players.Run(0, [] { FSimulation::Get()->GetFaults().FailCall(TEXT("EOS_LobbyModification_AddAttribute"), 1); });
	FTandemoraError Error;
	// The test puts no attributes into these settings, yet AddAttribute is still called and
	// refused, after the service has already made the lobby.
	Players.CreateLobby(0, FTandemoraLobbySettings(), &Error);
	EXPECT_FALSE(Error.IsSuccess());
	// The error names the step that failed, so a refused attribute can be told from a refused
	// create.
	EXPECT_TRUE(Error.Message.StartsWith(TEXT("AddAttribute: "))) << *Error.Message;
	// Nothing was committed to the lobby, and because it already existed it had to be left once.
	// Without that leave the player would remain a member of a lobby the caller was told it does
	// not have.
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Lobby_UpdateLobby")), 0);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Lobby_LeaveLobby")), 1);
	EXPECT_FALSE(Players.Core(0)->IsInLobby());

	// A refused filter fails the search, with no search sent.
	Players.Run(0, [] { FSimulation::Get()->GetFaults().FailCall(TEXT("EOS_LobbySearch_SetParameter"), 1); });
	// Error still holds the failure of the create above. Find overwrites it in every case, even
	// when the search never completes, so the old message cannot satisfy the check below.
	const TArray<FTandemoraLobby> Found = Find(Players, 0, FTandemoraLobbySearch(), &Error);
	EXPECT_EQ(Found.Num(), 0);
	EXPECT_TRUE(Error.Message.StartsWith(TEXT("SetParameter: "))) << *Error.Message;
	// Zero is a valid expectation because no other search has run in this test.
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_LobbySearch_Find")), 0);
}

TEST(TandemoraEOSLobby, OwnerRules)
{
	FEOSTestPlayers Players(4);
	FTandemoraLobbySettings Settings;
	// Three places for four players: the last one stays outside, to meet the full lobby and later
	// to ask about the lobby after it is gone.
	Settings.MaxMembers = 3;
	for (int32 Index = 0; Index < 4; ++Index)
	{
		ASSERT_TRUE(Players.LogIn(Index).IsSuccess());
	}
	const FString LobbyId = Players.CreateLobby(0, Settings).LobbyId;
	ASSERT_FALSE(LobbyId.IsEmpty());
	// Done by hand instead of with MakeLobbyOfAll, which would also try to join player 3 and fail
	// on the full lobby.
	for (int32 Index = 1; Index < 3; ++Index)
	{
		FTandemoraError Error;
		Players.JoinLobby(Index, LobbyId, &Error);
		ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
	}
	Players.RunFor(1.0);
	// Runs one operation on a player's backend and returns the error it completes with. The
	// operation is a TFunction so that the table of cases below can store them and run them
	// through the same path.
	auto OnBackend = [&](int32 Index, TFunction<void(UTandemoraBackend_EOS&, FTandemoraErrorCallback)> Operation)
	{
		return Players.Call(Index, [&](FTandemoraErrorCallback Done) { Operation(*Players.Backend(Index), MoveTemp(Done)); });
	};
	FTandemoraUserId Owner;
	Owner.ProductUserId = Players.Puid(0);
	FTandemoraUserId Second;
	Second.ProductUserId = Players.Puid(1);

	// A non-owner is refused by the service, and nothing applies.
	struct FCase { const TCHAR* Name; TFunction<void(UTandemoraBackend_EOS&, FTandemoraErrorCallback)> Operation; };
	// The lambdas capture LobbyId, Owner and Second by reference, so these must outlive the table.
	// The kick is aimed at the owner and the promotion at the caller itself: either one, if
	// applied, would change who owns the lobby.
	const FCase NotOwnerCases[] = {
		{ TEXT("kick"), [&](UTandemoraBackend_EOS& B, FTandemoraErrorCallback D) { B.KickMember(LobbyId, Owner, MoveTemp(D)); } },
		{ TEXT("promote"), [&](UTandemoraBackend_EOS& B, FTandemoraErrorCallback D) { B.PromoteMember(LobbyId, Second, MoveTemp(D)); } },
		{ TEXT("lobby attributes"), [&](UTandemoraBackend_EOS& B, FTandemoraErrorCallback D) { FTandemoraAttributeMap A; A.Add(TEXT("Mode"), StringAttr(TEXT("x"))); B.SetLobbyAttributes(LobbyId, A, MoveTemp(D)); } },
		{ TEXT("settings"), [&](UTandemoraBackend_EOS& B, FTandemoraErrorCallback D) { B.UpdateLobbySettings(LobbyId, 8, ETandemoraLobbyVisibility::InviteOnly, MoveTemp(D)); } },
	};
	// Player 1 runs them all: a member, so the refusal is about ownership and not about being
	// outside the lobby.
	for (const FCase& Case : NotOwnerCases)
	{
		const FTandemoraError Error = OnBackend(1, Case.Operation);
		EXPECT_EQ(Error.Result, ETandemoraResult::NotOwner) << Case.Name << ": " << *Error.Message;
	}
	EXPECT_EQ(FEOSSimService::Get().GetLobbyOwner(LobbyId), Players.Puid(0));

	// A fourth player finds the lobby full.
	const FTandemoraError FullError = Players.Call(3, [&](FTandemoraErrorCallback Done)
	{
		// A join completes with an error and a lobby, while Call waits for an error alone, so the
		// lobby is dropped here. Going to the backend directly shows the result the service's
		// answer is mapped to.
		Players.Backend(3)->JoinLobby(LobbyId, FTandemoraLobbyMember(), [Done](const FTandemoraError& Error, const FTandemoraLobby&) { Done(Error); });
	});
	EXPECT_EQ(FullError.Result, ETandemoraResult::LobbyFull) << *FullError.Message;

	// A member known only by a platform id cannot be kicked; no call is made.
	FTandemoraUserId PlatformOnly;
	PlatformOnly.Platform = ETandemoraPlatform::Steam;
	PlatformOnly.PlatformUserId = TEXT("123");
	// Compared as a difference, so that the check does not depend on how many kicks player 0 sent
	// earlier.
	const int32 KicksBefore = Players.CountCalls(0, TEXT("EOS_Lobby_KickMember"));
	const FTandemoraError NoId = OnBackend(0, [&](UTandemoraBackend_EOS& B, FTandemoraErrorCallback D) { B.KickMember(LobbyId, PlatformOnly, MoveTemp(D)); });
	EXPECT_EQ(NoId.Result, ETandemoraResult::InvalidParameters);
	// The message belongs to the backend's own check, which runs before the service is asked.
	EXPECT_EQ(NoId.Message, TEXT("The member needs a Product User Id"));
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Lobby_KickMember")), KicksBefore);

	// The owner kicks B: B is told it was kicked, C that B left.
	Players.Events(1).Clear();
	Players.Events(2).Clear();
	// The kicked player and the bystander get different events for the same kick, which is why
	// both lists were cleared first.
	EXPECT_TRUE(OnBackend(0, [&](UTandemoraBackend_EOS& B, FTandemoraErrorCallback D) { B.KickMember(LobbyId, Second, MoveTemp(D)); }).IsSuccess());
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(1).Count(TEXT("Kicked")), 1);
	EXPECT_EQ(Players.Events(2).Count(TEXT("MemberLeft")), 1);

	// Rejoining after the kick needs an invite sent after it.
	FTandemoraError Rejoin;
	// Refused because of the kick, although a place is free: two of three are taken. The same call
	// succeeds below once the owner has sent an invite.
	Players.JoinLobby(1, LobbyId, &Rejoin);
	EXPECT_FALSE(Rejoin.IsSuccess());
	EXPECT_TRUE(OnBackend(0, [&](UTandemoraBackend_EOS& B, FTandemoraErrorCallback D) { B.SendInvite(LobbyId, Second, MoveTemp(D)); }).IsSuccess());
	// Lets the invite arrive at player 1 before the join that depends on it.
	Players.RunFor(1.0);
	Players.JoinLobby(1, LobbyId, &Rejoin);
	EXPECT_TRUE(Rejoin.IsSuccess()) << *Rejoin.Message;

	// The owner leaves: the earliest remaining member owns it; when the last leaves it is gone.
	EXPECT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Core(0)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	// Seniority counts from the latest join. Players joined as 0, 1, 2, but 1 was kicked and came
	// back, so the order is now 0, 2, 1 and the lobby passes to player 2, not to player 1.
	EXPECT_EQ(FEOSSimService::Get().GetLobbyOwner(LobbyId), Players.Puid(2));
	// The new owner's own copy of the lobby has to follow, not just the service's record.
	EXPECT_EQ(Players.Core(2)->GetCurrentLobby().Owner.ProductUserId, Players.Puid(2));
	EXPECT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Core(1)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
	EXPECT_TRUE(Players.Call(2, [&](FTandemoraErrorCallback Done) { Players.Core(2)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	TSharedRef<TOptional<FTandemoraError>> Query = MakeShared<TOptional<FTandemoraError>>();
	// Asked by player 3, who is logged in but was never a member, so the answer comes from the
	// service and not from a lobby that player still holds.
	Players.Run(3, [&] { Players.Backend(3)->QueryLobby(LobbyId, [Query](const FTandemoraError& Error, const FTandemoraLobby&) { *Query = Error; }); });
	Players.RunUntil([Query] { return Query->IsSet(); });
	ASSERT_TRUE(Query->IsSet());
	EXPECT_EQ(Query->GetValue().Result, ETandemoraResult::NotFound);
	EXPECT_EQ(Query->GetValue().Message, TEXT("The lobby does not exist"));
}

TEST(TandemoraEOSLobby, SearchFiltersCompareAsAsked)
{
	FEOSTestPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	FTandemoraLobbySettings Settings;
	Settings.Bucket = TEXT("levels");
	Settings.Attributes.Add(TEXT("Level"), IntAttr(5));
	ASSERT_FALSE(Players.CreateLobby(0, Settings).LobbyId.IsEmpty());
	struct FCase
	{
		ETandemoraComparison Comparison;
		/** Whether the lobby of level 5 is found for the values 4, 5 and 6. */
		bool bFound[3];
	};
	// Each row reads as "level 5 compared with the filter's value". Greater, for example, is 5 > 4
	// true, 5 > 5 false and 5 > 6 false. Were the two sides swapped, the rows for Greater and Less
	// would trade places and fail.
	const FCase Cases[] = {
		{ ETandemoraComparison::Equal, { false, true, false } },
		{ ETandemoraComparison::NotEqual, { true, false, true } },
		{ ETandemoraComparison::Greater, { true, false, false } },
		{ ETandemoraComparison::GreaterOrEqual, { true, true, false } },
		{ ETandemoraComparison::Less, { false, false, true } },
		{ ETandemoraComparison::LessOrEqual, { false, true, true } },
	};
	for (const FCase& Case : Cases)
	{
		for (int32 Value = 4; Value <= 6; ++Value)
		{
			FTandemoraLobbySearch Search;
			Search.Bucket = Settings.Bucket;
			FTandemoraSearchFilter Filter;
			Filter.Key = TEXT("Level");
			Filter.Value = IntAttr(Value);
			Filter.Comparison = Case.Comparison;
			Search.Filters.Add(Filter);
			FTandemoraError Error;
			const TArray<FTandemoraLobby> Found = Find(Players, 1, Search, &Error);
			ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
			// Value - 4 maps the values 4, 5 and 6 to the indices 0, 1 and 2. The search itself
			// must succeed in either case: a filter that matches nothing gives an empty result and
			// no error.
			EXPECT_EQ(Found.Num() == 1, Case.bFound[Value - 4]) << "comparison " << (int32)Case.Comparison << " with " << Value;
		}
	}
}

TEST(TandemoraEOSLobby, EachVisibilityIsItsPermissionLevelAndReadsBackAsItself)
{
	struct FCase
	{
		ETandemoraLobbyVisibility Visibility;
		const TCHAR* Permission;
	};
	// Friends find a FriendsOnly lobby through the presence, so it is never invite-only.
	const FCase Cases[] = {
		{ ETandemoraLobbyVisibility::Public, TEXT("PermissionLevel=0") },
		{ ETandemoraLobbyVisibility::FriendsOnly, TEXT("PermissionLevel=1") },
		{ ETandemoraLobbyVisibility::InviteOnly, TEXT("PermissionLevel=2") },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Permission);
		// New players for each visibility, so the count of create calls starts from zero and can
		// be expected to be exactly one.
		FEOSTestPlayers Players(1);
		ASSERT_TRUE(Players.LogIn(0).IsSuccess());
		FTandemoraLobbySettings Settings;
		Settings.Visibility = Case.Visibility;
		const FTandemoraLobby Created = Players.CreateLobby(0, Settings);
		ASSERT_FALSE(Created.LobbyId.IsEmpty());
		EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Lobby_CreateLobby"), Case.Permission), 1);
		// Checks the way back: the permission level the service reports must map to the visibility
		// that was asked for.
		EXPECT_EQ(Created.Visibility, Case.Visibility);
	}
}

TEST(TandemoraEOSLobby, AStaleOwnerMembershipIsLeftAndJoinedAgain)
{
	struct FCase
	{
		const TCHAR* Name;
		int32 Members;
		// Whether the service refuses the leave that is meant to clear the old membership.
		bool bLeaveFails;
	};
	const FCase Cases[] = {
		// The only member is its owner by right: nothing was left behind, so no leave and no second join.
		{ TEXT("the only member"), 1, false },
		// Listed as owner with another member, as a process that lost its game instance finds the
		// membership an earlier one left.
		{ TEXT("leave works"), 2, false },
		{ TEXT("leave fails"), 2, true },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Being listed as owner is suspicious only if somebody else is there too. A sole member
		// owns its lobby anyway, and leaving would destroy it, since a lobby ends with its last
		// member.
		const bool bStale = Case.Members > 1;
		FEOSTestPlayers Players(Case.Members);
		// Player 0 is left as owner and member on purpose. Joining again straight through its
		// backend then looks like a new process that finds itself already in the lobby.
		const FString LobbyId = MakeLobbyOfAll(Players);
		ASSERT_EQ(Players.Puid(0), FEOSSimService::Get().GetLobbyOwner(LobbyId));
		if (Case.bLeaveFails)
		{
			Players.Run(0, [] { FSimulation::Get()->GetFaults().ForceResult(TEXT("EOS_Lobby_LeaveLobby"), EOS_UnexpectedError, 1); });
		}
		// A baseline, because only the joins made from here on are of interest.
		const int32 JoinsBefore = Players.CountCalls(0, TEXT("EOS_Lobby_JoinLobbyById"));
		int32 Completions = 0;
		FTandemoraError Error;
		Players.Run(0, [&] { Players.Backend(0)->JoinLobby(LobbyId, FTandemoraLobbyMember(), [&](const FTandemoraError& Result, const FTandemoraLobby&) { ++Completions; Error = Result; }); });
		// Runs for a fixed time instead of stopping at the first completion, so that a second one
		// would be counted too.
		Players.RunFor(3.0);
		EXPECT_EQ(Completions, 1);
		EXPECT_TRUE(Error.IsSuccess()) << *Error.Message;
		EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Lobby_LeaveLobby")), bStale ? 1 : 0);
		// A stale membership costs two joins: the first discovers it, then comes the leave, then
		// the join that counts. The second join is made even if the leave failed. The sole member
		// needs just one.
		EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Lobby_JoinLobbyById")), JoinsBefore + (bStale ? 2 : 1));
		EXPECT_EQ(Players.Process(0).LogContains(TEXT("as its owner, so an earlier process left a membership behind")), bStale);
		if (Case.bLeaveFails)
		{
			// The leave never took effect, so player 0 keeps the ownership and the join still
			// succeeds, with a line in the log to tell of it.
			EXPECT_EQ(FEOSSimService::Get().GetLobbyOwner(LobbyId), Players.Puid(0));
			EXPECT_TRUE(Players.Process(0).LogContains(TEXT("Could not leave lobby")));
		}
		else if (bStale)
		{
			// The successful leave passed the lobby to player 1, and player 0 came back as an
			// ordinary member.
			EXPECT_EQ(FEOSSimService::Get().GetLobbyOwner(LobbyId), Players.Puid(1));
		}
	}
	// The backend gone while the leave is under way: no completion and no crash.
	{
		FEOSTestPlayers Players(2);
		const FString LobbyId = MakeLobbyOfAll(Players);
		// A second backend in player 0's process. It has not joined anything itself, but the
		// service already lists this player as the lobby's owner, so its join takes the stale
		// path.
		UTandemoraBackend_EOS* Second = Players.AddBackend(0);
		ASSERT_TRUE(Players.LoginBackend(0, Second, FTandemoraExternalToken{ ETandemoraPlatform::DeviceId, FString(), FString(), TEXT("Again") }).IsSet());
		bool bCompleted = false;
		Players.Run(0, [&] { Second->JoinLobby(LobbyId, FTandemoraLobbyMember(), [&](const FTandemoraError&, const FTandemoraLobby&) { bCompleted = true; }); });
		// Stops as soon as the leave has been sent, so that the backend goes away between that
		// call and its answer.
		Players.RunUntil([&] { return Players.CountCalls(0, TEXT("EOS_Lobby_LeaveLobby")) == 1; });
		// Destroys the object at once instead of waiting for garbage collection, so the pending
		// callback meets a backend that is really gone.
		Players.Run(0, [&] { Second->Deinitialize(); Second->MarkAsGarbage(); Second->ConditionalBeginDestroy(); });
		// Time for the answer to the leave to arrive. The callback must notice that its backend is
		// gone, and must neither touch it nor go on to the second join.
		Players.RunFor(3.0);
		EXPECT_FALSE(bCompleted);
	}
}

TEST(TandemoraEOSLobby, ACreateOrJoinAnsweredAfterDeinitializeFailsAndLeavesTheLobby)
{
	struct FCase
	{
		const char* Name;
		bool bJoin;
		/** The call out when the backend is deinitialised. */
		const TCHAR* CallOut;
	};
	const FCase Cases[] = {
		{"create", false, TEXT("EOS_Lobby_CreateLobby")},
		{"join", true, TEXT("EOS_Lobby_JoinLobbyById")},
		// Made, and the backend goes while the new lobby's attributes are written.
		{"create, gone while its attributes are written", false, TEXT("EOS_Lobby_UpdateLobby")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FEOSTestPlayers Players(2);
		ASSERT_TRUE(Players.LogIn(0).IsSuccess());
		ASSERT_TRUE(Players.LogIn(1).IsSuccess());
		// The other player's lobby, which player 0 is not in.
		const FString Existing = Players.CreateLobby(1).LobbyId;
		ASSERT_FALSE(Existing.IsEmpty());
		// A second game instance's backend on player 0's platform, which lives on after it goes.
		UTandemoraBackend_EOS* Second = Players.AddBackend(0);
		const TOptional<TPair<FTandemoraError, FTandemoraUserId>> Login = Players.LoginBackend(0, Second, FTandemoraExternalToken{ ETandemoraPlatform::DeviceId, FString(), FString(), TEXT("Late") });
		ASSERT_TRUE(Login.IsSet() && Login->Key.IsSuccess());
		// Kept from the login result, because the member lists are checked after this backend has
		// been shut down.
		const FString SecondPuid = Login->Value.ProductUserId;
		int32 Completions = 0;
		FTandemoraError Error;
		FTandemoraLobby Lobby;
		// Counts and does not just set a flag, so that completing twice fails the test as surely
		// as not completing.
		auto Done = [&](const FTandemoraError& Result, const FTandemoraLobby& Entered) { ++Completions; Error = Result; Lobby = Entered; };
		Players.Run(0, [&]
		{
			// The answer to this call is kept back until Release, which fixes the order: the call
			// goes out, the backend shuts down, and only then does the answer come in.
			FSimulation::Get()->GetFaults().Hold(Case.CallOut, &Players.Process(0));
			if (Case.bJoin)
			{
				Second->JoinLobby(Existing, FTandemoraLobbyMember(), Done);
			}
			else
			{
				Second->CreateLobby(FTandemoraLobbySettings(), FTandemoraLobbyMember(), Done);
			}
		});
		// Long enough for the held call to be reached. In the third case the create has to be
		// answered first, before the attributes are written.
		Players.RunFor(0.5);
		Players.Run(0, [&]
		{
			// Deinitialize has to come before Release, or the answer could find the backend still
			// running. The object itself is not destroyed, so unlike a destroyed backend it still
			// owes its caller a completion.
			Second->Deinitialize();
			FSimulation::Get()->GetFaults().Release(Case.CallOut, &Players.Process(0));
		});
		Players.RunFor(3.0);
		EXPECT_EQ(Completions, 1);
		EXPECT_FALSE(Error.IsSuccess());
		// The caller gets no lobby id, since the lobby is left again and there is nothing it could
		// use.
		EXPECT_TRUE(Lobby.LobbyId.IsEmpty());
		// The service lists the late member in no lobby: the one it joined, or the one it made.
		FString Entered = Existing;
		// A create that fails hands back no id, so the id of the lobby it made has to be read from
		// the log line about leaving it.
		if (!Case.bJoin)
		{
			const FString Marker = TEXT("Leaving lobby ");
			for (const FString& Line : Players.Process(0).GetLogLines(TEXT("LogTandemora")))
			{
				const int32 At = Line.Find(Marker);
				if (At != INDEX_NONE && Line.Contains(TEXT("the EOS backend shut down")))
				{
					// Takes the 32 characters after the marker as the lobby id. Lines about
					// leaving for other reasons are skipped by the second condition.
					Entered = Line.Mid(At + Marker.Len()).Left(32);
				}
			}
			// Entered started as Existing, so this fails if no log line matched. Otherwise the
			// membership check below would look at the wrong lobby and pass without proving
			// anything.
			ASSERT_NE(Entered, Existing);
		}
		EXPECT_FALSE(FEOSSimService::Get().GetLobbyMembers(Entered).Contains(SecondPuid));
		// The clean-up removes just the late member: the player who made the existing lobby is
		// still in it.
		EXPECT_TRUE(FEOSSimService::Get().GetLobbyMembers(Existing).Contains(Players.Puid(1)));
	}
}

TEST(TandemoraEOSLobby, BlockingLeaveOnShutdown)
{
	FEOSTestPlayers Players(2);
	const FString LobbyId = MakeLobbyOfAll(Players);
	// Answered: one line without the time-out.
	Players.Run(1, [&] { Players.Backend(1)->LeaveLobbyBlocking(LobbyId); });
	EXPECT_TRUE(Players.Process(1).LogContains(FString::Printf(TEXT("Left lobby %s on shutdown"), *LobbyId)));
	EXPECT_FALSE(Players.Process(1).LogContains(TEXT("(timed out)")));
	// Unanswered: the wait ends at its deadline, one second of virtual time later.
	Players.Run(0, [] { FSimulation::Get()->GetFaults().Drop(TEXT("EOS_Lobby_LeaveLobby"), 1); });
	// Virtual time, read before and after, because the blocking call itself moves the simulated
	// clock while it waits.
	const double Start = Players.Sim().Sim().Now();
	Players.Run(0, [&] { Players.Backend(0)->LeaveLobbyBlocking(LobbyId); });
	EXPECT_NEAR(Players.Sim().Sim().Now() - Start, 1.0, 0.05);
	// A time-out is logged as a leave with a suffix: shutdown goes on without an answer instead of
	// waiting for one.
	EXPECT_TRUE(Players.Process(0).LogContains(FString::Printf(TEXT("Left lobby %s on shutdown (timed out)"), *LobbyId)));
	// Logged out: nothing at all.
	Players.Run(1, [&] { Players.Backend(1)->Logout(); Players.Backend(1)->LeaveLobbyBlocking(LobbyId); });
}

TEST(TandemoraEOSLobby, LayerKeysAsOtherPlayersWroteThem)
{
	FEOSTestPlayers Players(2);
	const FString LobbyId = MakeLobbyOfAll(Players);
	const FString Id = Players.Puid(0);
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Key;
		FTandemoraAttribute Value;
		bool bMember;
		// Gets the lobby as player 1 sees it and, within it, the member who wrote the key.
		TFunction<void(const FTandemoraLobby&, const FTandemoraLobbyMember&)> Check;
	};
	// Values from other players are read strictly, with a fallback for what does not fit. A match
	// address must be exactly the expected form, so a trailing option empties it. Only "0" turns
	// off joining in progress; "00" does not. "3abc" is read by its leading number, while "5"
	// names no platform. 258 would turn into 2 if cut to a byte, so Unknown shows that the range
	// is checked first.
	const FCase Cases[] = {
		{ TEXT("match in capitals"), TEXT("TDC_MATCH"), StringAttr(TEXT("[EOS:") + Id + TEXT("]")), false,
			[&](const FTandemoraLobby& L, const FTandemoraLobbyMember&) { EXPECT_EQ(L.MatchAddress, TEXT("[EOS:") + Id + TEXT("]")); } },
		{ TEXT("match with an option"), TEXT("tdc_match"), StringAttr(TEXT("[EOS:") + Id + TEXT("]?game=x")), false,
			[](const FTandemoraLobby& L, const FTandemoraLobbyMember&) { EXPECT_TRUE(L.MatchAddress.IsEmpty()); } },
		{ TEXT("match elsewhere"), TEXT("tdc_match"), StringAttr(TEXT("10.0.0.9:7777")), false,
			[](const FTandemoraLobby& L, const FTandemoraLobbyMember&) { EXPECT_TRUE(L.MatchAddress.IsEmpty()); } },
		{ TEXT("join in progress 0"), TEXT("tdc_jip"), StringAttr(TEXT("0")), false,
			[](const FTandemoraLobby& L, const FTandemoraLobbyMember&) { EXPECT_FALSE(L.bAllowJoinInProgress); } },
		{ TEXT("join in progress 00"), TEXT("tdc_jip"), StringAttr(TEXT("00")), false,
			[](const FTandemoraLobby& L, const FTandemoraLobbyMember&) { EXPECT_TRUE(L.bAllowJoinInProgress); } },
		{ TEXT("only 3 and letters"), TEXT("tdc_only"), StringAttr(TEXT("3abc")), false,
			[](const FTandemoraLobby& L, const FTandemoraLobbyMember&) { EXPECT_EQ(L.RequiredPlatform, ETandemoraPlatform::DeviceId); } },
		{ TEXT("only 5"), TEXT("tdc_only"), StringAttr(TEXT("5")), false,
			[](const FTandemoraLobby& L, const FTandemoraLobbyMember&) { EXPECT_EQ(L.RequiredPlatform, ETandemoraPlatform::Unknown); } },
		{ TEXT("platform 258"), TEXT("tdc_platform"), IntAttr(258), true,
			[](const FTandemoraLobby&, const FTandemoraLobbyMember& M) { EXPECT_EQ(M.UserId.Platform, ETandemoraPlatform::Unknown); } },
		{ TEXT("platform 7"), TEXT("tdc_platform"), StringAttr(TEXT("7")), true,
			[](const FTandemoraLobby&, const FTandemoraLobbyMember& M) { EXPECT_EQ(M.UserId.Platform, ETandemoraPlatform::Unknown); } },
		// The writer logged in with its device id: the service links no Steam account to it.
		{ TEXT("platform 1"), TEXT("tdc_platform"), StringAttr(TEXT("1")), true,
			[](const FTandemoraLobby&, const FTandemoraLobbyMember& M) { EXPECT_EQ(M.UserId.Platform, ETandemoraPlatform::Unknown); } },
		{ TEXT("unknown layer key"), TEXT("tdc_future"), StringAttr(TEXT("x")), true,
			[](const FTandemoraLobby&, const FTandemoraLobbyMember& M) { EXPECT_FALSE(HasInternalKey(M.Attributes)); } },
	};
	// All cases write to the same lobby, so keys from earlier cases remain. Each check therefore
	// looks only at what its own key affects.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraAttributeMap Attributes;
		Attributes.Add(Case.Key, Case.Value);
		const FTandemoraError Written = Players.Call(0, [&](FTandemoraErrorCallback Done)
		{
			Case.bMember ? Players.Backend(0)->SetMemberAttributes(LobbyId, Attributes, MoveTemp(Done)) : Players.Backend(0)->SetLobbyAttributes(LobbyId, Attributes, MoveTemp(Done));
		});
		ASSERT_TRUE(Written.IsSuccess()) << *Written.Message;
		Players.RunFor(0.5);
		// Read through player 1 and not the writer, so the value has been through the service and
		// was parsed as a foreign one.
		const FTandemoraLobby Seen = Players.Run(1, [&] { return Players.Core(1)->GetCurrentLobby(); });
		ASSERT_EQ(Seen.Members.Num(), 2);
		// Starts as the first member because the loop needs a value to keep; the loop then
		// replaces it with the member whose id is the writer's. The count check above guarantees
		// that index 0 exists.
		FTandemoraLobbyMember Writer = Seen.Members[0];
		for (const FTandemoraLobbyMember& Member : Seen.Members)
		{
			Writer = Member.UserId.ProductUserId == Id ? Member : Writer;
		}
		Case.Check(Seen, Writer);
		// Holds for each case, whether the key was accepted, ignored or unknown: layer keys do not
		// reach the game's attributes.
		EXPECT_FALSE(HasInternalKey(Seen.Attributes));
	}
}

TEST(TandemoraEOSLobby, QueryByIdFindsAnInviteOnlyLobby)
{
	FEOSTestPlayers Players(2);
	FTandemoraLobbySettings Settings;
	Settings.Visibility = ETandemoraLobbyVisibility::InviteOnly;
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	const FString LobbyId = Players.CreateLobby(0, Settings).LobbyId;
	ASSERT_FALSE(LobbyId.IsEmpty());
	TSharedRef<TOptional<TPair<FTandemoraError, FTandemoraLobby>>> Result = MakeShared<TOptional<TPair<FTandemoraError, FTandemoraLobby>>>();
	// Player 1 is neither a member nor invited here: knowing the id is enough to read the lobby.
	Players.Run(1, [&] { Players.Backend(1)->QueryLobby(LobbyId, [Result](const FTandemoraError& Error, const FTandemoraLobby& Lobby) { *Result = TPair<FTandemoraError, FTandemoraLobby>(Error, Lobby); }); });
	Players.RunUntil([Result] { return Result->IsSet(); });
	ASSERT_TRUE(Result->IsSet());
	ASSERT_TRUE(Result->GetValue().Key.IsSuccess()) << *Result->GetValue().Key.Message;
	EXPECT_EQ(Result->GetValue().Value.LobbyId, LobbyId);
	// The visibility comes from what the service returned to player 1, who did not set it.
	EXPECT_EQ(Result->GetValue().Value.Visibility, ETandemoraLobbyVisibility::InviteOnly);
	EXPECT_EQ(Result->GetValue().Value.Owner.ProductUserId, Players.Puid(0));
	// An attribute search does not find it.
	EXPECT_EQ(Find(Players, 1, FTandemoraLobbySearch()).Num(), 0);
}
