// The election: the successor list the host builds, and on a client that lost its host the walk
// down that list to an announced host, to this machine hosting, or to a wait for the next candidate.
// Also the known host, hosting announcements and the order between two hosts.
#include "HostMigrationSubsystem.h"

#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationLog.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationTravelText.h"

namespace
{
	const UHostMigrationSettings* Settings() { return GetDefault<UHostMigrationSettings>(); }

	/** Epoch + 1 that stops at the largest epoch instead of wrapping. */
	int32 NextEpoch(int32 Epoch) { return Epoch < MAX_int32 ? Epoch + 1 : MAX_int32; }

	/** At most this many refused or failed host claims are remembered (they come from other players). */
	constexpr int32 MaxRememberedClaims = 64;

	/** The package path of a map reference ("/Game/Maps/Wait.Wait" -> "/Game/Maps/Wait"). */
	FString PackageOf(const FString& ObjectPath)
	{
		int32 Dot = INDEX_NONE;
		return ObjectPath.FindChar('.', Dot) ? ObjectPath.Left(Dot) : ObjectPath;
	}
}

bool UHostMigrationSubsystem::KeyNamesPlayer(const FString& Key, const FUniqueNetIdRepl& PlayerId)
{
	return PlayerId.IsValid() && HostMigrationMemberKeys::SameHostKey(Key, PlayerId.ToString());
}

// ---------------------------------------------------------------------------------------------
// Successor list
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::BuildInfo(UWorld* World)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::BuildInfo"));
	MigrationInfo.MapPath = CurrentMapPath(World);
	MigrationInfo.HostId = GetLocalPlayerId();
	MigrationInfo.HostAddress = Adapter ? Adapter->GetLocalHostAddress() : FString();
	MigrationInfo.Successors.Reset();
	const AGameStateBase* GameState = World ? World->GetGameState() : nullptr;
	if (GameState == nullptr)
	{
		return;
	}
	for (APlayerState* PlayerState : GameState->PlayerArray)
	{
		if (PlayerState == nullptr || PlayerState->IsABot() || !PlayerState->GetUniqueId().IsValid())
		{
			continue;
		}
		const APlayerController* Controller = Cast<APlayerController>(PlayerState->GetOwningController());
		if (Controller == nullptr || Controller->IsLocalController())
		{
			continue;
		}
		FHostMigrationCandidate& Candidate = MigrationInfo.Successors.AddDefaulted_GetRef();
		Candidate.NetId = PlayerState->GetUniqueId();
		UNetConnection* Connection = Controller->GetNetConnection();
		Candidate.IpAddress = Connection ? Connection->LowLevelGetRemoteAddress(false) : FString();
		Candidate.Score = Adapter ? Adapter->ScoreCandidate(PlayerState) : 0.0f;
	}
	MigrationInfo.Successors.StableSort([](const FHostMigrationCandidate& A, const FHostMigrationCandidate& B) { return A.Score < B.Score; });
}

FUniqueNetIdRepl UHostMigrationSubsystem::FindSuccessorId(const FString& IdText) const
{
	for (const FHostMigrationCandidate& Candidate : MigrationInfo.Successors)
	{
		if (Candidate.NetId.IsValid() && Candidate.NetId.ToString().Equals(IdText, ESearchCase::IgnoreCase))
		{
			UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::FindSuccessorId"));
			return Candidate.NetId;
		}
	}
	return FUniqueNetIdRepl();
}

