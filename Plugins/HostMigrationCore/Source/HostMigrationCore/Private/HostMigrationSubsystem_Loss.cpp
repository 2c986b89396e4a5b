// Losing the host: what a lost connection means on a client (nothing, a rejoin of the same host or
// a migration), the rejoin and its deadline, the host heartbeat that tells a gone host from a live
// one, the host's watch of its own connection, and the connection attempts to a host, with their
// time-outs, retries and the direct connection to a candidate the lobby cannot show.
#include "HostMigrationSubsystem.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetDriver.h"
#include "Engine/PendingNetGame.h"
#include "Engine/World.h"
#include "Engine/WorldContext.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationLog.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTravelText.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Reads the class defaults on each call, so a changed setting applies from its next use.
	const UHostMigrationSettings* Settings() { return GetDefault<UHostMigrationSettings>(); }

	/** Seconds without a change after which a host's lobby heartbeat counts as stale. */
	constexpr double HeartbeatStaleSeconds = 15.0;
	/** Seconds between the host's closing message and the decision about it. */
	constexpr float HostClosedWaitSeconds = 1.5f;
	/** Window in which every client timing out means the host lost its network. */
	constexpr double ClientTimeoutWindowSeconds = 5.0;

	/** "host:port", with an IPv6 host in brackets. */
	FString AddressOf(const FString& Host, int32 Port)
	{
		// A colon in the host part means IPv6; without the brackets its last group could not be
		// told from the port.
		return FString::Printf(Host.Contains(TEXT(":")) ? TEXT("[%s]:%d") : TEXT("%s:%d"), *Host, Port);
	}

	bool ContainsText(const TArray<FString>& List, const FString& Text)
	{
		// Addresses and host keys are compared without regard to case throughout, so the same host
		// written differently is not tried or recorded twice.
		return List.ContainsByPredicate([&Text](const FString& Item) { return Item.Equals(Text, ESearchCase::IgnoreCase); });
	}

	void AddUniqueText(TArray<FString>& List, const FString& Text)
	{
		if (!ContainsText(List, Text))
		{
			List.Add(Text);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Network and travel failures
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::OnNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString)
{
	// Sorts a failure by state first, then by driver: failures of a connection attempt go to the
	// retry logic, client time-outs on a host to NoteClientTimeout, and the loss of a client's
	// game connection to a rejoin or a migration. Whatever passes none of the tests is ignored.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnNetworkFailure"));
	if (NetDriver == nullptr || Adapter == nullptr)
	{
		return;
	}
	UGameInstance* GameInstance = GetGameInstance();
	FWorldContext* Context = GameInstance ? GameInstance->GetWorldContext() : nullptr;
	// A driver that is still connecting has no world of its own to compare, so it is recognised
	// through the pending net game and skips the world test below.
	const bool bPending = Context != nullptr && Context->PendingNetGame != nullptr && Context->PendingNetGame->GetNetDriver() == NetDriver;
	if (!bPending)
	{
		World = World ? World : NetDriver->GetWorld();
		if (!IsOurWorld(World))
		{
			return;
		}
	}
	const FName DriverName = NetDriver->GetNetDriverName();
	const TCHAR* TypeName = ENetworkFailure::ToString(FailureType);

	switch (State)
	{
	case EHostMigrationState::Reconnecting:
	case EHostMigrationState::RejoiningHost:
		// While connecting, only the pending driver's failure says something about the attempt.
		// Late failures of the old game driver must not use up a retry.
		if (DriverName == NAME_PendingNetDriver)
		{
			OnConnectionAttemptFailed();
		}
		return;
	case EHostMigrationState::Running:
		if (bRemovedByHost)
		{
			UE_LOG(LogHostMigration, Log, TEXT("Connection closed (%s) after the host removed us; not rejoining or migrating"), TypeName);
			return;
		}
		// A pending connection in Running means that the client was following its host to a new
		// map. If the rejoin does not apply, the checks further down ignore the failure, since the
		// driver is not the game driver.
		if (bPending && TryRejoinAfterServerTravel(FailureType))
		{
			return;
		}
		break;
	default:
		break;
	}

	const ENetMode DriverMode = NetDriver->IsServer() ? NM_ListenServer : NM_Client;
	// On a host, a time-out concerns one client and is no reason to migrate. It is only counted,
	// because all clients timing out together points to the host's own connection.
	if (FailureType == ENetworkFailure::ConnectionTimeout && DriverName == NAME_GameNetDriver && DriverMode == NM_ListenServer
		&& (State == EHostMigrationState::Running || State == EHostMigrationState::GracePeriod))
	{
		NoteClientTimeout(GetGameWorld());
		return;
	}
	if (State != EHostMigrationState::Running || DriverName != NAME_GameNetDriver || DriverMode != NM_Client)
	{
		return;
	}
	// An orderly close is reported in two steps: this message first, then ConnectionLost. The
	// first is only remembered and the second is acted on below. During a graceful hand-over the
	// text is not looked at, as the decision is already made.
	if (FailureType == ENetworkFailure::FailureReceived && !bGracefulMigration && ErrorString.Contains(TEXT("Host closed the connection"), ESearchCase::IgnoreCase))
	{
		bHostClosedConnection = true;
		return;
	}
	// An orderly close may be the end of the match or a host that quit in the middle of it. The
	// decision waits 1.5 s for news of the match's end and remembers the current world, so
	// ResolveHostClosedConnection can tell whether the client has moved on.
	if (bHostClosedConnection && FailureType == ENetworkFailure::ConnectionLost)
	{
		bHostClosedConnection = false;
		HostClosedWorld = World;
		UE_LOG(LogHostMigration, Log, TEXT("The host closed the connection (%s); waiting for the match-ended update before deciding"), *EscapeForLog(ErrorString));
		FTSTicker::RemoveTicker(HostClosedHandle);
		TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
		HostClosedHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationHostClosed"), HostClosedWaitSeconds, [WeakThis](float)
			{
				if (UHostMigrationSubsystem* Self = WeakThis.Get())
				{
					Self->HostClosedHandle.Reset();
					Self->ResolveHostClosedConnection();
				}
				return false;
			});
		return;
	}
	// FailureReceived counts as a loss only with bGracefulMigration, which is the failure
	// ReceiveGracefulMigration broadcasts. Other received errors, such as a refusal by the host,
	// do not start a migration.
	const bool bLoss = FailureType == ENetworkFailure::ConnectionLost || FailureType == ENetworkFailure::ConnectionTimeout
		|| (FailureType == ENetworkFailure::FailureReceived && bGracefulMigration);
	if (!bLoss)
	{
		return;
	}
	if (bLeaving)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Connection lost (%s) during a map change; not migrating"), TypeName);
		return;
	}
	const FHostMigrationSnapshot& Received = MatchState->ReceivedSnapshot;
	// Without a snapshot there is no match to restore, and without successors nobody is chosen to
	// host it.
	if (Received.MapPath.IsEmpty() || MigrationInfo.Successors.IsEmpty())
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Host lost (%s) but no snapshot/successors yet; not migrating"), TypeName);
		return;
	}
	// A snapshot of a different map does not describe the match that was just lost, so restoring
	// it would bring back the wrong one.
	if (World != nullptr && !CurrentMapPath(World).Equals(Received.MapPath, ESearchCase::IgnoreCase))
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Host lost but our snapshot is for %s, not %s; not migrating"), *EscapeForLog(Received.MapPath), *CurrentMapPath(World));
		return;
	}
	// Must run before ShouldMigrateFromLostHost, which decides by the host id and address recorded
	// here.
	RecordLostHost(World);
	if (ShouldMigrateFromLostHost())
	{
		UE_LOG(LogHostMigration, Log, TEXT("Host lost (%s: %s); starting migration"), TypeName, *EscapeForLog(ErrorString));
		StartMigration();
	}
	else
	{
		UE_LOG(LogHostMigration, Log, TEXT("Lost connection (%s: %s) but the host is still in the session; rejoining %s"), TypeName, *EscapeForLog(ErrorString), *EscapeForLog(LostHostAddress));
		BeginRejoin(false);
	}
}

