// Login, logout, the service login's refresh and its loss.
#include "TandemoraSubsystem.h"

#include "Engine/GameInstance.h"
#include "Engine/WorldContext.h"
#include "HAL/PlatformProcess.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "TandemoraCommandLine.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystemPrivate.h"

using namespace Tandemora;

namespace
{
	// ExchangeCode may be empty: Login passes an empty one when the setting is Always and the
	// launcher gave no code, and RefreshServiceLogin does so each time.
	FTandemoraExternalToken MakeEpicToken(const FString& ExchangeCode)
	{
		FTandemoraExternalToken Token;
		Token.Platform = ETandemoraPlatform::Epic;
		Token.Token = ExchangeCode;
		return Token;
	}
}

// PIEInstance stays INDEX_NONE when the outer object is no game instance or has no world context;
// the lookup still runs then, with the command line and the settings.
bool UTandemoraSubsystem::GetDevAuthToken(FTandemoraExternalToken& OutToken) const
{
	int32 PIEInstance = INDEX_NONE;
	if (const UGameInstance* GameInstance = Cast<UGameInstance>(GetOuter()))
	{
		if (const FWorldContext* Context = GameInstance->GetWorldContext())
		{
			PIEInstance = Context->PIEInstance;
		}
	}
	return FTandemoraCommandLine::GetDevAuthToken(FCommandLine::Get(), *GetTandemoraSettings(), PIEInstance, OutToken);
}

// The first name that is not empty wins: the player's current display name, then the one in the
// settings, then the computer's name. With no name known, an empty setting and a machine called
// DESK-7, the player is shown as DESK-7.
FTandemoraExternalToken UTandemoraSubsystem::MakeDeviceIdToken() const
{
	FTandemoraExternalToken Token;
	Token.Platform = ETandemoraPlatform::DeviceId;
	if (!LocalDisplayName.IsEmpty())
	{
		Token.DisplayName = LocalDisplayName;
	}
	else if (!GetTandemoraSettings()->DeviceIdDisplayName.IsEmpty())
	{
		Token.DisplayName = GetTandemoraSettings()->DeviceIdDisplayName;
	}
	else
	{
		Token.DisplayName = FPlatformProcess::ComputerName();
	}
	return Token;
}

