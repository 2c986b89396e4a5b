// UArenaCaptureZoneComponent: the ring of a control point that a team holds. It is the
// component other actors refer to (a crate remembers the zone nearest to where it appeared).
#pragma once

#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
#include "ArenaCaptureZoneComponent.generated.h"

UCLASS()
class TANDEMORAEXAMPLE_API UArenaCaptureZoneComponent : public USceneComponent
{
	GENERATED_BODY()

public:
	UArenaCaptureZoneComponent();

	/** How far from the point's centre a player counts as on the point. */
	UPROPERTY(EditAnywhere, SaveGame)
	float Radius = 600.0f;

	/** How much of a capture is done, 0 to 1, towards CapturingTeam. */
	UPROPERTY(SaveGame)
	float CaptureProgress = 0.0f;

	/** The team that is taking the zone, or INDEX_NONE. */
	UPROPERTY(SaveGame)
	int32 CapturingTeam = INDEX_NONE;
};
