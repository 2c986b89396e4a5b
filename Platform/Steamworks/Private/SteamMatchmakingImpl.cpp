/*
 * Runs lobby search, membership, data and chat for one client on top of the lobbies held by the
 * simulated network. Search filters pile up in the client until RequestLobbyList uses them; its
 * answer, once delivered, fills the list that GetLobbyByIndex reads. Members read a lobby live,
 * while others see the snapshot last delivered to them by a search or by RequestLobbyData. Changes
 * are made in the network's state at once, whereas results and callbacks are queued with a latency
 * and arrive when the client runs its callbacks. Helpers check membership or ownership before a
 * method touches a lobby.
 */
#include "SteamMatchmakingImpl.h"

#include "SteamClient.h"
#include "SteamNetworkState.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
	uint64 SelfOf(const FSteamClient& Client) { return Client.GetUser().ConvertToUint64(); }

	/** The leading decimal integer of a value; false when there is none. */
	bool ReadInteger(const std::string& Text, long long& OutValue)
	{
		const char* Begin = Text.c_str();
		char* End = nullptr;
		OutValue = std::strtoll(Begin, &End, 10);
		// strtoll leaves End at Begin if it finds no digits. "12abc" gives 12 and true, "abc"
		// gives false, and a number too large for long long is clamped and still counts as read.
		return End != Begin;
	}

	/** The lobby's value compared with the filter's: LessThan means the lobby's is less. */
	bool Holds(ELobbyComparison Comparison, int Sign)
	{
		// Sign is -1, 0 or 1. A lobby value of 5 against a filter of 10 gives -1, so LessThan,
		// EqualToOrLessThan and NotEqual hold.
		switch (Comparison)
		{
		case k_ELobbyComparisonEqualToOrLessThan: return Sign <= 0;
		case k_ELobbyComparisonLessThan: return Sign < 0;
		case k_ELobbyComparisonEqual: return Sign == 0;
		case k_ELobbyComparisonGreaterThan: return Sign > 0;
		case k_ELobbyComparisonEqualToOrGreaterThan: return Sign >= 0;
		case k_ELobbyComparisonNotEqual: return Sign != 0;
		// A comparison outside the known ones matches no lobby.
		default: return false;
		}
	}
}

bool FSteamMatchmakingImpl::MatchesFilter(const FSteamKeyValues& Data, const FSteamLobbyFilter& Filter)
{
	const std::string* Value = SteamKeyValues::Find(Data, Filter.Key);
	if (!Filter.bNumerical)
	{
		// A missing key compares as an empty string, so NotEqual "x" also accepts lobbies that
		// lack the key. The order is that of text, in which "10" comes before "9".
		const int Compared = (Value != nullptr ? *Value : std::string()).compare(Filter.StringValue);
		return Holds(Filter.Comparison, Compared < 0 ? -1 : (Compared > 0 ? 1 : 0));
	}
	long long Number = 0;
	// Unlike a text filter, a numerical one rejects a lobby whose key is missing or holds no
	// number, whatever the comparison, NotEqual included.
	if (Value == nullptr || !ReadInteger(*Value, Number)) { return false; }
	return Holds(Filter.Comparison, Number < Filter.NumberValue ? -1 : (Number > Filter.NumberValue ? 1 : 0));
}

// Shared by lobby data and member data, which differ in MaxKeys. KeysNow is the count before the
// write.
bool FSteamMatchmakingImpl::FitsLimits(const std::string& Key, const std::string& Value, bool bNewKey, int32 KeysNow, int32 MaxKeys)
{
	if (Key.empty() || int32(Key.size()) > FSteamNetwork::MaxLobbyKeyBytes || int32(Value.size()) > FSteamNetwork::MaxLobbyValueBytes) { return false; }
	// Only a new key with a value needs a free place. With MaxKeys at 20 and 20 keys stored, a new
	// key is refused, but an overwrite or an empty value passes.
	return !bNewKey || Value.empty() || KeysNow < MaxKeys;
}

