/*
 * Answers identity questions for local user 0 from whoever the Steam client has logged on. Nothing
 * is cached: LoggedOnUserId asks Steam each time, and the login, status, nickname and privilege
 * methods build on it, so their answers follow the client's state. Ids are decimal text and pass
 * through MakeSteamId, which checks their form. Accounts and tokens are not provided, so those
 * methods return empty results or report failure through their delegate at once.
 */
#include "OnlineIdentitySteam.h"

#include "OnlineSubsystemSteam.h"
#include "Windows/WindowsHWrapper.h"
#include "steam/steam_api.h"
#include <cctype>

FUniqueNetIdPtr FOnlineIdentitySteam::MakeSteamId(const FString& DecimalSteamId)
{
	// The largest 64-bit number, 18446744073709551615, has 20 digits, so longer text cannot be a
	// Steam id. Only the form is checked, not whether such an account exists.
	if (DecimalSteamId.IsEmpty() || DecimalSteamId.Len() > 20) { return nullptr; }
	for (int32 Index = 0; Index < DecimalSteamId.Len(); ++Index)
	{
		if (!std::isdigit(static_cast<unsigned char>(DecimalSteamId[Index]))) { return nullptr; }
	}
	return FUniqueNetIdString::Create(DecimalSteamId, FOnlineSubsystemSteam::SteamSubsystemName);
}

FUniqueNetIdPtr FOnlineIdentitySteam::LoggedOnUserId() const
{
	// GetModuleHandleW looks for the library without loading it. Checking first keeps the Steam
	// calls below from being reached in a process that does not have it.
	if (GetModuleHandleW(FOnlineSubsystemSteam::SteamLibraryName) == nullptr) { return nullptr; }
	ISteamUser* User = SteamUser();
	if (User == nullptr || !User->BLoggedOn()) { return nullptr; }
	return MakeSteamId(FString::Printf(TEXT("%llu"), User->GetSteamID().ConvertToUint64()));
}

bool FOnlineIdentitySteam::Login(int32 LocalUserNum, const FOnlineAccountCredentials& AccountCredentials)
{
	(void)AccountCredentials;
	// No log-on is started; the state Steam already has is reported. The delegates fire before
	// Login returns, so a caller must bind them beforehand.
	const FUniqueNetIdPtr UserId = LocalUserNum == 0 ? LoggedOnUserId() : nullptr;
	if (!UserId.IsValid())
	{
		// UserId is null here and the delegates take a reference, so the empty id is passed in its
		// place.
		TriggerOnLoginCompleteDelegates(LocalUserNum, false, *FUniqueNetIdString::EmptyId(FOnlineSubsystemSteam::SteamSubsystemName), FString(TEXT("Steam is not running or not logged on")));
		return false;
	}
	TriggerOnLoginCompleteDelegates(0, true, *UserId, FString());
	return true;
}

bool FOnlineIdentitySteam::Logout(int32 LocalUserNum)
{
	// Logging off is the Steam client's, not the game's.
	TriggerOnLogoutCompleteDelegates(LocalUserNum, false);
	return false;
}

bool FOnlineIdentitySteam::AutoLogin(int32 LocalUserNum)
{
	return Login(LocalUserNum, FOnlineAccountCredentials());
}

TSharedPtr<FUserOnlineAccount> FOnlineIdentitySteam::GetUserAccount(const FUniqueNetId& UserId) const
{
	(void)UserId;
	return nullptr;
}

TArray<TSharedPtr<FUserOnlineAccount>> FOnlineIdentitySteam::GetAllUserAccounts() const
{
	return TArray<TSharedPtr<FUserOnlineAccount>>();
}

FUniqueNetIdPtr FOnlineIdentitySteam::GetUniquePlayerId(int32 LocalUserNum) const
{
	return LocalUserNum == 0 ? LoggedOnUserId() : nullptr;
}

