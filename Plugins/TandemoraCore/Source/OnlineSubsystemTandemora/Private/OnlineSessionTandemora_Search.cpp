// Search, join, connect strings, invites and the registered players of the session interface.
#include "OnlineSessionInfoTandemora.h"
#include "OnlineSessionTandemora.h"
#include "OnlineSubsystemTandemora.h"
#include "TandemoraLog.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystem.h"

namespace
{
	// FindSessions reads the bucket to search from this query key. The same name is in the
	// reserved set, so it never becomes an attribute filter as well.
	const FName BucketKey(TEXT("TANDEMORABUCKET"));

	// Returns false and leaves OutComparison untouched for operators without a lobby counterpart,
	// such as the engine's Near, In and NotIn. FindSessions then drops the parameter instead of
	// guessing a comparison.
	bool ToLobbyComparison(EOnlineComparisonOp::Type Op, ETandemoraComparison& OutComparison)
	{
		switch (Op)
		{
		case EOnlineComparisonOp::Equals: OutComparison = ETandemoraComparison::Equal; return true;
		case EOnlineComparisonOp::NotEquals: OutComparison = ETandemoraComparison::NotEqual; return true;
		case EOnlineComparisonOp::GreaterThan: OutComparison = ETandemoraComparison::Greater; return true;
		case EOnlineComparisonOp::GreaterThanEquals: OutComparison = ETandemoraComparison::GreaterOrEqual; return true;
		case EOnlineComparisonOp::LessThan: OutComparison = ETandemoraComparison::Less; return true;
		case EOnlineComparisonOp::LessThanEquals: OutComparison = ETandemoraComparison::LessOrEqual; return true;
		default: return false;
		}
	}

	// Compares the ids themselves, not the references: the same player can arrive in two separate
	// id objects, which a plain Contains would treat as different.
	bool ContainsId(const TArray<FUniqueNetIdRef>& Ids, const FUniqueNetId& Id)
	{
		return Ids.ContainsByPredicate([&Id](const FUniqueNetIdRef& Existing) { return *Existing == Id; });
	}
}

// Names the keys that must not be sent as lobby attribute filters. FindSessions skips them without
// a warning, so a query with DEDICATEDONLY set is sent as if that key were absent. FName
// comparison ignores case, so other spellings of a key match too.
bool FOnlineSessionTandemora::IsReservedSearchKey(FName Key)
{
	static const TSet<FName> Reserved = {
		FName(TEXT("TANDEMORABUCKET")), FName(TEXT("DEDICATEDONLY")), FName(TEXT("EMPTYONLY")), FName(TEXT("NONEMPTYONLY")),
		FName(TEXT("SECUREONLY")), FName(TEXT("MINSLOTSAVAILABLE")), FName(TEXT("EXCLUDEUNIQUEIDS")), FName(TEXT("SEARCHUSER")),
		FName(TEXT("SEARCHKEYWORDS")), FName(TEXT("MATCHMAKINGQUEUE")), FName(TEXT("SWITCHSELECTIONMETHOD")), FName(TEXT("LOBBYSEARCH")),
		FName(TEXT("PRESENCESEARCH")),
	};
	return Reserved.Contains(Key);
}

// Only a missing lobby and a full lobby keep their own reason; every other failure reaches the
// game as UnknownError.
EOnJoinSessionCompleteResult::Type FOnlineSessionTandemora::JoinResultFromError(ETandemoraResult Result)
{
	switch (Result)
	{
	case ETandemoraResult::Success: return EOnJoinSessionCompleteResult::Success;
	case ETandemoraResult::NotFound: return EOnJoinSessionCompleteResult::SessionDoesNotExist;
	case ETandemoraResult::LobbyFull: return EOnJoinSessionCompleteResult::SessionIsFull;
	default: return EOnJoinSessionCompleteResult::UnknownError;
	}
}

