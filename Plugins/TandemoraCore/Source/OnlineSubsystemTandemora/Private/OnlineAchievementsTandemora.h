// FOnlineAchievementsTandemora: achievements unlocked through the core, and the ones unlocked in
// this run remembered until logout. Queries belong to the platforms and are refused.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlineAchievementsInterface.h"

class FOnlineSubsystemTandemora;

class FOnlineAchievementsTandemora : public IOnlineAchievements, public TSharedFromThis<FOnlineAchievementsTandemora, ESPMode::ThreadSafe>
{
public:
	explicit FOnlineAchievementsTandemora(FOnlineSubsystemTandemora* InSubsystem) : Subsystem(InSubsystem) {}
	/** The service object is going away: from now on every lookup of the core answers none. */
	void DetachSubsystem() { Subsystem = nullptr; }
	virtual ~FOnlineAchievementsTandemora() override = default;

	virtual void WriteAchievements(const FUniqueNetId& PlayerId, FOnlineAchievementsWriteRef& WriteObject, const FOnAchievementsWrittenDelegate& Delegate = FOnAchievementsWrittenDelegate()) override;
	virtual void QueryAchievements(const FUniqueNetId& PlayerId, const FOnQueryAchievementsCompleteDelegate& Delegate = FOnQueryAchievementsCompleteDelegate()) override;
	virtual void QueryAchievementDescriptions(const FUniqueNetId& PlayerId, const FOnQueryAchievementsCompleteDelegate& Delegate = FOnQueryAchievementsCompleteDelegate()) override;
	virtual EOnlineCachedResult::Type GetCachedAchievement(const FUniqueNetId& PlayerId, const FString& AchievementId, FOnlineAchievement& OutAchievement) override;
	virtual EOnlineCachedResult::Type GetCachedAchievements(const FUniqueNetId& PlayerId, TArray<FOnlineAchievement>& OutAchievements) override;
	virtual EOnlineCachedResult::Type GetCachedAchievementDescription(const FString& AchievementId, FOnlineAchievementDesc& OutAchievementDesc) override;
	virtual bool ResetAchievements(const FUniqueNetId& PlayerId) override;

	void ClearCache() { UnlockedAchievements.Empty(); }

private:
	FOnlineSubsystemTandemora* Subsystem;
	/** Keys compare without letter case. */
	TSet<FString> UnlockedAchievements;
};
