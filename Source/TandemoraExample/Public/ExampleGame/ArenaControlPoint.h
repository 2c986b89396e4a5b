// AArenaControlPoint: a point placed in the Arena that a team captures and holds. Holding it
// earns the team points while the match runs. Besides its SaveGame properties it keeps the
// history of who held it when, which is plain native data, not a property: it carries that
// through a host migration itself (IHostMigratable).
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "HostMigratable.h"
#include "ArenaControlPoint.generated.h"

class UArenaCaptureZoneComponent;
class UMigrationIdComponent;

/** One change of hands of a control point. */
struct FArenaCaptureRecord
{
	/** Match time (seconds since the match started) when it changed hands. */
	float MatchTime = 0.0f;
	/** The team that took it. */
	int32 Team = INDEX_NONE;

	bool operator==(const FArenaCaptureRecord& Other) const { return MatchTime == Other.MatchTime && Team == Other.Team; }
};

UCLASS()
class TANDEMORAEXAMPLE_API AArenaControlPoint : public AActor, public IHostMigratable
{
	GENERATED_BODY()

public:
	AArenaControlPoint();

	/** The longest history a point keeps (older changes of hands are forgotten). */
	static constexpr int32 MaxCaptureHistory = 64;

	/** The name players call the point by ("North"). */
	UPROPERTY(EditAnywhere, SaveGame)
	FString DisplayName;

	/** The team that holds the point, or INDEX_NONE while nobody does. */
	UPROPERTY(SaveGame)
	int32 OwningTeam = INDEX_NONE;

	/** Points the holding team earns per scoring interval. */
	UPROPERTY(EditAnywhere, SaveGame)
	int32 PointsPerInterval = 5;

	/** The ring players stand in to take the point. */
	UPROPERTY()
	TObjectPtr<UArenaCaptureZoneComponent> CaptureZone;

	/** Names the point on every machine, so a new host finds it again. */
	UPROPERTY()
	TObjectPtr<UMigrationIdComponent> MigrationId;

	/** Gives the point to a team at a match time, and remembers it. */
	void Capture(int32 Team, float MatchTime);
	const TArray<FArenaCaptureRecord>& GetCaptureHistory() const { return CaptureHistory; }

	/** The history as bytes and back (what a save of the point carries beyond its properties). False on bad input, which changes nothing. */
	void WriteCaptureHistory(FArchive& Ar) const;
	bool ReadCaptureHistory(FArchive& Ar);

	// IHostMigratable: the capture history goes with the point's SaveGame properties.
	virtual void WriteMigrationState(FArchive& Ar) override { WriteCaptureHistory(Ar); }
	virtual void ReadMigrationState(FArchive& Ar) override { ReadCaptureHistory(Ar); }

private:
	TArray<FArenaCaptureRecord> CaptureHistory;
};
