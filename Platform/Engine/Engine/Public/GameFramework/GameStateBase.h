// AGameStateBase: what every machine knows of the game: its player states in join order and
// whether play has begun.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Info.h"
#include "Online/CoreOnline.h"
#include "GameStateBase.generated.h"

class AGameModeBase;
class APlayerState;

UCLASS()
class ENGINE_API AGameStateBase : public AInfo
{
	GENERATED_BODY()

public:
	AGameStateBase();

	/** Every player state, in the order the players joined. */
	TArray<APlayerState*> PlayerArray;

	virtual void AddPlayerState(APlayerState* PlayerState);
	virtual void RemovePlayerState(APlayerState* PlayerState);
	APlayerState* GetPlayerStateFromUniqueNetId(const FUniqueNetIdWrapper& InPlayerId) const;

	AGameModeBase* GetDefaultGameMode() const;
	const AGameModeBase* GetAuthGameMode() const { return AuthorityGameMode; }
	/** Begins play of the world (the game mode's StartPlay). */
	virtual void HandleBeginPlay();
	virtual bool HasBegunPlay() const { return bReplicatedHasBegunPlay; }
	virtual bool HasMatchStarted() const { return HasBegunPlay(); }
	virtual bool HasMatchEnded() const { return false; }
	/** Server world time as the game state tells it. */
	virtual double GetServerWorldTimeSeconds() const;
	virtual void PostInitializeComponents() override;
	virtual void GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const override;

	UFUNCTION()
	virtual void OnRep_ReplicatedHasBegunPlay();

	/** The game mode class (clients learn it from here). */
	UPROPERTY(Replicated)
	TSubclassOf<AGameModeBase> GameModeClass;

	/** Play has begun on the server. */
	UPROPERTY(ReplicatedUsing = OnRep_ReplicatedHasBegunPlay)
	bool bReplicatedHasBegunPlay = false;

	/** Engine: set by the game mode that spawned it. */
	AGameModeBase* AuthorityGameMode = nullptr;
};
