// FSteamClient: the Steam client of one simulated process (its process state): whether it runs,
// its user and app, the interfaces it hands out, its callback and call-result registrations and
// the queue of what the network sent it, which SteamAPI_RunCallbacks delivers.
#pragma once

#include "CoreMinimal.h"
#include "SteamNetwork.h"
#include "steam/steam_api.h"
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FSteamUserImpl;
class FSteamMatchmakingImpl;
class FSteamFriendsImpl;
class FSteamUtilsImpl;
class FSteamUserStatsImpl;
struct FSteamUserRecord;

/** One lobby as a non-member last saw it (a lobby list or a RequestLobbyData answer). */
struct FSteamLobbyView
{
	std::vector<std::pair<std::string, std::string>> Data;
	int32 MemberLimit = 0;
	int32 NumMembers = 0;
};

/** One search filter of RequestLobbyList. */
struct FSteamLobbyFilter
{
	std::string Key;
	std::string StringValue;
	int32 NumberValue = 0;
	bool bNumerical = false;
	ELobbyComparison Comparison = k_ELobbyComparisonEqual;
};

/** Something queued for the client: a callback (every registration of its id) or a call result (its handle's). */
struct FSteamQueuedItem
{
	uint64 Sequence = 0;
	double DueTime = 0.0;
	int32 CallbackId = 0;
	bool bCallResult = false;
	SteamAPICall_t Handle = k_uAPICallInvalid;
	std::shared_ptr<void> Payload;
	int32 PayloadSize = 0;
	/** Runs right before delivery (what the client learns with it, e.g. the lobby list). */
	TFunction<void()> OnDeliver;
};

class FSteamClient
{
public:
	FSteamClient();
	~FSteamClient();
	FSteamClient(const FSteamClient&) = delete;
	FSteamClient& operator=(const FSteamClient&) = delete;

	/** The current process's client state (made on first use). */
	static FSteamClient& Get();
	/** The same without making one (unregistering while a process goes away must not make a new client). */
	static FSteamClient* Find();
	/** Every new client state and every start, stop or change of interfaces takes a new stamp. */
	static uint64 TakeStamp();

	/**
	 * True when steam_api64.dll is loaded in this process; otherwise counts the call. Every SDK entry
	 * asks first. Function is the entry's name as a string literal (its counter is found by the
	 * literal's address after the first call, so no name is hashed on the way in).
	 */
	bool EnterCall(const char* Function);
	bool IsLibraryLoaded() const;
	/**
	 * The start of every interface method: the network's state when the library is loaded, the
	 * client runs (and, with bNeedLogOn, its user is logged on) and no fault refuses the call
	 * (FSimFaults::FailCall on the function's name); null otherwise.
	 */
	FSteamNetwork::FState* BeginCall(const char* Function, bool bNeedLogOn = true);
	/** A result forced on the function (FSimFaults::ForceResult), if any. */
	static TOptional<int32> TakeForcedResult(const char* Function);
	static bool TakeFault(const char* Key);

	bool Start(AppId_t InAppId);
	/** Stops the client: it leaves its lobbies, its user logs off, its queue and registrations go. */
	void Stop();
	bool IsRunning() const { return bRunning; }
	/** Running and its user logged on. */
	bool IsLoggedOn() const;
	CSteamID GetUser() const { return User; }
	AppId_t GetAppId() const { return AppId; }
	uint64 GetStamp() const { return Stamp; }
	void RenewStamp() { Stamp = TakeStamp(); }
	void* FindInterface(HSteamUser SteamUser, const char* Version);

	// --- Registrations and delivery -----------------------------------------------------------

	void RegisterCallback(CCallbackBase* Callback, int32 CallbackId);
	void UnregisterCallback(CCallbackBase* Callback);
	void RegisterCallResult(CCallbackBase* Callback, SteamAPICall_t Handle);
	void UnregisterCallResult(CCallbackBase* Callback, SteamAPICall_t Handle);
	int32 CountCallbacks(int32 CallbackId) const;

