// Getting into a lobby: create, search, join and quick match, with their guards.
#include "TandemoraSubsystem.h"

#include "TandemoraSettings.h"
#include "TandemoraSubsystemPrivate.h"

using namespace Tandemora;

namespace
{
	const TCHAR* const NoLobbyServiceMessage = TEXT("No lobby service, call Login first");
	const TCHAR* const LoggedOutDuringQuickMatchMessage = TEXT("Logged out during the quick match");

	// The tdc_ attributes carry their flags and numbers as text, and SetJoinInProgress later
	// writes the same type under the same key.
	FTandemoraAttribute MakeStringAttribute(const FString& Value)
	{
		FTandemoraAttribute Attribute;
		Attribute.Type = ETandemoraAttributeType::String;
		Attribute.StringValue = Value;
		return Attribute;
	}

	/** How many lobbies to ask the backend for so that enough joinable ones remain after filtering. */
	int32 OverFetchCount(int32 MaxResults)
	{
		// In 64 bits: twice a large MaxResults must not wrap.
		return (int32)FMath::Clamp<int64>((int64)MaxResults * 2, 1, 200);
	}

	/**
	 * The answer of a create or join that arrives once the subsystem has shut down or is gone:
	 * nobody would track a lobby it entered, so the lobby is left again when its backend is still
	 * there to ask, and the caller hears that the request failed.
	 */
	void AbandonLateLobby(const TWeakObjectPtr<UTandemoraBackend>& WeakBackend, const FTandemoraError& Error, const FTandemoraLobby& Lobby, const FTandemoraLobbyCallback& Completion)
	{
		// A request that failed entered no lobby, so there is nothing to leave and the caller gets
		// the original error.
		if (!Error.IsSuccess())
		{
			Completion(Error, Lobby);
			return;
		}
		if (UTandemoraBackend* Backend = WeakBackend.Get())
		{
			UE_LOG(LogTandemora, Log, TEXT("Leaving lobby %s again: the game instance is gone"), *EscapeForLog(Lobby.LobbyId));
			Backend->LeaveLobby(Lobby.LobbyId, [](const FTandemoraError&) {});
		}
		Completion(FTandemoraError(ETandemoraResult::Canceled, GameInstanceGoneMessage), FTandemoraLobby());
	}
}

// The member record handed to a backend on create and join. It also stands in as the sender of the
// player's own chat when the member list does not hold them.
FTandemoraLobbyMember UTandemoraSubsystem::MakeLocalMember() const
{
	FTandemoraLobbyMember Member;
	Member.UserId = LocalUser;
	Member.DisplayName = LocalDisplayName;
	return Member;
}

// Returns the first active sanction whose action is listed in the LobbyBlockingSanctions setting.
// An expired sanction, or an active one that is not listed, does not keep the player out of
// lobbies.
FTandemoraError UTandemoraSubsystem::CheckLobbySanctions() const
{
	const FDateTime Now = FDateTime::UtcNow();
	const TArray<FString>& Blocking = GetTandemoraSettings()->LobbyBlockingSanctions;
	for (const FTandemoraSanction& Sanction : LocalSanctions)
	{
		if (!IsSanctionActive(Sanction, Now))
		{
			continue;
		}
		const bool bBlocks = Blocking.ContainsByPredicate([&Sanction](const FString& Action) { return Action.Equals(Sanction.Action, ESearchCase::IgnoreCase); });
		if (bBlocks)
		{
			const FString Duration = Sanction.bPermanent ? FString(TEXT("permanently")) : FString::Printf(TEXT("until %s"), *FormatSanctionTime(Sanction.TimeExpires));
			return FTandemoraError(ETandemoraResult::Sanctioned, FString::Printf(TEXT("The player has the sanction %s %s"), *Sanction.Action, *Duration));
		}
	}
	return FTandemoraError();
}

