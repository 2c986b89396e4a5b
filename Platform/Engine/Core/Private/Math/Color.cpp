/*
 * Converts colours between 8-bit channels and linear floats, and to and from text. Going from
 * FColor to FLinearColor decodes red, green and blue through the sRGB curve but only scales alpha;
 * ToFColor applies the reverse curve when asked. Out-of-range floats end at 0 or 255 instead of
 * wrapping when they are turned into bytes.
 */
#include "Math/Color.h"

#include "Math/Vector.h"

#include <cmath>

namespace
{
	float SRGBToLinear(uint8 Channel)
	{
		const float C = Channel / 255.0f;
		return C <= 0.04045f ? C / 12.92f : std::pow((C + 0.055f) / 1.055f, 2.4f);
	}

	float LinearToSRGB(float C)
	{
		C = FMath::Clamp(C, 0.0f, 1.0f);
		return C <= 0.0031308f ? C * 12.92f : 1.055f * std::pow(C, 1.0f / 2.4f) - 0.055f;
	}

	uint8 Quantize(float C)
	{
		// A factor just under 256 gives the byte values nearly equal shares of 0 to 1: 0.5 becomes
		// floor(127.9995) = 127, and 1.0 becomes 255 without overflowing.
		return (uint8)FMath::Clamp(FMath::FloorToInt(C * 255.999f), 0, 255);
	}

	int32 HexDigit(TCHAR C)
	{
		if (C >= '0' && C <= '9') { return C - '0'; }
		if (C >= 'a' && C <= 'f') { return C - 'a' + 10; }
		if (C >= 'A' && C <= 'F') { return C - 'A' + 10; }
		return -1;
	}
}

FLinearColor::FLinearColor(const FColor& Color)
	: R(SRGBToLinear(Color.R)), G(SRGBToLinear(Color.G)), B(SRGBToLinear(Color.B)), A(Color.A / 255.0f)
{
}

FLinearColor::FLinearColor(const FVector& Vector) : R((float)Vector.X), G((float)Vector.Y), B((float)Vector.Z), A(1.0f)
{
}

FLinearColor FLinearColor::FromSRGBColor(const FColor& Color)
{
	return FLinearColor(Color);
}

FColor FLinearColor::ToFColor(bool bSRGB) const
{
	if (bSRGB)
	{
		return FColor(Quantize(LinearToSRGB(R)), Quantize(LinearToSRGB(G)), Quantize(LinearToSRGB(B)), Quantize(FMath::Clamp(A, 0.0f, 1.0f)));
	}
	return FColor(Quantize(FMath::Clamp(R, 0.0f, 1.0f)), Quantize(FMath::Clamp(G, 0.0f, 1.0f)), Quantize(FMath::Clamp(B, 0.0f, 1.0f)),
		Quantize(FMath::Clamp(A, 0.0f, 1.0f)));
}

FColor FLinearColor::ToFColorSRGB() const
{
	return ToFColor(true);
}

FColor FLinearColor::QuantizeRound() const
{
	// Rounds to the nearest step and applies no sRGB curve: 0.5 gives 127.5 and so 128, where
	// ToFColor(false) gives 127.
	auto Round = [](float C) { return (uint8)FMath::Clamp(FMath::RoundToInt(C * 255.0f), 0, 255); };
	return FColor(Round(R), Round(G), Round(B), Round(A));
}

FString FLinearColor::ToString() const
{
	return FString::Printf(TEXT("(R=%f,G=%f,B=%f,A=%f)"), R, G, B, A);
}

FString FColor::ToHex() const
{
	return FString::Printf(TEXT("%02X%02X%02X%02X"), R, G, B, A);
}

FString FColor::ToString() const
{
	return FString::Printf(TEXT("(R=%i,G=%i,B=%i,A=%i)"), R, G, B, A);
}

FColor FColor::FromHex(const FString& HexString)
{
	int32 Start = 0;
	if (HexString.Len() > 0 && HexString[0] == '#')
	{
		Start = 1;
	}
	const int32 Digits = HexString.Len() - Start;
	int32 Values[8];
	if (Digits != 3 && Digits != 4 && Digits != 6 && Digits != 8)
	{
		// A wrong length or a non-hex digit gives opaque black, not an error.
		return FColor(0, 0, 0, 255);
	}
	for (int32 I = 0; I < Digits; ++I)
	{
		Values[I] = HexDigit(HexString[Start + I]);
		if (Values[I] < 0)
		{
			return FColor(0, 0, 0, 255);
		}
	}
	if (Digits <= 4)
	{
		// One digit per channel stands for that digit twice (F -> FF).
		return FColor((uint8)(Values[0] * 17), (uint8)(Values[1] * 17), (uint8)(Values[2] * 17), Digits == 4 ? (uint8)(Values[3] * 17) : 255);
	}
	// Two digits make a channel, so "80" is 8 * 16 + 0 = 128. Without an alpha pair the colour is
	// opaque.
	return FColor((uint8)(Values[0] * 16 + Values[1]), (uint8)(Values[2] * 16 + Values[3]), (uint8)(Values[4] * 16 + Values[5]),
		Digits == 8 ? (uint8)(Values[6] * 16 + Values[7]) : 255);
}
