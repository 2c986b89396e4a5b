// UHostMigrationAdapter_TestLobby: the core's adapter over the test lobby. It answers from the
// lobby and records every call the core makes, in order, by operation name.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationSessionAdapter.h"
#include "HostMigrationTestLobby.h"
#include "HostMigrationAdapter_TestLobby.generated.h"

UCLASS()
class UHostMigrationAdapter_TestLobby : public UHostMigrationSessionAdapter
{
	GENERATED_BODY()

public:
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
	virtual void BeginWaitingForHost(const FHostMigrationCandidate& Candidate, int32 Epoch) override;
	virtual void StopWaitingForHost() override;
	virtual bool CanSeeLobby() const override;
	virtual bool IsOnline() const override;
	virtual void PublishPlayingOn(const FString& HostKey, int32 Epoch) override;
	virtual bool GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const override;

	/** The core's calls, "PublishHostReady 0 2" and so on, with the platform time of each. */
	TArray<FString> Calls;
	TArray<double> CallTimes;

	/** The times of the calls that begin with Prefix. */
	TArray<double> TimesOf(const TCHAR* Prefix) const;

	/** This machine's member key: its process name (the cluster's player id), else its player's id text. */
	FString LocalKey() const;

private:
	void Record(const FString& Call);
	/** Visits every member the lobby shows this machine, but those gone; false when it cannot read the lobby. */
	bool ForEachPresentMember(TFunctionRef<void(const FString& Key, const FHostMigrationTestLobby::FMember& Member)> Visit) const;
};
