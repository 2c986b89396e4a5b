// UHostMigrationAdapter_Null: host migration for direct IP play, without a lobby. Candidates are
// reached at their IP address and ListenPort, and a candidate that was elected is assumed to host
// once AssumedHostDelay has passed.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "HostMigrationSessionAdapter.h"
#include "HostMigrationAdapter_Null.generated.h"

UCLASS(BlueprintType, Blueprintable)
class HOSTMIGRATIONCORE_API UHostMigrationAdapter_Null : public UHostMigrationSessionAdapter
{
	GENERATED_BODY()

public:
	virtual void Deinitialize() override;
	/** "<IpAddress>:<ListenPort>", with brackets around an address that holds colons. */
	virtual FString GetConnectAddress(const FHostMigrationCandidate& Candidate) const override;
	virtual void PublishHostReady(int32 Epoch, int32 NumPlayers) override;
	virtual void BeginWaitingForHost(const FHostMigrationCandidate& Candidate, int32 Epoch) override;
	virtual void StopWaitingForHost() override;

	/** Whether an assumed-host wait is pending. */
	bool IsWaitingForHost() const { return WaitHandle.IsValid(); }

	/** Port appended to a candidate's IP address. */
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly, Category = "Host Migration")
	int32 ListenPort = 7777;

	/** Seconds to wait before assuming the elected candidate is hosting. */
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly, Category = "Host Migration")
	float AssumedHostDelay = 4.0f;

	/** Take over the engine's online game session when this machine starts hosting. */
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly, Category = "Host Migration")
	bool bTakeOverSession = true;

protected:
	/** Makes this machine the owner of the "NULL" service's game session, keeping its other players. */
	virtual void TakeOverSession();

private:
	FTSTicker::FDelegateHandle WaitHandle;
};
