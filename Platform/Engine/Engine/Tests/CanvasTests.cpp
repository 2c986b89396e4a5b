// The canvas records what is drawn where and in which colour; the debug-draw service runs the
// draws of a channel per process.
#include "CoreMinimal.h"
#include "Debug/DebugDrawService.h"
#include "Engine/Canvas.h"
#include "Engine/Font.h"
#include "Misc/ProcessContext.h"
#include "UObject/UObjectGlobals.h"
#include <gtest/gtest.h>

namespace
{
	// Gives each test its own simulated process, a font of known size and a 1920 x 1080 canvas, so
	// that expected sizes can be worked out by hand.
	class CanvasTest : public ::testing::Test
	{
	protected:
		CanvasTest() : Process(TEXT("CanvasTest")), Scope(Process)
		{
			Font = NewObject<UFont>();
			Font->LegacyFontSize = 10; // 6 x 12 pixels per character
			Canvas = NewObject<UCanvas>();
			Canvas->Init(1920, 1080);
		}

		// Declared before Scope because members are built in order and destroyed in reverse: the
		// scope refers to this process and must end first.
		FProcessContext Process;
		FScopedProcessContext Scope;
		UFont* Font = nullptr;
		UCanvas* Canvas = nullptr;
	};

	TEST_F(CanvasTest, DrawTextRecordsTextPositionColourAndSize)
	{
		FFontRenderInfo Info;
		Info.bEnableShadow = true;
		Canvas->OrgX = 4.0f;
		Canvas->SetDrawColor(200, 201, 202, 255);

		// X is origin 4 plus 16, so 20; the Y origin was left alone, so 20 stays. Four characters
		// of 6 x 12 pixels at scale 2 give 48 x 24, and the return value is that scaled height.
		const float Height = Canvas->DrawText(Font, FString(TEXT("Host")), 16.0f, 20.0f, 2.0f, 2.0f, Info);

		ASSERT_EQ(Canvas->GetDrawRecords().Num(), 1);
		const FCanvasDrawRecord* Drawn = Canvas->FindDrawnText(TEXT("Host"));
		ASSERT_NE(Drawn, nullptr);
		EXPECT_EQ(Drawn->Kind, ECanvasDrawKind::Text);
		EXPECT_EQ(Drawn->Font, Font);
		EXPECT_EQ(Drawn->Position, FVector2D(20.0, 20.0)); // origin applied
		EXPECT_EQ(Drawn->Size, FVector2D(48.0, 24.0));
		EXPECT_EQ(Drawn->Scale, FVector2D(2.0, 2.0));
		EXPECT_EQ(Drawn->Color, FColor(200, 201, 202, 255));
		EXPECT_TRUE(Drawn->bShadow);
		EXPECT_FALSE(Drawn->bClipped);
		EXPECT_FLOAT_EQ(Height, 24.0f);
	}

	TEST_F(CanvasTest, NothingIsDrawnWithoutAFont)
	{
		// Without a font there are no metrics, so the height is 0 and no record is left behind.
		EXPECT_FLOAT_EQ(Canvas->DrawText(nullptr, FString(TEXT("Lost")), 0.0f, 0.0f), 0.0f);
		EXPECT_EQ(Canvas->GetDrawRecords().Num(), 0);
	}

