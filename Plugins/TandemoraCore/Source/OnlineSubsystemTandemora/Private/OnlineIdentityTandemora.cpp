/*
 * Answers the engine's identity calls for one local player, user 0, from the core's login. Id and
 * login status queries go through GetLocalPlayerId, which asks the core afresh on each call and
 * does not rely on the cached LoginStatus. Login reports its result through a completion delegate
 * once the core answers. The change of status takes a separate path: ApplyLoginStatus compares it
 * with the cached value, hands the id to the engine's local player and fires the status delegate.
 * A query about another user id is answered as not logged in, empty or none.
 */
#include "OnlineIdentityTandemora.h"

#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "OnlineSubsystemTandemora.h"
#include "TandemoraSubsystem.h"
#include "UserOnlineAccountTandemora.h"

#include <cstring>

// Both the id and the status have to pass IsTandemoraUserLoggedIn, so a user id that the core
// still holds without a matching login yields none. The methods that compare a given id with the
// local player depend on this null result to refuse while signed out.
FUniqueNetIdTandemoraPtr FOnlineIdentityTandemora::GetLocalPlayerId() const
{
	UTandemoraSubsystem* Core = Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	if (Core == nullptr)
	{
		return nullptr;
	}
	const FTandemoraUserId LocalUser = Core->GetLocalUser();
	return IsTandemoraUserLoggedIn(LocalUser, Core->GetLoginStatus()) ? FUniqueNetIdTandemoraPtr(MakeTandemoraNetId(LocalUser.ToString())) : nullptr;
}

// The credentials are ignored; the core's own login decides who the user is. Returning false means
// nothing was started, yet the completion delegate has already fired by then, so callers may wait
// on the delegate alone. True means only that the request went to the core.
bool FOnlineIdentityTandemora::Login(int32 LocalUserNum, const FOnlineAccountCredentials& AccountCredentials)
{
	(void)AccountCredentials;
	UTandemoraSubsystem* Core = Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	if (Core == nullptr)
	{
		TriggerOnLoginCompleteDelegates(LocalUserNum, false, *FUniqueNetIdTandemora::EmptyId(), FString(TEXT("No game instance with the Tandemora subsystem")));
		return false;
	}
	if (LocalUserNum != 0)
	{
		TriggerOnLoginCompleteDelegates(LocalUserNum, false, *FUniqueNetIdTandemora::EmptyId(), FString(TEXT("Only local user 0 is supported")));
		return false;
	}
	// The callback may run after this object is released, so it holds a weak pointer and drops the
	// result when the pin fails. A strong pointer would keep the service alive for as long as the
	// login is pending.
	TWeakPtr<FOnlineIdentityTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	Core->Login([WeakThis, LocalUserNum](const FTandemoraError& Error, const FTandemoraUserId& User)
		{
			TSharedPtr<FOnlineIdentityTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin();
			if (!This.IsValid())
			{
				return;
			}
			// Success needs a valid user as well as a clean error, since the delegate's id is
			// built from that user. In the other case listeners get the empty id together with the
			// core's message.
			if (Error.IsSuccess() && User.IsValid())
			{
				This->TriggerOnLoginCompleteDelegates(LocalUserNum, true, *MakeTandemoraNetId(User.ToString()), Error.Message);
			}
			else
			{
				This->TriggerOnLoginCompleteDelegates(LocalUserNum, false, *FUniqueNetIdTandemora::EmptyId(), Error.Message);
			}
		});
	return true;
}

// Completion is reported as soon as the core has been told, without waiting for the status to
// change. A listener that needs the signed-out state should use the status delegate fired by
// ApplyLoginStatus.
bool FOnlineIdentityTandemora::Logout(int32 LocalUserNum)
{
	UTandemoraSubsystem* Core = Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	if (Core == nullptr || LocalUserNum != 0)
	{
		TriggerOnLogoutCompleteDelegates(LocalUserNum, false);
		return false;
	}
	Core->Logout();
	// The new login status follows through the relay.
	TriggerOnLogoutCompleteDelegates(0, true);
	return true;
}

bool FOnlineIdentityTandemora::AutoLogin(int32 LocalUserNum)
{
	return Login(LocalUserNum, FOnlineAccountCredentials());
}