// The rules a lobby itself sets for who may enter. A running match without join in progress
// refuses first, for both kinds of lobby; the platform rules apply to Tandemora lobbies only. Free
// seats are left out on purpose of the result: JoinLobby runs this on a lobby the player has just
// entered, where 4 of 4 members can include the player, and a seat check would throw the last
// arrival out again.
FTandemoraError UTandemoraSubsystem::CheckJoinLobby(const FTandemoraLobby& Lobby) const
{
	if (!Lobby.MatchAddress.IsEmpty() && !Lobby.bAllowJoinInProgress)
	{
		return FTandemoraError(ETandemoraResult::MatchInProgress, TEXT("The lobby's match has started and it does not allow join in progress"));
	}
	if (!Lobby.bTandemora)
	{
		return FTandemoraError();
	}
	// Both sides are folded, so a developer-tool login passes a lobby that requires Epic.
	const ETandemoraPlatform Local = LobbyPlatform(LocalUser.Platform);
	const ETandemoraPlatform Required = LobbyPlatform(Lobby.RequiredPlatform);
	if (Required != ETandemoraPlatform::Unknown && Required != Local)
	{
		return FTandemoraError(ETandemoraResult::PlatformNotAllowed, TEXT("The lobby only allows players on another platform"));
	}
	// With cross-platform matchmaking off, only a lobby restricted to the player's own platform is
	// left. One that requires no platform (Unknown) is refused below, because others could be in
	// it.
	if (bTandemoraMatchmaking || Required == Local)
	{
		return FTandemoraError();
	}
	return FTandemoraError(ETandemoraResult::PlatformNotAllowed, TEXT("Tandemora matchmaking is turned off and the lobby allows other platforms"));
}

// The full answer for a lobby seen from outside: an id, a free seat (3 of 4 passes, 4 of 4 does
// not), the lobby's own rules and the player's sanctions.
bool UTandemoraSubsystem::CanJoinLobby(const FTandemoraLobby& Lobby) const
{
	return !Lobby.LobbyId.IsEmpty() && Lobby.NumMembers < Lobby.MaxMembers && CheckJoinLobby(Lobby).IsSuccess() && CheckLobbySanctions().IsSuccess();
}

// The common gate for CreateLobby, JoinLobby and QuickMatch. The caller says what counts as busy:
// QuickMatch also counts a running quick match, while the other two pass bLobbyBusy alone, because
// a quick match goes through them and would otherwise be refused by its own flag.
FTandemoraError UTandemoraSubsystem::CheckLobbyEntry(const UTandemoraBackend* Backend, bool bBusy) const
{
	if (!Backend)
	{
		return FTandemoraError(ETandemoraResult::NotLoggedIn, NoLobbyServiceMessage);
	}
	if (IsInLobby())
	{
		return FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("Already in a lobby, leave it first"));
	}
	if (bBusy)
	{
		return FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("A lobby is already being created or joined"));
	}
	return CheckLobbySanctions();
}

