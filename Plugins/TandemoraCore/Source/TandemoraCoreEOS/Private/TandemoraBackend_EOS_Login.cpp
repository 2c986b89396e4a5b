// Login: the chains from a platform token to a Connect login (Steam ticket, Epic account, device id,
// developer tool), the finishing step, logout, and the two Connect notifications.
#include "TandemoraBackend_EOS.h"

#include "Containers/Ticker.h"
#include "Engine/GameInstance.h"
#include "Engine/WorldContext.h"
#include "HAL/PlatformTime.h"
#include "TandemoraEOSCallback.h"
#include "TandemoraEOSLogin.h"
#include "TandemoraEOSPrivate.h"
#include "TandemoraEOSSocketUtils.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystem.h"
#include <string>

using namespace TandemoraEOS;

namespace
{
	// These labels go to EOSResultError together with the failing result, so the error the caller
	// receives names the step of the chain that ended the login.
	const TCHAR* const SavedLoginLabel = TEXT("EOS Auth login with the saved Epic login");
	const TCHAR* const PortalLabel = TEXT("EOS Auth login with the account portal");
	const TCHAR* const ExchangeCodeLabel = TEXT("EOS Auth login with the launcher's exchange code");
	const TCHAR* const DevAuthLabel = TEXT("EOS Auth login with the Dev Auth Tool");
	const TCHAR* const ConnectLabel = TEXT("EOS Connect login");
	const TCHAR* const ExchangeCodeTicker = TEXT("TandemoraEOSExchangeCodeWait");
	// The wait for another plugin's Epic login looks every 0.25 seconds for up to 10 seconds, so
	// about 40 times before it gives up.
	constexpr float ExchangeCodeWaitInterval = 0.25f;
	constexpr double ExchangeCodeWaitSeconds = 10.0;
	// Longest display name handed to Connect. StartConnectLogin cuts the name to this before
	// converting it to UTF-8.
	constexpr int32 MaxConnectDisplayName = 32;

	// Both places that start an Auth login, StartAuthLogin and StartSteamLogin, take their scopes
	// from here, so the player is asked for the same permissions on either path. The basic profile
	// is always requested; with both settings on, the result is the three flags combined.
	EOS_AuthScopeFlags LoginScopeFlags()
	{
		uint32 Flags = (uint32)EOS_AS_BasicProfile;
		if (Settings().bRequestFriendsScope)
		{
			Flags |= (uint32)EOS_AS_FriendsList;
		}
		if (Settings().bRequestPresenceScope)
		{
			Flags |= (uint32)EOS_AS_Presence;
		}
		return (EOS_AuthScopeFlags)Flags;
	}

	/** Calls the caller's completion once. */
	void Complete(const TSharedRef<FEOSLoginContext>& Context, const FTandemoraError& Error, const FTandemoraUserId& UserId = FTandemoraUserId())
	{
		// The callback is moved out of the context before it runs. A second Complete on the same
		// login, even one made from inside the callback, finds it unset and does nothing.
		if (FTandemoraLoginCallback Completion = MoveTemp(Context->Completion))
		{
			Completion(Error, UserId);
		}
	}

	// Turns Complete into a callback that can be handed along a chain as its Next. The lambda
	// holds the context, so the login and its state stay alive until the last step has run.
	FTandemoraLoginCallback CompleteCaller(const TSharedRef<FEOSLoginContext>& Context)
	{
		return [Context](const FTandemoraError& Error, const FTandemoraUserId& UserId) { Complete(Context, Error, UserId); };
	}

	FTandemoraError NoPlatformError() { return FTandemoraError(ETandemoraResult::NotSupported, TEXT("No EOS platform")); }

	/**
	 * A teardown cut the login off when its state lost the platform, or when its backend holds
	 * another state now. Such a login makes no further SDK call and fails once, never as Success.
	 */
	bool CutOffByTeardown(const TSharedRef<FEOSLoginContext>& Context)
	{
		// The context does not keep the backend alive, so this can be null. A missing backend
		// alone is not a cut-off here as long as the platform is still there; FinishConnectLogin
		// handles that case itself.
		const UTandemoraBackend_EOS* Backend = Context->Backend.Get();
		if (Context->State->PlatformHandle && (!Backend || Backend->GetEOSState().Get() == &Context->State.Get()))
		{
			return false;
		}
		// When this returns true the caller has already been told, so the calling step must only
		// return. It must not run its own Next as well.
		Complete(Context, NoPlatformError());
		return true;
	}

	// Both helpers read the interface from the platform handle at each use, so no interface handle
	// is stored that could outlive the platform.
	EOS_HAuth AuthOf(const FTandemoraEOSState& State) { return EOS_Platform_GetAuthInterface(State.PlatformHandle); }
	EOS_HConnect ConnectOf(const FTandemoraEOSState& State) { return EOS_Platform_GetConnectInterface(State.PlatformHandle); }

	/** Logs out an Epic account this backend logged in, and forgets a held one and its name either way. */
	void ReleaseEpicAccount(FTandemoraEOSState& State)
	{
		// All three conditions matter: an account adopted from another plugin has bEpicLoginOwned
		// false and stays logged in for that plugin, and without a platform there is no interface
		// to call.
		if (State.LocalEpicAccountId && State.bEpicLoginOwned && State.PlatformHandle)
		{
			EOS_Auth_LogoutOptions Options = {};
			Options.ApiVersion = 1;
			Options.LocalUserId = State.LocalEpicAccountId;
			// The callback captures nothing and only logs, so it does not matter whether the state
			// still exists when the answer arrives.
			CallEOS(EOS_Auth_Logout, AuthOf(State), Options, [](const EOS_Auth_LogoutCallbackInfo& Info)
			{
				if (Info.ResultCode != EOS_EResult::EOS_Success)
				{
					UE_LOG(LogTandemora, Warning, TEXT("EOS Auth logout: %s"), *ResultText(Info.ResultCode));
				}
			});
		}
		// The account is forgotten at once, without waiting for the logout to answer. A login that
		// follows directly therefore starts with no held account and no old name.
		State.LocalEpicAccountId = nullptr;
		State.bEpicLoginOwned = false;
		State.CachedDisplayName.Empty();
	}