// Enters the call and finds the lobby if the user is in it. A refused call, an unknown lobby and a
// lobby the user is not in all give null. A non-null result means the client is running on a
// network, which is why callers go on to use Client.Network directly.
FSteamLobby* FSteamMatchmakingImpl::MemberLobby(const char* Function, CSteamID Lobby)
{
	FSteamNetwork::FState* State = Client.BeginCall(Function);
	FSteamLobby* Found = State != nullptr ? State->FindLobby(Lobby.ConvertToUint64()) : nullptr;
	return Found != nullptr && Found->IsMember(SelfOf(Client)) ? Found : nullptr;
}

// Adds ownership to MemberLobby's checks. It enters the call itself, so a caller must not call
// BeginCall again for the same function.
FSteamLobby* FSteamMatchmakingImpl::OwnedLobby(const char* Function, CSteamID Lobby)
{
	FSteamLobby* Found = MemberLobby(Function, Lobby);
	return Found != nullptr && Found->Owner == SelfOf(Client) ? Found : nullptr;
}

const FSteamLobbyView* FSteamMatchmakingImpl::View(CSteamID Lobby) const
{
	auto Found = Client.LobbyViews.find(Lobby.ConvertToUint64());
	// Points into the client's map: the entry stays in place while others are added, but goes when
	// that lobby's view is erased.
	return Found != Client.LobbyViews.end() ? &Found->second : nullptr;
}

// Sets at most one of Live and Seen. A lobby that no longer exists can still be answered from its
// old view, until a RequestLobbyData answer removes it.
FSteamMatchmakingImpl::FVisibleLobby FSteamMatchmakingImpl::Visible(const char* Function, CSteamID Lobby)
{
	FVisibleLobby Result;
	FSteamNetwork::FState* State = Client.BeginCall(Function);
	if (State == nullptr) { return Result; }
	FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	if (Found != nullptr && Found->IsMember(SelfOf(Client))) { Result.Live = Found; }
	else { Result.Seen = View(Lobby); }
	return Result;
}

const FSteamKeyValues* FSteamMatchmakingImpl::FVisibleLobby::Data() const
{
	// The result points into the lobby or the client's view and not into this object, so callers
	// may take it from a temporary FVisibleLobby.
	return Live != nullptr ? &Live->Data : (Seen != nullptr ? &Seen->Data : nullptr);
}

// --- Search ----------------------------------------------------------------------------------------

void FSteamMatchmakingImpl::AddFilter(const char* Key, const char* StringValue, int NumberValue, bool bNumerical, ELobbyComparison Comparison)
{
	// A std::string cannot be built from a null pointer, so a filter without a key is dropped
	// here.
	if (Key == nullptr) { return; }
	FSteamLobbyFilter Filter;
	Filter.Key = Key;
	Filter.StringValue = StringValue != nullptr ? StringValue : "";
	Filter.NumberValue = NumberValue;
	Filter.bNumerical = bNumerical;
	Filter.Comparison = Comparison;
	// Filters add up over several calls, duplicates included, and all of them must hold for a
	// lobby to be listed.
	Client.Filters.push_back(Filter);
}

void FSteamMatchmakingImpl::AddRequestLobbyListStringFilter(const char* pchKeyToMatch, const char* pchValueToMatch, ELobbyComparison eComparisonType)
{
	if (Client.BeginCall("ISteamMatchmaking::AddRequestLobbyListStringFilter") == nullptr) { return; }
	AddFilter(pchKeyToMatch, pchValueToMatch, 0, false, eComparisonType);
}

void FSteamMatchmakingImpl::AddRequestLobbyListNumericalFilter(const char* pchKeyToMatch, int nValueToMatch, ELobbyComparison eComparisonType)
{
	if (Client.BeginCall("ISteamMatchmaking::AddRequestLobbyListNumericalFilter") == nullptr) { return; }
	AddFilter(pchKeyToMatch, nullptr, nValueToMatch, true, eComparisonType);
}

void FSteamMatchmakingImpl::AddRequestLobbyListNearValueFilter(const char* pchKeyToMatch, int nValueToBeCloseTo)
{
	// Sorting only; every lobby stays in the list.
	(void)pchKeyToMatch;
	(void)nValueToBeCloseTo;
	// The call is still entered under its name, though its arguments change nothing.
	Client.BeginCall("ISteamMatchmaking::AddRequestLobbyListNearValueFilter");
}

