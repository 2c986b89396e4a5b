// The test-facing side of the simulated Steam network: set-up, harness actions and reads.
#include "SteamNetwork.h"

#include "HAL/PlatformTime.h"
#include "SimProcess.h"
#include "SimSeams.h"
#include "Simulation.h"
#include "SteamClient.h"
#include "SteamNetworkState.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
	// Each process keeps its own client in its context, so two processes never share one. This
	// goes through GetState, which gives a reference, while the crash hook uses FindState and has
	// to check for null.
	FSteamClient& ClientOf(FSimProcess& Process)
	{
		return Process.GetContext().GetState<FSteamClient>();
	}

	std::string Utf8(const FString& Text) { return Text.ToStdString(); }

	/** A crashed process's memberships stay until the time-out; then it is gone from every lobby. */
	const FSimProcessHookRegistrant GCrashHook(ESimProcessEvent::Crash, TEXT("Steamworks.Crash"), [](FSimProcess& Process)
		{
			FSteamNetwork* Network = FSteamNetwork::Find();
			FSteamClient* Client = Process.GetContext().FindState<FSteamClient>();
			// A crash matters only for a running client attached to the current network. In the
			// other cases there are no memberships to time out, so nothing is scheduled.
			if (Network == nullptr || Client == nullptr || !Client->IsRunning() || Client->Network != Network) { return; }
			Client->bCrashed = true;
			// The delay is read at the moment of the crash, so a later SetCrashTimeout does not
			// move a time-out that is already pending.
			FSimulation::Get()->Schedule(Network->GetStateInternal().CrashTimeout, [Network, Client]()
				{
					// While the time-out ran, the client may have left this network, or the
					// network may have been destroyed, which sets the client's pointer to null.
					// Either way the pointers differ and the job stops before it touches Network.
					if (Client->Network != Network) { return; }
					Network->GetStateInternal().DetachClient(*Client, k_EChatMemberStateChangeDisconnected);
					Client->Network = nullptr;
				});
		});
}

FSteamNetwork::FSteamNetwork()
	: State(MakeUnique<FState>())
{
	// Ticket checks made through the simulation's seam end up in CheckTicket on this instance, so
	// a validator needs no reference to the network itself.
	FSimSeams::SetSteamTicketValidator([this](const FString& TicketHex, const FString& Identity) { return CheckTicket(TicketHex, Identity); });
}

FSteamNetwork::~FSteamNetwork()
{
	// Clients can outlive the network, so their back pointers are cleared here. The crash time-out
	// relies on this too, because it compares Client->Network before it uses the network.
	for (FSteamClient* Client : State->Clients) { Client->Network = nullptr; }
}

FSteamNetwork& FSteamNetwork::Get()
{
	// This needs a live simulation, since the pointer is used unchecked. Find is the form for code
	// that may run without a simulation or before the network exists, and it returns null then.
	return FSimulation::Get()->GetState<FSteamNetwork>();
}

FSteamNetwork* FSteamNetwork::Find()
{
	FSimulation* Simulation = FSimulation::Get();
	return Simulation != nullptr ? Simulation->FindState<FSteamNetwork>() : nullptr;
}

// --- Latency and knobs ------------------------------------------------------------------------------

void FSteamNetwork::SetLatency(double Seconds) { State->DefaultLatency = std::max(0.0, Seconds); }
// Negative delays are raised to zero, so -2.0 is stored as 0.0. There is one entry per callback
// id, and a later call replaces the earlier value.
void FSteamNetwork::SetCallbackLatency(int32 CallbackId, double Seconds) { State->CallbackLatency[CallbackId] = std::max(0.0, Seconds); }
void FSteamNetwork::SetEntryNoticeDelay(double Seconds) { State->EntryNoticeDelay = std::max(0.0, Seconds); }
// Takes effect for crashes that happen after this call.
void FSteamNetwork::SetCrashTimeout(double Seconds) { State->CrashTimeout = std::max(0.0, Seconds); }

// --- Users ------------------------------------------------------------------------------------------

