// A simulation of game processes with the EOS SDK's library loaded, the engine running, their SDK
// managers ticking, and EOS sockets started the way an online backend starts them.
//
//   FEOSPluginFixture Fixture;
//   FSimProcess& Host = Fixture.AddGame(TEXT("Host"));
//   const FString HostId = Fixture.LogInAndStartSockets(Host);
#pragma once

#include "CoreMinimal.h"
#include "EOSPlatformHandle.h"
#include "EOSSimService.h"
#include "SocketSubsystemEOSUtils.h"
#include "Simulation.h"
#include <memory>

class FSocketSubsystemEOS;
class UNetDriver;
class UWorld;

/** Readable FString values in test failures. */
inline void PrintTo(const FString& Value, std::ostream* Stream) { *Stream << '"' << *Value << '"'; }

/** The socket-utility object a backend gives the socket subsystem: the user it logged in. */
class FTestSocketUtils : public ISocketSubsystemEOSUtils
{
public:
	EOS_ProductUserId LocalUserId = nullptr;

	virtual EOS_ProductUserId GetLocalUserId() override { return LocalUserId; }
	virtual FString GetSessionId() override { return FString(); }
	virtual FName GetSubsystemInstanceName() override { return NAME_None; }
	virtual bool IsLocalUserIdValid() override { return LocalUserId != nullptr && EOS_ProductUserId_IsValid(LocalUserId) == EOS_TRUE; }
};

class FEOSPluginFixture
{
public:
	static const TCHAR* const MapPath;
	/** The GameNetDriver definition of every game: the EOS driver, the IP driver as its fallback. */
	static const TCHAR* const EngineIni;

	FEOSPluginFixture();
	~FEOSPluginFixture();

	FSimulation& Sim() { return *Simulation; }

	/** A game on MapPath (standalone) with the SDK's library loaded or not, without the modules named. */
	FSimProcess& AddGame(const FString& Name, bool bWithLibrary = true, const TArray<FString>& ExcludedModules = TArray<FString>());

	/** The process's platform, made by its SDK manager for the service's product. */
	IEOSPlatformHandlePtr CreatePlatform(FSimProcess& Process);
	/** Lets go of the process's platform (the socket subsystems made over it keep theirs). */
	void DropPlatform(FSimProcess& Process);
	/** Logs the process in to Connect with its device id on its platform; the user's id text. */
	FString LogIn(FSimProcess& Process);
	/** A socket subsystem over the process's platform, for the user (null: none); Init's result and error. */
	FSocketSubsystemEOS* MakeSockets(FSimProcess& Process, EOS_ProductUserId User, bool* bOutStarted = nullptr, FString* OutError = nullptr);
	/** CreatePlatform, LogIn and a started socket subsystem: the user's id text. */
	FString LogInAndStartSockets(FSimProcess& Process);

	/** Sets bIsUsingP2PSockets on both driver classes' default objects of the process. */
	static void SetP2P(FSimProcess& Process, bool bOn);

	UWorld* GetWorld(FSimProcess& Process);
	UNetDriver* GetDriver(FSimProcess& Process);
	/** Host: opens MapPath as a listen server. Client: travels to the address. */
	void Listen(FSimProcess& Host);
	void Travel(FSimProcess& Client, const FString& Address);
	/** The client has its controller from a host. */
	bool HasJoined(FSimProcess& Client);

	EOS_ProductUserId UserOf(FSimProcess& Process);
	/** The socket misuses of the process so far (at the end, any left fails the test unless accepted). */
	TArray<FString> SocketMisuses(FSimProcess& Process);
	void AcceptMisuses(FSimProcess& Process);

private:
	struct FGame
	{
		IEOSPlatformHandlePtr Platform;
		TSharedPtr<FTestSocketUtils, ESPMode::ThreadSafe> Utils;
		TArray<FSocketSubsystemEOS*> Sockets;
		TArray<FString> Misuses;
		bool bMisuseExpected = false;
	};

	std::unique_ptr<FSimulation> Simulation;
	TMap<FString, FGame> Games;
};
