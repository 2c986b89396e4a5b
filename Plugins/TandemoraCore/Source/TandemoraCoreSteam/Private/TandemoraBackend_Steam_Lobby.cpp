// Creating, finding, joining, leaving and querying Steam lobbies, their settings and attributes.
#include "TandemoraBackend_Steam.h"

#include "TandemoraSteamCallResult.h"
#include "TandemoraSteamText.h"
#include "steam/steam_api.h"
#include <cmath>

using namespace TandemoraSteam;

namespace
{
	FTandemoraError NotSteamLobbyError(const FString& LobbyId)
	{
		return FTandemoraError(ETandemoraResult::InvalidParameters, FString::Printf(TEXT("%s is not a Steam lobby id"), *LobbyId));
	}

	FTandemoraError RefusedDataError(const FString& Key, bool bMemberData)
	{
		return FTandemoraError(ETandemoraResult::Failed,
			FString::Printf(bMemberData ? TEXT("Steam refused the member data %s") : TEXT("Steam refused the lobby data %s"), *Key));
	}

	/** Leaves a Steam lobby when the library and its matchmaking are still there to ask. */
	void LeaveSteamLobby(uint64 LobbyId)
	{
		// SteamMatchmaking() is itself a call into the library, so the loaded check has to come
		// first.
		if (UTandemoraBackend_Steam::IsSteamLibraryLoaded() && SteamMatchmaking() != nullptr)
		{
			SteamMatchmaking()->LeaveLobby(CSteamID(LobbyId));
		}
	}

	// Used for creating a lobby and for changing its settings, so both map a visibility the same
	// way. InviteOnly becomes Steam's private type, which searches do not return.
	ELobbyType LobbyTypeOf(ETandemoraLobbyVisibility Visibility)
	{
		switch (Visibility)
		{
		case ETandemoraLobbyVisibility::FriendsOnly: return k_ELobbyTypeFriendsOnly;
		case ETandemoraLobbyVisibility::InviteOnly: return k_ELobbyTypePrivate;
		default: return k_ELobbyTypePublic;
		}
	}

	/** The sign of (lobby value - filter value); a NaN compares as below. */
	int32 CompareValues(const FTandemoraAttribute& Lobby, const FTandemoraAttribute& Filter)
	{
		// The filter's type picks the field to compare. That is sound only when both values have
		// the same type, which LobbyFailsFilter checks before it calls this.
		switch (Filter.Type)
		{
		// Compared rather than subtracted, as the difference of two large 64-bit values could
		// overflow and turn the sign around.
		case ETandemoraAttributeType::Int: return Lobby.IntValue < Filter.IntValue ? -1 : (Lobby.IntValue > Filter.IntValue ? 1 : 0);
		case ETandemoraAttributeType::Float:
			if (std::isnan(Lobby.FloatValue) || std::isnan(Filter.FloatValue))
			{
				// A NaN on either side counts as less, so Equal, Greater and GreaterOrEqual reject
				// the lobby, while NotEqual, Less and LessOrEqual accept it.
				return -1;
			}
			return Lobby.FloatValue < Filter.FloatValue ? -1 : (Lobby.FloatValue > Filter.FloatValue ? 1 : 0);
		case ETandemoraAttributeType::Bool: return (int32)Lobby.bBoolValue - (int32)Filter.bBoolValue;
		default:
		{
			const int32 Order = Lobby.StringValue.Compare(Filter.StringValue, ESearchCase::CaseSensitive);
			return Order < 0 ? -1 : (Order > 0 ? 1 : 0);
		}
		}
	}
}

