// The per-process SDK state: tracked handles and records, misuse, the call log, and the scope
// every call opens with (library loaded, live handle of this process, accepted ApiVersion).
#include "EOSSDKInternal.h"
#include "EOSServiceData.h"
#include "HAL/LoadedLibraries.h"
#include "Misc/ProcessContext.h"
#include "SimFaults.h"
#include "SimProcess.h"
#include "Simulation.h"

// Checks each handle passed to a simulated SDK call, keeps the objects behind those handles, and
// carries asynchronous calls to the service and back. A call opens a scope, which checks the
// library and resolves the handle against the current process's state; a failure there is recorded
// as a violation. An asynchronous call then goes through Begin, Send and Reply in that order, and
// its answer is queued on the platform rather than run inside the call. Platforms are found again
// by id at each later stage, because they may be gone by then. Forced results, retries and dropped
// answers are injected along this path.
DEFINE_LOG_CATEGORY(LogEOSSDK);

// These texts end up in violation messages and in DescribeLive, so rewording one changes both
// outputs.
const char* LexToString(EEOSHandleKind Kind)
{
	switch (Kind)
	{
	case EEOSHandleKind::Platform: return "platform";
	case EEOSHandleKind::Auth: return "Auth interface";
	case EEOSHandleKind::Connect: return "Connect interface";
	case EEOSHandleKind::Lobby: return "Lobby interface";
	case EEOSHandleKind::RTC: return "RTC interface";
	case EEOSHandleKind::RTCAudio: return "RTC audio interface";
	case EEOSHandleKind::Friends: return "Friends interface";
	case EEOSHandleKind::Presence: return "Presence interface";
	case EEOSHandleKind::UserInfo: return "UserInfo interface";
	case EEOSHandleKind::Achievements: return "Achievements interface";
	case EEOSHandleKind::Sanctions: return "Sanctions interface";
	case EEOSHandleKind::Reports: return "Reports interface";
	case EEOSHandleKind::UI: return "UI interface";
	case EEOSHandleKind::LobbyDetails: return "lobby details handle";
	case EEOSHandleKind::LobbySearch: return "lobby search handle";
	case EEOSHandleKind::LobbyModification: return "lobby modification handle";
	case EEOSHandleKind::PresenceModification: return "presence modification handle";
	case EEOSHandleKind::LobbyDetailsInfo: return "lobby details info";
	case EEOSHandleKind::LobbyAttribute: return "lobby attribute";
	case EEOSHandleKind::IdToken: return "id token";
	case EEOSHandleKind::PresenceInfo: return "presence info";
	case EEOSHandleKind::UserInfoRecord: return "user info";
	case EEOSHandleKind::Sanction: return "player sanction";
	case EEOSHandleKind::InputDeviceInfo: return "input device information";
	case EEOSHandleKind::OutputDeviceInfo: return "output device information";
	}
	return "handle";
}

// Builds one line per record, such as "Name callback v1 {} -> EOS_Success" for a delivered answer.
// A result code without a name prints as "?".
FString FEOSCallRecord::ToString() const
{
	const char* ResultName = EOS_EResult_ToString((EOS_EResult)Result);
	return FString::Printf(TEXT("%s%s v%d {%s} -> %s"), *Function, bCallback ? TEXT(" callback") : TEXT(""), ApiVersion, *Fields,
		ResultName ? ResultName : "?");
}

// --- State -----------------------------------------------------------------------------------------

FEOSSDKState::FEOSSDKState() = default;

FEOSSDKState::~FEOSSDKState()
{
	// The process ends (a quit): its platforms leave the service, which lets their memberships go stale.
	if (FEOSServiceData* Service = EOSService())
	{
		for (const std::unique_ptr<FEOSPlatform>& Platform : Platforms)
		{
			// Platforms already released are skipped here, so the service is not told about them
			// from this place.
			if (Platform->IsLive()) { Service->OnPlatformGone(Platform->GetId()); }
		}
	}
}

