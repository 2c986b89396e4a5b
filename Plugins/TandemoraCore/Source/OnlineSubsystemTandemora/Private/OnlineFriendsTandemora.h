// FOnlineFriendsTandemora: the local player's friends read through the core, cached as engine
// friend entries in the lists "default", "onlinePlayers" and "inGamePlayers". Friend lists,
// requests and blocking belong to the platforms and are refused here.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlineFriendsInterface.h"
#include "OnlineFriendTandemora.h"
#include "TandemoraTypes.h"

class FOnlineSubsystemTandemora;

class FOnlineFriendsTandemora : public IOnlineFriends, public TSharedFromThis<FOnlineFriendsTandemora, ESPMode::ThreadSafe>
{
public:
	explicit FOnlineFriendsTandemora(FOnlineSubsystemTandemora* InSubsystem) : Subsystem(InSubsystem) {}
	/** The service object is going away: from now on every lookup of the core answers none. */
	void DetachSubsystem() { Subsystem = nullptr; }
	virtual ~FOnlineFriendsTandemora() override = default;

	virtual bool ReadFriendsList(int32 LocalUserNum, const FString& ListName, const FOnReadFriendsListComplete& Delegate = FOnReadFriendsListComplete()) override;
	virtual bool DeleteFriendsList(int32 LocalUserNum, const FString& ListName, const FOnDeleteFriendsListComplete& Delegate = FOnDeleteFriendsListComplete()) override;
	virtual bool SendInvite(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FOnSendInviteComplete& Delegate = FOnSendInviteComplete()) override;
	virtual bool AcceptInvite(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FOnAcceptInviteComplete& Delegate = FOnAcceptInviteComplete()) override;
	virtual bool RejectInvite(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName) override;
	virtual void SetFriendAlias(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FString& Alias, const FOnSetFriendAliasComplete& Delegate = FOnSetFriendAliasComplete()) override;
	virtual void DeleteFriendAlias(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName, const FOnDeleteFriendAliasComplete& Delegate = FOnDeleteFriendAliasComplete()) override;
	virtual bool DeleteFriend(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName) override;
	virtual bool GetFriendsList(int32 LocalUserNum, const FString& ListName, TArray<TSharedRef<FOnlineFriend>>& OutFriends) override;
	virtual TSharedPtr<FOnlineFriend> GetFriend(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName) override;
	virtual bool IsFriend(int32 LocalUserNum, const FUniqueNetId& FriendId, const FString& ListName) override;
	virtual bool QueryRecentPlayers(const FUniqueNetId& UserId, const FString& Namespace) override;
	virtual bool GetRecentPlayers(const FUniqueNetId& UserId, const FString& Namespace, TArray<TSharedRef<FOnlineRecentPlayer>>& OutRecentPlayers) override;
	virtual void DumpRecentPlayers() const override {}
	virtual bool BlockPlayer(int32 LocalUserNum, const FUniqueNetId& PlayerId) override;
	virtual bool UnblockPlayer(int32 LocalUserNum, const FUniqueNetId& PlayerId) override;
	virtual bool QueryBlockedPlayers(const FUniqueNetId& UserId) override;
	virtual bool GetBlockedPlayers(const FUniqueNetId& UserId, TArray<TSharedRef<FOnlineBlockedPlayer>>& OutBlockedPlayers) override;
	virtual void DumpBlockedPlayers() const override {}
	virtual bool GetFriendSettings(const FUniqueNetId& UserId, TMap<FString, FString>& OutSettings) override;

	/** "default" (or empty), "onlinePlayers" and "inGamePlayers", letters without case. */
	static bool IsKnownFriendsList(const FString& ListName);

	// From the relay and the presence interface.
	void UpdateFriend(const FTandemoraFriend& Friend);
	void RemoveFriend(const FTandemoraUserId& Friend);
	void ClearCache();
	TSharedPtr<FOnlineFriendTandemora> FindFriendEntry(const FUniqueNetId& FriendId) const;
	/** Reads the friends into the cache, then calls the follow-up with (ok, error message). */
	void QueryFriendsIntoCache(TFunction<void(bool, const FString&)> FollowUp);

private:
	int32 FindFriendIndex(const FTandemoraUserId& User) const;
	static bool BelongsToList(const FOnlineFriendTandemora& Entry, const FString& ListName);

	FOnlineSubsystemTandemora* Subsystem;
	TArray<TSharedRef<FOnlineFriendTandemora>> Friends;
};
