// Friends, presence, user info and the overlay (UI).
//
// Service rules. The friend graph moves on send (InviteSent for the sender, InviteReceived for the
// target), accept (Friends) and reject (NotFriends), with a FriendsUpdate to both sides; a test
// trigger ends a friendship. The list holds every account whose status is not NotFriends. The
// blocked list is read without a query; ShowBlockPlayer blocks as scripted. Presence is stored per
// Epic account with the ProductId of the platform that set it; it is readable after a query, by the
// account itself and by its friends (anyone else: EOS_NotFound), and a change goes to the account's
// own platforms and to its friends'. Friends calls need the FriendsList scope and presence calls
// the Presence scope on the caller's Auth login (without it: EOS_MissingPermissions; no login:
// EOS_InvalidUser). User info can be read after its query.
#include "EOSServiceData.h"

namespace
{
	/** The caller's Auth login and its scope, checked at the call from the platform's own copy. */
	EOS_EResult CheckLogin(FEOSAsyncCall& Call, EOS_EpicAccountId LocalUserId, EOS_AuthScopeFlags Scope)
	{
		FEOSPlatform* Platform = Call.GetPlatform();
		// The id is tested before the login: a null or unknown id is a bad parameter, while a
		// known id without a login here is EOS_InvalidUser.
		if (!Platform || !EOSIds::IsKnown(LocalUserId)) { return EOS_InvalidParameters; }
		const FEOSPlatform::FAuthLogin* Login = Platform->FindAuthLogin(EOSIds::Text(LocalUserId));
		if (!Login) { return EOS_InvalidUser; }
		// Each requested bit must be present. A Scope of 0 passes for any login, since (Scopes &
		// 0) == 0, and that is how the user info and UI calls ask for a login without a scope.
		return (Login->Scopes & Scope) == Scope ? EOS_Success : EOS_MissingPermissions;
	}

	// Text for the call log. Calls about a single account pass null as Target, so the log line
	// keeps the same two fields.
	FString AccountFields(EOS_EpicAccountId Local, EOS_EpicAccountId Target)
	{
		return FString::Printf(TEXT("LocalUserId=%s TargetUserId=%s"), EOSIds::Text(Local).c_str(), EOSIds::Text(Target).c_str());
	}

	// Applies one status change to a platform's copy and keeps two rules: one entry per account,
	// and no entry with NotFriends. From (B, InviteSent), Friends rewrites the entry in place,
	// while NotFriends removes it and moves later friends down by one index. An update that comes
	// before a query starts a list holding just that friend.
	void CacheFriend(FEOSPlatform& Platform, const std::string& Local, const std::string& Other, EOS_EFriendsStatus Status)
	{
		std::vector<std::pair<std::string, EOS_EFriendsStatus>>& List = Platform.Friends[Local];
		for (size_t Index = 0; Index < List.size(); ++Index)
		{
			if (List[Index].first != Other) { continue; }
			if (Status == EOS_FS_NotFriends) { List.erase(List.begin() + (std::ptrdiff_t)Index); }
			else { List[Index].second = Status; }
			// Leaving here matters after an erase, because Index then no longer points at the
			// entry that was tested.
			return;
		}
		// NotFriends for an account that isn't listed needs no entry, so nothing is added.
		if (Status != EOS_FS_NotFriends) { List.emplace_back(Other, Status); }
	}

	// Returns null when the local account has no cached list or the index is negative or past the
	// end. The pointer leads into the platform's vector and is good only until that list changes.
	const std::pair<std::string, EOS_EFriendsStatus>* FindFriend(const FEOSPlatform& Platform, const std::string& Local, int32 Index)
	{
		auto Found = Platform.Friends.find(Local);
		if (Found == Platform.Friends.end() || Index < 0 || Index >= (int32)Found->second.size()) { return nullptr; }
		return &Found->second[(size_t)Index];
	}

	/**
	 * A query about one account as seen from a local one (presence, user info): the caller's login and
	 * scope, the service's answer (Read), and the platform's copy moved to it with the answer (Store).
	 */
	template <typename InfoType, typename ValueType, typename OptionsType, typename CallbackType>
	void QueryAboutAccount(const char* Function, const void* Handle, EEOSHandleKind Kind, const OptionsType* Options, int32 Version, EOS_AuthScopeFlags Scope,
		void* ClientData, CallbackType Callback, TFunction<EOS_EResult(FEOSServiceData&, const std::string&, const std::string&, ValueType&)> Read,
		TFunction<void(FEOSPlatform&, const std::string&, const std::string&, const ValueType&)> Store)
	{
		FEOSAsyncCall Call(Function, Handle, Kind, Options, Version, Callback != nullptr);
		// Options can still be null while these arguments are built, hence the test. Once Begin
		// has passed, the code below reads Options freely. When Begin returns false, there is
		// nothing left to do here.
		if (!Call.Begin(EOSMakeFail<InfoType>(ClientData, Callback), Options ? AccountFields(Options->LocalUserId, Options->TargetUserId) : FString())) { return; }
		const EOS_EResult Check = CheckLogin(Call, Options->LocalUserId, Scope);
		if (Check != EOS_Success) { return Call.Refuse(Check); }
		if (!EOSIds::IsKnown(Options->TargetUserId)) { return Call.Refuse(EOS_InvalidParameters); }
		// Options belongs to the caller and need not outlive this call, so the ids are copied into
		// strings for the lambdas that run later.
		const std::string Local = EOSIds::Text(Options->LocalUserId);
		const std::string Target = EOSIds::Text(Options->TargetUserId);
		Call.Send([Local, Target, Read, Store, ClientData, Callback](FEOSServiceData& S, FEOSAsyncCall& C) {
			// Starts at its default, which is what gets stored when Read succeeds without filling
			// it, as for an account that never set a presence.
			ValueType Value{};
			const EOS_EResult Result = Read(S, Local, Target, Value);
			// Store is not reached on a failure, so a copy cached by an earlier query stays in
			// place.
			if (Result != EOS_Success) { return C.Reply(Result, nullptr); }
			C.Reply(EOS_Success, [Local, Target, Value, Store, ClientData, Callback](FEOSPlatform& Platform, EOS_EResult Answer) {
				// Stored before the answer, so the game can call the matching Copy function inside
				// its completion callback.
				Store(Platform, Local, Target, Value);
				EOSAnswer<InfoType>(ClientData, Callback, Answer, [&](InfoType& Info) {
					Info.LocalUserId = EOSEpicAccountId(Local);
					Info.TargetUserId = EOSEpicAccountId(Target);
				});
			});
		});
	}

