/*
 * Exercises the online service registry through counting services and factories that record how
 * often a service is made, started, ticked and shut down. A test registers a factory under a name,
 * looks the service up through IOnlineSubsystem::Get, and then reads the counters. The registry
 * belongs to the current process context, so lookups run inside an FScopedProcessContext or
 * FSimProcess::Execute. Each local factory is declared before the process or simulation that uses
 * it, so it is destroyed after it and the registered pointer stays good.
 */
#include "Online.h"
#include "OnlineSubsystemImpl.h"
#include "Modules/ModuleManager.h"
#include "SimProcess.h"
#include "Simulation.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include <gtest/gtest.h>

namespace
{
	// Counts shutdowns in its factory rather than in itself, so the count can still be read after
	// the registry has let go of the service.
	class FCountingService : public IOnlineSubsystem
	{
	public:
		explicit FCountingService(FName InName, int32& InShutdowns) : Name(InName), Shutdowns(InShutdowns) {}
		virtual bool Init() override { return true; }
		virtual bool Shutdown() override { ++Shutdowns; return true; }
		virtual FName GetSubsystemName() const override { return Name; }
		FName Name;
		// Refers to the factory's counter, so the factory must outlive every service it made.
		int32& Shutdowns;
	};

	// Made shows whether a repeated lookup reuses the service or asks for another one. The
	// instance name is ignored, because the tests on this factory ask for one instance per name.
	class FCountingFactory : public IOnlineFactory
	{
	public:
		explicit FCountingFactory(FName InName = FName(TEXT("TEST"))) : Name(InName) {}
		virtual IOnlineSubsystemPtr CreateSubsystem(FName) override
		{
			++Made;
			return MakeShared<FCountingService, ESPMode::ThreadSafe>(Name, Shutdowns);
		}
		FName Name;
		int32 Made = 0;
		int32 Shutdowns = 0;
	};
}

TEST(OnlineSubsystemRegistry, ServicesAreMadeOncePerProcessByTheirFactory)
{
	FCountingFactory Factory;
	FProcessContext First(TEXT("First"));
	FProcessContext Second(TEXT("Second"));
	{
		FScopedProcessContext Scope(First);
		FOnlineSubsystemModule::Get().RegisterPlatformService(FName(TEXT("TEST")), &Factory);
		// The lookup uses another case than the registration. FName compares without regard to
		// case, so both spellings must lead to one service and Made stays at 1.
		IOnlineSubsystem* Service = IOnlineSubsystem::Get(FName(TEXT("test")));
		ASSERT_NE(Service, nullptr);
		EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("TEST"))), Service);
		EXPECT_EQ(Factory.Made, 1);
		EXPECT_EQ(Service->GetVoiceInterface(), nullptr);
		EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("OTHER"))), nullptr);
	}
	{
		// Another process has its own registry.
		FScopedProcessContext Scope(Second);
		// The factory was registered while First was current, so the same name finds nothing while
		// Second is.
		EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("TEST"))), nullptr);
	}
	// Going back to First is needed before unregistering, since the call acts on the registry of
	// whichever process is current.
	FScopedProcessContext Scope(First);
	FOnlineSubsystemModule::Get().UnregisterPlatformService(FName(TEXT("TEST")));
	EXPECT_EQ(Factory.Shutdowns, 1);
	EXPECT_FALSE(IOnlineSubsystem::DoesInstanceExist(FName(TEXT("TEST"))));
}

TEST(OnlineSubsystemRegistry, TheDefaultServiceIsNamedByTheEngineConfiguration)
{
	FCountingFactory Factory(FName(TEXT("MINE")));
	FProcessContext Process(TEXT("Process"));
	FScopedProcessContext Scope(Process);
	FOnlineSubsystemModule::Get().RegisterPlatformService(FName(TEXT("MINE")), &Factory);
	// With no configuration the default name is NULL. Only MINE has a factory here, so the default
	// lookup on the next line finds no service.
	EXPECT_EQ(FOnlineSubsystemModule::Get().GetDefaultSubsystemName(), FName(TEXT("NULL")));
	EXPECT_EQ(IOnlineSubsystem::Get(), nullptr);
	// The default was already asked for above, so this also shows that an earlier answer does not
	// stick once the configuration names MINE.
	GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nDefaultPlatformService=MINE\n"));
	IOnlineSubsystem* Service = IOnlineSubsystem::Get();
	ASSERT_NE(Service, nullptr);
	EXPECT_EQ(Service->GetSubsystemName(), FName(TEXT("MINE")));
	FOnlineSubsystemModule::Get().UnregisterPlatformService(FName(TEXT("MINE")));
}

