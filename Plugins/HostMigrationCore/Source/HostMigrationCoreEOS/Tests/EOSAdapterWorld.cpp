/*
 * Runs several simulated game processes for tests of the EOS adapter and issues EOS lobby calls on
 * their behalf. The constructor hooks engine start, ticking and quit into the simulation, then
 * gives each index a process, a logged-in platform and a registered handle provider; the parallel
 * arrays share that index. Lobby operations pass through Await, which makes the SDK call inside
 * the process and steps the simulation until the callback has filled an FAnswer. Subsystem and
 * Adapter read the current process's globals, so they belong inside Run.
 */
#include "EOSAdapterWorld.h"

#include "EOSSimTestUtil.h"
#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Features/IModularFeatures.h"
#include "GameFramework/GameModeBase.h"
#include "HostMigrationAdapter_EOS.h"
#include "HostMigrationSubsystem.h"
#include "Net/OnlineEngineInterface.h"
#include "Online/CoreOnline.h"

const TCHAR* const FEOSAdapterWorld::MapPath = TEXT("/Game/Maps/EOSAdapterTest");

namespace
{
	// Lives on Await's stack and reaches the callback as ClientData. bDone is kept apart from
	// Result because a finished call may itself have failed.
	struct FAnswer
	{
		bool bDone = false;
		EOS_EResult Result = EOS_UnexpectedError;
		FString LobbyId;
	};

	// One body serves the lobby calls, as their callback infos share ResultCode, ClientData and
	// LobbyId; the info type selects the function pointer that each call expects.
	template <typename InfoType>
	void OnAnswer(const InfoType* Info)
	{
		// The SDK can call back with an interim status while it is still retrying. Such a call
		// leaves bDone false, so Await keeps waiting for the final one.
		if (EOS_EResult_IsOperationComplete(Info->ResultCode) != EOS_TRUE) { return; }
		FAnswer& Answer = *static_cast<FAnswer*>(Info->ClientData);
		Answer.bDone = true;
		Answer.Result = Info->ResultCode;
		Answer.LobbyId = Info->LobbyId != nullptr ? FString(UTF8_TO_TCHAR(Info->LobbyId)) : FString();
	}
}

FEOSAdapterWorld::FEOSAdapterWorld(int32 NumProcesses, bool bListen, bool bRTC)
	: Sim(FSimulation::SeedFromEnvironment(9))
{
	// The static's initializer runs on the first construction only, so building another world does
	// not register the map again.
	static const bool bMapRegistered = []
	{
		FMapDefinition Map;
		Map.GameModeClass = AGameModeBase::StaticClass();
		FMapRegistry::Get().Register(MapPath, MoveTemp(Map));
		return true;
	}();
	(void)bMapRegistered;
	// The hooks go in before the first AddProcess, because a process starts its engine through the
	// Start hook.
	FEOSSimTestUtil::TickPlatformsEachFrame(Sim);
	FSimHookList& Hooks = Sim.GetLocalHooks();
	Hooks.AddProcessHook(ESimProcessEvent::Start, FName(TEXT("EOSAdapterTest.Start")), [](FSimProcess&)
		{
			UOnlineEngineInterface* Online = UOnlineEngineInterface::Get();
			// The type is registered before the engine starts, ready for the ids NetId makes; the
			// check avoids a second registration.
			if (!Online->IsUniqueNetIdTypeRegistered(FName(TEXT("EOS")))) { Online->RegisterUniqueNetIdType(FName(TEXT("EOS"))); }
			FEngineLoop::Init(false)->Start();
		});
	Hooks.AddProcessHook(ESimProcessEvent::Quit, FName(TEXT("EOSAdapterTest.Quit")), [](FSimProcess&) { FEngineLoop::Exit(); });
	Hooks.AddFrameHook(ESimFramePhase::World, FName(TEXT("EOSAdapterTest.Worlds")), [](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickWorlds(DeltaSeconds); });
	Hooks.AddFrameHook(ESimFramePhase::Travel, FName(TEXT("EOSAdapterTest.Travel")), [](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickQueuedTravel(DeltaSeconds); });

	const FString GameIni = TEXT("[/Script/HostMigrationCore.HostMigrationSettings]\nAdapterClass=/Script/HostMigrationCoreEOS.HostMigrationAdapter_EOS\n");
	for (int32 Index = 0; Index < NumProcesses; ++Index)
	{
		FSimProcessOptions Options;
		Options.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName());
		Options.GameIni = GameIni;
		// With three processes and bListen true, A opens the map with ?listen while B and C open
		// it plain. With bListen false, none of them listens.
		Options.CommandLine = Index == 0 && bListen ? FString::Printf(TEXT("%s?listen"), MapPath) : FString(MapPath);
		FSimProcess& Process = Sim.AddProcess(FString::Chr(TCHAR('A' + Index)), Options);
		Processes.Add(&Process);
		EOS_HPlatform Platform = FEOSSimTestUtil::CreatePlatform(Process, FEOSSimProduct(), bRTC);
		Platforms.Add(Platform);
		EOS_ProductUserId UserId = FEOSSimTestUtil::LoginWithDeviceId(Sim, Process, Platform, Process.GetName());
		Users.Add(UserId);
		// Must be filled before NetId(Index) is called below, which reads this entry.
		UserTexts.Add(FEOSSimTestUtil::ToString(UserId));
		// Held by pointer so that the address registered as a feature stays the same when the
		// vector grows.
		Providers.push_back(std::make_unique<FProvider>());
		FProvider* Provider = Providers.back().get();
		Provider->Handle = Platform;
		const FUniqueNetIdRepl Id = NetId(Index);
		// The feature registry and GEngine are reached inside Execute, so that each process gets
		// its own provider and its own player's id.
		Process.Execute([Provider, Id]
			{
				IModularFeatures::Get().RegisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), Provider);
				UGameEngine* Engine = Cast<UGameEngine>(GEngine);
				if (ULocalPlayer* LocalPlayer = Engine && Engine->GameInstance ? Engine->GameInstance->GetFirstGamePlayer() : nullptr)
				{
					LocalPlayer->SetCachedUniqueNetId(Id);
				}
			});
	}
	// The adapters began before their platform existed and start listening on a retry.
	Sim.RunFor(1.2);
}

