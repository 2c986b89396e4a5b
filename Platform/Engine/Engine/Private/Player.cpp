/*
 * Links a player to its controller and gives a local player its identity, game instance and world.
 * The game instance is the local player's outer, and the world is reached through it.
 * SpawnPlayActor combines these into a login on a world that has authority.
 */
#include "Engine/Player.h"
#include "Engine/LocalPlayer.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "Net/OnlineEngineInterface.h"

APlayerController* UPlayer::GetPlayerController(const UWorld* InWorld) const
{
	// A null InWorld accepts the controller in whatever world it is.
	if (PlayerController != nullptr && (InWorld == nullptr || PlayerController->GetWorld() == InWorld))
	{
		return PlayerController;
	}
	return nullptr;
}

void UPlayer::SwitchController(APlayerController* PC)
{
	if (PlayerController != nullptr && PlayerController != PC)
	{
		PlayerController->Player = nullptr;
	}
	// Cleared first; SetPlayer then fills it again from the controller's side, so both pointers
	// agree. A null PC leaves the player without a controller.
	PlayerController = nullptr;
	if (PC != nullptr)
	{
		PC->SetPlayer(this);
	}
}

UGameInstance* ULocalPlayer::GetGameInstance() const
{
	return Cast<UGameInstance>(GetOuter());
}

UWorld* ULocalPlayer::GetWorld() const
{
	UGameInstance* GameInstance = GetGameInstance();
	return GameInstance ? GameInstance->GetWorld() : nullptr;
}

FUniqueNetIdRepl ULocalPlayer::GetPreferredUniqueNetId() const
{
	if (CachedUniqueNetId.IsValid())
	{
		return CachedUniqueNetId;
	}
	return FUniqueNetIdRepl(UOnlineEngineInterface::Get()->GetUniquePlayerIdWrapper(GetWorld(), ControllerId));
}

int32 ULocalPlayer::GetLocalPlayerIndex() const
{
	UGameInstance* GameInstance = GetGameInstance();
	// The const_cast only serves the search by pointer; the player isn't changed.
	return GameInstance ? GameInstance->GetLocalPlayers().Find(const_cast<ULocalPlayer*>(this)) : INDEX_NONE;
}

FString ULocalPlayer::GetNickname() const
{
	const FUniqueNetIdRepl Id = GetPreferredUniqueNetId();
	// Without a valid id the name comes from ControllerId: 0 gives "Player0".
	return Id.IsValid() ? Id.ToString() : FString::Printf(TEXT("Player%d"), ControllerId);
}

bool ULocalPlayer::SpawnPlayActor(const FString& URL, FString& OutError, UWorld* InWorld)
{
	OutError.Empty();
	// A client's world can't log players in itself, so it is refused along with null.
	if (InWorld == nullptr || InWorld->GetNetMode() == NM_Client)
	{
		OutError = TEXT("No world to join as the authority");
		return false;
	}
	FURL PlayerURL(nullptr, *URL, TRAVEL_Absolute);
	// The nickname can be a whole id text, so it is cut to 64 characters before it goes into the
	// URL.
	PlayerURL.AddOption(*FString::Printf(TEXT("Name=%s"), *GetNickname().Left(64)));
	return InWorld->SpawnPlayActor(this, ROLE_SimulatedProxy, PlayerURL, GetPreferredUniqueNetId(), OutError) != nullptr;
}
