// UHostMigrationAdapter_EOS: host migration over the EOS lobby the local player is in, through an
// EOS platform that another part of the game runs (it never creates, loads or ticks one). It finds
// the lobby from the SDK's notifications, the engine's game session or the game, publishes the hm_
// member attributes, gives bracketed EOS addresses, lets the lobby owner promote the announced host,
// and joins a lobby it dropped out of again during a match or a migration (never one it was
// removed from or that was closed).
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSessionAdapter.h"
#include "eos_sdk.h"
#include "HostMigrationAdapter_EOS.generated.h"

class FHostMigrationEOSNotifications;
struct FHostMigrationKeyWrite;
struct FHostMigrationMemberValues;

UCLASS()
class HOSTMIGRATIONCOREEOS_API UHostMigrationAdapter_EOS : public UHostMigrationSessionAdapter
{
	GENERATED_BODY()

public:
	virtual void Initialize(UHostMigrationSubsystem* InSubsystem) override;
	virtual void Deinitialize() override;
	virtual EHostMigrationPresence GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const override;
	virtual FString GetConnectAddress(const FHostMigrationCandidate& Candidate) const override;
	virtual FString GetLocalHostAddress() const override;
	virtual void PublishHostReady(int32 Epoch, int32 NumPlayers) override;
	virtual void ClearHostReady() override;
	virtual void PublishHostLoading(int32 Epoch) override;
	virtual bool IsCandidateLoading(const FHostMigrationCandidate& Candidate, int32 Epoch) const override;
	virtual void PublishHeartbeat(int32 Beat) override;
	virtual bool GetHeartbeat(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const override;
	virtual bool GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const override;
	virtual bool CanSeeLobby() const override;
	virtual bool IsOnline() const override;
	virtual void GetDirectConnectAddresses(const FHostMigrationCandidate& Candidate, TArray<FString>& OutAddresses) const override;
	virtual void GetDebugInfo(TArray<FString>& OutLines) const override;
	virtual void PublishPlayingOn(const FString& HostKey, int32 Epoch) override;
	virtual bool GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const override;

	/** The active EOS adapter's lobby id; empty without one. */
	UFUNCTION(BlueprintPure, Category = "Host Migration|EOS", meta = (WorldContext = "WorldContextObject"))
	static FString GetEOSLobby(const UObject* WorldContextObject);

	/** Names the EOS lobby the active EOS adapter works on. */
	UFUNCTION(BlueprintCallable, Category = "Host Migration|EOS", meta = (WorldContext = "WorldContextObject"))
	static void SetEOSLobby(const UObject* WorldContextObject, const FString& LobbyId);

	/** The platform to use before any other is looked for (null: search as usual). */
	static void SetPlatformHandle(EOS_HPlatform Handle);

	void SetLobbyId(const FString& LobbyId);
	const FString& GetLobbyId() const { return CurrentLobbyId; }
	const FString& GetLeftLobbyId() const { return LeftLobbyId; }
	bool IsLobbySetByGame() const { return bLobbySetByGame; }

	/** Address helpers: empty when the address has no "EOS:<id>:<socket>" part. */
	static FString ReplaceAddressProductUserId(const FString& Address, const FString& Id);
	static FString ReplaceAddressSocketName(const FString& Address, const FString& Name);
	/** An empty address or one that begins with "[" stays; any other gets brackets. */
	static FString BracketAddress(const FString& Address);
	/** Whether an announced address is one this adapter computes for the member with that product user id. */
	static bool IsMembersAddress(const FString& Address, const FString& ProductUserId);
	/** A member's hm_ values as the lobby details hold them, keyed by its product user id. */
	static FHostMigrationMemberValues ReadMember(EOS_HLobbyDetails Details, const FString& MemberId);

	// Reached from the SDK's notifications and completions.
	void OnLobbyNotified(const FString& LobbyId);
	void OnMemberStatus(const FString& LobbyId, const FString& TargetUserId, EOS_ELobbyMemberStatus Status);
	void OnLobbyRejoined(EOS_EResult Result, const FString& LobbyId);

private:
	bool TryStartListening();
	bool HandOverLobbyOwnership(float DeltaSeconds);
	void TryRejoinLobby();
	/** bMayRejoin false: the owner removed the player or the lobby closed; it is not joined again. */
	void NoteLobbyLeft(const FString& LobbyId, bool bMayRejoin);
	/** The rejoin of a lobby the owner removed this player from came through: leave it again. */
	void LeaveCalledOffLobby();

	EOS_HPlatform GetEOSPlatform() const;
	/** The local user when EOS is ready, else null. */
	EOS_ProductUserId GetLocalUser() const;
	FString GetLocalUserText() const;
	/** The lobby details of a lobby the local user is in (release with EOS_LobbyDetails_Release); null when it cannot be copied. */
	EOS_HLobbyDetails CopyDetails(const FString& LobbyId) const;
	static TArray<FString> MemberIds(EOS_HLobbyDetails Details);
	FString GetSessionLobbyId() const;
	FString GetMemberData(const FUniqueNetIdRepl& PlayerId, const TCHAR* Key) const;
	/** Every member's values, in the lobby's order; false when the lobby cannot be read. */
	bool ReadMembers(TArray<FHostMigrationMemberValues>& OutMembers) const;
	void ModifyMemberAttributes(const TArray<FHostMigrationKeyWrite>& Writes);
	void RefreshAnnouncement() const;
	static UHostMigrationAdapter_EOS* FindActive(const UObject* WorldContextObject);

	FString CurrentLobbyId;
	FString LeftLobbyId;
	bool bLobbySetByGame = false;
	bool bLeftLobbySetByGame = false;
	bool bLobbyIsSessionLobby = false;
	bool bLeftLobbyWasSessionLobby = false;
	bool bRejoinPending = false;
	/** A rejoin of this lobby was on its way when the removal was heard: its join is left again, and the lobby is not taken up meanwhile. */
	FString RejoinCalledOffLobbyId;
	double LastRejoinTime = 0.0;
	double LeftLobbyTime = 0.0;
	TSharedPtr<FHostMigrationEOSNotifications> LobbyNotifications;
	FTSTicker::FDelegateHandle ListenRetryTickerHandle;
	FTSTicker::FDelegateHandle OwnershipTickerHandle;
	double LastPromoteTime = 0.0;
	mutable bool bWasLoggedIn = false;
	/** Reads the members' announcements; a refused one is logged once per member and value. */
	mutable FHostMigrationAnnouncementReader Announcements{ TEXT("EOS") };
};
