// What the simulated service holds: products, Epic accounts, product users and their credentials,
// logins per platform, lobbies (as immutable versions shared with the platforms' caches), invites,
// voice rooms, friends, presence, achievements, sanctions and reports; and its queue of calls in
// flight. The rules that act on it are documented where they are applied.
#pragma once

#include "EOSSDKInternal.h"
#include "SimRandom.h"
#include <set>
#include <utility>

/** One typed attribute, stored exactly as given. */
struct FEOSAttribute
{
	std::string Key;
	EOS_EAttributeType Type = EOS_AT_STRING;
	int64 AsInt64 = 0;
	double AsDouble = 0.0;
	bool AsBool = false;
	std::string AsUtf8;
	EOS_ELobbyAttributeVisibility Visibility = EOS_LAT_PUBLIC;
};

/** Finds an attribute by key, letter case ignored. */
const FEOSAttribute* EOSFindAttribute(const std::vector<FEOSAttribute>& Attributes, const std::string& Key);
/** Adds or replaces (by key, case ignored) / removes. */
void EOSSetAttribute(std::vector<FEOSAttribute>& Attributes, const FEOSAttribute& Attribute);
bool EOSRemoveAttribute(std::vector<FEOSAttribute>& Attributes, const std::string& Key);
/** The attribute of a caller's record (null key, unknown type or oversize value: false). */
bool EOSReadAttributeData(const EOS_Lobby_AttributeData* Data, FEOSAttribute& Out);

struct FEOSLobbyMember
{
	std::string ProductUserId;
	/** The platform it joined from (its membership goes stale with that platform). */
	uint64 PlatformId = 0;
	std::vector<FEOSAttribute> Attributes;
	/** Has a room in the lobby's RTC room (the lobby has one and its platform has RTC). */
	bool bInRoom = false;
	EOS_ERTCAudioStatus Sending = EOS_RTCAS_Enabled;
};

/** One version of a lobby. Never changed once shared: a change makes the next version. */
struct FEOSLobbyState
{
	std::string Id;
	std::string ProductKey;
	uint64 CreationOrder = 0;
	uint64 Version = 0;
	bool bOpen = true;
	std::string OwnerId;
	uint32 MaxMembers = 1;
	EOS_ELobbyPermissionLevel PermissionLevel = EOS_LPL_PUBLICADVERTISED;
	bool bPresenceEnabled = false;
	bool bAllowInvites = true;
	std::string BucketId;
	bool bDisableHostMigration = false;
	bool bRTCRoom = false;
	bool bJoinById = true;
	bool bRejoinAfterKickRequiresInvite = false;
	std::string RoomName;
	std::vector<FEOSAttribute> Attributes;
	/** In join order. */
	std::vector<FEOSLobbyMember> Members;

	const FEOSLobbyMember* FindMember(std::string_view ProductUserId) const;
	FEOSLobbyMember* FindMember(std::string_view ProductUserId);
};

/** A pending or rejected lobby invite. */
struct FEOSInvite
{
	std::string Id;
	std::string LobbyId;
	std::string SenderId;
	std::string TargetId;
	uint64 Sequence = 0;
	bool bRejected = false;
	/** The lobby as it was when the invite was sent; readable after the lobby closed. */
	std::shared_ptr<const FEOSLobbyState> Lobby;
};

struct FEOSAccountState
{
	std::string Id;
	std::string DisplayName;
	std::string SteamId;
	/** Other account -> status as this account sees it (NotFriends entries are erased). */
	std::vector<std::pair<std::string, EOS_EFriendsStatus>> Friends;
	std::vector<std::string> Blocked;
	bool bHasPresence = false;
	FEOSPlatform::FPresence Presence;

	EOS_EFriendsStatus GetStatus(const std::string& Other) const;
	void SetStatus(const std::string& Other, EOS_EFriendsStatus Status);
};

/** A token a failed login handed out, usable once on its platform. */
struct EOS_ContinuanceTokenDetails
{
	uint64 Id = 0;
};

struct FEOSContinuance
{
	uint64 PlatformId = 0;
	std::string ProductKey;
	/** For Connect: the credential key with no user. For Auth: the Steam id with no Epic account. */
	std::string Credential;
	bool bAuth = false;
	bool bUsed = false;
};

