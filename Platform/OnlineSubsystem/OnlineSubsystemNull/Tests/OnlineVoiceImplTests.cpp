// The generic voice object of a service: whether it starts, the talkers it keeps, networked voice
// and one talking event per change, raised from its tick.
#include "Interfaces/OnlineIdentityInterface.h"
#include "Misc/ConfigCacheIni.h"
#include "Online.h"
#include "SimProcess.h"
#include "Simulation.h"
#include "VoiceInterfaceImpl.h"

#include <gtest/gtest.h>

// Every case builds its own simulation with its own engine ini, so no case sees another's
// configuration. The voice object is built by hand, apart from the one the service holds, and both
// must follow the same setting.
TEST(OnlineVoiceImpl, VoiceStartsUnlessTheGameSwitchedItOff)
{
	struct FCase
	{
		const TCHAR* EngineIni;
		bool bStarts;
	};
	const FCase Cases[] = {
		{TEXT(""), true},
		{TEXT("[OnlineSubsystem]\nbHasVoiceEnabled=True\n"), true},
		{TEXT("[OnlineSubsystem]\nbHasVoiceEnabled=False\n"), false},
	};
	for (const FCase& Case : Cases)
	{
		FSimulation Simulation(FSimulation::SeedFromEnvironment(4));
		FSimProcessOptions Options;
		Options.EngineIni = Case.EngineIni;
		FSimProcess& Process = Simulation.AddProcess(TEXT("Game"), Options);
		Process.Execute([&] {
			FOnlineVoiceImpl Voice(IOnlineSubsystem::Get());
			EXPECT_EQ(Voice.Init(), Case.bStarts) << Case.EngineIni;
			// Registration needs bInitialized, which Init sets, so its result follows that of
			// Init.
			EXPECT_EQ(Voice.RegisterLocalTalker(0), Case.bStarts) << Case.EngineIni;
			// The NULL service runs without voice when it is off.
			EXPECT_EQ(IOnlineSubsystem::Get()->GetVoiceInterface().IsValid(), Case.bStarts) << Case.EngineIni;
		});
	}
}

TEST(OnlineVoiceImpl, TalkersAreKeptOnceAndEachChangeOfTalkingRaisesOneEventOnTheNextTick)
{
	FSimulation Simulation(FSimulation::SeedFromEnvironment(4));
	FSimProcess& Process = Simulation.AddProcess(TEXT("Game"));
	Process.Execute([&] {
		IOnlineSubsystem* Null = IOnlineSubsystem::Get();
		FOnlineVoiceImpl Voice(Null);
		ASSERT_TRUE(Voice.Init());
		const FUniqueNetIdRef Local = Null->GetIdentityInterface()->GetUniquePlayerId(0).ToSharedRef();
		const FUniqueNetIdRef Remote = Null->GetIdentityInterface()->CreateUniquePlayerId(TEXT("remote")).ToSharedRef();
		// Made by a second call from the same text: the remote checks below need ids that match by
		// value, whichever of the two is passed.
		const FUniqueNetIdRef SameRemote = Null->GetIdentityInterface()->CreateUniquePlayerId(TEXT("remote")).ToSharedRef();

		EXPECT_TRUE(Voice.RegisterLocalTalker(0));
		// Registering again succeeds and leaves the talker as it was.
		EXPECT_TRUE(Voice.RegisterLocalTalker(0));
		// Slots run from 0 to MAX_LOCAL_PLAYERS - 1, so this is the first number refused.
		EXPECT_FALSE(Voice.RegisterLocalTalker(MAX_LOCAL_PLAYERS)) << "not a local user number";
		EXPECT_TRUE(Voice.IsNetworkedVoiceRunning(0));
		Voice.StopNetworkedVoice(0);
		EXPECT_FALSE(Voice.IsNetworkedVoiceRunning(0));
		Voice.StartNetworkedVoice(0);
		EXPECT_TRUE(Voice.IsNetworkedVoiceRunning(0));
		Voice.StopNetworkedVoice(200);
		EXPECT_TRUE(Voice.RegisterRemoteTalker(*Remote));
		EXPECT_TRUE(Voice.RegisterRemoteTalker(*SameRemote));
		EXPECT_EQ(Voice.GetNumRemoteTalkers(), 1);
		// Local and remote talkers are kept apart: user 0 is registered, yet its id isn't found
		// among the remote ones.
		EXPECT_FALSE(Voice.SetRemoteTalking(*Local, true)) << "not a remote talker";

		TArray<FString> Events;
		Voice.AddOnPlayerTalkingStateChangedDelegate_Handle(FOnPlayerTalkingStateChangedDelegate::CreateLambda(
			[&Events](FUniqueNetIdRef Id, bool bTalking) { Events.Add(FString::Printf(TEXT("%s %d"), *Id->ToString(), bTalking ? 1 : 0)); }));
		Voice.Tick(0.1f);
		EXPECT_TRUE(Events.IsEmpty()) << "nobody changed";
		EXPECT_TRUE(Voice.SetLocalTalking(0, true));
		EXPECT_TRUE(Voice.SetRemoteTalking(*Remote, true));
		EXPECT_TRUE(Events.IsEmpty()) << "the event waits for the tick";
		Voice.Tick(0.1f);
		// The first tick recorded the new states as reported, so this one must add nothing.
		Voice.Tick(0.1f);
		EXPECT_TRUE(Voice.IsLocalPlayerTalking(0));
		EXPECT_TRUE(Voice.IsRemotePlayerTalking(*SameRemote));
		// Off and on again between two ticks ends in the state last reported, so the next tick
		// sees no change.
		Voice.SetRemoteTalking(*Remote, false);
		Voice.SetRemoteTalking(*Remote, true);
		Voice.Tick(0.1f);
		Voice.SetRemoteTalking(*Remote, false);
		Voice.Tick(0.1f);
		// Local slots are walked before remote talkers, so the local id comes first. The two
		// starts come from one tick and "remote 0" from the last one.
		EXPECT_EQ(FString::Join(Events, TEXT(",")), FString::Printf(TEXT("%s 1,remote 1,remote 0"), *Local->ToString()));

		EXPECT_TRUE(Voice.UnregisterRemoteTalker(*SameRemote));
		EXPECT_FALSE(Voice.UnregisterRemoteTalker(*Remote));
		// Gives Shutdown a remote talker to drop; without it the count would be zero already.
		Voice.RegisterRemoteTalker(*Remote);
		Voice.Shutdown();
		EXPECT_FALSE(Voice.IsLocalTalkerRegistered(0));
		EXPECT_EQ(Voice.GetNumRemoteTalkers(), 0);
		EXPECT_FALSE(Voice.IsNetworkedVoiceRunning(0));
	});
}
