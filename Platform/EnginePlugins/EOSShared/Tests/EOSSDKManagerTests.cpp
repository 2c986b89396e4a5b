// The SDK manager of a game process: it starts the SDK only where its library is loaded, ticks its
// platforms every frame, keeps a platform only while something holds it, finds named
// configurations, and sits beside platforms other plug-ins offer.
#include "EOSManagedPlatform.h"
#include "EOSPlatformOptions.h"
#include "EOSPlatformHandleProvider.h"
#include "EOSSDKManager.h"
#include "EOSSimProductConfig.h"
#include "EOSSimService.h"
#include "EOSSimTestUtil.h"
#include "Features/IModularFeatures.h"
#include "SimFaults.h"
#include "SimProcess.h"
#include "Simulation.h"
#include <gtest/gtest.h>

namespace
{
	// The library is listed before the process is added, because the manager decides at start-up
	// whether it can initialise the SDK. With bStart false the process is added but left
	// unstarted, so a test can set faults first and then call StartProcess.
	FSimProcess& AddGame(FSimulation& Sim, const FString& Name, bool bWithLibrary = true, const FString& EngineIni = FString(), bool bStart = true)
	{
		FSimProcessOptions Options;
		Options.EngineIni = EngineIni;
		Options.bStartOnAdd = bStart;
		if (bWithLibrary)
		{
			Options.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName());
		}
		return Sim.AddProcess(Name, Options);
	}

	// Handle stays null until a test sets it, so an untouched instance acts as a provider that has
	// no platform at the moment.
	class FTestProvider : public IEOSPlatformHandleProvider
	{
	public:
		EOS_HPlatform Handle = nullptr;
		virtual EOS_HPlatform GetPlatformHandle() override { return Handle; }
	};
}

TEST(EOSSDKManager, TicksItsPlatformsAndKeepsOnlyWhatIsHeld)
{
	FSimulation Sim;
	const FEOSSimProduct Product;
	FEOSSimService::Get().RegisterProduct(Product);
	FSimProcess& Game = AddGame(Sim, TEXT("Game"));
	// Runs inside Execute because IEOSSDKManager::Get answers for the running process. The shared
	// handle returned from the lambda is what keeps the platform alive for the rest of the test.
	IEOSPlatformHandlePtr Platform = Game.Execute([&]() -> IEOSPlatformHandlePtr
		{
			IEOSSDKManager* Manager = IEOSSDKManager::Get();
			EXPECT_NE(Manager, nullptr);
			EXPECT_TRUE(Manager != nullptr && Manager->IsInitialized());
			// Options owns the texts that the SDK record points at, so it has to outlive the
			// CreatePlatform call.
			const FEOSPlatformOptions Options(MakePlatformConfig(Product));
			return Manager != nullptr ? Manager->CreatePlatform(Options.Get()) : nullptr;
		});
	ASSERT_TRUE(Platform.IsValid());
	ASSERT_NE(Platform->GetHandle(), nullptr);
	EXPECT_EQ(Platform->GetDescription().ProductId, Product.ProductId);
	// A platform made from plain options belongs to no named configuration. It has no RTC because
	// MakePlatformConfig leaves bEnableRTC at false.
	EXPECT_TRUE(Platform->GetConfigName().IsEmpty());
	EXPECT_FALSE(Platform->GetDescription().bHasRTC);

	// A login completes only through ticks: the manager's, once a frame, in the EOS phase.
	const EOS_ProductUserId User = FEOSSimTestUtil::LoginWithDeviceId(Sim, Game, Platform->GetHandle(), TEXT("Player"));
	EXPECT_NE(User, nullptr);
	// Both counters are read here and compared as differences, so whatever the start and the login
	// already added to them does not matter. A frame without a tick, or with two, would make the
	// differences unequal.
	const uint64 FramesBefore = Game.GetFrameNumber();
	const uint64 TicksBefore = static_cast<FEOSManagedPlatform&>(*Platform).GetNumTicks();
	Sim.RunFor(0.5);
	EXPECT_EQ(static_cast<FEOSManagedPlatform&>(*Platform).GetNumTicks() - TicksBefore, Game.GetFrameNumber() - FramesBefore);

	Game.Execute([&]
		{
			TArray<IEOSPlatformHandlePtr> Active = IEOSSDKManager::Get()->GetActivePlatforms();
			ASSERT_EQ(Active.Num(), 1);
			EXPECT_EQ(Active[0], Platform);
			// The list holds a reference of its own to the platform, so it must be emptied before
			// Platform.Reset can drop the last one.
			Active.Empty();
			// The last reference goes: the platform is released and no longer listed.
			Platform.Reset();
			EXPECT_TRUE(IEOSSDKManager::Get()->GetActivePlatforms().IsEmpty());
		});
	// A few frames after the release give the manager the chance to touch the released handle
	// before the problems are collected.
	Sim.RunFor(0.1);
	EXPECT_TRUE(FEOSSimTestUtil::FindProblems(Game).IsEmpty()) << *FString::Join(FEOSSimTestUtil::FindProblems(Game), TEXT("\n"));
}

