// IOnlineFriends: the local player's friends lists, friend requests, aliases, recent and blocked
// players.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlinePresenceInterface.h"
#include "OnlineDelegateMacros.h"
#include "OnlineSubsystemTypes.h"

namespace EInviteStatus
{
	// Unknown comes first and so is zero, which makes a zero-initialized status read as Unknown. A
	// new value also needs a case in ToString, or it prints as "Unknown".
	enum Type : uint8
	{
		Unknown,
		Accepted,
		PendingInbound,
		PendingOutbound,
		Blocked,
		Suggested,
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(EInviteStatus::Type EnumVal);
}

/** A friend: the user, where the friendship stands and what they are doing. */
class ONLINESUBSYSTEM_API FOnlineFriend : public FOnlineUser
{
public:
	virtual EInviteStatus::Type GetInviteStatus() const = 0;
	// Returns a reference, so the presence must be stored in the friend object or outlive it;
	// callers should copy it if they keep it longer than the friend.
	virtual const FOnlineUserPresence& GetPresence() const = 0;
};

/** A player met recently. */
class ONLINESUBSYSTEM_API FOnlineRecentPlayer : public FOnlineUser
{
public:
	virtual FDateTime GetLastSeen() const = 0;
};

/** A player the local player blocked. */
class ONLINESUBSYSTEM_API FOnlineBlockedPlayer : public FOnlineUser
{
};

/** (local user, ok, list name, error) */
DECLARE_DELEGATE_FourParams(FOnReadFriendsListComplete, int32, bool, const FString&, const FString&);
// Takes (local user, ok, list name, error), like the read delegate above.
DECLARE_DELEGATE_FourParams(FOnDeleteFriendsListComplete, int32, bool, const FString&, const FString&);
/** (local user, ok, friend, list name, error) */
DECLARE_DELEGATE_FiveParams(FOnSendInviteComplete, int32, bool, const FUniqueNetId&, const FString&, const FString&);
// Takes (local user, ok, friend, list name, error), like the send delegate above.
DECLARE_DELEGATE_FiveParams(FOnAcceptInviteComplete, int32, bool, const FUniqueNetId&, const FString&, const FString&);
/** (local user, friend, list name, error) */
DECLARE_DELEGATE_FourParams(FOnSetFriendAliasComplete, int32, const FUniqueNetId&, const FString&, const FOnlineError&);
// Has no bool, unlike the list and invite delegates: success or failure is carried by the
// FOnlineError.
DECLARE_DELEGATE_FourParams(FOnDeleteFriendAliasComplete, int32, const FUniqueNetId&, const FString&, const FOnlineError&);

/** (local user) */
DECLARE_MULTICAST_DELEGATE_OneParam(FOnFriendsChange, int32);
using FOnFriendsChangeDelegate = FOnFriendsChange::FDelegate;
/** (local user id, friend id) */
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnFriendRemoved, const FUniqueNetId&, const FUniqueNetId&);
using FOnFriendRemovedDelegate = FOnFriendRemoved::FDelegate;

// Covers three groups of players: friends, recent players and blocked players. Friend calls name
// the local player by index, while queries about recent and blocked players use a net id, so
// callers need both at hand.
class ONLINESUBSYSTEM_API IOnlineFriends
{
public:
	// Keeps a separate event for each local player, so handlers are added and cleared with a user
	// index, which must be below MAX_LOCAL_PLAYERS.
	DEFINE_ONLINE_PLAYER_DELEGATE(MAX_LOCAL_PLAYERS, OnFriendsChange);
	// One event for all local players; the first id tells a handler whose friend was removed.
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnFriendRemoved, const FUniqueNetId&, const FUniqueNetId&);

public:
	virtual ~IOnlineFriends() = default;

	// Gives two answers: the returned bool, and the delegate with its own ok flag and error text.
	// The delegate may be left out, so implementations must check that it's bound.
	virtual bool ReadFriendsList(int32 LocalUserNum, const FString& ListName, const FOnReadFriendsListComplete& Delegate = FOnReadFriendsListComplete()) = 0;
	virtual bool DeleteFriendsList(int32 LocalUserNum, const FString& ListName, const FOnDeleteFriendsListComplete& Delegate = FOnDeleteFriendsListComplete()) = 0;
	virtual bool SendInvite(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FOnSendInviteComplete& Delegate = FOnSendInviteComplete()) = 0;
	virtual bool AcceptInvite(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FOnAcceptInviteComplete& Delegate = FOnAcceptInviteComplete()) = 0;
	// Unlike sending and accepting, rejecting takes no delegate, so the bool is all a caller
	// learns directly.
	virtual bool RejectInvite(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName) = 0;
	// Returns nothing, so a caller who leaves out the delegate never hears whether the alias was
	// set.
	virtual void SetFriendAlias(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FString& Alias, const FOnSetFriendAliasComplete& Delegate = FOnSetFriendAliasComplete()) = 0;
	virtual void DeleteFriendAlias(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FOnDeleteFriendAliasComplete& Delegate = FOnDeleteFriendAliasComplete()) = 0;
	virtual bool DeleteFriend(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName) = 0;
	// Entries are shared references and so never null, and they keep their friend objects alive
	// for as long as the caller holds the array.
	virtual bool GetFriendsList(int32 LocalUserNum, const FString& ListName, TArray<TSharedRef<FOnlineFriend>>& OutFriends) = 0;
	// Returns a pointer rather than a reference, so a friend who isn't found can be reported as
	// null; check it before use.
	virtual TSharedPtr<FOnlineFriend> GetFriend(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName) = 0;
	virtual bool IsFriend(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName) = 0;

	// Carries no delegate; GetRecentPlayers is the matching read, and both take the user and the
	// namespace, which should agree between the two calls.
	virtual bool QueryRecentPlayers(const FUniqueNetId& UserId, const FString& Namespace) = 0;
	virtual bool GetRecentPlayers(const FUniqueNetId& UserId, const FString& Namespace, TArray<TSharedRef<FOnlineRecentPlayer>>& OutRecentPlayers) = 0;
	virtual void DumpRecentPlayers() const = 0;
	// Names the local player by index, while QueryBlockedPlayers and GetBlockedPlayers take a net
	// id; the two must belong to the same player for a block to show up in the list.
	virtual bool BlockPlayer(int32 LocalUserNum, const FUniqueNetId& PlayerId) = 0;
	virtual bool UnblockPlayer(int32 LocalUserNum, const FUniqueNetId& PlayerId) = 0;
	// Asks for the list without returning it; GetBlockedPlayers hands out the entries.
	virtual bool QueryBlockedPlayers(const FUniqueNetId& UserId) = 0;
	virtual bool GetBlockedPlayers(const FUniqueNetId& UserId, TArray<TSharedRef<FOnlineBlockedPlayer>>& OutBlockedPlayers) = 0;
	virtual void DumpBlockedPlayers() const = 0;
	/** A friend-settings value of the service; false where it keeps none. */
	virtual bool GetFriendSettings(const FUniqueNetId& UserId, TMap<FString, FString>& OutSettings) = 0;
};

using IOnlineFriendsPtr = TSharedPtr<IOnlineFriends, ESPMode::ThreadSafe>;