// Picks one way to log in and leaves the answer to FinishLogin, or to AbandonLateLogin after
// shutdown. The order is: a dev token named on the command line, an Epic login, the platform's
// token, a dev token found otherwise, a Device Id, the platform alone, and last an error. A player
// already logged in is answered at once, without a new attempt.
void UTandemoraSubsystem::Login(FTandemoraLoginCallback Completion)
{
	if (LoginStatus == ETandemoraLoginStatus::LoggedIn)
	{
		Completion(FTandemoraError(), LocalUser);
		return;
	}
	// Queued before the status check, so that a caller arriving during an attempt shares its
	// answer instead of starting a second one.
	QueuedLoginCompletions.Add(std::move(Completion));
	if (LoginStatus == ETandemoraLoginStatus::LoggingIn)
	{
		return;
	}
	// Must come before any backend is asked: one that answers inside the call would otherwise have
	// its final status overwritten with LoggingIn.
	SetLoginStatus(ETandemoraLoginStatus::LoggingIn);

	const UTandemoraSettings* Settings = GetTandemoraSettings();
	const TCHAR* CommandLine = FCommandLine::Get();
	const bool P = IsBackendAvailable(m_PlatformBackend);
	const bool S = IsBackendAvailable(m_ServiceBackend);
	FTandemoraExternalToken DevAuthToken;
	const bool D = S && GetDevAuthToken(DevAuthToken);
	FString Unused;
	// Narrower than D: the token was named on the command line itself. That puts it ahead of the
	// platform login, while a token found elsewhere is used only when the platform is unavailable
	// and no Epic login was chosen.
	const bool Dcl = D && FParse::Value(CommandLine ? CommandLine : TEXT(""), TEXT("TandemoraDevAuth="), Unused);
	// The exchange code is read (and used up) before a path is chosen.
	FString ExchangeCode;
	// The conditions before the read matter: with no service, or the setting at Never, the code is
	// not read and so not used up.
	const bool X = S && Settings->EpicAccountLogin != ETandemoraEpicLogin::Never
		&& FTandemoraCommandLine::ReadLauncherExchangeCode(CommandLine, bExchangeCodeUsed, ExchangeCode);
	const bool A = S && Settings->EpicAccountLogin == ETandemoraEpicLogin::Always;

	if (P)
	{
		// Set before the service answers, because the platform-only path below hands this same
		// user to FinishLogin.
		LocalUser = m_PlatformBackend->GetLocalUser();
		LocalDisplayName = m_PlatformBackend->GetLocalDisplayName();
	}

	if (Dcl)
	{
		LocalDisplayName = DevAuthToken.Token;
		LoginWithToken(DevAuthToken, false);
	}
	else if (X || (A && !P && !D))
	{
		// The platform's name was stored just above. Emptying it lets the answer in LoginWithToken
		// fill in the service's own name, which it does only for an empty one.
		LocalDisplayName.Empty();
		// Reached with an empty code when the setting is Always, none was read, and there is
		// neither a platform nor a dev token. With Always and an available platform but no code,
		// the platform branch runs instead.
		LoginWithToken(MakeEpicToken(ExchangeCode), false);
	}
	else if (S && P)
	{
		TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
		m_PlatformBackend->RequestExternalToken([WeakThis](const FTandemoraError& Error, const FTandemoraExternalToken& Token)
		{
			UTandemoraSubsystem* This = WeakThis.Get();
			if (!This)
			{
				return;
			}
			if (This->bShutDown)
			{
				// Only the platform has answered so far, so there is no service login to undo.
				This->AbandonLateLogin(nullptr);
			}
			else if (Error.IsSuccess())
			{
				// Passing true grants one more try with a Device Id if the service refuses this
				// token.
				This->LoginWithToken(Token, true);
			}
			else if (GetTandemoraSettings()->bAllowDeviceIdLogin)
			{
				UE_LOG(LogTandemora, Warning, TEXT("No platform login token (%s), logging in with a Device Id"), *EscapeForLog(Error.Message));
				This->LoginWithToken(This->MakeDeviceIdToken(), false);
			}
			else
			{
				This->FinishLogin(Error, FTandemoraUserId());
			}
		});
	}
	else if (D)
	{
		LocalDisplayName = DevAuthToken.Token;
		LoginWithToken(DevAuthToken, false);
	}
	else if (S && Settings->bAllowDeviceIdLogin)
	{
		const FTandemoraExternalToken Token = MakeDeviceIdToken();
		// Kept because RefreshServiceLogin sends LocalDisplayName with its next Device Id login,
		// so the name stays the same.
		LocalDisplayName = Token.DisplayName;
		LoginWithToken(Token, false);
	}
	else if (P)
	{
		UE_LOG(LogTandemora, Log, TEXT("No tandemora service available, logged in to the platform only"));
		FinishLogin(FTandemoraError(), LocalUser);
	}
	else
	{
		FinishLogin(FTandemoraError(ETandemoraResult::NotSupported, TEXT("Neither the platform nor the tandemora service is available")), FTandemoraUserId());
	}
}

// Logs in to the service and turns its answer into the end of the attempt. The service is checked
// again here because the platform's token may arrive long after Login looked for it.
void UTandemoraSubsystem::LoginWithToken(const FTandemoraExternalToken& Token, bool bAllowDeviceIdFallback)
{
	if (!m_ServiceBackend)
	{
		FinishLogin(FTandemoraError(ETandemoraResult::NotSupported, TEXT("Neither the platform nor the tandemora service is available")), FTandemoraUserId());
		return;
	}
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	TWeakObjectPtr<UTandemoraBackend> WeakService(m_ServiceBackend);
	// The token is captured by value: the reference points at a local of the caller, which may be
	// gone when the answer comes.
	m_ServiceBackend->Login(Token, [WeakThis, WeakService, Token, bAllowDeviceIdFallback](const FTandemoraError& Error, const FTandemoraUserId& UserId)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		UTandemoraBackend* Service = WeakService.Get();
		if (!This || This->bShutDown)
		{
			// Nobody is left to hold the login: the service must not hold it either.
			if (This)
			{
				// The service is handed over only after a success; a refused login leaves nothing
				// to log out.
				This->AbandonLateLogin(Error.IsSuccess() ? Service : nullptr);
			}
			else if (Error.IsSuccess() && Service)
			{
				Service->Logout();
			}
			return;
		}
		if (!Error.IsSuccess() && bAllowDeviceIdFallback && GetTandemoraSettings()->bAllowDeviceIdLogin)
		{
			UE_LOG(LogTandemora, Warning, TEXT("The tandemora service rejected the platform login (%s), logging in with a Device Id"), *EscapeForLog(Error.Message));
			// The second attempt passes false, so a refused Device Id ends in FinishLogin instead
			// of looping.
			This->LoginWithToken(This->MakeDeviceIdToken(), false);
			return;
		}
		FTandemoraUserId Id = UserId;
		// The platform comes from the token that was used, since RefreshServiceLogin chooses its
		// path by it. After a fallback this is DeviceId, not the platform whose token was refused.
		Id.Platform = Token.Platform;
		if (!Token.PlatformUserId.IsEmpty())
		{
			Id.PlatformUserId = Token.PlatformUserId;
		}
		if (This->LocalDisplayName.IsEmpty() && This->m_ServiceBackend)
		{
			This->LocalDisplayName = This->m_ServiceBackend->GetLocalDisplayName();
		}
		This->FinishLogin(Error, Id);
	});
}

