// The executable's primary game module: registered under its name as a game module, and the build
// target named after it as soon as the library is loaded.
#include "HAL/PlatformMisc.h"
#include "Modules/ModuleManager.h"
#include <gtest/gtest.h>
#include <string>

TEST(TandemoraExampleModule, IsThePrimaryGameModuleAndNamesTheBuildTarget)
{
	EXPECT_EQ(std::string(FPlatformMisc::GetUBTTargetName()), "TandemoraExample");
	EXPECT_EQ(FModuleManager::GetPrimaryGameName().ToStdString(), "TandemoraExample");
	EXPECT_TRUE(FModuleManager::GetRegisteredModuleNames().Contains(FName(TEXT("TandemoraExample"))));
}
