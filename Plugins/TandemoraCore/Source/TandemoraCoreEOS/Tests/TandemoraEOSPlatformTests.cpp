// Where the backend's platform comes from, in order, and the peer-to-peer sockets over it; the
// match address a lobby owner publishes for the EOS net driver.
#include "EOSSDKManager.h"
#include "Engine/NetDriver.h"
#include "Features/IModularFeatures.h"
#include "HostileLogText.h"
#include "Misc/CommandLine.h"
#include "Modules/ModuleManager.h"
#include "OnlineSubsystemEOSCore.h"
#include "SocketSubsystemEOS.h"
#include "SocketSubsystemModule.h"
#include "TandemoraEOSTestPlayers.h"

namespace
{
	/** Another plug-in offering its own platform. */
	class FTestPlatformProvider : public IEOSPlatformHandleProvider
	{
	public:
		// The handle is handed out as it is, with no ownership taken: the test that creates the
		// platform stays responsible for it and for how long this provider is registered.
		explicit FTestPlatformProvider(EOS_HPlatform InHandle) : Handle(InHandle) {}
		virtual EOS_HPlatform GetPlatformHandle() override { return Handle; }
		// Public so that a test can set it to null after the backend has taken the platform, which
		// makes a second question to the provider give a different answer.
		EOS_HPlatform Handle;
	};

	// Asking IsAvailable is what makes the backend look for a platform or create one. Providers,
	// manager configs, faults and modules therefore have to be set up in the same player's process
	// before this is called; what is added later does not change a platform already held.
	bool Acquire(FEOSTestPlayers& Players, int32 Index)
	{
		return Players.Run(Index, [&] { return Players.Backend(Index)->IsAvailable(); });
	}

	// Copies a product's ids and credentials into a manager config. Name is the key by which
	// CreatePlatform finds the config again, so it has to be the same text in AddPlatformConfig
	// and CreatePlatform.
	FEOSSDKPlatformConfig ConfigOf(const FString& Name, const FEOSSimProduct& Product)
	{
		FEOSSDKPlatformConfig Config;
		Config.Name = Name;
		Config.ProductId = Product.ProductId;
		Config.SandboxId = Product.SandboxId;
		Config.DeploymentId = Product.DeploymentId;
		Config.ClientId = Product.ClientId;
		Config.ClientSecret = Product.ClientSecret;
		return Config;
	}
}

TEST(TandemoraEOSPlatform, AnotherPluginsProviderComesFirst)
{
	FEOSTestPlayers Players(1);
	TUniquePtr<FTestPlatformProvider> Provider;
	Players.Run(0, [&]
	{
		// The other plug-in ticks its own platform.
		Provider = MakeUnique<FTestPlatformProvider>(FEOSSimTestUtil::CreatePlatform(Players.Process(0), EOSTestProduct()));
		FEOSSimTestUtil::TickPlatformsEachFrame(Players.Sim().Sim());
		// The registry belongs to the player's process, so registering has to happen inside Run,
		// and before the first Acquire, or the backend would already have settled on another
		// platform.
		IModularFeatures::Get().RegisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), Provider.Get());
	});
	ASSERT_TRUE(Acquire(Players, 0));
	EXPECT_EQ(Players.State(0).PlatformHandle, Provider->Handle);
	// The handle came from the provider as a bare value, so there is no platform object behind it.
	// In the manager test below, the player whose backend creates a platform itself has a valid
	// one.
	EXPECT_FALSE(Players.State(0).PlatformObject.IsValid());
	// The one creation counted is the one made above for the provider. A count of 2 would mean
	// that the backend had created its own platform as well.
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Platform_Create")), 1);
	// Once held, it is kept without asking again.
	Provider->Handle = nullptr;
	EXPECT_TRUE(Acquire(Players, 0));
	// P2P over a platform the manager did not make goes through a borrowed platform object.
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	EXPECT_TRUE(Players.State(0).BorrowedPlatform.IsValid());
	EXPECT_TRUE(Players.Process(0).LogContains(TEXT("using it for P2P as a borrowed platform")));
	// The registry holds a plain pointer, and Provider is destroyed at the end of this test before
	// Players is. It has to be taken out first, in the process that registered it.
	Players.Run(0, [&] { IModularFeatures::Get().UnregisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), Provider.Get()); });
}

