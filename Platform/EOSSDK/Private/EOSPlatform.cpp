// Start-up, platforms and their ticks. A platform delivers its callbacks and notifications only
// inside its own EOS_Platform_Tick, with its process current, in due order; what a callback starts
// arrives at a later tick.
#include "EOSServiceData.h"
#include "HAL/PlatformProcess.h"
#include "SimFaults.h"
#include "SimHooks.h"
#include "SimProcess.h"
#include "Simulation.h"

namespace
{
	// Asks the simulation whether this call is meant to fail. Without a simulation there are no
	// faults and the call goes ahead.
	bool TakeSyncFailure(const char* Function)
	{
		FSimulation* Simulation = FSimulation::Get();
		return Simulation && Simulation->GetFaults().TakeCallFailure(Function);
	}

	// Common body of the interface getters. Tag is a pointer to one of the platform's char
	// members, and that member's address is the interface handle. EOS_Platform_Create tracked the
	// same address, so later calls can find the platform and the interface kind from the handle
	// alone.
	template <typename HandleType>
	HandleType GetInterface(EOS_HPlatform Handle, const char* Function, char FEOSPlatform::*Tag, bool bCanFail)
	{
		FEOSCallScope Scope(Function, Handle, EEOSHandleKind::Platform);
		if (!Scope) { return nullptr; }
		if (bCanFail && TakeSyncFailure(Function)) { return nullptr; }
		// The cast gives the address its SDK type for the caller. Nothing of that type lives
		// there, so the handle is good for lookup and must not be read through.
		return reinterpret_cast<HandleType>(&(Scope.Platform->*Tag));
	}

	// A crashed process runs no code: its platforms simply stop answering, and the service lets
	// their memberships go stale.
	FSimProcessHookRegistrant GCrashHook(ESimProcessEvent::Crash, TEXT("EOSSDK.Crash"), [](FSimProcess& Process) {
		FEOSServiceData* Service = EOSService();
		// FindState can come back null for a process that has no SDK state, and then there is
		// nothing to report to the service.
		FEOSSDKState* State = Process.GetContext().FindState<FEOSSDKState>();
		if (!Service || !State) { return; }
		for (const std::unique_ptr<FEOSPlatform>& Platform : State->Platforms)
		{
			// A platform that was already released is skipped, since EOS_Platform_Release has told
			// the service about it.
			if (Platform->IsLive()) { Service->OnPlatformGone(Platform->GetId()); }
		}
	});
}

// --- FEOSPlatform ------------------------------------------------------------------------------------

FEOSPlatform::FEOSPlatform(uint64 InId, FSimProcess* InProcess)
	: Id(InId)
	, Process(InProcess)
{
}

FEOSPlatform::~FEOSPlatform() = default;

// Stores a delivery for a later Tick instead of running it, even when it is already due. Key names
// the delivery so that a fault can hold it back.
void FEOSPlatform::Queue(double DueTime, const TCHAR* Key, TFunction<void(FEOSPlatform&)> Run)
{
	// Deliveries for a released platform or a dead process are dropped and not kept, so their
	// callbacks do not run.
	if (!bLive || (Process && !Process->IsAlive())) { return; }
	FEOSDelivery Delivery;
	Delivery.DueTime = DueTime;
	// The sequence number records the order of queueing. Tick uses it to break ties between equal
	// due times and to tell old deliveries from those queued during the tick.
	Delivery.Sequence = NextSequence++;
	Delivery.Key = Key;
	Delivery.Run = std::move(Run);
	Pending.push_back(std::move(Delivery));
}

// Runs the due deliveries one at a time, earliest first, and searches the list afresh after each
// one because a callback may have changed it.
void FEOSPlatform::Tick()
{
	// The service is pumped before the sequence limit is read, so what it queues on this platform
	// can still be delivered in this same tick.
	if (FEOSServiceData* Service = EOSService()) { Service->Pump(); }
	FSimulation* Simulation = FSimulation::Get();
	// The small tolerance keeps a delivery due exactly now from slipping to the next tick through
	// floating-point rounding.
	const double Now = EOSNow() + FSimulation::TimeEpsilon;
	// Deliveries queued from here on get this number or a higher one and are left for a later
	// tick. If the limit is 8, numbers up to 7 may run and a callback's own request, number 8,
	// waits. Without it, a callback that queues an immediate delivery each time could keep the
	// loop going forever.
	const uint64 Limit = NextSequence;
	// A callback may release its own platform. The flag is tested again before each delivery, so
	// the remaining ones do not run after that.
	while (bLive)
	{
		int32 Best = -1;
		for (int32 Index = 0; Index < (int32)Pending.size(); ++Index)
		{
			const FEOSDelivery& Delivery = Pending[Index];
			if (Delivery.DueTime > Now || Delivery.Sequence >= Limit) { continue; }
			// A held delivery stays in the list and is passed over, so later ones can overtake it.
			// It is considered again at each tick until it is no longer held.
			if (Simulation && Simulation->GetFaults().IsHeld(Delivery.Key)) { continue; }
			if (Best < 0 || Delivery.DueTime < Pending[Best].DueTime
				|| (Delivery.DueTime == Pending[Best].DueTime && Delivery.Sequence < Pending[Best].Sequence))
			{
				Best = Index;
			}
		}
		if (Best < 0) { break; }
		// The delivery is moved out and erased before it runs. Its callback may queue more and
		// make the vector reallocate, which would invalidate a reference into it, and a nested
		// tick must not find the same delivery again.
		FEOSDelivery Delivery = std::move(Pending[Best]);
		Pending.erase(Pending.begin() + Best);
		Delivery.Run(*this);
	}
}