// Wraps a bare lobby id as a search result without asking the service. Everything but the id comes
// from a default FTandemoraLobby, so the result is fit for joining but not for showing session
// details. JoinSessionAs fills in the rest once the lobby has answered.
FOnlineSessionSearchResult FOnlineSessionTandemora::MakeLobbyIdResult(const FString& LobbyId) const
{
	FTandemoraLobby Lobby;
	Lobby.LobbyId = LobbyId;
	FOnlineSessionSearchResult Result;
	LobbyToSession(Result.Session, Lobby);
	// No ping is measured for lobbies, so results read 0 and sorting by ping cannot tell them
	// apart.
	Result.PingInMs = 0;
	return Result;
}

// ---------------------------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------------------------

bool FOnlineSessionTandemora::FindSessions(const FUniqueNetId& SearchingPlayerId, const TSharedRef<FOnlineSessionSearch>& SearchSettings)
{
	(void)SearchingPlayerId;
	return FindSessions(0, SearchSettings);
}

bool FOnlineSessionTandemora::FindSessions(int32 SearchingPlayerNum, const TSharedRef<FOnlineSessionSearch>& SearchSettings)
{
	(void)SearchingPlayerNum;
	// A true return only means that the search was started; the outcome comes through the
	// find-complete delegate. The settings object is both input and output, as state and results
	// are written back into it.
	UTandemoraSubsystem* Core = ResolveCore();
	// One search runs at a time. A second would replace CurrentSearch, and the first one's
	// callback would then discard its lobbies without telling anyone.
	if (Core == nullptr || CurrentSearch.IsValid())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Cannot search for sessions: %s"), CurrentSearch.IsValid() ? TEXT("a search is already running") : TEXT("no Tandemora subsystem"));
		SearchSettings->SearchState = EOnlineAsyncTaskState::Failed;
		// A refusal also fires the delegate, before this call returns, so callers that wait only
		// for the delegate still get an answer.
		TriggerOnFindSessionsCompleteDelegates(false);
		return false;
	}
	FTandemoraLobbySearch Search;
	FString Bucket;
	// A missing key and an empty value both fall back to the bucket "default".
	Search.Bucket = SearchSettings->QuerySettings.Get(BucketKey, Bucket) && !Bucket.IsEmpty() ? Bucket : FString(TEXT("default"));
	// The limit is forced into 1 to 200: a request for 0 asks for 1 lobby, and a request for 500
	// asks for 200.
	Search.MaxResults = FMath::Clamp(SearchSettings->MaxSearchResults, 1, 200);
	Search.bIncludeUnjoinable = false;
	for (const auto& Pair : SearchSettings->QuerySettings.SearchParams)
	{
		if (IsReservedSearchKey(Pair.Key))
		{
			continue;
		}
		FTandemoraSearchFilter Filter;
		// Both the value type and the operator must convert. If either fails, the parameter is
		// dropped and the search goes on, which can return more lobbies than the game asked for.
		if (VariantToLobbyAttribute(Pair.Value.Data, Filter.Value) && ToLobbyComparison(Pair.Value.ComparisonOp, Filter.Comparison))
		{
			Filter.Key = Pair.Key.ToString();
			Search.Filters.Add(Filter);
		}
		else
		{
			UE_LOG(LogTandemora, Warning, TEXT("Ignoring search parameter %s: unsupported type or comparison"), *Pair.Key.ToString());
		}
	}
	// A settings object may be used again, so results of an earlier run are cleared before new
	// ones are appended.
	SearchSettings->SearchResults.Empty();
	SearchSettings->SearchState = EOnlineAsyncTaskState::InProgress;
	// Set before the core is called, because the callback accepts an answer only while this
	// pointer still names its own search.
	CurrentSearch = SearchSettings;

	// The weak pointer lets the interface be destroyed while a search is pending. Running is a
	// strong reference, so the settings object lives until the callback has written to it.
	TWeakPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	TSharedRef<FOnlineSessionSearch> Running = SearchSettings;
	Core->FindLobbies(Search, [WeakThis, Running](const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies)
		{
			TSharedPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin();
			// CancelFindSessions clears CurrentSearch and a later search replaces it, so an answer
			// that no longer matches is late and is ignored. The comparison is by object, not by
			// content.
			if (!This.IsValid() || This->CurrentSearch != Running.ToSharedPtr())
			{
				return;
			}
			if (!Error.IsSuccess())
			{
				UE_LOG(LogTandemora, Warning, TEXT("Session search failed: %s"), *EscapeForLog(Error.Message));
				This->FinishSessionSearch(false);
				return;
			}
			const int64 BuildId = (int64)GetBuildUniqueId();
			for (const FTandemoraLobby& Lobby : Lobbies)
			{
				if (IsLobbyOfOtherBuild(Lobby, BuildId))
				{
					// AttributeMapFind can be dereferenced here because IsLobbyOfOtherBuild
					// returns true only when the attribute exists.
					UE_LOG(LogTandemora, Verbose, TEXT("Skipping lobby %s from build %lld"), *EscapeForLog(Lobby.LobbyId), (long long)AttributeMapFind(Lobby.Attributes, TEXT("BUILDUNIQUEID"))->AsInt64());
					continue;
				}
				FOnlineSessionSearchResult& Result = Running->SearchResults.AddDefaulted_GetRef();
				This->LobbyToSession(Result.Session, Lobby);
				Result.PingInMs = 0;
			}
			// Finding nothing is still a success: if every lobby was skipped, the game gets true
			// with an empty result list.
			This->FinishSessionSearch(true);
		});
	return true;
}