	/** The id a Connect login that used an Epic id token reports: also the Epic account's text. */
	FTandemoraLoginCallback WithEpicPlatformUserId(EOS_EpicAccountId AccountId, FTandemoraLoginCallback Next)
	{
		// The id is turned into text now, so the returned callback carries a plain string. It sets
		// PlatformUserId on a failure too, so receivers have to look at the error first.
		const FString EpicId = UTandemoraBackend_EOS::EpicAccountIdToString(AccountId);
		return [EpicId, Next = MoveTemp(Next)](const FTandemoraError& Error, const FTandemoraUserId& UserId)
		{
			FTandemoraUserId WithEpic = UserId;
			WithEpic.PlatformUserId = EpicId;
			Next(Error, WithEpic);
		};
	}
}

// ---------------------------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::Login(const FTandemoraExternalToken& Token, FTandemoraLoginCallback Completion)
{
	// Without a platform the completion runs before Login returns. It is called directly because
	// no context exists yet to hold it.
	if (!State || !State->AcquireEOSPlatform())
	{
		Completion(NoPlatformError(), FTandemoraUserId());
		return;
	}
	// From here on the context owns the completion, and the callbacks of the chain capture it. It
	// also holds a strong reference to the state, which therefore survives a backend that goes
	// away while a call is in flight.
	TSharedRef<FEOSLoginContext> Context = MakeShared<FEOSLoginContext>(this, State.ToSharedRef(), Token, MoveTemp(Completion));
	switch (Token.Platform)
	{
	case ETandemoraPlatform::Steam:
		StartSteamLogin(Context);
		break;
	case ETandemoraPlatform::Epic:
		StartEpicLogin(Context);
		break;
	case ETandemoraPlatform::DeviceId:
		StartDeviceIdLogin(Context);
		break;
	case ETandemoraPlatform::DevAuth:
		// The developer tool login uses both credential fields: the tool's host address as the id
		// and the name of the credential stored in the tool as the token.
		StartLabelledAuthLogin(Context, EOS_ELoginCredentialType::EOS_LCT_Developer, GetTandemoraSettings()->DevAuthHost, Token.Token, DevAuthLabel);
		break;
	default:
		// An unhandled platform still completes, so a caller waiting for an answer is not left
		// hanging.
		Complete(Context, FTandemoraError(ETandemoraResult::NotSupported, TEXT("EOS login for this platform")));
		break;
	}
}

// ---------------------------------------------------------------------------------------------
// Auth login and the Epic account
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::StartAuthLogin(const TSharedRef<FEOSLoginContext>& Context, EOS_ELoginCredentialType Type, const FString& Id,
	const FString& Token, TFunction<void(EOS_EResult, EOS_EpicAccountId)> Next)
{
	// After a cut-off Next is dropped without being called, because the caller has already
	// received the error.
	if (CutOffByTeardown(Context))
	{
		return;
	}
	// TCHAR_TO_UTF8 yields a buffer that lasts only to the end of its statement. The std::string
	// copies keep the bytes alive until EOS_Auth_Login has been called with pointers to them.
	const std::string IdUtf8 = TCHAR_TO_UTF8(*Id);
	const std::string TokenUtf8 = TCHAR_TO_UTF8(*Token);
	EOS_Auth_Credentials Credentials = {};
	Credentials.ApiVersion = 4;
	// An empty string is sent as null, because the login types differ in which fields they use.
	// The saved login and the portal send neither, an exchange code sends only the token, and the
	// developer tool sends both.
	Credentials.Id = Id.IsEmpty() ? nullptr : IdUtf8.c_str();
	Credentials.Token = Token.IsEmpty() ? nullptr : TokenUtf8.c_str();
	Credentials.Type = Type;
	Credentials.ExternalType = EOS_EExternalCredentialType::EOS_ECT_EPIC;
	EOS_Auth_LoginOptions Options = {};
	Options.ApiVersion = 3;
	Options.Credentials = &Credentials;
	Options.ScopeFlags = LoginScopeFlags();
	CallEOS(EOS_Auth_Login, AuthOf(*Context->State), Options, [Context, Next = MoveTemp(Next)](const EOS_Auth_LoginCallbackInfo& Info)
	{
		if (Info.ResultCode == EOS_EResult::EOS_Success)
		{
			// The account is stored before Next runs, so the following steps already see it.
			// Marking it as owned is what lets ReleaseEpicAccount log it out later. On failure the
			// state keeps whatever it held before.
			Context->State->LocalEpicAccountId = Info.LocalUserId;
			Context->State->bEpicLoginOwned = true;
		}
		Next(Info.ResultCode, Info.LocalUserId);
	});
}

// The route for login types that need no special handling of a failure, which are the developer
// tool and the account portal. Success goes on to the Connect login, and any other result ends the
// login with the given label.
void UTandemoraBackend_EOS::StartLabelledAuthLogin(const TSharedRef<FEOSLoginContext>& Context, EOS_ELoginCredentialType Type, const FString& Id,
	const FString& Token, const FString& Label)
{
	StartAuthLogin(Context, Type, Id, Token, [Context, Label](EOS_EResult Result, EOS_EpicAccountId AccountId)
	{
		if (Result == EOS_EResult::EOS_Success)
		{
			ContinueWithEpicAccount(Context, AccountId, CompleteCaller(Context));
			return;
		}
		Complete(Context, EOSResultError(Result, Label));
	});
}

void UTandemoraBackend_EOS::ContinueWithEpicAccount(const TSharedRef<FEOSLoginContext>& Context, EOS_EpicAccountId AccountId, FTandemoraLoginCallback Next)
{
	if (CutOffByTeardown(Context))
	{
		return;
	}
	// The query makes the SDK fetch the account's user information into its cache;
	// ConnectWithEpicIdToken then copies the name out of it. Local and target user are the same
	// because the player asks about their own account.
	EOS_UserInfo_QueryUserInfoOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = AccountId;
	Options.TargetUserId = AccountId;
	CallEOS(EOS_UserInfo_QueryUserInfo, EOS_Platform_GetUserInfoInterface(Context->State->PlatformHandle), Options,
		[Context, AccountId, Next = MoveTemp(Next)](const EOS_UserInfo_QueryUserInfoCallbackInfo& Info) mutable
	{
		// The query result is passed on instead of being checked here. A failed query costs only
		// the display name, and the login goes on without it.
		ConnectWithEpicIdToken(Context, AccountId, Info.ResultCode, MoveTemp(Next));
	});
}

