// The base of the Blueprint async actions: each node finds the game instance's
// UTandemoraSubsystem through its world context, runs one operation and fires exactly one of its
// two pins with the outcome, once.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "UObject/Package.h"
#include "UObject/WeakObjectPtr.h"
#include "TandemoraTypes.h"
#include "TandemoraAsyncActionBase.generated.h"

class UTandemoraSubsystem;

/**
 * The UTandemoraSubsystem of the game instance that owns the context object's world; none
 * without an engine, a world for the object or a game instance.
 */
TANDEMORACORE_API UTandemoraSubsystem* GetSubsystemFromWorldContext(const UObject* WorldContextObject);

// =============================================================================================
// UTandemoraAsyncActionBase
// =============================================================================================

UCLASS(Abstract)
class TANDEMORACORE_API UTandemoraAsyncActionBase : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()

public:
	/** The subsystem of the world context the factory was given; none when that object is gone. */
	UTandemoraSubsystem* GetActionSubsystem() const;

protected:
	/** The only failure an action raises itself: there is no subsystem to ask. */
	static FTandemoraError MakeNoGameInstanceError() { return FTandemoraError(ETandemoraResult::NotSupported, TEXT("No game instance")); }

	/** What every factory does first: a new action in the transient package, kept alive by the game instance. */
	template <typename ActionType>
	static ActionType* CreateAction(UObject* WorldContextObject)
	{
		ActionType* Action = NewObject<ActionType>(GetTransientPackage());
		Action->RegisterWithGameInstance(WorldContextObject);
		Action->WorldContext = WorldContextObject;
		return Action;
	}

	/**
	 * A completion for the subsystem that holds the action weakly: an action that is gone hears
	 * nothing; otherwise Finish runs with the outcome and the operation's results.
	 */
	template <typename ActionType, typename... ResultTypes>
	static TFunction<void(const FTandemoraError&, ResultTypes...)> MakeCompletion(ActionType* Action, void (ActionType::*Finish)(const FTandemoraError&, ResultTypes...))
	{
		TWeakObjectPtr<ActionType> WeakAction(Action);
		return [WeakAction, Finish](const FTandemoraError& Error, ResultTypes... Results)
		{
			if (ActionType* Alive = WeakAction.Get())
			{
				(Alive->*Finish)(Error, Results...);
			}
		};
	}

	/** Fires OnSuccess or OnFailure by the outcome, then declares the action ready to be destroyed. */
	template <typename PinType, typename... ResultTypes>
	void FirePin(PinType& OnSuccess, PinType& OnFailure, const FTandemoraError& Error, const ResultTypes&... Results)
	{
		(Error.IsSuccess() ? OnSuccess : OnFailure).Broadcast(Error, Results...);
		SetReadyToDestroy();
	}

private:
	/** The factory's world context; held weakly so the action never keeps a world alive. */
	TWeakObjectPtr<UObject> WorldContext;
};