void UHostMigrationSubsystem::OnTravelFailure(UWorld* World, ETravelFailure::Type FailureType, const FString& ErrorString)
{
	// Failures without a world are accepted, as the travel may have failed before there was one. A
	// connection attempt can be reported both here and as a network failure;
	// OnConnectionAttemptFailed counts it once.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnTravelFailure"));
	if (World != nullptr && !IsOurWorld(World))
	{
		return;
	}
	if (State == EHostMigrationState::Reconnecting || State == EHostMigrationState::RejoiningHost)
	{
		UE_LOG(LogHostMigration, Log, TEXT("Travel failure while connecting: %s %s"), ETravelFailure::ToString(FailureType), *EscapeForLog(ErrorString));
		OnConnectionAttemptFailed();
	}
	else if (State == EHostMigrationState::BecomingHost && bTakingOver)
	{
		// The take-over travel went nowhere: the migration cannot go on from here.
		bTakingOver = false;
		Fail(TEXT("successor could not load the map"));
	}
}

bool UHostMigrationSubsystem::IsMigrationNetworkFailure(ENetworkFailure::Type FailureType) const
{
	// Answers whether a network failure belongs to the migration, without changing anything. In
	// Running it repeats the conditions under which OnNetworkFailure would rejoin or migrate, so a
	// change to one has to be made in the other too.
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::IsMigrationNetworkFailure"));
	// Outside Running and Failed a migration or rejoin is under way and any failure is part of it,
	// as is any failure after the host's hand-over notice.
	if ((State != EHostMigrationState::Running && State != EHostMigrationState::Failed) || bGracefulMigration)
	{
		return true;
	}
	const FHostMigrationSnapshot& Received = MatchState->ReceivedSnapshot;
	if (bRemovedByHost || State != EHostMigrationState::Running || bLeaving || Received.MapPath.IsEmpty() || MigrationInfo.Successors.IsEmpty())
	{
		return false;
	}
	const UWorld* World = GetGameWorld();
	const UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
	return Driver != nullptr && !Driver->IsServer() && CurrentMapPath(World).Equals(Received.MapPath, ESearchCase::IgnoreCase)
		&& (FailureType == ENetworkFailure::ConnectionLost || FailureType == ENetworkFailure::ConnectionTimeout);
}

