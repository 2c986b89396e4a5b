// The snapshot stream: on the host, the send pass of every tick, the per-frame pump, the login and
// logout hooks and the players kept while away; on a client, the migration info and the chunks it
// puts back together into its copy of the match.
#include "HostMigrationSubsystem.h"

#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationArchive.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationConsoleVariables.h"
#include "HostMigrationLog.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationSettings.h"
#include "HostMigrationStreamLimits.h"
#include "HostMigrationSubsystemState.h"
#include "MigrationIdComponent.h"
#include "Templates/TypeHash.h"

namespace
{
	const UHostMigrationSettings* Settings() { return GetDefault<UHostMigrationSettings>(); }

	// Both callers first look for an existing component on the controller. The fixed name depends
	// on that, because a second NewObject with the same outer and name would collide with the
	// first. A component created at run time also has to be registered by hand.
	UHostMigrationClientComponent* AddClientComponent(APlayerController* Controller)
	{
		UHostMigrationClientComponent* Component = NewObject<UHostMigrationClientComponent>(Controller, TEXT("HostMigrationClient"));
		Component->RegisterComponent();
		return Component;
	}

	/** A payload of this pass, shared by every client that gets it. */
	struct FPassPayload
	{
		// Shared and const, so one compressed buffer serves all receivers of the pass without a
		// copy for each client.
		TSharedPtr<const TArray<uint8>> Bytes;
		int32 UncompressedSize = 0;
		int32 ChunkSize = 0;
		// Stays false until compression has worked. A delta must also fit the chunk limits, while
		// a full snapshot has its limits checked later, when a client needs it.
		bool bUsable = false;
	};
}

// ---------------------------------------------------------------------------------------------
// Host: sending
// ---------------------------------------------------------------------------------------------

int32 UHostMigrationSubsystem::HashInfo(const FHostMigrationInfo& Info) const
{
	// The text hash ignores letter case.
	auto TextHash = [](const FString& Text) { return GetTypeHash(Text); };
	// HashCombine depends on order, so two successors changing places gives a new hash just as a
	// new address does. SendToClients compares the result with the hash last sent to a client, to
	// decide whether the info has to go out again.
	uint32 Hash = GetTypeHash(Info.Epoch);
	Hash = HashCombine(Hash, TextHash(Info.MapPath));
	Hash = HashCombine(Hash, TextHash(Info.HostId.ToString()));
	Hash = HashCombine(Hash, TextHash(Info.HostAddress));
	for (const FHostMigrationCandidate& Candidate : Info.Successors)
	{
		Hash = HashCombine(Hash, TextHash(Candidate.NetId.ToString()));
		Hash = HashCombine(Hash, TextHash(Candidate.IpAddress));
	}
	return (int32)Hash;
}

