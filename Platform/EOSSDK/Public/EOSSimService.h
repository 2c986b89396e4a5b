// FEOSSimService: the simulated Epic Online Services back end that every simulated process's EOS
// SDK talks to. One per simulation (a per-simulation state), so two players in two processes meet
// only through it. Tests register products and accounts here, script what a person would do in
// the overlay or the account portal, trigger service-side events, and read what the service and
// each process's SDK recorded. The service's rules are documented at their implementation.
#pragma once

#include "CoreMinimal.h"
#include "Templates/UniquePtr.h"
#include "eos_sdk.h"

class FSimProcess;
struct FEOSServiceData;

/** A product the service knows; a platform must name all of its ids and its client. */
struct FEOSSimProduct
{
	FString ProductId = TEXT("tandemora-product");
	FString SandboxId = TEXT("tandemora-sandbox");
	FString DeploymentId = TEXT("tandemora-deployment");
	FString ClientId = TEXT("tandemora-client");
	FString ClientSecret = TEXT("tandemora-client-secret");
	/** Achievement ids defined for the product. */
	TArray<FString> AchievementIds;
};

/** An Epic account a test makes. */
struct FEOSSimAccount
{
	FString DisplayName;
	/** The Steam account linked to it (decimal Steam id), or empty. */
	FString SteamId;
};

/** A scripted outcome of the account portal or of an Auth account link. */
struct FEOSSimScriptedLogin
{
	EOS_EResult Result = EOS_Success;
	/** The Epic account the person logs in with (on success). */
	FString AccountId;
};

struct FEOSSimSanction
{
	FString Action;
	FString ReferenceId;
	/** Seconds since 1970. */
	int64 TimePlaced = 0;
	/** Seconds since 1970; 0 or less: permanent. */
	int64 TimeExpires = 0;
};

struct FEOSSimReport
{
	FString ReporterUserId;
	FString ReportedUserId;
	int32 Category = 0;
	FString Message;
	FString Context;
};

struct FEOSSimAudioDevice
{
	FString Id;
	FString Name;
	bool bDefault = false;
};

/** One entry of a process's call log: a call as made, or its callback as delivered. */
struct FEOSCallRecord
{
	/** The SDK function ("EOS_Lobby_CreateLobby"). */
	FString Function;
	/** ApiVersion of the options record, or 0 for a call without one. */
	int32 ApiVersion = 0;
	/** Key fields as "Name=value" pairs; secrets are masked ("***"). */
	FString Fields;
	/** For a call: its immediate result (Success for an accepted async call). For a callback: the delivered result. */
	int32 Result = 0;
	/** This entry is a callback delivered inside EOS_Platform_Tick. */
	bool bCallback = false;
	double Time = 0.0;

	FString ToString() const;
};

class FEOSSimService
{
public:
	/** Default latency of every process to the service, in seconds. */
	static constexpr double DefaultLatencySeconds = 0.05;
	/** How long a crashed or released platform keeps its lobby memberships by default. */
	static constexpr double DefaultStaleTimeoutSeconds = 30.0;

	FEOSSimService();
	~FEOSSimService();
	FEOSSimService(const FEOSSimService&) = delete;
	FEOSSimService& operator=(const FEOSSimService&) = delete;

	/** The running simulation's service (made on first use); the simulation must be running. */
	static FEOSSimService& Get();
	/** The running simulation's service if it has one. */
	static FEOSSimService* Find();

	// --- Set-up ---------------------------------------------------------------------------------

	/** Registers a product, or replaces the one with the same product, deployment and client ids. */
	void RegisterProduct(const FEOSSimProduct& Product);
	/** Whether a product with the same product, deployment and client ids is registered. */
	bool IsProductRegistered(const FEOSSimProduct& Product) const;
	/** Makes an Epic account and returns its id text. */
	FString AddAccount(const FEOSSimAccount& Account);
	/** A single-use launcher exchange code for the account. */
	FString IssueExchangeCode(const FString& AccountId);
	/** A developer tool at exactly "host:port" that logs CredentialName in as the account. */
	void RegisterDevTool(const FString& HostAndPort, const FString& CredentialName, const FString& AccountId);
	/** What the person does in the account portal at the next portal login (in order; unscripted: EOS_Canceled). */
	void ScriptAccountPortal(const FEOSSimScriptedLogin& Outcome);
	/** What the person does when EOS_Auth_LinkAccount opens the portal (in order; unscripted: EOS_Canceled). */
	void ScriptAuthLinkAccount(const FEOSSimScriptedLogin& Outcome);
	/** Whether the person confirms at the next overlay block page (unscripted: confirms). */
	void ScriptBlockPlayer(bool bConfirm);

