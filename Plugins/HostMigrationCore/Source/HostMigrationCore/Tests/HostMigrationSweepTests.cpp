// The sweep: many seeded runs of one match losing its host, each a different mix of players (2 to
// 8), lobby (none or the test board), way of losing the host (crash, process quit, QuitGame,
// partition of the game link) and moment (after every client holds a full snapshot). Every run
// must end with exactly one host serving the surviving players, restored from the last state the
// old host fully delivered to it (a survivor may be in a clean Failed instead), or with every
// survivor in a clean Failed: never two hosts serving players, nothing still migrating.
//
// The seeds to run come from HOSTMIGRATION_SWEEP_SEEDS (a count of at least 1; the sweep's own ctest
// entry sets it), the first seed from HOSTMIGRATION_SWEEP_FIRST (1 when unset). Both are decimal
// numbers of 1 to 18 digits, as a seed is; anything else fails the test with a message rather than
// running other seeds than the ones asked for. Without a count the test is skipped, so the module's
// ordinary test run leaves it to that entry. HOSTMIGRATION_SWEEP_LOG=1 prints every client's
// host-migration log lines of each run (0 or unset: not).
#include "EngineUtils.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationCluster.h"
#include "HostMigrationClusterTypes.h"
#include "HostMigrationEnding.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

using namespace HostMigrationTest;

namespace
{
	enum class ELossKind : uint8
	{
		Crash,
		ProcessQuit,
		QuitGame,
		Partition,
		Num,
	};

	const char* LossName(ELossKind Kind)
	{
		switch (Kind)
		{
		case ELossKind::Crash: return "crash";
		case ELossKind::ProcessQuit: return "process quit";
		case ELossKind::QuitGame: return "QuitGame";
		case ELossKind::Partition: return "partition";
		default: return "?";
		}
	}

	/** Seconds of virtual time a run may take after the loss. */
	constexpr double RunBoundSeconds = 300.0;

	struct FSweepResult
	{
		FString Ending;
		/** "Null, crash": the lobby and the way the host was lost. */
		FString Kind;
		/** Seconds from the loss to the new host's return to Running; negative when no host took over. */
		double ResumeSeconds = -1.0;
		std::string Failure;
	};

