// The EOS test fixture's steps, all through the SDK's own calls.
#include "EOSTestFixture.h"

namespace
{
	// Record and UserText both use this, so a recorded target or recipient can be compared
	// directly with a player's UserText. It is also handed null, for notifications that have no
	// target.
	std::string IdText(EOS_ProductUserId Id) { return FEOSSimTestUtil::ToString(Id).ToStdString(); }

	// Shared end of all the probe's callbacks. It reads nothing from Info but ClientData, which
	// must be the registered probe; what differs between notifications comes in as arguments. A
	// Status of -1 means that the event has none, as 0 is already a real status (joined).
	template <typename InfoType>
	void Record(const InfoType* Info, const FString& Kind, const char* LobbyId, EOS_ProductUserId Target, EOS_ProductUserId Recipient, int32 Status)
	{
		FEOSNotificationProbe& Probe = *static_cast<FEOSNotificationProbe*>(Info->ClientData);
		FEOSSeen Seen;
		// Taken while the callback runs, so a test can check in which process and at which point
		// of the frame the SDK delivered it.
		Seen.Process = FSimProcess::Current() ? FSimProcess::Current()->GetName() : FString(TEXT("?"));
		// BeginFrame doubles as the fallback outside a process; a Process of "?" tells the two
		// apart.
		Seen.Phase = FSimProcess::Current() ? FSimProcess::Current()->GetCurrentPhase() : ESimFramePhase::BeginFrame;
		Seen.Kind = Kind;
		// A std::string can't be built from null, so a missing id becomes an empty one.
		Seen.LobbyId = LobbyId ? LobbyId : "";
		Seen.Target = IdText(Target);
		Seen.Recipient = IdText(Recipient);
		Seen.Status = Status;
		Probe.Seen.push_back(Seen);
	}

	// Gives each member status a Kind of its own, so tests can pick out "KICKED" without looking
	// at numbers. The switch has no default, which lets compilers warn about an enum value without
	// a case; at run time such a value gives "?".
	const TCHAR* StatusName(EOS_ELobbyMemberStatus Status)
	{
		switch (Status)
		{
		case EOS_LMS_JOINED: return TEXT("JOINED");
		case EOS_LMS_LEFT: return TEXT("LEFT");
		case EOS_LMS_DISCONNECTED: return TEXT("DISCONNECTED");
		case EOS_LMS_KICKED: return TEXT("KICKED");
		case EOS_LMS_PROMOTED: return TEXT("PROMOTED");
		case EOS_LMS_CLOSED: return TEXT("CLOSED");
		}
		return TEXT("?");
	}
}

FString FEOSSeen::ToString() const
{
	// Text for failure messages. For an invite the part after "lobby=" is the invite's id, because
	// Record stores it in that field.
	return FString::Printf(TEXT("%s: %s lobby=%s target=%s to=%s"), *Process, *Kind, LobbyId.c_str(), Target.c_str(), Recipient.c_str());
}

