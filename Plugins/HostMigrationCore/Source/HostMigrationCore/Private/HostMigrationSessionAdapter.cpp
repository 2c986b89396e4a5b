/*
 * Supplies the neutral defaults that the rest of the module sees when a session service adds
 * nothing of its own: publishing calls do nothing, lookups report that nothing was found, and the
 * lobby counts as visible and the service as online. Two methods carry real logic on top of these.
 * IsCandidateAvailable turns a presence answer into yes or no, and FindAnnouncedHost picks one
 * host from the announcements that GetAnnouncedHosts delivers. Initialize has to run first,
 * because the world and the player ids are reached through the subsystem it stores.
 */
#include "HostMigrationSessionAdapter.h"

#include "Engine/GameInstance.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationLog.h"
#include "HostMigrationSubsystem.h"

UHostMigrationSubsystem* UHostMigrationSessionAdapter::GetMigrationSubsystem() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSessionAdapter::GetMigrationSubsystem"));
	return Subsystem.Get();
}

// Looks the world up through the subsystem's game instance on each call, so the result follows map
// changes. The class default object belongs to no game and gets null, as does an adapter that has
// no subsystem yet.
UWorld* UHostMigrationSessionAdapter::GetWorld() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSessionAdapter::GetWorld"));
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		return nullptr;
	}
	const UHostMigrationSubsystem* Owner = Subsystem.Get();
	const UGameInstance* GameInstance = Owner ? Owner->GetGameInstance() : nullptr;
	return GameInstance ? GameInstance->GetWorld() : nullptr;
}

void UHostMigrationSessionAdapter::Initialize(UHostMigrationSubsystem* InSubsystem)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSessionAdapter::Initialize"));
	Subsystem = InSubsystem;
}

void UHostMigrationSessionAdapter::Deinitialize()
{
}

// The score is the ping itself: 45 ms gives 45. A null player state gets a value above any real
// ping, so it sorts to the far end of the list instead of looking like a perfect 0.
float UHostMigrationSessionAdapter::ScoreCandidate(const APlayerState* PlayerState) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSessionAdapter::ScoreCandidate"));
	return PlayerState ? PlayerState->GetPingInMilliseconds() : 3.4028235e38f;
}

EHostMigrationPresence UHostMigrationSessionAdapter::GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const
{
	(void)PlayerId;
	return EHostMigrationPresence::Unknown;
}

// Just a definite Gone rules a candidate out. Unknown, the default answer of GetMemberPresence,
// still counts as available, so a service without presence data does not empty the election.
bool UHostMigrationSessionAdapter::IsCandidateAvailable(const FHostMigrationCandidate& Candidate) const
{
	return GetMemberPresence(Candidate.NetId) != EHostMigrationPresence::Gone;
}

FString UHostMigrationSessionAdapter::GetConnectAddress(const FHostMigrationCandidate& Candidate) const
{
	(void)Candidate;
	return FString();
}

FString UHostMigrationSessionAdapter::GetLocalHostAddress() const
{
	return FString();
}

void UHostMigrationSessionAdapter::PublishHostReady(int32 Epoch, int32 NumPlayers)
{
	(void)Epoch;
	(void)NumPlayers;
}

void UHostMigrationSessionAdapter::ClearHostReady()
{
}

void UHostMigrationSessionAdapter::PublishHostLoading(int32 Epoch)
{
	(void)Epoch;
}

bool UHostMigrationSessionAdapter::IsCandidateLoading(const FHostMigrationCandidate& Candidate, int32 Epoch) const
{
	(void)Candidate;
	(void)Epoch;
	return false;
}

void UHostMigrationSessionAdapter::PublishHeartbeat(int32 Beat)
{
	(void)Beat;
}

// OutBeat is left untouched together with the false result, so callers have to test the result
// before they read it.
bool UHostMigrationSessionAdapter::GetHeartbeat(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const
{
	(void)PlayerId;
	(void)OutBeat;
	return false;
}

bool UHostMigrationSessionAdapter::GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const
{
	(void)OutHosts;
	return false;
}

// Leaves all three outputs untouched when it returns false. On true the address and epoch are
// those of the chosen announcement, but OutHostId can still be invalid if its key matches no known
// player.
bool UHostMigrationSessionAdapter::FindAnnouncedHost(FUniqueNetIdRepl& OutHostId, FString& OutAddress, int32& OutEpoch) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSessionAdapter::FindAnnouncedHost"));
	TArray<FHostMigrationAnnouncement> Hosts;
	if (!GetAnnouncedHosts(Hosts) || Hosts.IsEmpty())
	{
		return false;
	}
	const FHostMigrationAnnouncement* Best = &Hosts[0];
	for (const FHostMigrationAnnouncement& Host : Hosts)
	{
		// The higher epoch wins, then the larger player count; a full tie keeps the earlier entry.
		// With (epoch 3, 5 players), (4, 1) and (4, 2), the second beats the first on epoch and
		// the third beats the second on players.
		if (Host.Epoch > Best->Epoch || (Host.Epoch == Best->Epoch && Host.NumPlayers > Best->NumPlayers))
		{
			Best = &Host;
		}
	}
	const UHostMigrationSubsystem* Owner = Subsystem.Get();
	OutHostId = Owner ? Owner->FindPlayerIdByKey(Best->HostKey) : FUniqueNetIdRepl();
	OutAddress = Best->Address;
	OutEpoch = Best->Epoch;
	return true;
}

void UHostMigrationSessionAdapter::BeginWaitingForHost(const FHostMigrationCandidate& Candidate, int32 Epoch)
{
	(void)Candidate;
	(void)Epoch;
}

void UHostMigrationSessionAdapter::StopWaitingForHost()
{
}

bool UHostMigrationSessionAdapter::CanSeeLobby() const
{
	return true;
}

bool UHostMigrationSessionAdapter::IsOnline() const
{
	return true;
}

// Appends to OutAddresses without clearing it, so entries the caller collected earlier stay in
// front.
void UHostMigrationSessionAdapter::GetDirectConnectAddresses(const FHostMigrationCandidate& Candidate, TArray<FString>& OutAddresses) const
{
	OutAddresses.Add(GetConnectAddress(Candidate));
}

void UHostMigrationSessionAdapter::GetDebugInfo(TArray<FString>& OutLines) const
{
	(void)OutLines;
}

void UHostMigrationSessionAdapter::PublishPlayingOn(const FString& HostKey, int32 Epoch)
{
	(void)HostKey;
	(void)Epoch;
}

bool UHostMigrationSessionAdapter::GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const
{
	(void)OutPlacements;
	return false;
}