// Returns copies, so a caller can go through them while a callback adds or removes registrations.
std::vector<FEOSNotifyRegistration> FEOSPlatform::GetRegistrations(const FString& Kind) const
{
	std::vector<FEOSNotifyRegistration> Result;
	for (const auto& Pair : Registrations)
	{
		if (Pair.second.Kind == Kind) { Result.push_back(Pair.second); }
	}
	return Result;
}

EOS_NotificationId FEOSPlatform::AddRegistration(const FEOSNotifyRegistration& Registration)
{
	const EOS_NotificationId NotifyId = NextNotifyId++;
	Registrations[NotifyId] = Registration;
	return NotifyId;
}

// The kind must match as well as the id. An id from one kind of notification passed to another
// kind's remove call is refused and its registration stays in place.
bool FEOSPlatform::RemoveRegistration(const FString& Kind, EOS_NotificationId NotifyId)
{
	auto Found = Registrations.find(NotifyId);
	if (Found == Registrations.end() || Found->second.Kind != Kind) { return false; }
	Registrations.erase(Found);
	return true;
}

bool FEOSPlatform::IsConnectLoggedIn(const std::string& ProductUserId) const
{
	for (const FConnectLogin& Login : ConnectLogins)
	{
		if (Login.ProductUserId == ProductUserId && Login.Status == EOS_LS_LoggedIn) { return true; }
	}
	return false;
}

// Finds an account that is logged in at present; an entry with another status counts as absent.
// The pointer leads into AuthLogins, so it should not be kept across a change to that list.
const FEOSPlatform::FAuthLogin* FEOSPlatform::FindAuthLogin(const std::string& AccountId) const
{
	for (const FAuthLogin& Login : AuthLogins)
	{
		if (Login.AccountId == AccountId && Login.Status == EOS_LS_LoggedIn) { return &Login; }
	}
	return nullptr;
}

void FEOSPlatform::ApplyLobby(const std::shared_ptr<const FEOSLobbyState>& Lobby)
{
	// The copy moves to a change's state when the change's first callback or notification arrives;
	// an older version arriving later (a held callback) does not move it back.
	const std::string Key = EOSText::Lower(Lobby->Id);
	auto Found = Lobbies.find(Key);
	// An equal version is skipped too, so several deliveries of one change apply it once. With
	// version 5 held, 4 and 5 are ignored and 6 is taken.
	if (Found != Lobbies.end() && Found->second->Version >= Lobby->Version) { return; }
	bool bLocalMember = false;
	if (Lobby->bOpen)
	{
		for (const FEOSLobbyMember& Member : Lobby->Members)
		{
			if (IsConnectLoggedIn(Member.ProductUserId)) { bLocalMember = true; }
		}
	}
	// The platform keeps a lobby only while it is open and one of its members is logged in here.
	// When the last local member has left or the lobby has closed, the newer version removes the
	// entry instead of replacing it.
	if (bLocalMember) { Lobbies[Key] = Lobby; }
	else if (Found != Lobbies.end()) { Lobbies.erase(Found); }
}

// --- The C interface -----------------------------------------------------------------------------------

