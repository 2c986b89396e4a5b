// The engine object's services that plug-ins lean on: finding a world from any object, the game
// viewport (window close, size, the debug draws of each frame), the engine fonts, user settings that
// persist, transient textures, async actions kept by their game instance, and pending travel that
// can be cancelled.
#include "EngineTestFixture.h"
#include "EngineTestTypes.h"
#include "Debug/DebugDrawService.h"
#include "Engine/Canvas.h"
#include "Engine/Font.h"
#include "Engine/GameViewportClient.h"
#include "Engine/PendingNetGame.h"
#include "Engine/Texture2D.h"
#include "GameFramework/GameUserSettings.h"
#include "GameFramework/PlayerController.h"
#include "Logging/LogCapture.h"
#include "UObject/Package.h"

// Loads a temporary map for each test, so that a world, a player controller and a game viewport
// are at hand. The map definition is dropped only after the base teardown.
class EngineServicesTest : public FEngineTestBase
{
protected:
	void SetUp() override
	{
		FEngineTestBase::SetUp();
		Map = std::make_unique<FScopedTestMap>(TEXT("/Game/Maps/ServicesTestMap"), FMapDefinition());
		FString Error;
		ASSERT_TRUE(Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(TEXT("/Game/Maps/ServicesTestMap")), nullptr, Error)) << *Error;
	}

	void TearDown() override
	{
		FEngineTestBase::TearDown();
		Map.reset();
	}

	// Asks the game instance on each call, so no viewport pointer is kept in the fixture.
	UGameViewportClient* Viewport() const { return GameInstance->GetGameViewportClient(); }

	std::unique_ptr<FScopedTestMap> Map;
};

TEST_F(EngineServicesTest, WorldFromContextObjectFollowsTheErrorMode)
{
	AActor* Actor = World()->SpawnActor<ATestValueActor>();
	ASSERT_NE(Actor, nullptr);
	// Its outer is the transient package, so no chain of outers leads from it to a world.
	UObject* Orphan = NewObject<UTestAsyncAction>(GetTransientPackage());
	struct FCase
	{
		const UObject* Object;
		EGetWorldErrorMode Mode;
		UWorld* Expected;
		bool bWarns;
	};
	// The mode changes only the logging, never the result. An actor, its root component and the
	// game instance all lead to the same world; the orphan and null give null, with a warning only
	// in the logging mode.
	const FCase Cases[] = {
		{World(), EGetWorldErrorMode::ReturnNull, World(), false},
		{Actor, EGetWorldErrorMode::LogAndReturnNull, World(), false},
		{Actor->GetRootComponent(), EGetWorldErrorMode::LogAndReturnNull, World(), false},
		{GameInstance, EGetWorldErrorMode::ReturnNull, World(), false},
		{Orphan, EGetWorldErrorMode::ReturnNull, nullptr, false},
		{Orphan, EGetWorldErrorMode::LogAndReturnNull, nullptr, true},
		{nullptr, EGetWorldErrorMode::ReturnNull, nullptr, false},
		{nullptr, EGetWorldErrorMode::LogAndReturnNull, nullptr, true},
	};
	for (const FCase& Case : Cases)
	{
		// One capture per case, so that a warning from one case cannot satisfy the next.
		FScopedLogCapture Log(TEXT("LogEngine"), ELogVerbosity::Warning);
		EXPECT_EQ(Engine->GetWorldFromContextObject(Case.Object, Case.Mode), Case.Expected) << (Case.Object ? *Case.Object->GetName() : "null");
		EXPECT_EQ(Log.Contains(TEXT("GetWorldFromContextObject")), Case.bWarns) << (Case.Object ? *Case.Object->GetName() : "null");
	}
}

TEST_F(EngineServicesTest, WindowCloseHandlerCanBeSavedReplacedAndRestored)
{
	EXPECT_FALSE(Engine->IsEditor());
	EXPECT_FALSE(GIsEditor);
	ASSERT_EQ(Engine->GameViewport, Viewport());
	int32 GameHandlerCalls = 0;
	Viewport()->OnWindowCloseRequested().BindLambda([&GameHandlerCalls] { ++GameHandlerCalls; return true; });

	// What an overlay does while it must keep the window open: save, replace, later restore.
	const UGameViewportClient::FOnWindowCloseRequested Saved = Viewport()->OnWindowCloseRequested();
	// Returning false vetoes the close: the request fails, the viewport is not marked as closing,
	// and the replaced game handler is not called.
	Viewport()->OnWindowCloseRequested().BindLambda([] { return false; });
	EXPECT_FALSE(Viewport()->RequestCloseWindow());
	EXPECT_FALSE(Viewport()->IsWindowCloseRequested());
	EXPECT_EQ(GameHandlerCalls, 0);

	// Saved is a copy, not a reference, so rebinding left it untouched. Assigning it through the
	// returned reference puts the game's handler back, which the call count of 1 confirms.
	Viewport()->OnWindowCloseRequested() = Saved;
	EXPECT_TRUE(Viewport()->RequestCloseWindow());
	EXPECT_EQ(GameHandlerCalls, 1);
	EXPECT_TRUE(Viewport()->IsWindowCloseRequested());
}

