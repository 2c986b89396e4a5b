// Backends for the module's own tests of the backend contract.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraBackend.h"
#include "TandemoraTestBackends.generated.h"

/** Implements nothing: every operation keeps the base class's default. */
UCLASS()
class UTandemoraBackend_Defaults : public UTandemoraBackend
{
	GENERATED_BODY()
};

/** Implements LeaveLobby only, recording each call and completing when told to. */
UCLASS()
class UTandemoraBackend_LeaveOnly : public UTandemoraBackend
{
	GENERATED_BODY()

public:
	virtual void LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion) override
	{
		LeftLobbyIds.Add(LobbyId);
		PendingLeave = std::move(Completion);
	}

	TArray<FString> LeftLobbyIds;
	FTandemoraErrorCallback PendingLeave;
};