void FSteamMatchmakingImpl::AddRequestLobbyListFilterSlotsAvailable(int nSlotsAvailable)
{
	if (Client.BeginCall("ISteamMatchmaking::AddRequestLobbyListFilterSlotsAvailable") == nullptr) { return; }
	// A negative count becomes 0, which asks for no free place. This filter is kept in this object
	// and not in the client, so RequestLobbyList has to reset it separately.
	SlotsAvailableFilter = std::max(0, nSlotsAvailable);
}

void FSteamMatchmakingImpl::AddRequestLobbyListDistanceFilter(ELobbyDistanceFilter eLobbyDistanceFilter)
{
	// Every lobby is in range of every distance.
	(void)eLobbyDistanceFilter;
	Client.BeginCall("ISteamMatchmaking::AddRequestLobbyListDistanceFilter");
}

void FSteamMatchmakingImpl::AddRequestLobbyListResultCountFilter(int cMaxResults)
{
	if (Client.BeginCall("ISteamMatchmaking::AddRequestLobbyListResultCountFilter") == nullptr) { return; }
	// Zero or less restores the default count instead of asking for an empty list.
	Client.ResultCountFilter = cMaxResults > 0 ? cMaxResults : FSteamNetwork::DefaultLobbyListResults;
}

SteamAPICall_t FSteamMatchmakingImpl::RequestLobbyList()
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamMatchmaking::RequestLobbyList");
	// The filters serve one request. They are taken and reset before the state is checked, so a
	// refused request uses them up too and the next search starts without them.
	const std::vector<FSteamLobbyFilter> Filters = std::move(Client.Filters);
	const int32 MaxResults = Client.ResultCountFilter;
	const int32 MinSlots = SlotsAvailableFilter;
	Client.Filters.clear();
	Client.ResultCountFilter = FSteamNetwork::DefaultLobbyListResults;
	SlotsAvailableFilter = 0;
	if (State == nullptr) { return k_uAPICallInvalid; }

	std::vector<uint64> Ids;
	std::map<uint64, FSteamLobbyView> Views;
	for (const auto& Lobby : State->Lobbies)
	{
		// Stops at the first MaxResults matches in the network's own order; lobbies after that are
		// not examined.
		if (int32(Ids.size()) >= MaxResults) { break; }
		if (!State->IsListed(*Lobby, Client)) { continue; }
		// A lobby with a limit of 4 and 3 members has one free place: it passes for MinSlots 1 and
		// is skipped for 2.
		if (Lobby->MemberLimit - int32(Lobby->Members.size()) < MinSlots) { continue; }
		// With no filters all_of is true, so the lobby stays.
		if (!std::all_of(Filters.begin(), Filters.end(), [&](const FSteamLobbyFilter& Filter) { return MatchesFilter(Lobby->Data, Filter); })) { continue; }
		Ids.push_back(Lobby->Id.ConvertToUint64());
		// The view is taken now, at the request. Changes made to the lobby before delivery do not
		// show in it.
		Views[Lobby->Id.ConvertToUint64()] = State->ViewOf(*Lobby);
	}
	const SteamAPICall_t Handle = State->TakeCallHandle();
	LobbyMatchList_t Result{};
	Result.m_nLobbiesMatching = uint32(Ids.size());
	// The hook waits in this same client's queue, so the pointer is not needed beyond the client's
	// life. Ids and Views are captured by value because the locals are gone by then.
	FSteamClient* Target = &Client;
	// The list and what it showed become the client's when the result is delivered.
	Client.PostCallResult(Handle, Result, State->LatencyOf(LobbyMatchList_t::k_iCallback), [Target, Ids, Views]()
		{
			// Until this runs, GetLobbyByIndex still answers from the previous search.
			Target->LobbyList = Ids;
			// Views are merged in, so lobbies seen earlier but not in this list keep their old
			// view.
			for (const auto& Entry : Views) { Target->LobbyViews[Entry.first] = Entry.second; }
		});
	return Handle;
}

CSteamID FSteamMatchmakingImpl::GetLobbyByIndex(int iLobby)
{
	// Valid indices run from 0 to one below the size of the last delivered list.
	if (Client.BeginCall("ISteamMatchmaking::GetLobbyByIndex") == nullptr || iLobby < 0 || size_t(iLobby) >= Client.LobbyList.size()) { return k_steamIDNil; }
	return CSteamID(Client.LobbyList[size_t(iLobby)]);
}

