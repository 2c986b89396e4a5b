// FArenaTestGame: one game process of the example game, without a simulation: its own process
// context, the engine started with a command line, and frames on the virtual clock.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Engine.h"
#include "Engine/EngineLoop.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/ProcessContext.h"

class FArenaTestGame
{
public:
	static constexpr float FrameSeconds = 1.0f / 30.0f;

	explicit FArenaTestGame(const FString& CommandLine)
		: Context(TEXT("ArenaTest"))
		, Scope(Context)
		, GameLog(TEXT("LogArena"))
	{
		FCommandLine::Set(*CommandLine);
		FEngineLoop::Init(true);
	}
	~FArenaTestGame() { FEngineLoop::Exit(); }
	FArenaTestGame(const FArenaTestGame&) = delete;
	FArenaTestGame& operator=(const FArenaTestGame&) = delete;

	void RunFor(double Seconds)
	{
		for (double Done = 0.0; Done < Seconds; Done += FrameSeconds)
		{
			FVirtualClock::Get().Advance(FrameSeconds);
			FEngineLoop::Tick(FrameSeconds);
		}
	}

	UWorld* World() const
	{
		return GEngine != nullptr && GEngine->GetWorldContexts().Num() > 0 ? GEngine->GetWorldContexts()[0].World() : nullptr;
	}

	/** What the game told (LogArena) since it started. */
	const FScopedLogCapture& Log() const { return GameLog; }

	template <typename T>
	T* GameMode() const { return World() != nullptr ? World()->GetAuthGameMode<T>() : nullptr; }
	template <typename T>
	T* GameState() const { return World() != nullptr ? World()->GetGameState<T>() : nullptr; }

	/** The actor of the level under that name, when it is a T. */
	template <typename T>
	T* FindActor(const TCHAR* Name) const
	{
		for (T* Actor : TActorRange<T>(World()))
		{
			if (Actor->GetFName() == FName(Name))
			{
				return Actor;
			}
		}
		return nullptr;
	}

	template <typename T>
	TArray<T*> Actors() const
	{
		TArray<T*> Found;
		for (T* Actor : TActorRange<T>(World()))
		{
			Found.Add(Actor);
		}
		return Found;
	}

private:
	FProcessContext Context;
	FScopedProcessContext Scope;
	FScopedLogCapture GameLog;
};