TEST(TandemoraEOSPlatform, AManagerPlatformOfOurProductIsUsedAndAnotherPassedOver)
{
	FEOSTestPlayers Players(2);
	FEOSSimProduct Other = EOSTestProduct();
	// Sandbox, deployment and client secret stay those of the test product, so the product id and
	// the client id are what tells the two platforms apart.
	Other.ProductId = TEXT("another-product");
	Other.ClientId = TEXT("another-client");
	FEOSSimService::Get().RegisterProduct(Other);
	IEOSPlatformHandlePtr Foreign;
	IEOSPlatformHandlePtr Ours;
	Players.Run(0, [&]
	{
		IEOSSDKManager* Manager = IEOSSDKManager::Get();
		Manager->AddPlatformConfig(ConfigOf(TEXT("Foreign"), Other));
		Manager->AddPlatformConfig(ConfigOf(TEXT("Ours"), EOSTestProduct()));
		// The foreign platform is made before ours, so a backend that simply took the earliest one
		// would fail the handle check below.
		Foreign = Manager->CreatePlatform(TEXT("Foreign"));
		Ours = Manager->CreatePlatform(TEXT("Ours"));
	});
	ASSERT_TRUE(Foreign && Ours);
	ASSERT_TRUE(Acquire(Players, 0));
	EXPECT_EQ(Players.State(0).PlatformHandle, Ours->GetHandle());

	// Only a foreign one: passed over, a new one is created.
	Players.Run(1, [&]
	{
		// The second player's process has a manager of its own with no configs yet, so the foreign
		// config is added again here and ours is left out.
		IEOSSDKManager::Get()->AddPlatformConfig(ConfigOf(TEXT("Foreign"), Other));
		Foreign = IEOSSDKManager::Get()->CreatePlatform(TEXT("Foreign"));
	});
	ASSERT_TRUE(Acquire(Players, 1));
	EXPECT_NE(Players.State(1).PlatformHandle, Foreign->GetHandle());
	EXPECT_TRUE(Players.State(1).PlatformObject.IsValid());
	Players.Run(0, [&] { Ours.Reset(); Foreign.Reset(); });
}

TEST(TandemoraEOSPlatform, EOSCoreIsAskedForItsPlatformWhenLoaded)
{
	FEOSTestPlayers Players(1);
	Players.Run(0, []
	{
		FOnlineSubsystemEOSCoreSetup Setup;
		Setup.Source = EEOSCorePlatformSource::Provider;
		Setup.Platform = ConfigOf(TEXT("EOSCore"), EOSTestProduct());
		FOnlineSubsystemEOSCore::Configure(Setup);
		// Loading the module does not create the subsystem. The log line checked below shows that
		// the backend does that itself when it looks for a platform.
		FModuleManager::Get().LoadModule(TEXT("OnlineSubsystemEOSCore"));
	});
	ASSERT_TRUE(Acquire(Players, 0));
	EXPECT_TRUE(Players.Process(0).LogContains(TEXT("Creating the EOSCore online subsystem to use its EOS platform")));
	EXPECT_FALSE(Players.State(0).PlatformObject.IsValid());
}

