// FSteamNetwork: the simulated Steam of one simulation (users, friends, lobbies, tickets, ...)
// and the test-facing handle on it. The game reaches it only through the SDK surface in steam/;
// tests set it up, act as "the Steam client" (accepting invites, joining friends) and read it.
//
// Rules of the network (what a game can rely on, and what the stand-in chose):
// - Clients: each simulated process has at most one client (FSteamClient, in its process state).
//   A test sets a process up (SetUpClient); the game starts the client with SteamAPI_Init. Three
//   states stay apart: steam_api64.dll not loaded (every SDK call does nothing and is counted,
//   GetCallsWhileUnloaded), loaded but Steam not running (SteamAPI_Init fails, accessors are
//   null), running but logged off (BLoggedOn false; lobby, friends and ticket calls refuse).
// - Delivery: no SDK call runs a callback inside itself. What it causes is queued for each
//   recipient client and delivered by that client's SteamAPI_RunCallbacks, in queue order,
//   once its latency (SetLatency, SetCallbackLatency; default 0: the recipient's next pump) has
//   passed. A call result waits for its SteamAPI_RegisterCallResult and is dropped once that was
//   unregistered; a callback reaches only its own process's registrations.
// - Users: universe 1, individual, instance 1, account numbers from 1001 up in creation order.
//   Persona state is Online while logged on (the test may set Away and so on), Offline otherwise;
//   the game played is the client's app while its client runs.
// - Friends: harness actions update both sides and send 304 with 0x200 to both; name, state,
//   game and avatar changes send 304 to the user's friends. Friend lists keep the order in which
//   relationships began. A client knows its user's friends, its lobbies' co-members and users it
//   fetched (RequestUserInformation); unknown users have an empty persona name.
// - Rich presence: keys under 64 bytes, values under 256 bytes, at most 30 keys; an empty value
//   clears the key. A client reads another user's rich presence only after
//   RequestFriendRichPresence (336 answers) and then gets 336 on every change.
// - Lobbies: ids are chat accounts with the lobby flag, account numbers from 1 up. Keys match
//   exactly (letter case counts), so "TDC_X" never overwrites "tdc_x". Limits: keys under 256
//   bytes, values of at most 8192 bytes, at most 64 lobby data keys and 64 member data keys per
//   member; a write beyond them is refused (false). Only the owner writes lobby data, the member
//   limit, the type and the owner; each member writes only its own member data. An accepted
//   write reaches every member, the writer included, as 505, one per writer, lobby and member
//   field each simulation step. Entries and departures reach the members as 506: an entry the
//   others (it can be delayed behind the joiner's first member data, SetEntryNoticeDelay) and the
//   joiner itself after its 504; a departure the members that stay. An owner who
//   leaves hands the lobby to the longest-standing member; the last one out destroys it. A
//   non-member sees data, limit and member count only as its last lobby list or RequestLobbyData
//   answer showed them, never the owner or the members.
// - Joining: public lobbies are open, friends-only ones to friends of a member and invitees,
//   private ones to invitees (else 3); full 4; gone 2; 5 to 7 only by injection. Joining a lobby
//   again succeeds and keeps one membership.
// - Search: filters gather per client and reset at RequestLobbyList. String filters compare
//   exactly; numerical ones read the value as a leading decimal integer (no number: no match);
//   every distance is in range; the result count defaults to 50. Only public, joinable lobbies
//   of the client's app are listed, oldest first; full ones are listed too.
// - Chat: members only, at most 4096 bytes per entry; 507 reaches every member, the sender
//   included; GetLobbyChatEntry copies at most the buffer and returns the length copied.
// - Invites: InviteUserToLobby (members only) sends 503 with the inviter's game id and lets the
//   invitee join a private or friends-only lobby; AcceptLobbyInvite plays "accept in the Steam
//   client" (333). InviteUserToGame (friends only) records the connect string; AcceptGameInvite
//   gives 337; JoinFriend gives 337 with the friend's "connect" rich presence.
// - Overlay: every activation is recorded with its dialog and target; it shows only while the
//   client's overlay is enabled. Choosing a friend in a shown invite dialog sends its invite.
// - Avatars: none (0), loading (-1 until its load time, then a handle and 334 to clients that
//   asked) or loaded; GetImageRGBA fails for a buffer under width x height x 4.
// - Web API tickets: a handle at once, 168 later with 32 seeded bytes. A ticket lives until
//   CancelAuthTicket, its user's log-off or the client's shut-down; the check (CheckTicket, also
//   the simulation's Steam ticket seam) takes hex in either case and the identity, and answers
//   the decimal Steam id as often as asked while the ticket lives.
// - Achievements: per app (DefineAchievements); an unknown name is refused.
// - Process life: a clean quit leaves every lobby at once (506 left); a crash keeps the
//   memberships for the crash time-out (SetCrashTimeout, default 10 s), then 506 disconnected
//   and ownership moves.
//
// Failure injection goes through the simulation's named-function faults (FSimFaults), keyed:
// - "ISteamMatchmaking::JoinLobby" and every other "<interface>::<method>": FailCall makes the
//   call refuse (handle 0, false, 0, nil or ""); ForceResult on "ISteamMatchmaking::CreateLobby"
//   gives 513 that EResult, on "ISteamMatchmaking::JoinLobby" 504 that enter response, on
//   "ISteamUser::GetAuthTicketForWebApi" 168 that EResult, on "ISteamMatchmaking::GetLobbyChatEntry"
//   that return value (a length beyond the buffer; still only the buffer is copied).
// - "Steam.CallResult.<id>": FailCall delivers the result with I/O failure; Hold keeps it back
//   (late, or never unless released); Drop loses it.
// - "Steam.Callback.<id>": Hold keeps a callback back for the process given (by user), Drop
//   loses it.
// - "Steam.Ticket.Empty": 168 OK with no bytes; "Steam.Ticket.Stale": 168 names an older handle;
//   "Steam.Ticket.Oversized": 168 OK whose length is one more than the response can carry.
#pragma once