// The state belongs to whichever process context is current, so a reference kept across a switch
// of process would still point at the former one's state.
FEOSSDKState& FEOSSDKState::Get()
{
	return FProcessContext::Current().GetState<FEOSSDKState>();
}

// Takes ownership of the object and makes Pointer resolvable as Kind. The entry holds only a raw
// pointer to the object; LiveObjects owns it until Release moves it to the quarantine.
void FEOSSDKState::Track(const void* Pointer, EEOSHandleKind Kind, FEOSPlatform* Platform, std::unique_ptr<FEOSObject> Object)
{
	// An address freed long ago may come back for a new object: the new one is what it means now.
	FEOSHandleEntry Entry;
	Entry.Kind = Kind;
	Entry.Platform = Platform;
	Entry.Object = Object.get();
	auto Found = Handles.find(Pointer);
	if (Found != Handles.end()) { Found->second = Entry; }
	else if (!SpareHandles.empty())
	{
		// A map node saved by TrimQuarantine is refilled with the new key and entry, which spares
		// an allocation. The key can be changed only while the node is outside the map.
		auto Node = std::move(SpareHandles.back());
		SpareHandles.pop_back();
		Node.key() = Pointer;
		Node.mapped() = Entry;
		Handles.insert(std::move(Node));
	}
	else { Handles.emplace(Pointer, Entry); }
	LiveObjects.push_back(std::move(Object));
}

// Registers a pointer with no owned object behind it. Its entry has no Object, so DescribeLive
// does not count it as something left unreleased.
void FEOSSDKState::TrackInterface(const void* Pointer, EEOSHandleKind Kind, FEOSPlatform* Platform)
{
	FEOSHandleEntry Entry;
	Entry.Kind = Kind;
	Entry.Platform = Platform;
	Handles[Pointer] = Entry;
}

// Marks the handle dead but keeps both its entry and its object for a while. A second release of
// the same pointer therefore reaches the "used after its release" branch of Resolve, until the
// quarantine pushes it out. A null pointer is accepted silently, unlike in Resolve.
void FEOSSDKState::Release(const void* Pointer, EEOSHandleKind Kind, const char* Function)
{
	if (!Pointer) { return; }
	FEOSHandleEntry* Entry = Resolve(Pointer, Kind, Function);
	if (!Entry) { return; }
	Entry->bLive = false;
	for (size_t Index = 0; Index < LiveObjects.size(); ++Index)
	{
		if (LiveObjects[Index].get() == Entry->Object)
		{
			// The object stays allocated while quarantined, so its memory cannot be handed to a
			// new object and blur a late use of the old handle.
			Quarantine.emplace_back(Pointer, std::move(LiveObjects[Index]));
			// The last element fills the gap, so removal needs no shifting; the order of
			// LiveObjects carries no meaning.
			LiveObjects[Index] = std::move(LiveObjects.back());
			LiveObjects.pop_back();
			break;
		}
	}
	TrimQuarantine(MaxQuarantine);
}

// Drops the oldest releases first until Keep remain. With Keep at 2 and five quarantined objects,
// the three released earliest are destroyed.
void FEOSSDKState::TrimQuarantine(size_t Keep)
{
	// Past the quarantine an address is forgotten (a later use reads as a foreign pointer).
	while (Quarantine.size() > Keep)
	{
		const void* Old = Quarantine.front().first;
		auto Found = Handles.find(Old);
		// An entry that is live again under this address must survive, so only dead ones are
		// removed.
		if (Found != Handles.end() && !Found->second.bLive)
		{
			// The spare nodes are capped at the quarantine's size, so the pool cannot grow without
			// limit.
			if (SpareHandles.size() < MaxQuarantine) { SpareHandles.push_back(Handles.extract(Found)); }
			else { Handles.erase(Found); }
		}
		// The object is destroyed here, after its map entry has been dealt with.
		Quarantine.pop_front();
	}
}

