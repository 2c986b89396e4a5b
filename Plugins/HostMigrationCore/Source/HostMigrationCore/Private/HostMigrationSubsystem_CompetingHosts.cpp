// Competing hosts: a host that sees another host of its match in the lobby counts the players each
// serves by what the players say of themselves, and the weaker one moves its players to the other.
// Also where this player says it plays, and a lobby entered while hosting.
#include "HostMigrationSubsystem.h"

#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationLog.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTravelText.h"

void UHostMigrationSubsystem::CheckForCompetingHosts(UWorld* World)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::CheckForCompetingHosts"));
	TArray<FHostMigrationAnnouncement> Hosts;
	if (Adapter == nullptr || !Adapter->GetAnnouncedHosts(Hosts))
	{
		return;
	}
	if (!YieldedFromKeys.IsEmpty())
	{
		YieldedFromKeys.RemoveAll([&Hosts](const FString& Key)
			{ return !Hosts.ContainsByPredicate([&Key](const FHostMigrationAnnouncement& Host) { return Host.HostKey.Equals(Key, ESearchCase::IgnoreCase); }); });
	}
	FHostMigrationAnnouncement Ours;
	Ours.HostKey = GetLocalPlayerId().ToString();
	Ours.Epoch = MigrationInfo.Epoch;
	Ours.NumPlayers = CountRemotePlayers(World);
	const FUniqueNetIdRepl& Lost = MatchState->LostHostId;
	// A player this host serves is no rival, whatever it announces.
	TArray<FUniqueNetIdRepl> Served;
	if (World != nullptr)
	{
		for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
		{
			const APlayerController* Controller = It->Get();
			if (Controller != nullptr && !Controller->IsLocalController() && Controller->PlayerState != nullptr && Controller->PlayerState->GetUniqueId().IsValid())
			{
				Served.Add(Controller->PlayerState->GetUniqueId());
			}
		}
	}
	// Where the lobby's members say they play, each of itself. An adapter that keeps no such
	// values leaves a rival's claim, capped by the players it could have.
	TArray<FHostMigrationPlacement> Placements;
	const bool bPlacements = Adapter->GetMemberPlacements(Placements);
	if (bPlacements)
	{
		Ours.NumPlayers += CountAwaitedPlayersHere(Placements, Served);
	}
	// A rival this host yielded to in vain is left alone while it announces, so that our players are
	// not led to it again. A host with nobody leads no one: it tries the rival again a while later,
	// so that two hosts split apart for longer than a yield takes still end in one match.
	constexpr double LonelyYieldRetrySeconds = 15.0;
	const bool bRetryUnreachable = Ours.NumPlayers == 0 && LastYieldFailureTime >= 0.0 && FPlatformTime::Seconds() - LastYieldFailureTime >= LonelyYieldRetrySeconds;
	TOptional<FHostMigrationAnnouncement> Best;
	for (const FHostMigrationAnnouncement& Claimed : Hosts)
	{
		if (Lost.IsValid() && Claimed.HostKey.Equals(Lost.ToString(), ESearchCase::IgnoreCase) && Claimed.Epoch < Ours.Epoch)
		{
			continue;
		}
		const bool bYieldedInVain = YieldedFromKeys.ContainsByPredicate([&Claimed](const FString& Key) { return Key.Equals(Claimed.HostKey, ESearchCase::IgnoreCase); });
		if ((bYieldedInVain && !bRetryUnreachable) || Claimed.HostKey.Equals(Ours.HostKey, ESearchCase::IgnoreCase))
		{
			continue;
		}
		// Only a player of this match competes: a candidate, one of our successors, or the host we lost.
		// A candidate is known by its key alone: once this machine hosts, its successor list holds
		// only its own players, not a rival that took the others.
		const FUniqueNetIdRepl HostId = FindPlayerIdByKey(Claimed.HostKey);
		const bool bListed = CandidateOrder.ContainsByPredicate([&Claimed](const FString& Key) { return Key.Equals(Claimed.HostKey, ESearchCase::IgnoreCase); })
			|| (HostId.IsValid()
				&& (CandidateOrder.ContainsByPredicate([&HostId](const FString& Key) { return Key.Equals(HostId.ToString(), ESearchCase::IgnoreCase); })
					|| MigrationInfo.Successors.ContainsByPredicate([&HostId](const FHostMigrationCandidate& Candidate) { return Candidate.NetId == HostId; })
					|| (Lost.IsValid() && HostId == Lost)));
		if (!bListed || !HostMigration::IsValidTravelAddress(Claimed.Address))
		{
			continue;
		}
		if (Served.ContainsByPredicate([&Claimed](const FUniqueNetIdRepl& Player) { return KeyNamesPlayer(Claimed.HostKey, Player); }) || !IsReachableEpoch(Claimed.HostKey, Claimed.Epoch))
		{
			continue;
		}
		// A rival counts only the players of this match that say they play on it. One with nobody
		// is no rival, unless this host has nobody either at the same epoch, or it is the one this
		// host yielded to in vain (the failed yield alone moved our epoch on): then the two are one
		// match in two, and the successor list settles which goes.
		FHostMigrationAnnouncement Host = Claimed;
		const int32 CouldServe = CountPlayersARivalCouldServe(Claimed.HostKey, Served);
		Host.NumPlayers = bPlacements ? FMath::Min(CountPlayersPlacedOn(Claimed.HostKey, Claimed.Epoch, Placements, Served), CouldServe)
			: FMath::Clamp(Claimed.NumPlayers, 0, CouldServe);
		if ((Host.NumPlayers == 0 && Claimed.Epoch != Ours.Epoch && !bYieldedInVain) || !IsBetterHost(Host, Ours))
		{
			continue;
		}
		if (!Best.IsSet() || IsBetterHost(Host, *Best))
		{
			Best = Host;
		}
	}
	if (!Best.IsSet())
	{
		LastCompetingHostKey.Empty();
		return;
	}
	if (!Best->HostKey.Equals(LastCompetingHostKey, ESearchCase::IgnoreCase))
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Competing host %s at %s (epoch %d, %d players) vs us (epoch %d, %d players)"), *EscapeForLog(Best->HostKey), *EscapeForLog(Best->Address), Best->Epoch,
			Best->NumPlayers, Ours.Epoch, Ours.NumPlayers);
		LastCompetingHostKey = Best->HostKey;
		return;
	}
	const FHostMigrationAnnouncement Competitor = *Best;
	YieldTo(Competitor);
}