// One send pass: it lists the clients, captures the match, raises the sequence if something
// changed, then queues for each free client either the delta from the previous sequence or the
// full snapshot. Both payloads are compressed at most once per pass, however many clients take
// them. Queued payloads leave through PumpOutgoingSnapshots.
void UHostMigrationSubsystem::SendToClients(UWorld* World, bool bForceInfo)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::SendToClients"));
	if (World == nullptr)
	{
		return;
	}
	const UHostMigrationSettings* Config = Settings();
	const FHostMigrationStreamLimits Limits(Config->MaxSnapshotBytes);
	BuildInfo(World);

	// Which clients this pass may give a payload, and whether any of them needs a full snapshot:
	// then the capture is hashed and compressed in one walk.
	struct FClient
	{
		APlayerController* Controller = nullptr;
		UHostMigrationClientComponent* Component = nullptr;
	};
	TArray<FClient> Clients;
	bool bAnyNeedsFull = false;
	for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
	{
		APlayerController* Controller = It->Get();
		if (Controller == nullptr || Controller->IsLocalController())
		{
			continue;
		}
		UHostMigrationClientComponent* Component = Controller->FindComponentByClass<UHostMigrationClientComponent>();
		if (Component == nullptr)
		{
			// A client whose component is added here is left out of this pass; the next pass finds
			// the component and treats the client as one that was sent nothing.
			AddClientComponent(Controller);
			continue;
		}
		// Clients still loading the map are listed too, because the migration info goes to them
		// before the loading check in the second loop.
		Clients.Add({ Controller, Component });
		// A resync drops the payload in flight, and its fresh full snapshot must not share its sequence.
		MatchState->bRenumberNextPass |= Component->bFullSnapshotRequested && Component->HasOutgoingPayload() && Controller->HasClientLoadedCurrentWorld();
		// A busy client is skipped by the send loop, so it is no reason to build a full snapshot
		// now. The exception is a busy client that asked for a resync: its payload is dropped in
		// that loop, and the full snapshot is then compressed there.
		const bool bBusy = Component->HasOutgoingPayload() || Component->HasPendingGracefulNotice();
		// A delta leads from the current sequence to the next one and fits no other state. With
		// CurrentSequence 7, a client at 7 can take the delta to 8, but a client at 5 needs a full
		// snapshot.
		if (Controller->HasClientLoadedCurrentWorld() && !bBusy
			&& (Component->bFullSnapshotRequested || Component->SentSequence == -1 || Component->SentSequence != CurrentSequence))
		{
			bAnyNeedsFull = true;
		}
	}

	FHostMigrationSnapshot& Snapshot = MatchState->SendSnapshot;
	BuildSnapshot(World, Snapshot);
	FHostMigrationStateHashes& Hashes = MatchState->SendHashes;
	FPassPayload Full;
	bool bFullTried = false;
	if (bAnyNeedsFull)
	{
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		// Set before the attempt, so a failure here is not tried again in the send loop, which
		// then finds Full unusable.
		bFullTried = true;
		if (HostMigration::CompressAndHashSnapshot(Snapshot, Compressed, UncompressedSize, Hashes))
		{
			Full.UncompressedSize = UncompressedSize;
			Full.Bytes = MakeShared<const TArray<uint8>>(MoveTemp(Compressed));
			Full.bUsable = true;
		}
		else
		{
			// The change check below needs the hashes whether or not the compression worked.
			HostMigration::HashSnapshot(Snapshot, Hashes);
		}
	}
	else
	{
		HostMigration::HashSnapshot(Snapshot, Hashes);
	}
	SnapshotStats.TotalRecords = Snapshot.Actors.Num() + Snapshot.Players.Num();

	// Read before the sequence moves on: it names the state that this pass's delta starts from.
	const int32 Previous = CurrentSequence;
	FPassPayload Delta;
	FHostMigrationStateHashes& Base = MatchState->SendBaseHashes;
	// The first pass after a reset has no base to compare with, so no delta is built and clients
	// get the full snapshot. ResetSendState leaves NextSequence alone, so a new run does not reuse
	// the numbers of the last one.
	if (CurrentSequence == -1)
	{
		CurrentSequence = NextSequence++;
		// The new hashes become the base of the next pass. The old ones land in SendHashes, where
		// the next pass writes over them.
		Swap(Base, Hashes);
	}
	// Changed when any record's hash changed: the combined state hash folds every record into 32
	// bits, so two states may still, rarely, share it.
	else if (Hashes != Base || MatchState->bRenumberNextPass)
	{
		// The delta has to be built before the swap below, while Base still describes the previous
		// sequence. In a pass that only renumbers, the delta can hold no changes, yet it still
		// moves the other clients on to the new sequence.
		if (Config->bUseDeltaSnapshots)
		{
			FHostMigrationDelta& Changes = MatchState->SendDelta;
			HostMigration::BuildDelta(Snapshot, Hashes, Base, Changes);
			TArray<uint8> Compressed;
			int32 UncompressedSize = 0;
			if (HostMigration::CompressDelta(Changes, Compressed, UncompressedSize) && (int64)Compressed.Num() <= Limits.MaxCompressed)
			{
				SnapshotStats.LastChangedRecords = Changes.ChangedActors.Num() + Changes.RemovedActorIds.Num() + Changes.ChangedPlayers.Num() + Changes.RemovedPlayers.Num();
				SnapshotStats.LastDeltaBytes = Compressed.Num();
				// A delta the client could not take in is not sent: those clients get the full snapshot.
				Delta.bUsable = Limits.PlanChunkSize(Compressed.Num(), UncompressedSize, Config->ChunkSize, Delta.ChunkSize);
				Delta.UncompressedSize = UncompressedSize;
				Delta.Bytes = MakeShared<const TArray<uint8>>(MoveTemp(Compressed));
			}
		}
		// Reached just when something changed or a renumbering was asked for. Otherwise the
		// sequence stays as it is, and the clients already at it are skipped below.
		CurrentSequence = NextSequence < MAX_int32 ? NextSequence++ : NextSequence;
		Swap(Base, Hashes);
	}
	// The request counts for one pass; the first loop of the next pass raises it again if a client
	// needs it.
	MatchState->bRenumberNextPass = false;

	const int32 InfoHash = HashInfo(MigrationInfo);
	// Once the full snapshot has failed or proved too large, the remaining clients that need it
	// are passed over without repeating the work or the warning.
	bool bFullRefused = false;
	for (const FClient& Client : Clients)
	{
		UHostMigrationClientComponent* Component = Client.Component;
		// Sent ahead of the loading check, so a client still travelling to the map already knows
		// the epoch and the successors.
		if (bForceInfo || InfoHash != Component->SentInfoHash)
		{
			Component->ClientReceiveMigrationInfo(MigrationInfo);
			Component->SentInfoHash = InfoHash;
		}
		if (!Client.Controller->HasClientLoadedCurrentWorld())
		{
			continue;
		}
		// The payload in flight must be cleared before the check below. Otherwise the request
		// would be used up while the client is skipped as busy, and its resync would be lost.
		// SentSequence -1 then rules out a delta.
		if (Component->bFullSnapshotRequested)
		{
			Component->bFullSnapshotRequested = false;
			Component->SentSequence = -1;
			Component->ClearOutgoing();
		}
		// A client skipped while busy keeps its old SentSequence and usually falls out of step. If
		// it was sent 5 and the match moved to 7 meanwhile, the next change makes 8 with a delta
		// from 7, so this client gets a full snapshot.
		if (Component->SentSequence == CurrentSequence || Component->HasOutgoingPayload() || Component->HasPendingGracefulNotice())
		{
			continue;
		}
		const FPassPayload* Payload = nullptr;
		int32 BaseSequence = -1;
		// Previous can be -1 in the first pass, the same value as a client without a snapshot has,
		// but no delta is built in that pass, so the two are not mistaken for a match.
		if (Delta.bUsable && Component->SentSequence == Previous)
		{
			Payload = &Delta;
			BaseSequence = Previous;
			++SnapshotStats.DeltasSent;
		}
		else
		{
			if (bFullRefused)
			{
				continue;
			}
			// The first loop did not foresee this need, for instance because the client was busy
			// until its resync cleared it, or because the delta turned out to be unusable. The
			// hashes are already done, so compression alone is enough.
			if (!bFullTried)
			{
				bFullTried = true;
				TArray<uint8> Compressed;
				int32 UncompressedSize = 0;
				if (HostMigration::CompressSnapshot(Snapshot, Compressed, UncompressedSize))
				{
					Full.UncompressedSize = UncompressedSize;
					Full.Bytes = MakeShared<const TArray<uint8>>(MoveTemp(Compressed));
					Full.bUsable = true;
				}
			}
			if (!Full.bUsable)
			{
				UE_LOG(LogHostMigration, Warning, TEXT("Failed to serialize snapshot"));
				bFullRefused = true;
				continue;
			}
			const int32 Size = Full.Bytes->Num();
			SnapshotStats.FullBytes = Size;
			// Over the limit: larger than MaxSnapshotBytes, or (with a tiny limit) a payload the
			// client's limits would drop whatever the chunk size.
			const bool bOver = (int64)Size > (int64)Config->MaxSnapshotBytes
				|| !Limits.PlanChunkSize(Size, Full.UncompressedSize, Config->ChunkSize, Full.ChunkSize);
			// Logging and the event follow a change of the flag, not the size itself, so a
			// snapshot that stays too large is reported once and not in each pass.
			if (bOver != SnapshotStats.bOverSizeLimit)
			{
				SnapshotStats.bOverSizeLimit = bOver;
				if (bOver)
				{
					UE_LOG(LogHostMigration, Error,
						TEXT("Snapshot is %d bytes, over MaxSnapshotBytes (%d). Clients without a snapshot cannot take part in a migration until it is smaller"), Size,
						Config->MaxSnapshotBytes);
					OnSnapshotTooLarge.Broadcast(Size, Config->MaxSnapshotBytes);
				}
				else
				{
					UE_LOG(LogHostMigration, Log, TEXT("Snapshot is %d bytes, under MaxSnapshotBytes (%d) again"), Size, Config->MaxSnapshotBytes);
				}
			}
			if (bOver)
			{
				bFullRefused = true;
				continue;
			}
			Payload = &Full;
			++SnapshotStats.FullsSent;
		}
		// The queue takes a reference to the shared bytes. BaseSequence -1 tells the receiver that
		// this is a full snapshot; another value names the state it must hold before it applies
		// the delta.
		Component->QueueSnapshot(CurrentSequence, BaseSequence, Payload->Bytes.ToSharedRef(), Payload->UncompressedSize, Payload->ChunkSize);
		RecordSend(Payload->Bytes->Num());
		// Marks what was queued, not what has arrived. A client that cannot use the payload says
		// so through ServerRequestFullSnapshot, which leads to a fresh full snapshot.
		Component->SentSequence = CurrentSequence;
	}

	const double Now = FPlatformTime::Seconds();
	// The zero check lets the first pass log at once; after that the line appears at most once in
	// 30 seconds.
	if (Now - LastStatsLogTime > 30.0 || LastStatsLogTime == 0.0)
	{
		LastStatsLogTime = Now;
		UE_LOG(LogHostMigration, Log, TEXT("Snapshot stats: %d records, full %d B, last delta %d B (%d changed), %.0f B/s, sent %d full / %d delta, %d resyncs"),
			SnapshotStats.TotalRecords, SnapshotStats.FullBytes, SnapshotStats.LastDeltaBytes, SnapshotStats.LastChangedRecords, SnapshotStats.BytesPerSecond,
			SnapshotStats.FullsSent, SnapshotStats.DeltasSent, SnapshotStats.ResyncRequests);
	}
}

