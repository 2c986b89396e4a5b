// What of the example game's Arena a host migration must carry, read from one process's world,
// and a way to hold the host's match still so its last delivered snapshot is its current state.
#pragma once

#include "CoreMinimal.h"
#include "SimProcess.h"
#include "Simulation.h"
#include <string>

class UHostMigrationSubsystem;
class UWorld;

struct FMainRoadArenaState
{
	/** "<player id>=<score>", sorted. */
	TArray<FString> Scores;
	TArray<int32> TeamScores;
	/** "<migration id>=<charges>", sorted: the health crates standing in the Arena. */
	TArray<FString> Crates;
	int32 CratesClaimed = 0;
	int32 MatchSeconds = 0;

	bool operator==(const FMainRoadArenaState& Other) const = default;
	FString Describe() const;
};

/** A match of players, host first, that the road crashes and follows. */
struct FMainRoadMatch
{
	FSimulation* Sim = nullptr;
	TArray<FSimProcess*> Players;
	/** The net driver every player plays over, before and after the crash. */
	FString DriverClass;
	/** The address a successor announces ("steam.<id>", "[EOS:<puid>]", ...), and its id text. */
	TFunction<FString(int32 Player)> HostAddressOf;
	TFunction<FString(int32 Player)> HostIdOf;
	/** The player who owns the match's lobby now (INDEX_NONE: none of them). */
	TFunction<int32()> LobbyOwner;
	/** For a failing assertion. */
	TFunction<std::string()> Describe;
	/** The player writes a host announcement itself, as a hostile client would: Address, Epoch and 99 players. */
	TFunction<void(int32 Player, const FString& Address, int32 Epoch)> Forge;
	/** An address the adapter takes as the player's own; Variant picks among them where the platform has several. */
	TFunction<FString(int32 Player, int32 Variant)> OwnAddressOf;
	/** Where set: the lobby's owner hands the lobby to the player. */
	TFunction<void(int32 Player)> PromoteToOwner;
	/** Where set: a new player starts its game, logs in and joins the match's lobby; returns its process. */
	TFunction<FSimProcess*()> AddNewcomer;
	/** Where set: the lobby's match address as the player's core sees it. */
	TFunction<FString(int32 Player)> LobbyMatchAddress;
};

/** One way a client forges its way towards the match while the host is lost. */
struct FMainRoadForgery
{
	const char* Name;
	/** The host hands the match over and quits, rather than crashing. */
	bool bHandOver = false;
	/** No forger at all: the honest twin the others are timed against. */
	bool bForger = true;
	/** How far past the match's epoch the claim is; 0: the epoch the hand-over's notice names. */
	int32 EpochsAhead = 1;
	/** Each rewrite names another address of the forger's own. */
	bool bNewAddressEachRewrite = false;
	/** The forger is the successor right after the first, not the last one. */
	bool bSecondInList = false;
};

/** A player outside the match that claims it while an honest player is slow to return to the successor, or back in the menu. */
struct FMainRoadOutsider
{
	const char* Name;
	/** The host hands the match over and quits, rather than crashing. */
	bool bHandOver = false;
	/** No forger at all: the honest twin the others are timed against. */
	bool bForger = true;
	/** The forger hosts a listen map of its own at the address it names. */
	bool bListens = true;
	/** Seconds the returning player's map load takes beyond the default. */
	double LoadDelay = 0.0;
	/** The player the forger could count went back to the menu before the loss. */
	bool bIdle = false;
};

/** A group of outsider cases that share their honest twin: the loss, and how H is held up. */
struct FMainRoadOutsiderGroup
{
	const char* Name;
	bool bHandOver;
	double LoadDelay;
	bool bIdle;
};

namespace MainRoadArena
{
	/**
	 * The road from a started match on: every player reaches the host over the driver, the match
	 * plays, holds still until every client has the host's last snapshot, the host crashes, and
	 * the successor carries on with that state while the others return to it over the driver.
	 */
	void CrashHostAndCarryOn(const FMainRoadMatch& Match);

	/**
	 * From a started match of six on: the network splits as the host crashes, so the first and
	 * the second successor both host the new epoch, one with a single player and one with two;
	 * once it heals, the weaker yields, its players move to the stronger, and the lobby's owner
	 * ends on the stronger.
	 */
	void SplitBrainAfterTheHostIsLost(const FMainRoadMatch& Match);

	/**
	 * From a started match of three on: the network splits as the host crashes, so each survivor
	 * hosts the new epoch alone, and stays split for SplitSeconds more. Once it heals, the later
	 * successor yields, the two end in one match under the first within 30 s, and the lobby's owner
	 * ends on it.
	 */
	void TwoLonelySurvivorsEndInOneMatchOnceTheSplitHeals(const FMainRoadMatch& Match, double SplitSeconds);

	/**
	 * The splits tried: one that heals as both host; one that heals while the later successor
	 * yields in vain; one that heals after that yield failed, while it hosts again above both epochs.
	 */
	inline constexpr double LonelySplitSeconds[] = { 0.0, 60.0, 105.0 };
	std::string LonelySplitName(double SplitSeconds);

