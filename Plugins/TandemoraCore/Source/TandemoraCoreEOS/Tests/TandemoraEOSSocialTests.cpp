// Operations on other players: the product user id lookup in batches, Epic friends and presence
// between two Epic players, and moderation (sanctions, reports, achievements).
#include "SimSeams.h"
#include "TandemoraEOSTestFriendLog.h"
#include "TandemoraEOSTestPlayers.h"

namespace
{
	// Held by a shared reference that the callback captures by value, so an answer that comes
	// after the waiting helper has returned still has somewhere to write.
	struct FLoginResult
	{
		bool bDone = false;
		FTandemoraError Error;
	};

	// Logs in on the backend itself, past the core, so a test can choose the platform and the
	// token. The callback sets bDone, and RunUntil moves the simulation on until it does.
	FTandemoraError LoginWith(FEOSTestPlayers& Players, int32 Index, ETandemoraPlatform Platform, const FString& Token)
	{
		TSharedRef<FLoginResult> Result = MakeShared<FLoginResult>();
		FTandemoraExternalToken External;
		External.Platform = Platform;
		External.Token = Token;
		External.DisplayName = FString::Printf(TEXT("Player %d"), Index);
		Players.Run(Index, [&] { Players.Backend(Index)->Login(External, [Result](const FTandemoraError& Error, const FTandemoraUserId&) { Result->bDone = true; Result->Error = Error; }); });
		Players.RunUntil([Result] { return Result->bDone; });
		return Result->Error;
	}

	/** Logs player Index in with a new Epic account through a launcher exchange code; returns the account. */
	FString LoginEpic(FEOSTestPlayers& Players, int32 Index, const FString& Name)
	{
		const FString Account = AddEpicAccount(Name);
		// The code is issued for the account just made, so the login ends up on that account.
		// EXPECT is used because the function returns a value, which gtest's ASSERT macros do not
		// allow.
		EXPECT_TRUE(LoginWith(Players, Index, ETandemoraPlatform::Epic, FEOSSimService::Get().IssueExchangeCode(Account)).IsSuccess());
		return Account;
	}

	// Turns the callback into a return value: the lookup starts in the player's process and the
	// simulation runs until the answer is there. Ids and results are meant to match index by
	// index.
	TPair<FTandemoraError, TArray<FTandemoraUserId>> Resolve(FEOSTestPlayers& Players, int32 Index, const TArray<FTandemoraUserId>& Ids)
	{
		TSharedRef<TOptional<TPair<FTandemoraError, TArray<FTandemoraUserId>>>> Result = MakeShared<TOptional<TPair<FTandemoraError, TArray<FTandemoraUserId>>>>();
		Players.Run(Index, [&] { Players.Backend(Index)->ResolveProductUserIds(Ids, [Result](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Out) { *Result = TPair<FTandemoraError, TArray<FTandemoraUserId>>(Error, Out); }); });
		Players.RunUntil([Result] { return Result->IsSet(); });
		// RunUntil can come back without an answer, so that case gets an error of its own instead
		// of a read from an unset optional.
		return Result->IsSet() ? Result->GetValue() : TPair<FTandemoraError, TArray<FTandemoraUserId>>(FTandemoraError(ETandemoraResult::Failed, TEXT("not completed")), TArray<FTandemoraUserId>());
	}

	// The two queries share a callback type, so one helper serves the friend list and, with
	// bRequests, the open requests.
	TPair<FTandemoraError, TArray<FTandemoraFriend>> QueryFriends(FEOSTestPlayers& Players, int32 Index, bool bRequests)
	{
		TSharedRef<TOptional<TPair<FTandemoraError, TArray<FTandemoraFriend>>>> Result = MakeShared<TOptional<TPair<FTandemoraError, TArray<FTandemoraFriend>>>>();
		Players.Run(Index, [&]
		{
			auto Done = [Result](const FTandemoraError& Error, const TArray<FTandemoraFriend>& Friends) { *Result = TPair<FTandemoraError, TArray<FTandemoraFriend>>(Error, Friends); };
			bRequests ? Players.Backend(Index)->QueryFriendRequests(Done) : Players.Backend(Index)->QueryFriends(Done);
		});
		Players.RunUntil([Result] { return Result->IsSet(); });
		return Result->GetValue();
	}