// ---------------------------------------------------------------------------------------------
// Election
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::StartMigration()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::StartMigration"));
	if (MatchState->ReceivedSnapshot.MapPath.IsEmpty() || MigrationInfo.Successors.IsEmpty())
	{
		Fail(TEXT("no snapshot or successor list to migrate with"));
		return;
	}
	if (State == EHostMigrationState::RejoiningHost)
	{
		CancelConnectionAttempt();
	}
	if (!bGracefulMigration)
	{
		NewEpoch = NextEpoch(MigrationInfo.Epoch);
	}
	ElectionEpoch = NewEpoch;
	FollowedHostKey.Empty();
	// A host that served this machine before its migration info arrived has claimed its epoch already.
	const bool bServedByKnownHost = KnownHostId.IsValid() && KnownHostId != GetLocalPlayerId();
	HostEpochFloor = bServedByKnownHost ? FMath::Min(NextEpoch(KnownHostEpoch), GetReachableEpoch()) : 0;
	CandidateOrder.Reset();
	for (const FHostMigrationCandidate& Candidate : MigrationInfo.Successors)
	{
		CandidateOrder.Add(Candidate.NetId.ToString());
	}
	SetState(EHostMigrationState::Electing);
	RunElection();
}

void UHostMigrationSubsystem::RunElection()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::RunElection"));
	CandidateIndex = -1;
	AdvanceCandidate();
}

void UHostMigrationSubsystem::AdvanceCandidate()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::AdvanceCandidate"));
	if (Adapter != nullptr)
	{
		Adapter->StopWaitingForHost();
	}
	const FUniqueNetIdRepl LocalId = GetLocalPlayerId();
	int32 Next = INDEX_NONE;
	for (int32 Index = CandidateIndex + 1; Index < MigrationInfo.Successors.Num() && Next == INDEX_NONE; ++Index)
	{
		if (Adapter == nullptr || Adapter->IsCandidateAvailable(MigrationInfo.Successors[Index]))
		{
			Next = Index;
		}
		else
		{
			UE_LOG(LogHostMigration, Log, TEXT("Candidate %s unavailable, skipping"), *EscapeForLog(MigrationInfo.Successors[Index].NetId.ToString()));
		}
	}
	// The walk has reached Next: a candidate after it has jumped the list, whatever it claims. Once
	// every candidate was waited for in vain or skipped, any of them may be followed.
	LastFollowableCandidate = Next == INDEX_NONE ? MAX_int32 : Next;
	if (TryJoinAnnouncedHost())
	{
		return;
	}
	if (Next == INDEX_NONE)
	{
		Fail(TEXT("no successor candidates left"));
		return;
	}
	CandidateIndex = Next;
	const FHostMigrationCandidate Candidate = MigrationInfo.Successors[Next];
	if (LocalId.IsValid() && Candidate.NetId == LocalId)
	{
		BecomeHost();
	}
	else
	{
		WaitForCandidate(Candidate);
	}
}

int32 UHostMigrationSubsystem::CandidatePosition(const FString& HostKey) const
{
	if (HostKey.IsEmpty())
	{
		return INDEX_NONE;
	}
	const FUniqueNetIdRepl HostId = FindPlayerIdByKey(HostKey);
	const FString IdText = HostId.IsValid() ? HostId.ToString() : FString();
	return CandidateOrder.IndexOfByPredicate([&](const FString& Listed)
		{ return !IdText.IsEmpty() && Listed.Equals(IdText, ESearchCase::IgnoreCase); });
}

bool UHostMigrationSubsystem::IsFollowableHost(const FUniqueNetIdRepl& HostId, const FString& HostKey) const
{
	if (HostId.IsValid() && MatchState->LostHostId.IsValid() && HostId == MatchState->LostHostId)
	{
		return true;
	}
	// Only a player of this match may take it over, and only a successor the walk has reached. The
	// list is the old host's word, the same on every player; a claim never reorders it.
	const int32 Position = CandidatePosition(HostId.IsValid() ? HostId.ToString() : HostKey);
	return Position != INDEX_NONE && Position <= LastFollowableCandidate;
}