// Subscribes to the lobby notifications from inside the player's process. The SDK keeps "this" as
// client data, so the probe must stay at its address until Unregister. Each id is stored with a
// tag that tells Unregister which removal function it belongs to.
void FEOSNotificationProbe::Register(FSimProcess& InProcess, EOS_HPlatform Platform)
{
	Process = InProcess.GetName();
	InProcess.Execute([&] {
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(Platform);
		EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions StatusOptions{ EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST };
		// The lambdas capture nothing, as they must convert to plain C callbacks; the probe
		// reaches them through ClientData.
		Ids.emplace_back(TEXT("Status"), EOS_Lobby_AddNotifyLobbyMemberStatusReceived(Lobby, &StatusOptions, this, [](const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo* Info) {
			Record(Info, StatusName(Info->CurrentStatus), Info->LobbyId, Info->TargetUserId, Info->LocalUserId, (int32)Info->CurrentStatus);
		}));
		EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions MemberOptions{ EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST };
		Ids.emplace_back(TEXT("Member"), EOS_Lobby_AddNotifyLobbyMemberUpdateReceived(Lobby, &MemberOptions, this, [](const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo* Info) {
			Record(Info, TEXT("MemberUpdate"), Info->LobbyId, Info->TargetUserId, Info->LocalUserId, -1);
		}));
		EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions UpdateOptions{ EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST };
		Ids.emplace_back(TEXT("Update"), EOS_Lobby_AddNotifyLobbyUpdateReceived(Lobby, &UpdateOptions, this, [](const EOS_Lobby_LobbyUpdateReceivedCallbackInfo* Info) {
			// The change concerns the lobby as a whole, so there is no target to record.
			Record(Info, TEXT("LobbyUpdate"), Info->LobbyId, nullptr, Info->LocalUserId, -1);
		}));
		EOS_Lobby_AddNotifyLobbyInviteReceivedOptions InviteOptions{ EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST };
		Ids.emplace_back(TEXT("Invite"), EOS_Lobby_AddNotifyLobbyInviteReceived(Lobby, &InviteOptions, this, [](const EOS_Lobby_LobbyInviteReceivedCallbackInfo* Info) {
			// The invite's id goes into the LobbyId field here. Tests that look at
			// "InviteReceived" must read it that way.
			Record(Info, TEXT("InviteReceived"), Info->InviteId, Info->TargetUserId, Info->LocalUserId, -1);
		}));
		// The two nulls name no lobby and no user, so this one registration, made before any lobby
		// exists, also covers rooms joined later.
		EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions RoomOptions{ EOS_LOBBY_ADDNOTIFYRTCROOMCONNECTIONCHANGED_API_LATEST, nullptr, nullptr };
		Ids.emplace_back(TEXT("Room"), EOS_Lobby_AddNotifyRTCRoomConnectionChanged(Lobby, &RoomOptions, this, [](const EOS_Lobby_RTCRoomConnectionChangedCallbackInfo* Info) {
			// One SDK notification becomes two Kinds, so connections and disconnections can be
			// counted apart.
			Record(Info, Info->bIsConnected ? TEXT("RoomConnected") : TEXT("RoomDisconnected"), Info->LobbyId, nullptr, Info->LocalUserId, -1);
		}));
	});
}

// Undoes Register and needs a platform that has not been released yet.
void FEOSNotificationProbe::Unregister(FSimProcess& InProcess, EOS_HPlatform Platform)
{
	InProcess.Execute([&] {
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(Platform);
		// The SDK has a separate removal function for each kind of notification. A new
		// registration in Register needs a branch here too, or its id would be dropped below
		// without being removed.
		for (const auto& Entry : Ids)
		{
			if (Entry.first == TEXT("Status")) { EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived(Lobby, Entry.second); }
			else if (Entry.first == TEXT("Member")) { EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived(Lobby, Entry.second); }
			else if (Entry.first == TEXT("Update")) { EOS_Lobby_RemoveNotifyLobbyUpdateReceived(Lobby, Entry.second); }
			else if (Entry.first == TEXT("Invite")) { EOS_Lobby_RemoveNotifyLobbyInviteReceived(Lobby, Entry.second); }
			else if (Entry.first == TEXT("Room")) { EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged(Lobby, Entry.second); }
		}
	});
	// Leaves nothing to remove, so a second call does no harm.
	Ids.clear();
}

// Returns copies in arrival order; events that come in later don't show up in a result already
// taken.
std::vector<FEOSSeen> FEOSNotificationProbe::Of(const FString& Kind) const
{
	std::vector<FEOSSeen> Result;
	for (const FEOSSeen& Entry : Seen)
	{
		if (Entry.Kind == Kind) { Result.push_back(Entry); }
	}
	return Result;
}

std::string FEOSPlayer::UserText() const { return IdText(User); }
// Fetched inside the process on each call and not cached, as are the two below.
EOS_HLobby FEOSPlayer::Lobby() const { return Process->Execute([&] { return EOS_Platform_GetLobbyInterface(Platform); }); }
EOS_HConnect FEOSPlayer::Connect() const { return Process->Execute([&] { return EOS_Platform_GetConnectInterface(Platform); }); }
EOS_HAuth FEOSPlayer::Auth() const { return Process->Execute([&] { return EOS_Platform_GetAuthInterface(Platform); }); }

// --- Fixture -----------------------------------------------------------------------------------------

void FEOSTest::SetUp()
{
	Simulation = std::make_unique<FSimulation>(FSimulation::SeedFromEnvironment(9));
	// EOS delivers its callbacks while a platform is ticked. Without this, the waits in the
	// fixture would run into their timeouts.
	FEOSSimTestUtil::TickPlatformsEachFrame(*Simulation);
}

