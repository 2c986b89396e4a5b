/*
 * Loads, saves and resets the user's settings through the GGameUserSettingsIni config file;
 * applying them means no more than saving them there.
 */
#include "GameFramework/GameUserSettings.h"
#include "Engine/Engine.h"
#include "Misc/ConfigCacheIni.h"

UGameUserSettings* UGameUserSettings::GetGameUserSettings()
{
	return GEngine ? GEngine->GetGameUserSettings() : nullptr;
}

void UGameUserSettings::LoadSettings(bool bForceReload)
{
	if (bForceReload && GConfig != nullptr)
	{
		// Re-reads the file into the config cache first, since LoadConfig below takes its values
		// from that cache.
		GConfig->LoadFile(GGameUserSettingsIni);
	}
	LoadConfig(GetClass(), *GGameUserSettingsIni);
}

void UGameUserSettings::SaveSettings()
{
	SaveConfig(CPF_Config, *GGameUserSettingsIni);
	if (GConfig != nullptr)
	{
		GConfig->Flush(false, GGameUserSettingsIni);
	}
}

void UGameUserSettings::ApplySettings(bool bCheckForCommandLineOverrides)
{
	(void)bCheckForCommandLineOverrides;
	SaveSettings();
}

void UGameUserSettings::SetToDefaults()
{
	bUseVSync = false;
	FrameRateLimit = 0.0f;
}