	FSweepResult RunSeed(uint64 Seed, bool bLog)
	{
		FSweepResult Result;
		const int32 NumPlayers = 2 + (int32)(Seed % 7);
		FSimRandom Pick(Seed * 7919 + 17);
		const bool bBoard = Pick.RandHelper(2) == 1;
		const ELossKind Loss = (ELossKind)Pick.RandHelper((uint32)ELossKind::Num);
		FHostMigrationCluster Cluster(NumPlayers - 1, FString(), bBoard, Seed);
		auto Fail = [&](const char* What)
		{
			Result.Failure = std::string(What) + " (" + std::to_string(NumPlayers) + " players, " + (bBoard ? "board" : "Null") + ", " + LossName(Loss) + "): " + Cluster.Describe();
			return Result;
		};
		if (!Cluster.JoinAll(20.0))
		{
			return Fail("did not join");
		}
		for (int32 Index = 0; Index < Cluster.NumClients(); ++Index)
		{
			Cluster.HostControllerOf(Cluster.Client(Index))->PlayerState->SetExactPing(10.0f + (float)Pick.RandHelper(90));
		}
		Cluster.SpawnCrates(12, 64);
		if (!Cluster.RunUntilSynced(20.0))
		{
			return Fail("never synced");
		}
		// The host's crate values by the sequence of the payload that carried them. Crates change only
		// before a step and are noted after it, so the first values seen with a sequence are the captured ones.
		std::map<int32, TArray<int32>> ValuesBySequence;
		FSimProcess& Host = Cluster.Host();
		auto Note = [&]
		{
			ValuesBySequence.emplace(Cluster.Subsystem(Host)->GetCurrentSequence(), Cluster.CrateValues(Host));
		};
		Note();
		const double LossAfter = Pick.FRandRange(0.0, 6.0);
		const double Until = Cluster.Sim().GetElapsed() + LossAfter;
		while (Cluster.Sim().GetElapsed() < Until)
		{
			if (Pick.RandHelper(4) == 0)
			{
				Cluster.ChangeCrates(1 + (int32)Pick.RandHelper(4));
			}
			Cluster.Sim().RunFor(0.05);
			Note();
		}
		// What each client holds from the old host: followed past the loss, since payloads already on
		// their way (and a hand-over's fresh snapshot) still arrive while the client runs the old match.
		const int32 EpochAtLoss = Cluster.Subsystem(Host)->GetEpoch();
		TMap<FString, int32> LastReceived;
		auto NoteReceived = [&]
		{
			if (Host.IsAlive())
			{
				Note();
			}
			for (FSimProcess* Client : Cluster.Clients())
			{
				UHostMigrationSubsystem* Found = Client->IsAlive() ? Cluster.Subsystem(*Client) : nullptr;
				if (Found != nullptr && Found->GetEpoch() == EpochAtLoss && Found->GetState() == EHostMigrationState::Running)
				{
					LastReceived.Add(Client->GetName(), Cluster.State(*Client).AppliedSequence);
				}
			}
		};
		NoteReceived();

		const double LossTime = Cluster.Sim().GetElapsed();
		switch (Loss)
		{
		case ELossKind::Crash: Cluster.Sim().CrashProcess(Host); break;
		case ELossKind::ProcessQuit: Cluster.Sim().QuitProcess(Host); break;
		case ELossKind::QuitGame: Cluster.On(Host, [&] { Cluster.Subsystem(Host)->QuitGame(); }); break;
		case ELossKind::Partition: Cluster.Sim().Partition({ &Host }, Cluster.Clients()); break;
		default: break;
		}

		// Run to the bound, noting when a new host first runs its match again. A client that hosts is
		// a new host even with nobody else left to serve; the old host counts only while it serves players.
		FSimProcess* NewHost = nullptr;
		auto ServingHost = [&](FSimProcess& Process)
		{
			return &Process == &Host ? ListenServerPlayers(Cluster, Process) > 0 : ListenServerPlayers(Cluster, Process) >= 0;
		};
		Cluster.Sim().RunUntil([&]
			{
				NoteReceived();
				if (NewHost == nullptr)
				{
					for (FSimProcess* Client : Cluster.Clients())
					{
						if (Client->IsAlive() && Cluster.Subsystem(*Client)->GetState() == EHostMigrationState::Running && ServingHost(*Client))
						{
							NewHost = Client;
							Result.ResumeSeconds = Cluster.Sim().GetElapsed() - LossTime;
						}
					}
				}
				// Settled, and either a host took over or nobody can any more.
				return IsSettled(Cluster) && Cluster.Sim().GetElapsed() - LossTime > 120.0;
			}, RunBoundSeconds);

		if (bLog)
		{
			for (FSimProcess* Client : Cluster.Clients())
			{
				for (const FString& Line : Client->GetLogLines(TEXT("LogHostMigration")))
				{
					std::printf("%s %s\n", TCHAR_TO_UTF8(*Client->GetName()), TCHAR_TO_UTF8(*Line));
				}
			}
		}

		// The endings.
		const FHostMigrationEnding Ending = JudgeEnding(Cluster, Host);
		if (!Ending.Wrong.empty())
		{
			return Fail(Ending.Wrong.c_str());
		}
		FSimProcess* Final = Ending.Host;
		if (Final != nullptr)
		{
			const int32* Applied = LastReceived.Find(Final->GetName());
			const auto Expected = Applied ? ValuesBySequence.find(*Applied) : ValuesBySequence.end();
			if (Expected == ValuesBySequence.end() || Cluster.CrateValues(*Final) != Expected->second)
			{
				auto Text = [](const TArray<int32>& Values) { FString Out; for (int32 V : Values) { Out += FString::Printf(TEXT("%d "), V); } return std::string(TCHAR_TO_UTF8(*Out)); };
				const std::string Detail = std::string("the new host did not restore the last state it fully received: ") + (Expected == ValuesBySequence.end() ? std::string("unknown hash") : Text(Expected->second))
					+ "vs " + Text(Cluster.CrateValues(*Final));
				return Fail(Detail.c_str());
			}
			Result.Ending = FString::Printf(TEXT("one host, %d served, %d failed"), Ending.Served, Ending.Failed);
		}
		else
		{
			Result.Ending = TEXT("all failed");
			Result.ResumeSeconds = -1.0;
		}
		Result.Kind = FString::Printf(TEXT("%s, %s"), bBoard ? TEXT("board") : TEXT("Null"), UTF8_TO_TCHAR(LossName(Loss)));
		Result.Ending = Result.Kind + TEXT(": ") + Result.Ending;
		return Result;
	}

