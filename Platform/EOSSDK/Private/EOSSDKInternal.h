// What the SDK's functions share inside the module: the opaque records behind the public handles,
// the per-process SDK state (initialised or not, platforms, live handles and records, call log,
// violations) and the helpers every call opens with.
#pragma once

#include "CoreMinimal.h"
#include "EOSSimService.h"
#include "Templates/Function.h"
#include "eos_sdk.h"
#include <deque>
#include <forward_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FSimProcess;
struct FEOSServiceData;
struct FEOSLobbyState;

DECLARE_LOG_CATEGORY_EXTERN(LogEOSSDK, Log, All);

/** The library a process must have loaded for any call to work. */
#define EOS_SDK_LIBRARY_NAME TEXT("EOSSDK-Win64-Shipping.dll")

// --- Ids ---------------------------------------------------------------------------------------

struct EOS_ProductUserIdDetails
{
	char Text[EOS_PRODUCTUSERID_MAX_LENGTH + 1];
};

struct EOS_EpicAccountIdDetails
{
	char Text[EOS_EPICACCOUNTID_MAX_LENGTH + 1];
};

namespace EOSIds
{
	/** The canonical (lower-case) text of a well-formed id text, or empty. */
	std::string Canonical(const char* Text);
	/** The interned id for a canonical text (made on first use; the same pointer ever after). */
	EOS_ProductUserId InternProductUserId(const std::string& CanonicalText);
	EOS_EpicAccountId InternEpicAccountId(const std::string& CanonicalText);
	/** The text of a valid id, else empty (never dereferences an unknown pointer). */
	std::string Text(EOS_ProductUserId Id);
	std::string Text(EOS_EpicAccountId Id);
	/** The same text, read in place: it lives as long as the program (ids are never freed). */
	std::string_view TextView(EOS_ProductUserId Id);
	bool IsKnown(EOS_ProductUserId Id);
	bool IsKnown(EOS_EpicAccountId Id);
}

// --- Text helpers ------------------------------------------------------------------------------

namespace EOSText
{
	/** ASCII letters folded to lower case (keys, ids and codes compare without case). */
	std::string Lower(const std::string& Text);
	/** The same text with ASCII letters compared without case (no copy is made). */
	bool EqualsIgnoreCase(std::string_view A, std::string_view B);
	/** The text of a C string, empty for null. */
	inline std::string From(const char* Text) { return Text ? std::string(Text) : std::string(); }
	/** Code points in UTF-8 text (a stray byte counts as one). */
	int32 CountCharacters(const std::string& Text);
	/** Writes Text and a terminator into a caller's buffer with an in/out length (the id convention). */
	template <typename LengthType>
	EOS_EResult WriteBuffer(std::string_view Text, char* OutBuffer, LengthType* InOutLength)
	{
		if (!OutBuffer || !InOutLength) { return EOS_InvalidParameters; }
		const LengthType Needed = (LengthType)(Text.size() + 1);
		if (*InOutLength < Needed)
		{
			*InOutLength = Needed;
			return EOS_LimitExceeded;
		}
		for (size_t Index = 0; Index < Text.size(); ++Index) { OutBuffer[Index] = Text[Index]; }
		OutBuffer[Text.size()] = '\0';
		*InOutLength = Needed;
		return EOS_Success;
	}
}

// --- Tracked objects ---------------------------------------------------------------------------

/** What a tracked pointer is. Interfaces belong to their platform; the rest are released by the caller. */
enum class EEOSHandleKind : uint8
{
	Platform,
	Auth,
	Connect,
	Lobby,
	RTC,
	RTCAudio,
	Friends,
	Presence,
	UserInfo,
	Achievements,
	Sanctions,
	Reports,
	UI,
	LobbyDetails,
	LobbySearch,
	LobbyModification,
	PresenceModification,
	LobbyDetailsInfo,
	LobbyAttribute,
	IdToken,
	PresenceInfo,
	UserInfoRecord,
	Sanction,
	InputDeviceInfo,
	OutputDeviceInfo,
};

const char* LexToString(EEOSHandleKind Kind);

class FEOSPlatform;

/** Base of every object behind a handle or a copied record the caller releases. */
struct FEOSObject
{
	virtual ~FEOSObject() = default;
};

