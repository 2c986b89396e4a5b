/*
 * Ties one running game to the engine: a world context, a viewport, the local players and a set of
 * subsystems. Initialising creates the context and first player and then the subsystems;
 * StartGameInstance picks a map and browses to it, so it does nothing before that. The current
 * world is always reached through WorldContext, which the engine owns and this object only points
 * to. Shutdown undoes it all once, in an order that keeps the world reachable until its users are
 * gone.
 */
#include "Engine/GameInstance.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/GameViewportClient.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "GameMapsSettings.h"
#include "Logging/LogText.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"

// Does nothing if a context already exists, so a second initialise keeps the first one. A negative
// index means no play-in-editor prefix; index 2 gives UWorld::PIEPrefix followed by "2_".
void UGameInstance::CreateWorldContext(EWorldType::Type WorldType, int32 PIEInstanceIndex)
{
	UEngine* Engine = GetEngine();
	if (Engine == nullptr || WorldContext != nullptr)
	{
		return;
	}
	WorldContext = &Engine->CreateNewWorldContext(WorldType);
	WorldContext->OwningGameInstance = this;
	WorldContext->PIEInstance = PIEInstanceIndex;
	WorldContext->PIEPrefix = PIEInstanceIndex >= 0 ? FString::Printf(TEXT("%s%d_"), UWorld::PIEPrefix, PIEInstanceIndex) : FString();
	if (GetGameViewportClient() == nullptr)
	{
		UGameViewportClient* Viewport = NewObject<UGameViewportClient>(this);
		Viewport->GameInstance = this;
		WorldContext->GameViewport = Viewport;
		// Only the first viewport becomes the engine's main one; later instances keep theirs on
		// their own context. Shutdown makes the matching check before clearing it.
		if (Engine->GameViewport == nullptr)
		{
			Engine->GameViewport = Viewport;
		}
	}
	FString Error;
	// The first player gets no controller here, because no map has been browsed to yet.
	CreateLocalPlayer(0, Error, false);
}

void UGameInstance::InitializeStandalone()
{
	CreateWorldContext(EWorldType::Game, INDEX_NONE);
	Init();
}

void UGameInstance::InitializeForPlayInEditor(int32 PIEInstanceIndex)
{
	CreateWorldContext(EWorldType::PIE, PIEInstanceIndex < 0 ? 0 : PIEInstanceIndex);
	Init();
}

void UGameInstance::Init()
{
	SubsystemCollection.Initialize(this);
}

void UGameInstance::Shutdown()
{
	if (bShutDown)
	{
		return;
	}
	// Set before any teardown, so a repeated or nested call returns at once.
	bShutDown = true;
	// Subsystems stop first, while the world, the players and the context still exist for them to
	// use.
	SubsystemCollection.Deinitialize();
	UEngine* Engine = GetEngine();
	// Kept in a local because GetWorld reads through the context, which is cleared below before
	// the world is destroyed.
	UWorld* World = GetWorld();
	if (Engine != nullptr && WorldContext != nullptr)
	{
		Engine->CancelPending(*WorldContext);
	}
	if (World != nullptr)
	{
		World->CleanupWorld(EEndPlayReason::Quit);
	}
	// Runs backwards because RemoveLocalPlayer takes the entry out of this same array.
	for (int32 Index = LocalPlayers.Num() - 1; Index >= 0; --Index)
	{
		RemoveLocalPlayer(LocalPlayers[Index]);
	}
	if (Engine != nullptr)
	{
		if (WorldContext != nullptr)
		{
			if (World != nullptr)
			{
				WorldContext->SetCurrentWorld(nullptr);
				World->ConditionalBeginDestroy();
			}
			if (Engine->GameViewport == WorldContext->GameViewport)
			{
				Engine->GameViewport = nullptr;
			}
			Engine->DestroyWorldContext(*WorldContext);
		}
	}
	WorldContext = nullptr;
	// Registering hands over lifetime as well: objects still on the list at shutdown are
	// destroyed, not just released.
	for (UObject* Referenced : ReferencedObjects)
	{
		if (IsValid(Referenced))
		{
			Referenced->ConditionalBeginDestroy();
		}
	}
	ReferencedObjects.Empty();
}