	/** The simple friends-graph call shape: check the login, then one change at the service. */
	template <typename OptionsType, typename InfoType, typename CallbackType>
	void FriendsCall(const char* Function, EOS_HFriends Handle, const OptionsType* Options, void* ClientData, CallbackType Callback,
		TFunction<EOS_EResult(FEOSServiceData&, const std::string&, const std::string&)> Apply)
	{
		// Send, accept and reject go through here with version 1 written out, where other calls
		// pass their API constant. A caller with a different version needs a parameter for it.
		FEOSAsyncCall Call(Function, Handle, EEOSHandleKind::Friends, Options, 1, Callback != nullptr);
		if (!Call.Begin(EOSMakeFail<InfoType>(ClientData, Callback), Options ? AccountFields(Options->LocalUserId, Options->TargetUserId) : FString())) { return; }
		const EOS_EResult Check = CheckLogin(Call, Options->LocalUserId, EOS_AS_FriendsList);
		if (Check != EOS_Success) { return Call.Refuse(Check); }
		if (!EOSIds::IsKnown(Options->TargetUserId)) { return Call.Refuse(EOS_InvalidParameters); }
		const std::string Local = EOSIds::Text(Options->LocalUserId);
		const std::string Target = EOSIds::Text(Options->TargetUserId);
		Call.Send([Apply, Local, Target, ClientData, Callback](FEOSServiceData& S, FEOSAsyncCall& C) {
			// Apply both decides and changes: it either returns an error with the graph untouched
			// or makes the change and returns success. The platform's friend list isn't stored
			// with this answer; it moves with the separate delivery sent by EOSChangeFriendship.
			const EOS_EResult Result = Apply(S, Local, Target);
			C.Reply(Result, [Local, Target, ClientData, Callback](FEOSPlatform&, EOS_EResult Answer) {
				EOSAnswer<InfoType>(ClientData, Callback, Answer, [&](InfoType& Info) {
					Info.LocalUserId = EOSEpicAccountId(Local);
					Info.TargetUserId = EOSEpicAccountId(Target);
				});
			});
		});
	}
}

// Sets both directions of a relation. StatusOfBForA is how A sees B: when A invites B, A lists B
// as InviteSent and B lists A as InviteReceived. If either account is unknown, neither side
// changes, so the graph can't end up with one half of a relation.
void EOSChangeFriendship(FEOSServiceData& S, const std::string& A, const std::string& B, EOS_EFriendsStatus StatusOfBForA, EOS_EFriendsStatus StatusOfAForB)
{
	FEOSAccountState* AccountA = S.FindAccount(A);
	FEOSAccountState* AccountB = S.FindAccount(B);
	if (!AccountA || !AccountB) { return; }
	// Read before the statuses are set, because the old values decide who is told and are sent as
	// PreviousStatus.
	const EOS_EFriendsStatus PreviousForA = AccountA->GetStatus(B);
	const EOS_EFriendsStatus PreviousForB = AccountB->GetStatus(A);
	AccountA->SetStatus(B, StatusOfBForA);
	AccountB->SetStatus(A, StatusOfAForB);
	// The lambda takes the account's own view, so it is called once per side with the roles
	// swapped. Each delivery carries its statuses by value: two quick changes give two updates,
	// each with its own previous and current status.
	auto Tell = [&S](const std::string& Local, const std::string& Other, EOS_EFriendsStatus Previous, EOS_EFriendsStatus Current) {
		for (FEOSPlatform* Platform : S.PlatformsOfAccount(Local))
		{
			S.Deliver(*Platform, TEXT("EOS_Friends_AddNotifyFriendsUpdate"), [Local, Other, Previous, Current](FEOSPlatform& Target) {
				// The cache moves before the notification, so a listener that calls
				// EOS_Friends_GetStatus gets the new status.
				CacheFriend(Target, Local, Other, Current);
				EOS_Friends_OnFriendsUpdateInfo Info{};
				Info.LocalUserId = EOSEpicAccountId(Local);
				Info.TargetUserId = EOSEpicAccountId(Other);
				Info.PreviousStatus = Previous;
				Info.CurrentStatus = Current;
				EOSNotify<EOS_Friends_OnFriendsUpdateInfo, EOS_Friends_OnFriendsUpdateCallback>(Target, TEXT("FriendsUpdate"), Info);
			});
		}
	};
	// A side is told only if its own status changed. Repeating a status sends nothing, while
	// rejecting an invite changes both sides and tells both.
	if (PreviousForA != StatusOfBForA) { Tell(A, B, PreviousForA, StatusOfBForA); }
	if (PreviousForB != StatusOfAForB) { Tell(B, A, PreviousForB, StatusOfAForB); }
}

// Sends the whole blocked list to each platform of the account. It is used after a change because
// the SDK reads this list without a query. No listener is called: the delivery only replaces the
// platform's copy.
void EOSPushBlockedList(FEOSServiceData& S, const std::string& AccountId)
{
	FEOSAccountState* Account = S.FindAccount(AccountId);
	if (!Account) { return; }
	// Copied so that each delivery carries the list as it is now, whatever changes before it
	// arrives.
	const std::vector<std::string> Blocked = Account->Blocked;
	for (FEOSPlatform* Platform : S.PlatformsOfAccount(AccountId))
	{
		S.Deliver(*Platform, TEXT("Friends.BlockedList"), [AccountId, Blocked](FEOSPlatform& Target) { Target.Blocked[AccountId] = Blocked; });
	}
}