// Keeps the sends of the last ten seconds and averages them over that window. 50,000 bytes within
// it give 5,000 bytes per second, even if they all went out in the last second. A payload is
// counted when it is queued, not when its chunks leave.
void UHostMigrationSubsystem::RecordSend(int32 Bytes)
{
	const double Now = FPlatformTime::Seconds();
	TArray<FHostMigrationSubsystemState::FSend>& History = MatchState->SendHistory;
	History.Add({ Now, Bytes });
	History.RemoveAll([Now](const FHostMigrationSubsystemState::FSend& Send) { return Now - Send.Time > 10.0; });
	// Summed in 64 bits, since several large payloads in one window could exceed an int32.
	int64 Total = 0;
	for (const FHostMigrationSubsystemState::FSend& Send : History)
	{
		Total += Send.Bytes;
	}
	SnapshotStats.BytesPerSecond = (float)((double)Total * 0.1);
}

// Gives the component of each remote player a turn to send from its queue. Returns true if at
// least one of them reported that it is still waiting; off a listen server there is nothing to
// pump.
bool UHostMigrationSubsystem::PumpOutgoingSnapshots(UWorld* World)
{
	if (World == nullptr || World->GetNetMode() != NM_ListenServer)
	{
		return false;
	}
	bool bWaiting = false;
	for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
	{
		APlayerController* Controller = It->Get();
		if (Controller == nullptr || Controller->IsLocalController())
		{
			continue;
		}
		if (UHostMigrationClientComponent* Component = Controller->FindComponentByClass<UHostMigrationClientComponent>())
		{
			// PumpOutgoing must stay on the left of the ||. The other way round, the first waiting
			// client would short-circuit the call, and the clients after it would not be pumped in
			// this frame.
			bWaiting = Component->PumpOutgoing() || bWaiting;
		}
	}
	return bWaiting;
}

