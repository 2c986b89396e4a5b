// Rich presence, game invites, the invite dialog, join requests from the Steam client, lobby
// invites, achievements and players met.
#include "TandemoraBackend_Steam.h"

#include "TandemoraSteamText.h"
#include "TandemoraSubsystem.h"
#include "steam/steam_api.h"

using namespace TandemoraSteam;

namespace
{
	// The prefix carries the kind of lobby through Steam and back: MakeConnectString writes it and
	// HandleSteamConnectString reads it, so both must agree. "+connect_lobby" is also the form
	// Steam itself uses for its lobbies.
	const TCHAR* const TandemoraLobbyPrefix = TEXT("+tandemora_lobby");
	const TCHAR* const SteamLobbyPrefix = TEXT("+connect_lobby");
	/** How often the service is asked about a Steam invite's sender before the invite is given up, and how far apart. */
	constexpr int32 InviteSenderLookUpAttempts = 3;
	constexpr float InviteSenderRetrySeconds = 5.0f;

	// Gives 0 for a user of another platform or an id that is not a valid individual account;
	// callers treat 0 as nobody to address.
	uint64 IndividualSteamIdOf(const FTandemoraUserId& User)
	{
		const CSteamID Id(ParseSteamId(User.PlatformUserId));
		return User.Platform == ETandemoraPlatform::Steam && Id.IsValid() && Id.BIndividualAccount() ? Id.ConvertToUint64() : 0;
	}
}

// Lobby "123" becomes "+tandemora_lobby 123" or "+connect_lobby 123".
FString UTandemoraBackend_Steam::MakeConnectString(const FString& LobbyId, bool bTandemoraLobby)
{
	return FString::Printf(TEXT("%s %s"), bTandemoraLobby ? TandemoraLobbyPrefix : SteamLobbyPrefix, *LobbyId);
}

void UTandemoraBackend_Steam::SetPresence(const FString& Status, FTandemoraErrorCallback Completion)
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	if (Friends == nullptr)
	{
		InvokeErrorCallback(Completion, SteamNotRunningError());
		return;
	}
	const bool bSet = Friends->SetRichPresence("status", TCHAR_TO_UTF8(*Status));
	InvokeErrorCallback(Completion, bSet ? FTandemoraError(ETandemoraResult::Success) : FTandemoraError(ETandemoraResult::Failed, TEXT("SetRichPresence failed")));
}

void UTandemoraBackend_Steam::SetJoinableLobby(const FString& LobbyId, bool bTandemoraLobby)
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	if (Friends == nullptr)
	{
		return;
	}
	// An empty lobby id gives an empty value, and Steam removes a rich presence key that is set to
	// an empty string. That is how the join offer is withdrawn.
	const FString Value = LobbyId.IsEmpty() ? FString() : MakeConnectString(LobbyId, bTandemoraLobby);
	const bool bSet = Friends->SetRichPresence("connect", TCHAR_TO_UTF8(*Value));
	UE_LOG(LogTandemora, Log, TEXT("Steam join presence '%s': %s"), *EscapeForLog(Value), bSet ? TEXT("set") : TEXT("failed"));
}

// The friend's client gets the connect string back when the invite is accepted, which arrives
// there in OnRichPresenceJoinRequested. True means that Steam took the invite, not that the friend
// has seen it.
bool UTandemoraBackend_Steam::SendGameInvite(const FString& LobbyId, bool bTandemoraLobby, const FTandemoraUserId& Target)
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	const uint64 SteamId = IndividualSteamIdOf(Target);
	if (Friends == nullptr || LobbyId.IsEmpty() || SteamId == 0)
	{
		return false;
	}
	const FString Connect = MakeConnectString(LobbyId, bTandemoraLobby);
	const bool bSent = Friends->InviteUserToGame(CSteamID(SteamId), TCHAR_TO_UTF8(*Connect));
	UE_LOG(LogTandemora, Log, TEXT("Steam game invite '%s' to %s: %s"), *EscapeForLog(Connect), *EscapeForLog(Target.PlatformUserId), bSent ? TEXT("sent") : TEXT("failed"));
	return bSent;
}