// Called once Steam has already made the player a member. A null result means that the lobby has
// been left and the completion called, so the caller must simply return and not complete again.
UTandemoraBackend_Steam* UTandemoraBackend_Steam::BackendOfEnteredLobby(const TWeakObjectPtr<UTandemoraBackend_Steam>& WeakBackend, uint64 LobbyId, const FTandemoraLobbyCallback& Completion)
{
	// Entering writes member data and reads the lobby back: every step needs the interface.
	UTandemoraBackend_Steam* Backend = WeakBackend.Get();
	// The object can outlive its teardown until it is garbage collected, so a live weak pointer
	// alone is not enough.
	if (Backend != nullptr && !Backend->bTornDown && Backend->HasMatchmaking())
	{
		return Backend;
	}
	LeaveSteamLobby(LobbyId);
	InvokeLobbyCallback(Completion, SteamNotRunningError(), FTandemoraLobby());
	return nullptr;
}

// Serves answers that arrive after their call has timed out. Nobody is waiting for them any more,
// but Steam counts the player as a member, so the membership is given up unless it is the tracked
// one. It works without a backend too.
void UTandemoraBackend_Steam::LeaveUntrackedLobby(const TWeakObjectPtr<UTandemoraBackend_Steam>& WeakBackend, uint64 LobbyId)
{
	// A join that timed out may have been asked again and answered first: that membership stays.
	const UTandemoraBackend_Steam* Backend = WeakBackend.Get();
	if (Backend != nullptr && !Backend->bTornDown && Backend->CurrentSteamLobby == LobbyId)
	{
		return;
	}
	LeaveSteamLobby(LobbyId);
}

// Turns a refused join into an error that the caller can act on. Responses without a case of their
// own end as Failed, with the number kept in the text.
FTandemoraError UTandemoraBackend_Steam::JoinResponseToError(uint32 Response)
{
	switch (Response)
	{
	case k_EChatRoomEnterResponseDoesntExist: return FTandemoraError(ETandemoraResult::NotFound, TEXT("The lobby does not exist"));
	case k_EChatRoomEnterResponseNotAllowed:
	case k_EChatRoomEnterResponseBanned:
	case k_EChatRoomEnterResponseLimited: return FTandemoraError(ETandemoraResult::Failed, TEXT("Not allowed to join the lobby"));
	case k_EChatRoomEnterResponseFull: return FTandemoraError(ETandemoraResult::LobbyFull, TEXT("The lobby is full"));
	default: return FTandemoraError(ETandemoraResult::Failed, FString::Printf(TEXT("JoinLobby: response %u"), Response));
	}
}

int32 UTandemoraBackend_Steam::LobbyListRequestCount(int32 MaxResults)
{
	// In 64 bits, so four times a huge MaxResults does not wrap.
	const int64 Wanted = (int64)MaxResults;
	// Asks for more than is wanted, since OnLobbyMatchList drops lobbies that fail a filter Steam
	// was not given. It asks for four times the number, capped at 200 but never below the wanted
	// number: 10 asks for 40, 100 asks for 200, 300 asks for 300, and a negative number ends as 0.
	const int64 Asked = FMath::Max(Wanted, FMath::Min(4 * Wanted, (int64)200));
	return (int32)FMath::Clamp(Asked, (int64)0, (int64)MAX_int32);
}

bool UTandemoraBackend_Steam::LobbyFailsFilter(const FTandemoraLobby& Lobby, const FTandemoraSearchFilter& Filter)
{
	const FTandemoraAttribute* Value = Lobby.Attributes.Find(Filter.Key);
	// A lobby without the attribute, or with another type under that key, fails whatever the
	// comparison is, NotEqual included.
	if (Value == nullptr || Value->Type != Filter.Value.Type)
	{
		return true;
	}
	const int32 Sign = CompareValues(*Value, Filter.Value);
	// Each case returns the opposite of its comparison, because true means rejected. With a lobby
	// value of 5 and the filter "Greater 3" the sign is 1, 1 <= 0 is false, and the lobby is kept.
	switch (Filter.Comparison)
	{
	case ETandemoraComparison::Equal: return Sign != 0;
	case ETandemoraComparison::NotEqual: return Sign == 0;
	case ETandemoraComparison::Greater: return Sign <= 0;
	case ETandemoraComparison::GreaterOrEqual: return Sign < 0;
	case ETandemoraComparison::Less: return Sign >= 0;
	case ETandemoraComparison::LessOrEqual: return Sign > 0;
	default: return true;
	}
}

