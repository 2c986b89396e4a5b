// Writes the seed corpus of the host-migration fuzz targets: a few valid inputs of each kind, made
// from seeded records. Usage: HostMigrationFuzzCorpus <corpus-dir>; one sub-directory per target.
#include "FuzzExampleActors.h"
#include "GameFramework/GameStateBase.h"
#include "HostMigrationTestCrate.h"
#include "HostMigrationArchive.h"
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationTestMachine.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	using namespace HostMigrationTest;

	// Set once by main from its argument, before the first call to Write.
	std::filesystem::path Root;

	// Creates the target's directory when it is missing and replaces a file of the same name, so a
	// second run overwrites its seeds instead of adding to them.
	void Write(const char* Target, const char* Name, const TArray<uint8>& Bytes)
	{
		const std::filesystem::path Dir = Root / Target;
		std::filesystem::create_directories(Dir);
		// Binary mode keeps bytes that look like line ends unchanged; the seeds must reach the
		// decoders byte for byte.
		std::ofstream Out(Dir / Name, std::ios::binary | std::ios::trunc);
		Out.write(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
	}

	// The value's four bytes in this machine's own order, as the targets copy them back out with
	// memcpy. On a little-endian machine 300 becomes 2C 01 00 00.
	TArray<uint8> Word(uint32 Value)
	{
		TArray<uint8> Bytes;
		Bytes.SetNumUninitialized(4);
		std::memcpy(Bytes.GetData(), &Value, 4);
		return Bytes;
	}

	FHostMigrationDelta DeltaBetween(const FHostMigrationSnapshot& Base, const FHostMigrationSnapshot& Newer)
	{
		FHostMigrationStateHashes BaseHashes, NewHashes;
		HostMigration::HashSnapshot(Base, BaseHashes);
		HostMigration::HashSnapshot(Newer, NewHashes);
		FHostMigrationDelta Delta;
		// BuildDelta sees the base only through its hashes, and it takes the newer side first, the
		// reverse of this function's parameters.
		HostMigration::BuildDelta(Newer, NewHashes, BaseHashes, Delta);
		return Delta;
	}

	/**
	 * The saved state of an actor with its component classes renamed into the fuzz target's
	 * module (whose copies of the test classes register under its own name), so that a component
	 * the target's crate lacks is created there.
	 */
	TArray<uint8> WithComponentsOfModule(const TArray<uint8>& Saved, const FString& FromModule, const FString& ToModule)
	{
		FMemoryReader Reader(Saved, true);
		TArray<uint8> OwnState;
		int32 Count = 0;
		// The reads here and in the loop must follow the layout of the saved bytes: the actor's
		// own state, a component count, then name, class path and state for each component.
		Reader << OwnState << Count;
		TArray<uint8> Out;
		FMemoryWriter Writer(Out, true);
		Writer << OwnState << Count;
		for (int32 Index = 0; Index < Count && !Reader.IsError(); ++Index)
		{
			FString Name, ClassPath;
			TArray<uint8> State;
			Reader << Name << ClassPath << State;
			// For example /Script/HostMigrationFuzzCorpus.TestChargeComponent becomes
			// /Script/HostMigrationLoadObjectFuzz.TestChargeComponent. The path may change length
			// because the whole record is written anew, not patched in place.
			ClassPath.ReplaceInline(*FromModule, *ToModule);
			Writer << Name << ClassPath << State;
		}
		return Out;
	}

	/** The LoadObject target's crate as a host saves it: values, every reference kind, an extra component. */
	void WriteLoadObjectSeeds()
	{
		FScopedMigrationTestMap Map;
		FTestMachine Host(TEXT("CorpusHost"));
		auto Scope = Host.Enter();
		UWorld* World = Host.World();
		ATestMigratableActor* Crate = Host.FindPlaced<ATestMigratableActor>(TEXT("Crate_1"));
		ATestMigratableActor* Other = Host.FindPlaced<ATestMigratableActor>(TEXT("Crate_2"));
		if (World == nullptr || World->GetGameState() == nullptr || Crate == nullptr || Other == nullptr)
		{
			std::fprintf(stderr, "the test map did not load\n");
			return;
		}
		// The LoadObject target sets up the same two crates and a player with this same id, so the
		// references saved here name things that exist there too.
		ATestMigratablePlayerState* Alice = World->SpawnActor<ATestMigratablePlayerState>();
		Alice->SetUniqueId(MakeNetId(TEXT("Alice")));
		World->GetGameState()->PlayerArray.AddUnique(Alice);

		const char* Target = "HostMigrationLoadObjectFuzz";
		TArray<uint8> Bytes;
		// Saved before any field is set. The crate is then changed step by step, so each later
		// crate seed also carries the values of the ones before it.
		HostMigration::SaveObject(Crate, Bytes);
		Write(Target, "defaults", Bytes);

		Crate->Score = 12;
		Crate->Label = TEXT("Gr\xC3\xBCn");
		SetEveryReference(Crate, Other, Alice);
		Crate->ChargeComponent->Charge = 4;
		HostMigration::SaveObject(Crate, Bytes);
		Write(Target, "references", Bytes);

		UTestChargeComponent* Extra = NewObject<UTestChargeComponent>(Crate, UTestChargeComponent::StaticClass(), FName(TEXT("Extra")));
		Crate->AddInstanceComponent(Extra);
		Extra->RegisterComponent();
		Extra->Charge = 2;
		HostMigration::SaveObject(Crate, Bytes);
		Write(Target, "extra-component", WithComponentsOfModule(Bytes, TEXT("/Script/HostMigrationFuzzCorpus."), TEXT("/Script/HostMigrationLoadObjectFuzz.")));

		const FFuzzExampleActors Examples = SpawnFuzzExampleActors(World);
		if (!Examples.IsValid())
		{
			std::fprintf(stderr, "the example actors could not be spawned\n");
			return;
		}
		HostMigration::SaveObject(Examples.Pickup, Bytes);
		Write(Target, "example-pickup", Bytes);
		HostMigration::SaveObject(Examples.Point, Bytes);
		Write(Target, "example-control-point", Bytes);
	}
}

