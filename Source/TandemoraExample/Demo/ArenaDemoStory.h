// FArenaDemoStory: the story the demo tells, as a piece the scenario tests can run too. Four
// players of the example game run in one simulation over the simulated Steam network and EOS
// service: two log in on Steam (into the cross-platform service with their Web API tickets) and
// two on EOS; one opens a cross-platform lobby, two find it by search and one comes in from a
// Steam invite; chat and a member's team go round; the owner starts the match and every member
// travels to it over the lobby's peer-to-peer net driver. Then one client's game crashes, another
// player quits, the others play the match to its end, and the host closes the game. The timeline
// holds what each machine saw, in the system's words (the example game's LogArena lines, the
// online core's LogTandemora lines, what the core told its player), next to what the players
// wished and the faults; the story also keeps the match's phases and who was connected to whom,
// for the picture.
#pragma once

#include "CoreMinimal.h"
#include "DemoTimelineSvg.h"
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
	/** The earliest moments the third client's game crashes and the second client's player quits. */
	double CrashAt = 70.0;
	double QuitAt = 150.0;
	/** Each fault comes up to this much later than its earliest moment, as the seed draws it. */
	double FaultSpreadSeconds = 10.0;
	/** When the host closes the game; the run ends a little after. */
	double HostClosesAt = 215.0;
	double RunSeconds = 220.0;
	/** How often the story looks at every machine for the picture (its phases and connections). */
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
	/** A machine's process (0: the host). */
	FSimProcess& GetMachine(int32 Machine) { return Machine == 0 ? *Host : *Clients[Machine - 1]; }
	/** The Steam id of a Steam player's user (0 for a player on EOS alone). */
	uint64 GetSteamUser(int32 Machine) const { return SteamUsers[Machine]; }
	/** The moments (seconds into the story) this seed's crash and quit come. */
	double GetCrashTime() const { return CrashTime; }
	double GetQuitTime() const { return QuitTime; }
	/** The timeline so far, one formatted line each. */
	TArray<FString> GetTimelineLines() const { return Simulation->GetTraceLines(); }
	/** For each stage: when it was first told (seconds into the story), or a negative value if not yet. */
	TArray<double> GetStageTimes() const;
	/** The picture's contents so far (open connections and phases end at the current moment). */
	FDemoTimeline GetTimeline() const;

	/** The lobby bucket the story's lobby is opened in and searched for. */
	static const TCHAR* const LobbyBucket;

private:
	FSimProcess& AddGameProcess(int32 Machine);
	void ScheduleStory();
	/** The player's wishes in the lobby, each made when the system has answered the one before. */
	void LogIn(int32 Machine);
	void OpenLobby();
	void SearchForLobby(int32 Machine, int32 Attempt);
	void JoinLobby(int32 Machine, const FString& LobbyId);
	/** The inviting player asks its Steam friend in; the friend accepts in its Steam client. */
	void InviteFriend();
	void StartWhenEveryoneIsIn();
	void StartMatch();
	/** Says the words in the lobby once the running process's player is in one. */
	void SayInLobby(const FString& Words);
	/** Moves each process's new LogArena lines into the timeline. */
	void CollectGameLines();
	/** Notes each machine's connection and the match's phase, as they are now. */
	void Sample();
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
	double QuitTime = 0.0;
	/** Per process, in creation order: its LogArena lines, and how many are in the timeline already. */
	TArray<TUniquePtr<FScopedLogCapture>> GameLines;
	TArray<int32> LinesSeen;

	double NextSampleTime = 0.0;
	TArray<FDemoTimelineBand> Bands;
	TArray<FDemoTimelineMark> Marks;
	/** Connections that ended, and the ones open now (with their start). */
	TArray<FDemoTimelineLink> Links;
	TArray<FDemoTimelineLink> OpenLinks;
};
