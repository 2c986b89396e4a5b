// A game session whose capacity the test sets.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameSession.h"
#include "TandemoraPreLoginTestTypes.generated.h"

UCLASS()
class ATandemoraTestGameSession : public AGameSession
{
	GENERATED_BODY()

public:
	bool bFull = false;
	virtual bool AtCapacity(bool /*bSpectator*/) override { return bFull; }
};
