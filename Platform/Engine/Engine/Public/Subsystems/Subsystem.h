// USubsystem: an object whose life the engine ties to another (here: the game instance). The
// engine makes one of every registered, non-abstract subclass that agrees to be made.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Subsystem.generated.h"

class FSubsystemCollectionBase;

UCLASS(abstract)
class ENGINE_API USubsystem : public UObject
{
	GENERATED_BODY()

public:
	USubsystem() = default;

	/** Whether to make this subsystem for Outer (asked of the class default object). */
	virtual bool ShouldCreateSubsystem(UObject* Outer) const { (void)Outer; return true; }
	/** Runs once, after every subsystem of the collection was made. */
	virtual void Initialize(FSubsystemCollectionBase& Collection) { (void)Collection; }
	/** Runs once, before the subsystem goes away. */
	virtual void Deinitialize() {}
};
