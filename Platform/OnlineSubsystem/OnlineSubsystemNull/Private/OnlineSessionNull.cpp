/*
 * Keeps the sessions of this machine in a local list, at most one per name, with no server behind
 * it. Creating or joining adds a Pending session, StartSession moves it to InProgress, EndSession
 * to Ended, from where it may start again, and DestroySession removes it from any state. These
 * calls finish at once and fire their completion delegate before returning, so handlers run inside
 * the caller's stack. Searching, matchmaking and friend lookups report failure straight away, and
 * invitations just return false.
 */
#include "OnlineSessionNull.h"

#include "Interfaces/OnlineIdentityInterface.h"
#include "Misc/Guid.h"
#include "OnlineSessionInfoNull.h"
#include "OnlineSubsystemNull.h"
#include "SimProcess.h"
#include <algorithm>
#include <initializer_list>

namespace
{
	/** This machine's address as other machines reach it. */
	FString GetLocalHostAddress()
	{
		// The address belongs to the process that is running now, so a session has to be created
		// from within its hosting process. Outside a simulation the loopback address stands in.
		FSimProcess* Process = FSimProcess::Current();
		return Process != nullptr ? Process->GetHostAddress() : FString(TEXT("127.0.0.1"));
	}

	bool ContainsId(const TArray<FUniqueNetIdRef>& Ids, const FUniqueNetId& Id)
	{
		for (const FUniqueNetIdRef& Existing : Ids)
		{
			// Compares the ids themselves, not the pointers, as equal ids can live in separate
			// objects.
			if (*Existing == Id)
			{
				return true;
			}
		}
		return false;
	}

	// Builds "host:port" from the session's info. An empty result means that there is no address,
	// and both GetResolvedConnectString overloads turn it into false.
	FString ConnectStringOf(const FOnlineSession& Session)
	{
		// The cast is unchecked: a session info that reaches this point must be an
		// FOnlineSessionInfoNull, as CreateSession makes.
		const FOnlineSessionInfoNull* Info = static_cast<const FOnlineSessionInfoNull*>(Session.SessionInfo.Get());
		if (Info == nullptr || Info->HostAddr.IsEmpty())
		{
			return FString();
		}
		// A host that holds colons (IPv6) is written in brackets before the port.
		const FString Host = Info->HostAddr.Contains(TEXT(":")) ? FString::Printf(TEXT("[%s]"), *Info->HostAddr) : Info->HostAddr;
		return FString::Printf(TEXT("%s:%d"), *Host, FOnlineSessionNull::GamePort);
	}
}

FOnlineSessionNull::FOnlineSessionNull(FOnlineSubsystemNull* InSubsystem)
	: Subsystem(InSubsystem)
{
}

FOnlineSessionNull::~FOnlineSessionNull() = default;

