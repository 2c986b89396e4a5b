// ULevel: the actors of a world. Each world here has one level (its persistent level); the
// actors a map places live in it under their stable names, spawned ones under generated names.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineBaseTypes.h"
#include "Level.generated.h"

class AActor;
class UWorld;

UCLASS()
class ENGINE_API ULevel : public UObject
{
	GENERATED_BODY()

public:
	ULevel() = default;

	/** The world this level belongs to. */
	UWorld* OwningWorld = nullptr;
	/** The URL the level was loaded with. */
	FURL URL;
	/** Every actor of the level, in spawn order (placed actors first); destroyed ones are removed. */
	TArray<AActor*> Actors;

	virtual UWorld* GetWorld() const override { return OwningWorld; }
	bool IsPersistentLevel() const;
};