// ---------------------------------------------------------------------------------------------
// Create
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_Steam::CreateLobby(const FTandemoraLobbySettings& Settings, const FTandemoraLobbyMember& InLocalMember, FTandemoraLobbyCallback Completion)
{
	if (!HasMatchmaking())
	{
		InvokeLobbyCallback(Completion, SteamNotRunningError(), FTandemoraLobby());
		return;
	}
	// The answer arrives after this function has returned, so the callbacks hold a weak pointer
	// and their own copies of the settings and the member.
	TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
	const SteamAPICall_t Handle = SteamMatchmaking()->CreateLobby(LobbyTypeOf(Settings.Visibility), Settings.MaxMembers);
	TTandemoraSteamCallResult<LobbyCreated_t>::Start(Handle,
		[WeakThis, Settings, InLocalMember, Completion = std::move(Completion)](const LobbyCreated_t* Payload, bool bIOFailure)
		{
			// A payload that came with an I/O failure carries nothing to trust, not even its result.
			if (bIOFailure || Payload == nullptr || Payload->m_eResult != k_EResultOK)
			{
				InvokeLobbyCallback(Completion,
					FTandemoraError(ETandemoraResult::Failed, FString::Printf(TEXT("CreateLobby: EResult %d"), Payload && !bIOFailure ? (int32)Payload->m_eResult : -1)),
					FTandemoraLobby());
				return;
			}
			UTandemoraBackend_Steam* Backend = BackendOfEnteredLobby(WeakThis, Payload->m_ulSteamIDLobby, Completion);
			if (Backend == nullptr)
			{
				return;
			}
			Backend->OnLobbyCreated(Payload, bIOFailure, Settings, InLocalMember, Completion);
		},
		LobbyCallTimeoutSeconds,
		[WeakThis](const LobbyCreated_t& Late)
		{
			// Steam made the lobby after the caller had been told of a timeout. Without leaving
			// it, the player would stay in a lobby that nobody tracks.
			if (Late.m_eResult == k_EResultOK)
			{
				LeaveUntrackedLobby(WeakThis, Late.m_ulSteamIDLobby);
			}
		});
}

// Expects a payload with a good result and working matchmaking, both checked by the callback in
// CreateLobby. The player is already in the lobby here, so a failure has to leave it before
// completing.
void UTandemoraBackend_Steam::OnLobbyCreated(const LobbyCreated_t* Payload, bool /*bIOFailure*/, const FTandemoraLobbySettings& Settings,
	const FTandemoraLobbyMember& InLocalMember, const FTandemoraLobbyCallback& Completion)
{
	const uint64 LobbyId = Payload->m_ulSteamIDLobby;
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	const CSteamID Lobby(LobbyId);

	// The bucket and the visibility are what searches and readers rely on; a lobby whose data Steam
	// refused would be found by nobody, so it is left again and the create fails.
	FString Refused;
	// The chain stops at the first refusal and keeps that key for the error text.
	// WriteSteamLobbyAttributes follows the same convention: an empty string means that nothing
	// was refused.
	if (!Matchmaking->SetLobbyData(Lobby, "tdc_bucket", TCHAR_TO_UTF8(*Settings.Bucket)))
	{
		Refused = TEXT("tdc_bucket");
	}
	else if (!Matchmaking->SetLobbyData(Lobby, "tdc_visibility", TCHAR_TO_UTF8(*FString::Printf(TEXT("%d"), (int32)Settings.Visibility))))
	{
		Refused = TEXT("tdc_visibility");
	}
	else
	{
		Refused = WriteSteamLobbyAttributes(LobbyId, Settings.Attributes);
	}
	if (!Refused.IsEmpty())
	{
		Matchmaking->LeaveLobby(Lobby);
		InvokeLobbyCallback(Completion, RefusedDataError(Refused, false), FTandemoraLobby());
		return;
	}
	// The backend starts tracking the lobby only now, after the last step that can fail the
	// create, so the failure path above has no state to undo.
	EnterSteamLobby(LobbyId, InLocalMember);
	InvokeLobbyCallback(Completion, FTandemoraError(ETandemoraResult::Success), CachedLobby);
}

