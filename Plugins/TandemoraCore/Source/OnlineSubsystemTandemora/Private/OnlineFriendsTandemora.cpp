/*
 * Keeps a cache of friends for local user 0 and serves the engine's friends interface from it.
 * ReadFriendsList refills the cache through the core, UpdateFriend and RemoveFriend change single
 * entries, and ClearCache empties it. The named lists are not stored separately; they are filters
 * applied to the one cache when it is read. Changes are announced through the friends-change
 * delegates. Invites, aliases, deletion, recent players and blocking are refused.
 */
#include "OnlineFriendsTandemora.h"

#include "OnlineSubsystemTandemora.h"
#include "TandemoraSubsystem.h"

// An empty name and "default" both mean the whole list; letter case does not matter.
bool FOnlineFriendsTandemora::IsKnownFriendsList(const FString& ListName)
{
	return ListName.IsEmpty() || ListName.Equals(TEXT("default"), ESearchCase::IgnoreCase) || ListName.Equals(TEXT("onlinePlayers"), ESearchCase::IgnoreCase)
		|| ListName.Equals(TEXT("inGamePlayers"), ESearchCase::IgnoreCase);
}

// Any name other than the two filters matches every entry, so callers must reject unknown names
// with IsKnownFriendsList first.
bool FOnlineFriendsTandemora::BelongsToList(const FOnlineFriendTandemora& Entry, const FString& ListName)
{
	if (ListName.Equals(TEXT("onlinePlayers"), ESearchCase::IgnoreCase))
	{
		// Away friends count as online too.
		return Entry.Friend.Presence != ETandemoraPresenceState::Offline;
	}
	if (ListName.Equals(TEXT("inGamePlayers"), ESearchCase::IgnoreCase))
	{
		// Tests this game only: a friend whose presence is InGame in some other game is left out.
		return Entry.Friend.bInThisGame;
	}
	return true;
}

