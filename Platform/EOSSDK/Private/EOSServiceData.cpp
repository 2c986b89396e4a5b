// The service's shared helpers: timing, ids, logins, recipients, and the lobby membership rules
// every lobby call and every stale platform goes through.
//
// Timing. A call reaches the service one latency (the caller's) after it is made and is applied
// there; its callback, and every notification it causes, reach each platform one latency (that
// platform's) later, and run only inside that platform's tick. Calls in flight wait in the
// service's own queue: a simulation event pumps it when they fall due, and so does every platform
// tick, so a process that blocks (sleeps) while ticking its platform still sees its answers.
#include "EOSServiceData.h"
#include "SimProcess.h"
#include "Simulation.h"

namespace
{
	/** The service's clock for sanction times: 2026-01-01 00:00:00 UTC plus the simulation's elapsed time. */
	constexpr int64 ServiceEpochUnixSeconds = 1767225600;
}

FEOSServiceData* EOSService()
{
	FSimulation* Simulation = FSimulation::Get();
	return Simulation ? &Simulation->GetState<FEOSSimService>().GetData() : nullptr;
}

FEOSServiceData::FEOSServiceData()
{
	FSimulation* Simulation = FSimulation::Get();
	IdRandom = Simulation ? Simulation->MakeRandomStream(TEXT("EOS.Ids")) : FSimRandom(1);
}

std::string FEOSServiceData::ProductKeyOf(const FEOSPlatform& Platform)
{
	// Lobbies, invites, product users, achievements and sanctions belong to a product and deployment.
	return Platform.ProductId + "|" + Platform.DeploymentId;
}

double FEOSServiceData::LatencyOf(const FSimProcess* Process) const
{
	auto Found = Latencies.find(Process);
	return Found != Latencies.end() ? Found->second : DefaultLatency;
}

FEOSPlatform* FEOSServiceData::FindPlatform(uint64 PlatformId) const
{
	auto Found = Platforms.find(PlatformId);
	if (Found == Platforms.end()) { return nullptr; }
	FEOSPlatform* Platform = Found->second;
	// Nothing is queued for a crashed (or quit) process.
	if (!Platform->IsLive() || (Platform->GetProcess() && !Platform->GetProcess()->IsAlive())) { return nullptr; }
	return Platform;
}

std::string FEOSServiceData::NewId(int32 Length)
{
	// Ids come from the seed and are never reused.
	static const char Digits[] = "0123456789abcdef";
	for (;;)
	{
		std::string Id;
		while ((int32)Id.size() < Length)
		{
			uint64 Bits = IdRandom.NextUInt64();
			for (int32 Nibble = 0; Nibble < 16 && (int32)Id.size() < Length; ++Nibble, Bits >>= 4) { Id.push_back(Digits[Bits & 15]); }
		}
		if (IssuedIds.insert(Id).second) { return Id; }
	}
}

void FEOSServiceData::Pump()
{
	const double Now = EOSNow() + FSimulation::TimeEpsilon;
	while (!InFlight.empty() && InFlight.begin()->first.first <= Now)
	{
		TFunction<void()> Work = std::move(InFlight.begin()->second);
		InFlight.erase(InFlight.begin());
		Work();
	}
}

void FEOSServiceData::Send(double Delay, TFunction<void()> Work)
{
	const double Due = EOSNow() + (Delay > 0.0 ? Delay : 0.0);
	InFlight.emplace(std::make_pair(Due, NextSequence++), std::move(Work));
	if (FSimulation* Simulation = FSimulation::Get())
	{
		Simulation->Schedule(Delay > 0.0 ? Delay : 0.0, []() {
			if (FEOSServiceData* Service = EOSService()) { Service->Pump(); }
		});
	}
}

bool FEOSServiceData::IsConnectLoggedIn(uint64 PlatformId, const std::string& ProductUserId) const
{
	auto Found = ConnectLogins.find(PlatformId);
	return Found != ConnectLogins.end() && std::find(Found->second.begin(), Found->second.end(), ProductUserId) != Found->second.end();
}

bool FEOSServiceData::IsAuthLoggedIn(uint64 PlatformId, const std::string& AccountId) const
{
	auto Found = AuthLogins.find(PlatformId);
	return Found != AuthLogins.end() && std::find(Found->second.begin(), Found->second.end(), AccountId) != Found->second.end();
}

