/*
 * Answers the friends calls of one client from the simulated network's state. Each call first
 * passes through Client.BeginCall under its own name; a null state there ends it with a neutral
 * answer such as an empty string, 0, false or a nil id. Reads go to the user records the network
 * shares between clients, while what this client has asked for or opened stays in FSteamClient.
 * Changes to rich presence are written to the user's record and then announced through the state.
 * Another user's rich presence reads as empty until RequestFriendRichPresence has been called for
 * that user.
 */
#include "SteamFriendsImpl.h"

#include "HAL/PlatformTime.h"
#include "SteamClient.h"
#include "SteamNetworkState.h"
#include <cstring>

namespace
{
	uint64 SelfOf(const FSteamClient& Client) { return Client.GetUser().ConvertToUint64(); }
}

const char* FSteamFriendsImpl::GetPersonaName()
{
	// The false waives the log-on check, so the name can be read while the user is logged off. The
	// client must still be running.
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::GetPersonaName", false);
	const FSteamUserRecord* Record = State != nullptr ? State->FindUser(SelfOf(Client)) : nullptr;
	return Client.KeepString(Record != nullptr ? Record->PersonaName : std::string());
}

EPersonaState FSteamFriendsImpl::GetPersonaState()
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::GetPersonaState", false);
	return State != nullptr ? State->VisibleState(SelfOf(Client)) : k_EPersonaStateOffline;
}

int FSteamFriendsImpl::GetFriendCount(int iFriendFlags)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::GetFriendCount");
	return State != nullptr ? int(State->FriendsWithFlags(SelfOf(Client), iFriendFlags).size()) : 0;
}

CSteamID FSteamFriendsImpl::GetFriendByIndex(int iFriend, int iFriendFlags)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::GetFriendByIndex");
	if (State == nullptr || iFriend < 0) { return k_steamIDNil; }
	// The list is fetched anew on each call, so an index fits only a GetFriendCount made with the
	// same flags and an unchanged set of friends. With three matches, 0 to 2 give an id and 3
	// gives nil.
	const std::vector<uint64> Friends = State->FriendsWithFlags(SelfOf(Client), iFriendFlags);
	return size_t(iFriend) < Friends.size() ? CSteamID(Friends[size_t(iFriend)]) : k_steamIDNil;
}

EFriendRelationship FSteamFriendsImpl::GetFriendRelationship(CSteamID steamIDFriend)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::GetFriendRelationship");
	return State != nullptr ? State->Relation(SelfOf(Client), steamIDFriend.ConvertToUint64()) : k_EFriendRelationshipNone;
}

EPersonaState FSteamFriendsImpl::GetFriendPersonaState(CSteamID steamIDFriend)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::GetFriendPersonaState");
	// A user this client does not know looks offline, just as when the call is refused, so a
	// caller cannot tell the cases apart.
	if (State == nullptr || !State->IsKnownTo(Client, steamIDFriend.ConvertToUint64())) { return k_EPersonaStateOffline; }
	return State->VisibleState(steamIDFriend.ConvertToUint64());
}

const char* FSteamFriendsImpl::GetFriendPersonaName(CSteamID steamIDFriend)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::GetFriendPersonaName");
	const FSteamUserRecord* Record = State != nullptr && State->IsKnownTo(Client, steamIDFriend.ConvertToUint64()) ? State->FindUser(steamIDFriend.ConvertToUint64()) : nullptr;
	return Client.KeepString(Record != nullptr ? Record->PersonaName : std::string());
}

bool FSteamFriendsImpl::GetFriendGamePlayed(CSteamID steamIDFriend, FriendGameInfo_t* pFriendGameInfo)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::GetFriendGamePlayed");
	const uint64 Friend = steamIDFriend.ConvertToUint64();
	if (State == nullptr || !State->IsKnownTo(Client, Friend)) { return false; }
	const CGameID Game = State->GamePlayed(Friend);
	// An invalid game id counts as not playing: the call fails and the caller's struct keeps its
	// old contents.
	if (!Game.IsValid()) { return false; }
	// The struct is optional, so a caller may ask just whether the friend is in a game.
	if (pFriendGameInfo != nullptr)
	{
		*pFriendGameInfo = FriendGameInfo_t{};
		pFriendGameInfo->m_gameID = Game;
		// The first lobby in the network's order that holds the friend wins. With none, the lobby
		// id stays as the reset above left it.
		for (const auto& Lobby : State->Lobbies)
		{
			if (Lobby->IsMember(Friend))
			{
				pFriendGameInfo->m_steamIDLobby = Lobby->Id;
				break;
			}
		}
	}
	return true;
}