// Returns the entry only if the pointer is known, of the right kind, not released, and not tied to
// a released platform; otherwise it records one violation and returns null. The order decides the
// message: a released handle passed as the wrong kind is reported for its kind, not its release.
FEOSHandleEntry* FEOSSDKState::Resolve(const void* Pointer, EEOSHandleKind Kind, const char* Function)
{
	if (!Pointer)
	{
		RecordViolation(Function, FString::Printf(TEXT("null %s"), LexToString(Kind)));
		return nullptr;
	}
	auto Found = Handles.find(Pointer);
	if (Found == Handles.end())
	{
		RecordViolation(Function, FString::Printf(TEXT("foreign pointer given as %s"), LexToString(Kind)));
		return nullptr;
	}
	FEOSHandleEntry& Entry = Found->second;
	if (Entry.Kind != Kind)
	{
		RecordViolation(Function, FString::Printf(TEXT("a %s given as %s"), LexToString(Entry.Kind), LexToString(Kind)));
		return nullptr;
	}
	if (!Entry.bLive)
	{
		RecordViolation(Function, FString::Printf(TEXT("%s used after its release"), LexToString(Kind)));
		return nullptr;
	}
	if (Entry.Platform && !Entry.Platform->IsLive())
	{
		RecordViolation(Function, FString::Printf(TEXT("%s of a released platform"), LexToString(Kind)));
		return nullptr;
	}
	return &Entry;
}

// Kept in the list as well as logged, so misuse can be read back from the state later.
void FEOSSDKState::RecordViolation(const char* Function, const FString& What)
{
	const FString Line = FString::Printf(TEXT("%s: %s"), Function, *What);
	Violations.Add(Line);
	UE_LOG(LogEOSSDK, Error, TEXT("SDK misuse: %s"), *Line);
}

void FEOSSDKState::LogCall(const char* Function, int32 ApiVersion, FString Fields, int32 Result, bool bCallback)
{
	// A full log drops new records, so it holds the earliest calls, not the latest.
	if (CallLog.Num() >= MaxCallLog) { return; }
	// Made in place: the record's texts are not copied again on the way into the log.
	FEOSLoggedCall& Record = CallLog.AddDefaulted_GetRef();
	Record.Function = Function;
	Record.ApiVersion = ApiVersion;
	Record.Fields = MoveTemp(Fields);
	Record.Result = Result;
	Record.bCallback = bCallback;
	Record.Time = EOSNow();
}

// Lists what has not been released, one line per object, so two open lobby searches give two equal
// lines. Only the entry's own flag is tested: an object whose platform is gone is still listed
// while that flag is set.
TArray<FString> FEOSSDKState::DescribeLive() const
{
	TArray<FString> Live;
	for (const std::unique_ptr<FEOSPlatform>& Platform : Platforms)
	{
		if (Platform->IsLive()) { Live.Add(FString::Printf(TEXT("platform %llu"), (unsigned long long)Platform->GetId())); }
	}
	for (const auto& Pair : Handles)
	{
		const FEOSHandleEntry& Entry = Pair.second;
		if (Entry.bLive && Entry.Object) { Live.Add(FString(LexToString(Entry.Kind))); }
	}
	// Sorting makes the result independent of the map's iteration order.
	Live.Sort();
	return Live;
}

// The violation goes to the current process's state, which exists whether or not the library is
// loaded.
bool EOSCheckLibrary(const char* Function)
{
	if (FLoadedLibraries::IsLoaded(EOS_SDK_LIBRARY_NAME)) { return true; }
	FEOSSDKState::Get().RecordViolation(Function, TEXT("called while the SDK library is not loaded"));
	return false;
}

// A non-empty secret becomes the same three asterisks whatever its length, while null or empty
// gives an empty string, so a log still shows whether a value was given.
FString EOSMask(const char* Secret)
{
	return Secret && *Secret ? FString(TEXT("***")) : FString();
}