#include "CoreMinimal.h"
#include "steam/steam_api.h"

class FSimProcess;
class FSteamClient;
struct FSimSteamTicketCheck;

/** How a test sets up a process's Steam. */
struct FSteamClientSetup
{
	/** The user signed in to the Steam client (AddUser). */
	CSteamID User;
	/** The app when the game starts without one (SteamAPI_Init). */
	AppId_t AppId = 480;
	/** False: steam_api64.dll may load, but Steam does not run. */
	bool bSteamRunning = true;
	/** False: the client starts logged off (LogOn later). */
	bool bLoggedOn = true;
	bool bOverlayEnabled = true;
};

/** One overlay activation a client asked for. */
struct FSteamOverlayActivation
{
	/** "steamid", "friendadd", ...; "LobbyInvite" and "ConnectStringInvite" for the invite dialogs. */
	FString Dialog;
	CSteamID Target;
	FString ConnectString;
	bool bShown = false;
};

/** A game invite sent with InviteUserToGame. */
struct FSteamGameInvite
{
	CSteamID From;
	CSteamID To;
	FString ConnectString;
};

class FSteamNetwork
{
public:
	static constexpr double DefaultCrashTimeout = 10.0;
	static constexpr int32 DefaultLobbyListResults = 50;
	static constexpr int32 MaxLobbyKeyBytes = 255;
	static constexpr int32 MaxLobbyValueBytes = 8192;
	static constexpr int32 MaxLobbyDataKeys = 64;
	static constexpr int32 MaxMemberDataKeys = 64;
	static constexpr int32 MaxChatMessageBytes = 4096;
	static constexpr int32 MaxLobbyMembers = 250;
	static constexpr int32 WebApiTicketBytes = 32;

