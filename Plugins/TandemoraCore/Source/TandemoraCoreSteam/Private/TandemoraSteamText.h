// Text and id conversions at the Steam boundary. Steam hands out UTF-8 that other players wrote;
// every read is bounded by the most Steam can hold for that kind of text.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraTypes.h"
#include <cstring>
#include <string_view>

namespace TandemoraSteam
{
	/** Lobby and member data values (Steam's own limit). */
	constexpr int32 MaxDataBytes = 8192;
	/** Persona names and rich presence values. */
	constexpr int32 MaxNameBytes = 256;

	/** Text of at most MaxBytes bytes, ending at the first zero inside them; null reads as empty. */
	inline FString FromSteamText(const char* Text, int32 MaxBytes)
	{
		if (Text == nullptr || MaxBytes <= 0)
		{
			return FString();
		}
		const void* Zero = std::memchr(Text, 0, (size_t)MaxBytes);
		const int32 Length = Zero ? (int32)((const char*)Zero - Text) : MaxBytes;
		return FString(Length, Text);
	}

	/** The id's unsigned decimal digits (as "%llu" prints it), made without a format. */
	inline FString SteamIdToString(uint64 SteamId)
	{
		char Digits[20];
		size_t First = sizeof(Digits);
		do
		{
			Digits[--First] = char('0' + SteamId % 10);
			SteamId /= 10;
		} while (SteamId != 0);
		return FString(std::string_view(Digits + First, sizeof(Digits) - First));
	}

	/** Unsigned decimal digits up to the first non-digit; none, a sign or a value past 64 bits reads 0. */
	inline uint64 ParseSteamId(const FString& Text)
	{
		uint64 Value = 0;
		for (int32 Index = 0; Index < Text.Len() && Text[Index] >= '0' && Text[Index] <= '9'; ++Index)
		{
			const uint64 Digit = (uint64)(Text[Index] - '0');
			if (Value > (~0ull - Digit) / 10)
			{
				return 0;
			}
			Value = Value * 10 + Digit;
		}
		return Value;
	}

	/** The Steam user of that id, as Steam names it: Platform Steam and the id's decimal digits. */
	inline FTandemoraUserId SteamUserId(uint64 SteamId)
	{
		FTandemoraUserId User;
		User.Platform = ETandemoraPlatform::Steam;
		User.PlatformUserId = SteamIdToString(SteamId);
		return User;
	}
}