CSteamID FSteamNetwork::AddUser(const FString& PersonaName)
{
	FSteamUserRecord Record;
	// The counter moves on with every user, so each one gets a different account number even when
	// persona names repeat.
	Record.Id = CSteamID(State->NextAccount++, k_unSteamUserDefaultInstance, k_EUniversePublic, k_EAccountTypeIndividual);
	Record.PersonaName = Utf8(PersonaName);
	// The id is copied out first, because the record is moved into the map on the next line and
	// its 64-bit form serves as the map key.
	const CSteamID Id = Record.Id;
	State->Users[Id.ConvertToUint64()] = std::move(Record);
	return Id;
}

bool FSteamNetwork::HasUser(CSteamID User) const { return State->FindUser(User.ConvertToUint64()) != nullptr; }

// An unknown user gives an empty string, which looks the same as a user with an empty name.
// HasUser tells the two apart.
FString FSteamNetwork::GetPersonaName(CSteamID User) const
{
	const FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64());
	return Record != nullptr ? FString(Record->PersonaName) : FString();
}

void FSteamNetwork::SetPersonaName(CSteamID User, const FString& PersonaName)
{
	FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64());
	if (Record == nullptr) { return; }
	Record->PersonaName = Utf8(PersonaName);
	// The record is changed before the notice goes out, so a friend who reacts by asking for the
	// name finds the new one. The other persona setters keep the same order.
	State->SendPersonaChangeToFriends(User.ConvertToUint64(), k_EPersonaChangeName);
}

void FSteamNetwork::SetPersonaState(CSteamID User, EPersonaState PersonaState)
{
	FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64());
	if (Record == nullptr) { return; }
	Record->ChosenState = PersonaState;
	State->SendPersonaChangeToFriends(User.ConvertToUint64(), k_EPersonaChangeStatus);
}

// This reports the state others see, not the ChosenState that SetPersonaState stores, so the two
// can differ.
EPersonaState FSteamNetwork::GetPersonaState(CSteamID User) const { return State->VisibleState(User.ConvertToUint64()); }

void FSteamNetwork::SetGamePlayed(CSteamID User, CGameID Game)
{
	FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64());
	if (Record == nullptr) { return; }
	Record->OtherGame = Game;
	State->SendPersonaChangeToFriends(User.ConvertToUint64(), k_EPersonaChangeGamePlayed);
}

// An unknown user, an absent key and an empty value all give an empty string. JoinFriend depends
// on this: an empty "connect" value sends it on to look for a lobby.
FString FSteamNetwork::GetRichPresence(CSteamID User, const FString& Key) const
{
	const FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64());
	const std::string* Value = Record != nullptr ? SteamKeyValues::Find(Record->RichPresence, Utf8(Key)) : nullptr;
	return Value != nullptr ? FString(*Value) : FString();
}

