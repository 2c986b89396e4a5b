// IOnlineSession: the named sessions of this process (create, start, update, end, destroy), the
// search for other sessions, joining, connect strings, invites and the registered players.
// Completions arrive through the delegate lists below, or through a delegate given to the call.
#pragma once

#include "CoreMinimal.h"
#include "OnlineDelegateMacros.h"
#include "OnlineSessionSettings.h"
#include "OnlineSubsystemTypes.h"

namespace EOnJoinSessionCompleteResult
{
	// Success is the zero value, so a result converted to bool reads false on success. Compare
	// with Success by name, and set a failure explicitly, because a zeroed result claims the join
	// worked.
	enum Type : uint8
	{
		Success,
		SessionIsFull,
		SessionDoesNotExist,
		CouldNotRetrieveAddress,
		AlreadyInSession,
		UnknownError,
	};
}

// The enums are unscoped but are distinct types, so each LexToString overload is picked by the
// argument's type. A value first cast to an integer no longer selects one of them.
ONLINESUBSYSTEM_API const TCHAR* LexToString(EOnJoinSessionCompleteResult::Type Value);

namespace EOnSessionParticipantLeftReason
{
	// Left is the zero value, so a reason that was zeroed and never set reads as a voluntary
	// departure.
	enum Type : uint8
	{
		Left,
		Disconnected,
		Kicked,
		Closed,
	};
}

ONLINESUBSYSTEM_API const TCHAR* LexToString(EOnSessionParticipantLeftReason::Type Value);

namespace ESessionFailure
{
	enum Type : uint8
	{
		/** The connection to the online service was lost. */
		ServiceConnectionLost,
	};
}

ONLINESUBSYSTEM_API const TCHAR* LexToString(ESessionFailure::Type Value);

/** A local player taking part in matchmaking. */
struct ONLINESUBSYSTEM_API FSessionMatchmakingUser
{
	// A shared reference, which cannot be null and keeps the id alive for as long as the entry
	// exists.
	FUniqueNetIdRef UserId;
	// The matchmaking form that takes plain ids has no parameter for these, so an implementation
	// that needs per-player attributes has to override the form taking FSessionMatchmakingUser.
	FSessionSettings Attributes;
};

// (session name, ok). The list is shared by all sessions, so a listener has to compare the name
// before it takes the answer as its own.
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnCreateSessionComplete, FName, bool);
using FOnCreateSessionCompleteDelegate = FOnCreateSessionComplete::FDelegate;
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnStartSessionComplete, FName, bool);
using FOnStartSessionCompleteDelegate = FOnStartSessionComplete::FDelegate;
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnUpdateSessionComplete, FName, bool);
using FOnUpdateSessionCompleteDelegate = FOnUpdateSessionComplete::FDelegate;
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnEndSessionComplete, FName, bool);
using FOnEndSessionCompleteDelegate = FOnEndSessionComplete::FDelegate;
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnDestroySessionComplete, FName, bool);
using FOnDestroySessionCompleteDelegate = FOnDestroySessionComplete::FDelegate;
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnMatchmakingComplete, FName, bool);
using FOnMatchmakingCompleteDelegate = FOnMatchmakingComplete::FDelegate;
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnCancelMatchmakingComplete, FName, bool);
using FOnCancelMatchmakingCompleteDelegate = FOnCancelMatchmakingComplete::FDelegate;
// (ok) alone: neither the results nor the search are passed. A listener reads the results from the
// FOnlineSessionSearch object that was handed to FindSessions.
DECLARE_MULTICAST_DELEGATE_OneParam(FOnFindSessionsComplete, bool);
using FOnFindSessionsCompleteDelegate = FOnFindSessionsComplete::FDelegate;
DECLARE_MULTICAST_DELEGATE_OneParam(FOnCancelFindSessionsComplete, bool);
using FOnCancelFindSessionsCompleteDelegate = FOnCancelFindSessionsComplete::FDelegate;
/** (local user, ok, result) */
DECLARE_DELEGATE_ThreeParams(FOnSingleSessionResultCompleteDelegate, int32, bool, const FOnlineSessionSearchResult&);
/** (local user, ok, results) */
DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnFindFriendSessionComplete, int32, bool, const TArray<FOnlineSessionSearchResult>&);
using FOnFindFriendSessionCompleteDelegate = FOnFindFriendSessionComplete::FDelegate;
// (session name, result). This carries the join enum where the neighbouring completions carry a
// bool, so a handler must test for Success and not for a non-zero value.
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnJoinSessionComplete, FName, EOnJoinSessionCompleteResult::Type);
using FOnJoinSessionCompleteDelegate = FOnJoinSessionComplete::FDelegate;
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnSessionParticipantJoined, FName, const FUniqueNetId&);
using FOnSessionParticipantJoinedDelegate = FOnSessionParticipantJoined::FDelegate;
// (session name, player, reason)
DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnSessionParticipantLeft, FName, const FUniqueNetId&, EOnSessionParticipantLeftReason::Type);
using FOnSessionParticipantLeftDelegate = FOnSessionParticipantLeft::FDelegate;
// (user, failure). No session name is given, so a listener with several sessions cannot tell from
// the arguments which of them is affected.
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnSessionFailure, const FUniqueNetId&, ESessionFailure::Type);
using FOnSessionFailureDelegate = FOnSessionFailure::FDelegate;
/** (invited local user, from whom, app id, the session) */
DECLARE_MULTICAST_DELEGATE_FourParams(FOnSessionInviteReceived, const FUniqueNetId&, const FUniqueNetId&, const FString&, const FOnlineSessionSearchResult&);
using FOnSessionInviteReceivedDelegate = FOnSessionInviteReceived::FDelegate;
/** (ok, controller, local user id, the session to join) */
DECLARE_MULTICAST_DELEGATE_FourParams(FOnSessionUserInviteAccepted, const bool, const int32, FUniqueNetIdPtr, const FOnlineSessionSearchResult&);
using FOnSessionUserInviteAcceptedDelegate = FOnSessionUserInviteAccepted::FDelegate;
// (session name, players, ok). One flag answers for the whole list; there is no result per player.
DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnRegisterPlayersComplete, FName, const TArray<FUniqueNetIdRef>&, bool);
using FOnRegisterPlayersCompleteDelegate = FOnRegisterPlayersComplete::FDelegate;
DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnUnregisterPlayersComplete, FName, const TArray<FUniqueNetIdRef>&, bool);
using FOnUnregisterPlayersCompleteDelegate = FOnUnregisterPlayersComplete::FDelegate;
// (player, result). Single-cast and handed to the call itself, so the answer goes to one receiver.
// Registering answers with the join enum, while unregistering below answers with a plain bool.
DECLARE_DELEGATE_TwoParams(FOnRegisterLocalPlayerCompleteDelegate, const FUniqueNetId&, EOnJoinSessionCompleteResult::Type);
DECLARE_DELEGATE_TwoParams(FOnUnregisterLocalPlayerCompleteDelegate, const FUniqueNetId&, const bool);
/** (session name, ok) of the matchmaking form that takes matchmaking users. */
DECLARE_DELEGATE_TwoParams(FOnStartMatchmakingComplete, FName, bool);