void UTandemoraBackend_EOS::ConnectWithEpicIdToken(const TSharedRef<FEOSLoginContext>& Context, EOS_EpicAccountId AccountId, EOS_EResult QueryResult, FTandemoraLoginCallback Next)
{
	if (CutOffByTeardown(Context))
	{
		return;
	}
	FTandemoraEOSState& InState = *Context->State;
	// Emptied first, so a failed query or copy leaves no name rather than the name of an earlier
	// account.
	InState.CachedDisplayName.Empty();
	if (QueryResult == EOS_EResult::EOS_Success)
	{
		EOS_UserInfo_CopyUserInfoOptions CopyOptions = {};
		CopyOptions.ApiVersion = 3;
		CopyOptions.LocalUserId = AccountId;
		CopyOptions.TargetUserId = AccountId;
		EOS_UserInfo* UserInfo = nullptr;
		if (EOS_UserInfo_CopyUserInfo(EOS_Platform_GetUserInfoInterface(InState.PlatformHandle), &CopyOptions, &UserInfo) == EOS_EResult::EOS_Success && UserInfo)
		{
			InState.CachedDisplayName = FromUtf8(UserInfo->DisplayName);
		}
		// The release depends on the pointer, not on the result of the copy, so whatever the SDK
		// handed out is given back.
		if (UserInfo)
		{
			EOS_UserInfo_Release(UserInfo);
		}
	}
	EOS_Auth_CopyIdTokenOptions TokenOptions = {};
	TokenOptions.ApiVersion = 1;
	TokenOptions.AccountId = AccountId;
	EOS_Auth_IdToken* IdToken = nullptr;
	const EOS_EResult TokenResult = EOS_Auth_CopyIdToken(AuthOf(InState), &TokenOptions, &IdToken);
	if (TokenResult != EOS_EResult::EOS_Success || !IdToken || !IdToken->JsonWebToken)
	{
		if (IdToken)
		{
			EOS_Auth_IdToken_Release(IdToken);
		}
		// A copy that reports success but brings no token text must still count as a failure. In
		// that case TokenResult is EOS_Success and EOS_NotFound is reported in its place, so the
		// error is not built from a success code.
		Next(EOSResultError(TokenResult != EOS_EResult::EOS_Success ? TokenResult : EOS_EResult::EOS_NotFound, TEXT("CopyIdToken")), FTandemoraUserId());
		return;
	}
	// The text belongs to the SDK's token object, so it is copied into an FString before that
	// object is released.
	const FString JsonWebToken = FromUtf8(IdToken->JsonWebToken);
	EOS_Auth_IdToken_Release(IdToken);
	// Connect receives the Epic account's id token, and the wrapper adds the Epic id to the user
	// that Next receives.
	StartConnectLogin(Context, EOS_EExternalCredentialType::EOS_ECT_EPIC_ID_TOKEN, JsonWebToken, WithEpicPlatformUserId(AccountId, MoveTemp(Next)));
}

EOS_EpicAccountId UTandemoraBackend_EOS::FindLoggedInEpicAccount() const
{
	if (!State || !State->PlatformHandle)
	{
		return nullptr;
	}
	EOS_HAuth Auth = AuthOf(*State);
	const int32 Count = EOS_Auth_GetLoggedInAccountsCount(Auth);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		EOS_EpicAccountId Account = EOS_Auth_GetLoggedInAccountByIndex(Auth, Index);
		// Being listed is not enough: the account must also have the status LoggedIn. The first
		// one that passes is taken. Because the EOS platform can be shared with other plugins, it
		// need not be an account this backend logged in.
		if (IsValidId(Account) && EOS_Auth_GetLoginStatus(Auth, Account) == EOS_ELoginStatus::EOS_LS_LoggedIn)
		{
			return Account;
		}
	}
	return nullptr;
}

void UTandemoraBackend_EOS::AdoptEpicAccount(FTandemoraEOSState& InState, EOS_EpicAccountId AccountId)
{
	// Finding the account we already hold keeps its ownership; finding a different one clears it.
	// If we logged in A and find A again, Logout still ends A. If we find B, Logout only forgets
	// it.
	if (!SameText(EpicAccountIdToString(AccountId), EpicAccountIdToString(InState.LocalEpicAccountId)))
	{
		InState.bEpicLoginOwned = false;
	}
	InState.LocalEpicAccountId = AccountId;
}

// ---------------------------------------------------------------------------------------------
// Epic paths
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::StartEpicLogin(const TSharedRef<FEOSLoginContext>& Context)
{
	FTandemoraEOSState& InState = *Context->State;
	const bool bEmptyToken = Context->Token.Token.IsEmpty();
	// An empty token means the launcher gave no exchange code. An account held from an earlier
	// login is then used again, without a new Auth login.
	if (bEmptyToken && IsValidId(InState.LocalEpicAccountId))
	{
		ContinueWithEpicAccount(Context, InState.LocalEpicAccountId, CompleteCaller(Context));
		return;
	}
	UTandemoraBackend_EOS* Backend = Context->Backend.Get();
	// This search also runs when there is an exchange code. Such a code works once, and an account
	// that is already logged in makes it unnecessary to spend it.
	if (EOS_EpicAccountId Existing = Backend ? Backend->FindLoggedInEpicAccount() : nullptr)
	{
		UE_LOG(LogTandemora, Log, TEXT("Using the Epic account already logged in on the EOS platform"));
		AdoptEpicAccount(InState, Existing);
		ContinueWithEpicAccount(Context, Existing, CompleteCaller(Context));
		return;
	}
	if (bEmptyToken)
	{
		// Only the setting Always allows the portal window. With any other value a failed saved
		// login ends the chain, so the player sees no login window.
		const bool bPortalAllowed = GetTandemoraSettings()->EpicAccountLogin == ETandemoraEpicLogin::Always;
		StartAuthLogin(Context, EOS_ELoginCredentialType::EOS_LCT_PersistentAuth, FString(), FString(),
			[Context, bPortalAllowed](EOS_EResult Result, EOS_EpicAccountId AccountId) { OnSavedLoginComplete(Context, bPortalAllowed, Result, AccountId); });
		return;
	}
	// The code travels in the token field, with no id. Its result has its own handler because a
	// used code leads to a wait instead of a failure.
	StartAuthLogin(Context, EOS_ELoginCredentialType::EOS_LCT_ExchangeCode, FString(), Context->Token.Token,
		[Context](EOS_EResult Result, EOS_EpicAccountId AccountId) { OnExchangeCodeLoginComplete(Context, Result, AccountId); });
}

