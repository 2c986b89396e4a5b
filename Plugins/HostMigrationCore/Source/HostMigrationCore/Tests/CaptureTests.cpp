// Capture on one machine, load on another: SaveGame values and every kind of reference come back,
// plain properties do not, a component the other machine lacks is re-created, and native state
// written through UHostMigratable round-trips.
#include "HostMigrationArchive.h"
#include "HostMigrationTestCrate.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationTestMachine.h"
#include "HostMigrationTypes.h"
#include "GameFramework/GameStateBase.h"

#include <gtest/gtest.h>

using namespace HostMigrationTest;

namespace
{
	APlayerState* AddPlayer(UWorld* World, const TCHAR* NetId, bool bBot = false)
	{
		ATestMigratablePlayerState* PlayerState = World->SpawnActor<ATestMigratablePlayerState>();
		if (PlayerState == nullptr || World->GetGameState() == nullptr)
		{
			return nullptr;
		}
		PlayerState->SetUniqueId(MakeNetId(NetId));
		PlayerState->SetIsABot(bBot);
		// A spawned player state may have listed itself already; it is listed once.
		World->GetGameState()->PlayerArray.AddUnique(PlayerState);
		return PlayerState;
	}

	/** The host's side of the story: Crate_1 with values, references and an extra component. */
	class CaptureTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Host.bLoaded && Client.bLoaded);
			auto Scope = Host.Enter();
			Crate = Host.FindPlaced<ATestMigratableActor>(TEXT("Crate_1"));
			Other = Host.FindPlaced<ATestMigratableActor>(TEXT("Crate_2"));
			ASSERT_TRUE(Crate && Other);
			Alice = AddPlayer(Host.World(), TEXT("Alice"));
			ASSERT_NE(Alice, nullptr);
			Crate->Score = 7;
			Crate->Label = TEXT("Gold");
			Crate->PlainValue = 99;
			SetEveryReference(Crate, Other, Alice);
			Crate->ChargeComponent->Charge = 5;
			Crate->ChargeComponent->LocalOnly = 11;
			UTestChargeComponent* Extra = NewObject<UTestChargeComponent>(Crate, UTestChargeComponent::StaticClass(), FName(TEXT("Extra")));
			Crate->AddInstanceComponent(Extra);
			Extra->RegisterComponent();
			Extra->Charge = 3;
			HostMigration::SaveObject(Crate, Bytes);
		}

		FScopedMigrationTestMap Map;
		FTestMachine Host{ TEXT("Host") };
		FTestMachine Client{ TEXT("Client") };
		ATestMigratableActor* Crate = nullptr;
		ATestMigratableActor* Other = nullptr;
		APlayerState* Alice = nullptr;
		TArray<uint8> Bytes;
	};
}

TEST_F(CaptureTest, SaveGameValuesAndEveryReferenceKindComeBackOnAnotherMachine)
{
	EXPECT_EQ(Crate->SaveNotices, 1);
	auto Scope = Client.Enter();
	ATestMigratableActor* Loaded = Client.FindPlaced<ATestMigratableActor>(TEXT("Crate_1"));
	ATestMigratableActor* LoadedOther = Client.FindPlaced<ATestMigratableActor>(TEXT("Crate_2"));
	APlayerState* ClientAlice = AddPlayer(Client.World(), TEXT("ALICE"));
	ASSERT_TRUE(Loaded && LoadedOther && ClientAlice);

	ASSERT_TRUE(HostMigration::LoadObject(Loaded, Bytes));
	EXPECT_EQ(Loaded->Score, 7);
	EXPECT_EQ(Loaded->Label, FString(TEXT("Gold")));
	EXPECT_EQ(Loaded->SavedAtNotice, 1) << "the save notice runs before the properties are read";
	EXPECT_EQ(Loaded->PlainValue, 0) << "plain properties stay behind";
	EXPECT_EQ(Loaded->Target, LoadedOther);
	EXPECT_EQ(Loaded->TargetComponent, LoadedOther->ChargeComponent);
	EXPECT_EQ(Loaded->FavouritePlayer, ClientAlice) << "net id text compared without case";
	EXPECT_EQ(Loaded->Asset, UTestChargeComponent::StaticClass());
	EXPECT_EQ(Loaded->Twin, LoadedOther);
	EXPECT_EQ(Loaded->NativeNote, FString(TEXT("native")));
	EXPECT_EQ(Loaded->NativeTarget, LoadedOther);
	EXPECT_EQ(Loaded->ChargeComponent->Charge, 5);
	EXPECT_EQ(Loaded->ChargeComponent->LocalOnly, 0);
}