// An account exists only for the signed-in local player. It is built anew on each call from the
// core's present user and display name, so two calls return different objects.
TSharedPtr<FUserOnlineAccount> FOnlineIdentityTandemora::GetUserAccount(const FUniqueNetId& UserId) const
{
	UTandemoraSubsystem* Core = Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalPlayerId();
	if (Core == nullptr || !LocalId.IsValid() || !(*LocalId == UserId))
	{
		return nullptr;
	}
	return MakeShared<FUserOnlineAccountTandemora>(LocalId.ToSharedRef(), Core->GetLocalUser(), Core->GetLocalDisplayName());
}

TArray<TSharedPtr<FUserOnlineAccount>> FOnlineIdentityTandemora::GetAllUserAccounts() const
{
	TArray<TSharedPtr<FUserOnlineAccount>> Accounts;
	if (const FUniqueNetIdTandemoraPtr LocalId = GetLocalPlayerId())
	{
		if (TSharedPtr<FUserOnlineAccount> Account = GetUserAccount(*LocalId))
		{
			Accounts.Add(Account);
		}
	}
	return Accounts;
}

FUniqueNetIdPtr FOnlineIdentityTandemora::GetUniquePlayerId(int32 LocalUserNum) const
{
	return LocalUserNum == 0 ? FUniqueNetIdPtr(GetLocalPlayerId()) : nullptr;
}

FUniqueNetIdPtr FOnlineIdentityTandemora::GetSponsorUniquePlayerId(int32 LocalUserNum) const
{
	(void)LocalUserNum;
	return nullptr;
}

// Unlike the byte overload below, the text goes through MakeTandemoraNetIdOrNone, so the answer
// can be none and callers must check it.
FUniqueNetIdPtr FOnlineIdentityTandemora::CreateUniquePlayerId(const FString& Str)
{
	return MakeTandemoraNetIdOrNone(Str);
}

FUniqueNetIdPtr FOnlineIdentityTandemora::CreateUniquePlayerId(uint8* Bytes, int32 Size)
{
	// Size must be at least 1 before Bytes[Size - 1] is read. The bytes 'a', 'b', 0 with Size 3
	// give a length of 2 and the id "ab"; 'a', 0, 'b' keep the length 3 and are refused for the
	// inner zero.
	if (Bytes == nullptr || Size <= 0)
	{
		return nullptr;
	}
	// The bytes are UTF-8 text; a last byte of zero ends it and is not part of it.
	const int32 Length = Bytes[Size - 1] == 0 ? Size - 1 : Size;
	// A zero inside would end the text early wherever it is read as C text (logs, the services), so
	// the id would name one player there and compare as another here: no id.
	if (std::memchr(Bytes, 0, (size_t)Length) != nullptr)
	{
		return nullptr;
	}
	return MakeTandemoraNetId(FString(Length, reinterpret_cast<const char*>(Bytes)));
}

ELoginStatus::Type FOnlineIdentityTandemora::GetLoginStatus(const FUniqueNetId& UserId) const
{
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalPlayerId();
	return LocalId.IsValid() && *LocalId == UserId ? ELoginStatus::LoggedIn : ELoginStatus::NotLoggedIn;
}

ELoginStatus::Type FOnlineIdentityTandemora::GetLoginStatus(int32 LocalUserNum) const
{
	return LocalUserNum == 0 && GetLocalPlayerId().IsValid() ? ELoginStatus::LoggedIn : ELoginStatus::NotLoggedIn;
}

FString FOnlineIdentityTandemora::GetPlayerNickname(const FUniqueNetId& UserId) const
{
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalPlayerId();
	return LocalId.IsValid() && *LocalId == UserId ? GetPlayerNickname(0) : FString();
}

FString FOnlineIdentityTandemora::GetPlayerNickname(int32 LocalUserNum) const
{
	UTandemoraSubsystem* Core = LocalUserNum == 0 && Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
	return Core != nullptr ? Core->GetLocalDisplayName() : FString();
}

FString FOnlineIdentityTandemora::GetAuthToken(int32 LocalUserNum) const
{
	(void)LocalUserNum;
	return FString();
}

