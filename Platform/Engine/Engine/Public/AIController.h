// AAIController: a controller the game runs itself.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Controller.h"
#include "AIController.generated.h"

UCLASS()
class ENGINE_API AAIController : public AController
{
	GENERATED_BODY()

public:
	AAIController();
};
