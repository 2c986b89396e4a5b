/*
 * Ties a controller to the player behind it, either a local player or a net connection, and
 * handles that player's travel, mute list and departure. SetPlayer makes the link in both
 * directions, and Destroyed undoes the player's side of it. Functions ending in _Implementation
 * are the bodies of remote calls, so they check their arguments before acting.
 */
#include "GameFramework/PlayerController.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/LocalPlayer.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerState.h"
#include "Logging/LogText.h"

APlayerController::APlayerController()
{
	bWantsPlayerState = true;
	bOnlyRelevantToOwner = true;
	PrimaryActorTick.bCanEverTick = true;
	PrimaryActorTick.bTickEvenWhenPaused = true;
}

void APlayerController::SetPlayer(UPlayer* InPlayer)
{
	Player = InPlayer;
	// A remote player is its connection: the controller talks to its client through it.
	NetConnection = Cast<UNetConnection>(InPlayer);
	if (InPlayer != nullptr)
	{
		InPlayer->PlayerController = this;
	}
}

ULocalPlayer* APlayerController::GetLocalPlayer() const
{
	return Cast<ULocalPlayer>(Player);
}

bool APlayerController::IsLocalController() const
{
	// An attached player settles the question: local player or not. Without one, the base answer
	// counts only if there is no connection and the remote side isn't the autonomous proxy.
	if (Player != nullptr)
	{
		return Player->IsA<ULocalPlayer>();
	}
	return AController::IsLocalController() && NetConnection == nullptr && GetRemoteRole() != ROLE_AutonomousProxy;
}

void APlayerController::InitPlayerState()
{
	AController::InitPlayerState();
}

void APlayerController::OnPossess(APawn* InPawn)
{
	AController::OnPossess(InPawn);
}

void APlayerController::ClientTravel(const FString& URL, ETravelType TravelType, bool bSeamless)
{
	ClientTravelInternal(URL, (uint8)TravelType, bSeamless);
}

void APlayerController::ClientTravelInternal_Implementation(const FString& URL, uint8 TravelType, bool bSeamless)
{
	(void)bSeamless;
	UWorld* World = GetWorld();
	// TravelType arrives as a raw byte, so its range is checked before the cast to ETravelType; an
	// overlong URL is dropped without travelling.
	if (GEngine != nullptr && World != nullptr && TravelType < TRAVEL_MAX && URL.Len() <= FURL::MaxURLLength)
	{
		GEngine->SetClientTravel(World, *URL, (ETravelType)TravelType);
	}
}

void APlayerController::ClientWasKicked_Implementation(const FText& KickReason)
{
	UE_LOG(LogPlayerController, Log, TEXT("Removed from the game by the host: %s"), *EscapeForLog(KickReason.ToString()));
}

void APlayerController::ServerMutePlayer_Implementation(FUniqueNetIdRepl PlayerId)
{
	if (PlayerId.IsValid())
	{
		// AddUnique keeps one entry per id, so muting twice is undone by one unmute.
		MuteList.VoiceMuteList.AddUnique(PlayerId);
	}
}

void APlayerController::ServerUnmutePlayer_Implementation(FUniqueNetIdRepl PlayerId)
{
	MuteList.VoiceMuteList.Remove(PlayerId);
}

void APlayerController::PawnLeavingGame()
{
	if (APawn* MyPawn = GetPawn())
	{
		MyPawn->Destroy();
		// Destroying the pawn normally makes it release its controller, see APawn::Destroyed. This
		// clears the pointer if it is still set afterwards.
		if (GetPawn() == MyPawn)
		{
			SetPawn(nullptr);
		}
	}
}

void APlayerController::Destroyed()
{
	if (GetPawn() != nullptr)
	{
		// A player who left takes its pawn along; otherwise the pawn stays, let go.
		if (Player == nullptr && HasAuthority())
		{
			PawnLeavingGame();
		}
		else
		{
			UnPossess();
		}
	}
	// After SwitchController the player may already point at another controller, and that link
	// must stay.
	if (Player != nullptr && Player->PlayerController == this)
	{
		Player->PlayerController = nullptr;
	}
	AController::Destroyed();
}

bool APlayerController::HasClientLoadedCurrentWorld() const
{
	// A local controller shares this process's world, so it needs no report from a client.
	return IsLocalController() || bClientLoadedCurrentWorld;
}
