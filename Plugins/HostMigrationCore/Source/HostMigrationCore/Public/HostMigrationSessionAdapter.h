// UHostMigrationSessionAdapter: everything host migration needs from the place where the players
// meet outside the match (a lobby, or nothing for direct IP play). The subsystem calls an adapter
// only through these virtual operations; the order of their slots is part of the contract, since
// adapters of other modules are built against it.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/OnlineReplStructs.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtr.h"
#include "HostMigrationSessionAdapter.generated.h"

class APlayerState;
class UHostMigrationSubsystem;
class UWorld;

/** Whether a player is still a member of the lobby (one byte). */
UENUM(BlueprintType)
enum class EHostMigrationPresence : uint8
{
	/** The adapter cannot tell. */
	Unknown = 0,
	Present = 1,
	/** The player has left the lobby. */
	Gone = 2,
};

/** One host's announcement as an adapter reads it from the lobby. */
USTRUCT(BlueprintType)
struct HOSTMIGRATIONCORE_API FHostMigrationAnnouncement
{
	GENERATED_BODY()

	/** Identifies the announcing player; the subsystem turns it into a player id. */
	UPROPERTY(BlueprintReadWrite, Category = "Host Migration")
	FString HostKey;

	/** The address clients travel to. */
	UPROPERTY(BlueprintReadWrite, Category = "Host Migration")
	FString Address;

	/** The migration generation the host serves. */
	UPROPERTY(BlueprintReadWrite, Category = "Host Migration")
	int32 Epoch = 0;

	/** Players in the host's match. */
	UPROPERTY(BlueprintReadWrite, Category = "Host Migration")
	int32 NumPlayers = 0;
};

/**
 * Where one lobby member says it plays now, as it wrote it of itself: the member is the one the
 * lobby service binds the value to, never one the value names.
 */
struct FHostMigrationPlacement
{
	/** The member's ids as the lobby gives them (Steam id, product user id, platform user id). */
	TArray<FString> MemberIds;
	/** The member's whole id text, where the lobby has one, also accepted as naming it. */
	FString MemberIdText;
	/** The host's key, as announcements carry it. */
	FString HostKey;
	/** The host's epoch. */
	int32 Epoch = 0;
};

/** One entry of the successor list the host sends to every client. */
USTRUCT(BlueprintType)
struct HOSTMIGRATIONCORE_API FHostMigrationCandidate
{
	GENERATED_BODY()

	/** The player. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	FUniqueNetIdRepl NetId;

	/** The player's remote IP address as the host's connection saw it, without a port. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	FString IpAddress;

	/** How good a host the player would be; lower is better. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	float Score = 0.0f;
};

// ---------------------------------------------------------------------------------------------
// UHostMigrationSessionAdapter
// ---------------------------------------------------------------------------------------------

UCLASS(Abstract, BlueprintType)
class HOSTMIGRATIONCORE_API UHostMigrationSessionAdapter : public UObject
{
	GENERATED_BODY()

public:
	/** The subsystem that owns this adapter; null once it is gone. */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	UHostMigrationSubsystem* GetMigrationSubsystem() const;

	/** The world of the owning subsystem's game instance (null for the class default). */
	virtual UWorld* GetWorld() const override;

	// 1. Remembers the owner (weakly).
	virtual void Initialize(UHostMigrationSubsystem* InSubsystem);
	// 2. Called once at the subsystem's shutdown; the adapter is released after it.
	virtual void Deinitialize();
	// 3. Lower is better: the player's ping in milliseconds; the largest float without a player state.
	virtual float ScoreCandidate(const APlayerState* PlayerState) const;
	// 4.
	virtual EHostMigrationPresence GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const;
	// 5. True unless the candidate is known to have left.
	virtual bool IsCandidateAvailable(const FHostMigrationCandidate& Candidate) const;
	// 6. Where the candidate can be reached when it hosts; every concrete adapter supplies it.
	virtual FString GetConnectAddress(const FHostMigrationCandidate& Candidate) const;
	// 7. This machine's address when it hosts.
	virtual FString GetLocalHostAddress() const;
	// 8. Announces that this machine hosts Epoch with NumPlayers remote players.
	virtual void PublishHostReady(int32 Epoch, int32 NumPlayers);
	// 9. Withdraws the host announcement.
	virtual void ClearHostReady();
	// 10. Announces that this machine is loading the map to host Epoch.
	virtual void PublishHostLoading(int32 Epoch);
	// 11.
	virtual bool IsCandidateLoading(const FHostMigrationCandidate& Candidate, int32 Epoch) const;
	// 12.
	virtual void PublishHeartbeat(int32 Beat);
	// 13. False, OutBeat untouched, when the adapter has no heartbeat of that player.
	virtual bool GetHeartbeat(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const;
	// 14. False when the adapter cannot read announcements.
	virtual bool GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const;
	// 15. The newest announcement: the highest epoch, then the most players; ties keep the first.
	virtual bool FindAnnouncedHost(FUniqueNetIdRepl& OutHostId, FString& OutAddress, int32& OutEpoch) const;
	// 16. Another candidate is expected to host Epoch.
	virtual void BeginWaitingForHost(const FHostMigrationCandidate& Candidate, int32 Epoch);
	// 17.
	virtual void StopWaitingForHost();
	// 18. Whether this machine can read the lobby at all.
	virtual bool CanSeeLobby() const;
	// 19. Whether this machine still reaches the online service.
	virtual bool IsOnline() const;
	// 20. Appends the addresses to try for a direct connection to the candidate.
	virtual void GetDirectConnectAddresses(const FHostMigrationCandidate& Candidate, TArray<FString>& OutAddresses) const;
	// 21. Lines for the debug overlay.
	virtual void GetDebugInfo(TArray<FString>& OutLines) const;
	// 22. Publishes, as this player's own member value, the host it plays on now (HostKey empty: none).
	virtual void PublishPlayingOn(const FString& HostKey, int32 Epoch);
	// 23. Where each member says it plays; false when the adapter keeps no such values.
	virtual bool GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const;

private:
	TWeakObjectPtr<UHostMigrationSubsystem> Subsystem;
};
