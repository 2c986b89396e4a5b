/*
 * Decides whether a player may join and removes players who must leave. Limits are read from the
 * game's options at start, and ApproveLogin compares them with the game mode's live counts. The
 * remaining methods are empty hooks for subclasses.
 */
#include "GameFramework/GameSession.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"

AGameSession::AGameSession()
{
}

void AGameSession::InitOptions(const FString& Options)
{
	// Passing the current value as the fallback keeps the existing limit when the option is
	// missing or not a number.
	MaxPlayers = AGameModeBase::GetIntOption(Options, TEXT("MaxPlayers"), MaxPlayers);
	MaxSpectators = AGameModeBase::GetIntOption(Options, TEXT("MaxSpectators"), MaxSpectators);
}

bool AGameSession::AtCapacity(bool bSpectator)
{
	if (GetNetMode() == NM_Standalone)
	{
		return false;
	}
	UWorld* World = GetWorld();
	AGameModeBase* GameMode = World ? World->GetAuthGameMode() : nullptr;
	if (GameMode == nullptr)
	{
		return false;
	}
	if (bSpectator)
	{
		// Zero is a real limit for spectators: 0 >= 0 refuses them all.
		return GameMode->GetNumSpectators() >= MaxSpectators;
	}
	// For players, zero or less means no limit. With a limit of 4, three present lets one more in
	// and four is full.
	return MaxPlayers > 0 && GameMode->GetNumPlayers() >= MaxPlayers;
}

FString AGameSession::ApproveLogin(const FString& Options)
{
	// Only the exact value 1 asks for a spectator place; anything else is held to the player
	// limit.
	const bool bSpectator = AGameModeBase::ParseOption(Options, TEXT("SpectatorOnly")) == TEXT("1");
	if (AtCapacity(bSpectator))
	{
		return TEXT("Server full.");
	}
	return FString();
}

bool AGameSession::KickPlayer(APlayerController* KickedPlayer, const FText& KickReason)
{
	if (KickedPlayer == nullptr || KickedPlayer->IsLocalController() || KickedPlayer->IsActorBeingDestroyed())
	{
		return false;
	}
	// The reason is sent first, while the controller that carries it still exists. The pawn is
	// destroyed separately so it does not stay behind in the world.
	KickedPlayer->ClientWasKicked(KickReason);
	if (APawn* Pawn = KickedPlayer->GetPawn())
	{
		Pawn->Destroy();
	}
	KickedPlayer->Destroy();
	return true;
}

void AGameSession::RegisterPlayer(APlayerController* NewPlayer, const FUniqueNetIdRepl& UniqueId, bool bWasFromInvite)
{
	(void)NewPlayer;
	(void)UniqueId;
	(void)bWasFromInvite;
}

void AGameSession::NotifyLogout(const APlayerController* PC)
{
	(void)PC;
}
