// UNetDriverEOS ("/Script/SocketSubsystemEOS.NetDriverEOS"): the game's EOS net driver; all of
// its behaviour is its base's.
#pragma once

#include "CoreMinimal.h"
#include "NetDriverEOSBase.h"
#include "NetDriverEOS.generated.h"

UCLASS(transient, config = Engine)
class SOCKETSUBSYSTEMEOS_API UNetDriverEOS : public UNetDriverEOSBase
{
	GENERATED_BODY()

public:
	UNetDriverEOS() = default;
};