bool UHostMigrationSubsystem::ResolveHostClosedConnection()
{
	// Makes the decision put off by OnNetworkFailure. If the client is still in the same world, on
	// the snapshot's map, the match did not end and the host counts as lost; otherwise nothing is
	// done.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ResolveHostClosedConnection"));
	UWorld* World = GetGameWorld();
	const FHostMigrationSnapshot& Received = MatchState->ReceivedSnapshot;
	// A world loaded since the close is the host's next map (the same one again, for a restart):
	// the snapshot that arrived there is the new match's, not a sign of a lost host.
	const bool bMovedOn = World != HostClosedWorld.Get();
	// Cleared after the comparison above, so a later close starts without a leftover world.
	HostClosedWorld.Reset();
	if (State != EHostMigrationState::Running || bLeaving || bRemovedByHost || World == nullptr || bMovedOn
		|| !CurrentMapPath(World).Equals(Received.MapPath, ESearchCase::IgnoreCase))
	{
		UE_LOG(LogHostMigration, Log, TEXT("The host closed the connection and the match ended; not rejoining or migrating"));
		return false;
	}
	if (Received.MapPath.IsEmpty() || MigrationInfo.Successors.IsEmpty())
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Host lost but no snapshot/successors yet; not migrating"));
		return false;
	}
	RecordLostHost(World);
	if (ShouldMigrateFromLostHost())
	{
		UE_LOG(LogHostMigration, Log, TEXT("Host lost and the match is still running; starting migration"));
		StartMigration();
	}
	else
	{
		UE_LOG(LogHostMigration, Log, TEXT("Host connection lost and the match is still running; rejoining %s"), *EscapeForLog(LostHostAddress));
		BeginRejoin(false);
	}
	return false;
}

bool UHostMigrationSubsystem::TryRejoinAfterServerTravel(ENetworkFailure::Type FailureType)
{
	// Handles a client that could not follow its host to the next map although the host is still
	// there. Returns true when a rejoin has begun, which ends the handling of the failure in
	// OnNetworkFailure.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::TryRejoinAfterServerTravel"));
	if (FailureType != ENetworkFailure::ConnectionLost && FailureType != ENetworkFailure::ConnectionTimeout && FailureType != ENetworkFailure::PendingConnectionFailure)
	{
		return false;
	}
	UGameInstance* GameInstance = GetGameInstance();
	FWorldContext* Context = GameInstance ? GameInstance->GetWorldContext() : nullptr;
	UWorld* World = Context ? Context->World() : nullptr;
	// An empty host in the world's URL means that this world was not joined from a remote host, so
	// there is no one to go back to.
	if (Context == nullptr || Context->PendingNetGame == nullptr || World == nullptr || World->URL.Host.IsEmpty())
	{
		return false;
	}
	const FURL& PendingURL = Context->PendingNetGame->URL;
	// Host and port must both match the server we were playing on; a failed connection to any
	// other server is not a map change. A RejoinTimeout of 0 or less turns rejoining off.
	if (!World->URL.Host.Equals(PendingURL.Host, ESearchCase::IgnoreCase) || World->URL.Port != PendingURL.Port || !(Settings()->RejoinTimeout > 0.0f)
		|| !MigrationInfo.HostId.IsValid() || Adapter == nullptr || Adapter->GetMemberPresence(MigrationInfo.HostId) != EHostMigrationPresence::Present)
	{
		return false;
	}
	UE_LOG(LogHostMigration, Log, TEXT("Could not follow the host to its new map (%s) but the host is still in the session; rejoining"), ENetworkFailure::ToString(FailureType));
	// The old snapshot describes the map the host has just left. It is dropped with its sequence
	// number, so that it cannot be used for the match on the new map.
	MatchState->ReceivedSnapshot = FHostMigrationSnapshot();
	MatchState->AppliedSequence = -1;
	MatchState->LostHostId = MigrationInfo.HostId;
	LostHostAddress = AddressOf(PendingURL.Host, PendingURL.Port);
	BeginRejoin(true);
	return true;
}