void UTandemoraBackend_EOS::OnSavedLoginComplete(const TSharedRef<FEOSLoginContext>& Context, bool bPortalAllowed, EOS_EResult Result, EOS_EpicAccountId AccountId)
{
	if (Result == EOS_EResult::EOS_Success)
	{
		ContinueWithEpicAccount(Context, AccountId, CompleteCaller(Context));
		return;
	}
	// A lost connection or a timeout says nothing about whether the saved login is valid, so it is
	// kept and no portal opens. The same exit serves every failure when the portal is not allowed.
	if (Result == EOS_EResult::EOS_NoConnection || Result == EOS_EResult::EOS_TimedOut || !bPortalAllowed)
	{
		Complete(Context, EOSResultError(Result, SavedLoginLabel));
		return;
	}
	// There is no saved login to delete, as on a first start, so the portal opens straight away.
	if (Result == EOS_EResult::EOS_NotFound)
	{
		StartAccountPortalLogin(Context);
		return;
	}
	// The delete below is an SDK call made directly from here, so this step needs its own check.
	// The portal path is checked again inside StartAuthLogin.
	if (CutOffByTeardown(Context))
	{
		return;
	}
	// A saved login that is there but fails is dropped before the portal opens.
	EOS_Auth_DeletePersistentAuthOptions Options = {};
	Options.ApiVersion = 2;
	// The result of the delete is ignored and the portal opens either way. Waiting for the answer
	// keeps the order: the old login is dropped before a new one is made.
	CallEOS(EOS_Auth_DeletePersistentAuth, AuthOf(*Context->State), Options,
		[Context](const EOS_Auth_DeletePersistentAuthCallbackInfo&) { StartAccountPortalLogin(Context); });
}

void UTandemoraBackend_EOS::StartAccountPortalLogin(const TSharedRef<FEOSLoginContext>& Context)
{
	StartLabelledAuthLogin(Context, EOS_ELoginCredentialType::EOS_LCT_AccountPortal, FString(), FString(), PortalLabel);
}

void UTandemoraBackend_EOS::OnExchangeCodeLoginComplete(const TSharedRef<FEOSLoginContext>& Context, EOS_EResult Result, EOS_EpicAccountId AccountId)
{
	if (Result == EOS_EResult::EOS_Success)
	{
		ContinueWithEpicAccount(Context, AccountId, CompleteCaller(Context));
		return;
	}
	// Only this one result means that the code may have been used by someone else. Every other
	// failure ends the login at once.
	if (Result != EOS_EResult::EOS_Auth_ExchangeCodeNotFound)
	{
		Complete(Context, EOSResultError(Result, ExchangeCodeLabel));
		return;
	}
	UE_LOG(LogTandemora, Log, TEXT("The launcher's exchange code was already used, probably by another plugin on the same EOS platform; waiting for its Epic login"));
	const double Deadline = FPlatformTime::Seconds() + ExchangeCodeWaitSeconds;
	// The ticker calls the lambda until it returns false. The lambda holds the context, so the
	// login stays alive between looks even though no SDK call is pending.
	FTSTicker::GetCoreTicker().AddTicker(ExchangeCodeTicker, ExchangeCodeWaitInterval,
		[Context, Deadline](float) { return OnExchangeCodeWait(Context, Deadline); });
}

bool UTandemoraBackend_EOS::OnExchangeCodeWait(const TSharedRef<FEOSLoginContext>& Context, double Deadline)
{
	FTandemoraEOSState& InState = *Context->State;
	// If the platform is gone there is nothing left to wait for, so the wait skips the deadline
	// and ends with the error below.
	if (InState.PlatformHandle)
	{
		// The state, not the backend, holds the platform: look for the account on it directly.
		EOS_HAuth Auth = AuthOf(InState);
		const int32 Count = EOS_Auth_GetLoggedInAccountsCount(Auth);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			EOS_EpicAccountId Account = EOS_Auth_GetLoggedInAccountByIndex(Auth, Index);
			if (IsValidId(Account) && EOS_Auth_GetLoginStatus(Auth, Account) == EOS_ELoginStatus::EOS_LS_LoggedIn)
			{
				UE_LOG(LogTandemora, Log, TEXT("Using the Epic account another plugin logged in with the launcher's exchange code"));
				AdoptEpicAccount(InState, Account);
				ContinueWithEpicAccount(Context, Account, CompleteCaller(Context));
				return false;
			}
		}
		// The deadline is tested after the search, so an account that shows up just before the
		// last look is still accepted.
		if (FPlatformTime::Seconds() < Deadline)
		{
			return true;
		}
	}
	Complete(Context, EOSResultError(EOS_EResult::EOS_Auth_ExchangeCodeNotFound, ExchangeCodeLabel));
	return false;
}

// ---------------------------------------------------------------------------------------------
// Steam paths
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::StartSteamLogin(const TSharedRef<FEOSLoginContext>& Context)
{
	const ETandemoraEpicFromSteam Policy = Settings().EpicAccountFromSteam;
	// With any other policy the player gets no Epic account, and the ticket goes straight to
	// Connect.
	if (Policy != ETandemoraEpicFromSteam::IfLinked && Policy != ETandemoraEpicFromSteam::AskToLink)
	{
		ConnectWithSteamOnly(Context);
		return;
	}
	Context->bAskToLink = Policy == ETandemoraEpicFromSteam::AskToLink;
	UTandemoraBackend_EOS* Backend = Context->Backend.Get();
	if (EOS_EpicAccountId Existing = Backend ? Backend->FindLoggedInEpicAccount() : nullptr)
	{
		// An Epic account that is already logged in takes precedence over the Steam ticket. It is
		// adopted, so one that came from another plugin is not logged out by us later.
		AdoptEpicAccount(*Context->State, Existing);
		OnAuthLoginComplete(Context, Existing);
		return;
	}
	// This login is built here instead of through StartAuthLogin, because its handler needs the
	// continuance token from the full callback info, and StartAuthLogin passes on only the result
	// and the account id.
	const std::string TicketUtf8 = TCHAR_TO_UTF8(*Context->Token.Token);
	EOS_Auth_Credentials Credentials = {};
	Credentials.ApiVersion = 4;
	Credentials.Id = nullptr;
	Credentials.Token = TicketUtf8.c_str();
	Credentials.Type = EOS_ELoginCredentialType::EOS_LCT_ExternalAuth;
	Credentials.ExternalType = EOS_EExternalCredentialType::EOS_ECT_STEAM_SESSION_TICKET;
	EOS_Auth_LoginOptions Options = {};
	Options.ApiVersion = 3;
	Options.Credentials = &Credentials;
	Options.ScopeFlags = LoginScopeFlags();
	CallEOS(EOS_Auth_Login, AuthOf(*Context->State), Options, [Context](const EOS_Auth_LoginCallbackInfo& Info) { OnSteamTicketAuthComplete(Context, Info); });
}