// The clean-end check is skipped when the test has already run it, and after a failure, where
// leftovers from a test that stopped early would only hide the cause. Players go before the
// simulation because they point to processes that it owns.
void FEOSTest::TearDown()
{
	if (!bCleanEndChecked && !HasFailure()) { ExpectCleanEnd(); }
	Players.clear();
	Simulation.reset();
}

FSimProcess& FEOSTest::AddProcess(const FString& Name, bool bWithLibrary)
{
	FSimProcessOptions Options;
	// Without the library the process starts as one that has not loaded the SDK.
	if (bWithLibrary) { Options.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName()); }
	return Simulation->AddProcess(Name, Options);
}

// Builds a player in the order the steps depend on: process, platform, device-id login, probe. The
// checks are EXPECTs because a reference must be returned, so a failed step is reported and the
// rest still runs.
FEOSPlayer& FEOSTest::AddPlayer(const FString& Name, bool bWithRTC)
{
	// Players are held by pointer, so a returned reference stays valid when more players are added
	// and the vector grows.
	Players.push_back(std::make_unique<FEOSPlayer>());
	FEOSPlayer& Player = *Players.back();
	Player.Process = &AddProcess(Name);
	// All players get the same default product, which lets them meet in one lobby.
	Player.Platform = FEOSSimTestUtil::CreatePlatform(*Player.Process, FEOSSimProduct(), bWithRTC);
	EXPECT_NE(Player.Platform, nullptr) << *Name;
	Player.User = FEOSSimTestUtil::LoginWithDeviceId(*Simulation, *Player.Process, Player.Platform, Name);
	EXPECT_NE(Player.User, nullptr) << *Name;
	Player.Probe = std::make_unique<FEOSNotificationProbe>();
	// Registered before the player is handed out, so the probe sees the test's lobby events from
	// the first one on.
	Player.Probe->Register(*Player.Process, Player.Platform);
	return Player;
}

// Advances the simulation until the answer is in, and returns false on a timeout. True says only
// that the callback came; success or failure is in Answer.Result().
bool FEOSTest::Wait(const FEOSAnswer& Answer, double TimeoutSeconds)
{
	return Simulation->RunUntil([&] { return Answer.IsDone(); }, TimeoutSeconds);
}

