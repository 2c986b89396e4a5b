// UGameUserSettings: the player's own settings, kept in the GameUserSettings configuration
// ([/Script/Engine.GameUserSettings]); SaveSettings writes and flushes that file.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "GameUserSettings.generated.h"

UCLASS(config = GameUserSettings, configdonotcheckdefaults)
class ENGINE_API UGameUserSettings : public UObject
{
	GENERATED_BODY()

public:
	UGameUserSettings() = default;

	/** The running process's settings object. */
	static UGameUserSettings* GetGameUserSettings();

	virtual void LoadSettings(bool bForceReload = false);
	virtual void SaveSettings();
	virtual void ApplySettings(bool bCheckForCommandLineOverrides);
	virtual void SetToDefaults();

	bool IsVSyncEnabled() const { return bUseVSync; }
	void SetVSyncEnabled(bool bEnable) { bUseVSync = bEnable; }
	float GetFrameRateLimit() const { return FrameRateLimit; }
	void SetFrameRateLimit(float NewLimit) { FrameRateLimit = NewLimit; }

	/** Vertical sync. */
	UPROPERTY(config)
	bool bUseVSync = false;

	/** Frames per second cap (0: none). */
	UPROPERTY(config)
	float FrameRateLimit = 0.0f;

	/** Settings format version. */
	UPROPERTY(config)
	int32 Version = 0;
};
