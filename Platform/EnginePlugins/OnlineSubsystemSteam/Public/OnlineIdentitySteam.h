// FOnlineIdentitySteam: the Steam service's identity. Local user 0 is whoever is signed in to the
// Steam client, logged in while Steam reports it logged on; its id is a "STEAM" text id holding
// the decimal Steam id, its nickname the Steam persona name. Nothing is asked of Steam while
// steam_api64.dll is not loaded. The service keeps no account records (GetUserAccount is null).
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlineIdentityInterface.h"

class ONLINESUBSYSTEMSTEAM_API FOnlineIdentitySteam : public IOnlineIdentity
{
public:
	FOnlineIdentitySteam() = default;
	virtual ~FOnlineIdentitySteam() override = default;

	/** A login cannot be made from the game: it succeeds when the Steam client's user is logged on. */
	virtual bool Login(int32 LocalUserNum, const FOnlineAccountCredentials& AccountCredentials) override;
	virtual bool Logout(int32 LocalUserNum) override;
	virtual bool AutoLogin(int32 LocalUserNum) override;
	virtual TSharedPtr<FUserOnlineAccount> GetUserAccount(const FUniqueNetId& UserId) const override;
	virtual TArray<TSharedPtr<FUserOnlineAccount>> GetAllUserAccounts() const override;
	virtual FUniqueNetIdPtr GetUniquePlayerId(int32 LocalUserNum) const override;
	virtual FUniqueNetIdPtr CreateUniquePlayerId(const FString& Str) override;
	virtual FUniqueNetIdPtr CreateUniquePlayerId(uint8* Bytes, int32 Size) override;
	virtual ELoginStatus::Type GetLoginStatus(const FUniqueNetId& UserId) const override;
	virtual ELoginStatus::Type GetLoginStatus(int32 LocalUserNum) const override;
	virtual FString GetPlayerNickname(const FUniqueNetId& UserId) const override;
	virtual FString GetPlayerNickname(int32 LocalUserNum) const override;
	virtual FString GetAuthToken(int32 LocalUserNum) const override;
	virtual void RevokeAuthToken(const FUniqueNetId& LocalUserId, const FOnRevokeAuthTokenCompleteDelegate& Delegate) override;
	virtual void GetLinkedAccountAuthToken(int32 LocalUserNum, const FString& TokenType, const FOnGetLinkedAccountAuthTokenCompleteDelegate& Delegate) override;
	virtual void GetUserPrivilege(const FUniqueNetId& LocalUserId, EUserPrivileges::Type Privilege, const FOnGetUserPrivilegeCompleteDelegate& Delegate) override;
	virtual FPlatformUserId GetPlatformUserIdFromUniqueNetId(const FUniqueNetId& UniqueNetId) const override;
	virtual FString GetAuthType() const override { return FString(TEXT("steam")); }

	/** A "STEAM" id from a decimal Steam id (null for anything that is not one). */
	static FUniqueNetIdPtr MakeSteamId(const FString& DecimalSteamId);

private:
	/** Local user 0's id while Steam is loaded, running and logged on. */
	FUniqueNetIdPtr LoggedOnUserId() const;
};