bool UTandemoraBackend_Steam::ShowInviteOverlay(const FString& LobbyId, bool bTandemoraLobby)
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	ISteamUtils* Utils = Friends ? SteamUtils() : nullptr;
	// True promises an open overlay, so a disabled or missing overlay answers false.
	if (Friends == nullptr || Utils == nullptr || !Utils->IsOverlayEnabled())
	{
		return false;
	}
	// A Steam lobby has an id the dialog can invite to directly. Any other lobby is unknown to
	// Steam, so its invites must carry a connect string.
	if (!bTandemoraLobby)
	{
		Friends->ActivateGameOverlayInviteDialog(CSteamID(ParseSteamId(LobbyId)));
		return true;
	}
	const FString Connect = MakeConnectString(LobbyId, true);
	Friends->SetRichPresence("connect", TCHAR_TO_UTF8(*Connect));
	Friends->ActivateGameOverlayInviteDialogConnectString(TCHAR_TO_UTF8(*Connect));
	return true;
}

void UTandemoraBackend_Steam::UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion)
{
	ISteamUserStats* Stats = IsAvailable() ? SteamUserStats() : nullptr;
	if (Stats == nullptr)
	{
		InvokeErrorCallback(Completion, SteamNotRunningError());
		return;
	}
	// SetAchievement changes only the local state and StoreStats sends it to Steam. If the first
	// fails, the second is not called.
	const bool bUnlocked = Stats->SetAchievement(TCHAR_TO_UTF8(*AchievementId)) && Stats->StoreStats();
	InvokeErrorCallback(Completion, bUnlocked ? FTandemoraError(ETandemoraResult::Success)
											  : FTandemoraError(ETandemoraResult::Failed, FString::Printf(TEXT("SetAchievement %s failed"), *AchievementId)));
}

void UTandemoraBackend_Steam::NotePlayedWith(const FTandemoraUserId& User)
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	const uint64 SteamId = IndividualSteamIdOf(User);
	if (Friends != nullptr && SteamId != 0)
	{
		Friends->SetPlayedWith(CSteamID(SteamId));
	}
}

// ---------------------------------------------------------------------------------------------
// Join requests and invites from the Steam client
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_Steam::OnGameLobbyJoinRequested(uint64 LobbyId, uint64 /*FriendId*/)
{
	// This callback concerns Steam's own lobbies, hence false for bTandemoraLobby.
	if (UTandemoraSubsystem* Core = GetOwner())
	{
		Core->HandleJoinRequested(SteamIdToString(LobbyId), false);
	}
}

void UTandemoraBackend_Steam::OnRichPresenceJoinRequested(uint64 /*FriendId*/, const char* ConnectString, int32 ConnectCapacity)
{
	// The connect string may fill its whole buffer without a terminator.
	if (GetOwner() != nullptr)
	{
		HandleSteamConnectString(FromSteamText(ConnectString, ConnectCapacity));
	}
}

// "+tandemora_lobby abc" asks the core to join "abc" as a Tandemora lobby; "+connect_lobby 123"
// asks for Steam lobby "123". Prefixes match in any letter case. An unknown prefix is logged and
// ignored, and a prefix with no id after it does nothing.
void UTandemoraBackend_Steam::HandleSteamConnectString(const FString& Text)
{
	FString Rest = Text.TrimStartAndEnd();
	bool bTandemoraLobby = false;
	if (Rest.StartsWith(TandemoraLobbyPrefix, ESearchCase::IgnoreCase))
	{
		Rest.RightChopInline(FCString::Strlen(TandemoraLobbyPrefix));
		bTandemoraLobby = true;
	}
	else if (Rest.StartsWith(SteamLobbyPrefix, ESearchCase::IgnoreCase))
	{
		Rest.RightChopInline(FCString::Strlen(SteamLobbyPrefix));
	}
	else
	{
		// The text can come from another player, so it is escaped before it goes into the log.
		UE_LOG(LogTandemora, Log, TEXT("Steam join request with an unknown connect string: %s"), *EscapeForLog(Text));
		return;
	}
	const FString LobbyId = Rest.TrimStartAndEnd();
	UTandemoraSubsystem* Core = GetOwner();
	if (Core != nullptr && !LobbyId.IsEmpty())
	{
		Core->HandleJoinRequested(LobbyId, bTandemoraLobby);
	}
}

void UTandemoraBackend_Steam::OnLobbyInvite(uint64 InviterId, uint64 LobbyId, uint64 GameId)
{
	ISteamUtils* Utils = IsAvailable() ? SteamUtils() : nullptr;
	UTandemoraSubsystem* Core = GetOwner();
	// Steam also reports lobby invites for other games; only those for the running app go on.
	if (Core == nullptr || Utils == nullptr || CGameID(GameId).AppID() != Utils->GetAppID())
	{
		return;
	}
	FTandemoraUserId From;
	From.Platform = ETandemoraPlatform::Steam;
	From.PlatformUserId = SteamIdToString(InviterId);
	LookUpInviteSender(SteamIdToString(LobbyId), From, 1);
}