	/** The player's own presence status, set straight on the SDK (the backend itself only ever sets Online). */
	void SetOwnPresenceStatus(FEOSTestPlayers& Players, int32 Index, EOS_Presence_EStatus Status)
	{
		// Its address goes to the SDK as client data, so the function must not return before the
		// callback has written to it; the RunUntil at the end sees to that.
		bool bDone = false;
		Players.Run(Index, [&]
		{
			FTandemoraEOSState& State = Players.State(Index);
			EOS_HPresence Presence = EOS_Platform_GetPresenceInterface(State.PlatformHandle);
			EOS_Presence_CreatePresenceModificationOptions CreateOptions = {};
			CreateOptions.ApiVersion = 1;
			CreateOptions.LocalUserId = State.LocalEpicAccountId;
			EOS_HPresenceModification Modification = nullptr;
			ASSERT_EQ(EOS_Presence_CreatePresenceModification(Presence, &CreateOptions, &Modification), EOS_Success);
			EOS_PresenceModification_SetStatusOptions StatusOptions = {};
			StatusOptions.ApiVersion = 1;
			StatusOptions.Status = Status;
			EOS_PresenceModification_SetStatus(Modification, &StatusOptions);
			EOS_Presence_SetPresenceOptions SetOptions = {};
			SetOptions.ApiVersion = 1;
			SetOptions.LocalUserId = State.LocalEpicAccountId;
			SetOptions.PresenceModificationHandle = Modification;
			EOS_Presence_SetPresence(Presence, &SetOptions, &bDone, [](const EOS_Presence_SetPresenceCallbackInfo* Info) { *static_cast<bool*>(Info->ClientData) = true; });
			// The modification is the caller's to release, and this can be done as soon as
			// SetPresence has returned, without waiting for its callback.
			EOS_PresenceModification_Release(Modification);
		});
		Players.RunUntil([&] { return bDone; });
	}

	// Leaves ProductUserId empty, which is what makes the backend look the account up.
	FTandemoraUserId SteamUser(const FString& Id)
	{
		FTandemoraUserId User;
		User.Platform = ETandemoraPlatform::Steam;
		User.PlatformUserId = Id;
		return User;
	}
}