TEST(EOSSDKManager, AProvidersPlatformIsFoundBesideTheManagersOwn)
{
	FSimulation Sim;
	const FEOSSimProduct Product;
	FSimProcess& Game = AddGame(Sim, TEXT("Game"));
	// The manager ticks only platforms it made, so the simulation has to tick this one; otherwise
	// the login below would not complete.
	FEOSSimTestUtil::TickPlatformsEachFrame(Sim);
	const EOS_HPlatform Offered = FEOSSimTestUtil::CreatePlatform(Game, Product, false);
	ASSERT_NE(Offered, nullptr);
	FTestProvider Empty;
	FTestProvider Provider;
	Provider.Handle = Offered;
	Game.Execute([&]
		{
			IModularFeatures& Features = IModularFeatures::Get();
			// Empty goes in first, so a search that settled for the first provider without
			// checking its handle would end with null.
			Features.RegisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), &Empty);
			Features.RegisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), &Provider);
			// As a user of the feature finds it: the first provider that has a platform.
			EOS_HPlatform Found = nullptr;
			for (IEOSPlatformHandleProvider* Each : Features.GetModularFeatureImplementations<IEOSPlatformHandleProvider>(IEOSPlatformHandleProvider::GetModularFeatureName()))
			{
				// The first handle that is not null is kept: Empty leaves Found at null, Provider
				// sets it to Offered, and a later provider could not replace it.
				Found = Found != nullptr ? Found : Each->GetPlatformHandle();
			}
			EXPECT_EQ(Found, Offered);
			// Not the manager's: it does not list or tick it.
			EXPECT_TRUE(IEOSSDKManager::Get()->GetActivePlatforms().IsEmpty());
			// Both providers are locals registered by address, so they must be withdrawn before
			// the test ends and destroys them.
			Features.UnregisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), &Empty);
			Features.UnregisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), &Provider);
		});
	EXPECT_NE(FEOSSimTestUtil::LoginWithDeviceId(Sim, Game, Offered, TEXT("Player")), nullptr);
	// The manager holds no reference to this platform, so the test that made it also releases it.
	FEOSSimTestUtil::ReleasePlatform(Game, Offered);
	EXPECT_TRUE(FEOSSimTestUtil::FindProblems(Game).IsEmpty());
}

TEST(EOSSDKManager, NamedConfigurationsAreFoundWithoutLoadingAndMadeOncePerInstance)
{
	FSimulation Sim;
	const FEOSSimProduct Product;
	FEOSSimService::Get().RegisterProduct(Product);
	// The part of the section name after "EOSSDK.PlatformConfig." is the configuration's name,
	// here Arena.
	const FString EngineIni = FString::Printf(TEXT("[EOSSDK.PlatformConfig.Arena]\nProductId=%s\nSandboxId=%s\nDeploymentId=%s\nClientId=%s\nClientSecret=%s\nbEnableRTC=True\n"),
		*Product.ProductId, *Product.SandboxId, *Product.DeploymentId, *Product.ClientId, *Product.ClientSecret);
	FSimProcess& Game = AddGame(Sim, TEXT("Game"), true, EngineIni);
	Game.Execute([&]
		{
			IEOSSDKManager* Manager = IEOSSDKManager::Get();
			EXPECT_EQ(Manager->GetPlatformConfig(TEXT("Arena")), nullptr) << "not loaded yet";
			// Asked for as "arena" although the section says "Arena": letter case does not matter.
			// Once loaded, the configuration is also found without the flag, as the lookup further
			// down shows.
			const FEOSSDKPlatformConfig* Loaded = Manager->GetPlatformConfig(TEXT("arena"), true);
			ASSERT_NE(Loaded, nullptr);
			EXPECT_EQ(Loaded->ProductId, Product.ProductId);
			EXPECT_EQ(Loaded->ClientId, Product.ClientId);
			EXPECT_TRUE(Loaded->bEnableRTC);
			EXPECT_NE(Manager->GetPlatformConfig(TEXT("Arena")), nullptr);
			EXPECT_FALSE(Manager->GetCacheDirBase().IsEmpty());

			IEOSPlatformHandlePtr First = Manager->CreatePlatform(TEXT("Arena"));
			ASSERT_TRUE(First.IsValid());
			EXPECT_EQ(First->GetConfigName(), TEXT("Arena"));
			EXPECT_TRUE(First->GetDescription().bHasRTC);
			// Same name and same instance (NAME_None) while First is still held, so the live
			// platform comes back instead of a new one.
			EXPECT_EQ(Manager->CreatePlatform(TEXT("Arena")), First);
			// The instance name is part of what identifies a platform: PIE1 gets its own from the
			// same configuration, and with First and Second both held the manager lists two.
			IEOSPlatformHandlePtr Second = Manager->CreatePlatform(TEXT("Arena"), FName(TEXT("PIE1")));
			ASSERT_TRUE(Second.IsValid());
			EXPECT_NE(Second, First);
			EXPECT_EQ(Manager->GetActivePlatforms().Num(), 2);
			EXPECT_FALSE(Manager->CreatePlatform(TEXT("Missing")).IsValid());
		});
	EXPECT_FALSE(Game.LogContains(Product.ClientSecret)) << "the client secret is never logged";
	EXPECT_TRUE(Game.LogContains(TEXT("No EOS platform configuration named Missing")));
}

