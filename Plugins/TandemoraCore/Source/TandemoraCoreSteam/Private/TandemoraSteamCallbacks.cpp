/*
 * Bridges Steam's callback dispatch to one backend object. An entry function passes its payload to
 * HandOver, which copies it and queues a task; on the game thread that task unpacks the Steam
 * struct into plain ids, flags and pointers and calls the matching backend handler. Because the
 * tasks carry only a weak backend pointer and their own copy, they may run after this object is
 * gone. An instance ends in one of two ways: its destructor unregisters while the Steam library is
 * loaded, or KeepForever parks it when the library is not.
 */
#include "TandemoraSteamCallbacks.h"

#include "TandemoraBackend_Steam.h"
#include <mutex>

FTandemoraSteamCallbacks::FTandemoraSteamCallbacks(UTandemoraBackend_Steam* InBackend)
	: Backend(InBackend)
{
	// Backend is set in the initializer list before the first registration, so a callback arriving
	// on another thread during construction already finds it. Each registration stores this raw
	// pointer, so the object must outlive them all.
	WebApiTicketResponse.Register(this, &FTandemoraSteamCallbacks::OnGetTicketForWebApiResponse);
	RichPresenceJoinRequested.Register(this, &FTandemoraSteamCallbacks::OnRichPresenceJoinRequested);
	GameLobbyJoinRequested.Register(this, &FTandemoraSteamCallbacks::OnGameLobbyJoinRequested);
	LobbyDataUpdate.Register(this, &FTandemoraSteamCallbacks::OnLobbyDataUpdate);
	LobbyChatUpdate.Register(this, &FTandemoraSteamCallbacks::OnLobbyChatUpdate);
	LobbyInvite.Register(this, &FTandemoraSteamCallbacks::OnLobbyInvite);
	LobbyKicked.Register(this, &FTandemoraSteamCallbacks::OnLobbyKicked);
	PersonaStateChange.Register(this, &FTandemoraSteamCallbacks::OnPersonaStateChange);
	LobbyChatMsg.Register(this, &FTandemoraSteamCallbacks::OnLobbyChatMsg);
	AvatarImageLoaded.Register(this, &FTandemoraSteamCallbacks::OnAvatarImageLoaded);
	FriendRichPresenceUpdate.Register(this, &FTandemoraSteamCallbacks::OnFriendRichPresenceUpdate);
}

FTandemoraSteamCallbacks::~FTandemoraSteamCallbacks()
{
	// Each call enters the Steam library, so this destructor may run only while that library is
	// loaded.
	FriendRichPresenceUpdate.Unregister();
	AvatarImageLoaded.Unregister();
	LobbyChatMsg.Unregister();
	PersonaStateChange.Unregister();
	LobbyKicked.Unregister();
	LobbyInvite.Unregister();
	LobbyChatUpdate.Unregister();
	LobbyDataUpdate.Unregister();
	GameLobbyJoinRequested.Unregister();
	RichPresenceJoinRequested.Unregister();
	WebApiTicketResponse.Unregister();
}

// Storing the shared pointer keeps its count above zero, so the destructor, and with it every
// Unregister call, never runs.
void FTandemoraSteamCallbacks::KeepForever(TSharedPtr<FTandemoraSteamCallbacks, ESPMode::ThreadSafe> Holder)
{
	// Reachable from here, so the leak check of a sanitizer run does not report it.
	static std::mutex Guard;
	// Allocated with new and never deleted: an array held by value would be destroyed at process
	// exit and would run the very destructors this avoids.
	static TArray<TSharedPtr<FTandemoraSteamCallbacks, ESPMode::ThreadSafe>>* Kept = new TArray<TSharedPtr<FTandemoraSteamCallbacks, ESPMode::ThreadSafe>>();
	std::lock_guard<std::mutex> Lock(Guard);
	Kept->Add(std::move(Holder));
}

template <typename PayloadType, typename HandlerType>
void FTandemoraSteamCallbacks::HandOver(const PayloadType* Payload, HandlerType Handler)
{
	if (Payload == nullptr)
	{
		return;
	}
	// Captures values and not this. Steam's payload is valid only during the callback, so the copy
	// must be made before the task is queued.
	UTandemoraBackend_Steam::RunOnGameThread([WeakBackend = Backend, Copy = *Payload, Handler]()
	{
		// Resolved when the task runs, so a backend destroyed while the task was queued yields
		// null and the event is dropped.
		if (UTandemoraBackend_Steam* Target = WeakBackend.Get())
		{
			Handler(*Target, Copy);
		}
	});
}