// --- Entering and leaving --------------------------------------------------------------------------

SteamAPICall_t FSteamMatchmakingImpl::CreateLobby(ELobbyType eLobbyType, int cMaxMembers)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamMatchmaking::CreateLobby");
	if (State == nullptr) { return k_uAPICallInvalid; }
	// Taken before the outcome is known: a creation that fails after this point still answers
	// through its handle.
	const SteamAPICall_t Handle = State->TakeCallHandle();
	LobbyCreated_t Created{};
	const TOptional<int32> Forced = FSteamClient::TakeForcedResult("ISteamMatchmaking::CreateLobby");
	// A forced OK is not a shortcut: it falls through to the normal path, where the member limit
	// is still checked.
	if (Forced.IsSet() && Forced.GetValue() != k_EResultOK)
	{
		Created.m_eResult = EResult(Forced.GetValue());
	}
	else if (cMaxMembers < 1 || cMaxMembers > FSteamNetwork::MaxLobbyMembers)
	{
		Created.m_eResult = k_EResultInvalidParam;
	}
	else
	{
		auto Lobby = std::make_unique<FSteamLobby>();
		// The account number advances just when a lobby is made, which gives each one its own id.
		Lobby->Id = CSteamID(State->NextLobbyAccount++, k_EChatInstanceFlagLobby, k_EUniversePublic, k_EAccountTypeChat);
		Lobby->App = Client.GetAppId();
		Lobby->Type = eLobbyType;
		Lobby->MemberLimit = cMaxMembers;
		// The reference stays good after the move below, because moving the unique_ptr leaves the
		// lobby itself where it is.
		FSteamLobby& Added = *Lobby;
		State->Lobbies.push_back(std::move(Lobby));
		// The creator is a member at once, before the result arrives, so member calls with the new
		// id already work.
		State->AddMember(Added, SelfOf(Client));
		Created.m_eResult = k_EResultOK;
		Created.m_ulSteamIDLobby = Added.Id.ConvertToUint64();
	}
	Client.PostCallResult(Handle, Created, State->LatencyOf(LobbyCreated_t::k_iCallback));
	// Success also brings a LobbyEnter_t callback with a latency of its own; a failure brings the
	// call result alone.
	if (Created.m_eResult == k_EResultOK)
	{
		LobbyEnter_t Entered{};
		Entered.m_ulSteamIDLobby = Created.m_ulSteamIDLobby;
		Entered.m_EChatRoomEnterResponse = k_EChatRoomEnterResponseSuccess;
		Client.PostCallback(Entered, State->LatencyOf(LobbyEnter_t::k_iCallback));
	}
	return Handle;
}

SteamAPICall_t FSteamMatchmakingImpl::JoinLobby(CSteamID steamIDLobby)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamMatchmaking::JoinLobby");
	if (State == nullptr) { return k_uAPICallInvalid; }
	const SteamAPICall_t Handle = State->TakeCallHandle();
	FSteamLobby* Lobby = State->FindLobby(steamIDLobby.ConvertToUint64());
	// The lobby's rules are asked before any forced result, which then replaces their answer.
	EChatRoomEnterResponse Response = Lobby != nullptr ? State->JoinRule(*Lobby, SelfOf(Client)) : k_EChatRoomEnterResponseDoesntExist;
	const TOptional<int32> Forced = FSteamClient::TakeForcedResult("ISteamMatchmaking::JoinLobby");
	if (Forced.IsSet()) { Response = EChatRoomEnterResponse(Forced.GetValue()); }
	// Joining again reports success but adds no second member and no entry message. A success
	// forced on a lobby that does not exist adds nobody either.
	const bool bNewMember = Response == k_EChatRoomEnterResponseSuccess && Lobby != nullptr && !Lobby->IsMember(SelfOf(Client));
	if (bNewMember)
	{
		State->AddMember(*Lobby, SelfOf(Client));
	}
	LobbyEnter_t Entered{};
	Entered.m_ulSteamIDLobby = steamIDLobby.ConvertToUint64();
	Entered.m_EChatRoomEnterResponse = uint32(Response);
	// The same answer goes out twice: to whoever waits on the handle, and to every registration
	// for LobbyEnter_t. Refusals take both ways too.
	Client.PostCallResult(Handle, Entered, State->LatencyOf(LobbyEnter_t::k_iCallback));
	Client.PostCallback(Entered, State->LatencyOf(LobbyEnter_t::k_iCallback));
	if (bNewMember)
	{
		// The joiner is a member now: it hears of its own entry too, after its 504.
		LobbyChatUpdate_t OwnEntry{};
		OwnEntry.m_ulSteamIDLobby = Entered.m_ulSteamIDLobby;
		OwnEntry.m_ulSteamIDUserChanged = SelfOf(Client);
		OwnEntry.m_ulSteamIDMakingChange = SelfOf(Client);
		OwnEntry.m_rgfChatMemberStateChange = k_EChatMemberStateChangeEntered;
		Client.PostCallback(OwnEntry, State->LatencyOf(LobbyChatUpdate_t::k_iCallback));
	}
	return Handle;
}

