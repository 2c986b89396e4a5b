// FArenaDemoStory: the story the demo tells, as a piece the scenario tests can run too. Four
// players of the example game run in one simulation over the simulated Steam network and EOS
// service: two log in on Steam (into the cross-platform service with their Web API tickets) and
// two on EOS; one opens a cross-platform lobby, two find it by search and one comes in from a
// Steam invite; chat and a member's team go round; the owner starts the match and every member
// travels to it over the lobby's peer-to-peer net driver. Then the host's game crashes: host
// migration elects a successor, which takes the match over from the last snapshot it received
// while the others reconnect to it. One player quits while the new host waits for the players and
// later comes back to the state it had; the new host hands the match over before it quits, and the
// match ends under the third host. The timeline holds what each machine saw, in the system's words
// (the example game's LogArena lines, the online core's LogTandemora lines, what the core and host
// migration told the player), next to what the players wished and the faults; the story also keeps
// the match's phases, the migrations' steps and who was connected to whom, for the picture.
#pragma once

#include "CoreMinimal.h"
#include "DemoTimelineSvg.h"
#include "HostMigrationSubsystem.h"
#include "Logging/LogCapture.h"
#include "Simulation.h"

struct FArenaDemoOptions
{
	uint64 Seed = 1;
	/** Frames per second of every process. */
	float FrameRate = 30.0f;
	/** The match clock, in seconds. */
	int32 MatchLengthSeconds = 180;
	/** When (seconds into the run) every player logs in. */
	double LoginAt = 1.0;
	/** When the two searching players look for a lobby (again a second later while none is found). */
	double SearchAt = 4.0;
	/** How long a player waits after an answer before its next wish (chat, invite, accepting it, starting). */
	double PlayerPauseSeconds = 1.0;
	/** When a player speaks to everyone in the match. */
	double ChatAt = 25.0;
	/** The earliest moment the host's game crashes; it comes up to FaultSpreadSeconds later, as the seed draws it. */
	double CrashAt = 80.0;
	double FaultSpreadSeconds = 10.0;
	/** How long after quitting (while the new host waits for the players) that player starts its game again. */
	double RestartAfterSeconds = 40.0;
	/** When the host of the moment hands the match over and quits. */
	double HandOverAt = 200.0;
	double RunSeconds = 290.0;
	/** How often the story looks at every machine for the picture's connections. */
	double SampleSeconds = 0.5;
};

/** How a player logs in. */
enum class EArenaDemoLogin : uint8
{
	/** EOS alone, with the computer's device id. */
	DeviceId,
	/** EOS alone, through the developer authentication tool. */
	DevTool,
	/** Steam, into EOS with a Web API ticket; its Steam account is linked to an Epic account. */
	SteamLinked,
	/** Steam, into EOS with a Web API ticket; the Steam account alone. */
	SteamOnly,
};

/** One machine of the story: its player, the platform it logs in on, and how. */
struct FArenaDemoMachine
{
	const TCHAR* Player;
	const TCHAR* Platform;
	EArenaDemoLogin Login;
};

/** One host migration as the story saw it: seconds into the story of each step (negative: not yet). */
struct FArenaDemoMigration
{
	/** The machine that hosted before, and the one that took over. */
	int32 LostHost = INDEX_NONE;
	int32 Successor = INDEX_NONE;
	/** Why the host went: its crash, or its hand-over before it quits. */
	bool bHandOver = false;
	/** The host went (it crashed or handed over). */
	double HostGone = -1.0;
	/** A client saw the loss and began the election. */
	double HostLost = -1.0;
	/** The successor knew it was elected and began to take over (its map load). */
	double Elected = -1.0;
	/** The successor restored the match from its last snapshot and began to wait for the players. */
	double Restored = -1.0;
	/** The last returning player was back in the match. */
	double PlayersBack = -1.0;
	/** The grace period ended: the match runs again. */
	double Resumed = -1.0;
};

/** One stage of the story, told when the lines it names have been seen (on the machine it names, if any). */
struct FArenaDemoStage
{
	const TCHAR* Title;
	/** Index of the machine whose lines count, or INDEX_NONE for any. */
	int32 Machine;
	TArray<const TCHAR*> Lines;
};

class FArenaDemoStory
{
public:
	/** The machines, host first. */
	static const FArenaDemoMachine Machines[4];
	static constexpr int32 NumMachines = 4;
	static constexpr int32 NumClients = NumMachines - 1;
	/** The stages, in the order the story tells them. */
	static const TArray<FArenaDemoStage>& GetStages();
	/** "Hana (EOS)": what the timeline calls a machine. */
	static FString GetMachineName(int32 Machine);

	explicit FArenaDemoStory(const FArenaDemoOptions& InOptions = FArenaDemoOptions());
	~FArenaDemoStory();

	/** Runs the whole story; each timeline line goes to OnEvent as it happens. */
	void Run(TFunction<void(const FSimTraceEvent&)> OnEvent = nullptr);
	/** Runs the story up to a moment (seconds since it began), so a test can look at it there. */
	void RunTo(double SecondsIntoStory);