void FTandemoraSteamCallbacks::OnGetTicketForWebApiResponse(GetTicketForWebApiResponse_t* Payload)
{
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const GetTicketForWebApiResponse_t& P)
	{
		// The ticket pointer refers into the task's copy and dies with it; the handler must copy
		// the bytes it wants to keep.
		Target.OnGetTicketForWebApiResponse(P.m_hAuthTicket, (int32)P.m_eResult, P.m_cubTicket, P.m_rgubTicket);
	});
}

void FTandemoraSteamCallbacks::OnRichPresenceJoinRequested(GameRichPresenceJoinRequested_t* Payload)
{
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const GameRichPresenceJoinRequested_t& P)
	{
		// The array's full size goes along, so the handler can bound its read even when the text
		// has no terminating zero.
		Target.OnRichPresenceJoinRequested(P.m_steamIDFriend.ConvertToUint64(), P.m_rgchConnect, (int32)sizeof(P.m_rgchConnect));
	});
}

void FTandemoraSteamCallbacks::OnGameLobbyJoinRequested(GameLobbyJoinRequested_t* Payload)
{
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const GameLobbyJoinRequested_t& P)
	{
		Target.OnGameLobbyJoinRequested(P.m_steamIDLobby.ConvertToUint64(), P.m_steamIDFriend.ConvertToUint64());
	});
}

void FTandemoraSteamCallbacks::OnLobbyDataUpdate(LobbyDataUpdate_t* Payload)
{
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const LobbyDataUpdate_t& P)
	{
		Target.OnLobbyDataUpdate(P.m_ulSteamIDLobby, P.m_ulSteamIDMember, P.m_bSuccess != 0);
	});
}

void FTandemoraSteamCallbacks::OnLobbyChatUpdate(LobbyChatUpdate_t* Payload)
{
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const LobbyChatUpdate_t& P)
	{
		// The state change is a bit mask passed on undecoded. The user who made the change is not
		// forwarded.
		Target.OnLobbyChatUpdate(P.m_ulSteamIDLobby, P.m_ulSteamIDUserChanged, P.m_rgfChatMemberStateChange);
	});
}

void FTandemoraSteamCallbacks::OnLobbyInvite(LobbyInvite_t* Payload)
{
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const LobbyInvite_t& P)
	{
		Target.OnLobbyInvite(P.m_ulSteamIDUser, P.m_ulSteamIDLobby, P.m_ulGameID);
	});
}

void FTandemoraSteamCallbacks::OnLobbyKicked(LobbyKicked_t* Payload)
{
	// Only the lobby id is forwarded, so the handler cannot tell a kick from a disconnect.
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const LobbyKicked_t& P) { Target.OnLobbyKicked(P.m_ulSteamIDLobby); });
}

void FTandemoraSteamCallbacks::OnPersonaStateChange(PersonaStateChange_t* Payload)
{
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const PersonaStateChange_t& P)
	{
		Target.OnPersonaStateChange(P.m_ulSteamID, P.m_nChangeFlags);
	});
}

void FTandemoraSteamCallbacks::OnLobbyChatMsg(LobbyChatMsg_t* Payload)
{
	// Only chat messages reach the backend; other entry types are dropped here.
	if (Payload == nullptr || Payload->m_eChatEntryType != k_EChatEntryTypeChatMsg)
	{
		// Null is tested here as well as in HandOver, because the entry type is read before
		// HandOver is called.
		return;
	}
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const LobbyChatMsg_t& P)
	{
		// The payload holds no text, only the entry's index, with which the backend reads the
		// message from Steam later.
		Target.OnLobbyChatMsg(P.m_ulSteamIDLobby, (int32)P.m_iChatID);
	});
}

void FTandemoraSteamCallbacks::OnAvatarImageLoaded(AvatarImageLoaded_t* Payload)
{
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const AvatarImageLoaded_t& P) { Target.OnAvatarImageLoaded(P.m_steamID.ConvertToUint64()); });
}

void FTandemoraSteamCallbacks::OnFriendRichPresenceUpdate(FriendRichPresenceUpdate_t* Payload)
{
	HandOver(Payload, [](UTandemoraBackend_Steam& Target, const FriendRichPresenceUpdate_t& P)
	{
		Target.OnFriendRichPresenceUpdate(P.m_steamIDFriend.ConvertToUint64());
	});
}
