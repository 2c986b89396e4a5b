// The test-facing side of the service: set-up, scripted outcomes, service-side events and reads.
#include "EOSServiceData.h"
#include "SimProcess.h"
#include "Simulation.h"

// Stages and inspects the simulated EOS service for a test: it registers products and accounts,
// queues scripted outcomes, raises events that a service would raise on its own, and reads the
// outcome back. It works on one FEOSServiceData owned by the object, the same data the SDK calls
// act on when their requests reach the service. Setters change that data at once, while events go
// to games through Deliver and DeliverToUsers, whose callbacks update a platform's own copy where
// needed and then notify listeners. Account and product user ids are lowered before use, so tests
// may pass them in either case. Call logs, violations and live handles belong to a process and are
// read inside Process.Execute.
FEOSSimService::FEOSSimService()
	: Data(MakeUnique<FEOSServiceData>())
{
}

// The unique pointer can delete FEOSServiceData only where that type is complete, as it is here.
FEOSSimService::~FEOSSimService() = default;

// Needs a current simulation and stops at the check without one. Code that may run outside a
// simulation uses Find.
FEOSSimService& FEOSSimService::Get()
{
	FSimulation* Simulation = FSimulation::Get();
	check(Simulation);
	return Simulation->GetState<FEOSSimService>();
}

FEOSSimService* FEOSSimService::Find()
{
	FSimulation* Simulation = FSimulation::Get();
	return Simulation ? Simulation->FindState<FEOSSimService>() : nullptr;
}

// --- Set-up ------------------------------------------------------------------------------------------

namespace
{
	// Identity is product, deployment and client id. Sandbox id and client secret are left out, so
	// two entries that differ only in those count as the same product.
	bool IsSameProduct(const FEOSSimProduct& A, const FEOSSimProduct& B)
	{
		return A.ProductId == B.ProductId && A.DeploymentId == B.DeploymentId && A.ClientId == B.ClientId;
	}
}

// Keeps at most one entry per identity. A second registration replaces the whole entry, so
// whatever was set only on the earlier one is gone.
void FEOSSimService::RegisterProduct(const FEOSSimProduct& Product)
{
	for (FEOSSimProduct& Existing : Data->Products)
	{
		if (IsSameProduct(Existing, Product))
		{
			Existing = Product;
			return;
		}
	}
	Data->Products.push_back(Product);
}

// CreatePlatform asks this first, because registering again would overwrite an entry the test had
// prepared.
bool FEOSSimService::IsProductRegistered(const FEOSSimProduct& Product) const
{
	for (const FEOSSimProduct& Existing : Data->Products)
	{
		if (IsSameProduct(Existing, Product)) { return true; }
	}
	return false;
}

// Returns the new account's id, which the test passes to the other calls. Nothing is compared with
// existing accounts, so the same display name may be added twice.
FString FEOSSimService::AddAccount(const FEOSSimAccount& Account)
{
	FEOSAccountState State;
	State.Id = Data->NewId();
	State.DisplayName = Account.DisplayName.ToStdString();
	State.SteamId = Account.SteamId.ToStdString();
	// Copied before the move below, since State.Id can't be relied on afterwards and the id is
	// still needed as key and return value.
	const std::string Id = State.Id;
	Data->Accounts[Id] = std::move(State);
	return FString(Id);
}

FString FEOSSimService::IssueExchangeCode(const FString& AccountId)
{
	const std::string Code = Data->NewId(24);
	Data->ExchangeCodes[Code] = EOSText::Lower(AccountId.ToStdString());
	return FString(Code);
}

void FEOSSimService::RegisterDevTool(const FString& HostAndPort, const FString& CredentialName, const FString& AccountId)
{
	// Host and credential name keep their case as keys; only the account id is lowered.
	// Registering the same pair again replaces its account.
	Data->DevTools[HostAndPort.ToStdString()][CredentialName.ToStdString()] = EOSText::Lower(AccountId.ToStdString());
}