// Shared end of creating and joining: it takes over the lobby as the current one, publishes the
// local member and fills CachedLobby, which both callers hand to their completion right after.
void UTandemoraBackend_Steam::EnterSteamLobby(uint64 LobbyId, const FTandemoraLobbyMember& InLocalMember)
{
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	// Set before the helpers below run, as WriteOwnerKeys and AskMemberProductUserIds are given no
	// lobby id.
	CurrentSteamLobby = LobbyId;
	LocalMember = InLocalMember;
	// A caller may leave the platform open. It is filled in before "tdc_platform" is written
	// below, so the other members read Steam and not Unknown.
	if (LocalMember.UserId.Platform == ETandemoraPlatform::Unknown)
	{
		LocalMember.UserId.Platform = ETandemoraPlatform::Steam;
	}
	// These hold what was gathered for the previous lobby and must not carry over into the new
	// one.
	PendingJoins.Reset();
	KnownMembers.Reset();
	MemberLinks.Reset();
	HeldChat.Reset();

	// Member data Steam refuses leaves the member in the lobby: readers then show its persona name.
	// "tdc_platform" and "tdc_puid" stay in the format for its other readers; this backend reads
	// neither from another member, as each is only what that member says of itself.
	const CSteamID Lobby(LobbyId);
	Matchmaking->SetLobbyMemberData(Lobby, "tdc_name", TCHAR_TO_UTF8(*LocalMember.DisplayName));
	Matchmaking->SetLobbyMemberData(Lobby, "tdc_platform", TCHAR_TO_UTF8(*FString::Printf(TEXT("%d"), (int32)LocalMember.UserId.Platform)));
	Matchmaking->SetLobbyMemberData(Lobby, "tdc_puid", TCHAR_TO_UTF8(*LocalMember.UserId.ProductUserId));
	WriteSteamMemberAttributes(LobbyId, LocalMember.Attributes);

	// The members already present, the local player among them, are recorded as known at the
	// moment of entering.
	const int32 NumMembers = Matchmaking->GetNumLobbyMembers(Lobby);
	for (int32 Index = 0; Index < NumMembers; ++Index)
	{
		KnownMembers.Add(Matchmaking->GetLobbyMemberByIndex(Lobby, Index).ConvertToUint64());
	}
	WriteOwnerKeys();
	AskMemberProductUserIds();
	// Read last, so that the copy includes the data written above. The second argument asks for
	// the members too, unlike the reads made for a search.
	CachedLobby = ReadSteamLobby(LobbyId, true);
}

