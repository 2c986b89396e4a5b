// The simulated Steam network's records and the operations shared by the SDK interfaces and
// the test-facing API (SteamNetwork.h states the rules they keep).
#pragma once

#include "CoreMinimal.h"
#include "SteamClient.h"
#include "SteamNetwork.h"
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using FSteamKeyValues = std::vector<std::pair<std::string, std::string>>;

/** An ordered key/value list; keys match exactly. */
namespace SteamKeyValues
{
	/** Looked up by the caller's text as it is (no key string made). */
	const std::string* Find(const FSteamKeyValues& List, std::string_view Key);
	/** Sets (or, with an empty value, removes) a key; returns whether anything changed. */
	bool Set(FSteamKeyValues& List, const std::string& Key, const std::string& Value);
	bool Remove(FSteamKeyValues& List, const std::string& Key);
}

struct FSteamUserRecord
{
	CSteamID Id;
	std::string PersonaName;
	EPersonaState ChosenState = k_EPersonaStateOnline;
	CGameID OtherGame;
	FSteamKeyValues RichPresence;
	/** The client the user is signed in to, while it runs. */
	FSteamClient* Client = nullptr;
	bool bLoggedOn = false;

	int32 AvatarImage = 0;
	double AvatarReadyTime = 0.0;
	bool bAvatarForever = false;
	/** Clients (by user) that saw the avatar loading and get 334 when it is ready. */
	std::set<FSteamClient*> AvatarWaiters;

	std::vector<uint64> PlayedWith;
	int32 StoreStatsCount = 0;
	std::map<AppId_t, std::set<std::string>> Achievements;
};

struct FSteamImage
{
	int32 Width = 0;
	int32 Height = 0;
	std::vector<uint8> Rgba;
};

struct FSteamLobbyMember
{
	uint64 Id = 0;
	FSteamKeyValues Data;
};

struct FSteamChatEntry
{
	uint64 Sender = 0;
	std::string Bytes;
	EChatEntryType Type = k_EChatEntryTypeChatMsg;
};

struct FSteamLobby
{
	CSteamID Id;
	AppId_t App = 0;
	ELobbyType Type = k_ELobbyTypePublic;
	int32 MemberLimit = 0;
	bool bJoinable = true;
	uint64 Owner = 0;
	std::vector<FSteamLobbyMember> Members;
	FSteamKeyValues Data;
	std::vector<FSteamChatEntry> Chat;
	/** Invitee to inviter. */
	std::map<uint64, uint64> Invited;

	FSteamLobbyMember* FindMember(uint64 User);
	bool IsMember(uint64 User) const;
};

struct FSteamTicket
{
	HAuthTicket Handle = 0;
	uint64 User = 0;
	std::string Identity;
	AppId_t App = 0;
	std::vector<uint8> Bytes;
	bool bLive = true;
};

struct FSteamNetwork::FState
{
	double DefaultLatency = 0.0;
	std::map<int32, double> CallbackLatency;
	double EntryNoticeDelay = 0.0;
	double CrashTimeout = DefaultCrashTimeout;

	std::map<uint64, FSteamUserRecord> Users;
	uint32 NextAccount = 1001;
	/** Relationship of first toward second; the order in which relationships began. */
	std::map<std::pair<uint64, uint64>, EFriendRelationship> Relations;
	std::vector<std::pair<uint64, uint64>> RelationOrder;

	std::vector<std::unique_ptr<FSteamLobby>> Lobbies;
	uint32 NextLobbyAccount = 1;
	std::map<int32, FSteamImage> Images;
	int32 NextImage = 1;
	std::vector<FSteamTicket> Tickets;
	HAuthTicket NextTicket = 1;
	SteamAPICall_t NextCall = 1;
	std::vector<FSteamGameInvite> GameInvites;
	std::map<AppId_t, std::set<std::string>> AchievementNames;
	std::set<FSteamClient*> Clients;