// Simulated time, not the wall clock; without a running simulation it stays at 0.
double EOSNow()
{
	FSimulation* Simulation = FSimulation::Get();
	return Simulation ? Simulation->Now() : 0.0;
}

// --- Call scope --------------------------------------------------------------------------------------

FEOSCallScope::FEOSCallScope(const char* InFunction, const void* Handle, EEOSHandleKind Kind)
	: Function(InFunction)
{
	// Returning here leaves the handle unresolved, so a missing library yields one violation
	// rather than two.
	if (!EOSCheckLibrary(Function)) { return; }
	State = &FEOSSDKState::Get();
	if (FEOSHandleEntry* Entry = State->Resolve(Handle, Kind, Function)) { Platform = Entry->Platform; }
}

// Null options are tested first, so they read as invalid parameters even if the version would also
// mismatch. The match is exact: an older version is refused just like a newer one.
EOS_EResult FEOSCallScope::CheckVersion(const void* Options, int32 ApiVersion, int32 Expected)
{
	if (!Options) { return EOS_InvalidParameters; }
	return ApiVersion == Expected ? EOS_Success : EOS_IncompatibleVersion;
}

void FEOSCallScope::Log(int32 ApiVersion, const FString& Fields, int32 Result) const
{
	FEOSSDKState::Get().LogCall(Function, ApiVersion, Fields, Result);
}

// --- Asynchronous calls --------------------------------------------------------------------------------

FEOSAsyncCall::FEOSAsyncCall(const char* InFunction, const void* Handle, EEOSHandleKind Kind, const void* Options, int32 InExpectedVersion, bool bInHasCallback)
	: Function(InFunction)
	, ApiVersion(EOSApiVersion(Options))
	, ExpectedVersion(InExpectedVersion)
	, bHasCallback(bInHasCallback)
{
	FEOSCallScope Scope(InFunction, Handle, Kind);
	Platform = Scope.Platform;
	// The id outlives the pointer: later stages look the platform up by it instead of trusting an
	// address.
	PlatformId = Platform ? Platform->GetId() : 0;
	// A null options record is as bad as a wrong version, but reads as invalid parameters.
	if (!Options) { ApiVersion = 0; }
	bNullOptions = Options == nullptr;
}

// Gives null once the service is gone or no longer knows the id, so callers must check the result.
FEOSPlatform* FEOSAsyncCall::GetPlatform() const
{
	FEOSServiceData* Service = EOSService();
	return Service ? Service->FindPlatform(PlatformId) : nullptr;
}

// Returns true only when the caller should go on to Send. On false the call is already finished:
// either an answer is queued, or, for a bad handle or a missing completion function, none will
// come.
bool FEOSAsyncCall::Begin(FFail InFail, const FString& Fields)
{
	Fail = std::move(InFail);
	CallFields = Fields;
	if (!Platform)
	{
		// No platform of this process to deliver on: the misuse is recorded and nothing comes back.
		if (FLoadedLibraries::IsLoaded(EOS_SDK_LIBRARY_NAME)) { FEOSSDKState::Get().LogCall(Function, ApiVersion, Fields, EOS_InvalidHandle); }
		return false;
	}
	if (!bHasCallback)
	{
		FEOSSDKState::Get().RecordViolation(Function, TEXT("no completion function"));
		FEOSSDKState::Get().LogCall(Function, ApiVersion, Fields, EOS_InvalidParameters);
		return false;
	}
	if (bNullOptions || ApiVersion != ExpectedVersion)
	{
		Refuse(bNullOptions ? EOS_InvalidParameters : EOS_IncompatibleVersion);
		return false;
	}
	if (FSimulation* Simulation = FSimulation::Get())
	{
		if (TOptional<int32> Forced = Simulation->GetFaults().TakeForcedResult(Function))
		{
			if (*Forced == EOS_OperationWillRetry)
			{
				// A forced retry does not replace the call. It still goes to the service, and
				// QueueAnswer puts the extra answer ahead of the real one.
				bRetryFirst = true;
			}
			else
			{
				// A forced answer never reaches the service: it comes back after the round trip, with empty outputs.
				const EOS_EResult Result = (EOS_EResult)*Forced;
				FEOSSDKState::Get().LogCall(Function, ApiVersion, Fields + TEXT(" forced"), Result);
				FEOSServiceData* Service = EOSService();
				// Twice the latency matches the way there and back of a real call: made at 10.0
				// with a latency of 0.05, it is answered at 10.1.
				const double Due = EOSNow() + 2.0 * (Service ? Service->LatencyOf(Platform->GetProcess()) : 0.0);
				QueueAnswer(Due, Result, nullptr);
				return false;
			}
		}
		// A dropped call still reaches the service and takes effect there; only its answer is
		// discarded, in QueueAnswer. A forced final result returns before this point, so it leaves
		// a pending drop unused.
		bDrop = Simulation->GetFaults().TakeDrop(Function);
	}
	return true;
}

