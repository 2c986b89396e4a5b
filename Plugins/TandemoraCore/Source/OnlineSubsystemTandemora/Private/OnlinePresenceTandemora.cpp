/*
 * Serves the engine's presence calls from two sources: the local player's presence, kept in
 * LocalPresence after the core accepts it, and other players' presence, taken from the entries of
 * the friends cache. IsLocalPlayer picks the source. Setting presence and querying a friend finish
 * in callbacks that hold weak pointers, so they can outlive this object. NotifyFriendPresence
 * reads the same cache, so the friend's entry must be updated before it is called.
 */
#include "OnlinePresenceTandemora.h"

#include "OnlineFriendsTandemora.h"
#include "OnlineSubsystemTandemora.h"
#include "TandemoraLog.h"
#include "TandemoraSubsystem.h"

// Needs only a valid local user in the core and does not look at the login status. Without a core
// it answers false, and callers then treat the id as somebody else's.
bool FOnlinePresenceTandemora::IsLocalPlayer(const FUniqueNetId& User) const
{
	UTandemoraSubsystem* Core = Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	if (Core == nullptr)
	{
		return false;
	}
	const FTandemoraUserId LocalUser = Core->GetLocalUser();
	return LocalUser.IsValid() && *MakeTandemoraNetId(LocalUser.ToString()) == User;
}

// Only the local player's presence can be set; any other id fails at once through the delegate.
// Only the status text goes to the core, while the properties are kept just in the local copy made
// on success.
void FOnlinePresenceTandemora::SetPresence(const FUniqueNetId& User, const FOnlineUserPresenceStatus& Status, const FOnPresenceTaskCompleteDelegate& Delegate)
{
	UTandemoraSubsystem* Core = Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	if (Core == nullptr || !IsLocalPlayer(User))
	{
		Delegate.ExecuteIfBound(User, false);
		return;
	}
	TWeakPtr<FOnlinePresenceTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	// The caller's reference may be gone when the core answers, so the callback holds a shared
	// reference to the id and copies of the status and the delegate.
	const FUniqueNetIdRef UserId = User.AsShared();
	Core->SetPresence(Status.StatusStr, [WeakThis, UserId, Status, Delegate](const FTandemoraError& Error)
		{
			if (Error.IsSuccess())
			{
				if (TSharedPtr<FOnlinePresenceTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin())
				{
					TSharedRef<FOnlineUserPresence> Presence = MakeShared<FOnlineUserPresence>();
					Presence->bIsOnline = true;
					Presence->bIsPlaying = true;
					Presence->bIsPlayingThisGame = true;
					Presence->Status.StatusStr = Status.StatusStr;
					Presence->Status.Properties = Status.Properties;
					Presence->Status.State = EOnlinePresenceState::Online;
					// Stored before the delegate fires, so a listener that calls GetCachedPresence
					// from it already gets the new presence. After a failed call the earlier
					// LocalPresence stays.
					This->LocalPresence = Presence;
					This->TriggerOnPresenceReceivedDelegates(*UserId, Presence);
				}
			}
			else
			{
				UE_LOG(LogTandemora, Warning, TEXT("SetPresence through the online subsystem failed: %s"), *EscapeForLog(Error.Message));
			}
			// Runs outside the weak pointer check, so the caller gets an answer even when this
			// object is gone.
			Delegate.ExecuteIfBound(*UserId, Error.IsSuccess());
		});
}

void FOnlinePresenceTandemora::QueryPresence(const FUniqueNetId& LocalUserId, const TArray<FUniqueNetIdRef>& UserIds, const FOnPresenceTaskCompleteDelegate& Delegate)
{
	(void)LocalUserId;
	(void)UserIds;
	(void)Delegate;
}

// The local player needs no read and succeeds at once. For others the whole friends list is read
// again and the one entry is then looked up in it.
void FOnlinePresenceTandemora::QueryPresence(const FUniqueNetId& User, const FOnPresenceTaskCompleteDelegate& Delegate)
{
	if (IsLocalPlayer(User))
	{
		Delegate.ExecuteIfBound(User, true);
		return;
	}
	FOnlineFriendsTandemora* Friends = Subsystem != nullptr ? Subsystem->GetFriends() : nullptr;
	if (Friends == nullptr)
	{
		Delegate.ExecuteIfBound(User, false);
		return;
	}
	TWeakPtr<FOnlinePresenceTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	TWeakPtr<FOnlineFriendsTandemora, ESPMode::ThreadSafe> WeakFriends = Friends->AsShared();
	const FUniqueNetIdRef UserId = User.AsShared();
	Friends->QueryFriendsIntoCache([WeakThis, WeakFriends, UserId, Delegate](bool bWasSuccessful, const FString&)
		{
			TSharedPtr<FOnlineFriendsTandemora, ESPMode::ThreadSafe> FriendsAlive = WeakFriends.Pin();
			const TSharedPtr<FOnlineFriendTandemora> Entry = FriendsAlive.IsValid() ? FriendsAlive->FindFriendEntry(*UserId) : nullptr;
			TSharedPtr<FOnlinePresenceTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin();
			if (Entry.IsValid() && This.IsValid())
			{
				This->TriggerOnPresenceReceivedDelegates(*UserId, Entry->EnginePresence);
			}
			// A good read is not enough: when the friends were read but this user is not among
			// them, the result is false. An entry left in the cache after a failed read is still
			// reported above, yet the result is false as well.
			Delegate.ExecuteIfBound(*UserId, bWasSuccessful && Entry.IsValid());
		});
}

// Never starts a read. The local player is NotFound until a SetPresence has succeeded since the
// last ClearCache, and others are NotFound unless the friends cache holds them; in both cases
// OutPresence is null.
EOnlineCachedResult::Type FOnlinePresenceTandemora::GetCachedPresence(const FUniqueNetId& User, TSharedPtr<FOnlineUserPresence>& OutPresence)
{
	if (IsLocalPlayer(User))
	{
		OutPresence = LocalPresence;
		return LocalPresence.IsValid() ? EOnlineCachedResult::Success : EOnlineCachedResult::NotFound;
	}
	FOnlineFriendsTandemora* Friends = Subsystem != nullptr ? Subsystem->GetFriends() : nullptr;
	const TSharedPtr<FOnlineFriendTandemora> Entry = Friends != nullptr ? Friends->FindFriendEntry(User) : nullptr;
	OutPresence = Entry.IsValid() ? TSharedPtr<FOnlineUserPresence>(Entry->EnginePresence) : nullptr;
	return Entry.IsValid() ? EOnlineCachedResult::Success : EOnlineCachedResult::NotFound;
}

EOnlineCachedResult::Type FOnlinePresenceTandemora::GetCachedPresenceForApp(const FUniqueNetId& LocalUserId, const FUniqueNetId& User, const FString& AppId, TSharedPtr<FOnlineUserPresence>& OutPresence)
{
	(void)LocalUserId;
	(void)AppId;
	return GetCachedPresence(User, OutPresence);
}

// A user without an entry in the friends cache is passed over silently.
void FOnlinePresenceTandemora::NotifyFriendPresence(const FTandemoraUserId& Friend)
{
	FOnlineFriendsTandemora* Friends = Subsystem != nullptr ? Subsystem->GetFriends() : nullptr;
	const TSharedPtr<FOnlineFriendTandemora> Entry = Friends != nullptr ? Friends->FindFriendEntry(*MakeTandemoraNetId(Friend.ToString())) : nullptr;
	if (Entry.IsValid())
	{
		TriggerOnPresenceReceivedDelegates(*Entry->NetId, Entry->EnginePresence);
	}
}
