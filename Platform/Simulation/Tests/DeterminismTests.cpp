// The same seed and steps give the same run; another seed changes what depends on randomness.
#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "SimRandom.h"
#include "SimTestUtil.h"
#include "Simulation.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include <string>

using namespace SimTest;

namespace
{
	/** Two clients at different frame rates chatter with a host over random latencies; one crashes at a random time. */
	TArray<FString> RunScenario(uint64 Seed)
	{
		FSimulation Sim(Seed);
		// The latencies and the crash time are drawn from this named stream, so they follow from
		// the run's seed and differ between seeds.
		FSimRandom Random = Sim.MakeRandomStream(TEXT("Scenario"));
		FSimProcess& Host = Sim.AddProcess(TEXT("Host"));
		FSimProcessOptions Slow;
		Slow.FrameRate = 30.0f;
		FSimProcess& First = Sim.AddProcess(TEXT("Client1"), Slow);
		FSimProcess& Second = Sim.AddProcess(TEXT("Client2"));
		Sim.SetLatency(Host, First, Random.FRandRange(0.005, 0.200));
		Sim.SetLatency(Host, Second, Random.FRandRange(0.005, 0.200));
		Sim.RecordEvent(TEXT("Host"), TEXT("session ") + Host.Execute([] { return FGuid::NewGuid().ToString(); }));

		TSharedPtr<FPacketListener> Listener = Listen(Host);
		TArray<TSharedPtr<FPacketConnection>> Accepted;
		TSharedPtr<FPacketConnection> Clients[2] = { Connect(First, TEXT("10.0.0.2:7777")), Connect(Second, TEXT("10.0.0.2:7777")) };
		int32 Counter = 0;
		// The hook runs in the World phase for whichever process is having its frame, so it
		// branches on the process. It captures locals by reference, and they must stay alive until
		// RunFor returns. Counter is shared by both clients, so the numbers in the messages also
		// show how their frames interleave.
		Sim.AddFrameHook(ESimFramePhase::World, TEXT("Test.Chatter"), [&](FSimProcess& Process, float) {
			if (&Process == &Host)
			{
				while (TSharedPtr<FPacketConnection> New = Listener->AcceptPending())
				{
					Sim.RecordEvent(Host.GetName(), TEXT("accepted ") + New->GetRemoteAddress());
					Accepted.Add(New);
				}
				for (const TSharedPtr<FPacketConnection>& Connection : Accepted)
				{
					for (const FString& Text : ReceiveTexts(*Connection)) { Sim.RecordEvent(Host.GetName(), TEXT("got ") + Text); }
				}
				return;
			}
			FSimRandom& Own = Process.GetRandom();
			FPacketConnection& Connection = *Clients[&Process == &First ? 0 : 1];
			// Chance is drawn first and the number only when a message is sent, so one changed
			// outcome shifts this client's later draws and shows up in the trace. Sending may
			// start before the connection is open.
			if (Own.Chance(0.3)) { Connection.Send(Payload(FString::Printf(TEXT("%s#%d/%u"), *Process.GetName(), Counter++, Own.NextUInt32() % 1000))); }
		});
		// The crash falls between 1 and 3 seconds into a run of 4, so at least one second of the
		// trace comes after it.
		Sim.Schedule(Random.FRandRange(1.0, 3.0), [&] { Sim.CrashProcess(Second); });
		Sim.RunFor(4.0);
		return Sim.GetTraceLines();
	}
}

TEST(SimulationDeterminismTest, SameSeedGivesTheSameRunAndAnotherSeedDoesNot)
{
	// The two runs with seed 7 use separate simulations in one test program, so state left behind
	// by the first would also show as a difference.
	const TArray<FString> First = RunScenario(7);
	const TArray<FString> Again = RunScenario(7);
	const TArray<FString> Other = RunScenario(8);
	// Two empty traces would compare equal, so the run must first prove that it recorded
	// something.
	ASSERT_GT(First.Num(), 50);
	EXPECT_EQ(First, Again);
	EXPECT_NE(First, Other);
}

TEST(SimulationSeedTest, OnlyDecimalNumbersOf1To18DigitsAreSeeds)
{
	struct FCase { const char* Text; bool bSeed; uint64 Seed; };
	// Leading zeros are read as decimal, so "010" is 10 and not octal 8. The limit is on digits,
	// not on value: 1000000000000000000 would fit in 64 bits but has 19 digits.
	// 18446744073709551617 is 2^64 + 1 and would wrap to 1 if it were parsed without a limit.
	const FCase Cases[] = {
		{ "7", true, 7 }, { "0", true, 0 }, { "010", true, 10 }, { "999999999999999999", true, 999999999999999999ull },
		{ "", false, 0 }, { "abc", false, 0 }, { "7a", false, 0 }, { "-7", false, 0 }, { "+7", false, 0 }, { " 7", false, 0 },
		{ "1000000000000000000", false, 0 }, { "18446744073709551617", false, 0 },
	};
	for (const FCase& Case : Cases)
	{
		// A refused text must leave the output as it was, so the marker 12345 has to survive every
		// case with bSeed false.
		uint64 Seed = 12345;
		EXPECT_EQ(FSimulation::ParseSeed(Case.Text, Seed), Case.bSeed) << Case.Text;
		EXPECT_EQ(Seed, Case.bSeed ? Case.Seed : 12345u) << Case.Text;
	}
}