// Ends an attempt whose answer came after shutdown. LoggedInService is null unless the service
// accepted the login. The waiting callers are still answered, with Canceled.
void UTandemoraSubsystem::AbandonLateLogin(UTandemoraBackend* LoggedInService)
{
	UE_LOG(LogTandemora, Log, TEXT("A login was answered after the game instance shut down, staying logged out"));
	if (LoggedInService)
	{
		LoggedInService->Logout();
	}
	bLogoutRequestedDuringLogin = false;
	LocalUser = FTandemoraUserId();
	SetLoginStatus(ETandemoraLoginStatus::LoggedOut);
	// Moved out before the calls, so a callback that queues another login cannot change the array
	// being walked.
	TArray<FTandemoraLoginCallback> Waiting = MoveTemp(QueuedLoginCompletions);
	QueuedLoginCompletions.Reset();
	for (FTandemoraLoginCallback& Waiter : Waiting)
	{
		Waiter(FTandemoraError(ETandemoraResult::Canceled, GameInstanceGoneMessage), FTandemoraUserId());
	}
}

// Ends an attempt in a fixed order: a logout asked for meanwhile, the user and status, the waiting
// callers, then a join request held back until login. A requested logout overrides even a
// successful answer.
void UTandemoraSubsystem::FinishLogin(const FTandemoraError& Error, const FTandemoraUserId& UserId)
{
	if (bLogoutRequestedDuringLogin)
	{
		// Cleared before listeners and callers run, otherwise a login they start would be
		// cancelled by the old request.
		bLogoutRequestedDuringLogin = false;
		UE_LOG(LogTandemora, Log, TEXT("Logout was called during the login, staying logged out"));
		if (Error.IsSuccess() && m_ServiceBackend)
		{
			m_ServiceBackend->Logout();
		}
		LocalUser = FTandemoraUserId();
		SetLoginStatus(ETandemoraLoginStatus::LoggedOut);
		TArray<FTandemoraLoginCallback> Waiting = MoveTemp(QueuedLoginCompletions);
		QueuedLoginCompletions.Reset();
		for (FTandemoraLoginCallback& Waiter : Waiting)
		{
			Waiter(FTandemoraError(ETandemoraResult::Canceled, TEXT("Logout was called during the login")), FTandemoraUserId());
		}
		return;
	}

	if (!Error.IsSuccess())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Login failed: %s"), *EscapeForLog(Error.Message));
		// A failed service login still leaves the player known to the platform, although the
		// status becomes LoggedOut. The user is set first because SetLoginStatus broadcasts it.
		LocalUser = IsBackendAvailable(m_PlatformBackend) ? m_PlatformBackend->GetLocalUser() : FTandemoraUserId();
		SetLoginStatus(ETandemoraLoginStatus::LoggedOut);
	}
	else
	{
		LocalUser = UserId;
		UE_LOG(LogTandemora, Log, TEXT("Logged in as %s"), *EscapeForLog(LocalUser.ToString()));
		SetLoginStatus(ETandemoraLoginStatus::LoggedIn);
		RereadPlatformLobby();
		// The status is tested again because a listener to the change above may already have
		// logged out.
		if (LoginStatus == ETandemoraLoginStatus::LoggedIn && !LocalUser.ProductUserId.IsEmpty() && GetTandemoraSettings()->bQuerySanctionsOnLogin)
		{
			// The answer is only logged; the login neither waits for it nor fails because of it.
			QuerySanctions(LocalUser, [](const FTandemoraError& SanctionsError, const TArray<FTandemoraSanction>& Sanctions)
			{
				if (!SanctionsError.IsSuccess())
				{
					UE_LOG(LogTandemora, Verbose, TEXT("Could not read the player's sanctions: %s"), *EscapeForLog(SanctionsError.Message));
				}
				for (const FTandemoraSanction& Sanction : Sanctions)
				{
					const FString Until = Sanction.bPermanent ? FString(TEXT("permanent")) : FormatSanctionTime(Sanction.TimeExpires);
					UE_LOG(LogTandemora, Log, TEXT("The player has the sanction %s (%s)"), *EscapeForLog(Sanction.Action), *EscapeForLog(Until));
				}
			});
		}
	}

	// A completion that starts a new login queues into the fresh array.
	TArray<FTandemoraLoginCallback> Waiting = MoveTemp(QueuedLoginCompletions);
	QueuedLoginCompletions.Reset();
	// A copy, so that a callback that logs out and resets LocalUser does not change what the later
	// ones receive.
	const FTandemoraUserId User = LocalUser;
	for (FTandemoraLoginCallback& Waiter : Waiting)
	{
		Waiter(Error, User);
	}

	// Also reached after a failed login; IsReadyForJoinRequest decides whether the held request
	// can go ahead.
	if (!PendingJoinLobbyId.IsEmpty() && IsReadyForJoinRequest(bPendingJoinIsTandemora))
	{
		// The request is taken out of the members before the broadcast, so a listener may store a
		// new one without it being mixed up with this one.
		const FString LobbyId = MoveTemp(PendingJoinLobbyId);
		PendingJoinLobbyId.Empty();
		const bool bTandemoraLobby = bPendingJoinIsTandemora;
		OnJoinRequested.Broadcast(LobbyId, bTandemoraLobby);
		if (GetTandemoraSettings()->bAutoAcceptJoinRequests)
		{
			AcceptJoinRequest(LobbyId, bTandemoraLobby);
		}
	}
}

