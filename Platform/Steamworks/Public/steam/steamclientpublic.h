// Steam ids, game ids, results and the enumerations the interfaces share.
//
// Values the game relies on are fixed; where the stand-in had a choice it is written beside the
// value and marked "stand-in". The Steam backend and the simulated network use this one header.
#pragma once

#include "steam/steamtypes.h"

/** Call outcomes; only OK (1) is relied on, the others are for injected failures. */
enum EResult
{
	k_EResultNone = 0,
	k_EResultOK = 1,
	k_EResultFail = 2,
	k_EResultNoConnection = 3,
	k_EResultInvalidParam = 8,
	k_EResultBusy = 10,
	k_EResultInvalidState = 11,
	k_EResultAccessDenied = 15,
	k_EResultTimeout = 16,
	k_EResultLimitExceeded = 25,
	k_EResultNotLoggedOn = 21,
	k_EResultServiceUnavailable = 20,
	k_EResultRateLimitExceeded = 84,
};

enum EUniverse
{
	k_EUniverseInvalid = 0,
	k_EUniversePublic = 1,
	k_EUniverseBeta = 2,
	k_EUniverseInternal = 3,
	k_EUniverseDev = 4,
	k_EUniverseMax
};

/** Account types (bits 52 to 55 of a Steam id); 1 to 10 are valid. */
enum EAccountType
{
	k_EAccountTypeInvalid = 0,
	k_EAccountTypeIndividual = 1,
	k_EAccountTypeMultiseat = 2,
	k_EAccountTypeGameServer = 3,
	k_EAccountTypeAnonGameServer = 4,
	k_EAccountTypePending = 5,
	k_EAccountTypeContentServer = 6,
	k_EAccountTypeClan = 7,
	k_EAccountTypeChat = 8,
	k_EAccountTypeConsoleUser = 9,
	k_EAccountTypeAnonUser = 10,
	k_EAccountTypeMax
};

/** The instance of an individual account on the desktop. */
const uint32 k_unSteamUserDefaultInstance = 1;
/** Instance flag of a chat account that is a lobby (bit 50 of the id, bit 18 of the instance). */
const uint32 k_EChatInstanceFlagLobby = 1u << 18;

/** A Steam id: account (bits 0-31), instance (32-51), account type (52-55), universe (56-63). */
class CSteamID
{
public:
	CSteamID() : m_unAll64Bits(0) {}
	explicit CSteamID(uint64 ulSteamID) : m_unAll64Bits(ulSteamID) {}
	CSteamID(uint32 unAccountID, uint32 unInstance, EUniverse eUniverse, EAccountType eAccountType)
	{
		Set(unAccountID, unInstance, eUniverse, eAccountType);
	}

	void Set(uint32 unAccountID, uint32 unInstance, EUniverse eUniverse, EAccountType eAccountType)
	{
		m_unAll64Bits = uint64(unAccountID) | (uint64(unInstance & 0xFFFFFu) << 32) | (uint64(unsigned(eAccountType) & 0xFu) << 52) | (uint64(unsigned(eUniverse) & 0xFFu) << 56);
	}
	void SetFromUint64(uint64 ulSteamID) { m_unAll64Bits = ulSteamID; }
	uint64 ConvertToUint64() const { return m_unAll64Bits; }

	uint32 GetAccountID() const { return uint32(m_unAll64Bits & 0xFFFFFFFFull); }
	uint32 GetUnAccountInstance() const { return uint32((m_unAll64Bits >> 32) & 0xFFFFFu); }
	EAccountType GetEAccountType() const { return EAccountType((m_unAll64Bits >> 52) & 0xFu); }
	EUniverse GetEUniverse() const { return EUniverse((m_unAll64Bits >> 56) & 0xFFu); }

	bool BIndividualAccount() const { return GetEAccountType() == k_EAccountTypeIndividual || GetEAccountType() == k_EAccountTypeConsoleUser; }
	bool IsLobby() const { return GetEAccountType() == k_EAccountTypeChat && (GetUnAccountInstance() & k_EChatInstanceFlagLobby) != 0; }

