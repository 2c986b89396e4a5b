// Matches: the owner opens a listen server and publishes its address in the lobby; members see
// the address in a lobby update and travel to it.
#include "TandemoraSubsystem.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "UObject/Package.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystemPrivate.h"

using namespace Tandemora;

namespace
{
	const TCHAR* const NotInLobbyMessage = TEXT("Not in a lobby");

	// A null world gives false, as do standalone games, clients and dedicated servers.
	bool IsListenServer(const UWorld* World)
	{
		return World && World->GetNetMode() == NM_ListenServer;
	}
}

// The engine only notes the URL here and travels on a later tick, so callers return before the map
// changes. TRAVEL_Absolute drops the options of the previous URL.
void UTandemoraSubsystem::TravelTo(UWorld* World, const FString& URL)
{
	if (GEngine && World)
	{
		GEngine->SetClientTravel(World, *URL, TRAVEL_Absolute);
	}
}

// Only starts the travel. The completion is kept until HandlePostLoadMap publishes the address or
// HandleTravelFailure reports an error; refusals before that are answered at once.
void UTandemoraSubsystem::StartMatch(const FString& Map, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	UWorld* World = GetWorld();
	if (!IsInLobby() || !Backend || !World)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, NotInLobbyMessage));
		return;
	}
	if (!IsLocalOwner())
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("Only the lobby owner can start the match")));
		return;
	}
	// Only one start may be pending: a second would overwrite the stored completion, and the first
	// caller would never be answered.
	if (PendingStartMatchCompletion)
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("The match is already starting")));
		return;
	}
	// Comes before the travel because the listen server creates its net driver while the map
	// loads.
	if (!Backend->EnableP2PNetDriver())
	{
		Completion(FTandemoraError(ETandemoraResult::NotSupported, TEXT("P2P networking is not available for this lobby")));
		return;
	}

	FString MapPath = Map;
	// An empty map restarts the current one. In the editor the play prefix is removed:
	// /Game/Maps/UEDPIE_0_Arena becomes /Game/Maps/Arena, and the travel URL ends in ?listen.
	if (MapPath.IsEmpty())
	{
		const UPackage* Package = World->GetOutermost();
		MapPath = UWorld::RemovePIEPrefix(Package ? Package->GetName() : World->URL.Map);
	}
	PendingStartMatchCompletion = std::move(Completion);
	// Lets HandlePostLoadMap notice that the player changed lobbies during the load.
	MatchLobbyId = CurrentLobby.LobbyId;
	UE_LOG(LogTandemora, Log, TEXT("Starting the match on %s as a listen server"), *MapPath);
	TravelTo(World, MapPath + TEXT("?listen"));
}

// Finishes a pending StartMatch. With none pending, it publishes a listen server the owner opened
// after EnableLobbyP2PNetDriver, or gives the game its net driver back. Maps of other worlds, such
// as a second player's in the editor, are ignored.
void UTandemoraSubsystem::HandlePostLoadMap(UWorld* World)
{
	if (!World || World != GetWorld())
	{
		return;
	}
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();

	if (!PendingStartMatchCompletion)
	{
		if (IsInLobby() && Backend && !P2PLobbyId.IsEmpty() && SameText(P2PLobbyId, CurrentLobby.LobbyId) && CurrentLobby.MatchAddress.IsEmpty()
			&& IsLocalOwner() && IsListenServer(World))
		{
			// Cleared first so that the next map load does not publish again for the same mark.
			P2PLobbyId.Empty();
			Backend->PublishMatch(CurrentLobby.LobbyId, WrapOwnerOperationCompletion(CurrentLobby.LobbyId, [](const FTandemoraError& Error)
			{
				if (!Error.IsSuccess())
				{
					UE_LOG(LogTandemora, Warning, TEXT("Could not publish the match address: %s"), *EscapeForLog(Error.Message));
				}
			}));
		}
		// A set P2PLobbyId or a match address means the P2P driver is still needed, so it is
		// restored only in a standalone world with neither.
		if (World->GetNetMode() == NM_Standalone && !PendingStartMatchCompletion && P2PLobbyId.IsEmpty() && CurrentLobby.MatchAddress.IsEmpty())
		{
			RestoreGameNetDriver();
		}
		return;
	}

	// Taken out and cleared before it is called, so the callback can start another match without
	// being refused as already starting.
	FTandemoraErrorCallback Completion = MoveTemp(PendingStartMatchCompletion);
	PendingStartMatchCompletion = nullptr;
	// Started in lobby A and now in B, the address must not be published: the caller gets NotFound
	// instead.
	if (!IsInLobby() || !Backend || !SameText(CurrentLobby.LobbyId, MatchLobbyId))
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("Left the lobby while the match was starting")));
		return;
	}
	if (!IsListenServer(World))
	{
		Completion(FTandemoraError(ETandemoraResult::Failed, TEXT("The map loaded, but not as a listen server")));
		return;
	}
	Backend->PublishMatch(MatchLobbyId, WrapOwnerOperationCompletion(MatchLobbyId, [Completion = std::move(Completion)](const FTandemoraError& Error)
	{
		if (!Error.IsSuccess())
		{
			UE_LOG(LogTandemora, Warning, TEXT("Could not publish the match address: %s"), *EscapeForLog(Error.Message));
		}
		Completion(Error);
	}));
}