/** A copied record and the text it points into, which lives as long as the record. */
template <typename RecordType>
struct TEOSRecord : FEOSObject
{
	RecordType Record{};
	/** A list, not a deque: a text never moves once kept, and a record that keeps none allocates nothing for it. */
	std::forward_list<std::string> Texts;
	const char* Keep(const std::string& Text)
	{
		Texts.push_front(Text);
		return Texts.front().c_str();
	}
};

/** The registry entry of one tracked pointer. */
struct FEOSHandleEntry
{
	EEOSHandleKind Kind = EEOSHandleKind::Platform;
	FEOSPlatform* Platform = nullptr;
	/** The object to free on release (null for interfaces and platforms). */
	FEOSObject* Object = nullptr;
	bool bLive = true;
};

/** A call record as the SDK keeps it: the function's name is the literal the function names itself with. */
struct FEOSLoggedCall
{
	const char* Function = "";
	int32 ApiVersion = 0;
	FString Fields;
	int32 Result = 0;
	bool bCallback = false;
	double Time = 0.0;
};

/** The SDK of one process. */
struct FEOSSDKState
{
	FEOSSDKState();
	~FEOSSDKState();

	static FEOSSDKState& Get();

	bool bInitialized = false;
	/** Every platform created in the process (released ones stay, marked, so their handles are still recognised). */
	std::vector<std::unique_ptr<FEOSPlatform>> Platforms;
	std::unordered_map<const void*, FEOSHandleEntry> Handles;
	/** Entries of forgotten addresses, kept to hold the next tracked ones (a tracked record costs no new entry). */
	std::vector<std::unordered_map<const void*, FEOSHandleEntry>::node_type> SpareHandles;
	/** Released objects kept for a while, so a second release or a late use is recognised, not undefined. */
	std::deque<std::pair<const void*, std::unique_ptr<FEOSObject>>> Quarantine;
	std::vector<std::unique_ptr<FEOSObject>> LiveObjects;
	/** Read as FEOSCallRecords (FEOSSimService::GetCallLog). */
	TArray<FEOSLoggedCall> CallLog;
	TArray<FString> Violations;

	static constexpr size_t MaxQuarantine = 1024;
	static constexpr int32 MaxCallLog = 100000;

	/** Registers a caller-released object and returns the pointer the caller sees. */
	void Track(const void* Pointer, EEOSHandleKind Kind, FEOSPlatform* Platform, std::unique_ptr<FEOSObject> Object);
	void TrackInterface(const void* Pointer, EEOSHandleKind Kind, FEOSPlatform* Platform);
	/** Releases a tracked object of that kind; records misuse (null allowed: nothing happens). */
	void Release(const void* Pointer, EEOSHandleKind Kind, const char* Function);
	/** Forgets the oldest released objects until at most Keep are kept. */
	void TrimQuarantine(size_t Keep);
	/** The live entry of a pointer of that kind, or null with the misuse recorded. */
	FEOSHandleEntry* Resolve(const void* Pointer, EEOSHandleKind Kind, const char* Function);
	/** The live object behind a tracked pointer of that kind, or null with the misuse recorded. */
	template <typename T>
	T* ResolveObject(const void* Pointer, EEOSHandleKind Kind, const char* Function)
	{
		FEOSHandleEntry* Entry = Resolve(Pointer, Kind, Function);
		return Entry ? static_cast<T*>(Entry->Object) : nullptr;
	}

	void RecordViolation(const char* Function, const FString& What);
	/** Function: the SDK function's name, a literal (it is kept as the pointer). */
	void LogCall(const char* Function, int32 ApiVersion, FString Fields, int32 Result, bool bCallback = false);
	TArray<FString> DescribeLive() const;
};

/** True when the SDK library is loaded in the current process; a call without it is recorded as misuse. */
bool EOSCheckLibrary(const char* Function);

/** "***" for a secret that was given, "" for none. */
FString EOSMask(const char* Secret);

// --- Platforms ---------------------------------------------------------------------------------

/** One notification registration. */
struct FEOSNotifyRegistration
{
	FString Kind;
	void* ClientData = nullptr;
	void* Function = nullptr;
	/** For per-room registrations. */
	std::string RoomName;
	std::string LocalUser;
};

