// A simulation with EOS players for the SDK's tests: processes with the SDK library loaded,
// their platforms ticked each frame in the EOSPlatformTick phase, device-id logins, waiting on
// callbacks, a recorder of notifications, and the end-of-test check that nothing was misused or
// left live.
#pragma once

#include "CoreMinimal.h"
#include "EOSSimService.h"
#include "EOSSimTestUtil.h"
#include "SimFaults.h"
#include "SimProcess.h"
#include "SimSeams.h"
#include "Simulation.h"
#include "eos_sdk.h"
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** What an async call's callbacks delivered, copied inside the callback (its texts die with it). */
struct FEOSAnswer
{
	int32 Calls = 0;
	std::vector<EOS_EResult> Results;
	std::string LobbyId;
	EOS_ProductUserId ProductUser = nullptr;
	EOS_EpicAccountId Account = nullptr;
	EOS_ContinuanceToken Continuance = nullptr;
	FString Process;
	ESimFramePhase Phase = ESimFramePhase::BeginFrame;

	bool IsDone() const { return !Results.empty() && EOS_EResult_IsOperationComplete(Results.back()) == EOS_TRUE; }
	EOS_EResult Result() const { return Results.empty() ? EOS_UnexpectedError : Results.back(); }
};

/** A result's name for a test's expected text ("?" for no code). */
inline const char* EOSTestResultName(EOS_EResult Result)
{
	const char* Text = EOS_EResult_ToString(Result);
	return Text ? Text : "?";
}

template <typename InfoType>
void EOSTestOnAnswer(const InfoType* Info)
{
	FEOSAnswer& Answer = *static_cast<FEOSAnswer*>(Info->ClientData);
	++Answer.Calls;
	Answer.Results.push_back(Info->ResultCode);
	if constexpr (requires { Info->LobbyId; }) { Answer.LobbyId = Info->LobbyId ? Info->LobbyId : ""; }
	if constexpr (requires { Info->ContinuanceToken; }) { Answer.Continuance = Info->ContinuanceToken; }
	if constexpr (requires { Info->LocalUserId; })
	{
		using IdType = std::decay_t<decltype(Info->LocalUserId)>;
		if constexpr (std::is_same_v<IdType, EOS_ProductUserId>) { Answer.ProductUser = Info->LocalUserId; }
		else { Answer.Account = Info->LocalUserId; }
	}
	if (FSimProcess* Current = FSimProcess::Current())
	{
		Answer.Process = Current->GetName();
		Answer.Phase = Current->GetCurrentPhase();
	}
}

/** One notification as a platform saw it. */
struct FEOSSeen
{
	FString Process;
	FString Kind;
	std::string LobbyId;
	std::string Target;
	std::string Recipient;
	int32 Status = -1;
	ESimFramePhase Phase = ESimFramePhase::BeginFrame;

	FString ToString() const;
};

/** Records the lobby, invite, Connect, friends and presence notifications of one platform. */
struct FEOSNotificationProbe
{
	FString Process;
	std::vector<FEOSSeen> Seen;
	std::vector<std::pair<FString, EOS_NotificationId>> Ids;

	void Register(FSimProcess& InProcess, EOS_HPlatform Platform);
	void Unregister(FSimProcess& InProcess, EOS_HPlatform Platform);
	/** The notifications of one kind ("JOINED", "KICKED", "MemberUpdate", "InviteReceived", ...). */
	std::vector<FEOSSeen> Of(const FString& Kind) const;
	int32 Count(const FString& Kind) const { return (int32)Of(Kind).size(); }
	void Clear() { Seen.clear(); }
};

/** One player: a process, its platform and its product user. */
struct FEOSPlayer
{
	FSimProcess* Process = nullptr;
	EOS_HPlatform Platform = nullptr;
	EOS_ProductUserId User = nullptr;
	std::unique_ptr<FEOSNotificationProbe> Probe;

	std::string UserText() const;
	EOS_HLobby Lobby() const;
	EOS_HConnect Connect() const;
	EOS_HAuth Auth() const;
	template <typename FunctionType>
	decltype(auto) Run(FunctionType&& Function) const { return Process->Execute(std::forward<FunctionType>(Function)); }
};

class FEOSTest : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

public:
	// Public, so that the cases of a table (lambdas given the fixture) can drive it.

	FSimulation& Sim() { return *Simulation; }
	FEOSSimService& Service() { return FEOSSimService::Get(); }
	FSimFaults& Faults() { return Simulation->GetFaults(); }

	/** A process with the SDK library loaded (or not). */
	FSimProcess& AddProcess(const FString& Name, bool bWithLibrary = true);
	/** A process with a platform (and RTC or not) logged in with its device id, its probe registered. */
	FEOSPlayer& AddPlayer(const FString& Name, bool bWithRTC = true);
	/** Runs until the answer is final; false on time-out. */
	bool Wait(const FEOSAnswer& Answer, double TimeoutSeconds = 5.0);

	// Lobby steps through the SDK, each waiting for its answer.
	std::string CreateLobby(FEOSPlayer& Player, uint32 MaxMembers = 4, EOS_ELobbyPermissionLevel Level = EOS_LPL_PUBLICADVERTISED, bool bRTC = false, bool bDisableHostMigration = false);
	EOS_EResult Join(FEOSPlayer& Player, const std::string& LobbyId);
	EOS_EResult Leave(FEOSPlayer& Player, const std::string& LobbyId);
	EOS_EResult Kick(FEOSPlayer& Owner, const std::string& LobbyId, const FEOSPlayer& Target);
	EOS_EResult Promote(FEOSPlayer& Owner, const std::string& LobbyId, const FEOSPlayer& Target);
	/** One modification: lobby attributes and/or member attributes, or settings; the update's result. */
	EOS_EResult Write(FEOSPlayer& Player, const std::string& LobbyId, const std::vector<EOS_Lobby_AttributeData>& LobbyAttributes,
		const std::vector<EOS_Lobby_AttributeData>& MemberAttributes = {}, int64 MaxMembers = -1);
	EOS_EResult SendInvite(FEOSPlayer& From, const std::string& LobbyId, const FEOSPlayer& To);
	/** The player's copy of a lobby's string attribute, or "<none>". */
	std::string ReadLobbyString(FEOSPlayer& Player, const std::string& LobbyId, const char* Key);

	/** The process's violations so far were expected by the test; the end check looks only at later ones. */
	void AcceptViolations(FSimProcess& Process);
	/** Releases every live platform of a process that is no player's (a test's own). */
	void ReleaseAllPlatforms(FSimProcess& Process);

	/** Releases every player's platform, then checks that no process misused the SDK or left anything live. */
	void ExpectCleanEnd();

	static EOS_Lobby_AttributeData StringAttribute(const char* Key, const char* Value);
	static EOS_Lobby_AttributeData IntAttribute(const char* Key, int64 Value);
	static EOS_Lobby_AttributeData DoubleAttribute(const char* Key, double Value);
	static EOS_Lobby_AttributeData BoolAttribute(const char* Key, bool bValue);

	std::unique_ptr<FSimulation> Simulation;
	std::vector<std::unique_ptr<FEOSPlayer>> Players;
	bool bCleanEndChecked = false;
	std::map<FSimProcess*, int32> AcceptedViolations;
};