bool UHostMigrationSubsystem::TryJoinAnnouncedHost()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::TryJoinAnnouncedHost"));
	TArray<FHostMigrationAnnouncement> Hosts;
	if (Adapter == nullptr || !Adapter->GetAnnouncedHosts(Hosts))
	{
		return false;
	}
	TArray<FHostMigrationPlacement> Placements;
	const bool bPlacements = Adapter->GetMemberPlacements(Placements);
	const FString LocalKey = GetLocalPlayerId().ToString();
	TOptional<FHostMigrationAnnouncement> Best;
	FUniqueNetIdRepl BestId;
	for (const FHostMigrationAnnouncement& Host : Hosts)
	{
		if (Host.Epoch < NewEpoch || (!LocalKey.IsEmpty() && Host.HostKey.Equals(LocalKey, ESearchCase::IgnoreCase)) || FailedAddresses.Contains(Host.Address))
		{
			continue;
		}
		if (!IsReachableEpoch(Host.HostKey, Host.Epoch))
		{
			continue;
		}
		const FUniqueNetIdRepl HostId = FindPlayerIdByKey(Host.HostKey);
		if (!IsFollowableHost(HostId, Host.HostKey))
		{
			continue;
		}
		// A host already followed in vain is not followed again, at whatever address it names now.
		if (FailedHostKeys.Contains(Host.HostKey.ToLower()))
		{
			continue;
		}
		// Its players are those that say so of themselves, not what it claims.
		FHostMigrationAnnouncement Counted = Host;
		if (bPlacements)
		{
			Counted.NumPlayers = CountPlayersPlacedOn(Host.HostKey, Host.Epoch, Placements, TArray<FUniqueNetIdRepl>());
		}
		if (!Best.IsSet() || IsBetterHost(Counted, *Best))
		{
			Best = Counted;
			BestId = HostId;
		}
	}
	if (!Best.IsSet())
	{
		return false;
	}
	const FString BestKey = Best->HostKey;
	HandleHostAnnounced(BestId, Best->Address, Best->Epoch);
	if (State != EHostMigrationState::Reconnecting)
	{
		return false;
	}
	FollowedHostKey = BestKey;
	// A successor followed counts as reached: should it fail us, the walk goes on after it.
	CandidateIndex = FMath::Max(CandidateIndex, CandidatePosition(BestKey));
	return true;
}

void UHostMigrationSubsystem::WaitForCandidate(const FHostMigrationCandidate& Candidate)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::WaitForCandidate"));
	UE_LOG(LogHostMigration, Log, TEXT("Waiting for %s to host epoch %d"), *EscapeForLog(Candidate.NetId.ToString()), NewEpoch);
	const EHostMigrationState Before = State;
	SetState(EHostMigrationState::WaitingForHost);
	const UHostMigrationSettings* Config = Settings();
	if (Before == EHostMigrationState::Electing && !Config->ClientWaitMap.IsNull())
	{
		QueueTravel(PackageOf(Config->ClientWaitMap.ToString()));
	}
	const double Now = FPlatformTime::Seconds();
	CandidateDeadline = Now + Config->CandidateTimeout;
	LoadDeadline = Now + FMath::Max(Config->CandidateTimeout, Config->MaxCandidateLoadTime);
	bCandidateLoadingNoted = false;
	if (!ElectionTickHandle.IsValid())
	{
		TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
		ElectionTickHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationElection"), 0.5f, [WeakThis](float DeltaSeconds)
			{
				UHostMigrationSubsystem* Self = WeakThis.Get();
				return Self != nullptr && Self->TickElectionTimeout(DeltaSeconds);
			});
	}
	if (Adapter != nullptr)
	{
		Adapter->BeginWaitingForHost(Candidate, NewEpoch);
	}
}

