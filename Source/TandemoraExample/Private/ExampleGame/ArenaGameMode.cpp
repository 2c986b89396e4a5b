/*
 * Runs the server side of a two-team match: it names and assigns players as they log in, drives
 * the clock and its countdowns, and announces the start and the result. Each tick advances a
 * running match first, then lets the engine decide whether to start or end it. During play, crates
 * are spawned and handed out, held points earn score, and the teams contest one point at a time.
 * Pads, players and points take turns through running counters, with no random choice. A match
 * taken over by host migration keeps its clock and countdowns instead of starting afresh.
 */
#include "ExampleGame/ArenaGameMode.h"
#include "EngineUtils.h"
#include "Engine/NetConnection.h"
#include "HAL/PlatformTime.h"
#include "GameFramework/PlayerController.h"
#include "ExampleGame/ArenaCaptureZoneComponent.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaGameState.h"
#include "ExampleGame/ArenaLog.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPawn.h"
#include "ExampleGame/ArenaPickup.h"
#include "ExampleGame/ArenaPlayerController.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "ExampleGame/ArenaSpawnPad.h"
#include "Engine/GameInstance.h"
#include "HostMigrationSubsystem.h"
#include "TandemoraSubsystem.h"

namespace
{
	/** Option values are outside input: keep them to sensible ranges. */
	constexpr int32 MaxPlayersOption = 64;
	constexpr float MaxMatchLengthOption = 3600.0f;

	/**
	 * The name a member of the lobby this match was started from goes by there. A player who
	 * travelled in from the lobby carries no name option of its own: it is known by its net id,
	 * or, in a game whose engine has no online service for its platform (no net id), by the
	 * product user id of its peer-to-peer address, which the lobby's service vouches for.
	 */
	FString LobbyMemberName(const UGameInstance* GameInstance, const FUniqueNetIdRepl& UniqueId, UNetConnection* Connection)
	{
		const UTandemoraSubsystem* Online = GameInstance != nullptr ? GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
		// Outside a lobby there is nobody to look up, and the empty result makes PostLogin leave
		// the player's name alone.
		if (Online == nullptr || !Online->IsInLobby())
		{
			return FString();
		}
		const FTandemoraUserId Joiner = UniqueId.IsValid() ? UserIdFromNetId(UniqueId.GetType(), UniqueId.ToString()) : FTandemoraUserId();
		TArray<FString> AddressParts;
		if (Connection != nullptr)
		{
			Connection->LowLevelGetRemoteAddress(false).ParseIntoArray(AddressParts, TEXT(":"), true);
		}
		// A peer-to-peer address is "<scheme>:<product user id>:<socket>:<channel>".
		const FString AddressUser = AddressParts.Num() >= 2 ? AddressParts[1] : FString();
		for (const FTandemoraLobbyMember& Member : Online->GetCurrentLobby().Members)
		{
			// A valid net id is the only thing compared when there is one; the address counts only
			// without it. For example, "scheme:abc:socket:0" splits into four parts and "abc" is
			// compared with each member's product user id, ignoring case.
			const bool bById = Joiner.IsValid() && MatchesUser(Joiner, Member.UserId);
			const bool bByAddress = !Joiner.IsValid() && !AddressUser.IsEmpty() && AddressUser.Equals(Member.UserId.ProductUserId, ESearchCase::IgnoreCase);
			if (bById || bByAddress)
			{
				return Member.DisplayName;
			}
		}
		return FString();
	}

	FString TeamName(int32 Team)
	{
		return AArenaPlayerState::GetTeamName(Team);
	}

	FString PlayersText(int32 Count)
	{
		return FString::Printf(Count == 1 ? TEXT("%d player") : TEXT("%d players"), Count);
	}

	FString ClockText(float Seconds)
	{
		// Fractions are cut off and negative times become zero: 125.9 seconds becomes 125 and
		// reads "2:05".
		const int32 Whole = FMath::Max(0, (int32)Seconds);
		return FString::Printf(TEXT("%d:%02d"), Whole / 60, Whole % 60);
	}
}

AArenaGameMode::AArenaGameMode()
{
	GameStateClass = AArenaGameState::StaticClass();
	PlayerStateClass = AArenaPlayerState::StaticClass();
	PlayerControllerClass = AArenaPlayerController::StaticClass();
	DefaultPawnClass = AArenaPawn::StaticClass();
}