// LoadSeconds picks one of three behaviours. Zero makes the image ready at once, a positive value
// makes it ready after that delay and then tells the waiting clients, and a negative value leaves
// it loading forever. An unknown user or a size that is not positive changes nothing.
void FSteamNetwork::SetAvatar(CSteamID User, int32 Width, int32 Height, double LoadSeconds)
{
	FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64());
	if (Record == nullptr || Width <= 0 || Height <= 0) { return; }
	// Every call takes a fresh image number, even for the same user. The delayed job below uses
	// that number to tell whether its image is still the current one.
	const int32 Image = State->NextImage++;
	FSteamImage& Pixels = State->Images[Image];
	Pixels.Width = Width;
	Pixels.Height = Height;
	// Four bytes per pixel, so a 2 by 3 image takes 24 bytes. The factors are widened before the
	// multiplication so that large sizes do not overflow 32 bits.
	Pixels.Rgba.resize(size_t(Width) * size_t(Height) * 4);
	// A pattern of the user's account, so two avatars differ.
	for (size_t Index = 0; Index < Pixels.Rgba.size(); ++Index) { Pixels.Rgba[Index] = uint8((Index * 31u + User.GetAccountID()) & 0xFFu); }
	Record->AvatarImage = Image;
	// A negative LoadSeconds still yields a ready time of now on the next line, because of the
	// clamp there. This flag is therefore what marks the image as never arriving.
	Record->bAvatarForever = LoadSeconds < 0.0;
	Record->AvatarReadyTime = FPlatformTime::Seconds() + std::max(0.0, LoadSeconds);
	// Clients that waited for the previous image are dropped, so they get no load notice for the
	// new one unless they are added again.
	Record->AvatarWaiters.clear();
	// Friends hear of the change right away, even when the pixels are still loading.
	State->SendPersonaChangeToFriends(User.ConvertToUint64(), k_EPersonaChangeAvatar);
	if (LoadSeconds > 0.0)
	{
		FState* Network = State.Get();
		// The job keeps the id and looks the record up again when it runs, rather than holding a
		// pointer to the record across the delay.
		const uint64 Id = User.ConvertToUint64();
		FSimulation::Get()->Schedule(LoadSeconds, [Network, Id, Image]()
			{
				FSteamUserRecord* Loaded = Network->FindUser(Id);
				// If the avatar was replaced or cleared meanwhile, this job is stale. For example,
				// image 5 is loading when a second call installs image 6: the job for 5 sees 6 in
				// the record and sends nothing, and the job for 6 reports on its own.
				if (Loaded == nullptr || Loaded->AvatarImage != Image || Loaded->bAvatarForever) { return; }
				const FSteamImage& Done = Network->Images[Image];
				AvatarImageLoaded_t Payload{};
				Payload.m_steamID = CSteamID(Id);
				Payload.m_iImage = Image;
				Payload.m_iWide = Done.Width;
				Payload.m_iTall = Done.Height;
				// The set is taken out of the record before sending, so a client added during the
				// sends does not disturb the loop. The clear that follows is needed because a
				// moved-from set has no guaranteed content.
				const std::set<FSteamClient*> Waiters = std::move(Loaded->AvatarWaiters);
				Loaded->AvatarWaiters.clear();
				for (FSteamClient* Waiter : Waiters) { Network->SendTo(Waiter->GetUser().ConvertToUint64(), Payload); }
			});
	}
}

void FSteamNetwork::ClearAvatar(CSteamID User)
{
	FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64());
	if (Record == nullptr) { return; }
	// Zero stands for no avatar. It also no longer matches the number held by a pending load job,
	// so that job ends without a notice.
	Record->AvatarImage = 0;
	Record->AvatarWaiters.clear();
	State->SendPersonaChangeToFriends(User.ConvertToUint64(), k_EPersonaChangeAvatar);
}

// --- Friends ----------------------------------------------------------------------------------------

namespace
{
	// Both directions are sent because each side holds its own relation toward the other, and both
	// may have changed.
	void NotifyRelationship(FSteamNetwork::FState& State, uint64 A, uint64 B)
	{
		State.SendPersonaChange(A, B, k_EPersonaChangeRelationshipChanged);
		State.SendPersonaChange(B, A, k_EPersonaChangeRelationshipChanged);
	}
}

void FSteamNetwork::Befriend(CSteamID A, CSteamID B)
{
	// Relations are stored per direction, so a friendship takes two entries. Both are written
	// before either side is notified, so no one sees half a friendship.
	State->SetRelation(A.ConvertToUint64(), B.ConvertToUint64(), k_EFriendRelationshipFriend);
	State->SetRelation(B.ConvertToUint64(), A.ConvertToUint64(), k_EFriendRelationshipFriend);
	NotifyRelationship(*State, A.ConvertToUint64(), B.ConvertToUint64());
}

void FSteamNetwork::SendFriendRequest(CSteamID From, CSteamID To)
{
	State->SetRelation(From.ConvertToUint64(), To.ConvertToUint64(), k_EFriendRelationshipRequestInitiator);
	State->SetRelation(To.ConvertToUint64(), From.ConvertToUint64(), k_EFriendRelationshipRequestRecipient);
	NotifyRelationship(*State, From.ConvertToUint64(), To.ConvertToUint64());
}

void FSteamNetwork::AcceptFriendRequest(CSteamID To, CSteamID From)
{
	// Only the side that received the request can accept it. Called with the users swapped, the
	// lookup finds the initiator's entry and nothing happens, and the same goes for a pair who are
	// already friends.
	if (State->Relation(To.ConvertToUint64(), From.ConvertToUint64()) != k_EFriendRelationshipRequestRecipient) { return; }
	Befriend(To, From);
}

