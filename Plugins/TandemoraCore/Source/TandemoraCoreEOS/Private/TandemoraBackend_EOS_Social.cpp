// Epic friends and friend requests, social actions, blocked users and presence, and the friend and
// presence notifications; all on the Epic account of an Auth login.
#include "TandemoraBackend_EOS.h"

#include "TandemoraEOSCallback.h"
#include "TandemoraEOSPrivate.h"
#include "TandemoraEOSSocial.h"
#include "TandemoraSubsystem.h"
#include <string>

using namespace TandemoraEOS;

namespace
{
	constexpr int32 MaxRichText = 255;

	// These two ask the platform for its interface on each call and keep no copy. They do not test
	// PlatformHandle, so callers must know it is set.
	EOS_HFriends FriendsOf(const FTandemoraEOSState& State) { return EOS_Platform_GetFriendsInterface(State.PlatformHandle); }
	EOS_HPresence PresenceOf(const FTandemoraEOSState& State) { return EOS_Platform_GetPresenceInterface(State.PlatformHandle); }

	EOS_EFriendsStatus GetFriendStatus(const FTandemoraEOSState& State, EOS_EpicAccountId Account)
	{
		// EOS_Friends_GetFriendAtIndex can return a null account; it counts as no friend and the
		// loop in QueryEpicFriends skips it.
		if (!Account)
		{
			return EOS_FS_NotFriends;
		}
		EOS_Friends_GetStatusOptions Options = {};
		Options.ApiVersion = 1;
		Options.LocalUserId = State.LocalEpicAccountId;
		Options.TargetUserId = Account;
		// Answers from the friends data the SDK already holds and sends no request, so it is
		// meaningful once the friends have been queried.
		return EOS_Friends_GetStatus(FriendsOf(State), &Options);
	}

	/** The account's presence as the SDK holds it; false when there is none. */
	bool ReadEpicPresence(const FTandemoraEOSState& State, EOS_EpicAccountId Account, ETandemoraPresenceState& OutPresence, FString& OutText, FString& OutProductId)
	{
		EOS_Presence_CopyPresenceOptions Options = {};
		Options.ApiVersion = 3;
		Options.LocalUserId = State.LocalEpicAccountId;
		Options.TargetUserId = Account;
		EOS_Presence_Info* Info = nullptr;
		// On failure the three out values stay as the caller set them. GetLocalProductId relies on
		// this, since its product id is then still empty.
		if (EOS_Presence_CopyPresence(PresenceOf(State), &Options, &Info) != EOS_EResult::EOS_Success || !Info)
		{
			if (Info)
			{
				EOS_Presence_Info_Release(Info);
			}
			return false;
		}
		switch (Info->Status)
		{
		case EOS_PS_Offline:
			OutPresence = ETandemoraPresenceState::Offline;
			break;
		case EOS_PS_Away:
		case EOS_PS_ExtendedAway:
			OutPresence = ETandemoraPresenceState::Away;
			break;
		// The remaining statuses, such as do not disturb, count as online: the player is there.
		default:
			OutPresence = ETandemoraPresenceState::Online;
			break;
		}
		// A player may have set no text; OutText then keeps the caller's value.
		if (Info->RichText)
		{
			OutText = FromUtf8(Info->RichText);
		}
		OutProductId = FromUtf8(Info->ProductId);
		// The texts belong to Info, so they are converted to FString before the release. Each path
		// that received an Info releases it once.
		EOS_Presence_Info_Release(Info);
		return true;
	}

	/** The product the local player's own presence names, else the configured one. */
	FString GetLocalProductId(const FTandemoraEOSState& State)
	{
		ETandemoraPresenceState Presence;
		FString Text;
		FString ProductId;
		// The result can be ignored because a failed read leaves ProductId empty, which selects
		// the configured id below. Presence and Text are not used.
		ReadEpicPresence(State, State.LocalEpicAccountId, Presence, Text, ProductId);
		return ProductId.IsEmpty() ? Settings().ProductId : ProductId;
	}

