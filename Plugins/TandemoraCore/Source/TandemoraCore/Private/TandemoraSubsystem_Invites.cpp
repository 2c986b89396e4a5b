// Invites sent and received, and join requests from the overlays and the command line.
#include "TandemoraSubsystem.h"

#include "TandemoraSettings.h"
#include "TandemoraSubsystemPrivate.h"

using namespace Tandemora;

// An invite can go out on two routes. The platform's own game invite is tried first when the
// target is on that platform, then the lobby's backend sends its invite, after looking up the
// target's product user id if only a platform id was given. The completion hears one combined
// result, and hears NotFound at once when there is no current lobby.
void UTandemoraSubsystem::SendInvite(const FTandemoraUserId& Target, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* LobbyBackend = GetCurrentLobbyBackend();
	const FString TargetText = Target.ToString();
	if (!LobbyBackend)
	{
		UE_LOG(LogTandemora, Warning, TEXT("Not sending an invite to %s, not in a lobby"), *EscapeForLog(TargetText));
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("Not in a lobby")));
		return;
	}
	// Copied because the id has to outlive this call: the lookup below may answer after the player
	// has left or changed lobbies, and it compares this copy with the lobby of that moment.
	const FString LobbyId = CurrentLobby.LobbyId;
	UE_LOG(LogTandemora, Log, TEXT("Sending an invite to %s for lobby %s"), *EscapeForLog(TargetText), *EscapeForLog(LobbyId));

	bool bPlatformInviteSent = false;
	// Needed only for a Tandemora lobby. A platform lobby's backend already sends its invite at
	// the end of this method.
	if (CurrentLobby.bTandemora && m_PlatformBackend && Target.Platform == m_PlatformBackend->GetPlatform())
	{
		bPlatformInviteSent = m_PlatformBackend->SendGameInvite(LobbyId, true, Target);
	}
	FTandemoraErrorCallback Wrapped = [TargetText, bPlatformInviteSent, Completion = std::move(Completion)](const FTandemoraError& Error)
	{
		// A platform game invite already reached the player, whatever the service says.
		const FTandemoraError Result = bPlatformInviteSent ? FTandemoraError() : Error;
		if (Result.IsSuccess())
		{
			UE_LOG(LogTandemora, Log, TEXT("Invite to %s sent"), *EscapeForLog(TargetText));
		}
		else
		{
			UE_LOG(LogTandemora, Warning, TEXT("Invite to %s failed: %s"), *EscapeForLog(TargetText), *EscapeForLog(Result.Message));
		}
		Completion(Result);
	};

	// The service backend is given a product user id, so a target known by platform id alone is
	// resolved first. Every failure on this path goes through Wrapped too, and so still counts as
	// success when the platform invite went out.
	if (Target.ProductUserId.IsEmpty() && !Target.PlatformUserId.IsEmpty() && LobbyBackend == m_ServiceBackend)
	{
		TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
		ResolveUsers({Target}, [WeakThis, LobbyId, Wrapped](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Users)
		{
			UTandemoraSubsystem* This = WeakThis.Get();
			// An answer that arrives after the lobby was left or replaced must not invite anyone
			// to the old lobby.
			if (!This || !This->m_ServiceBackend || !This->IsInLobby() || !SameText(LobbyId, This->CurrentLobby.LobbyId))
			{
				Wrapped(FTandemoraError(ETandemoraResult::NotFound, TEXT("Not in a lobby")));
				return;
			}
			if (!Error.IsSuccess())
			{
				Wrapped(Error);
				return;
			}
			// The lookup can succeed and still name no product user id, which means the service
			// does not know this account.
			if (Users.Num() == 1 && !Users[0].ProductUserId.IsEmpty())
			{
				This->m_ServiceBackend->SendInvite(LobbyId, Users[0], Wrapped);
				return;
			}
			Wrapped(FTandemoraError(ETandemoraResult::NotFound, TEXT("The player has never logged in to this game with tandemora")));
		});
		return;
	}
	LobbyBackend->SendInvite(LobbyId, Target, std::move(Wrapped));
}

// Keeps at most one pending invite per lobby: an older one for the same id is removed before the
// new one is added, so the latest sender is the one listed. Listeners are told after the list is
// updated and can already find the invite in GetPendingInvites.
void UTandemoraSubsystem::HandleInviteReceived(const FString& LobbyId, const FTandemoraUserId& From)
{
	UE_LOG(LogTandemora, Log, TEXT("Invite received from %s for lobby %s"), *EscapeForLog(From.ToString()), *EscapeForLog(LobbyId));
	// A blocked player's invite changes nothing, not even a friend's invite to the same lobby.
	if (IsUserBlocked(From))
	{
		UE_LOG(LogTandemora, Log, TEXT("Ignoring the invite to lobby %s, its sender is blocked"), *EscapeForLog(LobbyId));
		return;
	}
	PendingInvites.RemoveAll([&LobbyId](const FTandemoraInvite& Invite) { return SameText(Invite.LobbyId, LobbyId); });
	if ((LocalUser.IsValid() && UserIdEquals(From, LocalUser)) || SameText(LobbyId, CurrentLobby.LobbyId))
	{
		UE_LOG(LogTandemora, Log, TEXT("Ignoring the invite to lobby %s, it is from us or we are already in it"), *EscapeForLog(LobbyId));
		return;
	}
	FTandemoraInvite Invite;
	Invite.LobbyId = LobbyId;
	Invite.From = From;
	PendingInvites.Add(Invite);
	OnInviteReceived.Broadcast(LobbyId, From);
}

TArray<FTandemoraInvite> UTandemoraSubsystem::GetPendingInvites() const
{
	return PendingInvites;
}

