// The network's shared operations: lookups, relationships, sending, lobby membership and users going away.
#include "SteamNetworkState.h"

#include "HAL/PlatformTime.h"
#include "SimProcess.h"
#include "Simulation.h"
#include <algorithm>

// --- Key/value lists -------------------------------------------------------------------------------

const std::string* SteamKeyValues::Find(const FSteamKeyValues& List, std::string_view Key)
{
	for (const auto& Entry : List)
	{
		if (Entry.first == Key) { return &Entry.second; }
	}
	return nullptr;
}

// Appends a key after the scan finds no match, so a list built through here holds each key once
// and keeps the order in which keys first arrived. Writing the value already stored returns false,
// which lets a caller skip a change notice.
bool SteamKeyValues::Set(FSteamKeyValues& List, const std::string& Key, const std::string& Value)
{
	// An empty value is not stored: on a present key it removes the entry and returns true, on an
	// absent key it returns false.
	if (Value.empty()) { return Remove(List, Key); }
	for (auto& Entry : List)
	{
		if (Entry.first == Key)
		{
			if (Entry.second == Value) { return false; }
			Entry.second = Value;
			return true;
		}
	}
	List.emplace_back(Key, Value);
	return true;
}

bool SteamKeyValues::Remove(FSteamKeyValues& List, const std::string& Key)
{
	for (auto It = List.begin(); It != List.end(); ++It)
	{
		if (It->first == Key)
		{
			// Erasing invalidates the iterator, so the loop has to end here.
			List.erase(It);
			return true;
		}
	}
	return false;
}

// The pointer leads into the Members vector, so adding or removing a member can invalidate it.
FSteamLobbyMember* FSteamLobby::FindMember(uint64 User)
{
	for (FSteamLobbyMember& Member : Members)
	{
		if (Member.Id == User) { return &Member; }
	}
	return nullptr;
}

bool FSteamLobby::IsMember(uint64 User) const
{
	return std::any_of(Members.begin(), Members.end(), [User](const FSteamLobbyMember& Member) { return Member.Id == User; });
}

// --- Lookups ---------------------------------------------------------------------------------------

FSteamUserRecord* FSteamNetwork::FState::FindUser(uint64 Id)
{
	// Uses find rather than the index operator, so asking for an unknown id does not create a
	// record.
	auto Found = Users.find(Id);
	return Found != Users.end() ? &Found->second : nullptr;
}

const FSteamUserRecord* FSteamNetwork::FState::FindUser(uint64 Id) const
{
	auto Found = Users.find(Id);
	return Found != Users.end() ? &Found->second : nullptr;
}

// Lobbies are held by unique_ptr, so the returned pointer survives growth of the list, but not the
// removal of that lobby by RemoveMember.
FSteamLobby* FSteamNetwork::FState::FindLobby(uint64 Id)
{
	for (const auto& Lobby : Lobbies)
	{
		if (Lobby->Id.ConvertToUint64() == Id) { return Lobby.get(); }
	}
	return nullptr;
}

FSteamClient* FSteamNetwork::FState::OnlineClient(uint64 User) const
{
	const FSteamUserRecord* Record = FindUser(User);
	// A user can be logged on with no client attached. That gives null too, and SendTo then drops
	// the message.
	return Record != nullptr && Record->bLoggedOn ? Record->Client : nullptr;
}

double FSteamNetwork::FState::LatencyOf(int32 CallbackId) const
{
	auto Found = CallbackLatency.find(CallbackId);
	// An entry for the callback replaces the default rather than adding to it. With a default of
	// 0.05 and 0.2 set for 505, a 505 takes 0.2, and an entry of 0 beats the default as well.
	return Found != CallbackLatency.end() ? Found->second : DefaultLatency;
}

// Relationships have a direction: this is how Of regards Toward, and the reverse pair is a
// separate entry that may differ. A missing pair reads as none.
EFriendRelationship FSteamNetwork::FState::Relation(uint64 Of, uint64 Toward) const
{
	auto Found = Relations.find({ Of, Toward });
	return Found != Relations.end() ? Found->second : k_EFriendRelationshipNone;
}