namespace
{
	/** A service on the framework's base that counts what the registry and the frames do to it. */
	class FImplService : public FOnlineSubsystemImpl
	{
	public:
		FImplService(FName InName, FName InInstance) : FOnlineSubsystemImpl(InName, InInstance) {}
		virtual bool Init() override { ++Inits; return true; }
		// Counts and then lets the base do its own shutdown. Tick follows the same pattern, while
		// Init replaces the base's version altogether.
		virtual bool Shutdown() override { ++Shutdowns; return FOnlineSubsystemImpl::Shutdown(); }
		virtual bool Tick(float DeltaTime) override { ++Ticks; return FOnlineSubsystemImpl::Tick(DeltaTime); }
		int32 Inits = 0;
		int32 Shutdowns = 0;
		int32 Ticks = 0;
	};

	/** Starts what it makes, as the engine's factories do. */
	class FImplFactory : public IOnlineFactory
	{
	public:
		explicit FImplFactory(FName InName) : Name(InName) {}
		virtual IOnlineSubsystemPtr CreateSubsystem(FName InstanceName) override
		{
			// Kept as the concrete type so that Made can expose the counters; the registry sees
			// just the interface.
			TSharedPtr<FImplService, ESPMode::ThreadSafe> Service = MakeShared<FImplService, ESPMode::ThreadSafe>(Name, InstanceName);
			Service->Init();
			Made.Add(Service);
			return Service;
		}
		FName Name;
		// Shares ownership of the services, which keeps their counters readable after the registry
		// has destroyed them.
		TArray<TSharedPtr<FImplService, ESPMode::ThreadSafe>> Made;
	};

	/** A service's module: it registers its factory when it starts, as "OnlineSubsystem<Name>". */
	class FNativeTestModule : public IModuleInterface
	{
	public:
		static FImplFactory& Factory()
		{
			// A static factory outlives every process context, so the pointer registered by
			// StartupModule cannot dangle. Its Made list also lasts for the whole run, not for one
			// test.
			static FImplFactory Instance(FName(TEXT("NATIVETEST")));
			return Instance;
		}
		virtual void StartupModule() override { FOnlineSubsystemModule::Get().RegisterPlatformService(FName(TEXT("NATIVETEST")), &Factory()); }
		virtual void ShutdownModule() override
		{
			// The registry's module may already be gone when this one shuts down, so it is looked
			// up as a pointer and skipped when absent.
			if (FOnlineSubsystemModule* Module = FModuleManager::GetModulePtr<FOnlineSubsystemModule>(FName(TEXT("OnlineSubsystem"))))
			{
				Module->UnregisterPlatformService(FName(TEXT("NATIVETEST")));
			}
		}
	};
	// The module name has to be "OnlineSubsystem" followed by the service name, as that is how the
	// registry finds what to load for NATIVETEST.
	IMPLEMENT_MODULE(FNativeTestModule, OnlineSubsystemNATIVETEST)
}