void UHostMigrationSubsystem::RecordLostHost(UWorld* World)
{
	if (World != nullptr)
	{
		// Done first, while the world the match ran in can still be read.
		FreshenSnapshotFromWorld(World);
	}
	MatchState->LostHostId = MigrationInfo.HostId;
	const FString Host = World ? World->URL.Host : FString();
	// The address we were really connected to is preferred; the known host's address serves when
	// the world has none.
	LostHostAddress = Host.IsEmpty() ? KnownHostAddress : AddressOf(Host, World->URL.Port);
}

bool UHostMigrationSubsystem::ShouldMigrateFromLostHost()
{
	// Migrates if any one of these holds, and rejoins only if none does: the host is in the
	// session, its address is known, rejoining is on and its heartbeat is fresh. IsLostHostGone
	// stands last because it also updates the heartbeat record.
	return bGracefulMigration || !(Settings()->RejoinTimeout > 0.0f) || LostHostAddress.IsEmpty() || Adapter == nullptr
		|| Adapter->GetMemberPresence(MatchState->LostHostId) != EHostMigrationPresence::Present || IsLostHostGone();
}

// ---------------------------------------------------------------------------------------------
// Rejoining
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::BeginRejoin(bool bAfterServerTravel)
{
	// Retries the lost host until RejoinDeadline, while a ticker watches once a second for the
	// host leaving. The deadline covers all attempts together, not each one.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::BeginRejoin"));
	SetState(EHostMigrationState::RejoiningHost);
	ConnectAddress = LostHostAddress;
	ConnectAttempts = 0;
	bDirectConnect = false;
	// After a server travel a pause in the host's heartbeat is not held against it; then only its
	// leaving the session or the deadline ends the rejoin.
	bRejoinUsesHeartbeat = !bAfterServerTravel;
	RejoinDeadline = FPlatformTime::Seconds() + Settings()->RejoinTimeout;
	if (bAfterServerTravel)
	{
		// The failed travel may be reported more than once. With no attempt marked active those
		// reports are ignored, and the first real attempt starts after the retry delay.
		bConnectAttemptActive = false;
		ScheduleConnectionRetry();
	}
	else
	{
		StartConnectionAttempt();
	}
	// One ticker serves successive rejoins. If the attempt above already ended the rejoin, the
	// next tick sees the changed state and removes it.
	if (!RejoinTickHandle.IsValid())
	{
		TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
		RejoinTickHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationRejoin"), 1.0f, [WeakThis](float DeltaSeconds)
			{
				UHostMigrationSubsystem* Self = WeakThis.Get();
				return Self != nullptr && Self->TickRejoin(DeltaSeconds);
			});
	}
}

bool UHostMigrationSubsystem::TickRejoin(float DeltaSeconds)
{
	(void)DeltaSeconds;
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::TickRejoin"));
	// The handle is reset on each path that returns false, because BeginRejoin adds a new ticker
	// only when the handle is invalid. It is also reset before the follow-up call, which may begin
	// another rejoin.
	if (State != EHostMigrationState::RejoiningHost)
	{
		RejoinTickHandle.Reset();
		return false;
	}
	if (IsLostHostGone())
	{
		UE_LOG(LogHostMigration, Log, TEXT("The host left the session while we were rejoining; migrating"));
		RejoinTickHandle.Reset();
		StartMigration();
		return false;
	}
	if (FPlatformTime::Seconds() > RejoinDeadline)
	{
		RejoinTickHandle.Reset();
		GiveUpRejoin();
		return false;
	}
	return true;
}