	/** 505 coalescing: what was posted this simulation step (kept as numbers; emptied, not freed, each step). */
	struct FCoalescedUpdate
	{
		uint64 Lobby = 0;
		uint64 MemberField = 0;
		const void* Writer = nullptr;
	};
	uint64 CoalesceStep = ~0ull;
	std::vector<FCoalescedUpdate> CoalescedUpdates;

	// --- Lookups ----------------------------------------------------------------------------------

	FSteamUserRecord* FindUser(uint64 Id);
	const FSteamUserRecord* FindUser(uint64 Id) const;
	FSteamLobby* FindLobby(uint64 Id);
	/** The client of a logged-on user, else null. */
	FSteamClient* OnlineClient(uint64 User) const;
	double LatencyOf(int32 CallbackId) const;
	SteamAPICall_t TakeCallHandle() { return NextCall++; }

	EFriendRelationship Relation(uint64 Of, uint64 Toward) const;
	void SetRelation(uint64 Of, uint64 Toward, EFriendRelationship Relationship);
	static int32 FlagsOf(EFriendRelationship Relationship);
	bool IsFriend(uint64 A, uint64 B) const { return Relation(A, B) == k_EFriendRelationshipFriend; }
	/** The user's friend list for the flags, in the order the relationships began. */
	std::vector<uint64> FriendsWithFlags(uint64 User, int32 Flags) const;
	/** Known to the client: itself, users it has a relationship with, lobby co-members, users it fetched. */
	bool IsKnownTo(const FSteamClient& Client, uint64 User) const;
	EPersonaState VisibleState(uint64 User) const;
	/** What the user plays: another game the test set, else its running client's app; nil otherwise. */
	CGameID GamePlayed(uint64 User) const;

	// --- Sending ----------------------------------------------------------------------------------

	template <typename T>
	void SendTo(uint64 User, const T& Payload, double ExtraDelay = 0.0, TFunction<void()> OnDeliver = TFunction<void()>())
	{
		if (FSteamClient* Client = OnlineClient(User))
		{
			Client->PostCallback(Payload, LatencyOf(T::k_iCallback) + ExtraDelay, std::move(OnDeliver));
		}
	}
	/** 304 to every online friend of the user. */
	void SendPersonaChangeToFriends(uint64 User, int32 Flags);
	void SendPersonaChange(uint64 To, uint64 About, int32 Flags);
	/** 336 to every client that asked for the user's rich presence. */
	void SendRichPresenceUpdate(uint64 User);
	/** 505 to every member (coalesced per writer, lobby and member field each step). */
	void SendDataUpdate(FSteamLobby& Lobby, uint64 MemberField, const void* Writer);
	void SendChatUpdate(FSteamLobby& Lobby, uint64 Changed, uint32 Flags, double ExtraDelay = 0.0);
	/** Keeps a chat entry and sends 507 to every member, the sender included. */
	void AddChatEntry(FSteamLobby& Lobby, uint64 Sender, std::string Bytes, EChatEntryType Type);

	// --- Lobby life -------------------------------------------------------------------------------

	/** Adds (or keeps) a member; 506 entered to the others. */
	void AddMember(FSteamLobby& Lobby, uint64 User);
	/** Removes a member (flags: left, disconnected, kicked); moves ownership; destroys an empty lobby. Returns false when it was no member. */
	bool RemoveMember(uint64 LobbyId, uint64 User, uint32 Flags);
	/** Every lobby the user is in, left with the flags. */
	void RemoveFromAllLobbies(uint64 User, uint32 Flags);
	/** Why the user cannot join (an enter response), or success. */
	EChatRoomEnterResponse JoinRule(const FSteamLobby& Lobby, uint64 User) const;
	bool IsListed(const FSteamLobby& Lobby, const FSteamClient& Client) const;
	FSteamLobbyView ViewOf(const FSteamLobby& Lobby) const;

	// --- Users going away -------------------------------------------------------------------------

	/** The user logs off: lobbies see it disconnect, tickets end, friends see it go offline. */
	void LogOffUser(uint64 User, uint32 LobbyFlags);
	void EndTickets(uint64 User);
	void AttachClient(FSteamClient& Client);
	void DetachClient(FSteamClient& Client, uint32 LobbyFlags);
};