// Ends in one of three ways: the invite is shown at once when the service is inactive, shown after
// the sender's accounts were looked up, or handed to RetryInviteSenderLookUp. Attempt counts from
// 1.
void UTandemoraBackend_Steam::LookUpInviteSender(const FString& LobbyText, const FTandemoraUserId& From, int32 Attempt)
{
	UTandemoraSubsystem* Core = GetOwner();
	if (Core == nullptr)
	{
		return;
	}
	if (!Core->IsTandemoraActive())
	{
		Core->HandleInviteReceived(LobbyText, From);
		return;
	}
	// Logged in to the service, a block on any account it links to the sender holds: the sender's
	// ProductUserId, and the accounts linked to it, are asked for before the invite is shown.
	TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
	// Both queries below share this failure path. A failure in the second one also starts the
	// whole lookup again from the first.
	auto Unanswered = [WeakThis, LobbyText, From, Attempt](const FTandemoraError& Error)
	{
		if (UTandemoraBackend_Steam* Backend = WeakThis.Get())
		{
			Backend->RetryInviteSenderLookUp(LobbyText, From, Attempt, Error);
		}
	};
	Core->ResolveUsers({ From }, [WeakThis, LobbyText, From, Unanswered](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Users)
	{
		UTandemoraBackend_Steam* Backend = WeakThis.Get();
		UTandemoraSubsystem* Owner = Backend ? Backend->GetOwner() : nullptr;
		if (Owner == nullptr)
		{
			return;
		}
		// The answer counts only if it holds exactly the one user asked for. A successful query
		// with another result goes to the retry as well, with an Error that reports success.
		if (!Error.IsSuccess() || Users.Num() != 1 || Users[0].PlatformUserId != From.PlatformUserId)
		{
			Unanswered(Error);
			return;
		}
		// The service answered but knows no account for this sender, so there are no linked
		// accounts to ask about and the invite is shown with the Steam id alone.
		if (Users[0].ProductUserId.IsEmpty())
		{
			Owner->HandleInviteReceived(LobbyText, From);
			return;
		}
		// The callback below may run after Users is gone, so it captures this copy, which also
		// gives the core the sender's ProductUserId.
		FTandemoraUserId Linked = From;
		Linked.ProductUserId = Users[0].ProductUserId;
		Owner->LookUpLinkedAccounts({ Linked.ProductUserId }, [WeakThis, LobbyText, Linked, Unanswered](const FTandemoraError& AccountsError)
		{
			// The backend is looked up again because it may have been destroyed while the second
			// query ran.
			UTandemoraBackend_Steam* Answered = WeakThis.Get();
			UTandemoraSubsystem* Core = Answered ? Answered->GetOwner() : nullptr;
			if (Core == nullptr)
			{
				return;
			}
			if (!AccountsError.IsSuccess())
			{
				Unanswered(AccountsError);
				return;
			}
			Core->HandleInviteReceived(LobbyText, Linked);
		});
	});
}

// With three attempts five seconds apart, attempts 1 and 2 each schedule another, and a failure of
// attempt 3 drops the invite after at least ten seconds of waiting.
void UTandemoraBackend_Steam::RetryInviteSenderLookUp(const FString& LobbyText, const FTandemoraUserId& From, int32 Attempt, const FTandemoraError& Error)
{
	// Steam tells of an invite once: a service that could not answer is asked again a few times
	// before the invite is given up, so a friend's invite is not lost to one failed query.
	if (Attempt >= InviteSenderLookUpAttempts)
	{
		DropUnansweredInvite(LobbyText, Error);
		return;
	}
	TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
	FTSTicker::GetCoreTicker().AddTicker(TEXT("TandemoraSteamInviteSender"), InviteSenderRetrySeconds, [WeakThis, LobbyText, From, Attempt](float)
	{
		if (UTandemoraBackend_Steam* Backend = WeakThis.Get())
		{
			Backend->LookUpInviteSender(LobbyText, From, Attempt + 1);
		}
		// False makes the ticker fire once; a further attempt registers its own.
		return false;
	});
}

// Error may report success when the service answered without the sender, so that case gets its own
// text in the log.
void UTandemoraBackend_Steam::DropUnansweredInvite(const FString& LobbyId, const FTandemoraError& Error)
{
	// Accounts the service did not name cannot be held against the block lists.
	UE_LOG(LogTandemora, Warning, TEXT("The sender of an invite to lobby %s could not be looked up (%s); the invite is not shown"), *LobbyId,
		*EscapeForLog(Error.IsSuccess() ? FString(TEXT("no answer for the sender")) : Error.Message));
}
