// FSocketEOS: a socket of the EOS socket subsystem: the local EOS address one net driver uses.
// The traffic itself runs over the packet network at that address; the socket ties the driver to
// its subsystem, which must outlive it.
#pragma once

#include "CoreMinimal.h"
#include "InternetAddrEOS.h"
#include "Sockets.h"

class FSocketSubsystemEOS;

class SOCKETSUBSYSTEMEOS_API FSocketEOS : public FSocket
{
public:
	FSocketEOS(FSocketSubsystemEOS& InSubsystem, FName InSocketType, const FString& InDescription);

	/** The subsystem that made it; null once that subsystem was deleted under it (a misuse). */
	FSocketSubsystemEOS* GetSubsystem() const { return Subsystem; }

	void SetLocalAddress(const FInternetAddrEOS& Address) { LocalAddress = Address; }
	const FInternetAddrEOS& GetLocalAddress() const { return LocalAddress; }

private:
	friend class FSocketSubsystemEOS;

	FSocketSubsystemEOS* Subsystem;
	FInternetAddrEOS LocalAddress;
};
