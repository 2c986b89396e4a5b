/*
 * Creates, ticks and destroys the engine object held in GEngine; ticking or exiting without one
 * does nothing.
 */
#include "Engine/EngineLoop.h"
#include "UObject/Package.h"
#include "Engine/GameEngine.h"
#include "Engine/EngineLogs.h"

UGameEngine* FEngineLoop::Init(bool bOpenStartMap)
{
	if (UGameEngine* Existing = Cast<UGameEngine>(GEngine))
	{
		return Existing;
	}
	UGameEngine* Engine = NewObject<UGameEngine>(GetTransientPackage());
	// Published before Init, so code that runs inside Init can already reach the engine through
	// the global.
	GEngine = Engine;
	Engine->Init();
	if (bOpenStartMap)
	{
		Engine->Start();
	}
	return Engine;
}

void FEngineLoop::Exit()
{
	UEngine* Engine = GEngine;
	if (Engine == nullptr)
	{
		return;
	}
	Engine->PreExit();
	// Cleared before destruction, so later lookups find no engine rather than a dying one.
	GEngine = nullptr;
	Engine->ConditionalBeginDestroy();
	CollectGarbage();
}

void FEngineLoop::TickWorlds(float DeltaSeconds)
{
	if (UEngine* Engine = GEngine)
	{
		Engine->Tick(DeltaSeconds);
	}
}

void FEngineLoop::TickQueuedTravel(float DeltaSeconds)
{
	if (UEngine* Engine = GEngine)
	{
		Engine->TickQueuedTravel(DeltaSeconds);
	}
}

void FEngineLoop::Tick(float DeltaSeconds)
{
	TickWorlds(DeltaSeconds);
	TickQueuedTravel(DeltaSeconds);
}
