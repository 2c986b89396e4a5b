// Fills the framework's networking seam (EngineNetHooks.h) when the module loads: net drivers are
// made from the engine's GameNetDriver definition, worlds tick them, actors' remote calls go
// through them.
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/EngineNetHooks.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/PendingNetGame.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Logging/LogText.h"
#include "UObject/Package.h"

namespace UE::Net::Private
{
	int32 GetFunctionCallspace(UObject* Object, UFunction* Function);
	bool CallRemoteFunction(UObject* Object, UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack);

	/** Makes a driver of the GameNetDriver definition's class (its fallback when the first is missing, unavailable or fails InitFn). */
	UNetDriver* CreateGameNetDriver(FName DriverName, TFunctionRef<bool(UNetDriver*, FString&)> InitFn, FString& Error)
	{
		// Used when there is no engine or no definition: the IP driver is the sole candidate,
		// since the loop skips the NAME_None slot.
		FName ClassNames[2] = { FName(UEngine::IpNetDriverClassName), NAME_None };
		if (GEngine != nullptr)
		{
			if (const FNetDriverDefinition* Definition = GEngine->FindNetDriverDefinition(NAME_GameNetDriver))
			{
				ClassNames[0] = Definition->DriverClassName;
				ClassNames[1] = Definition->DriverClassNameFallback;
			}
		}
		// Stays only if no candidate gets as far as InitFn. A failing InitFn replaces it with its
		// own reason, and a later failure replaces an earlier one; a class that is merely missing
		// or unavailable leaves the text as it was.
		Error = TEXT("No net driver class could be created");
		for (const FName ClassName : ClassNames)
		{
			if (ClassName == NAME_None)
			{
				continue;
			}
			UClass* DriverClass = StaticLoadClass(UNetDriver::StaticClass(), nullptr, *ClassName.ToString());
			if (DriverClass == nullptr || DriverClass->HasAnyClassFlags(CLASS_Abstract))
			{
				UE_LOG(LogNet, Log, TEXT("Net driver class %s is not loaded"), *EscapeForLog(ClassName.ToString()));
				continue;
			}
			UNetDriver* Driver = NewObject<UNetDriver>(GetTransientPackage(), DriverClass);
			if (Driver == nullptr)
			{
				continue;
			}
			if (!Driver->IsAvailable())
			{
				UE_LOG(LogNet, Log, TEXT("Net driver class %s is not available"), *EscapeForLog(ClassName.ToString()));
				Driver->ConditionalBeginDestroy();
				continue;
			}
			// Name and definition are set before InitFn, so the driver already carries them while
			// it starts to listen or connect.
			Driver->SetNetDriverName(DriverName);
			Driver->NetDriverDefinition = NAME_GameNetDriver;
			FString InitError;
			if (InitFn(Driver, InitError))
			{
				UE_LOG(LogNet, Log, TEXT("Created %s of class %s"), *DriverName.ToString(), *EscapeForLog(ClassName.ToString()));
				return Driver;
			}
			Error = InitError;
			UE_LOG(LogNet, Warning, TEXT("%s of class %s failed to start: %s"), *DriverName.ToString(), *EscapeForLog(ClassName.ToString()), *EscapeForLog(InitError));
			// Each rejected driver is destroyed before the next candidate is tried, so at most one
			// driver comes out of the loop.
			Driver->ConditionalBeginDestroy();
		}
		return nullptr;
	}

	// Shuts the driver down while it still has its world and pending game, then cuts both links
	// before destruction begins. Null is accepted and ignored.
	void DestroyDriver(UNetDriver* Driver)
	{
		if (Driver != nullptr)
		{
			Driver->Shutdown();
			Driver->SetWorld(nullptr);
			Driver->PendingNetGame = nullptr;
			Driver->ConditionalBeginDestroy();
		}
	}

	// Leaves the result on the pending game: either NetDriver is set, or it is null and
	// ConnectionError holds the reason.
	void InitPendingNetDriver(UPendingNetGame* Pending)
	{
		FString Error;
		UNetDriver* Driver = CreateGameNetDriver(NAME_PendingNetDriver, [Pending](UNetDriver* NewDriver, FString& InitError)
			{
				// Set before connecting, and kept until SendJoin clears it. While it points here,
				// ShutdownPendingNetGame treats the driver as the pending game's to destroy.
				NewDriver->PendingNetGame = Pending;
				return NewDriver->InitConnect(nullptr, Pending->URL, InitError);
			}, Error);
		Pending->NetDriver = Driver;
		if (Driver == nullptr)
		{
			Pending->ConnectionError = Error;
		}
	}

	// Hands the connected driver over from the pending game to the loaded world, then asks to
	// join. With no driver or no world it returns before bSentJoinRequest is set, so a later call
	// can still do the work.
	void SendJoin(UPendingNetGame* Pending, UWorld* World)
	{
		UNetDriver* Driver = Pending->NetDriver;
		if (Driver == nullptr || World == nullptr)
		{
			return;
		}
		Driver->SetWorld(World);
		// Clearing this link marks the change of owner. Pending->NetDriver still points at the
		// driver, and without this ShutdownPendingNetGame would destroy a driver the world is
		// using.
		Driver->PendingNetGame = nullptr;
		Driver->SetNetDriverName(NAME_GameNetDriver);
		// Skipped when the world already holds this driver, so it isn't assigned twice.
		if (World->GetNetDriver() != Driver)
		{
			World->SetNetDriver(Driver, NM_Client);
		}
		// Sent last, once the driver has its world and its final name.
		Driver->SendJoin();
		Pending->bSentJoinRequest = true;
	}

