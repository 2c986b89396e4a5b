// Writes the seed corpus of the host-migration fuzz targets: a few valid inputs of each kind, made
// from seeded records. Usage: HostMigrationFuzzCorpus <corpus-dir>; one sub-directory per target.
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	using namespace HostMigrationTest;

	std::filesystem::path Root;

	void Write(const char* Target, const char* Name, const TArray<uint8>& Bytes)
	{
		const std::filesystem::path Dir = Root / Target;
		std::filesystem::create_directories(Dir);
		std::ofstream Out(Dir / Name, std::ios::binary | std::ios::trunc);
		Out.write(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
	}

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
		HostMigration::BuildDelta(Newer, NewHashes, BaseHashes, Delta);
		return Delta;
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

	FRandomStream Random(2024);
	FHostMigrationSnapshot Empty;
	Empty.MapPath = TEXT("/Game/Maps/Arena");
	FHostMigrationSnapshot Small = MakeSnapshot(Random, 3, 8, 2, 1);
	Small.Actors[0].ControllingPlayerId = Small.Players[0].NetId;
	Small.Actors[1].ClassPath = TEXT("/Game/Blueprints/BP_K\xC3\xA4" "fer.BP_K\xC3\xA4" "fer_C");
	FHostMigrationSnapshot Newer = Small;
	for (int32 Step = 0; Step < 4; ++Step)
	{
		MutateOnce(Random, Newer);
	}
	FHostMigrationSnapshot Moved = Small;
	ChangeActors(Random, Moved, 1);

	const FHostMigrationDelta FullDelta = DeltaBetween(FHostMigrationSnapshot(), Small);
	const FHostMigrationDelta MutatedDelta = DeltaBetween(Small, Newer);
	const FHostMigrationDelta MovedDelta = DeltaBetween(Small, Moved);

	Write("HostMigrationSnapshotDecodeFuzz", "empty", Encode(Empty));
	Write("HostMigrationSnapshotDecodeFuzz", "small", Encode(Small));
	Write("HostMigrationSnapshotDecodeFuzz", "newer", Encode(Newer));

	Write("HostMigrationDeltaDecodeFuzz", "all-parts", Encode(FullDelta));
	Write("HostMigrationDeltaDecodeFuzz", "mutated", Encode(MutatedDelta));
	Write("HostMigrationDeltaDecodeFuzz", "one-actor", Encode(MovedDelta));

	auto Payload = [](uint8 Kind, const TArray<uint8>& Compressed, int32 Size) {
		TArray<uint8> Bytes = Word((uint32)Size);
		Bytes.Add(Kind);
		Bytes.Append(Compressed);
		return Bytes;
	};
	TArray<uint8> Compressed;
	int32 Size = 0;
	HostMigration::CompressSnapshot(Small, Compressed, Size);
	Write("HostMigrationDecompressFuzz", "snapshot", Payload(0, Compressed, Size));
	HostMigration::CompressDelta(MutatedDelta, Compressed, Size);
	Write("HostMigrationDecompressFuzz", "delta", Payload(1, Compressed, Size));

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
	Write("HostMigrationApplyDeltaFuzz", "wrong-base", Pair(Newer, MovedDelta));
	return 0;
}
