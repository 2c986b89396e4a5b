// AInfo: an actor that is not in the world as a thing, only as information (game mode, game
// state, game session, player state in the engine).
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Info.generated.h"

UCLASS(abstract)
class ENGINE_API AInfo : public AActor
{
	GENERATED_BODY()

public:
	AInfo() = default;
};