void UHostMigrationSubsystem::GiveUpRejoin()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::GiveUpRejoin"));
	// The attempt is cancelled first, so that a late success cannot take the client back to the
	// old host after a failure or in the middle of a migration.
	CancelConnectionAttempt();
	if (!Settings()->bMigrateWhenHostUnreachable)
	{
		Fail(TEXT("the host is still in the session but we cannot reach it"));
		return;
	}
	// Migrating away from a host that others still play with would split the match in two, so this
	// client fails alone even when the setting allows a migration.
	if (IsLostHostServingOthers())
	{
		Fail(TEXT("the host is still running the match for other players but we cannot reach it"));
		return;
	}
	UE_LOG(LogHostMigration, Warning, TEXT("Host is still in the session but unreachable; migrating anyway (bMigrateWhenHostUnreachable)"));
	StartMigration();
}

bool UHostMigrationSubsystem::IsLostHostServingOthers() const
{
	TArray<FHostMigrationAnnouncement> Hosts;
	const FUniqueNetIdRepl& Lost = MatchState->LostHostId;
	if (Adapter == nullptr || !Lost.IsValid() || !Adapter->GetAnnouncedHosts(Hosts))
	{
		return false;
	}
	for (const FHostMigrationAnnouncement& Host : Hosts)
	{
		// An announcement with a lower epoch than ours is left over from an earlier host period
		// and proves nothing about the current match.
		if (Host.HostKey.Equals(Lost.ToString(), ESearchCase::IgnoreCase) && Host.Epoch >= MigrationInfo.Epoch)
		{
			// Three announced players count as serving others. One player counts only with two or
			// more successors: with a single successor, the same announcement gives false.
			return Host.NumPlayers > 1 || (Host.NumPlayers == 1 && MigrationInfo.Successors.Num() > 1);
		}
	}
	return false;
}

bool UHostMigrationSubsystem::IsLostHostGone()
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::IsLostHostGone"));
	const FUniqueNetIdRepl Lost = MatchState->LostHostId;
	// A host that has left the session is gone whatever its heartbeat says. Only Gone counts here,
	// while ShouldMigrateFromLostHost already acts on anything other than Present.
	if (Adapter != nullptr && Adapter->GetMemberPresence(Lost) == EHostMigrationPresence::Gone)
	{
		return true;
	}
	if (State == EHostMigrationState::RejoiningHost && !bRejoinUsesHeartbeat)
	{
		return false;
	}
	// Observed before it is judged, so a beat that changed since the last look restarts the clock
	// and is not mistaken for a stale one.
	ObserveHostHeartbeat(Lost);
	if (IsHostHeartbeatStale(Lost))
	{
		UE_LOG(LogHostMigration, Log, TEXT("The host has not updated its lobby heartbeat for %.0fs; treating it as gone"), FPlatformTime::Seconds() - ObservedHeartbeatTime);
		return true;
	}
	return false;
}

void UHostMigrationSubsystem::ObserveHostHeartbeat(const FUniqueNetIdRepl& HostId)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::ObserveHostHeartbeat"));
	int32 Beat = 0;
	// A heartbeat that cannot be read leaves the last observation untouched, so its age keeps
	// growing and the host can still become stale.
	if (Adapter == nullptr || !HostId.IsValid() || !Adapter->GetHeartbeat(HostId, Beat))
	{
		return;
	}
	const FString Key = HostId.ToString();
	// Any change of value counts, not just an increase, and a different host starts afresh. The
	// time is this machine's own, so the two clocks need not agree.
	if (!Key.Equals(ObservedHeartbeatKey, ESearchCase::IgnoreCase) || Beat != ObservedHeartbeat)
	{
		ObservedHeartbeatKey = Key;
		ObservedHeartbeat = Beat;
		ObservedHeartbeatTime = FPlatformTime::Seconds();
	}
}

bool UHostMigrationSubsystem::IsHostHeartbeatStale(const FUniqueNetIdRepl& HostId) const
{
	// A host whose heartbeat was never seen is not stale. With beat 7 first seen at 100 s, the
	// host is stale at 116 s if it is still 7; a change to 8 at 110 s moves that to after 125 s.
	return HostId.IsValid() && ObservedHeartbeatTime > 0.0 && ObservedHeartbeatKey.Equals(HostId.ToString(), ESearchCase::IgnoreCase)
		&& FPlatformTime::Seconds() - ObservedHeartbeatTime > HeartbeatStaleSeconds;
}

