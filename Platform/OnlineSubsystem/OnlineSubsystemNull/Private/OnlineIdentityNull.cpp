/*
 * Signs in one local user, number 0, without asking any server. The user's id is made once at
 * construction and stays the same across logins and logouts; bLoggedIn is the state that changes.
 * Login and Logout finish inside the call and fire their delegates before returning, and the
 * account, id and status queries answer from the id and that flag.
 */
#include "OnlineIdentityNull.h"

#include "HAL/PlatformProcess.h"
#include "Misc/Guid.h"
#include "SimProcess.h"
#include "UserOnlineAccountNull.h"

namespace
{
	/** A new id text: from the running simulated process's own random source, else from the run's. */
	FString MakeUserIdText()
	{
		if (FSimProcess* Process = FSimProcess::Current())
		{
			// Draws from a labelled fork of the process's random source, so the id follows from
			// the simulation's seed and not from the machine.
			FSimRandom Random = Process->GetRandom().Fork(TEXT("OnlineSubsystemNull.UserId"));
			FGuid Guid;
			Guid.A = Random.NextUInt32();
			Guid.B = Random.NextUInt32();
			Guid.C = Random.NextUInt32();
			// Setting the lowest bit keeps the last part from being zero, so the guid can never be
			// the all-zero, invalid one.
			Guid.D = Random.NextUInt32() | 1u;
			return Guid.ToString();
		}
		return FGuid::NewGuid().ToString();
	}
}

FName FOnlineIdentityNull::GetIdType()
{
	static const FName Type(TEXT("NULL"));
	return Type;
}

FOnlineIdentityNull::FOnlineIdentityNull()
	: UserId(FUniqueNetIdString::Create(MakeUserIdText(), GetIdType()))
{
}

bool FOnlineIdentityNull::Login(int32 LocalUserNum, const FOnlineAccountCredentials& AccountCredentials)
{
	(void)AccountCredentials;
	// A refusal still fires the completion delegate, with an empty id, so a caller waiting on it
	// gets an answer.
	if (LocalUserNum != 0)
	{
		TriggerOnLoginCompleteDelegates(LocalUserNum, false, *FUniqueNetIdString::EmptyId(GetIdType()), FString(TEXT("Only local user 0 can sign in")));
		return false;
	}
	// Read before the flag changes. Logging in twice fires completion twice but the status change
	// once, since the second time the old status is already LoggedIn.
	const ELoginStatus::Type OldStatus = GetLoginStatus(0);
	bLoggedIn = true;
	TriggerOnLoginCompleteDelegates(0, true, *UserId, FString());
	if (OldStatus != ELoginStatus::LoggedIn)
	{
		TriggerOnLoginStatusChangedDelegates(0, OldStatus, ELoginStatus::LoggedIn, *UserId);
	}
	return true;
}

bool FOnlineIdentityNull::Logout(int32 LocalUserNum)
{
	// Logging out while signed out counts as a failure and fires no status change.
	if (LocalUserNum != 0 || !bLoggedIn)
	{
		TriggerOnLogoutCompleteDelegates(LocalUserNum, false);
		return false;
	}
	bLoggedIn = false;
	TriggerOnLogoutCompleteDelegates(0, true);
	TriggerOnLoginStatusChangedDelegates(0, ELoginStatus::LoggedIn, ELoginStatus::NotLoggedIn, *UserId);
	return true;
}

bool FOnlineIdentityNull::AutoLogin(int32 LocalUserNum)
{
	return Login(LocalUserNum, FOnlineAccountCredentials());
}

TSharedPtr<FUserOnlineAccount> FOnlineIdentityNull::GetUserAccount(const FUniqueNetId& InUserId) const
{
	// The account exists only while the user is signed in, so GetAllUserAccounts returns either
	// one entry or an empty array.
	if (bLoggedIn && InUserId == *UserId)
	{
		return MakeShared<FUserOnlineAccountNull>(UserId, GetPlayerNickname(0));
	}
	return nullptr;
}

