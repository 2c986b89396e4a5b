// The seam between the game framework and the networking layer. The framework runs travel,
// worlds and actors; drivers, connections, remote calls and replication live in the networking
// module, which fills these hooks when it loads. Without them the framework runs standalone:
// listening fails, remote travel fails, and every remote call runs locally.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineTypes.h"

class AActor;
class APlayerController;
class UNetDriver;
class UObject;
class UFunction;
class UPendingNetGame;
class UWorld;
struct FFrame;
struct FOutParmRec;
struct FURL;

struct ENGINE_API FEngineNetHooks
{
	/** The hooks (code, so one set for every simulated process). */
	static FEngineNetHooks& Get();

	/** Creates and starts the world's listen driver; false with Error when it cannot listen. */
	TFunction<bool(UWorld* World, FURL& URL, FString& Error)> Listen;
	/** Creates the pending game's driver and starts connecting to its URL. */
	TFunction<void(UPendingNetGame* PendingNetGame)> InitPendingNetDriver;
	/** One frame of a pending connection (the driver receives and sends). */
	TFunction<void(UPendingNetGame* PendingNetGame, float DeltaTime)> TickPendingNetGame;
	/** The host's map loaded with the pending game's driver as the world's driver: send the join. */
	TFunction<void(UPendingNetGame* PendingNetGame, UWorld* World)> SendJoin;
	/** Closes and forgets a pending game's driver (cancelled or failed). */
	TFunction<void(UPendingNetGame* PendingNetGame)> ShutdownPendingNetGame;
	/** The start and the end of a world's frame: drivers receive / send. */
	TFunction<void(UWorld* World, float DeltaSeconds)> TickDispatch;
	TFunction<void(UWorld* World, float DeltaSeconds)> TickFlush;
	/** Destroys the world's driver of that name (GameNetDriver: the world's game driver). */
	TFunction<bool(UWorld* World, FName NetDriverName)> DestroyNamedNetDriver;
	/** The name and server side of a driver (the framework only forward-declares drivers). */
	TFunction<FName(const UNetDriver* Driver)> GetNetDriverName;
	TFunction<bool(const UNetDriver* Driver)> IsServer;
	/** Where a remote function of an actor or component runs; unset: here. */
	TFunction<int32(UObject* Object, UFunction* Function, FFrame* Stack)> GetFunctionCallspace;
	/** Sends a remote call; false when it could not be sent. */
	TFunction<bool(UObject* Object, UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack)> CallRemoteFunction;
	/** An actor is being destroyed on this machine (after EndPlay, before it leaves its level). */
	TFunction<void(AActor* Actor)> NotifyActorDestroyed;

	/** What actors and components answer for their remote functions: the hook's answer, else here / not sent. */
	static int32 FunctionCallspaceOf(UObject* Object, UFunction* Function, FFrame* Stack);
	static bool CallRemoteFunctionOf(UObject* Object, UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack);
};