void UHostMigrationSubsystem::ClearOutgoingSnapshots(UWorld* World)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ClearOutgoingSnapshots"));
	if (World == nullptr)
	{
		return;
	}
	for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
	{
		APlayerController* Controller = It->Get();
		if (UHostMigrationClientComponent* Component = Controller ? Controller->FindComponentByClass<UHostMigrationClientComponent>() : nullptr)
		{
			Component->ClearOutgoing();
			// A payload cut off halfway is no base for a delta. With -1 the next send pass treats
			// the client as having nothing and starts it with a full snapshot.
			Component->SentSequence = -1;
		}
	}
}

// Forgets the base, the statistics and the current sequence, so the next pass starts with a full
// snapshot. NextSequence is left to count on: a client's SentSequence from an earlier run then
// cannot equal a new number and make it look up to date.
void UHostMigrationSubsystem::ResetSendState()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ResetSendState"));
	MatchState->SendBaseHashes.Reset();
	// Sending starts over: what the last run of send passes kept is let go.
	MatchState->SendSnapshot = FHostMigrationSnapshot();
	MatchState->SendHashes = FHostMigrationStateHashes();
	MatchState->SendDelta = FHostMigrationDelta();
	CurrentSequence = -1;
	SnapshotStats = FHostMigrationSnapshotStats();
	MatchState->SendHistory.Empty();
}