EOS_DECLARE_FUNC(EOS_EResult) EOS_Initialize(const EOS_InitializeOptions* Options)
{
	const char* Function = "EOS_Initialize";
	if (!EOSCheckLibrary(Function)) { return EOS_InvalidState; }
	FEOSSDKState& State = FEOSSDKState::Get();
	const int32 Version = EOSApiVersion(Options);
	// Every return after this point goes through Finish, so the outcome is logged whichever check
	// decides it. The product name is guarded against null because the log also covers refused
	// options.
	auto Finish = [&](EOS_EResult Result) {
		State.LogCall(Function, Version, Options ? FString::Printf(TEXT("ProductName=%s"), Options->ProductName ? Options->ProductName : "") : FString(), Result);
		return Result;
	};
	EOS_EResult Check = FEOSCallScope::CheckVersion(Options, Version, EOS_INITIALIZE_API_LATEST);
	if (Check != EOS_Success) { return Finish(Check); }
	// The null tests come first because strlen must not be given null. A name of exactly the
	// maximum length is accepted.
	if (!Options->ProductName || !Options->ProductVersion
		|| strlen(Options->ProductName) > EOS_INITIALIZEOPTIONS_PRODUCTNAME_MAX_LENGTH
		|| strlen(Options->ProductVersion) > EOS_INITIALIZEOPTIONS_PRODUCTNAME_MAX_LENGTH)
	{
		return Finish(EOS_InvalidParameters);
	}
	// This follows the parameter checks, so a second call with bad options reports those and not
	// EOS_AlreadyConfigured.
	if (State.bInitialized) { return Finish(EOS_AlreadyConfigured); }
	if (TakeSyncFailure(Function)) { return Finish(EOS_UnexpectedError); }
	// The SDK manager's start-up can be made to fail with any result (FailCall or ForceResult).
	if (FSimulation* Simulation = FSimulation::Get())
	{
		if (TOptional<int32> Forced = Simulation->GetFaults().TakeForcedResult(Function))
		{
			// Only a forced success marks the SDK as initialised. After any other forced result a
			// new EOS_Initialize can be tried, and EOS_Platform_Create keeps refusing until one
			// succeeds.
			State.bInitialized = *Forced == EOS_Success;
			return Finish((EOS_EResult)*Forced);
		}
	}
	State.bInitialized = true;
	return Finish(EOS_Success);
}

// Clearing the flag lets EOS_Initialize succeed again and makes EOS_Platform_Create refuse until
// then. A second shutdown in a row gives EOS_InvalidState.
EOS_DECLARE_FUNC(EOS_EResult) EOS_Shutdown(void)
{
	const char* Function = "EOS_Shutdown";
	if (!EOSCheckLibrary(Function)) { return EOS_InvalidState; }
	FEOSSDKState& State = FEOSSDKState::Get();
	const EOS_EResult Result = State.bInitialized ? EOS_Success : EOS_InvalidState;
	State.bInitialized = false;
	State.LogCall(Function, 0, FString(), Result);
	return Result;
}