void UGameInstance::StartGameInstance()
{
	UEngine* Engine = GetEngine();
	if (Engine == nullptr || WorldContext == nullptr)
	{
		return;
	}
	// The first command-line token that names a map (or "-map=") is the start map, with its options.
	FString StartURL;
	const TCHAR* CommandLine = FCommandLine::Get();
	FString MapValue;
	// An explicit -map= value wins and is not checked against the registry here; an empty one
	// falls through to the default map.
	if (CommandLine != nullptr && FParse::Value(CommandLine, TEXT("-map="), MapValue))
	{
		StartURL = MapValue;
	}
	else if (CommandLine != nullptr)
	{
		const TCHAR* Stream = CommandLine;
		FString Token;
		if (FParse::Token(Stream, Token, false) && !Token.StartsWith(TEXT("-")) && Token.Len() <= FURL::MaxURLLength)
		{
			const FURL Candidate(nullptr, *Token, TRAVEL_Absolute);
			// A bare word is taken as a map only if the registry knows it, so a stray first
			// argument leads to the default map. A URL that is not local and internal skips the
			// registry test.
			if (Candidate.Valid && (!Candidate.IsLocalInternal() || FMapRegistry::Get().Contains(Candidate.Map)))
			{
				StartURL = Token;
			}
		}
	}
	if (StartURL.IsEmpty())
	{
		StartURL = UGameMapsSettings::GetGameDefaultMap();
	}
	FString Error;
	const FURL URL(nullptr, *StartURL, TRAVEL_Absolute);
	// The fallback is for a failure that leaves no world at all. If a world is already loaded, the
	// game stays in it.
	if (Engine->Browse(*WorldContext, URL, Error) == EBrowseReturnVal::Failure && WorldContext->World() == nullptr)
	{
		UE_LOG(LogLoad, Warning, TEXT("Failed to enter %s: %s. Please check the log for errors."), *EscapeForLog(StartURL), *EscapeForLog(Error));
		Engine->BrowseToDefaultMap(*WorldContext);
	}
}

UWorld* UGameInstance::GetWorld() const
{
	return WorldContext ? WorldContext->World() : nullptr;
}

UEngine* UGameInstance::GetEngine() const
{
	// The outer engine is preferred to the global one, so an instance works with the engine that
	// created it.
	if (UEngine* Outer = Cast<UEngine>(GetOuter()))
	{
		return Outer;
	}
	return GEngine;
}

UGameViewportClient* UGameInstance::GetGameViewportClient() const
{
	return WorldContext ? WorldContext->GameViewport : nullptr;
}

APlayerController* UGameInstance::GetFirstLocalPlayerController(const UWorld* World) const
{
	for (ULocalPlayer* Player : LocalPlayers)
	{
		APlayerController* PC = Player ? Player->PlayerController : nullptr;
		if (PC != nullptr && IsValid(PC) && (World == nullptr || PC->GetWorld() == World))
		{
			return PC;
		}
	}
	return nullptr;
}

// Returns null only when the controller id is taken. A failed controller spawn still returns the
// new player, with the reason in OutError, so a caller that cares must check both.
ULocalPlayer* UGameInstance::CreateLocalPlayer(int32 ControllerId, FString& OutError, bool bSpawnPlayerController)
{
	OutError.Empty();
	for (ULocalPlayer* Existing : LocalPlayers)
	{
		if (Existing != nullptr && Existing->GetControllerId() == ControllerId)
		{
			OutError = FString::Printf(TEXT("A local player already exists for controller %d"), ControllerId);
			return nullptr;
		}
	}
	ULocalPlayer* NewPlayer = NewObject<ULocalPlayer>(this);
	NewPlayer->SetControllerId(ControllerId);
	LocalPlayers.Add(NewPlayer);
	UWorld* World = GetWorld();
	// A network client spawns nothing here, since player controllers are spawned by the server.
	if (bSpawnPlayerController && World != nullptr && World->GetNetMode() != NM_Client)
	{
		if (!NewPlayer->SpawnPlayActor(World->URL.ToString(true), OutError, World))
		{
			UE_LOG(LogPlayerController, Warning, TEXT("Could not spawn a controller for the new local player: %s"), *OutError);
		}
	}
	return NewPlayer;
}

bool UGameInstance::RemoveLocalPlayer(ULocalPlayer* ExistingPlayer)
{
	if (ExistingPlayer == nullptr || !LocalPlayers.Contains(ExistingPlayer))
	{
		return false;
	}
	if (APlayerController* PC = ExistingPlayer->PlayerController)
	{
		// Both links are cut before Destroy, so code run by the destruction no longer finds the
		// player through its controller.
		PC->Player = nullptr;
		ExistingPlayer->PlayerController = nullptr;
		if (IsValid(PC) && !PC->IsActorBeingDestroyed() && PC->GetWorld() != nullptr && !PC->GetWorld()->IsTearingDown())
		{
			PC->Destroy();
		}
	}
	LocalPlayers.Remove(ExistingPlayer);
	ExistingPlayer->ConditionalBeginDestroy();
	return true;
}

void UGameInstance::RegisterReferencedObject(UObject* ObjectToReference)
{
	if (ObjectToReference != nullptr)
	{
		// Added at most once, so a single unregister is enough however often the object was
		// registered.
		ReferencedObjects.AddUnique(ObjectToReference);
	}
}

void UGameInstance::UnregisterReferencedObject(UObject* ObjectToReference)
{
	ReferencedObjects.Remove(ObjectToReference);
}
