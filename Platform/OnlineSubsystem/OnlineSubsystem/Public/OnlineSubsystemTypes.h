// Records and enumerations shared by the online interfaces: login status, session state, task
// state, cached results, errors, platform users, user accounts and session infos.
#pragma once

#include "CoreMinimal.h"
#include "Online/CoreOnline.h"
#include "Templates/SharedPointer.h"

namespace ELoginStatus
{
	enum Type : uint8
	{
		/** Nobody is signed in. */
		NotLoggedIn,
		/** Signed in to the online service. */
		LoggedIn,
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(ELoginStatus::Type EnumVal);
}

namespace EOnlineSessionState
{
	enum Type : uint8
	{
		NoSession,
		Creating,
		Pending,
		Starting,
		InProgress,
		Ending,
		Ended,
		Destroying,
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(EOnlineSessionState::Type EnumVal);
}

namespace EOnlineAsyncTaskState
{
	enum Type : uint8
	{
		NotStarted,
		InProgress,
		Done,
		Failed,
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(EOnlineAsyncTaskState::Type EnumVal);
}

namespace EOnlineCachedResult
{
	enum Type : uint8
	{
		Success,
		NotFound,
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(EOnlineCachedResult::Type EnumVal);
}

/** The outcome of an online call: whether it worked, a machine code and a message for people. */
class ONLINESUBSYSTEM_API FOnlineError
{
public:
	FOnlineError() = default;
	explicit FOnlineError(bool bInSucceeded) : bSucceeded(bInSucceeded) {}
	/** A failure with a code (and the code as its message when none is given). */
	explicit FOnlineError(const FString& InErrorCode, const FText& InErrorMessage = FText());

	static FOnlineError Success() { return FOnlineError(true); }
	/** The failure of a call the service does not offer: code "not_implemented". */
	static FOnlineError NotImplemented();

	bool WasSuccessful() const { return bSucceeded; }
	const FString& GetErrorCode() const { return ErrorCode; }
	const FText& GetErrorMessage() const { return ErrorMessage; }
	FString ToLogString() const;

	bool bSucceeded = false;
	FString ErrorCode;
	FText ErrorMessage;
};

/** The platform's user (a person at this machine), distinct from the local player index. */
struct ONLINESUBSYSTEM_API FPlatformUserId
{
	constexpr FPlatformUserId() = default;
	static constexpr FPlatformUserId CreateFromInternalId(int32 InInternalId)
	{
		FPlatformUserId Result;
		Result.InternalId = InInternalId;
		return Result;
	}

	constexpr int32 GetInternalId() const { return InternalId; }
	constexpr bool IsValid() const { return InternalId != -1; }

	constexpr bool operator==(const FPlatformUserId& Other) const { return InternalId == Other.InternalId; }
	constexpr bool operator!=(const FPlatformUserId& Other) const { return InternalId != Other.InternalId; }
	friend uint32 GetTypeHash(const FPlatformUserId& UserId) { return (uint32)UserId.InternalId; }

private:
	int32 InternalId = -1;
};

/** No platform user. */
inline constexpr FPlatformUserId PLATFORMUSERID_NONE = FPlatformUserId();

/** The platform user at a local player index (none for a negative index). */
ONLINESUBSYSTEM_API FPlatformUserId GetPlatformUserForUserIndex(int32 LocalUserIndex);

/** A player as an online service describes them. */
class ONLINESUBSYSTEM_API FOnlineUser
{
public:
	virtual ~FOnlineUser() = default;

	virtual FUniqueNetIdRef GetUserId() const = 0;
	virtual FString GetRealName() const = 0;
	virtual FString GetDisplayName(const FString& Platform = FString()) const = 0;
	virtual bool GetUserAttribute(const FString& AttrName, FString& OutAttrValue) const = 0;
	virtual bool SetUserLocalAttribute(const FString& AttrName, const FString& InAttrValue)
	{
		(void)AttrName;
		(void)InAttrValue;
		return false;
	}
};

/** A signed-in player's account on the service. */
class ONLINESUBSYSTEM_API FUserOnlineAccount : public FOnlineUser
{
public:
	virtual FString GetAccessToken() const = 0;
	virtual bool GetAuthAttribute(const FString& AttrName, FString& OutAttrValue) const
	{
		(void)AttrName;
		(void)OutAttrValue;
		return false;
	}
	virtual bool SetUserAttribute(const FString& AttrName, const FString& AttrValue) = 0;
};

/** How a service finds a session: its own bytes, its id and an address. */
class ONLINESUBSYSTEM_API FOnlineSessionInfo
{
public:
	virtual ~FOnlineSessionInfo() = default;

	virtual const uint8* GetBytes() const = 0;
	virtual int32 GetSize() const = 0;
	virtual bool IsValid() const = 0;
	virtual FString ToString() const = 0;
	virtual FString ToDebugString() const = 0;
	virtual const FUniqueNetId& GetSessionId() const = 0;
};