	void SetDefaultLatency(double Seconds);
	void SetLatency(const FSimProcess& Process, double Seconds);
	double GetLatency(const FSimProcess& Process) const;
	void SetStaleTimeout(double Seconds);
	/** A search that finds nothing answers Success with no results instead of EOS_NotFound. */
	void SetEmptySearchIsSuccess(bool bSuccess);
	/** The next lobby the service makes, and the next invite it sends, take these ids: the service's ids are its own texts. */
	void NameNextLobby(const FString& LobbyId);
	void NameNextInvite(const FString& InviteId);

	// --- Service-side events ----------------------------------------------------------------------

	/** The Connect login of the user is about to expire: AuthExpiration to each platform it is logged in on. */
	void TriggerAuthExpiration(const FString& ProductUserId);
	/** The Connect login of the user ends: LoginStatusChanged (not logged in) to each platform it was logged in on. */
	void EndConnectLogin(const FString& ProductUserId);
	/** Ends one membership as if it had gone stale: DISCONNECTED, and the owner passes on. */
	void DisconnectMember(const FString& LobbyId, const FString& ProductUserId);
	/** The local user accepts an invite in the overlay of that process: LobbyInviteAccepted. */
	void AcceptInviteInOverlay(FSimProcess& Process, const FString& LocalProductUserId, const FString& InviteId);
	/** The local user accepts a join in the overlay: JoinLobbyAccepted with a new UI event id, which is returned. */
	uint64 AcceptJoinInOverlay(FSimProcess& Process, const FString& LocalProductUserId, const FString& LobbyId);
	void EndFriendship(const FString& AccountIdA, const FString& AccountIdB);
	void SetBlockedUsers(const FString& AccountId, const TArray<FString>& BlockedAccountIds);
	void SetSanctions(const FString& ProductUserId, const TArray<FEOSSimSanction>& Sanctions);
	/** A participant of the lobby's RTC room speaks or changes its audio status: ParticipantUpdated to the others. */
	void SetParticipantState(const FString& LobbyId, const FString& ProductUserId, bool bSpeaking, EOS_ERTCAudioStatus AudioStatus);
	/** The machine's audio devices (by FPlatformProcess::ComputerName of its processes). */
	void SetAudioDevices(const FString& Machine, const TArray<FEOSSimAudioDevice>& Inputs, const TArray<FEOSSimAudioDevice>& Outputs);
	/** The machine's devices changed: AudioDevicesChanged to its platforms. */
	void TriggerAudioDevicesChanged(const FString& Machine);

	// --- What the service holds -------------------------------------------------------------------

	TArray<FString> GetLobbyMembers(const FString& LobbyId) const;
	FString GetLobbyOwner(const FString& LobbyId) const;
	bool IsLobbyOpen(const FString& LobbyId) const;
	/** Achievements the product user unlocked, in unlock order. */
	TArray<FString> GetUnlockedAchievements(const FString& ProductUserId) const;
	const TArray<FEOSSimReport>& GetReports() const;
	/** Whether the listener receives the participant's audio in the lobby's room, and at what volume. */
	bool IsReceiving(const FString& LobbyId, const FString& ListenerId, const FString& ParticipantId, float* OutVolume = nullptr) const;
	/** The member's sending status in the lobby's room, as the others see it. */
	EOS_ERTCAudioStatus GetSendingStatus(const FString& LobbyId, const FString& ProductUserId) const;

	// --- What each process's SDK recorded -----------------------------------------------------------

	static TArray<FEOSCallRecord> GetCallLog(FSimProcess& Process);
	/** The call log's function names, callbacks marked "<name> callback", in order. */
	static TArray<FString> GetCallNames(FSimProcess& Process);
	/** Misuse the SDK of the process answered with a failure (use after release, foreign pointers, ...). */
	static TArray<FString> GetViolations(FSimProcess& Process);
	/** Handles and copied records still live in the process (platforms included). */
	static TArray<FString> GetLiveHandles(FSimProcess& Process);

	/** For the SDK's own code. */
	FEOSServiceData& GetData() { return *Data; }

private:
	TUniquePtr<FEOSServiceData> Data;
};