void FEOSSimService::ScriptAccountPortal(const FEOSSimScriptedLogin& Outcome) { Data->PortalScript.push_back(Outcome); }
void FEOSSimService::ScriptAuthLinkAccount(const FEOSSimScriptedLogin& Outcome) { Data->LinkScript.push_back(Outcome); }
// Each EOS_UI_ShowBlockPlayer that reaches its script step takes one entry from the front, and an
// empty queue means confirm. After false then true, the first call is cancelled, the second
// blocks, and a third blocks as well.
void FEOSSimService::ScriptBlockPlayer(bool bConfirm) { Data->BlockScript.push_back(bConfirm); }

// Zero and negative values become 0. Written as a greater-than test, it also turns NaN into 0, so
// -0.5 and NaN both end as 0.
void FEOSSimService::SetDefaultLatency(double Seconds) { Data->DefaultLatency = Seconds > 0.0 ? Seconds : 0.0; }
// Keyed by the process's address, so the setting holds for that one process object.
void FEOSSimService::SetLatency(const FSimProcess& Process, double Seconds) { Data->Latencies[&Process] = Seconds > 0.0 ? Seconds : 0.0; }
double FEOSSimService::GetLatency(const FSimProcess& Process) const { return Data->LatencyOf(&Process); }
void FEOSSimService::SetStaleTimeout(double Seconds) { Data->StaleTimeout = Seconds > 0.0 ? Seconds : 0.0; }
void FEOSSimService::SetEmptySearchIsSuccess(bool bSuccess) { Data->bEmptySearchIsSuccess = bSuccess; }
void FEOSSimService::NameNextLobby(const FString& LobbyId) { Data->NextLobbyId = TCHAR_TO_UTF8(*LobbyId); }
void FEOSSimService::NameNextInvite(const FString& InviteId) { Data->NextInviteId = TCHAR_TO_UTF8(*InviteId); }

// --- Service-side events -------------------------------------------------------------------------------

void FEOSSimService::TriggerAuthExpiration(const FString& ProductUserId)
{
	const std::string User = EOSText::Lower(ProductUserId.ToStdString());
	// Only the warning is sent; the login itself stays as it is. The first name describes the
	// delivery, while EOSNotify finds the listeners by the shorter key "AuthExpiration".
	Data->DeliverToUsers({ User }, TEXT("EOS_Connect_AddNotifyAuthExpiration"), [](FEOSPlatform& Platform, const std::string& Recipient) {
		EOS_Connect_AuthExpirationCallbackInfo Info{};
		Info.LocalUserId = EOSProductUserId(Recipient);
		EOSNotify<EOS_Connect_AuthExpirationCallbackInfo, EOS_Connect_OnAuthExpirationCallback>(Platform, TEXT("AuthExpiration"), Info);
	});
}

void FEOSSimService::EndConnectLogin(const FString& ProductUserId)
{
	const std::string User = EOSText::Lower(ProductUserId.ToStdString());
	Data->DeliverToUsers({ User }, TEXT("EOS_Connect_AddNotifyLoginStatusChanged"), [](FEOSPlatform& Platform, const std::string& Recipient) {
		// The platform's copy is changed before listeners are told, so one that asks for the login
		// status inside its callback sees the new value.
		for (FEOSPlatform::FConnectLogin& Login : Platform.ConnectLogins)
		{
			if (Login.ProductUserId == Recipient) { Login.Status = EOS_LS_NotLoggedIn; }
		}
		EOS_Connect_LoginStatusChangedCallbackInfo Info{};
		Info.LocalUserId = EOSProductUserId(Recipient);
		Info.PreviousStatus = EOS_LS_LoggedIn;
		Info.CurrentStatus = EOS_LS_NotLoggedIn;
		EOSNotify<EOS_Connect_LoginStatusChangedCallbackInfo, EOS_Connect_OnLoginStatusChangedCallback>(Platform, TEXT("LoginStatusChanged"), Info);
	});
	// The service's own list is cleaned at once, after the DeliverToUsers call, so the login is
	// still listed while that call runs. Each entry is searched because the user may appear under
	// more than one; where there is no match, the erased range is empty.
	for (auto& Pair : Data->ConnectLogins)
	{
		Pair.second.erase(std::remove(Pair.second.begin(), Pair.second.end(), User), Pair.second.end());
	}
}