void FSteamNetwork::RemoveFriend(CSteamID A, CSteamID B)
{
	State->SetRelation(A.ConvertToUint64(), B.ConvertToUint64(), k_EFriendRelationshipNone);
	State->SetRelation(B.ConvertToUint64(), A.ConvertToUint64(), k_EFriendRelationshipNone);
	NotifyRelationship(*State, A.ConvertToUint64(), B.ConvertToUint64());
}

void FSteamNetwork::Block(CSteamID By, CSteamID Whom)
{
	// A block ends any friendship; the blocked side keeps no relationship.
	State->SetRelation(By.ConvertToUint64(), Whom.ConvertToUint64(), k_EFriendRelationshipBlocked);
	State->SetRelation(Whom.ConvertToUint64(), By.ConvertToUint64(), k_EFriendRelationshipNone);
	NotifyRelationship(*State, By.ConvertToUint64(), Whom.ConvertToUint64());
}

void FSteamNetwork::Ignore(CSteamID By, CSteamID Whom)
{
	// This has to be read before the relation is overwritten, because it decides the new value: a
	// friend becomes an ignored friend, anyone else plainly ignored. Unlike Block, the other
	// side's relation is left as it was.
	const bool bWasFriend = State->IsFriend(By.ConvertToUint64(), Whom.ConvertToUint64());
	State->SetRelation(By.ConvertToUint64(), Whom.ConvertToUint64(), bWasFriend ? k_EFriendRelationshipIgnoredFriend : k_EFriendRelationshipIgnored);
	NotifyRelationship(*State, By.ConvertToUint64(), Whom.ConvertToUint64());
}

EFriendRelationship FSteamNetwork::GetRelationship(CSteamID Of, CSteamID Toward) const
{
	return State->Relation(Of.ConvertToUint64(), Toward.ConvertToUint64());
}

// --- Clients ----------------------------------------------------------------------------------------

void FSteamNetwork::SetUpClient(FSimProcess& Process, const FSteamClientSetup& Setup)
{
	FSteamClient& Client = ClientOf(Process);
	// The whole setup is replaced, including flags set earlier through LogOn, LogOff,
	// SetSteamRunning or SetOverlayEnabled. Call this first and adjust afterwards.
	Client.Setup = Setup;
	Client.bHasSetup = true;
}

void FSteamNetwork::SetSteamRunning(FSimProcess& Process, bool bRunning)
{
	FSteamClient& Client = ClientOf(Process);
	// The flag is stored whether or not a client is running. Turning it on starts nothing here,
	// while turning it off stops a running client.
	Client.Setup.bSteamRunning = bRunning;
	if (!bRunning && Client.IsRunning())
	{
		// Steam went away under the game: the client and everything registered with it are gone.
		Process.Execute([&Client]() { Client.Stop(); });
	}
}

void FSteamNetwork::LogOn(FSimProcess& Process)
{
	FSteamClient& Client = ClientOf(Process);
	// The setup is updated even when no client runs, and only the steps below need a live one.
	Client.Setup.bLoggedOn = true;
	FSteamUserRecord* Record = Client.IsRunning() ? State->FindUser(Client.GetUser().ConvertToUint64()) : nullptr;
	// A user already logged on gets no second online notice. The record must also belong to this
	// very client: if another process's client holds the same account, this call leaves the record
	// alone.
	if (Record == nullptr || Record->bLoggedOn || Record->Client != &Client) { return; }
	Record->bLoggedOn = true;
	State->SendPersonaChangeToFriends(Record->Id.ConvertToUint64(), k_EPersonaChangeStatus | k_EPersonaChangeComeOnline | k_EPersonaChangeGamePlayed);
}

void FSteamNetwork::LogOff(FSimProcess& Process)
{
	FSteamClient& Client = ClientOf(Process);
	Client.Setup.bLoggedOn = false;
	if (Client.IsRunning()) { State->LogOffUser(Client.GetUser().ConvertToUint64(), k_EChatMemberStateChangeDisconnected); }
}

void FSteamNetwork::SetOverlayEnabled(FSimProcess& Process, bool bEnabled) { ClientOf(Process).Setup.bOverlayEnabled = bEnabled; }