// ---------------------------------------------------------------------------------------------
// Host: players joining and leaving
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::OnPostLogin(AGameModeBase* GameMode, APlayerController* NewPlayer)
{
	// Adds the component for the stream, then restores a returning player from one of two places:
	// the restore snapshot during the grace period, for an awaited player or the lost host, or
	// else the list of players kept after they left. Someone in neither place joins as a new
	// player.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnPostLogin"));
	if (GameMode == nullptr || NewPlayer == nullptr || GameMode->GetGameInstance() != GetGameInstance())
	{
		return;
	}
	if (!NewPlayer->IsLocalController() && NewPlayer->FindComponentByClass<UHostMigrationClientComponent>() == nullptr)
	{
		AddClientComponent(NewPlayer);
	}
	// Before the world is restored there is nothing to give back. FinishDeferredRestore calls this
	// method again for the controllers present by then, so players who log in early are not
	// missed. The component has been added above in either case.
	if (bWaitingForGameReady || NewPlayer->PlayerState == nullptr || !NewPlayer->PlayerState->GetUniqueId().IsValid())
	{
		return;
	}
	const FUniqueNetIdRepl PlayerId = NewPlayer->PlayerState->GetUniqueId();
	UWorld* World = GameMode->GetWorld();
	TArray<FUniqueNetIdRepl>& Awaited = MatchState->AwaitedPlayers;
	const int32 AwaitedIndex = Awaited.IndexOfByPredicate([&PlayerId](const FUniqueNetIdRepl& Id) { return Id == PlayerId; });
	// RestoreWorld leaves the lost host out of the awaited players, so its return has to be
	// recognized by its own id.
	const bool bLostHost = MatchState->LostHostId.IsValid() && PlayerId == MatchState->LostHostId;
	if (State == EHostMigrationState::GracePeriod && MatchState->RestoreSnapshot.IsSet() && (bLostHost || AwaitedIndex != INDEX_NONE))
	{
		if (const FMigratedPlayerRecord* Record = MatchState->RestoreSnapshot->FindPlayer(PlayerId))
		{
			// Record points into RestoreSnapshot. The copy stays valid even if code run by the
			// restore, such as a listener of OnPlayerRestored, changes that snapshot.
			const FMigratedPlayerRecord Copy = *Record;
			RestorePlayer(World, NewPlayer, Copy);
		}
		RestoreOwnedActors(NewPlayer);
		if (bLostHost)
		{
			// Cleared so a second login with this id does not restore the old state again. The
			// lost host is not awaited, so its return does not end the grace period.
			MatchState->LostHostId = FUniqueNetIdRepl();
		}
		else
		{
			Awaited.RemoveAt(AwaitedIndex);
			// The last awaited player is back, so the migration ends now and does not wait for the
			// deadline.
			if (Awaited.IsEmpty())
			{
				FinishMigration();
			}
		}
		return;
	}
	FHostMigrationInactivePlayer Kept;
	// Taken out of the map as it is used, so the kept state is given back once. A later logout
	// stores a new record.
	if (MatchState->InactivePlayers.RemoveAndCopyValue(HostMigrationPlayerKey(PlayerId), Kept))
	{
		RestorePlayer(World, NewPlayer, Kept.Record);
		GiveActorsBack(NewPlayer, Kept.OwnedActorIds);
	}
}

