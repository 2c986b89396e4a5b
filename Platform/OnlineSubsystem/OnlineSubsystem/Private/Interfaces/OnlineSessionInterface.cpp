/*
 * Names session results and reasons as static text for messages, and adapts one form of
 * matchmaking to another. The adapter reduces matchmaking users to their ids, starts the id form,
 * and forwards an answer that arrives during that call to the caller's own delegate.
 */
#include "Interfaces/OnlineSessionInterface.h"

const TCHAR* LexToString(EOnJoinSessionCompleteResult::Type Value)
{
	switch (Value)
	{
	case EOnJoinSessionCompleteResult::Success: return TEXT("Success");
	case EOnJoinSessionCompleteResult::SessionIsFull: return TEXT("SessionIsFull");
	case EOnJoinSessionCompleteResult::SessionDoesNotExist: return TEXT("SessionDoesNotExist");
	case EOnJoinSessionCompleteResult::CouldNotRetrieveAddress: return TEXT("CouldNotRetrieveAddress");
	case EOnJoinSessionCompleteResult::AlreadyInSession: return TEXT("AlreadyInSession");
	case EOnJoinSessionCompleteResult::UnknownError: return TEXT("UnknownError");
	}
	// The fallback text equals that of the UnknownError enumerator, so the string alone can't tell
	// a stray value from that result.
	return TEXT("UnknownError");
}

const TCHAR* LexToString(EOnSessionParticipantLeftReason::Type Value)
{
	switch (Value)
	{
	case EOnSessionParticipantLeftReason::Left: return TEXT("Left");
	case EOnSessionParticipantLeftReason::Disconnected: return TEXT("Disconnected");
	case EOnSessionParticipantLeftReason::Kicked: return TEXT("Kicked");
	case EOnSessionParticipantLeftReason::Closed: return TEXT("Closed");
	}
	return TEXT("Unknown");
}

const TCHAR* LexToString(ESessionFailure::Type Value)
{
	switch (Value)
	{
	case ESessionFailure::ServiceConnectionLost: return TEXT("ServiceConnectionLost");
	}
	return TEXT("Unknown");
}

bool IOnlineSession::StartMatchmaking(const TArray<FSessionMatchmakingUser>& LocalPlayers, FName SessionName, const FOnlineSessionSettings& NewSessionSettings, TSharedRef<FOnlineSessionSearch>& SearchSettings, const FOnStartMatchmakingComplete& CompletionDelegate)
{
	TArray<FUniqueNetIdRef> Ids;
	for (const FSessionMatchmakingUser& Player : LocalPlayers)
	{
		// Only the user id is carried over; the TArray of ids is also what selects the other
		// StartMatchmaking overload below.
		Ids.Add(Player.UserId);
	}
	// An answer the id form gives within the call reaches this call's delegate too, once.
	FDelegateHandle Handle;
	bool bAnswered = false;
	// Registered before the start, because the id form may answer before it returns. The name
	// check ignores answers for other sessions, and bAnswered drops a second answer for the same
	// one.
	Handle = AddOnMatchmakingCompleteDelegate_Handle(FOnMatchmakingCompleteDelegate::CreateLambda(
		[CompletionDelegate, SessionName, &bAnswered](FName CompletedName, bool bWasSuccessful)
		{
			if (!bAnswered && CompletedName == SessionName)
			{
				bAnswered = true;
				CompletionDelegate.ExecuteIfBound(CompletedName, bWasSuccessful);
			}
		}));
	const bool bStarted = StartMatchmaking(Ids, SessionName, NewSessionSettings, SearchSettings);
	// Must happen before returning: the lambda refers to the local bAnswered, which ends with this
	// call.
	ClearOnMatchmakingCompleteDelegate_Handle(Handle);
	return bStarted;
}
