// Players in separate simulated processes, each with a game instance whose UTandemoraSubsystem
// runs over scripted backends that share one lobby board. Their service backend switches the
// game net driver to a peer-to-peer driver class of its own, as the real backends do.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "IpNetDriver.h"
#include "SimulationFixture.h"
#include "TandemoraScriptedBackend.h"
#include "TandemoraTestEvents.h"
#include <gtest/gtest.h>
#include "TandemoraSimPlayers.generated.h"

/** The service's "peer-to-peer" driver: the IP driver under a class of its own, so a test sees which definition made it. */
UCLASS(transient)
class UTandemoraTestP2PNetDriver : public UIpNetDriver
{
	GENERATED_BODY()
};

/** A scripted service whose EnableP2PNetDriver switches the game net driver like a real backend's. */
UCLASS()
class UTandemoraP2PService : public UTandemoraScriptedService
{
	GENERATED_BODY()

public:
	virtual bool EnableP2PNetDriver() override
	{
		return UTandemoraScriptedService::EnableP2PNetDriver() && UseNetDriverClass(UTandemoraTestP2PNetDriver::StaticClass());
	}
};

namespace TandemoraSim
{
	inline const TCHAR* const MatchMap = TEXT("/Game/Maps/TandemoraArena");
	inline const TCHAR* const MenuMap = TEXT("/Game/Maps/TandemoraMenu");
	inline const TCHAR* const P2PDriverClassName = TEXT("/Script/TandemoraCoreTestSupport.TandemoraTestP2PNetDriver");

	inline FSimProcessOptions PlayerOptions()
	{
		FSimProcessOptions Options;
		Options.GameIni = TEXT(
			"[/Script/TandemoraCore.TandemoraSettings]\n"
			"PlatformBackendClass=/Script/TandemoraCoreTestSupport.TandemoraScriptedPlatform\n"
			"ServiceBackendClass=/Script/TandemoraCoreTestSupport.TandemoraP2PService\n");
		return Options;
	}

	/** Registers the test maps for every process before the simulation starts. */
	inline int32 RegisterMaps()
	{
		FMapRegistry::Get().Register(MatchMap, FMapDefinition());
		FMapRegistry::Get().Register(MenuMap, FMapDefinition());
		return 0;
	}
}

/**
 * Player N is Steam user "100+N" with ProductUserId "PUID-N"; its listen server is reached at
 * "<its host>:7777", and the service's transport names it by its host to every listen server.
 */
class FTandemoraPlayers
{
public:
	explicit FTandemoraPlayers(int32 Num) : MapsRegistered(TandemoraSim::RegisterMaps()), Fixture(Num, 1, TandemoraSim::PlayerOptions())
	{
		Events.SetNum(Num);
		for (int32 Index = 0; Index < Num; ++Index)
		{
			Fixture[Index].Execute([&]
			{
				UTandemoraSubsystem* Core = FindSubsystem();
				ASSERT_NE(Core, nullptr);
				Events[Index].Bind(*Core);
				auto* Platform = Cast<UTandemoraScriptedBackend>(Core->GetPlatformBackend());
				auto* Service = Cast<UTandemoraScriptedBackend>(Core->GetServiceBackend());
				const FString SteamId = FString::Printf(TEXT("%d"), 100 + Index);
				Platform->LocalUserId.Platform = ETandemoraPlatform::Steam;
				Platform->LocalUserId.PlatformUserId = SteamId;
				Platform->LocalName = FString::Printf(TEXT("Player%d"), Index);
				Platform->TokenResult.Platform = ETandemoraPlatform::Steam;
				Platform->TokenResult.PlatformUserId = SteamId;
				Service->LoginResult.ProductUserId = FString::Printf(TEXT("PUID-%d"), Index);
				Service->JoinBoard(Board);
			});
		}
		for (int32 Index = 0; Index < Num; ++Index)
		{
			const FString Address = Fixture[Index].GetHostAddress() + TEXT(":7777");
			for (int32 Other = 0; Other < Num; ++Other)
			{
				Fixture[Other].Execute([&]
				{
					Service(Other)->MatchAddresses.Add(FString::Printf(TEXT("PUID-%d"), Index), Address);
					Service(Other)->PeerProductUserIds.Add(Fixture[Index].GetHostAddress(), FString::Printf(TEXT("PUID-%d"), Index));
				});
			}
		}
	}

	static UTandemoraSubsystem* FindSubsystem()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	}

	UTandemoraSubsystem* Core(int32 Index) { return Fixture[Index].Execute([] { return FindSubsystem(); }); }
	UTandemoraScriptedBackend* Service(int32 Index) { return Cast<UTandemoraScriptedBackend>(Core(Index)->GetServiceBackend()); }
	UWorld* World(int32 Index) { return Fixture[Index].Execute([&] { return Core(Index)->GetWorld(); }); }
	ENetMode NetMode(int32 Index)
	{
		return Fixture[Index].Execute([&] { UWorld* W = Core(Index)->GetWorld(); return W ? W->GetNetMode() : NM_MAX; });
	}
	/** The class the process's GameNetDriver definition names ("" without one). */
	FString GameNetDriverClass(int32 Index)
	{
		return Fixture[Index].Execute([]
		{
			const FNetDriverDefinition* Definition = GEngine ? GEngine->FindNetDriverDefinition(NAME_GameNetDriver) : nullptr;
			return Definition ? Definition->DriverClassName.ToString() : FString();
		});
	}
	/** The process's world travels to URL at the end of its next frame, as the game itself would ask. */
	void Travel(int32 Index, const FString& URL)
	{
		Fixture[Index].Execute([&] { GEngine->SetClientTravel(Core(Index)->GetWorld(), *URL, TRAVEL_Absolute); });
	}

	FTandemoraError LogIn(int32 Index)
	{
		FTandemoraError Result(ETandemoraResult::Failed, TEXT("not completed"));
		Fixture[Index].Execute([&] { Core(Index)->Login([&](const FTandemoraError& Error, const FTandemoraUserId&) { Result = Error; }); });
		return Result;
	}

	FTandemoraLobby CreateLobby(int32 Index, const FTandemoraLobbySettings& Settings = FTandemoraLobbySettings())
	{
		FTandemoraLobby Result;
		Fixture[Index].Execute([&] { Core(Index)->CreateLobby(Settings, [&](const FTandemoraError&, const FTandemoraLobby& Lobby) { Result = Lobby; }); });
		return Result;
	}

	FTandemoraError JoinLobby(int32 Index, const FString& LobbyId)
	{
		FTandemoraError Result(ETandemoraResult::Failed, TEXT("not completed"));
		Fixture[Index].Execute([&] { Core(Index)->JoinLobby(LobbyId, [&](const FTandemoraError& Error, const FTandemoraLobby&) { Result = Error; }); });
		return Result;
	}

	void LeaveLobby(int32 Index)
	{
		Fixture[Index].Execute([&] { Core(Index)->LeaveLobby([](const FTandemoraError&) {}); });
	}

	FTandemoraTestLobbyBoard Board;
	int32 MapsRegistered;
	FSimulationFixture Fixture;
	TArray<FTandemoraTestEvents> Events;
};