// Implementations supply the session work, while the delegate lists live here and are fired
// through their Trigger calls. Add a delegate before starting the operation it waits for: a
// broadcast is not repeated for delegates added later, and an implementation may answer before the
// call returns. In a derived class, overriding one overload of a name hides the others unless a
// using declaration brings them back.
class ONLINESUBSYSTEM_API IOnlineSession
{
public:
	// The macro builds its type names from this argument, here FOnCreateSessionComplete and
	// FOnCreateSessionCompleteDelegate, so both must be declared above, with parameters matching
	// the ones listed here.
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnCreateSessionComplete, FName, bool);
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnStartSessionComplete, FName, bool);
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnUpdateSessionComplete, FName, bool);
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnEndSessionComplete, FName, bool);
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnDestroySessionComplete, FName, bool);
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnMatchmakingComplete, FName, bool);
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnCancelMatchmakingComplete, FName, bool);
	DEFINE_ONLINE_DELEGATE_ONE_PARAM(OnFindSessionsComplete, bool);
	DEFINE_ONLINE_DELEGATE_ONE_PARAM(OnCancelFindSessionsComplete, bool);
	// The only list here kept per local user. The delegate type has three parameters but the macro
	// is told two, because it supplies the user number itself: triggering with (1, true, Results)
	// calls the delegates of user 1 with those same three values.
	DEFINE_ONLINE_PLAYER_DELEGATE_TWO_PARAM(MAX_LOCAL_PLAYERS, OnFindFriendSessionComplete, bool, const TArray<FOnlineSessionSearchResult>&);
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnJoinSessionComplete, FName, EOnJoinSessionCompleteResult::Type);
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnSessionParticipantJoined, FName, const FUniqueNetId&);
	DEFINE_ONLINE_DELEGATE_THREE_PARAM(OnSessionParticipantLeft, FName, const FUniqueNetId&, EOnSessionParticipantLeftReason::Type);
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnSessionFailure, const FUniqueNetId&, ESessionFailure::Type);
	DEFINE_ONLINE_DELEGATE_FOUR_PARAM(OnSessionInviteReceived, const FUniqueNetId&, const FUniqueNetId&, const FString&, const FOnlineSessionSearchResult&);
	// The user id is a nullable pointer, unlike the references in the invite-received list, so a
	// handler must check it before dereferencing.
	DEFINE_ONLINE_DELEGATE_FOUR_PARAM(OnSessionUserInviteAccepted, const bool, const int32, FUniqueNetIdPtr, const FOnlineSessionSearchResult&);
	// The player array is passed by reference. A handler that needs it after the broadcast should
	// copy it; the copied entries share ownership of their ids.
	DEFINE_ONLINE_DELEGATE_THREE_PARAM(OnRegisterPlayersComplete, FName, const TArray<FUniqueNetIdRef>&, bool);
	DEFINE_ONLINE_DELEGATE_THREE_PARAM(OnUnregisterPlayersComplete, FName, const TArray<FUniqueNetIdRef>&, bool);

