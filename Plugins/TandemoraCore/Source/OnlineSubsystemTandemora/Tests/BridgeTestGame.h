// The game side of the bridge's scenarios: it knows only the engine's online headers and works
// through IOnlineSubsystem::Get(), recording every delegate it hears as a text line.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlineAchievementsInterface.h"
#include "Interfaces/OnlineFriendsInterface.h"
#include "Interfaces/OnlineIdentityInterface.h"
#include "Interfaces/OnlinePresenceInterface.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "Online.h"
#include <ostream>

/** Readable FString values in test failures. */
inline void PrintTo(const FString& Value, std::ostream* Stream) { *Stream << '"' << *Value << '"'; }

/** A session the game hosts for four players, advertised and closed to joins once under way. */
inline FOnlineSessionSettings NoJoinInProgress()
{
	FOnlineSessionSettings Settings;
	Settings.NumPublicConnections = 4;
	Settings.bShouldAdvertise = true;
	Settings.bAllowJoinInProgress = false;
	return Settings;
}

// Turns online events into plain text so that a scenario can compare them with an expected string.
// Bind hooks lambdas onto the interfaces, each lambda formats one line through Add, and the lines
// gather in Lines until Take empties it or Count looks through it. Call Bind before the actions to
// be observed, and only once per object, since a second call would record each event twice. The
// lambdas capture this and their handles are not kept, so the object must stay at its address and
// outlive the bindings.
class FBridgeTestGame
{
public:
	// Looked up afresh on each call, so no pointer is kept across a restart of the subsystem.
	static IOnlineSubsystem* Online() { return IOnlineSubsystem::Get(); }
	// Without a subsystem this gives an invalid pointer, which callers test with IsValid.
	static IOnlineSessionPtr Sessions() { return Online() != nullptr ? Online()->GetSessionInterface() : nullptr; }
	static IOnlineIdentityPtr Identity() { return Online() != nullptr ? Online()->GetIdentityInterface() : nullptr; }

