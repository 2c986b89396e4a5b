// FOnlineSubsystemTandemora: the online service "TANDEMORA", the cross-platform core offered
// through the engine's online interfaces. It owns the identity, session, friends, presence and
// achievements interfaces, the generic voice object and the event relay, and finds the core anew
// through the game instance on every tick and operation.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystemImpl.h"
#include "TandemoraOnlineEvents.h"
#include "TandemoraTypes.h"
#include "UObject/StrongObjectPtr.h"

class FOnlineIdentityTandemora;
class FOnlineSessionTandemora;
class FOnlineFriendsTandemora;
class FOnlinePresenceTandemora;
class FOnlineAchievementsTandemora;
class FOnlineVoiceImpl;
class UTandemoraSubsystem;

class FOnlineSubsystemTandemora : public FOnlineSubsystemImpl, public TSharedFromThis<FOnlineSubsystemTandemora, ESPMode::ThreadSafe>
{
public:
	explicit FOnlineSubsystemTandemora(FName InInstanceName);
	virtual ~FOnlineSubsystemTandemora() override;

	virtual IOnlineSessionPtr GetSessionInterface() const override;
	virtual IOnlineFriendsPtr GetFriendsInterface() const override;
	virtual IOnlineVoicePtr GetVoiceInterface() const override;
	virtual IOnlineIdentityPtr GetIdentityInterface() const override;
	virtual IOnlineAchievementsPtr GetAchievementsInterface() const override;
	virtual IOnlinePresencePtr GetPresenceInterface() const override;
	virtual bool Init() override;
	virtual bool Shutdown() override;
	virtual FString GetAppId() const override;
	virtual FText GetOnlineServiceName() const override;

	virtual bool Tick(float DeltaTime) override;

	/** The current game instance's core, or none; keeps the relay bound to it. */
	UTandemoraSubsystem* ResolveTandemoraSubsystem() const;

	/** The core's login status changed (from the relay, and when it binds). */
	void HandleLoginStatusChanged(ETandemoraLoginStatus Status, const FTandemoraUserId& LocalUser);

	// The interfaces as their own types, for the relay.
	FOnlineIdentityTandemora* GetIdentity() const { return Identity.Get(); }
	FOnlineSessionTandemora* GetSession() const { return Session.Get(); }
	FOnlineFriendsTandemora* GetFriends() const { return Friends.Get(); }
	FOnlinePresenceTandemora* GetPresence() const { return Presence.Get(); }
	FOnlineAchievementsTandemora* GetAchievements() const { return Achievements.Get(); }
	UTandemoraOnlineEvents* GetRelay() const { return Relay.Get(); }

private:
	void ReleaseRelay();
	void DropInterfaces();

	TSharedPtr<FOnlineIdentityTandemora, ESPMode::ThreadSafe> Identity;
	TSharedPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> Session;
	TSharedPtr<FOnlineFriendsTandemora, ESPMode::ThreadSafe> Friends;
	TSharedPtr<FOnlinePresenceTandemora, ESPMode::ThreadSafe> Presence;
	TSharedPtr<FOnlineAchievementsTandemora, ESPMode::ThreadSafe> Achievements;
	/** Mutable: the voice getter initialises the object on first use and drops it when that fails. */
	mutable TSharedPtr<FOnlineVoiceImpl, ESPMode::ThreadSafe> Voice;
	mutable bool bVoiceInitialized = false;
	/** Made by the first lookup that finds a core. */
	mutable TStrongObjectPtr<UTandemoraOnlineEvents> Relay;
};
