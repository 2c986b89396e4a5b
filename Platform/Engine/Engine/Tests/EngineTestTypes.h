// Small classes the framework tests place, spawn and create.
#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "GameFramework/Actor.h"
#include "Engine/GameInstance.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "EngineTestTypes.generated.h"

/** Counts what the framework does to game-instance subsystems, per test. */
struct FTestSubsystemLog
{
	static TArray<FString>& Events();
};

UCLASS()
class UTestCreatedSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	virtual void Initialize(FSubsystemCollectionBase& Collection) override;
	virtual void Deinitialize() override;
};

UCLASS()
class UTestSkippedSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	virtual bool ShouldCreateSubsystem(UObject* Outer) const override { (void)Outer; return false; }
	virtual void Initialize(FSubsystemCollectionBase& Collection) override;
};

UCLASS()
class UTestRecordingComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	virtual void OnRegister() override;
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

	TArray<FString> Calls;
};

UCLASS()
class ATestValueActor : public AActor
{
	GENERATED_BODY()

public:
	ATestValueActor();

	virtual void BeginPlay() override;

	int32 Value = 0;
	int32 ValueSeenAtBeginPlay = -1;
	bool bComponentRegisteredAtBeginPlay = false;
	UTestRecordingComponent* Recorder = nullptr;
};

/** An async action that does nothing but live until it is told it is done. */
UCLASS()
class UTestAsyncAction : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()

public:
	UGameInstance* GetRegisteredGameInstance() const { return RegisteredWithGameInstance.Get(); }
};