// Writes one direction only, so a mutual friendship takes two calls. Relations and RelationOrder
// must hold the same pairs, because the friend lists walk the order and look up the value.
void FSteamNetwork::FState::SetRelation(uint64 Of, uint64 Toward, EFriendRelationship Relationship)
{
	const std::pair<uint64, uint64> Key(Of, Toward);
	if (Relationship == k_EFriendRelationshipNone)
	{
		// None is stored as absence. A pair that is removed and set again later therefore goes to
		// the end of the order.
		Relations.erase(Key);
		RelationOrder.erase(std::remove(RelationOrder.begin(), RelationOrder.end(), Key), RelationOrder.end());
		return;
	}
	// Tested before the assignment below, which would create the entry. A change such as friend to
	// blocked keeps the pair's old place in the order.
	if (Relations.count(Key) == 0) { RelationOrder.push_back(Key); }
	Relations[Key] = Relationship;
}

int32 FSteamNetwork::FState::FlagsOf(EFriendRelationship Relationship)
{
	switch (Relationship)
	{
	case k_EFriendRelationshipBlocked: return k_EFriendFlagBlocked;
	case k_EFriendRelationshipRequestRecipient: return k_EFriendFlagFriendshipRequested;
	case k_EFriendRelationshipFriend: return k_EFriendFlagImmediate;
	case k_EFriendRelationshipRequestInitiator: return k_EFriendFlagRequestingFriendship;
	case k_EFriendRelationshipIgnored: return k_EFriendFlagIgnored;
	case k_EFriendRelationshipIgnoredFriend: return k_EFriendFlagIgnoredFriend;
	// Relationships without a flag give 0, which matches no mask, so FriendsWithFlags leaves them
	// out.
	default: return 0;
	}
}

std::vector<uint64> FSteamNetwork::FState::FriendsWithFlags(uint64 User, int32 Flags) const
{
	std::vector<uint64> Result;
	for (const auto& Key : RelationOrder)
	{
		if (Key.first == User && (FlagsOf(Relation(Key.first, Key.second)) & Flags) != 0) { Result.push_back(Key.second); }
	}
	return Result;
}

bool FSteamNetwork::FState::IsKnownTo(const FSteamClient& Client, uint64 User) const
{
	const uint64 Self = Client.GetUser().ConvertToUint64();
	if (User == Self || Client.FetchedUsers.count(User) != 0) { return true; }
	// Either direction is enough: a user who has blocked or invited this one is known even when
	// nothing is held the other way.
	if (Relation(Self, User) != k_EFriendRelationshipNone || Relation(User, Self) != k_EFriendRelationshipNone) { return true; }
	for (const auto& Lobby : Lobbies)
	{
		if (Lobby->IsMember(Self) && Lobby->IsMember(User)) { return true; }
	}
	return false;
}

// Depends on the logged-on flag alone, so a user without a client still shows its chosen state.
EPersonaState FSteamNetwork::FState::VisibleState(uint64 User) const
{
	const FSteamUserRecord* Record = FindUser(User);
	return Record != nullptr && Record->bLoggedOn ? Record->ChosenState : k_EPersonaStateOffline;
}

CGameID FSteamNetwork::FState::GamePlayed(uint64 User) const
{
	const FSteamUserRecord* Record = FindUser(User);
	if (Record == nullptr || !Record->bLoggedOn) { return CGameID(); }
	// The game set explicitly wins over a running client, but a logged-off user plays nothing even
	// when one is set.
	if (Record->OtherGame.IsValid()) { return Record->OtherGame; }
	return Record->Client != nullptr && Record->Client->IsRunning() ? CGameID(Record->Client->GetAppId()) : CGameID();
}

// --- Sending ---------------------------------------------------------------------------------------