// Refusals are answered before this returns. Otherwise the backend's answer goes one of three
// ways: the subsystem is gone or shut down, the player logged out meanwhile, or the lobby becomes
// the current one. In the first two a created lobby is left again, so the player does not stay in
// a lobby that nothing here tracks.
void UTandemoraSubsystem::CreateLobby(const FTandemoraLobbySettings& Settings, FTandemoraLobbyCallback Completion)
{
	UTandemoraBackend* Backend = GetLobbyBackend();
	const FTandemoraError Refusal = CheckLobbyEntry(Backend, bLobbyBusy);
	if (!Refusal.IsSuccess())
	{
		Completion(Refusal, FTandemoraLobby());
		return;
	}

	FTandemoraLobbySettings Request = Settings;
	// Only the restriction is written; a lobby that allows join in progress gets no attribute
	// here. SetJoinInProgress changes the same key later.
	if (!Request.bAllowJoinInProgress)
	{
		AttributeMapAdd(Request.Attributes, TEXT("tdc_jip"), MakeStringAttribute(TEXT("0")));
	}
	const ETandemoraPlatform HostPlatform = LobbyPlatform(LocalUser.Platform);
	// With matchmaking turned off, the lobby is restricted even if the caller did not ask for it.
	// An unknown host platform has no number to restrict to, so no attribute is added.
	if ((Request.bSamePlatformOnly || !bTandemoraMatchmaking) && HostPlatform != ETandemoraPlatform::Unknown)
	{
		AttributeMapAdd(Request.Attributes, TEXT("tdc_only"), MakeStringAttribute(FString::Printf(TEXT("%d"), (int32)HostPlatform)));
	}

	// The flags are set before the backend is called. Should it answer inside the call, setting
	// them afterwards would leave bLobbyBusy on and block every later create and join.
	bLobbyBusy = true;
	bLobbyOperationOnService = Backend == m_ServiceBackend;
	bLogoutDuringLobbyOperation = false;

	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	TWeakObjectPtr<UTandemoraBackend> WeakBackend(Backend);
	Backend->CreateLobby(Request, MakeLocalMember(), [WeakThis, WeakBackend, Completion = std::move(Completion)](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		if (!This || This->bShutDown)
		{
			AbandonLateLobby(WeakBackend, Error, Lobby, Completion);
			return;
		}
		// Cleared before any completion runs, so that a caller can start its next lobby operation
		// from inside its callback.
		This->bLobbyBusy = false;
		if (This->bLogoutDuringLobbyOperation)
		{
			This->bLogoutDuringLobbyOperation = false;
			UTandemoraBackend* Backend = WeakBackend.Get();
			if (Error.IsSuccess() && Backend)
			{
				UE_LOG(LogTandemora, Log, TEXT("Leaving lobby %s again: logged out while it was created"), *EscapeForLog(Lobby.LobbyId));
				Backend->LeaveLobby(Lobby.LobbyId, [](const FTandemoraError&) {});
			}
			// The caller hears Canceled whether the creation succeeded or failed, since the login
			// that asked for it has ended.
			Completion(FTandemoraError(ETandemoraResult::Canceled, TEXT("Logged out while the lobby was created")), FTandemoraLobby());
			return;
		}
		if (Error.IsSuccess())
		{
			// Runs before the completion, so the caller finds CurrentLobby already filled in.
			This->HandleLobbyUpdated(Lobby);
		}
		Completion(Error, Lobby);
	});
}

// Unless unjoinable lobbies are wanted, asks the backend for more than needed and drops those
// CheckJoinLobby refuses. Full lobbies can remain in the result, as that check does not look at
// seats.
void UTandemoraSubsystem::FindLobbies(const FTandemoraLobbySearch& Search, FTandemoraLobbyListCallback Completion)
{
	UTandemoraBackend* Backend = GetLobbyBackend();
	if (!Backend)
	{
		Completion(FTandemoraError(ETandemoraResult::NotLoggedIn, NoLobbyServiceMessage), TArray<FTandemoraLobby>());
		return;
	}
	if (Search.bIncludeUnjoinable)
	{
		Backend->FindLobbies(Search, std::move(Completion));
		return;
	}
	FTandemoraLobbySearch Request = Search;
	Request.MaxResults = OverFetchCount(Search.MaxResults);
	// At least one, matching the lower bound of OverFetchCount: a request for 0 results still
	// returns up to one lobby.
	const int32 Wanted = FMath::Max(Search.MaxResults, 1);

	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	Backend->FindLobbies(Request, [WeakThis, Wanted, Completion = std::move(Completion)](const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies)
	{
		const UTandemoraSubsystem* This = WeakThis.Get();
		TArray<FTandemoraLobby> Kept;
		for (const FTandemoraLobby& Lobby : Lobbies)
		{
			if (Kept.Num() >= Wanted)
			{
				break;
			}
			// Once the subsystem is gone its rules cannot be evaluated, so the lobbies are passed
			// on unfiltered up to the wanted number.
			if (!This || This->CheckJoinLobby(Lobby).IsSuccess())
			{
				Kept.Add(Lobby);
			}
		}
		Completion(Error, Kept);
	});
}

