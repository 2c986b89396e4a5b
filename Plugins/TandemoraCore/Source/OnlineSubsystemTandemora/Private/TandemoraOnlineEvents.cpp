/*
 * Connects the core's events to one relay object and passes them on to the online subsystem or to
 * its session, friends or presence interface. BindOnlineEvents drops any earlier link, stores
 * owner and core, subscribes, and then replays the login status and the current lobby, so a late
 * bind misses neither. The handlers share the Owner pointer and do nothing while it, or the
 * interface they need, is null. The core is held weakly but the owner by raw pointer, so
 * UnbindOnlineEvents has to run before the owner is destroyed.
 */
#include "TandemoraOnlineEvents.h"

#include "OnlineFriendsTandemora.h"
#include "OnlinePresenceTandemora.h"
#include "OnlineSessionTandemora.h"
#include "OnlineSubsystemTandemora.h"
#include "TandemoraSubsystem.h"

void BindOnlineEvents(UTandemoraOnlineEvents* Relay, UTandemoraSubsystem* Core, FOnlineSubsystemTandemora* Owner)
{
	if (Relay == nullptr)
	{
		return;
	}
	// Unbinding clears Owner and BoundCore, so it must come before the two assignments below. It
	// also ends the subscriptions to a previous core, which would otherwise go on calling this
	// relay on behalf of the new owner.
	UnbindOnlineEvents(Relay);
	Relay->Owner = Owner;
	Relay->BoundCore = Core;
	if (Core == nullptr)
	{
		return;
	}
	// Dynamic delegates find their handler by name, so the handlers must stay UFUNCTIONs whose
	// parameters match the event. AddUniqueDynamic keeps one handler from being added twice to the
	// same event.
	Core->OnLoginStatusChanged.AddUniqueDynamic(Relay, &UTandemoraOnlineEvents::HandleLoginStatusChanged);
	Core->OnLobbyUpdated.AddUniqueDynamic(Relay, &UTandemoraOnlineEvents::HandleLobbyUpdated);
	Core->OnLobbyMemberJoined.AddUniqueDynamic(Relay, &UTandemoraOnlineEvents::HandleLobbyMemberJoined);
	Core->OnLobbyMemberLeft.AddUniqueDynamic(Relay, &UTandemoraOnlineEvents::HandleLobbyMemberLeft);
	Core->OnLobbyLeft.AddUniqueDynamic(Relay, &UTandemoraOnlineEvents::HandleLobbyLeft);
	Core->OnInviteReceived.AddUniqueDynamic(Relay, &UTandemoraOnlineEvents::HandleInviteReceived);
	Core->OnJoinRequested.AddUniqueDynamic(Relay, &UTandemoraOnlineEvents::HandleJoinRequested);
	Core->OnFriendUpdated.AddUniqueDynamic(Relay, &UTandemoraOnlineEvents::HandleFriendUpdated);
	Core->OnFriendRemoved.AddUniqueDynamic(Relay, &UTandemoraOnlineEvents::HandleFriendRemoved);

	// Catch up with what the core did before the bridge was there.
	if (Owner != nullptr)
	{
		Owner->HandleLoginStatusChanged(Core->GetLoginStatus(), Core->GetLocalUser());
		const FTandemoraLobby Lobby = Core->GetCurrentLobby();
		// An empty lobby id means the core is in no lobby, so there is nothing to replay.
		if (!Lobby.LobbyId.IsEmpty() && Owner->GetSession() != nullptr)
		{
			Owner->GetSession()->HandleLobbyUpdated(Lobby);
		}
	}
}

