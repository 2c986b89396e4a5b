// UCanvas: what HUDs and debug overlays draw on for one frame of a viewport. Nothing is
// rendered here; every draw is recorded (what, where, how big, in which colour) in draw order,
// which is what tests read to see what a player would have seen.
//
// The canvas items (FCanvasTextItem, FCanvasTileItem) that the engine keeps in CanvasItem.h are
// declared here too, drawn with UCanvas::DrawItem.
#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"
#include "UObject/Object.h"
#include "Canvas.generated.h"

class UFont;
class UTexture;
class UCanvas;

/** How a canvas element blends with what is under it. */
enum ESimpleElementBlendMode
{
	SE_BLEND_Opaque = 0,
	SE_BLEND_Masked,
	SE_BLEND_Translucent,
	SE_BLEND_Additive,
	SE_BLEND_Modulate,
	SE_BLEND_AlphaBlend,
};

/** How DrawText renders: clipped to the canvas's clip region or not, with a drop shadow or not. */
struct FFontRenderInfo
{
	uint32 bClipText : 1;
	uint32 bEnableShadow : 1;

	FFontRenderInfo() : bClipText(false), bEnableShadow(false) {}
};

/** What kind of element a recorded draw was. */
enum class ECanvasDrawKind : uint8
{
	Text,
	Tile,
};

/** One element drawn on a canvas, as recorded. */
struct FCanvasDrawRecord
{
	ECanvasDrawKind Kind = ECanvasDrawKind::Text;
	/** The text of a text element (empty for tiles). */
	FString Text;
	const UFont* Font = nullptr;
	const UTexture* Texture = nullptr;
	/** Top-left corner on the canvas, after the canvas origin and any centring. */
	FVector2D Position = FVector2D::ZeroVector;
	/** Drawn size: the text measured at its scale, or the tile's size. */
	FVector2D Size = FVector2D::ZeroVector;
	FVector2D Scale = FVector2D(1.0, 1.0);
	/** The colour as 8-bit sRGB (the canvas's DrawColor for DrawText and DrawTile). */
	FColor Color = FColor::White;
	/** The colour in linear space. */
	FLinearColor LinearColor = FLinearColor::White;
	bool bShadow = false;
	/** Text: whether it was clipped to the canvas's clip region. */
	bool bClipped = false;
	ESimpleElementBlendMode BlendMode = SE_BLEND_Opaque;
};

// ---------------------------------------------------------------------------------------------
// Canvas items
// ---------------------------------------------------------------------------------------------

/** Something a canvas draws with DrawItem. */
class ENGINE_API FCanvasItem
{
public:
	explicit FCanvasItem(const FVector2D& InPosition, const FLinearColor& InColor = FLinearColor::White)
		: Position(InPosition), Color(InColor) {}
	virtual ~FCanvasItem() = default;

	/** Draws the item on the canvas at its Position. */
	virtual void Draw(UCanvas* Canvas) = 0;

	void SetColor(const FLinearColor& InColor) { Color = InColor; }

	FVector2D Position;
	FLinearColor Color;
	ESimpleElementBlendMode BlendMode = SE_BLEND_Opaque;
};

/** A line of text. */
class ENGINE_API FCanvasTextItem : public FCanvasItem
{
public:
	FCanvasTextItem(const FVector2D& InPosition, const FText& InText, const UFont* InFont, const FLinearColor& InColor)
		: FCanvasItem(InPosition, InColor), Text(InText), Font(InFont)
	{
		BlendMode = SE_BLEND_Translucent;
	}

	virtual void Draw(UCanvas* Canvas) override;

	void EnableShadow(const FLinearColor& InColor, const FVector2D& InOffset = FVector2D(1.0, 1.0))
	{
		ShadowColor = InColor;
		ShadowOffset = InOffset;
	}
	void DisableShadow() { ShadowOffset = FVector2D::ZeroVector; }

	FText Text;
	const UFont* Font = nullptr;
	FVector2D Scale = FVector2D(1.0, 1.0);
	/** Centre the text on Position horizontally / vertically instead of starting there. */
	bool bCentreX = false;
	bool bCentreY = false;
	bool bOutlined = false;
	/** A zero offset means no shadow. */
	FVector2D ShadowOffset = FVector2D::ZeroVector;
	FLinearColor ShadowColor = FLinearColor::Black;
	/** The size the last Draw took. */
	FVector2D DrawnSize = FVector2D::ZeroVector;
};

