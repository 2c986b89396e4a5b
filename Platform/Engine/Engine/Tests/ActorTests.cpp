/*
 * Checks how actors and their components behave in a loaded map: spawning, destruction,
 * attachment, component ownership and pausing. Each test begins with a temporary map loaded into
 * the game instance's world, and that map outlasts the base fixture's teardown. The tests spawn
 * actors through World(), then drive them with direct calls or with FEngineLoop::TickWorlds.
 * Results are read back from the actors, from the world's clocks, or from a recording component
 * whose list of calls shows both what ran and in which order.
 */
#include "EngineTestFixture.h"
#include "EngineTestTypes.h"
#include "EngineUtils.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerController.h"
#include "UObject/Package.h"

class ActorTest : public FEngineTestBase
{
protected:
	void SetUp() override
	{
		FEngineTestBase::SetUp();
		// The map has to be defined before LoadMap asks for its name. A failed ASSERT here also
		// keeps the test body from running, so the tests can rely on a loaded world.
		Map = std::make_unique<FScopedTestMap>(TEXT("/Game/Maps/ActorTestMap"), FMapDefinition());
		FString Error;
		ASSERT_TRUE(Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(TEXT("/Game/Maps/ActorTestMap")), nullptr, Error));
	}

	void TearDown() override
	{
		// The base goes first, so the map definition still exists while the engine and its world
		// are taken down.
		FEngineTestBase::TearDown();
		Map.reset();
	}

	std::unique_ptr<FScopedTestMap> Map;
};

TEST_F(ActorTest, DeferredSpawnLetsTheCallerSetValuesBeforeComponentsRegisterAndPlayBegins)
{
	const FTransform Where(FVector(5.0, 6.0, 7.0));
	// The actor comes back unregistered and not yet in play. Values set in this gap, such as 42
	// below, are what BeginPlay sees once FinishSpawning has run.
	ATestValueActor* Actor = World()->SpawnActorDeferred<ATestValueActor>(ATestValueActor::StaticClass(), Where);
	ASSERT_NE(Actor, nullptr);
	EXPECT_FALSE(Actor->HasActorBegunPlay());
	EXPECT_FALSE(Actor->Recorder->IsRegistered());
	Actor->Value = 42;
	Actor->FinishSpawning(Where);
	EXPECT_EQ(Actor->ValueSeenAtBeginPlay, 42);
	EXPECT_TRUE(Actor->bComponentRegisteredAtBeginPlay);
	// Comparing the whole list proves the order and that each call came exactly once.
	EXPECT_EQ(Actor->Recorder->Calls, (TArray<FString>{TEXT("OnRegister"), TEXT("BeginPlay")}));
	EXPECT_FALSE(Actor->IsNetStartupActor());
	EXPECT_TRUE(Actor->HasAuthority());
}

TEST_F(ActorTest, DestroyEndsPlayRaisesTheDestroyedEventAndLeavesTheLevel)
{
	ATestValueActor* Actor = World()->SpawnActor<ATestValueActor>();
	ASSERT_NE(Actor, nullptr);
	// Tells after Destroy whether the object still counts as alive, which the raw pointer cannot.
	TWeakObjectPtr<ATestValueActor> Weak(Actor);
	bool bBeingDestroyedDuringEvent = false;
	AActor* Seen = nullptr;
	World()->AddOnActorDestroyedHandler(UWorld::FOnActorDestroyed::FDelegate::CreateLambda([&](AActor* Destroyed) {
		Seen = Destroyed;
		bBeingDestroyedDuringEvent = Destroyed->IsActorBeingDestroyed();
	}));
	// Taken before Destroy, so that the call list can be read without going through the destroyed
	// actor.
	UTestRecordingComponent* Recorder = Actor->Recorder;
	EXPECT_TRUE(Actor->Destroy());
	EXPECT_EQ(Seen, Actor);
	EXPECT_TRUE(bBeingDestroyedDuringEvent);
	EXPECT_EQ(Recorder->Calls.Last(), FString(TEXT("EndPlay.Destroyed")));
	EXPECT_FALSE(Weak.IsValid());
	int32 Remaining = 0;
	for (ATestValueActor* It : TActorRange<ATestValueActor>(World()))
	{
		(void)It;
		++Remaining;
	}
	EXPECT_EQ(Remaining, 0);
}

TEST_F(ActorTest, AttachmentKeepsTheWorldTransformAndFollowsTheParent)
{
	// The parent's 90 degree yaw makes the test strict. The child's world offset (0, 50, 10) is
	// (50, 0, 10) in the parent's space; storing the world offset unconverted would put the child
	// at (50, 0, 10) in the world instead of (100, 50, 10).
	AActor* Parent = World()->SpawnActor<AActor>(FVector(100.0, 0.0, 0.0), FRotator(0.0, 90.0, 0.0));
	AActor* Child = World()->SpawnActor<AActor>(FVector(100.0, 50.0, 10.0), FRotator::ZeroRotator);
	ASSERT_NE(Parent, nullptr);
	ASSERT_NE(Child, nullptr);
	ASSERT_TRUE(Child->AttachToActor(Parent, FAttachmentTransformRules::KeepWorldTransform, FName(TEXT("hand_r"))));
	EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(100.0, 50.0, 10.0), 1e-6));
	EXPECT_EQ(Child->GetAttachParentActor(), Parent);
	EXPECT_EQ(Child->GetAttachParentSocketName(), FName(TEXT("hand_r")));

	// The parent moves by 100 along X and keeps its rotation, so the child moves by the same 100.
	Parent->SetActorLocation(FVector(200.0, 0.0, 0.0));
	EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(200.0, 50.0, 10.0), 1e-6));
	// No cycles.
	EXPECT_FALSE(Parent->AttachToActor(Child, FAttachmentTransformRules::KeepWorldTransform));
	Child->DetachFromActor(FDetachmentTransformRules::KeepWorldTransform);
	EXPECT_EQ(Child->GetAttachParentActor(), nullptr);
	EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(200.0, 50.0, 10.0), 1e-6));
}