	// Builds the friend from what the SDK holds at this moment and starts no query. The callers
	// therefore wait for a countdown of user info and presence queries first.
	FTandemoraFriend MakeEpicFriend(const FTandemoraEOSState& State, EOS_EpicAccountId Account, const FString& LocalProductId)
	{
		FTandemoraFriend Friend;
		Friend.UserId.Platform = ETandemoraPlatform::Epic;
		Friend.UserId.PlatformUserId = UTandemoraBackend_EOS::EpicAccountIdToString(Account);
		Friend.DisplayName = UTandemoraBackend_EOS::CopyUserDisplayName(State, Account);
		// A default that callers replace where they know better: FinishEpicFriendsQuery from its
		// stored relationships, FinishFriendRefresh for a request.
		Friend.Relationship = ETandemoraFriendRelationship::Friend;
		FString ProductId;
		ReadEpicPresence(State, Account, Friend.Presence, Friend.PresenceText, ProductId);
		// A friend who is online or away and whose presence names our product becomes InGame. An
		// offline friend stays Offline even if the last known product matches, and an unreadable
		// presence leaves the product id empty, so nothing matches.
		if (Friend.Presence != ETandemoraPresenceState::Offline && !ProductId.IsEmpty() && SameText(ProductId, LocalProductId))
		{
			Friend.bInThisGame = true;
			Friend.Presence = ETandemoraPresenceState::InGame;
		}
		return Friend;
	}

	/** Queries the account's presence for the countdown (at once when presence is not asked for). */
	void QueryFriendPresence(const TSharedRef<FEOSFriendsCountdown>& Countdown, EOS_EpicAccountId Account)
	{
		// Each call must use up one step of the countdown, also when there is nothing to ask;
		// without it Pending would not reach zero and the final step would not run.
		if (!Settings().bRequestPresenceScope || !Countdown->State->PlatformHandle)
		{
			CompleteCountdownStep(Countdown);
			return;
		}
		EOS_Presence_QueryPresenceOptions Options = {};
		Options.ApiVersion = 1;
		Options.LocalUserId = Countdown->State->LocalEpicAccountId;
		Options.TargetUserId = Account;
		// The query's result is ignored on purpose: a failed one still counts as a step, and
		// MakeEpicFriend then uses whatever presence the SDK holds. The captured reference keeps
		// the countdown alive until the answer comes.
		CallEOS(EOS_Presence_QueryPresence, PresenceOf(*Countdown->State), Options,
			[Countdown](const EOS_Presence_QueryPresenceCallbackInfo&) { CompleteCountdownStep(Countdown); });
	}
}

void CompleteCountdownStep(const TSharedRef<FEOSFriendsCountdown>& Countdown)
{
	--Countdown->Pending;
	// Tests for exactly zero, so Pending must hold the full number of steps before the first one
	// completes.
	if (Countdown->Pending == 0 && Countdown->FinalStep)
	{
		// The final step is moved to a local before it runs, so it runs at most once and stays
		// intact even if the countdown lets go of it meanwhile.
		TFunction<void()> FinalStep = MoveTemp(Countdown->FinalStep);
		Countdown->FinalStep = nullptr;
		FinalStep();
	}
}

// Fetches the user info that CopyUserDisplayName reads later. Like QueryFriendPresence it takes
// one step whether it succeeds, fails or cannot start, so a failed lookup costs the name and not
// the whole list.
void UTandemoraBackend_EOS::QueryUserInfo(const TSharedRef<FEOSFriendsCountdown>& Countdown, EOS_EpicAccountId AccountId)
{
	if (!Countdown->State->PlatformHandle)
	{
		CompleteCountdownStep(Countdown);
		return;
	}
	EOS_UserInfo_QueryUserInfoOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = Countdown->State->LocalEpicAccountId;
	Options.TargetUserId = AccountId;
	CallEOS(EOS_UserInfo_QueryUserInfo, EOS_Platform_GetUserInfoInterface(Countdown->State->PlatformHandle), Options,
		[Countdown](const EOS_UserInfo_QueryUserInfoCallbackInfo&) { CompleteCountdownStep(Countdown); });
}

// ---------------------------------------------------------------------------------------------
// Friends and friend requests
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::QueryFriends(FTandemoraFriendsCallback Completion)
{
	QueryEpicFriends(false, MoveTemp(Completion));
}

void UTandemoraBackend_EOS::QueryFriendRequests(FTandemoraFriendsCallback Completion)
{
	QueryEpicFriends(true, MoveTemp(Completion));
}

