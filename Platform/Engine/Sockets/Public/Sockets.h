// FSocket: one socket a socket subsystem made. The subsystem that made it destroys it
// (ISocketSubsystem::DestroySocket); what it carries is the subsystem's own affair.
#pragma once

#include "CoreMinimal.h"

class SOCKETS_API FSocket
{
public:
	FSocket(FName InSocketType, const FString& InDescription) : SocketType(InSocketType), Description(InDescription) {}
	virtual ~FSocket() = default;
	FSocket(const FSocket&) = delete;
	FSocket& operator=(const FSocket&) = delete;

	FName GetSocketType() const { return SocketType; }
	const FString& GetDescription() const { return Description; }

private:
	FName SocketType;
	FString Description;
};