// ---------------------------------------------------------------------------------------------
// The host's own connection
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::NoteClientTimeout(UWorld* World)
{
	// Reports the host's connection as lost when as many clients time out within 5 s as were
	// connected at the first time-out.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::NoteClientTimeout"));
	const double Now = FPlatformTime::Seconds();
	ClientTimeoutTimes.RemoveAll([Now](double Time) { return Now - Time > ClientTimeoutWindowSeconds; });
	if (ClientTimeoutTimes.IsEmpty())
	{
		// The player whose connection timed out has left the count already.
		ClientsAtFirstTimeout = CountRemotePlayers(World) + 1;
	}
	ClientTimeoutTimes.Add(Now);
	// A lone client timing out is not reported, as the fault may as well be on its side.
	if (ClientsAtFirstTimeout >= 2 && ClientTimeoutTimes.Num() >= ClientsAtFirstTimeout)
	{
		ReportHostConnectionLost(FString::Printf(TEXT("all %d clients timed out at once"), ClientsAtFirstTimeout));
	}
}

void UHostMigrationSubsystem::CheckHostConnection()
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::CheckHostConnection"));
	const double Now = FPlatformTime::Seconds();
	ClientTimeoutTimes.RemoveAll([Now](double Time) { return Now - Time > ClientTimeoutWindowSeconds; });
	if (Adapter == nullptr || Adapter->IsOnline())
	{
		// The report is re-armed only after the time-outs have aged out. Otherwise being online
		// would clear it at once, and the same outage could be reported again.
		if (ClientTimeoutTimes.IsEmpty())
		{
			bConnectionLossReported = false;
		}
		return;
	}
	ReportHostConnectionLost(TEXT("the online service reports this machine offline"));
}

void UHostMigrationSubsystem::ReportHostConnectionLost(const FString& Reason)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ReportHostConnectionLost"));
	// One outage gives one broadcast, whichever of the two checks notices it first. The flag is
	// set before the broadcast, so a listener that leads back here causes no second one.
	if (bConnectionLossReported)
	{
		return;
	}
	bConnectionLossReported = true;
	UE_LOG(LogHostMigration, Warning, TEXT("This host seems to have lost its connection: %s"), *Reason);
	OnHostConnectionLost.Broadcast(Reason);
}

// ---------------------------------------------------------------------------------------------
// Connection attempts
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::StartConnectionAttempt()
{
	// Expects ConnectAddress and the state to be set by the caller. The result comes back later as
	// a failure report, the time-out below or a finished travel; a refused address fails within
	// this call.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::StartConnectionAttempt"));
	// An address from another machine travels only in one of the forms the adapters write.
	if (!HostMigration::IsValidTravelAddress(ConnectAddress))
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Not connecting to '%s': it is not an address to travel to"), *EscapeForLog(ConnectAddress));
		// Refused for good: as if every attempt the address is given had failed.
		ConnectAttempts = FMath::Max(ConnectAttempts, ConnectAttemptLimit());
		// OnConnectionAttemptFailed ignores failures while no attempt is active, so the refused
		// one is marked active to have it handled.
		bConnectAttemptActive = true;
		OnConnectionAttemptFailed();
		return;
	}
	++ConnectAttempts;
	bConnectAttemptActive = true;
	UE_LOG(LogHostMigration, Log, TEXT("Connecting to %s (attempt %d)"), *EscapeForLog(ConnectAddress), ConnectAttempts);
	QueueTravel(ConnectAddress);
	// The timer of an earlier attempt is removed, as it would otherwise cut this one short.
	FTSTicker::RemoveTicker(ConnectTimeoutHandle);
	ConnectTimeoutHandle.Reset();
	const float Timeout = Settings()->ConnectAttemptTimeout;
	// With a time-out of 0 or less no timer is set, and the attempt ends only when the engine
	// reports its failure.
	if (Timeout > 0.0f)
	{
		TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
		ConnectTimeoutHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationConnectTimeout"), Timeout, [WeakThis, Timeout](float)
			{
				UHostMigrationSubsystem* Self = WeakThis.Get();
				if (Self == nullptr)
				{
					return false;
				}
				Self->ConnectTimeoutHandle.Reset();
				// The timer may fire after the attempt has ended or the state has moved on, in
				// which case nothing must be cancelled.
				if (Self->bConnectAttemptActive && (Self->State == EHostMigrationState::Reconnecting || Self->State == EHostMigrationState::RejoiningHost))
				{
					UE_LOG(LogHostMigration, Warning, TEXT("Connecting to %s timed out after %.0fs"), *EscapeForLog(Self->ConnectAddress), Timeout);
					UGameInstance* GameInstance = Self->GetGameInstance();
					FWorldContext* Context = GameInstance ? GameInstance->GetWorldContext() : nullptr;
					if (Context != nullptr && Context->PendingNetGame != nullptr && GEngine != nullptr)
					{
						GEngine->CancelPending(*Context);
						// A full purge destroys the abandoned pending connection now, so that it
						// does not linger into the next attempt.
						CollectGarbage(RF_NoFlags, true);
					}
					Self->OnConnectionAttemptFailed();
				}
				return false;
			});
	}
}

