// Net ids are read back through the running process's online engine interface, which knows an id
// type once an online service registers it. The seed corpus's ids are of the NULL service's type,
// so each target registers that type before its first input, as the service would at start-up.
#pragma once

#include "CoreMinimal.h"
#include "Net/OnlineEngineInterface.h"

inline void RegisterFuzzNetIdType()
{
	const FName Type(TEXT("NULL"));
	UOnlineEngineInterface* Online = UOnlineEngineInterface::Get();
	if (Online != nullptr && !Online->IsUniqueNetIdTypeRegistered(Type))
	{
		Online->RegisterUniqueNetIdType(Type);
	}
}