void UTandemoraBackend_EOS::QueryEpicFriends(bool bRequests, FTandemoraFriendsCallback Completion)
{
	if (!State || !State->HasEpicAccount())
	{
		Completion(NeedsEpicAccountError(), TArray<FTandemoraFriend>());
		return;
	}
	// Without the friends scope in the login the query has no permission, so the caller is told
	// which setting to switch on.
	if (!Settings().bRequestFriendsScope)
	{
		Completion(MakeNotSupportedError(TEXT("Epic friends, enable Request Friends Scope in the EOS settings")), TArray<FTandemoraFriend>());
		return;
	}
	EOS_Friends_QueryFriendsOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalEpicAccountId;
	FWeakBackend WeakThis(this);
	// The callback may come after the backend is gone or logged out. The state is held strongly so
	// that it can be read, the backend weakly so that the query does not keep it alive.
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	CallEOS(EOS_Friends_QueryFriends, FriendsOf(*State), Options, [WeakThis, InState, bRequests, Completion = MoveTemp(Completion)](const EOS_Friends_QueryFriendsCallbackInfo& Info) mutable
	{
		if (Info.ResultCode != EOS_EResult::EOS_Success || !InState->HasEpicAccount())
		{
			// The account can be lost while the query runs. A successful result is then reported
			// as EOS_InvalidUser, because passing on EOS_Success would look like an empty but
			// valid list.
			Completion(EOSResultError(Info.ResultCode != EOS_EResult::EOS_Success ? Info.ResultCode : EOS_InvalidUser, TEXT("QueryFriends")), TArray<FTandemoraFriend>());
			return;
		}
		TSharedRef<FEOSFriendsCountdown> Countdown = MakeShared<FEOSFriendsCountdown>(InState);
		EOS_Friends_GetFriendsCountOptions CountOptions = {};
		CountOptions.ApiVersion = 1;
		CountOptions.LocalUserId = InState->LocalEpicAccountId;
		const int32 Count = EOS_Friends_GetFriendsCount(FriendsOf(*InState), &CountOptions);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			EOS_Friends_GetFriendAtIndexOptions AtOptions = {};
			AtOptions.ApiVersion = 1;
			AtOptions.LocalUserId = InState->LocalEpicAccountId;
			AtOptions.Index = Index;
			EOS_EpicAccountId Account = EOS_Friends_GetFriendAtIndex(FriendsOf(*InState), &AtOptions);
			const EOS_EFriendsStatus Status = GetFriendStatus(*InState, Account);
			// The SDK's list mixes friends with pending invitations in both directions. A request
			// query keeps the pending ones, a friends query the accepted ones, so no account
			// appears in both answers.
			const bool bKeep = bRequests ? (Status == EOS_FS_InviteSent || Status == EOS_FS_InviteReceived) : Status == EOS_FS_Friends;
			if (!bKeep)
			{
				continue;
			}
			// EpicAccountIds and Relationships run in parallel: FinishEpicFriendsQuery reads both
			// by one index, so they must be filled together.
			Countdown->EpicAccountIds.Add(Account);
			Countdown->Relationships.Add(Status == EOS_FS_InviteReceived ? ETandemoraFriendRelationship::RequestReceived
				: Status == EOS_FS_InviteSent ? ETandemoraFriendRelationship::RequestSent : ETandemoraFriendRelationship::Friend);
		}
		// The final step runs from a step that holds the countdown, so a weak reference keeps no cycle.
		TWeakPtr<FEOSFriendsCountdown> WeakCountdown = Countdown;
		Countdown->FinalStep = [WeakThis, WeakCountdown, Completion = MoveTemp(Completion)]() mutable
		{
			UTandemoraBackend_EOS* Backend = WeakThis.Get();
			TSharedPtr<FEOSFriendsCountdown> Pinned = WeakCountdown.Pin();
			if (!Backend || !Pinned)
			{
				// The caller still gets an answer when the backend has gone in the meantime, so
				// its completion is not left hanging.
				Completion(NeedsEpicAccountError(), TArray<FTandemoraFriend>());
				return;
			}
			Backend->FinishEpicFriendsQuery(Pinned.ToSharedRef(), MoveTemp(Completion));
		};
		// Two steps for each friend, user info and presence, plus one for the local player's
		// presence: 3 friends make 7, none makes 1. It is set before the first query because a
		// query may complete its step at once.
		Countdown->Pending = 2 * Countdown->EpicAccountIds.Num() + 1;
		// Copies: the last step may run the final step, which drops the countdown's own reference.
		const TArray<EOS_EpicAccountId> Accounts = Countdown->EpicAccountIds;
		// The local player's presence tells which product counts as this game, and
		// GetLocalProductId reads it in the final step. With no friends this single step finishes
		// the query.
		QueryFriendPresence(Countdown, InState->LocalEpicAccountId);
		for (EOS_EpicAccountId Account : Accounts)
		{
			QueryUserInfo(Countdown, Account);
			QueryFriendPresence(Countdown, Account);
		}
	});
}