TEST(OnlineSubsystemRegistry, OneServicePerNameAndInstanceWhoseFactoryStartsItAndUnregisteringShutsEveryInstanceDown)
{
	FImplFactory Factory(FName(TEXT("FAKE")));
	FProcessContext Process(TEXT("Process"));
	FScopedProcessContext Scope(Process);
	FOnlineSubsystemModule& Registry = FOnlineSubsystemModule::Get();
	Registry.RegisterPlatformService(FName(TEXT("FAKE")), &Factory);

	IOnlineSubsystem* Default = IOnlineSubsystem::Get(FName(TEXT("FAKE")));
	ASSERT_NE(Default, nullptr);
	EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("fake"))), Default);
	EXPECT_EQ(Default->GetInstanceName(), FName(TEXT("DefaultInstance")));
	// The text before the colon picks the factory and the text after it names the instance. "FAKE"
	// alone means the instance "DefaultInstance", so these two lookups make two services.
	IOnlineSubsystem* Second = IOnlineSubsystem::Get(FName(TEXT("FAKE:Second")));
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(Second, Default);
	// Both halves of the name ignore case: "Fake:SECOND" must find the service made for
	// "FAKE:Second", which leaves Made at 2.
	EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("Fake:SECOND"))), Second);
	EXPECT_EQ(Second->GetInstanceName(), FName(TEXT("Second")));
	ASSERT_EQ(Factory.Made.Num(), 2);
	for (const auto& Made : Factory.Made)
	{
		// The factory calls Init once. A count of 2 would mean that the registry had started the
		// service again.
		EXPECT_EQ(Made->Inits, 1) << "the registry never starts a service itself";
	}
	EXPECT_TRUE(IOnlineSubsystem::DoesInstanceExist(FName(TEXT("FAKE:Second"))));
	// Asking whether an instance exists must not make it, unlike Get.
	EXPECT_FALSE(IOnlineSubsystem::DoesInstanceExist(FName(TEXT("FAKE:Third"))));

	// The interfaces a service does not offer answer none.
	FString Excluded;
	EXPECT_EQ(Default->GetSessionInterface(), nullptr);
	EXPECT_EQ(Default->GetIdentityInterface(), nullptr);
	EXPECT_EQ(Default->GetExternalUIInterface(), nullptr);
	EXPECT_EQ(Default->GetStoreV2Interface(), nullptr);
	EXPECT_EQ(Default->GetPurchaseInterface(), nullptr);
	EXPECT_EQ(Default->GetLeaderboardsInterface(), nullptr);
	EXPECT_EQ(Default->GetUserCloudInterface(), nullptr);
	EXPECT_EQ(Default->GetTitleFileInterface(), nullptr);
	EXPECT_EQ(Default->GetPartyInterface(), nullptr);
	EXPECT_EQ(Default->GetChatInterface(), nullptr);
	EXPECT_EQ(Default->GetStatsInterface(), nullptr);
	EXPECT_EQ(Default->GetTimeInterface(), nullptr);
	EXPECT_EQ(Default->GetSharingInterface(), nullptr);
	EXPECT_EQ(Default->GetMessageInterface(), nullptr);
	EXPECT_EQ(Default->GetEventsInterface(), nullptr);
	EXPECT_EQ(Default->GetGroupsInterface(), nullptr);
	EXPECT_EQ(Default->GetTurnBasedInterface(), nullptr);
	EXPECT_EQ(Default->GetTournamentInterface(), nullptr);
	EXPECT_EQ(Default->GetMessageSanitizer(0, Excluded), nullptr);
	EXPECT_TRUE(Default->IsEnabled());

	// One call with the bare service name has to reach both the default instance and "Second".
	Registry.UnregisterPlatformService(FName(TEXT("FAKE")));
	for (const auto& Made : Factory.Made)
	{
		EXPECT_EQ(Made->Shutdowns, 1);
	}
	EXPECT_FALSE(IOnlineSubsystem::DoesInstanceExist(FName(TEXT("FAKE"))));
	EXPECT_FALSE(IOnlineSubsystem::DoesInstanceExist(FName(TEXT("FAKE:Second"))));
	EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("FAKE"))), nullptr);
}

TEST(OnlineSubsystemRegistry, TheServiceBaseIsEnabledUnlessItsOwnSectionSaysNo)
{
	FProcessContext Process(TEXT("Process"));
	FScopedProcessContext Scope(Process);
	// Built directly, without registry or factory, because just the base's reading of its
	// configuration is under test.
	FImplService Service(FName(TEXT("FAKE")), FName(TEXT("DefaultInstance")));
	EXPECT_TRUE(Service.IsEnabled());
	// The section is "OnlineSubsystem" plus the service name, in any case. IsEnabled was already
	// called once, so the new answer shows that it follows the current configuration.
	GConfig->LoadFromText(GEngineIni, TEXT("[onlinesubsystemfake]\nbEnabled=False\n"));
	EXPECT_FALSE(Service.IsEnabled());
	// Ticking still answers true while the service is disabled.
	EXPECT_TRUE(Service.Tick(0.1f));
}

