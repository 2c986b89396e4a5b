// The 32 settings: their defaults, and the Game configuration laid over them.
#include "HostMigrationSettings.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	// Unreal names a class's configuration section by its script path, without the U prefix. The
	// overrides below are written under this name and have to match it to be read.
	const TCHAR* const Section = TEXT("/Script/HostMigrationCore.HostMigrationSettings");

	// GoogleTest builds a new fixture for each test, so each body runs inside a process context of
	// its own.
	class HostMigrationSettingsTest : public ::testing::Test
	{
	protected:
		FProcessContext Process{ TEXT("SettingsTest") };
		// Declared after Process on purpose: members are built in order and destroyed in reverse,
		// so the scope ends before the context it refers to.
		FScopedProcessContext Scope{ Process };
	};
}

// Writes nothing to GConfig first, so what it reads are the defaults of the class. A default
// changed there has to be changed here too.
TEST_F(HostMigrationSettingsTest, DefaultsWithoutConfiguration)
{
	const UHostMigrationSettings* S = GetDefault<UHostMigrationSettings>();
	// An assertion rather than an expectation, because the lines below dereference S.
	ASSERT_NE(S, nullptr);
	EXPECT_TRUE(S->bEnabled);
	EXPECT_TRUE(S->bHandOverOnWindowClose);
	EXPECT_TRUE(S->AdapterClass.IsNull());
	EXPECT_FLOAT_EQ(S->SnapshotInterval, 3.0f);
	EXPECT_TRUE(S->bUseDeltaSnapshots);
	EXPECT_EQ(S->ChunkSize, 16384);
	// 32 times the default ChunkSize (524288 / 16384).
	EXPECT_EQ(S->MaxSnapshotBytes, 524288);
	EXPECT_FLOAT_EQ(S->CandidateTimeout, 12.0f);
	EXPECT_FLOAT_EQ(S->MaxCandidateLoadTime, 90.0f);
	EXPECT_FLOAT_EQ(S->RejoinTimeout, 20.0f);
	EXPECT_FALSE(S->bMigrateWhenHostUnreachable);
	EXPECT_EQ(S->MaxReconnectAttempts, 3);
	EXPECT_FLOAT_EQ(S->ReconnectRetryDelay, 2.0f);
	EXPECT_FLOAT_EQ(S->ConnectAttemptTimeout, 30.0f);
	EXPECT_FLOAT_EQ(S->ReconnectGracePeriod, 30.0f);
	EXPECT_FLOAT_EQ(S->InactivePlayerTimeout, 300.0f);
	EXPECT_EQ(S->LeavingPlayerPawn, EHostMigrationLeavingPawn::KeepInWorld);
	EXPECT_TRUE(S->bDestroyPawnWhenInactiveExpires);
	EXPECT_FALSE(S->bWaitForGameReady);
	EXPECT_FLOAT_EQ(S->GameReadyTimeout, 30.0f);
	EXPECT_FALSE(S->bRestoreIntoGamePawn);
	EXPECT_TRUE(S->bPauseDuringGracePeriod);
	EXPECT_TRUE(S->bShowMigrationOverlay);
	EXPECT_TRUE(S->OverlayWidgetClass.IsNull());
	EXPECT_EQ(S->OverlayZOrder, 1000);
	EXPECT_FLOAT_EQ(S->FailedOverlaySeconds, 4.0f);
	EXPECT_FALSE(S->bShowDebugOverlay);
	EXPECT_EQ(S->DebugOverlayCorner, EHostMigrationScreenCorner::TopRight);
	// FString's == ignores case, so Equals with CaseSensitive is needed to catch a change such as
	// "Listen".
	EXPECT_TRUE(S->ListenOptions.Equals(TEXT("listen"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(S->bKeepHostURLOptions);
	const TArray<FString> Skipped = { TEXT("listen"), TEXT("Name"), TEXT("closed"), TEXT("failed"), TEXT("SpectatorOnly") };
	// Stops the test on a wrong count, as the loop would otherwise index past the end of a shorter
	// array.
	ASSERT_EQ(S->SkippedHostURLOptions.Num(), 5);
	for (int32 Index = 0; Index < Skipped.Num(); ++Index)
	{
		// Compared index by index, so the order of the entries counts as well as their text.
		EXPECT_TRUE(S->SkippedHostURLOptions[Index].Equals(Skipped[Index], ESearchCase::CaseSensitive)) << Index;
	}
	EXPECT_TRUE(S->ClientWaitMap.IsNull());
	EXPECT_EQ(S->GetCategoryName(), FName(TEXT("Plugins")));
}

TEST_F(HostMigrationSettingsTest, GameConfigurationOverlaysTheDefaults)
{
	// A class default object loads its configuration when it is created, so the overrides are
	// written before this test first calls GetDefault.
	GConfig->SetBool(Section, TEXT("bEnabled"), false, GGameIni);
	GConfig->SetFloat(Section, TEXT("SnapshotInterval"), 0.5f, GGameIni);
	GConfig->SetInt(Section, TEXT("ChunkSize"), 0, GGameIni);
	// Enum settings are written as the bare enumerator name, without the enum's type in front.
	GConfig->SetString(Section, TEXT("LeavingPlayerPawn"), TEXT("RespawnOnRejoin"), GGameIni);
	GConfig->SetString(Section, TEXT("DebugOverlayCorner"), TEXT("BottomLeft"), GGameIni);
	GConfig->SetString(Section, TEXT("ListenOptions"), TEXT("listen?bIsLanMatch=1"), GGameIni);
	GConfig->SetArray(Section, TEXT("SkippedHostURLOptions"), { TEXT("listen"), TEXT("Team") }, GGameIni);
	GConfig->SetString(Section, TEXT("ClientWaitMap"), TEXT("/Game/Maps/Lobby.Lobby"), GGameIni);

	const UHostMigrationSettings* S = GetDefault<UHostMigrationSettings>();
	EXPECT_FALSE(S->bEnabled);
	EXPECT_FLOAT_EQ(S->SnapshotInterval, 0.5f);
	// The 0 comes back unchanged: loading does not raise it to a usable size, so code that reads
	// ChunkSize cannot count on a positive value.
	EXPECT_EQ(S->ChunkSize, 0);
	EXPECT_EQ(S->LeavingPlayerPawn, EHostMigrationLeavingPawn::RespawnOnRejoin);
	EXPECT_EQ(S->DebugOverlayCorner, EHostMigrationScreenCorner::BottomLeft);
	EXPECT_EQ(S->ListenOptions, FString(TEXT("listen?bIsLanMatch=1")));
	// The two configured entries replace the five defaults instead of being added to them.
	EXPECT_EQ(S->SkippedHostURLOptions, TArray<FString>({ TEXT("listen"), TEXT("Team") }));
	EXPECT_EQ(S->ClientWaitMap.ToString(), FString(TEXT("/Game/Maps/Lobby.Lobby")));
	// Keys the configuration leaves out keep their defaults.
	EXPECT_EQ(S->MaxSnapshotBytes, 524288);
	EXPECT_TRUE(S->bKeepHostURLOptions);
}