	FSimulation& GetSimulation() { return *Simulation; }
	FSimProcess& GetHost() { return *Host; }
	FSimProcess& GetClient(int32 Index) { return *Clients[Index]; }
	/** A machine's process now (0: the first host); a player who started its game again has a new one. */
	FSimProcess& GetMachine(int32 Machine) { return *MachineProcesses[Machine]; }
	/** The Steam id of a Steam player's user (0 for a player on EOS alone). */
	uint64 GetSteamUser(int32 Machine) const { return SteamUsers[Machine]; }
	/** The moment (seconds into the story) this seed's host crash comes. */
	double GetCrashTime() const { return CrashTime; }
	/** The player who quit during the grace period, and when (INDEX_NONE and negative until then). */
	int32 GetQuitter() const { return Quitter; }
	double GetQuitTime() const { return QuitTime; }
	/** The host migrations so far, in order. */
	const TArray<FArenaDemoMigration>& GetMigrations() const { return Migrations; }
	/** The lines that sum a migration up: its steps' times and the time from the host's loss to play resumed. */
	static TArray<FString> DescribeMigration(const FArenaDemoMigration& Migration);
	/** The timeline so far, one formatted line each. */
	TArray<FString> GetTimelineLines() const { return Simulation->GetTraceLines(); }
	/** For each stage: when it was first told (seconds into the story), or a negative value if not yet. */
	TArray<double> GetStageTimes() const;
	/** The picture's contents so far (open connections and phases end at the current moment). */
	FDemoTimeline GetTimeline() const;
	/**
	 * The text with each player's product user id and Steam id named: "Ada (dc670157...)" where an id
	 * stands alone, the address followed by " (Ada)" where an id is part of one.
	 */
	FString NameIds(const FString& Text) const;

	/** The lobby bucket the story's lobby is opened in and searched for. */
	static const TCHAR* const LobbyBucket;

private:
	FSimProcess& AddGameProcess(int32 Machine, const FString& ProcessName);
	/** What a machine's host migration did, from its state changes. */
	void OnMigrationStep(int32 Machine, EHostMigrationState OldState, EHostMigrationState NewState);
	/** The quitter starts its game again, logs in and comes back to the lobby and the match. */
	void RestartGame(int32 Machine);
	void HandOverAndQuit();
	/** The machine whose running process hosts the match now, or INDEX_NONE. */
	int32 FindHostingMachine() const;
	void ScheduleStory();
	/** The player's wishes in the lobby, each made when the system has answered the one before. */
	void LogIn(int32 Machine);
	void OpenLobby();
	void SearchForLobby(int32 Machine, int32 Attempt);
	void JoinLobby(int32 Machine, const FString& InLobbyId);
	/** The inviting player asks its Steam friend in; the friend accepts in its Steam client. */
	void InviteFriend();
	void StartWhenEveryoneIsIn();
	void StartMatch();
	/** Says the words in the lobby once the running process's player is in one. */
	void SayInLobby(const FString& Words);
	/** Moves each process's new LogArena lines into the timeline. */
	void CollectGameLines();
	/** Notes each machine's connection, as it is now. */
	void Sample();
	/** The match's phases, from the moments that begin and end each. */
	TArray<FDemoTimelineBand> GetBands() const;
	double SinceStart() const { return Simulation->GetElapsed(); }
	int32 LaneOf(const FString& ProcessName) const;
	void Mark(int32 Lane, const FString& Label, bool bFault);

	FArenaDemoOptions Options;
	TUniquePtr<FSimulation> Simulation;
	FSimProcess* Host = nullptr;
	FSimProcess* Clients[NumClients] = {};
	/** The Steam ids of the Steam players, by machine (0 for the others). */
	TArray<uint64> SteamUsers;
	/** The players' Epic accounts on the service (the linked one, the developer tool's). */
	FString LinkedEpicAccount;
	FString DevToolEpicAccount;
	bool bMatchStartRequested = false;
	double CrashTime = 0.0;
	/** The current process of each machine, and each machine's product user id on the service. */
	TArray<FSimProcess*> MachineProcesses;
	TArray<FString> ProductUsers;
	FString LobbyId;
	int32 Quitter = INDEX_NONE;
	double QuitTime = -1.0;
	bool bRejoinTold = false;
	TArray<FArenaDemoMigration> Migrations;
	/** Per process, in creation order: its LogArena lines, and how many are in the timeline already. */
	TArray<TUniquePtr<FScopedLogCapture>> GameLines;
	TArray<int32> LinesSeen;
	/** Per process, in creation order: what its online core and host migration tell the story. */
	TArray<TWeakObjectPtr<class UArenaDemoListener>> Listeners;

	double NextSampleTime = 0.0;
	/** When the first host opened the Arena, the match began, and the match was over (negative: not yet). */
	double ArenaOpened = -1.0;
	double MatchBegan = -1.0;
	double MatchOver = -1.0;
	TArray<FDemoTimelineMark> Marks;
	/** Connections that ended, and the ones open now (with their start). */
	TArray<FDemoTimelineLink> Links;
	TArray<FDemoTimelineLink> OpenLinks;
};
