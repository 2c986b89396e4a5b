// What of the example game a save (and a host migration) carries: the SaveGame properties, and
// the control point's own capture history.
#include "ExampleGame/ArenaCaptureZoneComponent.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaGameMode.h"
#include "ExampleGame/ArenaGameState.h"
#include "ExampleGame/ArenaPawn.h"
#include "ExampleGame/ArenaPickup.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "ExampleGame/ArenaSpawnPad.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"
#include "UObject/UnrealType.h"
#include <gtest/gtest.h>

// Checks what a save keeps of the arena actors, in two ways. The first test looks up reflected
// properties by name and compares their SaveGame flag with a table. The fixture tests go through
// the control point's own serializer instead: they fill a history with captures, write it to a
// byte array and read it back, or feed the reader hand-made bytes that it must refuse.
TEST(ArenaSaveState, SaveGameMarksTheStateThatMatters)
{
	struct FCase
	{
		UClass* Class;
		const TCHAR* Property;
		// False rows matter as much as true ones: they fail when a property that should stay out
		// of the save gains the flag.
		bool bSaved;
	};
	const FCase Cases[] = {
		{AArenaPickup::StaticClass(), TEXT("SpawnPad"), true},
		{AArenaPickup::StaticClass(), TEXT("NearestZone"), true},
		{AArenaPickup::StaticClass(), TEXT("ClaimedBy"), true},
		{AArenaPickup::StaticClass(), TEXT("ClaimedById"), true},
		{AArenaPickup::StaticClass(), TEXT("Appearance"), true},
		{AArenaPickup::StaticClass(), TEXT("Charges"), true},
		{AArenaPickup::StaticClass(), TEXT("BobPhase"), false},
		{AArenaPlayerState::StaticClass(), TEXT("TeamIndex"), true},
		{AArenaPlayerState::StaticClass(), TEXT("ArenaScore"), true},
		{AArenaGameState::StaticClass(), TEXT("TeamScores"), true},
		{AArenaGameState::StaticClass(), TEXT("MatchSecondsRemaining"), true},
		{AArenaGameMode::StaticClass(), TEXT("MatchElapsedSeconds"), true},
		{AArenaGameMode::StaticClass(), TEXT("CratesClaimed"), true},
		{AArenaGameMode::StaticClass(), TEXT("MinPlayersToStart"), false},
		{AArenaControlPoint::StaticClass(), TEXT("OwningTeam"), true},
		{AArenaControlPoint::StaticClass(), TEXT("CaptureZone"), false},
		{UArenaCaptureZoneComponent::StaticClass(), TEXT("CaptureProgress"), true},
		{AArenaSpawnPad::StaticClass(), TEXT("CratesSpawned"), true},
		{AArenaPawn::StaticClass(), TEXT("Health"), true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(*FString::Printf(TEXT("%s.%s"), *Case.Class->GetName(), Case.Property));
		const FProperty* Property = Case.Class->FindPropertyByName(FName(Case.Property));
		// A renamed or removed property ends the test here, before the null pointer is used below;
		// the trace names the row.
		ASSERT_NE(Property, nullptr);
		EXPECT_EQ(Property->HasAnyPropertyFlags(CPF_SaveGame), Case.bSaved);
	}
}

class ArenaCaptureHistory : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Every test starts from two captures by different teams, so a refused read has existing
		// history that it could damage.
		Point = NewObject<AArenaControlPoint>();
		Point->Capture(0, 12.5f);
		Point->Capture(1, 40.0f);
	}
	void TearDown() override { Point->ConditionalBeginDestroy(); }

	// Builds the stream by hand: an int32 count, then a float time and an int32 team per record.
	// Count and RecordsToWrite are separate so that the header can lie about what follows.
	TArray<uint8> Write(int32 Count, int32 RecordsToWrite)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes);
		Writer << Count;
		for (int32 Index = 0; Index < RecordsToWrite; ++Index)
		{
			float Time = float(Index);
			int32 Team = Index % 2;
			Writer << Time << Team;
		}
		return Bytes;
	}

	AArenaControlPoint* Point = nullptr;
};

TEST_F(ArenaCaptureHistory, RoundTrips)
{
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	Point->WriteCaptureHistory(Writer);

	AArenaControlPoint* Copy = NewObject<AArenaControlPoint>();
	FMemoryReader Reader(Bytes);
	EXPECT_TRUE(Copy->ReadCaptureHistory(Reader));
	EXPECT_FALSE(Reader.IsError());
	EXPECT_EQ(Copy->GetCaptureHistory(), Point->GetCaptureHistory());
	Copy->ConditionalBeginDestroy();
}

TEST_F(ArenaCaptureHistory, BadInputChangesNothing)
{
	struct FCase
	{
		const char* What;
		int32 Count;
		// With count 3 and 2 records the stream holds 4 + 2 * 8 = 20 bytes, so the third record
		// runs past the end.
		int32 RecordsWritten;
	};
	const FCase Cases[] = {
		{"negative count", -1, 0},
		{"lowest count", MIN_int32, 0},
		{"count above the cap", AArenaControlPoint::MaxCaptureHistory + 1, 0},
		{"huge count", MAX_int32, 1},
		{"truncated records", 3, 2},
	};
	const TArray<FArenaCaptureRecord> Before = Point->GetCaptureHistory();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		const TArray<uint8> Bytes = Write(Case.Count, Case.RecordsWritten);
		FMemoryReader Reader(Bytes);
		EXPECT_FALSE(Point->ReadCaptureHistory(Reader));
		EXPECT_TRUE(Reader.IsError());
		// The same Point serves all cases, so a partial read in one would also show in the next.
		EXPECT_EQ(Point->GetCaptureHistory(), Before);
	}
}

TEST_F(ArenaCaptureHistory, KeepsOnlyTheLatestChanges)
{
	// Teams alternate, continuing from team 1 in SetUp, so each call changes the owner. The last
	// index is the cap plus 9, which gives the time expected below.
	for (int32 Index = 0; Index < AArenaControlPoint::MaxCaptureHistory + 10; ++Index)
	{
		Point->Capture(Index % 2, float(100 + Index));
	}
	ASSERT_EQ(Point->GetCaptureHistory().Num(), AArenaControlPoint::MaxCaptureHistory);
	EXPECT_EQ(Point->GetCaptureHistory().Last().MatchTime, float(100 + AArenaControlPoint::MaxCaptureHistory + 9));
}