void FSteamNetwork::FState::SendPersonaChange(uint64 To, uint64 About, int32 Flags)
{
	PersonaStateChange_t Payload{};
	Payload.m_ulSteamID = About;
	Payload.m_nChangeFlags = Flags;
	SendTo(To, Payload);
}

void FSteamNetwork::FState::SendPersonaChangeToFriends(uint64 User, int32 Flags)
{
	for (const auto& Key : RelationOrder)
	{
		// Looks for pairs that point at the user: those told are the ones who hold the user as a
		// friend, whatever the user holds toward them.
		if (Key.second == User && Relation(Key.first, Key.second) == k_EFriendRelationshipFriend) { SendPersonaChange(Key.first, User, Flags); }
	}
}

void FSteamNetwork::FState::SendRichPresenceUpdate(uint64 User)
{
	const CGameID Game = GamePlayed(User);
	for (FSteamClient* Client : Clients)
	{
		if (Client->RichPresenceRequested.count(User) == 0) { continue; }
		FriendRichPresenceUpdate_t Payload{};
		Payload.m_steamIDFriend = CSteamID(User);
		Payload.m_nAppID = Game.AppID();
		SendTo(Client->GetUser().ConvertToUint64(), Payload);
	}
}

void FSteamNetwork::FState::SendDataUpdate(FSteamLobby& Lobby, uint64 MemberField, const void* Writer)
{
	FSimulation* Simulation = FSimulation::Get();
	const uint64 Step = Simulation != nullptr ? Simulation->GetStepCount() : 0;
	// The list covers a single step and is emptied when the step number moves on. CoalesceStep
	// starts at the highest 64-bit value, so step 0 also counts as new. With no simulation the
	// step reads as 0.
	if (Step != CoalesceStep)
	{
		CoalesceStep = Step;
		CoalescedUpdates.clear();
	}
	const uint64 LobbyId = Lobby.Id.ConvertToUint64();
	for (const FCoalescedUpdate& Posted : CoalescedUpdates)
	{
		// Two writes by one writer to the same lobby and field in step 7 send one update; a write
		// in step 8, or by another writer in step 7, sends its own.
		if (Posted.Lobby == LobbyId && Posted.MemberField == MemberField && Posted.Writer == Writer) { return; }
	}
	CoalescedUpdates.push_back(FCoalescedUpdate{ LobbyId, MemberField, Writer });
	LobbyDataUpdate_t Payload{};
	Payload.m_ulSteamIDLobby = LobbyId;
	Payload.m_ulSteamIDMember = MemberField;
	Payload.m_bSuccess = 1;
	for (const FSteamLobbyMember& Member : Lobby.Members) { SendTo(Member.Id, Payload); }
}

void FSteamNetwork::FState::SendChatUpdate(FSteamLobby& Lobby, uint64 Changed, uint32 Flags, double ExtraDelay)
{
	LobbyChatUpdate_t Payload{};
	Payload.m_ulSteamIDLobby = Lobby.Id.ConvertToUint64();
	Payload.m_ulSteamIDUserChanged = Changed;
	Payload.m_ulSteamIDMakingChange = Changed;
	Payload.m_rgfChatMemberStateChange = Flags;
	// Goes to the members as they stand now. RemoveMember takes the user out first, so the one who
	// left gets no notice.
	for (const FSteamLobbyMember& Member : Lobby.Members) { SendTo(Member.Id, Payload, ExtraDelay); }
}

void FSteamNetwork::FState::AddChatEntry(FSteamLobby& Lobby, uint64 Sender, std::string Bytes, EChatEntryType Type)
{
	Lobby.Chat.push_back(FSteamChatEntry{ Sender, std::move(Bytes), Type });
	LobbyChatMsg_t Message{};
	Message.m_ulSteamIDLobby = Lobby.Id.ConvertToUint64();
	Message.m_eChatEntryType = uint8(Type);
	// The chat id is the entry's index in Chat, so the entry must be stored first: the third
	// message gets id 2. Removing earlier entries would shift the ids already sent.
	Message.m_iChatID = uint32(Lobby.Chat.size() - 1);
	for (const FSteamLobbyMember& Member : Lobby.Members) { SendTo(Member.Id, Message); }
}

