// UGameInstanceSubsystem: a subsystem that lives as long as its game instance (its outer).
#pragma once

#include "CoreMinimal.h"
#include "Subsystems/Subsystem.h"
#include "GameInstanceSubsystem.generated.h"

class UGameInstance;

UCLASS(abstract)
class ENGINE_API UGameInstanceSubsystem : public USubsystem
{
	GENERATED_BODY()

public:
	UGameInstanceSubsystem() = default;

	UGameInstance* GetGameInstance() const;
	template <typename T>
	T* GetGameInstance() const { return Cast<T>(GetGameInstance()); }
	virtual UWorld* GetWorld() const override;
};