TEST(SimulationSeedDeathTest, AMalformedSeedInTheEnvironmentStopsTheRunInsteadOfRunningTheDefault)
{
	const char* const Given = std::getenv("TANDEMORA_SEED");
	// The value is copied because changing the environment may invalidate the pointer from getenv.
	// Afterwards Given only tells whether the variable was set at all.
	const std::string Kept = Given ? Given : "";
	for (const char* Text : { "seven", "-3", "12345678901234567890" })
	{
		// The statement runs in a child process, so its setenv does not reach this one. If
		// SeedFromEnvironment returned, exit code 0 would fail the expected code 2.
		EXPECT_EXIT(
			{
				setenv("TANDEMORA_SEED", Text, 1);
				FSimulation::SeedFromEnvironment(1);
				std::exit(0);
			},
			::testing::ExitedWithCode(2), "TANDEMORA_SEED must be a decimal number of 1 to 18 digits")
			<< Text;
	}
	setenv("TANDEMORA_SEED", "42", 1);
	EXPECT_EQ(FSimulation::SeedFromEnvironment(1), 42u);
	unsetenv("TANDEMORA_SEED");
	EXPECT_EQ(FSimulation::SeedFromEnvironment(1), 1u);
	// When the variable was not set at the start, the unsetenv above has already restored that.
	if (Given) { setenv("TANDEMORA_SEED", Kept.c_str(), 1); }
}

TEST(SimRandomTest, StreamsAreFixedByTheSeedAndTheNameAlone)
{
	FSimRandom A(42);
	FSimRandom B(42);
	FSimRandom C(43);
	bool bAllSame = true;
	bool bAnyDiffers = false;
	for (int32 I = 0; I < 16; ++I)
	{
		const uint32 Value = A.NextUInt32();
		// The compound assignments do not short-circuit, so B and C advance on each pass and stay
		// in step with A. One chance match with C does no harm, since a single difference is
		// enough.
		bAllSame &= Value == B.NextUInt32();
		bAnyDiffers |= Value != C.NextUInt32();
	}
	EXPECT_TRUE(bAllSame);
	EXPECT_TRUE(bAnyDiffers);

	// A forked stream does not depend on what the parent drew before.
	FSimRandom Fresh(42);
	// A has drawn 16 numbers by now and Fresh none, yet their forks agree. The names differ in
	// case as well, so case must not matter to a fork.
	EXPECT_EQ(A.Fork(TEXT("Steam")).NextUInt64(), Fresh.Fork(TEXT("steam")).NextUInt64());
	EXPECT_NE(Fresh.Fork(TEXT("Steam")).NextUInt64(), Fresh.Fork(TEXT("EOS")).NextUInt64());
}

TEST(SimRandomTest, RangesStayInsideTheirBounds)
{
	struct FRangeCase { int32 Min; int32 Max; };
	// The reversed pair { 7, 3 } must give Min: the checks below then demand a value both >= 7 and
	// <= 7. The last pair covers all of int32, where the width of the range overflows 32 bits.
	const FRangeCase Cases[] = { { 0, 0 }, { 0, 1 }, { -5, 5 }, { 7, 3 }, { MIN_int32, MAX_int32 } };
	FSimRandom Random(9);
	for (const FRangeCase& Case : Cases)
	{
		std::set<int32> Seen;
		for (int32 I = 0; I < 2000; ++I)
		{
			const int32 Value = Random.RandRange(Case.Min, Case.Max);
			ASSERT_GE(Value, Case.Min);
			ASSERT_LE(Value, Case.Max < Case.Min ? Case.Min : Case.Max);
			Seen.insert(Value);
		}
		// The subtraction is done in 64 bits, since MAX_int32 - MIN_int32 is 4294967295. Small
		// ranges must produce each of their values: -5 to 5 has span 10, so 11 distinct values are
		// expected. The spans 0 and -4 skip this check.
		const int64 Span = (int64)Case.Max - (int64)Case.Min;
		if (Span > 0 && Span < 20) { EXPECT_EQ((int64)Seen.size(), Span + 1); }
	}
	EXPECT_EQ(Random.RandHelper(0), 0u);
	for (int32 I = 0; I < 1000; ++I)
	{
		const double Fraction = Random.FRand();
		ASSERT_GE(Fraction, 0.0);
		ASSERT_LT(Fraction, 1.0);
	}
}