std::vector<FEOSPlatform*> FEOSServiceData::PlatformsOfUser(const std::string& ProductUserId) const
{
	std::vector<FEOSPlatform*> Result;
	for (const auto& Pair : ConnectLogins)
	{
		if (std::find(Pair.second.begin(), Pair.second.end(), ProductUserId) == Pair.second.end()) { continue; }
		if (FEOSPlatform* Platform = FindPlatform(Pair.first)) { Result.push_back(Platform); }
	}
	return Result;
}

std::vector<FEOSPlatform*> FEOSServiceData::PlatformsOfAccount(const std::string& AccountId) const
{
	std::vector<FEOSPlatform*> Result;
	for (const auto& Pair : AuthLogins)
	{
		if (std::find(Pair.second.begin(), Pair.second.end(), AccountId) == Pair.second.end()) { continue; }
		if (FEOSPlatform* Platform = FindPlatform(Pair.first)) { Result.push_back(Platform); }
	}
	return Result;
}

FEOSAccountState* FEOSServiceData::FindAccount(const std::string& AccountId)
{
	auto Found = Accounts.find(AccountId);
	return Found != Accounts.end() ? &Found->second : nullptr;
}

void FEOSServiceData::Deliver(FEOSPlatform& Platform, const TCHAR* Key, TFunction<void(FEOSPlatform&)> Run)
{
	Platform.Queue(EOSNow() + LatencyOf(Platform.GetProcess()), Key, std::move(Run));
}

void FEOSServiceData::DeliverToUsers(const std::vector<std::string>& Recipients, const TCHAR* Key, TFunction<void(FEOSPlatform&, const std::string& Recipient)> Run)
{
	// Each notification names its recipient: a platform with two local users gets one for each.
	for (const std::string& Recipient : Recipients)
	{
		for (FEOSPlatform* Platform : PlatformsOfUser(Recipient))
		{
			Deliver(*Platform, Key, [Run, Recipient](FEOSPlatform& Target) { Run(Target, Recipient); });
		}
	}
}

int64 FEOSServiceData::UnixNow() const
{
	FSimulation* Simulation = FSimulation::Get();
	return ServiceEpochUnixSeconds + (int64)(Simulation ? Simulation->GetElapsed() : 0.0);
}

// --- Attributes -------------------------------------------------------------------------------------

const FEOSAttribute* EOSFindAttribute(const std::vector<FEOSAttribute>& Attributes, const std::string& Key)
{
	for (const FEOSAttribute& Attribute : Attributes)
	{
		if (EOSText::EqualsIgnoreCase(Attribute.Key, Key)) { return &Attribute; }
	}
	return nullptr;
}

void EOSSetAttribute(std::vector<FEOSAttribute>& Attributes, const FEOSAttribute& Attribute)
{
	for (FEOSAttribute& Existing : Attributes)
	{
		if (EOSText::EqualsIgnoreCase(Existing.Key, Attribute.Key))
		{
			Existing = Attribute;
			return;
		}
	}
	Attributes.push_back(Attribute);
}

bool EOSRemoveAttribute(std::vector<FEOSAttribute>& Attributes, const std::string& Key)
{
	for (size_t Index = 0; Index < Attributes.size(); ++Index)
	{
		if (EOSText::EqualsIgnoreCase(Attributes[Index].Key, Key))
		{
			Attributes.erase(Attributes.begin() + (std::ptrdiff_t)Index);
			return true;
		}
	}
	return false;
}

bool EOSReadAttributeData(const EOS_Lobby_AttributeData* Data, FEOSAttribute& Out)
{
	if (!Data || Data->ApiVersion != EOS_LOBBY_ATTRIBUTEDATA_API_LATEST || !Data->Key || !*Data->Key) { return false; }
	if (strlen(Data->Key) > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH) { return false; }
	Out = FEOSAttribute();
	Out.Key = Data->Key;
	Out.Type = Data->ValueType;
	switch (Data->ValueType)
	{
	case EOS_AT_BOOLEAN: Out.AsBool = Data->Value.AsBool != EOS_FALSE; return true;
	case EOS_AT_INT64: Out.AsInt64 = Data->Value.AsInt64; return true;
	case EOS_AT_DOUBLE: Out.AsDouble = Data->Value.AsDouble; return true;
	case EOS_AT_STRING:
		if (!Data->Value.AsUtf8 || strlen(Data->Value.AsUtf8) > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH) { return false; }
		Out.AsUtf8 = Data->Value.AsUtf8;
		return true;
	}
	return false;
}