int32 UHostMigrationSubsystem::CountPlayersARivalCouldServe(const FString& RivalKey, const TArray<FUniqueNetIdRepl>& Served) const
{
	// The players of this match as the election's list and our own successor list know them, less
	// those we serve, the rival itself, the lost host, this machine and any that left the lobby.
	TArray<FString> Players = CandidateOrder;
	for (const FHostMigrationCandidate& Candidate : MigrationInfo.Successors)
	{
		Players.Add(Candidate.NetId.ToString());
	}
	const FUniqueNetIdRepl LocalId = GetLocalPlayerId();
	TArray<FString> Counted;
	for (const FString& Player : Players)
	{
		const auto Names = [&Player](const FUniqueNetIdRepl& Id) { return KeyNamesPlayer(Player, Id); };
		if (Player.IsEmpty() || Names(LocalId) || Names(MatchState->LostHostId) || Served.ContainsByPredicate(Names)
			|| HostMigrationMemberKeys::IdTail(Player).Equals(HostMigrationMemberKeys::IdTail(RivalKey), ESearchCase::IgnoreCase)
			|| Counted.ContainsByPredicate([&Player](const FString& Each) { return Each.Equals(Player, ESearchCase::IgnoreCase); }))
		{
			continue;
		}
		const FUniqueNetIdRepl PlayerId = FindPlayerIdByKey(Player);
		if (Adapter != nullptr && PlayerId.IsValid() && Adapter->GetMemberPresence(PlayerId) == EHostMigrationPresence::Gone)
		{
			continue;
		}
		Counted.Add(Player);
	}
	return Counted.Num();
}

int32 UHostMigrationSubsystem::CountPlayersPlacedOn(const FString& HostKey, int32 Epoch, const TArray<FHostMigrationPlacement>& Placements, const TArray<FUniqueNetIdRepl>& Served) const
{
	namespace Keys = HostMigrationMemberKeys;
	const FUniqueNetIdRepl LocalId = GetLocalPlayerId();
	const FString LocalKey = LocalId.IsValid() ? LocalId.ToString() : FString();
	int32 Count = 0;
	for (const FHostMigrationPlacement& Placement : Placements)
	{
		if (Placement.Epoch != Epoch || !Keys::SameHostKey(Placement.HostKey, HostKey) || Keys::NamesMember(HostKey, Placement) || Keys::NamesMember(LocalKey, Placement)
			|| Served.ContainsByPredicate([&Placement](const FUniqueNetIdRepl& Player) { return Player.IsValid() && Keys::NamesMember(Player.ToString(), Placement); }))
		{
			continue;
		}
		++Count;
	}
	return Count;
}

int32 UHostMigrationSubsystem::CountAwaitedPlayersHere(const TArray<FHostMigrationPlacement>& Placements, const TArray<FUniqueNetIdRepl>& Served) const
{
	namespace Keys = HostMigrationMemberKeys;
	const FUniqueNetIdRepl LocalId = GetLocalPlayerId();
	const FString LocalKey = LocalId.IsValid() ? LocalId.ToString() : FString();
	int32 Count = 0;
	for (const FUniqueNetIdRepl& Awaited : MatchState->AwaitedPlayers)
	{
		// One that left the lobby is not coming.
		if (!Awaited.IsValid() || Awaited == LocalId || Served.Contains(Awaited) || (Adapter != nullptr && Adapter->GetMemberPresence(Awaited) == EHostMigrationPresence::Gone))
		{
			continue;
		}
		const FString AwaitedKey = Awaited.ToString();
		const bool bElsewhere = Placements.ContainsByPredicate([&](const FHostMigrationPlacement& Placement)
			{ return Keys::NamesMember(AwaitedKey, Placement) && !Keys::SameHostKey(Placement.HostKey, LocalKey); });
		Count += bElsewhere ? 0 : 1;
	}
	return Count;
}

