/*
 * Keeps an async action alive by listing it as a referenced object of a game instance until
 * SetReadyToDestroy releases it. One overload finds the game instance from a context object and
 * passes it to the other, which does the registering.
 */
#include "Kismet/BlueprintAsyncActionBase.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"

void UBlueprintAsyncActionBase::RegisterWithGameInstance(const UObject* WorldContextObject)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::ReturnNull) : nullptr;
	UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
	// Without a world, the context may still be the game instance or lie inside one.
	if (GameInstance == nullptr && WorldContextObject != nullptr)
	{
		GameInstance = Cast<UGameInstance>(const_cast<UObject*>(WorldContextObject));
		if (GameInstance == nullptr)
		{
			GameInstance = WorldContextObject->GetTypedOuter<UGameInstance>();
		}
	}
	RegisterWithGameInstance(GameInstance);
}

void UBlueprintAsyncActionBase::RegisterWithGameInstance(UGameInstance* GameInstance)
{
	if (GameInstance == nullptr)
	{
		return;
	}
	// The old reference is dropped first, so one game instance at most holds the action.
	if (UGameInstance* Old = RegisteredWithGameInstance.Get())
	{
		Old->UnregisterReferencedObject(this);
	}
	GameInstance->RegisterReferencedObject(this);
	RegisteredWithGameInstance = GameInstance;
}

void UBlueprintAsyncActionBase::SetReadyToDestroy()
{
	if (UGameInstance* GameInstance = RegisteredWithGameInstance.Get())
	{
		GameInstance->UnregisterReferencedObject(this);
	}
	RegisteredWithGameInstance.Reset();
	ConditionalBeginDestroy();
}