const FEOSLobbyMember* FEOSLobbyState::FindMember(std::string_view ProductUserId) const
{
	for (const FEOSLobbyMember& Member : Members)
	{
		if (Member.ProductUserId == ProductUserId) { return &Member; }
	}
	return nullptr;
}

FEOSLobbyMember* FEOSLobbyState::FindMember(std::string_view ProductUserId)
{
	for (FEOSLobbyMember& Member : Members)
	{
		if (Member.ProductUserId == ProductUserId) { return &Member; }
	}
	return nullptr;
}

EOS_EFriendsStatus FEOSAccountState::GetStatus(const std::string& Other) const
{
	for (const auto& Pair : Friends)
	{
		if (Pair.first == Other) { return Pair.second; }
	}
	return EOS_FS_NotFriends;
}

void FEOSAccountState::SetStatus(const std::string& Other, EOS_EFriendsStatus Status)
{
	for (size_t Index = 0; Index < Friends.size(); ++Index)
	{
		if (Friends[Index].first != Other) { continue; }
		if (Status == EOS_FS_NotFriends) { Friends.erase(Friends.begin() + (std::ptrdiff_t)Index); }
		else { Friends[Index].second = Status; }
		return;
	}
	if (Status != EOS_FS_NotFriends) { Friends.emplace_back(Other, Status); }
}

// --- Lobby versions and notifications -------------------------------------------------------------------

std::shared_ptr<const FEOSLobbyState> FEOSServiceData::FindLobby(const std::string& LobbyId) const
{
	auto Found = Lobbies.find(EOSText::Lower(LobbyId));
	return Found != Lobbies.end() ? Found->second : nullptr;
}

std::shared_ptr<FEOSLobbyState> FEOSServiceData::Edit(const std::string& LobbyId)
{
	std::shared_ptr<const FEOSLobbyState> Current = FindLobby(LobbyId);
	if (!Current) { return nullptr; }
	std::shared_ptr<FEOSLobbyState> Next = std::make_shared<FEOSLobbyState>(*Current);
	Next->Version = Current->Version + 1;
	return Next;
}

void FEOSServiceData::Commit(const std::shared_ptr<FEOSLobbyState>& Next)
{
	Lobbies[EOSText::Lower(Next->Id)] = Next;
}

namespace
{
	std::vector<std::string> MemberIds(const FEOSLobbyState& Lobby)
	{
		std::vector<std::string> Ids;
		for (const FEOSLobbyMember& Member : Lobby.Members) { Ids.push_back(Member.ProductUserId); }
		return Ids;
	}

	template <typename InfoType, typename CallbackType>
	void CallRegistrations(FEOSPlatform& Platform, const FString& Kind, InfoType& Info)
	{
		for (const FEOSNotifyRegistration& Registration : Platform.GetRegistrations(Kind))
		{
			Info.ClientData = Registration.ClientData;
			reinterpret_cast<CallbackType>(Registration.Function)(&Info);
			if (!Platform.IsLive()) { return; }
		}
	}
}

namespace
{
	void CallMemberStatus(FEOSPlatform& Platform, const std::shared_ptr<const FEOSLobbyState>& Lobby, const std::string& Recipient, const std::string& Target, EOS_ELobbyMemberStatus Status)
	{
		Platform.ApplyLobby(Lobby);
		EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo Info{};
		Info.LobbyId = Lobby->Id.c_str();
		Info.TargetUserId = EOSIds::InternProductUserId(Target);
		Info.CurrentStatus = Status;
		Info.LocalUserId = EOSIds::InternProductUserId(Recipient);
		CallRegistrations<EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo, EOS_Lobby_OnLobbyMemberStatusReceivedCallback>(Platform, TEXT("LobbyMemberStatusReceived"), Info);
	}
}