TEST_F(EngineServicesTest, EachFrameDrawsTheGameDebugChannelOnACanvasOfTheViewportsSize)
{
	TArray<FVector2D> GameDraws;
	APlayerController* SeenController = nullptr;
	int32 OtherChannelDraws = 0;
	const FDelegateHandle Game = UDebugDrawService::Register(TEXT("Game"), FDebugDrawDelegate::CreateLambda([&](UCanvas* Canvas, APlayerController* PC) {
		GameDraws.Add(FVector2D(Canvas->SizeX, Canvas->SizeY));
		SeenController = PC;
		// Drawn in both frames, so finding a single record at the end proves that the canvas was
		// cleared between them.
		Canvas->DrawText(UEngine::GetSmallFont(), FString(TEXT("overlay")), 10.0f, 20.0f);
	}));
	const FDelegateHandle Other = UDebugDrawService::Register(TEXT("Collision"), FDebugDrawDelegate::CreateLambda([&](UCanvas*, APlayerController*) { ++OtherChannelDraws; }));

	FEngineLoop::TickWorlds(0.1f);
	// The new size applies from the next frame: the first draw saw 1920 x 1080, the second sees
	// 1280 x 720.
	Viewport()->SetViewportSize(1280, 720);
	FEngineLoop::TickWorlds(0.1f);

	EXPECT_EQ(GameDraws, (TArray<FVector2D>{FVector2D(1920.0, 1080.0), FVector2D(1280.0, 720.0)}));
	EXPECT_EQ(SeenController, World()->GetFirstPlayerController());
	EXPECT_EQ(OtherChannelDraws, 0);
	ASSERT_NE(Viewport()->GetCanvas(), nullptr);
	const FCanvasDrawRecord* Drawn = Viewport()->GetCanvas()->FindDrawnText(TEXT("overlay"));
	ASSERT_NE(Drawn, nullptr);
	EXPECT_EQ(Drawn->Font, UEngine::GetSmallFont());
	EXPECT_EQ(Viewport()->GetCanvas()->GetDrawRecords().Num(), 1) << "each frame starts on a clean canvas";
	// Both lambdas refer to locals of this test, so they are removed before those locals go out of
	// scope.
	UDebugDrawService::Unregister(Game);
	UDebugDrawService::Unregister(Other);
}

TEST_F(EngineServicesTest, EngineFontsAreOnePerSizeAndPerProcess)
{
	const TPair<UFont*, int32> Fonts[] = {
		{UEngine::GetTinyFont(), 8}, {UEngine::GetSmallFont(), 10}, {UEngine::GetMediumFont(), 12}, {UEngine::GetLargeFont(), 20}};
	for (const auto& Font : Fonts)
	{
		ASSERT_NE(Font.Key, nullptr);
		EXPECT_EQ(Font.Key->LegacyFontSize, Font.Value);
	}
	// Asking again must give the same object, not a new font of equal size.
	EXPECT_EQ(UEngine::GetSmallFont(), Fonts[1].Key);
	FProcessContext Other(TEXT("OtherProcess"));
	UFont* OtherSmall = nullptr;
	{
		FScopedProcessContext OtherScope(Other);
		// The font is fetched while the other process is current; the pointers are compared only
		// after the scope has ended.
		OtherSmall = UEngine::GetSmallFont();
	}
	EXPECT_NE(OtherSmall, Fonts[1].Key);
}

TEST_F(EngineServicesTest, UserSettingsSurviveASaveAndAFreshLoad)
{
	UGameUserSettings* Settings = UGameUserSettings::GetGameUserSettings();
	ASSERT_NE(Settings, nullptr);
	EXPECT_EQ(Settings, Engine->GetGameUserSettings());
	Settings->SetVSyncEnabled(true);
	Settings->SetFrameRateLimit(144.0f);
	Settings->SaveSettings();

	// A second object starts without the values set above, so it can get them only from what
	// SaveSettings stored.
	UGameUserSettings* Fresh = NewObject<UGameUserSettings>(GetTransientPackage());
	Fresh->LoadSettings(true);
	EXPECT_TRUE(Fresh->IsVSyncEnabled());
	EXPECT_FLOAT_EQ(Fresh->GetFrameRateLimit(), 144.0f);
}

