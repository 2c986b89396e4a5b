// IOnlineIdentity: who is signed in to an online service at this machine, their ids, accounts,
// tokens and privileges. Login and logout answer through the per-local-user delegate lists.
#pragma once

#include "CoreMinimal.h"
#include "OnlineDelegateMacros.h"
#include "OnlineSubsystemTypes.h"

/** What a login is given: the kind of login, an id and a token, as the service reads them. */
struct ONLINESUBSYSTEM_API FOnlineAccountCredentials
{
	FOnlineAccountCredentials() = default;
	FOnlineAccountCredentials(const FString& InType, const FString& InId, const FString& InToken) : Type(InType), Id(InId), Token(InToken) {}

	FString Type;
	FString Id;
	FString Token;
};

/** A token for another service's login: text or bytes. */
struct ONLINESUBSYSTEM_API FExternalAuthToken
{
	bool HasTokenString() const { return !TokenString.IsEmpty(); }
	bool HasTokenData() const { return TokenData.Num() > 0; }
	bool IsValid() const { return HasTokenString() || HasTokenData(); }

	FString TokenString;
	TArray<uint8> TokenData;
};

namespace EUserPrivileges
{
	enum Type : uint8
	{
		CanPlay,
		CanPlayOnline,
		CanCommunicateOnline,
		CanUseUserGeneratedContent,
		CanUserCrossPlay,
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(EUserPrivileges::Type EnumVal);
}

/** (local user, ok, id, error) */
DECLARE_MULTICAST_DELEGATE_FourParams(FOnLoginComplete, int32, bool, const FUniqueNetId&, const FString&);
using FOnLoginCompleteDelegate = FOnLoginComplete::FDelegate;
/** (local user, ok) */
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnLogoutComplete, int32, bool);
using FOnLogoutCompleteDelegate = FOnLogoutComplete::FDelegate;
/** (local user, old status, new status, id) */
DECLARE_MULTICAST_DELEGATE_FourParams(FOnLoginStatusChanged, int32, ELoginStatus::Type, ELoginStatus::Type, const FUniqueNetId&);
using FOnLoginStatusChangedDelegate = FOnLoginStatusChanged::FDelegate;

/** (user, error) */
DECLARE_DELEGATE_TwoParams(FOnRevokeAuthTokenCompleteDelegate, const FUniqueNetId&, const FOnlineError&);
/** (local user, ok, token) */
DECLARE_DELEGATE_ThreeParams(FOnGetLinkedAccountAuthTokenCompleteDelegate, int32, bool, const FExternalAuthToken&);
/** (user, privilege, failures: 0 when granted) */
DECLARE_DELEGATE_ThreeParams(FOnGetUserPrivilegeCompleteDelegate, const FUniqueNetId&, EUserPrivileges::Type, uint32);

class ONLINESUBSYSTEM_API IOnlineIdentity
{
public:
	DEFINE_ONLINE_PLAYER_DELEGATE_THREE_PARAM(MAX_LOCAL_PLAYERS, OnLoginComplete, bool, const FUniqueNetId&, const FString&);
	DEFINE_ONLINE_PLAYER_DELEGATE_ONE_PARAM(MAX_LOCAL_PLAYERS, OnLogoutComplete, bool);
	DEFINE_ONLINE_PLAYER_DELEGATE_THREE_PARAM(MAX_LOCAL_PLAYERS, OnLoginStatusChanged, ELoginStatus::Type, ELoginStatus::Type, const FUniqueNetId&);

public:
	virtual ~IOnlineIdentity() = default;

	/** Starts a login of the local user; the answer comes through the login-complete list. */
	virtual bool Login(int32 LocalUserNum, const FOnlineAccountCredentials& AccountCredentials) = 0;
	virtual bool Logout(int32 LocalUserNum) = 0;
	/** A login with what the service finds by itself (command line, platform account). */
	virtual bool AutoLogin(int32 LocalUserNum) = 0;
	virtual TSharedPtr<FUserOnlineAccount> GetUserAccount(const FUniqueNetId& UserId) const = 0;
	virtual TArray<TSharedPtr<FUserOnlineAccount>> GetAllUserAccounts() const = 0;
	virtual FUniqueNetIdPtr GetUniquePlayerId(int32 LocalUserNum) const = 0;
	virtual FUniqueNetIdPtr GetSponsorUniquePlayerId(int32 LocalUserNum) const
	{
		(void)LocalUserNum;
		return nullptr;
	}
	virtual FUniqueNetIdPtr CreateUniquePlayerId(const FString& Str) = 0;
	virtual FUniqueNetIdPtr CreateUniquePlayerId(uint8* Bytes, int32 Size) = 0;
	virtual ELoginStatus::Type GetLoginStatus(const FUniqueNetId& UserId) const = 0;
	virtual ELoginStatus::Type GetLoginStatus(int32 LocalUserNum) const = 0;
	virtual FString GetPlayerNickname(const FUniqueNetId& UserId) const = 0;
	virtual FString GetPlayerNickname(int32 LocalUserNum) const = 0;
	virtual FString GetAuthToken(int32 LocalUserNum) const = 0;
	virtual void RevokeAuthToken(const FUniqueNetId& LocalUserId, const FOnRevokeAuthTokenCompleteDelegate& Delegate) = 0;
	virtual void GetLinkedAccountAuthToken(int32 LocalUserNum, const FString& TokenType, const FOnGetLinkedAccountAuthTokenCompleteDelegate& Delegate) = 0;
	/** The token of the service's own kind. */
	virtual void GetLinkedAccountAuthToken(int32 LocalUserNum, const FOnGetLinkedAccountAuthTokenCompleteDelegate& Delegate)
	{
		GetLinkedAccountAuthToken(LocalUserNum, FString(), Delegate);
	}
	virtual void GetUserPrivilege(const FUniqueNetId& LocalUserId, EUserPrivileges::Type Privilege, const FOnGetUserPrivilegeCompleteDelegate& Delegate) = 0;
	virtual FPlatformUserId GetPlatformUserIdFromUniqueNetId(const FUniqueNetId& UniqueNetId) const = 0;
	virtual FString GetAuthType() const = 0;

	/** The platform user of a local user number. */
	virtual FPlatformUserId GetPlatformUserIdFromLocalUserNum(int32 LocalUserNum) const { return GetPlatformUserForUserIndex(LocalUserNum); }
	/** The local user number of a platform user. */
	virtual int32 GetLocalUserNumFromPlatformUserId(FPlatformUserId PlatformUserId) const { return PlatformUserId.GetInternalId(); }
};

using IOnlineIdentityPtr = TSharedPtr<IOnlineIdentity, ESPMode::ThreadSafe>;
