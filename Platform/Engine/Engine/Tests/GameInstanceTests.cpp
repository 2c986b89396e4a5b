/*
 * Checks that a game instance owns its subsystems, its world context and its world, and that
 * engine state belongs to one simulated process. The fixture tests use the instance made at engine
 * start or add two play-in-editor instances beside it. The last test builds its own processes and
 * switches between them, because GEngine is looked up through whichever process scope is current.
 */
#include "GameFramework/PlayerController.h"
#include "UObject/Package.h"
#include "EngineTestFixture.h"
#include "EngineTestTypes.h"
#include "Engine/LocalPlayer.h"
#include "Engine/WorldContext.h"

class GameInstanceTest : public FEngineTestBase
{
};

TEST_F(GameInstanceTest, CreatesRegisteredSubsystemsExceptThoseThatDecline)
{
	EXPECT_NE(GameInstance->GetSubsystem<UTestCreatedSubsystem>(), nullptr);
	EXPECT_EQ(GameInstance->GetSubsystem<UTestSkippedSubsystem>(), nullptr);
	EXPECT_EQ(GameInstance->GetSubsystem<UTestCreatedSubsystem>()->GetGameInstance(), GameInstance);
	// The log is not emptied first, so an Initialize of the declining subsystem from engine start,
	// or from an earlier test in this binary, fails the check.
	EXPECT_FALSE(FTestSubsystemLog::Events().Contains(FString(TEXT("Skipped.Initialize"))));
}

TEST_F(GameInstanceTest, ShutdownDeinitializesSubsystemsOnce)
{
	// Engine start has already logged events; emptying here leaves just those caused by the two
	// shutdowns.
	FTestSubsystemLog::Events().Empty();
	GameInstance->Shutdown();
	// The second call must find nothing left to deinitialize, which keeps the count at 1. The
	// fixture's engine exit also follows a shutdown already done.
	GameInstance->Shutdown();
	int32 Deinitialized = 0;
	for (const FString& Event : FTestSubsystemLog::Events())
	{
		Deinitialized += Event == TEXT("Created.Deinitialize") ? 1 : 0;
	}
	EXPECT_EQ(Deinitialized, 1);
}

TEST_F(GameInstanceTest, TwoGameInstancesInOneProcessKeepTheirOwnWorldContext)
{
	FScopedTestMap Map(TEXT("/Game/Maps/SharedArena"), FMapDefinition());
	UGameInstance* First = NewObject<UGameInstance>(Engine);
	// The number passed here ends up in the package name: 0 gives UEDPIE_0_SharedArena and 1 gives
	// UEDPIE_1_SharedArena. That lets one map be loaded twice under one engine without the worlds
	// sharing a package.
	First->InitializeForPlayInEditor(0);
	UGameInstance* Second = NewObject<UGameInstance>(Engine);
	Second->InitializeForPlayInEditor(1);

	FString Error;
	ASSERT_TRUE(Engine->LoadMap(*First->GetWorldContext(), FURL(TEXT("/Game/Maps/SharedArena")), nullptr, Error)) << *Error;
	ASSERT_TRUE(Engine->LoadMap(*Second->GetWorldContext(), FURL(TEXT("/Game/Maps/SharedArena")), nullptr, Error)) << *Error;

	ASSERT_NE(First->GetWorld(), nullptr);
	ASSERT_NE(Second->GetWorld(), nullptr);
	EXPECT_NE(First->GetWorld(), Second->GetWorld());
	EXPECT_EQ(First->GetWorldContext()->OwningGameInstance, First);
	EXPECT_EQ(Second->GetWorldContext()->OwningGameInstance, Second);
	EXPECT_EQ(First->GetWorld()->GetGameInstance(), First);
	EXPECT_EQ(Second->GetWorld()->GetGameInstance(), Second);
	EXPECT_EQ(First->GetWorld()->GetOutermost()->GetName(), FString(TEXT("/Game/Maps/UEDPIE_0_SharedArena")));
	EXPECT_EQ(Second->GetWorld()->GetOutermost()->GetName(), FString(TEXT("/Game/Maps/UEDPIE_1_SharedArena")));
	// The map name drops the prefix, so code comparing map names works the same in either
	// instance.
	EXPECT_EQ(First->GetWorld()->GetMapName(), FString(TEXT("SharedArena")));
	EXPECT_EQ(Engine->GetWorldContextFromWorld(Second->GetWorld()), Second->GetWorldContext());
	// Each instance's local player logged into its own world.
	ASSERT_NE(First->GetFirstLocalPlayerController(), nullptr);
	EXPECT_EQ(First->GetFirstLocalPlayerController()->GetWorld(), First->GetWorld());
	EXPECT_EQ(Second->GetFirstLocalPlayerController()->GetWorld(), Second->GetWorld());

	First->Shutdown();
	Second->Shutdown();
}

TEST(EngineProcessTest, NetDriverDefinitionChangeInOneProcessIsNotSeenByAnother)
{
	FProcessContext ProcessA(TEXT("A"));
	FProcessContext ProcessB(TEXT("B"));
	{
		FScopedProcessContext Scope(ProcessA);
		// Each Init runs inside its own scope, so both processes hold a started engine at once.
		FEngineLoop::Init(false);
	}
	{
		FScopedProcessContext Scope(ProcessB);
		FEngineLoop::Init(false);
	}
	{
		FScopedProcessContext Scope(ProcessA);
		ASSERT_NE(GEngine, nullptr);
		ASSERT_EQ(GEngine->NetDriverDefinitions.Num(), 1);
		EXPECT_EQ(GEngine->NetDriverDefinitions[0].DriverClassName, FName(TEXT("/Script/OnlineSubsystemUtils.IpNetDriver")));
		// Changes the definition in A alone. B must still read the default afterwards, and A must
		// keep its change even after B's engine has exited.
		GEngine->NetDriverDefinitions[0].DriverClassName = FName(TEXT("/Script/SocketSubsystemEOS.NetDriverEOS"));
	}
	{
		FScopedProcessContext Scope(ProcessB);
		ASSERT_NE(GEngine, nullptr);
		EXPECT_EQ(GEngine->NetDriverDefinitions[0].DriverClassName, FName(TEXT("/Script/OnlineSubsystemUtils.IpNetDriver")));
		// Exit acts on the current process, so each engine is shut down within the scope it was
		// started in.
		FEngineLoop::Exit();
	}
	{
		FScopedProcessContext Scope(ProcessA);
		EXPECT_EQ(GEngine->NetDriverDefinitions[0].DriverClassName, FName(TEXT("/Script/SocketSubsystemEOS.NetDriverEOS")));
		FEngineLoop::Exit();
	}
}
