#include "SteamClient.h"

#include "HAL/LoadedLibraries.h"
#include "HAL/PlatformTime.h"
#include "Misc/ProcessContext.h"
#include "SimFaults.h"
#include "Simulation.h"
#include "SteamFriendsImpl.h"
#include "SteamMatchmakingImpl.h"
#include "SteamNetworkState.h"
#include "SteamUserImpl.h"
#include "SteamUserStatsImpl.h"
#include "SteamUtilsImpl.h"
#include "Templates/UnrealTemplate.h"
#include <cstddef>
#include <cstring>

namespace
{
	const TCHAR* const SteamLibraryName = TEXT("steam_api64.dll");
	uint64 GNextStamp = 1;
}

FSteamClient::FSteamClient()
	: Stamp(TakeStamp())
	, UserInterface(std::make_unique<FSteamUserImpl>(*this))
	, MatchmakingInterface(std::make_unique<FSteamMatchmakingImpl>(*this))
	, FriendsInterface(std::make_unique<FSteamFriendsImpl>(*this))
	, UtilsInterface(std::make_unique<FSteamUtilsImpl>(*this))
	, UserStatsInterface(std::make_unique<FSteamUserStatsImpl>(*this))
{
}

FSteamClient::~FSteamClient()
{
	// A clean quit leaves the lobbies at once; a crashed client was detached by its time-out (or
	// the simulation is ending and the network goes with it).
	if (Network != nullptr)
	{
		Network->GetStateInternal().DetachClient(*this, bCrashed ? k_EChatMemberStateChangeDisconnected : k_EChatMemberStateChangeLeft);
	}
}

FSteamClient& FSteamClient::Get()
{
	return FProcessContext::Current().GetState<FSteamClient>();
}

FSteamClient* FSteamClient::Find()
{
	return FProcessContext::Current().FindState<FSteamClient>();
}

uint64 FSteamClient::TakeStamp()
{
	return GNextStamp++;
}

bool FSteamClient::IsLibraryLoaded() const
{
	// Asked on every SDK entry: the answer is kept for the process that asked until any process's
	// list of loaded libraries changes, so an unload is seen by the very next call.
	const uint64 Change = FLoadedLibraries::GetChangeCount();
	const uint32 Process = FProcessContext::Current().GetId();
	if (!bLoadedKnown || Change != LoadedChange || Process != LoadedProcess)
	{
		bLoadedAnswer = FLoadedLibraries::IsLoaded(SteamLibraryName);
		LoadedChange = Change;
		LoadedProcess = Process;
		bLoadedKnown = true;
	}
	return bLoadedAnswer;
}

bool FSteamClient::EnterCall(const char* Function)
{
	if (!IsLibraryLoaded())
	{
		++CallsWhileUnloaded;
		return false;
	}
	// Counted under the function's name: by the literal's address once it was seen, else by its text
	// (made into a key only the first time).
	FCallCountSlot& Slot = CallCountSlots[(reinterpret_cast<uintptr_t>(Function) >> 3) % CallCountSlots.size()];
	if (Slot.Function == Function)
	{
		++*Slot.Count;
		return true;
	}
	auto Found = CallCounts.find(std::string_view(Function));
	if (Found == CallCounts.end()) { Found = CallCounts.emplace(Function, 0).first; }
	++Found->second;
	Slot = FCallCountSlot{ Function, &Found->second };
	return true;
}

FSteamNetwork::FState* FSteamClient::BeginCall(const char* Function, bool bNeedLogOn)
{
	if (!EnterCall(Function) || !bRunning || Network == nullptr) { return nullptr; }
	if (bNeedLogOn && !IsLoggedOn()) { return nullptr; }
	if (TakeFault(Function)) { return nullptr; }
	return &Network->GetStateInternal();
}

TOptional<int32> FSteamClient::TakeForcedResult(const char* Function)
{
	FSimulation* Simulation = FSimulation::Get();
	return Simulation != nullptr ? Simulation->GetFaults().TakeForcedResult(Function) : TOptional<int32>();
}

bool FSteamClient::TakeFault(const char* Key)
{
	FSimulation* Simulation = FSimulation::Get();
	return Simulation != nullptr && Simulation->GetFaults().TakeCallFailure(Key);
}

bool FSteamClient::Start(AppId_t InAppId)
{
	if (bRunning) { return true; }
	FSteamNetwork* Found = FSteamNetwork::Find();
	if (Found == nullptr || !bHasSetup || !Setup.bSteamRunning || !Found->HasUser(Setup.User)) { return false; }
	Network = Found;
	bRunning = true;
	User = Setup.User;
	AppId = InAppId != k_uAppIdInvalid ? InAppId : Setup.AppId;
	RenewStamp();
	Network->GetStateInternal().AttachClient(*this);
	UserRecord = Network->GetStateInternal().FindUser(User.ConvertToUint64());
	return true;
}

void FSteamClient::Stop()
{
	if (!bRunning) { return; }
	if (Network != nullptr)
	{
		Network->GetStateInternal().DetachClient(*this, k_EChatMemberStateChangeLeft);
	}
	ResetRunState();
}