// A lobby without a build attribute counts as compatible. With a local build of 100, a lobby
// marked 101 is skipped, while one marked 100 or not marked at all is kept.
bool FOnlineSessionTandemora::IsLobbyOfOtherBuild(const FTandemoraLobby& Lobby, int64 BuildId)
{
	const FTandemoraAttribute* LobbyBuild = AttributeMapFind(Lobby.Attributes, TEXT("BUILDUNIQUEID"));
	return LobbyBuild != nullptr && LobbyBuild->AsInt64() != BuildId;
}

void FOnlineSessionTandemora::FinishSessionSearch(bool bWasSuccessful)
{
	TSharedPtr<FOnlineSessionSearch> Search = CurrentSearch;
	// Cleared before the delegate fires, so a handler can start the next search from inside it
	// without being refused. The local copy keeps the settings object reachable for its final
	// state.
	CurrentSearch.Reset();
	if (Search.IsValid())
	{
		Search->SearchState = bWasSuccessful ? EOnlineAsyncTaskState::Done : EOnlineAsyncTaskState::Failed;
	}
	TriggerOnFindSessionsCompleteDelegates(bWasSuccessful);
}

// Cancelling is local: the core request is not stopped, but its answer no longer matches
// CurrentSearch and is dropped. Only the cancel delegate fires, not the find-complete one. With no
// search running, it reports false.
bool FOnlineSessionTandemora::CancelFindSessions()
{
	if (!CurrentSearch.IsValid())
	{
		TriggerOnCancelFindSessionsCompleteDelegates(false);
		return false;
	}
	CurrentSearch->SearchState = EOnlineAsyncTaskState::Failed;
	CurrentSearch.Reset();
	TriggerOnCancelFindSessionsCompleteDelegates(true);
	return true;
}

// The delegate runs before this call returns, with local user 0. An empty id gives false but still
// runs the delegate. A lobby that no longer exists passes here and shows up only when the join
// fails.
bool FOnlineSessionTandemora::FindSessionById(const FUniqueNetId& SearchingUserId, const FUniqueNetId& SessionId, const FUniqueNetId& FriendId, const FOnSingleSessionResultCompleteDelegate& CompletionDelegate)
{
	(void)SearchingUserId;
	(void)FriendId;
	// Nothing is looked up: the result carries the lobby id, which is all a join needs.
	const FString LobbyId = SessionId.ToString();
	const bool bUsable = !LobbyId.IsEmpty();
	CompletionDelegate.ExecuteIfBound(0, bUsable, MakeLobbyIdResult(LobbyId));
	return bUsable;
}

