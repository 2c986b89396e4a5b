/*
 * Checks a UTandemoraSettings object in three situations: freshly built, fetched through
 * GetTandemoraSettings, and read after Game ini text has been loaded. Only the last test enters a
 * process context of its own, because it changes configuration. Text is compared through
 * ToStdString, so letter case counts, unlike with FString's own comparison.
 */
#include "TandemoraSettings.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include "UObject/Package.h"
#include <gtest/gtest.h>

TEST(TandemoraSettings, DefaultsOfTheClass)
{
	const UTandemoraSettings* Settings = NewObject<UTandemoraSettings>(GetTransientPackage());
	EXPECT_EQ(Settings->PlatformBackendClass.ToString().ToStdString(), "/Script/TandemoraCoreSteam.TandemoraBackend_Steam");
	EXPECT_EQ(Settings->ServiceBackendClass.ToString().ToStdString(), "/Script/TandemoraCoreEOS.TandemoraBackend_EOS");
	EXPECT_EQ(Settings->LobbyService, ETandemoraLobbyService::Auto);
	EXPECT_TRUE(Settings->bAutoAcceptJoinRequests);
	EXPECT_TRUE(Settings->bAutoJoinMatch);
	EXPECT_TRUE(Settings->bAcceptOtherPlatformsInMatch);
	EXPECT_TRUE(Settings->bQuerySanctionsOnLogin);
	EXPECT_EQ(Settings->LobbyBlockingSanctions.Num(), 0);
	EXPECT_FALSE(Settings->bVoiceInputStartsMuted);
	EXPECT_EQ(Settings->EpicAccountLogin, ETandemoraEpicLogin::LauncherOnly);
	EXPECT_TRUE(Settings->bAllowDeviceIdLogin);
	EXPECT_TRUE(Settings->DeviceIdDisplayName.IsEmpty());
	EXPECT_FALSE(Settings->bUseDevAuthTool);
	// Only the port suffix is pinned, so the host part can change without failing here.
	EXPECT_TRUE(Settings->DevAuthHost.EndsWith(TEXT(":6547")));
	// ASSERT ends the test here if the count is wrong, before index 3 is read.
	ASSERT_EQ(Settings->DevAuthCredentials.Num(), 4);
	EXPECT_EQ(Settings->DevAuthCredentials[3].ToStdString(), "Player4");
}

TEST(TandemoraSettings, IsTheDefaultObjectListedUnderPlugins)
{
	const UTandemoraSettings* Settings = GetTandemoraSettings();
	ASSERT_NE(Settings, nullptr);
	// Compares addresses: an equal copy of the default object would not pass.
	EXPECT_EQ(Settings, GetDefault<UTandemoraSettings>());
	EXPECT_EQ(Settings->GetCategoryName(), FName(TEXT("Plugins")));
	// This path is also the ini section header used by the next test, so renaming the module or
	// class would orphan existing sections.
	EXPECT_EQ(UTandemoraSettings::StaticClass()->GetPathName().ToStdString(), "/Script/TandemoraCore.TandemoraSettings");
}

TEST(TandemoraSettings, LoadedFromTheGameConfiguration)
{
	FProcessContext Game(TEXT("Game"));
	// Has to be current before GConfig is touched, so that the loaded text stays within this
	// process.
	FScopedProcessContext Scope(Game);
	GConfig->LoadFromText(GGameIni, TEXT(
		"[/Script/TandemoraCore.TandemoraSettings]\n"
		"PlatformBackendClass=/Script/MyGame.MyPlatformBackend\n"
		"ServiceBackendClass=\n"
		"LobbyService=PlatformOnly\n"
		"bAutoJoinMatch=False\n"
		"+LobbyBlockingSanctions=RESTRICT_MATCHMAKING\n"
		"+LobbyBlockingSanctions=RESTRICT_GAME_ACCESS\n"
		"EpicAccountLogin=Always\n"
		"bUseDevAuthTool=True\n"
		"DevAuthHost=devauth.local:7000\n"
		"DevAuthCredentials=Alice\n"
		"DevAuthCredentials=Bob\n"));

	const UTandemoraSettings* Settings = GetTandemoraSettings();
	ASSERT_NE(Settings, nullptr);
	EXPECT_EQ(Settings->PlatformBackendClass.ToString().ToStdString(), "/Script/MyGame.MyPlatformBackend");
	// A key with an empty value clears the class; it does not fall back to the EOS default.
	EXPECT_TRUE(Settings->ServiceBackendClass.IsNull());
	EXPECT_EQ(Settings->LobbyService, ETandemoraLobbyService::PlatformOnly);
	EXPECT_FALSE(Settings->bAutoJoinMatch);
	ASSERT_EQ(Settings->LobbyBlockingSanctions.Num(), 2);
	EXPECT_EQ(Settings->LobbyBlockingSanctions[1].ToStdString(), "RESTRICT_GAME_ACCESS");
	EXPECT_EQ(Settings->EpicAccountLogin, ETandemoraEpicLogin::Always);
	EXPECT_TRUE(Settings->bUseDevAuthTool);
	EXPECT_EQ(Settings->DevAuthHost.ToStdString(), "devauth.local:7000");
	// Repeated keys without a plus sign replace the default array: the result is 2 entries, not 4
	// + 2 = 6.
	ASSERT_EQ(Settings->DevAuthCredentials.Num(), 2);
	EXPECT_EQ(Settings->DevAuthCredentials[0].ToStdString(), "Alice");
	// Keys the file does not name keep the class defaults.
	EXPECT_TRUE(Settings->bAutoAcceptJoinRequests);
	EXPECT_TRUE(Settings->bAllowDeviceIdLogin);
}
