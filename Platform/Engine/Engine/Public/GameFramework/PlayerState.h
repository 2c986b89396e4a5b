// APlayerState: what everyone knows of one player: name, unique net id, ping, bot or not.
// Every player state is sent to every client.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "GameFramework/OnlineReplStructs.h"
#include "PlayerState.generated.h"

class APawn;
class AController;

UCLASS()
class ENGINE_API APlayerState : public AActor
{
	GENERATED_BODY()

public:
	APlayerState();

	const FUniqueNetIdRepl& GetUniqueId() const { return UniqueId; }
	void SetUniqueId(const FUniqueNetIdRepl& NewUniqueId);
	virtual FString GetPlayerName() const { return PlayerNamePrivate; }
	virtual void SetPlayerName(const FString& S);
	int32 GetPlayerId() const { return PlayerId; }
	void SetPlayerId(int32 NewId) { PlayerId = NewId; }
	bool IsABot() const { return bIsABot; }
	void SetIsABot(bool bNewIsABot) { bIsABot = bNewIsABot; }
	bool IsSpectator() const { return bIsSpectator; }
	void SetIsSpectator(bool bNewSpectator) { bIsSpectator = bNewSpectator; }
	bool IsInactive() const { return bIsInactive; }
	void SetIsInactive(bool bNewInactive) { bIsInactive = bNewInactive; }

	/** The exact ping when the server measured it, else the replicated compressed ping times four. */
	float GetPingInMilliseconds() const;
	uint8 GetCompressedPing() const { return CompressedPing; }
	void SetCompressedPing(uint8 NewPing) { CompressedPing = NewPing; }
	/** Sets the exact ping (milliseconds) and the compressed one sent to clients. */
	void SetExactPing(float InExactPingMs);

	APawn* GetPawn() const { return PawnPrivate; }
	template <typename T>
	T* GetPawn() const { return Cast<T>(PawnPrivate); }
	AController* GetOwningController() const;
	void SetPawnPrivate(APawn* InPawn) { PawnPrivate = InPawn; }

	UFUNCTION()
	virtual void OnRep_UniqueId();
	UFUNCTION()
	virtual void OnRep_PlayerName();

	virtual void PostInitializeComponents() override;
	virtual void Destroyed() override;
	virtual void GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const override;

	/** The player's unique net id. */
	UPROPERTY(ReplicatedUsing = OnRep_UniqueId)
	FUniqueNetIdRepl UniqueId;

	/** The player's name. */
	UPROPERTY(ReplicatedUsing = OnRep_PlayerName)
	FString PlayerNamePrivate;

	/** Ping divided by four, as clients receive it. */
	UPROPERTY(Replicated)
	uint8 CompressedPing = 0;

	/** The server's number of the player. */
	UPROPERTY(Replicated)
	int32 PlayerId = 0;

	/** An AI player. */
	UPROPERTY(Replicated)
	bool bIsABot = false;

	/** Watches without playing. */
	UPROPERTY(Replicated)
	bool bIsSpectator = false;

	/** Kept after its player left. */
	UPROPERTY(Replicated)
	bool bIsInactive = false;

private:
	float ExactPing = 0.0f;
	bool bHasExactPing = false;
	APawn* PawnPrivate = nullptr;
};