bool FSteamFriendsImpl::HasFriend(CSteamID steamIDFriend, int iFriendFlags)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::HasFriend");
	// One shared bit between the relation's flags and the mask is enough; a mask of 0 therefore
	// matches nobody.
	return State != nullptr && (FSteamNetwork::FState::FlagsOf(State->Relation(SelfOf(Client), steamIDFriend.ConvertToUint64())) & iFriendFlags) != 0;
}

// Common end of the three overlay calls: it appends one entry to Client.OverlayActivations and
// works without a logged-on user. Null texts are stored as empty ones.
void FSteamFriendsImpl::RecordOverlay(const char* Function, const char* Dialog, CSteamID Target, const char* ConnectString)
{
	if (Client.BeginCall(Function, false) == nullptr) { return; }
	FSteamOverlayActivation Activation;
	Activation.Dialog = Dialog != nullptr ? Dialog : "";
	Activation.Target = Target;
	Activation.ConnectString = ConnectString != nullptr ? ConnectString : "";
	// Nothing shows while the overlay is disabled; the request is still recorded.
	Activation.bShown = Client.Setup.bOverlayEnabled;
	Client.OverlayActivations.push_back(Activation);
}

void FSteamFriendsImpl::ActivateGameOverlayToUser(const char* pchDialog, CSteamID steamID)
{
	RecordOverlay("ISteamFriends::ActivateGameOverlayToUser", pchDialog, steamID, nullptr);
}

void FSteamFriendsImpl::ActivateGameOverlayInviteDialog(CSteamID steamIDLobby)
{
	// The fixed dialog name tells this entry from the others in the shared list; the lobby's id
	// travels in the field that otherwise holds a user.
	RecordOverlay("ISteamFriends::ActivateGameOverlayInviteDialog", "LobbyInvite", steamIDLobby, nullptr);
}

void FSteamFriendsImpl::ActivateGameOverlayInviteDialogConnectString(const char* pchConnectString)
{
	RecordOverlay("ISteamFriends::ActivateGameOverlayInviteDialogConnectString", "ConnectStringInvite", k_steamIDNil, pchConnectString);
}

void FSteamFriendsImpl::SetPlayedWith(CSteamID steamIDUserPlayedWith)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::SetPlayedWith");
	if (State == nullptr) { return; }
	// Appended on every call, so the list keeps the order of the calls and repeats a user who is
	// reported twice.
	if (FSteamUserRecord* Record = State->FindUser(SelfOf(Client))) { Record->PlayedWith.push_back(steamIDUserPlayedWith.ConvertToUint64()); }
}

// Returns 0 when the call is refused, the user is unknown or there is no image; -1 while the image
// is still loading; otherwise the image handle.
int FSteamFriendsImpl::Avatar(const char* Function, CSteamID User)
{
	FSteamNetwork::FState* State = Client.BeginCall(Function);
	FSteamUserRecord* Record = State != nullptr ? State->FindUser(User.ConvertToUint64()) : nullptr;
	if (Record == nullptr || Record->AvatarImage == 0) { return 0; }
	// With a ready time of 12.5, a call at 12.0 gets -1 and one at 12.5 gets the image.
	// bAvatarForever keeps the answer at -1 whatever the time, and each -1 enters the client among
	// the record's waiters.
	if (Record->bAvatarForever || FPlatformTime::Seconds() < Record->AvatarReadyTime)
	{
		Record->AvatarWaiters.insert(&Client);
		return -1;
	}
	return Record->AvatarImage;
}

// The three sizes share one image handle per user. They differ in the function name alone, which
// lets a fault be set on a single size.
int FSteamFriendsImpl::GetSmallFriendAvatar(CSteamID steamIDFriend) { return Avatar("ISteamFriends::GetSmallFriendAvatar", steamIDFriend); }
int FSteamFriendsImpl::GetMediumFriendAvatar(CSteamID steamIDFriend) { return Avatar("ISteamFriends::GetMediumFriendAvatar", steamIDFriend); }
int FSteamFriendsImpl::GetLargeFriendAvatar(CSteamID steamIDFriend) { return Avatar("ISteamFriends::GetLargeFriendAvatar", steamIDFriend); }