void UHostMigrationSubsystem::OnLogout(AGameModeBase* GameMode, AController* Exiting)
{
	// Keeps the state of a remote player who drops out, so OnPostLogin can give it back. Nothing
	// is kept when the world is being torn down, the host itself is leaving, the player has no
	// valid id, or InactivePlayerTimeout is zero or less.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnLogout"));
	UWorld* World = GameMode ? GameMode->GetWorld() : nullptr;
	APlayerController* Controller = Cast<APlayerController>(Exiting);
	const UHostMigrationSettings* Config = Settings();
	if (!IsOurWorld(World) || World->IsTearingDown() || bLeaving || World->GetNetMode() != NM_ListenServer || Controller == nullptr || Controller->IsLocalController()
		|| Controller->PlayerState == nullptr || !Controller->PlayerState->GetUniqueId().IsValid()
		|| (State != EHostMigrationState::Running && State != EHostMigrationState::GracePeriod) || !(Config->InactivePlayerTimeout > 0.0f))
	{
		return;
	}
	const FUniqueNetIdRepl PlayerId = Controller->PlayerState->GetUniqueId();
	const FString Key = HostMigrationPlayerKey(PlayerId);
	// A remote controller's Player is its net connection. If that is still attached at logout, the
	// host is taken to have removed the player, and nothing is kept. The pawn record goes too, or
	// it would be left for a later logout with the same key.
	if (Controller->Player != nullptr && Controller->Player == Controller->GetNetConnection())
	{
		MatchState->LeavingPawnRecords.Remove(Key);
		UE_LOG(LogHostMigration, Log, TEXT("%s was removed by the host; not keeping their state"), *EscapeForLog(Key));
		return;
	}
	FMigratedPlayerRecord Record;
	Record.NetId = PlayerId;
	HostMigration::SaveObject(Controller->PlayerState, Record.State);
	Record.PawnId = UMigrationIdComponent::GetIdForActor(Controller->GetPawn());
	FMigratedActorRecord PawnRecord;
	if (MatchState->LeavingPawnRecords.RemoveAndCopyValue(Key, PawnRecord))
	{
		// The id stored with the pawn record takes precedence, because the controller may have no
		// pawn by now, in which case the id read above is of no use.
		Record.PawnId = PawnRecord.Id;
		// The choice decides what RestorePlayer finds later. KeepInWorld spawns the pawn again
		// now, to be found through PawnId. RespawnOnRejoin stores its record in SavedActors, to be
		// spawned on return. Destroy leaves neither behind.
		switch (Config->LeavingPlayerPawn)
		{
		case EHostMigrationLeavingPawn::KeepInWorld:
			if (SpawnFromRecord(World, PawnRecord) != nullptr)
			{
				UE_LOG(LogHostMigration, Log, TEXT("Kept the pawn of %s in the world"), *EscapeForLog(Key));
			}
			break;
		case EHostMigrationLeavingPawn::RespawnOnRejoin:
			Record.SavedActors.Add(PawnRecord);
			break;
		case EHostMigrationLeavingPawn::Destroy:
			break;
		}
	}
	AddInactivePlayer(Record, Config->InactivePlayerTimeout);
}

void UHostMigrationSubsystem::ExpireInactivePlayers(UWorld* World)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ExpireInactivePlayers"));
	const double Now = FPlatformTime::Seconds();
	const bool bDestroyPawns = Settings()->bDestroyPawnWhenInactiveExpires;
	// Gathering the actors walks the world, so it waits until the first expired player needs it,
	// and the result serves the rest of the loop.
	TOptional<TMap<FGuid, AActor*>> Actors;
	for (auto It = MatchState->InactivePlayers.CreateIterator(); It; ++It)
	{
		if (Now < It->Value.ExpiresAt)
		{
			continue;
		}
		const FGuid& PawnId = It->Value.Record.PawnId;
		if (bDestroyPawns && PawnId.IsValid() && World != nullptr)
		{
			if (!Actors.IsSet())
			{
				Actors.Emplace(GatherMigratableActors(World));
			}
			APawn* Pawn = nullptr;
			if (AActor* const* Found = Actors->Find(PawnId))
			{
				Pawn = Cast<APawn>(*Found);
			}
			const APlayerState* Owner = Pawn ? Pawn->GetPlayerState() : nullptr;
			// A pawn that a human player has taken over in the meantime is spared. One with no
			// player state, or with a bot's, is treated as left over.
			if (Pawn != nullptr && (Owner == nullptr || Owner->IsABot()))
			{
				Pawn->Destroy();
			}
		}
		UE_LOG(LogHostMigration, Log, TEXT("Dropped inactive player %s"), *EscapeForLog(It->Key));
		// PawnId refers into this entry, so the removal has to come last.
		It.RemoveCurrent();
	}
}