	/** Universe 1 to 4, type 1 to 10; an individual needs an account and instance 1, a group an account and instance 0, a game server an account. */
	bool IsValid() const
	{
		const EAccountType Type = GetEAccountType();
		const EUniverse Universe = GetEUniverse();
		if (Type <= k_EAccountTypeInvalid || Type >= k_EAccountTypeMax) { return false; }
		if (Universe <= k_EUniverseInvalid || Universe >= k_EUniverseMax) { return false; }
		if (Type == k_EAccountTypeIndividual && (GetAccountID() == 0 || GetUnAccountInstance() != k_unSteamUserDefaultInstance)) { return false; }
		if (Type == k_EAccountTypeClan && (GetAccountID() == 0 || GetUnAccountInstance() != 0)) { return false; }
		if (Type == k_EAccountTypeGameServer && GetAccountID() == 0) { return false; }
		return true;
	}

	bool operator==(const CSteamID& Other) const { return m_unAll64Bits == Other.m_unAll64Bits; }
	bool operator!=(const CSteamID& Other) const { return m_unAll64Bits != Other.m_unAll64Bits; }
	bool operator<(const CSteamID& Other) const { return m_unAll64Bits < Other.m_unAll64Bits; }

private:
	uint64 m_unAll64Bits;
};

const CSteamID k_steamIDNil;

/**
 * A game id: app id in bits 0-23, kind in bits 24-31, mod id in bits 32-63 (stand-in: the mod id's
 * top bit, bit 63, marks a mod, shortcut or peer-to-peer id as the SDK's rule needs it).
 */
class CGameID
{
public:
	/** Stand-in values of the kinds. */
	enum EGameIDType
	{
		k_EGameIDTypeApp = 0,
		k_EGameIDTypeGameMod = 1,
		k_EGameIDTypeShortcut = 2,
		k_EGameIDTypeP2P = 3,
	};

	CGameID() : m_ulGameID(0) {}
	explicit CGameID(uint64 ulGameID) : m_ulGameID(ulGameID) {}
	explicit CGameID(AppId_t nAppID) : m_ulGameID(uint64(nAppID & 0xFFFFFFu)) {}

	uint64 ToUint64() const { return m_ulGameID; }
	AppId_t AppID() const { return AppId_t(m_ulGameID & 0xFFFFFFu); }
	EGameIDType Type() const { return EGameIDType((m_ulGameID >> 24) & 0xFFu); }
	uint32 ModID() const { return uint32(m_ulGameID >> 32); }

	bool IsMod() const { return Type() == k_EGameIDTypeGameMod; }
	bool IsShortcut() const { return Type() == k_EGameIDTypeShortcut; }
	bool IsP2PFile() const { return Type() == k_EGameIDTypeP2P; }
	bool IsSteamApp() const { return Type() == k_EGameIDTypeApp; }

	/** An app needs an app id; a mod an app id and the mod top bit; a shortcut no app id, the top bit and mod bits >= 5000; a P2P id no app id and the top bit. */
	bool IsValid() const
	{
		const uint32 ModTopBit = 0x80000000u;
		switch (Type())
		{
		case k_EGameIDTypeApp: return AppID() != k_uAppIdInvalid;
		case k_EGameIDTypeGameMod: return AppID() != k_uAppIdInvalid && (ModID() & ModTopBit) != 0;
		case k_EGameIDTypeShortcut: return AppID() == k_uAppIdInvalid && (ModID() & ModTopBit) != 0 && (ModID() & ~ModTopBit) >= 5000;
		case k_EGameIDTypeP2P: return AppID() == k_uAppIdInvalid && (ModID() & ModTopBit) != 0;
		default: return false;
		}
	}

	bool operator==(const CGameID& Other) const { return m_ulGameID == Other.m_ulGameID; }

private:
	uint64 m_ulGameID;
};

// --- Friends -----------------------------------------------------------------------------------

enum EPersonaState
{
	k_EPersonaStateOffline = 0,
	/** Stand-in: every logged-on user who set nothing else. */
	k_EPersonaStateOnline = 1,
	k_EPersonaStateBusy = 2,
	k_EPersonaStateAway = 3,
	k_EPersonaStateSnooze = 4,
	k_EPersonaStateLookingToTrade = 5,
	k_EPersonaStateLookingToPlay = 6,
	k_EPersonaStateInvisible = 7,
	k_EPersonaStateMax
};