bool UHostMigrationSubsystem::TickElectionTimeout(float DeltaSeconds)
{
	(void)DeltaSeconds;
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::TickElectionTimeout"));
	if (State != EHostMigrationState::WaitingForHost || TryJoinAnnouncedHost())
	{
		ElectionTickHandle.Reset();
		return false;
	}
	const double Now = FPlatformTime::Seconds();
	const bool bValidCandidate = MigrationInfo.Successors.IsValidIndex(CandidateIndex);
	if (Now > CandidateDeadline && Now < LoadDeadline && bValidCandidate && Adapter != nullptr
		&& Adapter->IsCandidateLoading(MigrationInfo.Successors[CandidateIndex], NewEpoch))
	{
		if (!bCandidateLoadingNoted)
		{
			UE_LOG(LogHostMigration, Log, TEXT("%s is still loading the map; waiting up to %.0fs more"),
				*EscapeForLog(MigrationInfo.Successors[CandidateIndex].NetId.ToString()), LoadDeadline - Now);
			bCandidateLoadingNoted = true;
		}
		CandidateDeadline = Now + 1.0;
	}
	if (Now > CandidateDeadline)
	{
		if (TryConnectToCandidateDirectly())
		{
			ElectionTickHandle.Reset();
			return false;
		}
		UE_LOG(LogHostMigration, Log, TEXT("Candidate timed out"));
		AdvanceCandidate();
		if (State != EHostMigrationState::WaitingForHost)
		{
			ElectionTickHandle.Reset();
			return false;
		}
	}
	return true;
}

void UHostMigrationSubsystem::BecomeHost()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::BecomeHost"));
	const FHostMigrationSnapshot& Received = MatchState->ReceivedSnapshot;
	NewEpoch = FMath::Max(NewEpoch, HostEpochFloor);
	UE_LOG(LogHostMigration, Log, TEXT("Becoming host for epoch %d on %s"), NewEpoch, *EscapeForLog(Received.MapPath));
	if (!HostMigration::IsValidTravelMapPath(Received.MapPath))
	{
		UE_LOG(LogHostMigration, Warning, TEXT("The snapshot's map path is not one this machine can travel to"));
		Fail(TEXT("no snapshot or successor list to migrate with"));
		return;
	}
	SetState(EHostMigrationState::BecomingHost);
	FHostMigrationSnapshot& Restore = MatchState->RestoreSnapshot.Emplace(Received);
	Restore.Epoch = NewEpoch;
	bTakingOver = true;
	bGameReadyNotified = false;
	StopWaitingForGameReady();
	if (Adapter != nullptr)
	{
		Adapter->PublishHostLoading(NewEpoch);
	}
	bHostLoading = true;
	const float Aged = (float)(FPlatformTime::Seconds() - MatchState->InactiveListTime);
	for (FMigratedPlayerRecord& Inactive : Restore.InactivePlayers)
	{
		Inactive.SecondsLeft = FMath::Max(Inactive.SecondsLeft - Aged, 1.0f);
	}
	const FString Options = HostMigration::FilterHostURLOptions(Restore.HostURLOptions);
	QueueTravel(FString::Printf(TEXT("%s?%s%s"), *Restore.MapPath, *Settings()->ListenOptions, *Options));
}

// ---------------------------------------------------------------------------------------------
// Known host and hosting
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::SetKnownHost(const FUniqueNetIdRepl& HostId, const FString& Address, int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::SetKnownHost"));
	const bool bSameId = HostId == KnownHostId;
	const FString NewAddress = (Address.IsEmpty() && bSameId) ? KnownHostAddress : Address;
	if (bSameId && Epoch == KnownHostEpoch && NewAddress.Equals(KnownHostAddress, ESearchCase::IgnoreCase))
	{
		return;
	}
	KnownHostId = HostId;
	KnownHostAddress = NewAddress;
	KnownHostEpoch = Epoch;
	const FUniqueNetIdRepl LocalId = GetLocalPlayerId();
	const bool bIsLocalHost = HostId.IsValid() && LocalId.IsValid() && HostId == LocalId;
	UE_LOG(LogHostMigration, Log, TEXT("Host is now %s at '%s' (epoch %d%s)"), *EscapeForLog(HostId.ToString()), *EscapeForLog(KnownHostAddress), Epoch, bIsLocalHost ? TEXT(", this machine") : TEXT(""));
	OnHostChanged.Broadcast(KnownHostId, KnownHostAddress, bIsLocalHost, Epoch);
}