TEST(TandemoraEOSPlatform, CreationOptionsAndItsFailures)
{
	// The longest launcher id taken, and one character more.
	const FString LongestId = FString(TEXT("launcher_")) + FString::ChrN(55, 'a');
	// LongestId is 9 characters of prefix and 55 times 'a', 64 together. This one has 65, so the
	// two cases stand on either side of the limit.
	const FString TooLongId = LongestId + TEXT("a");
	// Sandbox is the text expected in the logged fields of the creating call, LauncherSandbox the
	// sandbox the service is told about, and bRefused whether the warning about ignored launcher
	// ids is expected.
	struct FCase { const TCHAR* Name; FString CommandLine; FString Sandbox; FString LauncherSandbox; bool bRefused; };
	// The launcher ids are taken as a pair. A sandbox without a deployment falls back to the
	// configured ids without a warning, while one malformed id makes both be ignored with a
	// warning: in the last case the sandbox is well formed and the dot in the deployment id is
	// enough.
	const FCase Cases[] = {
		{ TEXT("configured ids"), TEXT(""), TEXT("SandboxId=tandemora-sandbox"), TEXT("launcher-sandbox"), false },
		{ TEXT("launcher ids, both given"), TEXT("-epicsandboxid=launcher-sandbox -epicdeploymentid=launcher-deployment"), TEXT("SandboxId=launcher-sandbox"), TEXT("launcher-sandbox"), false },
		{ TEXT("launcher sandbox alone"), TEXT("-epicsandboxid=launcher-sandbox"), TEXT("SandboxId=tandemora-sandbox"), TEXT("launcher-sandbox"), false },
		{ TEXT("the longest launcher id"), TEXT("-epicsandboxid=") + LongestId + TEXT(" -epicdeploymentid=launcher-deployment"), TEXT("SandboxId=") + LongestId, LongestId, false },
		{ TEXT("a launcher id too long"), TEXT("-epicsandboxid=") + TooLongId + TEXT(" -epicdeploymentid=launcher-deployment"), TEXT("SandboxId=tandemora-sandbox"), TooLongId, true },
		{ TEXT("a launcher id with a character no id has"), TEXT("-epicsandboxid=launcher-sandbox -epicdeploymentid=launcher.deployment"), TEXT("SandboxId=tandemora-sandbox"), TEXT("launcher-sandbox"), true },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FEOSTestSetup Setup = EOSSetup(TEXT("bUseLauncherDeployment=True\n"));
		Setup.CommandLine = Case.CommandLine;
		// Each case needs players of its own, since the command line is part of the setup and a
		// backend keeps the platform it once got.
		FEOSTestPlayers Players(1, Setup);
		FEOSSimProduct Launcher = EOSTestProduct();
		Launcher.SandboxId = Case.LauncherSandbox;
		Launcher.DeploymentId = TEXT("launcher-deployment");
		// The service has to know the launcher's sandbox and deployment as well as the configured
		// ones, so that a platform can be made with either and the logged fields decide the case.
		FEOSSimService::Get().RegisterProduct(Launcher);
		ASSERT_TRUE(Acquire(Players, 0));
		// The last argument narrows the count to calls whose logged fields contain that text, so
		// this checks both that one platform was made and which sandbox it got.
		EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Platform_Create"), *Case.Sandbox), 1);
		EXPECT_EQ(Players.Process(0).LogContains(TEXT("Ignoring the launcher's EOS sandbox")), Case.bRefused);
		// The same filter used the other way round: the client secret must not turn up in the
		// recorded fields of the creating call, and the loop below holds the process log to the
		// same rule.
		EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Platform_Create"), TEXT("tandemora-client-secret")), 0);
		EXPECT_TRUE(Players.Run(0, [&] { return Players.State(0).GetRTCInterface() != nullptr; }));
		for (const FString& Line : Players.Process(0).GetLogLines())
		{
			EXPECT_FALSE(Line.Contains(TEXT("tandemora-client-secret"))) << *Line;
		}
	}
	// The line that refuses a launch line's id shows it escaped and cut.
	{
		FEOSTestSetup Setup = EOSSetup(TEXT("bUseLauncherDeployment=True\n"));
		// The quotes keep the long text together as one value. The deployment id is the one
		// accepted in the table above, so the refusal is due to the sandbox alone.
		Setup.CommandLine = TEXT("-epicsandboxid=\"") + HostileLogText::Long + TEXT("\" -epicdeploymentid=launcher-deployment");
		FEOSTestPlayers Players(1, Setup);
		ASSERT_TRUE(Acquire(Players, 0));
		EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Platform_Create"), TEXT("SandboxId=tandemora-sandbox")), 1);
		FString Why;
		EXPECT_TRUE(HostileLogText::ShowsEscaped(Players.Process(0).GetLogLines(),
			TEXT("Ignoring the launcher's EOS sandbox ") + HostileLogText::LongShown + TEXT(" and deployment launcher-deployment:"), Why)) << *Why;
	}
	// A failed creation warns and tries again at the next call.
	{
		FEOSTestPlayers Players(1);
		// The fault covers one call. The first Acquire uses it up and the second reaches a working
		// creation, so a backend that remembered the failure would fail the last check.
		Players.Run(0, [] { FSimulation::Get()->GetFaults().FailCall(TEXT("EOS_Platform_Create"), 1); });
		EXPECT_FALSE(Acquire(Players, 0));
		EXPECT_TRUE(Players.Process(0).LogContains(TEXT("Could not create an EOS platform, check Project Settings > Plugins > Tandemora - Epic Online Services")));
		EXPECT_TRUE(Acquire(Players, 0));
	}
	// Voice off: no RTC, one warning on a voice lobby, no Voice bit, devices not supported.
	{
		FEOSTestPlayers Players(1, EOSSetup(TEXT("bEnableVoiceChat=False\n")));
		ASSERT_TRUE(Players.LogIn(0).IsSuccess());
		// With RTC the same login gives 179, as the capabilities test below shows; 179 - 128 = 51,
		// so 128 is the bit that goes missing here.
		EXPECT_EQ(Players.Capabilities(0), 51);
		FTandemoraLobbySettings Settings;
		Settings.bVoiceChat = true;
		const FTandemoraLobby Lobby = Players.CreateLobby(0, Settings);
		EXPECT_FALSE(Lobby.bVoiceChat);
		// The lines are counted instead of searched for, so a warning repeated for the same lobby
		// fails the test too.
		int32 Warnings = 0;
		for (const FString& Line : Players.Process(0).GetLogLines())
		{
			Warnings += Line.Contains(TEXT("The lobby gets no voice chat: the EOS platform was created without RTC")) ? 1 : 0;
		}
		EXPECT_EQ(Warnings, 1);
		TSharedRef<TOptional<FTandemoraError>> Devices = MakeShared<TOptional<FTandemoraError>>();
		Players.Run(0, [&] { Players.Backend(0)->QueryAudioDevices([Devices](const FTandemoraError& Error, const TArray<FTandemoraAudioDevice>&, const TArray<FTandemoraAudioDevice>&) { *Devices = Error; }); });
		// There is no RunUntil before this check, because the refusal is expected without waiting
		// for the service.
		ASSERT_TRUE(Devices->IsSet());
		EXPECT_EQ(Devices->GetValue().Result, ETandemoraResult::NotSupported);
	}
}