void FSteamMatchmakingImpl::LeaveLobby(CSteamID steamIDLobby)
{
	// Leaving works while logged off too (it is how a game cleans up).
	FSteamNetwork::FState* State = Client.BeginCall("ISteamMatchmaking::LeaveLobby", false);
	if (State == nullptr) { return; }
	// Returns nothing, so a lobby that is unknown or was left before is not reported to the
	// caller.
	State->RemoveMember(steamIDLobby.ConvertToUint64(), SelfOf(Client), k_EChatMemberStateChangeLeft);
}

bool FSteamMatchmakingImpl::InviteUserToLobby(CSteamID steamIDLobby, CSteamID steamIDInvitee)
{
	FSteamLobby* Lobby = MemberLobby("ISteamMatchmaking::InviteUserToLobby", steamIDLobby);
	// MemberLobby has already entered the call, so the state is taken from the network; a second
	// BeginCall would enter it twice.
	FSteamNetwork::FState* State = Client.Network != nullptr ? &Client.Network->GetStateInternal() : nullptr;
	if (Lobby == nullptr || State == nullptr || State->FindUser(steamIDInvitee.ConvertToUint64()) == nullptr) { return false; }
	// Keyed by invitee, so a later invitation replaces the inviter stored before. Any member may
	// invite, not just the owner.
	Lobby->Invited[steamIDInvitee.ConvertToUint64()] = SelfOf(Client);
	LobbyInvite_t Invite{};
	Invite.m_ulSteamIDUser = SelfOf(Client);
	Invite.m_ulSteamIDLobby = steamIDLobby.ConvertToUint64();
	Invite.m_ulGameID = CGameID(Client.GetAppId()).ToUint64();
	State->SendTo(steamIDInvitee.ConvertToUint64(), Invite);
	return true;
}

// --- Members and data ------------------------------------------------------------------------------

int FSteamMatchmakingImpl::GetNumLobbyMembers(CSteamID steamIDLobby)
{
	const FVisibleLobby Lobby = Visible("ISteamMatchmaking::GetNumLobbyMembers", steamIDLobby);
	// A member gets the current count, others the count in their last view, and 0 if they have
	// none.
	return Lobby.Live != nullptr ? int(Lobby.Live->Members.size()) : (Lobby.Seen != nullptr ? Lobby.Seen->NumMembers : 0);
}

CSteamID FSteamMatchmakingImpl::GetLobbyMemberByIndex(CSteamID steamIDLobby, int iMember)
{
	// Member ids are for members only, since a view holds just their number. An index may point to
	// someone else once the membership changes.
	FSteamLobby* Lobby = MemberLobby("ISteamMatchmaking::GetLobbyMemberByIndex", steamIDLobby);
	if (Lobby == nullptr || iMember < 0 || size_t(iMember) >= Lobby->Members.size()) { return k_steamIDNil; }
	return CSteamID(Lobby->Members[size_t(iMember)].Id);
}

const char* FSteamMatchmakingImpl::GetLobbyData(CSteamID steamIDLobby, const char* pchKey)
{
	const FSteamKeyValues* Data = Visible("ISteamMatchmaking::GetLobbyData", steamIDLobby).Data();
	const std::string* Value = Data != nullptr && pchKey != nullptr ? SteamKeyValues::Find(*Data, pchKey) : nullptr;
	// A missing key, a null key and an unseen lobby all read as an empty string.
	return Client.KeepString(Value != nullptr ? *Value : std::string());
}

