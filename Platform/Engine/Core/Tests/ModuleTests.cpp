/*
 * Checks how modules and modular features are loaded, ordered and kept apart between processes.
 * Small test modules write each start and shutdown to one global list, tagged with the process
 * that was current, and the tests drive the module manager and compare the list with the expected
 * order. Since that list outlives a test, those that read it clear it first. The feature tests use
 * objects that carry just a number, so the order of registration can be read back as a list of
 * numbers.
 */
#include "CoreMinimal.h"
#include "Features/IModularFeatures.h"
#include "Misc/ProcessContext.h"
#include "Modules/ModuleManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// What the test modules did, as "<process>:<module>.<event>".
	std::vector<std::string> GModuleEvents;

	// Takes the process name at the moment of the event, so a process context must be current
	// whenever a module starts or shuts down. Gives entries such as "ModulesOrder:First.Startup".
	void Record(const char* Module, const char* Event)
	{
		GModuleEvents.push_back(FProcessContext::Current().GetName().ToStdString() + ":" + Module + "." + Event);
	}

	class FModuleTestFirst : public IModuleInterface
	{
	public:
		void StartupModule() override
		{
			// Recorded before the nested load, so "First.Startup" comes ahead of "Third.Startup"
			// although Third is the first to finish.
			Record("First", "Startup");
			// Loads a module registered after it: that one finishes starting first.
			FModuleManager::Get().LoadModule(TEXT("ModuleTestThird"));
		}
		void ShutdownModule() override { Record("First", "Shutdown"); }
	};

	class FModuleTestSecond : public IModuleInterface
	{
	public:
		void StartupModule() override { Record("Second", "Startup"); }
		void ShutdownModule() override { Record("Second", "Shutdown"); }
		// Lets a test call something that isn't in the module interface, which shows that the
		// typed lookup gives the real class.
		int32 Answer() const { return 42; }
	};

	class FModuleTestThird : public IModuleInterface
	{
	public:
		void StartupModule() override { Record("Third", "Startup"); }
		void ShutdownModule() override { Record("Third", "Shutdown"); }
	};
}

// The order of these lines is the registration order the first test expects, so moving one breaks
// it. The game module uses the default class and records no events.
IMPLEMENT_MODULE(FModuleTestFirst, ModuleTestFirst)
IMPLEMENT_MODULE(FModuleTestSecond, ModuleTestSecond)
IMPLEMENT_MODULE(FModuleTestThird, ModuleTestThird)
IMPLEMENT_PRIMARY_GAME_MODULE(FDefaultGameModuleImpl, ModuleTestGame, "ModuleTestGame")

namespace
{
	// The colon is part of the prefix, so a process whose name merely starts the same isn't
	// matched. rfind with position 0 tests for "starts with", and size() + 1 cuts off the name and
	// the colon, leaving "First.Startup".
	std::vector<std::string> EventsOf(const std::string& Process)
	{
		std::vector<std::string> Result;
		for (const std::string& Event : GModuleEvents)
		{
			if (Event.rfind(Process + ":", 0) == 0)
			{
				Result.push_back(Event.substr(Process.size() + 1));
			}
		}
		return Result;
	}

	// Keeps the names that start with "ModuleTest", so other modules registered in the same
	// program don't upset the comparison.
	std::vector<std::string> TestModuleNames(const TArray<FName>& Names)
	{
		std::vector<std::string> Result;
		for (const FName& Name : Names)
		{
			const std::string Text = Name.ToString().ToStdString();
			if (Text.rfind("ModuleTest", 0) == 0)
			{
				Result.push_back(Text);
			}
		}
		return Result;
	}

