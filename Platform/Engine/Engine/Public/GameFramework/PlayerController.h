// APlayerController: the controller of one player, played by a local player or (on the host)
// a remote player's net connection.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Controller.h"
#include "GameFramework/OnlineReplStructs.h"
#include "PlayerController.generated.h"

class UNetConnection;
class UPlayer;

/** Voice mute state of a player controller. */
struct ENGINE_API FPlayerMuteList
{
	/** The voice hand-shake with the server completed (muting works from then on). */
	bool bHasVoiceHandshakeCompleted = false;
	/** Players this player muted. */
	TArray<FUniqueNetIdRepl> VoiceMuteList;
	/** Players the game muted for this player. */
	TArray<FUniqueNetIdRepl> GameplayVoiceMuteList;
	bool IsMuted(const FUniqueNetIdRepl& PlayerId) const { return VoiceMuteList.Contains(PlayerId) || GameplayVoiceMuteList.Contains(PlayerId); }
};

UCLASS()
class ENGINE_API APlayerController : public AController
{
	GENERATED_BODY()

public:
	APlayerController();

	/** The local player or net connection that plays this controller; null once its connection is gone. */
	UPlayer* Player = nullptr;
	/** The connection when a remote player plays it. */
	UNetConnection* NetConnection = nullptr;
	/** Index of the player on its connection. */
	uint8 NetPlayerIndex = 0;
	FPlayerMuteList MuteList;

	/** Played by Player; a local player also gets this as its controller. */
	virtual void SetPlayer(UPlayer* InPlayer);
	UPlayer* GetNetOwningPlayer() override { return Player; }
	virtual UNetConnection* GetNetConnection() const override { return NetConnection; }
	virtual const AActor* GetNetOwner() const override { return this; }
	virtual bool IsLocalController() const override;
	class ULocalPlayer* GetLocalPlayer() const;
	/** Travel of this player's machine (on the host: sent to the client). */
	void ClientTravel(const FString& URL, ETravelType TravelType, bool bSeamless = false);

	/** Sent to the client: travel there. */
	UFUNCTION(Reliable, Client)
	void ClientTravelInternal(const FString& URL, uint8 TravelType, bool bSeamless);
	/** Sent to the client: the host removed it, with the reason. */
	UFUNCTION(Reliable, Client)
	void ClientWasKicked(const FText& KickReason);
	/** Sent to the server: mute that player's voice for this player. */
	UFUNCTION(Reliable, Server)
	void ServerMutePlayer(FUniqueNetIdRepl PlayerId);
	UFUNCTION(Reliable, Server)
	void ServerUnmutePlayer(FUniqueNetIdRepl PlayerId);

	bool IsPlayerMuted(const FUniqueNetIdRepl& PlayerId) const { return MuteList.IsMuted(PlayerId); }

	/** On the host: whether this controller's client has loaded the host's current world (a local controller always has). */
	bool HasClientLoadedCurrentWorld() const;
	/** Set by the host when the client joins from its loaded map; a remote controller starts without it. */
	bool bClientLoadedCurrentWorld = false;

	virtual void InitPlayerState() override;
	virtual void Destroyed() override;
	/** The host's handling of a leaving player's pawn: destroyed with it. */
	virtual void PawnLeavingGame();

protected:
	virtual void OnPossess(APawn* InPawn) override;
};