FUniqueNetIdPtr FOnlineIdentitySteam::CreateUniquePlayerId(const FString& Str)
{
	return MakeSteamId(Str);
}

FUniqueNetIdPtr FOnlineIdentitySteam::CreateUniquePlayerId(uint8* Bytes, int32 Size)
{
	// Up to 20 digits and one terminating zero, hence 21 bytes.
	if (Bytes == nullptr || Size <= 0 || Size > 21) { return nullptr; }
	// The terminating zero is optional: 18 bytes ending in 0 give a text of 17 characters, while
	// 17 bytes ending in a digit are used whole.
	const int32 Length = Bytes[Size - 1] == 0 ? Size - 1 : Size;
	return MakeSteamId(FString(Length, reinterpret_cast<const char*>(Bytes)));
}

ELoginStatus::Type FOnlineIdentitySteam::GetLoginStatus(const FUniqueNetId& UserId) const
{
	const FUniqueNetIdPtr Local = LoggedOnUserId();
	// Only the local user can be LoggedIn; any other id gives NotLoggedIn, whatever that account
	// is doing on Steam.
	return Local.IsValid() && *Local == UserId ? ELoginStatus::LoggedIn : ELoginStatus::NotLoggedIn;
}

ELoginStatus::Type FOnlineIdentitySteam::GetLoginStatus(int32 LocalUserNum) const
{
	return GetUniquePlayerId(LocalUserNum).IsValid() ? ELoginStatus::LoggedIn : ELoginStatus::NotLoggedIn;
}

FString FOnlineIdentitySteam::GetPlayerNickname(const FUniqueNetId& UserId) const
{
	const FUniqueNetIdPtr Local = LoggedOnUserId();
	return Local.IsValid() && *Local == UserId ? GetPlayerNickname(0) : FString();
}

FString FOnlineIdentitySteam::GetPlayerNickname(int32 LocalUserNum) const
{
	// The user is checked first, so a name is given only while that user is logged on.
	if (LocalUserNum != 0 || !LoggedOnUserId().IsValid()) { return FString(); }
	ISteamFriends* Friends = SteamFriends();
	return Friends != nullptr ? FString(Friends->GetPersonaName()) : FString();
}

FString FOnlineIdentitySteam::GetAuthToken(int32 LocalUserNum) const
{
	(void)LocalUserNum;
	return FString();
}

void FOnlineIdentitySteam::RevokeAuthToken(const FUniqueNetId& LocalUserId, const FOnRevokeAuthTokenCompleteDelegate& Delegate)
{
	Delegate.ExecuteIfBound(LocalUserId, FOnlineError::NotImplemented());
}

void FOnlineIdentitySteam::GetLinkedAccountAuthToken(int32 LocalUserNum, const FString& TokenType, const FOnGetLinkedAccountAuthTokenCompleteDelegate& Delegate)
{
	(void)TokenType;
	Delegate.ExecuteIfBound(LocalUserNum, false, FExternalAuthToken());
}

void FOnlineIdentitySteam::GetUserPrivilege(const FUniqueNetId& LocalUserId, EUserPrivileges::Type Privilege, const FOnGetUserPrivilegeCompleteDelegate& Delegate)
{
	// Privilege does not affect the answer and is just handed back: the result is 0 when the id is
	// the logged-on local user's and 1 otherwise.
	Delegate.ExecuteIfBound(LocalUserId, Privilege, GetLoginStatus(LocalUserId) == ELoginStatus::LoggedIn ? 0u : 1u);
}

FPlatformUserId FOnlineIdentitySteam::GetPlatformUserIdFromUniqueNetId(const FUniqueNetId& UniqueNetId) const
{
	// The logged-on user's id maps back to index 0, the one index this class serves.
	return GetLoginStatus(UniqueNetId) == ELoginStatus::LoggedIn ? GetPlatformUserForUserIndex(0) : PLATFORMUSERID_NONE;
}
