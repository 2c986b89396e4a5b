/*
 * Turns an engine achievement write into separate unlock calls on the Tandemora core and reports
 * the combined result when the last one has answered. Each successful unlock is added to
 * UnlockedAchievements, which is the sole source for the cached reads. Those reads ignore the
 * player id, so the set stands for one signed-in user. Queries, descriptions and resets are
 * refused without asking the core.
 */
#include "OnlineAchievementsTandemora.h"

#include "OnlineSubsystemTandemora.h"
#include "TandemoraLog.h"
#include "TandemoraSubsystem.h"

namespace
{
	/** What the unlocks of one write share: how many are still out and whether all worked. */
	struct FAchievementWriteTally
	{
		int32 Pending = 0;
		bool bAllSucceeded = true;
	};

	// Only a full value unlocks: an Int32 of 99 does not and 100 does, a Double of 99.9 does not,
	// and a Bool must be true. Other types, such as strings, never unlock.
	bool UnlocksAchievement(const FVariantData& Value)
	{
		switch (Value.GetType())
		{
		case EOnlineKeyValuePairDataType::Int32: { int32 V = 0; Value.GetValue(V); return V >= 100; }
		case EOnlineKeyValuePairDataType::Double: { double V = 0; Value.GetValue(V); return V >= 100.0; }
		case EOnlineKeyValuePairDataType::Float: { float V = 0; Value.GetValue(V); return V >= 100.0f; }
		case EOnlineKeyValuePairDataType::Bool: { bool V = false; Value.GetValue(V); return V; }
		default: return false;
		}
	}
}

void FOnlineAchievementsTandemora::WriteAchievements(const FUniqueNetId& PlayerId, FOnlineAchievementsWriteRef& WriteObject, const FOnAchievementsWrittenDelegate& Delegate)
{
	UTandemoraSubsystem* Core = Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	if (Core == nullptr)
	{
		WriteObject->WriteState = EOnlineAsyncTaskState::Failed;
		Delegate.ExecuteIfBound(PlayerId, false);
		return;
	}
	TArray<FString> Selected;
	for (const auto& Pair : WriteObject->Properties)
	{
		if (UnlocksAchievement(Pair.Value))
		{
			Selected.Add(Pair.Key.ToString());
		}
		else
		{
			UE_LOG(LogTandemora, Warning, TEXT("Achievement %s: partial progress is not supported, write 100 to unlock it"), *Pair.Key.ToString());
		}
	}
	// With nothing to unlock, the write ends at once as a success. A write holding just one value
	// of 50 logs the warning above and still reports true.
	if (Selected.IsEmpty())
	{
		WriteObject->WriteState = EOnlineAsyncTaskState::Done;
		Delegate.ExecuteIfBound(PlayerId, true);
		return;
	}
	WriteObject->WriteState = EOnlineAsyncTaskState::InProgress;
	TSharedRef<FAchievementWriteTally> Tally = MakeShared<FAchievementWriteTally>();
	// The full count is set before the first call, so an unlock that answers immediately cannot
	// bring the tally to zero while others are still to be sent.
	Tally->Pending = Selected.Num();
	// The callbacks hold the service weakly, so an outstanding unlock does not keep it alive.
	TWeakPtr<FOnlineAchievementsTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	// PlayerId is only a reference from the caller; the shared reference keeps the id valid until
	// the last callback.
	const FUniqueNetIdRef Player = PlayerId.AsShared();
	for (const FString& AchievementId : Selected)
	{
		Core->UnlockAchievement(AchievementId, [WeakThis, Player, WriteObject, Delegate, Tally, AchievementId](const FTandemoraError& Error)
			{
				if (!Error.IsSuccess())
				{
					Tally->bAllSucceeded = false;
					UE_LOG(LogTandemora, Warning, TEXT("Unlocking achievement %s failed: %s"), *AchievementId, *EscapeForLog(Error.Message));
				}
				else if (TSharedPtr<FOnlineAchievementsTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin())
				{
					// Reached only while the service still exists. If it is gone, caching and the
					// event are skipped, but the tally below still counts down and the caller is
					// answered.
					This->UnlockedAchievements.Add(AchievementId);
					This->TriggerOnAchievementUnlockedDelegates(*Player, AchievementId);
				}
				// With three unlocks of which the second fails, Pending goes 3, 2, 1, 0; the third
				// answer then sets Failed and reports false, although two achievements were
				// unlocked and cached.
				if (--Tally->Pending == 0)
				{
					WriteObject->WriteState = Tally->bAllSucceeded ? EOnlineAsyncTaskState::Done : EOnlineAsyncTaskState::Failed;
					Delegate.ExecuteIfBound(*Player, Tally->bAllSucceeded);
				}
			});
	}
}

void FOnlineAchievementsTandemora::QueryAchievements(const FUniqueNetId& PlayerId, const FOnQueryAchievementsCompleteDelegate& Delegate)
{
	UE_LOG(LogTandemora, Warning, TEXT("QueryAchievements is not supported by the Tandemora online subsystem, only achievements unlocked in this session are cached"));
	Delegate.ExecuteIfBound(PlayerId, false);
}

void FOnlineAchievementsTandemora::QueryAchievementDescriptions(const FUniqueNetId& PlayerId, const FOnQueryAchievementsCompleteDelegate& Delegate)
{
	UE_LOG(LogTandemora, Warning, TEXT("QueryAchievementDescriptions is not supported by the Tandemora online subsystem"));
	Delegate.ExecuteIfBound(PlayerId, false);
}

// On a miss OutAchievement is left untouched. The lookup ignores letter case, and the Id returned
// is spelled as the caller passed it.
EOnlineCachedResult::Type FOnlineAchievementsTandemora::GetCachedAchievement(const FUniqueNetId& PlayerId, const FString& AchievementId, FOnlineAchievement& OutAchievement)
{
	(void)PlayerId;
	if (!UnlockedAchievements.Contains(AchievementId))
	{
		return EOnlineCachedResult::NotFound;
	}
	OutAchievement.Id = AchievementId;
	OutAchievement.Progress = 100.0;
	return EOnlineCachedResult::Success;
}

EOnlineCachedResult::Type FOnlineAchievementsTandemora::GetCachedAchievements(const FUniqueNetId& PlayerId, TArray<FOnlineAchievement>& OutAchievements)
{
	(void)PlayerId;
	// Old contents are dropped first; an empty result still counts as success.
	OutAchievements.Empty();
	for (const FString& Id : UnlockedAchievements)
	{
		FOnlineAchievement& Achievement = OutAchievements.AddDefaulted_GetRef();
		Achievement.Id = Id;
		Achievement.Progress = 100.0;
	}
	return EOnlineCachedResult::Success;
}

EOnlineCachedResult::Type FOnlineAchievementsTandemora::GetCachedAchievementDescription(const FString& AchievementId, FOnlineAchievementDesc& OutAchievementDesc)
{
	(void)AchievementId;
	(void)OutAchievementDesc;
	return EOnlineCachedResult::NotFound;
}

bool FOnlineAchievementsTandemora::ResetAchievements(const FUniqueNetId& PlayerId)
{
	(void)PlayerId;
	return false;
}
