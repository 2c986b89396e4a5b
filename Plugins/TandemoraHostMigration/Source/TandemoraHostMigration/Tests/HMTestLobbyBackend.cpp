/*
 * Plays the lobby service for tests, in memory, with static state that outlives a simulation, so
 * each test has to start from ResetBoard. An operation takes the caller's identity from the
 * simulated process that is running, finds the lobby by id and edits the board's record. It then
 * runs the caller's completion, all within the same call. Except after creation, NotifyAll next
 * gives every seated member's core a copy of the new state.
 */
#include "HMTestLobbyBackend.h"

#include "Engine/EngineBaseTypes.h"
#include "Engine/GameInstance.h"
#include "SimProcess.h"
#include "Simulation.h"
#include "TandemoraSubsystem.h"

namespace
{
	// Where a member is told of changes. The backend is held weakly because the board does not
	// keep it alive; Process is not owned and must outlive the seat.
	struct FSeat
	{
		FSimProcess* Process = nullptr;
		TWeakObjectPtr<UHMTestLobbyBackend> Backend;
	};
	// Members is what the cores see, Seats is who gets notified. Joining, leaving and dropping
	// must change both, or a member misses updates or a departed one still gets them.
	struct FBoardLobby
	{
		FTandemoraLobby Lobby;
		TArray<FSeat> Seats;
	};
	TMap<FString, FBoardLobby>& Board()
	{
		static TMap<FString, FBoardLobby> Lobbies;
		return Lobbies;
	}
	bool bPromotionsRefused = false;
	/** Match addresses and product user ids the service gives players, by platform id. */
	TMap<FString, FString> MatchAddresses;
	TMap<FString, FString> ProductUserIds;

	/** Every member's core hears of the lobby's new state, in its own process (after the caller's step). */
	void NotifyAll(const FString& LobbyId)
	{
		// Looked up afresh by id, because callers arrive here after a completion that may have
		// changed the board.
		FBoardLobby* Entry = Board().Find(LobbyId);
		if (Entry == nullptr) { return; }
		// A copy, so every core gets the same state even if one core's handler writes to the board
		// during the loop.
		const FTandemoraLobby Copy = Entry->Lobby;
		for (const FSeat& Seat : Entry->Seats)
		{
			// Entering the member's process makes GetLocalUser name that member in whatever its
			// core calls while handling the update.
			Seat.Process->Execute([&Seat, &Copy]
				{
					UHMTestLobbyBackend* Backend = Seat.Backend.Get();
					UTandemoraSubsystem* Core = Backend != nullptr ? Cast<UTandemoraSubsystem>(Backend->GetOuter()) : nullptr;
					if (Core != nullptr) { Core->HandleLobbyUpdated(Copy); }
				});
		}
	}

	// The result points into Members, so it is valid only until a member is added or removed.
	FTandemoraLobbyMember* FindMember(FTandemoraLobby& Lobby, const FTandemoraUserId& User)
	{
		return Lobby.Members.FindByPredicate([&User](const FTandemoraLobbyMember& Member) { return UserIdEquals(Member.UserId, User); });
	}
}

// Also drops the given addresses and ids, so it must run before a test sets those.
void UHMTestLobbyBackend::ResetBoard()
{
	Board().Reset();
	bPromotionsRefused = false;
	MatchAddresses.Reset();
	ProductUserIds.Reset();
}

// Read at each GetMatchAddress call; an address already published in a lobby stays as it was.
// UHMTestReachableLobbyBackend does not consult it.
void UHMTestLobbyBackend::SetMatchAddressOf(const FString& PlatformUserId, const FString& Address) { MatchAddresses.Add(PlatformUserId, Address); }

// A member already on the board keeps the ids it joined with, so set this before the player logs
// in and joins.
void UHMTestLobbyBackend::SetProductUserIdOf(const FString& PlatformUserId, const FString& ProductUserId) { ProductUserIds.Add(PlatformUserId, ProductUserId); }

void UHMTestLobbyBackend::SetPromotionsRefused(bool bRefused) { bPromotionsRefused = bRefused; }