	TEST_F(CanvasTest, TextSizeFollowsTheFontMetrics)
	{
		struct FCase
		{
			const TCHAR* Text;
			float Scale;
			float Width;
			float Height;
		};
		// Empty text has no height at all, not that of one blank line. The last text has five
		// bytes but four characters, so it is 24 pixels wide and not 30.
		const FCase Cases[] = {
			{ TEXT(""), 1.0f, 0.0f, 0.0f },
			{ TEXT("abc"), 1.0f, 18.0f, 12.0f },
			{ TEXT("abc"), 2.0f, 36.0f, 24.0f },
			{ TEXT("ab\ncdef"), 1.0f, 24.0f, 24.0f },       // widest line, two lines
			{ TEXT("caf\xC3\xA9"), 1.0f, 24.0f, 12.0f },    // a UTF-8 character is one character
		};
		for (const FCase& Case : Cases)
		{
			// Starting from -1, which no case expects, shows that TextSize wrote both results, the
			// zeros included.
			float Width = -1.0f;
			float Height = -1.0f;
			Canvas->TextSize(Font, FString(Case.Text), Width, Height, Case.Scale, Case.Scale);
			EXPECT_FLOAT_EQ(Width, Case.Width) << Case.Text;
			EXPECT_FLOAT_EQ(Height, Case.Height) << Case.Text;
		}
		float Width = -1.0f;
		float Height = -1.0f;
		Canvas->TextSize(nullptr, FString(TEXT("abc")), Width, Height);
		EXPECT_FLOAT_EQ(Width, 0.0f);
		EXPECT_FLOAT_EQ(Height, 0.0f);
	}

	TEST_F(CanvasTest, TilesAndItemsAreRecordedInDrawOrder)
	{
		Canvas->SetDrawColor(FColor(10, 20, 30, 40));
		// A null texture still gives a tile. It takes the canvas's current draw colour and is
		// translucent by default, whereas the items below bring their own colours.
		Canvas->DrawTile(nullptr, 5.0f, 6.0f, 100.0f, 50.0f, 0.0f, 0.0f, 1.0f, 1.0f);

		FCanvasTileItem Background(FVector2D(1.0, 2.0), FVector2D(30.0, 40.0), FLinearColor(0.0f, 0.0f, 0.0f, 0.6f));
		Background.BlendMode = SE_BLEND_Translucent;
		Canvas->DrawItem(Background);

		FCanvasTextItem Label(FVector2D(100.0, 50.0), FText::FromString(TEXT("abcd")), Font, FLinearColor::Red);
		// Four characters are 24 pixels wide, so centring moves X back by 12, from 100 to 88. Y is
		// not centred and stays 50.
		Label.bCentreX = true;
		Label.EnableShadow(FLinearColor::Black);
		Canvas->DrawItem(Label);

		const TArray<FCanvasDrawRecord>& Drawn = Canvas->GetDrawRecords();
		ASSERT_EQ(Drawn.Num(), 3);
		EXPECT_EQ(Drawn[0].Kind, ECanvasDrawKind::Tile);
		EXPECT_EQ(Drawn[0].Position, FVector2D(5.0, 6.0));
		EXPECT_EQ(Drawn[0].Size, FVector2D(100.0, 50.0));
		EXPECT_EQ(Drawn[0].Color, FColor(10, 20, 30, 40));
		EXPECT_EQ(Drawn[0].BlendMode, SE_BLEND_Translucent);

		EXPECT_EQ(Drawn[1].Kind, ECanvasDrawKind::Tile);
		EXPECT_EQ(Drawn[1].LinearColor, FLinearColor(0.0f, 0.0f, 0.0f, 0.6f));
		// The 8-bit alpha is 0.6 x 255 = 153.
		EXPECT_EQ(Drawn[1].Color.A, 153);

		EXPECT_EQ(Drawn[2].Text, FString(TEXT("abcd")));
		EXPECT_EQ(Drawn[2].Position, FVector2D(88.0, 50.0)); // centred on 100: 24 pixels wide
		EXPECT_EQ(Drawn[2].LinearColor, FLinearColor::Red);
		EXPECT_TRUE(Drawn[2].bShadow);
		// DrawItem writes the measured size back into the item, so the caller can read it after
		// drawing.
		EXPECT_EQ(Label.DrawnSize, FVector2D(24.0, 12.0));
	}