// Sim is declared before Providers and so is destroyed after them. Without this step the processes
// would still hold pointers to freed providers while the simulation shuts down.
FEOSAdapterWorld::~FEOSAdapterWorld()
{
	for (int32 Index = 0; Index < Processes.Num(); ++Index)
	{
		FProvider* Provider = Providers[size_t(Index)].get();
		Processes[Index]->Execute([Provider] { IModularFeatures::Get().UnregisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), Provider); });
	}
}

FUniqueNetIdRepl FEOSAdapterWorld::NetId(int32 Index) const
{
	// Player 1 with user text 0002ab gets "epic1|0002ab"; the part after the bar is what
	// identifies the EOS user.
	return FUniqueNetIdRepl(FUniqueNetIdString::Create(FString::Printf(TEXT("epic%d|%s"), Index, *UserTexts[Index]), FName(TEXT("EOS"))));
}

UHostMigrationSubsystem* FEOSAdapterWorld::Subsystem()
{
	// GEngine is that of the process being executed. The result is null when it has no game engine
	// or no game instance.
	UGameEngine* Engine = Cast<UGameEngine>(GEngine);
	return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
}

UHostMigrationAdapter_EOS* FEOSAdapterWorld::Adapter()
{
	UHostMigrationSubsystem* Owner = Subsystem();
	// The cast also gives null if the subsystem chose an adapter of another class.
	return Owner ? Cast<UHostMigrationAdapter_EOS>(Owner->GetAdapter()) : nullptr;
}

EOS_EResult FEOSAdapterWorld::Await(int32 Index, TFunction<void(EOS_HLobby, EOS_ProductUserId, void*)> Call, FString* OutLobbyId)
{
	FAnswer Answer;
	EOS_HPlatform Platform = Platforms[Index];
	EOS_ProductUserId UserId = Users[Index];
	Run(Index, [&] { Call(EOS_Platform_GetLobbyInterface(Platform), UserId, &Answer); });
	// Waits at most 5 simulated seconds. Without an answer by then the caller gets EOS_TimedOut
	// and an empty lobby id.
	Sim.RunUntil([&] { return Answer.bDone; }, 5.0);
	// Runs on a little after the completion, giving notifications to the other members time to
	// arrive before a test looks at the outcome.
	Sim.RunFor(0.3);
	if (OutLobbyId != nullptr) { *OutLobbyId = Answer.LobbyId; }
	return Answer.bDone ? Answer.Result : EOS_TimedOut;
}

FString FEOSAdapterWorld::CreateLobby(int32 Creator, bool bJoinById, bool bRTCRoom)
{
	FString LobbyId;
	Await(Creator, [bJoinById, bRTCRoom](EOS_HLobby Lobby, EOS_ProductUserId UserId, void* Answer)
		{
			// Zeroed first, so that fields not set below hold defined values; ApiVersion tells the
			// SDK which layout of the struct it is given.
			EOS_Lobby_CreateLobbyOptions Options = {};
			Options.ApiVersion = EOS_LOBBY_CREATELOBBY_API_LATEST;
			Options.LocalUserId = UserId;
			Options.MaxLobbyMembers = 8;
			Options.PermissionLevel = EOS_LPL_PUBLICADVERTISED;
			Options.bAllowInvites = EOS_TRUE;
			Options.BucketId = "test";
			// Join uses the join-by-id call, which depends on this permission.
			Options.bEnableJoinById = bJoinById ? EOS_TRUE : EOS_FALSE;
			Options.bEnableRTCRoom = bRTCRoom ? EOS_TRUE : EOS_FALSE;
			EOS_Lobby_CreateLobby(Lobby, &Options, Answer, &OnAnswer<EOS_Lobby_CreateLobbyCallbackInfo>);
		}, &LobbyId);
	return LobbyId;
}