// Matches on the product user id or on the platform together with its user id, so a friend is
// still found when only one of the two is known. The entries are tried in order and the first
// match of either kind wins.
int32 FOnlineFriendsTandemora::FindFriendIndex(const FTandemoraUserId& User) const
{
	for (int32 Index = 0; Index < Friends.Num(); ++Index)
	{
		const FTandemoraUserId& Cached = Friends[Index]->Friend.UserId;
		// The empty check keeps two users without a product user id from matching each other on
		// "".
		if (!Cached.ProductUserId.IsEmpty() && Cached.ProductUserId.Equals(User.ProductUserId, ESearchCase::IgnoreCase))
		{
			return Index;
		}
		if (!Cached.PlatformUserId.IsEmpty() && Cached.Platform == User.Platform && Cached.PlatformUserId.Equals(User.PlatformUserId, ESearchCase::IgnoreCase))
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

// Tries the exact net id first. If that fails, the id is parsed into a user id and compared by its
// parts, which finds a friend whose cached net id has a different text.
TSharedPtr<FOnlineFriendTandemora> FOnlineFriendsTandemora::FindFriendEntry(const FUniqueNetId& FriendId) const
{
	for (const TSharedRef<FOnlineFriendTandemora>& Entry : Friends)
	{
		if (*Entry->NetId == FriendId)
		{
			return Entry;
		}
	}
	const int32 Index = FindFriendIndex(UserIdFromNetId(FriendId.GetType(), FriendId.ToString()));
	return Index != INDEX_NONE ? TSharedPtr<FOnlineFriendTandemora>(Friends[Index]) : nullptr;
}

// FollowUp receives the outcome in every case: at once when there is no core, otherwise when the
// core answers, even if this object has gone by then.
void FOnlineFriendsTandemora::QueryFriendsIntoCache(TFunction<void(bool, const FString&)> FollowUp)
{
	UTandemoraSubsystem* Core = Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	if (Core == nullptr)
	{
		FollowUp(false, FString(TEXT("No game instance with the Tandemora subsystem")));
		return;
	}
	TWeakPtr<FOnlineFriendsTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	Core->QueryFriends([WeakThis, FollowUp](const FTandemoraError& Error, const TArray<FTandemoraFriend>& Records)
		{
			if (Error.IsSuccess())
			{
				if (TSharedPtr<FOnlineFriendsTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin())
				{
					// The cache is replaced only on success, so a failed query leaves the earlier
					// friends readable.
					This->Friends.Empty();
					for (const FTandemoraFriend& Record : Records)
					{
						This->Friends.Add(MakeShared<FOnlineFriendTandemora>(Record));
					}
				}
			}
			// Called after the refill, so FollowUp can already read the new entries.
			FollowUp(Error.IsSuccess(), Error.Message);
		});
}

// A return of true means only that the request was accepted. The outcome comes through the
// delegate, which may run before this returns, for instance when there is no core.
bool FOnlineFriendsTandemora::ReadFriendsList(int32 LocalUserNum, const FString& ListName, const FOnReadFriendsListComplete& Delegate)
{
	if (LocalUserNum != 0 || !IsKnownFriendsList(ListName))
	{
		Delegate.ExecuteIfBound(LocalUserNum, false, ListName, FString(TEXT("Only local user 0 and the default friends lists are supported")));
		return false;
	}
	TWeakPtr<FOnlineFriendsTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	QueryFriendsIntoCache([WeakThis, Delegate, ListName](bool bWasSuccessful, const FString& ErrorMessage)
		{
			Delegate.ExecuteIfBound(0, bWasSuccessful, ListName, ErrorMessage);
			// Pinned after the delegate has run, so that a callback which releases the service is
			// noticed before the change event is raised.
			TSharedPtr<FOnlineFriendsTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin();
			if (bWasSuccessful && This.IsValid())
			{
				This->TriggerOnFriendsChangeDelegates(0);
			}
		});
	return true;
}

// Refusals that have a completion delegate answer it before returning, so the caller is not left
// waiting.
bool FOnlineFriendsTandemora::DeleteFriendsList(int32 LocalUserNum, const FString& ListName, const FOnDeleteFriendsListComplete& Delegate)
{
	Delegate.ExecuteIfBound(LocalUserNum, false, ListName, FString(TEXT("Friends lists are managed by the platform")));
	return false;
}

bool FOnlineFriendsTandemora::SendInvite(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FOnSendInviteComplete& Delegate)
{
	Delegate.ExecuteIfBound(LocalUserNum, false, FriendId, ListName, FString(TEXT("Friend requests are sent from the platform overlay")));
	return false;
}

bool FOnlineFriendsTandemora::AcceptInvite(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FOnAcceptInviteComplete& Delegate)
{
	Delegate.ExecuteIfBound(LocalUserNum, false, FriendId, ListName, FString(TEXT("Friend requests are accepted in the platform overlay")));
	return false;
}

// There is no delegate to answer here, so the return value is the whole refusal.
bool FOnlineFriendsTandemora::RejectInvite(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName)
{
	(void)LocalUserNum;
	(void)FriendId;
	(void)ListName;
	return false;
}

// With no return value, the refusal travels as a NotImplemented error in the delegate.
void FOnlineFriendsTandemora::SetFriendAlias(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FString& Alias, const FOnSetFriendAliasComplete& Delegate)
{
	(void)Alias;
	Delegate.ExecuteIfBound(LocalUserNum, FriendId, ListName, FOnlineError::NotImplemented());
}

void FOnlineFriendsTandemora::DeleteFriendAlias(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FOnDeleteFriendAliasComplete& Delegate)
{
	Delegate.ExecuteIfBound(LocalUserNum, FriendId, ListName, FOnlineError::NotImplemented());
}

bool FOnlineFriendsTandemora::DeleteFriend(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName)
{
	(void)LocalUserNum;
	(void)FriendId;
	(void)ListName;
	return false;
}

// Reads the cache without starting a query, so it stays empty until ReadFriendsList or
// UpdateFriend has filled it. An empty list is still a success.
bool FOnlineFriendsTandemora::GetFriendsList(int32 LocalUserNum, const FString& ListName, TArray<TSharedRef<FOnlineFriend>>& OutFriends)
{
	// Emptied before the checks, so a refused call does not leave old entries with the caller.
	OutFriends.Empty();
	if (LocalUserNum != 0 || !IsKnownFriendsList(ListName))
	{
		return false;
	}
	for (const TSharedRef<FOnlineFriendTandemora>& Entry : Friends)
	{
		if (BelongsToList(*Entry, ListName))
		{
			OutFriends.Add(Entry);
		}
	}
	return true;
}

// The friend must also belong to the named list: an offline friend is found under "default" but
// gives null under "onlinePlayers".
TSharedPtr<FOnlineFriend> FOnlineFriendsTandemora::GetFriend(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName)
{
	if (LocalUserNum != 0 || !IsKnownFriendsList(ListName))
	{
		return nullptr;
	}
	TSharedPtr<FOnlineFriendTandemora> Entry = FindFriendEntry(FriendId);
	return Entry.IsValid() && BelongsToList(*Entry, ListName) ? Entry : nullptr;
}

// Inherits the list filter from GetFriend, so false can also mean that the friend is known but not
// in that list.
bool FOnlineFriendsTandemora::IsFriend(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName)
{
	return GetFriend(LocalUserNum, FriendId, ListName).IsValid();
}

bool FOnlineFriendsTandemora::QueryRecentPlayers(const FUniqueNetId& UserId, const FString& Namespace)
{
	(void)UserId;
	(void)Namespace;
	return false;
}

// The output array is left as the caller passed it.
bool FOnlineFriendsTandemora::GetRecentPlayers(const FUniqueNetId& UserId, const FString& Namespace, TArray<TSharedRef<FOnlineRecentPlayer>>& OutRecentPlayers)
{
	(void)UserId;
	(void)Namespace;
	(void)OutRecentPlayers;
	return false;
}

bool FOnlineFriendsTandemora::BlockPlayer(int32 LocalUserNum, const FUniqueNetId& PlayerId)
{
	(void)LocalUserNum;
	(void)PlayerId;
	return false;
}

bool FOnlineFriendsTandemora::UnblockPlayer(int32 LocalUserNum, const FUniqueNetId& PlayerId)
{
	(void)LocalUserNum;
	(void)PlayerId;
	return false;
}

bool FOnlineFriendsTandemora::QueryBlockedPlayers(const FUniqueNetId& UserId)
{
	(void)UserId;
	return false;
}

bool FOnlineFriendsTandemora::GetBlockedPlayers(const FUniqueNetId& UserId, TArray<TSharedRef<FOnlineBlockedPlayer>>& OutBlockedPlayers)
{
	(void)UserId;
	(void)OutBlockedPlayers;
	return false;
}

bool FOnlineFriendsTandemora::GetFriendSettings(const FUniqueNetId& UserId, TMap<FString, FString>& OutSettings)
{
	(void)UserId;
	(void)OutSettings;
	return false;
}

// Builds a new entry and swaps it in at the same position, or appends it when the user is unknown.
// Code still holding the old shared entry keeps the old snapshot.
void FOnlineFriendsTandemora::UpdateFriend(const FTandemoraFriend& Friend)
{
	const TSharedRef<FOnlineFriendTandemora> Entry = MakeShared<FOnlineFriendTandemora>(Friend);
	const int32 Index = FindFriendIndex(Friend.UserId);
	if (Index != INDEX_NONE)
	{
		Friends[Index] = Entry;
	}
	else
	{
		Friends.Add(Entry);
	}
	TriggerOnFriendsChangeDelegates(0);
}

// An unknown user is ignored without any event.
void FOnlineFriendsTandemora::RemoveFriend(const FTandemoraUserId& Friend)
{
	const int32 Index = FindFriendIndex(Friend);
	if (Index == INDEX_NONE)
	{
		return;
	}
	// The id is held before RemoveAt, which may destroy the entry, because the removed event below
	// still needs it.
	const FUniqueNetIdTandemoraRef RemovedId = Friends[Index]->NetId;
	Friends.RemoveAt(Index);
	UTandemoraSubsystem* Core = Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	// The removed event must name the local user, so it is skipped when there is none; the general
	// change event is raised regardless.
	if (Core != nullptr && Core->GetLocalUser().IsValid())
	{
		TriggerOnFriendRemovedDelegates(*MakeTandemoraNetId(Core->GetLocalUser().ToString()), *RemovedId);
	}
	TriggerOnFriendsChangeDelegates(0);
}

void FOnlineFriendsTandemora::ClearCache()
{
	// Noted before emptying, so that clearing an already empty cache raises no event. Listeners
	// are told afterwards and see the empty list.
	const bool bHadEntries = !Friends.IsEmpty();
	Friends.Empty();
	if (bHadEntries)
	{
		TriggerOnFriendsChangeDelegates(0);
	}
}