void UTandemoraBackend_EOS::FinishEpicFriendsQuery(const TSharedRef<FEOSFriendsCountdown>& Countdown, FTandemoraFriendsCallback Completion)
{
	const FTandemoraEOSState& InState = *Countdown->State;
	// The player may have logged out while the countdown ran, so the account is checked again
	// before the SDK's data is read for it.
	if (!InState.HasEpicAccount())
	{
		Completion(NeedsEpicAccountError(), TArray<FTandemoraFriend>());
		return;
	}
	// Read once before the loop, since it is the same for each friend.
	const FString LocalProductId = GetLocalProductId(InState);
	TArray<FTandemoraFriend> Friends;
	TArray<FTandemoraUserId> Ids;
	for (int32 Index = 0; Index < Countdown->EpicAccountIds.Num(); ++Index)
	{
		FTandemoraFriend& Friend = Friends.Add_GetRef(MakeEpicFriend(InState, Countdown->EpicAccountIds[Index], LocalProductId));
		// Replaces the Friend default, so a pending request keeps its direction.
		Friend.Relationship = Countdown->Relationships[Index];
		Ids.Add(Friend.UserId);
	}
	// With no ids to look up, the empty list is a success and is reported at once.
	if (Friends.Num() == 0)
	{
		Completion(FTandemoraError(), Friends);
		return;
	}
	// The friends are copied into the callback because this function has returned by the time the
	// lookup answers.
	ResolveProductUserIds(Ids, [Friends, Completion = MoveTemp(Completion)](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Resolved) mutable
	{
		if (!Error.IsSuccess())
		{
			UE_LOG(LogTandemora, Warning, TEXT("Could not look up the Epic friends' Product User Ids: %s"), *EscapeForLog(Error.Message));
		}
		// Resolved is matched to the friends by position, in the order of Ids. The second bound
		// covers an answer that is shorter or empty; the remaining friends keep an empty product
		// user id.
		for (int32 Index = 0; Index < Friends.Num() && Index < Resolved.Num(); ++Index)
		{
			Friends[Index].UserId.ProductUserId = Resolved[Index].ProductUserId;
		}
		// A failed lookup is logged but not passed on: the friends are known and usable by their
		// Epic ids.
		Completion(FTandemoraError(), Friends);
	});
}

// ---------------------------------------------------------------------------------------------
// Friend notifications
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::OnPresenceChanged(const FString& EpicAccountId)
{
	// The presence has just changed on the SDK's side, so it is not queried again. At most the
	// display name is fetched.
	OnFriendsUpdate(EpicAccountId, false);
}

// Leaves Pending for the caller to set before any step is completed. The state must exist, which
// both callers check first.
TSharedRef<FEOSFriendsCountdown> UTandemoraBackend_EOS::MakeFriendRefreshCountdown(EOS_EpicAccountId Account, bool bRequest)
{
	TSharedRef<FEOSFriendsCountdown> Countdown = MakeShared<FEOSFriendsCountdown>(State.ToSharedRef());
	FWeakBackend WeakThis(this);
	// The final step runs from a step that holds the countdown, so a weak reference keeps no cycle.
	TWeakPtr<FEOSFriendsCountdown> WeakCountdown = Countdown;
	Countdown->FinalStep = [WeakThis, WeakCountdown, Account, bRequest]()
	{
		TSharedPtr<FEOSFriendsCountdown> Pinned = WeakCountdown.Pin();
		// When the countdown or its backend is gone the refresh ends silently. It came from a
		// notification, so no caller is waiting for an answer.
		if (UTandemoraBackend_EOS* Backend = Pinned ? ResolveBackend(WeakThis, Pinned->State) : nullptr)
		{
			Backend->FinishFriendRefresh(Pinned.ToSharedRef(), Account, bRequest);
		}
	};
	return Countdown;
}