void FSteamNetwork::SetInterfaceMissing(FSimProcess& Process, const FString& Version, bool bMissing)
{
	FSteamClient& Client = ClientOf(Process);
	if (bMissing) { Client.MissingInterfaces.insert(Utf8(Version)); }
	else { Client.MissingInterfaces.erase(Utf8(Version)); }
	// Context records ask again.
	Client.RenewStamp();
}

bool FSteamNetwork::IsClientRunning(FSimProcess& Process) const { return ClientOf(Process).IsRunning(); }
// A running client reports the user it actually started with. Before that, or after it stopped,
// the answer is the user named in its setup.
CSteamID FSteamNetwork::GetClientUser(FSimProcess& Process) const { return ClientOf(Process).IsRunning() ? ClientOf(Process).GetUser() : ClientOf(Process).Setup.User; }
AppId_t FSteamNetwork::GetClientAppId(FSimProcess& Process) const { return ClientOf(Process).GetAppId(); }
int32 FSteamNetwork::GetCallsWhileUnloaded(FSimProcess& Process) const { return ClientOf(Process).CallsWhileUnloaded; }

int32 FSteamNetwork::GetCallCount(FSimProcess& Process, const FString& Function) const
{
	const FSteamClient& Client = ClientOf(Process);
	// Looking up with find keeps this a pure read, so a function that was never called reports 0
	// without gaining an entry.
	auto Found = Client.CallCounts.find(Utf8(Function));
	return Found != Client.CallCounts.end() ? Found->second : 0;
}

int32 FSteamNetwork::GetNumRegisteredCallbacks(FSimProcess& Process, int32 CallbackId) const { return ClientOf(Process).CountCallbacks(CallbackId); }

// --- Lobbies ----------------------------------------------------------------------------------------

TArray<CSteamID> FSteamNetwork::GetLobbies() const
{
	TArray<CSteamID> Result;
	// Ids are copied out, so the caller may keep the list while lobbies come and go.
	for (const auto& Lobby : State->Lobbies) { Result.Add(Lobby->Id); }
	return Result;
}

bool FSteamNetwork::LobbyExists(CSteamID Lobby) const { return State->FindLobby(Lobby.ConvertToUint64()) != nullptr; }

TArray<CSteamID> FSteamNetwork::GetLobbyMembers(CSteamID Lobby) const
{
	TArray<CSteamID> Result;
	if (const FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64()))
	{
		for (const FSteamLobbyMember& Member : Found->Members) { Result.Add(CSteamID(Member.Id)); }
	}
	return Result;
}

CSteamID FSteamNetwork::GetLobbyOwner(CSteamID Lobby) const
{
	const FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	return Found != nullptr ? CSteamID(Found->Owner) : k_steamIDNil;
}

ELobbyType FSteamNetwork::GetLobbyType(CSteamID Lobby) const
{
	const FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	// A lobby that does not exist reads as private, the same as a real private lobby, so use
	// LobbyExists where the difference matters.
	return Found != nullptr ? Found->Type : k_ELobbyTypePrivate;
}

int32 FSteamNetwork::GetLobbyMemberLimit(CSteamID Lobby) const
{
	const FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	return Found != nullptr ? Found->MemberLimit : 0;
}

FString FSteamNetwork::GetLobbyData(CSteamID Lobby, const FString& Key) const
{
	const FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	// A missing lobby and a missing key both end as an empty string, as does a key whose value is
	// empty.
	const std::string* Value = Found != nullptr ? SteamKeyValues::Find(Found->Data, Utf8(Key)) : nullptr;
	return Value != nullptr ? FString(*Value) : FString();
}

FString FSteamNetwork::GetLobbyMemberData(CSteamID Lobby, CSteamID Member, const FString& Key) const
{
	FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	FSteamLobbyMember* Entry = Found != nullptr ? Found->FindMember(Member.ConvertToUint64()) : nullptr;
	const std::string* Value = Entry != nullptr ? SteamKeyValues::Find(Entry->Data, Utf8(Key)) : nullptr;
	return Value != nullptr ? FString(*Value) : FString();
}

int32 FSteamNetwork::GetNumChatEntries(CSteamID Lobby) const
{
	const FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	return Found != nullptr ? int32(Found->Chat.size()) : 0;
}