TEST(TandemoraEOSPlatform, WithoutTheLibraryTheManagerIsNotAsked)
{
	FEOSTestSetup Setup;
	Setup.bLibraryLoaded = false;
	FEOSTestPlayers Players(1, Setup);
	EXPECT_FALSE(Acquire(Players, 0));
	EXPECT_TRUE(Players.CallNames(0).IsEmpty());
	// The same value as for a backend without any state. A platform with RTC adds 128 to it: 19 +
	// 128 = 147, the value the next test starts from.
	EXPECT_EQ(Players.Capabilities(0), 19);
}

TEST(TandemoraEOSPlatform, CapabilitiesFollowThePlatformAndTheLogin)
{
	FEOSTestPlayers Players(1);
	ASSERT_TRUE(Acquire(Players, 0));
	EXPECT_EQ(Players.Capabilities(0), 147);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	EXPECT_EQ(Players.Capabilities(0), 179);
	const FString Someone = AddEpicAccount(TEXT("Someone"));
	// Set straight on the state instead of through an Epic login, so the account id is the one
	// thing that changes between the two values: 255 - 179 = 76, which is the bits 64, 8 and 4.
	Players.Run(0, [&] { Players.State(0).LocalEpicAccountId = EOS_EpicAccountId_FromString(TCHAR_TO_UTF8(*Someone)); });
	EXPECT_EQ(Players.Capabilities(0), 255);
	// The id was planted without an Epic login behind it, so it is taken back before the players
	// are torn down.
	Players.State(0).LocalEpicAccountId = nullptr;
}

