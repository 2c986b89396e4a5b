#include "HostMigrationSettings.h"

#include "HostMigrationLog.h"
#include "HostMigrationTravelText.h"

UHostMigrationSettings::UHostMigrationSettings()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSettings::UHostMigrationSettings"));
	SkippedHostURLOptions = { TEXT("listen"), TEXT("Name"), TEXT("closed"), TEXT("failed"), TEXT("SpectatorOnly") };
}

FName UHostMigrationSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}

namespace
{
	void WarnReplaced(const TCHAR* Key, const FString& Value, const FString& Default)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("The host migration setting %s is '%s', which cannot work; using the default %s"), Key, *Value.ReplaceCharWithEscapedChar(), *Default);
	}

	/** "listen" with plain options after it, as the new host's travel URL needs. */
	bool IsWorkableListenOptions(const FString& Options)
	{
		TArray<FString> Parts;
		FString(TEXT("?") + Options).ParseIntoArray(Parts, TEXT("?"), false);
		bool bListen = false;
		for (int32 Index = 1; Index < Parts.Num(); ++Index)
		{
			if (!HostMigration::IsValidHostURLOption(TEXT("?") + Parts[Index]))
			{
				return false;
			}
			FString Key = Parts[Index];
			Parts[Index].Split(TEXT("="), &Key, nullptr);
			bListen = bListen || Key.Equals(TEXT("listen"), ESearchCase::IgnoreCase);
		}
		return bListen;
	}

	template <typename EnumType>
	void CheckEnum(const TCHAR* Key, EnumType& Value, EnumType Last, EnumType Default)
	{
		if ((uint8)Value > (uint8)Last)
		{
			WarnReplaced(Key, FString::FromInt((int32)(uint8)Value), StaticEnum<EnumType>()->GetNameStringByValue((int64)Default));
			Value = Default;
		}
	}
}

void UHostMigrationSettings::ReplaceUnworkableValues()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSettings::ReplaceUnworkableValues"));
	// Every time must be a number: a deadline of NaN or infinity is never reached. The host tick's
	// period and the wait for a candidate must also be above 0.
	struct FTime
	{
		const TCHAR* Key;
		float UHostMigrationSettings::* Member;
		float Default;
		bool bAboveZero;
	};
	static const FTime Times[] = {
		{ TEXT("SnapshotInterval"), &UHostMigrationSettings::SnapshotInterval, 3.0f, true },
		{ TEXT("CandidateTimeout"), &UHostMigrationSettings::CandidateTimeout, 12.0f, true },
		{ TEXT("MaxCandidateLoadTime"), &UHostMigrationSettings::MaxCandidateLoadTime, 90.0f, false },
		{ TEXT("RejoinTimeout"), &UHostMigrationSettings::RejoinTimeout, 20.0f, false },
		{ TEXT("ReconnectRetryDelay"), &UHostMigrationSettings::ReconnectRetryDelay, 2.0f, false },
		{ TEXT("ConnectAttemptTimeout"), &UHostMigrationSettings::ConnectAttemptTimeout, 30.0f, false },
		{ TEXT("ReconnectGracePeriod"), &UHostMigrationSettings::ReconnectGracePeriod, 30.0f, false },
		{ TEXT("InactivePlayerTimeout"), &UHostMigrationSettings::InactivePlayerTimeout, 300.0f, false },
		{ TEXT("GameReadyTimeout"), &UHostMigrationSettings::GameReadyTimeout, 30.0f, false },
		{ TEXT("FailedOverlaySeconds"), &UHostMigrationSettings::FailedOverlaySeconds, 4.0f, false },
	};
	for (const FTime& Time : Times)
	{
		float& Value = this->*Time.Member;
		if (!FMath::IsFinite(Value) || (Time.bAboveZero && !(Value > 0.0f)))
		{
			WarnReplaced(Time.Key, FString::Printf(TEXT("%g"), Value), FString::Printf(TEXT("%g"), Time.Default));
			Value = Time.Default;
		}
	}
	// No snapshot fits under a limit of 0 bytes or less, so no client could ever migrate.
	if (MaxSnapshotBytes <= 0)
	{
		WarnReplaced(TEXT("MaxSnapshotBytes"), FString::FromInt(MaxSnapshotBytes), TEXT("524288"));
		MaxSnapshotBytes = 524288;
	}
	CheckEnum(TEXT("LeavingPlayerPawn"), LeavingPlayerPawn, EHostMigrationLeavingPawn::RespawnOnRejoin, EHostMigrationLeavingPawn::KeepInWorld);
	CheckEnum(TEXT("DebugOverlayCorner"), DebugOverlayCorner, EHostMigrationScreenCorner::BottomRight, EHostMigrationScreenCorner::TopRight);
	// Without the listen option the new host's map loads as no server and every migration fails.
	if (!IsWorkableListenOptions(ListenOptions))
	{
		WarnReplaced(TEXT("ListenOptions"), ListenOptions, TEXT("listen"));
		ListenOptions = TEXT("listen");
	}
}
