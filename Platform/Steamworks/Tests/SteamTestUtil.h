// Test helpers for the simulated Steam network: processes with Steam clients on one virtual
// clock, a recorder of every callback a client receives, and call-result probes.
//
//   FSteamTestWorld World(3);                     // A, B, C: steam_api64.dll loaded, users set up, clients started
//   World.Run(0, [&] { SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 4); });
//   World.Sim.RunFor(0.1);
//   EXPECT_EQ(World.Recorder(0).Count(LobbyEnter_t::k_iCallback), 1);
#pragma once

#include "CoreMinimal.h"
#include "SimFaults.h"
#include "SimProcess.h"
#include "Simulation.h"
#include "SteamNetwork.h"
#include "Misc/ThreadPhase.h"
#include "steam/steam_api.h"
#include <cstring>
#include <memory>
#include <vector>

/** Every callback one client received, in order, with whether it came on the game thread. */
class FSteamCallbackRecorder
{
public:
	struct FEvent
	{
		int32 Id = 0;
		std::vector<uint8> Bytes;
		bool bInGameThread = true;
	};

	/** Registers for every callback id (run inside the client's process). */
	FSteamCallbackRecorder()
	{
		Add<GetTicketForWebApiResponse_t>();
		Add<GameRichPresenceJoinRequested_t>();
		Add<GameLobbyJoinRequested_t>();
		Add<LobbyDataUpdate_t>();
		Add<LobbyChatUpdate_t>();
		Add<LobbyInvite_t>();
		Add<LobbyKicked_t>();
		Add<PersonaStateChange_t>();
		Add<LobbyChatMsg_t>();
		Add<AvatarImageLoaded_t>();
		Add<FriendRichPresenceUpdate_t>();
		Add<LobbyEnter_t>();
	}

	template <typename T>
	std::vector<T> All() const
	{
		std::vector<T> Result;
		for (const FEvent& Event : Events)
		{
			if (Event.Id == T::k_iCallback)
			{
				T Payload;
				std::memcpy(&Payload, Event.Bytes.data(), sizeof(T));
				Result.push_back(Payload);
			}
		}
		return Result;
	}
	int32 Count(int32 Id) const
	{
		int32 Found = 0;
		for (const FEvent& Event : Events) { Found += Event.Id == Id ? 1 : 0; }
		return Found;
	}
	bool AnyOnGameThread() const
	{
		for (const FEvent& Event : Events) { if (Event.bInGameThread) { return true; } }
		return false;
	}
	/** The ids in arrival order. */
	std::vector<int32> Ids() const
	{
		std::vector<int32> Result;
		for (const FEvent& Event : Events) { Result.push_back(Event.Id); }
		return Result;
	}
	void Clear() { Events.clear(); }

	std::vector<FEvent> Events;

private:
	struct FBinding
	{
		virtual ~FBinding() = default;
	};
	template <typename T>
	struct TBinding : FBinding
	{
		explicit TBinding(FSteamCallbackRecorder& InOwner) : Owner(InOwner), Callback(this, &TBinding::OnCallback) {}
		void OnCallback(T* Payload)
		{
			FEvent Event;
			Event.Id = T::k_iCallback;
			Event.Bytes.resize(sizeof(T));
			std::memcpy(Event.Bytes.data(), Payload, sizeof(T));
			Event.bInGameThread = IsInGameThread();
			Owner.Events.push_back(std::move(Event));
		}
		FSteamCallbackRecorder& Owner;
		CCallback<TBinding, T> Callback;
	};
	template <typename T>
	void Add() { Bindings.push_back(std::make_unique<TBinding<T>>(*this)); }

	std::vector<std::unique_ptr<FBinding>> Bindings;
};

/** Waits for one call result. */
template <typename T>
class TSteamCallResultProbe
{
public:
	void Wait(SteamAPICall_t Handle)
	{
		Handle_ = Handle;
		Binding.Set(Handle, this, &TSteamCallResultProbe::OnResult);
	}
	void OnResult(T* Payload, bool bIOFailure)
	{
		++Deliveries;
		Result = *Payload;
		bFailed = bIOFailure;
		bInGameThread = IsInGameThread();
	}

