// UHostMigrationAdapter_Blueprint: a session adapter written in Blueprint. Every lobby operation
// is forwarded to a BP_ event whose native default answers as the Null adapter does, so a
// Blueprint overrides only what its lobby can tell. AnnounceHost and RefreshHostAnnouncement let
// a Blueprint whose backend reports events push them into the subsystem.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationAdapter_Null.h"
#include "HostMigrationAdapter_Blueprint.generated.h"

class APlayerState;

UCLASS(Abstract, Blueprintable)
class HOSTMIGRATIONCORE_API UHostMigrationAdapter_Blueprint : public UHostMigrationAdapter_Null
{
	GENERATED_BODY()

public:
	UHostMigrationAdapter_Blueprint();

	// -- the adapter operations, each forwarded to its event ----------------------------------------

	virtual float ScoreCandidate(const APlayerState* PlayerState) const override;
	virtual EHostMigrationPresence GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const override;
	virtual bool IsCandidateAvailable(const FHostMigrationCandidate& Candidate) const override;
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

	/** A Blueprint that publishes announcements is not assumed to host; otherwise the Null adapter's wait runs. */
	virtual void BeginWaitingForHost(const FHostMigrationCandidate& Candidate, int32 Epoch) override;

	// -- calls into the subsystem ---------------------------------------------------------------------

	/** A host the Blueprint's backend reported; the subsystem weighs it as any announcement. */
	UFUNCTION(BlueprintCallable, Category = "Host Migration")
	void AnnounceHost(const FUniqueNetIdRepl& HostId, const FString& Address, int32 Epoch);

	/** Writes the host announcement again while this machine hosts (after joining or changing the lobby). */
	UFUNCTION(BlueprintCallable, Category = "Host Migration")
	void RefreshHostAnnouncement();

	// -- the events (declared in the order of their native defaults' slots) --------------------------

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	bool BP_GetHeartbeat(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	void BP_PublishHeartbeat(int32 Beat);

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	bool BP_IsCandidateLoading(const FHostMigrationCandidate& Candidate, int32 Epoch) const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	void BP_PublishHostLoading(int32 Epoch);

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	void BP_GetDirectConnectAddresses(const FHostMigrationCandidate& Candidate, TArray<FString>& OutAddresses) const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	bool BP_IsCandidateAvailable(const FHostMigrationCandidate& Candidate) const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	bool BP_IsOnline() const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	bool BP_CanSeeLobby() const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	float BP_ScoreCandidate(const APlayerState* PlayerState) const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	bool BP_GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	void BP_ClearHostReady();

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	void BP_PublishHostReady(int32 Epoch, int32 NumPlayers);

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	EHostMigrationPresence BP_GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	FString BP_GetLocalHostAddress() const;

	UFUNCTION(BlueprintNativeEvent, Category = "Host Migration")
	FString BP_GetConnectAddress(const FHostMigrationCandidate& Candidate) const;
};