void UTandemoraBackend_EOS::ConnectWithSteamOnly(const TSharedRef<FEOSLoginContext>& Context)
{
	// A Steam-only player holds no Epic account, not even one of an earlier login.
	ReleaseEpicAccount(*Context->State);
	// The fallback for the Steam branches that get no usable Epic login. The ticket that may
	// already have gone to EOS Auth is presented again, this time to Connect.
	StartConnectLogin(Context, EOS_EExternalCredentialType::EOS_ECT_STEAM_SESSION_TICKET, Context->Token.Token, CompleteCaller(Context));
}

void UTandemoraBackend_EOS::OnSteamTicketAuthComplete(const TSharedRef<FEOSLoginContext>& Context, const EOS_Auth_LoginCallbackInfo& Info)
{
	if (Info.ResultCode == EOS_EResult::EOS_Success)
	{
		UE_LOG(LogTandemora, Log, TEXT("Logged in to the Epic account linked to the Steam account"));
		Context->State->LocalEpicAccountId = Info.LocalUserId;
		Context->State->bEpicLoginOwned = true;
		OnAuthLoginComplete(Context, Info.LocalUserId);
		return;
	}
	// This result together with a continuance token means that the Steam ticket was accepted but
	// no Epic account is linked to it. The token stands for that Steam account in the link call.
	if (Info.ResultCode == EOS_EResult::EOS_InvalidUser && Info.ContinuanceToken)
	{
		if (Context->bAskToLink)
		{
			if (CutOffByTeardown(Context))
			{
				return;
			}
			UE_LOG(LogTandemora, Log, TEXT("The Steam account is not linked to an Epic account, opening the Epic account portal to link it"));
			EOS_Auth_LinkAccountOptions Options = {};
			Options.ApiVersion = 1;
			Options.LinkAccountFlags = EOS_LA_NoFlags;
			Options.ContinuanceToken = Info.ContinuanceToken;
			// No Epic account is logged in yet, so none can be named. The player picks it in the
			// portal, and the link callback reports which one it was.
			Options.LocalUserId = nullptr;
			CallEOS(EOS_Auth_LinkAccount, AuthOf(*Context->State), Options, [Context](const EOS_Auth_LinkAccountCallbackInfo& LinkInfo) { OnEpicSteamLinkComplete(Context, LinkInfo); });
			return;
		}
		UE_LOG(LogTandemora, Log, TEXT("The Steam account is not linked to an Epic account, logging in with the Steam account only"));
		ConnectWithSteamOnly(Context);
		return;
	}
	// A failure on the Epic side does not stop a Steam player from playing: it is logged and the
	// login goes on without an Epic account.
	UE_LOG(LogTandemora, Warning, TEXT("EOS Auth login with the Steam ticket failed (%s), logging in with the Steam account only"), *ResultText(Info.ResultCode));
	ConnectWithSteamOnly(Context);
}

void UTandemoraBackend_EOS::OnEpicSteamLinkComplete(const TSharedRef<FEOSLoginContext>& Context, const EOS_Auth_LinkAccountCallbackInfo& Info)
{
	// The id is checked as well as the result, because every following step uses it as the
	// player's Epic account.
	if (Info.ResultCode == EOS_EResult::EOS_Success && IsValidId(Info.LocalUserId))
	{
		UE_LOG(LogTandemora, Log, TEXT("Linked the Steam account to the Epic account"));
		Context->State->LocalEpicAccountId = Info.LocalUserId;
		Context->State->bEpicLoginOwned = true;
		OnAuthLoginComplete(Context, Info.LocalUserId);
		return;
	}
	UE_LOG(LogTandemora, Warning, TEXT("Linking the Steam account to an Epic account did not finish (%s), logging in with the Steam account only"), *ResultText(Info.ResultCode));
	ConnectWithSteamOnly(Context);
}

void UTandemoraBackend_EOS::OnAuthLoginComplete(const TSharedRef<FEOSLoginContext>& Context, EOS_EpicAccountId AccountId)
{
	Context->State->LocalEpicAccountId = AccountId;
	// The chain gets its own handler instead of CompleteCaller, so a failed Connect login can
	// still fall back to Steam before the caller hears anything.
	ContinueWithEpicAccount(Context, AccountId, [Context](const FTandemoraError& Error, const FTandemoraUserId& UserId) { OnLinkedEpicConnectComplete(Context, Error, UserId); });
}

void UTandemoraBackend_EOS::OnLinkedEpicConnectComplete(const TSharedRef<FEOSLoginContext>& Context, const FTandemoraError& Error, const FTandemoraUserId& UserId)
{
	if (!Error.IsSuccess())
	{
		UE_LOG(LogTandemora, Warning, TEXT("EOS Connect login with the Epic account linked to Steam failed (%s), logging in with the Steam account only"), *EscapeForLog(Error.Message));
		// Our own Auth login of that account ends here, so no later Logout leaves it behind.
		ConnectWithSteamOnly(Context);
		return;
	}
	// The caller is completed first, because linking Steam to the player is an extra whose outcome
	// is only logged. The completion may itself log out; QuerySteamAccountMapping checks for that.
	Complete(Context, Error, UserId);
	QuerySteamAccountMapping(Context, Context->Token.PlatformUserId, Context->Token.Token);
}