// No token is ever handed out here, so there is nothing to revoke; the delegate still fires with a
// "not implemented" error so that a waiting caller is released.
void FOnlineIdentityTandemora::RevokeAuthToken(const FUniqueNetId& LocalUserId, const FOnRevokeAuthTokenCompleteDelegate& Delegate)
{
	Delegate.ExecuteIfBound(LocalUserId, FOnlineError::NotImplemented());
}

void FOnlineIdentityTandemora::GetLinkedAccountAuthToken(int32 LocalUserNum, const FString& TokenType, const FOnGetLinkedAccountAuthTokenCompleteDelegate& Delegate)
{
	(void)TokenType;
	Delegate.ExecuteIfBound(LocalUserNum, false, FExternalAuthToken());
}

// Answers at once, for whichever user and privilege is asked about, with 0, the engine's value for
// "no failures".
void FOnlineIdentityTandemora::GetUserPrivilege(const FUniqueNetId& LocalUserId, EUserPrivileges::Type Privilege, const FOnGetUserPrivilegeCompleteDelegate& Delegate)
{
	Delegate.ExecuteIfBound(LocalUserId, Privilege, 0u);
}

FPlatformUserId FOnlineIdentityTandemora::GetPlatformUserIdFromUniqueNetId(const FUniqueNetId& UniqueNetId) const
{
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalPlayerId();
	return LocalId.IsValid() && *LocalId == UniqueNetId ? GetPlatformUserForUserIndex(0) : PLATFORMUSERID_NONE;
}

// Reduces the core's status to logged in or not and acts only when that differs from the cached
// value, so repeated reports of the same state fire no delegate. LoginStatus and LoggedInUserId
// are both set before anything outside is called, so a listener that asks GetReportedLoginStatus
// sees the new state.
void FOnlineIdentityTandemora::ApplyLoginStatus(ETandemoraLoginStatus Status, const FTandemoraUserId& LocalUser)
{
	const ELoginStatus::Type NewStatus = IsTandemoraUserLoggedIn(LocalUser, Status) ? ELoginStatus::LoggedIn : ELoginStatus::NotLoggedIn;
	if (NewStatus == LoginStatus)
	{
		return;
	}
	const ELoginStatus::Type OldStatus = LoginStatus;
	LoginStatus = NewStatus;
	if (NewStatus == ELoginStatus::LoggedIn)
	{
		LoggedInUserId = MakeTandemoraNetId(LocalUser.ToString());
	}

	// The game's first local player carries the id the engine sends when it joins a server.
	UGameEngine* Engine = Cast<UGameEngine>(GEngine);
	// In the editor GEngine is not a UGameEngine, so the cast gives null and the local player step
	// is skipped; the status delegate below still fires.
	ULocalPlayer* LocalPlayer = Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetFirstGamePlayer() : nullptr;
	if (LocalPlayer != nullptr)
	{
		const bool bLoggedIn = NewStatus == ELoginStatus::LoggedIn;
		LocalPlayer->SetCachedUniqueNetId(bLoggedIn ? FUniqueNetIdRepl(LoggedInUserId) : FUniqueNetIdRepl());
		APlayerController* Controller = LocalPlayer->PlayerController;
		APlayerState* PlayerState = Controller != nullptr ? Controller->PlayerState : nullptr;
		UWorld* World = Controller != nullptr ? Controller->GetWorld() : nullptr;
		// Covers a login that finishes after the player state was made. The id is set only where
		// this process has authority, since a client's player state is filled by its server, and
		// an id that is already valid is left alone.
		if (bLoggedIn && PlayerState != nullptr && World != nullptr && World->GetNetMode() != NM_Client && !PlayerState->GetUniqueId().IsValid())
		{
			PlayerState->SetUniqueId(FUniqueNetIdRepl(LoggedInUserId));
		}
	}
	// LoggedInUserId is not cleared on logout, so the delegate can name the user who just left:
	// going from logged in as "abc" to logged out still reports "abc".
	const FUniqueNetId& ReportedId = LoggedInUserId.IsValid() ? static_cast<const FUniqueNetId&>(*LoggedInUserId) : *FUniqueNetIdTandemora::EmptyId();
	TriggerOnLoginStatusChangedDelegates(0, OldStatus, NewStatus, ReportedId);
}