// --- Lobby life ------------------------------------------------------------------------------------

void FSteamNetwork::FState::AddMember(FSteamLobby& Lobby, uint64 User)
{
	// A repeated add keeps the member's data and place in the join order, and sends nothing.
	if (Lobby.IsMember(User)) { return; }
	// Appending keeps Members in join order, which RemoveMember relies on to choose the next
	// owner. JoinRule is not consulted here.
	Lobby.Members.push_back(FSteamLobbyMember{ User, {} });
	if (Lobby.Owner == 0) { Lobby.Owner = User; }
	LobbyChatUpdate_t Payload{};
	Payload.m_ulSteamIDLobby = Lobby.Id.ConvertToUint64();
	Payload.m_ulSteamIDUserChanged = User;
	Payload.m_ulSteamIDMakingChange = User;
	Payload.m_rgfChatMemberStateChange = k_EChatMemberStateChangeEntered;
	for (const FSteamLobbyMember& Member : Lobby.Members)
	{
		if (Member.Id != User) { SendTo(Member.Id, Payload, EntryNoticeDelay); }
	}
}

bool FSteamNetwork::FState::RemoveMember(uint64 LobbyId, uint64 User, uint32 Flags)
{
	FSteamLobby* Lobby = FindLobby(LobbyId);
	if (Lobby == nullptr || !Lobby->IsMember(User)) { return false; }
	Lobby->Members.erase(std::remove_if(Lobby->Members.begin(), Lobby->Members.end(), [User](const FSteamLobbyMember& Member) { return Member.Id == User; }), Lobby->Members.end());
	if (Lobby->Members.empty())
	{
		Lobbies.erase(std::remove_if(Lobbies.begin(), Lobbies.end(), [LobbyId](const std::unique_ptr<FSteamLobby>& Entry) { return Entry->Id.ConvertToUint64() == LobbyId; }), Lobbies.end());
		// The lobby was destroyed with its last member, so the Lobby pointer is dangling from here
		// on and nobody is left to notify.
		return true;
	}
	if (Lobby->Owner == User)
	{
		// The longest-standing member: the first in join order.
		Lobby->Owner = Lobby->Members.front().Id;
	}
	SendChatUpdate(*Lobby, User, Flags);
	return true;
}

void FSteamNetwork::FState::RemoveFromAllLobbies(uint64 User, uint32 Flags)
{
	// Ids are collected first because RemoveMember can erase from Lobbies, which would break a
	// loop running over it.
	std::vector<uint64> Ids;
	for (const auto& Lobby : Lobbies)
	{
		if (Lobby->IsMember(User)) { Ids.push_back(Lobby->Id.ConvertToUint64()); }
	}
	for (uint64 Id : Ids) { RemoveMember(Id, User, Flags); }
}

// The order of the checks decides the answer. Members pass even when the lobby is closed or full,
// and a closed lobby refuses even the invited. An invitation lifts the friends-only and private
// rules but not the limit: with 4 of 4 places taken, an invited user gets Full.
EChatRoomEnterResponse FSteamNetwork::FState::JoinRule(const FSteamLobby& Lobby, uint64 User) const
{
	if (Lobby.IsMember(User)) { return k_EChatRoomEnterResponseSuccess; }
	if (!Lobby.bJoinable) { return k_EChatRoomEnterResponseNotAllowed; }
	const bool bInvited = Lobby.Invited.count(User) != 0;
	if (Lobby.Type == k_ELobbyTypeFriendsOnly && !bInvited)
	{
		// One member whom the joining user holds as a friend is enough; it need not be the owner.
		const bool bFriendOfMember = std::any_of(Lobby.Members.begin(), Lobby.Members.end(), [&](const FSteamLobbyMember& Member) { return IsFriend(User, Member.Id); });
		if (!bFriendOfMember) { return k_EChatRoomEnterResponseNotAllowed; }
	}
	if ((Lobby.Type == k_ELobbyTypePrivate || Lobby.Type == k_ELobbyTypeInvisible) && !bInvited) { return k_EChatRoomEnterResponseNotAllowed; }
	if (int32(Lobby.Members.size()) >= Lobby.MemberLimit) { return k_EChatRoomEnterResponseFull; }
	return k_EChatRoomEnterResponseSuccess;
}

