/*
 * Owns the game instance of a standalone engine and takes it through its life. Init creates and
 * initialises it, Start sends it to its first map, and PreExit tears it down. ReplaceGameInstance
 * runs that whole cycle in one call while the engine keeps running.
 */
#include "Engine/GameEngine.h"
#include "Engine/EngineLogs.h"
#include "Engine/GameInstance.h"
#include "GameMapsSettings.h"
#include "Logging/LogText.h"

void UGameEngine::Init()
{
	UEngine::Init();
	UClass* GameInstanceClass = StaticLoadClass(UGameInstance::StaticClass(), nullptr, *UGameMapsSettings::GetGameInstanceClass());
	if (GameInstanceClass == nullptr)
	{
		UE_LOG(LogEngine, Warning, TEXT("Game instance class %s not found; using GameInstance"), *EscapeForLog(UGameMapsSettings::GetGameInstanceClass()));
		GameInstanceClass = UGameInstance::StaticClass();
	}
	GameInstance = NewObject<UGameInstance>(this, GameInstanceClass);
	GameInstance->InitializeStandalone();
}

void UGameEngine::Start()
{
	if (GameInstance != nullptr)
	{
		GameInstance->StartGameInstance();
	}
}

void UGameEngine::PreExit()
{
	if (GameInstance != nullptr)
	{
		// The instance goes before UEngine::PreExit because its Shutdown still calls into the
		// engine to cancel travel and destroy the world context.
		GameInstance->Shutdown();
		GameInstance->ConditionalBeginDestroy();
		GameInstance = nullptr;
	}
	UEngine::PreExit();
}

UGameInstance* UGameEngine::ReplaceGameInstance()
{
	// The class is read before the old instance is destroyed, so the replacement keeps a
	// configured subclass.
	UClass* GameInstanceClass = GameInstance != nullptr ? GameInstance->GetClass() : UGameInstance::StaticClass();
	if (GameInstance != nullptr)
	{
		GameInstance->Shutdown();
		GameInstance->ConditionalBeginDestroy();
		GameInstance = nullptr;
	}
	GameInstance = NewObject<UGameInstance>(this, GameInstanceClass);
	GameInstance->InitializeStandalone();
	GameInstance->StartGameInstance();
	return GameInstance;
}