void UTandemoraBackend_EOS::OnFriendsUpdate(const FString& EpicAccountId, bool bQueryPresence)
{
	// The local player gets presence notifications too, but is not a friend of their own, so that
	// id is dropped here.
	if (!GetOwner() || !State || !State->HasEpicAccount() || SameText(EpicAccountId, EpicAccountIdToString(State->LocalEpicAccountId)))
	{
		return;
	}
	EOS_EpicAccountId Account = EpicAccountIdFromString(EpicAccountId);
	// Pending invitations are left to OnEpicFriendRequest; an update is announced for accepted
	// friends alone.
	if (!IsValidId(Account) || GetFriendStatus(*State, Account) != EOS_FS_Friends)
	{
		return;
	}
	TSharedRef<FEOSFriendsCountdown> Countdown = MakeFriendRefreshCountdown(Account, false);
	const bool bNeedsName = CopyUserDisplayName(*State, Account).IsEmpty();
	// One step for this function's own closing call and one for each query that will start: 3 when
	// both name and presence are needed, 1 when neither is.
	Countdown->Pending = 1 + (bQueryPresence ? 1 : 0) + (bNeedsName ? 1 : 0);
	if (bNeedsName)
	{
		QueryUserInfo(Countdown, Account);
	}
	if (bQueryPresence)
	{
		QueryFriendPresence(Countdown, Account);
	}
	// The closing step. It keeps the countdown above zero until each query has been started, and
	// with no query it runs the final step right here.
	CompleteCountdownStep(Countdown);
}

void UTandemoraBackend_EOS::OnEpicFriendRequest(const FString& EpicAccountId)
{
	if (!GetOwner() || !State || !State->HasEpicAccount())
	{
		return;
	}
	EOS_EpicAccountId Account = EpicAccountIdFromString(EpicAccountId);
	if (!IsValidId(Account))
	{
		return;
	}
	TSharedRef<FEOSFriendsCountdown> Countdown = MakeFriendRefreshCountdown(Account, true);
	// One step for the user info and one for the closing call below. The presence is not queried;
	// the sender appears with whatever the SDK holds.
	Countdown->Pending = 2;
	QueryUserInfo(Countdown, Account);
	CompleteCountdownStep(Countdown);
}

void UTandemoraBackend_EOS::FinishFriendRefresh(const TSharedRef<FEOSFriendsCountdown>& Countdown, EOS_EpicAccountId AccountId, bool bRequest)
{
	const FTandemoraEOSState& InState = *Countdown->State;
	UTandemoraSubsystem* Subsystem = GetOwner();
	// A request is handed to the subsystem straight away and so needs it now. An update looks its
	// owner up again after the lookup, so it is not required here.
	if (!InState.HasEpicAccount() || (bRequest && !Subsystem))
	{
		return;
	}
	FTandemoraFriend Friend = MakeEpicFriend(InState, AccountId, GetLocalProductId(InState));
	if (bRequest)
	{
		// A request needs no product user id: the player is not a friend yet.
		Friend.Relationship = ETandemoraFriendRelationship::RequestReceived;
		Subsystem->HandleFriendRequestReceived(this, Friend);
		return;
	}
	FWeakBackend WeakThis(this);
	ResolveProductUserIds({ Friend.UserId }, [WeakThis, Friend](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Resolved) mutable
	{
		// The lookup may outlast the backend or its owner, so both are found again here and the
		// update is dropped when either is gone.
		UTandemoraBackend_EOS* Backend = WeakThis.Get();
		UTandemoraSubsystem* Owner = Backend ? Backend->GetOwner() : nullptr;
		if (!Owner)
		{
			return;
		}
		// If the lookup fails, the update still goes out, with an empty product user id.
		if (Error.IsSuccess() && Resolved.Num() > 0)
		{
			Friend.UserId.ProductUserId = Resolved[0].ProductUserId;
		}
		Owner->HandleFriendUpdated(Backend, Friend);
	});
}