void UHostMigrationSubsystem::OnConnectionAttemptFailed()
{
	// Decides what follows a failed attempt: another try, the next direct address, hosting again,
	// the next candidate or giving up.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnConnectionAttemptFailed"));
	// The engine, a travel failure and our own timer can all report the same attempt. The first
	// one clears the flag and the others stop here.
	if (!bConnectAttemptActive)
	{
		return;
	}
	bConnectAttemptActive = false;
	FTSTicker::RemoveTicker(ConnectTimeoutHandle);
	ConnectTimeoutHandle.Reset();
	const UHostMigrationSettings* Config = Settings();
	if (State == EHostMigrationState::RejoiningHost)
	{
		if (IsLostHostGone())
		{
			StartMigration();
		}
		else if (RejoinDeadline <= FPlatformTime::Seconds() + Config->ReconnectRetryDelay)
		{
			GiveUpRejoin();
		}
		else
		{
			ScheduleConnectionRetry();
		}
		return;
	}
	if (State != EHostMigrationState::Reconnecting)
	{
		return;
	}
	// With a limit of 3, the first and second failure lead to a retry and the third goes on below.
	if (ConnectAttempts < ConnectAttemptLimit())
	{
		ScheduleConnectionRetry();
		return;
	}
	// Remembered so that TryConnectToCandidateDirectly leaves this address out when it gathers
	// addresses again.
	AddUniqueText(FailedAddresses, ConnectAddress);
	if (bDirectConnect && !DirectAddresses.IsEmpty())
	{
		// Taken from the front in the adapter's order. The counter restarts for the new address,
		// which as a direct one gets a single attempt.
		const FString Next = DirectAddresses[0];
		UE_LOG(LogHostMigration, Log, TEXT("Could not connect to %s; trying %s"), *EscapeForLog(ConnectAddress), *EscapeForLog(Next));
		DirectAddresses.RemoveAt(0);
		ConnectAddress = Next;
		ConnectAttempts = 0;
		ScheduleConnectionRetry();
		return;
	}
	bDirectConnect = false;
	if (bMovedByHost)
	{
		Fail(TEXT("could not reach the host we were moved to"));
		return;
	}
	// A host that gave way to a competitor still holds a match it can restore, so it goes back to
	// hosting instead of waiting for a candidate.
	if (bYielded && !MatchState->ReceivedSnapshot.MapPath.IsEmpty())
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Could not reach the competing host %s after %d attempts; hosting again"), *EscapeForLog(ConnectAddress), ConnectAttempts);
		bYielded = false;
		// Records whom we yielded to in vain, along with the time and before hosting resumes.
		AddUniqueText(YieldedFromKeys, YieldedToKey);
		LastYieldFailureTime = FPlatformTime::Seconds();
		// The new epoch is above both the one we gave up and the one we followed: 4 and 6 give 7.
		// At the largest int32 it stays there.
		const int32 Highest = FMath::Max(YieldedFromEpoch, NewEpoch);
		NewEpoch = Highest < MAX_int32 ? Highest + 1 : MAX_int32;
		BecomeHost();
		return;
	}
	UE_LOG(LogHostMigration, Warning, TEXT("Could not connect to %s after %d attempts; trying the next candidate"), *EscapeForLog(ConnectAddress), ConnectAttempts);
	NoteFollowedHostUnreachable();
	// The state leaves Reconnecting before the next candidate is taken, since that step may itself
	// begin a new connection.
	SetState(EHostMigrationState::WaitingForHost);
	AdvanceCandidate();
}

int32 UHostMigrationSubsystem::ConnectAttemptLimit() const
{
	// Direct addresses are guesses tried one after another, so each gets one attempt; a host known
	// by its announcement or message gets the configured number.
	return bDirectConnect ? 1 : Settings()->MaxReconnectAttempts;
}