	/**
	 * From a started match of four on, successors [S, H, F]: as the host is lost, F leaves for a
	 * map of its own (or the menu) and claims two epochs on with 99 players every 2 s, while H's
	 * map load is slow or H went back to the menu. S hosts, never yields, H plays on S and the
	 * lobby ends with S. Returns the seconds from the loss until H played on S (S hosted, when H is idle).
	 */
	double AForgerOutsideTheMatchAgainstASlowOrIdlePlayer(const FMainRoadMatch& Match, const FMainRoadOutsider& Case);

	/**
	 * The outsider cases, in groups that each run on their own: a crash or a hand-over, with H's
	 * map load slow by 8 s or 25 s, or H back in the menu.
	 */
	inline constexpr FMainRoadOutsiderGroup OutsiderGroups[] = {
		{ "CrashSlowLoad8s", false, 8.0, false }, { "CrashSlowLoad25s", false, 25.0, false }, { "CrashInTheMenu", false, 0.0, true },
		{ "HandOverSlowLoad8s", true, 8.0, false }, { "HandOverSlowLoad25s", true, 25.0, false }, { "HandOverInTheMenu", true, 0.0, true },
	};

	/** The honest twin of a group, then a listening forger and one in the menu, each on a fresh match by Play: H returns within 1 s of the twin. */
	void ExpectOutsidersAsFastAsTheirHonestTwin(const FMainRoadOutsiderGroup& Group, TFunctionRef<double(const FMainRoadOutsider&)> Play);

	/**
	 * From a started match of four on: the first successor leaves for the menu as the host
	 * crashes and, with bForger, announces the next epoch with 99 players at a new address of its
	 * own every 2 s. Returns the seconds from the crash until the second successor hosted, once
	 * every other player plays on it (negative when it never did).
	 */
	double AForgerHeadingTheListAnnouncesANewAddressEachTime(const FMainRoadMatch& Match, bool bForger);

	/**
	 * From a started match of four on, successors [S, H, F], with F the lobby's owner: the host
	 * crashes and S takes over with H. With bHostileOwner F leaves for a listen map of its own as
	 * the host crashes, so as owner it keeps the lobby and its match address names F. A player
	 * who joins the lobby afterwards ends on S either way.
	 */
	void ANewcomerAfterTheMigrationEndsOnTheMatchsHost(const FMainRoadMatch& Match, bool bHostileOwner);

	/**
	 * From a started match on: one client's link to the healthy host drops; the host is still in
	 * the lobby, so the client rejoins it over the driver at the address its own URL names, and the
	 * match goes on under the same host at the same epoch.
	 */
	void AClientWhoseLinkDropsRejoinsItsHost(const FMainRoadMatch& Match);

	/**
	 * From a started match on: the host loses a login (LoseTheHostsLogin makes it so) while every
	 * client holds its snapshot. Nobody migrates: the host keeps its lobby and its players, and
	 * the match goes on at its epoch.
	 */
	void AHostThatLosesALoginKeepsItsMatch(const FMainRoadMatch& Match, TFunctionRef<void()> LoseTheHostsLogin);

	/**
	 * Each forgery around a crash and a graceful hand-over, played on a fresh match by Play (which
	 * returns LoseTheHostWithAForger's seconds): the successor hosts within 1 s of its honest twin.
	 * bOneOwnAddress: the platform knows one address of a player's own, so no new one to name.
	 */
	void ExpectEveryForgeryAsFastAsItsHonestTwin(TFunctionRef<double(const FMainRoadForgery&)> Play, bool bOneOwnAddress);

	/**
	 * From a started match of four on: the client last (or second) in the successor list announces itself
	 * (and keeps doing so every 2 s) as the forgery says, then the host is lost. The first
	 * successor hosts, every other player ends on it, and so does the lobby's owner. Returns the
	 * seconds from the loss until the successor hosted (negative when it never did).
	 */
	double LoseTheHostWithAForger(const FMainRoadMatch& Match, const FMainRoadForgery& Forgery);

	/**
	 * From a started match of four on, after a real crash and migration: a player that leaves the
	 * match for a map of its own announces a newer epoch with more players. Nobody moves, the
	 * lobby stays with the new host, and FindHostInLobby still names it.
	 */
	void APlayerThatLeftTheMatchMovesNobody(const FMainRoadMatch& Match);

	/** Inside the player's process: writes Address, Epoch and 99 players (with Id as its "hm_id") through its core's member attributes. */
	void ForgeThroughTheCore(const FString& Address, int32 Epoch, const FString& Id);

	UWorld* CurrentWorld();
	UHostMigrationSubsystem* Subsystem();
	/** The Arena as the current process's world has it (the game mode's counters only on a server). */
	FMainRoadArenaState Read();
	/** Stops the host's match from changing (the game mode, the points and the pads no longer tick). */
	void HoldMatch();
	/** Whether the client applied the host's current snapshot (the same sequence and state hash). */
	bool HoldsHostSnapshot(FSimProcess& Host, FSimProcess& Client);
}