TEST(TandemoraEOSSocial, ProductUserIdsResolveInBatchesIndexByIndex)
{
	FEOSTestPlayers Players(3);
	// Decides which Steam id a ticket proves: "AA" gives the account ending in 7, any other ticket
	// the one ending in 8. Player 1 logs in with "AA", so the id ending in 7 is the one linked to
	// a product user.
	FSimSeams::SetSteamTicketValidator([](const FString& Ticket, const FString&)
	{
		FSimSteamTicketCheck Check;
		Check.bValid = true;
		Check.SteamId = Ticket == TEXT("AA") ? TEXT("76561198000000007") : TEXT("76561198000000008");
		return Check;
	});
	ASSERT_TRUE(LoginWith(Players, 1, ETandemoraPlatform::Steam, TEXT("AA")).IsSuccess());
	const FString Epic = LoginEpic(Players, 2, TEXT("Epic Friend"));
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());

	TArray<FTandemoraUserId> Ids;
	for (int32 Index = 0; Index < 300; ++Index)
	{
		// Gives the ids ending in 00100 to 00399, none of which has logged in. The linked one ends
		// in 00007, so it cannot turn up by chance and has to be put in by hand at index 5.
		Ids.Add(SteamUser(FString::Printf(TEXT("765611980000%05d"), Index + 100)));
	}
	Ids[5] = SteamUser(TEXT("76561198000000007"));
	FTandemoraUserId EpicUser;
	EpicUser.Platform = ETandemoraPlatform::Epic;
	EpicUser.PlatformUserId = Epic;
	Ids.Add(EpicUser);
	FTandemoraUserId DevAuthUser = EpicUser;
	// The same Epic account under the other platform name. Both must come back with player 2's
	// product user id, at 300 and 301.
	DevAuthUser.Platform = ETandemoraPlatform::DevAuth;
	Ids.Add(DevAuthUser);
	FTandemoraUserId DeviceUser;
	DeviceUser.Platform = ETandemoraPlatform::DeviceId;
	// A device id cannot be looked up for another player, so this entry is expected to come back
	// unresolved, without failing the whole lookup.
	DeviceUser.PlatformUserId = TEXT("device");
	Ids.Add(DeviceUser);
	FTandemoraUserId Resolved = SteamUser(TEXT("1"));
	// An entry that already has its product user id is handed back as it came, and its made-up
	// value shows that no query replaced it.
	Resolved.ProductUserId = TEXT("already");
	Ids.Add(Resolved);

	const TPair<FTandemoraError, TArray<FTandemoraUserId>> Result = Resolve(Players, 0, Ids);
	ASSERT_TRUE(Result.Key.IsSuccess()) << *Result.Key.Message;
	// Entries that could not be resolved are kept, not dropped; callers may rely on the position,
	// as the checks below do.
	ASSERT_EQ(Result.Value.Num(), Ids.Num());
	EXPECT_EQ(Result.Value[5].ProductUserId, Players.Puid(1));
	EXPECT_TRUE(Result.Value[6].ProductUserId.IsEmpty());
	EXPECT_EQ(Result.Value[300].ProductUserId, Players.Puid(2));
	EXPECT_EQ(Result.Value[301].ProductUserId, Players.Puid(2));
	EXPECT_TRUE(Result.Value[302].ProductUserId.IsEmpty());
	EXPECT_EQ(Result.Value[303].ProductUserId, TEXT("already"));
	const TArray<FEOSCallRecord> Log = FEOSSimService::GetCallLog(Players.Process(0));
	TArray<FString> Queries;
	for (const FEOSCallRecord& Record : Log)
	{
		// The log records callbacks next to calls, so they are left out here to count each query
		// once.
		if (!Record.bCallback && Record.Function == TEXT("EOS_Connect_QueryExternalAccountMappings"))
		{
			Queries.Add(Record.Fields);
		}
	}
	// The 300 Steam ids go out as 128 + 128 + 44. The Epic and DevAuth entries share a fourth
	// query of 2, as a query asks for one account type. The device entry and the resolved one are
	// in no query.
	ASSERT_EQ(Queries.Num(), 4);
	EXPECT_TRUE(Queries[0].Contains(TEXT("Count=128")));
	EXPECT_TRUE(Queries[1].Contains(TEXT("Count=128")));
	EXPECT_TRUE(Queries[2].Contains(TEXT("Count=44")));
	EXPECT_TRUE(Queries[3].Contains(TEXT("Count=2")));

	// A failing second batch hands back what the first found, with its error.
	TArray<FTandemoraUserId> Two;
	// 129 is the smallest number that needs a second batch: the first takes 0 to 127 and leaves
	// index 128 for the one that fails.
	for (int32 Index = 0; Index < 129; ++Index)
	{
		Two.Add(SteamUser(FString::Printf(TEXT("765611980001%05d"), Index)));
	}
	Two[0] = SteamUser(TEXT("76561198000000007"));
	TSharedRef<TOptional<TPair<FTandemoraError, TArray<FTandemoraUserId>>>> Failed = MakeShared<TOptional<TPair<FTandemoraError, TArray<FTandemoraUserId>>>>();
	Players.Run(0, [&]
	{
		Players.Backend(0)->ResolveProductUserIds(Two, [Failed](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Out) { *Failed = TPair<FTandemoraError, TArray<FTandemoraUserId>>(Error, Out); });
		// The first batch is on its way; the next query is the second batch.
		FSimulation::Get()->GetFaults().ForceResult(TEXT("EOS_Connect_QueryExternalAccountMappings"), EOS_UnexpectedError, 1);
	});
	Players.RunUntil([Failed] { return Failed->IsSet(); });
	ASSERT_TRUE(Failed->IsSet());
	EXPECT_EQ(Failed->GetValue().Key.Result, ETandemoraResult::Failed);
	EXPECT_TRUE(Failed->GetValue().Key.Message.StartsWith(TEXT("QueryExternalAccountMappings: ")));
	// The list is complete even with an error: the linked player at 0 was found by the first
	// batch, and 128 stays empty. Callers must not take an error to mean that nothing was
	// resolved.
	ASSERT_EQ(Failed->GetValue().Value.Num(), 129);
	EXPECT_EQ(Failed->GetValue().Value[0].ProductUserId, Players.Puid(1));
	EXPECT_TRUE(Failed->GetValue().Value[128].ProductUserId.IsEmpty());
}