protected:
	/** Replaces any session of that name by a new one made from settings. */
	virtual FNamedOnlineSession* AddNamedSession(FName SessionName, const FOnlineSessionSettings& SessionSettings) = 0;
	/** The same, copying a session record. */
	virtual FNamedOnlineSession* AddNamedSession(FName SessionName, const FOnlineSession& Session) = 0;

public:
	virtual ~IOnlineSession() = default;

	// The result can be null, and FindSessionById takes its ids by reference, so check the pointer
	// before passing it on.
	virtual FUniqueNetIdPtr CreateSessionIdFromString(const FString& SessionIdStr) = 0;
	// A raw pointer that gives the caller no ownership. Look the session up again instead of
	// storing the pointer, since adding a session of the same name or removing it can end the
	// record.
	virtual FNamedOnlineSession* GetNamedSession(FName SessionName) = 0;
	// Has neither a return value nor a completion list, whereas DestroySession reports its outcome
	// through OnDestroySessionComplete.
	virtual void RemoveNamedSession(FName SessionName) = 0;
	virtual bool HasPresenceSession() = 0;
	virtual EOnlineSessionState::Type GetSessionState(FName SessionName) const = 0;
	// The host is named by id here and by local user number in the next overload. Both answer
	// through the same list, which identifies the request by session name only.
	virtual bool CreateSession(const FUniqueNetId& HostingPlayerId, FName SessionName, const FOnlineSessionSettings& NewSessionSettings) = 0;
	virtual bool CreateSession(int32 HostingPlayerNum, FName SessionName, const FOnlineSessionSettings& NewSessionSettings) = 0;
	virtual bool StartSession(FName SessionName) = 0;
	// The settings are a non-const reference, so the caller must pass a named object and an
	// implementation may change it. The default argument is taken from the static type of the
	// pointer, so overrides should repeat the same default.
	virtual bool UpdateSession(FName SessionName, FOnlineSessionSettings& UpdatedSessionSettings, bool bShouldRefreshOnlineData = true) = 0;
	virtual bool EndSession(FName SessionName) = 0;
	// The delegate is unbound by default, so an implementation must check that it is bound before
	// executing it. Listeners on OnDestroySessionComplete are separate from it.
	virtual bool DestroySession(FName SessionName, const FOnDestroySessionCompleteDelegate& CompletionDelegate = FOnDestroySessionCompleteDelegate()) = 0;
	virtual bool IsPlayerInSession(FName SessionName, const FUniqueNetId& UniqueId) = 0;
	// The search reference is itself passed by non-const reference: it needs a variable of exactly
	// this type, and an implementation may point it at another search object. FindSessions takes a
	// const one and cannot do that.
	virtual bool StartMatchmaking(const TArray<FUniqueNetIdRef>& LocalPlayers, FName SessionName, const FOnlineSessionSettings& NewSessionSettings, TSharedRef<FOnlineSessionSearch>& SearchSettings) = 0;
	virtual bool CancelMatchmaking(const FUniqueNetId& SearchingPlayerId, FName SessionName) = 0;
	virtual bool CancelMatchmaking(int32 SearchingPlayerNum, FName SessionName) = 0;
	// Shared ownership lets the search object outlive the call. The caller should keep its own
	// reference too, because the completion does not hand the object back.
	virtual bool FindSessions(const FUniqueNetId& SearchingPlayerId, const TSharedRef<FOnlineSessionSearch>& SearchSettings) = 0;
	virtual bool FindSessions(int32 SearchingPlayerNum, const TSharedRef<FOnlineSessionSearch>& SearchSettings) = 0;
	// Answers through the given delegate with a single result, not through OnFindSessionsComplete.
	virtual bool FindSessionById(const FUniqueNetId& SearchingUserId, const FUniqueNetId& SessionId, const FUniqueNetId& FriendId, const FOnSingleSessionResultCompleteDelegate& CompletionDelegate) = 0;
	// Takes no search object, and its completion carries only a bool, so nothing here tells one
	// running search from another.
	virtual bool CancelFindSessions() = 0;
	virtual bool PingSearchResults(const FOnlineSessionSearchResult& SearchResult) = 0;
	// SessionName is the local name the joined session is kept under. After OnJoinSessionComplete
	// reports Success, that name is what GetResolvedConnectString takes to give the address to
	// travel to.
	virtual bool JoinSession(const FUniqueNetId& PlayerId, FName SessionName, const FOnlineSessionSearchResult& DesiredSession) = 0;
	virtual bool JoinSession(int32 PlayerNum, FName SessionName, const FOnlineSessionSearchResult& DesiredSession) = 0;
	virtual bool FindFriendSession(int32 LocalUserNum, const FUniqueNetId& Friend) = 0;
	// The answer goes to a list indexed by local user number, so an implementation has to turn
	// this id into a number first. A number out of range would reach no listener.
	virtual bool FindFriendSession(const FUniqueNetId& LocalUserId, const FUniqueNetId& Friend) = 0;
	virtual bool FindFriendSession(const FUniqueNetId& LocalUserId, const TArray<FUniqueNetIdRef>& FriendList) = 0;
	virtual bool SendSessionInviteToFriend(int32 LocalUserNum, FName SessionName, const FUniqueNetId& Friend) = 0;
	virtual bool SendSessionInviteToFriend(const FUniqueNetId& LocalUserId, FName SessionName, const FUniqueNetId& Friend) = 0;
	virtual bool SendSessionInviteToFriends(int32 LocalUserNum, FName SessionName, const TArray<FUniqueNetIdRef>& Friends) = 0;
	virtual bool SendSessionInviteToFriends(const FUniqueNetId& LocalUserId, FName SessionName, const TArray<FUniqueNetIdRef>& Friends) = 0;
	// Works from a search result, without a joined session. The port type comes before the output
	// here, but after it, with a default, in the overload by session name.
	virtual bool GetResolvedConnectString(const FOnlineSessionSearchResult& SearchResult, FName PortType, FString& ConnectInfo) = 0;
	virtual bool GetResolvedConnectString(FName SessionName, FString& ConnectInfo, FName PortType = NAME_GamePort) = 0;
	virtual FOnlineSessionSettings* GetSessionSettings(FName SessionName) = 0;
	// Only a list completion exists, so the answer for one player also arrives through
	// OnRegisterPlayersComplete as an array.
	virtual bool RegisterPlayer(FName SessionName, const FUniqueNetId& PlayerId, bool bWasInvited) = 0;
	virtual bool RegisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players, bool bWasInvited = false) = 0;
	virtual bool UnregisterPlayer(FName SessionName, const FUniqueNetId& PlayerId) = 0;
	virtual bool UnregisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players) = 0;
	// Returns nothing, so the delegate is the only way a caller learns of a failure; an
	// implementation has to run it on its error paths as well.
	virtual void RegisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnRegisterLocalPlayerCompleteDelegate& Delegate) = 0;
	virtual void UnregisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnUnregisterLocalPlayerCompleteDelegate& Delegate) = 0;
	virtual int32 GetNumSessions() = 0;
	virtual void DumpSessionState() = 0;

	/** The matchmaking form for matchmaking users: the ids go to the form above; its answer also reaches the given delegate. */
	virtual bool StartMatchmaking(const TArray<FSessionMatchmakingUser>& LocalPlayers, FName SessionName, const FOnlineSessionSettings& NewSessionSettings, TSharedRef<FOnlineSessionSearch>& SearchSettings, const FOnStartMatchmakingComplete& CompletionDelegate);
	/** A search by id carrying the caller's data (ignored): the form above. */
	virtual bool FindSessionById(const FUniqueNetId& SearchingUserId, const FUniqueNetId& SessionId, const FUniqueNetId& FriendId, const FString& UserData, const FOnSingleSessionResultCompleteDelegate& CompletionDelegate)
	{
		(void)UserData;
		// Four arguments select the pure virtual overload, so this does not call itself, and an
		// implementation of that overload serves both forms. One that needs the caller's data must
		// override this form.
		return FindSessionById(SearchingUserId, SessionId, FriendId, CompletionDelegate);
	}
	/** The voice-chat room of a session, where the service has one; empty otherwise. */
	virtual FString GetVoiceChatRoomName(int32 LocalUserNum, const FName& SessionName)
	{
		(void)LocalUserNum;
		(void)SessionName;
		return FString();
	}
	/** Takes a player out of a session on the service; not offered by default. */
	virtual void RemovePlayerFromSession(int32 LocalUserNum, FName SessionName, const FUniqueNetId& TargetPlayerId)
	{
		(void)LocalUserNum;
		(void)SessionName;
		(void)TargetPlayerId;
	}
};

using IOnlineSessionPtr = TSharedPtr<IOnlineSession, ESPMode::ThreadSafe>;