// --- Friends -------------------------------------------------------------------------------------------

EOS_DECLARE_FUNC(void) EOS_Friends_QueryFriends(EOS_HFriends Handle, const EOS_Friends_QueryFriendsOptions* Options, void* ClientData, EOS_Friends_OnQueryFriendsCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Friends_QueryFriends", Handle, EEOSHandleKind::Friends, Options, EOS_FRIENDS_QUERYFRIENDS_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Friends_QueryFriendsCallbackInfo>(ClientData, CompletionDelegate), Options ? AccountFields(Options->LocalUserId, nullptr) : FString())) { return; }
	const EOS_EResult Check = CheckLogin(Call, Options->LocalUserId, EOS_AS_FriendsList);
	if (Check != EOS_Success) { return Call.Refuse(Check); }
	const std::string Local = EOSIds::Text(Options->LocalUserId);
	Call.Send([Local, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSAccountState* Account = S.FindAccount(Local);
		if (!Account) { return C.Reply(EOS_InvalidUser, nullptr); }
		// A snapshot taken at the service; later changes reach the platform as updates of their
		// own.
		const std::vector<std::pair<std::string, EOS_EFriendsStatus>> Friends = Account->Friends;
		C.Reply(EOS_Success, [Local, Friends, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Result) {
			// Replaces the cached list as a whole, so friends missing from the snapshot disappear.
			// It is done before the answer so that count and index calls work inside the callback.
			Target.Friends[Local] = Friends;
			EOSAnswer<EOS_Friends_QueryFriendsCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_Friends_QueryFriendsCallbackInfo& Info) { Info.LocalUserId = EOSEpicAccountId(Local); });
		});
	});
}

EOS_DECLARE_FUNC(int32_t) EOS_Friends_GetFriendsCount(EOS_HFriends Handle, const EOS_Friends_GetFriendsCountOptions* Options)
{
	FEOSCallScope Scope("EOS_Friends_GetFriendsCount", Handle, EEOSHandleKind::Friends);
	if (!Scope || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_FRIENDS_GETFRIENDSCOUNT_API_LATEST) != EOS_Success) { return 0; }
	// Reads the platform's copy and doesn't ask the service, so the count is 0 until a query or an
	// update has filled it. A bad handle or version gives 0 as well. Entries include pending
	// invites, not just friends.
	auto Found = Scope.Platform->Friends.find(EOSIds::Text(Options->LocalUserId));
	return Found != Scope.Platform->Friends.end() ? (int32_t)Found->second.size() : 0;
}

EOS_DECLARE_FUNC(EOS_EpicAccountId) EOS_Friends_GetFriendAtIndex(EOS_HFriends Handle, const EOS_Friends_GetFriendAtIndexOptions* Options)
{
	FEOSCallScope Scope("EOS_Friends_GetFriendAtIndex", Handle, EEOSHandleKind::Friends);
	if (!Scope || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_FRIENDS_GETFRIENDATINDEX_API_LATEST) != EOS_Success) { return nullptr; }
	// The index follows the cached order. A removal between two calls moves later entries down, so
	// a loop over the list should finish before the platform is ticked again.
	const auto* Friend = FindFriend(*Scope.Platform, EOSIds::Text(Options->LocalUserId), Options->Index);
	return Friend ? EOSEpicAccountId(Friend->first) : nullptr;
}

EOS_DECLARE_FUNC(EOS_EFriendsStatus) EOS_Friends_GetStatus(EOS_HFriends Handle, const EOS_Friends_GetStatusOptions* Options)
{
	FEOSCallScope Scope("EOS_Friends_GetStatus", Handle, EEOSHandleKind::Friends);
	// NotFriends is also the answer for a bad handle or version, for a list that was never filled
	// and for an account that isn't in it, so the result alone doesn't show that a query was made.
	if (!Scope || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_FRIENDS_GETSTATUS_API_LATEST) != EOS_Success) { return EOS_FS_NotFriends; }
	auto Found = Scope.Platform->Friends.find(EOSIds::Text(Options->LocalUserId));
	if (Found == Scope.Platform->Friends.end()) { return EOS_FS_NotFriends; }
	const std::string Target = EOSIds::Text(Options->TargetUserId);
	for (const auto& Pair : Found->second)
	{
		if (Pair.first == Target) { return Pair.second; }
	}
	return EOS_FS_NotFriends;
}

EOS_DECLARE_FUNC(void) EOS_Friends_SendInvite(EOS_HFriends Handle, const EOS_Friends_SendInviteOptions* Options, void* ClientData, EOS_Friends_OnSendInviteCallback CompletionDelegate)
{
	FriendsCall<EOS_Friends_SendInviteOptions, EOS_Friends_SendInviteCallbackInfo>("EOS_Friends_SendInvite", Handle, Options, ClientData, CompletionDelegate,
		[](FEOSServiceData& S, const std::string& Local, const std::string& Target) {
			FEOSAccountState* Account = S.FindAccount(Local);
			// An unknown account on either side and an invite to oneself get the same
			// EOS_NotFound.
			if (!Account || !S.FindAccount(Target) || Local == Target) { return EOS_NotFound; }
			const EOS_EFriendsStatus Status = Account->GetStatus(Target);
			// Checked at the service, not in the platform's copy, so a stale cache can't send a
			// second invite. The graph stays as it was.
			if (Status == EOS_FS_Friends || Status == EOS_FS_InviteSent) { return EOS_DuplicateNotAllowed; }
			// An invite to someone who already invited us makes the two friends.
			if (Status == EOS_FS_InviteReceived) { EOSChangeFriendship(S, Local, Target, EOS_FS_Friends, EOS_FS_Friends); }
			else { EOSChangeFriendship(S, Local, Target, EOS_FS_InviteSent, EOS_FS_InviteReceived); }
			return EOS_Success;
		});
}

