// Chunks from the host put back together by a client: arbitrary sequences of chunks, made of a
// valid full snapshot, a valid delta on it and chunks of arbitrary fields and bytes, mixed.
// Input: records of 6 bytes (kind, field bytes) followed by data as the records ask.
// Invariants: the assembly holds at most 2 x MaxSnapshotBytes compressed bytes in at most the
// allowed number of slots; the client's copy changes only on a call that completed a payload, and
// whenever it stands as applied its hash index is the one HashSnapshot gives it.
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "FuzzNetIds.h"
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationSettings.h"
#include "HostMigrationStreamLimits.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTestMachine.h"
#include "Math/RandomStream.h"

#include <cstddef>
#include <cstdint>

namespace
{
	using namespace HostMigrationTest;

	constexpr int32 MaxSnapshotBytes = 8192;
	constexpr int32 MaxCalls = 40;

	struct FPayload
	{
		TArray<uint8> Bytes;
		int32 UncompressedSize = 0;
		int32 Sequence = 0;
		int32 BaseSequence = -1;
	};

	struct FFuzzClient
	{
		FScopedMigrationTestMap Map;
		FTestMachine Machine{ TEXT("FuzzClient") };
		UHostMigrationSubsystem* Subsystem = nullptr;
		FPayload Full;
		FPayload Delta;
	};

	FFuzzClient* Client = nullptr;

	/** Expected: the input's own index, hashed over at every check (its maps keep their room). */
	void CheckAppliedHashes(const FHostMigrationSubsystemState& State, FHostMigrationStateHashes& Expected)
	{
		if (State.AppliedSequence != -1)
		{
			HostMigration::HashSnapshot(State.ReceivedSnapshot, Expected);
			FUZZ_CHECK(Expected == State.ReceivedHashes);
		}
	}

	/** Every input starts with nothing received; what one received and logged goes before it returns. */
	void ResetClient(FHostMigrationSubsystemState& State)
	{
		State.ReceivedSnapshot = FHostMigrationSnapshot();
		State.ReceivedHashes.Reset();
		State.AppliedSequence = -1;
		State.DeltaCounter = 0;
		State.ResetAssembly();
		ForgetLoggedLines();
	}
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	Client = new FFuzzClient();
	FUZZ_CHECK(Client->Machine.bLoaded);
	auto Scope = Client->Machine.Enter();
	RegisterFuzzNetIdType();
	Client->Subsystem = Client->Machine.Subsystem();
	FUZZ_CHECK(Client->Subsystem != nullptr && Client->Subsystem->GetAdapter() != nullptr);
	GetMutableDefault<UHostMigrationSettings>()->MaxSnapshotBytes = MaxSnapshotBytes;

	FRandomStream Random(5);
	// Small payloads: the assembly's rules are the same at any size, and each completed one is decoded
	// and hashed. Two actors and two players, so that every walk over a snapshot's records (and the
	// delta's changed ones) goes round more than once; one kept player with a saved actor.
	const FHostMigrationSnapshot Base = MakeSnapshot(Random, 2, 16, 2, 1);
	FHostMigrationSnapshot Changed = Base;
	ChangeActors(Random, Changed, 2);
	FHostMigrationStateHashes BaseHashes;
	FHostMigrationStateHashes ChangedHashes;
	HostMigration::HashSnapshot(Base, BaseHashes);
	HostMigration::HashSnapshot(Changed, ChangedHashes);
	FHostMigrationDelta Delta;
	HostMigration::BuildDelta(Changed, ChangedHashes, BaseHashes, Delta);
	FUZZ_CHECK(HostMigration::CompressSnapshot(Base, Client->Full.Bytes, Client->Full.UncompressedSize));
	FUZZ_CHECK(HostMigration::CompressDelta(Delta, Client->Delta.Bytes, Client->Delta.UncompressedSize));
	Client->Full.Sequence = 1;
	Client->Delta.Sequence = 2;
	Client->Delta.BaseSequence = 1;
	ResetClient(Client->Subsystem->GetMatchState());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	auto Scope = Client->Machine.Enter();
	UHostMigrationSubsystem* Subsystem = Client->Subsystem;
	FHostMigrationSubsystemState& State = Subsystem->GetMatchState();
	const FHostMigrationStreamLimits Limits(MaxSnapshotBytes);