// Does all its checks before it takes an id or creates anything, so a refusal leaves no half-made
// platform behind. The caller sees just null; the reason goes to the call log and a warning.
EOS_DECLARE_FUNC(EOS_HPlatform) EOS_Platform_Create(const EOS_Platform_Options* Options)
{
	const char* Function = "EOS_Platform_Create";
	if (!EOSCheckLibrary(Function)) { return nullptr; }
	FEOSSDKState& State = FEOSSDKState::Get();
	const int32 Version = EOSApiVersion(Options);
	FString Fields;
	if (Options)
	{
		// The fields are gathered before they are validated, so each string is guarded against
		// null here. The client secret passes through EOSMask and is not written as given.
		Fields = FString::Printf(TEXT("ProductId=%s SandboxId=%s DeploymentId=%s ClientId=%s ClientSecret=%s RTC=%d"),
			Options->ProductId ? Options->ProductId : "", Options->SandboxId ? Options->SandboxId : "",
			Options->DeploymentId ? Options->DeploymentId : "", Options->ClientCredentials.ClientId ? Options->ClientCredentials.ClientId : "",
			*EOSMask(Options->ClientCredentials.ClientSecret), Options->RTCOptions ? 1 : 0);
	}
	auto Refuse = [&](EOS_EResult Result, const TCHAR* Why) -> EOS_HPlatform {
		State.LogCall(Function, Version, Fields, Result);
		UE_LOG(LogEOSSDK, Warning, TEXT("EOS_Platform_Create failed: %s"), Why);
		return nullptr;
	};
	const EOS_EResult Check = FEOSCallScope::CheckVersion(Options, Version, EOS_PLATFORM_OPTIONS_API_LATEST);
	if (Check != EOS_Success) { return Refuse(Check, TEXT("the options are missing or of another version")); }
	if (!State.bInitialized) { return Refuse(EOS_InvalidState, TEXT("the SDK is not initialised")); }
	if (!Options->ProductId || !Options->SandboxId || !Options->DeploymentId || !Options->ClientCredentials.ClientId || !Options->ClientCredentials.ClientSecret)
	{
		return Refuse(EOS_InvalidParameters, TEXT("a product, sandbox, deployment or client field is missing"));
	}
	if (Options->RTCOptions)
	{
		const EOS_Platform_RTCOptions& RTC = *Options->RTCOptions;
		if (RTC.ApiVersion != EOS_PLATFORM_RTCOPTIONS_API_LATEST
			|| (RTC.PlatformSpecificOptions && RTC.PlatformSpecificOptions->ApiVersion != EOS_WINDOWS_RTCOPTIONS_API_LATEST))
		{
			return Refuse(EOS_IncompatibleVersion, TEXT("the RTC options are of another version"));
		}
		if (RTC.BackgroundMode != EOS_RTCBM_LeaveRooms && RTC.BackgroundMode != EOS_RTCBM_KeepRoomsAlive)
		{
			return Refuse(EOS_InvalidParameters, TEXT("unknown RTC background mode"));
		}
	}
	if (TakeSyncFailure(Function)) { return Refuse(EOS_UnexpectedError, TEXT("creation failed")); }
	FEOSServiceData* Service = EOSService();
	if (!Service) { return Refuse(EOS_NoConnection, TEXT("no service")); }
	bool bKnown = false;
	for (const FEOSSimProduct& Product : Service->Products)
	{
		// The five values must all match within one registered product. A product id from one
		// entry combined with a client from another is refused.
		bKnown = bKnown || (Product.ProductId.ToStdString() == Options->ProductId && Product.SandboxId.ToStdString() == Options->SandboxId
			&& Product.DeploymentId.ToStdString() == Options->DeploymentId && Product.ClientId.ToStdString() == Options->ClientCredentials.ClientId
			&& Product.ClientSecret.ToStdString() == Options->ClientCredentials.ClientSecret);
	}
	if (!bKnown) { return Refuse(EOS_NotConfigured, TEXT("the product, sandbox, deployment or client is not registered")); }

	const uint64 PlatformId = Service->NextPlatformId++;
	std::unique_ptr<FEOSPlatform> Created = std::make_unique<FEOSPlatform>(PlatformId, FSimProcess::Current());
	// The plain pointer is taken before ownership moves into State.Platforms. That list holds
	// unique_ptrs, so the platform and its tags keep their addresses when the list grows, and
	// those addresses are the handles.
	FEOSPlatform* Platform = Created.get();
	Platform->ProductId = Options->ProductId;
	Platform->SandboxId = Options->SandboxId;
	Platform->DeploymentId = Options->DeploymentId;
	Platform->ClientId = Options->ClientCredentials.ClientId;
	Platform->bHasRTC = Options->RTCOptions != nullptr;
	Platform->Machine = FPlatformProcess::ComputerName();
	State.Platforms.push_back(std::move(Created));
	State.TrackInterface(&Platform->PlatformTag, EEOSHandleKind::Platform, Platform);
	State.TrackInterface(&Platform->AuthTag, EEOSHandleKind::Auth, Platform);
	State.TrackInterface(&Platform->ConnectTag, EEOSHandleKind::Connect, Platform);
	State.TrackInterface(&Platform->LobbyTag, EEOSHandleKind::Lobby, Platform);
	State.TrackInterface(&Platform->FriendsTag, EEOSHandleKind::Friends, Platform);
	State.TrackInterface(&Platform->PresenceTag, EEOSHandleKind::Presence, Platform);
	State.TrackInterface(&Platform->UserInfoTag, EEOSHandleKind::UserInfo, Platform);
	State.TrackInterface(&Platform->AchievementsTag, EEOSHandleKind::Achievements, Platform);
	State.TrackInterface(&Platform->SanctionsTag, EEOSHandleKind::Sanctions, Platform);
	State.TrackInterface(&Platform->ReportsTag, EEOSHandleKind::Reports, Platform);
	State.TrackInterface(&Platform->UITag, EEOSHandleKind::UI, Platform);
	// Without RTC options these two tags stay untracked, so their addresses do not work as
	// handles.
	if (Platform->bHasRTC)
	{
		State.TrackInterface(&Platform->RTCTag, EEOSHandleKind::RTC, Platform);
		State.TrackInterface(&Platform->RTCAudioTag, EEOSHandleKind::RTCAudio, Platform);
	}
	Service->Platforms[PlatformId] = Platform;
	State.LogCall(Function, Version, Fields, EOS_Success);
	return Platform->GetHandle();
}