void FEOSServiceData::NotifyMemberStatus(const std::shared_ptr<const FEOSLobbyState>& Lobby, const std::vector<std::string>& Recipients, const std::string& Target, EOS_ELobbyMemberStatus Status)
{
	DeliverToUsers(Recipients, TEXT("EOS_Lobby_AddNotifyLobbyMemberStatusReceived"), [Lobby, Target, Status](FEOSPlatform& Platform, const std::string& Recipient) {
		CallMemberStatus(Platform, Lobby, Recipient, Target, Status);
	});
}

void FEOSServiceData::NotifyLobbyUpdate(const std::shared_ptr<const FEOSLobbyState>& Lobby)
{
	// Lobby and member updates go to every member, the writer included.
	DeliverToUsers(MemberIds(*Lobby), TEXT("EOS_Lobby_AddNotifyLobbyUpdateReceived"), [Lobby](FEOSPlatform& Platform, const std::string& Recipient) {
		Platform.ApplyLobby(Lobby);
		EOS_Lobby_LobbyUpdateReceivedCallbackInfo Info{};
		Info.LobbyId = Lobby->Id.c_str();
		Info.LocalUserId = EOSIds::InternProductUserId(Recipient);
		CallRegistrations<EOS_Lobby_LobbyUpdateReceivedCallbackInfo, EOS_Lobby_OnLobbyUpdateReceivedCallback>(Platform, TEXT("LobbyUpdateReceived"), Info);
	});
}

void FEOSServiceData::NotifyMemberUpdate(const std::shared_ptr<const FEOSLobbyState>& Lobby, const std::string& Target)
{
	DeliverToUsers(MemberIds(*Lobby), TEXT("EOS_Lobby_AddNotifyLobbyMemberUpdateReceived"), [Lobby, Target](FEOSPlatform& Platform, const std::string& Recipient) {
		Platform.ApplyLobby(Lobby);
		EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo Info{};
		Info.LobbyId = Lobby->Id.c_str();
		Info.TargetUserId = EOSIds::InternProductUserId(Target);
		Info.LocalUserId = EOSIds::InternProductUserId(Recipient);
		CallRegistrations<EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo, EOS_Lobby_OnLobbyMemberUpdateReceivedCallback>(Platform, TEXT("LobbyMemberUpdateReceived"), Info);
	});
}

void FEOSServiceData::NotifyRoomConnection(const std::shared_ptr<const FEOSLobbyState>& Lobby, const std::string& Member, bool bConnected)
{
	// The room's connection goes to that member only; a registration's lobby and user filters narrow it.
	DeliverToUsers({ Member }, TEXT("EOS_Lobby_AddNotifyRTCRoomConnectionChanged"), [Lobby, bConnected](FEOSPlatform& Platform, const std::string& Recipient) {
		// Like every answer of a change, it moves the platform's copy first: a handler reads the room it was told of.
		Platform.ApplyLobby(Lobby);
		EOS_Lobby_RTCRoomConnectionChangedCallbackInfo Info{};
		Info.LobbyId = Lobby->Id.c_str();
		Info.LocalUserId = EOSIds::InternProductUserId(Recipient);
		Info.bIsConnected = bConnected ? EOS_TRUE : EOS_FALSE;
		Info.DisconnectReason = EOS_Success;
		for (const FEOSNotifyRegistration& Registration : Platform.GetRegistrations(TEXT("RTCRoomConnectionChanged")))
		{
			if (!Registration.RoomName.empty() && !EOSText::EqualsIgnoreCase(Registration.RoomName, Lobby->Id)) { continue; }
			if (!Registration.LocalUser.empty() && Registration.LocalUser != Recipient) { continue; }
			Info.ClientData = Registration.ClientData;
			reinterpret_cast<EOS_Lobby_OnRTCRoomConnectionChangedCallback>(Registration.Function)(&Info);
			if (!Platform.IsLive()) { return; }
		}
	});
}

// --- Membership ------------------------------------------------------------------------------------------

