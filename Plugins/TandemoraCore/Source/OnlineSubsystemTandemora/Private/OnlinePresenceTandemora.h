// FOnlinePresenceTandemora: the local player's presence set through the core; other players'
// presence read from the friends cache.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlinePresenceInterface.h"
#include "TandemoraTypes.h"

class FOnlineSubsystemTandemora;

class FOnlinePresenceTandemora : public IOnlinePresence, public TSharedFromThis<FOnlinePresenceTandemora, ESPMode::ThreadSafe>
{
public:
	explicit FOnlinePresenceTandemora(FOnlineSubsystemTandemora* InSubsystem) : Subsystem(InSubsystem) {}
	/** The service object is going away: from now on every lookup of the core answers none. */
	void DetachSubsystem() { Subsystem = nullptr; }
	virtual ~FOnlinePresenceTandemora() override = default;

	virtual void SetPresence(const FUniqueNetId& User, const FOnlineUserPresenceStatus& Status, const FOnPresenceTaskCompleteDelegate& Delegate = FOnPresenceTaskCompleteDelegate()) override;
	using IOnlinePresence::SetPresence;
	virtual void QueryPresence(const FUniqueNetId& LocalUserId, const TArray<FUniqueNetIdRef>& UserIds, const FOnPresenceTaskCompleteDelegate& Delegate) override;
	virtual void QueryPresence(const FUniqueNetId& User, const FOnPresenceTaskCompleteDelegate& Delegate = FOnPresenceTaskCompleteDelegate()) override;
	virtual EOnlineCachedResult::Type GetCachedPresence(const FUniqueNetId& User, TSharedPtr<FOnlineUserPresence>& OutPresence) override;
	virtual EOnlineCachedResult::Type GetCachedPresenceForApp(const FUniqueNetId& LocalUserId, const FUniqueNetId& User, const FString& AppId, TSharedPtr<FOnlineUserPresence>& OutPresence) override;

	/** A friend changed: its cached presence is reported. */
	void NotifyFriendPresence(const FTandemoraUserId& Friend);
	void ClearCache() { LocalPresence.Reset(); }

private:
	bool IsLocalPlayer(const FUniqueNetId& User) const;

	FOnlineSubsystemTandemora* Subsystem;
	TSharedPtr<FOnlineUserPresence> LocalPresence;
};
