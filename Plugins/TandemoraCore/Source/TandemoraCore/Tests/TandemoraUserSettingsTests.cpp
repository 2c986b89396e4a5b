#include "TandemoraUserSettings.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include <gtest/gtest.h>
#include <filesystem>

TEST(TandemoraUserSettings, MissingKeyLeavesTheValue)
{
	FProcessContext Game(TEXT("Game"));
	FScopedProcessContext Scope(Game);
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
	bool bEnabled = true;
	EXPECT_TRUE(FTandemoraUserSettings::ReadMatchmakingEnabled(bEnabled));
	EXPECT_FALSE(bEnabled);
	EXPECT_TRUE(GConfig->DoesSectionExist(TEXT("TandemoraCore"), GGameUserSettingsIni));
}

TEST(TandemoraUserSettings, WithoutAConfigurationSystemNothingIsReadOrWritten)
{
	FProcessContext Game(TEXT("Game"));
	FScopedProcessContext Scope(Game);
	const std::filesystem::path File(GGameUserSettingsIni.ToStdString());
	FConfigCacheIni::SetEnabledForCurrentProcess(false);

	FTandemoraUserSettings::WriteMatchmakingEnabled(false);
	bool bEnabled = true;
	EXPECT_FALSE(FTandemoraUserSettings::ReadMatchmakingEnabled(bEnabled));
	EXPECT_TRUE(bEnabled);
	EXPECT_FALSE(std::filesystem::exists(File));
}
