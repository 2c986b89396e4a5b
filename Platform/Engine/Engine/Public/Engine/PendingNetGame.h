// UPendingNetGame: a client's travel to a remote host while it is under way. The networking
// layer connects its driver to URL's address and fills in the outcome; the engine's queued-travel
// phase then loads the host's map (bSuccessfullyConnected, with URL.Map the host's map) or
// reports the failure (ConnectionError). Until one of the two happens the client stays on its map.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineBaseTypes.h"
#include "PendingNetGame.generated.h"

class UNetDriver;

UCLASS()
class ENGINE_API UPendingNetGame : public UObject
{
	GENERATED_BODY()

public:
	UPendingNetGame() = default;

	/** The driver that connects to the host (named PendingNetDriver); handed to the new world on arrival. */
	UNetDriver* NetDriver = nullptr;
	/** Where to: the host's address, and once the host answered, its map. */
	FURL URL;
	/** Set by the networking layer when the host accepted the login; the map can be loaded. */
	bool bSuccessfullyConnected = false;
	/** Set once the map loaded and the join was sent. */
	bool bSentJoinRequest = false;
	bool bLoadedMapSuccessfully = false;
	/** Why the connection failed; not empty means failed. */
	FString ConnectionError;
	/** The host's map once it loaded here. */
	class UWorld* LoadedWorld = nullptr;

	UNetDriver* GetNetDriver() const { return NetDriver; }
	/** Starts connecting (through the networking layer). */
	void InitNetDriver();
	/** One frame of the connection. */
	void Tick(float DeltaTime);
	/** Called by the engine when the host's map has loaded with this pending game. */
	void LoadMapCompleted(class UEngine* Engine, struct FWorldContext& Context, bool bInLoadedMapSuccessfully, const FString& LoadMapError);
	/** Sends the join once the map is there. */
	void SendJoin();
};
