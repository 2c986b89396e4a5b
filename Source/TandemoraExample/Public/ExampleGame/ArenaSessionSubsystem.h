// UArenaSessionSubsystem: tells, on every machine, where the player's game is: which map it
// opened or joined, and how it lost its game when the network failed.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "ArenaSessionSubsystem.generated.h"

class UNetDriver;
class UWorld;

UCLASS()
class TANDEMORAEXAMPLE_API UArenaSessionSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	UArenaSessionSubsystem() = default;

	virtual void Initialize(FSubsystemCollectionBase& Collection) override;
	virtual void Deinitialize() override;

	/** The player's name (the PlayerName option the current map was opened or joined with, else its online login's display name). */
	FString GetPlayerName() const;
	/** Network failures this game has seen (the last one's type, when any). */
	int32 GetNumNetworkFailures() const { return NumNetworkFailures; }
	ENetworkFailure::Type GetLastNetworkFailure() const { return LastNetworkFailure; }

	/** What a network failure means to a player ("the host stopped answering"). */
	static FString DescribeNetworkFailure(ENetworkFailure::Type FailureType, const FString& ErrorString);

private:
	void HandlePostLoadMap(UWorld* World);
	void HandleNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString);
	void HandleTravelFailure(UWorld* World, ETravelFailure::Type FailureType, const FString& ErrorString);

	FDelegateHandle PostLoadMapHandle;
	FDelegateHandle NetworkFailureHandle;
	FDelegateHandle TravelFailureHandle;
	int32 NumNetworkFailures = 0;
	ENetworkFailure::Type LastNetworkFailure = ENetworkFailure::ConnectionLost;
	/** The failure was told already: the fall back to the front end that follows it needs no words. */
	bool bFailureTold = false;
};