// Gives the position in Sessions or INDEX_NONE. A position holds only until the next add or
// remove.
int32 FOnlineSessionNull::FindSessionIndex(FName SessionName) const
{
	for (int32 Index = 0; Index < Sessions.Num(); ++Index)
	{
		if (Sessions[Index]->SessionName == SessionName)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

// None when there is no subsystem, no identity interface or nobody signed in under that number.
// Callers need to check just the one pointer.
FUniqueNetIdPtr FOnlineSessionNull::GetLocalUserId(int32 LocalUserNum) const
{
	const IOnlineIdentityPtr Identity = Subsystem != nullptr ? Subsystem->GetIdentityInterface() : nullptr;
	return Identity.IsValid() ? Identity->GetUniquePlayerId(LocalUserNum) : nullptr;
}

// Tries each local number in turn and compares its signed-in id with the given one; signed-out
// numbers are skipped.
int32 FOnlineSessionNull::GetLocalUserNum(const FUniqueNetId& UserId) const
{
	for (int32 LocalUserNum = 0; LocalUserNum < MAX_LOCAL_PLAYERS; ++LocalUserNum)
	{
		const FUniqueNetIdPtr Local = GetLocalUserId(LocalUserNum);
		if (Local.IsValid() && *Local == UserId)
		{
			return LocalUserNum;
		}
	}
	// Another machine's id hosting here is a game's own choice; it counts as the first local user.
	return 0;
}

FNamedOnlineSession* FOnlineSessionNull::AddNamedSession(FName SessionName, const FOnlineSessionSettings& SessionSettings)
{
	// Removing first keeps names unique, which FindSessionIndex relies on since it stops at the
	// first match.
	RemoveNamedSession(SessionName);
	Sessions.Add(MakeShared<FNamedOnlineSession>(SessionName, SessionSettings));
	// The session lives in its own shared object, so this pointer survives growth of the array and
	// stays good until the session is removed.
	return Sessions.Last().Get();
}

FNamedOnlineSession* FOnlineSessionNull::AddNamedSession(FName SessionName, const FOnlineSession& Session)
{
	RemoveNamedSession(SessionName);
	Sessions.Add(MakeShared<FNamedOnlineSession>(SessionName, Session));
	return Sessions.Last().Get();
}

FUniqueNetIdPtr FOnlineSessionNull::CreateSessionIdFromString(const FString& SessionIdStr)
{
	return SessionIdStr.IsEmpty() ? nullptr : FUniqueNetIdPtr(FUniqueNetIdString::Create(SessionIdStr, FName(TEXT("NULL"))));
}

FNamedOnlineSession* FOnlineSessionNull::GetNamedSession(FName SessionName)
{
	const int32 Index = FindSessionIndex(SessionName);
	return Index != INDEX_NONE ? Sessions[Index].Get() : nullptr;
}

void FOnlineSessionNull::RemoveNamedSession(FName SessionName)
{
	const int32 Index = FindSessionIndex(SessionName);
	if (Index != INDEX_NONE)
	{
		Sessions.RemoveAt(Index);
	}
}

// One session using presence is enough, whatever its state and whether it is hosted or joined.
bool FOnlineSessionNull::HasPresenceSession()
{
	for (const TSharedPtr<FNamedOnlineSession>& Session : Sessions)
	{
		if (Session->SessionSettings.bUsesPresence)
		{
			return true;
		}
	}
	return false;
}

EOnlineSessionState::Type FOnlineSessionNull::GetSessionState(FName SessionName) const
{
	const int32 Index = FindSessionIndex(SessionName);
	return Index != INDEX_NONE ? Sessions[Index]->SessionState : EOnlineSessionState::NoSession;
}

bool FOnlineSessionNull::CreateSession(const FUniqueNetId& HostingPlayerId, FName SessionName, const FOnlineSessionSettings& NewSessionSettings)
{
	// Checked before anything is added: AddNamedSession would otherwise silently replace the
	// running session of that name.
	if (GetNamedSession(SessionName) != nullptr || !HostingPlayerId.IsValid())
	{
		UE_LOG(LogOnline, Warning, TEXT("Cannot create session %s: %s"), *SessionName.ToString(),
			HostingPlayerId.IsValid() ? TEXT("a session of that name exists") : TEXT("no hosting player"));
		TriggerOnCreateSessionCompleteDelegates(SessionName, false);
		return false;
	}
	FNamedOnlineSession* Session = AddNamedSession(SessionName, NewSessionSettings);
	Session->HostingPlayerNum = GetLocalUserNum(HostingPlayerId);
	Session->bHosting = true;
	// AsShared takes a share in the caller's id, so the id must already be held by a shared
	// pointer and not sit on the stack.
	Session->OwningUserId = HostingPlayerId.AsShared();
	Session->LocalOwnerId = HostingPlayerId.AsShared();
	const IOnlineIdentityPtr Identity = Subsystem != nullptr ? Subsystem->GetIdentityInterface() : nullptr;
	// The name is looked up by id, so it stays empty when the identity service does not know the
	// host.
	Session->OwningUserName = Identity.IsValid() ? Identity->GetPlayerNickname(HostingPlayerId) : FString();
	// Nobody has joined yet, so every configured slot starts out open: 4 public connections in the
	// settings give 4 open ones.
	Session->NumOpenPublicConnections = NewSessionSettings.NumPublicConnections;
	Session->NumOpenPrivateConnections = NewSessionSettings.NumPrivateConnections;
	// A session id given in the settings is used as it stands; without one each session gets a
	// fresh guid.
	Session->SessionInfo = MakeShared<FOnlineSessionInfoNull>(GetLocalHostAddress(),
		NewSessionSettings.SessionIdOverride.IsEmpty() ? FGuid::NewGuid().ToString() : NewSessionSettings.SessionIdOverride);
	// Set before the delegate fires, so that a handler can call StartSession right away and find a
	// state it may start from.
	Session->SessionState = EOnlineSessionState::Pending;
	TriggerOnCreateSessionCompleteDelegates(SessionName, true);
	return true;
}

// Turns the user number into an id and lets the id overload do the work. That overload reports its
// own failures, so the delegate fires here only when nobody is signed in under the number.
bool FOnlineSessionNull::CreateSession(int32 HostingPlayerNum, FName SessionName, const FOnlineSessionSettings& NewSessionSettings)
{
	const FUniqueNetIdPtr HostingPlayerId = GetLocalUserId(HostingPlayerNum);
	if (!HostingPlayerId.IsValid())
	{
		UE_LOG(LogOnline, Warning, TEXT("Cannot create session %s: local user %d is not signed in"), *SessionName.ToString(), HostingPlayerNum);
		TriggerOnCreateSessionCompleteDelegates(SessionName, false);
		return false;
	}
	if (!CreateSession(*HostingPlayerId, SessionName, NewSessionSettings))
	{
		return false;
	}
	GetNamedSession(SessionName)->HostingPlayerNum = HostingPlayerNum;
	return true;
}

// Shared by StartSession and EndSession: moves a session to a new state if its present one is
// listed in From, and reports either way. Starting a Pending session makes it InProgress and
// reports true; starting it again finds InProgress, which is not in the list, and reports false
// with the state unchanged. Report is called before returning, so passing a temporary lambda is
// fine.
bool FOnlineSessionNull::MoveSessionTo(FName SessionName, std::initializer_list<EOnlineSessionState::Type> From, EOnlineSessionState::Type To, const TCHAR* Verb, TFunctionRef<void(FName, bool)> Report)
{
	FNamedOnlineSession* Session = GetNamedSession(SessionName);
	const bool bAllowed = Session != nullptr && std::find(From.begin(), From.end(), Session->SessionState) != From.end();
	if (!bAllowed)
	{
		UE_LOG(LogOnline, Warning, TEXT("Cannot %s session %s in state %s"), Verb, *SessionName.ToString(),
			EOnlineSessionState::ToString(Session != nullptr ? Session->SessionState : EOnlineSessionState::NoSession));
		Report(SessionName, false);
		return false;
	}
	// The state changes before the report, so handlers see the new one.
	Session->SessionState = To;
	Report(SessionName, true);
	return true;
}

bool FOnlineSessionNull::StartSession(FName SessionName)
{
	// Ended is accepted too, so one session can be played several times without being created
	// anew.
	return MoveSessionTo(SessionName, {EOnlineSessionState::Pending, EOnlineSessionState::Ended}, EOnlineSessionState::InProgress, TEXT("start"),
		[this](FName Name, bool bOk) { TriggerOnStartSessionCompleteDelegates(Name, bOk); });
}

bool FOnlineSessionNull::UpdateSession(FName SessionName, FOnlineSessionSettings& UpdatedSessionSettings, bool bShouldRefreshOnlineData)
{
	(void)bShouldRefreshOnlineData;
	FNamedOnlineSession* Session = GetNamedSession(SessionName);
	if (Session == nullptr)
	{
		TriggerOnUpdateSessionCompleteDelegates(SessionName, false);
		return false;
	}
	// Replaces the settings as a whole, in any state; values the caller left out of the new
	// settings are not kept from the old ones.
	Session->SessionSettings = UpdatedSessionSettings;
	TriggerOnUpdateSessionCompleteDelegates(SessionName, true);
	return true;
}

bool FOnlineSessionNull::EndSession(FName SessionName)
{
	return MoveSessionTo(SessionName, {EOnlineSessionState::InProgress}, EOnlineSessionState::Ended, TEXT("end"),
		[this](FName Name, bool bOk) { TriggerOnEndSessionCompleteDelegates(Name, bOk); });
}

bool FOnlineSessionNull::DestroySession(FName SessionName, const FOnDestroySessionCompleteDelegate& CompletionDelegate)
{
	// Remembered before the removal, because afterwards the list can no longer tell whether the
	// session existed.
	const bool bExisted = FindSessionIndex(SessionName) != INDEX_NONE;
	RemoveNamedSession(SessionName);
	// The session is already gone when the delegates run, so a handler can create a new one under
	// the same name. The caller's own delegate comes first, then the shared ones.
	CompletionDelegate.ExecuteIfBound(SessionName, bExisted);
	TriggerOnDestroySessionCompleteDelegates(SessionName, bExisted);
	return bExisted;
}

bool FOnlineSessionNull::IsPlayerInSession(FName SessionName, const FUniqueNetId& UniqueId)
{
	FNamedOnlineSession* Session = GetNamedSession(SessionName);
	// Looks at registered players only. Creating or joining a session does not register anyone
	// here, so even the host answers false until RegisterPlayer is called.
	return Session != nullptr && ContainsId(Session->RegisteredPlayers, UniqueId);
}

bool FOnlineSessionNull::StartMatchmaking(const TArray<FUniqueNetIdRef>& LocalPlayers, FName SessionName, const FOnlineSessionSettings& NewSessionSettings, TSharedRef<FOnlineSessionSearch>& SearchSettings)
{
	(void)LocalPlayers;
	(void)NewSessionSettings;
	(void)SearchSettings;
	// Fails at once and leaves the search object as it was.
	TriggerOnMatchmakingCompleteDelegates(SessionName, false);
	return false;
}

bool FOnlineSessionNull::CancelMatchmaking(const FUniqueNetId& SearchingPlayerId, FName SessionName)
{
	(void)SearchingPlayerId;
	// The player plays no part in the answer, so 0 is as good as the real number.
	return CancelMatchmaking(0, SessionName);
}

bool FOnlineSessionNull::CancelMatchmaking(int32 SearchingPlayerNum, FName SessionName)
{
	(void)SearchingPlayerNum;
	TriggerOnCancelMatchmakingCompleteDelegates(SessionName, false);
	return false;
}

bool FOnlineSessionNull::FindSessions(const FUniqueNetId& SearchingPlayerId, const TSharedRef<FOnlineSessionSearch>& SearchSettings)
{
	(void)SearchingPlayerId;
	return FindSessions(0, SearchSettings);
}

bool FOnlineSessionNull::FindSessions(int32 SearchingPlayerNum, const TSharedRef<FOnlineSessionSearch>& SearchSettings)
{
	(void)SearchingPlayerNum;
	UE_LOG(LogOnline, Warning, TEXT("The NULL online service does not search for sessions"));
	// Results and state are settled before the delegate fires, so a handler reading the search
	// object finds an empty, failed search and not leftovers from an earlier one.
	SearchSettings->SearchResults.Empty();
	SearchSettings->SearchState = EOnlineAsyncTaskState::Failed;
	TriggerOnFindSessionsCompleteDelegates(false);
	return false;
}

bool FOnlineSessionNull::FindSessionById(const FUniqueNetId& SearchingUserId, const FUniqueNetId& SessionId, const FUniqueNetId& FriendId, const FOnSingleSessionResultCompleteDelegate& CompletionDelegate)
{
	(void)SearchingUserId;
	(void)SessionId;
	(void)FriendId;
	// Answers through the caller's delegate alone, with local user 0 and an empty result.
	CompletionDelegate.ExecuteIfBound(0, false, FOnlineSessionSearchResult());
	return false;
}

bool FOnlineSessionNull::CancelFindSessions()
{
	TriggerOnCancelFindSessionsCompleteDelegates(false);
	return false;
}

bool FOnlineSessionNull::PingSearchResults(const FOnlineSessionSearchResult& SearchResult)
{
	(void)SearchResult;
	return false;
}

// Common end of both JoinSession overloads. The checks run in order and the first that fails names
// the refusal: with no valid player and a name already in use, the answer is UnknownError, not
// AlreadyInSession. Nothing is added to the list unless all of them pass.
bool FOnlineSessionNull::JoinSessionAs(int32 PlayerNum, const FUniqueNetIdPtr& PlayerId, FName SessionName, const FOnlineSessionSearchResult& DesiredSession)
{
	// Success stands for "no refusal so far" until a check replaces it.
	EOnJoinSessionCompleteResult::Type Refusal = EOnJoinSessionCompleteResult::Success;
	if (!PlayerId.IsValid() || !PlayerId->IsValid())
	{
		Refusal = EOnJoinSessionCompleteResult::UnknownError;
	}
	else if (GetNamedSession(SessionName) != nullptr)
	{
		Refusal = EOnJoinSessionCompleteResult::AlreadyInSession;
	}
	else if (!DesiredSession.IsSessionInfoValid())
	{
		Refusal = EOnJoinSessionCompleteResult::SessionDoesNotExist;
	}
	if (Refusal != EOnJoinSessionCompleteResult::Success)
	{
		UE_LOG(LogOnline, Warning, TEXT("Cannot join session %s: %s"), *SessionName.ToString(), LexToString(Refusal));
		TriggerOnJoinSessionCompleteDelegates(SessionName, Refusal);
		return false;
	}
	// The name is known to be free at this point, so the add replaces nothing.
	FNamedOnlineSession* Session = AddNamedSession(SessionName, DesiredSession.Session);
	Session->HostingPlayerNum = PlayerNum;
	// The fields below describe this machine's part in the session, which the search result cannot
	// supply: it is a guest, and its own player is the local owner.
	Session->bHosting = false;
	Session->LocalOwnerId = PlayerId;
	Session->SessionState = EOnlineSessionState::Pending;
	TriggerOnJoinSessionCompleteDelegates(SessionName, EOnJoinSessionCompleteResult::Success);
	return true;
}

bool FOnlineSessionNull::JoinSession(const FUniqueNetId& PlayerId, FName SessionName, const FOnlineSessionSearchResult& DesiredSession)
{
	// The id is used as given and need not be signed in here; the number is merely looked up for
	// it.
	return JoinSessionAs(GetLocalUserNum(PlayerId), PlayerId.AsShared(), SessionName, DesiredSession);
}

bool FOnlineSessionNull::JoinSession(int32 PlayerNum, FName SessionName, const FOnlineSessionSearchResult& DesiredSession)
{
	// A number with nobody signed in gives no id, which JoinSessionAs refuses with UnknownError.
	return JoinSessionAs(PlayerNum, GetLocalUserId(PlayerNum), SessionName, DesiredSession);
}

bool FOnlineSessionNull::FindFriendSession(int32 LocalUserNum, const FUniqueNetId& Friend)
{
	(void)Friend;
	// Reports failure with an empty list, under the number the caller gave. The overloads taking
	// an id first turn it into a number, as this delegate is keyed by number.
	TriggerOnFindFriendSessionCompleteDelegates(LocalUserNum, false, TArray<FOnlineSessionSearchResult>());
	return false;
}

bool FOnlineSessionNull::FindFriendSession(const FUniqueNetId& LocalUserId, const FUniqueNetId& Friend)
{
	return FindFriendSession(GetLocalUserNum(LocalUserId), Friend);
}

bool FOnlineSessionNull::FindFriendSession(const FUniqueNetId& LocalUserId, const TArray<FUniqueNetIdRef>& FriendList)
{
	(void)FriendList;
	TriggerOnFindFriendSessionCompleteDelegates(GetLocalUserNum(LocalUserId), false, TArray<FOnlineSessionSearchResult>());
	return false;
}

// None of the four invitation calls fires a delegate; the false they return is the whole answer.
bool FOnlineSessionNull::SendSessionInviteToFriend(int32 LocalUserNum, FName SessionName, const FUniqueNetId& Friend)
{
	(void)LocalUserNum;
	(void)SessionName;
	(void)Friend;
	return false;
}

bool FOnlineSessionNull::SendSessionInviteToFriend(const FUniqueNetId& LocalUserId, FName SessionName, const FUniqueNetId& Friend)
{
	(void)LocalUserId;
	(void)SessionName;
	(void)Friend;
	return false;
}

bool FOnlineSessionNull::SendSessionInviteToFriends(int32 LocalUserNum, FName SessionName, const TArray<FUniqueNetIdRef>& Friends)
{
	(void)LocalUserNum;
	(void)SessionName;
	(void)Friends;
	return false;
}

bool FOnlineSessionNull::SendSessionInviteToFriends(const FUniqueNetId& LocalUserId, FName SessionName, const TArray<FUniqueNetIdRef>& Friends)
{
	(void)LocalUserId;
	(void)SessionName;
	(void)Friends;
	return false;
}

bool FOnlineSessionNull::GetResolvedConnectString(const FOnlineSessionSearchResult& SearchResult, FName PortType, FString& ConnectInfo)
{
	(void)PortType;
	// PortType makes no difference: the string carries GamePort whichever port is asked for.
	ConnectInfo = ConnectStringOf(SearchResult.Session);
	return !ConnectInfo.IsEmpty();
}

bool FOnlineSessionNull::GetResolvedConnectString(FName SessionName, FString& ConnectInfo, FName PortType)
{
	(void)PortType;
	FNamedOnlineSession* Session = GetNamedSession(SessionName);
	// An unknown session clears the output as well, so text from an earlier call cannot be
	// mistaken for an answer.
	ConnectInfo = Session != nullptr ? ConnectStringOf(*Session) : FString();
	return !ConnectInfo.IsEmpty();
}

FOnlineSessionSettings* FOnlineSessionNull::GetSessionSettings(FName SessionName)
{
	FNamedOnlineSession* Session = GetNamedSession(SessionName);
	// Points into the stored session: edits take effect without an update delegate, and the
	// pointer is good only until the session is removed.
	return Session != nullptr ? &Session->SessionSettings : nullptr;
}

bool FOnlineSessionNull::RegisterPlayer(FName SessionName, const FUniqueNetId& PlayerId, bool bWasInvited)
{
	TArray<FUniqueNetIdRef> Players;
	// Wraps the id in a list of one, so that single and multiple registrations share one path and
	// one delegate.
	Players.Add(PlayerId.AsShared());
	return RegisterPlayers(SessionName, Players, bWasInvited);
}

bool FOnlineSessionNull::RegisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players, bool bWasInvited)
{
	(void)bWasInvited;
	FNamedOnlineSession* Session = GetNamedSession(SessionName);
	if (Session == nullptr)
	{
		TriggerOnRegisterPlayersCompleteDelegates(SessionName, Players, false);
		return false;
	}
	for (const FUniqueNetIdRef& Player : Players)
	{
		// Keeps the list free of duplicates. With A registered, registering A, B and B adds B
		// once, and the delegate still receives the three ids as passed.
		if (!ContainsId(Session->RegisteredPlayers, *Player))
		{
			Session->RegisteredPlayers.Add(Player);
		}
	}
	TriggerOnRegisterPlayersCompleteDelegates(SessionName, Players, true);
	return true;
}

bool FOnlineSessionNull::UnregisterPlayer(FName SessionName, const FUniqueNetId& PlayerId)
{
	TArray<FUniqueNetIdRef> Players;
	Players.Add(PlayerId.AsShared());
	return UnregisterPlayers(SessionName, Players);
}

bool FOnlineSessionNull::UnregisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players)
{
	FNamedOnlineSession* Session = GetNamedSession(SessionName);
	if (Session == nullptr)
	{
		TriggerOnUnregisterPlayersCompleteDelegates(SessionName, Players, false);
		return false;
	}
	for (const FUniqueNetIdRef& Player : Players)
	{
		// Removing a player who was not registered changes nothing and is no failure; only a
		// missing session is.
		Session->RegisteredPlayers.RemoveAll([&Player](const FUniqueNetIdRef& Existing) { return *Existing == *Player; });
	}
	TriggerOnUnregisterPlayersCompleteDelegates(SessionName, Players, true);
	return true;
}