	/** What the sweep's environment asks for; Error, when set, says what is wrong with it. */
	struct FSweepOptions
	{
		bool bRun = false;
		uint64 Seeds = 0;
		uint64 FirstSeed = 1;
		bool bLog = false;
		std::string Error;
	};

	/** The sweep's variables, each given as its text or null when unset (an empty text counts as unset). */
	FSweepOptions ReadSweepOptions(const char* SeedsText, const char* FirstText, const char* LogText)
	{
		FSweepOptions Options;
		auto IsSet = [](const char* Text) { return Text != nullptr && *Text != '\0'; };
		auto Refuse = [&Options](const char* Name, const char* Rule, const char* Text)
		{
			Options.Error = std::string(Name) + " must be " + Rule + " (it is \"" + std::string(Text).substr(0, 32) + "\")";
			return Options;
		};
		if (IsSet(FirstText) && !FSimulation::ParseSeed(FirstText, Options.FirstSeed))
		{
			return Refuse("HOSTMIGRATION_SWEEP_FIRST", "a seed: a decimal number of 1 to 18 digits", FirstText);
		}
		if (IsSet(LogText))
		{
			if (std::strcmp(LogText, "0") != 0 && std::strcmp(LogText, "1") != 0)
			{
				return Refuse("HOSTMIGRATION_SWEEP_LOG", "0 or 1", LogText);
			}
			Options.bLog = LogText[0] == '1';
		}
		if (IsSet(SeedsText))
		{
			if (!FSimulation::ParseSeed(SeedsText, Options.Seeds) || Options.Seeds == 0)
			{
				return Refuse("HOSTMIGRATION_SWEEP_SEEDS", "a count of seeds: a decimal number of 1 to 18 digits, at least 1", SeedsText);
			}
			Options.bRun = true;
		}
		return Options;
	}

	double Percentile(std::vector<double> Values, double Fraction)
	{
		if (Values.empty())
		{
			return 0.0;
		}
		std::sort(Values.begin(), Values.end());
		return Values[std::min(Values.size() - 1, (size_t)(Fraction * (double)(Values.size() - 1) + 0.5))];
	}
}

TEST(Sweep, EveryRunEndsWithOneHostServingTheSurvivorsOrACleanFailure)
{
	const FSweepOptions Options = ReadSweepOptions(std::getenv("HOSTMIGRATION_SWEEP_SEEDS"), std::getenv("HOSTMIGRATION_SWEEP_FIRST"), std::getenv("HOSTMIGRATION_SWEEP_LOG"));
	if (!Options.Error.empty())
	{
		FAIL() << Options.Error;
	}
	if (!Options.bRun)
	{
		GTEST_SKIP() << "set HOSTMIGRATION_SWEEP_SEEDS to run the sweep";
	}
	const uint64 FirstSeed = Options.FirstSeed;
	const uint64 Seeds = Options.Seeds;
	std::map<std::string, int32> Endings;
	std::vector<double> Resume;
	std::map<std::string, std::vector<double>> ResumeByKind;
	for (uint64 Index = 0; Index < Seeds; ++Index)
	{
		const uint64 Seed = FirstSeed + Index;
		const FSweepResult Result = RunSeed(Seed, Options.bLog);
		EXPECT_TRUE(Result.Failure.empty()) << "seed " << Seed << ": " << Result.Failure;
		if (Result.Failure.empty())
		{
			++Endings[TCHAR_TO_UTF8(*Result.Ending)];
			if (Result.ResumeSeconds >= 0.0)
			{
				Resume.push_back(Result.ResumeSeconds);
				ResumeByKind[TCHAR_TO_UTF8(*Result.Kind)].push_back(Result.ResumeSeconds);
			}
		}
	}
	std::printf("Sweep of %llu runs from seed %llu\n", (unsigned long long)Seeds, (unsigned long long)FirstSeed);
	for (const auto& [Ending, Runs] : Endings)
	{
		std::printf("  %4d  %s\n", Runs, Ending.c_str());
	}
	std::printf("Loss to the new host running again: median %.2f s, 95th percentile %.2f s, max %.2f s (%zu runs with a new host)\n", Percentile(Resume, 0.5),
		Percentile(Resume, 0.95), Resume.empty() ? 0.0 : *std::max_element(Resume.begin(), Resume.end()), Resume.size());
	for (const auto& [Kind, Times] : ResumeByKind)
	{
		std::printf("  %-22s median %.2f s, 95th percentile %.2f s, max %.2f s (%zu runs)\n", Kind.c_str(), Percentile(Times, 0.5), Percentile(Times, 0.95),
			*std::max_element(Times.begin(), Times.end()), Times.size());
	}
}