AArenaGameState* AArenaGameMode::GetArenaGameState() const
{
	return Cast<AArenaGameState>(GameState);
}

// Leaves out player states that are inactive or being destroyed, so that team counts and turns are
// not spent on players who have left. The result is empty while there is no game state.
TArray<AArenaPlayerState*> AArenaGameMode::GetActivePlayers() const
{
	TArray<AArenaPlayerState*> Players;
	if (GameState != nullptr)
	{
		for (APlayerState* Player : GameState->PlayerArray)
		{
			AArenaPlayerState* ArenaPlayer = Cast<AArenaPlayerState>(Player);
			if (ArenaPlayer != nullptr && !ArenaPlayer->IsInactive() && !ArenaPlayer->IsActorBeingDestroyed())
			{
				Players.Add(ArenaPlayer);
			}
		}
	}
	return Players;
}

// Tells whether a player's connection has delivered anything within the last SilentPlayerSeconds,
// going by the newer of two receive times. A player without a remote connection, such as the
// host's own, has nothing to time out and counts as answering.
bool AArenaGameMode::IsAnswering(const AArenaPlayerState* Player) const
{
	const AController* Owner = Player != nullptr ? Player->GetOwningController() : nullptr;
	const UNetConnection* Connection = Owner != nullptr && !Owner->IsLocalController() ? Owner->GetNetConnection() : nullptr;
	if (Connection == nullptr)
	{
		return true;
	}
	const double LastHeard = FMath::Max(Connection->LastReceiveTime, Connection->LowLevelGetLastReceiveTime());
	return FPlatformTime::Seconds() - LastHeard <= SilentPlayerSeconds;
}

// Crates and point fights use this narrower list, so a player who has gone silent neither receives
// a crate nor adds to a team's strength. ChooseTeamForNewPlayer counts the active players instead,
// so a silent player still fills a place on the team.
TArray<AArenaPlayerState*> AArenaGameMode::GetPlayersInPlay() const
{
	TArray<AArenaPlayerState*> Players = GetActivePlayers();
	Players.RemoveAll([this](const AArenaPlayerState* Player) { return !IsAnswering(Player); });
	return Players;
}

TArray<AArenaControlPoint*> AArenaGameMode::GetControlPoints() const
{
	TArray<AArenaControlPoint*> Points;
	for (AArenaControlPoint* Point : TActorRange<AArenaControlPoint>(GetWorld()))
	{
		Points.Add(Point);
	}
	return Points;
}

TArray<AArenaSpawnPad*> AArenaGameMode::GetSpawnPads() const
{
	TArray<AArenaSpawnPad*> Pads;
	for (AArenaSpawnPad* Pad : TActorRange<AArenaSpawnPad>(GetWorld()))
	{
		Pads.Add(Pad);
	}
	return Pads;
}

TArray<AArenaPickup*> AArenaGameMode::GetCrates() const
{
	TArray<AArenaPickup*> Crates;
	for (AArenaPickup* Crate : TActorRange<AArenaPickup>(GetWorld()))
	{
		Crates.Add(Crate);
	}
	return Crates;
}

void AArenaGameMode::Announce(const FString& Text)
{
	UWorld* World = GetWorld();
	if (World == nullptr)
	{
		return;
	}
	for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
	{
		if (AArenaPlayerController* PC = Cast<AArenaPlayerController>(It->Get()))
		{
			// The host's own player hears it here; the others over their connections.
			if (!PC->IsLocalController())
			{
				PC->ClientHearAnnouncement(Text);
			}
		}
	}
}

void AArenaGameMode::InitGame(const FString& MapName, const FString& Options, FString& ErrorMessage)
{
	Super::InitGame(MapName, Options, ErrorMessage);
	// The current values serve as defaults when an option is absent, and they are clamped as well.
	// MinPlayers=0 becomes 1, and MatchLength=5 becomes 10 seconds.
	MinPlayersToStart = FMath::Clamp(GetIntOption(Options, TEXT("MinPlayers"), MinPlayersToStart), 1, MaxPlayersOption);
	MatchLengthSeconds = FMath::Clamp((float)GetIntOption(Options, TEXT("MatchLength"), (int32)MatchLengthSeconds), 10.0f, MaxMatchLengthOption);
}