// Broadcasts real changes only. LocalUser must already hold its new value, since listeners receive
// it along with the status.
void UTandemoraSubsystem::SetLoginStatus(ETandemoraLoginStatus Status)
{
	if (Status == LoginStatus)
	{
		return;
	}
	LoginStatus = Status;
	OnLoginStatusChanged.Broadcast(Status, LocalUser);
}

// During a login this only leaves a flag for FinishLogin, because the attempt cannot be recalled.
// Otherwise the player counts as logged out at once, while the service may follow later.
void UTandemoraSubsystem::Logout()
{
	if (LoginStatus == ETandemoraLoginStatus::LoggingIn)
	{
		bLogoutRequestedDuringLogin = true;
		return;
	}
	// Recorded before the status broadcast, while the flags still describe what was running when
	// the logout was called.
	bLogoutDuringLobbyOperation = bLobbyBusy;
	bLogoutDuringQuickMatch = bQuickMatchRunning;
	LocalUser = FTandemoraUserId();
	PendingInvites.Reset();
	LocalSanctions.Reset();
	SetLoginStatus(ETandemoraLoginStatus::LoggedOut);

	if (!IsInLobby())
	{
		if (m_ServiceBackend)
		{
			m_ServiceBackend->Logout();
		}
		return;
	}
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	// The service logout waits for the leave to be answered, so the leave runs while the login is
	// still held. Its error is ignored: a failed leave does not keep the service logged in.
	LeaveLobby([WeakThis](const FTandemoraError&)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		// A login started while the leave ran keeps its service login.
		if (This && This->m_ServiceBackend && This->LoginStatus == ETandemoraLoginStatus::LoggedOut)
		{
			This->m_ServiceBackend->Logout();
		}
	});
}