// Friend sessions are not looked up: each overload reports failure and an empty list through the
// delegate at once, so waiting callers are not left hanging.
bool FOnlineSessionTandemora::FindFriendSession(int32 LocalUserNum, const FUniqueNetId& Friend)
{
	(void)Friend;
	TriggerOnFindFriendSessionCompleteDelegates(LocalUserNum, false, TArray<FOnlineSessionSearchResult>());
	return false;
}

bool FOnlineSessionTandemora::FindFriendSession(const FUniqueNetId& LocalUserId, const FUniqueNetId& Friend)
{
	(void)LocalUserId;
	return FindFriendSession(0, Friend);
}

bool FOnlineSessionTandemora::FindFriendSession(const FUniqueNetId& LocalUserId, const TArray<FUniqueNetIdRef>& FriendList)
{
	(void)LocalUserId;
	(void)FriendList;
	TriggerOnFindFriendSessionCompleteDelegates(0, false, TArray<FOnlineSessionSearchResult>());
	return false;
}

// ---------------------------------------------------------------------------------------------
// Join
// ---------------------------------------------------------------------------------------------

bool FOnlineSessionTandemora::JoinSession(const FUniqueNetId& PlayerId, FName SessionName, const FOnlineSessionSearchResult& DesiredSession)
{
	(void)PlayerId;
	return JoinSessionAs(0, SessionName, DesiredSession);
}

bool FOnlineSessionTandemora::JoinSession(int32 PlayerNum, FName SessionName, const FOnlineSessionSearchResult& DesiredSession)
{
	return JoinSessionAs(PlayerNum, SessionName, DesiredSession);
}