// ---------------------------------------------------------------------------------------------
// Find
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_Steam::FindLobbies(const FTandemoraLobbySearch& Search, FTandemoraLobbyListCallback Completion)
{
	if (!HasMatchmaking())
	{
		InvokeLobbyListCallback(Completion, SteamNotRunningError(), TArray<FTandemoraLobby>());
		return;
	}
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	// Steam gathers these filters for the next RequestLobbyList, so everything from here to that
	// call belongs to one search and must stay together.
	Matchmaking->AddRequestLobbyListStringFilter("tdc_bucket", TCHAR_TO_UTF8(*Search.Bucket), k_ELobbyComparisonEqual);
	for (const FTandemoraSearchFilter& Filter : Search.Filters)
	{
		// Only equality is handed to Steam, to narrow the list early. Other comparisons are left
		// to LobbyFailsFilter once the list has arrived.
		if (Filter.Comparison != ETandemoraComparison::Equal)
		{
			continue;
		}
		switch (Filter.Value.Type)
		{
		case ETandemoraAttributeType::String:
			Matchmaking->AddRequestLobbyListStringFilter(TCHAR_TO_UTF8(*Filter.Key), TCHAR_TO_UTF8(*Filter.Value.StringValue), k_ELobbyComparisonEqual);
			break;
		case ETandemoraAttributeType::Bool:
			// A bool is asked for as the number 1 or 0.
			Matchmaking->AddRequestLobbyListNumericalFilter(TCHAR_TO_UTF8(*Filter.Key), Filter.Value.bBoolValue ? 1 : 0, k_ELobbyComparisonEqual);
			break;
		case ETandemoraAttributeType::Int:
			// Steam's numerical filter takes a 32-bit int. A value such as 3000000000 would be
			// changed by the cast and match the wrong lobbies, so it is not sent and is checked
			// locally instead.
			if (Filter.Value.IntValue >= MIN_int32 && Filter.Value.IntValue <= MAX_int32)
			{
				Matchmaking->AddRequestLobbyListNumericalFilter(TCHAR_TO_UTF8(*Filter.Key), (int)Filter.Value.IntValue, k_ELobbyComparisonEqual);
			}
			break;
		// Float filters end up here and are not sent; the local check decides them.
		default:
			break;
		}
	}
	// Without this Steam limits the search to lobbies near the player.
	Matchmaking->AddRequestLobbyListDistanceFilter(k_ELobbyDistanceFilterWorldwide);
	const int32 AskedCount = LobbyListRequestCount(Search.MaxResults);
	Matchmaking->AddRequestLobbyListResultCountFilter(AskedCount);

	// The list is read no further than Steam was asked for, whatever count it reports.
	TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
	TTandemoraSteamCallResult<LobbyMatchList_t>::Start(Matchmaking->RequestLobbyList(),
		[WeakThis, Search, AskedCount, Completion = std::move(Completion)](const LobbyMatchList_t* Payload, bool bIOFailure)
		{
			LobbyMatchList_t Listed{};
			if (Payload != nullptr)
			{
				Listed = *Payload;
				// The payload is const, so the limit is applied to a copy. If 40 lobbies were
				// asked for and 500 reported, 40 are read.
				Listed.m_nLobbiesMatching = FMath::Min(Listed.m_nLobbiesMatching, (uint32)AskedCount);
			}
			// A static call, because the backend may be gone by now and Get() may return null; the
			// search is completed all the same.
			OnLobbyMatchList(WeakThis.Get(), Payload ? &Listed : nullptr, bIOFailure, Search, Completion);
		},
		LobbyCallTimeoutSeconds);
}

void UTandemoraBackend_Steam::OnLobbyMatchList(const UTandemoraBackend_Steam* Backend, const LobbyMatchList_t* Payload, bool bIOFailure, const FTandemoraLobbySearch& Search, const FTandemoraLobbyListCallback& Completion)
{
	ISteamMatchmaking* Matchmaking = IsSteamLibraryLoaded() ? SteamMatchmaking() : nullptr;
	if (bIOFailure || Payload == nullptr || Matchmaking == nullptr)
	{
		InvokeLobbyListCallback(Completion, FTandemoraError(ETandemoraResult::Failed, TEXT("RequestLobbyList failed")), TArray<FTandemoraLobby>());
		return;
	}
	// A lobby read without members needs of its backend only the service's answers about the owner,
	// which a lobby the player is in has: when the backend is gone the class default reads the
	// lobbies, naming no owner's ProductUserId, so a search still completes.
	const UTandemoraBackend_Steam* Reader = Backend != nullptr ? Backend : GetDefault<UTandemoraBackend_Steam>();
	TArray<FTandemoraLobby> Lobbies;
	// Stops as soon as enough lobbies have passed. With a MaxResults of 0 or less nothing is read,
	// and the search succeeds with an empty list.
	for (uint32 Index = 0; Index < Payload->m_nLobbiesMatching && Lobbies.Num() < Search.MaxResults; ++Index)
	{
		const uint64 LobbyId = Matchmaking->GetLobbyByIndex((int)Index).ConvertToUint64();
		FTandemoraLobby Lobby = Reader->ReadSteamLobby(LobbyId, false);
		bool bRejected = false;
		// All filters are tested here, including the equality filters already sent, because some
		// of those, such as floats and large integers, were skipped when the request was built.
		for (const FTandemoraSearchFilter& Filter : Search.Filters)
		{
			bRejected = bRejected || LobbyFailsFilter(Lobby, Filter);
		}
		if (!bRejected)
		{
			Lobbies.Add(std::move(Lobby));
		}
	}
	InvokeLobbyListCallback(Completion, FTandemoraError(ETandemoraResult::Success), Lobbies);
}

