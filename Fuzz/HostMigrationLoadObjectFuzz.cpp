// Object-state bytes loaded into live migratable actors: the capture tests' crate, with SaveGame
// values, every kind of reference, native state of its own and a component with state, and the
// example game's crate and control point, in a world that holds what the references name. Input:
// the bytes, loaded into one of the three actors chosen by the input's length (a selector byte
// would break the saved seeds; a mutation that changes the length moves an input to another actor).
// Invariants: a refused load leaves the actor and its components as they were; whatever the
// input did, the actor's own saved bytes load back cleanly afterwards.
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "FuzzExampleActors.h"
#include "HostMigrationTestCrate.h"
#include "FuzzNetIds.h"
#include "FuzzQuietLog.h"
#include "GameFramework/GameStateBase.h"
#include "HostMigrationArchive.h"
#include "HostMigrationTestMachine.h"
#include "UObject/UObjectGlobals.h"

#include <cstddef>
#include <cstdint>

namespace
{
	using namespace HostMigrationTest;

	/** What a load may change, by value (references by address: they stay within this world). */
	struct FCrateState
	{
		int32 Score = 0;
		FString Label;
		int32 SavedAtNotice = 0;
		AActor* Target = nullptr;
		UTestChargeComponent* TargetComponent = nullptr;
		APlayerState* FavouritePlayer = nullptr;
		UObject* Asset = nullptr;
		ATestMigratableActor* Twin = nullptr;
		FString NativeNote;
		AActor* NativeTarget = nullptr;
		int32 Charge = 0;
		TArray<UActorComponent*> Components;

		explicit FCrateState(const ATestMigratableActor& Crate)
			: Score(Crate.Score)
			, Label(Crate.Label)
			, SavedAtNotice(Crate.SavedAtNotice)
			, Target(Crate.Target)
			, TargetComponent(Crate.TargetComponent)
			, FavouritePlayer(Crate.FavouritePlayer)
			, Asset(Crate.Asset)
			, Twin(Crate.Twin)
			, NativeNote(Crate.NativeNote)
			, NativeTarget(Crate.NativeTarget)
			, Charge(Crate.ChargeComponent ? Crate.ChargeComponent->Charge : 0)
			, Components(Crate.GetComponents())
		{
		}

		bool operator==(const FCrateState& Other) const
		{
			return Score == Other.Score && Label.Equals(Other.Label, ESearchCase::CaseSensitive) && SavedAtNotice == Other.SavedAtNotice
				&& Target == Other.Target && TargetComponent == Other.TargetComponent && FavouritePlayer == Other.FavouritePlayer
				&& Asset == Other.Asset && Twin == Other.Twin && NativeNote.Equals(Other.NativeNote, ESearchCase::CaseSensitive)
				&& NativeTarget == Other.NativeTarget && Charge == Other.Charge && Components == Other.Components;
		}
	};

	/** An example-game actor, with what it had before any input. */
	struct FExampleTarget
	{
		AActor* Actor = nullptr;
		TArray<UActorComponent*> OwnComponents;
		TArray<uint8> Baseline;
		/** What the actor saves once the baseline is loaded: what it saves at the start of every input. */
		TArray<uint8> Saved;
	};

	/** One host process with the test map, kept for the whole run. */
	struct FFuzzWorld
	{
		FScopedMigrationTestMap Map;
		FTestMachine Machine{ TEXT("FuzzHost") };
		ATestMigratableActor* Crate = nullptr;
		TArray<UActorComponent*> OwnComponents;
		TArray<uint8> Baseline;
		TArray<FExampleTarget> Examples;
	};

	FFuzzWorld* World = nullptr;

	/** Components a load created are dropped again, so every input meets the same actor. */
	void DropCreatedComponents(AActor* Actor, const TArray<UActorComponent*>& OwnComponents)
	{
		const TArray<UActorComponent*> Components = Actor->GetComponents();
		for (UActorComponent* Component : Components)
		{
			if (Component != nullptr && !OwnComponents.Contains(Component))
			{
				Actor->RemoveInstanceComponent(Component);
				Component->DestroyComponent();
			}
		}
	}