// Unlike the other steps, this one expects success itself, since it returns the new lobby's id and
// not a result.
std::string FEOSTest::CreateLobby(FEOSPlayer& Player, uint32 MaxMembers, EOS_ELobbyPermissionLevel Level, bool bRTC, bool bDisableHostMigration)
{
	FEOSAnswer Answer;
	Player.Run([&] {
		EOS_Lobby_LocalRTCOptions RTCOptions{};
		RTCOptions.ApiVersion = EOS_LOBBY_LOCALRTCOPTIONS_API_LATEST;
		// Zeroed first, so fields not set below have a defined value. ApiVersion tells the SDK
		// which layout of the struct it is given.
		EOS_Lobby_CreateLobbyOptions Options{};
		Options.ApiVersion = EOS_LOBBY_CREATELOBBY_API_LATEST;
		Options.LocalUserId = Player.User;
		Options.MaxLobbyMembers = MaxMembers;
		Options.PermissionLevel = Level;
		Options.bAllowInvites = EOS_TRUE;
		Options.BucketId = "arena";
		Options.bDisableHostMigration = bDisableHostMigration ? EOS_TRUE : EOS_FALSE;
		Options.bEnableRTCRoom = bRTC ? EOS_TRUE : EOS_FALSE;
		// Passed whether or not a room is wanted; bEnableRTCRoom decides that. RTCOptions is
		// declared in the same scope, so the pointer holds during the call.
		Options.LocalRTCOptions = &RTCOptions;
		// Join goes by lobby id and depends on this being on.
		Options.bEnableJoinById = EOS_TRUE;
		// A kicked player can't come straight back with Join; it needs an invite first.
		Options.bRejoinAfterKickRequiresInvite = EOS_TRUE;
		EOS_Lobby_CreateLobby(EOS_Platform_GetLobbyInterface(Player.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Lobby_CreateLobbyCallbackInfo>);
	});
	EXPECT_TRUE(Wait(Answer));
	EXPECT_EQ(Answer.Result(), EOS_Success);
	return Answer.LobbyId;
}

// Returns the result unchecked, as do the steps that follow, so a test can expect a refusal as
// well as a success.
EOS_EResult FEOSTest::Join(FEOSPlayer& Player, const std::string& LobbyId)
{
	FEOSAnswer Answer;
	Player.Run([&] {
		EOS_Lobby_JoinLobbyByIdOptions Options{};
		Options.ApiVersion = EOS_LOBBY_JOINLOBBYBYID_API_LATEST;
		Options.LobbyId = LobbyId.c_str();
		Options.LocalUserId = Player.User;
		EOS_Lobby_JoinLobbyById(EOS_Platform_GetLobbyInterface(Player.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Lobby_JoinLobbyByIdCallbackInfo>);
	});
	EXPECT_TRUE(Wait(Answer));
	return Answer.Result();
}

EOS_EResult FEOSTest::Leave(FEOSPlayer& Player, const std::string& LobbyId)
{
	FEOSAnswer Answer;
	Player.Run([&] {
		EOS_Lobby_LeaveLobbyOptions Options{};
		Options.ApiVersion = EOS_LOBBY_LEAVELOBBY_API_LATEST;
		Options.LobbyId = LobbyId.c_str();
		Options.LocalUserId = Player.User;
		EOS_Lobby_LeaveLobby(EOS_Platform_GetLobbyInterface(Player.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Lobby_LeaveLobbyCallbackInfo>);
	});
	// The SDK reads LobbyId through a borrowed pointer inside Run; by the time of this wait only
	// Answer is still needed.
	EXPECT_TRUE(Wait(Answer));
	return Answer.Result();
}

namespace
{
	/** A kick or a promotion: the same options and the same wait, another call. */
	template <typename OptionsType, typename InfoType, typename CallType>
	EOS_EResult OwnerAction(FEOSTest& Test, FEOSPlayer& Owner, const std::string& LobbyId, const FEOSPlayer& Target, int32 Version, CallType Call)
	{
		FEOSAnswer Answer;
		Owner.Run([&] {
			// Works for both option types because they hold the same fields in the same order:
			// version, lobby, acting user, target. The version is an argument since each type has
			// its own constant.
			OptionsType Options{ Version, LobbyId.c_str(), Owner.User, Target.User };
			Call(EOS_Platform_GetLobbyInterface(Owner.Platform), &Options, &Answer, &EOSTestOnAnswer<InfoType>);
		});
		EXPECT_TRUE(Test.Wait(Answer));
		return Answer.Result();
	}
}

// The SDK function and its types are the only difference from Promote. Owner is simply the player
// who makes the call.
EOS_EResult FEOSTest::Kick(FEOSPlayer& Owner, const std::string& LobbyId, const FEOSPlayer& Target)
{
	return OwnerAction<EOS_Lobby_KickMemberOptions, EOS_Lobby_KickMemberCallbackInfo>(*this, Owner, LobbyId, Target, EOS_LOBBY_KICKMEMBER_API_LATEST, &EOS_Lobby_KickMember);
}

EOS_EResult FEOSTest::Promote(FEOSPlayer& Owner, const std::string& LobbyId, const FEOSPlayer& Target)
{
	return OwnerAction<EOS_Lobby_PromoteMemberOptions, EOS_Lobby_PromoteMemberCallbackInfo>(*this, Owner, LobbyId, Target, EOS_LOBBY_PROMOTEMEMBER_API_LATEST, &EOS_Lobby_PromoteMember);
}

// Makes one update out of all the given attributes and, if asked, a new member limit. It can fail
// in two places: at once, when no modification can be opened, or later, through the callback.
// Either error is returned the same way.
EOS_EResult FEOSTest::Write(FEOSPlayer& Player, const std::string& LobbyId, const std::vector<EOS_Lobby_AttributeData>& LobbyAttributes,
	const std::vector<EOS_Lobby_AttributeData>& MemberAttributes, int64 MaxMembers)
{
	FEOSAnswer Answer;
	EOS_EResult Sync = Player.Run([&] {
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(Player.Platform);
		EOS_Lobby_UpdateLobbyModificationOptions ModOptions{};
		ModOptions.ApiVersion = EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST;
		ModOptions.LocalUserId = Player.User;
		ModOptions.LobbyId = LobbyId.c_str();
		EOS_HLobbyModification Modification = nullptr;
		const EOS_EResult Result = EOS_Lobby_UpdateLobbyModification(Lobby, &ModOptions, &Modification);
		// No update has been started at this point, so no callback will come; the check after Run
		// skips the wait for the same reason.
		if (Result != EOS_Success) { return Result; }
		for (const EOS_Lobby_AttributeData& Data : LobbyAttributes)
		{
			// Attributes are written as public. Data's key and string are borrowed pointers, so
			// the caller's text must last through this call.
			EOS_LobbyModification_AddAttributeOptions Add{ EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, &Data, EOS_LAT_PUBLIC };
			EXPECT_EQ(EOS_LobbyModification_AddAttribute(Modification, &Add), EOS_Success);
		}
		for (const EOS_Lobby_AttributeData& Data : MemberAttributes)
		{
			EOS_LobbyModification_AddMemberAttributeOptions Add{ EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, &Data, EOS_LAT_PUBLIC };
			EXPECT_EQ(EOS_LobbyModification_AddMemberAttribute(Modification, &Add), EOS_Success);
		}
		// A negative limit means "leave it alone". The parameter is an int64 so that this fits
		// beside the full uint32 range: -1 skips the step, while 0 is passed on as a limit of 0.
		if (MaxMembers >= 0)
		{
			EOS_LobbyModification_SetMaxMembersOptions Max{ EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST, (uint32)MaxMembers };
			EXPECT_EQ(EOS_LobbyModification_SetMaxMembers(Modification, &Max), EOS_Success);
		}
		EOS_Lobby_UpdateLobbyOptions Update{ EOS_LOBBY_UPDATELOBBY_API_LATEST, Modification };
		EOS_Lobby_UpdateLobby(Lobby, &Update, &Answer, &EOSTestOnAnswer<EOS_Lobby_UpdateLobbyCallbackInfo>);
		// Released once the update is issued, without waiting for its answer; a forgotten handle
		// would be reported in ExpectCleanEnd.
		EOS_LobbyModification_Release(Modification);
		return EOS_Success;
	});
	if (Sync != EOS_Success) { return Sync; }
	EXPECT_TRUE(Wait(Answer));
	return Answer.Result();
}

// The answer tells the sender that the invite was accepted by the service. Tests that look at the
// receiver run the simulation a little further.
EOS_EResult FEOSTest::SendInvite(FEOSPlayer& From, const std::string& LobbyId, const FEOSPlayer& To)
{
	FEOSAnswer Answer;
	From.Run([&] {
		EOS_Lobby_SendInviteOptions Options{ EOS_LOBBY_SENDINVITE_API_LATEST, LobbyId.c_str(), From.User, To.User };
		EOS_Lobby_SendInvite(EOS_Platform_GetLobbyInterface(From.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Lobby_SendInviteCallbackInfo>);
	});
	EXPECT_TRUE(Wait(Answer));
	return Answer.Result();
}

std::string FEOSTest::ReadLobbyString(FEOSPlayer& Player, const std::string& LobbyId, const char* Key)
{
	return Player.Run([&]() -> std::string {
		EOS_Lobby_CopyLobbyDetailsHandleOptions Options{ EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, LobbyId.c_str(), Player.User };
		EOS_HLobbyDetails Details = nullptr;
		if (EOS_Lobby_CopyLobbyDetailsHandle(EOS_Platform_GetLobbyInterface(Player.Platform), &Options, &Details) != EOS_Success) { return "<none>"; }
		std::string Value = "<none>";
		EOS_LobbyDetails_GetAttributeCountOptions CountOptions{ EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST };
		const uint32 Count = EOS_LobbyDetails_GetAttributeCount(Details, &CountOptions);
		for (uint32 Index = 0; Index < Count; ++Index)
		{
			EOS_LobbyDetails_CopyAttributeByIndexOptions CopyOptions{ EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST, Index };
			EOS_Lobby_Attribute* Attribute = nullptr;
			// Nothing was copied in this case, so there is nothing to release before going on.
			if (EOS_LobbyDetails_CopyAttributeByIndex(Details, &CopyOptions, &Attribute) != EOS_Success) { continue; }
			// The type is checked before AsUtf8 because Value is a union; an integer read as a
			// pointer would crash. The text is copied before the attribute is released.
			if (Attribute->Data && std::string(Attribute->Data->Key) == Key && Attribute->Data->ValueType == EOS_AT_STRING) { Value = Attribute->Data->Value.AsUtf8; }
			EOS_Lobby_Attribute_Release(Attribute);
		}
		EOS_LobbyDetails_Release(Details);
		return Value;
	});
}

// Ends all players in order, then checks each living process for misuse of the SDK and for handles
// nobody released. Tests can call it themselves; TearDown then leaves it out.
void FEOSTest::ExpectCleanEnd()
{
	bCleanEndChecked = true;
	for (const std::unique_ptr<FEOSPlayer>& Player : Players)
	{
		// A dead process can't execute any more calls, and a player without a platform has nothing
		// to give back.
		if (!Player->Process->IsAlive() || !Player->Platform) { continue; }
		// Must come before the release, since removing notifications needs the platform's lobby
		// interface.
		Player->Probe->Unregister(*Player->Process, Player->Platform);
		FEOSSimTestUtil::ReleasePlatform(*Player->Process, Player->Platform);
	}
	// Goes through the simulation's processes and not Players, so those made with AddProcess alone
	// are checked too.
	for (FSimProcess* Process : Simulation->GetProcesses())
	{
		if (!Process->IsAlive()) { continue; }
		TArray<FString> Problems;
		const TArray<FString> Violations = FEOSSimService::GetViolations(*Process);
		// Starts after the accepted ones: with 2 accepted out of 3, only index 2 is reported.
		// Handles left live have no such allowance.
		for (int32 Index = AcceptedViolations[Process]; Index < Violations.Num(); ++Index) { Problems.Add(TEXT("misuse: ") + Violations[Index]); }
		for (const FString& Live : FEOSSimService::GetLiveHandles(*Process)) { Problems.Add(TEXT("left live: ") + Live); }
		EXPECT_TRUE(Problems.IsEmpty()) << *Process->GetName() << ": " << *FString::Join(Problems, TEXT("; "));
	}
}

// For tests that misuse the SDK on purpose, called after the misuse. It stores a count, not the
// texts, so what is recorded later still fails the end check.
void FEOSTest::AcceptViolations(FSimProcess& Process)
{
	AcceptedViolations[&Process] = FEOSSimService::GetViolations(Process).Num();
}

void FEOSTest::ReleaseAllPlatforms(FSimProcess& Process)
{
	// Asks the process for its platforms, so those a test created without AddPlayer are released
	// as well.
	for (EOS_HPlatform Platform : FEOSSimTestUtil::GetLivePlatforms(Process)) { FEOSSimTestUtil::ReleasePlatform(Process, Platform); }
}

namespace
{
	// Only the type is set here; each caller below must fill the union member that matches it. Key
	// is borrowed, not copied, so it has to outlive the attribute.
	EOS_Lobby_AttributeData MakeAttribute(const char* Key, EOS_EAttributeType Type)
	{
		EOS_Lobby_AttributeData Data{};
		Data.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
		Data.Key = Key;
		Data.ValueType = Type;
		return Data;
	}
}

EOS_Lobby_AttributeData FEOSTest::StringAttribute(const char* Key, const char* Value)
{
	EOS_Lobby_AttributeData Data = MakeAttribute(Key, EOS_AT_STRING);
	// Borrowed like the key; the text must last until Write has added the attribute.
	Data.Value.AsUtf8 = Value;
	return Data;
}

EOS_Lobby_AttributeData FEOSTest::IntAttribute(const char* Key, int64 Value)
{
	EOS_Lobby_AttributeData Data = MakeAttribute(Key, EOS_AT_INT64);
	Data.Value.AsInt64 = Value;
	return Data;
}

EOS_Lobby_AttributeData FEOSTest::DoubleAttribute(const char* Key, double Value)
{
	EOS_Lobby_AttributeData Data = MakeAttribute(Key, EOS_AT_DOUBLE);
	Data.Value.AsDouble = Value;
	return Data;
}

EOS_Lobby_AttributeData FEOSTest::BoolAttribute(const char* Key, bool bValue)
{
	EOS_Lobby_AttributeData Data = MakeAttribute(Key, EOS_AT_BOOLEAN);
	// EOS_Bool is an integer type in the SDK, so the value is mapped to its constants explicitly.
	Data.Value.AsBool = bValue ? EOS_TRUE : EOS_FALSE;
	return Data;
}
