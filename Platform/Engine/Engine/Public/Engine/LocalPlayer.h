// ULocalPlayer: a player on this machine, with the unique net id it logs in with.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Player.h"
#include "GameFramework/OnlineReplStructs.h"
#include "LocalPlayer.generated.h"

class UGameInstance;

UCLASS(transient)
class ENGINE_API ULocalPlayer : public UPlayer
{
	GENERATED_BODY()

public:
	ULocalPlayer() = default;

	UGameInstance* GetGameInstance() const;
	virtual UWorld* GetWorld() const override;

	/** The id this player logs in with: the cached one when set, else the online service's id for this player. */
	FUniqueNetIdRepl GetPreferredUniqueNetId() const;
	FUniqueNetIdRepl GetCachedUniqueNetId() const { return CachedUniqueNetId; }
	void SetCachedUniqueNetId(const FUniqueNetIdRepl& NewUniqueNetId) { CachedUniqueNetId = NewUniqueNetId; }
	/** Index among the game instance's local players. */
	int32 GetLocalPlayerIndex() const;
	int32 GetControllerId() const { return ControllerId; }
	void SetControllerId(int32 NewControllerId) { ControllerId = NewControllerId; }
	FString GetNickname() const;

	/** Logs the player into World's game mode (the host or standalone side of a map load). */
	virtual bool SpawnPlayActor(const FString& URL, FString& OutError, UWorld* InWorld);

private:
	FUniqueNetIdRepl CachedUniqueNetId;
	int32 ControllerId = 0;
};