// The return value speaks only of the local list. The backend is told of the rejection even when
// nothing was pending here, so false does not mean that nothing was sent.
bool UTandemoraSubsystem::RejectInvite(const FString& LobbyId)
{
	const int32 Removed = PendingInvites.RemoveAll([&LobbyId](const FTandemoraInvite& Invite) { return SameText(Invite.LobbyId, LobbyId); });
	if (UTandemoraBackend* Backend = GetBackendForLobbyId(LobbyId))
	{
		Backend->RejectInvite(LobbyId);
	}
	return Removed > 0;
}

bool UTandemoraSubsystem::ShowInviteOverlay()
{
	if (!IsInLobby())
	{
		return false;
	}
	const bool bEpicUser = LocalUser.Platform == ETandemoraPlatform::Epic || LocalUser.Platform == ETandemoraPlatform::DevAuth;
	// An Epic or developer-tool login gets the service's overlay first. If that one reports that
	// it did not open, control falls through to the platform's overlay instead of failing.
	if (bEpicUser && m_ServiceBackend && m_ServiceBackend->ShowInviteOverlay(CurrentLobby.LobbyId, CurrentLobby.bTandemora))
	{
		return true;
	}
	return IsBackendAvailable(m_PlatformBackend) && m_PlatformBackend->ShowInviteOverlay(CurrentLobby.LobbyId, CurrentLobby.bTandemora);
}

// Decides whether a join request is handled now or kept until after login. A finished login is
// ready for both kinds of lobby. A logged-out player who has a platform id, no product user id and
// a platform lobby backend is ready for a platform lobby only; the same player asked into a
// Tandemora lobby has to wait.
bool UTandemoraSubsystem::IsReadyForJoinRequest(bool bTandemoraLobby) const
{
	if (LoginStatus == ETandemoraLoginStatus::LoggedIn)
	{
		return true;
	}
	return LoginStatus == ETandemoraLoginStatus::LoggedOut && LocalUser.ProductUserId.IsEmpty() && !LocalUser.PlatformUserId.IsEmpty() && !bTandemoraLobby
		&& GetPlatformLobbyBackend() != nullptr;
}

void UTandemoraSubsystem::HandleJoinRequested(const FString& LobbyId, bool bTandemoraLobby)
{
	// A friend's rich presence or an overlay names the lobby: checked as any lobby id from outside.
	if (!IsLobbyIdText(LobbyId))
	{
		UE_LOG(LogTandemora, Warning, TEXT("Ignoring a join request: %s is no lobby id"), *EscapeForLog(LobbyId));
		return;
	}
	if (!IsReadyForJoinRequest(bTandemoraLobby))
	{
		UE_LOG(LogTandemora, Log, TEXT("Join request for lobby %s arrived before login, joining after login"), *EscapeForLog(LobbyId));
		// There is one slot, so a second request before login replaces the first. Id and flag are
		// set together because they describe the same request.
		PendingJoinLobbyId = LobbyId;
		bPendingJoinIsTandemora = bTandemoraLobby;
		return;
	}
	// Listeners hear of the request whether or not it is accepted automatically. With the setting
	// off, nothing is joined until AcceptJoinRequest is called.
	OnJoinRequested.Broadcast(LobbyId, bTandemoraLobby);
	if (GetTandemoraSettings()->bAutoAcceptJoinRequests)
	{
		AcceptJoinRequest(LobbyId, bTandemoraLobby);
	}
}

void UTandemoraSubsystem::AcceptJoinRequest(const FString& LobbyId, bool bTandemoraLobby)
{
	if (SameText(LobbyId, CurrentLobby.LobbyId))
	{
		return;
	}
	const uint8 Lobbies = (uint8)ETandemoraCapabilities::Lobbies;
	// Checked before the current lobby is left, so a request that cannot be served does not cost
	// the player the lobby they are in.
	const bool bHasBackend = bTandemoraLobby
		? (LoginStatus == ETandemoraLoginStatus::LoggedIn && !LocalUser.ProductUserId.IsEmpty() && HasCapabilities(m_ServiceBackend, Lobbies))
		: (IsBackendAvailable(m_PlatformBackend) && HasCapabilities(m_PlatformBackend, Lobbies));
	if (!bHasBackend)
	{
		OnJoinRequestFailed.Broadcast(LobbyId, bTandemoraLobby ? FString(TEXT("Tandemora lobbies are not available")) : FString(TEXT("Platform lobbies are not available")));
		return;
	}
	if (!IsInLobby())
	{
		JoinFromRequest(LobbyId);
		return;
	}
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	// The join has to wait for the leave to answer, because JoinLobby refuses while a lobby is
	// current. The leave's error is ignored: LeaveLobby clears the local lobby before it calls
	// back, even on failure.
	LeaveLobby([WeakThis, LobbyId](const FTandemoraError&)
	{
		if (UTandemoraSubsystem* This = WeakThis.Get())
		{
			This->JoinFromRequest(LobbyId);
		}
	});
}

// Nobody passed a completion for a join request, so a failure is reported through
// OnJoinRequestFailed. A success shows through the normal lobby events raised by JoinLobby.
void UTandemoraSubsystem::JoinFromRequest(const FString& LobbyId)
{
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	JoinLobby(LobbyId, [WeakThis, LobbyId](const FTandemoraError& Error, const FTandemoraLobby&)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		if (!Error.IsSuccess() && This)
		{
			UE_LOG(LogTandemora, Warning, TEXT("Joining lobby %s from a join request failed: %s"), *EscapeForLog(LobbyId), *EscapeForLog(Error.Message));
			This->OnJoinRequestFailed.Broadcast(LobbyId, Error.Message);
		}
	});
}