/** A callback or notification waiting to run inside the platform's tick. */
struct FEOSDelivery
{
	double DueTime = 0.0;
	uint64 Sequence = 0;
	/** The fault key (the SDK function or the AddNotify function), a literal. */
	const TCHAR* Key = TEXT("");
	TFunction<void(FEOSPlatform&)> Run;
};

/** The platform's copy of a lobby, an invite or a search result. */
struct FEOSLobbySnapshot;

class FEOSPlatform
{
public:
	FEOSPlatform(uint64 InId, FSimProcess* InProcess);
	~FEOSPlatform();

	uint64 GetId() const { return Id; }
	FSimProcess* GetProcess() const { return Process; }
	bool IsLive() const { return bLive; }
	EOS_HPlatform GetHandle() { return reinterpret_cast<EOS_HPlatform>(&PlatformTag); }

	/** Queues work for a later tick of this platform, at the given time. */
	void Queue(double DueTime, const TCHAR* Key, TFunction<void(FEOSPlatform&)> Run);
	/** Runs what is due, in due order; what this tick queues waits for a later one. */
	void Tick();

	/** Notification registrations of one kind, in registration order. */
	std::vector<FEOSNotifyRegistration> GetRegistrations(const FString& Kind) const;
	EOS_NotificationId AddRegistration(const FEOSNotifyRegistration& Registration);
	bool RemoveRegistration(const FString& Kind, EOS_NotificationId NotifyId);

	// Set at creation.
	std::string ProductId;
	std::string SandboxId;
	std::string DeploymentId;
	std::string ClientId;
	bool bHasRTC = false;
	std::string Machine;
	bool bLive = true;
	/** Released without leaving its lobbies: they go stale. */
	bool bTickedByTestUtil = false;

	// Interface handles: each is the address of one of these tags.
	char PlatformTag = 0;
	char AuthTag = 0;
	char ConnectTag = 0;
	char LobbyTag = 0;
	char RTCTag = 0;
	char RTCAudioTag = 0;
	char FriendsTag = 0;
	char PresenceTag = 0;
	char UserInfoTag = 0;
	char AchievementsTag = 0;
	char SanctionsTag = 0;
	char ReportsTag = 0;
	char UITag = 0;

	// --- What the platform knows (its cache; sync reads never reach the service) ---

	struct FAuthLogin
	{
		std::string AccountId;
		EOS_AuthScopeFlags Scopes = 0;
		EOS_ELoginStatus Status = EOS_LS_LoggedIn;
		std::string IdToken;
	};
	std::vector<FAuthLogin> AuthLogins;

	struct FConnectLogin
	{
		std::string ProductUserId;
		EOS_ELoginStatus Status = EOS_LS_LoggedIn;
	};
	std::vector<FConnectLogin> ConnectLogins;

	/** Lobbies a local user is in, by lower-case id. */
	std::map<std::string, std::shared_ptr<const FEOSLobbyState>> Lobbies;
	/** Pending invites per local user: invite ids in arrival order. */
	std::map<std::string, std::vector<std::string>> Invites;
	/** The lobby copy of each invite known to this platform, by lower-case invite id. */
	std::map<std::string, std::shared_ptr<const FEOSLobbyState>> InviteLobbies;
	/** Lobbies of overlay join events. */
	std::map<uint64, std::shared_ptr<const FEOSLobbyState>> UiEventLobbies;
	/** User info: (local account, target account) -> display name. */
	std::map<std::pair<std::string, std::string>, std::string> UserInfo;
	struct FPresence
	{
		EOS_Presence_EStatus Status = EOS_PS_Offline;
		std::string RichText;
		std::string ProductId;
	};
	/** Presence per (local account, target account), as last queried or notified. */
	std::map<std::pair<std::string, std::string>, FPresence> Presence;
	/** Friends per local account: (account, status) in the order the service listed them. */
	std::map<std::string, std::vector<std::pair<std::string, EOS_EFriendsStatus>>> Friends;
	/** External account mappings: (type, lower-case external id) -> product user. */
	std::map<std::pair<int32, std::string>, std::string> Mappings;
	/** Linked external accounts: (type, product user) -> external id, for the product users the last queries asked about. */
	std::map<std::pair<int32, std::string>, std::string> ProductUserMappings;
	/** Active sanctions per product user, as last queried. */
	std::map<std::string, std::vector<FEOSSimSanction>> Sanctions;
	/** Blocked accounts per local account (kept current by the service; read without a query). */
	std::map<std::string, std::vector<std::string>> Blocked;
	std::vector<FEOSSimAudioDevice> InputDevices;
	std::vector<FEOSSimAudioDevice> OutputDevices;
	bool bInputDevicesQueried = false;
	bool bOutputDevicesQueried = false;