	SteamAPICall_t Handle_ = k_uAPICallInvalid;
	int32 Deliveries = 0;
	T Result{};
	bool bFailed = false;
	bool bInGameThread = true;
	CCallResult<TSteamCallResultProbe, T> Binding;
};

/** Processes "A", "B", ... each with steam_api64.dll loaded, its own Steam user and a started client pumped every frame. */
class FSteamTestWorld
{
public:
	static constexpr AppId_t AppId = 480;

	template <typename FunctionType>
	decltype(auto) Run(int32 Index, FunctionType&& Function) { return Processes[Index]->Execute(std::forward<FunctionType>(Function)); }

	explicit FSteamTestWorld(int32 NumProcesses, bool bStartClients = true)
		: Sim(FSimulation::SeedFromEnvironment(7))
	{
		Sim.AddFrameHook(ESimFramePhase::SteamOnlineThread, FName(TEXT("SteamTest.Pump")), [](FSimProcess& Process, float)
			{
				(void)Process;
				// A test process pumps as the engine's Steam online subsystem would.
				if (FLoadedLibrariesProbe::IsSteamLoaded()) { SteamAPI_RunCallbacks(); }
			});
		for (int32 Index = 0; Index < NumProcesses; ++Index)
		{
			FSimProcessOptions Options;
			Options.LoadedLibraries.Add(TEXT("steam_api64.dll"));
			const FString Name = FString::Chr(TCHAR('A' + Index));
			FSimProcess& Process = Sim.AddProcess(Name, Options);
			Processes.Add(&Process);
			const CSteamID User = Network().AddUser(FString::Printf(TEXT("Spieler %s \xC3\xBC"), *Name));
			Users.Add(User);
			FSteamClientSetup Setup;
			Setup.User = User;
			Setup.AppId = AppId;
			Network().SetUpClient(Process, Setup);
			Recorders.push_back(nullptr);
			if (bStartClients) { StartClient(Index); }
		}
	}

	~FSteamTestWorld()
	{
		for (int32 Index = 0; Index < Processes.Num(); ++Index)
		{
			Processes[Index]->Execute([&] { Recorders[size_t(Index)].reset(); });
		}
	}

	FSteamNetwork& Network() { return FSteamNetwork::Get(); }
	FSimProcess& Process(int32 Index) { return *Processes[Index]; }
	CSteamID User(int32 Index) const { return Users[Index]; }
	FSteamCallbackRecorder& Recorder(int32 Index) { return *Recorders[size_t(Index)]; }
	FSimFaults& Faults() { return Sim.GetFaults(); }

	/** SteamAPI_Init in the process and a recorder of its callbacks. */
	bool StartClient(int32 Index)
	{
		return Processes[Index]->Execute([&]
			{
				const bool bStarted = SteamAPI_Init();
				Recorders[size_t(Index)] = std::make_unique<FSteamCallbackRecorder>();
				return bStarted;
			});
	}


	/** Long enough for every default-latency delivery to reach its pump. */
	void Settle() { Sim.RunFor(0.1); }

	/** A lobby the process created and entered (nil when Steam refused). */
	CSteamID CreateLobby(int32 Creator, ELobbyType Type = k_ELobbyTypePublic, int32 Limit = 4)
	{
		TSteamCallResultProbe<LobbyCreated_t> Created;
		Run(Creator, [&] { Created.Wait(SteamMatchmaking()->CreateLobby(Type, Limit)); });
		Settle();
		Run(Creator, [&] { Created.Binding.Cancel(); });
		return CSteamID(Created.Result.m_ulSteamIDLobby);
	}

	/** The enter response of a join (0 when no result came). */
	uint32 Join(int32 Joiner, CSteamID Lobby)
	{
		TSteamCallResultProbe<LobbyEnter_t> Entered;
		Run(Joiner, [&] { Entered.Wait(SteamMatchmaking()->JoinLobby(Lobby)); });
		Settle();
		Run(Joiner, [&] { Entered.Binding.Cancel(); });
		return Entered.Deliveries == 1 ? Entered.Result.m_EChatRoomEnterResponse : 0;
	}

	FSimulation Sim;

private:
	struct FLoadedLibrariesProbe
	{
		static bool IsSteamLoaded();
	};

	TArray<FSimProcess*> Processes;
	TArray<CSteamID> Users;
	std::vector<std::unique_ptr<FSteamCallbackRecorder>> Recorders;
};