void UHostMigrationSubsystem::HandleHostAnnounced(const FUniqueNetIdRepl& HostId, const FString& Address, int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::HandleHostAnnounced"));
	if (Adapter == nullptr || (State != EHostMigrationState::Electing && State != EHostMigrationState::WaitingForHost) || Epoch < NewEpoch || Address.IsEmpty())
	{
		return;
	}
	if (!HostMigration::IsValidTravelAddress(Address))
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Ignoring the announced host %s: '%s' is not an address to travel to"), *EscapeForLog(HostId.ToString()), *EscapeForLog(Address));
		return;
	}
	if (!IsReachableEpoch(HostId.ToString(), Epoch))
	{
		return;
	}
	if (!IsFollowableHost(HostId, HostId.ToString()))
	{
		const bool bListed = CandidatePosition(HostId.ToString()) != INDEX_NONE;
		UE_LOG(LogHostMigration, Warning, TEXT("Ignoring the announced host %s: %s"), *EscapeForLog(HostId.ToString()),
			bListed ? TEXT("a successor the election has not reached") : TEXT("not a player of this match"));
		return;
	}
	UE_LOG(LogHostMigration, Log, TEXT("%s is hosting epoch %d at %s"), *EscapeForLog(HostId.ToString()), Epoch, *EscapeForLog(Address));
	Adapter->StopWaitingForHost();
	NewEpoch = Epoch;
	SetKnownHost(HostId, Address, Epoch);
	SetState(EHostMigrationState::Reconnecting);
	ConnectAddress = Address;
	ConnectAttempts = 0;
	bDirectConnect = false;
	StartConnectionAttempt();
}

void UHostMigrationSubsystem::StartHosting(UWorld* World)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::StartHosting"));
	if (Adapter == nullptr)
	{
		return;
	}
	if (World != nullptr && ActorDestroyedWorld.Get() != World)
	{
		if (UWorld* Previous = ActorDestroyedWorld.Get())
		{
			Previous->RemoveOnActorDestroyedHandler(ActorDestroyedHandle);
		}
		ActorDestroyedHandle = World->AddOnActorDestroyedHandler(UWorld::FOnActorDestroyed::FDelegate::CreateWeakLambda(this, [this](AActor* Actor)
			{ OnActorDestroyed(Actor); }));
		ActorDestroyedWorld = World;
	}
	int32 Remote = 0;
	if (World != nullptr)
	{
		for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
		{
			const APlayerController* Controller = It->Get();
			if (Controller != nullptr && !Controller->IsLocalController())
			{
				++Remote;
			}
		}
	}
	LastPublishedRemoteCount = Remote;
	Adapter->PublishHostReady(MigrationInfo.Epoch, Remote);
	bHosting = true;
	bHostLoading = false;
	LastHeartbeatTime = FPlatformTime::Seconds();
	++HeartbeatCounter;
	Adapter->PublishHeartbeat(HeartbeatCounter);
	LastCompetingHostKey.Empty();
	SetKnownHost(GetLocalPlayerId(), Adapter->GetLocalHostAddress(), MigrationInfo.Epoch);
	PublishPlacement();
}

void UHostMigrationSubsystem::StopHosting()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::StopHosting"));
	if ((bHosting || bHostLoading) && Adapter != nullptr)
	{
		Adapter->ClearHostReady();
	}
	bHosting = false;
	bHostLoading = false;
	LastPublishedRemoteCount = -1;
	PublishPlacement();
}

void UHostMigrationSubsystem::RefreshHostAnnouncement()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::RefreshHostAnnouncement"));
	if (bHosting && Adapter != nullptr)
	{
		Adapter->PublishHostReady(MigrationInfo.Epoch, FMath::Max(LastPublishedRemoteCount, 0));
	}
}