EOS_EResult FEOSAdapterWorld::Join(int32 Joiner, const FString& LobbyId)
{
	// Options.LobbyId points into this string, so it must live until the SDK call is made.
	// Capturing it by reference is enough, since Await runs the lambda before it returns.
	const std::string Id = LobbyId.ToStdString();
	const EOS_EResult Result = Await(Joiner, [&Id](EOS_HLobby Lobby, EOS_ProductUserId UserId, void* Answer)
		{
			EOS_Lobby_JoinLobbyByIdOptions Options = {};
			Options.ApiVersion = EOS_LOBBY_JOINLOBBYBYID_API_LATEST;
			Options.LobbyId = Id.c_str();
			Options.LocalUserId = UserId;
			EOS_Lobby_JoinLobbyById(Lobby, &Options, Answer, &OnAnswer<EOS_Lobby_JoinLobbyByIdCallbackInfo>);
		});
	// As a game's join does, the joiner then writes its member data. The service tells no joiner of
	// its own JOINED, so that member update is what its adapter hears of the lobby.
	if (Result == EOS_Success) { WriteMemberAttributes(Joiner, LobbyId, { { TEXT("name"), Process(Joiner).GetName() } }); }
	// This is the outcome of the join alone; the member write's result does not change it.
	return Result;
}

EOS_EResult FEOSAdapterWorld::Leave(int32 Member, const FString& LobbyId)
{
	const std::string Id = LobbyId.ToStdString();
	return Await(Member, [&Id](EOS_HLobby Lobby, EOS_ProductUserId UserId, void* Answer)
		{
			EOS_Lobby_LeaveLobbyOptions Options = {};
			Options.ApiVersion = EOS_LOBBY_LEAVELOBBY_API_LATEST;
			Options.LobbyId = Id.c_str();
			Options.LocalUserId = UserId;
			EOS_Lobby_LeaveLobby(Lobby, &Options, Answer, &OnAnswer<EOS_Lobby_LeaveLobbyCallbackInfo>);
		});
}

EOS_EResult FEOSAdapterWorld::Kick(int32 Owner, const FString& LobbyId, int32 Target)
{
	const std::string Id = LobbyId.ToStdString();
	// The lambda's UserId is the kicking owner's, supplied by Await, so the target's id is looked
	// up separately.
	EOS_ProductUserId TargetId = Users[Target];
	return Await(Owner, [&Id, TargetId](EOS_HLobby Lobby, EOS_ProductUserId UserId, void* Answer)
		{
			EOS_Lobby_KickMemberOptions Options = {};
			Options.ApiVersion = EOS_LOBBY_KICKMEMBER_API_LATEST;
			Options.LobbyId = Id.c_str();
			Options.LocalUserId = UserId;
			Options.TargetUserId = TargetId;
			EOS_Lobby_KickMember(Lobby, &Options, Answer, &OnAnswer<EOS_Lobby_KickMemberCallbackInfo>);
		});
}

EOS_EResult FEOSAdapterWorld::WriteMemberAttributes(int32 Member, const FString& LobbyId, const TArray<TPair<FString, FString>>& Values)
{
	const std::string Id = LobbyId.ToStdString();
	// All values go into one modification and one update, so there is a single completion to wait
	// for.
	return Await(Member, [&Id, &Values](EOS_HLobby Lobby, EOS_ProductUserId UserId, void* Answer)
		{
			EOS_Lobby_UpdateLobbyModificationOptions ModOptions = {};
			ModOptions.ApiVersion = EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST;
			ModOptions.LobbyId = Id.c_str();
			ModOptions.LocalUserId = UserId;
			EOS_HLobbyModification Modification = nullptr;
			EOS_Lobby_UpdateLobbyModification(Lobby, &ModOptions, &Modification);
			for (const TPair<FString, FString>& Value : Values)
			{
				const std::string Key = Value.Key.ToStdString();
				const std::string Text = Value.Value.ToStdString();
				// An empty value means removal: { "name", "" } drops the attribute, while {
				// "name", "B" } sets it.
				if (Text.empty())
				{
					EOS_LobbyModification_RemoveMemberAttributeOptions Remove = { EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST, Key.c_str() };
					EOS_LobbyModification_RemoveMemberAttribute(Modification, &Remove);
					continue;
				}
				EOS_Lobby_AttributeData Data = {};
				Data.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
				Data.Key = Key.c_str();
				Data.Value.AsUtf8 = Text.c_str();
				Data.ValueType = EOS_AT_STRING;
				// Public visibility lets the other lobby members read the attribute.
				EOS_LobbyModification_AddMemberAttributeOptions Add = { EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, &Data, EOS_LAT_PUBLIC };
				EOS_LobbyModification_AddMemberAttribute(Modification, &Add);
			}
			EOS_Lobby_UpdateLobbyOptions Update = { EOS_LOBBY_UPDATELOBBY_API_LATEST, Modification };
			EOS_Lobby_UpdateLobby(Lobby, &Update, Answer, &OnAnswer<EOS_Lobby_UpdateLobbyCallbackInfo>);
			// The update has been issued from the modification by now, so the handle can be
			// released without waiting for the callback.
			EOS_LobbyModification_Release(Modification);
		});
}