int main(int ArgC, char** ArgV)
{
	if (ArgC != 2)
	{
		std::fprintf(stderr, "usage: %s <corpus-dir>\n", ArgV[0]);
		return 2;
	}
	Root = ArgV[1];

	// A fixed seed makes each run draw the same records. The draws share one stream, so adding or
	// moving one changes the records made after it.
	FRandomStream Random(2024);
	FHostMigrationSnapshot Empty;
	Empty.MapPath = TEXT("/Game/Maps/Arena");
	FHostMigrationSnapshot Small = MakeSnapshot(Random, 3, 8, 2, 1);
	Small.Actors[0].ControllingPlayerId = Small.Players[0].NetId;
	// The literal is split after \xA4 because the f and e that follow are hex digits and would
	// otherwise be read as part of the escape.
	Small.Actors[1].ClassPath = TEXT("/Game/Blueprints/BP_K\xC3\xA4" "fer.BP_K\xC3\xA4" "fer_C");
	FHostMigrationSnapshot Newer = Small;
	for (int32 Step = 0; Step < 4; ++Step)
	{
		MutateOnce(Random, Newer);
	}
	// Starts from Small again, not from Newer, so this delta holds none of the mutations above.
	FHostMigrationSnapshot Moved = Small;
	ChangeActors(Random, Moved, 1);

	// Compared with a default snapshot, so the records of Small all count as new.
	const FHostMigrationDelta FullDelta = DeltaBetween(FHostMigrationSnapshot(), Small);
	const FHostMigrationDelta MutatedDelta = DeltaBetween(Small, Newer);
	const FHostMigrationDelta MovedDelta = DeltaBetween(Small, Moved);

	Write("HostMigrationSnapshotDecodeFuzz", "empty", Encode(Empty));
	Write("HostMigrationSnapshotDecodeFuzz", "small", Encode(Small));
	Write("HostMigrationSnapshotDecodeFuzz", "newer", Encode(Newer));

	Write("HostMigrationDeltaDecodeFuzz", "all-parts", Encode(FullDelta));
	Write("HostMigrationDeltaDecodeFuzz", "mutated", Encode(MutatedDelta));
	Write("HostMigrationDeltaDecodeFuzz", "one-actor", Encode(MovedDelta));

	// Lays out a seed as the decompress target reads it: four bytes of size, the kind byte, then
	// the body from offset 5.
	auto Payload = [](uint8 Kind, const TArray<uint8>& Compressed, int32 Size) {
		TArray<uint8> Bytes = Word((uint32)Size);
		Bytes.Add(Kind);
		Bytes.Append(Compressed);
		return Bytes;
	};
	// Both are reused for the two payloads, so each must be written out before the next compress
	// call.
	TArray<uint8> Compressed;
	int32 Size = 0;
	HostMigration::CompressSnapshot(Small, Compressed, Size);
	Write("HostMigrationDecompressFuzz", "snapshot", Payload(0, Compressed, Size));
	HostMigration::CompressDelta(MutatedDelta, Compressed, Size);
	Write("HostMigrationDecompressFuzz", "delta", Payload(1, Compressed, Size));
	// Bodies the target compresses itself (kind bit 1): the records' encoded bytes.
	Write("HostMigrationDecompressFuzz", "snapshot-plain", Payload(2, Encode(Small), 0));
	// Kind 3 sets both bits: a delta, compressed by the target. The size is 0 because on that path
	// the target uses the body's length and ignores the announced size.
	Write("HostMigrationDecompressFuzz", "delta-plain", Payload(3, Encode(MutatedDelta), 0));
	Write("HostMigrationDecompressFuzz", "empty-snapshot-plain", Payload(2, Encode(Empty), 0));

	// Only the snapshot gets a length; the delta is whatever follows it. A 100-byte snapshot with
	// a 30-byte delta gives 134 bytes, the delta starting at offset 104.
	auto Pair = [](const FHostMigrationSnapshot& Base, const FHostMigrationDelta& Delta) {
		const TArray<uint8> BaseBytes = Encode(Base);
		TArray<uint8> Bytes = Word((uint32)BaseBytes.Num());
		Bytes.Append(BaseBytes);
		Bytes.Append(Encode(Delta));
		return Bytes;
	};
	Write("HostMigrationApplyDeltaFuzz", "mutated", Pair(Small, MutatedDelta));
	Write("HostMigrationApplyDeltaFuzz", "one-actor", Pair(Small, MovedDelta));
	Write("HostMigrationApplyDeltaFuzz", "onto-empty", Pair(FHostMigrationSnapshot(), FullDelta));
	// The delta was built against Small but is paired with the mutated Newer. Both halves are
	// well-formed, so the input gets past decoding to ApplyDelta.
	Write("HostMigrationApplyDeltaFuzz", "wrong-base", Pair(Newer, MovedDelta));

	// Runs last because it needs a loaded test map; if that fails, the seeds of the other targets
	// are already on disk.
	WriteLoadObjectSeeds();
	return 0;
}