	// The constructor does all the work: it fills each hook with a lambda that looks up the driver
	// at call time, so no hook keeps a driver pointer between calls.
	struct FRegisterNetHooks
	{
		FRegisterNetHooks()
		{
			FEngineNetHooks& Hooks = FEngineNetHooks::Get();
			Hooks.Listen = [](UWorld* World, FURL& URL, FString& Error) -> bool
			{
				// Capturing URL by reference is fine because InitFn runs only inside
				// CreateGameNetDriver, before this hook returns.
				UNetDriver* Driver = CreateGameNetDriver(NAME_GameNetDriver, [World, &URL](UNetDriver* NewDriver, FString& InitError)
					{
						NewDriver->SetWorld(World);
						return NewDriver->InitListen(nullptr, URL, false, InitError);
					}, Error);
				if (Driver == nullptr)
				{
					return false;
				}
				// The world gets the driver only after InitListen succeeded, so a failed attempt
				// doesn't change the world's driver or net mode.
				World->SetNetDriver(Driver, NM_ListenServer);
				UE_LOG(LogNet, Log, TEXT("Listening at %s"), *Driver->LowLevelGetNetworkNumber());
				return true;
			};
			Hooks.InitPendingNetDriver = [](UPendingNetGame* Pending) { InitPendingNetDriver(Pending); };
			Hooks.TickPendingNetGame = [](UPendingNetGame* Pending, float DeltaTime)
			{
				if (UNetDriver* Driver = Pending->NetDriver)
				{
					Driver->TickDispatch(DeltaTime);
					// Dispatch may handle messages that make the pending game drop or replace its
					// driver, so flush runs only if it still holds the one just dispatched.
					if (Pending->NetDriver == Driver)
					{
						Driver->TickFlush(DeltaTime);
					}
				}
			};
			Hooks.SendJoin = [](UPendingNetGame* Pending, UWorld* World) { SendJoin(Pending, World); };
			Hooks.ShutdownPendingNetGame = [](UPendingNetGame* Pending)
			{
				// A driver that became the world's (the map loaded) is the world's to close.
				UNetDriver* Driver = Pending->NetDriver;
				if (Driver != nullptr && Driver->PendingNetGame == Pending)
				{
					DestroyDriver(Driver);
				}
				// Cleared in both cases: the driver is either destroyed or left to the world.
				Pending->NetDriver = nullptr;
			};
			Hooks.TickDispatch = [](UWorld* World, float DeltaSeconds)
			{
				if (UNetDriver* Driver = World->GetNetDriver())
				{
					Driver->TickDispatch(DeltaSeconds);
				}
			};
			Hooks.TickFlush = [](UWorld* World, float DeltaSeconds)
			{
				// Looked up again rather than kept from TickDispatch, as the world's driver can
				// change between the two calls.
				if (UNetDriver* Driver = World->GetNetDriver())
				{
					Driver->TickFlush(DeltaSeconds);
				}
			};
			Hooks.DestroyNamedNetDriver = [](UWorld* World, FName NetDriverName) -> bool
			{
				UNetDriver* Driver = World != nullptr ? World->GetNetDriver() : nullptr;
				// NAME_GameNetDriver matches the world's driver whatever it is called; any other
				// name must equal the driver's own. False means nothing was destroyed.
				if (Driver == nullptr || (NetDriverName != NAME_GameNetDriver && Driver->GetNetDriverName() != NetDriverName))
				{
					return false;
				}
				// The world lets go first, so it no longer hands out the driver while that shuts
				// down.
				World->SetNetDriver(nullptr, NM_Standalone);
				DestroyDriver(Driver);
				return true;
			};
			Hooks.GetNetDriverName = [](const UNetDriver* Driver) { return Driver != nullptr ? Driver->GetNetDriverName() : FName(); };
			Hooks.IsServer = [](const UNetDriver* Driver) { return Driver != nullptr && Driver->IsServer(); };
			Hooks.GetFunctionCallspace = [](UObject* Object, UFunction* Function, FFrame* Stack)
			{
				(void)Stack;
				return GetFunctionCallspace(Object, Function);
			};
			Hooks.CallRemoteFunction = [](UObject* Object, UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack)
			{
				return CallRemoteFunction(Object, Function, Parms, OutParms, Stack);
			};
			Hooks.NotifyActorDestroyed = [](AActor* Actor)
			{
				// A missing actor, world or driver ends the chain quietly, so actors in a
				// standalone world need no check of their own.
				UWorld* World = Actor != nullptr ? Actor->GetWorld() : nullptr;
				if (UNetDriver* Driver = World != nullptr ? World->GetNetDriver() : nullptr)
				{
					Driver->NotifyActorDestroyed(Actor);
				}
			};
		}
	};

	// Constructing this object at static initialization is what runs the registration; nothing
	// else refers to it here.
	const FRegisterNetHooks GRegisterNetHooks;
}