void FEOSSimService::DisconnectMember(const FString& LobbyId, const FString& ProductUserId)
{
	Data->RemoveMember(LobbyId.ToStdString(), EOSText::Lower(ProductUserId.ToStdString()), EOS_LMS_DISCONNECTED);
}

namespace
{
	// A user can be logged in on several platforms and in several processes. An overlay action
	// happens in one of them, so this picks the user's first platform in the given process, or
	// null if there is none.
	FEOSPlatform* FirstPlatformOf(FEOSServiceData& Data, FSimProcess& Process, const std::string& User)
	{
		for (FEOSPlatform* Platform : Data.PlatformsOfUser(User))
		{
			if (Platform->GetProcess() == &Process) { return Platform; }
		}
		return nullptr;
	}
}

void FEOSSimService::AcceptInviteInOverlay(FSimProcess& Process, const FString& LocalProductUserId, const FString& InviteId)
{
	const std::string User = EOSText::Lower(LocalProductUserId.ToStdString());
	auto Found = Data->Invites.find(EOSText::Lower(InviteId.ToStdString()));
	FEOSPlatform* Platform = FirstPlatformOf(*Data, Process, User);
	// An unknown invite, or a user with no platform in this process, makes the call do nothing.
	if (Found == Data->Invites.end() || !Platform) { return; }
	// Copied so that the delivery doesn't depend on the map entry still being there when it runs.
	const FEOSInvite Invite = Found->second;
	Data->Deliver(*Platform, TEXT("EOS_Lobby_AddNotifyLobbyInviteAccepted"), [Invite, User](FEOSPlatform& Target) {
		// Stored before listeners run, so the lobby can already be found by its invite id during
		// the callback. The key is lowered, while Info below carries the id as the service spells
		// it.
		Target.InviteLobbies[EOSText::Lower(Invite.Id)] = Invite.Lobby;
		EOS_Lobby_LobbyInviteAcceptedCallbackInfo Info{};
		// Points into the captured invite, so a listener that wants the id after its callback has
		// to copy the text.
		Info.InviteId = Invite.Id.c_str();
		Info.LocalUserId = EOSProductUserId(User);
		Info.TargetUserId = EOSProductUserId(Invite.SenderId);
		Info.LobbyId = Invite.Lobby->Id.c_str();
		EOSNotify<EOS_Lobby_LobbyInviteAcceptedCallbackInfo, EOS_Lobby_OnLobbyInviteAcceptedCallback>(Target, TEXT("LobbyInviteAccepted"), Info);
	});
}

uint64 FEOSSimService::AcceptJoinInOverlay(FSimProcess& Process, const FString& LocalProductUserId, const FString& LobbyId)
{
	const std::string User = EOSText::Lower(LocalProductUserId.ToStdString());
	std::shared_ptr<const FEOSLobbyState> Lobby = Data->FindLobby(LobbyId.ToStdString());
	FEOSPlatform* Platform = FirstPlatformOf(*Data, Process, User);
	// 0 is the answer for "nothing was raised". The event id is taken after this test, so a
	// refused call uses none up.
	if (!Lobby || !Platform) { return 0; }
	const uint64 EventId = Data->NextUiEventId++;
	Data->Deliver(*Platform, TEXT("EOS_Lobby_AddNotifyJoinLobbyAccepted"), [Lobby, User, EventId](FEOSPlatform& Target) {
		// The entry stays until EOS_UI_AcknowledgeEventId erases it, and its shared pointer keeps
		// this lobby state alive meanwhile.
		Target.UiEventLobbies[EventId] = Lobby;
		EOS_Lobby_JoinLobbyAcceptedCallbackInfo Info{};
		Info.LocalUserId = EOSProductUserId(User);
		Info.UiEventId = EventId;
		EOSNotify<EOS_Lobby_JoinLobbyAcceptedCallbackInfo, EOS_Lobby_OnJoinLobbyAcceptedCallback>(Target, TEXT("JoinLobbyAccepted"), Info);
	});
	return EventId;
}

void FEOSSimService::EndFriendship(const FString& AccountIdA, const FString& AccountIdB)
{
	// Clears both directions, which drops a pending invite as well as a friendship. A side whose
	// status was already NotFriends is not notified.
	EOSChangeFriendship(*Data, EOSText::Lower(AccountIdA.ToStdString()), EOSText::Lower(AccountIdB.ToStdString()), EOS_FS_NotFriends, EOS_FS_NotFriends);
}