void FOnlineSessionNull::RegisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnRegisterLocalPlayerCompleteDelegate& Delegate)
{
	(void)SessionName;
	// Answers success without looking the session up or changing its player list; RegisterPlayer
	// is what adds to that list.
	Delegate.ExecuteIfBound(PlayerId, EOnJoinSessionCompleteResult::Success);
}

void FOnlineSessionNull::UnregisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnUnregisterLocalPlayerCompleteDelegate& Delegate)
{
	(void)SessionName;
	Delegate.ExecuteIfBound(PlayerId, true);
}

int32 FOnlineSessionNull::GetNumSessions()
{
	return Sessions.Num();
}

void FOnlineSessionNull::DumpSessionState()
{
	if (Sessions.IsEmpty())
	{
		UE_LOG(LogOnline, Display, TEXT("No session"));
	}
	for (const TSharedPtr<FNamedOnlineSession>& Session : Sessions)
	{
		// The count covers registered players only, so a session just created shows 0 even though
		// it has a host.
		UE_LOG(LogOnline, Display, TEXT("Session %s: state %s, hosting %d, id %s, %d registered players"), *Session->SessionName.ToString(),
			EOnlineSessionState::ToString(Session->SessionState), Session->bHosting ? 1 : 0, *Session->GetSessionIdStr(), Session->RegisteredPlayers.Num());
	}
}
