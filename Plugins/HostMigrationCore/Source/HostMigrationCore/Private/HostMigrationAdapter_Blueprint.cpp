/*
 * Lets a Blueprint subclass supply the answers that host migration asks of its adapter. Most
 * native overrides pass straight to a BP_ event, and the engine's generated dispatcher runs the
 * script's version if there is one, or else the _Implementation at the end. Those defaults either
 * call the parent class or give a fixed neutral answer, so a script overrides just what its
 * platform can tell. Control runs the other way in AnnounceHost and RefreshHostAnnouncement, which
 * carry news from the script to the migration subsystem. BeginWaitingForHost alone decides
 * something here: whether the parent's timed wait is needed.
 */
#include "HostMigrationAdapter_Blueprint.h"

#include "HostMigrationLog.h"
#include "HostMigrationSubsystem.h"

UHostMigrationAdapter_Blueprint::UHostMigrationAdapter_Blueprint()
{
	// The parent's default behaviour reads these three values. With port 7777, a default connect
	// address ends in ":7777".
	ListenPort = 7777;
	// Seconds before the parent assumes that the chosen host is up. It counts only while
	// GetAnnouncedHosts returns false, since otherwise the timed wait is not started.
	AssumedHostDelay = 4.0f;
	// Read by the parent's PublishHostReady. An override of BP_PublishHostReady that does not call
	// its parent function bypasses this flag.
	bTakeOverSession = true;
}

// -- forwarding ----------------------------------------------------------------------------------

float UHostMigrationAdapter_Blueprint::ScoreCandidate(const APlayerState* PlayerState) const { return BP_ScoreCandidate(PlayerState); }
EHostMigrationPresence UHostMigrationAdapter_Blueprint::GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const { return BP_GetMemberPresence(PlayerId); }
bool UHostMigrationAdapter_Blueprint::IsCandidateAvailable(const FHostMigrationCandidate& Candidate) const { return BP_IsCandidateAvailable(Candidate); }
FString UHostMigrationAdapter_Blueprint::GetConnectAddress(const FHostMigrationCandidate& Candidate) const { return BP_GetConnectAddress(Candidate); }
FString UHostMigrationAdapter_Blueprint::GetLocalHostAddress() const { return BP_GetLocalHostAddress(); }
void UHostMigrationAdapter_Blueprint::PublishHostReady(int32 Epoch, int32 NumPlayers) { BP_PublishHostReady(Epoch, NumPlayers); }
void UHostMigrationAdapter_Blueprint::ClearHostReady() { BP_ClearHostReady(); }
void UHostMigrationAdapter_Blueprint::PublishHostLoading(int32 Epoch) { BP_PublishHostLoading(Epoch); }
bool UHostMigrationAdapter_Blueprint::IsCandidateLoading(const FHostMigrationCandidate& Candidate, int32 Epoch) const { return BP_IsCandidateLoading(Candidate, Epoch); }
void UHostMigrationAdapter_Blueprint::PublishHeartbeat(int32 Beat) { BP_PublishHeartbeat(Beat); }
// OutBeat is handed through by reference and means something only when the result is true.
bool UHostMigrationAdapter_Blueprint::GetHeartbeat(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const { return BP_GetHeartbeat(PlayerId, OutBeat); }
bool UHostMigrationAdapter_Blueprint::GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const { return BP_GetAnnouncedHosts(OutHosts); }
bool UHostMigrationAdapter_Blueprint::CanSeeLobby() const { return BP_CanSeeLobby(); }
bool UHostMigrationAdapter_Blueprint::IsOnline() const { return BP_IsOnline(); }
// The array is not emptied on the way, so entries the caller already put in it reach the event
// too.
void UHostMigrationAdapter_Blueprint::GetDirectConnectAddresses(const FHostMigrationCandidate& Candidate, TArray<FString>& OutAddresses) const
{
	BP_GetDirectConnectAddresses(Candidate, OutAddresses);
}

void UHostMigrationAdapter_Blueprint::BeginWaitingForHost(const FHostMigrationCandidate& Candidate, int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Blueprint::BeginWaitingForHost"));
	TArray<FHostMigrationAnnouncement> Hosts;
	// The list itself is thrown away; only the return value matters. True means the script can
	// report hosts, even if it found none yet, so no host is assumed after a delay. False leaves
	// the parent's timer as the way forward, and that is also the native default.
	if (!GetAnnouncedHosts(Hosts))
	{
		Super::BeginWaitingForHost(Candidate, Epoch);
	}
}

// -- calls into the subsystem --------------------------------------------------------------------

void UHostMigrationAdapter_Blueprint::AnnounceHost(const FUniqueNetIdRepl& HostId, const FString& Address, int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Blueprint::AnnounceHost"));
	// Without a subsystem the announcement is dropped, not queued, so a script that calls too
	// early has to call again.
	if (UHostMigrationSubsystem* Subsystem = GetMigrationSubsystem())
	{
		Subsystem->HandleHostAnnounced(HostId, Address, Epoch);
	}
}

void UHostMigrationAdapter_Blueprint::RefreshHostAnnouncement()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Blueprint::RefreshHostAnnouncement"));
	// Carries no host data, unlike AnnounceHost: it only prompts the subsystem, and does nothing
	// when there is none.
	if (UHostMigrationSubsystem* Subsystem = GetMigrationSubsystem())
	{
		Subsystem->RefreshHostAnnouncement();
	}
}

