// Processes "A", "B", ... each with the EOS SDK loaded, a platform of its own (offered to the game
// through the "EOSPlatformHandleProvider" feature) logged in with its device id, and its engine
// running with the EOS adapter chosen in the host-migration settings; its first local player's net
// id ends in its product user id. The first process can host a listen server.
#pragma once

#include "CoreMinimal.h"
#include "EOSPlatformHandleProvider.h"
#include "GameFramework/OnlineReplStructs.h"
#include "SimProcess.h"
#include "Simulation.h"
#include "eos_sdk.h"
#include <memory>
#include <vector>

class UHostMigrationAdapter_EOS;
class UHostMigrationSubsystem;

class FEOSAdapterWorld
{
public:
	static const TCHAR* const MapPath;

	/** bRTC: the platforms are made with voice, so a lobby's room can be joined. */
	explicit FEOSAdapterWorld(int32 NumProcesses, bool bListen = true, bool bRTC = false);
	~FEOSAdapterWorld();

	template <typename FunctionType>
	decltype(auto) Run(int32 Index, FunctionType&& Function) { return Processes[Index]->Execute(std::forward<FunctionType>(Function)); }

	FSimProcess& Process(int32 Index) { return *Processes[Index]; }
	/** The product user id text of the process's player. */
	const FString& User(int32 Index) const { return UserTexts[Index]; }
	FUniqueNetIdRepl NetId(int32 Index) const;

	static UHostMigrationSubsystem* Subsystem();
	static UHostMigrationAdapter_EOS* Adapter();

	/** A lobby the process created (joinable by id); empty on failure. */
	FString CreateLobby(int32 Creator, bool bJoinById = true, bool bRTCRoom = false);
	EOS_EResult Join(int32 Joiner, const FString& LobbyId);
	EOS_EResult Leave(int32 Member, const FString& LobbyId);
	EOS_EResult Kick(int32 Owner, const FString& LobbyId, int32 Target);
	/** The member's own string attributes, written as a hostile client would (empty value: removed). */
	EOS_EResult WriteMemberAttributes(int32 Member, const FString& LobbyId, const TArray<TPair<FString, FString>>& Values);

	int32 CountLog(int32 Index, const FString& Text) { return Processes[Index]->CountLogLines(Text); }
	int32 FindLog(int32 Index, const FString& Text) { return Processes[Index]->FindLogLine(Text); }

	FSimulation Sim;

private:
	struct FProvider : IEOSPlatformHandleProvider
	{
		EOS_HPlatform Handle = nullptr;
		virtual EOS_HPlatform GetPlatformHandle() override { return Handle; }
	};
	/** Runs the call in the process and the simulation until its completion arrives. */
	EOS_EResult Await(int32 Index, TFunction<void(EOS_HLobby, EOS_ProductUserId, void*)> Call, FString* OutLobbyId = nullptr);

	TArray<FSimProcess*> Processes;
	TArray<EOS_HPlatform> Platforms;
	TArray<EOS_ProductUserId> Users;
	TArray<FString> UserTexts;
	std::vector<std::unique_ptr<FProvider>> Providers;
};
