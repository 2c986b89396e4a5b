// UGameMapsSettings: the game's default map, server default map, default game mode and game
// instance class. They are read from the engine configuration, section
// [/Script/EngineSettings.GameMapsSettings], as the engine's project settings write them.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "GameMapsSettings.generated.h"

UCLASS()
class ENGINE_API UGameMapsSettings : public UObject
{
	GENERATED_BODY()

public:
	UGameMapsSettings() = default;

	/** The configuration section of these settings. */
	static const TCHAR* const SectionName;

	/** The map a game opens when nothing else is asked for, and where failed travel lands. */
	static FString GetGameDefaultMap();
	static void SetGameDefaultMap(const FString& NewMap);
	static FString GetServerDefaultMap();
	/** The game mode class path used when a map names none. */
	static FString GetGlobalDefaultGameMode();
	/** The game instance class path ("/Script/Engine.GameInstance" when none). */
	static FString GetGameInstanceClass();
	static UGameMapsSettings* GetGameMapsSettings();
};
