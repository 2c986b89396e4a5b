/*
 * Gives the engine tests things to watch: subsystems append event names to one shared string log,
 * while the component and the actor keep records on themselves for a test to read back.
 */
#include "EngineTestTypes.h"

// The static array outlives a single test and is shared by the whole test binary, so a test that
// counts events empties it first.
TArray<FString>& FTestSubsystemLog::Events()
{
	static TArray<FString> Log;
	return Log;
}

void UTestCreatedSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	(void)Collection;
	FTestSubsystemLog::Events().Add(TEXT("Created.Initialize"));
}

void UTestCreatedSubsystem::Deinitialize()
{
	FTestSubsystemLog::Events().Add(TEXT("Created.Deinitialize"));
}

void UTestSkippedSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	(void)Collection;
	FTestSubsystemLog::Events().Add(TEXT("Skipped.Initialize"));
}

void UTestRecordingComponent::OnRegister()
{
	Super::OnRegister();
	Calls.Add(TEXT("OnRegister"));
}

void UTestRecordingComponent::BeginPlay()
{
	Super::BeginPlay();
	Calls.Add(TEXT("BeginPlay"));
}

void UTestRecordingComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	Calls.Add(EndPlayReason == EEndPlayReason::Destroyed ? TEXT("EndPlay.Destroyed") : TEXT("EndPlay.Other"));
	Super::EndPlay(EndPlayReason);
}

ATestValueActor::ATestValueActor()
{
	Recorder = CreateDefaultSubobject<UTestRecordingComponent>(TEXT("Recorder"));
}

void ATestValueActor::BeginPlay()
{
	// Sampled before Super::BeginPlay, so the values show what was ready before play reached this
	// actor.
	ValueSeenAtBeginPlay = Value;
	bComponentRegisteredAtBeginPlay = Recorder != nullptr && Recorder->IsRegistered();
	Super::BeginPlay();
}