EOS_DECLARE_FUNC(void) EOS_Platform_Release(EOS_HPlatform Handle)
{
	FEOSCallScope Scope("EOS_Platform_Release", Handle, EEOSHandleKind::Platform);
	if (!Scope) { return; }
	Scope.Log(0, FString(), EOS_Success);
	// The flag is cleared before the service is told, so anything queued in response is dropped.
	// The object itself stays in State.Platforms, which lets a Tick that is still running a
	// callback read the flag and stop.
	Scope.Platform->bLive = false;
	if (FEOSServiceData* Service = EOSService()) { Service->OnPlatformGone(Scope.Platform->GetId()); }
}

EOS_DECLARE_FUNC(void) EOS_Platform_Tick(EOS_HPlatform Handle)
{
	FEOSCallScope Scope("EOS_Platform_Tick", Handle, EEOSHandleKind::Platform);
	if (!Scope) { return; }
	Scope.Platform->Tick();
}

// This getter and those down to reports pass false for bCanFail, so they do not ask for a
// simulated failure. They return null only when the platform handle is not accepted.
EOS_DECLARE_FUNC(EOS_HAuth) EOS_Platform_GetAuthInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HAuth>(Handle, "EOS_Platform_GetAuthInterface", &FEOSPlatform::AuthTag, false); }
EOS_DECLARE_FUNC(EOS_HConnect) EOS_Platform_GetConnectInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HConnect>(Handle, "EOS_Platform_GetConnectInterface", &FEOSPlatform::ConnectTag, false); }
EOS_DECLARE_FUNC(EOS_HLobby) EOS_Platform_GetLobbyInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HLobby>(Handle, "EOS_Platform_GetLobbyInterface", &FEOSPlatform::LobbyTag, false); }
EOS_DECLARE_FUNC(EOS_HFriends) EOS_Platform_GetFriendsInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HFriends>(Handle, "EOS_Platform_GetFriendsInterface", &FEOSPlatform::FriendsTag, false); }
EOS_DECLARE_FUNC(EOS_HPresence) EOS_Platform_GetPresenceInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HPresence>(Handle, "EOS_Platform_GetPresenceInterface", &FEOSPlatform::PresenceTag, false); }
EOS_DECLARE_FUNC(EOS_HUserInfo) EOS_Platform_GetUserInfoInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HUserInfo>(Handle, "EOS_Platform_GetUserInfoInterface", &FEOSPlatform::UserInfoTag, false); }
EOS_DECLARE_FUNC(EOS_HAchievements) EOS_Platform_GetAchievementsInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HAchievements>(Handle, "EOS_Platform_GetAchievementsInterface", &FEOSPlatform::AchievementsTag, false); }
EOS_DECLARE_FUNC(EOS_HSanctions) EOS_Platform_GetSanctionsInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HSanctions>(Handle, "EOS_Platform_GetSanctionsInterface", &FEOSPlatform::SanctionsTag, false); }
EOS_DECLARE_FUNC(EOS_HReports) EOS_Platform_GetReportsInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HReports>(Handle, "EOS_Platform_GetReportsInterface", &FEOSPlatform::ReportsTag, false); }
/** A test can make the UI getter answer null (FailCall). */
EOS_DECLARE_FUNC(EOS_HUI) EOS_Platform_GetUIInterface(EOS_HPlatform Handle) { return GetInterface<EOS_HUI>(Handle, "EOS_Platform_GetUIInterface", &FEOSPlatform::UITag, true); }

EOS_DECLARE_FUNC(EOS_HRTC) EOS_Platform_GetRTCInterface(EOS_HPlatform Handle)
{
	FEOSCallScope Scope("EOS_Platform_GetRTCInterface", Handle, EEOSHandleKind::Platform);
	// A platform created without RTC options answers null here, since its RTC tag was not tracked.
	// The fault is asked for last, so a platform without RTC does not reach it.
	if (!Scope || !Scope.Platform->bHasRTC || TakeSyncFailure("EOS_Platform_GetRTCInterface")) { return nullptr; }
	return reinterpret_cast<EOS_HRTC>(&Scope.Platform->RTCTag);
}

EOS_DECLARE_FUNC(EOS_HRTCAudio) EOS_RTC_GetAudioInterface(EOS_HRTC Handle)
{
	// Takes the RTC handle and not the platform's; the scope finds the platform from it. Whether
	// RTC is enabled needs no test of its own, because the RTC tag is tracked only on platforms
	// that have it.
	FEOSCallScope Scope("EOS_RTC_GetAudioInterface", Handle, EEOSHandleKind::RTC);
	if (!Scope || TakeSyncFailure("EOS_RTC_GetAudioInterface")) { return nullptr; }
	return reinterpret_cast<EOS_HRTCAudio>(&Scope.Platform->RTCAudioTag);
}