EOS_DECLARE_FUNC(void) EOS_Friends_AcceptInvite(EOS_HFriends Handle, const EOS_Friends_AcceptInviteOptions* Options, void* ClientData, EOS_Friends_OnAcceptInviteCallback CompletionDelegate)
{
	FriendsCall<EOS_Friends_AcceptInviteOptions, EOS_Friends_AcceptInviteCallbackInfo>("EOS_Friends_AcceptInvite", Handle, Options, ClientData, CompletionDelegate,
		[](FEOSServiceData& S, const std::string& Local, const std::string& Target) {
			FEOSAccountState* Account = S.FindAccount(Local);
			// Only the side that received an invite can accept it. The sender's own status is
			// InviteSent, so accepting one's own invite fails here, and so does accepting twice,
			// because the status is Friends by then.
			if (!Account || Account->GetStatus(Target) != EOS_FS_InviteReceived) { return EOS_NotFound; }
			EOSChangeFriendship(S, Local, Target, EOS_FS_Friends, EOS_FS_Friends);
			return EOS_Success;
		});
}

EOS_DECLARE_FUNC(void) EOS_Friends_RejectInvite(EOS_HFriends Handle, const EOS_Friends_RejectInviteOptions* Options, void* ClientData, EOS_Friends_OnRejectInviteCallback CompletionDelegate)
{
	FriendsCall<EOS_Friends_RejectInviteOptions, EOS_Friends_RejectInviteCallbackInfo>("EOS_Friends_RejectInvite", Handle, Options, ClientData, CompletionDelegate,
		[](FEOSServiceData& S, const std::string& Local, const std::string& Target) {
			FEOSAccountState* Account = S.FindAccount(Local);
			// The same condition as for accepting, so a reject can't end an existing friendship or
			// take back an invite the caller sent.
			if (!Account || Account->GetStatus(Target) != EOS_FS_InviteReceived) { return EOS_NotFound; }
			EOSChangeFriendship(S, Local, Target, EOS_FS_NotFriends, EOS_FS_NotFriends);
			return EOS_Success;
		});
}

EOS_DECLARE_FUNC(int32_t) EOS_Friends_GetBlockedUsersCount(EOS_HFriends Handle, const EOS_Friends_GetBlockedUsersCountOptions* Options)
{
	FEOSCallScope Scope("EOS_Friends_GetBlockedUsersCount", Handle, EEOSHandleKind::Friends);
	if (!Scope || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_FRIENDS_GETBLOCKEDUSERSCOUNT_API_LATEST) != EOS_Success) { return 0; }
	// Filled by the service's pushes and by EOS_UI_ShowBlockPlayer. An account with no stored list
	// counts as having nobody blocked.
	auto Found = Scope.Platform->Blocked.find(EOSIds::Text(Options->LocalUserId));
	return Found != Scope.Platform->Blocked.end() ? (int32_t)Found->second.size() : 0;
}

EOS_DECLARE_FUNC(EOS_EpicAccountId) EOS_Friends_GetBlockedUserAtIndex(EOS_HFriends Handle, const EOS_Friends_GetBlockedUserAtIndexOptions* Options)
{
	FEOSCallScope Scope("EOS_Friends_GetBlockedUserAtIndex", Handle, EEOSHandleKind::Friends);
	if (!Scope || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_FRIENDS_GETBLOCKEDUSERATINDEX_API_LATEST) != EOS_Success) { return nullptr; }
	auto Found = Scope.Platform->Blocked.find(EOSIds::Text(Options->LocalUserId));
	// The index is signed, so both ends are tested before the cast to size_t: with two blocked
	// accounts, 0 and 1 are good, while -1 and 2 give null.
	if (Found == Scope.Platform->Blocked.end() || Options->Index < 0 || Options->Index >= (int32_t)Found->second.size()) { return nullptr; }
	return EOSEpicAccountId(Found->second[(size_t)Options->Index]);
}

EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Friends_AddNotifyFriendsUpdate(EOS_HFriends Handle, const EOS_Friends_AddNotifyFriendsUpdateOptions* Options, void* ClientData, EOS_Friends_OnFriendsUpdateCallback FriendsUpdateHandler)
{
	// The key "FriendsUpdate" must be the same here, in the remove call and in
	// EOSChangeFriendship's EOSNotify. The handler is passed as void*, so the callback type named
	// at EOSNotify has to match the one registered here.
	return EOSAddNotify("EOS_Friends_AddNotifyFriendsUpdate", Handle, EEOSHandleKind::Friends, Options, EOS_FRIENDS_ADDNOTIFYFRIENDSUPDATE_API_LATEST,
		ClientData, reinterpret_cast<void*>(FriendsUpdateHandler), TEXT("FriendsUpdate"));
}

EOS_DECLARE_FUNC(void) EOS_Friends_RemoveNotifyFriendsUpdate(EOS_HFriends Handle, EOS_NotificationId NotificationId)
{
	EOSRemoveNotify("EOS_Friends_RemoveNotifyFriendsUpdate", Handle, EEOSHandleKind::Friends, TEXT("FriendsUpdate"), NotificationId);
}

// --- Presence ------------------------------------------------------------------------------------------

namespace
{
	// Collects changes until EOS_Presence_SetPresence sends them; editing it doesn't touch the
	// service. The two flags tell a field that was set from one left alone, so an untouched Status
	// isn't sent as Online.
	struct FPresenceModificationObject : FEOSObject
	{
		std::string LocalUserId;
		bool bHasStatus = false;
		EOS_Presence_EStatus Status = EOS_PS_Online;
		bool bHasRichText = false;
		std::string RichText;
	};