TEST(EOSSDKManager, NoSDKNoInitialisationAndFailedCreationsGiveNoPlatform)
{
	// Each case stops at a different step on the way to a platform: the library, the
	// initialisation, the product's ids, the creation itself. In the first two the SDK never
	// starts; in the last two it starts and the platform is refused.
	struct FCase
	{
		const TCHAR* Name;
		bool bWithLibrary;
		/** Faults set for the process before it starts. */
		TFunction<void(FSimulation&, FSimProcess&)> Inject;
		bool bInitialized;
		bool bRegisteredProduct;
		const TCHAR* LogLine;
	};
	const FCase Cases[] = {
		{ TEXT("library not loaded"), false, nullptr, false, true, TEXT("EOSSDK-Win64-Shipping.dll is not loaded: the EOS SDK manager stays uninitialised") },
		{ TEXT("initialisation failing"), true, [](FSimulation& S, FSimProcess& P) { S.GetFaults().FailCall(TEXT("EOS_Initialize"), 1, &P); }, false, true, TEXT("EOS_Initialize failed: EOS_UnexpectedError") },
		{ TEXT("unregistered ids"), true, nullptr, true, false, TEXT("EOS_Platform_Create failed for product tandemora-product") },
		{ TEXT("creation failing"), true, [](FSimulation& S, FSimProcess& P) { S.GetFaults().FailCall(TEXT("EOS_Platform_Create"), 1, &P); }, true, true, TEXT("EOS_Platform_Create failed for product tandemora-product") },
	};
	for (const FCase& Case : Cases)
	{
		// Each case gets a fresh simulation, so faults and log lines do not carry over. The
		// "unregistered ids" case depends on this, because the cases before it registered the same
		// product.
		FSimulation Sim;
		const FEOSSimProduct Product;
		if (Case.bRegisteredProduct)
		{
			FEOSSimService::Get().RegisterProduct(Product);
		}
		// Added without starting, since EOS_Initialize runs during the start and its fault must be
		// in place by then.
		FSimProcess& Game = AddGame(Sim, TEXT("Game"), Case.bWithLibrary, FString(), false);
		if (Case.Inject)
		{
			Case.Inject(Sim, Game);
		}
		Sim.StartProcess(Game);
		Game.Execute([&]
			{
				IEOSSDKManager* Manager = IEOSSDKManager::Get();
				// The manager exists even where the SDK did not start, so a caller has to ask
				// IsInitialized and not just test for null.
				ASSERT_NE(Manager, nullptr) << Case.Name;
				EXPECT_EQ(Manager->IsInitialized(), Case.bInitialized) << Case.Name;
				const FEOSPlatformOptions Options(MakePlatformConfig(Product));
				EXPECT_FALSE(Manager->CreatePlatform(Options.Get()).IsValid()) << Case.Name;
				EXPECT_TRUE(Manager->GetActivePlatforms().IsEmpty()) << Case.Name;
			});
		EXPECT_TRUE(Game.LogContains(Case.LogLine)) << Case.Name << "\n" << *FString::Join(Game.GetLogLines(), TEXT("\n"));
		// Without the SDK, CreatePlatform refuses for a reason of its own and logs it in addition
		// to the start-up line.
		if (!Case.bInitialized)
		{
			EXPECT_TRUE(Game.LogContains(TEXT("The EOS SDK is not initialised: no platform created"))) << Case.Name;
		}
	}
}
