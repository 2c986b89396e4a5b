/*
 * Turns text and tile draws into FCanvasDrawRecord entries that can be searched afterwards with
 * FindDrawnText. Canvas items carry their own position and colour and hand a finished record to
 * the canvas, while DrawText and DrawTile start from the canvas's origin and DrawColor.
 * MeasureText supplies the size for both text paths and for the measuring calls. Init sets the
 * size and clip and empties the records.
 */
#include "Engine/Canvas.h"
#include "Engine/Font.h"

namespace
{
	void MeasureText(const UFont* Font, const FString& Text, double ScaleX, double ScaleY, double& OutX, double& OutY)
	{
		// Cleared first, so a missing font or empty text measures as zero and callers never read
		// unset values.
		OutX = 0.0;
		OutY = 0.0;
		if (Font == nullptr || Text.IsEmpty())
		{
			return;
		}
		OutX = Font->GetStringSize(*Text) * ScaleX;
		OutY = Font->GetStringHeightSize(*Text) * ScaleY;
	}
}

// ---------------------------------------------------------------------------------------------
// Canvas items
// ---------------------------------------------------------------------------------------------

void FCanvasTextItem::Draw(UCanvas* Canvas)
{
	// Reset first, so a draw that gives up does not leave the previous size behind.
	DrawnSize = FVector2D::ZeroVector;
	if (Canvas == nullptr || Font == nullptr)
	{
		return;
	}
	FCanvasDrawRecord Record;
	Record.Kind = ECanvasDrawKind::Text;
	Record.Text = Text.ToString();
	Record.Font = Font;
	Record.Scale = Scale;
	// The size includes the scale, and centring depends on it: text 100 wide at scale 2 is
	// recorded as 200 wide, and bCentreX moves it left by 100.
	MeasureText(Font, Record.Text, Scale.X, Scale.Y, Record.Size.X, Record.Size.Y);
	Record.Position = Position;
	if (bCentreX)
	{
		Record.Position.X -= Record.Size.X * 0.5;
	}
	if (bCentreY)
	{
		Record.Position.Y -= Record.Size.Y * 0.5;
	}
	Record.LinearColor = Color;
	Record.Color = Color.ToFColor(true);
	Record.bShadow = !ShadowOffset.IsZero();
	Record.BlendMode = BlendMode;
	// Has to be read before the record is moved away on the next line.
	DrawnSize = Record.Size;
	Canvas->RecordDraw(std::move(Record));
}

void FCanvasTileItem::Draw(UCanvas* Canvas)
{
	if (Canvas == nullptr)
	{
		return;
	}
	FCanvasDrawRecord Record;
	Record.Kind = ECanvasDrawKind::Tile;
	Record.Texture = Texture;
	Record.Position = Position;
	Record.Size = Size;
	Record.LinearColor = Color;
	Record.Color = Color.ToFColor(true);
	Record.BlendMode = BlendMode;
	Canvas->RecordDraw(std::move(Record));
}

// ---------------------------------------------------------------------------------------------
// UCanvas
// ---------------------------------------------------------------------------------------------

UCanvas::UCanvas() = default;

void UCanvas::Init(int32 InSizeX, int32 InSizeY)
{
	// Negative sizes become zero, so the clip values taken from them are never negative.
	SizeX = FMath::Max(InSizeX, 0);
	SizeY = FMath::Max(InSizeY, 0);
	OrgX = 0.0f;
	OrgY = 0.0f;
	ClipX = (float)SizeX;
	ClipY = (float)SizeY;
	DrawRecords.Reset();
}

void UCanvas::SetLinearDrawColor(FLinearColor InColor, float OverrideAlpha)
{
	DrawColor = InColor.ToFColor(true);
	// A negative override means that the alpha of InColor stays.
	if (OverrideAlpha >= 0.0f)
	{
		// The clamp keeps the cast in range: 0.5 gives 127.5 and rounds to 128, while 2.0 gives
		// 510 and is held at 255.
		DrawColor.A = (uint8)FMath::Clamp(FMath::RoundToInt(OverrideAlpha * 255.0f), 0, 255);
	}
}