std::shared_ptr<const FEOSLobbyState> FEOSServiceData::RemoveMember(const std::string& LobbyId, const std::string& ProductUserId, EOS_ELobbyMemberStatus How)
{
	std::shared_ptr<FEOSLobbyState> Next = Edit(LobbyId);
	if (!Next || !Next->bOpen) { return FindLobby(LobbyId); }
	const FEOSLobbyMember* Leaving = Next->FindMember(ProductUserId);
	if (!Leaving) { return FindLobby(LobbyId); }
	const bool bHadRoom = Leaving->bInRoom;
	const uint64 LeavingPlatformId = Leaving->PlatformId;
	const bool bWasOwner = Next->OwnerId == ProductUserId;
	Next->Members.erase(Next->Members.begin() + (Leaving - Next->Members.data()));
	const std::vector<std::string> Rest = MemberIds(*Next);

	// The last member out closes the lobby. When the owner leaves, the earliest remaining member
	// becomes owner; with host migration disabled the lobby closes instead.
	bool bClose = Next->Members.empty() || (bWasOwner && Next->bDisableHostMigration);
	std::string NewOwner;
	if (bClose)
	{
		// A closed lobby never opens again and no call finds it: the service forgets it, and only the
		// answers and notifications of its closing still carry its last state.
		Next->bOpen = false;
		Lobbies.erase(EOSText::Lower(Next->Id));
		Kicks.erase(Next->Id);
	}
	else
	{
		if (bWasOwner)
		{
			NewOwner = Next->Members.front().ProductUserId;
			Next->OwnerId = NewOwner;
		}
		Commit(Next);
	}
	std::shared_ptr<const FEOSLobbyState> Shared = Next;

	// LEFT, KICKED and DISCONNECTED go to the rest, KICKED also to the one kicked. A member whose
	// connection to the lobby dropped hears its own DISCONNECTED on the platform that held the
	// membership, if that still runs (a crashed or released one hears nothing).
	std::vector<std::string> Told = Rest;
	if (How == EOS_LMS_KICKED) { Told.push_back(ProductUserId); }
	NotifyMemberStatus(Shared, Told, ProductUserId, How);
	if (How == EOS_LMS_DISCONNECTED)
	{
		if (FEOSPlatform* Dropped = FindPlatform(LeavingPlatformId))
		{
			Deliver(*Dropped, TEXT("EOS_Lobby_AddNotifyLobbyMemberStatusReceived"), [Shared, ProductUserId](FEOSPlatform& Target) {
				CallMemberStatus(Target, Shared, ProductUserId, ProductUserId, EOS_LMS_DISCONNECTED);
			});
		}
	}
	if (bHadRoom && How != EOS_LMS_DISCONNECTED) { NotifyRoomConnection(Shared, ProductUserId, false); }
	// PROMOTED and CLOSED go to all.
	if (!NewOwner.empty()) { NotifyMemberStatus(Shared, Rest, NewOwner, EOS_LMS_PROMOTED); }
	if (bClose && !Rest.empty())
	{
		NotifyMemberStatus(Shared, Rest, Next->OwnerId, EOS_LMS_CLOSED);
		for (const FEOSLobbyMember& Member : Next->Members)
		{
			if (Member.bInRoom) { NotifyRoomConnection(Shared, Member.ProductUserId, false); }
		}
	}
	return Shared;
}

void FEOSServiceData::OnPlatformGone(uint64 PlatformId)
{
	// A crash, a release without leaving or a quit keeps the platform's memberships: after the stale
	// time-out each still held through that platform ends as DISCONNECTED, and ownership passes on
	// as after a leave. The platform's logins end with it.
	Platforms.erase(PlatformId);
	ConnectLogins.erase(PlatformId);
	AuthLogins.erase(PlatformId);
	FSimulation* Simulation = FSimulation::Get();
	if (!Simulation) { return; }
	Simulation->Schedule(StaleTimeout, [PlatformId]() {
		FEOSServiceData* Service = EOSService();
		if (!Service) { return; }
		std::vector<std::pair<std::string, std::string>> Stale;
		for (const auto& Pair : Service->Lobbies)
		{
			if (!Pair.second->bOpen) { continue; }
			for (const FEOSLobbyMember& Member : Pair.second->Members)
			{
				if (Member.PlatformId == PlatformId) { Stale.emplace_back(Pair.second->Id, Member.ProductUserId); }
			}
		}
		for (const auto& Entry : Stale) { Service->RemoveMember(Entry.first, Entry.second, EOS_LMS_DISCONNECTED); }
	});
}