// Takes the name from the login options if there is one, trimmed and cut to MaxPlayerNameLength. A
// player without one is put in PlayersToName, and PostLogin then looks for a lobby name. A login
// that the engine refused gets neither.
FString AArenaGameMode::InitNewPlayer(APlayerController* NewPlayerController, const FUniqueNetIdRepl& UniqueId, const FString& Options, const FString& Portal)
{
	const FString Error = Super::InitNewPlayer(NewPlayerController, UniqueId, Options, Portal);
	APlayerState* Player = NewPlayerController != nullptr ? NewPlayerController->GetPlayerState() : nullptr;
	const FString Name = ParseOption(Options, FArenaMaps::PlayerNameOption).TrimStartAndEnd().Left(MaxPlayerNameLength);
	if (Error.IsEmpty() && Player != nullptr && !Name.IsEmpty())
	{
		Player->SetPlayerName(Name);
	}
	else if (Error.IsEmpty() && Player != nullptr)
	{
		PlayersToName.Add(NewPlayerController);
	}
	return Error;
}

// Picks the smaller team, with ties going to team 0: counts of 2 and 1 give team 1, while 2 and 2
// give team 0. The newcomer still has INDEX_NONE as its team here, so the range check keeps it out
// of the counts.
int32 AArenaGameMode::ChooseTeamForNewPlayer() const
{
	int32 Counts[AArenaGameState::NumTeams] = {};
	for (const AArenaPlayerState* Player : GetActivePlayers())
	{
		if (Player->TeamIndex >= 0 && Player->TeamIndex < AArenaGameState::NumTeams)
		{
			++Counts[Player->TeamIndex];
		}
	}
	return Counts[1] < Counts[0] ? 1 : 0;
}

void AArenaGameMode::PostLogin(APlayerController* NewPlayer)
{
	AArenaPlayerState* Player = NewPlayer != nullptr ? NewPlayer->GetPlayerState<AArenaPlayerState>() : nullptr;
	// Only a player without a team is given one, so a team index that is already set survives the
	// login.
	if (Player != nullptr && Player->TeamIndex == INDEX_NONE)
	{
		Player->TeamIndex = ChooseTeamForNewPlayer();
	}
	// Remove both tests for and clears the entry, so the lobby lookup runs only for players who
	// brought no name and happens once per login.
	if (Player != nullptr && PlayersToName.Remove(NewPlayer) > 0)
	{
		// Another player's display name is outside input: bounded like the option.
		const FString Name = LobbyMemberName(GetGameInstance(), Player->GetUniqueId(), NewPlayer->GetNetConnection()).TrimStartAndEnd().Left(MaxPlayerNameLength);
		if (!Name.IsEmpty())
		{
			Player->SetPlayerName(Name);
		}
	}
	Super::PostLogin(NewPlayer);
	if (Player != nullptr)
	{
		UE_LOG(LogArena, Log, TEXT("%s joins the Arena on the %s team (%d of %s needed)"), *Player->GetPlayerName(),
			*TeamName(Player->TeamIndex), NumPlayers, *PlayersText(MinPlayersToStart));
	}
}

// Crates are matched to their holder before the engine's logout, while the player state can still
// be compared. After that call Player only tells whether there is something to log and is no
// longer dereferenced.
void AArenaGameMode::Logout(AController* Exiting)
{
	const AArenaPlayerState* Player = Exiting != nullptr ? Exiting->GetPlayerState<AArenaPlayerState>() : nullptr;
	if (Player != nullptr)
	{
		// A crate goes with the player who carried it.
		for (AArenaPickup* Crate : GetCrates())
		{
			if (Crate->GetHolder() == Player)
			{
				Crate->Destroy();
			}
		}
	}
	// The engine's logout may take the player state with it: keep the name.
	const FString Name = Player != nullptr ? Player->GetPlayerName() : FString();
	Super::Logout(Exiting);
	if (Player != nullptr)
	{
		UE_LOG(LogArena, Log, TEXT("%s is out of the match (%s left)"), *Name, *PlayersText(NumPlayers));
	}
}

// The engine's game mode polls this from its Tick. Both the waiting state and the minimum player
// count are required, so a match already running or over is not started again by this check.
bool AArenaGameMode::ReadyToStartMatch()
{
	return GetMatchState() == MatchState::WaitingToStart && NumPlayers >= MinPlayersToStart;
}