void UHostMigrationSubsystem::PublishPlacement()
{
	if (Adapter == nullptr)
	{
		return;
	}
	const FUniqueNetIdRepl LocalId = GetLocalPlayerId();
	FString Wanted;
	FString HostKey;
	int32 Epoch = 0;
	if (bHosting && LocalId.IsValid())
	{
		HostKey = LocalId.ToString();
		Epoch = MigrationInfo.Epoch;
	}
	else if (IsPlayingOnKnownHost())
	{
		HostKey = KnownHostId.ToString();
		Epoch = KnownHostEpoch;
	}
	if (!HostKey.IsEmpty())
	{
		Wanted = FString::Printf(TEXT("%d %s"), Epoch, *HostKey);
	}
	// What the lobby holds of this player now: a lost write, or a lobby joined again, is written again.
	TArray<FHostMigrationPlacement> Placements;
	if (!Adapter->GetMemberPlacements(Placements))
	{
		return;
	}
	const FString LocalKey = LocalId.IsValid() ? LocalId.ToString() : FString();
	const FHostMigrationPlacement* Held = LocalKey.IsEmpty() ? nullptr
		: Placements.FindByPredicate([&LocalKey](const FHostMigrationPlacement& Placement) { return HostMigrationMemberKeys::NamesMember(LocalKey, Placement); });
	const FString HeldText = Held != nullptr ? FString::Printf(TEXT("%d %s"), Held->Epoch, *Held->HostKey) : FString();
	if (HeldText.Equals(Wanted, ESearchCase::IgnoreCase))
	{
		PublishedPlacement = Wanted;
		return;
	}
	const double Now = FPlatformTime::Seconds();
	constexpr double RewriteSeconds = 10.0;
	if (Wanted == PublishedPlacement && PlacementPublishTime >= 0.0 && Now - PlacementPublishTime < RewriteSeconds)
	{
		return;
	}
	PublishedPlacement = Wanted;
	PlacementPublishTime = Now;
	Adapter->PublishPlayingOn(HostKey, Epoch);
}

void UHostMigrationSubsystem::YieldTo(const FHostMigrationAnnouncement& Competitor)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::YieldTo"));
	UE_LOG(LogHostMigration, Warning, TEXT("Split brain: yielding to %s at %s (epoch %d); moving our players there"), *EscapeForLog(Competitor.HostKey), *EscapeForLog(Competitor.Address), Competitor.Epoch);
	if (UWorld* World = GetGameWorld())
	{
		FHostMigrationSnapshot Current;
		BuildSnapshot(World, Current);
		MatchState->ReceivedSnapshot = MoveTemp(Current);
		MatchState->InactiveListTime = FPlatformTime::Seconds();
		for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
		{
			APlayerController* Controller = It->Get();
			if (UHostMigrationClientComponent* Component = Controller ? Controller->FindComponentByClass<UHostMigrationClientComponent>() : nullptr)
			{
				Component->ClientMoveToHost(Competitor.Address, Competitor.Epoch);
			}
		}
	}
	YieldedFromEpoch = MigrationInfo.Epoch;
	bYielded = true;
	YieldedToKey = Competitor.HostKey;
	StopHosting();
	StopWaitingForGameReady();
	MatchState->RestoreSnapshot.Reset();
	MatchState->AwaitedPlayers.Empty();
	LastCompetingHostKey.Empty();
	NewEpoch = Competitor.Epoch;
	ConnectAddress = Competitor.Address;
	ConnectAttempts = 0;
	bDirectConnect = false;
	SetState(EHostMigrationState::Reconnecting);
	ReleaseMigrationPause();
	FTSTicker::RemoveTicker(ConnectRetryHandle);
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	// The players get their order before this machine leaves.
	ConnectRetryHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationYield"), 1.5f, [WeakThis](float)
		{
			if (UHostMigrationSubsystem* Self = WeakThis.Get())
			{
				Self->ConnectRetryHandle.Reset();
				if (Self->State == EHostMigrationState::Reconnecting)
				{
					Self->StartConnectionAttempt();
				}
			}
			return false;
		});
}

void UHostMigrationSubsystem::NotifyLobbyChanged()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::NotifyLobbyChanged"));
	if (Adapter == nullptr || (State != EHostMigrationState::Running && State != EHostMigrationState::Failed) || bGracefulMigration)
	{
		return;
	}
	UWorld* World = GetGameWorld();
	if (World != nullptr && World->GetNetMode() == NM_ListenServer && CountRemotePlayers(World) > 0)
	{
		UE_LOG(LogHostMigration, Log, TEXT("Entered another lobby while hosting; handing this match over"));
		BeginGracefulMigration();
	}
	StopHosting();
}