void FEOSSimService::SetBlockedUsers(const FString& AccountId, const TArray<FString>& BlockedAccountIds)
{
	FEOSAccountState* Account = Data->FindAccount(EOSText::Lower(AccountId.ToStdString()));
	if (!Account) { return; }
	// The new list replaces the old one, so an empty array unblocks everyone. Ids are stored
	// without checking that such accounts exist.
	Account->Blocked.clear();
	for (const FString& Blocked : BlockedAccountIds) { Account->Blocked.push_back(EOSText::Lower(Blocked.ToStdString())); }
	// Blocked lists have no query, so a game's copy changes only when the service pushes it.
	EOSPushBlockedList(*Data, Account->Id);
}

void FEOSSimService::SetSanctions(const FString& ProductUserId, const TArray<FEOSSimSanction>& Sanctions)
{
	std::vector<FEOSSimSanction>& List = Data->SanctionLists[EOSText::Lower(ProductUserId.ToStdString())];
	List.assign(Sanctions.begin(), Sanctions.end());
}

void FEOSSimService::SetParticipantState(const FString& LobbyId, const FString& ProductUserId, bool bSpeaking, EOS_ERTCAudioStatus AudioStatus)
{
	EOSNotifyParticipant(*Data, LobbyId.ToStdString(), EOSText::Lower(ProductUserId.ToStdString()), bSpeaking, AudioStatus);
}

void FEOSSimService::SetAudioDevices(const FString& Machine, const TArray<FEOSSimAudioDevice>& Inputs, const TArray<FEOSSimAudioDevice>& Outputs)
{
	// The pair holds inputs first and outputs second. Games aren't told here: set the lists, then
	// call TriggerAudioDevicesChanged for the same machine.
	auto& Lists = Data->AudioDevices[Machine.ToStdString()];
	Lists.first.assign(Inputs.begin(), Inputs.end());
	Lists.second.assign(Outputs.begin(), Outputs.end());
}

void FEOSSimService::TriggerAudioDevicesChanged(const FString& Machine)
{
	for (const auto& Pair : Data->Platforms)
	{
		FEOSPlatform* Platform = Data->FindPlatform(Pair.first);
		// Only platforms with RTC on that very machine are told; the machine name is compared with
		// its case.
		if (!Platform || !Platform->bHasRTC || Platform->Machine != Machine.ToStdString()) { continue; }
		Data->Deliver(*Platform, TEXT("EOS_RTCAudio_AddNotifyAudioDevicesChanged"), [](FEOSPlatform& Target) {
			EOS_RTCAudio_AudioDevicesChangedCallbackInfo Info{};
			EOSNotify<EOS_RTCAudio_AudioDevicesChangedCallbackInfo, EOS_RTCAudio_OnAudioDevicesChangedCallback>(Target, TEXT("AudioDevicesChanged"), Info);
		});
	}
}

// --- Reads ---------------------------------------------------------------------------------------------

TArray<FString> FEOSSimService::GetLobbyMembers(const FString& LobbyId) const
{
	// Members are read whether or not the lobby is still open, unlike in GetLobbyOwner. An unknown
	// lobby gives an empty array.
	TArray<FString> Members;
	if (std::shared_ptr<const FEOSLobbyState> Lobby = Data->FindLobby(LobbyId.ToStdString()))
	{
		for (const FEOSLobbyMember& Member : Lobby->Members) { Members.Add(FString(Member.ProductUserId)); }
	}
	return Members;
}

FString FEOSSimService::GetLobbyOwner(const FString& LobbyId) const
{
	std::shared_ptr<const FEOSLobbyState> Lobby = Data->FindLobby(LobbyId.ToStdString());
	// An empty string means either an unknown lobby or a closed one; IsLobbyOpen doesn't tell
	// these two apart either.
	return Lobby && Lobby->bOpen ? FString(Lobby->OwnerId) : FString();
}

