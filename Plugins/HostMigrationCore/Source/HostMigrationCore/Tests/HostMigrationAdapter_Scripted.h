// UHostMigrationAdapter_Scripted: an adapter whose lobby answers are set by the test, to check
// what the base class builds on them.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationSessionAdapter.h"
#include "HostMigrationAdapter_Scripted.generated.h"

UCLASS()
class UHostMigrationAdapter_Scripted : public UHostMigrationSessionAdapter
{
	GENERATED_BODY()

public:
	virtual EHostMigrationPresence GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const override { (void)PlayerId; return Presence; }
	virtual FString GetConnectAddress(const FHostMigrationCandidate& Candidate) const override { return TEXT("direct:") + Candidate.IpAddress; }
	virtual bool GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const override
	{
		OutHosts.Append(Hosts);
		return bCanRead;
	}

	EHostMigrationPresence Presence = EHostMigrationPresence::Unknown;
	TArray<FHostMigrationAnnouncement> Hosts;
	bool bCanRead = true;
};
