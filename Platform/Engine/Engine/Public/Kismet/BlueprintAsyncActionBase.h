// UBlueprintAsyncActionBase: one asynchronous Blueprint operation. Its game instance keeps it
// while it works; SetReadyToDestroy lets it go (it is destroyed then).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "BlueprintAsyncActionBase.generated.h"

class UGameInstance;

UCLASS(abstract)
class ENGINE_API UBlueprintAsyncActionBase : public UObject
{
	GENERATED_BODY()

public:
	UBlueprintAsyncActionBase() = default;

	/** Starts the operation (Blueprint calls it after creating the action). */
	virtual void Activate() {}
	/** Keeps the action alive with the world context object's game instance. */
	virtual void RegisterWithGameInstance(const UObject* WorldContextObject);
	virtual void RegisterWithGameInstance(UGameInstance* GameInstance);
	/** The action is done: it is released and destroyed. */
	virtual void SetReadyToDestroy();

protected:
	TWeakObjectPtr<UGameInstance> RegisteredWithGameInstance;
};