/** A rectangle, filled with a colour or a texture. */
class ENGINE_API FCanvasTileItem : public FCanvasItem
{
public:
	FCanvasTileItem(const FVector2D& InPosition, const FVector2D& InSize, const FLinearColor& InColor)
		: FCanvasItem(InPosition, InColor), Size(InSize) {}
	FCanvasTileItem(const FVector2D& InPosition, const UTexture* InTexture, const FVector2D& InSize, const FLinearColor& InColor)
		: FCanvasItem(InPosition, InColor), Size(InSize), Texture(InTexture) {}

	virtual void Draw(UCanvas* Canvas) override;

	FVector2D Size;
	const UTexture* Texture = nullptr;
	FVector2D UV0 = FVector2D(0.0, 0.0);
	FVector2D UV1 = FVector2D(1.0, 1.0);
};

// ---------------------------------------------------------------------------------------------
// UCanvas
// ---------------------------------------------------------------------------------------------

UCLASS(Transient)
class ENGINE_API UCanvas : public UObject
{
	GENERATED_BODY()

public:
	UCanvas();

	/** Starts a frame of a viewport of that size: the whole canvas is the clip region, the origin is 0, nothing is drawn yet. */
	void Init(int32 InSizeX, int32 InSizeY);

	// -- colour -----------------------------------------------------------------------------------

	void SetDrawColor(uint8 R, uint8 G, uint8 B, uint8 A = 255) { DrawColor = FColor(R, G, B, A); }
	void SetDrawColor(FColor Color) { DrawColor = Color; }
	/** Sets DrawColor from a linear colour (through the sRGB curve); OverrideAlpha >= 0 replaces its alpha. */
	void SetLinearDrawColor(FLinearColor InColor, float OverrideAlpha = -1.0f);

	// -- text -------------------------------------------------------------------------------------

	/**
	 * Draws text with its top-left corner at (X, Y) from the origin, in DrawColor. Returns the
	 * height drawn; nothing is drawn (0) without a font.
	 */
	float DrawText(const UFont* InFont, const FString& InText, float X, float Y, float XScale = 1.0f, float YScale = 1.0f, const FFontRenderInfo& RenderInfo = FFontRenderInfo());
	float DrawText(const UFont* InFont, const FText& InText, float X, float Y, float XScale = 1.0f, float YScale = 1.0f, const FFontRenderInfo& RenderInfo = FFontRenderInfo());

	/** The size text would take at that scale (0 x 0 for an empty text or no font). */
	void TextSize(const UFont* InFont, const FString& InText, float& XL, float& YL, float ScaleX = 1.0f, float ScaleY = 1.0f) const;
	void TextSize(const UFont* InFont, const FString& InText, double& XL, double& YL, float ScaleX = 1.0f, float ScaleY = 1.0f) const;
	/** The size text takes at scale 1. */
	void StrLen(const UFont* InFont, const FString& InText, float& XL, float& YL, bool bDPIAwareStringLength = false) const;
	void StrLen(const UFont* InFont, const FString& InText, double& XL, double& YL, bool bDPIAwareStringLength = false) const;

	// -- tiles and items ----------------------------------------------------------------------------

	/** Fills (X, Y, XL, YL) with the texture (or plain DrawColor without one). */
	void DrawTile(UTexture* Tex, float X, float Y, float XL, float YL, float U, float V, float UL, float VL, ESimpleElementBlendMode BlendMode = SE_BLEND_Translucent);

	void DrawItem(FCanvasItem& Item);
	void DrawItem(FCanvasItem& Item, const FVector2D& InPosition);
	void DrawItem(FCanvasItem& Item, float X, float Y) { DrawItem(Item, FVector2D(X, Y)); }

	// -- what was drawn --------------------------------------------------------------------------

	/** Every element drawn since Init, in draw order. */
	const TArray<FCanvasDrawRecord>& GetDrawRecords() const { return DrawRecords; }
	/** The first text element whose text is exactly Text; null when none. */
	const FCanvasDrawRecord* FindDrawnText(const FString& Text) const;
	void ClearDrawRecords() { DrawRecords.Reset(); }

	/** Records an element (what the items and draw functions call). */
	void RecordDraw(FCanvasDrawRecord&& Record) { DrawRecords.Add(std::move(Record)); }

	// -- state ------------------------------------------------------------------------------------

	/** Origin that positions are relative to. */
	float OrgX = 0.0f;
	float OrgY = 0.0f;
	/** Bottom-right corner of the clip region. */
	float ClipX = 0.0f;
	float ClipY = 0.0f;
	/** The colour DrawText and DrawTile use. */
	FColor DrawColor = FColor(127, 127, 127, 255);
	/** Size of the viewport this canvas covers, in pixels. */
	int32 SizeX = 0;
	int32 SizeY = 0;

private:
	TArray<FCanvasDrawRecord> DrawRecords;
};