// Only an id is known beforehand, so the lobby's own rules are checked after entry, on the lobby
// the backend returns. If they refuse, or the player logged out meanwhile, the lobby is left again
// and the caller gets that reason instead of a success.
void UTandemoraSubsystem::JoinLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion)
{
	UTandemoraBackend* Backend = GetBackendForLobbyId(LobbyId);
	const FTandemoraError Refusal = CheckLobbyEntry(Backend, bLobbyBusy);
	if (!Refusal.IsSuccess())
	{
		Completion(Refusal, FTandemoraLobby());
		return;
	}

	bLobbyBusy = true;
	bLobbyOperationOnService = Backend == m_ServiceBackend;
	// While this is set, HandleLobbyUpdated ignores reports of a new lobby that CheckJoinLobby
	// refuses. Without it, a backend update arriving ahead of the join's answer could make such a
	// lobby current.
	bJoiningLobby = true;
	bLogoutDuringLobbyOperation = false;

	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	TWeakObjectPtr<UTandemoraBackend> WeakBackend(Backend);
	Backend->JoinLobby(LobbyId, MakeLocalMember(), [WeakThis, WeakBackend, Completion = std::move(Completion)](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		if (!This || This->bShutDown)
		{
			AbandonLateLobby(WeakBackend, Error, Lobby, Completion);
			return;
		}
		const bool bLoggedOut = This->bLogoutDuringLobbyOperation;
		This->bLogoutDuringLobbyOperation = false;

		FTandemoraError Outcome = Error;
		if (Error.IsSuccess())
		{
			Outcome = bLoggedOut ? FTandemoraError(ETandemoraResult::Canceled, TEXT("Logged out while the lobby was joined")) : This->CheckJoinLobby(Lobby);
		}

		if (Error.IsSuccess() && !Outcome.IsSuccess())
		{
			UTandemoraBackend* Backend = WeakBackend.Get();
			if (!Backend)
			{
				// Nobody is left to leave the lobby again: still never report it as joined.
				This->bJoiningLobby = false;
				This->bLobbyBusy = false;
				Completion(Outcome, FTandemoraLobby());
				return;
			}
			UE_LOG(LogTandemora, Log, TEXT("Leaving lobby %s again: %s"), *EscapeForLog(Lobby.LobbyId), *EscapeForLog(Outcome.Message));
			// Both flags stay set until the leave has answered, so no other create or join can
			// start while the player is still on the way out. The leave's own error is dropped;
			// the caller needs the reason for the refusal.
			Backend->LeaveLobby(Lobby.LobbyId, [WeakThis, Outcome, Completion](const FTandemoraError&)
			{
				if (UTandemoraSubsystem* Owner = WeakThis.Get())
				{
					Owner->bJoiningLobby = false;
					Owner->bLobbyBusy = false;
				}
				Completion(Outcome, FTandemoraLobby());
			});
			return;
		}

		This->bJoiningLobby = false;
		This->bLobbyBusy = false;
		if (Error.IsSuccess())
		{
			This->HandleLobbyUpdated(Lobby);
		}
		Completion(Error, Lobby);
	});
}

