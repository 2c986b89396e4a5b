// The choice of the Steam net driver in programs that lack one plug-in or both: the driver classes
// are found by path among the classes the program has, so each set of plug-ins is its own binary.
// STEAM_TEST_HAS_STEAMCORESOCKETS says whether this one has the SteamCore PRO sockets driver.
#include "SteamTestPlayers.h"

#include "Logging/LogCapture.h"

namespace
{
	const TCHAR* const SteamCoreNetworking = TEXT("[OnlineSubsystemSteamCore]\nbUseSteamNetworking=true\nbAllowP2PPacketRelay=true\n");
	const TCHAR* const NotRunning = TEXT("The Steam net driver is not running. SteamSockets needs OnlineSubsystemSteam, SteamCoreSockets needs SteamCore PRO and [OnlineSubsystemSteamCore] bUseSteamNetworking=true and bAllowP2PPacketRelay=true in Engine.ini, and neither runs in the editor");
	const TCHAR* const NotFound = TEXT("Steam net driver not found, enable the SteamSockets plugin or SteamCore PRO");

	struct FChoice
	{
		bool bEnabled = false;
		FString GameNetDriver;
		TArray<FString> Warnings;
	};

	FChoice Choose(const FString& ExtraEngineIni)
	{
		FSteamPlayers P(1, FSteamPlayers::FAdjust(), ExtraEngineIni);
		FChoice Choice;
		P.In(0, [&]
		{
			FScopedLogCapture Capture(TEXT("LogTandemora"));
			Choice.bEnabled = P.Backend(0)->EnableP2PNetDriver();
			Choice.Warnings = Capture.Lines();
			const FNetDriverDefinition* Definition = GEngine->FindNetDriverDefinition(NAME_GameNetDriver);
			Choice.GameNetDriver = Definition ? Definition->DriverClassName.ToString() : FString();
		});
		return Choice;
	}

	bool AnyContains(const TArray<FString>& Lines, const TCHAR* Text)
	{
		return Lines.ContainsByPredicate([Text](const FString& Line) { return Line.Contains(Text); });
	}
}

#if STEAM_TEST_HAS_STEAMCORESOCKETS

TEST(SteamNetDriverChoice, OnlyTheSteamCoreDriverIsChosenWhenItsRelayIsConfigured)
{
	const FChoice Choice = Choose(SteamCoreNetworking);
	EXPECT_TRUE(Choice.bEnabled);
	EXPECT_EQ(Choice.GameNetDriver, FString(TEXT("/Script/SteamCoreSockets.SteamCoreSocketsNetDriver")));
	EXPECT_TRUE(Choice.Warnings.IsEmpty());
}

TEST(SteamNetDriverChoice, APresentButUnavailableDriverIsNotRunning)
{
	const FChoice Choice = Choose(FString());
	EXPECT_FALSE(Choice.bEnabled);
	EXPECT_NE(Choice.GameNetDriver, FString(TEXT("/Script/SteamCoreSockets.SteamCoreSocketsNetDriver")));
	ASSERT_EQ(Choice.Warnings.Num(), 1);
	EXPECT_TRUE(AnyContains(Choice.Warnings, NotRunning));
}

#else

TEST(SteamNetDriverChoice, WithoutEitherPluginTheDriverIsNotFound)
{
	const FChoice Choice = Choose(SteamCoreNetworking);
	EXPECT_FALSE(Choice.bEnabled);
	ASSERT_EQ(Choice.Warnings.Num(), 1);
	EXPECT_TRUE(AnyContains(Choice.Warnings, NotFound));
}

#endif