TEST_F(CaptureTest, AComponentTheOtherMachineLacksIsCreatedRegisteredAndLoaded)
{
	auto Scope = Client.Enter();
	ATestMigratableActor* Loaded = Client.FindPlaced<ATestMigratableActor>(TEXT("Crate_1"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_EQ(HostMigration::FindComponentByName(Loaded, TEXT("Extra")), nullptr);
	ASSERT_TRUE(HostMigration::LoadObject(Loaded, Bytes));
	UTestChargeComponent* Extra = Cast<UTestChargeComponent>(HostMigration::FindComponentByName(Loaded, TEXT("extra")));
	ASSERT_NE(Extra, nullptr);
	EXPECT_TRUE(Extra->IsRegistered());
	EXPECT_EQ(Extra->Charge, 3);
	EXPECT_TRUE(Loaded->GetInstanceComponents().Contains(Extra));
}

TEST_F(CaptureTest, UnresolvableReferencesAndReferencesOfTheWrongClassLoadAsNone)
{
	auto Scope = Client.Enter();
	ATestMigratableActor* Loaded = Client.FindPlaced<ATestMigratableActor>(TEXT("Crate_1"));
	APlayerState* Stranger = AddPlayer(Client.World(), TEXT("Bob"));
	ASSERT_TRUE(Loaded && Stranger);
	Loaded->Twin = Loaded;
	// Crate_2's id names a player state here: fine for an AActor reference, wrong for Twin.
	FHostMigrationRestoreContext Context;
	Context.World = Client.World();
	Context.Actors.Add(UMigrationIdComponent::GetIdForActor(Client.FindPlaced<AActor>(TEXT("Crate_2"))), Stranger);
	Context.Actors.Add(UMigrationIdComponent::GetIdForActor(Loaded), Loaded);
	ASSERT_TRUE(HostMigration::LoadObject(Loaded, Bytes, &Context));
	EXPECT_EQ(Loaded->Target, Stranger);
	EXPECT_EQ(Loaded->Twin, nullptr);
	EXPECT_EQ(Loaded->TargetComponent, nullptr) << "a player state has no component of that name";
	EXPECT_EQ(Loaded->FavouritePlayer, nullptr) << "no player state here has Alice's id";
	EXPECT_EQ(Loaded->Score, 7);
}

TEST_F(CaptureTest, TheHostSnapshotCarriesActorsPlayersAndGlobalsAndRestoresOnTheOtherMachine)
{
	FHostMigrationSnapshot Snapshot;
	TArray<uint8> Encoded;
	{
		auto Scope = Host.Enter();
		AddPlayer(Host.World(), TEXT("Robot"), /*bBot*/ true);
		Cast<ATestMigratablePlayerState>(Alice)->Kills = 4;
		FHostMigrationInfo Info;
		Info.Epoch = 3;
		Info.MapPath = TestMapPath;
		Host.Subsystem()->SetMigrationInfo(Info);
		Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
		ASSERT_TRUE(HostMigration::EncodeSnapshot(Snapshot, Encoded));
	}
	EXPECT_EQ(Snapshot.Epoch, 3);
	EXPECT_EQ(Snapshot.MapPath, FString(TestMapPath));
	ASSERT_EQ(Snapshot.Actors.Num(), 2);
	// The listen server's own player may be listed too; the bot never is.
	EXPECT_NE(Snapshot.FindPlayer(MakeNetId(TEXT("Alice"))), nullptr);
	EXPECT_EQ(Snapshot.FindPlayer(MakeNetId(TEXT("Robot"))), nullptr) << "bots get no record";
	EXPECT_FALSE(Snapshot.GameStateState.IsEmpty());
	const FMigratedActorRecord* CrateRecord = Snapshot.Actors.FindByPredicate([this](const FMigratedActorRecord& R) { return R.State.Num() > 0 && R.Id == UMigrationIdComponent::GetIdForActor(Crate); });
	ASSERT_NE(CrateRecord, nullptr);
	EXPECT_FALSE(CrateRecord->bSpawnedAtRuntime);
	EXPECT_EQ(CrateRecord->ClassPath, ATestMigratableActor::StaticClass()->GetPathName());

	auto Scope = Client.Enter();
	// The client's online service knows the players' id type, as it would from start-up.
	RegisterNetIdType();
	FHostMigrationSnapshot Received;
	ASSERT_TRUE(HostMigration::DecodeSnapshot(Encoded.GetData(), Encoded.Num(), Received));
	APlayerState* ClientAlice = AddPlayer(Client.World(), TEXT("Alice"));
	FHostMigrationRestoreContext Context;
	Context.World = Client.World();
	Context.Actors = UHostMigrationSubsystem::GatherMigratableActors(Client.World());
	for (const FMigratedActorRecord& Record : Received.Actors)
	{
		AActor* const* Found = Context.Actors.Find(Record.Id);
		ASSERT_NE(Found, nullptr);
		EXPECT_TRUE(HostMigration::LoadObject(*Found, Record.State, &Context));
	}
	const FMigratedPlayerRecord* Player = Received.FindPlayer(ClientAlice->GetUniqueId());
	ASSERT_NE(Player, nullptr);
	EXPECT_TRUE(HostMigration::LoadObject(ClientAlice, Player->State, &Context));
	EXPECT_EQ(Cast<ATestMigratablePlayerState>(ClientAlice)->Kills, 4);
	ATestMigratableActor* Loaded = Client.FindPlaced<ATestMigratableActor>(TEXT("Crate_1"));
	EXPECT_EQ(Loaded->Score, 7);
	EXPECT_EQ(Loaded->FavouritePlayer, ClientAlice);
	HostMigration::NotifyRestored(Loaded);
	EXPECT_EQ(Loaded->RestoredNotices, 1);
}

TEST_F(CaptureTest, ASnapshotCapturedAgainHoldsExactlyWhatAFreshCaptureHolds)
{
	// The host captures into the snapshot of its last pass. The first capture is of a world with
	// links, a socket, an extra component and two players; each case changes the world further and
	// captures into the same snapshot again.
	auto Scope = Host.Enter();
	UWorld* World = Host.World();
	APlayerState* Bob = AddPlayer(World, TEXT("Bob"));
	ASSERT_NE(Bob, nullptr);
	USceneComponent* CrateRoot = Crate->GetRootComponent();
	ASSERT_TRUE(CrateRoot && Other->GetRootComponent());
	Crate->SetOwner(Other);
	CrateRoot->AttachToComponent(Other->GetRootComponent(), FAttachmentTransformRules::KeepWorldTransform, FName(TEXT("Hand")));

	// The crates count their save notices into their state; each capture starts them from the same count.
	auto Capture = [&](FHostMigrationSnapshot& Into)
	{
		for (ATestMigratableActor* Actor : { Crate, Other })
		{
			if (IsValid(Actor))
			{
				Actor->SaveNotices = 0;
			}
		}
		Host.Subsystem()->BuildSnapshot(World, Into);
	};
	FHostMigrationSnapshot Kept;
	Capture(Kept);
	ASSERT_EQ(Kept.Actors.Num(), 2);
	ASSERT_EQ(Kept.Players.Num(), 2);
	const FMigratedActorRecord* Linked = Kept.Actors.FindByPredicate([this](const FMigratedActorRecord& R) { return R.Id == UMigrationIdComponent::GetIdForActor(Crate); });
	ASSERT_TRUE(Linked && Linked->OwnerId.IsValid() && !Linked->AttachSocket.IsEmpty()) << "the first capture has the links to lose";

	struct FCase
	{
		const TCHAR* Name;
		TFunction<void()> Change;
		int32 Actors;
		int32 Players;
	};
	const FCase Cases[] = {
		{ TEXT("links cleared and a player gone"), [&]
			{
				Crate->SetOwner(nullptr);
				CrateRoot->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
				World->GetGameState()->PlayerArray.Remove(Bob);
			}, 2, 1 },
		{ TEXT("the actor with state and an extra component destroyed"), [&] { Crate->Destroy(); }, 1, 1 },
	};
	for (const FCase& Case : Cases)
	{
		Case.Change();
		Capture(Kept);
		FHostMigrationSnapshot Fresh;
		Capture(Fresh);
		EXPECT_EQ(Kept.Actors.Num(), Case.Actors) << Case.Name;
		EXPECT_EQ(Kept.Players.Num(), Case.Players) << Case.Name;
		TArray<uint8> KeptBytes;
		TArray<uint8> FreshBytes;
		ASSERT_TRUE(HostMigration::EncodeSnapshot(Kept, KeptBytes) && HostMigration::EncodeSnapshot(Fresh, FreshBytes)) << Case.Name;
		EXPECT_EQ(KeptBytes, FreshBytes) << Case.Name << ": nothing of the last capture stays behind";
	}
}

TEST_F(CaptureTest, SavesWithinAClassScopeWriteTheBytesOfSavesOutsideOne)
{
	// The crate implements both interfaces and carries its id, its charge and the extra charge
	// component; Other is of the same class, Alice of another. Each is saved outside a scope and then in
	// one, its class asked anew or answered from the scope; the save notice is set back each time.
	auto Scope = Host.Enter();
	UObject* const Objects[] = { Crate, Other, Alice, Crate->ChargeComponent, nullptr };
	for (UObject* Object : Objects)
	{
		Crate->SaveNotices = 0;
		Other->SaveNotices = 0;
		TArray<uint8> Outside;
		HostMigration::SaveObject(Object, Outside);
		TArray<uint8> Inside;
		TArray<uint8> AnsweredInside;
		{
			HostMigration::FSaveClassScope Classes;
			Crate->SaveNotices = 0;
			Other->SaveNotices = 0;
			HostMigration::SaveObject(Object, Inside);
			Crate->SaveNotices = 0;
			Other->SaveNotices = 0;
			HostMigration::SaveObject(Object, AnsweredInside);
		}
		const FString Name = Object ? Object->GetName() : FString(TEXT("none"));
		EXPECT_EQ(Inside, Outside) << *Name;
		EXPECT_EQ(AnsweredInside, Outside) << *Name << ", its class answered by the scope";
	}
}

TEST_F(CaptureTest, SavesIntoAnArrayThatHeldBytesWriteTheBytesOfSavesIntoAnEmptyOne)
{
	// A kept snapshot's record still holds the last capture's bytes when the next capture saves
	// into it: whatever it held, shorter, as long or longer, the save leaves exactly its own bytes.
	auto Scope = Host.Enter();
	auto SaveInto = [this](UObject* Object, TArray<uint8>& Into, bool bInScope)
	{
		Crate->SaveNotices = 0;
		Other->SaveNotices = 0;
		if (bInScope)
		{
			HostMigration::FSaveClassScope Classes;
			HostMigration::SaveObject(Object, Into);
		}
		else
		{
			HostMigration::SaveObject(Object, Into);
		}
	};
	struct FHeld
	{
		const TCHAR* Name;
		TFunction<TArray<uint8>(int32)> Make;
	};
	const FHeld HeldBefore[] = {
		{ TEXT("one byte"), [](int32) { return TArray<uint8>({ 0xAB }); } },
		{ TEXT("a few bytes"), [](int32) { return TArray<uint8>({ 1, 2, 3, 4, 5, 6, 7 }); } },
		{ TEXT("one byte short"), [](int32 Length) { TArray<uint8> Held; Held.Init(0xCD, FMath::Max(Length - 1, 1)); return Held; } },
		{ TEXT("as long, other bytes"), [](int32 Length) { TArray<uint8> Held; Held.Init(0xEF, FMath::Max(Length, 1)); return Held; } },
		{ TEXT("twice as long"), [](int32 Length) { TArray<uint8> Held; Held.Init(0x5A, 2 * Length + 8); return Held; } },
	};
	UObject* const Objects[] = { Crate, Other, Alice, Crate->ChargeComponent, nullptr };
	for (UObject* Object : Objects)
	{
		const FString Name = Object ? Object->GetName() : FString(TEXT("none"));
		TArray<uint8> Expected;
		SaveInto(Object, Expected, false);
		for (const FHeld& Held : HeldBefore)
		{
			for (const bool bInScope : { false, true })
			{
				TArray<uint8> Into = Held.Make(Expected.Num());
				SaveInto(Object, Into, bInScope);
				EXPECT_EQ(Into, Expected) << *Name << ", held " << Held.Name << (bInScope ? ", in a class scope" : "");
			}
		}
	}
}

TEST(HostMigrationMigratableState, ComponentsWithoutSaveGameStateAndIdComponentsAreLeftOut)
{
	const UTestChargeComponent* Charge = GetDefault<UTestChargeComponent>();
	const UTestPlainComponent* Plain = GetDefault<UTestPlainComponent>();
	const UMigrationIdComponent* Id = GetDefault<UMigrationIdComponent>();
	EXPECT_TRUE(HostMigration::HasMigratableState(Charge));
	EXPECT_FALSE(HostMigration::HasMigratableState(Plain));
	EXPECT_FALSE(HostMigration::HasMigratableState(Id));
	EXPECT_FALSE(HostMigration::HasMigratableState(nullptr));
}
