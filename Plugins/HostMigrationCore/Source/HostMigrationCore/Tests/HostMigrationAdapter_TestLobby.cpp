/*
 * Carries the migration core's calls into the shared test lobby and answers the core's queries
 * from it. Writes change the member stored under LocalKey(), and reads pass that same key as the
 * reader, so what a machine learns depends on who is asking. Host announcements, loading marks,
 * heartbeats and waiting calls are also logged with their times, even when there is no lobby to
 * write to. Without a lobby the writes do nothing, member queries find nobody, and the machine
 * still counts as online and able to see.
 */
#include "HostMigrationAdapter_TestLobby.h"

#include "HostMigrationSubsystem.h"
#include "HostMigrationTestLobby.h"
#include "SimProcess.h"

void UHostMigrationAdapter_TestLobby::Record(const FString& Call)
{
	// Calls and CallTimes are parallel: one index is one call. TimesOf depends on that, so add to
	// both here and nowhere else.
	Calls.Add(Call);
	CallTimes.Add(FPlatformTime::Seconds());
}

TArray<double> UHostMigrationAdapter_TestLobby::TimesOf(const TCHAR* Prefix) const
{
	// A prefix can cover several operations: "PublishHeartbeat" finds the beats alone, while
	// "PublishHost" finds both the ready and the loading calls.
	TArray<double> Times;
	for (int32 Index = 0; Index < Calls.Num(); ++Index)
	{
		if (Calls[Index].StartsWith(Prefix))
		{
			Times.Add(CallTimes[Index]);
		}
	}
	return Times;
}

FString UHostMigrationAdapter_TestLobby::LocalKey() const
{
	// A lobby member is the player's account, there before any map: in the cluster that is the
	// process, whose name its player gets as its id only after the first map load (so a host's
	// first announcement and heartbeat, made at that load, land under its member as well).
	if (const FSimProcess* Process = FSimProcess::Current())
	{
		return Process->GetName();
	}
	// Outside a simulated process the player's id text is the key, and with no subsystem either
	// the key is empty.
	const UHostMigrationSubsystem* Subsystem = GetMigrationSubsystem();
	return Subsystem ? Subsystem->GetLocalPlayerId().ToString() : FString();
}

EHostMigrationPresence UHostMigrationAdapter_TestLobby::GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const
{
	const FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get();
	// No lobby and no readable entry both leave Member unset, which is reported as Unknown rather
	// than Gone.
	const TOptional<FHostMigrationTestLobby::FMember> Member = Lobby ? Lobby->Read(PlayerId.ToString(), LocalKey()) : TOptional<FHostMigrationTestLobby::FMember>();
	return Member ? Member->Presence : EHostMigrationPresence::Unknown;
}

FString UHostMigrationAdapter_TestLobby::GetConnectAddress(const FHostMigrationCandidate& Candidate) const
{
	return FString::Printf(TEXT("%s:7777"), *Candidate.IpAddress);
}

FString UHostMigrationAdapter_TestLobby::GetLocalHostAddress() const
{
	const FSimProcess* Process = FSimProcess::Current();
	// Outside a simulated process there is no address to give. PublishHostReady would then store
	// an empty one, which GetAnnouncedHosts does not list.
	return Process ? FString::Printf(TEXT("%s:7777"), *Process->GetHostAddress()) : FString();
}

void UHostMigrationAdapter_TestLobby::PublishHostReady(int32 Epoch, int32 NumPlayers)
{
	Record(FString::Printf(TEXT("PublishHostReady %d %d"), Epoch, NumPlayers));
	if (FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get())
	{
		const FString Address = GetLocalHostAddress();
		Lobby->Write(LocalKey(), [&](FHostMigrationTestLobby::FMember& Member)
			{
				Member.Address = Address;
				Member.Epoch = Epoch;
				Member.NumPlayers = NumPlayers;
				// A ready host is no longer loading: -1 matches no epoch from 0 up, so
				// IsCandidateLoading stops answering true for it.
				Member.LoadingEpoch = -1;
			});
	}
}

void UHostMigrationAdapter_TestLobby::ClearHostReady()
{
	Record(TEXT("ClearHostReady"));
	if (FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get())
	{
		Lobby->Write(LocalKey(), [](FHostMigrationTestLobby::FMember& Member)
			{
				// The empty address is what withdraws the announcement. Epoch and NumPlayers keep
				// their old values, but GetAnnouncedHosts does not reach them without an address.
				Member.Address.Empty();
				Member.LoadingEpoch = -1;
			});
	}
}

void UHostMigrationAdapter_TestLobby::PublishHostLoading(int32 Epoch)
{
	Record(FString::Printf(TEXT("PublishHostLoading %d"), Epoch));
	if (FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get())
	{
		// Only the loading mark changes, so an address announced earlier stays listed while the
		// next epoch loads.
		Lobby->Write(LocalKey(), [Epoch](FHostMigrationTestLobby::FMember& Member) { Member.LoadingEpoch = Epoch; });
	}
}

