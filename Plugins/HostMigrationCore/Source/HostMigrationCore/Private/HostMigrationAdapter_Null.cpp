/*
 * Runs host migration without any signalling service: it assumes that the chosen candidate becomes
 * host after a fixed delay. BeginWaitingForHost starts a one-shot ticker that reports the
 * candidate's address to the subsystem, and WaitHandle tracks it so that a new wait or shutdown
 * can cancel it. On the new host, PublishHostReady may rebuild the local game session under the
 * local player's id.
 */
#include "HostMigrationAdapter_Null.h"

#include "HostMigrationLog.h"
#include "HostMigrationSubsystem.h"
#include "Interfaces/OnlineIdentityInterface.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "OnlineSubsystem.h"

void UHostMigrationAdapter_Null::Deinitialize()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Null::Deinitialize"));
	// Drops a pending wait, so the ticker cannot announce a host after shutdown.
	StopWaitingForHost();
}

FString UHostMigrationAdapter_Null::GetConnectAddress(const FHostMigrationCandidate& Candidate) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Null::GetConnectAddress"));
	// An IPv6 address is bracketed, as in a URL, so the port stays apart from it.
	if (Candidate.IpAddress.Contains(TEXT(":")))
	{
		// With ListenPort 7777, an address A that contains a colon becomes [A]:7777; without one
		// it becomes A:7777.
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
	// At most one wait is pending: a second call replaces the first, so an older candidate or
	// epoch is not announced later.
	StopWaitingForHost();
	TWeakObjectPtr<UHostMigrationAdapter_Null> WeakThis(this);
	// A negative delay is clamped to 0, which fires on the next tick. Candidate and Epoch are
	// captured by value because the caller's references may be gone by then.
	WaitHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationAssumedHost"), FMath::Max(AssumedHostDelay, 0.0f),
		[WeakThis, Candidate, Epoch](float)
		{
			UHostMigrationAdapter_Null* Adapter = WeakThis.Get();
			if (Adapter == nullptr)
			{
				return false;
			}
			// Cleared before the subsystem is called: its handler may begin another wait, and a
			// reset afterwards would wipe that new handle.
			Adapter->WaitHandle.Reset();
			UHostMigrationSubsystem* Owner = Adapter->GetMigrationSubsystem();
			if (Owner != nullptr)
			{
				Owner->HandleHostAnnounced(Candidate.NetId, Adapter->GetConnectAddress(Candidate), Epoch);
			}
			// False removes the ticker, so it fires once.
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
	// Only the engine's own NULL service: every other service keeps its session as it is.
	IOnlineSubsystem* Online = IOnlineSubsystem::Get();
	if (Online == nullptr || Online->GetSubsystemName() != FName(TEXT("NULL")))
	{
		return;
	}
	const IOnlineSessionPtr Sessions = Online->GetSessionInterface();
	const IOnlineIdentityPtr Identity = Online->GetIdentityInterface();
	FNamedOnlineSession* Session = Sessions.IsValid() ? Sessions->GetNamedSession(NAME_GameSession) : nullptr;
	const FUniqueNetIdPtr LocalId = Identity.IsValid() ? Identity->GetUniquePlayerId(0) : nullptr;
	if (Session == nullptr || !LocalId.IsValid())
	{
		return;
	}
	const FUniqueNetIdPtr OldOwner = Session->OwningUserId;
	// Already the owner, so a repeated call leaves the session alone.
	if (OldOwner.IsValid() && *OldOwner == *LocalId)
	{
		return;
	}
	// Settings, state and players are copied out now because DestroySession below removes the
	// session that Session points to.
	FOnlineSessionSettings Settings = Session->SessionSettings;
	Settings.bShouldAdvertise = true;
	const EOnlineSessionState::Type OldState = Session->SessionState;
	TArray<FUniqueNetIdRef> Others;
	for (const FUniqueNetIdRef& Player : Session->RegisteredPlayers)
	{
		// With the old host A, the local player B and a guest C registered, only C is kept for
		// registering again.
		if (*Player != *LocalId && !(OldOwner.IsValid() && *Player == *OldOwner))
		{
			Others.Add(Player);
		}
	}

	// The game's handlers must not see the session go and come back.
	const FOnCreateSessionComplete SavedCreate = Sessions->OnCreateSessionCompleteDelegates;
	const FOnDestroySessionComplete SavedDestroy = Sessions->OnDestroySessionCompleteDelegates;
	const FOnStartSessionComplete SavedStart = Sessions->OnStartSessionCompleteDelegates;
	Sessions->OnCreateSessionCompleteDelegates.Clear();
	Sessions->OnDestroySessionCompleteDelegates.Clear();
	Sessions->OnStartSessionCompleteDelegates.Clear();
	Sessions->DestroySession(NAME_GameSession);
	// The handlers put back below miss only completions raised inside these calls; one arriving
	// later would reach them.
	const bool bCreated = Sessions->CreateSession(*LocalId, NAME_GameSession, Settings);
	if (bCreated && OldState == EOnlineSessionState::InProgress)
	{
		Sessions->StartSession(NAME_GameSession);
	}
	// Restored before the failure check, so a failed create does not leave the game without its
	// handlers.
	Sessions->OnCreateSessionCompleteDelegates = SavedCreate;
	Sessions->OnDestroySessionCompleteDelegates = SavedDestroy;
	Sessions->OnStartSessionCompleteDelegates = SavedStart;

	if (!bCreated)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Could not take over the session as the new host"));
		return;
	}
	if (!Others.IsEmpty())
	{
		Sessions->RegisterPlayers(NAME_GameSession, Others, false);
	}
	UE_LOG(LogHostMigration, Log, TEXT("Took over session %s as the new host"), *NAME_GameSession.ToString());
}