TEST(TandemoraEOSSocial, FriendsAndPresenceBetweenTwoEpicPlayers)
{
	// Both log in through the core, whose Epic login opens the account portal.
	FEOSTestPlayers Players(2, EOSSetup(FString(), TEXT("EpicAccountLogin=Always\n")));
	const FString AccountA = AddEpicAccount(TEXT("Alice"));
	const FString AccountB = AddEpicAccount(TEXT("Bob"));
	FEOSSimScriptedLogin PortalA;
	PortalA.AccountId = AccountA;
	// Scripted right before the player's own login, so that player 0 gets Alice and player 1,
	// further down, gets Bob.
	FEOSSimService::Get().ScriptAccountPortal(PortalA);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	FEOSSimScriptedLogin PortalB;
	PortalB.AccountId = AccountB;
	FEOSSimService::Get().ScriptAccountPortal(PortalB);
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	// Bound before the request is sent, since the log holds just what is raised after it starts
	// listening.
	UTandemoraEOSTestFriendLog* RequestsOfB = Players.Run(1, [&] { return UTandemoraEOSTestFriendLog::Bind(*Players.Core(1)); });
	FTandemoraUserId B;
	B.Platform = ETandemoraPlatform::Epic;
	B.PlatformUserId = AccountB;
	FTandemoraUserId A = B;
	A.PlatformUserId = AccountA;

	// A request reaches B; after the accept both hear of the friend with its product user id.
	ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->PerformSocialAction(B, ETandemoraSocialAction::AddFriend, MoveTemp(Done)); }).IsSuccess());
	// The completed call tells the sender that the service took the request. The other process
	// hears of it by a notification, which needs time to pass.
	Players.RunFor(1.0);
	ASSERT_EQ(RequestsOfB->Requests.Num(), 1);
	EXPECT_EQ(RequestsOfB->Requests[0].UserId.PlatformUserId, AccountA);
	EXPECT_EQ(RequestsOfB->Requests[0].Relationship, ETandemoraFriendRelationship::RequestReceived);
	// The sender sees the request it sent among its own open requests as well.
	EXPECT_EQ(QueryFriends(Players, 0, true).Value.Num(), 1);
	ASSERT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->PerformSocialAction(A, ETandemoraSocialAction::AcceptFriendRequest, MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(2.0);
	for (int32 Index : { 0, 1 })
	{
		// Each player must be told the other's product user id, which means that the Epic account
		// had been looked up by the time the event was raised.
		const FString Expected = Index == 0 ? Players.Puid(1) : Players.Puid(0);
		EXPECT_GE(Players.Events(Index).Count(*FString::Printf(TEXT("FriendUpdated %s"), *Expected)), 1) << Index;
	}

	// A friend on the same product is in this game; one's own presence raises nothing.
	Players.Events(0).Clear();
	Players.Events(1).Clear();
	ASSERT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->SetPresence(TEXT("In the menu"), MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	EXPECT_GE(Players.Events(0).Count(TEXT("FriendUpdated")), 1);
	EXPECT_EQ(Players.Events(1).Count(TEXT("FriendUpdated")), 0);
	const TPair<FTandemoraError, TArray<FTandemoraFriend>> Friends = QueryFriends(Players, 0, false);
	ASSERT_TRUE(Friends.Key.IsSuccess()) << *Friends.Key.Message;
	ASSERT_EQ(Friends.Value.Num(), 1);
	EXPECT_EQ(Friends.Value[0].UserId.ProductUserId, Players.Puid(1));
	EXPECT_EQ(Friends.Value[0].DisplayName, TEXT("Bob"));
	EXPECT_EQ(Friends.Value[0].Presence, ETandemoraPresenceState::InGame);
	EXPECT_TRUE(Friends.Value[0].bInThisGame);
	EXPECT_EQ(Friends.Value[0].PresenceText, TEXT("In the menu"));

	// Gone offline, the friend is not in this game, though its presence still names the product.
	SetOwnPresenceStatus(Players, 1, EOS_PS_Offline);
	Players.RunFor(1.0);
	const TPair<FTandemoraError, TArray<FTandemoraFriend>> Offline = QueryFriends(Players, 0, false);
	ASSERT_EQ(Offline.Value.Num(), 1);
	EXPECT_EQ(Offline.Value[0].Presence, ETandemoraPresenceState::Offline);
	EXPECT_FALSE(Offline.Value[0].bInThisGame);

	// 200 characters of several bytes each are cut to 255 bytes; the full text is kept and sent again after a presence-tied create.
	FString Long;
	// Three bytes each, so 600 in all, well over the 255 that are sent.
	for (int32 Index = 0; Index < 200; ++Index)
	{
		Long += TEXT("\xE2\x82\xAC");
	}
	ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SetPresence(Long, MoveTemp(Done)); }).IsSuccess());
	// The state keeps the text uncut, so that cutting happens anew with each send and the stored
	// text is the one the game gave.
	EXPECT_EQ(Players.State(0).LastPresenceText, Long);
	Players.RunFor(1.0);
	const TPair<FTandemoraError, TArray<FTandemoraFriend>> SeenByB = QueryFriends(Players, 1, false);
	ASSERT_EQ(SeenByB.Value.Num(), 1);
	// 255 is 85 times 3, so a plain cut at 255 bytes ends between two characters here and can
	// serve as the expected text.
	EXPECT_EQ(SeenByB.Value[0].PresenceText, Long.Left(255));
	// Taken just before the lobby is made, so the check after it counts the one call the create
	// brings with it and not the earlier ones.
	const int32 PresenceCalls = Players.CountCalls(0, TEXT("EOS_Presence_SetPresence"));
	FTandemoraError CreateError;
	FTandemoraLobbySettings Settings;
	Players.Run(0, [&] { Players.Backend(0)->CreateLobby(Settings, FTandemoraLobbyMember(), [&](const FTandemoraError& Error, const FTandemoraLobby&) { CreateError = Error; }); });
	Players.RunFor(2.0);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Presence_SetPresence")), PresenceCalls + 1);
	EXPECT_TRUE(Players.Process(0).LogContains(TEXT("Creating a lobby tied to the Epic presence")));

	// The service ends the friendship: each side hears of the removal with the product user id.
	Players.Events(0).Clear();
	FEOSSimService::Get().EndFriendship(AccountA, AccountB);
	Players.RunFor(2.0);
	EXPECT_EQ(Players.Events(0).Count(*FString::Printf(TEXT("FriendRemoved %s"), *Players.Puid(1))), 1);

}

