// FSteamMatchmakingImpl: ISteamMatchmaking of one process's client.
#pragma once

#include "steam/steam_api.h"
#include <string>
#include <utility>
#include <vector>

class FSteamClient;
struct FSteamLobby;
struct FSteamLobbyView;
struct FSteamLobbyFilter;
using FSteamKeyValues = std::vector<std::pair<std::string, std::string>>;

class FSteamMatchmakingImpl : public ISteamMatchmaking
{
public:
	explicit FSteamMatchmakingImpl(FSteamClient& InClient) : Client(InClient) {}

	SteamAPICall_t RequestLobbyList() override;
	void AddRequestLobbyListStringFilter(const char* pchKeyToMatch, const char* pchValueToMatch, ELobbyComparison eComparisonType) override;
	void AddRequestLobbyListNumericalFilter(const char* pchKeyToMatch, int nValueToMatch, ELobbyComparison eComparisonType) override;
	void AddRequestLobbyListNearValueFilter(const char* pchKeyToMatch, int nValueToBeCloseTo) override;
	void AddRequestLobbyListFilterSlotsAvailable(int nSlotsAvailable) override;
	void AddRequestLobbyListDistanceFilter(ELobbyDistanceFilter eLobbyDistanceFilter) override;
	void AddRequestLobbyListResultCountFilter(int cMaxResults) override;
	CSteamID GetLobbyByIndex(int iLobby) override;
	SteamAPICall_t CreateLobby(ELobbyType eLobbyType, int cMaxMembers) override;
	SteamAPICall_t JoinLobby(CSteamID steamIDLobby) override;
	void LeaveLobby(CSteamID steamIDLobby) override;
	bool InviteUserToLobby(CSteamID steamIDLobby, CSteamID steamIDInvitee) override;
	int GetNumLobbyMembers(CSteamID steamIDLobby) override;
	CSteamID GetLobbyMemberByIndex(CSteamID steamIDLobby, int iMember) override;
	const char* GetLobbyData(CSteamID steamIDLobby, const char* pchKey) override;
	bool SetLobbyData(CSteamID steamIDLobby, const char* pchKey, const char* pchValue) override;
	int GetLobbyDataCount(CSteamID steamIDLobby) override;
	bool GetLobbyDataByIndex(CSteamID steamIDLobby, int iLobbyData, char* pchKey, int cchKeyBufferSize, char* pchValue, int cchValueBufferSize) override;
	bool DeleteLobbyData(CSteamID steamIDLobby, const char* pchKey) override;
	const char* GetLobbyMemberData(CSteamID steamIDLobby, CSteamID steamIDUser, const char* pchKey) override;
	bool SetLobbyMemberData(CSteamID steamIDLobby, const char* pchKey, const char* pchValue) override;
	bool SendLobbyChatMsg(CSteamID steamIDLobby, const void* pvMsgBody, int cubMsgBody) override;
	int GetLobbyChatEntry(CSteamID steamIDLobby, int iChatID, CSteamID* pSteamIDUser, void* pvData, int cubData, EChatEntryType* peChatEntryType) override;
	bool RequestLobbyData(CSteamID steamIDLobby) override;
	bool SetLobbyMemberLimit(CSteamID steamIDLobby, int cMaxMembers) override;
	int GetLobbyMemberLimit(CSteamID steamIDLobby) override;
	bool SetLobbyType(CSteamID steamIDLobby, ELobbyType eLobbyType) override;
	bool SetLobbyJoinable(CSteamID steamIDLobby, bool bLobbyJoinable) override;
	CSteamID GetLobbyOwner(CSteamID steamIDLobby) override;
	bool SetLobbyOwner(CSteamID steamIDLobby, CSteamID steamIDNewOwner) override;

	/** Whether a key and value may be stored next to the keys already there (the network's limits). */
	static bool FitsLimits(const std::string& Key, const std::string& Value, bool bNewKey, int32 KeysNow, int32 MaxKeys);
	/** Whether a lobby's data passes one search filter: a numerical one needs the key's value to begin with a decimal integer. */
	static bool MatchesFilter(const FSteamKeyValues& Data, const FSteamLobbyFilter& Filter);

private:
	/** The lobby when the caller is a member of it. */
	FSteamLobby* MemberLobby(const char* Function, CSteamID Lobby);
	/** The lobby when the caller owns it. */
	FSteamLobby* OwnedLobby(const char* Function, CSteamID Lobby);
	/** What the caller last saw of a lobby it is not in. */
	const FSteamLobbyView* View(CSteamID Lobby) const;
	/** What the caller may read of a lobby: the live one when it is a member, else its last view (either may be null). */
	struct FVisibleLobby
	{
		FSteamLobby* Live = nullptr;
		const FSteamLobbyView* Seen = nullptr;
		const std::vector<std::pair<std::string, std::string>>* Data() const;
	};
	FVisibleLobby Visible(const char* Function, CSteamID Lobby);
	void AddFilter(const char* Key, const char* StringValue, int NumberValue, bool bNumerical, ELobbyComparison Comparison);

	FSteamClient& Client;
	int32 SlotsAvailableFilter = 0;
};
