// ISocketSubsystem: one kind of socket (the platform's own, EOS peer-to-peer, ...), found by the
// name it registered under with the "Sockets" module (SocketSubsystemModule.h).
#pragma once

#include "CoreMinimal.h"

class FSocket;

SOCKETS_API DECLARE_LOG_CATEGORY_EXTERN(LogSockets, Log, All);

class SOCKETS_API ISocketSubsystem
{
public:
	virtual ~ISocketSubsystem() = default;

	/**
	 * The subsystem registered under the name (NAME_None: the default one) in the running process,
	 * or null. It never loads the "Sockets" module: without it loaded nothing is registered.
	 */
	static ISocketSubsystem* Get(const FName& SubsystemName = NAME_None);

	/** Starts the subsystem; false with a reason in Error when it cannot run. */
	virtual bool Init(FString& Error) = 0;
	virtual void Shutdown() = 0;
	/** The name this kind of subsystem registers under ("EOS", ...). */
	virtual FName GetSocketAPIName() const = 0;

	/** A new socket of this subsystem, or null; give it back through DestroySocket. */
	virtual FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, const FName& ProtocolName = NAME_None) = 0;
	virtual void DestroySocket(FSocket* Socket) = 0;
};
