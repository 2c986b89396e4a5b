// ISteamFriends ("SteamFriends018"): persona, friends, rich presence, overlay and avatars.
#pragma once

#include "steam/steam_api_common.h"

#define STEAMFRIENDS_INTERFACE_VERSION "SteamFriends018"

/** What a friend plays (GetFriendGamePlayed). */
struct FriendGameInfo_t
{
	CGameID m_gameID;
	uint32 m_unGameIP;
	uint16 m_usGamePort;
	uint16 m_usQueryPort;
	CSteamID m_steamIDLobby;
};

class ISteamFriends
{
public:
	virtual ~ISteamFriends() = default;

	/** UTF-8. */
	virtual const char* GetPersonaName() = 0;
	virtual EPersonaState GetPersonaState() = 0;
	/** Users with any of the flags (EFriendFlags), in a stable order. */
	virtual int GetFriendCount(int iFriendFlags) = 0;
	virtual CSteamID GetFriendByIndex(int iFriend, int iFriendFlags) = 0;
	virtual EFriendRelationship GetFriendRelationship(CSteamID steamIDFriend) = 0;
	virtual EPersonaState GetFriendPersonaState(CSteamID steamIDFriend) = 0;
	/** "" for a user this client does not know. */
	virtual const char* GetFriendPersonaName(CSteamID steamIDFriend) = 0;
	virtual bool GetFriendGamePlayed(CSteamID steamIDFriend, FriendGameInfo_t* pFriendGameInfo) = 0;
	virtual bool HasFriend(CSteamID steamIDFriend, int iFriendFlags) = 0;

	/** Dialogs such as "steamid", "chat", "friendadd"; recorded, shown only while the overlay is enabled. */
	virtual void ActivateGameOverlayToUser(const char* pchDialog, CSteamID steamID) = 0;
	/** The invite dialog for a lobby. */
	virtual void ActivateGameOverlayInviteDialog(CSteamID steamIDLobby) = 0;
	virtual void ActivateGameOverlayInviteDialogConnectString(const char* pchConnectString) = 0;
	virtual void SetPlayedWith(CSteamID steamIDUserPlayedWith) = 0;

	/** An image handle: 0 none, -1 still loading (334 follows for a client that asked). */
	virtual int GetSmallFriendAvatar(CSteamID steamIDFriend) = 0;
	virtual int GetMediumFriendAvatar(CSteamID steamIDFriend) = 0;
	virtual int GetLargeFriendAvatar(CSteamID steamIDFriend) = 0;
	/** False when the client knows the user already; true when it fetches it (304 follows). */
	virtual bool RequestUserInformation(CSteamID steamIDUser, bool bRequireNameOnly) = 0;

	/** An empty value clears the key; false for an over-long key or value or too many keys. */
	virtual bool SetRichPresence(const char* pchKey, const char* pchValue) = 0;
	virtual void ClearRichPresence() = 0;
	/** "" unless this client asked for the user's rich presence (RequestFriendRichPresence, 336). */
	virtual const char* GetFriendRichPresence(CSteamID steamIDFriend, const char* pchKey) = 0;
	virtual void RequestFriendRichPresence(CSteamID steamIDFriend) = 0;
	/** Friends only; the connect string reaches the friend's client (337 when accepted there). */
	virtual bool InviteUserToGame(CSteamID steamIDFriend, const char* pchConnectString) = 0;
};

/** Callback 304: something of a user changed (EPersonaChange flags). */
struct PersonaStateChange_t
{
	enum { k_iCallback = 304 };
	uint64 m_ulSteamID;
	int m_nChangeFlags;
};

/** Callback 333: the player accepted a lobby invite or joined a friend's lobby in the Steam client. */
struct GameLobbyJoinRequested_t
{
	enum { k_iCallback = 333 };
	CSteamID m_steamIDLobby;
	CSteamID m_steamIDFriend;
};

/** Callback 334: an avatar finished loading. */
struct AvatarImageLoaded_t
{
	enum { k_iCallback = 334 };
	CSteamID m_steamID;
	int m_iImage;
	int m_iWide;
	int m_iTall;
};

/** Callback 336: a friend's rich presence arrived or changed. */
struct FriendRichPresenceUpdate_t
{
	enum { k_iCallback = 336 };
	CSteamID m_steamIDFriend;
	AppId_t m_nAppID;
};

/** Callback 337: the player joined a friend through its connect string (UTF-8, may fill all 256 bytes). */
struct GameRichPresenceJoinRequested_t
{
	enum { k_iCallback = 337 };
	CSteamID m_steamIDFriend;
	char m_rgchConnect[k_cchMaxRichPresenceValueLength];
};