	// The counterpart of CheckLogin for a synchronous call, which has an FEOSCallScope in place of
	// an FEOSAsyncCall. It reads Scope.Platform, so the caller must have tested the scope first.
	EOS_EResult CheckPresenceScope(const FEOSCallScope& Scope, EOS_EpicAccountId LocalUserId)
	{
		if (!EOSIds::IsKnown(LocalUserId)) { return EOS_InvalidParameters; }
		const FEOSPlatform::FAuthLogin* Login = Scope.Platform->FindAuthLogin(EOSIds::Text(LocalUserId));
		if (!Login) { return EOS_InvalidUser; }
		return (Login->Scopes & EOS_AS_Presence) ? EOS_Success : EOS_MissingPermissions;
	}
}

EOS_DECLARE_FUNC(void) EOS_Presence_QueryPresence(EOS_HPresence Handle, const EOS_Presence_QueryPresenceOptions* Options, void* ClientData, EOS_Presence_OnQueryPresenceCompleteCallback CompletionDelegate)
{
	// The answer is cached under (Local, Target), so two local users on one platform each keep
	// their own view of the same account.
	QueryAboutAccount<EOS_Presence_QueryPresenceCallbackInfo, FEOSPlatform::FPresence>("EOS_Presence_QueryPresence", Handle, EEOSHandleKind::Presence, Options,
		EOS_PRESENCE_QUERYPRESENCE_API_LATEST, EOS_AS_Presence, ClientData, CompletionDelegate,
		[](FEOSServiceData& S, const std::string& Local, const std::string& Target, FEOSPlatform::FPresence& Out) {
			// Readable by the account itself and by its friends.
			FEOSAccountState* Account = S.FindAccount(Target);
			// The test reads the target's view of the caller. A pending invite isn't enough, and a
			// stranger gets the same answer as for an account that doesn't exist.
			if (!Account || (Local != Target && Account->GetStatus(Local) != EOS_FS_Friends)) { return EOS_NotFound; }
			// An account that never set a presence still answers with success, and Out keeps its
			// defaults.
			if (Account->bHasPresence) { Out = Account->Presence; }
			return EOS_Success;
		},
		[](FEOSPlatform& Platform, const std::string& Local, const std::string& Target, const FEOSPlatform::FPresence& Value) { Platform.Presence[std::make_pair(Local, Target)] = Value; });
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Presence_CopyPresence(EOS_HPresence Handle, const EOS_Presence_CopyPresenceOptions* Options, EOS_Presence_Info** OutPresence)
{
	FEOSCallScope Scope("EOS_Presence_CopyPresence", Handle, EEOSHandleKind::Presence);
	// Taken before the options are checked, so a null Options must give empty strings here.
	const std::string Local = Options ? EOSIds::Text(Options->LocalUserId) : std::string();
	const std::string Target = Options ? EOSIds::Text(Options->TargetUserId) : std::string();
	return EOSCopyRecord(Scope, Options, EOS_PRESENCE_COPYPRESENCE_API_LATEST, OutPresence, EEOSHandleKind::PresenceInfo,
		FString::Printf(TEXT("LocalUserId=%s TargetUserId=%s"), Local.c_str(), Target.c_str()), [&](TEOSRecord<EOS_Presence_Info>& Object) {
			auto Found = Scope.Platform->Presence.find(std::make_pair(Local, Target));
			// Returning false reports that nothing is cached. A query or a delivered presence
			// change has to come first; this call doesn't ask the service.
			if (Found == Scope.Platform->Presence.end()) { return false; }
			Object.Record.ApiVersion = EOS_PRESENCE_INFO_API_LATEST;
			Object.Record.Status = Found->second.Status;
			Object.Record.UserId = EOSEpicAccountId(Target);
			// The record holds raw character pointers. Keep stores the text with the record's
			// object, so the pointers don't depend on the platform's cached presence, which a
			// later update may replace.
			Object.Record.ProductId = Object.Keep(Found->second.ProductId);
			Object.Record.ProductVersion = Object.Keep(std::string());
			Object.Record.Platform = Object.Keep("WIN");
			Object.Record.RichText = Object.Keep(Found->second.RichText);
			return true;
		});
}

EOS_DECLARE_FUNC(void) EOS_Presence_Info_Release(EOS_Presence_Info* PresenceInfo)
{
	if (EOSCheckLibrary("EOS_Presence_Info_Release")) { FEOSSDKState::Get().Release(PresenceInfo, EEOSHandleKind::PresenceInfo, "EOS_Presence_Info_Release"); }
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Presence_CreatePresenceModification(EOS_HPresence Handle, const EOS_Presence_CreatePresenceModificationOptions* Options, EOS_HPresenceModification* OutPresenceModificationHandle)
{
	FEOSCallScope Scope("EOS_Presence_CreatePresenceModification", Handle, EEOSHandleKind::Presence);
	// Cleared before the checks, so a failed call leaves a null handle and not an old value.
	if (OutPresenceModificationHandle) { *OutPresenceModificationHandle = nullptr; }
	if (!Scope) { return EOS_InvalidHandle; }
	const int32 Version = EOSApiVersion(Options);
	// From here the checks run as a chain: the first failure stays in Result and the rest are
	// skipped, yet the call still reaches the log at the end. The order counts, since the scope
	// check reads Options and needs it to have passed the version check.
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, EOS_PRESENCE_CREATEPRESENCEMODIFICATION_API_LATEST);
	if (Result == EOS_Success && !OutPresenceModificationHandle) { Result = EOS_InvalidParameters; }
	if (Result == EOS_Success) { Result = CheckPresenceScope(Scope, Options->LocalUserId); }
	// Asked last, so a call that has already failed doesn't take an arranged failure meant for a
	// good one.
	if (Result == EOS_Success && EOSTakeSyncFailure(Scope.Function)) { Result = EOS_UnexpectedError; }
	if (Result == EOS_Success)
	{
		// The handle is this object's address. Track takes over ownership, and moving the pointer
		// doesn't move the object, so the handle stays good until the game releases it.
		// EOS_Presence_SetPresence doesn't release it.
		std::unique_ptr<FPresenceModificationObject> Object = std::make_unique<FPresenceModificationObject>();
		Object->LocalUserId = EOSIds::Text(Options->LocalUserId);
		*OutPresenceModificationHandle = reinterpret_cast<EOS_HPresenceModification>(Object.get());
		Scope.State->Track(*OutPresenceModificationHandle, EEOSHandleKind::PresenceModification, Scope.Platform, std::move(Object));
	}
	Scope.Log(Version, Options ? AccountFields(Options->LocalUserId, nullptr) : FString(), Result);
	return Result;
}

namespace
{
	// Returns null when the library check fails or the handle doesn't resolve to a presence
	// modification. Function is the SDK call made by the game, so that a problem is reported under
	// that name.
	FPresenceModificationObject* ResolvePresenceModification(EOS_HPresenceModification Handle, const char* Function)
	{
		if (!EOSCheckLibrary(Function)) { return nullptr; }
		return FEOSSDKState::Get().ResolveObject<FPresenceModificationObject>(Handle, EEOSHandleKind::PresenceModification, Function);
	}
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_PresenceModification_SetStatus(EOS_HPresenceModification Handle, const EOS_PresenceModification_SetStatusOptions* Options)
{
	const char* Function = "EOS_PresenceModification_SetStatus";
	FPresenceModificationObject* Modification = ResolvePresenceModification(Handle, Function);
	if (!Modification) { return EOS_InvalidHandle; }
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_PRESENCEMODIFICATION_SETSTATUS_API_LATEST);
	// Both ends of the range are allowed. Options is read only after the version check has passed,
	// which also covers a null Options.
	if (Result == EOS_Success && (Options->Status < EOS_PS_Offline || Options->Status > EOS_PS_DoNotDisturb)) { Result = EOS_InvalidParameters; }
	if (Result == EOS_Success && EOSTakeSyncFailure(Function)) { Result = EOS_UnexpectedError; }
	if (Result == EOS_Success)
	{
		// Setting a status again before sending replaces the earlier one, so the last value
		// counts.
		Modification->bHasStatus = true;
		Modification->Status = Options->Status;
	}
	FEOSSDKState::Get().LogCall(Function, EOSApiVersion(Options), Options ? FString::Printf(TEXT("Status=%d"), (int32)Options->Status) : FString(), Result);
	return Result;
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_PresenceModification_SetRawRichText(EOS_HPresenceModification Handle, const EOS_PresenceModification_SetRawRichTextOptions* Options)
{
	const char* Function = "EOS_PresenceModification_SetRawRichText";
	FPresenceModificationObject* Modification = ResolvePresenceModification(Handle, Function);
	if (!Modification) { return EOS_InvalidHandle; }
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_PRESENCEMODIFICATION_SETRAWRICHTEXT_API_LATEST);
	// strlen counts bytes, so text outside ASCII reaches the limit with fewer characters. A text
	// of exactly the maximum length is accepted, and so is an empty one; null is refused.
	if (Result == EOS_Success && (!Options->RichText || strlen(Options->RichText) > EOS_PRESENCE_RICH_TEXT_MAX_VALUE_LENGTH)) { Result = EOS_InvalidParameters; }
	if (Result == EOS_Success && EOSTakeSyncFailure(Function)) { Result = EOS_UnexpectedError; }
	if (Result == EOS_Success)
	{
		// With the flag set, an empty text is sent as a change and clears the account's rich text.
		Modification->bHasRichText = true;
		Modification->RichText = Options->RichText;
	}
	FEOSSDKState::Get().LogCall(Function, EOSApiVersion(Options), FString(), Result);
	return Result;
}

EOS_DECLARE_FUNC(void) EOS_PresenceModification_Release(EOS_HPresenceModification PresenceModificationHandle)
{
	if (EOSCheckLibrary("EOS_PresenceModification_Release")) { FEOSSDKState::Get().Release(PresenceModificationHandle, EEOSHandleKind::PresenceModification, "EOS_PresenceModification_Release"); }
}

EOS_DECLARE_FUNC(void) EOS_Presence_SetPresence(EOS_HPresence Handle, const EOS_Presence_SetPresenceOptions* Options, void* ClientData, EOS_Presence_SetPresenceCompleteCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Presence_SetPresence", Handle, EEOSHandleKind::Presence, Options, EOS_PRESENCE_SETPRESENCE_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Presence_SetPresenceCallbackInfo>(ClientData, CompletionDelegate), Options ? AccountFields(Options->LocalUserId, nullptr) : FString())) { return; }
	const EOS_EResult Check = CheckLogin(Call, Options->LocalUserId, EOS_AS_Presence);
	if (Check != EOS_Success) { return Call.Refuse(Check); }
	// Resolved under the name of this call, so a bad modification handle is reported against
	// EOS_Presence_SetPresence.
	FPresenceModificationObject* Modification = ResolvePresenceModification(Options->PresenceModificationHandle, "EOS_Presence_SetPresence");
	if (!Modification) { return Call.Refuse(EOS_InvalidHandle); }
	const std::string Local = EOSIds::Text(Options->LocalUserId);
	// Copied at the call, so the game may edit or release the modification right afterwards
	// without changing what is sent.
	const FPresenceModificationObject Copy = *Modification;
	const std::string ProductId = Call.GetPlatform()->ProductId;
	Call.Send([Local, Copy, ProductId, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSAccountState* Account = S.FindAccount(Local);
		if (!Account) { return C.Reply(EOS_InvalidUser, nullptr); }
		Account->bHasPresence = true;
		// Only the fields that were set are merged. If DoNotDisturb was sent first and a later
		// modification carries just a text, the status stays DoNotDisturb.
		if (Copy.bHasStatus) { Account->Presence.Status = Copy.Status; }
		if (Copy.bHasRichText) { Account->Presence.RichText = Copy.RichText; }
		// Replaced on each call, even when the modification is empty, so the presence names the
		// product that set it last.
		Account->Presence.ProductId = ProductId;
		// Taken after the merge, so the recipients get the full presence and not just the changed
		// fields.
		const FEOSPlatform::FPresence Presence = Account->Presence;
		C.Reply(EOS_Success, [Local, ClientData, CompletionDelegate](FEOSPlatform&, EOS_EResult Result) {
			EOSAnswer<EOS_Presence_SetPresenceCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_Presence_SetPresenceCallbackInfo& Info) { Info.LocalUserId = EOSEpicAccountId(Local); });
		});
		// The change goes to the account's own platforms and to its friends'.
		std::vector<std::string> Recipients = { Local };
		for (const auto& Pair : Account->Friends)
		{
			// Only confirmed friends are added. An account with a pending invite gets no update,
			// which matches who may query the presence.
			if (Pair.second == EOS_FS_Friends) { Recipients.push_back(Pair.first); }
		}
		for (const std::string& Recipient : Recipients)
		{
			for (FEOSPlatform* Platform : S.PlatformsOfAccount(Recipient))
			{
				S.Deliver(*Platform, TEXT("EOS_Presence_AddNotifyOnPresenceChanged"), [Recipient, Local, Presence](FEOSPlatform& Target) {
					// The key is the viewer first and then the account seen, as in
					// EOS_Presence_QueryPresence, so EOS_Presence_CopyPresence finds this copy
					// even if the friend never queried. On the account's own platforms both ids
					// are the same.
					Target.Presence[std::make_pair(Recipient, Local)] = Presence;
					EOS_Presence_PresenceChangedCallbackInfo Info{};
					Info.LocalUserId = EOSEpicAccountId(Recipient);
					Info.PresenceUserId = EOSEpicAccountId(Local);
					EOSNotify<EOS_Presence_PresenceChangedCallbackInfo, EOS_Presence_OnPresenceChangedCallback>(Target, TEXT("PresenceChanged"), Info);
				});
			}
		}
	});
}

EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Presence_AddNotifyOnPresenceChanged(EOS_HPresence Handle, const EOS_Presence_AddNotifyOnPresenceChangedOptions* Options, void* ClientData, EOS_Presence_OnPresenceChangedCallback NotificationHandler)
{
	// "PresenceChanged" is the key that EOS_Presence_SetPresence notifies and the remove call
	// uses; the three must stay equal.
	return EOSAddNotify("EOS_Presence_AddNotifyOnPresenceChanged", Handle, EEOSHandleKind::Presence, Options, EOS_PRESENCE_ADDNOTIFYONPRESENCECHANGED_API_LATEST,
		ClientData, reinterpret_cast<void*>(NotificationHandler), TEXT("PresenceChanged"));
}

EOS_DECLARE_FUNC(void) EOS_Presence_RemoveNotifyOnPresenceChanged(EOS_HPresence Handle, EOS_NotificationId NotificationId)
{
	EOSRemoveNotify("EOS_Presence_RemoveNotifyOnPresenceChanged", Handle, EEOSHandleKind::Presence, TEXT("PresenceChanged"), NotificationId);
}

// --- User info -----------------------------------------------------------------------------------------

EOS_DECLARE_FUNC(void) EOS_UserInfo_QueryUserInfo(EOS_HUserInfo Handle, const EOS_UserInfo_QueryUserInfoOptions* Options, void* ClientData, EOS_UserInfo_OnQueryUserInfoCallback CompletionDelegate)
{
	// The scope is 0, so any logged-in account will do. The local id is ignored when reading,
	// which means no friendship is needed, unlike for presence. The cached value is just the
	// display name.
	QueryAboutAccount<EOS_UserInfo_QueryUserInfoCallbackInfo, std::string>("EOS_UserInfo_QueryUserInfo", Handle, EEOSHandleKind::UserInfo, Options,
		EOS_USERINFO_QUERYUSERINFO_API_LATEST, 0, ClientData, CompletionDelegate,
		[](FEOSServiceData& S, const std::string&, const std::string& Target, std::string& Out) {
			FEOSAccountState* Account = S.FindAccount(Target);
			if (!Account) { return EOS_NotFound; }
			Out = Account->DisplayName;
			return EOS_Success;
		},
		[](FEOSPlatform& Platform, const std::string& Local, const std::string& Target, const std::string& Value) { Platform.UserInfo[std::make_pair(Local, Target)] = Value; });
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_UserInfo_CopyUserInfo(EOS_HUserInfo Handle, const EOS_UserInfo_CopyUserInfoOptions* Options, EOS_UserInfo** OutUserInfo)
{
	FEOSCallScope Scope("EOS_UserInfo_CopyUserInfo", Handle, EEOSHandleKind::UserInfo);
	const std::string Local = Options ? EOSIds::Text(Options->LocalUserId) : std::string();
	const std::string Target = Options ? EOSIds::Text(Options->TargetUserId) : std::string();
	return EOSCopyRecord(Scope, Options, EOS_USERINFO_COPYUSERINFO_API_LATEST, OutUserInfo, EEOSHandleKind::UserInfoRecord,
		FString::Printf(TEXT("LocalUserId=%s TargetUserId=%s"), Local.c_str(), Target.c_str()), [&](TEOSRecord<EOS_UserInfo>& Object) {
			auto Found = Scope.Platform->UserInfo.find(std::make_pair(Local, Target));
			// A copy works only after a query by the same local account for the same target; a
			// query made by another local user is stored under another key.
			if (Found == Scope.Platform->UserInfo.end()) { return false; }
			Object.Record.ApiVersion = EOS_USERINFO_API_LATEST;
			Object.Record.UserId = EOSEpicAccountId(Target);
			Object.Record.DisplayName = Object.Keep(Found->second);
			return true;
		});
}

EOS_DECLARE_FUNC(void) EOS_UserInfo_Release(EOS_UserInfo* UserInfo)
{
	if (EOSCheckLibrary("EOS_UserInfo_Release")) { FEOSSDKState::Get().Release(UserInfo, EEOSHandleKind::UserInfoRecord, "EOS_UserInfo_Release"); }
}

// --- UI ------------------------------------------------------------------------------------------------

EOS_DECLARE_FUNC(void) EOS_UI_ShowFriends(EOS_HUI Handle, const EOS_UI_ShowFriendsOptions* Options, void* ClientData, EOS_UI_OnShowFriendsCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_UI_ShowFriends", Handle, EEOSHandleKind::UI, Options, EOS_UI_SHOWFRIENDS_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_UI_ShowFriendsCallbackInfo>(ClientData, CompletionDelegate), Options ? AccountFields(Options->LocalUserId, nullptr) : FString())) { return; }
	// Needs a login but no scope, so a user without the FriendsList scope can still open the
	// overlay.
	const EOS_EResult Check = CheckLogin(Call, Options->LocalUserId, 0);
	if (Check != EOS_Success) { return Call.Refuse(Check); }
	const std::string Local = EOSIds::Text(Options->LocalUserId);
	Call.Send([Local, ClientData, CompletionDelegate](FEOSServiceData&, FEOSAsyncCall& C) {
		// No window is modelled: the service answers with success and changes no state, so a game
		// only sees the call complete.
		C.Reply(EOS_Success, [Local, ClientData, CompletionDelegate](FEOSPlatform&, EOS_EResult Result) {
			EOSAnswer<EOS_UI_ShowFriendsCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_UI_ShowFriendsCallbackInfo& Info) { Info.LocalUserId = EOSEpicAccountId(Local); });
		});
	});
}

