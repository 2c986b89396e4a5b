/*
 * Carries a client's connection attempt from driver creation through map load to the join request,
 * with the network work done by the installed hooks.
 */
#include "Engine/PendingNetGame.h"

#include "Engine/EngineNetHooks.h"
#include "Engine/WorldContext.h"

void UPendingNetGame::InitNetDriver()
{
	FEngineNetHooks& Hooks = FEngineNetHooks::Get();
	if (!Hooks.InitPendingNetDriver)
	{
		ConnectionError = TEXT("Networking is not available");
		return;
	}
	Hooks.InitPendingNetDriver(this);
}

void UPendingNetGame::Tick(float DeltaTime)
{
	FEngineNetHooks& Hooks = FEngineNetHooks::Get();
	if (Hooks.TickPendingNetGame && NetDriver != nullptr)
	{
		Hooks.TickPendingNetGame(this, DeltaTime);
	}
}

void UPendingNetGame::LoadMapCompleted(UEngine* Engine, FWorldContext& Context, bool bInLoadedMapSuccessfully, const FString& LoadMapError)
{
	(void)Engine;
	bLoadedMapSuccessfully = bInLoadedMapSuccessfully;
	if (!bInLoadedMapSuccessfully)
	{
		// A failed load always leaves a non-empty error, and no join is sent.
		ConnectionError = LoadMapError.IsEmpty() ? FString(TEXT("The host's map could not be loaded")) : LoadMapError;
		return;
	}
	LoadedWorld = Context.World();
	SendJoin();
}

void UPendingNetGame::SendJoin()
{
	FEngineNetHooks& Hooks = FEngineNetHooks::Get();
	// The hook sets bSentJoinRequest once it has sent the join, so repeated calls send nothing
	// more.
	if (Hooks.SendJoin && !bSentJoinRequest && LoadedWorld != nullptr)
	{
		Hooks.SendJoin(this, LoadedWorld);
	}
}
