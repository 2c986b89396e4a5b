// FSteamFriendsImpl: ISteamFriends of one process's client.
#pragma once

#include "steam/steam_api.h"

class FSteamClient;

// Keeps no state beyond the reference to its client. What the calls change lives in that client or
// in the network's user records, so several clients can each have such an object and still see the
// same users.
class FSteamFriendsImpl : public ISteamFriends
{
public:
	// The client owns this object through a unique_ptr and so outlives it, which the stored
	// reference depends on.
	explicit FSteamFriendsImpl(FSteamClient& InClient) : Client(InClient) {}

	const char* GetPersonaName() override;
	EPersonaState GetPersonaState() override;
	int GetFriendCount(int iFriendFlags) override;
	CSteamID GetFriendByIndex(int iFriend, int iFriendFlags) override;
	EFriendRelationship GetFriendRelationship(CSteamID steamIDFriend) override;
	EPersonaState GetFriendPersonaState(CSteamID steamIDFriend) override;
	const char* GetFriendPersonaName(CSteamID steamIDFriend) override;
	bool GetFriendGamePlayed(CSteamID steamIDFriend, FriendGameInfo_t* pFriendGameInfo) override;
	bool HasFriend(CSteamID steamIDFriend, int iFriendFlags) override;
	void ActivateGameOverlayToUser(const char* pchDialog, CSteamID steamID) override;
	void ActivateGameOverlayInviteDialog(CSteamID steamIDLobby) override;
	void ActivateGameOverlayInviteDialogConnectString(const char* pchConnectString) override;
	void SetPlayedWith(CSteamID steamIDUserPlayedWith) override;
	int GetSmallFriendAvatar(CSteamID steamIDFriend) override;
	int GetMediumFriendAvatar(CSteamID steamIDFriend) override;
	int GetLargeFriendAvatar(CSteamID steamIDFriend) override;
	bool RequestUserInformation(CSteamID steamIDUser, bool bRequireNameOnly) override;
	bool SetRichPresence(const char* pchKey, const char* pchValue) override;
	void ClearRichPresence() override;
	const char* GetFriendRichPresence(CSteamID steamIDFriend, const char* pchKey) override;
	void RequestFriendRichPresence(CSteamID steamIDFriend) override;
	bool InviteUserToGame(CSteamID steamIDFriend, const char* pchConnectString) override;

private:
	// Function is the name the call is entered under. Pass a string literal, since call counters
	// are found by the literal's address.
	int Avatar(const char* Function, CSteamID User);
	// Dialog and ConnectString may be null.
	void RecordOverlay(const char* Function, const char* Dialog, CSteamID Target, const char* ConnectString);

	FSteamClient& Client;
};