TEST(TandemoraEOSSocial, ADeviceIdLoginHasNoEpicAccountForFriendsOrPresence)
{
	FEOSTestPlayers Players(1);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	EXPECT_EQ(QueryFriends(Players, 0, false).Key.Message, TEXT("Friends and presence on EOS need a login with an Epic account"));
	EXPECT_EQ(QueryFriends(Players, 0, true).Key.Result, ETandemoraResult::NotSupported);
	EXPECT_EQ(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SetPresence(TEXT("x"), MoveTemp(Done)); }).Result, ETandemoraResult::NotSupported);
	FTandemoraUserId Someone;
	Someone.Platform = ETandemoraPlatform::Epic;
	Someone.PlatformUserId = TEXT("0123456789abcdef0123456789abcdef");
	EXPECT_EQ(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->PerformSocialAction(Someone, ETandemoraSocialAction::Block, MoveTemp(Done)); }).Result, ETandemoraResult::NotSupported);
	// The two block questions answer at once and have no way to report an error, so without an
	// Epic account they answer as if nobody were blocked.
	EXPECT_TRUE(Players.Run(0, [&] { return Players.Backend(0)->GetBlockedUsers(); }).IsEmpty());
	EXPECT_FALSE(Players.Run(0, [&] { return Players.Backend(0)->IsUserBlocked(Someone); }));
	// The refusals come from the backend itself, before any friends query reaches the SDK.
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Friends_QueryFriends")), 0);
}