// -- native defaults: the Null adapter's answers -------------------------------------------------

bool UHostMigrationAdapter_Blueprint::BP_GetHeartbeat_Implementation(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_GetHeartbeat_Implementation"));
	(void)PlayerId;
	(void)OutBeat;
	// False with OutBeat left untouched means that no beat is known, so a caller must test the
	// result before reading the number.
	return false;
}

// The beat goes nowhere by default. A script that publishes beats needs a matching
// BP_GetHeartbeat, or the other machines still read none.
void UHostMigrationAdapter_Blueprint::BP_PublishHeartbeat_Implementation(int32 Beat)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_PublishHeartbeat_Implementation"));
	(void)Beat;
}

bool UHostMigrationAdapter_Blueprint::BP_IsCandidateLoading_Implementation(const FHostMigrationCandidate& Candidate, int32 Epoch) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_IsCandidateLoading_Implementation"));
	(void)Candidate;
	(void)Epoch;
	// Matches BP_PublishHostLoading, whose default publishes nothing: with no loading signal sent,
	// no candidate is reported as loading.
	return false;
}

void UHostMigrationAdapter_Blueprint::BP_PublishHostLoading_Implementation(int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Blueprint::BP_PublishHostLoading_Implementation"));
	(void)Epoch;
}

void UHostMigrationAdapter_Blueprint::BP_GetDirectConnectAddresses_Implementation(const FHostMigrationCandidate& Candidate, TArray<FString>& OutAddresses) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_GetDirectConnectAddresses_Implementation"));
	// The Super:: qualifier is essential here and in the other defaults that defer to the parent.
	// A plain GetDirectConnectAddresses call would reach this class's override, which raises the
	// BP_ event, which lands here again without end.
	Super::GetDirectConnectAddresses(Candidate, OutAddresses);
}

bool UHostMigrationAdapter_Blueprint::BP_IsCandidateAvailable_Implementation(const FHostMigrationCandidate& Candidate) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_IsCandidateAvailable_Implementation"));
	return Super::IsCandidateAvailable(Candidate);
}

bool UHostMigrationAdapter_Blueprint::BP_IsOnline_Implementation() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_IsOnline_Implementation"));
	// A script that cannot tell whether it is online thus counts as online, so this default never
	// signals a lost connection.
	return true;
}

bool UHostMigrationAdapter_Blueprint::BP_CanSeeLobby_Implementation() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_CanSeeLobby_Implementation"));
	// Answers yes without looking at any lobby; a script with a real lobby service has to override
	// this to report losing sight of it.
	return true;
}

float UHostMigrationAdapter_Blueprint::BP_ScoreCandidate_Implementation(const APlayerState* PlayerState) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_ScoreCandidate_Implementation"));
	return Super::ScoreCandidate(PlayerState);
}

bool UHostMigrationAdapter_Blueprint::BP_GetAnnouncedHosts_Implementation(TArray<FHostMigrationAnnouncement>& OutHosts) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_GetAnnouncedHosts_Implementation"));
	(void)OutHosts;
	// False says that hosts cannot be listed at all, which is different from true with an empty
	// list. BeginWaitingForHost depends on that difference.
	return false;
}

// Nothing is withdrawn by default, and a session taken over by the default PublishHostReady stays
// as it is.
void UHostMigrationAdapter_Blueprint::BP_ClearHostReady_Implementation()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Blueprint::BP_ClearHostReady_Implementation"));
}

void UHostMigrationAdapter_Blueprint::BP_PublishHostReady_Implementation(int32 Epoch, int32 NumPlayers)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Blueprint::BP_PublishHostReady_Implementation"));
	// Keeps the parent's session takeover working for scripts that leave this event alone. An
	// override replaces it unless it calls the parent function.
	Super::PublishHostReady(Epoch, NumPlayers);
}

EHostMigrationPresence UHostMigrationAdapter_Blueprint::BP_GetMemberPresence_Implementation(const FUniqueNetIdRepl& PlayerId) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_GetMemberPresence_Implementation"));
	(void)PlayerId;
	// Unknown claims neither that the member is there nor that it has left.
	return EHostMigrationPresence::Unknown;
}

FString UHostMigrationAdapter_Blueprint::BP_GetLocalHostAddress_Implementation() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_GetLocalHostAddress_Implementation"));
	return FString();
}

FString UHostMigrationAdapter_Blueprint::BP_GetConnectAddress_Implementation(const FHostMigrationCandidate& Candidate) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Blueprint::BP_GetConnectAddress_Implementation"));
	// The parent joins the candidate's IP address and ListenPort. A service that connects by
	// another kind of address overrides the event instead.
	return Super::GetConnectAddress(Candidate);
}