// ---------------------------------------------------------------------------------------------
// Join and leave
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_Steam::JoinLobby(const FString& LobbyId, const FTandemoraLobbyMember& InLocalMember, FTandemoraLobbyCallback Completion)
{
	if (!HasMatchmaking())
	{
		InvokeLobbyCallback(Completion, SteamNotRunningError(), FTandemoraLobby());
		return;
	}
	// Checked before the id is parsed and sent, so an id that is not a Steam lobby's gets a clear
	// error instead of a failed join.
	if (!OwnsLobbyId(LobbyId))
	{
		InvokeLobbyCallback(Completion, NotSteamLobbyError(LobbyId), FTandemoraLobby());
		return;
	}
	TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
	TTandemoraSteamCallResult<LobbyEnter_t>::Start(SteamMatchmaking()->JoinLobby(CSteamID(ParseSteamId(LobbyId))),
		[WeakThis, InLocalMember, Completion = std::move(Completion)](const LobbyEnter_t* Payload, bool bIOFailure)
		{
			if (bIOFailure || Payload == nullptr)
			{
				InvokeLobbyCallback(Completion, FTandemoraError(ETandemoraResult::Failed, TEXT("JoinLobby failed")), FTandemoraLobby());
				return;
			}
			// The call itself can succeed while the join is refused, so the response needs a check
			// of its own after the I/O failure check.
			if (Payload->m_EChatRoomEnterResponse != k_EChatRoomEnterResponseSuccess)
			{
				InvokeLobbyCallback(Completion, JoinResponseToError(Payload->m_EChatRoomEnterResponse), FTandemoraLobby());
				return;
			}
			// From here on the player is a member, so giving up has to include leaving, which this
			// helper does when the backend can no longer go on.
			UTandemoraBackend_Steam* Backend = BackendOfEnteredLobby(WeakThis, Payload->m_ulSteamIDLobby, Completion);
			if (Backend == nullptr)
			{
				return;
			}
			Backend->OnLobbyEnter(Payload, bIOFailure, InLocalMember, Completion);
		},
		LobbyCallTimeoutSeconds,
		[WeakThis](const LobbyEnter_t& Late)
		{
			// Same rule as for a late create, but a late refusal made the player no member and
			// leaves nothing to undo.
			if (Late.m_EChatRoomEnterResponse == k_EChatRoomEnterResponseSuccess)
			{
				LeaveUntrackedLobby(WeakThis, Late.m_ulSteamIDLobby);
			}
		});
}

void UTandemoraBackend_Steam::OnLobbyEnter(const LobbyEnter_t* Payload, bool /*bIOFailure*/, const FTandemoraLobbyMember& InLocalMember, const FTandemoraLobbyCallback& Completion)
{
	const uint64 LobbyId = Payload->m_ulSteamIDLobby;
	// Steam has already let the player in when the kick is noticed, so the lobby is left again
	// before the error is reported. EnterSteamLobby has not run yet, so a previously tracked lobby
	// stays untouched.
	if (IsLocalUserKicked(LobbyId))
	{
		SteamMatchmaking()->LeaveLobby(CSteamID(LobbyId));
		InvokeLobbyCallback(Completion, FTandemoraError(ETandemoraResult::Failed, TEXT("Kicked from this lobby, the owner has to send a new invite")), FTandemoraLobby());
		return;
	}
	EnterSteamLobby(LobbyId, InLocalMember);
	InvokeLobbyCallback(Completion, FTandemoraError(ETandemoraResult::Success), CachedLobby);
}