void UTandemoraBackend_EOS::QuerySteamAccountMapping(const TSharedRef<FEOSLoginContext>& Context, const FString& SteamId, const FString& Ticket)
{
	FTandemoraEOSStateRef InState = Context->State;
	if (!InState->IsLoggedIn() || SteamId.IsEmpty() || Ticket.IsEmpty())
	{
		return;
	}
	// The player is remembered as text. Each later step of the linking compares it with the
	// current player, so an answer that arrives late cannot act on someone else.
	const FString PlayerId = ProductUserIdToString(InState->LocalProductUserId);
	const std::string SteamIdUtf8 = TCHAR_TO_UTF8(*SteamId);
	const char* Ids[] = { SteamIdUtf8.c_str() };
	EOS_Connect_QueryExternalAccountMappingsOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = InState->LocalProductUserId;
	Options.AccountIdType = EOS_EExternalAccountType::EOS_EAT_STEAM;
	Options.ExternalAccountIds = Ids;
	Options.ExternalAccountIdCount = 1;
	// The callbacks from here on hold the state and not the context, because the login itself is
	// already complete.
	CallEOS(EOS_Connect_QueryExternalAccountMappings, ConnectOf(*InState), Options,
		[InState, PlayerId, SteamId, Ticket](const EOS_Connect_QueryExternalAccountMappingsCallbackInfo& Info)
	{
		OnSteamMappingQueried(InState, PlayerId, SteamId, Ticket, Info.ResultCode);
	});
}

void UTandemoraBackend_EOS::OnSteamMappingQueried(const FTandemoraEOSStateRef& InState, const FString& PlayerId, const FString& SteamId, const FString& Ticket, EOS_EResult Result)
{
	// If player A logs out and player B logs in while the query runs, the text differs and the
	// chain stops. Without this check A's Steam account could be linked to B.
	if (!InState->IsLoggedIn() || !SameText(ProductUserIdToString(InState->LocalProductUserId), PlayerId))
	{
		return;
	}
	if (Result != EOS_EResult::EOS_Success)
	{
		UE_LOG(LogTandemora, Warning, TEXT("Looking up the tandemora player of the Steam account failed: %s"), *ResultText(Result));
		return;
	}
	const std::string SteamIdUtf8 = TCHAR_TO_UTF8(*SteamId);
	EOS_Connect_GetExternalAccountMappingsOptions MappingOptions = {};
	MappingOptions.ApiVersion = 1;
	MappingOptions.LocalUserId = InState->LocalProductUserId;
	MappingOptions.AccountIdType = EOS_EExternalAccountType::EOS_EAT_STEAM;
	MappingOptions.TargetExternalUserId = SteamIdUtf8.c_str();
	EOS_ProductUserId Mapped = EOS_Connect_GetExternalAccountMapping(ConnectOf(*InState), &MappingOptions);
	// A mapping ends the chain in both cases. If it leads to this player there is nothing to do;
	// if it leads to another one, only a warning is logged and neither player is changed.
	if (IsValidId(Mapped))
	{
		const FString MappedId = ProductUserIdToString(Mapped);
		if (!SameText(MappedId, PlayerId))
		{
			UE_LOG(LogTandemora, Warning, TEXT("The Steam account already has its own tandemora player %s, so Steam friends who look it up find that player instead of the Epic account's %s"), *EscapeForLog(MappedId), *EscapeForLog(PlayerId));
		}
		return;
	}
	// No player is mapped, so a Connect login with the Steam ticket is tried. Its purpose is the
	// continuance token that comes back when the Steam account has no player yet.
	const std::string TicketUtf8 = TCHAR_TO_UTF8(*Ticket);
	EOS_Connect_Credentials Credentials = {};
	Credentials.ApiVersion = 1;
	Credentials.Token = TicketUtf8.c_str();
	Credentials.Type = EOS_EExternalCredentialType::EOS_ECT_STEAM_SESSION_TICKET;
	EOS_Connect_LoginOptions LoginOptions = {};
	LoginOptions.ApiVersion = 2;
	LoginOptions.Credentials = &Credentials;
	LoginOptions.UserLoginInfo = nullptr;
	CallEOS(EOS_Connect_Login, ConnectOf(*InState), LoginOptions, [InState, PlayerId](const EOS_Connect_LoginCallbackInfo& Info) { OnSteamConnectForLink(InState, PlayerId, Info); });
}

void UTandemoraBackend_EOS::OnSteamConnectForLink(const FTandemoraEOSStateRef& InState, const FString& PlayerId, const EOS_Connect_LoginCallbackInfo& Info)
{
	if (!InState->IsLoggedIn() || !SameText(ProductUserIdToString(InState->LocalProductUserId), PlayerId))
	{
		return;
	}
	// This is the hoped-for answer: the Steam account has no player. Its continuance token goes to
	// EOS_Connect_LinkAccount with the current player, whereas OnConnectLoginComplete would create
	// a new player from such a token.
	if (Info.ResultCode == EOS_EResult::EOS_InvalidUser && Info.ContinuanceToken)
	{
		EOS_Connect_LinkAccountOptions Options = {};
		Options.ApiVersion = 1;
		Options.LocalUserId = InState->LocalProductUserId;
		Options.ContinuanceToken = Info.ContinuanceToken;
		CallEOS(EOS_Connect_LinkAccount, ConnectOf(*InState), Options, [InState, PlayerId](const EOS_Connect_LinkAccountCallbackInfo& LinkInfo)
		{
			OnSteamLinkedToPlayer(InState, PlayerId, LinkInfo.ResultCode);
		});
		return;
	}
	if (Info.ResultCode != EOS_EResult::EOS_Success)
	{
		UE_LOG(LogTandemora, Warning, TEXT("Linking the Steam account to the tandemora player failed: %s"), *ResultText(Info.ResultCode));
		return;
	}
	const FString OtherId = ProductUserIdToString(Info.LocalUserId);
	// The probe login succeeded, so the Steam account does have a player. If it is the current
	// one, the probe must not be logged out, because that would end the player's own session.
	if (SameText(OtherId, PlayerId))
	{
		UE_LOG(LogTandemora, Log, TEXT("The Steam account already belongs to the tandemora player"));
		return;
	}
	UE_LOG(LogTandemora, Warning, TEXT("The Steam account already has its own tandemora player %s, so Steam friends who look it up find that player instead of the Epic account's %s"), *EscapeForLog(OtherId), *EscapeForLog(PlayerId));
	// That Connect login was only a probe: the other player must not stay logged in on our platform.
	EOS_Connect_LogoutOptions Logout = {};
	Logout.ApiVersion = 1;
	Logout.LocalUserId = Info.LocalUserId;
	CallEOS(EOS_Connect_Logout, ConnectOf(*InState), Logout, [](const EOS_Connect_LogoutCallbackInfo&) {});
}