bool AArenaGameMode::ReadyToEndMatch()
{
	return MatchElapsedSeconds >= MatchLengthSeconds;
}

void AArenaGameMode::HandleMatchHasStarted()
{
	Super::HandleMatchHasStarted();
	if (IsCarryingOnMigratedMatch())
	{
		// The clock and the timers came with the match from the lost host: it goes on from there.
		if (AArenaGameState* ArenaState = GetArenaGameState())
		{
			ArenaState->MatchSecondsRemaining = FMath::Max(0.0f, MatchLengthSeconds - MatchElapsedSeconds);
		}
		UE_LOG(LogArena, Log, TEXT("The match carries on: %s, %s on the clock"), *PlayersText(NumPlayers), *ClockText(FMath::Max(0.0f, MatchLengthSeconds - MatchElapsedSeconds)));
		return;
	}
	// A fresh match starts every countdown at its full interval, so the first crate, score and
	// fight each come one interval after the start.
	MatchElapsedSeconds = 0.0f;
	SecondsUntilNextCrate = CrateIntervalSeconds;
	SecondsUntilNextScore = ScoreIntervalSeconds;
	SecondsUntilNextCapture = CaptureIntervalSeconds;
	if (AArenaGameState* ArenaState = GetArenaGameState())
	{
		ArenaState->MatchSecondsRemaining = MatchLengthSeconds;
	}
	const FString Text = FString::Printf(TEXT("The match begins: %s, %s on the clock"), *PlayersText(NumPlayers), *ClockText(MatchLengthSeconds));
	UE_LOG(LogArena, Log, TEXT("%s"), *Text);
	Announce(Text);
}

bool AArenaGameMode::IsCarryingOnMigratedMatch() const
{
	const UGameInstance* GameInstance = GetGameInstance();
	const UHostMigrationSubsystem* Migration = GameInstance ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
	// A take-over restores the world, then starts the match again while the players return.
	return Migration != nullptr && (Migration->GetState() == EHostMigrationState::GracePeriod || Migration->GetState() == EHostMigrationState::BecomingHost);
}

void AArenaGameMode::HandleMatchHasEnded()
{
	Super::HandleMatchHasEnded();
	const AArenaGameState* ArenaState = GetArenaGameState();
	if (ArenaState == nullptr)
	{
		return;
	}
	// INDEX_NONE means equal scores, so team 0's score stands for both in the draw text. With two
	// teams numbered 0 and 1, 1 - Winner is the loser.
	const int32 Winner = ArenaState->GetLeadingTeam();
	FString Text = Winner == INDEX_NONE
		? FString::Printf(TEXT("The match is over: a draw at %d all"), ArenaState->GetTeamScore(0))
		: FString::Printf(TEXT("The match is over: %s team wins %d to %d"), *TeamName(Winner), ArenaState->GetTeamScore(Winner), ArenaState->GetTeamScore(1 - Winner));
	// There may be no top player when nobody is left on the board, and the text then ends after
	// the team result.
	if (const AArenaPlayerState* Top = ArenaState->GetTopPlayer())
	{
		Text += FString::Printf(TEXT("; %s tops the board with %d points"), *Top->GetPlayerName(), Top->ArenaScore);
	}
	UE_LOG(LogArena, Log, TEXT("%s"), *Text);
	Announce(Text);
}

void AArenaGameMode::Tick(float DeltaSeconds)
{
	// The clock moves before the engine's tick, so ReadyToEndMatch sees this frame's time and the
	// match can end in the same frame that its length is reached.
	if (IsMatchInProgress())
	{
		TickMatch(DeltaSeconds);
	}
	// The engine's game mode starts and ends the match when the checks above say so.
	Super::Tick(DeltaSeconds);
}

