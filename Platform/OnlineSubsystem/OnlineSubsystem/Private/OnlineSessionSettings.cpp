/*
 * Supports session settings and session searches: it names their enums, formats their entries for
 * logs, and looks entries up by key with a fallback for absent ones. New settings are stamped with
 * a build id, taken from the engine config when an override is switched on and otherwise computed
 * from a fixed string.
 */
#include "OnlineSessionSettings.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/Crc.h"

const TCHAR* EOnlineDataAdvertisementType::ToString(EOnlineDataAdvertisementType::Type EnumVal)
{
	switch (EnumVal)
	{
	case DontAdvertise: return TEXT("DontAdvertise");
	case ViaPingOnly: return TEXT("ViaPingOnly");
	// The two service values are printed without their Via prefix, while ViaPingOnly keeps it, so
	// this text can't be matched against the enumerator names.
	case ViaOnlineService: return TEXT("OnlineService");
	case ViaOnlineServiceAndPing: return TEXT("OnlineServiceAndPing");
	}
	return TEXT("Unknown");
}

const TCHAR* EOnlineComparisonOp::ToString(EOnlineComparisonOp::Type EnumVal)
{
	switch (EnumVal)
	{
	case Equals: return TEXT("Equals");
	case NotEquals: return TEXT("NotEquals");
	case GreaterThan: return TEXT("GreaterThan");
	case GreaterThanEquals: return TEXT("GreaterThanEquals");
	case LessThan: return TEXT("LessThan");
	case LessThanEquals: return TEXT("LessThanEquals");
	case Near: return TEXT("Near");
	case In: return TEXT("In");
	case NotIn: return TEXT("NotIn");
	}
	return TEXT("Unknown");
}

// An override needs both keys: bUseBuildIdOverride must be true and BuildIdOverride must be
// present. The flag alone, or a number with the flag off, falls through to the computed id. The
// config is read on each call, so a changed override affects settings constructed later, not
// existing ones.
int32 GetBuildUniqueId()
{
	bool bUseOverride = false;
	int32 Override = 0;
	if (GConfig != nullptr && GConfig->GetBool(TEXT("OnlineSubsystem"), TEXT("bUseBuildIdOverride"), bUseOverride, GEngineIni) && bUseOverride
		&& GConfig->GetInt(TEXT("OnlineSubsystem"), TEXT("BuildIdOverride"), Override, GEngineIni))
	{
		// Returned as configured; unlike the computed id it isn't masked, so it may be negative.
		return Override;
	}
	// One id for this executable: every build of it made from the same sources meets the others.
	static const int32 ExecutableBuildId = (int32)(FCrc::StrCrc32(TEXT("Tandemora")) & 0x7fffffffu);
	// The mask cleared the top bit of the CRC, so the cast to int32 can't give a negative id:
	// 0x80000001 would become 1. The static keeps the result after the first call.
	return ExecutableBuildId;
}

FString FOnlineSessionSetting::ToString() const
{
	return FString::Printf(TEXT("%s : %s"), *Data.ToString(), EOnlineDataAdvertisementType::ToString(AdvertisementType));
}

FOnlineSessionSettings::FOnlineSessionSettings()
	: BuildUniqueId(GetBuildUniqueId())
{
}

// Replaces the whole entry when the key exists, advertisement type included, so changing only the
// data means passing the old type along again.
void FOnlineSessionSettings::Set(FName Key, const FOnlineSessionSetting& SrcSetting)
{
	if (FOnlineSessionSetting* Existing = Settings.Find(Key))
	{
		*Existing = SrcSetting;
	}
	else
	{
		Settings.Add(Key, SrcSetting);
	}
}

// An absent key reads as DontAdvertise, so the result doesn't reveal whether the setting exists.
EOnlineDataAdvertisementType::Type FOnlineSessionSettings::GetAdvertisementType(FName Key) const
{
	const FOnlineSessionSetting* Setting = Settings.Find(Key);
	return Setting != nullptr ? Setting->AdvertisementType : EOnlineDataAdvertisementType::DontAdvertise;
}

FString FOnlineSessionSearchParam::ToString() const
{
	return FString::Printf(TEXT("%s : %s"), *Data.ToString(), EOnlineComparisonOp::ToString(ComparisonOp));
}

// An absent key reads as Equals, which can't be told apart from a parameter stored with Equals.
EOnlineComparisonOp::Type FOnlineSearchSettings::GetComparisonOp(FName Key) const
{
	const FOnlineSessionSearchParam* Param = SearchParams.Find(Key);
	return Param != nullptr ? Param->ComparisonOp : EOnlineComparisonOp::Equals;
}