	bool IsConnectLoggedIn(const std::string& ProductUserId) const;
	const FAuthLogin* FindAuthLogin(const std::string& AccountId) const;
	/** Keeps a lobby copy if it is newer than the one held; drops it when no local user is a member any more. */
	void ApplyLobby(const std::shared_ptr<const FEOSLobbyState>& Lobby);

private:
	uint64 Id;
	FSimProcess* Process;
	uint64 NextSequence = 1;
	std::vector<FEOSDelivery> Pending;
	EOS_NotificationId NextNotifyId = 1;
	std::map<EOS_NotificationId, FEOSNotifyRegistration> Registrations;
};

/**
 * How every call starts: the library is loaded, the handle is a live interface of a live platform
 * of this process (else the misuse is recorded), and the options carry the accepted ApiVersion.
 */
struct FEOSCallScope
{
	FEOSCallScope(const char* InFunction, const void* Handle, EEOSHandleKind Kind);

	const char* Function;
	FEOSPlatform* Platform = nullptr;
	FEOSSDKState* State = nullptr;

	explicit operator bool() const { return Platform != nullptr; }
	/** EOS_Success, EOS_InvalidParameters (null options) or EOS_IncompatibleVersion. */
	static EOS_EResult CheckVersion(const void* Options, int32 ApiVersion, int32 Expected);
	void Log(int32 ApiVersion, const FString& Fields, int32 Result) const;
};

/** Reads the ApiVersion of an options record without knowing its type. */
inline int32 EOSApiVersion(const void* Options) { return Options ? *static_cast<const int32_t*>(Options) : 0; }

/**
 * An asynchronous call: it is checked, logged, and then either answered at a later tick with an
 * immediate failure or a forced result, or sent to the service one latency later. Callbacks run
 * only inside the caller's EOS_Platform_Tick.
 */
class FEOSAsyncCall
{
public:
	using FFail = TFunction<void(EOS_EResult)>;

	FEOSAsyncCall(const char* InFunction, const void* Handle, EEOSHandleKind Kind, const void* Options, int32 ExpectedVersion, bool bHasCallback);

	/** False when the call ends here (bad handle, bad version, forced result); the failure was queued. */
	bool Begin(FFail Fail, const FString& Fields);
	/** Answers a refusal found by the caller's own checks (at the next tick). */
	void Refuse(EOS_EResult Result);
	/**
	 * Sends the call to the service. Apply runs there one latency later and returns the delivery for
	 * the caller (or an empty function with the result to answer through Fail).
	 */
	void Send(TFunction<void(FEOSServiceData&, FEOSAsyncCall&)> Apply);

	/** From inside Apply: answers the caller one latency (the caller's own) after the service's moment. */
	void Reply(EOS_EResult Result, TFunction<void(FEOSPlatform&, EOS_EResult)> Deliver);
	/** The caller's platform id and process, for the service. */
	uint64 GetPlatformId() const { return PlatformId; }
	FEOSPlatform* GetPlatform() const;
	const char* GetFunction() const { return Function; }

private:
	const char* Function;
	FEOSPlatform* Platform = nullptr;
	uint64 PlatformId = 0;
	int32 ApiVersion = 0;
	int32 ExpectedVersion = 0;
	bool bHasCallback = false;
	bool bNullOptions = false;
	bool bRetryFirst = false;
	bool bDrop = false;
	FFail Fail;
	FString CallFields;
	double ServiceTime = 0.0;

	void QueueAnswer(double DueTime, EOS_EResult Result, TFunction<void(FEOSPlatform&, EOS_EResult)> Deliver, FEOSPlatform* Target = nullptr);
};

/** The running simulation's clock, or 0 without one. */
double EOSNow();

// --- Shapes every interface uses --------------------------------------------------------------------