bool FSteamMatchmakingImpl::SetLobbyData(CSteamID steamIDLobby, const char* pchKey, const char* pchValue)
{
	FSteamLobby* Lobby = OwnedLobby("ISteamMatchmaking::SetLobbyData", steamIDLobby);
	if (Lobby == nullptr || pchKey == nullptr) { return false; }
	const std::string Key(pchKey);
	const std::string Value(pchValue != nullptr ? pchValue : "");
	// Looked up before the write, because FitsLimits needs to know whether this write would add a
	// key.
	const bool bNew = SteamKeyValues::Find(Lobby->Data, Key) == nullptr;
	if (!FitsLimits(Key, Value, bNew, int32(Lobby->Data.size()), FSteamNetwork::MaxLobbyDataKeys)) { return false; }
	SteamKeyValues::Set(Lobby->Data, Key, Value);
	// The lobby's own id as the second argument marks the change as lobby data; SetLobbyMemberData
	// passes the member's id instead. It is sent even if the value was the same as before.
	Client.Network->GetStateInternal().SendDataUpdate(*Lobby, Lobby->Id.ConvertToUint64(), &Client);
	return true;
}

int FSteamMatchmakingImpl::GetLobbyDataCount(CSteamID steamIDLobby)
{
	const FSteamKeyValues* Data = Visible("ISteamMatchmaking::GetLobbyDataCount", steamIDLobby).Data();
	return Data != nullptr ? int(Data->size()) : 0;
}

bool FSteamMatchmakingImpl::GetLobbyDataByIndex(CSteamID steamIDLobby, int iLobbyData, char* pchKey, int cchKeyBufferSize, char* pchValue, int cchValueBufferSize)
{
	const FSteamKeyValues* Data = Visible("ISteamMatchmaking::GetLobbyDataByIndex", steamIDLobby).Data();
	// Sizes below 1 are refused because the size minus 1 computed below would wrap to a huge
	// size_t or leave no room for the terminator.
	if (Data == nullptr || iLobbyData < 0 || size_t(iLobbyData) >= Data->size() || pchKey == nullptr || pchValue == nullptr || cchKeyBufferSize <= 0 || cchValueBufferSize <= 0) { return false; }
	const auto& Entry = (*Data)[size_t(iLobbyData)];
	// Both are cut to the buffer and always terminated.
	const size_t KeyBytes = std::min(Entry.first.size(), size_t(cchKeyBufferSize - 1));
	// A buffer of 4 bytes receives "hel" and a zero from the value "hello"; the caller is not told
	// of the cut.
	const size_t ValueBytes = std::min(Entry.second.size(), size_t(cchValueBufferSize - 1));
	std::memcpy(pchKey, Entry.first.data(), KeyBytes);
	pchKey[KeyBytes] = 0;
	std::memcpy(pchValue, Entry.second.data(), ValueBytes);
	pchValue[ValueBytes] = 0;
	return true;
}

bool FSteamMatchmakingImpl::DeleteLobbyData(CSteamID steamIDLobby, const char* pchKey)
{
	FSteamLobby* Lobby = OwnedLobby("ISteamMatchmaking::DeleteLobbyData", steamIDLobby);
	// Removing a key that is not there returns false and sends no update.
	if (Lobby == nullptr || pchKey == nullptr || !SteamKeyValues::Remove(Lobby->Data, pchKey)) { return false; }
	Client.Network->GetStateInternal().SendDataUpdate(*Lobby, Lobby->Id.ConvertToUint64(), &Client);
	return true;
}

const char* FSteamMatchmakingImpl::GetLobbyMemberData(CSteamID steamIDLobby, CSteamID steamIDUser, const char* pchKey)
{
	// Read live and by members only; views carry no member data.
	FSteamLobby* Lobby = MemberLobby("ISteamMatchmaking::GetLobbyMemberData", steamIDLobby);
	FSteamLobbyMember* Member = Lobby != nullptr ? Lobby->FindMember(steamIDUser.ConvertToUint64()) : nullptr;
	const std::string* Value = Member != nullptr && pchKey != nullptr ? SteamKeyValues::Find(Member->Data, pchKey) : nullptr;
	return Client.KeepString(Value != nullptr ? *Value : std::string());
}