void FSteamNetwork::WriteLobbyDataRaw(CSteamID Lobby, const FString& Key, const FString& Value)
{
	FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	if (Found == nullptr) { return; }
	// The value goes straight into the lobby, with no owner check and without FitsLimits, so data
	// that a client's own call would be refused can be placed here.
	SteamKeyValues::Set(Found->Data, Key.ToStdString(), Value.ToStdString());
	// Passing the lobby's own id as the subject says that the lobby's data changed.
	// WriteMemberDataRaw passes the member's id instead.
	State->SendDataUpdate(*Found, Lobby.ConvertToUint64(), this);
}

void FSteamNetwork::WriteMemberDataRaw(CSteamID Lobby, CSteamID Member, const FString& Key, const FString& Value)
{
	FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	FSteamLobbyMember* Entry = Found != nullptr ? Found->FindMember(Member.ConvertToUint64()) : nullptr;
	if (Entry == nullptr) { return; }
	SteamKeyValues::Set(Entry->Data, Key.ToStdString(), Value.ToStdString());
	State->SendDataUpdate(*Found, Member.ConvertToUint64(), this);
}

void FSteamNetwork::SendChatRaw(CSteamID Lobby, CSteamID Sender, const TArray<uint8>& Bytes, EChatEntryType Type)
{
	FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	if (Found == nullptr) { return; }
	// The length is passed explicitly, so zero bytes inside the message survive. The sender is not
	// required to be a member.
	State->AddChatEntry(*Found, Sender.ConvertToUint64(), std::string(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num())), Type);
}

void FSteamNetwork::DropMember(CSteamID Lobby, CSteamID Member)
{
	FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	// Someone who is not in the lobby gets no kick notice, and the members see no change.
	if (Found == nullptr || !Found->IsMember(Member.ConvertToUint64())) { return; }
	LobbyKicked_t Kicked{};
	Kicked.m_ulSteamIDLobby = Lobby.ConvertToUint64();
	// The kicked user is told first and removed second. The remaining fields of the notice stay
	// zero.
	State->SendTo(Member.ConvertToUint64(), Kicked);
	State->RemoveMember(Lobby.ConvertToUint64(), Member.ConvertToUint64(), k_EChatMemberStateChangeKicked);
}

void FSteamNetwork::SendCallbackBytes(CSteamID To, int32 CallbackId, const void* Payload, int32 Size)
{
	// A user with no online client simply misses the callback, as nothing is queued for later.
	// Payload must hold at least Size readable bytes.
	if (FSteamClient* Client = State->OnlineClient(To.ConvertToUint64()))
	{
		Client->PostCallbackBytes(CallbackId, Payload, Size, State->LatencyOf(CallbackId));
	}
}

// --- Invites, join requests and the overlay ---------------------------------------------------------

void FSteamNetwork::AcceptLobbyInvite(CSteamID Invitee, CSteamID Lobby)
{
	// The friend is the member who invited this user; without an invite on record, the owner.
	GameLobbyJoinRequested_t Request{};
	Request.m_steamIDLobby = Lobby;
	FSteamLobby* Found = State->FindLobby(Lobby.ConvertToUint64());
	// If the lobby is gone the request is still sent, with no friend set, so the game meets a join
	// request for a lobby that no longer exists.
	if (Found != nullptr)
	{
		auto Invite = Found->Invited.find(Invitee.ConvertToUint64());
		// Invited maps each invitee to the member who invited them. If B invited C to a lobby
		// owned by A, C's request names B, and without that entry it names A.
		Request.m_steamIDFriend = CSteamID(Invite != Found->Invited.end() ? Invite->second : Found->Owner);
	}
	State->SendTo(Invitee.ConvertToUint64(), Request);
}

bool FSteamNetwork::AcceptGameInvite(CSteamID Invitee, CSteamID Inviter)
{
	// The search runs from the newest invite back, so the latest connect string from this inviter
	// wins. The invite stays on record and can be accepted again.
	for (auto It = State->GameInvites.rbegin(); It != State->GameInvites.rend(); ++It)
	{
		if (It->To == Invitee && It->From == Inviter)
		{
			TArray<uint8> Bytes;
			const std::string& Text = It->ConnectString.ToStdString();
			for (char C : Text) { Bytes.Add(uint8(C)); }
			// The terminating zero is added by hand because SendRawJoinRequest copies exactly the
			// bytes it is given.
			Bytes.Add(0);
			SendRawJoinRequest(Invitee, Inviter, Bytes);
			return true;
		}
	}
	return false;
}

