/*
 * Holds shared online types' helpers: enum names as static text, the error value, and the mapping
 * from local user index to platform user. The enum functions return "Unknown" for values outside
 * their cases.
 */
#include "OnlineSubsystemTypes.h"

const TCHAR* ELoginStatus::ToString(ELoginStatus::Type EnumVal)
{
	switch (EnumVal)
	{
	case NotLoggedIn: return TEXT("NotLoggedIn");
	case LoggedIn: return TEXT("LoggedIn");
	}
	return TEXT("Unknown");
}

const TCHAR* EOnlineSessionState::ToString(EOnlineSessionState::Type EnumVal)
{
	switch (EnumVal)
	{
	case NoSession: return TEXT("NoSession");
	case Creating: return TEXT("Creating");
	case Pending: return TEXT("Pending");
	case Starting: return TEXT("Starting");
	case InProgress: return TEXT("InProgress");
	case Ending: return TEXT("Ending");
	case Ended: return TEXT("Ended");
	case Destroying: return TEXT("Destroying");
	}
	return TEXT("Unknown");
}

const TCHAR* EOnlineAsyncTaskState::ToString(EOnlineAsyncTaskState::Type EnumVal)
{
	switch (EnumVal)
	{
	case NotStarted: return TEXT("NotStarted");
	case InProgress: return TEXT("InProgress");
	case Done: return TEXT("Done");
	case Failed: return TEXT("Failed");
	}
	return TEXT("Unknown");
}

const TCHAR* EOnlineCachedResult::ToString(EOnlineCachedResult::Type EnumVal)
{
	switch (EnumVal)
	{
	case Success: return TEXT("Success");
	case NotFound: return TEXT("NotFound");
	}
	return TEXT("Unknown");
}

// Builds a failed result. An empty message is replaced by the code, so there is something to show:
// the code "timeout" with no message logs as "timeout (timeout)".
FOnlineError::FOnlineError(const FString& InErrorCode, const FText& InErrorMessage)
	: bSucceeded(false), ErrorCode(InErrorCode), ErrorMessage(InErrorMessage.IsEmpty() ? FText::FromString(InErrorCode) : InErrorMessage)
{
}

FOnlineError FOnlineError::NotImplemented()
{
	return FOnlineError(FString(TEXT("not_implemented")));
}

// On success the code and message are ignored; on failure the message comes first, with the code
// in brackets.
FString FOnlineError::ToLogString() const
{
	if (bSucceeded)
	{
		return FString(TEXT("Success"));
	}
	return FString::Printf(TEXT("%s (%s)"), *ErrorMessage.ToString(), *ErrorCode);
}

// Index 0 maps to internal id 0, and so on one to one; negative indices, such as -1, give
// PLATFORMUSERID_NONE.
FPlatformUserId GetPlatformUserForUserIndex(int32 LocalUserIndex)
{
	return LocalUserIndex >= 0 ? FPlatformUserId::CreateFromInternalId(LocalUserIndex) : PLATFORMUSERID_NONE;
}