TEST(TandemoraEOSPlatform, PeerToPeerSocketsOfTwoGameInstances)
{
	FEOSTestPlayers Players(1);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	FSocketSubsystemEOS* First = Players.State(0).P2PSocketSubsystem;
	ASSERT_NE(First, nullptr);
	EXPECT_EQ(Players.Run(0, [] { return FSocketSubsystemEOS::GetRegistered(); }), First);
	// A second game instance in the process starts its own; stopping it puts the first back.
	UTandemoraBackend_EOS* Second = Players.Run(0, [&]
	{
		// Both backends share the core, the process and its socket registration, so the second
		// one's sockets replace the first one's until it is shut down.
		UTandemoraBackend_EOS* Backend = NewObject<UTandemoraBackend_EOS>();
		Backend->Initialize(Players.Core(0));
		return Backend;
	});
	TSharedRef<TOptional<FTandemoraError>> Login = MakeShared<TOptional<FTandemoraError>>();
	FTandemoraExternalToken Token;
	Token.Platform = ETandemoraPlatform::DeviceId;
	Token.DisplayName = TEXT("Second");
	Players.Run(0, [&] { Second->Login(Token, [Login](const FTandemoraError& Error, const FTandemoraUserId&) { *Login = Error; }); });
	Players.RunUntil([Login] { return Login->IsSet(); });
	ASSERT_TRUE(Login->IsSet() && Login->GetValue().IsSuccess());
	FSocketSubsystemEOS* Newer = Second->GetEOSState()->P2PSocketSubsystem;
	ASSERT_NE(Newer, nullptr);
	EXPECT_EQ(Players.Run(0, [] { return FSocketSubsystemEOS::GetRegistered(); }), Newer);
	Players.Run(0, [&] { Second->Deinitialize(); });
	// Shut down at the next tick, deleted a second later.
	EXPECT_TRUE(Newer->IsInitialized());
	// Long enough for the next tick, which shuts the newer sockets down, and well short of the
	// second after which they are deleted. Newer must not be used from the next RunFor on.
	Players.RunFor(0.1);
	EXPECT_EQ(Players.Run(0, [] { return FSocketSubsystemEOS::GetRegistered(); }), First);
	Players.RunFor(1.5);
	// Read after 1.6 seconds in all, so the delayed deletion is covered as well as the shutdown.
	EXPECT_TRUE(Players.Run(0, [] { return FSocketSubsystemEOS::GetMisuses(); }).IsEmpty());
}

TEST(TandemoraEOSPlatform, MatchAddressNeedsTheEOSNetDriver)
{
	FEOSTestPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	const FString LobbyId = Players.CreateLobby(0).LobbyId;
	FTandemoraError Error;
	Players.JoinLobby(1, LobbyId, &Error);
	ASSERT_TRUE(Error.IsSuccess());
	// No listen server on EOS: refused, the lobby unchanged.
	const FTandemoraError Refused = Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->PublishMatch(LobbyId, MoveTemp(Done)); });
	EXPECT_EQ(Refused.Result, ETandemoraResult::Failed);
	EXPECT_EQ(Refused.Message, TEXT("The listen server is not running on EOS P2P"));
	// Switching the net driver on needs no running listen server, unlike the PublishMatch call
	// refused above.
	EXPECT_TRUE(Players.Run(0, [&] { return Players.Backend(0)->EnableP2PNetDriver(); }));
}
