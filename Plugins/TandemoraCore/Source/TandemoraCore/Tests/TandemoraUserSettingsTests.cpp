/*
 * Tests that the matchmaking switch is stored in the user settings ini and read back, first
 * through FTandemoraUserSettings directly and then through the subsystem. A restart is played by a
 * second FProcessContext over the first one's root directory, so only what was written to disk
 * carries over.
 */
#include "TandemoraSubsystem.h"
#include "TandemoraUserSettings.h"

#include "Engine/GameInstance.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include <gtest/gtest.h>
#include <filesystem>

TEST(TandemoraUserSettings, MissingKeyLeavesTheValue)
{
	FProcessContext Game(TEXT("Game"));
	FScopedProcessContext Scope(Game);
	// Starts as true so that a read which reset the value to false would be noticed.
	bool bEnabled = true;
	EXPECT_FALSE(FTandemoraUserSettings::ReadMatchmakingEnabled(bEnabled));
	EXPECT_TRUE(bEnabled);
}

TEST(TandemoraUserSettings, AWrittenValueSurvivesARestart)
{
	FProcessContext FirstRun(TEXT("FirstRun"));
	{
		FScopedProcessContext Scope(FirstRun);
		FTandemoraUserSettings::WriteMatchmakingEnabled(false);
	}
	// A second process over the same directory reads only what reached the disk.
	FProcessContext SecondRun(TEXT("SecondRun"), FirstRun.GetRootDir());
	FScopedProcessContext Scope(SecondRun);
	// The opposite of the stored false, so the read has to change it for the test to pass.
	bool bEnabled = true;
	EXPECT_TRUE(FTandemoraUserSettings::ReadMatchmakingEnabled(bEnabled));
	EXPECT_FALSE(bEnabled);
	EXPECT_TRUE(GConfig->DoesSectionExist(TEXT("TandemoraCore"), GGameUserSettingsIni));
}

TEST(TandemoraUserSettings, WithoutAConfigurationSystemNothingIsReadOrWritten)
{
	FProcessContext Game(TEXT("Game"));
	FScopedProcessContext Scope(Game);
	// Taken before the configuration system is switched off, to check afterwards that the write
	// created no file.
	const std::filesystem::path File(GGameUserSettingsIni.ToStdString());
	FConfigCacheIni::SetEnabledForCurrentProcess(false);

	FTandemoraUserSettings::WriteMatchmakingEnabled(false);
	bool bEnabled = true;
	EXPECT_FALSE(FTandemoraUserSettings::ReadMatchmakingEnabled(bEnabled));
	EXPECT_TRUE(bEnabled);
	EXPECT_FALSE(std::filesystem::exists(File));
}

TEST(TandemoraUserSettings, TheMatchmakingSwitchSurvivesARestartOfTheGame)
{
	// One run of the game: a game instance whose subsystem reads the switch at its start.
	const auto RunGame = [](FProcessContext& Process, TFunctionRef<void(UTandemoraSubsystem&)> Play)
	{
		FScopedProcessContext Scope(Process);
		// Loaded before Init, because the subsystem picks its backends from these keys; empty
		// values make it run without either.
		GConfig->LoadFromText(GGameIni, TEXT("[/Script/TandemoraCore.TandemoraSettings]\nPlatformBackendClass=\nServiceBackendClass=\n"));
		UGameInstance* GameInstance = NewObject<UGameInstance>();
		GameInstance->Init();
		UTandemoraSubsystem* Subsystem = GameInstance->GetSubsystem<UTandemoraSubsystem>();
		// Leaves only this lambda, not the test, and needs the lambda to return void.
		ASSERT_NE(Subsystem, nullptr);
		Play(*Subsystem);
		// Shut down while the process is still current.
		GameInstance->Shutdown();
	};

	FProcessContext FirstRun(TEXT("FirstRun"));
	RunGame(FirstRun, [](UTandemoraSubsystem& Subsystem)
	{
		// Nothing has been stored in this directory yet, so this is the default.
		EXPECT_TRUE(Subsystem.IsTandemoraMatchmakingEnabled());
		Subsystem.SetTandemoraMatchmakingEnabled(false);
		EXPECT_FALSE(Subsystem.IsTandemoraMatchmakingEnabled());
	});
	FProcessContext SecondRun(TEXT("SecondRun"), FirstRun.GetRootDir());
	RunGame(SecondRun, [](UTandemoraSubsystem& Subsystem) { EXPECT_FALSE(Subsystem.IsTandemoraMatchmakingEnabled()); });
}