// Both JoinSession overloads end here. The session is added first as Pending, then the lobby is
// joined, and the callback completes the session or removes it again. True means only that the
// join was started.
bool FOnlineSessionTandemora::JoinSessionAs(int32 PlayerNum, FName SessionName, const FOnlineSessionSearchResult& DesiredSession)
{
	UTandemoraSubsystem* Core = ResolveCore();
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalUniqueNetId();
	const FString* ResultLobbyId = GetSessionLobbyId(DesiredSession.Session);
	EOnJoinSessionCompleteResult::Type Refusal = EOnJoinSessionCompleteResult::Success;
	// The first matching reason wins: a player already in a session who picks a result without a
	// lobby id is told AlreadyInSession. NamedSession is a single slot, so a session under another
	// name blocks the join as well.
	if (Core == nullptr || !LocalId.IsValid())
	{
		Refusal = EOnJoinSessionCompleteResult::UnknownError;
	}
	else if (NamedSession.IsValid())
	{
		Refusal = EOnJoinSessionCompleteResult::AlreadyInSession;
	}
	else if (ResultLobbyId == nullptr || ResultLobbyId->IsEmpty())
	{
		Refusal = EOnJoinSessionCompleteResult::SessionDoesNotExist;
	}
	if (Refusal != EOnJoinSessionCompleteResult::Success)
	{
		UE_LOG(LogTandemora, Warning, TEXT("Cannot join session %s: %s"), *SessionName.ToString(), LexToString(Refusal));
		TriggerOnJoinSessionCompleteDelegates(SessionName, Refusal);
		return false;
	}
	// Copied because ResultLobbyId only points into session data, while the callback needs the id
	// later.
	const FString LobbyId = *ResultLobbyId;
	// The slot is taken before the lobby answers, so a second join is refused in the meantime.
	FNamedOnlineSession* Session = AddNamedSession(SessionName, DesiredSession.Session);
	Session->HostingPlayerNum = PlayerNum;
	Session->bHosting = false;
	Session->LocalOwnerId = LocalId;
	Session->SessionState = EOnlineSessionState::Pending;
	// The serial ties the callback to this attempt, so EndLobbyCall can tell whether the session
	// was given up while the request was under way.
	const int32 Serial = BeginLobbyCall();
	// The game travels through the connect string, not the core by itself.
	Core->SuppressAutoJoinLobbyId = LobbyId;

	TWeakPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	Core->JoinLobby(LobbyId, [WeakThis, SessionName, LobbyId, Serial](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
		{
			TSharedPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin();
			if (!This.IsValid())
			{
				return;
			}
			// Called before any branch, so failed and abandoned joins close the pending call as
			// well.
			const bool bAbandoned = This->EndLobbyCall(Serial);
			UTandemoraSubsystem* JoinedCore = This->ResolveCore();
			// The suppression stays only after a successful join to a lobby that already has a
			// match address, where the game fetches the connect string itself. A failed join, or a
			// lobby whose match is not open yet, lifts it.
			if (JoinedCore != nullptr && (!Error.IsSuccess() || Lobby.MatchAddress.IsEmpty()))
			{
				// The core joins the match by itself when the host opens one, as its settings say.
				JoinedCore->SuppressAutoJoinLobbyId.Empty();
			}
			if (bAbandoned)
			{
				// The game destroyed this session while its lobby was being joined: leave that lobby too.
				if (Error.IsSuccess())
				{
					// Without this the player would remain a member of a lobby that no session
					// stands for.
					This->LeaveAbandonedLobby(SessionName, Lobby.LobbyId, TEXT("joined"));
				}
				// A lobby join that worked is still reported as UnknownError here, because the
				// session it was meant for is gone. A failed one keeps its own reason.
				This->TriggerOnJoinSessionCompleteDelegates(SessionName, Error.IsSuccess() ? EOnJoinSessionCompleteResult::UnknownError : JoinResultFromError(Error.Result));
				return;
			}
			FNamedOnlineSession* Joined = This->FindSession(SessionName);
			if (!Error.IsSuccess())
			{
				UE_LOG(LogTandemora, Warning, TEXT("Joining session %s failed: %s"), *SessionName.ToString(), *EscapeForLog(Error.Message));
				const FString* JoinedLobbyId = Joined != nullptr ? This->GetSessionLobbyId(*Joined) : nullptr;
				// Only the session made for this lobby is rolled back. One that has the same name
				// but another lobby is left alone.
				if (JoinedLobbyId != nullptr && LobbyIdsEqual(*JoinedLobbyId, LobbyId))
				{
					// Removed before the delegate fires, so a handler that tries another join does
					// not find the slot taken.
					This->DeleteNamedSession();
				}
				This->TriggerOnJoinSessionCompleteDelegates(SessionName, JoinResultFromError(Error.Result));
				return;
			}
			if (Joined != nullptr)
			{
				// The session may have been built from a lobby id alone, as with invites, so the
				// real lobby data goes in before the game is told of the success.
				This->RefreshSessionFromLobby(Lobby);
			}
			UE_LOG(LogTandemora, Log, TEXT("Joined session %s on lobby %s"), *SessionName.ToString(), *EscapeForLog(LobbyId));
			This->TriggerOnJoinSessionCompleteDelegates(SessionName, EOnJoinSessionCompleteResult::Success);
		});
	return true;
}

// ---------------------------------------------------------------------------------------------
// Connect strings
// ---------------------------------------------------------------------------------------------

bool FOnlineSessionTandemora::GetResolvedConnectString(FName SessionName, FString& ConnectInfo, FName PortType)
{
	(void)PortType;
	// ConnectInfo is written only on the paths that return true; after a refusal the caller's
	// string is unchanged.
	UTandemoraSubsystem* Core = ResolveCore();
	FNamedOnlineSession* Session = FindSession(SessionName);
	if (Core == nullptr || Session == nullptr)
	{
		return false;
	}
	const FTandemoraLobby Lobby = Core->GetCurrentLobby();
	const FString* LobbyId = GetSessionLobbyId(*Session);
	// The core's current lobby may belong to something other than this session, so its match
	// address counts only when the lobby ids agree.
	if (!LobbyIdsEqual(LobbyId != nullptr ? *LobbyId : FString(), Lobby.LobbyId) || Lobby.MatchAddress.IsEmpty())
	{
		UE_LOG(LogTandemora, Log, TEXT("Session %s has no match address yet, the host has not opened a listen server"), *SessionName.ToString());
		return false;
	}
	// The lobby owner gets the published address as it stands; no P2P connection is prepared for
	// it.
	if (IsOwnerUser(Lobby.Owner, Core->GetLocalUser()))
	{
		ConnectInfo = Lobby.MatchAddress;
		return true;
	}
	// Reached only by a player who does not own the lobby. If A hosted, ownership passed to B and
	// B has not published an address yet, A would be sent back to itself.
	if (Core->IsLocalMatchHost())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Cannot connect to session %s: the match address %s points at this player but was published by an earlier session, and no new host has moved it"),
			*SessionName.ToString(), *EscapeForLog(Lobby.MatchAddress));
		return false;
	}
	FString Address;
	if (!Core->PrepareMatchConnection(Address))
	{
		UE_LOG(LogTandemora, Warning, TEXT("Cannot connect to session %s: P2P networking is not available"), *SessionName.ToString());
		return false;
	}
	ConnectInfo = Address;
	return true;
}