	template <typename T>
	void PostCallback(const T& Payload, double Delay, TFunction<void()> OnDeliver = TFunction<void()>())
	{
		Post(T::k_iCallback, false, k_uAPICallInvalid, std::make_shared<T>(Payload), int32(sizeof(T)), std::move(OnDeliver), Delay);
	}
	template <typename T>
	void PostCallResult(SteamAPICall_t Handle, const T& Payload, double Delay, TFunction<void()> OnDeliver = TFunction<void()>())
	{
		Post(T::k_iCallback, true, Handle, std::make_shared<T>(Payload), int32(sizeof(T)), std::move(OnDeliver), Delay);
	}
	/** A callback of any id from raw bytes (copied). */
	void PostCallbackBytes(int32 CallbackId, const void* Payload, int32 Size, double Delay);
	/** Delivers what is due, in queue order. */
	void RunCallbacks();
	/** How many callbacks and call results wait for delivery (due or not; a call result nobody asks for stays). */
	int32 NumQueued() const { return int32(Queue.size()); }

	/** Keeps a returned string alive for the next many calls (the SDK's "valid until the next call"). */
	const char* KeepString(const std::string& Value);

	// --- State the network keeps per client --------------------------------------------------

	FSteamClientSetup Setup;
	bool bHasSetup = false;
	bool bCrashed = false;
	/** The network this client is attached to while it runs. */
	FSteamNetwork* Network = nullptr;
	std::set<std::string> MissingInterfaces;
	int32 CallsWhileUnloaded = 0;
	/** By function name; looked up by the caller's text, with no key made but the first time. */
	struct FNameHash
	{
		using is_transparent = void;
		size_t operator()(std::string_view Name) const { return std::hash<std::string_view>()(Name); }
	};
	std::unordered_map<std::string, int32, FNameHash, std::equal_to<>> CallCounts;
	/** The counter in CallCounts of each name literal seen (a map's values stay where they are). */
	struct FCallCountSlot
	{
		const char* Function = nullptr;
		int32* Count = nullptr;
	};
	std::array<FCallCountSlot, 256> CallCountSlots;

	std::vector<FSteamLobbyFilter> Filters;
	int32 ResultCountFilter = FSteamNetwork::DefaultLobbyListResults;
	std::vector<uint64> LobbyList;
	std::map<uint64, FSteamLobbyView> LobbyViews;
	std::set<uint64> RichPresenceRequested;
	std::set<uint64> FetchedUsers;
	std::vector<FSteamOverlayActivation> OverlayActivations;

private:
	void Post(int32 CallbackId, bool bCallResult, SteamAPICall_t Handle, std::shared_ptr<void> Payload, int32 PayloadSize, TFunction<void()> OnDeliver, double Delay);
	void DeliverCallback(FSteamQueuedItem& Item);
	void DeliverCallResult(FSteamQueuedItem& Item, bool bIOFailure);
	/** Stops without touching the network (it is gone, or it does the leaving itself). */
	void ResetRunState();

	struct FCallbackEntry
	{
		CCallbackBase* Callback = nullptr;
		int32 CallbackId = 0;
		uint64 Serial = 0;
	};

	bool bRunning = false;
	CSteamID User;
	/** The network's record of User while the client runs on that network (Start finds it). */
	const FSteamUserRecord* UserRecord = nullptr;
	AppId_t AppId = 0;
	uint64 Stamp = 0;

	std::unique_ptr<FSteamUserImpl> UserInterface;
	std::unique_ptr<FSteamMatchmakingImpl> MatchmakingInterface;
	std::unique_ptr<FSteamFriendsImpl> FriendsInterface;
	std::unique_ptr<FSteamUtilsImpl> UtilsInterface;
	std::unique_ptr<FSteamUserStatsImpl> UserStatsInterface;

	std::vector<FCallbackEntry> Callbacks;
	/** The registrations one delivery runs (DeliverCallback's, kept between deliveries). */
	std::vector<FCallbackEntry> DeliveryTargets;
	uint64 NextSerial = 1;
	std::map<SteamAPICall_t, CCallbackBase*> CallResults;
	/** Handles whose registration went away before their result: the result is dropped. */
	std::set<SteamAPICall_t> AbandonedHandles;
	std::vector<FSteamQueuedItem> Queue;
	uint64 NextSequence = 1;
	/** An entry function that pumps again gets nothing: delivery never nests. */
	bool bDelivering = false;

	/** IsLibraryLoaded's last answer, for the process and the loaded-library change it was asked at. */
	mutable bool bLoadedKnown = false;
	mutable bool bLoadedAnswer = false;
	mutable uint64 LoadedChange = 0;
	mutable uint32 LoadedProcess = 0;

	std::array<std::string, 64> StringRing;
	int32 NextString = 0;

	friend class FSteamNetwork;
};