bool UHostMigrationSubsystem::FindHostInLobby(FString& HostAddress, int32& Epoch) const
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::FindHostInLobby"));
	if (Adapter == nullptr)
	{
		return false;
	}
	if (bHosting)
	{
		HostAddress = Adapter->GetLocalHostAddress();
		Epoch = MigrationInfo.Epoch;
		return !HostAddress.IsEmpty();
	}
	TArray<FHostMigrationAnnouncement> Hosts;
	FHostMigrationAnnouncement Found;
	if (!Adapter->GetAnnouncedHosts(Hosts))
	{
		return false;
	}
	// The game travels to what this returns: never to text that is no address.
	Hosts.RemoveAll([](const FHostMigrationAnnouncement& Host) { return !HostMigration::IsValidTravelAddress(Host.Address); });
	if (!FindMatchHost(Hosts, INDEX_NONE, INDEX_NONE, Found))
	{
		return false;
	}
	HostAddress = Found.Address;
	Epoch = Found.Epoch;
	return true;
}

bool UHostMigrationSubsystem::FindMatchHost(const TArray<FHostMigrationAnnouncement>& Hosts, int32 NumMembers, int32 LeftOverEpoch, FHostMigrationAnnouncement& OutHost, bool bPreferKnownHost) const
{
	// The reachable limit from what this machine knows of the match (a restarted game: the epoch it
	// left behind in the lobby), with the lobby's members as the steps when it knows no list.
	const int64 Known = FMath::Max3<int64>(MigrationInfo.Epoch, KnownHostEpoch, LeftOverEpoch);
	const int64 Steps = int64(FMath::Max3(MigrationInfo.Successors.Num(), CandidateOrder.Num(), NumMembers)) + 1;
	const int32 Reachable = HostMigrationMemberKeys::SaturateToInt32(FMath::Max<int64>(Known, 0) + Steps);
	const FUniqueNetIdRepl LocalId = GetLocalPlayerId();
	// Its players are the members that say they play on it, where the adapter keeps such values.
	TArray<FHostMigrationPlacement> Placements;
	const bool bPlacements = Adapter != nullptr && Adapter->GetMemberPlacements(Placements);
	TArray<FHostMigrationAnnouncement> Believable;
	for (const FHostMigrationAnnouncement& Claimed : Hosts)
	{
		if (KeyNamesPlayer(Claimed.HostKey, LocalId) || Claimed.Epoch < 0 || Claimed.Epoch > Reachable)
		{
			continue;
		}
		// The host this machine was told of by the host itself, still announcing its epoch, is where it plays.
		if (bPreferKnownHost && KnownHostId.IsValid() && KnownHostId != LocalId && KeyNamesPlayer(Claimed.HostKey, KnownHostId) && Claimed.Epoch >= KnownHostEpoch)
		{
			OutHost = Claimed;
			return true;
		}
		// A host serves at most the other players the lobby (or, without its count, this match) can show.
		FHostMigrationAnnouncement Host = Claimed;
		const int32 Others = NumMembers > 0 ? NumMembers - 1 : CountPlayersARivalCouldServe(Claimed.HostKey, TArray<FUniqueNetIdRepl>()) + (LocalId.IsValid() ? 1 : 0);
		const int32 Players = bPlacements ? CountPlayersPlacedOn(Claimed.HostKey, Claimed.Epoch, Placements, TArray<FUniqueNetIdRepl>()) : Claimed.NumPlayers;
		Host.NumPlayers = FMath::Clamp(Players, 0, Others);
		Believable.Add(Host);
	}
	const int32 Best = HostMigrationMemberKeys::PickBestHost(Believable, HostMigrationMemberKeys::ERanking::PlayersFirst);
	if (Best == INDEX_NONE)
	{
		return false;
	}
	OutHost = Believable[Best];
	return true;
}