bool FSteamMatchmakingImpl::SetLobbyMemberData(CSteamID steamIDLobby, const char* pchKey, const char* pchValue)
{
	FSteamLobby* Lobby = MemberLobby("ISteamMatchmaking::SetLobbyMemberData", steamIDLobby);
	// Members write their own data alone, so membership is enough and ownership is not asked for.
	FSteamLobbyMember* Member = Lobby != nullptr ? Lobby->FindMember(SelfOf(Client)) : nullptr;
	if (Member == nullptr || pchKey == nullptr) { return false; }
	const std::string Key(pchKey);
	const std::string Value(pchValue != nullptr ? pchValue : "");
	const bool bNew = SteamKeyValues::Find(Member->Data, Key) == nullptr;
	if (!FitsLimits(Key, Value, bNew, int32(Member->Data.size()), FSteamNetwork::MaxMemberDataKeys)) { return false; }
	SteamKeyValues::Set(Member->Data, Key, Value);
	Client.Network->GetStateInternal().SendDataUpdate(*Lobby, SelfOf(Client), &Client);
	return true;
}

// --- Chat ------------------------------------------------------------------------------------------

bool FSteamMatchmakingImpl::SendLobbyChatMsg(CSteamID steamIDLobby, const void* pvMsgBody, int cubMsgBody)
{
	FSteamLobby* Lobby = MemberLobby("ISteamMatchmaking::SendLobbyChatMsg", steamIDLobby);
	if (Lobby == nullptr || pvMsgBody == nullptr || cubMsgBody <= 0 || cubMsgBody > FSteamNetwork::MaxChatMessageBytes) { return false; }
	// The body is copied with its length and not as a C string, so zero bytes inside it survive.
	Client.Network->GetStateInternal().AddChatEntry(*Lobby, SelfOf(Client), std::string(static_cast<const char*>(pvMsgBody), size_t(cubMsgBody)), k_EChatEntryTypeChatMsg);
	return true;
}

int FSteamMatchmakingImpl::GetLobbyChatEntry(CSteamID steamIDLobby, int iChatID, CSteamID* pSteamIDUser, void* pvData, int cubData, EChatEntryType* peChatEntryType)
{
	FSteamLobby* Lobby = MemberLobby("ISteamMatchmaking::GetLobbyChatEntry", steamIDLobby);
	// iChatID is the position in the lobby's chat list, counted from 0.
	if (Lobby == nullptr || iChatID < 0 || size_t(iChatID) >= Lobby->Chat.size()) { return 0; }
	const FSteamChatEntry& Entry = Lobby->Chat[size_t(iChatID)];
	if (pSteamIDUser != nullptr) { *pSteamIDUser = CSteamID(Entry.Sender); }
	if (peChatEntryType != nullptr) { *peChatEntryType = Entry.Type; }
	// An entry of 10 bytes read into a buffer of 4 gives 4. Without a buffer the count is 0,
	// though sender and type are still filled in.
	const int Copied = pvData != nullptr && cubData > 0 ? int(std::min(Entry.Bytes.size(), size_t(cubData))) : 0;
	if (Copied > 0) { std::memcpy(pvData, Entry.Bytes.data(), size_t(Copied)); }
	const TOptional<int32> Forced = FSteamClient::TakeForcedResult("ISteamMatchmaking::GetLobbyChatEntry");
	// A forced result replaces the returned count alone; the outputs are already written.
	return Forced.IsSet() ? Forced.GetValue() : Copied;
}

// --- Lobby settings --------------------------------------------------------------------------------