bool FSteamNetwork::JoinFriend(CSteamID User, CSteamID Friend)
{
	if (!State->IsFriend(User.ConvertToUint64(), Friend.ConvertToUint64())) { return false; }
	// A connect string takes precedence over a lobby. A friend who has both set gets a rich
	// presence request sent to the user, and the lobby is not looked at.
	const FString Connect = GetRichPresence(Friend, TEXT("connect"));
	if (!Connect.IsEmpty())
	{
		TArray<uint8> Bytes;
		for (char C : Connect.ToStdString()) { Bytes.Add(uint8(C)); }
		Bytes.Add(0);
		SendRawJoinRequest(User, Friend, Bytes);
		return true;
	}
	for (const auto& Lobby : State->Lobbies)
	{
		// The first lobby in list order that contains the friend is used, even if the friend is in
		// several.
		if (Lobby->IsMember(Friend.ConvertToUint64()))
		{
			GameLobbyJoinRequested_t Request{};
			Request.m_steamIDLobby = Lobby->Id;
			Request.m_steamIDFriend = Friend;
			State->SendTo(User.ConvertToUint64(), Request);
			return true;
		}
	}
	return false;
}

void FSteamNetwork::SendRawJoinRequest(CSteamID User, CSteamID Friend, const TArray<uint8>& ConnectBytes)
{
	GameRichPresenceJoinRequested_t Request{};
	Request.m_steamIDFriend = Friend;
	// Input longer than the field is cut to its size, and shorter input leaves the rest zero from
	// the initialisation above. The bytes go through as given, with no terminator added, so
	// callers that want one must include it.
	const size_t Bytes = std::min(size_t(ConnectBytes.Num()), sizeof(Request.m_rgchConnect));
	if (Bytes > 0) { std::memcpy(Request.m_rgchConnect, ConnectBytes.GetData(), Bytes); }
	State->SendTo(User.ConvertToUint64(), Request);
}

TArray<FSteamGameInvite> FSteamNetwork::GetGameInvites(CSteamID To) const
{
	TArray<FSteamGameInvite> Result;
	for (const FSteamGameInvite& Invite : State->GameInvites)
	{
		if (Invite.To == To) { Result.Add(Invite); }
	}
	return Result;
}

TArray<FSteamOverlayActivation> FSteamNetwork::GetOverlayActivations(FSimProcess& Process) const
{
	TArray<FSteamOverlayActivation> Result;
	for (const FSteamOverlayActivation& Activation : ClientOf(Process).OverlayActivations) { Result.Add(Activation); }
	return Result;
}

bool FSteamNetwork::ChooseFriendInInviteDialog(FSimProcess& Process, CSteamID Friend)
{
	const FSteamClient& Client = ClientOf(Process);
	for (auto It = Client.OverlayActivations.rbegin(); It != Client.OverlayActivations.rend(); ++It)
	{
		// Walking back from the newest activation, this passes over dialogs that were never shown
		// and those that are not invite dialogs. Only the first match is tried, and its result is
		// the answer.
		if (!It->bShown || (It->Dialog != TEXT("LobbyInvite") && It->Dialog != TEXT("ConnectStringInvite"))) { continue; }
		// A copy is used because the calls below run game-side code that could change the list of
		// activations.
		const FSteamOverlayActivation Dialog = *It;
		// The Steam client sends the invite as the user would: through the process's own interfaces.
		return Process.Execute([&Dialog, Friend]()
			{
				if (Dialog.Dialog == TEXT("LobbyInvite"))
				{
					ISteamMatchmaking* Matchmaking = static_cast<ISteamMatchmaking*>(SteamInternal_FindOrCreateUserInterface(1, STEAMMATCHMAKING_INTERFACE_VERSION));
					// An interface marked as missing for this process can come back null, which
					// counts as a failed invite.
					return Matchmaking != nullptr && Matchmaking->InviteUserToLobby(Dialog.Target, Friend);
				}
				ISteamFriends* Friends = static_cast<ISteamFriends*>(SteamInternal_FindOrCreateUserInterface(1, STEAMFRIENDS_INTERFACE_VERSION));
				return Friends != nullptr && Friends->InviteUserToGame(Friend, *Dialog.ConnectString);
			});
	}
	return false;
}

