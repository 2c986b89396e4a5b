// FOnlineIdentityTandemora: the engine identity over the core's login. Only local user 0 exists;
// the login status follows the core's, which the relay passes on.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlineIdentityInterface.h"
#include "TandemoraTypes.h"
#include "UniqueNetIdTandemora.h"

class FOnlineSubsystemTandemora;

class FOnlineIdentityTandemora : public IOnlineIdentity, public TSharedFromThis<FOnlineIdentityTandemora, ESPMode::ThreadSafe>
{
public:
	explicit FOnlineIdentityTandemora(FOnlineSubsystemTandemora* InSubsystem) : Subsystem(InSubsystem) {}
	/** The service object is going away: from now on every lookup of the core answers none. */
	void DetachSubsystem() { Subsystem = nullptr; }
	virtual ~FOnlineIdentityTandemora() override = default;

	virtual bool Login(int32 LocalUserNum, const FOnlineAccountCredentials& AccountCredentials) override;
	virtual bool Logout(int32 LocalUserNum) override;
	virtual bool AutoLogin(int32 LocalUserNum) override;
	virtual TSharedPtr<FUserOnlineAccount> GetUserAccount(const FUniqueNetId& UserId) const override;
	virtual TArray<TSharedPtr<FUserOnlineAccount>> GetAllUserAccounts() const override;
	virtual FUniqueNetIdPtr GetUniquePlayerId(int32 LocalUserNum) const override;
	virtual FUniqueNetIdPtr GetSponsorUniquePlayerId(int32 LocalUserNum) const override;
	virtual FUniqueNetIdPtr CreateUniquePlayerId(const FString& Str) override;
	virtual FUniqueNetIdPtr CreateUniquePlayerId(uint8* Bytes, int32 Size) override;
	virtual ELoginStatus::Type GetLoginStatus(const FUniqueNetId& UserId) const override;
	virtual ELoginStatus::Type GetLoginStatus(int32 LocalUserNum) const override;
	virtual FString GetPlayerNickname(const FUniqueNetId& UserId) const override;
	virtual FString GetPlayerNickname(int32 LocalUserNum) const override;
	virtual FString GetAuthToken(int32 LocalUserNum) const override;
	virtual void RevokeAuthToken(const FUniqueNetId& LocalUserId, const FOnRevokeAuthTokenCompleteDelegate& Delegate) override;
	virtual void GetLinkedAccountAuthToken(int32 LocalUserNum, const FString& TokenType, const FOnGetLinkedAccountAuthTokenCompleteDelegate& Delegate) override;
	using IOnlineIdentity::GetLinkedAccountAuthToken;
	virtual void GetUserPrivilege(const FUniqueNetId& LocalUserId, EUserPrivileges::Type Privilege, const FOnGetUserPrivilegeCompleteDelegate& Delegate) override;
	virtual FPlatformUserId GetPlatformUserIdFromUniqueNetId(const FUniqueNetId& UniqueNetId) const override;
	virtual FString GetAuthType() const override { return FString(); }

	/** Takes the core's login status: the engine status, the local player's id and the delegate. */
	void ApplyLoginStatus(ETandemoraLoginStatus Status, const FTandemoraUserId& LocalUser);

	ELoginStatus::Type GetReportedLoginStatus() const { return LoginStatus; }

private:
	/** The local player's id while it counts as signed in (read from the core at each call). */
	FUniqueNetIdTandemoraPtr GetLocalPlayerId() const;

	FOnlineSubsystemTandemora* Subsystem;
	ELoginStatus::Type LoginStatus = ELoginStatus::NotLoggedIn;
	FUniqueNetIdTandemoraPtr LoggedInUserId;
};
