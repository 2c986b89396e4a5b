// The example game's actors that the LoadObject target loads into, set up alike in the target and
// in the corpus tool: a crate on its pad, claimed by a player and near a control point's zone (every
// reference kind), and the control point with a capture history of its own.
#pragma once

#include "CoreMinimal.h"
#include "Engine/World.h"
#include "ExampleGame/ArenaCaptureZoneComponent.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaPickup.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "ExampleGame/ArenaSpawnPad.h"
#include "GameFramework/GameStateBase.h"
#include "Online/CoreOnline.h"

struct FFuzzExampleActors
{
	AArenaPickup* Pickup = nullptr;
	AArenaControlPoint* Point = nullptr;

	bool IsValid() const { return Pickup != nullptr && Point != nullptr; }
};

inline FFuzzExampleActors SpawnFuzzExampleActors(UWorld* World)
{
	FFuzzExampleActors Actors;
	if (World == nullptr || World->GetGameState() == nullptr)
	{
		return Actors;
	}
	AArenaSpawnPad* Pad = World->SpawnActor<AArenaSpawnPad>();
	AArenaPlayerState* Claimer = World->SpawnActor<AArenaPlayerState>();
	Actors.Point = World->SpawnActor<AArenaControlPoint>();
	Actors.Pickup = World->SpawnActor<AArenaPickup>();
	if (Pad == nullptr || Claimer == nullptr || !Actors.IsValid())
	{
		return FFuzzExampleActors();
	}
	Claimer->SetUniqueId(FUniqueNetIdRepl(FUniqueNetIdString::Create(TEXT("Bob"), FName(TEXT("NULL")))));
	World->GetGameState()->PlayerArray.AddUnique(Claimer);
	Actors.Point->DisplayName = TEXT("North");
	Actors.Point->Capture(1, 12.5f);
	Actors.Point->Capture(0, 40.0f);
	Actors.Pickup->Value = 40;
	Actors.Pickup->Charges = 2;
	Actors.Pickup->SecondsOnPad = 3.5f;
	Actors.Pickup->SpawnPad = Pad;
	Actors.Pickup->NearestZone = Actors.Point->CaptureZone;
	Actors.Pickup->ClaimedBy = Claimer;
	return Actors;
}
