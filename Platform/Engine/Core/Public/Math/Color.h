// FLinearColor (linear floats) and FColor (8-bit sRGB, stored B, G, R, A as the engine's packed
// ARGB word lies in memory).
#pragma once

#include "CoreTypes.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Serialization/Archive.h"
#include "Templates/TypeHash.h"

// FLinearColor does unclamped float arithmetic, while FColor packs four bytes into one 32-bit word
// for hashing and archives. A linear colour becomes bytes through ToFColor or QuantizeRound. Bytes
// come back through the FLinearColor constructor, or through ReinterpretAsLinear when no curve
// should be applied. Both types default to zero in all channels, alpha included, but their channel
// constructors default to full alpha. The named constants are defined after both structs, where
// the types are complete.
struct FColor;

struct CORE_API FLinearColor
{
	float R = 0.0f;
	float G = 0.0f;
	float B = 0.0f;
	// A default-constructed colour therefore equals Transparent, not Black, whose alpha is 1.
	float A = 0.0f;

	static const FLinearColor White;
	static const FLinearColor Gray;
	static const FLinearColor Black;
	static const FLinearColor Transparent;
	static const FLinearColor Red;
	static const FLinearColor Green;
	static const FLinearColor Blue;
	static const FLinearColor Yellow;

	constexpr FLinearColor() = default;
	constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.0f) : R(InR), G(InG), B(InB), A(InA) {}
	/** Converts an sRGB colour to linear. */
	FLinearColor(const FColor& Color);
	explicit FLinearColor(const FVector& Vector);

	static FLinearColor FromSRGBColor(const FColor& Color);

	/** Quantises to 8 bits, through the sRGB curve when bSRGB. */
	FColor ToFColor(bool bSRGB) const;
	FColor ToFColorSRGB() const;
	/** Quantises each channel to the nearest 8-bit value without the sRGB curve. */
	FColor QuantizeRound() const;

	// The operators treat alpha like the other channels and clamp nothing: White + White holds 2
	// in all four. GetClamped brings a result back into range.
	constexpr FLinearColor operator+(const FLinearColor& C) const { return FLinearColor(R + C.R, G + C.G, B + C.B, A + C.A); }
	constexpr FLinearColor operator-(const FLinearColor& C) const { return FLinearColor(R - C.R, G - C.G, B - C.B, A - C.A); }
	constexpr FLinearColor operator*(const FLinearColor& C) const { return FLinearColor(R * C.R, G * C.G, B * C.B, A * C.A); }
	constexpr FLinearColor operator*(float Scalar) const { return FLinearColor(R * Scalar, G * Scalar, B * Scalar, A * Scalar); }
	constexpr FLinearColor operator/(float Scalar) const { return FLinearColor(R / Scalar, G / Scalar, B / Scalar, A / Scalar); }
	FLinearColor& operator+=(const FLinearColor& C) { R += C.R; G += C.G; B += C.B; A += C.A; return *this; }
	FLinearColor& operator*=(float Scalar) { R *= Scalar; G *= Scalar; B *= Scalar; A *= Scalar; return *this; }
	constexpr bool operator==(const FLinearColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr bool operator!=(const FLinearColor& C) const { return !(*this == C); }

	// Indices 0 to 3 mean R, G, B, A; there is no range check, and a value outside that range also
	// reaches A.
	float& Component(int32 Index) { return Index == 0 ? R : (Index == 1 ? G : (Index == 2 ? B : A)); }
	float Component(int32 Index) const { return Index == 0 ? R : (Index == 1 ? G : (Index == 2 ? B : A)); }

	// The comparison is strict, so a Tolerance of 0 rejects even identical colours, and a NaN
	// channel never matches.
	bool Equals(const FLinearColor& C, float Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(R - C.R) < Tolerance && FMath::Abs(G - C.G) < Tolerance && FMath::Abs(B - C.B) < Tolerance
			&& FMath::Abs(A - C.A) < Tolerance;
	}
	// Alpha gets the same bounds as the colour channels. A NaN channel comes out as InMax, because
	// both comparisons in FMath::Clamp fail for it.
	FLinearColor GetClamped(float InMin = 0.0f, float InMax = 1.0f) const
	{
		return FLinearColor(FMath::Clamp(R, InMin, InMax), FMath::Clamp(G, InMin, InMax), FMath::Clamp(B, InMin, InMax),
			FMath::Clamp(A, InMin, InMax));
	}
	constexpr FLinearColor CopyWithNewOpacity(float NewOpacity) const { return FLinearColor(R, G, B, NewOpacity); }
	// The weights add up to 1, so a grey keeps its own value, while pure Green gives 0.59. Alpha
	// takes no part.
	float GetLuminance() const { return R * 0.3f + G * 0.59f + B * 0.11f; }
	// Alpha counts here, so opaque Black returns 1.
	float GetMax() const { return FMath::Max(FMath::Max(R, G), FMath::Max(B, A)); }
	float GetMin() const { return FMath::Min(FMath::Min(R, G), FMath::Min(B, A)); }
	// Squaring drops the sign, so each colour channel must lie within 0.01 of zero: 0.005 squared
	// is 0.000025 and passes, 0.02 squared is 0.0004 and fails. Alpha is ignored.
	bool IsAlmostBlack() const { return R * R < UE_DELTA_COLOR && G * G < UE_DELTA_COLOR && B * B < UE_DELTA_COLOR; }

	/** "(R=%f,G=%f,B=%f,A=%f)" */
	FString ToString() const;

	// One operator serves both loading and saving, so the order R, G, B, A is the stored format;
	// changing it would misread data already written.
	friend FArchive& operator<<(FArchive& Ar, FLinearColor& C) { return Ar << C.R << C.G << C.B << C.A; }
	friend uint32 GetTypeHash(const FLinearColor& C)
	{
		return HashCombine(HashCombine(GetTypeHash(C.R), GetTypeHash(C.G)), HashCombine(GetTypeHash(C.B), GetTypeHash(C.A)));
	}

private:
	static constexpr float UE_DELTA_COLOR = 1.e-4f;
};

