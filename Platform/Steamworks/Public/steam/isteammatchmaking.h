// ISteamMatchmaking ("SteamMatchMaking009"): lobbies, their data, search and chat.
#pragma once

#include "steam/steam_api_common.h"

#define STEAMMATCHMAKING_INTERFACE_VERSION "SteamMatchMaking009"

class ISteamMatchmaking
{
public:
	virtual ~ISteamMatchmaking() = default;

	// Search: filters gather per client until RequestLobbyList, which uses and resets them (510 follows).
	virtual SteamAPICall_t RequestLobbyList() = 0;
	virtual void AddRequestLobbyListStringFilter(const char* pchKeyToMatch, const char* pchValueToMatch, ELobbyComparison eComparisonType) = 0;
	virtual void AddRequestLobbyListNumericalFilter(const char* pchKeyToMatch, int nValueToMatch, ELobbyComparison eComparisonType) = 0;
	virtual void AddRequestLobbyListNearValueFilter(const char* pchKeyToMatch, int nValueToBeCloseTo) = 0;
	virtual void AddRequestLobbyListFilterSlotsAvailable(int nSlotsAvailable) = 0;
	virtual void AddRequestLobbyListDistanceFilter(ELobbyDistanceFilter eLobbyDistanceFilter) = 0;
	virtual void AddRequestLobbyListResultCountFilter(int cMaxResults) = 0;
	/** A lobby of the list last delivered to this client (510); nil past its end. */
	virtual CSteamID GetLobbyByIndex(int iLobby) = 0;

	/** 513 follows, and on success 504 (also to the creator's 504 callbacks). */
	virtual SteamAPICall_t CreateLobby(ELobbyType eLobbyType, int cMaxMembers) = 0;
	/** 504 follows (also to the joiner's 504 callbacks). */
	virtual SteamAPICall_t JoinLobby(CSteamID steamIDLobby) = 0;
	virtual void LeaveLobby(CSteamID steamIDLobby) = 0;
	/** Members only; 503 reaches the invitee. */
	virtual bool InviteUserToLobby(CSteamID steamIDLobby, CSteamID steamIDInvitee) = 0;

	virtual int GetNumLobbyMembers(CSteamID steamIDLobby) = 0;
	/** Members only (a non-member gets nil). */
	virtual CSteamID GetLobbyMemberByIndex(CSteamID steamIDLobby, int iMember) = 0;

	/** "" when absent or unknown; the pointer stays valid until this client's next call. */
	virtual const char* GetLobbyData(CSteamID steamIDLobby, const char* pchKey) = 0;
	/** Owner only; false when refused. */
	virtual bool SetLobbyData(CSteamID steamIDLobby, const char* pchKey, const char* pchValue) = 0;
	virtual int GetLobbyDataCount(CSteamID steamIDLobby) = 0;
	virtual bool GetLobbyDataByIndex(CSteamID steamIDLobby, int iLobbyData, char* pchKey, int cchKeyBufferSize, char* pchValue, int cchValueBufferSize) = 0;
	/** Owner only; false when refused or absent. */
	virtual bool DeleteLobbyData(CSteamID steamIDLobby, const char* pchKey) = 0;
	virtual const char* GetLobbyMemberData(CSteamID steamIDLobby, CSteamID steamIDUser, const char* pchKey) = 0;
	/** The caller's own member data; false when refused. */
	virtual bool SetLobbyMemberData(CSteamID steamIDLobby, const char* pchKey, const char* pchValue) = 0;

	/** Members only; 507 reaches every member, the sender included. */
	virtual bool SendLobbyChatMsg(CSteamID steamIDLobby, const void* pvMsgBody, int cubMsgBody) = 0;
	/** Copies at most cubData bytes; returns the number copied. */
	virtual int GetLobbyChatEntry(CSteamID steamIDLobby, int iChatID, CSteamID* pSteamIDUser, void* pvData, int cubData, EChatEntryType* peChatEntryType) = 0;

	/** A non-member's refresh: 505 follows (success 0 for a lobby that is gone). False when refused. */
	virtual bool RequestLobbyData(CSteamID steamIDLobby) = 0;
	virtual bool SetLobbyMemberLimit(CSteamID steamIDLobby, int cMaxMembers) = 0;
	virtual int GetLobbyMemberLimit(CSteamID steamIDLobby) = 0;
	virtual bool SetLobbyType(CSteamID steamIDLobby, ELobbyType eLobbyType) = 0;
	virtual bool SetLobbyJoinable(CSteamID steamIDLobby, bool bLobbyJoinable) = 0;
	/** Members only (nil otherwise). */
	virtual CSteamID GetLobbyOwner(CSteamID steamIDLobby) = 0;
	/** Owner only, to a member. */
	virtual bool SetLobbyOwner(CSteamID steamIDLobby, CSteamID steamIDNewOwner) = 0;
};

/** Callback 503: an invitation to a lobby. */
struct LobbyInvite_t
{
	enum { k_iCallback = 503 };
	uint64 m_ulSteamIDUser;
	uint64 m_ulSteamIDLobby;
	uint64 m_ulGameID;
};

/** Callback and call result 504: the outcome of entering a lobby. */
struct LobbyEnter_t
{
	enum { k_iCallback = 504 };
	uint64 m_ulSteamIDLobby;
	uint32 m_rgfChatPermissions;
	bool m_bLocked;
	uint32 m_EChatRoomEnterResponse;
};

/** Callback 505: lobby data (member = lobby) or a member's data changed, or a RequestLobbyData answer. */
struct LobbyDataUpdate_t
{
	enum { k_iCallback = 505 };
	uint64 m_ulSteamIDLobby;
	uint64 m_ulSteamIDMember;
	uint8 m_bSuccess;
};

/** Callback 506: a member entered or left (flags of EChatMemberStateChange). */
struct LobbyChatUpdate_t
{
	enum { k_iCallback = 506 };
	uint64 m_ulSteamIDLobby;
	uint64 m_ulSteamIDUserChanged;
	uint64 m_ulSteamIDMakingChange;
	uint32 m_rgfChatMemberStateChange;
};

/** Callback 507: a chat entry; its sender and bytes come from GetLobbyChatEntry. */
struct LobbyChatMsg_t
{
	enum { k_iCallback = 507 };
	uint64 m_ulSteamIDLobby;
	uint8 m_eChatEntryType;
	uint32 m_iChatID;
};

/** Call result 510: the lobby list is ready (GetLobbyByIndex reads it). */
struct LobbyMatchList_t
{
	enum { k_iCallback = 510 };
	uint32 m_nLobbiesMatching;
};

/** Callback 512: Steam removed this user from the lobby. */
struct LobbyKicked_t
{
	enum { k_iCallback = 512 };
	uint64 m_ulSteamIDLobby;
	uint64 m_ulSteamIDAdmin;
	uint8 m_bKickedDueToDisconnect;
};

/** Call result 513: the outcome of CreateLobby. */
struct LobbyCreated_t
{
	enum { k_iCallback = 513 };
	EResult m_eResult;
	uint64 m_ulSteamIDLobby;
};