// Works from the address stored in the search result, which can be older than the lobby's present
// state. True means that an address exists, not that a connection was prepared.
bool FOnlineSessionTandemora::GetResolvedConnectString(const FOnlineSessionSearchResult& SearchResult, FName PortType, FString& ConnectInfo)
{
	(void)PortType;
	const FOnlineSessionInfoTandemora* Info = FOnlineSessionInfoTandemora::Of(SearchResult.Session);
	if (Info == nullptr || Info->MatchAddress.IsEmpty())
	{
		return false;
	}
	UTandemoraSubsystem* Core = ResolveCore();
	FString Address;
	// The connection is prepared only when the player is already in that lobby. In another lobby,
	// without a core or when preparing fails, the stored address is returned instead.
	if (Core != nullptr && LobbyIdsEqual(Core->GetCurrentLobby().LobbyId, Info->LobbyId) && Core->PrepareMatchConnection(Address))
	{
		ConnectInfo = Address;
		return true;
	}
	ConnectInfo = Info->MatchAddress;
	return true;
}

// ---------------------------------------------------------------------------------------------
// Invites
// ---------------------------------------------------------------------------------------------

bool FOnlineSessionTandemora::SendSessionInviteToFriend(int32 LocalUserNum, FName SessionName, const FUniqueNetId& Friend)
{
	// AsShared needs an id that a shared reference already owns; an id built on the stack would
	// fail an engine check.
	return SendSessionInviteToFriends(LocalUserNum, SessionName, TArray<FUniqueNetIdRef>{Friend.AsShared()});
}

bool FOnlineSessionTandemora::SendSessionInviteToFriend(const FUniqueNetId& LocalUserId, FName SessionName, const FUniqueNetId& Friend)
{
	(void)LocalUserId;
	return SendSessionInviteToFriends(0, SessionName, TArray<FUniqueNetIdRef>{Friend.AsShared()});
}

bool FOnlineSessionTandemora::SendSessionInviteToFriends(const FUniqueNetId& LocalUserId, FName SessionName, const TArray<FUniqueNetIdRef>& Friends)
{
	(void)LocalUserId;
	return SendSessionInviteToFriends(0, SessionName, Friends);
}