// Searches, orders what was found and tries the candidates one at a time, then creates a lobby if
// none could be joined. bQuickMatchRunning spans the whole chain, while bLobbyBusy covers only the
// single join or create in progress, so each way out has to clear the former.
void UTandemoraSubsystem::QuickMatch(const FTandemoraLobbySearch& Search, const FTandemoraLobbySettings& CreateSettings, FTandemoraLobbyCallback Completion)
{
	const UTandemoraBackend* Backend = GetLobbyBackend();
	const FTandemoraError Refusal = CheckLobbyEntry(Backend, bLobbyBusy || bQuickMatchRunning);
	if (!Refusal.IsSuccess())
	{
		Completion(Refusal, FTandemoraLobby());
		return;
	}

	bQuickMatchRunning = true;
	bQuickMatchOnService = Backend == m_ServiceBackend;
	bLogoutDuringQuickMatch = false;
	FTandemoraLobbySearch Request = Search;
	// Overrides the caller's search: a lobby that CheckJoinLobby refuses would only use up one of
	// the attempts.
	Request.bIncludeUnjoinable = false;

	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	FindLobbies(Request, [WeakThis, CreateSettings, Completion = std::move(Completion)](const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		if (!This || This->bShutDown)
		{
			Completion(FTandemoraError(ETandemoraResult::Canceled, GameInstanceGoneMessage), FTandemoraLobby());
			return;
		}
		if (This->bLogoutDuringQuickMatch)
		{
			// What was found belongs to the ended login: joining or creating now would enter a
			// lobby the player no longer asked for.
			This->bLogoutDuringQuickMatch = false;
			This->bQuickMatchRunning = false;
			Completion(FTandemoraError(ETandemoraResult::Canceled, LoggedOutDuringQuickMatchMessage), FTandemoraLobby());
			return;
		}
		if (!Error.IsSuccess())
		{
			This->bQuickMatchRunning = false;
			Completion(Error, FTandemoraLobby());
			return;
		}
		TSharedRef<FTandemoraQuickMatchState> State = MakeShared<FTandemoraQuickMatchState>();
		for (const FTandemoraLobby& Lobby : Lobbies)
		{
			if (Lobby.NumMembers < Lobby.MaxMembers)
			{
				State->Candidates.Add(Lobby);
			}
		}
		// Fullest first, to fill lobbies up. The sort is stable, so lobbies of equal size keep the
		// backend's order: sizes 2, 3, 3 become 3, 3, 2 with the two threes in their old order.
		State->Candidates.StableSort([](const FTandemoraLobby& A, const FTandemoraLobby& B) { return A.NumMembers > B.NumMembers; });
		State->CreateSettings = CreateSettings;
		State->Completion = Completion;
		This->TryNextQuickMatchLobby(State);
	});
}

// Each call uses up one candidate and one attempt, and a failed join calls it again with the same
// state. With seven candidates that all fail, five are joined in turn, two stay untried and the
// sixth call creates a lobby.
void UTandemoraSubsystem::TryNextQuickMatchLobby(TSharedRef<FTandemoraQuickMatchState> State)
{
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	// The one exit from this stage on. It clears bQuickMatchRunning before the caller is told, so
	// a new quick match can be started from the completion.
	FTandemoraLobbyCallback Final = [WeakThis, State](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
	{
		if (UTandemoraSubsystem* This = WeakThis.Get())
		{
			This->bQuickMatchRunning = false;
		}
		State->Completion(Error, Lobby);
	};

	if (State->Candidates.Num() > 0 && State->Attempts < 5)
	{
		// A copy, because removing the first element would invalidate a reference to it.
		const FTandemoraLobby Candidate = State->Candidates[0];
		State->Candidates.RemoveAt(0);
		++State->Attempts;
		JoinLobby(Candidate.LobbyId, [WeakThis, State, Final, LobbyId = Candidate.LobbyId](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
		{
			UTandemoraSubsystem* This = WeakThis.Get();
			if (This && This->bLogoutDuringQuickMatch)
			{
				This->bLogoutDuringQuickMatch = false;
				Final(FTandemoraError(ETandemoraResult::Canceled, LoggedOutDuringQuickMatchMessage), FTandemoraLobby());
				return;
			}
			// Whatever the reason for the failure, the next candidate is tried. Without a
			// subsystem there is nothing to go on with, and the error goes to the caller.
			if (!Error.IsSuccess() && This)
			{
				UE_LOG(LogTandemora, Log, TEXT("Quick match could not join lobby %s (%s), trying the next"), *EscapeForLog(LobbyId), *EscapeForLog(Error.Message));
				This->TryNextQuickMatchLobby(State);
				return;
			}
			Final(Error, Lobby);
		});
		return;
	}

	UE_LOG(LogTandemora, Log, TEXT("Quick match found no lobby to join after %d attempts, creating one"), State->Attempts);
	CreateLobby(State->CreateSettings, Final);
}