/** Voice state of one lobby room: what each listener receives. */
struct FEOSRoomVoice
{
	/** (listener, participant) -> receiving. */
	std::map<std::pair<std::string, std::string>, bool> Receiving;
	std::map<std::pair<std::string, std::string>, float> Volumes;
	std::map<std::string, float> ReceivingVolume;
};

struct FEOSServiceData
{
	FEOSServiceData();

	double DefaultLatency = FEOSSimService::DefaultLatencySeconds;
	std::map<const FSimProcess*, double> Latencies;
	double StaleTimeout = FEOSSimService::DefaultStaleTimeoutSeconds;
	bool bEmptySearchIsSuccess = false;

	std::vector<FEOSSimProduct> Products;
	std::map<std::string, FEOSAccountState> Accounts;
	/** Unused exchange codes -> account. */
	std::map<std::string, std::string> ExchangeCodes;
	/** Machine -> account of its saved login. */
	std::map<std::string, std::string> SavedLogins;
	/** "host:port" -> credential name -> account. */
	std::map<std::string, std::map<std::string, std::string>> DevTools;
	std::deque<FEOSSimScriptedLogin> PortalScript;
	std::deque<FEOSSimScriptedLogin> LinkScript;
	std::deque<bool> BlockScript;
	/** Epic id token -> account. */
	std::map<std::string, std::string> IdTokens;

	/** Product user -> product key. */
	std::map<std::string, std::string> ProductUsers;
	/** Product key + credential key -> product user. */
	std::map<std::string, std::string> CredentialUsers;
	/** Machine -> its device id. */
	std::map<std::string, std::string> DeviceIds;
	std::map<const EOS_ContinuanceTokenDetails*, FEOSContinuance> Continuances;
	std::vector<std::unique_ptr<EOS_ContinuanceTokenDetails>> ContinuanceTokens;

	/** Live platforms of running processes; a platform leaves on release, quit or crash. */
	std::map<uint64, FEOSPlatform*> Platforms;
	uint64 NextPlatformId = 1;
	/** Logins as the service sees them: platform -> product users / Epic accounts. */
	std::map<uint64, std::vector<std::string>> ConnectLogins;
	std::map<uint64, std::vector<std::string>> AuthLogins;

	std::map<std::string, std::shared_ptr<const FEOSLobbyState>> Lobbies;
	/** Lobby -> product user -> sequence of the kick. */
	std::map<std::string, std::map<std::string, uint64>> Kicks;
	/** By lower-case id. */
	std::map<std::string, FEOSInvite> Invites;
	std::map<std::string, FEOSRoomVoice> RoomVoices;
	uint64 NextLobbyOrder = 1;
	/** Ids the next lobby and invite take instead of new ones (empty: new ones). */
	std::string NextLobbyId;
	std::string NextInviteId;
	/** Named, else a new id of that length. */
	std::string TakeId(std::string& Named, int32 Length = 32) { return Named.empty() ? NewId(Length) : std::exchange(Named, std::string()); }
	uint64 NextSequence = 1;
	uint64 NextUiEventId = 1;

	std::map<std::string, std::vector<std::string>> Unlocked;
	std::map<std::string, std::vector<FEOSSimSanction>> SanctionLists;
	TArray<FEOSSimReport> Reports;
	std::map<std::string, std::pair<std::vector<FEOSSimAudioDevice>, std::vector<FEOSSimAudioDevice>>> AudioDevices;

	FSimRandom IdRandom;
	std::set<std::string> IssuedIds;

	/** Calls in flight to the service, by due time. */
	std::map<std::pair<double, uint64>, TFunction<void()>> InFlight;

	// --- Helpers the rules share ---

	static std::string ProductKeyOf(const FEOSPlatform& Platform);
	double LatencyOf(const FSimProcess* Process) const;
	FEOSPlatform* FindPlatform(uint64 PlatformId) const;
	/** A fresh id of Length hexadecimal characters, never issued before in this simulation. */
	std::string NewId(int32 Length = 32);
	/** Runs every call in flight that is due now. */
	void Pump();
	/** Sends work to the service Delay seconds from now (pumped then, or by any platform's tick). */
	void Send(double Delay, TFunction<void()> Work);