struct CORE_API FColor
{
	// Member order is the engine's: the packed ARGB word on a little-endian machine.
	uint8 B = 0;
	uint8 G = 0;
	uint8 R = 0;
	uint8 A = 0;

	static const FColor White;
	static const FColor Black;
	static const FColor Transparent;
	static const FColor Red;
	static const FColor Green;
	static const FColor Blue;
	static const FColor Yellow;
	static const FColor Cyan;
	static const FColor Magenta;
	static const FColor Orange;
	static const FColor Purple;
	static const FColor Turquoise;
	static const FColor Silver;
	static const FColor Emerald;

	constexpr FColor() = default;
	// Arguments come as R, G, B, A although the members lie B, G, R, A; the initialiser list
	// follows the member order, in which C++ initialises them.
	constexpr FColor(uint8 InR, uint8 InG, uint8 InB, uint8 InA = 255) : B(InB), G(InG), R(InR), A(InA) {}
	/** From a packed ARGB word (A in the top byte, B in the bottom). */
	constexpr explicit FColor(uint32 InColor)
		: B((uint8)(InColor & 0xFF)), G((uint8)((InColor >> 8) & 0xFF)), R((uint8)((InColor >> 16) & 0xFF)), A((uint8)((InColor >> 24) & 0xFF))
	{
	}

	/** The packed ARGB word. */
	constexpr uint32 ToPackedARGB() const { return ((uint32)A << 24) | ((uint32)R << 16) | ((uint32)G << 8) | (uint32)B; }
	constexpr uint32 DWColor() const { return ToPackedARGB(); }
	// Orange (243, 156, 18, 255) gives 0xF39C12FF here and 0xFFF39C12 from ToPackedARGB. Only the
	// ARGB word survives a trip back through the uint32 constructor.
	constexpr uint32 ToPackedRGBA() const { return ((uint32)R << 24) | ((uint32)G << 16) | ((uint32)B << 8) | (uint32)A; }

	constexpr bool operator==(const FColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr bool operator!=(const FColor& C) const { return !(*this == C); }

	constexpr FColor WithAlpha(uint8 Alpha) const { return FColor(R, G, B, Alpha); }
	/** Each channel / 255, without the sRGB curve. */
	FLinearColor ReinterpretAsLinear() const { return FLinearColor(R / 255.0f, G / 255.0f, B / 255.0f, A / 255.0f); }

	/** "RRGGBBAA" in upper-case hex. */
	FString ToHex() const;
	/** Reads RGB, RGBA, RRGGBB or RRGGBBAA hex, with or without a leading '#'; a missing alpha is 255. Black on bad input. */
	static FColor FromHex(const FString& HexString);
	/** "(R=%i,G=%i,B=%i,A=%i)" */
	FString ToString() const;

	/** The packed word, as the engine stores it. */
	friend FArchive& operator<<(FArchive& Ar, FColor& C)
	{
		// The local word is written out when saving and overwritten when loading, so C changes
		// only in the loading branch below.
		uint32 Packed = C.ToPackedARGB();
		Ar << Packed;
		if (Ar.IsLoading())
		{
			C = FColor(Packed);
		}
		return Ar;
	}
	// The word holds all four channels, so two colours share this hash only when they are equal.
	friend uint32 GetTypeHash(const FColor& C) { return C.ToPackedARGB(); }
};

// Being inline, each constant stays one object however many source files include the header. The
// constexpr constructors with constant arguments set the values before dynamic initialisers run,
// so other globals may read them.
inline const FLinearColor FLinearColor::White(1.0f, 1.0f, 1.0f, 1.0f);
inline const FLinearColor FLinearColor::Gray(0.5f, 0.5f, 0.5f, 1.0f);
inline const FLinearColor FLinearColor::Black(0.0f, 0.0f, 0.0f, 1.0f);
inline const FLinearColor FLinearColor::Transparent(0.0f, 0.0f, 0.0f, 0.0f);
inline const FLinearColor FLinearColor::Red(1.0f, 0.0f, 0.0f, 1.0f);
inline const FLinearColor FLinearColor::Green(0.0f, 1.0f, 0.0f, 1.0f);
inline const FLinearColor FLinearColor::Blue(0.0f, 0.0f, 1.0f, 1.0f);
inline const FLinearColor FLinearColor::Yellow(1.0f, 1.0f, 0.0f, 1.0f);

inline const FColor FColor::White(255, 255, 255);
inline const FColor FColor::Black(0, 0, 0);
inline const FColor FColor::Transparent(0, 0, 0, 0);
inline const FColor FColor::Red(255, 0, 0);
inline const FColor FColor::Green(0, 255, 0);
inline const FColor FColor::Blue(0, 0, 255);
inline const FColor FColor::Yellow(255, 255, 0);
inline const FColor FColor::Cyan(0, 255, 255);
inline const FColor FColor::Magenta(255, 0, 255);
inline const FColor FColor::Orange(243, 156, 18);
inline const FColor FColor::Purple(169, 7, 228);
inline const FColor FColor::Turquoise(26, 188, 156);
inline const FColor FColor::Silver(189, 195, 199);
inline const FColor FColor::Emerald(46, 204, 113);

// Puts the scalar on the left, the form FMath::Lerp needs for Alpha * (B - A) when it blends two
// colours.
inline FLinearColor operator*(float Scalar, const FLinearColor& Color) { return Color * Scalar; }