	FExampleTarget MakeExampleTarget(AActor* Actor)
	{
		FExampleTarget Target;
		Target.Actor = Actor;
		Target.OwnComponents = Actor->GetComponents();
		HostMigration::SaveObject(Actor, Target.Baseline);
		FUZZ_CHECK(HostMigration::LoadObject(Actor, Target.Baseline));
		HostMigration::SaveObject(Actor, Target.Saved);
		return Target;
	}

	/** The example actors hold no state a save leaves out, so their saved bytes show any change. */
	void LoadIntoExample(const FExampleTarget& Target, const TArray<uint8>& Bytes)
	{
		if (!HostMigration::LoadObject(Target.Actor, Bytes))
		{
			// Refused: everything it saves is as it was, so it needs no reload.
			TArray<uint8> After;
			HostMigration::SaveObject(Target.Actor, After);
			FUZZ_CHECK(After == Target.Saved && Target.Actor->GetComponents() == Target.OwnComponents);
			return;
		}
		DropCreatedComponents(Target.Actor, Target.OwnComponents);
		FUZZ_CHECK(HostMigration::LoadObject(Target.Actor, Target.Baseline));
	}
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	World = new FFuzzWorld();
	FUZZ_CHECK(World->Machine.bLoaded);
	auto Scope = World->Machine.Enter();
	RegisterFuzzNetIdType();
	QuietHostMigrationLog();
	UWorld* GameWorld = World->Machine.World();
	ATestMigratableActor* Crate = World->Machine.FindPlaced<ATestMigratableActor>(TEXT("Crate_1"));
	ATestMigratableActor* Other = World->Machine.FindPlaced<ATestMigratableActor>(TEXT("Crate_2"));
	FUZZ_CHECK(Crate != nullptr && Other != nullptr && GameWorld->GetGameState() != nullptr);
	ATestMigratablePlayerState* Alice = GameWorld->SpawnActor<ATestMigratablePlayerState>();
	FUZZ_CHECK(Alice != nullptr);
	Alice->SetUniqueId(MakeNetId(TEXT("Alice")));
	GameWorld->GetGameState()->PlayerArray.AddUnique(Alice);

	Crate->Score = 7;
	Crate->Label = TEXT("Gold");
	SetEveryReference(Crate, Other, Alice);
	Crate->ChargeComponent->Charge = 5;
	World->Crate = Crate;
	World->OwnComponents = Crate->GetComponents();
	HostMigration::SaveObject(Crate, World->Baseline);
	FUZZ_CHECK(HostMigration::LoadObject(Crate, World->Baseline));

	const FFuzzExampleActors Examples = SpawnFuzzExampleActors(GameWorld);
	FUZZ_CHECK(Examples.IsValid());
	World->Examples.Add(MakeExampleTarget(Examples.Pickup));
	World->Examples.Add(MakeExampleTarget(Examples.Point));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > (size_t)HostMigration::MaxUncompressedSize)
	{
		return 0;
	}
	auto Scope = World->Machine.Enter();
	const TArray<uint8> Bytes(Data, (int32)Size);
	const size_t Choice = Size % (1 + World->Examples.Num());
	if (Choice == 0)
	{
		ATestMigratableActor* Crate = World->Crate;
		const FCrateState Before(*Crate);
		if (!HostMigration::LoadObject(Crate, Bytes))
		{
			// Refused: all a load may change is as it was (components too), so it needs no reload.
			FUZZ_CHECK(FCrateState(*Crate) == Before);
		}
		else
		{
			DropCreatedComponents(Crate, World->OwnComponents);
			FUZZ_CHECK(HostMigration::LoadObject(Crate, World->Baseline));
		}
	}
	else
	{
		LoadIntoExample(World->Examples[(int32)Choice - 1], Bytes);
	}
	// No frame ends between inputs: free the dropped components now, as the frame's end would, so
	// they neither pile up nor look to libFuzzer like memory an input kept.
	CollectGarbage();
	ForgetLoggedLines();
	return 0;
}
