// The registry of socket subsystems by name: replacement, the default, per-process state, and a
// process whose "Sockets" module is not loaded.
#include "Modules/ModuleManager.h"
#include "SimProcess.h"
#include "Simulation.h"
#include "SocketSubsystem.h"
#include "SocketSubsystemModule.h"
#include "Sockets.h"
#include <gtest/gtest.h>

namespace
{
	class FFakeSocketSubsystem : public ISocketSubsystem
	{
	public:
		virtual bool Init(FString&) override { return true; }
		virtual void Shutdown() override {}
		virtual FName GetSocketAPIName() const override { return FName(TEXT("FAKE")); }
		// Allocated with new to match the delete in DestroySocket.
		virtual FSocket* CreateSocket(const FName& SocketType, const FString& Description, const FName&) override { return new FSocket(SocketType, Description); }
		virtual void DestroySocket(FSocket* Socket) override { delete Socket; }
	};

	const FName EOSName(TEXT("EOS"));
	const FName PlatformName(TEXT("PLATFORM"));
}

TEST(SocketSubsystemRegistry, TheNewestRegistrationAnswersAndUnregisterFreesTheName)
{
	FSimulation Sim;
	FSimProcess& Process = Sim.AddProcess(TEXT("Game"));
	FFakeSocketSubsystem Older;
	FFakeSocketSubsystem Newer;
	FFakeSocketSubsystem Platform;
	// The module is looked up per process, so registry calls have to run inside Execute.
	Process.Execute([&]
		{
			FSocketSubsystemModule* Module = FSocketSubsystemModule::GetIfLoaded();
			// A failed assertion returns from this lambda, which keeps the calls below from using
			// a null module.
			ASSERT_NE(Module, nullptr);
			Module->RegisterSocketSubsystem(EOSName, &Older);
			Module->RegisterSocketSubsystem(EOSName, &Newer);
			EXPECT_EQ(ISocketSubsystem::Get(EOSName), &Newer);
			// FName comparison ignores letter case, so eos finds what EOS registered.
			EXPECT_EQ(ISocketSubsystem::Get(FName(TEXT("eos"))), &Newer);
			// Not registered as the default: the default stays empty until one is.
			EXPECT_EQ(ISocketSubsystem::Get(), nullptr);
			Module->RegisterSocketSubsystem(PlatformName, &Platform, true);
			EXPECT_EQ(ISocketSubsystem::Get(), &Platform);
			EXPECT_EQ(Module->GetDefaultSocketSubsystemName(), PlatformName);

			// Older was overwritten, not stacked beneath Newer, so removing the name leaves
			// nothing behind it.
			Module->UnregisterSocketSubsystem(EOSName);
			EXPECT_EQ(ISocketSubsystem::Get(EOSName), nullptr);
			Module->RegisterSocketSubsystem(EOSName, &Older);
			EXPECT_EQ(ISocketSubsystem::Get(EOSName), &Older);

			Module->UnregisterSocketSubsystem(PlatformName);
			EXPECT_EQ(ISocketSubsystem::Get(), nullptr);
			// Both calls are refused, one for the empty name and one for the null object. The
			// lookup after them shows that a refused call leaves the existing EOS entry in place.
			Module->RegisterSocketSubsystem(NAME_None, &Newer);
			Module->RegisterSocketSubsystem(EOSName, nullptr);
			EXPECT_EQ(ISocketSubsystem::Get(EOSName), &Older);
			// The fakes are declared after Sim and so are destroyed before it. Unregistering here
			// means the registry holds no pointer to a dead object while the simulation goes away.
			Module->UnregisterSocketSubsystem(EOSName);
		});
}

TEST(SocketSubsystemRegistry, EachProcessHasItsOwnAndAnUnloadedModuleFindsNothing)
{
	FSimulation Sim;
	FSimProcess& First = Sim.AddProcess(TEXT("First"));
	FSimProcess& Second = Sim.AddProcess(TEXT("Second"));
	FFakeSocketSubsystem Subsystem;
	First.Execute([&] { FSocketSubsystemModule::GetIfLoaded()->RegisterSocketSubsystem(EOSName, &Subsystem); });
	// The same name is looked up in the other process, where a registry shared between processes
	// would wrongly find it.
	Second.Execute([&] { EXPECT_EQ(ISocketSubsystem::Get(EOSName), nullptr); });
	First.Execute([&]
		{
			EXPECT_EQ(ISocketSubsystem::Get(EOSName), &Subsystem);
			// The entry is still registered at this point, so unloading has to cope with a
			// registry that is not empty.
			EXPECT_TRUE(FModuleManager::Get().UnloadModule(FName(TEXT("Sockets"))));
			EXPECT_EQ(FSocketSubsystemModule::GetIfLoaded(), nullptr);
			EXPECT_EQ(ISocketSubsystem::Get(EOSName), nullptr);
			// Loading it again starts an empty registry.
			FModuleManager::Get().LoadModule(FName(TEXT("Sockets")));
			ASSERT_NE(FSocketSubsystemModule::GetIfLoaded(), nullptr);
			EXPECT_EQ(ISocketSubsystem::Get(EOSName), nullptr);
		});
}