bool FEOSSimService::IsLobbyOpen(const FString& LobbyId) const
{
	std::shared_ptr<const FEOSLobbyState> Lobby = Data->FindLobby(LobbyId.ToStdString());
	return Lobby && Lobby->bOpen;
}

TArray<FString> FEOSSimService::GetUnlockedAchievements(const FString& ProductUserId) const
{
	TArray<FString> Result;
	auto Found = Data->Unlocked.find(EOSText::Lower(ProductUserId.ToStdString()));
	if (Found != Data->Unlocked.end())
	{
		for (const std::string& Id : Found->second) { Result.Add(FString(Id)); }
	}
	return Result;
}

const TArray<FEOSSimReport>& FEOSSimService::GetReports() const { return Data->Reports; }

bool FEOSSimService::IsReceiving(const FString& LobbyId, const FString& ListenerId, const FString& ParticipantId, float* OutVolume) const
{
	auto Room = Data->RoomVoices.find(EOSText::Lower(LobbyId.ToStdString()));
	// The listener comes first in the key, so A hearing B is a separate setting from B hearing A.
	const auto Key = std::make_pair(EOSText::Lower(ListenerId.ToStdString()), EOSText::Lower(ParticipantId.ToStdString()));
	// Written before the early return, so a non-null OutVolume gets a value on each path. With no
	// stored settings the answer is true and 50; with volume 20 and receiving off it is false and
	// 20.
	if (OutVolume) { *OutVolume = 50.0f; }
	if (Room == Data->RoomVoices.end()) { return true; }
	auto Volume = Room->second.Volumes.find(Key);
	if (OutVolume && Volume != Room->second.Volumes.end()) { *OutVolume = Volume->second; }
	auto Receiving = Room->second.Receiving.find(Key);
	// No entry means nobody changed the setting, and that counts as receiving.
	return Receiving == Room->second.Receiving.end() || Receiving->second;
}

EOS_ERTCAudioStatus FEOSSimService::GetSendingStatus(const FString& LobbyId, const FString& ProductUserId) const
{
	std::shared_ptr<const FEOSLobbyState> Lobby = Data->FindLobby(LobbyId.ToStdString());
	const FEOSLobbyMember* Member = Lobby ? Lobby->FindMember(EOSText::Lower(ProductUserId.ToStdString())) : nullptr;
	// Unsupported covers an unknown lobby, a user who isn't a member, and a member outside the
	// voice room.
	return Member && Member->bInRoom ? Member->Sending : EOS_RTCAS_Unsupported;
}

// --- Per-process records -----------------------------------------------------------------------------------

TArray<FEOSCallRecord> FEOSSimService::GetCallLog(FSimProcess& Process)
{
	// Runs inside the process so that FEOSSDKState::Get() finds that process's state. The result
	// is a copy and stays as it is while further calls are logged.
	return Process.Execute([] {
		TArray<FEOSCallRecord> Log;
		Log.Reserve(FEOSSDKState::Get().CallLog.Num());
		for (const FEOSLoggedCall& Call : FEOSSDKState::Get().CallLog)
		{
			FEOSCallRecord& Record = Log.AddDefaulted_GetRef();
			Record.Function = Call.Function;
			Record.ApiVersion = Call.ApiVersion;
			Record.Fields = Call.Fields;
			Record.Result = Call.Result;
			Record.bCallback = Call.bCallback;
			Record.Time = Call.Time;
		}
		return Log;
	});
}

TArray<FString> FEOSSimService::GetCallNames(FSimProcess& Process)
{
	TArray<FString> Names;
	for (const FEOSCallRecord& Record : GetCallLog(Process))
	{
		// The suffix tells a completion from its call: EOS_Connect_Login and "EOS_Connect_Login
		// callback" are two names, so a test can check their order.
		Names.Add(Record.bCallback ? Record.Function + TEXT(" callback") : Record.Function);
	}
	return Names;
}

TArray<FString> FEOSSimService::GetViolations(FSimProcess& Process)
{
	return Process.Execute([] { return FEOSSDKState::Get().Violations; });
}

TArray<FString> FEOSSimService::GetLiveHandles(FSimProcess& Process)
{
	return Process.Execute([] { return FEOSSDKState::Get().DescribeLive(); });
}
