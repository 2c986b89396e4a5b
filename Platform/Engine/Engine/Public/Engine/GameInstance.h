// UGameInstance: the game's object for the life of the process (or of a play-in-editor
// instance): it owns its world context, its local players and its subsystems.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineTypes.h"
#include "Subsystems/SubsystemCollection.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "GameInstance.generated.h"

class APlayerController;
class UEngine;
class UGameViewportClient;
class ULocalPlayer;
struct FWorldContext;

UCLASS()
class ENGINE_API UGameInstance : public UObject
{
	GENERATED_BODY()

public:
	UGameInstance() = default;

	/** A standalone game: a Game world context (PIE instance -1) and one local player. */
	void InitializeStandalone();
	/** A play-in-editor instance: a PIE world context whose maps carry the instance's prefix. */
	void InitializeForPlayInEditor(int32 PIEInstanceIndex);
	/** Makes and initializes the subsystems. */
	virtual void Init();
	/** Deinitializes the subsystems, leaves the world and removes the world context. */
	virtual void Shutdown();
	/** Opens the start map: "-map"/first token of the command line when it names a map, else the default map. */
	virtual void StartGameInstance();

	FWorldContext* GetWorldContext() const { return WorldContext; }
	virtual UWorld* GetWorld() const override;
	UEngine* GetEngine() const;
	UGameViewportClient* GetGameViewportClient() const;

	// -- players ------------------------------------------------------------------------------------

	const TArray<ULocalPlayer*>& GetLocalPlayers() const { return LocalPlayers; }
	int32 GetNumLocalPlayers() const { return LocalPlayers.Num(); }
	ULocalPlayer* GetLocalPlayerByIndex(int32 Index) const { return LocalPlayers.IsValidIndex(Index) ? LocalPlayers[Index] : nullptr; }
	ULocalPlayer* GetFirstGamePlayer() const { return GetLocalPlayerByIndex(0); }
	/** The controller of the first local player (in order) that has one, optionally only in World. */
	APlayerController* GetFirstLocalPlayerController(const UWorld* World = nullptr) const;
	ULocalPlayer* CreateLocalPlayer(int32 ControllerId, FString& OutError, bool bSpawnPlayerController);
	bool RemoveLocalPlayer(ULocalPlayer* ExistingPlayer);

	// -- subsystems ---------------------------------------------------------------------------------

	template <typename TSubsystemClass>
	TSubsystemClass* GetSubsystem() const { return SubsystemCollection.GetSubsystem<TSubsystemClass>(TSubsystemClass::StaticClass()); }
	UGameInstanceSubsystem* GetSubsystemBase(TSubclassOf<UGameInstanceSubsystem> SubsystemClass) const
	{
		return SubsystemCollection.GetSubsystem<UGameInstanceSubsystem>(SubsystemClass);
	}
	template <typename TSubsystemClass>
	static TSubsystemClass* GetSubsystem(const UGameInstance* GameInstance)
	{
		return GameInstance ? GameInstance->GetSubsystem<TSubsystemClass>() : nullptr;
	}
	template <typename TSubsystemClass>
	TArray<TSubsystemClass*> GetSubsystemArray() const { return SubsystemCollection.GetSubsystemArray<TSubsystemClass>(TSubsystemClass::StaticClass()); }

	// -- async actions ------------------------------------------------------------------------------

	/** Keeps an object (an async action) alive while it works. */
	void RegisterReferencedObject(UObject* ObjectToReference);
	void UnregisterReferencedObject(UObject* ObjectToReference);

protected:
	void CreateWorldContext(EWorldType::Type WorldType, int32 PIEInstanceIndex);

	FWorldContext* WorldContext = nullptr;
	TArray<ULocalPlayer*> LocalPlayers;
	TArray<UObject*> ReferencedObjects;
	FSubsystemCollection<UGameInstanceSubsystem> SubsystemCollection;
	bool bShutDown = false;
};