FTandemoraLobby UHMTestLobbyBackend::GetBoardLobby(const FString& LobbyId)
{
	const FBoardLobby* Entry = Board().Find(LobbyId);
	return Entry != nullptr ? Entry->Lobby : FTandemoraLobby();
}

void UHMTestLobbyBackend::WriteMemberRaw(const FString& LobbyId, const FString& PlatformUserId, const FTandemoraAttributeMap& Attributes)
{
	FBoardLobby* Entry = Board().Find(LobbyId);
	if (Entry == nullptr) { return; }
	for (FTandemoraLobbyMember& Member : Entry->Lobby.Members)
	{
		if (Member.UserId.PlatformUserId == PlatformUserId)
		{
			// Merges: keys not given keep their values, so withdrawing an announcement takes an
			// explicit empty "hm_addr".
			for (const auto& Pair : Attributes) { AttributeMapAdd(Member.Attributes, Pair.Key, Pair.Value); }
		}
	}
	NotifyAll(LobbyId);
}

void UHMTestLobbyBackend::DropMember(const FString& PlatformUserId)
{
	TArray<FString> Changed;
	for (auto& Pair : Board())
	{
		FTandemoraLobby& Lobby = Pair.Value.Lobby;
		const int32 Removed = Lobby.Members.RemoveAll([&PlatformUserId](const FTandemoraLobbyMember& Member) { return Member.UserId.PlatformUserId == PlatformUserId; });
		if (Removed == 0) { continue; }
		// Seats match by process name, which GetLocalUser uses as the platform id. Removing the
		// seat first keeps NotifyAll from running code in the process that is gone.
		Pair.Value.Seats.RemoveAll([&PlatformUserId](const FSeat& Seat) { return Seat.Process->GetName() == PlatformUserId; });
		// With members A, B, C and owner A, dropping A makes B the owner; an emptied lobby gets a
		// blank owner and stays on the board.
		if (Lobby.Owner.PlatformUserId == PlatformUserId) { Lobby.Owner = Lobby.Members.IsEmpty() ? FTandemoraUserId() : Lobby.Members[0].UserId; }
		Changed.Add(Pair.Key);
	}
	// Told only after the walk, since a core's reaction may change the map being iterated.
	for (const FString& LobbyId : Changed) { NotifyAll(LobbyId); }
}

void UHMTestLobbyBackend::SetMatchAddressRaw(const FString& LobbyId, const FString& Address)
{
	if (FBoardLobby* Entry = Board().Find(LobbyId)) { Entry->Lobby.MatchAddress = Address; }
	NotifyAll(LobbyId);
}

uint8 UHMTestLobbyBackend::GetCapabilities() const { return (uint8)ETandemoraCapabilities::Lobbies; }

// Identity belongs to the running process, not to this object: called outside any process, it
// yields an empty platform id.
FTandemoraUserId UHMTestLobbyBackend::GetLocalUser() const
{
	FTandemoraUserId User;
	User.Platform = ETandemoraPlatform::Steam;
	User.PlatformUserId = FSimProcess::Current() != nullptr ? FSimProcess::Current()->GetName() : FString();
	User.ProductUserId = ProductUserIds.FindRef(User.PlatformUserId);
	return User;
}

FString UHMTestLobbyBackend::GetLocalDisplayName() const { return GetLocalUser().PlatformUserId; }

bool UHMTestLobbyBackend::OwnsLobbyId(const FString& LobbyId) const { return Board().Contains(LobbyId); }

void UHMTestLobbyBackend::CreateLobby(const FTandemoraLobbySettings&, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion)
{
	// Counting gives unique ids because single lobbies are never removed: with two on the board,
	// the next is "lobby3".
	const FString LobbyId = FString::Printf(TEXT("lobby%d"), Board().Num() + 1);
	FBoardLobby& Entry = Board().Add(LobbyId);
	Entry.Lobby.LobbyId = LobbyId;
	Entry.Lobby.Owner = LocalMember.UserId;
	Entry.Lobby.Members.Add(LocalMember);
	Entry.Seats.Add({ FSimProcess::Current(), this });
	// No NotifyAll: the creator holds the only seat and gets the lobby here.
	Completion(FTandemoraError(), Entry.Lobby);
}

