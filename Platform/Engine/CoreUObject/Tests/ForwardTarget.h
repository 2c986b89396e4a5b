// A class that ReflectionTestTypes.h only forward-declares, so its property tables are made
// without the pointee's definition.
#pragma once

#include "UObject/Object.h"
#include "ForwardTarget.generated.h"

UCLASS()
class UTestForwardTarget : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(SaveGame) int32 Value = 0;
};