// Ends a pending StartMatch that will see no map load. A failure without a world cannot be matched
// to a game instance and is taken as this one's.
void UTandemoraSubsystem::HandleTravelFailure(UWorld* World, ETravelFailure::Type /*FailureType*/, const FString& ErrorText)
{
	if (World && World->GetGameInstance() != GetOuter())
	{
		return;
	}
	if (!PendingStartMatchCompletion)
	{
		return;
	}
	FTandemoraErrorCallback Completion = MoveTemp(PendingStartMatchCompletion);
	PendingStartMatchCompletion = nullptr;
	Completion(FTandemoraError(ETandemoraResult::Failed, FString::Printf(TEXT("Travel failed: %s"), *ErrorText)));
}

// For an owner whose listen server is already running: it publishes the address without any
// travel.
void UTandemoraSubsystem::PublishMatch(FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	UWorld* World = GetWorld();
	if (!IsInLobby() || !Backend || !World)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, NotInLobbyMessage));
		return;
	}
	if (!IsLocalOwner() || !IsListenServer(World))
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("Only a lobby owner running a listen server can publish the match")));
		return;
	}
	Backend->PublishMatch(CurrentLobby.LobbyId, WrapOwnerOperationCompletion(CurrentLobby.LobbyId, std::move(Completion)));
}

// Clears the address in the lobby first and travels only once that has succeeded. With an empty
// ReturnMap the owner stays on the current map.
void UTandemoraSubsystem::EndMatch(const FString& ReturnMap, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!Backend)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, NotInLobbyMessage));
		return;
	}
	if (!IsLocalOwner())
	{
		Completion(FTandemoraError(ETandemoraResult::NotOwner, TEXT("Only the lobby owner can end the match")));
		return;
	}
	if (CurrentLobby.MatchAddress.IsEmpty())
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("The lobby has no match running")));
		return;
	}
	// Otherwise the mark would keep HandlePostLoadMap from restoring the game's net driver on the
	// return map.
	P2PLobbyId.Empty();
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	Backend->ClearMatch(CurrentLobby.LobbyId, WrapOwnerOperationCompletion(CurrentLobby.LobbyId, [WeakThis, ReturnMap, Completion = std::move(Completion)](const FTandemoraError& Error)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		UWorld* World = This ? This->GetWorld() : nullptr;
		if (World && Error.IsSuccess() && !ReturnMap.IsEmpty())
		{
			UE_LOG(LogTandemora, Log, TEXT("The match ended, travelling to %s"), *EscapeForLog(ReturnMap));
			This->TravelTo(World, ReturnMap);
		}
		Completion(Error);
	}));
}

