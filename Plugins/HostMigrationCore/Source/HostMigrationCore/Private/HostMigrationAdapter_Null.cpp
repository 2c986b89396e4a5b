#include "HostMigrationAdapter_Null.h"

#include "HostMigrationLog.h"
#include "HostMigrationSubsystem.h"

void UHostMigrationAdapter_Null::Deinitialize()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Null::Deinitialize"));
	StopWaitingForHost();
}

FString UHostMigrationAdapter_Null::GetConnectAddress(const FHostMigrationCandidate& Candidate) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Null::GetConnectAddress"));
	// An IPv6 address is bracketed, as in a URL, so the port stays apart from it.
	if (Candidate.IpAddress.Contains(TEXT(":")))
	{
		return FString::Printf(TEXT("[%s]:%d"), *Candidate.IpAddress, ListenPort);
	}
	return FString::Printf(TEXT("%s:%d"), *Candidate.IpAddress, ListenPort);
}

void UHostMigrationAdapter_Null::PublishHostReady(int32 Epoch, int32 NumPlayers)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Null::PublishHostReady"));
	(void)Epoch;
	(void)NumPlayers;
	if (bTakeOverSession)
	{
		TakeOverSession();
	}
}

void UHostMigrationAdapter_Null::BeginWaitingForHost(const FHostMigrationCandidate& Candidate, int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Null::BeginWaitingForHost"));
	StopWaitingForHost();
	TWeakObjectPtr<UHostMigrationAdapter_Null> WeakThis(this);
	WaitHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationAssumedHost"), FMath::Max(AssumedHostDelay, 0.0f),
		[WeakThis, Candidate, Epoch](float)
		{
			UHostMigrationAdapter_Null* Adapter = WeakThis.Get();
			if (Adapter == nullptr)
			{
				return false;
			}
			Adapter->WaitHandle.Reset();
			UHostMigrationSubsystem* Owner = Adapter->GetMigrationSubsystem();
			if (Owner != nullptr)
			{
				Owner->HandleHostAnnounced(Candidate.NetId, Adapter->GetConnectAddress(Candidate), Epoch);
			}
			return false;
		});
}

void UHostMigrationAdapter_Null::StopWaitingForHost()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Null::StopWaitingForHost"));
	if (WaitHandle.IsValid())
	{
		FTSTicker::RemoveTicker(WaitHandle);
		WaitHandle.Reset();
	}
}

void UHostMigrationAdapter_Null::TakeOverSession()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Null::TakeOverSession"));
	// The engine's "NULL" online service is not part of this build yet; nothing to take over.
}