enum EFriendRelationship
{
	/** Stand-in: no relationship. */
	k_EFriendRelationshipNone = 0,
	k_EFriendRelationshipBlocked = 1,
	k_EFriendRelationshipRequestRecipient = 2,
	/** Stand-in: befriended. */
	k_EFriendRelationshipFriend = 3,
	/** Stand-in: this user asked the other one. */
	k_EFriendRelationshipRequestInitiator = 4,
	k_EFriendRelationshipIgnored = 5,
	k_EFriendRelationshipIgnoredFriend = 6,
	k_EFriendRelationshipMax = 8
};

enum EFriendFlags
{
	k_EFriendFlagNone = 0x00,
	k_EFriendFlagBlocked = 0x01,
	k_EFriendFlagFriendshipRequested = 0x02,
	k_EFriendFlagImmediate = 0x04,
	/** Stand-in: co-members of a lobby this user is in. */
	k_EFriendFlagChatMember = 0x10,
	k_EFriendFlagRequestingFriendship = 0x80,
	k_EFriendFlagIgnored = 0x200,
	k_EFriendFlagIgnoredFriend = 0x400,
	k_EFriendFlagAll = 0xFFFF,
};

enum EPersonaChange
{
	k_EPersonaChangeName = 0x0001,
	k_EPersonaChangeStatus = 0x0002,
	k_EPersonaChangeComeOnline = 0x0004,
	k_EPersonaChangeGoneOffline = 0x0008,
	k_EPersonaChangeGamePlayed = 0x0010,
	k_EPersonaChangeGameServer = 0x0020,
	k_EPersonaChangeAvatar = 0x0040,
	k_EPersonaChangeRelationshipChanged = 0x0200,
	k_EPersonaChangeRichPresence = 0x4000,
};

// --- Matchmaking -------------------------------------------------------------------------------

enum ELobbyType
{
	k_ELobbyTypePrivate = 0,
	k_ELobbyTypeFriendsOnly = 1,
	k_ELobbyTypePublic = 2,
	/** Stand-in: listed nowhere, joinable by id (treated as private). */
	k_ELobbyTypeInvisible = 3,
};

/** Stand-in values; only Equal is used by the game. */
enum ELobbyComparison
{
	k_ELobbyComparisonEqualToOrLessThan = -2,
	k_ELobbyComparisonLessThan = -1,
	k_ELobbyComparisonEqual = 0,
	k_ELobbyComparisonGreaterThan = 1,
	k_ELobbyComparisonEqualToOrGreaterThan = 2,
	k_ELobbyComparisonNotEqual = 3,
};

enum ELobbyDistanceFilter
{
	k_ELobbyDistanceFilterClose = 0,
	k_ELobbyDistanceFilterDefault = 1,
	k_ELobbyDistanceFilterFar = 2,
	k_ELobbyDistanceFilterWorldwide = 3,
};

enum EChatEntryType
{
	k_EChatEntryTypeInvalid = 0,
	k_EChatEntryTypeChatMsg = 1,
	/** Stand-in: a test client's raw entry of another type. */
	k_EChatEntryTypeEmote = 4,
};

enum EChatRoomEnterResponse
{
	k_EChatRoomEnterResponseSuccess = 1,
	k_EChatRoomEnterResponseDoesntExist = 2,
	k_EChatRoomEnterResponseNotAllowed = 3,
	k_EChatRoomEnterResponseFull = 4,
	k_EChatRoomEnterResponseError = 5,
	k_EChatRoomEnterResponseBanned = 6,
	k_EChatRoomEnterResponseLimited = 7,
};

enum EChatMemberStateChange
{
	k_EChatMemberStateChangeEntered = 0x0001,
	k_EChatMemberStateChangeLeft = 0x0002,
	k_EChatMemberStateChangeDisconnected = 0x0004,
	k_EChatMemberStateChangeKicked = 0x0008,
	k_EChatMemberStateChangeBanned = 0x0010,
};

/** Lengths of rich presence (the 256-byte connect string of 337 included). */
const int k_cchMaxRichPresenceKeys = 30;
const int k_cchMaxRichPresenceKeyLength = 64;
const int k_cchMaxRichPresenceValueLength = 256;
