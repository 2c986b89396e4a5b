// The EOS socket subsystem's life: which one answers as "EOS", what stops it from starting, and
// the misuse of deleting it under its sockets.
#include "EOSPluginTestFixture.h"

#include "EOSSimTestUtil.h"
#include "HAL/LoadedLibraries.h"
#include "Modules/ModuleManager.h"
#include "SimFaults.h"
#include "SimProcess.h"
#include "SocketEOS.h"
#include "SocketSubsystemEOS.h"
#include <gtest/gtest.h>

// Two subsystems live in one game and compete for the one name "EOS". The last to start holds it,
// and a shutdown may clear the name only if the one shutting down holds it.
TEST(SocketSubsystemEOS, OfTwoTheNewerIsEOSAndItsShutdownFreesTheNameForTheOlder)
{
	FEOSPluginFixture Fixture;
	FSimProcess& Game = Fixture.AddGame(TEXT("Game"));
	ASSERT_TRUE(Fixture.CreatePlatform(Game).IsValid());
	// Needed before UserOf, so that both subsystems are made for a real user.
	Fixture.LogIn(Game);
	bool bOlderStarted = false;
	bool bNewerStarted = false;
	FSocketSubsystemEOS* Older = Fixture.MakeSockets(Game, Fixture.UserOf(Game), &bOlderStarted);
	FSocketSubsystemEOS* Newer = Fixture.MakeSockets(Game, Fixture.UserOf(Game), &bNewerStarted);
	ASSERT_TRUE(bOlderStarted && bNewerStarted);
	Game.Execute([&]
		{
			EXPECT_EQ(FSocketSubsystemEOS::GetRegistered(), Newer);
			// Asking without a name returns the default subsystem. EOS registers only under its
			// own name, so ordinary IP sockets are not redirected to it.
			EXPECT_EQ(ISocketSubsystem::Get(), nullptr) << "never the default";
			// The older one stopping leaves the newer one's registration alone.
			Older->Shutdown();
			EXPECT_EQ(FSocketSubsystemEOS::GetRegistered(), Newer);
			Newer->Shutdown();
			// The name is now empty: the older one was shut down too and is not put back by
			// itself.
			EXPECT_EQ(ISocketSubsystem::Get(FSocketSubsystemEOS::SubsystemName), nullptr);
			FString Error;
			// Init works again after Shutdown. It takes the free name once more, and the local
			// user given at the start is still known.
			EXPECT_TRUE(Older->Init(Error)) << *Error;
			EXPECT_EQ(FSocketSubsystemEOS::GetRegistered(), Older);
			EXPECT_EQ(Older->GetLocalUserId(), Fixture.UserOf(Game));
		});
	EXPECT_TRUE(Fixture.SocketMisuses(Game).IsEmpty());
}

// Goes through the things Init depends on, one broken at a time in the same game. Each failure
// must give its own reason, leave the subsystem uninitialized and unregistered, and write the
// reason to the log.
TEST(SocketSubsystemEOS, InitFailsWithAReasonInEachBrokenEnvironment)
{
	struct FCase
	{
		const TCHAR* Name;
		// Either function may be null: Break when the missing platform is the whole fault, Mend
		// when there is nothing to put back.
		TFunction<void(FEOSPluginFixture&, FSimProcess&)> Break;
		TFunction<void(FEOSPluginFixture&, FSimProcess&)> Mend;
		bool bWithPlatform;
		const TCHAR* Error;
	};
	const FString Library = FEOSSimTestUtil::LibraryName();
	const FCase Cases[] = {
		{ TEXT("injected failure"), [](FEOSPluginFixture& F, FSimProcess& P) { F.Sim().GetFaults().FailCall(TEXT("FSocketSubsystemEOS::Init"), 1, &P); }, nullptr, true, TEXT("Init was made to fail") },
		{ TEXT("no platform"), nullptr, nullptr, false, TEXT("there is no EOS platform to run on") },
		{ TEXT("Sockets not loaded"), [](FEOSPluginFixture&, FSimProcess& P) { P.Execute([] { FModuleManager::Get().UnloadModule(FName(TEXT("Sockets"))); }); },
			[](FEOSPluginFixture&, FSimProcess& P) { P.Execute([] { FModuleManager::Get().LoadModule(FName(TEXT("Sockets"))); }); }, true, TEXT("the Sockets module is not loaded") },
		{ TEXT("library gone"), [Library](FEOSPluginFixture&, FSimProcess& P) { P.Execute([&] { FLoadedLibraries::SetLoaded(*Library, false); }); },
			[Library](FEOSPluginFixture&, FSimProcess& P) { P.Execute([&] { FLoadedLibraries::SetLoaded(*Library, true); }); }, true, TEXT("EOSSDK-Win64-Shipping.dll is not loaded") },
	};
	FEOSPluginFixture Fixture;
	FSimProcess& Game = Fixture.AddGame(TEXT("Game"));
	for (const FCase& Case : Cases)
	{
		if (Case.bWithPlatform)
		{
			// Asked for in each case that wants one, because the "no platform" case drops it and
			// the cases after it need it again.
			ASSERT_TRUE(Fixture.CreatePlatform(Game).IsValid()) << Case.Name;
		}
		else
		{
			Fixture.DropPlatform(Game);
		}
		if (Case.Break)
		{
			// Must come before MakeSockets, which already runs Init and reports its result.
			Case.Break(Fixture, Game);
		}
		// Starts as true, so a result that is never written fails the check below.
		bool bStarted = true;
		FString Error;
		FSocketSubsystemEOS* Sockets = Fixture.MakeSockets(Game, nullptr, &bStarted, &Error);
		EXPECT_FALSE(bStarted) << Case.Name;
		EXPECT_EQ(Error, FString(Case.Error)) << Case.Name;
		// The object is returned even when its Init failed, so its state can still be asked.
		EXPECT_FALSE(Sockets->IsInitialized()) << Case.Name;
		Game.Execute([&] { EXPECT_EQ(FSocketSubsystemEOS::GetRegistered(), nullptr) << Case.Name; });
		EXPECT_TRUE(Game.LogContains(FString::Printf(TEXT("EOS socket subsystem could not start: %s"), Case.Error))) << Case.Name;
		if (Case.Mend)
		{
			// Without this the next case would start with two faults and might report the wrong
			// one.
			Case.Mend(Fixture, Game);
		}
	}
	// Mended, it starts.
	bool bStarted = false;
	FString Error;
	// The same game that failed in each case starts now, so no failure left anything behind that
	// blocks a later start.
	Fixture.MakeSockets(Game, nullptr, &bStarted, &Error);
	EXPECT_TRUE(bStarted) << *Error;
}