void UTandemoraBackend_Steam::LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	// The test for 0 matters because 0 means no current lobby: without it, an id that parses to 0
	// would match that state and run the cleanup.
	if (CurrentSteamLobby != 0 && ParseSteamId(LobbyId) == CurrentSteamLobby)
	{
		// The lobby has to be left while CurrentSteamLobby still holds its id, before the state is
		// cleared.
		LeaveSteamLobby(CurrentSteamLobby);
		ClearCurrentLobby();
		FTSTicker::RemoveTicker(JoinTimeTickHandle);
		JoinTimeTickHandle.Reset();
	}
	// Reports success even when the lobby is not the current one, so leaving twice is no error for
	// the caller.
	InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::Success));
}

// ---------------------------------------------------------------------------------------------
// Query
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_Steam::QueryLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion)
{
	if (!HasMatchmaking())
	{
		InvokeLobbyCallback(Completion, SteamNotRunningError(), FTandemoraLobby());
		return;
	}
	if (!OwnsLobbyId(LobbyId))
	{
		InvokeLobbyCallback(Completion, NotSteamLobbyError(LobbyId), FTandemoraLobby());
		return;
	}
	const uint64 SteamLobby = ParseSteamId(LobbyId);
	// Has to be read before FindOrAdd creates the entry. Later callers for the same lobby join the
	// waiting list, and a single request serves them all.
	const bool bWaiting = PendingLobbyQueries.Contains(SteamLobby);
	PendingLobbyQueries.FindOrAdd(SteamLobby).Add(std::move(Completion));
	// When Steam refuses the request, no answer will follow, so the waiting callers are failed
	// here instead of in CompleteLobbyQueries.
	if (!bWaiting && !SteamMatchmaking()->RequestLobbyData(CSteamID(SteamLobby)))
	{
		// Moved out and removed before the calls, so a callback that queries the same lobby again
		// starts a fresh request instead of changing the array being walked.
		TArray<FTandemoraLobbyCallback> Waiting = std::move(PendingLobbyQueries[SteamLobby]);
		PendingLobbyQueries.Remove(SteamLobby);
		for (const FTandemoraLobbyCallback& Waiter : Waiting)
		{
			InvokeLobbyCallback(Waiter, FTandemoraError(ETandemoraResult::Failed, TEXT("RequestLobbyData failed")), FTandemoraLobby());
		}
	}
}

// Ends a QueryLobby round. An answer for a lobby that nobody asked about finds no entry and is
// ignored.
void UTandemoraBackend_Steam::CompleteLobbyQueries(uint64 LobbyId, bool bSuccess)
{
	TArray<FTandemoraLobbyCallback>* Entry = PendingLobbyQueries.Find(LobbyId);
	if (Entry == nullptr)
	{
		return;
	}
	TArray<FTandemoraLobbyCallback> Waiting = std::move(*Entry);
	PendingLobbyQueries.Remove(LobbyId);
	const bool bRead = bSuccess && HasMatchmaking();
	// Members are read only for the lobby the player is in, as Steam does not list the members of
	// others. The lobby is read once and the same result is given to all waiting callers.
	const FTandemoraLobby Lobby = bRead ? ReadSteamLobby(LobbyId, LobbyId == CurrentSteamLobby) : FTandemoraLobby();
	// NotFound also covers matchmaking that went away between the request and the answer.
	const FTandemoraError Error = bRead ? FTandemoraError(ETandemoraResult::Success) : FTandemoraError(ETandemoraResult::NotFound, TEXT("The lobby does not exist"));
	for (const FTandemoraLobbyCallback& Waiter : Waiting)
	{
		InvokeLobbyCallback(Waiter, Error, Lobby);
	}
}