	bool IsConnectLoggedIn(uint64 PlatformId, const std::string& ProductUserId) const;
	bool IsAuthLoggedIn(uint64 PlatformId, const std::string& AccountId) const;
	/** Platforms where the product user / Epic account is logged in, in platform order. */
	std::vector<FEOSPlatform*> PlatformsOfUser(const std::string& ProductUserId) const;
	std::vector<FEOSPlatform*> PlatformsOfAccount(const std::string& AccountId) const;
	FEOSAccountState* FindAccount(const std::string& AccountId);

	/** Queues a notification on a platform one of its latencies from now. */
	void Deliver(FEOSPlatform& Platform, const TCHAR* Key, TFunction<void(FEOSPlatform&)> Run);
	/** Queues a notification for each platform of each recipient (product users), naming the recipient. */
	void DeliverToUsers(const std::vector<std::string>& Recipients, const TCHAR* Key, TFunction<void(FEOSPlatform&, const std::string& Recipient)> Run);

	// --- Lobby rules (EOSServiceLobby.cpp) ---

	std::shared_ptr<FEOSLobbyState> Edit(const std::string& LobbyId);
	void Commit(const std::shared_ptr<FEOSLobbyState>& Next);
	std::shared_ptr<const FEOSLobbyState> FindLobby(const std::string& LobbyId) const;
	/** Sends the lobby's member-status notification to each recipient, with the lobby version. */
	void NotifyMemberStatus(const std::shared_ptr<const FEOSLobbyState>& Lobby, const std::vector<std::string>& Recipients, const std::string& Target, EOS_ELobbyMemberStatus Status);
	void NotifyLobbyUpdate(const std::shared_ptr<const FEOSLobbyState>& Lobby);
	void NotifyMemberUpdate(const std::shared_ptr<const FEOSLobbyState>& Lobby, const std::string& Target);
	void NotifyRoomConnection(const std::shared_ptr<const FEOSLobbyState>& Lobby, const std::string& Member, bool bConnected);
	/** Removes a member as a leave, kick or disconnection, with the ownership rules and notifications. Gives the
	 *  lobby's state after it (a closed lobby is no longer found by id), or its state as it was when nothing changed. */
	std::shared_ptr<const FEOSLobbyState> RemoveMember(const std::string& LobbyId, const std::string& ProductUserId, EOS_ELobbyMemberStatus How);
	/** A platform is gone (released, quit, crashed): its memberships end as DISCONNECTED after the stale time-out. */
	void OnPlatformGone(uint64 PlatformId);
	/** Seconds since 1970 on the service's clock. */
	int64 UnixNow() const;
};

/** The running simulation's service data, or null without a simulation. */
FEOSServiceData* EOSService();

/** A continuance token of a platform (Connect, or Auth for an unlinked external account). */
EOS_ContinuanceToken EOSNewContinuance(FEOSServiceData& S, uint64 PlatformId, const std::string& ProductKey, const std::string& Credential, bool bAuth);
/** Uses a token once: EOS_InvalidAuth when used, foreign, of another platform or of the other interface. */
EOS_EResult EOSTakeContinuance(FEOSServiceData& S, EOS_ContinuanceToken Token, uint64 PlatformId, bool bAuth, FEOSContinuance& Out);
/** Moves the friendship of two accounts to (A's view, B's view), with a FriendsUpdate to both sides. */
void EOSChangeFriendship(FEOSServiceData& S, const std::string& A, const std::string& B, EOS_EFriendsStatus StatusOfBForA, EOS_EFriendsStatus StatusOfAForB);
/** Sends an account's blocked list to its platforms' caches. */
void EOSPushBlockedList(FEOSServiceData& S, const std::string& AccountId);
/** A participant's state in a lobby's room: ParticipantUpdated to the other members registered for the room. */
void EOSNotifyParticipant(FEOSServiceData& S, const std::string& LobbyId, const std::string& ProductUserId, bool bSpeaking, EOS_ERTCAudioStatus AudioStatus);