void FEOSAsyncCall::Refuse(EOS_EResult Result)
{
	FEOSSDKState::Get().LogCall(Function, ApiVersion, CallFields, Result);
	// Even an immediate failure is answered inside a later tick, never inside the call.
	QueueAnswer(EOSNow(), Result, nullptr);
}

// Needs a Begin that returned true, since Platform is dereferenced below. The success logged here
// means only that the call was sent; the outcome is logged when the answer is delivered.
void FEOSAsyncCall::Send(TFunction<void(FEOSServiceData&, FEOSAsyncCall&)> Apply)
{
	FEOSServiceData* Service = EOSService();
	if (!Service)
	{
		Refuse(EOS_NoConnection);
		return;
	}
	FEOSSDKState::Get().LogCall(Function, ApiVersion, CallFields, EOS_Success);
	// The call outlives this object, so a shared copy travels with the message. Apply must reply
	// through that copy, because only it has ServiceTime set.
	std::shared_ptr<FEOSAsyncCall> Copy = std::make_shared<FEOSAsyncCall>(*this);
	// The platform may be released while the message is under way, so the copy is left to find it
	// by id.
	Copy->Platform = nullptr;
	const double Delay = Service->LatencyOf(Platform->GetProcess());
	Copy->ServiceTime = EOSNow() + Delay;
	Service->Send(Delay, [Copy, Apply]() {
		// The service is looked up again on arrival, as it may have gone since the call was sent.
		if (FEOSServiceData* Current = EOSService()) { Apply(*Current, *Copy); }
	});
}

void FEOSAsyncCall::Reply(EOS_EResult Result, TFunction<void(FEOSPlatform&, EOS_EResult)> Deliver)
{
	FEOSServiceData* Service = EOSService();
	FEOSPlatform* Target = Service ? Service->FindPlatform(PlatformId) : nullptr;
	if (!Target) { return; }
	// Counted from the planned arrival, not from the current time. Sent at 10.0 with a latency of
	// 0.05, the call arrives at 10.05 and its answer is due at 10.1, even if Apply ran a little
	// later.
	QueueAnswer(ServiceTime + Service->LatencyOf(Target->GetProcess()), Result, std::move(Deliver), Target);
}

