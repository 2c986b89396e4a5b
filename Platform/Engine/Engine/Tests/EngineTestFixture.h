// A fresh simulated process with a started engine and game instance for each test.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineLoop.h"
#include "Engine/EngineNetHooks.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "Misc/ProcessContext.h"
#include <gtest/gtest.h>
#include <memory>

class FEngineTestBase : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Process = std::make_unique<FProcessContext>(TEXT("EngineTest"));
		Scope = std::make_unique<FScopedProcessContext>(*Process);
		Engine = FEngineLoop::Init(false);
		GameInstance = Engine->GameInstance;
	}

	void TearDown() override
	{
		FEngineLoop::Exit();
		Scope.reset();
		Process.reset();
	}

	/** Runs frames until the context's travel is done (bounded). */
	void RunTravel(int32 Frames = 3)
	{
		for (int32 Index = 0; Index < Frames; ++Index)
		{
			FEngineLoop::Tick(0.1f);
		}
	}

	UWorld* World() const { return GameInstance ? GameInstance->GetWorld() : nullptr; }

	std::unique_ptr<FProcessContext> Process;
	std::unique_ptr<FScopedProcessContext> Scope;
	UGameEngine* Engine = nullptr;
	UGameInstance* GameInstance = nullptr;
};

/** Runs a test without the networking layer (its hooks are put back after). */
struct FScopedNoNetworking
{
	FScopedNoNetworking() : Saved(FEngineNetHooks::Get()) { FEngineNetHooks::Get() = FEngineNetHooks(); }
	~FScopedNoNetworking() { FEngineNetHooks::Get() = Saved; }
	FEngineNetHooks Saved;
};

/** Registers a map for the scope of a test. */
struct FScopedTestMap
{
	FScopedTestMap(const FString& InPath, FMapDefinition Definition) : Path(InPath) { FMapRegistry::Get().Register(Path, MoveTemp(Definition)); }
	~FScopedTestMap() { FMapRegistry::Get().Unregister(Path); }
	FString Path;
};