void UHostMigrationSubsystem::ScheduleConnectionRetry()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ScheduleConnectionRetry"));
	// Replaces a retry that is already waiting, so two of them cannot start attempts side by side.
	FTSTicker::RemoveTicker(ConnectRetryHandle);
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	// A negative delay is treated as 0, which retries on the next tick.
	ConnectRetryHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationConnectRetry"), FMath::Max(Settings()->ReconnectRetryDelay, 0.0f), [WeakThis](float)
		{
			UHostMigrationSubsystem* Self = WeakThis.Get();
			if (Self != nullptr)
			{
				Self->ConnectRetryHandle.Reset();
				// A migration or a failure during the delay changes the state, and the retry then
				// lapses.
				if (Self->State == EHostMigrationState::Reconnecting || Self->State == EHostMigrationState::RejoiningHost)
				{
					Self->StartConnectionAttempt();
				}
			}
			return false;
		});
}

void UHostMigrationSubsystem::CancelConnectionAttempt()
{
	// Stops an attempt at whatever stage it has reached: still in our own queue, handed to the
	// engine but not begun, or already connecting. Both timers go first, so none of them can
	// revive it.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::CancelConnectionAttempt"));
	const bool bWasActive = bConnectAttemptActive;
	bConnectAttemptActive = false;
	FTSTicker::RemoveTicker(ConnectTimeoutHandle);
	ConnectTimeoutHandle.Reset();
	FTSTicker::RemoveTicker(ConnectRetryHandle);
	ConnectRetryHandle.Reset();
	// The queue may hold a travel to somewhere else, such as a leave, and that one must survive.
	if (QueuedTravelURL.Equals(ConnectAddress, ESearchCase::IgnoreCase))
	{
		QueuedTravelURL.Empty();
	}
	UGameInstance* GameInstance = GetGameInstance();
	FWorldContext* Context = GameInstance ? GameInstance->GetWorldContext() : nullptr;
	if (GetGameWorld() != nullptr && Context != nullptr && Context->PendingNetGame != nullptr && GEngine != nullptr)
	{
		UE_LOG(LogHostMigration, Log, TEXT("Cancelling the connection attempt to %s"), *EscapeForLog(ConnectAddress));
		GEngine->CancelPending(*Context);
		CollectGarbage(RF_NoFlags, true);
	}
	else if (bWasActive && Context != nullptr && Context->TravelURL.Equals(ConnectAddress, ESearchCase::IgnoreCase))
	{
		Context->TravelURL.Empty();
	}
}

bool UHostMigrationSubsystem::TryConnectToCandidateDirectly()
{
	// Used when the lobby cannot be read, so waiting for the candidate's announcement there would
	// be pointless. Returns false if the lobby is visible, the index is out of range or no untried
	// address is left, and the caller has to go on another way.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::TryConnectToCandidateDirectly"));
	if (Adapter == nullptr || Adapter->CanSeeLobby() || !MigrationInfo.Successors.IsValidIndex(CandidateIndex))
	{
		return false;
	}
	const FHostMigrationCandidate& Candidate = MigrationInfo.Successors[CandidateIndex];
	TArray<FString> Addresses;
	Adapter->GetDirectConnectAddresses(Candidate, Addresses);
	// Addresses left over from the previous candidate are dropped, as they would lead to the wrong
	// machine.
	DirectAddresses.Reset();
	for (const FString& Address : Addresses)
	{
		if (!Address.IsEmpty() && !ContainsText(FailedAddresses, Address))
		{
			DirectAddresses.Add(Address);
		}
	}
	if (DirectAddresses.IsEmpty())
	{
		return false;
	}
	UE_LOG(LogHostMigration, Log, TEXT("Not in the lobby, so %s cannot be seen there; connecting to it directly (%s)"), *EscapeForLog(Candidate.NetId.ToString()),
		*EscapeForLog(FString::Join(DirectAddresses, TEXT(", "))));
	Adapter->StopWaitingForHost();
	// Lowers the attempt limit to one and lets OnConnectionAttemptFailed move through the rest of
	// DirectAddresses. The first address is taken out here, so it is not tried twice.
	bDirectConnect = true;
	ConnectAddress = DirectAddresses[0];
	DirectAddresses.RemoveAt(0);
	ConnectAttempts = 0;
	// Set before the attempt starts, because a failure reported from within it is handled by
	// state.
	SetState(EHostMigrationState::Reconnecting);
	StartConnectionAttempt();
	return true;
}