	/** Listens to the service of the running process. */
	void Bind()
	{
		// Both required interfaces are fetched before the first binding, so a missing one leaves
		// nothing half bound.
		IOnlineSessionPtr Session = Sessions();
		IOnlineIdentityPtr Ids = Identity();
		// A missing session or identity interface also skips friends, presence and achievements.
		// Nothing is reported; the sign of it is that Lines stays empty.
		if (!Session.IsValid() || !Ids.IsValid())
		{
			return;
		}
		// Success is written as 1 and failure as 0: a session named GameSession that was created
		// gives "create GameSession 1".
		Session->AddOnCreateSessionCompleteDelegate_Handle(FOnCreateSessionCompleteDelegate::CreateLambda(
			[this](FName Name, bool bOk) { Add(TEXT("create %s %d"), *Name.ToString(), bOk ? 1 : 0); }));
		Session->AddOnStartSessionCompleteDelegate_Handle(FOnStartSessionCompleteDelegate::CreateLambda(
			[this](FName Name, bool bOk) { Add(TEXT("start %s %d"), *Name.ToString(), bOk ? 1 : 0); }));
		Session->AddOnEndSessionCompleteDelegate_Handle(FOnEndSessionCompleteDelegate::CreateLambda(
			[this](FName Name, bool bOk) { Add(TEXT("end %s %d"), *Name.ToString(), bOk ? 1 : 0); }));
		Session->AddOnUpdateSessionCompleteDelegate_Handle(FOnUpdateSessionCompleteDelegate::CreateLambda(
			[this](FName Name, bool bOk) { Add(TEXT("update %s %d"), *Name.ToString(), bOk ? 1 : 0); }));
		Session->AddOnDestroySessionCompleteDelegate_Handle(FOnDestroySessionCompleteDelegate::CreateLambda(
			[this](FName Name, bool bOk) { Add(TEXT("destroy %s %d"), *Name.ToString(), bOk ? 1 : 0); }));
		Session->AddOnFindSessionsCompleteDelegate_Handle(FOnFindSessionsCompleteDelegate::CreateLambda(
			[this](bool bOk) { Add(TEXT("find %d"), bOk ? 1 : 0); }));
		Session->AddOnCancelFindSessionsCompleteDelegate_Handle(FOnCancelFindSessionsCompleteDelegate::CreateLambda(
			[this](bool bOk) { Add(TEXT("cancelfind %d"), bOk ? 1 : 0); }));
		// A join writes the name of its result instead of a 0 or 1, so different causes of failure
		// can be told apart.
		Session->AddOnJoinSessionCompleteDelegate_Handle(FOnJoinSessionCompleteDelegate::CreateLambda(
			[this](FName Name, EOnJoinSessionCompleteResult::Type Result) { Add(TEXT("join %s %s"), *Name.ToString(), LexToString(Result)); }));
		Session->AddOnSessionParticipantJoinedDelegate_Handle(FOnSessionParticipantJoinedDelegate::CreateLambda(
			[this](FName Name, const FUniqueNetId& Id) { Add(TEXT("joined %s %s"), *Name.ToString(), *Id.ToString()); }));
		// The reason comes last, after the session name and the id of the player who left.
		Session->AddOnSessionParticipantLeftDelegate_Handle(FOnSessionParticipantLeftDelegate::CreateLambda(
			[this](FName Name, const FUniqueNetId& Id, EOnSessionParticipantLeftReason::Type Reason) { Add(TEXT("left %s %s %s"), *Name.ToString(), *Id.ToString(), LexToString(Reason)); }));
		Session->AddOnSessionFailureDelegate_Handle(FOnSessionFailureDelegate::CreateLambda(
			[this](const FUniqueNetId& Id, ESessionFailure::Type Failure) { Add(TEXT("failure %s %s"), *Id.ToString(), LexToString(Failure)); }));
		// Keeps the whole search result in LastInvite before writing the line, because the line
		// holds only the session id. A later invite replaces the earlier one. The unnamed string
		// argument is not recorded.
		Session->AddOnSessionInviteReceivedDelegate_Handle(FOnSessionInviteReceivedDelegate::CreateLambda(
			[this](const FUniqueNetId& To, const FUniqueNetId& From, const FString&, const FOnlineSessionSearchResult& Result)
			{
				LastInvite = Result;
				Add(TEXT("invite %s from %s lobby %s"), *To.ToString(), *From.ToString(), *Result.GetSessionIdStr());
			}));
		// The user id comes as a pointer that may be null, in which case the line says "none".
		// LastInvite is not touched here.
		Session->AddOnSessionUserInviteAcceptedDelegate_Handle(FOnSessionUserInviteAcceptedDelegate::CreateLambda(
			[this](const bool bOk, const int32 Controller, FUniqueNetIdPtr Id, const FOnlineSessionSearchResult& Result)
			{
				Add(TEXT("accepted %d %d %s lobby %s"), bOk ? 1 : 0, Controller, Id.IsValid() ? *Id->ToString() : TEXT("none"), *Result.GetSessionIdStr());
			}));
		// Only the number of players is written, so three players registered in GameSession give
		// "register GameSession 3 1".
		Session->AddOnRegisterPlayersCompleteDelegate_Handle(FOnRegisterPlayersCompleteDelegate::CreateLambda(
			[this](FName Name, const TArray<FUniqueNetIdRef>& Players, bool bOk) { Add(TEXT("register %s %d %d"), *Name.ToString(), Players.Num(), bOk ? 1 : 0); }));
		// Bound for local user 0 only. The error text gets a leading space only when there is one,
		// so a line without an error ends right after the user id.
		Ids->AddOnLoginCompleteDelegate_Handle(0, FOnLoginCompleteDelegate::CreateLambda(
			[this](int32 Num, bool bOk, const FUniqueNetId& Id, const FString& Error) { Add(TEXT("login %d %d %s%s"), Num, bOk ? 1 : 0, *Id.ToString(), *(Error.IsEmpty() ? FString() : TEXT(" ") + Error)); }));
		// The old status stands before the new one, again for local user 0.
		Ids->AddOnLoginStatusChangedDelegate_Handle(0, FOnLoginStatusChangedDelegate::CreateLambda(
			[this](int32 Num, ELoginStatus::Type Old, ELoginStatus::Type New, const FUniqueNetId& Id) { Add(TEXT("status %d %s %s %s"), Num, ELoginStatus::ToString(Old), ELoginStatus::ToString(New), *Id.ToString()); }));
		Ids->AddOnLogoutCompleteDelegate_Handle(0, FOnLogoutCompleteDelegate::CreateLambda(
			[this](int32 Num, bool bOk) { Add(TEXT("logout %d %d"), Num, bOk ? 1 : 0); }));
		// The remaining interfaces are optional: a null one skips its own block only. Online() can
		// be dereferenced here because the check above needed a subsystem to pass.
		if (IOnlineFriendsPtr Friends = Online()->GetFriendsInterface())
		{
			Friends->AddOnFriendsChangeDelegate_Handle(0, FOnFriendsChangeDelegate::CreateLambda([this](int32 Num) { Add(TEXT("friends %d"), Num); }));
			Friends->AddOnFriendRemovedDelegate_Handle(FOnFriendRemovedDelegate::CreateLambda(
				[this](const FUniqueNetId& Local, const FUniqueNetId& Friend) { Add(TEXT("removed %s %s"), *Local.ToString(), *Friend.ToString()); }));
		}
		if (IOnlinePresencePtr Presence = Online()->GetPresenceInterface())
		{
			// Writes the status text and then 1 for online or 0 for offline.
			Presence->AddOnPresenceReceivedDelegate_Handle(FOnPresenceReceivedDelegate::CreateLambda(
				[this](const FUniqueNetId& Id, const TSharedRef<FOnlineUserPresence>& P) { Add(TEXT("presence %s %s %d"), *Id.ToString(), *P->Status.StatusStr, P->bIsOnline ? 1 : 0); }));
		}
		if (IOnlineAchievementsPtr Achievements = Online()->GetAchievementsInterface())
		{
			// The player's id is dropped, so the line names only the achievement.
			Achievements->AddOnAchievementUnlockedDelegate_Handle(FOnAchievementUnlockedDelegate::CreateLambda(
				[this](const FUniqueNetId&, const FString& Id) { Add(TEXT("unlocked %s"), *Id); }));
		}
	}

	/** The lines heard since the last call, joined by "|". */
	FString Take()
	{
		// Joined before the list is emptied. The lines "find 1" and "end GameSession 1" give "find
		// 1|end GameSession 1", and no lines give an empty string.
		const FString Joined = FString::Join(Lines, TEXT("|"));
		Lines.Empty();
		return Joined;
	}
	// Counts the lines since the last Take without removing them. The prefix "join" also matches
	// "joined" lines; "join " with its trailing space matches join results alone.
	int32 Count(const TCHAR* Prefix) const
	{
		int32 Found = 0;
		for (const FString& Line : Lines)
		{
			Found += Line.StartsWith(Prefix) ? 1 : 0;
		}
		return Found;
	}

	// In the order the events were heard.
	TArray<FString> Lines;
	// Take does not clear this, so it stays available after the lines have been read; until an
	// invite arrives it is a default result.
	FOnlineSessionSearchResult LastInvite;

private:
	// String arguments arrive as raw pointers into temporaries of the calling lambda. They stay
	// valid only until that call ends, so the text must be formatted here and not deferred.
	template <typename... ArgTypes>
	void Add(const TCHAR* Format, ArgTypes... Args)
	{
		Lines.Add(FString::Printf(Format, Args...));
	}
};
