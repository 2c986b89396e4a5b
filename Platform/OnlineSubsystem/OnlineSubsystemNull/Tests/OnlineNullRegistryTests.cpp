// Which service a process gets from the registry, one process per case, with the NULL service's
// module loaded as a game's would be.
#include "Interfaces/OnlineIdentityInterface.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "Misc/ConfigCacheIni.h"
#include "Net/OnlineEngineInterface.h"
#include "Online.h"
#include "OnlineSubsystemImpl.h"
#include "SimProcess.h"
#include "Simulation.h"

#include <gtest/gtest.h>

namespace
{
	// A second service that does nothing but start successfully. Its name, OTHER, lets the cases
	// tell which service was picked.
	class FOtherService : public FOnlineSubsystemImpl
	{
	public:
		explicit FOtherService(FName InInstance) : FOnlineSubsystemImpl(FName(TEXT("OTHER")), InInstance) {}
		virtual bool Init() override { return true; }
	};

	class FOtherFactory : public IOnlineFactory
	{
	public:
		virtual IOnlineSubsystemPtr CreateSubsystem(FName InstanceName) override { return MakeShared<FOtherService, ESPMode::ThreadSafe>(InstanceName); }
	};
}

TEST(OnlineNullRegistry, TheDefaultServiceOfAProcessFollowsItsEngineConfiguration)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* EngineIni;
		const TCHAR* Expected; // null: no service
	};
	// The oThEr case works because FName comparison ignores case, so it matches the registered
	// OTHER. An unknown name does not fall back to NULL: the process then has no service.
	const FCase Cases[] = {
		{"UnsetDefaultIsNull", TEXT(""), TEXT("NULL")},
		{"RegisteredServiceInAnyCase", TEXT("[OnlineSubsystem]\nDefaultPlatformService=oThEr\n"), TEXT("OTHER")},
		{"NullByName", TEXT("[OnlineSubsystem]\nDefaultPlatformService=Null\n"), TEXT("NULL")},
		{"UnknownName", TEXT("[OnlineSubsystem]\nDefaultPlatformService=Nowhere\n"), nullptr},
		{"NullDisabled", TEXT("[OnlineSubsystemNULL]\nbEnabled=False\n"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		// Declared before the simulation, so it is destroyed after it. The registry is given only
		// the factory's address, which must stay valid while the process runs.
		FOtherFactory Factory;
		// A new simulation for each case keeps a service chosen under one configuration from
		// reaching the next case.
		FSimulation Simulation(FSimulation::SeedFromEnvironment(2));
		FSimProcessOptions Options;
		Options.EngineIni = Case.EngineIni;
		FSimProcess& Process = Simulation.AddProcess(TEXT("Game"), Options);
		Process.Execute([&] {
			// Registered before the first Get, so the configured name can be found when the
			// default service is looked up.
			FOnlineSubsystemModule::Get().RegisterPlatformService(FName(TEXT("OTHER")), &Factory);
			IOnlineSubsystem* Service = IOnlineSubsystem::Get();
			if (Case.Expected == nullptr)
			{
				EXPECT_EQ(Service, nullptr) << Case.Name;
			}
			else
			{
				ASSERT_NE(Service, nullptr) << Case.Name;
				EXPECT_EQ(Service->GetSubsystemName(), FName(Case.Expected)) << Case.Name;
				// A second lookup must give the same instance, not a new one.
				EXPECT_EQ(IOnlineSubsystem::Get(), Service) << Case.Name;
			}
			FOnlineSubsystemModule::Get().UnregisterPlatformService(FName(TEXT("OTHER")));
		});
		// UnknownName ends with a null service too, so the log line is what shows that the
		// bEnabled setting was the reason here.
		if (FCString::Strcmp(Case.Name, "NullDisabled") == 0)
		{
			EXPECT_TRUE(Process.LogContains(TEXT("The NULL online service is disabled"))) << Case.Name;
		}
	}
}

TEST(OnlineNullRegistry, TheNullModuleRegistersItsServiceAndIdTypeAndTakesThemAwayAtShutDown)
{
	FSimulation Simulation(FSimulation::SeedFromEnvironment(2));
	FSimProcess& Process = Simulation.AddProcess(TEXT("Game"));
	// Lives outside the process's lambda, so this reference is still held after Quit has shut the
	// service down.
	TSharedPtr<IOnlineSession, ESPMode::ThreadSafe> HeldSession;
	Process.Execute([&] {
		EXPECT_TRUE(UOnlineEngineInterface::Get()->IsUniqueNetIdTypeRegistered(FName(TEXT("NULL"))));
		IOnlineSubsystem* Null = IOnlineSubsystem::Get(FName(TEXT("NULL")));
		ASSERT_NE(Null, nullptr);
		EXPECT_NE(Null->GetIdentityInterface(), nullptr);
		EXPECT_NE(Null->GetVoiceInterface(), nullptr);
		HeldSession = Null->GetSessionInterface();
		ASSERT_NE(HeldSession, nullptr);
		// The service has no friends, presence, achievements or external UI, so callers must be
		// ready for null from these getters.
		EXPECT_EQ(Null->GetFriendsInterface(), nullptr);
		EXPECT_EQ(Null->GetPresenceInterface(), nullptr);
		EXPECT_EQ(Null->GetAchievementsInterface(), nullptr);
		EXPECT_EQ(Null->GetExternalUIInterface(), nullptr);
		// The engine reads a local player's id from the default service's identity.
		const FUniqueNetIdWrapper LocalId = UOnlineEngineInterface::Get()->GetUniquePlayerIdWrapper(nullptr, 0);
		EXPECT_TRUE(LocalId.IsValid());
		EXPECT_EQ(LocalId.GetType(), FName(TEXT("NULL")));
		// Local user 1 has no one signed in, which the engine interface shows as an invalid
		// wrapper and not as an error.
		EXPECT_FALSE(UOnlineEngineInterface::Get()->GetUniquePlayerIdWrapper(nullptr, 1).IsValid());
	});
	Process.Quit();
	// The service was shut down with its module; a reference still held elsewhere stays usable.
	EXPECT_EQ(HeldSession->GetNumSessions(), 0);
}

TEST(OnlineNullRegistry, EachProcessHasItsOwnNullIdAndTheSameSeedGivesTheSameIds)
{
	// Runs two processes under one seed and returns their ids in the order A, B. They are returned
	// as text, so nothing refers to the simulation once it is gone.
	auto IdsOfRun = [](uint64 Seed) {
		FSimulation Simulation(Seed);
		TArray<FString> Ids;
		for (const TCHAR* Name : {TEXT("A"), TEXT("B")})
		{
			FSimProcess& Process = Simulation.AddProcess(Name);
			Ids.Add(Process.Execute([] {
				const IOnlineIdentityPtr Identity = IOnlineSubsystem::Get()->GetIdentityInterface();
				return Identity->GetUniquePlayerId(0)->ToString();
			}));
		}
		return Ids;
	};
	const TArray<FString> First = IdsOfRun(41);
	ASSERT_EQ(First.Num(), 2);
	// Within seed 41 the two processes differ. A second run with 41 must repeat both ids in the
	// same order, while seed 42 must give another list.
	EXPECT_NE(First[0], First[1]);
	EXPECT_EQ(IdsOfRun(41), First);
	EXPECT_NE(IdsOfRun(42), First);
}