EOS_DECLARE_FUNC(void) EOS_UI_ShowBlockPlayer(EOS_HUI Handle, const EOS_UI_ShowBlockPlayerOptions* Options, void* ClientData, EOS_UI_OnShowBlockPlayerCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_UI_ShowBlockPlayer", Handle, EEOSHandleKind::UI, Options, EOS_UI_SHOWBLOCKPLAYER_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_UI_OnShowBlockPlayerCallbackInfo>(ClientData, CompletionDelegate), Options ? AccountFields(Options->LocalUserId, Options->TargetUserId) : FString())) { return; }
	const EOS_EResult Check = CheckLogin(Call, Options->LocalUserId, 0);
	if (Check != EOS_Success) { return Call.Refuse(Check); }
	if (!EOSIds::IsKnown(Options->TargetUserId)) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string Local = EOSIds::Text(Options->LocalUserId);
	const std::string Target = EOSIds::Text(Options->TargetUserId);
	Call.Send([Local, Target, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSAccountState* Account = S.FindAccount(Local);
		// Tested before the script is read, so a call for an unknown account doesn't use up a
		// scripted answer meant for a later one.
		if (!Account || !S.FindAccount(Target)) { return C.Reply(EOS_NotFound, nullptr); }
		// Stands for the player's choice in the dialog. Without a scripted answer the player
		// confirms.
		bool bConfirm = true;
		if (!S.BlockScript.empty())
		{
			bConfirm = S.BlockScript.front();
			S.BlockScript.pop_front();
		}
		// Cancelling leaves the blocked list as it was, and nothing is pushed.
		if (!bConfirm) { return C.Reply(EOS_Canceled, nullptr); }
		// Adds the target only once. Blocking someone who is already blocked succeeds and leaves a
		// single entry.
		if (std::find(Account->Blocked.begin(), Account->Blocked.end(), Target) == Account->Blocked.end()) { Account->Blocked.push_back(Target); }
		const std::vector<std::string> Blocked = Account->Blocked;
		C.Reply(EOS_Success, [Local, Target, Blocked, ClientData, CompletionDelegate](FEOSPlatform& Platform, EOS_EResult Result) {
			// Stored with the answer, so the game finds the new entry as soon as its callback
			// runs, without waiting for the push below.
			Platform.Blocked[Local] = Blocked;
			EOSAnswer<EOS_UI_OnShowBlockPlayerCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_UI_OnShowBlockPlayerCallbackInfo& Info) {
				Info.LocalUserId = EOSEpicAccountId(Local);
				Info.TargetUserId = EOSEpicAccountId(Target);
			});
		});
		// Brings the account's other platforms up to date as well. The calling platform may be
		// given the same list again, which changes nothing there.
		EOSPushBlockedList(S, Local);
	});
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_UI_AcknowledgeEventId(EOS_HUI Handle, const EOS_UI_AcknowledgeEventIdOptions* Options)
{
	FEOSCallScope Scope("EOS_UI_AcknowledgeEventId", Handle, EEOSHandleKind::UI);
	if (!Scope) { return EOS_InvalidHandle; }
	const int32 Version = EOSApiVersion(Options);
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST);
	// Works on the platform's own table, without asking the service. erase returns the number of
	// entries removed: 1 for an id stored by AcceptJoinInOverlay, so success, and 0 for an unknown
	// one. Acknowledging the same id twice therefore gives EOS_NotFound the second time.
	if (Result == EOS_Success) { Result = Scope.Platform->UiEventLobbies.erase(Options->UiEventId) ? EOS_Success : EOS_NotFound; }
	// The game's own Options->Result goes only into the log and doesn't affect the return value.
	// The cast makes the id match %llu whatever type the SDK uses for it.
	Scope.Log(Version, Options ? FString::Printf(TEXT("UiEventId=%llu Result=%d"), (unsigned long long)Options->UiEventId, (int32)Options->Result) : FString(), Result);
	return Result;
}