	FSteamNetwork();
	~FSteamNetwork();
	FSteamNetwork(const FSteamNetwork&) = delete;
	FSteamNetwork& operator=(const FSteamNetwork&) = delete;

	/** The network of the running simulation (made on first use; it then answers the simulation's Steam ticket check). */
	static FSteamNetwork& Get();
	/** The same, without making one. */
	static FSteamNetwork* Find();

	// --- Latency and knobs --------------------------------------------------------------------

	/** Delay of every callback and call result (default 0). */
	void SetLatency(double Seconds);
	/** Delay of one callback or call-result id, replacing the default for it. */
	void SetCallbackLatency(int32 CallbackId, double Seconds);
	/** Extra delay of the 506 that tells the members of a new member (0: it comes before the joiner's member data). */
	void SetEntryNoticeDelay(double Seconds);
	void SetCrashTimeout(double Seconds);

	// --- Users --------------------------------------------------------------------------------

	CSteamID AddUser(const FString& PersonaName);
	bool HasUser(CSteamID User) const;
	FString GetPersonaName(CSteamID User) const;
	void SetPersonaName(CSteamID User, const FString& PersonaName);
	/** Away, Snooze, ... while logged on (Offline is what a logged-off user shows). */
	void SetPersonaState(CSteamID User, EPersonaState State);
	EPersonaState GetPersonaState(CSteamID User) const;
	/** Plays another game (nil game id: back to what its client runs). */
	void SetGamePlayed(CSteamID User, CGameID Game);
	FString GetRichPresence(CSteamID User, const FString& Key) const;

	/** An avatar of that size; LoadSeconds > 0: loading (-1) until then; < 0: loading for ever. */
	void SetAvatar(CSteamID User, int32 Width, int32 Height, double LoadSeconds = 0.0);
	void ClearAvatar(CSteamID User);

	// --- Friends (harness actions: both sides change, both get 304 with 0x200) ------------------

	void Befriend(CSteamID A, CSteamID B);
	void SendFriendRequest(CSteamID From, CSteamID To);
	void AcceptFriendRequest(CSteamID To, CSteamID From);
	void RemoveFriend(CSteamID A, CSteamID B);
	void Block(CSteamID By, CSteamID Whom);
	void Ignore(CSteamID By, CSteamID Whom);
	/** Of's relationship toward Toward. */
	EFriendRelationship GetRelationship(CSteamID Of, CSteamID Toward) const;

	// --- Clients ------------------------------------------------------------------------------

	/** How the process's Steam is (before or after it started). */
	void SetUpClient(FSimProcess& Process, const FSteamClientSetup& Setup);
	void SetSteamRunning(FSimProcess& Process, bool bRunning);
	void LogOn(FSimProcess& Process);
	/** Logs the user off: its lobbies see it disconnect, its tickets end, friends see it go offline. */
	void LogOff(FSimProcess& Process);
	void SetOverlayEnabled(FSimProcess& Process, bool bEnabled);
	/** Makes one interface accessor of the process answer null (a version such as "SteamMatchMaking009"). */
	void SetInterfaceMissing(FSimProcess& Process, const FString& Version, bool bMissing);
	/** SteamAPI_Init ran and no shut-down followed. */
	bool IsClientRunning(FSimProcess& Process) const;
	CSteamID GetClientUser(FSimProcess& Process) const;
	AppId_t GetClientAppId(FSimProcess& Process) const;
	/** SDK calls the process made while steam_api64.dll was not loaded there. */
	int32 GetCallsWhileUnloaded(FSimProcess& Process) const;
	/** Calls of one SDK function ("ISteamMatchmaking::JoinLobby") the process made while loaded. */
	int32 GetCallCount(FSimProcess& Process, const FString& Function) const;
	/** Registered callback objects of the process's client (all ids, or one). */
	int32 GetNumRegisteredCallbacks(FSimProcess& Process, int32 CallbackId = 0) const;

	// --- Lobbies ------------------------------------------------------------------------------