// True means the invites were handed to the core, not that they arrived; later failures are only
// logged. An empty list also gives true. SendInvite gets no session or lobby, so SessionName only
// decides whether inviting is allowed.
bool FOnlineSessionTandemora::SendSessionInviteToFriends(int32 LocalUserNum, FName SessionName, const TArray<FUniqueNetIdRef>& Friends)
{
	(void)LocalUserNum;
	UTandemoraSubsystem* Core = ResolveCore();
	if (Core == nullptr || FindSession(SessionName) == nullptr)
	{
		return false;
	}
	for (const FUniqueNetIdRef& Friend : Friends)
	{
		const FString FriendText = Friend->ToString();
		// The callback owns a copy of the friend's text and does not touch this interface, so it
		// can run after the loop, or the interface itself, has ended.
		Core->SendInvite(UserIdFromNetId(Friend->GetType(), FriendText), [FriendText](const FTandemoraError& Error)
			{
				if (!Error.IsSuccess())
				{
					UE_LOG(LogTandemora, Warning, TEXT("Session invite to %s failed: %s"), *EscapeForLog(FriendText), *EscapeForLog(Error.Message));
				}
			});
	}
	return true;
}

// Invites that arrive while no local player is known are dropped, not queued. The game gets a
// result that carries just the lobby id, which it can pass to JoinSession.
void FOnlineSessionTandemora::HandleInviteReceived(const FString& LobbyId, const FTandemoraUserId& From)
{
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalUniqueNetId();
	if (!LocalId.IsValid())
	{
		return;
	}
	TriggerOnSessionInviteReceivedDelegates(*LocalId, *MakeTandemoraNetId(From.ToString()), FString(), MakeLobbyIdResult(LobbyId));
}

void FOnlineSessionTandemora::HandleJoinRequested(const FString& LobbyId, bool bTandemoraLobby)
{
	(void)bTandemoraLobby;
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalUniqueNetId();
	// Raising the delegate with the setting on could make the game join a lobby that the core is
	// already joining.
	if (!LocalId.IsValid() || GetDefault<UTandemoraSettings>()->bAutoAcceptJoinRequests)
	{
		// With the setting on, the core joins the lobby itself.
		return;
	}
	TriggerOnSessionUserInviteAcceptedDelegates(true, 0, LocalId, MakeLobbyIdResult(LobbyId));
}

// ---------------------------------------------------------------------------------------------
// Players
// ---------------------------------------------------------------------------------------------

bool FOnlineSessionTandemora::RegisterPlayer(FName SessionName, const FUniqueNetId& PlayerId, bool bWasInvited)
{
	return RegisterPlayers(SessionName, TArray<FUniqueNetIdRef>{PlayerId.AsShared()}, bWasInvited);
}

// Adds players to the session's list and makes them known to the voice interface. Registering
// someone twice is harmless to the list, and the call still succeeds when there is no voice.
bool FOnlineSessionTandemora::RegisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players, bool bWasInvited)
{
	(void)bWasInvited;
	FNamedOnlineSession* Session = FindSession(SessionName);
	if (Session == nullptr)
	{
		TriggerOnRegisterPlayersCompleteDelegates(SessionName, Players, false);
		return false;
	}
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalUniqueNetId();
	UTandemoraSubsystem* Core = ResolveCore();
	for (const FUniqueNetIdRef& Player : Players)
	{
		if (!ContainsId(Session->RegisteredPlayers, *Player))
		{
			Session->RegisteredPlayers.Add(Player);
		}
		const IOnlineVoicePtr Voice = Subsystem != nullptr ? Subsystem->GetVoiceInterface() : nullptr;
		if (!Voice.IsValid())
		{
			continue;
		}
		// The local player speaks through talker slot 0 and everyone else is a remote talker.
		// Without a known local id, every player is treated as remote.
		if (LocalId.IsValid() && *LocalId == *Player)
		{
			Voice->RegisterLocalTalker(0);
			// When the input is muted or the core has its own voice backend, the engine must not
			// send the microphone too. The talker stays registered; only its sending is stopped.
			if (Core != nullptr && (Core->IsVoiceInputMuted() || Core->HasVoiceBackend()))
			{
				Voice->StopNetworkedVoice(0);
			}
		}
		else
		{
			Voice->RegisterRemoteTalker(*Player);
		}
	}
	// Fires once for the whole list, including players who were registered before.
	TriggerOnRegisterPlayersCompleteDelegates(SessionName, Players, true);
	return true;
}