void FSteamClient::ResetRunState()
{
	bRunning = false;
	Network = nullptr;
	UserRecord = nullptr;
	Queue.clear();
	Callbacks.clear();
	CallResults.clear();
	AbandonedHandles.clear();
	Filters.clear();
	ResultCountFilter = FSteamNetwork::DefaultLobbyListResults;
	LobbyList.clear();
	LobbyViews.clear();
	RichPresenceRequested.clear();
	FetchedUsers.clear();
	RenewStamp();
}

bool FSteamClient::IsLoggedOn() const
{
	// The record found at start (users are never removed, so it stays where it is while the network lives).
	if (!bRunning || Network == nullptr) { return false; }
	return UserRecord != nullptr && UserRecord->bLoggedOn && UserRecord->Client == this;
}

void* FSteamClient::FindInterface(HSteamUser SteamUser, const char* Version)
{
	if (!bRunning || Version == nullptr || MissingInterfaces.count(Version) != 0) { return nullptr; }
	const bool bUtilities = std::strcmp(Version, STEAMUTILS_INTERFACE_VERSION) == 0;
	// User interfaces need the running client's user; the utilities take user 0 (or the user).
	if (!bUtilities && SteamUser != 1) { return nullptr; }
	if (bUtilities) { return static_cast<ISteamUtils*>(UtilsInterface.get()); }
	if (std::strcmp(Version, STEAMUSER_INTERFACE_VERSION) == 0) { return static_cast<ISteamUser*>(UserInterface.get()); }
	if (std::strcmp(Version, STEAMMATCHMAKING_INTERFACE_VERSION) == 0) { return static_cast<ISteamMatchmaking*>(MatchmakingInterface.get()); }
	if (std::strcmp(Version, STEAMFRIENDS_INTERFACE_VERSION) == 0) { return static_cast<ISteamFriends*>(FriendsInterface.get()); }
	if (std::strcmp(Version, STEAMUSERSTATS_INTERFACE_VERSION) == 0) { return static_cast<ISteamUserStats*>(UserStatsInterface.get()); }
	return nullptr;
}

// --- Registrations --------------------------------------------------------------------------------

void FSteamClient::RegisterCallback(CCallbackBase* Callback, int32 CallbackId)
{
	if (Callback == nullptr) { return; }
	UnregisterCallback(Callback);
	Callback->m_nCallbackFlags |= k_ECallbackFlagsRegistered;
	Callback->m_iCallback = CallbackId;
	Callbacks.push_back(FCallbackEntry{ Callback, CallbackId, NextSerial++ });
}

void FSteamClient::UnregisterCallback(CCallbackBase* Callback)
{
	if (Callback == nullptr) { return; }
	for (auto It = Callbacks.begin(); It != Callbacks.end(); ++It)
	{
		if (It->Callback == Callback)
		{
			Callbacks.erase(It);
			break;
		}
	}
	Callback->m_nCallbackFlags &= uint8(~k_ECallbackFlagsRegistered);
}

void FSteamClient::RegisterCallResult(CCallbackBase* Callback, SteamAPICall_t Handle)
{
	if (Callback == nullptr || Handle == k_uAPICallInvalid) { return; }
	Callback->m_nCallbackFlags |= k_ECallbackFlagsRegistered;
	CallResults[Handle] = Callback;
	AbandonedHandles.erase(Handle);
}

void FSteamClient::UnregisterCallResult(CCallbackBase* Callback, SteamAPICall_t Handle)
{
	auto Found = CallResults.find(Handle);
	if (Found == CallResults.end() || Found->second != Callback) { return; }
	CallResults.erase(Found);
	AbandonedHandles.insert(Handle);
	if (Callback != nullptr) { Callback->m_nCallbackFlags &= uint8(~k_ECallbackFlagsRegistered); }
}

int32 FSteamClient::CountCallbacks(int32 CallbackId) const
{
	int32 Count = 0;
	for (const FCallbackEntry& Entry : Callbacks)
	{
		if (CallbackId == 0 || Entry.CallbackId == CallbackId) { ++Count; }
	}
	return Count;
}

// --- Delivery -------------------------------------------------------------------------------------

void FSteamClient::Post(int32 CallbackId, bool bCallResult, SteamAPICall_t Handle, std::shared_ptr<void> Payload, int32 PayloadSize, TFunction<void()> OnDeliver, double Delay)
{
	// A crashed game pumps no more: what the network sends it while its memberships last goes nowhere.
	if (bCrashed) { return; }
	FSteamQueuedItem Item;
	Item.Sequence = NextSequence++;
	Item.DueTime = FPlatformTime::Seconds() + (Delay > 0.0 ? Delay : 0.0);
	Item.CallbackId = CallbackId;
	Item.bCallResult = bCallResult;
	Item.Handle = Handle;
	Item.Payload = std::move(Payload);
	Item.PayloadSize = PayloadSize;
	Item.OnDeliver = std::move(OnDeliver);
	Queue.push_back(std::move(Item));
}

