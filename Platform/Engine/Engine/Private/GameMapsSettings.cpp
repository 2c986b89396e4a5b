/*
 * Answers which maps, game mode and game instance class the project uses, reading the engine ini
 * on each call. A map set at run time is kept in the current process context and comes before the
 * ini value, which in turn comes before a built-in default. Map values are reduced to package
 * paths both when read and when set.
 */
#include "GameMapsSettings.h"
#include "Engine/MapRegistry.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"

const TCHAR* const UGameMapsSettings::SectionName = TEXT("/Script/EngineSettings.GameMapsSettings");

namespace
{
	struct FMapsOverride
	{
		FString GameDefaultMap;
	};

	FString ReadSetting(const TCHAR* Key)
	{
		FString Value;
		if (GConfig != nullptr && GConfig->GetString(UGameMapsSettings::SectionName, Key, Value, GEngineIni))
		{
			Value.TrimStartAndEndInline();
			// An overlong value counts as unset, so callers fall back to their default and do not
			// use a cut-off path.
			if (Value.Len() > 1024)
			{
				Value.Empty();
			}
		}
		return Value;
	}

	// "/Game/Maps/Arena.Arena" -> "/Game/Maps/Arena"
	FString ToMapPath(const FString& Value)
	{
		const int32 Slash = Value.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		const int32 Dot = Value.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		// A dot counts only after the last slash. In "/Game/Maps/Arena.Arena" the slash is at 10
		// and the dot at 16, so 16 characters stay; "/Game/v1.2/Arena" has its dot at 8 and is
		// left whole.
		return Dot != INDEX_NONE && Dot > Slash ? Value.Left(Dot) : Value;
	}
}

FString UGameMapsSettings::GetGameDefaultMap()
{
	const FMapsOverride& Override = FProcessContext::Current().GetState<FMapsOverride>();
	if (!Override.GameDefaultMap.IsEmpty())
	{
		return Override.GameDefaultMap;
	}
	const FString Configured = ToMapPath(ReadSetting(TEXT("GameDefaultMap")));
	return Configured.IsEmpty() ? FString(FMapRegistry::EntryMapPath) : Configured;
}

void UGameMapsSettings::SetGameDefaultMap(const FString& NewMap)
{
	// An empty map clears the override and brings the configured one back.
	FProcessContext::Current().GetState<FMapsOverride>().GameDefaultMap = ToMapPath(NewMap);
}

FString UGameMapsSettings::GetServerDefaultMap()
{
	const FString Configured = ToMapPath(ReadSetting(TEXT("ServerDefaultMap")));
	// Falls back to the game default, which includes any run-time override.
	return Configured.IsEmpty() ? GetGameDefaultMap() : Configured;
}

FString UGameMapsSettings::GetGlobalDefaultGameMode()
{
	return ReadSetting(TEXT("GlobalDefaultGameMode"));
}

FString UGameMapsSettings::GetGameInstanceClass()
{
	const FString Configured = ReadSetting(TEXT("GameInstanceClass"));
	return Configured.IsEmpty() ? FString(TEXT("/Script/Engine.GameInstance")) : Configured;
}

UGameMapsSettings* UGameMapsSettings::GetGameMapsSettings()
{
	return GetMutableDefault<UGameMapsSettings>();
}