// ---------------------------------------------------------------------------------------------
// Settings, attributes, ownership
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_Steam::UpdateLobbySettings(const FString& LobbyId, int32 MaxMembers, ETandemoraLobbyVisibility Visibility, FTandemoraErrorCallback Completion)
{
	if (const TOptional<FTandemoraError> Refusal = RefuseLobbyOperation(LobbyId, ETandemoraResult::NotOwner, TEXT("Only the lobby owner can change the lobby settings")))
	{
		InvokeErrorCallback(Completion, *Refusal);
		return;
	}
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	const CSteamID Lobby(CurrentSteamLobby);
	// Limit and type are set independently: a refused limit does not stop the type from being
	// tried, and the call succeeds only if both were accepted.
	const bool bLimit = Matchmaking->SetLobbyMemberLimit(Lobby, MaxMembers);
	bool bType = Matchmaking->SetLobbyType(Lobby, LobbyTypeOf(Visibility));
	// The stored visibility follows only after Steam took the new type, so readers of
	// "tdc_visibility" are not told of a change that did not happen.
	if (bType)
	{
		bType = Matchmaking->SetLobbyData(Lobby, "tdc_visibility", TCHAR_TO_UTF8(*FString::Printf(TEXT("%d"), (int32)Visibility)));
	}
	// Done on failure as well, since one of the two settings may have been applied while the other
	// was refused.
	RefreshCurrentLobby();
	InvokeErrorCallback(Completion, bLimit && bType ? FTandemoraError(ETandemoraResult::Success)
												   : FTandemoraError(ETandemoraResult::Failed, TEXT("Steam rejected the new lobby settings")));
}

void UTandemoraBackend_Steam::SetLobbyAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion)
{
	if (const TOptional<FTandemoraError> Refusal = RefuseLobbyOperation(LobbyId, ETandemoraResult::InvalidParameters, TEXT("Only the lobby owner can change lobby attributes")))
	{
		InvokeErrorCallback(Completion, *Refusal);
		return;
	}
	// Returns the refused key, or an empty string when Steam took them all; the key goes into the
	// error text.
	const FString Refused = WriteSteamLobbyAttributes(CurrentSteamLobby, Attributes);
	InvokeErrorCallback(Completion, Refused.IsEmpty() ? FTandemoraError(ETandemoraResult::Success) : RefusedDataError(Refused, false));
}

void UTandemoraBackend_Steam::SetMemberAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion)
{
	// No owner error is passed here, unlike in the two functions above, since these attributes
	// belong to the local member and not to the lobby.
	if (const TOptional<FTandemoraError> Refusal = RefuseLobbyOperation(LobbyId))
	{
		InvokeErrorCallback(Completion, *Refusal);
		return;
	}
	// The new values are merged into LocalMember, so attributes not named in this call stay as
	// they were.
	for (const TPair<FString, FTandemoraAttribute>& Attribute : Attributes)
	{
		AttributeMapAdd(LocalMember.Attributes, Attribute.Key, Attribute.Value);
	}
	// Sends only the attributes passed in, not the whole merged map.
	const FString Refused = WriteSteamMemberAttributes(CurrentSteamLobby, Attributes);
	InvokeErrorCallback(Completion, Refused.IsEmpty() ? FTandemoraError(ETandemoraResult::Success) : RefusedDataError(Refused, true));
}

void UTandemoraBackend_Steam::PromoteMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion)
{
	if (const TOptional<FTandemoraError> Refusal = RefuseLobbyOperation(LobbyId))
	{
		InvokeErrorCallback(Completion, *Refusal);
		return;
	}
	const uint64 NewOwner = ParseSteamId(Member.PlatformUserId);
	// 0 means that the member carries no usable Steam id, for example a player known only by a
	// ProductUserId.
	if (NewOwner == 0)
	{
		InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("The new owner needs a Steam id")));
		return;
	}
	// Steam lets only the current owner hand a lobby over, and only to someone who is in it; a
	// refusal is reported as Failed.
	const bool bSet = SteamMatchmaking()->SetLobbyOwner(CSteamID(CurrentSteamLobby), CSteamID(NewOwner));
	InvokeErrorCallback(Completion, bSet ? FTandemoraError(ETandemoraResult::Success) : FTandemoraError(ETandemoraResult::Failed, TEXT("SetLobbyOwner failed")));
}
