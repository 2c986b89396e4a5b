// UGameEngine: the engine of a game executable: one game instance, started with the process.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Engine.h"
#include "GameEngine.generated.h"

class UGameInstance;

UCLASS(transient)
class ENGINE_API UGameEngine : public UEngine
{
	GENERATED_BODY()

public:
	UGameEngine() = default;

	/** Creates the game instance (its class from the game maps settings) and initializes it. */
	virtual void Init() override;
	/** Opens the start map: the map on the command line, else the default map. */
	virtual void Start() override;
	virtual void PreExit() override;

	/**
	 * Shuts the game instance down and makes a new one of the same class, initialized and started
	 * (what a test does to see a running process get a fresh game instance).
	 */
	UGameInstance* ReplaceGameInstance();

	UGameInstance* GameInstance = nullptr;
};