void UTandemoraBackend_EOS::OnSteamLinkedToPlayer(const FTandemoraEOSStateRef& InState, const FString& PlayerId, EOS_EResult Result)
{
	// The link can finish after a logout or a change of player, and its outcome then no longer
	// concerns the current player, so nothing is logged.
	if (!InState->IsLoggedIn() || !SameText(ProductUserIdToString(InState->LocalProductUserId), PlayerId))
	{
		return;
	}
	if (Result == EOS_EResult::EOS_Success)
	{
		UE_LOG(LogTandemora, Log, TEXT("Linked the Steam account to the tandemora player, so Steam friends find it"));
		return;
	}
	UE_LOG(LogTandemora, Warning, TEXT("Linking the Steam account to the tandemora player failed: %s"), *ResultText(Result));
}

// ---------------------------------------------------------------------------------------------
// Device id and Connect login
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::StartDeviceIdLogin(const TSharedRef<FEOSLoginContext>& Context)
{
	// A device-id player holds no Epic account, not even one of an earlier login.
	ReleaseEpicAccount(*Context->State);
	EOS_Connect_CreateDeviceIdOptions Options = {};
	Options.ApiVersion = 1;
	Options.DeviceModel = "PC";
	CallEOS(EOS_Connect_CreateDeviceId, ConnectOf(*Context->State), Options, [Context](const EOS_Connect_CreateDeviceIdCallbackInfo& Info)
	{
		OnCreateDeviceIdComplete(Context, Info.ResultCode);
	});
}

void UTandemoraBackend_EOS::OnCreateDeviceIdComplete(const TSharedRef<FEOSLoginContext>& Context, EOS_EResult Result)
{
	// DuplicateNotAllowed means that this device already has an id from an earlier login. That one
	// is used, so a returning player goes on just like a new one.
	if (Result != EOS_EResult::EOS_Success && Result != EOS_EResult::EOS_DuplicateNotAllowed)
	{
		Complete(Context, EOSResultError(Result, TEXT("CreateDeviceId")));
		return;
	}
	// The empty token is only a filler: for this type StartConnectLogin sends null, and the SDK
	// uses the id stored on the device.
	StartConnectLogin(Context, EOS_EExternalCredentialType::EOS_ECT_DEVICEID_ACCESS_TOKEN, FString(), CompleteCaller(Context));
}

void UTandemoraBackend_EOS::StartConnectLogin(const TSharedRef<FEOSLoginContext>& Context, EOS_EExternalCredentialType Type, const FString& Token, FTandemoraLoginCallback Next)
{
	if (CutOffByTeardown(Context))
	{
		return;
	}
	const bool bDeviceId = Type == EOS_EExternalCredentialType::EOS_ECT_DEVICEID_ACCESS_TOKEN;
	const std::string TokenUtf8 = TCHAR_TO_UTF8(*Token);
	// As with the token, the converted name is kept in a local string because the login info below
	// only points to it.
	const std::string NameUtf8 = TCHAR_TO_UTF8(*FStringConv::TruncateUtf16(Context->Token.DisplayName, MaxConnectDisplayName));
	EOS_Connect_Credentials Credentials = {};
	Credentials.ApiVersion = 1;
	// The device id type and the others are opposites: it sends no token but needs the login info
	// with a display name, while the others send a token and no login info.
	Credentials.Token = bDeviceId ? nullptr : TokenUtf8.c_str();
	Credentials.Type = Type;
	EOS_Connect_UserLoginInfo UserLoginInfo = {};
	UserLoginInfo.ApiVersion = 2;
	UserLoginInfo.DisplayName = NameUtf8.c_str();
	EOS_Connect_LoginOptions Options = {};
	Options.ApiVersion = 2;
	Options.Credentials = &Credentials;
	Options.UserLoginInfo = bDeviceId ? &UserLoginInfo : nullptr;
	CallEOS(EOS_Connect_Login, ConnectOf(*Context->State), Options, [Context, Next = MoveTemp(Next)](const EOS_Connect_LoginCallbackInfo& Info) mutable
	{
		OnConnectLoginComplete(Context, Info, MoveTemp(Next));
	});
}

void UTandemoraBackend_EOS::OnConnectLoginComplete(const TSharedRef<FEOSLoginContext>& Context, const EOS_Connect_LoginCallbackInfo& Info, FTandemoraLoginCallback Next)
{
	// The credential is valid but has no player in this game yet, as on a first login. The
	// continuance token creates one, and the result goes through the same finish as an ordinary
	// login.
	if (Info.ResultCode == EOS_EResult::EOS_InvalidUser && Info.ContinuanceToken)
	{
		if (CutOffByTeardown(Context))
		{
			return;
		}
		EOS_Connect_CreateUserOptions Options = {};
		Options.ApiVersion = 1;
		Options.ContinuanceToken = Info.ContinuanceToken;
		CallEOS(EOS_Connect_CreateUser, ConnectOf(*Context->State), Options, [Context, Next = MoveTemp(Next)](const EOS_Connect_CreateUserCallbackInfo& CreateInfo) mutable
		{
			FinishConnectLogin(Context, CreateInfo.ResultCode, CreateInfo.LocalUserId, MoveTemp(Next));
		});
		return;
	}
	FinishConnectLogin(Context, Info.ResultCode, Info.LocalUserId, MoveTemp(Next));
}

