/*
 * Gives the networking tests something to call and observe: handlers append what reaches them to
 * plain, unreplicated arrays and counters, so each process holds its own record. An echo is stored
 * on the host, sent back through ClientEcho and stored again on the client. The game mode attaches
 * the component once a login completes, and logs logins and logouts in order.
 */
#include "NetScenarioTypes.h"

#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "Net/UnrealNetwork.h"

UNetScenarioComponent::UNetScenarioComponent()
{
	SetIsReplicated(true);
}

void UNetScenarioComponent::ServerEcho_Implementation(const FNetScenarioPayload& Payload, const TArray<uint8>& Bytes)
{
	ReceivedPayloads.Add(Payload);
	ReceivedBytes.Add(Bytes);
	FNetScenarioPayload Reply = Payload;
	// Only the copy changes: a call with Sequence 7 stays 7 in the host's record and reaches the
	// client as 1007.
	Reply.Sequence += 1000;
	ClientEcho(Reply, Bytes);
}

void UNetScenarioComponent::ClientEcho_Implementation(const FNetScenarioPayload& Payload, const TArray<uint8>& Bytes)
{
	ReceivedPayloads.Add(Payload);
	ReceivedBytes.Add(Bytes);
}

bool UNetScenarioComponent::ServerGuarded_Validate(int32 Value)
{
	// Zero passes and -1 does not; on false the implementation never runs, so GuardedValues stays
	// unchanged.
	return Value >= 0;
}

void UNetScenarioComponent::ServerGuarded_Implementation(int32 Value)
{
	GuardedValues.Add(Value);
	UE_LOG(LogTemp, Log, TEXT("ServerGuarded ran with %d"), Value);
}

void UNetScenarioComponent::ClientTick_Implementation(int32 Sequence)
{
	TickSequences.Add(Sequence);
}

void UNetScenarioComponent::OnRep_Label()
{
	++LabelNotifies;
}

void UNetScenarioComponent::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
{
	Super::GetLifetimeReplicatedProps(OutLifetimeProps);
	DOREPLIFETIME(UNetScenarioComponent, Label);
	// Later changes to SpawnSeed are not sent, so it must be set before the component first
	// replicates.
	DOREPLIFETIME_CONDITION(UNetScenarioComponent, SpawnSeed, COND_InitialOnly);
}

ANetScenarioActor::ANetScenarioActor()
{
	bReplicates = true;
	CreateDefaultSubobject<UNetScenarioComponent>(TEXT("Scenario"));
}

void ANetScenarioActor::OnRep_Health()
{
	++HealthNotifies;
}

void ANetScenarioActor::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
{
	Super::GetLifetimeReplicatedProps(OutLifetimeProps);
	DOREPLIFETIME(ANetScenarioActor, Health);
	DOREPLIFETIME_CONDITION(ANetScenarioActor, InitialOnlyValue, COND_InitialOnly);
}

void ANetScenarioGameMode::PreLogin(const FString& Options, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage)
{
	Super::PreLogin(Options, Address, UniqueId, ErrorMessage);
	// A refusal from the base class keeps its own text. Contains ignores case and matches anywhere
	// in the options.
	if (ErrorMessage.IsEmpty() && Options.Contains(TEXT("refuse")))
	{
		ErrorMessage = TEXT("You are not welcome here.");
	}
}

void ANetScenarioGameMode::PostLogin(APlayerController* NewPlayer)
{
	Super::PostLogin(NewPlayer);
	// The controller as outer makes it the component's owner, which gives the remote calls their
	// connection.
	UNetScenarioComponent* Component = NewObject<UNetScenarioComponent>(NewPlayer, TEXT("Scenario"));
	Component->RegisterComponent();
	const APlayerState* PlayerState = NewPlayer->GetPlayerState<APlayerState>();
	Events.Add(FString::Printf(TEXT("PostLogin %s"), PlayerState ? *PlayerState->GetUniqueId().ToString() : TEXT("?")));
}

void ANetScenarioGameMode::Logout(AController* Exiting)
{
	const APlayerState* PlayerState = Exiting ? Exiting->GetPlayerState<APlayerState>() : nullptr;
	// Recorded before Super::Logout, so the pawn state is the one on entry; a null controller
	// gives "?" and "gone".
	Events.Add(FString::Printf(TEXT("Logout %s pawn=%s"), PlayerState ? *PlayerState->GetUniqueId().ToString() : TEXT("?"),
		Exiting && Exiting->GetPawn() ? TEXT("alive") : TEXT("gone")));
	Super::Logout(Exiting);
}
