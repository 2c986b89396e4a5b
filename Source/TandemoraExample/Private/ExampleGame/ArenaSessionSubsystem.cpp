/*
 * Turns engine events into log lines about where this player's game is. Initialize binds three
 * handlers to process-wide delegates and Deinitialize removes them by their stored handles. Map
 * loads and failures then arrive in any order, and the handlers share bFailureTold: a failure sets
 * it, loading the Arena clears it, and it decides both whether a further network failure is worded
 * and how the main menu is announced. GetPlayerName supplies the name for the map and quitting
 * lines.
 */
#include "ExampleGame/ArenaSessionSubsystem.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "ExampleGame/ArenaGameMode.h"
#include "ExampleGame/ArenaLog.h"
#include "ExampleGame/ArenaMaps.h"
#include "TandemoraSubsystem.h"
#include "UObject/CoreUObjectDelegates.h"

void UArenaSessionSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	Super::Initialize(Collection);
	// This delegate reports map loads for the whole process, so the handler has to pick out those
	// of its own game instance.
	PostLoadMapHandle = FCoreUObjectDelegates::PostLoadMapWithWorld.AddUObject(this, &UArenaSessionSubsystem::HandlePostLoadMap);
	if (GEngine != nullptr)
	{
		NetworkFailureHandle = GEngine->OnNetworkFailure().AddUObject(this, &UArenaSessionSubsystem::HandleNetworkFailure);
		TravelFailureHandle = GEngine->OnTravelFailure().AddUObject(this, &UArenaSessionSubsystem::HandleTravelFailure);
	}
}

void UArenaSessionSubsystem::Deinitialize()
{
	FCoreUObjectDelegates::PostLoadMapWithWorld.Remove(PostLoadMapHandle);
	if (GEngine != nullptr)
	{
		GEngine->OnNetworkFailure().Remove(NetworkFailureHandle);
		GEngine->OnTravelFailure().Remove(TravelFailureHandle);
	}
	// If the world is already gone here, GetPlayerName falls back to the lobby name, or to an
	// empty string, which the log line covers.
	const FString Name = GetPlayerName();
	UE_LOG(LogArena, Log, TEXT("%s quits the game"), Name.IsEmpty() ? TEXT("The player") : *Name);
	Super::Deinitialize();
}

FString UArenaSessionSubsystem::GetPlayerName() const
{
	const UWorld* World = GetWorld();
	// The "=" is part of the match text, so only the value comes back: "?PlayerName=Ada" gives
	// "Ada". A missing option gives an empty string and leads on to the login name.
	const FString Asked = World != nullptr ? FString(World->URL.GetOption(*FString::Printf(TEXT("%s="), FArenaMaps::PlayerNameOption), TEXT(""))) : FString();
	if (!Asked.IsEmpty())
	{
		// Both sources of a name are cut to the game mode's limit of 32, so a 40-character name
		// comes back as its first 32 characters.
		return Asked.Left(AArenaGameMode::MaxPlayerNameLength);
	}
	// A player who travelled in from its lobby goes by the name it logged in with.
	const UGameInstance* GameInstance = GetGameInstance();
	const UTandemoraSubsystem* Online = GameInstance != nullptr ? GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	return Online != nullptr ? Online->GetLocalDisplayName().Left(AArenaGameMode::MaxPlayerNameLength) : FString();
}

// Only the two cases where the host sends a reason use ErrorString: FailureReceived with "Closing"
// gives "the host ended the game (Closing)". Types without wording of their own show their engine
// name in brackets.
FString UArenaSessionSubsystem::DescribeNetworkFailure(ENetworkFailure::Type FailureType, const FString& ErrorString)
{
	switch (FailureType)
	{
	case ENetworkFailure::ConnectionTimeout:
		return TEXT("the host stopped answering");
	case ENetworkFailure::ConnectionLost:
		return TEXT("the connection to the host was lost");
	case ENetworkFailure::FailureReceived:
		return ErrorString.IsEmpty() ? FString(TEXT("the host ended the game")) : FString::Printf(TEXT("the host ended the game (%s)"), *ErrorString);
	case ENetworkFailure::PendingConnectionFailure:
		return ErrorString.IsEmpty() ? FString(TEXT("the host turned us away")) : FString::Printf(TEXT("the host turned us away: %s"), *ErrorString);
	default:
		return FString::Printf(TEXT("a network failure (%s)"), ENetworkFailure::ToString(FailureType));
	}
}

void UArenaSessionSubsystem::HandlePostLoadMap(UWorld* World)
{
	// A null world means that no map was loaded. A world of another game instance belongs to
	// another player in the same process.
	if (World == nullptr || World->GetGameInstance() != GetGameInstance())
	{
		return;
	}
	const FString MapName = World->GetMapName();
	const FString Name = GetPlayerName();
	const FString Who = Name.IsEmpty() ? FString(TEXT("The player")) : Name;
	// Any map not called Arena, in whatever case, counts as the main menu below.
	if (MapName.Equals(TEXT("Arena"), ESearchCase::IgnoreCase))
	{
		// Entering a match starts a new story: without this reset, the next lost game would go
		// unreported.
		bFailureTold = false;
		switch (World->GetNetMode())
		{
		case NM_ListenServer:
			UE_LOG(LogArena, Log, TEXT("%s opens the Arena and waits for players"), *Who);
			break;
		case NM_Client:
			UE_LOG(LogArena, Log, TEXT("%s enters the Arena hosted at %s"), *Who, *World->URL.Host);
			break;
		// A standalone world lands here, as it neither listens nor has a host.
		default:
			UE_LOG(LogArena, Log, TEXT("%s plays the Arena alone"), *Who);
			break;
		}
	}
	else if (!bFailureTold)
	{
		UE_LOG(LogArena, Log, TEXT("At the main menu"));
	}
	else
	{
		UE_LOG(LogArena, Log, TEXT("Back at the main menu"));
	}
}

void UArenaSessionSubsystem::HandleNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString)
{
	(void)NetDriver;
	// A failure without a world can't be matched to a game instance, so it is taken as this game's
	// own.
	if (World != nullptr && World->GetGameInstance() != GetGameInstance())
	{
		return;
	}
	// Counted before the early returns below, so the getters also reflect failures that get no
	// words.
	++NumNetworkFailures;
	LastNetworkFailure = FailureType;
	if (World != nullptr && World->GetNetMode() == NM_ListenServer)
	{
		// The host's game goes on: a player's connection failed (the game mode tells who left).
		if (FailureType == ENetworkFailure::ConnectionTimeout)
		{
			UE_LOG(LogArena, Log, TEXT("A player's machine stopped answering"));
		}
		return;
	}
	// One breakdown can raise several failures. A ConnectionTimeout followed by ConnectionLost
	// counts as two and leaves ConnectionLost as the last type, but only the timeout is told.
	if (bFailureTold)
	{
		return;
	}
	bFailureTold = true;
	UE_LOG(LogArena, Log, TEXT("Lost the game: %s"), *DescribeNetworkFailure(FailureType, ErrorString));
}

void UArenaSessionSubsystem::HandleTravelFailure(UWorld* World, ETravelFailure::Type FailureType, const FString& ErrorString)
{
	if (World != nullptr && World->GetGameInstance() != GetGameInstance())
	{
		return;
	}
	// Set without being tested, so each travel failure is logged, while network failures that
	// follow it stay quiet until the Arena loads again.
	bFailureTold = true;
	UE_LOG(LogArena, Log, TEXT("Could not get there (%s): %s"), ETravelFailure::ToString(FailureType), *ErrorString);
}