bool UHostMigrationSubsystem::IsBetterHost(const FHostMigrationAnnouncement& A, const FHostMigrationAnnouncement& B) const
{
	// The players first; then the order every player holds alike, before any one host's epoch,
	// which a player outside the match could name as well as anyone.
	if (A.NumPlayers != B.NumPlayers)
	{
		return A.NumPlayers > B.NumPlayers;
	}
	auto Position = [this](const FString& Key)
	{
		const int32 Index = CandidateOrder.IndexOfByPredicate([&Key](const FString& Listed) { return Listed.Equals(Key, ESearchCase::IgnoreCase); });
		return Index == INDEX_NONE ? MAX_int32 : Index;
	};
	const int32 PositionA = Position(A.HostKey);
	const int32 PositionB = Position(B.HostKey);
	if (PositionA != PositionB)
	{
		return PositionA < PositionB;
	}
	if (A.Epoch != B.Epoch)
	{
		return A.Epoch > B.Epoch;
	}
	return A.HostKey.Compare(B.HostKey, ESearchCase::IgnoreCase) < 0;
}

int32 UHostMigrationSubsystem::GetReachableEpoch() const
{
	// Each host claim moves the epoch on by one, and before the survivors hold a newer epoch a host
	// can follow a lost one at most once per player of the list: nothing honest is further ahead.
	const int64 Known = FMath::Max<int64>(MigrationInfo.Epoch, bGracefulMigration ? NewEpoch : 0);
	const int64 Steps = int64(FMath::Max(MigrationInfo.Successors.Num(), CandidateOrder.Num())) + 1;
	return HostMigrationMemberKeys::SaturateToInt32(Known + Steps);
}

bool UHostMigrationSubsystem::IsReachableEpoch(const FString& WriterKey, int32 Epoch)
{
	const int32 Reachable = GetReachableEpoch();
	if (Epoch <= Reachable)
	{
		return true;
	}
	const FString Claim = FString::Printf(TEXT("%s %d"), *WriterKey.ToLower(), Epoch);
	if (!RefusedEpochClaims.Contains(Claim))
	{
		if (RefusedEpochClaims.Num() >= MaxRememberedClaims)
		{
			RefusedEpochClaims.Reset();
		}
		RefusedEpochClaims.Add(Claim);
		UE_LOG(LogHostMigration, Warning, TEXT("Ignoring the announced host %s: epoch %d is beyond any this match can have reached (%d)"),
			*HostMigrationMemberKeys::ForLog(WriterKey), Epoch, Reachable);
	}
	return false;
}

void UHostMigrationSubsystem::NoteFollowedHostUnreachable()
{
	if (!FollowedHostKey.IsEmpty() && FailedHostKeys.Num() < MaxRememberedClaims)
	{
		FailedHostKeys.Add(FollowedHostKey.ToLower());
	}
	FollowedHostKey.Empty();
	// The election goes on at its own epoch: one that only an unreachable host claimed is no step the match took.
	NewEpoch = ElectionEpoch;
}

FString UHostMigrationSubsystem::GetLobbyHostKey() const
{
	if (bHosting)
	{
		const FUniqueNetIdRepl LocalId = GetLocalPlayerId();
		return LocalId.IsValid() ? LocalId.ToString() : FString();
	}
	// Only a host this machine is connected to and plays on: one it still tries to reach may be a
	// claim that nobody serves, and the lobby would go where no one can follow.
	return IsPlayingOnKnownHost() ? KnownHostId.ToString() : FString();
}

bool UHostMigrationSubsystem::IsPlayingOnKnownHost() const
{
	const UWorld* World = GetGameWorld();
	const UNetDriver* Driver = World != nullptr ? World->GetNetDriver() : nullptr;
	return State == EHostMigrationState::Running && KnownHostId.IsValid() && Driver != nullptr && World->GetNetMode() == NM_Client && Driver->ServerConnection != nullptr;
}