	TEST(ModuleTests, ModulesStartInRegistrationOrderAndShutDownInReverse)
	{
		GModuleEvents.clear();
		FProcessContext Process(TEXT("ModulesOrder"));
		FScopedProcessContext Scope(Process);
		FModuleManager& Modules = FModuleManager::Get();
		EXPECT_EQ(TestModuleNames(FModuleManager::GetRegisteredModuleNames()),
			(std::vector<std::string>{ "ModuleTestFirst", "ModuleTestSecond", "ModuleTestThird", "ModuleTestGame" }));

		Modules.StartupAllModules();
		// Order of finished starts, not of registration: First loads Third while starting, so
		// Third is listed ahead of it.
		EXPECT_EQ(TestModuleNames(Modules.GetLoadedModuleNames()),
			(std::vector<std::string>{ "ModuleTestThird", "ModuleTestFirst", "ModuleTestSecond", "ModuleTestGame" }));
		Modules.ShutdownAllModules();
		EXPECT_FALSE(Modules.IsModuleLoaded(TEXT("ModuleTestFirst")));

		// Third appears once although it is also registered in its own right, as it was already
		// loaded when its turn came. Shutdown reverses the load order, so First, which asked for
		// Third, goes before it.
		EXPECT_EQ(EventsOf("ModulesOrder"), (std::vector<std::string>{
			"First.Startup", "Third.Startup", "Second.Startup",
			"Second.Shutdown", "First.Shutdown", "Third.Shutdown" }));
	}