void UTandemoraBackend_EOS::OnEpicFriendRemoved(const FString& EpicAccountId)
{
	FTandemoraUserId Removed;
	Removed.Platform = ETandemoraPlatform::Epic;
	Removed.PlatformUserId = EpicAccountId;
	FWeakBackend WeakThis(this);
	// The friend is gone from the list, so nothing is read from the friends data; the id in the
	// notification is enough to start with.
	ResolveProductUserIds({ Removed }, [WeakThis, Removed](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Resolved)
	{
		UTandemoraBackend_EOS* Backend = WeakThis.Get();
		UTandemoraSubsystem* Owner = Backend ? Backend->GetOwner() : nullptr;
		if (!Owner)
		{
			return;
		}
		// The removal is reported even when the lookup fails, then with the Epic id alone, so a
		// listener should be able to match on PlatformUserId.
		Owner->HandleFriendRemoved(Backend, Error.IsSuccess() && Resolved.Num() > 0 ? Resolved[0] : Removed);
	});
}

// ---------------------------------------------------------------------------------------------
// Social actions and blocked users
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::PerformSocialAction(const FTandemoraUserId& User, ETandemoraSocialAction Action, FTandemoraErrorCallback Completion)
{
	if (!State || !State->HasEpicAccount())
	{
		Completion(NeedsEpicAccountError());
		return;
	}
	// Social actions work on Epic accounts, so a user known only by a product user id is turned
	// away below.
	EOS_EpicAccountId Target = EpicAccountIdFromString(User.PlatformUserId);
	if (!IsValidId(Target))
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("The player has no Epic account id")));
		return;
	}
	const EOS_EpicAccountId Local = State->LocalEpicAccountId;
	switch (Action)
	{
	case ETandemoraSocialAction::AddFriend:
		// The options type is named explicitly for each action because it cannot be told from the
		// SDK function's name alone. The completion is moved into the call, so each branch returns
		// straight after it.
		CallOnTarget<EOS_Friends_SendInviteOptions>(EOS_Friends_SendInvite, FriendsOf(*State), Local, Target, TEXT("Friends SendInvite"), MoveTemp(Completion));
		return;
	case ETandemoraSocialAction::AcceptFriendRequest:
		CallOnTarget<EOS_Friends_AcceptInviteOptions>(EOS_Friends_AcceptInvite, FriendsOf(*State), Local, Target, TEXT("Friends AcceptInvite"), MoveTemp(Completion));
		return;
	case ETandemoraSocialAction::RejectFriendRequest:
		CallOnTarget<EOS_Friends_RejectInviteOptions>(EOS_Friends_RejectInvite, FriendsOf(*State), Local, Target, TEXT("Friends RejectInvite"), MoveTemp(Completion));
		return;
	case ETandemoraSocialAction::Block:
		// The overlay's block page; the player confirms there. A platform may offer no overlay.
		if (!EOS_Platform_GetUIInterface(State->PlatformHandle))
		{
			Completion(MakeNotSupportedError(TEXT("Epic has no overlay page for this action")));
			return;
		}
		CallOnTarget<EOS_UI_ShowBlockPlayerOptions>(EOS_UI_ShowBlockPlayer, EOS_Platform_GetUIInterface(State->PlatformHandle), Local, Target, TEXT("ShowBlockPlayer"), MoveTemp(Completion));
		return;
	// Actions not listed above are answered as not supported, so a new value of the enum still
	// gets a completion.
	default:
		Completion(MakeNotSupportedError(TEXT("Epic has no overlay page for this action")));
		return;
	}
}

TArray<FTandemoraUserId> UTandemoraBackend_EOS::GetBlockedUsers() const
{
	// An empty result means either that nobody is blocked or that no Epic account is logged in;
	// callers cannot tell the two apart.
	TArray<FTandemoraUserId> Blocked;
	if (!State || !State->HasEpicAccount())
	{
		return Blocked;
	}
	EOS_HFriends Friends = FriendsOf(*State);
	EOS_Friends_GetBlockedUsersCountOptions CountOptions = {};
	CountOptions.ApiVersion = 1;
	CountOptions.LocalUserId = State->LocalEpicAccountId;
	const int32 Count = EOS_Friends_GetBlockedUsersCount(Friends, &CountOptions);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		EOS_Friends_GetBlockedUserAtIndexOptions AtOptions = {};
		AtOptions.ApiVersion = 1;
		AtOptions.LocalUserId = State->LocalEpicAccountId;
		AtOptions.Index = Index;
		const FString Text = EpicAccountIdToString(EOS_Friends_GetBlockedUserAtIndex(Friends, &AtOptions));
		// An account that gives no text is left out, because an entry with an empty id would name
		// nobody.
		if (!Text.IsEmpty())
		{
			FTandemoraUserId& User = Blocked.AddDefaulted_GetRef();
			User.Platform = ETandemoraPlatform::Epic;
			User.PlatformUserId = Text;
		}
	}
	return Blocked;
}