bool UHostMigrationAdapter_TestLobby::IsCandidateLoading(const FHostMigrationCandidate& Candidate, int32 Epoch) const
{
	const FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get();
	const TOptional<FHostMigrationTestLobby::FMember> Member = Lobby ? Lobby->Read(Candidate.NetId.ToString(), LocalKey()) : TOptional<FHostMigrationTestLobby::FMember>();
	// The epochs must be equal: a mark of 2 answers true for epoch 2 but not for 3, so a mark left
	// from one migration is not taken for the next.
	return Member && Member->LoadingEpoch == Epoch;
}

void UHostMigrationAdapter_TestLobby::PublishHeartbeat(int32 Beat)
{
	Record(FString::Printf(TEXT("PublishHeartbeat %d"), Beat));
	if (FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get())
	{
		Lobby->Write(LocalKey(), [Beat](FHostMigrationTestLobby::FMember& Member) { Member.Heartbeat = Beat; });
	}
}

bool UHostMigrationAdapter_TestLobby::GetHeartbeat(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const
{
	const FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get();
	const TOptional<FHostMigrationTestLobby::FMember> Member = Lobby ? Lobby->Read(PlayerId.ToString(), LocalKey()) : TOptional<FHostMigrationTestLobby::FMember>();
	// A negative beat means none was published, while 0 is a real first beat. OutBeat is left
	// untouched on false.
	if (!Member || Member->Heartbeat < 0)
	{
		return false;
	}
	OutBeat = Member->Heartbeat;
	return true;
}

bool UHostMigrationAdapter_TestLobby::ForEachPresentMember(TFunctionRef<void(const FString& Key, const FHostMigrationTestLobby::FMember& Member)> Visit) const
{
	const FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get();
	const FString Reader = LocalKey();
	// False means the lobby could not be read. A readable lobby with nobody to show returns true
	// without a visit, and callers can tell the two apart.
	if (Lobby == nullptr || Lobby->IsOffline(Reader) || Lobby->IsHidden(Reader))
	{
		return false;
	}
	for (const FString& Key : Lobby->GetKeys())
	{
		const TOptional<FHostMigrationTestLobby::FMember> Member = Lobby->Read(Key, Reader);
		// Members whose presence is Unknown are still visited; only those Gone are left out.
		if (Member && Member->Presence != EHostMigrationPresence::Gone)
		{
			Visit(Key, *Member);
		}
	}
	return true;
}

bool UHostMigrationAdapter_TestLobby::GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const
{
	return ForEachPresentMember([&OutHosts](const FString& Key, const FHostMigrationTestLobby::FMember& Member)
		{
			if (!Member.Address.IsEmpty())
			{
				FHostMigrationAnnouncement& Host = OutHosts.AddDefaulted_GetRef();
				Host.HostKey = Key;
				Host.Address = Member.Address;
				Host.Epoch = Member.Epoch;
				Host.NumPlayers = Member.NumPlayers;
			}
		});
}

void UHostMigrationAdapter_TestLobby::BeginWaitingForHost(const FHostMigrationCandidate& Candidate, int32 Epoch)
{
	// Waiting is only logged. Nothing in the lobby changes, since it is read afresh at each query.
	Record(FString::Printf(TEXT("BeginWaitingForHost %s %d"), *Candidate.NetId.ToString(), Epoch));
}

void UHostMigrationAdapter_TestLobby::StopWaitingForHost()
{
	Record(TEXT("StopWaitingForHost"));
}

bool UHostMigrationAdapter_TestLobby::CanSeeLobby() const
{
	const FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get();
	return Lobby == nullptr || !Lobby->IsHidden(LocalKey());
}

bool UHostMigrationAdapter_TestLobby::IsOnline() const
{
	const FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get();
	// Being offline and being unable to see the lobby are separate conditions: this one ignores
	// IsHidden, CanSeeLobby ignores IsOffline, and either one stops ForEachPresentMember.
	return Lobby == nullptr || !Lobby->IsOffline(LocalKey());
}

void UHostMigrationAdapter_TestLobby::PublishPlayingOn(const FString& HostKey, int32 Epoch)
{
	if (FHostMigrationTestLobby* Lobby = FHostMigrationTestLobby::Get())
	{
		Lobby->Write(LocalKey(), [&](FHostMigrationTestLobby::FMember& Member)
			{
				// The host and its epoch are written together, so a reader gets a matching pair.
				// An empty HostKey takes the member out of GetMemberPlacements.
				Member.PlaysOn = HostKey;
				Member.PlaysOnEpoch = Epoch;
			});
	}
}

bool UHostMigrationAdapter_TestLobby::GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const
{
	return ForEachPresentMember([&OutPlacements](const FString& Key, const FHostMigrationTestLobby::FMember& Member)
		{
			if (!Member.PlaysOn.IsEmpty())
			{
				FHostMigrationPlacement& Placement = OutPlacements.AddDefaulted_GetRef();
				// Each member gets a placement of its own: two clients on one host give two
				// entries with the same HostKey, not one entry with two ids.
				Placement.MemberIds = { Key };
				Placement.HostKey = Member.PlaysOn;
				Placement.Epoch = Member.PlaysOnEpoch;
			}
		});
}