TEST(OnlineSubsystemRegistry, TheNativeServiceComesFromItsModuleLoadedOnDemand)
{
	FProcessContext Process(TEXT("Process"));
	FScopedProcessContext Scope(Process);
	FOnlineSubsystemModule& Registry = FOnlineSubsystemModule::Get();
	EXPECT_EQ(Registry.GetNativeSubsystem(true), nullptr) << "no native service configured";
	// The configured spelling differs in case from the module's NATIVETEST and must still lead to
	// it.
	GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nNativePlatformService=NativeTest\n"));
	// Passing false looks without loading, so the module must remain unloaded, which the next
	// check confirms.
	EXPECT_EQ(Registry.GetNativeSubsystem(false), nullptr) << "not loaded, and not asked to load";
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(FName(TEXT("OnlineSubsystemNATIVETEST"))));
	IOnlineSubsystem* Native = Registry.GetNativeSubsystem(true);
	ASSERT_NE(Native, nullptr);
	EXPECT_TRUE(FModuleManager::Get().IsModuleLoaded(FName(TEXT("OnlineSubsystemNATIVETEST"))));
	EXPECT_EQ(Native->GetSubsystemName(), FName(TEXT("NATIVETEST")));
	// Once the module is loaded and the service made, the lookup that does not load returns that
	// same object.
	EXPECT_EQ(Registry.GetNativeSubsystem(false), Native);

	// No module goes with this name, so even a lookup that may load answers none.
	GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nNativePlatformService=Nowhere\n"));
	EXPECT_EQ(Registry.GetNativeSubsystem(true), nullptr);
	// The factory is static and keeps its own reference, so the service is shut down here, while
	// its process is still current.
	Registry.DestroyOnlineSubsystem(FName(TEXT("NATIVETEST")));
}

TEST(OnlineSubsystemRegistry, EveryLiveServiceTicksOnceAFrameUntilItIsDestroyed)
{
	FImplFactory Factory(FName(TEXT("FAKE")));
	FSimulation Simulation(FSimulation::SeedFromEnvironment(3));
	FSimProcess& Process = Simulation.AddProcess(TEXT("Game"));
	Process.Execute([&] {
		FOnlineSubsystemModule::Get().RegisterPlatformService(FName(TEXT("FAKE")), &Factory);
		// The returned pointers are not needed; the lookups are made for their effect of creating
		// the two instances.
		IOnlineSubsystem::Get(FName(TEXT("FAKE")));
		IOnlineSubsystem::Get(FName(TEXT("FAKE:Second")));
	});
	ASSERT_EQ(Factory.Made.Num(), 2);
	// Ticks are compared with the frames that pass from here on, not with the process's total
	// frame number.
	const uint64 FirstFrame = Process.GetFrameNumber();
	Simulation.RunFor(1.0);
	const int32 Frames = (int32)(Process.GetFrameNumber() - FirstFrame);
	// Guards the two equalities below, which would also hold if no frame had run and both counts
	// were zero.
	EXPECT_GE(Frames, 59);
	EXPECT_EQ(Factory.Made[0]->Ticks, Frames);
	EXPECT_EQ(Factory.Made[1]->Ticks, Frames);

	Process.Execute([] { FOnlineSubsystemModule::Get().DestroyOnlineSubsystem(FName(TEXT("FAKE:Second"))); });
	Simulation.RunFor(0.5);
	// The destroyed instance keeps the count it had after the first second, while the default one
	// goes on counting.
	EXPECT_EQ(Factory.Made[1]->Ticks, Frames);
	EXPECT_GT(Factory.Made[0]->Ticks, Frames);
	Process.Execute([] { FOnlineSubsystemModule::Get().UnregisterPlatformService(FName(TEXT("FAKE"))); });
}
