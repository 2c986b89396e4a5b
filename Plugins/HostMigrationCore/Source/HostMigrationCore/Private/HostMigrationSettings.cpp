#include "HostMigrationSettings.h"

#include "HostMigrationLog.h"
#include "HostMigrationTravelText.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/PackageName.h"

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
		UE_LOG(LogHostMigration, Warning, TEXT("The host migration setting %s is '%s', which cannot work; using the default %s"), Key, *EscapeForLog(Value), *Default);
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

	/** The key's text in the settings' own configuration section, when the configuration names it. */
	bool GetConfiguredText(const UHostMigrationSettings& Settings, const TCHAR* Key, FString& OutText)
	{
		return GConfig != nullptr && GConfig->GetString(*Settings.GetClass()->GetPathName(), Key, OutText, Settings.GetDefaultConfigFilename());
	}

	template <typename EnumType>
	void CheckEnum(const UHostMigrationSettings& Settings, const TCHAR* Key, EnumType& Value, EnumType Last, EnumType Default)
	{
		// A configured text that names no value (256, a misspelt name) was refused as the
		// configuration was read and left the default in place; the Warning names what was written.
		FString Configured;
		EnumType Read = Default;
		const FProperty* Property = Settings.GetClass()->FindPropertyByName(FName(Key));
		const bool bRefused = GetConfiguredText(Settings, Key, Configured) && Property != nullptr
			&& (Property->ImportText_Direct(*Configured, &Read, nullptr, PPF_None) == nullptr || (uint8)Read > (uint8)Last);
		if (bRefused || (uint8)Value > (uint8)Last)
		{
			WarnReplaced(Key, bRefused ? Configured : FString::FromInt((int32)(uint8)Value), StaticEnum<EnumType>()->GetNameStringByValue((int64)Default));
			Value = Default;
		}
	}

	/** A soft reference that is set but names nothing that loads. */
	bool IsSetButNotLoadable(const FSoftObjectPath& Path, bool bMap)
	{
		if (Path.IsNull())
		{
			return false;
		}
		return bMap ? !FPackageName::DoesPackageExist(Path.GetLongPackageName()) : Path.TryLoad() == nullptr;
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
		{ TEXT("ConnectAttemptTimeout"), &UHostMigrationSettings::ConnectAttemptTimeout, 30.0f, true },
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
	CheckEnum(*this, TEXT("LeavingPlayerPawn"), LeavingPlayerPawn, EHostMigrationLeavingPawn::RespawnOnRejoin, EHostMigrationLeavingPawn::KeepInWorld);
	CheckEnum(*this, TEXT("DebugOverlayCorner"), DebugOverlayCorner, EHostMigrationScreenCorner::BottomRight, EHostMigrationScreenCorner::TopRight);
	// An adapter class that does not load leaves the choice to the default platform service, and a
	// wait map that does not exist would fail the waiting players' travel.
	if (IsSetButNotLoadable(AdapterClass.ToSoftObjectPath(), false))
	{
		WarnReplaced(TEXT("AdapterClass"), AdapterClass.ToString(), TEXT("None"));
		AdapterClass.Reset();
	}
	if (IsSetButNotLoadable(ClientWaitMap, true))
	{
		WarnReplaced(TEXT("ClientWaitMap"), ClientWaitMap.ToString(), TEXT("None"));
		ClientWaitMap.Reset();
	}
	// Without the listen option the new host's map loads as no server and every migration fails.
	if (!IsWorkableListenOptions(ListenOptions))
	{
		WarnReplaced(TEXT("ListenOptions"), ListenOptions, TEXT("listen"));
		ListenOptions = TEXT("listen");
	}
}
