// The small game the networking scenarios play: a component with remote calls both ways and
// replicated properties, the actor that carries it, and a game mode that refuses on request.
#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameModeBase.h"
#include "NetScenarioTypes.generated.h"

/** What the remote calls carry. */
USTRUCT()
struct FNetScenarioPayload
{
	GENERATED_BODY()

	/** A number that says which call this is. */
	UPROPERTY()
	int32 Sequence = 0;

	/** Text that must arrive as sent, non-ASCII included. */
	UPROPERTY()
	FString Text;

	/** A list of values. */
	UPROPERTY()
	TArray<int32> Values;

	bool operator==(const FNetScenarioPayload& Other) const { return Sequence == Other.Sequence && Text == Other.Text && Values == Other.Values; }
	friend FArchive& operator<<(FArchive& Ar, FNetScenarioPayload& Payload) { return Ar << Payload.Sequence << Payload.Text << Payload.Values; }
};

/** Added by the host to every player controller; replicated with it to the owning client. */
UCLASS()
class UNetScenarioComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UNetScenarioComponent();

	/** Client to host: echoes back what it got. */
	UFUNCTION(Server, Reliable)
	void ServerEcho(const FNetScenarioPayload& Payload, const TArray<uint8>& Bytes);

	/** Host to client. */
	UFUNCTION(Client, Reliable)
	void ClientEcho(const FNetScenarioPayload& Payload, const TArray<uint8>& Bytes);

	/** Client to host; a negative value fails validation. */
	UFUNCTION(Server, Reliable, WithValidation)
	void ServerGuarded(int32 Value);

	/** Host to client: one of many, for back-pressure. */
	UFUNCTION(Client, Reliable)
	void ClientTick(int32 Sequence);

	UFUNCTION()
	void OnRep_Label();

	virtual void GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const override;

	/** Sent whenever it changes; the client counts its notifications. */
	UPROPERTY(ReplicatedUsing = OnRep_Label)
	FString Label;

	/** Sent once, with the spawn. */
	UPROPERTY(Replicated)
	int32 SpawnSeed = 0;

	// What arrived, on whichever side ran it.
	TArray<FNetScenarioPayload> ReceivedPayloads;
	TArray<TArray<uint8>> ReceivedBytes;
	TArray<int32> GuardedValues;
	TArray<int32> TickSequences;
	int32 LabelNotifies = 0;
};

/** A replicated actor the host spawns, with a replicated value and an initial-only one. */
UCLASS()
class ANetScenarioActor : public AActor
{
	GENERATED_BODY()

public:
	ANetScenarioActor();

	UFUNCTION()
	void OnRep_Health();

	virtual void GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const override;

	UPROPERTY(ReplicatedUsing = OnRep_Health)
	int32 Health = 100;

	UPROPERTY(Replicated)
	int32 InitialOnlyValue = 0;

	int32 HealthNotifies = 0;
};

/** Refuses a login whose options carry "refuse", and gives every player controller the scenario component. */
UCLASS()
class ANetScenarioGameMode : public AGameModeBase
{
	GENERATED_BODY()

public:
	ANetScenarioGameMode() = default;

	virtual void PreLogin(const FString& Options, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage) override;
	virtual void PostLogin(APlayerController* NewPlayer) override;
	virtual void Logout(AController* Exiting) override;

	/** The order of logins and logouts, with the player's id text. */
	TArray<FString> Events;
};