bool FOnlineSessionTandemora::UnregisterPlayer(FName SessionName, const FUniqueNetId& PlayerId)
{
	return UnregisterPlayers(SessionName, TArray<FUniqueNetIdRef>{PlayerId.AsShared()});
}

// Mirrors RegisterPlayers. Players who were not on the list are no error, and their voice talkers
// are unregistered all the same.
bool FOnlineSessionTandemora::UnregisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players)
{
	FNamedOnlineSession* Session = FindSession(SessionName);
	if (Session == nullptr)
	{
		TriggerOnUnregisterPlayersCompleteDelegates(SessionName, Players, false);
		return false;
	}
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalUniqueNetId();
	for (const FUniqueNetIdRef& Player : Players)
	{
		Session->RegisteredPlayers.RemoveAll([&Player](const FUniqueNetIdRef& Existing) { return *Existing == *Player; });
		const IOnlineVoicePtr Voice = Subsystem != nullptr ? Subsystem->GetVoiceInterface() : nullptr;
		if (!Voice.IsValid())
		{
			continue;
		}
		if (LocalId.IsValid() && *LocalId == *Player)
		{
			Voice->UnregisterLocalTalker(0);
		}
		else
		{
			Voice->UnregisterRemoteTalker(*Player);
		}
	}
	TriggerOnUnregisterPlayersCompleteDelegates(SessionName, Players, true);
	return true;
}

// No state is kept for local players, so this and its counterpart report success at once, whether
// or not the session exists.
void FOnlineSessionTandemora::RegisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnRegisterLocalPlayerCompleteDelegate& Delegate)
{
	(void)SessionName;
	Delegate.ExecuteIfBound(PlayerId, EOnJoinSessionCompleteResult::Success);
}

void FOnlineSessionTandemora::UnregisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnUnregisterLocalPlayerCompleteDelegate& Delegate)
{
	(void)SessionName;
	Delegate.ExecuteIfBound(PlayerId, true);
}

// Looks in two places: the registered list, which works without a core, then the members of the
// core's lobby. A player who has joined the lobby but was never registered is therefore found too.
bool FOnlineSessionTandemora::IsPlayerInSession(FName SessionName, const FUniqueNetId& UniqueId)
{
	FNamedOnlineSession* Session = FindSession(SessionName);
	if (Session == nullptr)
	{
		return false;
	}
	if (ContainsId(Session->RegisteredPlayers, UniqueId))
	{
		return true;
	}
	UTandemoraSubsystem* Core = ResolveCore();
	if (Core == nullptr)
	{
		return false;
	}
	const FTandemoraUserId User = UserIdFromNetId(UniqueId.GetType(), UniqueId.ToString());
	const FTandemoraLobby Lobby = Core->GetCurrentLobby();
	const FString* LobbyId = GetSessionLobbyId(*Session);
	// Members of a lobby that is not this session's must not count as its players.
	if (!LobbyIdsEqual(LobbyId != nullptr ? *LobbyId : FString(), Lobby.LobbyId))
	{
		return false;
	}
	// Who a member is, not id equality: two records whose platform no service named are no one user.
	return Lobby.Members.ContainsByPredicate([&User](const FTandemoraLobbyMember& Member) { return MatchesUser(Member.UserId, User); });
}