bool FSteamMatchmakingImpl::RequestLobbyData(CSteamID steamIDLobby)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamMatchmaking::RequestLobbyData");
	if (State == nullptr) { return false; }
	const uint64 Id = steamIDLobby.ConvertToUint64();
	FSteamLobby* Lobby = State->FindLobby(Id);
	LobbyDataUpdate_t Update{};
	Update.m_ulSteamIDLobby = Id;
	// Both ids name the lobby, which marks the update as being about the lobby itself and not one
	// of its members.
	Update.m_ulSteamIDMember = Id;
	Update.m_bSuccess = Lobby != nullptr ? 1 : 0;
	FSteamClient* Target = &Client;
	TFunction<void()> OnDeliver;
	if (Lobby == nullptr)
	{
		// The lobby is gone, so its old view goes as well, but only on delivery; until then reads
		// still show it.
		OnDeliver = [Target, Id]() { Target->LobbyViews.erase(Id); };
	}
	else if (!Lobby->IsMember(SelfOf(Client)))
	{
		// Copied at the request, as in RequestLobbyList. Members get no hook, since they read the
		// lobby live.
		FSteamLobbyView Seen = State->ViewOf(*Lobby);
		OnDeliver = [Target, Id, Seen]() { Target->LobbyViews[Id] = Seen; };
	}
	Client.PostCallback(Update, State->LatencyOf(LobbyDataUpdate_t::k_iCallback), std::move(OnDeliver));
	// True means that an answer will come; whether the lobby exists is told by m_bSuccess in the
	// callback.
	return true;
}

bool FSteamMatchmakingImpl::SetLobbyMemberLimit(CSteamID steamIDLobby, int cMaxMembers)
{
	FSteamLobby* Lobby = OwnedLobby("ISteamMatchmaking::SetLobbyMemberLimit", steamIDLobby);
	// The same range as in CreateLobby.
	if (Lobby == nullptr || cMaxMembers < 1 || cMaxMembers > FSteamNetwork::MaxLobbyMembers) { return false; }
	Lobby->MemberLimit = cMaxMembers;
	Client.Network->GetStateInternal().SendDataUpdate(*Lobby, Lobby->Id.ConvertToUint64(), &Client);
	return true;
}

int FSteamMatchmakingImpl::GetLobbyMemberLimit(CSteamID steamIDLobby)
{
	const FVisibleLobby Lobby = Visible("ISteamMatchmaking::GetLobbyMemberLimit", steamIDLobby);
	return Lobby.Live != nullptr ? Lobby.Live->MemberLimit : (Lobby.Seen != nullptr ? Lobby.Seen->MemberLimit : 0);
}

bool FSteamMatchmakingImpl::SetLobbyType(CSteamID steamIDLobby, ELobbyType eLobbyType)
{
	FSteamLobby* Lobby = OwnedLobby("ISteamMatchmaking::SetLobbyType", steamIDLobby);
	// An enum can carry any number passed in by a caller, so the type is checked against the first
	// and last accepted ones.
	if (Lobby == nullptr || eLobbyType < k_ELobbyTypePrivate || eLobbyType > k_ELobbyTypeInvisible) { return false; }
	Lobby->Type = eLobbyType;
	return true;
}

bool FSteamMatchmakingImpl::SetLobbyJoinable(CSteamID steamIDLobby, bool bLobbyJoinable)
{
	FSteamLobby* Lobby = OwnedLobby("ISteamMatchmaking::SetLobbyJoinable", steamIDLobby);
	if (Lobby == nullptr) { return false; }
	Lobby->bJoinable = bLobbyJoinable;
	return true;
}

CSteamID FSteamMatchmakingImpl::GetLobbyOwner(CSteamID steamIDLobby)
{
	FSteamLobby* Lobby = MemberLobby("ISteamMatchmaking::GetLobbyOwner", steamIDLobby);
	// A view does not hold the owner, so non-members get a nil id.
	return Lobby != nullptr ? CSteamID(Lobby->Owner) : k_steamIDNil;
}

bool FSteamMatchmakingImpl::SetLobbyOwner(CSteamID steamIDLobby, CSteamID steamIDNewOwner)
{
	FSteamLobby* Lobby = OwnedLobby("ISteamMatchmaking::SetLobbyOwner", steamIDLobby);
	// The new owner must already be in the lobby: OwnedLobby asks for membership first, so an
	// outsider could not use the ownership.
	if (Lobby == nullptr || !Lobby->IsMember(steamIDNewOwner.ConvertToUint64())) { return false; }
	// From here on the caller fails OwnedLobby and can no longer change the lobby's data or
	// settings, unless it named itself.
	Lobby->Owner = steamIDNewOwner.ConvertToUint64();
	Client.Network->GetStateInternal().SendDataUpdate(*Lobby, Lobby->Id.ConvertToUint64(), &Client);
	return true;
}