// Logs in to the service again with a token for the same platform as the current user. Status and
// LocalUser stay as they are, and a failure is only logged.
void UTandemoraSubsystem::RefreshServiceLogin()
{
	if (LoginStatus != ETandemoraLoginStatus::LoggedIn || LocalUser.ProductUserId.IsEmpty() || !m_ServiceBackend)
	{
		return;
	}

	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	TWeakObjectPtr<UTandemoraBackend> WeakService(m_ServiceBackend);
	// A refresh that completes after the player logged out would leave the service logged in
	// while the core reports LoggedOut: log the service out again then.
	auto OnRefreshed = [WeakThis, WeakService](const FTandemoraError& Error, const FTandemoraUserId&)
	{
		if (!Error.IsSuccess())
		{
			UE_LOG(LogTandemora, Warning, TEXT("Refreshing the tandemora login failed: %s"), *EscapeForLog(Error.Message));
			return;
		}
		UTandemoraSubsystem* This = WeakThis.Get();
		UTandemoraBackend* Service = WeakService.Get();
		if (This && Service && This->LoginStatus == ETandemoraLoginStatus::LoggedOut)
		{
			Service->Logout();
		}
	};

	ETandemoraPlatform Platform = LocalUser.Platform;
	if (Platform == ETandemoraPlatform::Epic)
	{
		m_ServiceBackend->Login(MakeEpicToken(FString()), OnRefreshed);
		return;
	}
	// Without a dev token this falls through to the platform check at the end, which acts only if
	// the platform backend reports the same platform.
	if (Platform == ETandemoraPlatform::DevAuth)
	{
		FTandemoraExternalToken Token;
		if (GetDevAuthToken(Token))
		{
			m_ServiceBackend->Login(Token, OnRefreshed);
			return;
		}
	}
	else if (Platform == ETandemoraPlatform::DeviceId)
	{
		FTandemoraExternalToken Token;
		Token.Platform = ETandemoraPlatform::DeviceId;
		Token.DisplayName = LocalDisplayName;
		m_ServiceBackend->Login(Token, OnRefreshed);
		return;
	}

	// The platforms must match, or the refresh would log in with an account from a different
	// platform than the current user's.
	if (IsBackendAvailable(m_PlatformBackend) && m_PlatformBackend->GetPlatform() == Platform)
	{
		m_PlatformBackend->RequestExternalToken([WeakThis, OnRefreshed](const FTandemoraError& Error, const FTandemoraExternalToken& Token)
		{
			UTandemoraSubsystem* This = WeakThis.Get();
			// Service and subsystem are checked again since the token arrives later. On an error
			// the refresh simply ends.
			if (!Error.IsSuccess() || !This || !This->m_ServiceBackend)
			{
				return;
			}
			This->m_ServiceBackend->Login(Token, OnRefreshed);
		});
	}
}

void UTandemoraSubsystem::HandleLoginLost(const FString& Reason)
{
	UE_LOG(LogTandemora, Warning, TEXT("Tandemora login lost: %s"), *EscapeForLog(Reason));
	if (LoginStatus == ETandemoraLoginStatus::LoggingIn)
	{
		// The core let the lost login go before this attempt began; the attempt under way goes on
		// and its answer alone ends it, so a second one never starts beside it.
		return;
	}
	// A service lobby goes with the login, and so does a create, join or quick match under way on
	// the service. A platform lobby is the platform's, whatever the player was logged in to the
	// service as: it stays, with the match it runs, and so does one being entered.
	if (IsInLobby() && CurrentLobby.bTandemora)
	{
		HandleLobbyLeft(CurrentLobby.LobbyId);
	}
	// The |= keeps a flag that is already set. An operation on the platform leaves it unchanged:
	// busy is true, on service is false, so the right side adds nothing.
	bLogoutDuringLobbyOperation |= bLobbyBusy && bLobbyOperationOnService;
	bLogoutDuringQuickMatch |= bQuickMatchRunning && bQuickMatchOnService;
	// As after a failed login, the player is the platform's user, as its platform lobby knows it.
	LocalUser = IsBackendAvailable(m_PlatformBackend) ? m_PlatformBackend->GetLocalUser() : FTandemoraUserId();
	PendingInvites.Reset();
	LocalSanctions.Reset();
	SetLoginStatus(ETandemoraLoginStatus::LoggedOut);
	RereadPlatformLobby();
}

void UTandemoraSubsystem::RereadPlatformLobby()
{
	// The platform lobby's records of the player carry the product user id of the login held now:
	// one made or lost since the lobby was read, and the player would not know itself as its owner.
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!IsInLobby() || CurrentLobby.bTandemora || !Backend)
	{
		return;
	}
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	const FString LobbyId = CurrentLobby.LobbyId;
	Backend->QueryLobby(LobbyId, [WeakThis, LobbyId](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		// Both ids are compared because the player may have moved on. If lobby A was queried and
		// the player is in B when the answer comes, it is dropped.
		if (This && Error.IsSuccess() && SameText(Lobby.LobbyId, LobbyId) && SameText(This->CurrentLobby.LobbyId, LobbyId))
		{
			This->HandleLobbyUpdated(Lobby);
		}
	});
}