void FSteamClient::PostCallbackBytes(int32 CallbackId, const void* Payload, int32 Size, double Delay)
{
	if (Payload == nullptr || Size <= 0) { return; }
	// Storage aligned for any payload struct.
	const size_t Words = (size_t(Size) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
	std::shared_ptr<void> Copy(new std::max_align_t[Words](), [](void* Bytes) { delete[] static_cast<std::max_align_t*>(Bytes); });
	std::memcpy(Copy.get(), Payload, size_t(Size));
	Post(CallbackId, false, k_uAPICallInvalid, std::move(Copy), Size, TFunction<void()>(), Delay);
}

void FSteamClient::RunCallbacks()
{
	if (!bRunning || bDelivering) { return; }
	TGuardValue<bool> Delivering(bDelivering, true);
	FSimulation* Simulation = FSimulation::Get();
	const double Now = FPlatformTime::Seconds();
	// Only what was queued before this pump: an entry function that causes more gets it next time.
	const uint64 SequenceLimit = NextSequence;
	for (size_t Index = 0; Index < Queue.size() && bRunning;)
	{
		if (Queue[Index].Sequence >= SequenceLimit || Queue[Index].DueTime > Now + 1e-9)
		{
			++Index;
			continue;
		}
		// The fault key, made only when a rule is set (a delivery may set one: asked again below).
		const bool bItemCallResult = Queue[Index].bCallResult;
		const int32 ItemCallbackId = Queue[Index].CallbackId;
		const auto HasFaults = [Simulation] { return Simulation != nullptr && !Simulation->GetFaults().IsEmpty(); };
		const auto MakeKey = [bItemCallResult, ItemCallbackId]
		{
			return FString::Printf(TEXT("Steam.%s.%d"), bItemCallResult ? TEXT("CallResult") : TEXT("Callback"), ItemCallbackId);
		};
		const FString Key = HasFaults() ? MakeKey() : FString();
		if (HasFaults() && Simulation->GetFaults().IsHeld(Key))
		{
			++Index;
			continue;
		}
		if (Queue[Index].bCallResult)
		{
			const SteamAPICall_t Handle = Queue[Index].Handle;
			if (AbandonedHandles.count(Handle) != 0)
			{
				AbandonedHandles.erase(Handle);
				Queue.erase(Queue.begin() + Index);
				continue;
			}
			if (CallResults.count(Handle) == 0)
			{
				// Waits for its registration.
				++Index;
				continue;
			}
		}
		FSteamQueuedItem Item = std::move(Queue[Index]);
		Queue.erase(Queue.begin() + Index);
		if (HasFaults() && Simulation->GetFaults().TakeDrop(Key))
		{
			if (Item.bCallResult) { CallResults.erase(Item.Handle); }
			continue;
		}
		if (Item.OnDeliver) { Item.OnDeliver(); }
		if (Item.bCallResult)
		{
			const bool bIOFailure = HasFaults() && Simulation->GetFaults().TakeCallFailure(Key.IsEmpty() ? MakeKey() : Key);
			DeliverCallResult(Item, bIOFailure);
		}
		else
		{
			DeliverCallback(Item);
		}
		// The queue may have changed under the entry functions; go on from where this item was.
	}
}

void FSteamClient::DeliverCallback(FSteamQueuedItem& Item)
{
	// Registrations made by an entry function see only later items; ones it removes are skipped.
	// Delivery never nests, so one list of targets serves every delivery (its storage stays).
	std::vector<FCallbackEntry>& Targets = DeliveryTargets;
	Targets.clear();
	for (const FCallbackEntry& Entry : Callbacks)
	{
		if (Entry.CallbackId == Item.CallbackId) { Targets.push_back(Entry); }
	}
	for (const FCallbackEntry& Target : Targets)
	{
		bool bStillRegistered = false;
		for (const FCallbackEntry& Entry : Callbacks)
		{
			if (Entry.Serial == Target.Serial) { bStillRegistered = true; break; }
		}
		if (!bStillRegistered || !bRunning) { continue; }
		Target.Callback->Run(Item.Payload.get());
	}
}

void FSteamClient::DeliverCallResult(FSteamQueuedItem& Item, bool bIOFailure)
{
	auto Found = CallResults.find(Item.Handle);
	if (Found == CallResults.end()) { return; }
	CCallbackBase* Target = Found->second;
	CallResults.erase(Found);
	Target->m_nCallbackFlags &= uint8(~k_ECallbackFlagsRegistered);
	if (bIOFailure)
	{
		// What arrives with an I/O failure is not to be read: zeroes.
		std::memset(Item.Payload.get(), 0, size_t(Item.PayloadSize));
	}
	Target->Run(Item.Payload.get(), bIOFailure, Item.Handle);
}

const char* FSteamClient::KeepString(const std::string& Value)
{
	std::string& Slot = StringRing[size_t(NextString)];
	NextString = (NextString + 1) % int32(StringRing.size());
	Slot = Value;
	return Slot.c_str();
}