// ---------------------------------------------------------------------------------------------
// Client: receiving
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::ReceiveMigrationInfo(const FHostMigrationInfo& Info)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ReceiveMigrationInfo"));
	// Info that arrives once a migration has begun is ignored, so it cannot replace the successors
	// and the epoch that this migration is working with.
	if (Adapter == nullptr || State != EHostMigrationState::Running)
	{
		return;
	}
	MigrationInfo = Info;
	SetKnownHost(Info.HostId, Info.HostAddress, Info.Epoch);
}

void UHostMigrationSubsystem::ReceiveSnapshotChunk(UHostMigrationClientComponent* Component, int32 Sequence, int32 BaseSequence, int32 ChunkIndex, int32 NumChunks,
	int32 UncompressedSize, const TArray<uint8>& Data)
{
	// Collects the chunks of one payload in whatever order they come, joins them once the last is
	// in, and then replaces the received snapshot or applies a delta to it. If that fails, the
	// copy is marked as having no sequence and the host is asked for a full snapshot.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ReceiveSnapshotChunk"));
	if (Adapter == nullptr || State != EHostMigrationState::Running || NumChunks < 1 || ChunkIndex < 0 || ChunkIndex >= NumChunks || Data.IsEmpty())
	{
		return;
	}
	const int32 MaxSnapshotBytes = Settings()->MaxSnapshotBytes;
	const FHostMigrationStreamLimits Limits(MaxSnapshotBytes);
	// Checked before the assembly is touched, because NumChunks comes from the network and sets
	// the size of an array below.
	if (!Limits.AcceptsChunk(Data.Num(), NumChunks, UncompressedSize))
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Ignoring snapshot %d from the host: %d chunks and %d bytes uncompressed are over the limits from MaxSnapshotBytes"), Sequence,
			NumChunks, UncompressedSize);
		return;
	}
	FHostMigrationSubsystemState& S = *MatchState;
	// Two payloads never mix: any difference in what names the payload starts a new assembly.
	if (Sequence != S.AssemblySequence || NumChunks != S.AssemblyChunks.Num() || BaseSequence != S.AssemblyBaseSequence
		|| UncompressedSize != S.AssemblyUncompressedSize)
	{
		// What was collected of an unfinished payload is thrown away here. If two of five chunks
		// of sequence 8 are in and a chunk of 9 arrives, 8 is given up.
		S.AssemblySequence = Sequence;
		S.AssemblyBaseSequence = BaseSequence;
		S.AssemblyUncompressedSize = UncompressedSize;
		S.AssemblyChunks.Empty();
		S.AssemblyChunks.SetNum(NumChunks);
		S.AssemblyChunkCount = 0;
		S.AssemblyBytes = 0;
	}
	TArray<uint8>& Slot = S.AssemblyChunks[ChunkIndex];
	// An empty slot means the chunk has not arrived yet, which holds because empty data is refused
	// at the top. A duplicate leaves here, before it can be counted twice.
	if (!Slot.IsEmpty())
	{
		return;
	}
	S.AssemblyBytes += Data.Num();
	if (S.AssemblyBytes > Limits.MaxCompressed)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Ignoring snapshot %d from the host: more than %lld compressed bytes"), Sequence, (long long)Limits.MaxCompressed);
		S.ResetAssembly();
		return;
	}
	++S.AssemblyChunkCount;
	// Duplicates are not counted, so reaching NumChunks means that each index has arrived,
	// whatever the order.
	if (S.AssemblyChunkCount != NumChunks)
	{
		Slot = Data;
		return;
	}
	// The last chunk goes straight into the payload rather than through its slot; a payload of
	// one chunk is that chunk.
	TArray<uint8> Joined;
	if (NumChunks > 1)
	{
		Joined.Reserve((int32)S.AssemblyBytes);
		for (int32 Index = 0; Index < NumChunks; ++Index)
		{
			// Keeps index order even if a middle chunk comes last. With three chunks and index 1
			// arriving last, the result is slot 0, Data, slot 2.
			Joined.Append(Index == ChunkIndex ? Data : S.AssemblyChunks[Index]);
		}
	}
	const TArray<uint8>& Buffer = NumChunks > 1 ? Joined : Data;
	// Copied out because the reset below clears them. Buffer is not affected, as it refers to
	// Joined or to Data and not to the slots.
	const int32 PayloadBase = S.AssemblyBaseSequence;
	const int32 PayloadSize = S.AssemblyUncompressedSize;
	// The next payload, even one of the same sequence, is assembled afresh.
	S.ResetAssembly();

	const double Now = FPlatformTime::Seconds();
	FString Resync;
	if (PayloadBase == -1)
	{
		if (HostMigration::DecompressSnapshot(Buffer, PayloadSize, S.ReceivedSnapshot))
		{
			// The hashes must belong to the snapshot just received, since ApplyDelta works on the
			// two together when the next delta comes.
			HostMigration::HashSnapshot(S.ReceivedSnapshot, S.ReceivedHashes);
			S.AppliedSequence = Sequence;
			S.SnapshotTime = Now;
			S.InactiveListTime = Now;
			return;
		}
		Resync = TEXT("could not decode full snapshot");
	}
	else if (PayloadBase != S.AppliedSequence || S.AppliedSequence == -1)
	{
		// A delta fits just the state it was built from. If we hold 11 and it starts from 12, one
		// was missed. After a failed payload AppliedSequence is -1, so deltas are refused until a
		// full snapshot is in.
		Resync = TEXT("delta does not follow the snapshot we have");
	}
	else
	{
		if (HostMigration::GetDropEveryNthDelta() >= 1)
		{
			++S.DeltaCounter;
			if (HostMigration::ShouldDropDelta(S.DeltaCounter))
			{
				UE_LOG(LogHostMigration, Log, TEXT("Debug: dropping delta %d"), Sequence);
				// AppliedSequence stays behind on purpose: the next delta then names a base we do
				// not have, which exercises the resync path.
				return;
			}
		}
		FHostMigrationDelta Delta;
		if (!HostMigration::DecompressDelta(Buffer, PayloadSize, Delta))
		{
			Resync = TEXT("could not decode delta");
		}
		else if (!HostMigration::ApplyDelta(S.ReceivedSnapshot, S.ReceivedHashes, Delta))
		{
			Resync = TEXT("state hash mismatch after applying delta");
		}
		else
		{
			S.AppliedSequence = Sequence;
			S.SnapshotTime = Now;
			// SnapshotTime moves with each applied payload, but InactiveListTime keeps the moment
			// the inactive list we hold was received, and so moves just when a delta brings a new
			// one.
			if (Delta.bInactiveChanged)
			{
				S.InactiveListTime = Now;
			}
			return;
		}
	}
	UE_LOG(LogHostMigration, Log, TEXT("Snapshot resync requested: %s"), *Resync);
	// The copy may no longer match a state the host knows. With -1, further deltas are refused
	// until a full snapshot replaces it.
	S.AppliedSequence = -1;
	if (Component != nullptr)
	{
		Component->ServerRequestFullSnapshot();
	}
}

// Undoes NoteLocalControllerRemoved: a new controller from the host shows that the removal was not
// a kick, so the flag must not outlive it.
void UHostMigrationSubsystem::NoteLocalControllerReady()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::NoteLocalControllerReady"));
	if (bRemovedByHost && State == EHostMigrationState::Running)
	{
		UE_LOG(LogHostMigration, Log, TEXT("The host gave us a new player controller; no longer treating us as removed"));
		bRemovedByHost = false;
	}
}

void UHostMigrationSubsystem::NoteLocalControllerRemoved()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::NoteLocalControllerRemoved"));
	// Losing the controller counts as a kick just in normal play. During a migration, a graceful
	// handover or our own leaving it is an expected step.
	if (Adapter == nullptr || bRemovedByHost || State != EHostMigrationState::Running || bGracefulMigration || bLeaving)
	{
		return;
	}
	UE_LOG(LogHostMigration, Log, TEXT("The host removed our player controller while still connected; treating it as a kick"));
	// Set before the broadcast, so listeners see the new state and a second call returns early.
	bRemovedByHost = true;
	OnRemovedByHost.Broadcast(FText::GetEmpty());
}
