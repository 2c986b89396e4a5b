// UHostMigrationClientComponent: host migration's only network channel. The host gives one to every
// remote player controller; it replicates to the owning client, so the client calls reach exactly
// that client and the server call comes back from it. On the host it also keeps the per-client send
// state: what the client was last given, the payload going out chunk by chunk and a hand-over notice
// that waits behind it.
#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Templates/SharedPointer.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationClientComponent.generated.h"

UCLASS(ClassGroup = (HostMigration), Config = Engine)
class HOSTMIGRATIONCORE_API UHostMigrationClientComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UHostMigrationClientComponent();

	/** Host to client: the migration info the client migrates with. */
	UFUNCTION(Client, Reliable)
	void ClientReceiveMigrationInfo(const FHostMigrationInfo& Info);

	/** Host to client: one chunk of a compressed full snapshot (BaseSequence -1) or delta. */
	UFUNCTION(Client, Reliable)
	void ClientReceiveSnapshotChunk(int32 Sequence, int32 BaseSequence, int32 ChunkIndex, int32 NumChunks, int32 UncompressedSize, const TArray<uint8>& Data);

	/** Host to client: the host hands the match over; elect a successor for NewEpoch now. */
	UFUNCTION(Client, Reliable)
	void ClientBeginGracefulMigration(int32 NewEpoch);

	/** Host to client: move to the host at Address, which serves Epoch. */
	UFUNCTION(Client, Reliable)
	void ClientMoveToHost(FString Address, int32 Epoch);

	/** Host to client: the host removed this player. */
	UFUNCTION(Client, Reliable)
	void ClientRemovedByHost(const FText& Reason);

	/** Client to host: the last payload could not be used; send a full snapshot. */
	UFUNCTION(Server, Reliable)
	void ServerRequestFullSnapshot();

	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

	// -- host-side queue --------------------------------------------------------------------------

	/** Replaces whatever was queued and sends the first chunk at once. */
	void QueueSnapshot(int32 Sequence, int32 BaseSequence, const TSharedRef<const TArray<uint8>>& Payload, int32 UncompressedSize, int32 ChunkSize);
	/** Sends the hand-over notice once the payload in flight is out. */
	void QueueGracefulMigration(int32 NewEpoch);
	void ClearOutgoing();
	/** Sends at most one chunk; true while a payload or a notice still waits. */
	bool PumpOutgoing();

	/** A payload is still being sent. */
	bool HasOutgoingPayload() const { return OutgoingBytes.IsValid(); }
	/** A hand-over notice waits behind the payload. */
	bool HasPendingGracefulNotice() const { return PendingGracefulEpoch != -1; }

	/** Sequence of the payload last queued for this client; -1: the client has nothing. */
	int32 SentSequence = -1;
	/** The client asked for a full snapshot. */
	bool bFullSnapshotRequested = false;
	/** Hash of the migration info last sent to this client. */
	int32 SentInfoHash = 0;

	/** Reliable messages a channel may hold unacknowledged before a chunk waits. */
	static constexpr int32 MaxUnackedReliable = 64;

protected:
	/** The subsystem of the component's world's game instance, or null. */
	UHostMigrationSubsystem* GetSubsystem() const;

private:
	TSharedPtr<const TArray<uint8>> OutgoingBytes;
	int32 OutgoingSequence = -1;
	int32 OutgoingBaseSequence = 0;
	int32 OutgoingUncompressedSize = 0;
	int32 OutgoingChunkSize = 0;
	int32 NextChunkIndex = 0;
	int32 PendingGracefulEpoch = -1;
};