// Advances the clock and the three countdowns by one frame. Adding the interval to an expired
// countdown, rather than resetting it, carries the overshoot forward: at -0.02 with an interval of
// 5 the next wait is 4.98, so the rhythm does not drift. Each countdown fires at most once per
// call, even after a long frame.
void AArenaGameMode::TickMatch(float DeltaSeconds)
{
	MatchElapsedSeconds += DeltaSeconds;
	if (AArenaGameState* ArenaState = GetArenaGameState())
	{
		ArenaState->MatchSecondsRemaining = FMath::Max(0.0f, MatchLengthSeconds - MatchElapsedSeconds);
	}

	SecondsUntilNextCrate -= DeltaSeconds;
	if (SecondsUntilNextCrate <= 0.0f)
	{
		SecondsUntilNextCrate += CrateIntervalSeconds;
		SpawnCrate();
	}
	// Runs every tick rather than with the spawn countdown, because each crate becomes claimable
	// at its own time on the pad.
	ClaimWaitingCrates();

	SecondsUntilNextScore -= DeltaSeconds;
	if (SecondsUntilNextScore <= 0.0f)
	{
		SecondsUntilNextScore += ScoreIntervalSeconds;
		ScoreHeldPoints();
	}

	SecondsUntilNextCapture -= DeltaSeconds;
	if (SecondsUntilNextCapture <= 0.0f)
	{
		SecondsUntilNextCapture += CaptureIntervalSeconds;
		FightForNextPoint();
	}
}

// Places a crate on the next enabled pad and links it to the closest control point's zone. Returns
// null, with no turn used up, when no pad is enabled or there is no world.
AArenaPickup* AArenaGameMode::SpawnCrate()
{
	TArray<AArenaSpawnPad*> Pads = GetSpawnPads();
	Pads.RemoveAll([](const AArenaSpawnPad* Pad) { return !Pad->bEnabled; });
	UWorld* World = GetWorld();
	if (Pads.Num() == 0 || World == nullptr)
	{
		return nullptr;
	}
	// The counter modulo the number of enabled pads deals them out in turn: with two pads, counts
	// 0, 1, 2 give pads 0, 1, 0. The empty list was ruled out above, so the division is by at
	// least one.
	AArenaSpawnPad* Pad = Pads[CratesSpawned % Pads.Num()];
	++CratesSpawned;
	++Pad->CratesSpawned;

	// Spawning is deferred so that SpawnPad and NearestZone are set before FinishSpawning lets the
	// crate begin play.
	AArenaPickup* Crate = World->SpawnActorDeferred<AArenaPickup>(AArenaPickup::StaticClass(), Pad->GetActorTransform());
	if (Crate == nullptr)
	{
		return nullptr;
	}
	Crate->SpawnPad = Pad;
	float NearestDistance = 0.0f;
	for (AArenaControlPoint* Point : GetControlPoints())
	{
		const float Distance = (float)FVector::Dist(Point->GetActorLocation(), Pad->GetActorLocation());
		// The null test accepts the first point whatever its distance, since NearestDistance
		// starts at 0. For a pad at (1500, 500), a point at (0, 2000) is about 2121 away and one
		// at (0, -2000) about 2915, so the first is kept.
		if (Crate->NearestZone == nullptr || Distance < NearestDistance)
		{
			Crate->NearestZone = Point->CaptureZone;
			NearestDistance = Distance;
		}
	}
	Crate->FinishSpawning(Pad->GetActorTransform());
	UE_LOG(LogArena, Log, TEXT("A health crate appears on the %s"), *Pad->DisplayName);
	return Crate;
}

// Gives each unclaimed crate that has waited CrateClaimSeconds to the next player in play. With
// nobody in play the crates simply keep waiting, which also keeps the modulo below from dividing
// by zero.
void AArenaGameMode::ClaimWaitingCrates()
{
	const TArray<AArenaPlayerState*> Players = GetPlayersInPlay();
	if (Players.Num() == 0)
	{
		return;
	}
	for (AArenaPickup* Crate : GetCrates())
	{
		if (Crate->IsClaimed() || Crate->SecondsOnPad < CrateClaimSeconds)
		{
			continue;
		}
		// CratesClaimed advances with each crate, so two crates due in the same pass go to
		// different players if at least two are in play.
		AArenaPlayerState* Player = Players[CratesClaimed % Players.Num()];
		++CratesClaimed;
		const FString PadName = Crate->SpawnPad != nullptr ? Crate->SpawnPad->DisplayName : FString(TEXT("field"));
		const FString Name = Player->GetPlayerName();
		Crate->Claim(Player);
		if (AArenaGameState* ArenaState = GetArenaGameState())
		{
			// Claim has already credited the player with the crate's value; this adds the same
			// amount to the team.
			ArenaState->AddTeamScore(Player->TeamIndex, Crate->Value);
		}
		UE_LOG(LogArena, Log, TEXT("%s grabs the health crate on the %s (+%d, %d points)"), *Name, *PadName, Crate->Value,
			Player->ArenaScore);
	}
}

