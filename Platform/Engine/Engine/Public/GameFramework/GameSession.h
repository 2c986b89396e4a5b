// AGameSession: the server's view of the session: capacity, login approval, kicking.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Info.h"
#include "GameFramework/OnlineReplStructs.h"
#include "GameSession.generated.h"

class APlayerController;

UCLASS()
class ENGINE_API AGameSession : public AInfo
{
	GENERATED_BODY()

public:
	AGameSession();

	/** Players the server takes. */
	int32 MaxPlayers = 16;
	int32 MaxSpectators = 2;
	int32 MaxPartySize = INDEX_NONE;
	FName SessionName = NAME_GameSession;

	/** The server is full for a player (or for a spectator). Standalone games never are. */
	virtual bool AtCapacity(bool bSpectator);
	/** The error text for a login with these options; empty admits. */
	virtual FString ApproveLogin(const FString& Options);
	/** Removes a remote player: tells its client why, destroys its pawn and controller. False for a local player. */
	virtual bool KickPlayer(APlayerController* KickedPlayer, const FText& KickReason);
	virtual void InitOptions(const FString& Options);
	virtual void RegisterPlayer(APlayerController* NewPlayer, const FUniqueNetIdRepl& UniqueId, bool bWasFromInvite);
	virtual void NotifyLogout(const APlayerController* PC);
	virtual void HandleMatchIsWaitingToStart() {}
	virtual void HandleMatchHasStarted() {}
	virtual void HandleMatchHasEnded() {}
};
