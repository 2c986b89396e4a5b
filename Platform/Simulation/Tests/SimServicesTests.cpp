// What the simulated platform services build on: state shared by the whole simulation, faults
// injected by name, the seam between the two SDK stand-ins, and time passing inside a blocking wait.
#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "SimFaults.h"
#include "SimSeams.h"
#include "SimulationFixture.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
	std::vector<FString>* GDestroyedStates = nullptr;

	/** A service that outlives every process and notes when it goes. */
	struct FServiceProbe
	{
		int32 Calls = 0;
		~FServiceProbe() { if (GDestroyedStates) { GDestroyedStates->push_back(TEXT("service")); } }
	};

	struct FOtherServiceProbe
	{
		~FOtherServiceProbe() { if (GDestroyedStates) { GDestroyedStates->push_back(TEXT("other")); } }
	};

	/** Notes, in a process's own state, that it was torn down before the services. */
	struct FProcessProbe
	{
		~FProcessProbe() { if (GDestroyedStates) { GDestroyedStates->push_back(TEXT("process")); } }
	};
}

TEST(SimServicesTest, SimulationStateIsSharedByProcessesAndOutlivesThem)
{
	std::vector<FString> Destroyed;
	GDestroyedStates = &Destroyed;
	{
		FSimulationFixture Fixture(2);
		Fixture.Host().Execute([] { ++FSimulation::Get()->GetState<FServiceProbe>().Calls; });
		Fixture[1].Execute([] { ++FSimulation::Get()->GetState<FServiceProbe>().Calls; });
		Fixture.Sim().GetState<FOtherServiceProbe>();
		Fixture[1].Execute([] { FProcessContext::Current().GetState<FProcessProbe>(); });
		EXPECT_EQ(Fixture.Sim().FindState<FServiceProbe>()->Calls, 2);
		{
			// Another simulation has its own services.
			FSimulation Other(7);
			EXPECT_EQ(Other.FindState<FServiceProbe>(), nullptr);
		}
		EXPECT_EQ(Fixture.Sim().FindState<FServiceProbe>()->Calls, 2);
	}
	GDestroyedStates = nullptr;
	const std::vector<FString> Expected = { TEXT("process"), TEXT("other"), TEXT("service") };
	EXPECT_EQ(Destroyed, Expected);
}

TEST(SimServicesTest, FaultRulesApplyToTheirProcessAndCount)
{
	FSimulationFixture Fixture(2);
	FSimulation& Sim = Fixture.Sim();
	FSimProcess& Host = Fixture.Host();
	FSimProcess& Client = Fixture[1];
	FSimFaults& Faults = Sim.GetFaults();

	Faults.ForceResult(TEXT("Join"), 9004, 2, &Client);
	Faults.ForceResult(TEXT("Join"), 18, 0);
	Faults.FailCall(TEXT("Copy"), 1);
	Faults.Drop(TEXT("Callback"), 1, &Host);

	auto Forced = [&](FSimProcess& P) { return P.Execute([&] { const TOptional<int32> R = Faults.TakeForcedResult(TEXT("Join")); return R.IsSet() ? R.GetValue() : -1; }); };
	// A process's own rule comes before the rule for all; counted rules run out, "every" ones do not.
	EXPECT_EQ(Forced(Client), 9004);
	EXPECT_EQ(Forced(Client), 9004);
	EXPECT_EQ(Forced(Client), 18);
	EXPECT_EQ(Forced(Host), 18);
	EXPECT_EQ(Forced(Host), 18);

	EXPECT_TRUE(Client.Execute([&] { return Faults.TakeCallFailure(TEXT("Copy")); }));
	EXPECT_FALSE(Host.Execute([&] { return Faults.TakeCallFailure(TEXT("Copy")); }));
	EXPECT_FALSE(Client.Execute([&] { return Faults.TakeDrop(TEXT("Callback")); }));
	EXPECT_TRUE(Host.Execute([&] { return Faults.TakeDrop(TEXT("Callback")); }));
	EXPECT_FALSE(Host.Execute([&] { return Faults.TakeDrop(TEXT("Callback")); }));

	Faults.Hold(TEXT("Callback"), &Host);
	Faults.Hold(TEXT("Callback"), &Host);
	EXPECT_TRUE(Host.Execute([&] { return Faults.IsHeld(TEXT("Callback")); }));
	EXPECT_FALSE(Client.Execute([&] { return Faults.IsHeld(TEXT("Callback")); }));
	Faults.Release(TEXT("Callback"), &Host);
	EXPECT_FALSE(Host.Execute([&] { return Faults.IsHeld(TEXT("Callback")); }));

	Faults.Clear(TEXT("Join"));
	EXPECT_EQ(Forced(Host), -1);
	Faults.Hold(TEXT("Other"));
	Faults.ClearAll();
	EXPECT_FALSE(Host.Execute([&] { return Faults.IsHeld(TEXT("Other")); }));
}