TArray<TSharedPtr<FUserOnlineAccount>> FOnlineIdentityNull::GetAllUserAccounts() const
{
	TArray<TSharedPtr<FUserOnlineAccount>> Accounts;
	if (TSharedPtr<FUserOnlineAccount> Account = GetUserAccount(*UserId))
	{
		Accounts.Add(Account);
	}
	return Accounts;
}

FUniqueNetIdPtr FOnlineIdentityNull::GetUniquePlayerId(int32 LocalUserNum) const
{
	// None while signed out, which is how callers that start from a user number learn that nobody
	// is signed in.
	return LocalUserNum == 0 && bLoggedIn ? FUniqueNetIdPtr(UserId) : nullptr;
}

FUniqueNetIdPtr FOnlineIdentityNull::CreateUniquePlayerId(const FString& Str)
{
	return Str.IsEmpty() ? nullptr : FUniqueNetIdPtr(FUniqueNetIdString::Create(Str, GetIdType()));
}

FUniqueNetIdPtr FOnlineIdentityNull::CreateUniquePlayerId(uint8* Bytes, int32 Size)
{
	if (Bytes == nullptr || Size <= 0)
	{
		return nullptr;
	}
	// The bytes are the id's text; a terminating zero is not part of it.
	const int32 Length = Bytes[Size - 1] == 0 ? Size - 1 : Size;
	// For the three bytes 'a', 'b', 0 the length is 2 and the id is "ab". A single zero byte gives
	// length 0, hence an empty text, for which the string overload returns none.
	return CreateUniquePlayerId(FString(Length, reinterpret_cast<const char*>(Bytes)));
}

ELoginStatus::Type FOnlineIdentityNull::GetLoginStatus(const FUniqueNetId& InUserId) const
{
	return bLoggedIn && InUserId == *UserId ? ELoginStatus::LoggedIn : ELoginStatus::NotLoggedIn;
}

ELoginStatus::Type FOnlineIdentityNull::GetLoginStatus(int32 LocalUserNum) const
{
	return LocalUserNum == 0 && bLoggedIn ? ELoginStatus::LoggedIn : ELoginStatus::NotLoggedIn;
}

FString FOnlineIdentityNull::GetPlayerNickname(const FUniqueNetId& InUserId) const
{
	// Answers for the own id whether or not the user is signed in; any other id gets an empty
	// name.
	return InUserId == *UserId ? GetPlayerNickname(0) : FString();
}

FString FOnlineIdentityNull::GetPlayerNickname(int32 LocalUserNum) const
{
	return LocalUserNum == 0 ? FString(FPlatformProcess::ComputerName()) : FString();
}

FString FOnlineIdentityNull::GetAuthToken(int32 LocalUserNum) const
{
	(void)LocalUserNum;
	return FString();
}

void FOnlineIdentityNull::RevokeAuthToken(const FUniqueNetId& LocalUserId, const FOnRevokeAuthTokenCompleteDelegate& Delegate)
{
	// This request and the linked-account one below are answered at once with a failure, so no
	// caller is left waiting.
	Delegate.ExecuteIfBound(LocalUserId, FOnlineError::NotImplemented());
}

void FOnlineIdentityNull::GetLinkedAccountAuthToken(int32 LocalUserNum, const FString& TokenType, const FOnGetLinkedAccountAuthTokenCompleteDelegate& Delegate)
{
	(void)TokenType;
	Delegate.ExecuteIfBound(LocalUserNum, false, FExternalAuthToken());
}

void FOnlineIdentityNull::GetUserPrivilege(const FUniqueNetId& LocalUserId, EUserPrivileges::Type Privilege, const FOnGetUserPrivilegeCompleteDelegate& Delegate)
{
	// Answers a result of zero for any user and privilege, without looking at the login state.
	Delegate.ExecuteIfBound(LocalUserId, Privilege, 0u);
}

FPlatformUserId FOnlineIdentityNull::GetPlatformUserIdFromUniqueNetId(const FUniqueNetId& UniqueNetId) const
{
	return UniqueNetId == *UserId ? GetPlatformUserForUserIndex(0) : PLATFORMUSERID_NONE;
}