bool FSteamFriendsImpl::RequestUserInformation(CSteamID steamIDUser, bool bRequireNameOnly)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::RequestUserInformation");
	const uint64 User = steamIDUser.ConvertToUint64();
	// False means that nothing will be fetched, either because the user does not exist or because
	// this client knows them already.
	if (State == nullptr || State->FindUser(User) == nullptr || State->IsKnownTo(Client, User)) { return false; }
	Client.FetchedUsers.insert(User);
	State->SendPersonaChange(SelfOf(Client), User, k_EPersonaChangeName | (bRequireNameOnly ? 0 : k_EPersonaChangeAvatar));
	return true;
}

bool FSteamFriendsImpl::SetRichPresence(const char* pchKey, const char* pchValue)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::SetRichPresence");
	FSteamUserRecord* Record = State != nullptr ? State->FindUser(SelfOf(Client)) : nullptr;
	if (Record == nullptr || pchKey == nullptr || *pchKey == 0) { return false; }
	const std::string Key(pchKey);
	const std::string Value(pchValue != nullptr ? pchValue : "");
	// The limits leave room for a terminating zero, hence >=: with a limit of 64, a key of 63
	// bytes passes and one of 64 is refused.
	if (int(Key.size()) >= k_cchMaxRichPresenceKeyLength || int(Value.size()) >= k_cchMaxRichPresenceValueLength) { return false; }
	// The key count matters just for a new key with a non-empty value. A full record still takes a
	// new value for a key it holds, and an empty value is let through.
	if (!Value.empty() && SteamKeyValues::Find(Record->RichPresence, Key) == nullptr && int(Record->RichPresence.size()) >= k_cchMaxRichPresenceKeys) { return false; }
	// The update goes out only if Set reports a change, but the caller gets true either way.
	if (SteamKeyValues::Set(Record->RichPresence, Key, Value)) { State->SendRichPresenceUpdate(SelfOf(Client)); }
	return true;
}

void FSteamFriendsImpl::ClearRichPresence()
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::ClearRichPresence");
	FSteamUserRecord* Record = State != nullptr ? State->FindUser(SelfOf(Client)) : nullptr;
	// With nothing to clear, no update is sent.
	if (Record == nullptr || Record->RichPresence.empty()) { return; }
	Record->RichPresence.clear();
	State->SendRichPresenceUpdate(SelfOf(Client));
}

const char* FSteamFriendsImpl::GetFriendRichPresence(CSteamID steamIDFriend, const char* pchKey)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::GetFriendRichPresence");
	const uint64 Friend = steamIDFriend.ConvertToUint64();
	const FSteamUserRecord* Record = State != nullptr ? State->FindUser(Friend) : nullptr;
	// Users always see their own presence; for others the mark set by RequestFriendRichPresence is
	// needed.
	const bool bVisible = Record != nullptr && pchKey != nullptr && (Friend == SelfOf(Client) || Client.RichPresenceRequested.count(Friend) != 0);
	const std::string* Value = bVisible ? SteamKeyValues::Find(Record->RichPresence, pchKey) : nullptr;
	return Client.KeepString(Value != nullptr ? *Value : std::string());
}

void FSteamFriendsImpl::RequestFriendRichPresence(CSteamID steamIDFriend)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::RequestFriendRichPresence");
	const uint64 Friend = steamIDFriend.ConvertToUint64();
	if (State == nullptr || State->FindUser(Friend) == nullptr) { return; }
	// The mark counts at once, so GetFriendRichPresence reads the friend's current record from
	// here on, even before the callback below arrives.
	Client.RichPresenceRequested.insert(Friend);
	FriendRichPresenceUpdate_t Payload{};
	Payload.m_steamIDFriend = steamIDFriend;
	Payload.m_nAppID = State->GamePlayed(Friend).AppID();
	State->SendTo(SelfOf(Client), Payload);
}

bool FSteamFriendsImpl::InviteUserToGame(CSteamID steamIDFriend, const char* pchConnectString)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamFriends::InviteUserToGame");
	// Invitations go to friends alone. The invitation is stored in the network's GameInvites, with
	// a null connect string kept as empty.
	if (State == nullptr || !State->IsFriend(SelfOf(Client), steamIDFriend.ConvertToUint64())) { return false; }
	State->GameInvites.push_back(FSteamGameInvite{ Client.GetUser(), steamIDFriend, FString(pchConnectString != nullptr ? pchConnectString : "") });
	return true;
}