TEST(SweepOptions, OnlyDecimalCountsAndSeedsRunAndAnythingElseIsRefusedByName)
{
	const struct
	{
		const char* Seeds;
		const char* First;
		const char* Log;
		/** Empty: read without an error, with these values; else the start of the error. */
		const char* Error;
		bool bRun;
		uint64 Count;
		uint64 FirstSeed;
		bool bLog;
	} Cases[] = {
		{ nullptr, nullptr, nullptr, "", false, 0, 1, false },
		{ "", "", "", "", false, 0, 1, false },
		{ "5", "41", nullptr, "", true, 5, 41, false },
		{ "1000", nullptr, "1", "", true, 1000, 1, true },
		{ "1", "0", "0", "", true, 1, 0, false },
		{ "999999999999999999", "999999999999999999", nullptr, "", true, 999999999999999999ull, 999999999999999999ull, false },
		{ "1e3", nullptr, nullptr, "HOSTMIGRATION_SWEEP_SEEDS must be a count of seeds", false, 0, 1, false },
		{ "abc", nullptr, nullptr, "HOSTMIGRATION_SWEEP_SEEDS must be a count of seeds", false, 0, 1, false },
		{ "-5", nullptr, nullptr, "HOSTMIGRATION_SWEEP_SEEDS must be a count of seeds", false, 0, 1, false },
		{ "0", nullptr, nullptr, "HOSTMIGRATION_SWEEP_SEEDS must be a count of seeds", false, 0, 1, false },
		{ " 5", nullptr, nullptr, "HOSTMIGRATION_SWEEP_SEEDS must be a count of seeds", false, 0, 1, false },
		{ "1000000000000000000", nullptr, nullptr, "HOSTMIGRATION_SWEEP_SEEDS must be a count of seeds", false, 0, 1, false },
		{ "5", "-1", nullptr, "HOSTMIGRATION_SWEEP_FIRST must be a seed", false, 0, 1, false },
		{ "5", "7x", nullptr, "HOSTMIGRATION_SWEEP_FIRST must be a seed", false, 0, 1, false },
		// Refused even without a count: a value set by mistake is told, not ignored.
		{ nullptr, "-1", nullptr, "HOSTMIGRATION_SWEEP_FIRST must be a seed", false, 0, 1, false },
		{ "5", nullptr, "yes", "HOSTMIGRATION_SWEEP_LOG must be 0 or 1", false, 0, 1, false },
	};
	for (const auto& Case : Cases)
	{
		const std::string Row = std::string("SEEDS=") + (Case.Seeds ? Case.Seeds : "(unset)") + " FIRST=" + (Case.First ? Case.First : "(unset)") + " LOG="
			+ (Case.Log ? Case.Log : "(unset)");
		const FSweepOptions Options = ReadSweepOptions(Case.Seeds, Case.First, Case.Log);
		if (*Case.Error != '\0')
		{
			EXPECT_EQ(Options.Error.rfind(Case.Error, 0), 0u) << Row << ": " << Options.Error;
			EXPECT_NE(Options.Error.find("(it is \""), std::string::npos) << Row << ": the value is quoted back";
			continue;
		}
		EXPECT_EQ(Options.Error, "") << Row;
		EXPECT_EQ(Options.bRun, Case.bRun) << Row;
		EXPECT_EQ(Options.Seeds, Case.Count) << Row;
		EXPECT_EQ(Options.FirstSeed, Case.FirstSeed) << Row;
		EXPECT_EQ(Options.bLog, Case.bLog) << Row;
	}
}
