// IOnlineAchievements: unlocking achievements through stat writes, and what the service knows of
// a player's achievements.
#pragma once

#include "CoreMinimal.h"
#include "OnlineDelegateMacros.h"
#include "OnlineKeyValuePair.h"
#include "OnlineSubsystemTypes.h"

using FStatPropertyArray = TMap<FName, FVariantData>;

/** One achievement of a player and how far they are (100 is unlocked). */
struct ONLINESUBSYSTEM_API FOnlineAchievement
{
	FString ToDebugString() const;

	FString Id;
	double Progress = 0.0;
};

/** What players read about an achievement. */
struct ONLINESUBSYSTEM_API FOnlineAchievementDesc
{
	FText Title;
	FText LockedDesc;
	FText UnlockedDesc;
	bool bIsHidden = false;
};

/** A write of achievement progress: one value per achievement, in the order they were set. */
class ONLINESUBSYSTEM_API FOnlineAchievementsWrite
{
public:
	virtual ~FOnlineAchievementsWrite() = default;

	// The setters share one map keyed by stat name, so setting a stat again replaces its value and
	// type: SetIntStat then SetFloatStat on the same name leaves only the float. Readers must ask
	// for the stored type, as FVariantData doesn't convert.
	void SetIntStat(FName StatName, int32 Value) { Properties.Add(StatName, FVariantData(Value)); }
	void SetFloatStat(FName StatName, float Value) { Properties.Add(StatName, FVariantData(Value)); }
	void SetBoolStat(FName StatName, bool Value) { Properties.Add(StatName, FVariantData(Value)); }

	FStatPropertyArray Properties;
	// Starts as NotStarted; nothing in this class moves it on, so whoever carries out the write
	// has to.
	EOnlineAsyncTaskState::Type WriteState = EOnlineAsyncTaskState::NotStarted;
};

using FOnlineAchievementsWritePtr = TSharedPtr<FOnlineAchievementsWrite, ESPMode::ThreadSafe>;
using FOnlineAchievementsWriteRef = TSharedRef<FOnlineAchievementsWrite, ESPMode::ThreadSafe>;

/** (player, ok) */
DECLARE_DELEGATE_TwoParams(FOnAchievementsWrittenDelegate, const FUniqueNetId&, bool);
// Takes (player, ok), as the write delegate does; both achievement queries below use it.
DECLARE_DELEGATE_TwoParams(FOnQueryAchievementsCompleteDelegate, const FUniqueNetId&, const bool);
/** (player, achievement id) */
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnAchievementUnlocked, const FUniqueNetId&, const FString&);
using FOnAchievementUnlockedDelegate = FOnAchievementUnlocked::FDelegate;

// Splits slow work from reading: the write and query calls return nothing and report through a
// delegate, while the GetCached calls answer at once from what the service holds.
class ONLINESUBSYSTEM_API IOnlineAchievements
{
public:
	// Generates the functions that add and clear handlers for this event, which isn't split by
	// local player; handlers tell players apart by the id they receive.
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnAchievementUnlocked, const FUniqueNetId&, const FString&);

public:
	virtual ~IOnlineAchievements() = default;

	// The write object is shared, not copied, so changes the caller makes later may be seen by the
	// implementation. The delegate defaults to an unbound one, so implementations must check that
	// it's bound before executing it.
	virtual void WriteAchievements(const FUniqueNetId& PlayerId, FOnlineAchievementsWriteRef& WriteObject, const FOnAchievementsWrittenDelegate& Delegate = FOnAchievementsWrittenDelegate()) = 0;
	virtual void QueryAchievements(const FUniqueNetId& PlayerId, const FOnQueryAchievementsCompleteDelegate& Delegate = FOnQueryAchievementsCompleteDelegate()) = 0;
	virtual void QueryAchievementDescriptions(const FUniqueNetId& PlayerId, const FOnQueryAchievementsCompleteDelegate& Delegate = FOnQueryAchievementsCompleteDelegate()) = 0;
	// Check the result before using the out parameter: NotFound means there is no cached entry to
	// fill it from.
	virtual EOnlineCachedResult::Type GetCachedAchievement(const FUniqueNetId& PlayerId, const FString& AchievementId, FOnlineAchievement& OutAchievement) = 0;
	virtual EOnlineCachedResult::Type GetCachedAchievements(const FUniqueNetId& PlayerId, TArray<FOnlineAchievement>& OutAchievements) = 0;
	// Takes no player, although the query for descriptions does: what is read about an achievement
	// is looked up by its id alone.
	virtual EOnlineCachedResult::Type GetCachedAchievementDescription(const FString& AchievementId, FOnlineAchievementDesc& OutAchievementDesc) = 0;
	// Has no completion delegate, so the returned bool is the only answer a caller gets.
	virtual bool ResetAchievements(const FUniqueNetId& PlayerId) = 0;
};

using IOnlineAchievementsPtr = TSharedPtr<IOnlineAchievements, ESPMode::ThreadSafe>;