	TEST(ModuleTests, ModulesAreLoadedPerProcess)
	{
		FProcessContext A(TEXT("ModulesA"));
		FProcessContext B(TEXT("ModulesB"));
		{
			FScopedProcessContext Scope(A);
			// Looking a module up doesn't load it: the answer is null until the load on the next
			// line.
			EXPECT_EQ(FModuleManager::GetModulePtr<FModuleTestSecond>(TEXT("ModuleTestSecond")), nullptr);
			FModuleTestSecond& Second = FModuleManager::LoadModuleChecked<FModuleTestSecond>(TEXT("ModuleTestSecond"));
			EXPECT_EQ(Second.Answer(), 42);
			EXPECT_EQ(&FModuleManager::GetModuleChecked<FModuleTestSecond>(TEXT("ModuleTestSecond")), &Second);
			// Loading again returns the same instance, and the name is matched without regard to
			// case.
			EXPECT_EQ(FModuleManager::Get().LoadModule(TEXT("moduletestsecond")), &Second);
			EXPECT_TRUE(FModuleManager::Get().IsModuleLoaded(TEXT("ModuleTestSecond")));
		}
		{
			FScopedProcessContext Scope(B);
			EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(TEXT("ModuleTestSecond")));
			EXPECT_EQ(FModuleManager::Get().LoadModule(TEXT("NoSuchModule")), nullptr);
			EXPECT_FALSE(FModuleManager::Get().ModuleExists(TEXT("NoSuchModule")));
			// Registration is shared by all processes while loading is not: the module exists here
			// although B has loaded nothing.
			EXPECT_TRUE(FModuleManager::Get().ModuleExists(TEXT("ModuleTestThird")));
		}
	}

	TEST(ModuleTests, AProcessThatEndsWithoutShutdownRunsNoShutdownCode)
	{
		GModuleEvents.clear();
		{
			// The block destroys the process with its module still loaded and no call to
			// ShutdownAllModules, as when a program is cut off.
			FProcessContext Process(TEXT("ModulesCrash"));
			FScopedProcessContext Scope(Process);
			FModuleManager::Get().LoadModule(TEXT("ModuleTestSecond"));
		}
		EXPECT_EQ(EventsOf("ModulesCrash"), std::vector<std::string>{ "Second.Startup" });
	}

	TEST(ModuleTests, UnloadingOneModule)
	{
		GModuleEvents.clear();
		FProcessContext Process(TEXT("ModulesUnload"));
		FScopedProcessContext Scope(Process);
		FModuleManager& Modules = FModuleManager::Get();
		EXPECT_FALSE(Modules.UnloadModule(TEXT("ModuleTestSecond")));
		Modules.LoadModule(TEXT("ModuleTestSecond"));
		EXPECT_TRUE(Modules.UnloadModule(TEXT("ModuleTestSecond")));
		EXPECT_FALSE(Modules.IsModuleLoaded(TEXT("ModuleTestSecond")));
		// A single shutdown is recorded, so the first unload, refused because nothing was loaded,
		// ran no module code.
		EXPECT_EQ(EventsOf("ModulesUnload"), (std::vector<std::string>{ "Second.Startup", "Second.Shutdown" }));
	}

	TEST(ModuleTests, ThePrimaryGameModuleNamesTheProject)
	{
		// Asked before this test has created a process or loaded a module, so the name comes from
		// the registration itself.
		EXPECT_EQ(FModuleManager::GetPrimaryGameName().ToStdString(), "ModuleTestGame");
		FProcessContext Process(TEXT("ModulesGame"));
		FScopedProcessContext Scope(Process);
		IModuleInterface* Game = FModuleManager::Get().LoadModule(TEXT("ModuleTestGame"));
		ASSERT_NE(Game, nullptr);
		EXPECT_TRUE(Game->IsGameModule());
	}

	// ------------------------------------------------------------------------------------------
	// Modular features

	struct FTestFeature : public IModularFeature
	{
		explicit FTestFeature(int32 InId) : Id(InId) {}
		int32 Id;
	};

	std::vector<int32> Ids(const TArray<FTestFeature*>& Features)
	{
		std::vector<int32> Result;
		for (const FTestFeature* Feature : Features)
		{
			Result.push_back(Feature->Id);
		}
		return Result;
	}

	TEST(ModularFeatureTests, ImplementationsKeepRegistrationOrder)
	{
		FProcessContext Process(TEXT("Features"));
		FScopedProcessContext Scope(Process);
		IModularFeatures& Features = IModularFeatures::Get();
		const FName Type(TEXT("TestFeature"));
		// The features live on the test's stack and are registered by pointer; Other has a number
		// far from the rest, so it would stand out in a wrong list.
		FTestFeature One(1), Two(2), Three(3), Other(9);

		EXPECT_FALSE(Features.IsModularFeatureAvailable(Type));
		int32 Registered = 0;
		int32 Unregistered = 0;
		Features.OnModularFeatureRegistered().AddLambda([&](const FName&, IModularFeature*) { ++Registered; });
		Features.OnModularFeatureUnregistered().AddLambda([&](const FName&, IModularFeature*) { ++Unregistered; });

		// Two goes in ahead of One, so that registration order differs from the order of the
		// numbers and of the declarations.
		Features.RegisterModularFeature(Type, &Two);
		Features.RegisterModularFeature(Type, &One);
		Features.RegisterModularFeature(TEXT("OtherFeature"), &Other);
		Features.RegisterModularFeature(Type, &Three);
		Features.RegisterModularFeature(Type, &One); // already there
		EXPECT_EQ(Features.GetModularFeatureImplementationCount(Type), 3);
		EXPECT_EQ(Ids(Features.GetModularFeatureImplementations<FTestFeature>(Type)), (std::vector<int32>{ 2, 1, 3 }));
		EXPECT_EQ(Features.GetModularFeature<FTestFeature>(Type).Id, 2);

		Features.UnregisterModularFeature(Type, &One);
		Features.UnregisterModularFeature(Type, &Other); // not of this type
		EXPECT_EQ(Ids(Features.GetModularFeatureImplementations<FTestFeature>(Type)), (std::vector<int32>{ 2, 3 }));
		// Two implementations are left, so index 5 is past the end and gives null.
		EXPECT_EQ(Features.GetModularFeatureImplementation(Type, 5), nullptr);
		// Two, One, Other and Three make four; the second registration of One isn't announced.
		// Likewise one removal is counted, as Other was never registered under this type.
		EXPECT_EQ(Registered, 4);
		EXPECT_EQ(Unregistered, 1);
	}

	// A is still alive with the feature registered when B is asked, so the answer comes from
	// separate registries and not from cleanup.
	TEST(ModularFeatureTests, EachProcessHasItsOwnFeatures)
	{
		FProcessContext A(TEXT("FeaturesA"));
		FProcessContext B(TEXT("FeaturesB"));
		FTestFeature Feature(1);
		{
			FScopedProcessContext Scope(A);
			IModularFeatures::Get().RegisterModularFeature(TEXT("TestFeature"), &Feature);
			EXPECT_TRUE(IModularFeatures::Get().IsModularFeatureAvailable(TEXT("TestFeature")));
		}
		FScopedProcessContext Scope(B);
		EXPECT_FALSE(IModularFeatures::Get().IsModularFeatureAvailable(TEXT("TestFeature")));
	}
}