void UTandemoraBackend_EOS::FinishConnectLogin(const TSharedRef<FEOSLoginContext>& Context, EOS_EResult Result, EOS_ProductUserId UserId, FTandemoraLoginCallback Next)
{
	// The backend goes only at shut-down: then nothing is stored and nobody is completed.
	UTandemoraBackend_EOS* Backend = Context->Backend.Get();
	// The order of the two tests matters: with no backend the first one decides, and
	// CutOffByTeardown, which could complete the caller, is not run.
	if (!Backend || CutOffByTeardown(Context))
	{
		return;
	}
	if (Result != EOS_EResult::EOS_Success || !IsValidId(UserId))
	{
		// A success with an invalid id is reported as EOS_InvalidUser, so Next does not receive an
		// error built from a success code.
		Next(EOSResultError(Result != EOS_EResult::EOS_Success ? Result : EOS_EResult::EOS_InvalidUser, ConnectLabel), FTandemoraUserId());
		return;
	}
	FTandemoraEOSState& InState = *Context->State;
	// The player is stored before notifications and P2P start, and all three come before Next, so
	// the caller can use the connection from inside its callback.
	InState.SetLocalProductUserId(UserId);
	InState.RegisterEOSNotifications(Backend);
	InState.StartEOSP2P(Backend->GetP2PInstanceName());
	FTandemoraUserId LocalUser;
	LocalUser.ProductUserId = ProductUserIdToString(UserId);
	Next(FTandemoraError(), LocalUser);
	// Next runs the caller's code, which may have torn the backend's state down or replaced it.
	// Pending invites are queried only if the backend still holds the state this login finished
	// on.
	if (Backend->State == Context->State)
	{
		Backend->QueryPendingInvites();
	}
}

FString UTandemoraBackend_EOS::GetP2PInstanceName() const
{
	UTandemoraSubsystem* Subsystem = GetOwner();
	UGameInstance* GameInstance = Subsystem ? Subsystem->GetGameInstance() : nullptr;
	const FWorldContext* WorldContext = GameInstance ? GameInstance->GetWorldContext() : nullptr;
	// Several play-in-editor instances can run in one process, and the context handle tells them
	// apart. Outside the editor's play mode, or when a link in the chain above is null, the name
	// is empty.
	return WorldContext && WorldContext->WorldType == EWorldType::PIE ? WorldContext->ContextHandle.ToString() : FString();
}

// ---------------------------------------------------------------------------------------------
// Logout, display name and the Connect notifications
// ---------------------------------------------------------------------------------------------

void FTandemoraEOSState::SetLocalProductUserId(EOS_ProductUserId UserId)
{
	LocalProductUserId = UserId;
	// On the first login the socket utilities may not exist yet, because P2P starts after the id
	// is stored. Once they exist they follow every change, including the null set at logout.
	if (P2PSocketUtils)
	{
		P2PSocketUtils->SetLocalUserId(UserId);
	}
}

void UTandemoraBackend_EOS::Logout()
{
	if (!State || !State->IsLoggedIn())
	{
		return;
	}
	// Notifications go first, so our own logout is not reported back through
	// OnConnectLoginStatusChanged as a lost login.
	State->UnregisterEOSNotifications();
	EOS_Connect_LogoutOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalProductUserId;
	CallEOS(EOS_Connect_Logout, ConnectOf(*State), Options, [](const EOS_Connect_LogoutCallbackInfo& Info)
	{
		if (Info.ResultCode != EOS_EResult::EOS_Success)
		{
			UE_LOG(LogTandemora, Warning, TEXT("EOS Connect logout: %s"), *ResultText(Info.ResultCode));
		}
	});
	State->PendingMemberJoins.Empty();
	// This comes after the logout call, which still needed the id. The player is gone locally at
	// once, whatever the SDK answers later.
	State->SetLocalProductUserId(nullptr);
	if (!State->LocalEpicAccountId)
	{
		return;
	}
	if (!State->bEpicLoginOwned)
	{
		UE_LOG(LogTandemora, Log, TEXT("Leaving the Epic account logged in, it was logged in by another plugin on the same EOS platform"));
	}
	// Called for an account that is not ours too: it then skips the SDK logout but still forgets
	// the account and its name.
	ReleaseEpicAccount(*State);
}

FString UTandemoraBackend_EOS::GetLocalDisplayName() const
{
	// The name comes from the Epic user information read during login. A Steam-only or device-id
	// player therefore gets an empty string, since both paths release the Epic account first.
	return State ? State->CachedDisplayName : FString();
}

void UTandemoraBackend_EOS::OnConnectAuthExpiration(const FString& LocalUserId)
{
	// Other players can be logged in on the same platform for a moment, such as the one from the
	// Steam link probe. Only the current player's expiry asks for a new login.
	if (!State || !State->LocalProductUserId || !SameText(LocalUserId, ProductUserIdToString(State->LocalProductUserId)))
	{
		return;
	}
	if (UTandemoraSubsystem* Subsystem = GetOwner())
	{
		// The player id stays set while the subsystem refreshes the login, so an expiring token
		// does not count as a logout here.
		Subsystem->RefreshServiceLogin();
	}
}

void UTandemoraBackend_EOS::OnConnectLoginStatusChanged(const FString& LocalUserId, bool bLoggedIn)
{
	// Only a change to logged out for the current player matters. The logout of a probed Steam
	// player carries a different id and is ignored.
	if (bLoggedIn || !State || !State->LocalProductUserId || !SameText(LocalUserId, ProductUserIdToString(State->LocalProductUserId)))
	{
		return;
	}
	// Cleared before the subsystem is told, so whatever it does in response already finds no local
	// player.
	State->SetLocalProductUserId(nullptr);
	if (UTandemoraSubsystem* Subsystem = GetOwner())
	{
		Subsystem->HandleLoginLost(TEXT("EOS Connect logged out"));
	}
}

// ---------------------------------------------------------------------------------------------
// User information for the friends code
// ---------------------------------------------------------------------------------------------

FString UTandemoraBackend_EOS::CopyUserDisplayName(const FTandemoraEOSState& InState, EOS_EpicAccountId AccountId)
{
	if (!InState.PlatformHandle)
	{
		return FString();
	}
	// This reads the SDK's cached user information and starts no query. The target's information
	// must have been queried earlier by the held Epic account; otherwise the copy fails and the
	// name stays empty.
	EOS_UserInfo_CopyUserInfoOptions Options = {};
	Options.ApiVersion = 3;
	Options.LocalUserId = InState.LocalEpicAccountId;
	Options.TargetUserId = AccountId;
	EOS_UserInfo* UserInfo = nullptr;
	FString Name;
	if (EOS_UserInfo_CopyUserInfo(EOS_Platform_GetUserInfoInterface(InState.PlatformHandle), &Options, &UserInfo) == EOS_EResult::EOS_Success && UserInfo)
	{
		// The name is copied before the release below, because its text belongs to the SDK's
		// object.
		Name = FromUtf8(UserInfo->DisplayName);
	}
	if (UserInfo)
	{
		EOS_UserInfo_Release(UserInfo);
	}
	return Name;
}
