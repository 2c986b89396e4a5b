// The "EOSCore" stand-in: absent until a test loads its module; once created it brings a platform,
// offered through a provider and ticked by itself, or made as a named platform of the SDK manager.
#include "EOSSimProductConfig.h"
#include "EOSSimService.h"
#include "EOSSimTestUtil.h"
#include "Features/IModularFeatures.h"
#include "Modules/ModuleManager.h"
#include "OnlineSubsystemEOSCore.h"
#include "SimProcess.h"
#include "Simulation.h"
#include <gtest/gtest.h>

namespace
{
	const FName ModuleName(TEXT("OnlineSubsystemEOSCore"));

	// The SDK's library counts as loaded here, because neither way of getting a platform works
	// without it. The EOSCore module is still left for the test to load.
	FSimProcess& AddGame(FSimulation& Sim)
	{
		FSimProcessOptions Options;
		Options.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName());
		return Sim.AddProcess(TEXT("Game"), Options);
	}

	// Both sources use the same product and name, so the tests differ in Source alone. The name
	// matters only for ManagerPlatform, where the manager files the configuration under it.
	FOnlineSubsystemEOSCoreSetup SetupFor(EEOSCorePlatformSource Source)
	{
		FOnlineSubsystemEOSCoreSetup Setup;
		Setup.Source = Source;
		Setup.Platform = MakePlatformConfig(FEOSSimProduct(), TEXT("EOSCorePlatform"));
		return Setup;
	}

	// Looks among the running process's providers, so it belongs inside Execute. Null means that
	// there is no provider or that none has a platform.
	EOS_HPlatform ProvidedPlatform()
	{
		EOS_HPlatform Found = nullptr;
		for (IEOSPlatformHandleProvider* Provider : IModularFeatures::Get().GetModularFeatureImplementations<IEOSPlatformHandleProvider>(IEOSPlatformHandleProvider::GetModularFeatureName()))
		{
			Found = Found != nullptr ? Found : Provider->GetPlatformHandle();
		}
		return Found;
	}
}

TEST(OnlineSubsystemEOSCore, IsThereOnlyWhereATestLoadsIt)
{
	FSimulation Sim;
	FSimProcess& Game = AddGame(Sim);
	Game.Execute([]
		{
			EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(ModuleName));
			// Get makes a subsystem through its registered factory, and the factory is registered
			// only while the module is loaded.
			EXPECT_EQ(IOnlineSubsystem::Get(FOnlineSubsystemEOSCore::SubsystemName), nullptr);
			ASSERT_NE(FModuleManager::Get().LoadModule(ModuleName), nullptr);
			EXPECT_TRUE(FModuleManager::Get().IsModuleLoaded(ModuleName));
		});
}

TEST(OnlineSubsystemEOSCore, AsAProviderItOffersAndTicksItsOwnPlatform)
{
	FSimulation Sim;
	FEOSSimService::Get().RegisterProduct(FEOSSimProduct());
	FSimProcess& Game = AddGame(Sim);
	EOS_HPlatform Platform = Game.Execute([]
		{
			// Has to precede the first Get of the subsystem, because Init reads the setup once,
			// when the factory creates the object.
			FOnlineSubsystemEOSCore::Configure(SetupFor(EEOSCorePlatformSource::Provider));
			FModuleManager::Get().LoadModule(ModuleName);
			// Loading the module registers just the factory. The platform and its offer appear
			// with the Get on the next line, which creates the subsystem.
			EXPECT_EQ(ProvidedPlatform(), nullptr);
			EXPECT_NE(IOnlineSubsystem::Get(FOnlineSubsystemEOSCore::SubsystemName), nullptr);
			EXPECT_TRUE(IEOSSDKManager::Get()->GetActivePlatforms().IsEmpty()) << "its own, not the manager's";
			return ProvidedPlatform();
		});
	ASSERT_NE(Platform, nullptr);
	// Nobody else ticks it, so the login's callbacks arrive through the stand-in's own ticks.
	EXPECT_NE(FEOSSimTestUtil::LoginWithDeviceId(Sim, Game, Platform, TEXT("Player")), nullptr);

	Game.Execute([]
		{
			// Destroying the subsystem runs its Shutdown, which withdraws the offer, so the search
			// afterwards finds no provider.
			FOnlineSubsystemModule::Get().DestroyOnlineSubsystem(FOnlineSubsystemEOSCore::SubsystemName);
			EXPECT_EQ(ProvidedPlatform(), nullptr);
		});
	EXPECT_TRUE(FEOSSimTestUtil::FindProblems(Game).IsEmpty()) << *FString::Join(FEOSSimTestUtil::FindProblems(Game), TEXT("\n"));
}

