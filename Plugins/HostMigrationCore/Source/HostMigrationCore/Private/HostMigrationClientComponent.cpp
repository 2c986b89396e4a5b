/*
 * Carries host migration messages between a host and one client through a component on the player
 * controller. Handlers for remote calls pass what arrives to the game instance's subsystem, and
 * the sending side keeps a small outgoing queue. Queueing a snapshot sends its first chunk at
 * once; the rest leaves one chunk per PumpOutgoing call, so PumpOutgoing must be called again
 * while it returns true. A queued graceful migration waits until the last chunk has gone.
 */
#include "HostMigrationClientComponent.h"

#include "Engine/ActorChannel.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "HostMigrationLog.h"

UHostMigrationClientComponent::UHostMigrationClientComponent()
{
	// The queue moves only when PumpOutgoing is called, so no tick is needed; the remote calls do
	// need replication.
	PrimaryComponentTick.bCanEverTick = false;
	SetIsReplicated(true);
}

UHostMigrationSubsystem* UHostMigrationClientComponent::GetSubsystem() const
{
	// The owner's world stands in when the component has none. Without a world or game instance
	// the result is null, and the handlers then drop the message.
	UWorld* World = GetWorld();
	if (World == nullptr && GetOwner() != nullptr)
	{
		World = GetOwner()->GetWorld();
	}
	UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
	return GameInstance ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
}

void UHostMigrationClientComponent::ClientReceiveMigrationInfo_Implementation(const FHostMigrationInfo& Info)
{
	if (UHostMigrationSubsystem* Subsystem = GetSubsystem())
	{
		Subsystem->ReceiveMigrationInfo(Info);
	}
}

void UHostMigrationClientComponent::ClientReceiveSnapshotChunk_Implementation(int32 Sequence, int32 BaseSequence, int32 ChunkIndex, int32 NumChunks,
	int32 UncompressedSize, const TArray<uint8>& Data)
{
	if (UHostMigrationSubsystem* Subsystem = GetSubsystem())
	{
		Subsystem->ReceiveSnapshotChunk(this, Sequence, BaseSequence, ChunkIndex, NumChunks, UncompressedSize, Data);
	}
}

void UHostMigrationClientComponent::ClientBeginGracefulMigration_Implementation(int32 NewEpoch)
{
	if (UHostMigrationSubsystem* Subsystem = GetSubsystem())
	{
		Subsystem->ReceiveGracefulMigration(NewEpoch);
	}
}

void UHostMigrationClientComponent::ClientMoveToHost_Implementation(FString Address, int32 Epoch)
{
	if (UHostMigrationSubsystem* Subsystem = GetSubsystem())
	{
		Subsystem->ReceiveMoveToHost(Address, Epoch);
	}
}

void UHostMigrationClientComponent::ClientRemovedByHost_Implementation(const FText& Reason)
{
	if (UHostMigrationSubsystem* Subsystem = GetSubsystem())
	{
		Subsystem->ReceiveRemovedByHost(Reason);
	}
}

void UHostMigrationClientComponent::ServerRequestFullSnapshot_Implementation()
{
	// The engine runs this only for calls from the connection that owns this component.
	bFullSnapshotRequested = true;
	if (UHostMigrationSubsystem* Subsystem = GetSubsystem())
	{
		Subsystem->NoteResyncRequested();
	}
}

void UHostMigrationClientComponent::BeginPlay()
{
	Super::BeginPlay();
	const APlayerController* Controller = Cast<APlayerController>(GetOwner());
	if (Controller != nullptr && Controller->IsLocalController() && !Controller->HasAuthority())
	{
		if (UHostMigrationSubsystem* Subsystem = GetSubsystem())
		{
			Subsystem->NoteLocalControllerReady();
		}
	}
}

void UHostMigrationClientComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	const APlayerController* Controller = Cast<APlayerController>(GetOwner());
	UWorld* World = GetWorld();
	// Only a client's own controller, destroyed while the world and the server connection are
	// still up, counts as removed. A level change or a lost connection also ends play, but is not
	// reported.
	if (EndPlayReason == EEndPlayReason::Destroyed && Controller != nullptr && Controller->IsLocalController() && !Controller->HasAuthority()
		&& World != nullptr && !World->IsTearingDown())
	{
		const UNetDriver* Driver = World->GetNetDriver();
		const UNetConnection* Server = Driver ? Driver->ServerConnection : nullptr;
		if (Server != nullptr && Server->GetConnectionState() == USOCK_Open)
		{
			if (UHostMigrationSubsystem* Subsystem = GetSubsystem())
			{
				Subsystem->NoteLocalControllerRemoved();
			}
		}
	}
	Super::EndPlay(EndPlayReason);
}

void UHostMigrationClientComponent::QueueSnapshot(int32 Sequence, int32 BaseSequence, const TSharedRef<const TArray<uint8>>& Payload, int32 UncompressedSize,
	int32 ChunkSize)
{
	// Replaces a snapshot that is still being sent: its remaining chunks are dropped and sending
	// restarts at chunk 0.
	OutgoingBytes = Payload;
	OutgoingSequence = Sequence;
	OutgoingBaseSequence = BaseSequence;
	OutgoingUncompressedSize = UncompressedSize;
	// At least 1, because PumpOutgoing divides by it.
	OutgoingChunkSize = FMath::Max(ChunkSize, 1);
	NextChunkIndex = 0;
	PumpOutgoing();
}

void UHostMigrationClientComponent::QueueGracefulMigration(int32 NewEpoch)
{
	PendingGracefulEpoch = NewEpoch;
	PumpOutgoing();
}

void UHostMigrationClientComponent::ClearOutgoing()
{
	OutgoingBytes.Reset();
	NextChunkIndex = 0;
	PendingGracefulEpoch = -1;
}

bool UHostMigrationClientComponent::PumpOutgoing()
{
	if (OutgoingBytes.IsValid())
	{
		const APlayerController* Controller = Cast<APlayerController>(GetOwner());
		UNetConnection* Connection = Controller ? Controller->GetNetConnection() : nullptr;
		if (Connection == nullptr)
		{
			return true;
		}
		const UActorChannel* Channel = Connection->FindActorChannelRef(GetOwner());
		// Unacknowledged reliable messages fill a limited buffer on the channel. At the limit
		// nothing is sent, and true tells the caller to try again later.
		if (Channel != nullptr && Channel->NumOutRec >= MaxUnackedReliable)
		{
			return true;
		}
		// The chunk count is rounded up: 2500 bytes in chunks of 1000 give (1000 + 2500 - 1) /
		// 1000 = 3, the last starting at 2000 with 500 bytes.
		const int64 Length = OutgoingBytes->Num();
		const int64 ChunkSize = OutgoingChunkSize;
		const int32 NumChunks = (int32)((ChunkSize + Length - 1) / ChunkSize);
		const int64 Offset = (int64)NextChunkIndex * ChunkSize;
		const int32 Count = (int32)FMath::Min<int64>(ChunkSize, Length - Offset);
		TArray<uint8> Chunk;
		if (Count > 0)
		{
			Chunk.Append(OutgoingBytes->GetData() + Offset, Count);
		}
		// Keep the payload alive across the call: a handler may clear the queue.
		const TSharedPtr<const TArray<uint8>> Keep = OutgoingBytes;
		// The queue is advanced before the remote call, so a handler that changes it is not
		// overwritten afterwards.
		const int32 Index = NextChunkIndex;
		++NextChunkIndex;
		if (NextChunkIndex >= NumChunks)
		{
			OutgoingBytes.Reset();
			NextChunkIndex = 0;
		}
		ClientReceiveSnapshotChunk(OutgoingSequence, OutgoingBaseSequence, Index, NumChunks, OutgoingUncompressedSize, Chunk);
	}
	else if (PendingGracefulEpoch == -1)
	{
		return false;
	}
	// Reached in the same call that sent the last chunk, so the client is told to migrate only
	// after the whole snapshot was sent. An epoch of -1 means none is pending.
	if (!OutgoingBytes.IsValid() && PendingGracefulEpoch != -1)
	{
		const int32 Epoch = PendingGracefulEpoch;
		PendingGracefulEpoch = -1;
		ClientBeginGracefulMigration(Epoch);
	}
	return OutgoingBytes.IsValid() || PendingGracefulEpoch != -1;
}