	size_t Offset = 0;
	int32 Calls = 0;
	// One chunk buffer for every call of the input, emptied for each and let go when it returns.
	TArray<uint8> Chunk;
	FHostMigrationStateHashes Expected;
	// Enough calls for a few payloads of up to eight chunks each, mixed: an input of hundreds would
	// only repeat them, and each completed payload is decoded and hashed.
	while (Offset + 6 <= Size && Calls++ < MaxCalls)
	{
		const uint8 Kind = Data[Offset];
		const uint8 A = Data[Offset + 1];
		const uint8 B = Data[Offset + 2];
		const uint8 C = Data[Offset + 3];
		const uint16 Length = (uint16)(Data[Offset + 4] | (Data[Offset + 5] << 8));
		Offset += 6;

		int32 Sequence = 0;
		int32 BaseSequence = -1;
		int32 Index = 0;
		int32 NumChunks = 1;
		int32 UncompressedSize = 0;
		Chunk.Reset();
		if ((Kind & 3) < 2)
		{
			// A chunk of the valid payloads, cut in 1 to 8 chunks, some field maybe bent.
			const FPayload& Payload = (Kind & 3) == 0 ? Client->Full : Client->Delta;
			NumChunks = 1 + (A & 7);
			const int32 ChunkSize = (Payload.Bytes.Num() + NumChunks - 1) / NumChunks;
			NumChunks = (Payload.Bytes.Num() + ChunkSize - 1) / ChunkSize;
			Index = B % NumChunks;
			Sequence = Payload.Sequence;
			BaseSequence = Payload.BaseSequence;
			UncompressedSize = Payload.UncompressedSize;
			Chunk.Append(Payload.Bytes.GetData() + Index * ChunkSize, FMath::Min(ChunkSize, Payload.Bytes.Num() - Index * ChunkSize));
			switch (Kind >> 5)
			{
			case 1: Sequence += C; break;
			case 2: BaseSequence = (int8)C; break;
			case 3: UncompressedSize += (int8)C; break;
			case 4: NumChunks += C; break;
			case 5: Chunk[C % Chunk.Num()] ^= (uint8)(A | 1); break;
			default: break;
			}
		}
		else
		{
			// Arbitrary fields and bytes.
			Sequence = (int8)A;
			BaseSequence = (int8)B;
			Index = (int8)C;
			NumChunks = (Kind >> 2) * 33;
			UncompressedSize = (int32)Length * 1024 - 7;
			const size_t Take = FMath::Min<size_t>(Length, Size - Offset);
			Chunk.Append(Data + Offset, (int32)Take);
			Offset += Take;
		}

		const uint32 HashBefore = State.ReceivedHashes.StateHash;
		const int32 AppliedBefore = State.AppliedSequence;
		const int32 SlotsBefore = State.AssemblyChunks.Num();
		const int32 FilledBefore = State.AssemblyChunkCount;
		Subsystem->ReceiveSnapshotChunk(nullptr, Sequence, BaseSequence, Index, NumChunks, UncompressedSize, Chunk);

		FUZZ_CHECK(State.AssemblyBytes <= Limits.MaxCompressed);
		FUZZ_CHECK(State.AssemblyChunks.Num() <= Limits.MaxChunks);
		FUZZ_CHECK(State.AssemblyChunkCount <= State.AssemblyChunks.Num());
		if (State.ReceivedHashes.StateHash != HashBefore || State.AppliedSequence > AppliedBefore)
		{
			// Only a call that completed a payload: the assembly was emptied by it.
			FUZZ_CHECK(State.AssemblyChunks.Num() == 0 && State.AssemblyChunkCount == 0);
			FUZZ_CHECK(NumChunks == 1 || (SlotsBefore == NumChunks && FilledBefore == NumChunks - 1));
		}
		// The copy is hashed after each call that applied a payload, and once more at the end.
		if (State.AppliedSequence != AppliedBefore || State.ReceivedHashes.StateHash != HashBefore)
		{
			CheckAppliedHashes(State, Expected);
		}
	}
	CheckAppliedHashes(State, Expected);
	ResetClient(State);
	return 0;
}
