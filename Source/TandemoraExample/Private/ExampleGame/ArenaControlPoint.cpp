/*
 * Holds a capturable point: its zone, the team that owns it and a bounded record of past captures.
 * Capture updates all three together, and the write and read methods carry the history through an
 * archive in one shared layout, a count followed by time and team pairs.
 */
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaCaptureZoneComponent.h"
#include "MigrationIdComponent.h"
#include "Serialization/Archive.h"

AArenaControlPoint::AArenaControlPoint()
{
	CaptureZone = CreateDefaultSubobject<UArenaCaptureZoneComponent>(TEXT("CaptureZone"));
	SetRootComponent(CaptureZone);
	MigrationId = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId"));
	bReplicates = true;
}

void AArenaControlPoint::Capture(int32 Team, float MatchTime)
{
	OwningTeam = Team;
	CaptureZone->CaptureProgress = 0.0f;
	CaptureZone->CapturingTeam = INDEX_NONE;
	// Dropping the oldest record first keeps the count within MaxCaptureHistory, the limit
	// ReadCaptureHistory enforces.
	if (CaptureHistory.Num() >= MaxCaptureHistory)
	{
		CaptureHistory.RemoveAt(0);
	}
	CaptureHistory.Add(FArenaCaptureRecord{MatchTime, Team});
}

void AArenaControlPoint::WriteCaptureHistory(FArchive& Ar) const
{
	int32 Count = CaptureHistory.Num();
	Ar << Count;
	for (FArenaCaptureRecord Record : CaptureHistory)
	{
		Ar << Record.MatchTime << Record.Team;
	}
}

bool AArenaControlPoint::ReadCaptureHistory(FArchive& Ar)
{
	int32 Count = 0;
	Ar << Count;
	if (Ar.IsError() || Count < 0 || Count > MaxCaptureHistory)
	{
		Ar.SetError();
		return false;
	}
	// Records gather in a local array, so a read that fails midway leaves the existing history
	// untouched.
	TArray<FArenaCaptureRecord> Read;
	Read.Reserve(Count);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		FArenaCaptureRecord Record;
		Ar << Record.MatchTime << Record.Team;
		if (Ar.IsError())
		{
			return false;
		}
		Read.Add(Record);
	}
	CaptureHistory = MoveTemp(Read);
	return true;
}