	TEST_F(CanvasTest, InitStartsAnEmptyFrame)
	{
		Canvas->DrawText(Font, FString(TEXT("old")), 0.0f, 0.0f);
		// A second Init on the same canvas must drop the old records as well as take the new size
		// and clip.
		Canvas->Init(3840, 2160);
		EXPECT_EQ(Canvas->GetDrawRecords().Num(), 0);
		EXPECT_EQ(Canvas->SizeX, 3840);
		EXPECT_EQ(Canvas->SizeY, 2160);
		EXPECT_FLOAT_EQ(Canvas->ClipY, 2160.0f);
	}

	// -- debug draw service ---------------------------------------------------------------------

	using DebugDrawServiceTest = CanvasTest;

	TEST_F(DebugDrawServiceTest, RunsGameDrawsWithTheCanvasUntilUnregistered)
	{
		int32 Calls = 0;
		UCanvas* Seen = nullptr;
		const FDelegateHandle Handle = UDebugDrawService::Register(TEXT("Game"), FDebugDrawDelegate::CreateLambda([&](UCanvas* InCanvas, APlayerController*)
		{
			++Calls;
			Seen = InCanvas;
		}));
		ASSERT_TRUE(Handle.IsValid());

		// With no channel named, Draw runs the "Game" channel.
		UDebugDrawService::Draw(Canvas, nullptr);
		EXPECT_EQ(Calls, 1);
		EXPECT_EQ(Seen, Canvas);

		UDebugDrawService::Draw(Canvas, nullptr, TEXT("Collision"));
		EXPECT_EQ(Calls, 1) << "a draw runs only for its own channel";

		UDebugDrawService::Unregister(Handle);
		UDebugDrawService::Draw(Canvas, nullptr);
		EXPECT_EQ(Calls, 1);
		EXPECT_EQ(UDebugDrawService::GetNumRegistered(TEXT("Game")), 0);
	}

	TEST_F(DebugDrawServiceTest, ADrawRemovedDuringTheFrameIsNotCalled)
	{
		// Declared ahead of the first registration so that its lambda can capture the handle by
		// reference; the value is filled in by the second registration.
		FDelegateHandle Second;
		int32 SecondCalls = 0;
		UDebugDrawService::Register(TEXT("Game"), FDebugDrawDelegate::CreateLambda([&](UCanvas*, APlayerController*)
		{
			// Runs in the middle of Draw. The first registration is called before the second, so
			// the removal must take effect within the same pass and not only from the next frame.
			UDebugDrawService::Unregister(Second);
		}));
		Second = UDebugDrawService::Register(TEXT("Game"), FDebugDrawDelegate::CreateLambda([&](UCanvas*, APlayerController*)
		{
			++SecondCalls;
		}));

		UDebugDrawService::Draw(Canvas, nullptr);
		EXPECT_EQ(SecondCalls, 0);
	}

	TEST_F(DebugDrawServiceTest, RegistrationsBelongToTheirProcess)
	{
		int32 Calls = 0;
		UDebugDrawService::Register(TEXT("Game"), FDebugDrawDelegate::CreateLambda([&](UCanvas*, APlayerController*) { ++Calls; }));
		// An unbound delegate is refused with an invalid handle and is not counted: the final
		// count is 1, not 2.
		EXPECT_FALSE(UDebugDrawService::Register(TEXT("Game"), FDebugDrawDelegate()).IsValid());
		{
			// Makes another process current until the block ends. Drawing there finds no
			// registrations, so Calls stays 0, and the first process's registration is intact
			// afterwards.
			FProcessContext Other(TEXT("Other"));
			FScopedProcessContext OtherScope(Other);
			EXPECT_EQ(UDebugDrawService::GetNumRegistered(TEXT("Game")), 0);
			UDebugDrawService::Draw(Canvas, nullptr);
		}
		EXPECT_EQ(Calls, 0);
		EXPECT_EQ(UDebugDrawService::GetNumRegistered(TEXT("Game")), 1);
	}
}