// Breaks the ownership rules on purpose: a subsystem must outlive its sockets, be shut down before
// it is deleted, and destroy only sockets it made. Each breach must be recorded as a misuse and
// leave the process running.
TEST(SocketSubsystemEOS, DeletingItUnderALiveSocketIsRecordedAndSurvived)
{
	FEOSPluginFixture Fixture;
	FSimProcess& Game = Fixture.AddGame(TEXT("Game"));
	ASSERT_TRUE(Fixture.CreatePlatform(Game).IsValid());
	FSocketSubsystemEOS* Sockets = Fixture.MakeSockets(Game, nullptr);
	ASSERT_TRUE(Sockets->IsInitialized());
	Game.Execute([&]
		{
			// Despite its name, Init registers it as "EOS" in place of Sockets. It borrows the
			// platform handle and utils of Sockets, which stays alive throughout.
			FSocketSubsystemEOS* Unregistered = new FSocketSubsystemEOS(Sockets->GetPlatformHandle(), Sockets->GetUtils());
			FString Error;
			ASSERT_TRUE(Unregistered->Init(Error)) << *Error;
			FSocketEOS* Socket = static_cast<FSocketEOS*>(Unregistered->CreateSocket(FName(TEXT("EOSSocket")), TEXT("test")));
			ASSERT_NE(Socket, nullptr);
			EXPECT_EQ(Unregistered->GetNumLiveSockets(), 1);
			// Deleted while it lives and while it is still registered (no Shutdown): both recorded,
			// and the registry does not keep a dangling pointer.
			delete Unregistered;
			// The socket outlives its maker, so its pointer back must have been cleared; the
			// delete below then has no dead subsystem to reach for.
			EXPECT_EQ(Socket->GetSubsystem(), nullptr);
			// The name does not fall back to Sockets, although that one is still initialized.
			EXPECT_EQ(ISocketSubsystem::Get(FSocketSubsystemEOS::SubsystemName), nullptr);
			delete Socket;
			// A socket of another subsystem is refused.
			FSocketEOS Foreign(*Sockets, FName(TEXT("EOSSocket")), TEXT("foreign"));
			// Foreign points to Sockets but was not made by its CreateSocket. It lives on the
			// stack, so a DestroySocket that deleted it would corrupt memory.
			Sockets->DestroySocket(&Foreign);
		});
	Fixture.AcceptMisuses(Game);
	const TArray<FString> Misuses = Fixture.SocketMisuses(Game);
	// Stops here on a wrong count, since the lines below index three entries. Their order is fixed
	// too: live sockets are recorded before the registration.
	ASSERT_EQ(Misuses.Num(), 3) << *FString::Join(Misuses, TEXT("\n"));
	EXPECT_EQ(Misuses[0], TEXT("EOS socket subsystem deleted while 1 of its sockets live"));
	EXPECT_EQ(Misuses[1], TEXT("EOS socket subsystem deleted while registered as \"EOS\" (Shutdown was not called)"));
	EXPECT_EQ(Misuses[2], TEXT("DestroySocket of a socket this EOS socket subsystem did not make (foreign)"));
}