float UCanvas::DrawText(const UFont* InFont, const FString& InText, float X, float Y, float XScale, float YScale, const FFontRenderInfo& RenderInfo)
{
	if (InFont == nullptr)
	{
		return 0.0f;
	}
	FCanvasDrawRecord Record;
	Record.Kind = ECanvasDrawKind::Text;
	Record.Text = InText;
	Record.Font = InFont;
	// X and Y count from the canvas origin here, whereas a canvas item's Position is used as it
	// stands.
	Record.Position = FVector2D(OrgX + X, OrgY + Y);
	Record.Scale = FVector2D(XScale, YScale);
	MeasureText(InFont, InText, XScale, YScale, Record.Size.X, Record.Size.Y);
	Record.Color = DrawColor;
	Record.LinearColor = FLinearColor(DrawColor);
	Record.bShadow = RenderInfo.bEnableShadow;
	Record.bClipped = RenderInfo.bClipText;
	Record.BlendMode = SE_BLEND_Translucent;
	// Taken before the move below. Empty text is still recorded, with a height of zero; only a
	// missing font records nothing.
	const float Height = (float)Record.Size.Y;
	RecordDraw(std::move(Record));
	return Height;
}

float UCanvas::DrawText(const UFont* InFont, const FText& InText, float X, float Y, float XScale, float YScale, const FFontRenderInfo& RenderInfo)
{
	return DrawText(InFont, InText.ToString(), X, Y, XScale, YScale, RenderInfo);
}

void UCanvas::TextSize(const UFont* InFont, const FString& InText, double& XL, double& YL, float ScaleX, float ScaleY) const
{
	MeasureText(InFont, InText, ScaleX, ScaleY, XL, YL);
}

void UCanvas::TextSize(const UFont* InFont, const FString& InText, float& XL, float& YL, float ScaleX, float ScaleY) const
{
	double X = 0.0;
	double Y = 0.0;
	// MeasureText writes doubles, so the result passes through locals before it is narrowed.
	MeasureText(InFont, InText, ScaleX, ScaleY, X, Y);
	XL = (float)X;
	YL = (float)Y;
}

void UCanvas::StrLen(const UFont* InFont, const FString& InText, double& XL, double& YL, bool bDPIAwareStringLength) const
{
	(void)bDPIAwareStringLength;
	MeasureText(InFont, InText, 1.0, 1.0, XL, YL);
}

void UCanvas::StrLen(const UFont* InFont, const FString& InText, float& XL, float& YL, bool bDPIAwareStringLength) const
{
	(void)bDPIAwareStringLength;
	TextSize(InFont, InText, XL, YL);
}

void UCanvas::DrawTile(UTexture* Tex, float X, float Y, float XL, float YL, float U, float V, float UL, float VL, ESimpleElementBlendMode BlendMode)
{
	FCanvasTileItem Tile(FVector2D(OrgX + X, OrgY + Y), Tex, FVector2D(XL, YL), FLinearColor(DrawColor));
	Tile.UV0 = FVector2D(U, V);
	// UL and VL are extents, not end points: U of 0.25 with UL of 0.5 ends at 0.75.
	Tile.UV1 = FVector2D(U + UL, V + VL);
	Tile.BlendMode = BlendMode;
	// This must add a record before the next statement, which changes the last one in the list.
	Tile.Draw(this);
	// The tile was drawn in DrawColor: keep the colour exactly, not through a linear round trip.
	DrawRecords.Last().Color = DrawColor;
}

void UCanvas::DrawItem(FCanvasItem& Item)
{
	Item.Draw(this);
}

void UCanvas::DrawItem(FCanvasItem& Item, const FVector2D& InPosition)
{
	// The position is written into the caller's item and stays there after the draw.
	Item.Position = InPosition;
	Item.Draw(this);
}

const FCanvasDrawRecord* UCanvas::FindDrawnText(const FString& Text) const
{
	for (const FCanvasDrawRecord& Record : DrawRecords)
	{
		// The whole text must match, including case, and the earliest record wins. The pointer
		// refers into DrawRecords, so it should not be kept across further draws or Init.
		if (Record.Kind == ECanvasDrawKind::Text && Record.Text.Equals(Text, ESearchCase::CaseSensitive))
		{
			return &Record;
		}
	}
	return nullptr;
}