bool UTandemoraBackend_EOS::IsUserBlocked(const FTandemoraUserId& User) const
{
	// The comparison is by Epic id alone, so a user who has just a product user id is reported as
	// not blocked.
	if (User.PlatformUserId.IsEmpty())
	{
		return false;
	}
	// The list is built anew on each call, so a caller with many users to test does better to
	// fetch GetBlockedUsers once.
	for (const FTandemoraUserId& Blocked : GetBlockedUsers())
	{
		if (SameText(Blocked.PlatformUserId, User.PlatformUserId))
		{
			return true;
		}
	}
	return false;
}

// ---------------------------------------------------------------------------------------------
// Presence
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::SetPresence(const FString& Status, FTandemoraErrorCallback Completion)
{
	if (!State || !State->HasEpicAccount())
	{
		Completion(NeedsEpicAccountError());
		return;
	}
	if (!Settings().bRequestPresenceScope)
	{
		Completion(MakeNotSupportedError(TEXT("Epic presence, enable Request Presence Scope in the EOS settings")));
		return;
	}
	// Stored in full before the SDK is called, so the text is remembered even when the steps below
	// fail.
	State->LastPresenceText = Status;
	EOS_HPresence Presence = PresenceOf(*State);
	EOS_Presence_CreatePresenceModificationOptions CreateOptions = {};
	CreateOptions.ApiVersion = 1;
	CreateOptions.LocalUserId = State->LocalEpicAccountId;
	EOS_HPresenceModification Modification = nullptr;
	const EOS_EResult CreateResult = EOS_Presence_CreatePresenceModification(Presence, &CreateOptions, &Modification);
	if (CreateResult != EOS_EResult::EOS_Success || !Modification)
	{
		// A success without a handle is turned into EOS_UnexpectedError, so the caller does not
		// take it for a presence that was set.
		Completion(EOSResultError(CreateResult != EOS_EResult::EOS_Success ? CreateResult : EOS_UnexpectedError, TEXT("CreatePresenceModification")));
		return;
	}
	EOS_PresenceModification_SetStatusOptions StatusOptions = {};
	StatusOptions.ApiVersion = 1;
	// Setting a text also marks the player as online, whatever status was set before.
	StatusOptions.Status = EOS_PS_Online;
	EOS_PresenceModification_SetStatus(Modification, &StatusOptions);
	// The same limit is passed for both of TruncateText's bounds. The string is a named local
	// because TextOptions keeps a pointer into it until SetRawRichText returns.
	const std::string RichText = TCHAR_TO_UTF8(*TruncateText(Status, MaxRichText, MaxRichText));
	EOS_PresenceModification_SetRawRichTextOptions TextOptions = {};
	TextOptions.ApiVersion = 1;
	TextOptions.RichText = RichText.c_str();
	const EOS_EResult TextResult = EOS_PresenceModification_SetRawRichText(Modification, &TextOptions);
	if (TextResult != EOS_EResult::EOS_Success)
	{
		// From its creation on, the modification belongs to this function, so this early return
		// has to release it as the normal end does.
		EOS_PresenceModification_Release(Modification);
		Completion(EOSResultError(TextResult, TEXT("SetRawRichText")));
		return;
	}
	EOS_Presence_SetPresenceOptions SetOptions = {};
	SetOptions.ApiVersion = 1;
	SetOptions.LocalUserId = State->LocalEpicAccountId;
	SetOptions.PresenceModificationHandle = Modification;
	CallEOS(EOS_Presence_SetPresence, Presence, SetOptions, [Completion = MoveTemp(Completion)](const EOS_Presence_SetPresenceCallbackInfo& Info)
	{
		Completion(EOSResultError(Info.ResultCode, TEXT("SetPresence")));
	});
	// The release need not wait for the answer: the callback captures just the completion and does
	// not touch the handle.
	EOS_PresenceModification_Release(Modification);
}