TEST_F(ActorTest, ComponentsAreFoundByClassAndInstanceComponentsRegisterIntoPlay)
{
	ATestValueActor* Actor = World()->SpawnActor<ATestValueActor>();
	ASSERT_NE(Actor, nullptr);
	EXPECT_EQ(Actor->FindComponentByClass<UTestRecordingComponent>(), Actor->Recorder);
	UTestRecordingComponent* Extra = NewObject<UTestRecordingComponent>(Actor, FName(TEXT("Extra")));
	Actor->AddInstanceComponent(Extra);
	// The actor is already in play, so registering a late component must run its BeginPlay as well
	// as OnRegister.
	Extra->RegisterComponent();
	EXPECT_EQ(Extra->GetOwner(), Actor);
	EXPECT_EQ(Extra->Calls, (TArray<FString>{TEXT("OnRegister"), TEXT("BeginPlay")}));
	TArray<UTestRecordingComponent*> Found;
	Actor->GetComponents(Found);
	EXPECT_EQ(Found.Num(), 2);
	EXPECT_TRUE(Actor->GetInstanceComponents().Contains(Extra));
}

TEST_F(ActorTest, AComponentsOwnerIsItsNearestOuterThatIsAnActor)
{
	AActor* Plain = World()->SpawnActor<AActor>();
	ATestValueActor* Derived = World()->SpawnActor<ATestValueActor>();
	ASSERT_TRUE(Plain && Derived);
	UTestRecordingComponent* InPlain = NewObject<UTestRecordingComponent>(Plain, FName(TEXT("InPlain")));
	UTestRecordingComponent* Moved = NewObject<UTestRecordingComponent>(Plain, FName(TEXT("Moved")));
	// A null name keeps the name and changes only the outer, so Moved now belongs to Derived.
	ASSERT_TRUE(Moved->Rename(nullptr, Derived));
	struct FCase
	{
		const TCHAR* Name;
		UObject* Outer;
		AActor* Owner;
	};
	const FCase Cases[] = {
		{ TEXT("made in an actor"), Plain, Plain },
		{ TEXT("made in an actor of a derived class"), Derived, Derived },
		{ TEXT("made in a component of an actor"), InPlain, Plain },
		{ TEXT("made in a component moved to another actor"), Moved, Derived },
		{ TEXT("made in the world, outside any actor"), World(), nullptr },
		{ TEXT("made in the transient package"), GetTransientPackage(), nullptr },
	};
	for (const FCase& Case : Cases)
	{
		UTestRecordingComponent* Component = NewObject<UTestRecordingComponent>(Case.Outer);
		ASSERT_NE(Component, nullptr) << Case.Name;
		EXPECT_EQ(Component->GetOwner(), Case.Owner) << Case.Name;
		// Checks the reported owner against a walk up the outer chain. For the component made in
		// InPlain, that walk passes InPlain and ends at Plain.
		EXPECT_EQ(Component->GetOwner(), Component->GetTypedOuter<AActor>()) << Case.Name;
	}
}

TEST_F(ActorTest, PauseStopsGameTimeButNotRealTime)
{
	AGameModeBase* GameMode = World()->GetAuthGameMode();
	ASSERT_NE(GameMode, nullptr);
	FEngineLoop::TickWorlds(1.0f);
	const double GameBefore = World()->GetTimeSeconds();
	const double RealBefore = World()->GetRealTimeSeconds();
	const double UnpausedBefore = World()->GetUnpausedTimeSeconds();

	bool bAllowUnpause = false;
	// The delegate is asked when the pause is to end. It captures the flag by reference, so the
	// test can first refuse and later allow it.
	ASSERT_TRUE(GameMode->SetPause(World()->GetFirstPlayerController(), FCanUnpause::CreateLambda([&bAllowUnpause] { return bAllowUnpause; })));
	EXPECT_TRUE(World()->IsPaused());
	FEngineLoop::TickWorlds(1.0f);
	EXPECT_DOUBLE_EQ(World()->GetTimeSeconds(), GameBefore);
	EXPECT_DOUBLE_EQ(World()->GetRealTimeSeconds(), RealBefore + 1.0);
	EXPECT_DOUBLE_EQ(World()->GetUnpausedTimeSeconds(), UnpausedBefore + 1.0);

	EXPECT_FALSE(GameMode->ClearPause());
	EXPECT_TRUE(World()->IsPaused());
	bAllowUnpause = true;
	EXPECT_TRUE(GameMode->ClearPause());
	FEngineLoop::TickWorlds(1.0f);
	// Two ticks of one second have passed since the baseline, but the paused one does not count:
	// game time is up by 1, not 2.
	EXPECT_DOUBLE_EQ(World()->GetTimeSeconds(), GameBefore + 1.0);
}