TEST(TandemoraEOSSocial, Moderation)
{
	FEOSTestPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	FTandemoraUserId Other;
	Other.ProductUserId = Players.Puid(1);

	// Sanctions: a permanent one expires at the largest date; a huge placement time saturates.
	FEOSSimSanction Permanent;
	Permanent.Action = TEXT("RESTRICT_MATCHMAKING");
	Permanent.ReferenceId = TEXT("ref-1");
	Permanent.TimePlaced = 1700000000;
	// Zero stands for no expiry, and the backend turns it into bPermanent together with the
	// largest date, so that a plain comparison of dates still treats the sanction as running.
	Permanent.TimeExpires = 0;
	FEOSSimSanction Huge;
	Huge.Action = TEXT("BAN");
	// FDateTime counts in steps of 100 nanoseconds, so turning this many seconds into ticks would
	// overflow 64 bits. The date has to be held at the maximum instead of wrapping round into the
	// past.
	Huge.TimePlaced = MAX_int64 / 2;
	Huge.TimeExpires = MAX_int64;
	FEOSSimService::Get().SetSanctions(Players.Puid(1), { Permanent, Huge });
	TSharedRef<TOptional<TPair<FTandemoraError, TArray<FTandemoraSanction>>>> Sanctions = MakeShared<TOptional<TPair<FTandemoraError, TArray<FTandemoraSanction>>>>();
	Players.Run(0, [&] { Players.Backend(0)->QuerySanctions(Other, [Sanctions](const FTandemoraError& Error, const TArray<FTandemoraSanction>& Out) { *Sanctions = TPair<FTandemoraError, TArray<FTandemoraSanction>>(Error, Out); }); });
	Players.RunUntil([Sanctions] { return Sanctions->IsSet(); });
	ASSERT_TRUE(Sanctions->IsSet());
	ASSERT_TRUE(Sanctions->GetValue().Key.IsSuccess()) << *Sanctions->GetValue().Key.Message;
	const TArray<FTandemoraSanction>& List = Sanctions->GetValue().Value;
	ASSERT_EQ(List.Num(), 2);
	EXPECT_TRUE(List[0].bPermanent);
	EXPECT_EQ(List[0].TimeExpires, FDateTime::MaxValue());
	EXPECT_EQ(List[0].TimePlaced, FDateTime::FromUnixTimestamp(1700000000));
	EXPECT_EQ(List[0].Action, TEXT("RESTRICT_MATCHMAKING"));
	EXPECT_EQ(List[1].TimePlaced, FDateTime::MaxValue());
	EXPECT_EQ(List[1].TimeExpires, FDateTime::MaxValue());
	// Both sanctions end at the largest date, yet this one has a set expiry. Code that needs to
	// know whether a sanction is permanent has to read the flag, not compare the date.
	EXPECT_FALSE(List[1].bPermanent);

	// Reports: trimmed, cut to 512 bytes of whole characters, Other sent as 7.
	FString Message = TEXT("   ");
	for (int32 Index = 0; Index < 300; ++Index)
	{
		// Two bytes each, 600 in all, so the cut to 512 keeps 256 characters.
		Message += TEXT("\xC3\xA9");
	}
	Message += TEXT("  ");
	ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->ReportPlayer(Other, ETandemoraReportCategory::Other, Message, MoveTemp(Done)); }).IsSuccess());
	const TArray<FEOSSimReport>& Reports = FEOSSimService::Get().GetReports();
	ASSERT_EQ(Reports.Num(), 1);
	EXPECT_EQ(Reports[0].Category, 7);
	// The spaces go before the cut. Cutting first would spend 3 of the 512 bytes on leading spaces
	// and lose characters at the end. As the characters are two bytes wide, 512 falls between two
	// of them.
	EXPECT_EQ(Reports[0].Message, Message.TrimStartAndEnd().Left(512));
	EXPECT_EQ(Reports[0].ReportedUserId, Players.Puid(1));
	// A player known by a platform account alone cannot be reported: the call is refused instead
	// of looking the product user id up first.
	FTandemoraUserId NoId;
	NoId.Platform = ETandemoraPlatform::Steam;
	NoId.PlatformUserId = TEXT("1");
	EXPECT_EQ(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->ReportPlayer(NoId, ETandemoraReportCategory::Cheating, TEXT("x"), MoveTemp(Done)); }).Message,
		TEXT("The player has no Product User Id"));

	// Achievements: an empty id fails without a call; a known one unlocks.
	const FTandemoraError Empty = Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->UnlockAchievement(FString(), MoveTemp(Done)); });
	EXPECT_EQ(Empty.Result, ETandemoraResult::InvalidParameters);
	EXPECT_EQ(Empty.Message, TEXT("Empty achievement id"));
	// Checked before the successful unlock below, which would add a call of its own to the count.
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Achievements_UnlockAchievements")), 0);
	ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->UnlockAchievement(TEXT("first_win"), MoveTemp(Done)); }).IsSuccess());
	EXPECT_EQ(FEOSSimService::Get().GetUnlockedAchievements(Players.Puid(0)), TArray<FString>({ TEXT("first_win") }));
	EXPECT_TRUE(Players.Process(0).LogContains(TEXT("Unlocked the EOS achievement first_win")));
}

TEST(TandemoraEOSSocial, ARetriedCallbackCompletesOnce)
{
	FEOSTestPlayers Players(1);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	// This result announces that the SDK will try again and call back once more, so it must not
	// complete the operation. Forced once, it is followed by the real answer.
	Players.Run(0, [] { FSimulation::Get()->GetFaults().ForceResult(TEXT("EOS_Achievements_UnlockAchievements"), EOS_OperationWillRetry, 1); });
	int32 Completions = 0;
	FTandemoraError Last;
	Players.Run(0, [&] { Players.Backend(0)->UnlockAchievement(TEXT("first_win"), [&](const FTandemoraError& Error) { ++Completions; Last = Error; }); });
	// Runs for a fixed time instead of stopping at the first completion, so that a second one
	// would be seen.
	Players.RunFor(2.0);
	EXPECT_EQ(Completions, 1);
	// Together with the count of 1 this shows that the completion came from the final answer and
	// not from the retry notice.
	EXPECT_TRUE(Last.IsSuccess()) << *Last.Message;
}