TEST(SimServicesTest, SteamTicketSeamAnswersWhatItsValidatorSays)
{
	FSimulationFixture Fixture(1);
	EXPECT_FALSE(FSimSeams::HasSteamTicketValidator());
	FSimSteamTicketCheck Check = FSimSeams::CheckSteamTicket(TEXT("AB"), TEXT("tandemora"));
	EXPECT_FALSE(Check.bValid);
	EXPECT_EQ(Check.Reason, FString(TEXT("no Steam ticket validator")));

	FSimSeams::SetSteamTicketValidator([](const FString& Ticket, const FString& Identity) {
		FSimSteamTicketCheck Result;
		Result.bValid = Ticket == TEXT("ABCD") && Identity == TEXT("tandemora");
		Result.SteamId = Result.bValid ? TEXT("76561197960265729") : TEXT("");
		return Result;
	});
	EXPECT_TRUE(FSimSeams::HasSteamTicketValidator());
	Check = Fixture.Host().Execute([] { return FSimSeams::CheckSteamTicket(TEXT("ABCD"), TEXT("tandemora")); });
	EXPECT_TRUE(Check.bValid);
	EXPECT_EQ(Check.SteamId, FString(TEXT("76561197960265729")));
	EXPECT_FALSE(FSimSeams::CheckSteamTicket(TEXT("ABCD"), TEXT("other")).bValid);
}

TEST(SimServicesTest, SleepInsideAFrameMovesTheSharedClockAndOthersRunLate)
{
	FSimulationFixture Fixture(2);
	FSimulation& Sim = Fixture.Sim();
	FSimProcess& Host = Fixture.Host();
	FSimProcess& Client = Fixture[1];
	Sim.RunFor(0.1);

	// The host blocks in a frame, polling until a 1 s deadline as a blocking leave does.
	double WaitEnded = 0.0;
	int32 Polls = 0;
	bool bBlocked = false;
	Host.Execute([&] {
		FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([&](float) {
			if (bBlocked) { return false; }
			bBlocked = true;
			const double Deadline = FPlatformTime::Seconds() + 1.0;
			while (FPlatformTime::Seconds() < Deadline)
			{
				++Polls;
				FPlatformProcess::Sleep(0.01f);
			}
			WaitEnded = FPlatformTime::Seconds();
			return false;
		}));
	});
	const uint64 ClientFramesBefore = Client.GetFrameNumber();
	const double Started = Sim.Now();
	Sim.RunUntil([&] { return WaitEnded > 0.0; }, 5.0);
	ASSERT_GT(WaitEnded, 0.0);
	EXPECT_GE(WaitEnded - Started, 1.0);
	EXPECT_LT(WaitEnded - Started, 1.1);
	EXPECT_GE(Polls, 99);
	EXPECT_LE(Polls, 102);
	// The client's world stood still meanwhile: it has not run a second's worth of frames.
	EXPECT_LT(Client.GetFrameNumber() - ClientFramesBefore, 5u);
	// It catches up from now on, without a burst of frames.
	const uint64 ClientFramesAfterWait = Client.GetFrameNumber();
	Sim.RunFor(0.5);
	EXPECT_NEAR((double)(Client.GetFrameNumber() - ClientFramesAfterWait), 30.0, 2.0);

	// A sleep outside any process moves nothing.
	const double Before = Sim.Now();
	FPlatformProcess::Sleep(1.0f);
	EXPECT_EQ(Sim.Now(), Before);
}

TEST(SimServicesTest, SleepInAProcesssShutDownMovesTheClockToo)
{
	FSimulationFixture Fixture(1);
	FSimulation& Sim = Fixture.Sim();
	double WaitedFor = -1.0;
	Sim.GetLocalHooks().AddProcessHook(ESimProcessEvent::Quit, TEXT("Test.BlockingLeave"), [&](FSimProcess&) {
		const double Start = FPlatformTime::Seconds();
		const double Deadline = Start + 1.0;
		while (FPlatformTime::Seconds() < Deadline) { FPlatformProcess::Sleep(0.01f); }
		WaitedFor = FPlatformTime::Seconds() - Start;
	});
	Sim.RunFor(0.1);
	Fixture.Host().Quit();
	EXPECT_GE(WaitedFor, 1.0);
	EXPECT_LT(WaitedFor, 1.1);
}