void UHMTestLobbyBackend::JoinLobby(const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion)
{
	FBoardLobby* Entry = Board().Find(LobbyId);
	if (Entry == nullptr)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("No such lobby")), FTandemoraLobby());
		return;
	}
	Entry->Lobby.Members.Add(LocalMember);
	Entry->Seats.Add({ FSimProcess::Current(), this });
	// Completion comes first, so the joiner has the lobby in hand before the update that also
	// reaches its own new seat.
	Completion(FTandemoraError(), Entry->Lobby);
	NotifyAll(LobbyId);
}

void UHMTestLobbyBackend::LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	FBoardLobby* Entry = Board().Find(LobbyId);
	if (Entry == nullptr || FindMember(Entry->Lobby, GetLocalUser()) == nullptr)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("Not in a lobby")));
		return;
	}
	const FTandemoraUserId Local = GetLocalUser();
	Entry->Lobby.Members.RemoveAll([&Local](const FTandemoraLobbyMember& Member) { return UserIdEquals(Member.UserId, Local); });
	// The leaver's seat goes before NotifyAll, so it learns of leaving only through its
	// completion.
	Entry->Seats.RemoveAll([this](const FSeat& Seat) { return Seat.Backend.Get() == this; });
	Completion(FTandemoraError());
	NotifyAll(LobbyId);
}

void UHMTestLobbyBackend::SetMemberAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion)
{
	FBoardLobby* Entry = Board().Find(LobbyId);
	FTandemoraLobbyMember* Member = Entry != nullptr ? FindMember(Entry->Lobby, GetLocalUser()) : nullptr;
	if (Member == nullptr)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("Not in a lobby")));
		return;
	}
	for (const auto& Pair : Attributes) { AttributeMapAdd(Member->Attributes, Pair.Key, Pair.Value); }
	Completion(FTandemoraError());
	NotifyAll(LobbyId);
}

void UHMTestLobbyBackend::PromoteMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion)
{
	FBoardLobby* Entry = Board().Find(LobbyId);
	if (Entry == nullptr || FindMember(Entry->Lobby, Member) == nullptr)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("No such member")));
		return;
	}
	if (bPromotionsRefused)
	{
		Completion(FTandemoraError(ETandemoraResult::Failed, TEXT("The service refused the promotion")));
		return;
	}
	// MatchAddress is left alone: after A promotes B it can still read "test.A" until B publishes
	// its match.
	Entry->Lobby.Owner = Member;
	Completion(FTandemoraError());
	NotifyAll(LobbyId);
}

void UHMTestLobbyBackend::PublishMatch(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	FBoardLobby* Entry = Board().Find(LobbyId);
	if (Entry == nullptr)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("Not in a lobby")));
		return;
	}
	// GetMatchAddress is virtual, so the reachable backend publishes a real host and port here.
	Entry->Lobby.MatchAddress = GetMatchAddress(GetLocalUser());
	Completion(FTandemoraError());
	NotifyAll(LobbyId);
}

FString UHMTestLobbyBackend::GetMatchAddress(const FTandemoraUserId& Host) const
{
	// A given address wins; otherwise "B" yields "test.B", and an empty id yields an empty address
	// rather than a bare "test.".
	if (const FString* Given = MatchAddresses.Find(Host.PlatformUserId)) { return *Given; }
	return Host.PlatformUserId.IsEmpty() ? FString() : TEXT("test.") + Host.PlatformUserId;
}

FString UHMTestReachableLobbyBackend::GetMatchAddress(const FTandemoraUserId& Host) const
{
	const FSimulation* Sim = FSimulation::Get();
	// Processes are named by platform id, so the id finds the game; without a simulation or a
	// matching process the address is empty.
	const FSimProcess* Game = Sim != nullptr && !Host.PlatformUserId.IsEmpty() ? Sim->FindProcess(Host.PlatformUserId) : nullptr;
	return Game != nullptr ? FString::Printf(TEXT("%s:%d"), *Game->GetHostAddress(), FURL::DefaultPort) : FString();
}