/** The failure answer of an async call: ResultCode and ClientData, every output empty. */
template <typename InfoType, typename CallbackType>
FEOSAsyncCall::FFail EOSMakeFail(void* ClientData, CallbackType Callback)
{
	return [ClientData, Callback](EOS_EResult Result) {
		InfoType Info{};
		Info.ResultCode = Result;
		Info.ClientData = ClientData;
		Callback(&Info);
	};
}

/** Calls the completion with a filled info (outputs only on success). */
template <typename InfoType, typename CallbackType, typename FillType>
void EOSAnswer(void* ClientData, CallbackType Callback, EOS_EResult Result, FillType&& Fill)
{
	InfoType Info{};
	Info.ResultCode = Result;
	Info.ClientData = ClientData;
	if (Result == EOS_Success) { Fill(Info); }
	Callback(&Info);
}

/** Registers a notification (options checked; 0 when refused). */
EOS_NotificationId EOSAddNotify(const char* Function, const void* Handle, EEOSHandleKind Kind, const void* Options, int32 ExpectedVersion,
	void* ClientData, void* Callback, const FString& NotifyKind, const std::string& Filter = std::string(), const std::string& LocalUser = std::string());
void EOSRemoveNotify(const char* Function, const void* Handle, EEOSHandleKind Kind, const FString& NotifyKind, EOS_NotificationId NotifyId);

/** Calls every registration of a kind with the info (ClientData filled per registration). */
template <typename InfoType, typename CallbackType>
void EOSNotify(FEOSPlatform& Platform, const FString& Kind, InfoType& Info)
{
	for (const FEOSNotifyRegistration& Registration : Platform.GetRegistrations(Kind))
	{
		Info.ClientData = Registration.ClientData;
		reinterpret_cast<CallbackType>(Registration.Function)(&Info);
		if (!Platform.IsLive()) { return; }
	}
}

/**
 * The shape of every copy of a record: the options' version, the out-pointer, the platform's own
 * data (Fill answers false when it has nothing: EOS_NotFound), a sync fault the test set, then a
 * record tracked until its release. The call is logged with its result.
 */
template <typename RecordType, typename FillType>
EOS_EResult EOSCopyRecord(FEOSCallScope& Scope, const void* Options, int32 Expected, RecordType** Out, EEOSHandleKind Kind, const FString& Fields, FillType&& Fill, uint32 FaultIndex = ~0u);

/** A sync call the test made fail (FSimFaults::FailCall with the function's name). */
bool EOSTakeSyncFailure(const char* Function);
/** A sync call at an index the test made fail ("<function>#<index>"), or the call as a whole. */
bool EOSTakeSyncFailureAt(const char* Function, uint32 Index);

/** The id's interned pointer for a text, null for empty text. */
inline EOS_ProductUserId EOSProductUserId(const std::string& Text) { return Text.empty() ? nullptr : EOSIds::InternProductUserId(Text); }
inline EOS_EpicAccountId EOSEpicAccountId(const std::string& Text) { return Text.empty() ? nullptr : EOSIds::InternEpicAccountId(Text); }

template <typename RecordType, typename FillType>
EOS_EResult EOSCopyRecord(FEOSCallScope& Scope, const void* Options, int32 Expected, RecordType** Out, EEOSHandleKind Kind, const FString& Fields, FillType&& Fill, uint32 FaultIndex)
{
	if (Out) { *Out = nullptr; }
	if (!Scope) { return EOS_InvalidHandle; }
	const int32 Version = EOSApiVersion(Options);
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, Expected);
	if (Result == EOS_Success && !Out) { Result = EOS_InvalidParameters; }
	std::unique_ptr<TEOSRecord<RecordType>> Object = std::make_unique<TEOSRecord<RecordType>>();
	if (Result == EOS_Success && !Fill(*Object)) { Result = EOS_NotFound; }
	if (Result == EOS_Success && (FaultIndex == ~0u ? EOSTakeSyncFailure(Scope.Function) : EOSTakeSyncFailureAt(Scope.Function, FaultIndex))) { Result = EOS_UnexpectedError; }
	if (Result == EOS_Success)
	{
		*Out = &Object->Record;
		Scope.State->Track(*Out, Kind, Scope.Platform, std::move(Object));
	}
	Scope.Log(Version, Fields, Result);
	return Result;
}