// --- Web API tickets --------------------------------------------------------------------------------

FSimSteamTicketCheck FSteamNetwork::CheckTicket(const FString& TicketHex, const FString& Identity) const
{
	FSimSteamTicketCheck Check;
	const std::string& Hex = TicketHex.ToStdString();
	// Two digits make one byte, so the length must be even and the limit is doubled. "abc" fails
	// here with three digits, before any of it is parsed.
	if (Hex.empty() || Hex.size() % 2 != 0 || Hex.size() > size_t(GetTicketForWebApiResponse_t::k_nCubTicketMaxLength) * 2)
	{
		Check.Reason = TEXT("malformed ticket");
		return Check;
	}
	std::vector<uint8> Bytes;
	for (size_t Index = 0; Index < Hex.size(); Index += 2)
	{
		// Both digits are checked before std::stoi sees them, since it would throw on "zz" and
		// would quietly accept a sign or a leading space. The cast keeps negative char values out
		// of isxdigit.
		if (!std::isxdigit(uint8(Hex[Index])) || !std::isxdigit(uint8(Hex[Index + 1])))
		{
			Check.Reason = TEXT("malformed ticket");
			return Check;
		}
		// For example "1f" becomes 31. Comparing bytes rather than text makes upper and lower case
		// digits equal.
		Bytes.push_back(uint8(std::stoi(Hex.substr(Index, 2), nullptr, 16)));
	}
	for (const FSteamTicket& Ticket : State->Tickets)
	{
		if (Ticket.Bytes != Bytes) { continue; }
		// Once the bytes match, the search ends with this ticket whatever the outcome.
		// Cancellation is tested first, so a cancelled ticket with the wrong identity is reported
		// as cancelled.
		if (!Ticket.bLive)
		{
			Check.Reason = TEXT("ticket cancelled");
			return Check;
		}
		if (Ticket.Identity != Utf8(Identity))
		{
			Check.Reason = TEXT("ticket issued for another identity");
			return Check;
		}
		Check.bValid = true;
		// The id is given as decimal text of the full 64-bit value.
		Check.SteamId = FString::Printf(TEXT("%llu"), Ticket.User);
		return Check;
	}
	Check.Reason = TEXT("unknown ticket");
	return Check;
}

int32 FSteamNetwork::GetNumLiveTickets(CSteamID User) const
{
	return int32(std::count_if(State->Tickets.begin(), State->Tickets.end(), [User](const FSteamTicket& Ticket) { return Ticket.bLive && Ticket.User == User.ConvertToUint64(); }));
}

// --- Achievements and stats -------------------------------------------------------------------------

void FSteamNetwork::DefineAchievements(AppId_t App, const TArray<FString>& Names)
{
	// Names add to those already defined for the app, and repeats are absorbed by the set.
	for (const FString& Name : Names) { State->AchievementNames[App].insert(Utf8(Name)); }
}

bool FSteamNetwork::IsAchievementUnlocked(CSteamID User, AppId_t App, const FString& Name) const
{
	const FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64());
	if (Record == nullptr) { return false; }
	auto Found = Record->Achievements.find(App);
	// Only what the user has unlocked is consulted, not the names from DefineAchievements, so an
	// undefined name simply reads as locked.
	return Found != Record->Achievements.end() && Found->second.count(Utf8(Name)) != 0;
}

int32 FSteamNetwork::GetStoreStatsCount(CSteamID User) const
{
	const FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64());
	return Record != nullptr ? Record->StoreStatsCount : 0;
}

// An unknown user gives an empty list, as does one who has played with nobody.
TArray<CSteamID> FSteamNetwork::GetPlayedWith(CSteamID User) const
{
	TArray<CSteamID> Result;
	if (const FSteamUserRecord* Record = State->FindUser(User.ConvertToUint64()))
	{
		for (uint64 Other : Record->PlayedWith) { Result.Add(CSteamID(Other)); }
	}
	return Result;
}