void AArenaGameMode::ScoreHeldPoints()
{
	if (AArenaGameState* ArenaState = GetArenaGameState())
	{
		for (const AArenaControlPoint* Point : GetControlPoints())
		{
			// A free point needs no test here, because AddTeamScore ignores INDEX_NONE.
			ArenaState->AddTeamScore(Point->OwningTeam, Point->PointsPerInterval);
		}
	}
	// Claimed crates heal their holders a little each interval until they are used up.
	for (AArenaPickup* Crate : GetCrates())
	{
		if (!Crate->IsClaimed())
		{
			continue;
		}
		const AArenaPlayerState* Holder = Crate->GetHolder();
		if (AArenaPawn* Pawn = Holder != nullptr ? Holder->GetPawn<AArenaPawn>() : nullptr)
		{
			Pawn->Heal(10);
		}
		// A charge is spent each interval even when the holder is missing or has no pawn, so a
		// claimed crate cannot linger. GetCrates returned its own array, so destroying a crate
		// does not disturb this loop.
		if (Crate->UseCharge())
		{
			Crate->Destroy();
		}
	}
}

// Settles the next control point in turn by comparing team sizes. The turn moves on whatever the
// outcome, so a well-defended point does not hold up the others.
void AArenaGameMode::FightForNextPoint()
{
	const TArray<AArenaControlPoint*> Points = GetControlPoints();
	const AArenaGameState* ArenaState = GetArenaGameState();
	if (Points.Num() == 0 || ArenaState == nullptr)
	{
		return;
	}
	AArenaControlPoint* Point = Points[NextPointIndex % Points.Num()];
	++NextPointIndex;

	int32 TeamSize[AArenaGameState::NumTeams] = {};
	for (const AArenaPlayerState* Player : GetPlayersInPlay())
	{
		if (Player->TeamIndex >= 0 && Player->TeamIndex < AArenaGameState::NumTeams)
		{
			++TeamSize[Player->TeamIndex];
		}
	}

	// The team that does not hold the point attacks it; a free point goes to the team behind.
	int32 Attacker = 0;
	if (Point->OwningTeam == 0 || Point->OwningTeam == 1)
	{
		Attacker = 1 - Point->OwningTeam;
	}
	else if (ArenaState->GetTeamScore(0) != ArenaState->GetTeamScore(1))
	{
		Attacker = ArenaState->GetTeamScore(0) < ArenaState->GetTeamScore(1) ? 0 : 1;
	}
	else
	{
		Attacker = TeamSize[1] > TeamSize[0] ? 1 : 0;
	}
	if (TeamSize[Attacker] == 0 && Point->OwningTeam == INDEX_NONE)
	{
		// Nobody of that team is left to go for a free point: the other team takes it.
		Attacker = 1 - Attacker;
	}
	// A held point stays with its owner when the attackers have nobody in play, and a free point
	// stays free when both teams are empty.
	if (TeamSize[Attacker] == 0)
	{
		return;
	}
	// Holding takes strictly more players than the attackers have: 3 against 2 keeps the point,
	// but 2 against 2 loses it. A free point has no defenders, and testing for INDEX_NONE first
	// keeps it from being used as an array index.
	const bool bDefended = Point->OwningTeam != INDEX_NONE && TeamSize[Point->OwningTeam] > TeamSize[Attacker];
	if (bDefended)
	{
		UE_LOG(LogArena, Log, TEXT("%s team holds the %s point against %s (%d against %d)"), *TeamName(Point->OwningTeam), *Point->DisplayName,
			*TeamName(Attacker), TeamSize[Point->OwningTeam], TeamSize[Attacker]);
		return;
	}
	Point->Capture(Attacker, MatchElapsedSeconds);
	if (AArenaGameState* MutableState = GetArenaGameState())
	{
		++MutableState->Captures;
	}
	UE_LOG(LogArena, Log, TEXT("%s team takes the %s point"), *TeamName(Attacker), *Point->DisplayName);
}