// Runs on lobby updates, which can repeat an address. JoinedMatchAddress makes each new one count
// once: the second update in a row with the same address returns here.
void UTandemoraSubsystem::HandleLobbyMatchUpdate()
{
	const FString Address = CurrentLobby.MatchAddress;
	if (Address.IsEmpty() || IsLocalOwner() || SameText(Address, JoinedMatchAddress))
	{
		return;
	}
	// Stored before the checks below, so an address turned down by them is not considered again on
	// the next update.
	JoinedMatchAddress = Address;
	if (IsLocalMatchHost())
	{
		UE_LOG(LogTandemora, Log, TEXT("The lobby's match at %s points at this player but was started by an earlier process, not travelling"), *EscapeForLog(Address));
		return;
	}
	const UWorld* World = GetWorld();
	if (World && World->GetNetMode() != NM_Standalone)
	{
		UE_LOG(LogTandemora, Log, TEXT("The match moved to %s while already in a networked game, not travelling"), *EscapeForLog(Address));
		return;
	}
	OnMatchStarting.Broadcast(CurrentLobby.LobbyId, Address);
	if (!GetTandemoraSettings()->bAutoJoinMatch)
	{
		return;
	}
	// The online-subsystem bridge joins this lobby's match itself.
	if (!SuppressAutoJoinLobbyId.IsEmpty() && SameText(SuppressAutoJoinLobbyId, CurrentLobby.LobbyId))
	{
		return;
	}
	PendingAutoJoinAddress = Address;
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	// A delay of 0 moves the join to a later tick, out of the lobby update being handled.
	// Returning false makes the ticker run once.
	FTSTicker::GetCoreTicker().AddTicker(TEXT("TandemoraAutoJoinMatch"), 0.0f, [WeakThis](float)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		// Things may have changed by then: the match may have ended or moved, or another join may
		// have cleared the pending address.
		if (This && !This->PendingAutoJoinAddress.IsEmpty() && SameText(This->PendingAutoJoinAddress, This->CurrentLobby.MatchAddress))
		{
			This->PendingAutoJoinAddress.Empty();
			This->JoinMatch();
		}
		return false;
	});
}

bool UTandemoraSubsystem::JoinMatch()
{
	if (!IsInLobby() || !GetCurrentLobbyBackend() || !GetWorld() || CurrentLobby.MatchAddress.IsEmpty() || IsLocalOwner() || IsLocalMatchHost())
	{
		return false;
	}
	return JoinMatchAt(CurrentLobby.MatchAddress);
}

// Unlike JoinMatch this takes a given address and does not ask who owns the lobby, but it refuses
// the player's own address. True means the travel was requested, not that the connection
// succeeded.
bool UTandemoraSubsystem::JoinMatchAt(const FString& Address)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	UWorld* World = GetWorld();
	if (!IsInLobby() || !Backend || !World || CurrentLobby.MatchAddress.IsEmpty() || Address.IsEmpty() || SameText(Address, GetLobbyMatchAddress(LocalUser)))
	{
		return false;
	}
	if (!Backend->EnableP2PNetDriver())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Cannot join the match: P2P networking is not available"));
		return false;
	}
	// Keeps a waiting auto-join ticker from travelling a second time.
	PendingAutoJoinAddress.Empty();
	JoinedMatchAddress = Address;
	UE_LOG(LogTandemora, Log, TEXT("Joining the match at %s"), *EscapeForLog(Address));
	TravelTo(World, Address);
	return true;
}

FString UTandemoraSubsystem::GetLobbyMatchAddress(const FTandemoraUserId& UserId) const
{
	const UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	return Backend ? Backend->GetMatchAddress(UserId) : FString();
}

bool UTandemoraSubsystem::IsLocalMatchHost() const
{
	// The empty check is needed: without a match or a backend both strings would be empty and
	// compare as equal, making the player a host.
	return !CurrentLobby.MatchAddress.IsEmpty() && SameText(CurrentLobby.MatchAddress, GetLobbyMatchAddress(LocalUser));
}

// Hands the address to a caller that makes the connection itself. EnableP2PNetDriver is tested
// last, so the driver is not switched on when another condition already refuses.
bool UTandemoraSubsystem::PrepareMatchConnection(FString& OutAddress)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (CurrentLobby.MatchAddress.IsEmpty() || IsLocalOwner() || IsLocalMatchHost() || !IsInLobby() || !Backend || !Backend->EnableP2PNetDriver())
	{
		return false;
	}
	// Tells HandlePostLoadMap to leave the P2P driver in place while this connection is made.
	P2PLobbyId = CurrentLobby.LobbyId;
	PendingAutoJoinAddress.Empty();
	SuppressAutoJoinLobbyId.Empty();
	JoinedMatchAddress = CurrentLobby.MatchAddress;
	OutAddress = CurrentLobby.MatchAddress;
	return true;
}

// Marks the lobby as using P2P. If its owner then opens a listen server without StartMatch,
// HandlePostLoadMap uses the mark to publish the address.
bool UTandemoraSubsystem::EnableLobbyP2PNetDriver()
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (IsInLobby() && Backend && Backend->EnableP2PNetDriver())
	{
		P2PLobbyId = CurrentLobby.LobbyId;
		return true;
	}
	return false;
}
