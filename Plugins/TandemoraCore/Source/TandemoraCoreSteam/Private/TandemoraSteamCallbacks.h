// The Steam callback registrations of one UTandemoraBackend_Steam. Steam calls the entry functions
// on the thread that pumps it; each copies its payload and hands it to the game thread, where the
// backend, reached through a weak reference, handles it. Nothing of the backend is read here.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "steam/steam_api.h"

class UTandemoraBackend_Steam;

class FTandemoraSteamCallbacks
{
public:
	/** Registers the eleven callbacks, in the order of the members below. */
	explicit FTandemoraSteamCallbacks(UTandemoraBackend_Steam* InBackend);
	/** Unregisters every registered callback, last first. */
	~FTandemoraSteamCallbacks();

	FTandemoraSteamCallbacks(const FTandemoraSteamCallbacks&) = delete;
	FTandemoraSteamCallbacks& operator=(const FTandemoraSteamCallbacks&) = delete;

	/** Keeps the holder of a backend whose Steam library went away alive, unregistering nothing:
	 *  the registrations point into it and the library can no longer be called to drop them. */
	static void KeepForever(TSharedPtr<FTandemoraSteamCallbacks, ESPMode::ThreadSafe> Holder);

private:
	void OnGetTicketForWebApiResponse(GetTicketForWebApiResponse_t* Payload);
	void OnRichPresenceJoinRequested(GameRichPresenceJoinRequested_t* Payload);
	void OnGameLobbyJoinRequested(GameLobbyJoinRequested_t* Payload);
	void OnLobbyDataUpdate(LobbyDataUpdate_t* Payload);
	void OnLobbyChatUpdate(LobbyChatUpdate_t* Payload);
	void OnLobbyInvite(LobbyInvite_t* Payload);
	void OnLobbyKicked(LobbyKicked_t* Payload);
	void OnPersonaStateChange(PersonaStateChange_t* Payload);
	void OnLobbyChatMsg(LobbyChatMsg_t* Payload);
	void OnAvatarImageLoaded(AvatarImageLoaded_t* Payload);
	void OnFriendRichPresenceUpdate(FriendRichPresenceUpdate_t* Payload);

	/** Copies Payload and runs Handler(Backend, Copy) on the game thread while the backend lives. */
	template <typename PayloadType, typename HandlerType>
	void HandOver(const PayloadType* Payload, HandlerType Handler);

	TWeakObjectPtr<UTandemoraBackend_Steam> Backend;
	CCallback<FTandemoraSteamCallbacks, GetTicketForWebApiResponse_t> WebApiTicketResponse;
	CCallback<FTandemoraSteamCallbacks, GameRichPresenceJoinRequested_t> RichPresenceJoinRequested;
	CCallback<FTandemoraSteamCallbacks, GameLobbyJoinRequested_t> GameLobbyJoinRequested;
	CCallback<FTandemoraSteamCallbacks, LobbyDataUpdate_t> LobbyDataUpdate;
	CCallback<FTandemoraSteamCallbacks, LobbyChatUpdate_t> LobbyChatUpdate;
	CCallback<FTandemoraSteamCallbacks, LobbyInvite_t> LobbyInvite;
	CCallback<FTandemoraSteamCallbacks, LobbyKicked_t> LobbyKicked;
	CCallback<FTandemoraSteamCallbacks, PersonaStateChange_t> PersonaStateChange;
	CCallback<FTandemoraSteamCallbacks, LobbyChatMsg_t> LobbyChatMsg;
	CCallback<FTandemoraSteamCallbacks, AvatarImageLoaded_t> AvatarImageLoaded;
	CCallback<FTandemoraSteamCallbacks, FriendRichPresenceUpdate_t> FriendRichPresenceUpdate;
};