TEST_F(EngineServicesTest, TransientTexturesHaveOneMipOfFourBytesPerPixel)
{
	struct FCase
	{
		int32 SizeX;
		int32 SizeY;
		EPixelFormat Format;
		bool bMade;
	};
	// Covers the smallest size, zero, a negative side, one pixel beyond the maximum, and a format
	// that cannot be used. Refused requests give null.
	const FCase Cases[] = {
		{64, 32, PF_R8G8B8A8, true},
		{1, 1, PF_B8G8R8A8, true},
		{0, 32, PF_R8G8B8A8, false},
		{-4, 4, PF_R8G8B8A8, false},
		{UTexture2D::MaxTextureSize + 1, 4, PF_R8G8B8A8, false},
		{4, 4, PF_Unknown, false},
	};
	for (const FCase& Case : Cases)
	{
		UTexture2D* Texture = UTexture2D::CreateTransient(Case.SizeX, Case.SizeY, Case.Format);
		// Checks both directions: a texture where one is due, and none where the request is
		// invalid.
		ASSERT_EQ(Texture != nullptr, Case.bMade) << Case.SizeX << "x" << Case.SizeY;
		if (Texture == nullptr)
		{
			continue;
		}
		EXPECT_TRUE(Texture->HasAnyFlags(RF_Transient));
		EXPECT_EQ(Texture->GetPixelFormat(), Case.Format);
		ASSERT_EQ(Texture->GetPlatformData()->Mips.Num(), 1);
		const FTexture2DMipMap& Mip = Texture->GetPlatformData()->Mips[0];
		EXPECT_EQ(Mip.SizeX, Case.SizeX);
		EXPECT_EQ(Mip.SizeY, Case.SizeY);
		// The cast comes first, so the whole product is computed in 64 bits. For 64 x 32 it is
		// 8192 bytes.
		EXPECT_EQ(Mip.BulkData.GetBulkDataSize(), (int64)Case.SizeX * Case.SizeY * 4);
	}
}

TEST_F(EngineServicesTest, AsyncActionsLiveWithTheGameInstanceOfTheirContextUntilDone)
{
	AActor* Context = World()->SpawnActor<ATestValueActor>();
	// The transient package does not tie the actions to the game; registering with the game
	// instance is what keeps them.
	UTestAsyncAction* Done = NewObject<UTestAsyncAction>(GetTransientPackage());
	UTestAsyncAction* Unfinished = NewObject<UTestAsyncAction>(GetTransientPackage());
	Done->RegisterWithGameInstance(Context);
	// A world works as context just as an actor does: both lead to the same game instance.
	Unfinished->RegisterWithGameInstance(static_cast<const UObject*>(World()));
	EXPECT_EQ(Done->GetRegisteredGameInstance(), GameInstance);
	EXPECT_EQ(Unfinished->GetRegisteredGameInstance(), GameInstance);

	TWeakObjectPtr<UTestAsyncAction> WeakDone(Done);
	// Ends the game instance's hold on this action only. The weak pointer, read after a
	// collection, shows that nothing else kept it.
	Done->SetReadyToDestroy();
	CollectGarbage();
	EXPECT_FALSE(WeakDone.IsValid());

	// An action still working when its game instance goes is let go with it.
	TWeakObjectPtr<UTestAsyncAction> WeakUnfinished(Unfinished);
	GameInstance->Shutdown();
	CollectGarbage();
	EXPECT_FALSE(WeakUnfinished.IsValid());
}

TEST_F(EngineServicesTest, CancelledPendingTravelRaisesNoFailure)
{
	FScopedNoNetworking NoNetworking;
	int32 Failures = 0;
	Engine->OnNetworkFailure().AddLambda([&Failures](UWorld*, UNetDriver*, ENetworkFailure::Type, const FString&) { ++Failures; });
	FWorldContext& Context = *GameInstance->GetWorldContext();
	FString Error;
	ASSERT_EQ(Engine->Browse(Context, FURL(nullptr, TEXT("10.0.0.9:7777"), TRAVEL_Absolute), Error), EBrowseReturnVal::Pending);
	// CancelPending clears the context's pointer, so a weak one is needed to see whether the
	// pending game itself goes away.
	TWeakObjectPtr<UPendingNetGame> Pending(Context.PendingNetGame);
	ASSERT_TRUE(Pending.IsValid());

	Engine->CancelPending(Context);
	EXPECT_EQ(Context.PendingNetGame, nullptr);
	// Gives any travel left over from the cancelled attempt a chance to run before the failures
	// and the map are checked. The player must still be on the map they started from.
	RunTravel();
	CollectGarbage();
	EXPECT_FALSE(Pending.IsValid());
	EXPECT_EQ(Failures, 0);
	EXPECT_EQ(World()->GetMapName(), FString(TEXT("ServicesTestMap")));
}