void UnbindOnlineEvents(UTandemoraOnlineEvents* Relay)
{
	if (Relay == nullptr)
	{
		return;
	}
	// The weak pointer is null once the core is destroyed. Its delegates went with it, and only
	// the relay's own fields remain to be cleared.
	if (UTandemoraSubsystem* Core = Relay->BoundCore.Get())
	{
		Core->OnLoginStatusChanged.RemoveAll(Relay);
		Core->OnLobbyUpdated.RemoveAll(Relay);
		Core->OnLobbyMemberJoined.RemoveAll(Relay);
		Core->OnLobbyMemberLeft.RemoveAll(Relay);
		Core->OnLobbyLeft.RemoveAll(Relay);
		Core->OnInviteReceived.RemoveAll(Relay);
		Core->OnJoinRequested.RemoveAll(Relay);
		Core->OnFriendUpdated.RemoveAll(Relay);
		Core->OnFriendRemoved.RemoveAll(Relay);
	}
	Relay->BoundCore.Reset();
	Relay->Owner = nullptr;
}

void UTandemoraOnlineEvents::HandleFriendRemoved(const FTandemoraUserId& Friend)
{
	if (FOnlineFriendsTandemora* Friends = Owner != nullptr ? Owner->GetFriends() : nullptr)
	{
		Friends->RemoveFriend(Friend);
	}
}

void UTandemoraOnlineEvents::HandleFriendUpdated(const FTandemoraFriend& Friend)
{
	FOnlineFriendsTandemora* Friends = Owner != nullptr ? Owner->GetFriends() : nullptr;
	if (Friends == nullptr)
	{
		return;
	}
	// The friend list is updated before presence is announced, so a listener that looks the friend
	// up during the notification finds the new record.
	Friends->UpdateFriend(Friend);
	if (FOnlinePresenceTandemora* Presence = Owner != nullptr ? Owner->GetPresence() : nullptr)
	{
		Presence->NotifyFriendPresence(Friend.UserId);
	}
}

void UTandemoraOnlineEvents::HandleInviteReceived(FString LobbyId, const FTandemoraUserId& From)
{
	if (FOnlineSessionTandemora* Session = Owner != nullptr ? Owner->GetSession() : nullptr)
	{
		Session->HandleInviteReceived(LobbyId, From);
	}
}

void UTandemoraOnlineEvents::HandleJoinRequested(FString LobbyId, bool bTandemoraLobby)
{
	if (FOnlineSessionTandemora* Session = Owner != nullptr ? Owner->GetSession() : nullptr)
	{
		Session->HandleJoinRequested(LobbyId, bTandemoraLobby);
	}
}

void UTandemoraOnlineEvents::HandleLobbyLeft(FString LobbyId)
{
	if (FOnlineSessionTandemora* Session = Owner != nullptr ? Owner->GetSession() : nullptr)
	{
		Session->HandleLobbyLeft(LobbyId);
	}
}

void UTandemoraOnlineEvents::HandleLobbyMemberJoined(FString LobbyId, const FTandemoraLobbyMember& Member)
{
	if (FOnlineSessionTandemora* Session = Owner != nullptr ? Owner->GetSession() : nullptr)
	{
		// Arrivals and departures share one session method; true marks an arrival.
		Session->HandleLobbyMemberChanged(LobbyId, Member, true);
	}
}

void UTandemoraOnlineEvents::HandleLobbyMemberLeft(FString LobbyId, const FTandemoraLobbyMember& Member)
{
	if (FOnlineSessionTandemora* Session = Owner != nullptr ? Owner->GetSession() : nullptr)
	{
		Session->HandleLobbyMemberChanged(LobbyId, Member, false);
	}
}

void UTandemoraOnlineEvents::HandleLobbyUpdated(const FTandemoraLobby& Lobby)
{
	if (FOnlineSessionTandemora* Session = Owner != nullptr ? Owner->GetSession() : nullptr)
	{
		Session->HandleLobbyUpdated(Lobby);
	}
}

void UTandemoraOnlineEvents::HandleLoginStatusChanged(ETandemoraLoginStatus Status, const FTandemoraUserId& LocalUser)
{
	if (Owner != nullptr)
	{
		Owner->HandleLoginStatusChanged(Status, LocalUser);
	}
}