	TArray<CSteamID> GetLobbies() const;
	bool LobbyExists(CSteamID Lobby) const;
	/** In join order. */
	TArray<CSteamID> GetLobbyMembers(CSteamID Lobby) const;
	CSteamID GetLobbyOwner(CSteamID Lobby) const;
	ELobbyType GetLobbyType(CSteamID Lobby) const;
	int32 GetLobbyMemberLimit(CSteamID Lobby) const;
	FString GetLobbyData(CSteamID Lobby, const FString& Key) const;
	FString GetLobbyMemberData(CSteamID Lobby, CSteamID Member, const FString& Key) const;
	/** Chat entries of the lobby, oldest first: sender and bytes. */
	int32 GetNumChatEntries(CSteamID Lobby) const;

	/** A hostile client's raw write: no owner rule and no limits (an empty value deletes); 505 to the members. */
	void WriteLobbyDataRaw(CSteamID Lobby, const FString& Key, const FString& Value);
	void WriteMemberDataRaw(CSteamID Lobby, CSteamID Member, const FString& Key, const FString& Value);
	/** A raw chat entry of any type and bytes (no terminator needed); 507 to the members. */
	void SendChatRaw(CSteamID Lobby, CSteamID Sender, const TArray<uint8>& Bytes, EChatEntryType Type = k_EChatEntryTypeChatMsg);
	/** Steam drops a member: 512 to it, 506 kicked to the others, ownership moves. */
	void DropMember(CSteamID Lobby, CSteamID Member);
	/** Any callback to a user's client exactly as given (a payload Steam would never send, for one). */
	template <typename T>
	void SendCallback(CSteamID To, const T& Payload) { SendCallbackBytes(To, T::k_iCallback, &Payload, int32(sizeof(T))); }
	void SendCallbackBytes(CSteamID To, int32 CallbackId, const void* Payload, int32 Size);

	// --- Invites, join requests and the overlay -------------------------------------------------

	/** "Accept" of a lobby invite in the Steam client: 333 to the invitee with the inviter. */
	void AcceptLobbyInvite(CSteamID Invitee, CSteamID Lobby);
	/** Accepting a game invite: 337 with its connect string; false without such an invite. */
	bool AcceptGameInvite(CSteamID Invitee, CSteamID Inviter);
	/** "Join game" on a friend in the friends list: 337 with the friend's "connect" (333 when it has none and sits in a lobby). */
	bool JoinFriend(CSteamID User, CSteamID Friend);
	/** A 337 carrying exactly these bytes (up to 256, no terminator added). */
	void SendRawJoinRequest(CSteamID User, CSteamID Friend, const TArray<uint8>& ConnectBytes);
	TArray<FSteamGameInvite> GetGameInvites(CSteamID To) const;
	TArray<FSteamOverlayActivation> GetOverlayActivations(FSimProcess& Process) const;
	/** Picks a friend in the process's last shown invite dialog: sends that dialog's lobby or game invite; false without one. */
	bool ChooseFriendInInviteDialog(FSimProcess& Process, CSteamID Friend);

	// --- Web API tickets ----------------------------------------------------------------------

	/** Valid with the decimal Steam id while a ticket with these bytes (hex, either case) lives for that identity; else a reason. */
	FSimSteamTicketCheck CheckTicket(const FString& TicketHex, const FString& Identity) const;
	int32 GetNumLiveTickets(CSteamID User) const;

	// --- Achievements and stats ---------------------------------------------------------------

	void DefineAchievements(AppId_t App, const TArray<FString>& Names);
	bool IsAchievementUnlocked(CSteamID User, AppId_t App, const FString& Name) const;
	int32 GetStoreStatsCount(CSteamID User) const;
	TArray<CSteamID> GetPlayedWith(CSteamID User) const;

	struct FState;
	/** The network's state, for the SDK surface of this module. */
	FState& GetStateInternal() { return *State; }

private:
	TUniquePtr<FState> State;
};