// Queues the completion on the platform. Without a Deliver function the answer goes to the Fail
// handler given to Begin, with the result code alone.
void FEOSAsyncCall::QueueAnswer(double DueTime, EOS_EResult Result, TFunction<void(FEOSPlatform&, EOS_EResult)> Deliver, FEOSPlatform* Target)
{
	if (!Target) { Target = Platform ? Platform : GetPlatform(); }
	// The drop is tested before the retry, so a dropped call loses its interim answer too.
	if (!Target || bDrop) { return; }
	// The lambdas capture copies rather than this object, which may be gone when they run. Name is
	// copied only as a pointer, so the function name must stay valid until then, as a string
	// literal does.
	FFail OnFail = Fail;
	const char* Name = Function;
	const int32 Version = ApiVersion;
	TFunction<void(FEOSPlatform&)> Answer = [OnFail, Deliver, Result, Name, Version](FEOSPlatform& Platform) {
		FEOSSDKState::Get().LogCall(Name, Version, FString(), Result, true);
		if (Deliver) { Deliver(Platform, Result); }
		else { OnFail(Result); }
	};
	if (bRetryFirst)
	{
		// The service says it will retry: one non-final answer, then the true one at the next tick.
		Target->Queue(DueTime, Name, [OnFail, Answer, Name, Version](FEOSPlatform& Platform) {
			FEOSSDKState::Get().LogCall(Name, Version, FString(), EOS_OperationWillRetry, true);
			OnFail(EOS_OperationWillRetry);
			Platform.Queue(EOSNow(), Name, Answer);
		});
		return;
	}
	Target->Queue(DueTime, Name, std::move(Answer));
}

// --- Notifications and sync faults ---------------------------------------------------------------------

EOS_NotificationId EOSAddNotify(const char* Function, const void* Handle, EEOSHandleKind Kind, const void* Options, int32 ExpectedVersion,
	void* ClientData, void* Callback, const FString& NotifyKind, const std::string& Filter, const std::string& LocalUser)
{
	FEOSCallScope Scope(Function, Handle, Kind);
	if (!Scope) { return EOS_INVALID_NOTIFICATIONID; }
	const int32 Version = EOSApiVersion(Options);
	// Bad options or a missing callback are logged as failed calls, not as violations; a bad
	// handle has already been recorded by the scope.
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, ExpectedVersion);
	if (Result == EOS_Success && !Callback) { Result = EOS_InvalidParameters; }
	if (Result != EOS_Success)
	{
		Scope.Log(Version, FString(), Result);
		return EOS_INVALID_NOTIFICATIONID;
	}
	FEOSNotifyRegistration Registration;
	Registration.Kind = NotifyKind;
	Registration.ClientData = ClientData;
	Registration.Function = Callback;
	Registration.RoomName = Filter;
	Registration.LocalUser = LocalUser;
	const EOS_NotificationId NotifyId = Scope.Platform->AddRegistration(Registration);
	Scope.Log(Version, FString::Printf(TEXT("Id=%llu"), (unsigned long long)NotifyId), EOS_Success);
	return NotifyId;
}

void EOSRemoveNotify(const char* Function, const void* Handle, EEOSHandleKind Kind, const FString& NotifyKind, EOS_NotificationId NotifyId)
{
	FEOSCallScope Scope(Function, Handle, Kind);
	if (!Scope) { return; }
	const bool bRemoved = Scope.Platform->RemoveRegistration(NotifyKind, NotifyId);
	// There is no options record here, so version 0 is logged. An unknown id shows up only as
	// EOS_NotFound in the log, as the caller gets no result.
	Scope.Log(0, FString::Printf(TEXT("Id=%llu"), (unsigned long long)NotifyId), bRemoved ? EOS_Success : EOS_NotFound);
}

// Asking may use the fault up, so call this once per SDK call and keep the answer.
bool EOSTakeSyncFailure(const char* Function)
{
	FSimulation* Simulation = FSimulation::Get();
	return Simulation && Simulation->GetFaults().TakeCallFailure(Function);
}

bool EOSTakeSyncFailureAt(const char* Function, uint32 Index)
{
	FSimulation* Simulation = FSimulation::Get();
	// Leaving early when no faults are set avoids building the indexed name on every call.
	if (!Simulation || Simulation->GetFaults().IsEmpty()) { return false; }
	// The indexed name is tried first: index 2 of a function F asks for "F#2", then for plain "F".
	// A hit on the first leaves the plain fault for a later call.
	return Simulation->GetFaults().TakeCallFailure(FString::Printf(TEXT("%s#%u"), Function, Index)) || Simulation->GetFaults().TakeCallFailure(Function);
}
