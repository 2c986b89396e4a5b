// The Steam peer-to-peer net driver of a lobby's match and the match address in the lobby data.
// The drivers come from other plug-ins; they are found by class path, never linked.
#include "TandemoraBackend_Steam.h"

#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "TandemoraSteamText.h"
#include "TandemoraSubsystem.h"
#include "UObject/UObjectGlobals.h"
#include "steam/steam_api.h"

using namespace TandemoraSteam;

namespace
{
	// The order is a preference: EnableP2PNetDriver takes the first entry that is present and
	// available.
	const TCHAR* const SteamNetDriverPaths[] = {
		TEXT("/Script/SteamSockets.SteamSocketsNetDriver"),
		TEXT("/Script/SteamCoreSockets.SteamCoreSocketsNetDriver"),
	};

	// Compares the exact class path, so a class derived from one of these drivers does not count.
	bool IsSteamNetDriverPath(const FString& Path)
	{
		for (const TCHAR* Candidate : SteamNetDriverPaths)
		{
			if (Path.Equals(Candidate, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}
}

bool UTandemoraBackend_Steam::EnableP2PNetDriver()
{
	if (!IsAvailable())
	{
		return false;
	}
	bool bFoundClass = false;
	for (const TCHAR* Path : SteamNetDriverPaths)
	{
		// FindObject finds only what is already in memory and loads nothing, so a plug-in that is
		// not enabled simply gives null and the next path is tried.
		UClass* DriverClass = FindObject<UClass>(nullptr, Path);
		if (DriverClass == nullptr || !DriverClass->IsChildOf(UNetDriver::StaticClass()))
		{
			continue;
		}
		// The class default object answers IsAvailable, so no driver has to be created for the
		// question.
		const UNetDriver* Driver = Cast<UNetDriver>(DriverClass->GetDefaultObject());
		if (Driver != nullptr && Driver->IsAvailable())
		{
			// The first available driver settles the result; if UseNetDriverClass fails, the next
			// path is not tried.
			return UseNetDriverClass(DriverClass);
		}
		// Records that a driver class exists but cannot run, which selects the first warning below
		// instead of "not found".
		bFoundClass = true;
	}
	if (bFoundClass)
	{
		UE_LOG(LogTandemora, Warning, TEXT("The Steam net driver is not running. SteamSockets needs OnlineSubsystemSteam, SteamCoreSockets needs SteamCore PRO and [OnlineSubsystemSteamCore] bUseSteamNetworking=true and bAllowP2PPacketRelay=true in Engine.ini, and neither runs in the editor"));
	}
	else
	{
		UE_LOG(LogTandemora, Warning, TEXT("Steam net driver not found, enable the SteamSockets plugin or SteamCore PRO"));
	}
	return false;
}

// Host id 123 in a world on port 7777 gives "steam.123:7777". Without a world the engine's default
// port is used, and a host without a Steam id gives an empty string.
FString UTandemoraBackend_Steam::GetMatchAddress(const FTandemoraUserId& Host) const
{
	const uint64 HostId = ParseSteamId(Host.PlatformUserId);
	if (HostId == 0)
	{
		return FString();
	}
	const UWorld* World = GetWorld();
	const int32 Port = World ? World->URL.Port : FURL::DefaultPort;
	return FString::Printf(TEXT("steam.%llu:%d"), (unsigned long long)HostId, Port);
}

void UTandemoraBackend_Steam::PublishMatch(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	if (const TOptional<FTandemoraError> Refusal = RefuseLobbyOperation(LobbyId, ETandemoraResult::InvalidParameters, TEXT("Only the lobby owner can publish the match")))
	{
		InvokeErrorCallback(Completion, *Refusal);
		return;
	}
	const UWorld* World = GetWorld();
	const UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
	// The address names a Steam id, which only a Steam driver can reach, so the listen server must
	// already run on one before the match is published.
	if (Driver == nullptr || !IsSteamNetDriverPath(Driver->GetClass()->GetPathName()))
	{
		InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::Failed, TEXT("The listen server is not running on a Steam net driver")));
		return;
	}
	FTandemoraUserId Host;
	Host.Platform = ETandemoraPlatform::Steam;
	Host.PlatformUserId = SteamIdToString(GetLocalSteamId());
	const FString Address = GetMatchAddress(Host);
	UE_LOG(LogTandemora, Log, TEXT("Publishing match address %s"), *Address);
	if (!SteamMatchmaking()->SetLobbyData(CSteamID(CurrentSteamLobby), "tdc_match", TCHAR_TO_UTF8(*Address)))
	{
		InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::Failed, TEXT("Steam refused the lobby data tdc_match")));
		return;
	}
	// The refresh comes before the callback, so the core has been handed the updated lobby when
	// the caller goes on.
	RefreshCurrentLobby();
	InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::Success));
}

void UTandemoraBackend_Steam::ClearMatch(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	if (const TOptional<FTandemoraError> Refusal = RefuseLobbyOperation(LobbyId, ETandemoraResult::NotOwner, TEXT("Only the lobby owner can end the match")))
	{
		InvokeErrorCallback(Completion, *Refusal);
		return;
	}
	// Deleting a key that is not there is no refusal: the match is cleared either way.
	const CSteamID Lobby(CurrentSteamLobby);
	// This has to be read before the delete, since afterwards the key is gone. It tells a real
	// refusal (a match was there and the delete failed) from a delete with nothing to remove.
	const bool bHadMatch = !GetSteamLobbyData(CurrentSteamLobby, "tdc_match").IsEmpty();
	if (!SteamMatchmaking()->DeleteLobbyData(Lobby, "tdc_match") && bHadMatch)
	{
		InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::Failed, TEXT("Steam refused the lobby data tdc_match")));
		return;
	}
	RefreshCurrentLobby();
	InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::Success));
}
