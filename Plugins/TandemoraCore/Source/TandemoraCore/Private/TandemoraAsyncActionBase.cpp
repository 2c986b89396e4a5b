#include "TandemoraAsyncActionBase.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "TandemoraSubsystem.h"

UTandemoraSubsystem* GetSubsystemFromWorldContext(const UObject* WorldContextObject)
{
	if (GEngine == nullptr)
	{
		return nullptr;
	}
	// Blueprints may run this with a context that has no world yet; that is no error worth a log line.
	UWorld* World = GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::ReturnNull);
	UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
	return GameInstance ? GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
}

UTandemoraSubsystem* UTandemoraAsyncActionBase::GetActionSubsystem() const
{
	const UObject* Context = WorldContext.Get();
	return Context ? GetSubsystemFromWorldContext(Context) : nullptr;
}