bool FSteamNetwork::FState::IsListed(const FSteamLobby& Lobby, const FSteamClient& Client) const
{
	// The member count is not looked at, so a full lobby still counts as listed.
	return Lobby.Type == k_ELobbyTypePublic && Lobby.bJoinable && Lobby.App == Client.GetAppId();
}

FSteamLobbyView FSteamNetwork::FState::ViewOf(const FSteamLobby& Lobby) const
{
	FSteamLobbyView View;
	// The view holds its own copy of the data, so later changes to the lobby do not show in it.
	View.Data = Lobby.Data;
	View.MemberLimit = Lobby.MemberLimit;
	View.NumMembers = int32(Lobby.Members.size());
	return View;
}

// --- Users going away ------------------------------------------------------------------------------

void FSteamNetwork::FState::EndTickets(uint64 User)
{
	for (FSteamTicket& Ticket : Tickets)
	{
		// Ended tickets stay in the list, marked as not live.
		if (Ticket.User == User) { Ticket.bLive = false; }
	}
}

void FSteamNetwork::FState::LogOffUser(uint64 User, uint32 LobbyFlags)
{
	FSteamUserRecord* Record = FindUser(User);
	// Makes a second log-off harmless: no repeated notices to lobbies or friends.
	if (Record == nullptr || !Record->bLoggedOn) { return; }
	RemoveFromAllLobbies(User, LobbyFlags);
	EndTickets(User);
	// Cleared before friends are told, so VisibleState and GamePlayed already answer offline and
	// no game. Record->Client is left alone; AttachClient and DetachClient manage it.
	Record->bLoggedOn = false;
	SendPersonaChangeToFriends(User, k_EPersonaChangeStatus | k_EPersonaChangeGoneOffline | k_EPersonaChangeGamePlayed);
}

void FSteamNetwork::FState::AttachClient(FSteamClient& Client)
{
	Clients.insert(&Client);
	FSteamUserRecord* Record = FindUser(Client.GetUser().ConvertToUint64());
	if (Record == nullptr) { return; }
	if (Record->Client != nullptr && Record->Client != &Client)
	{
		// Signing in elsewhere signs the other client out.
		LogOffUser(Record->Id.ConvertToUint64(), k_EChatMemberStateChangeDisconnected);
	}
	Record->Client = &Client;
	// A client set up as logged off is attached all the same, but its user stays offline and
	// friends hear nothing.
	if (Client.Setup.bLoggedOn)
	{
		Record->bLoggedOn = true;
		SendPersonaChangeToFriends(Record->Id.ConvertToUint64(), k_EPersonaChangeStatus | k_EPersonaChangeComeOnline | k_EPersonaChangeGamePlayed);
	}
}

void FSteamNetwork::FState::DetachClient(FSteamClient& Client, uint32 LobbyFlags)
{
	Clients.erase(&Client);
	// The client may be waiting for anyone's avatar, so all records are searched. This comes
	// before the early return below, since a replaced client can still be in these sets and its
	// raw pointer must not stay behind.
	for (auto& Entry : Users)
	{
		Entry.second.AvatarWaiters.erase(&Client);
	}
	FSteamUserRecord* Record = FindUser(Client.GetUser().ConvertToUint64());
	// When a newer client has taken over the user, the old one going away must not log off the new
	// session.
	if (Record == nullptr || Record->Client != &Client) { return; }
	LogOffUser(Record->Id.ConvertToUint64(), LobbyFlags);
	Record->Client = nullptr;
}