TEST(OnlineSubsystemEOSCore, AsAManagerPlatformItIsListedByTheManagerUnderItsConfiguration)
{
	FSimulation Sim;
	FEOSSimService::Get().RegisterProduct(FEOSSimProduct());
	FSimProcess& Game = AddGame(Sim);
	Game.Execute([]
		{
			FOnlineSubsystemEOSCore::Configure(SetupFor(EEOSCorePlatformSource::ManagerPlatform));
			FModuleManager::Get().LoadModule(ModuleName);
			EXPECT_NE(IOnlineSubsystem::Get(FOnlineSubsystemEOSCore::SubsystemName), nullptr);
			EXPECT_EQ(ProvidedPlatform(), nullptr) << "offers nothing through the provider feature";
			{
				// This list holds references as well, so it is confined to its own block;
				// otherwise the platform would survive the destruction below and still be listed.
				const TArray<IEOSPlatformHandlePtr> Active = IEOSSDKManager::Get()->GetActivePlatforms();
				ASSERT_EQ(Active.Num(), 1);
				EXPECT_EQ(Active[0]->GetConfigName(), TEXT("EOSCorePlatform"));
			}
			// Found without bLoadIfMissing, because Init added the configuration to the manager
			// before asking for the platform.
			const FEOSSDKPlatformConfig* Config = IEOSSDKManager::Get()->GetPlatformConfig(TEXT("EOSCorePlatform"));
			ASSERT_NE(Config, nullptr);
			EXPECT_EQ(Config->ProductId, FEOSSimProduct().ProductId);

			// It held the platform's only reference.
			FOnlineSubsystemModule::Get().DestroyOnlineSubsystem(FOnlineSubsystemEOSCore::SubsystemName);
			EXPECT_TRUE(IEOSSDKManager::Get()->GetActivePlatforms().IsEmpty());
		});
	EXPECT_TRUE(FEOSSimTestUtil::FindProblems(Game).IsEmpty());
}

TEST(OnlineSubsystemEOSCore, WithoutAPlatformItIsNotCreated)
{
	FSimulation Sim;
	// No product registered: the service refuses the platform.
	FSimProcess& Game = AddGame(Sim);
	Game.Execute([]
		{
			// Both sources are tried in one process. A failed creation leaves no subsystem behind,
			// so the second Get goes to the factory again and reads the new setup.
			for (const EEOSCorePlatformSource Source : { EEOSCorePlatformSource::Provider, EEOSCorePlatformSource::ManagerPlatform })
			{
				FOnlineSubsystemEOSCore::Configure(SetupFor(Source));
				FModuleManager::Get().LoadModule(ModuleName);
				EXPECT_EQ(IOnlineSubsystem::Get(FOnlineSubsystemEOSCore::SubsystemName), nullptr);
				// Nothing is offered in either pass: the first fails before it registers the
				// provider, and the manager's way never registers one.
				EXPECT_EQ(ProvidedPlatform(), nullptr);
			}
		});
	// One line for each source, which shows that both passes got as far as asking for a platform
	// and did not fail earlier, for instance at the library check.
	EXPECT_TRUE(Game.LogContains(TEXT("EOSCore: EOS_Platform_Create failed for product tandemora-product")));
	EXPECT_TRUE(Game.LogContains(TEXT("EOSCore: the SDK manager made no platform of configuration EOSCorePlatform")));
}
