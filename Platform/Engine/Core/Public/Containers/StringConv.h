// Conversions at the boundaries where the engine speaks UTF-16 or another encoding. In memory
// text is UTF-8 already, so the engine's TCHAR<->UTF8/ANSI macros are identities.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include <string>

#define TCHAR_TO_UTF8(Str) ((const char*)(Str))
#define UTF8_TO_TCHAR(Str) ((const TCHAR*)(Str))
#define TCHAR_TO_ANSI(Str) ((const char*)(Str))
#define ANSI_TO_TCHAR(Str) ((const TCHAR*)(Str))

class FTCHARToUTF8
{
	const char* Ptr;
public:
	explicit FTCHARToUTF8(const TCHAR* Str) : Ptr(Str ? Str : "") {}
	const char* Get() const { return Ptr; }
	int32 Length() const { return (int32)std::char_traits<char>::length(Ptr); }
};

class FUTF8ToTCHAR
{
	const TCHAR* Ptr;
public:
	explicit FUTF8ToTCHAR(const char* Str) : Ptr(Str ? Str : "") {}
	const TCHAR* Get() const { return Ptr; }
	int32 Length() const { return (int32)std::char_traits<char>::length(Ptr); }
};

struct FStringConv
{
	// UTF-8 to UTF-16; a malformed byte sequence becomes U+FFFD.
	static std::u16string ToUtf16(const FString& Str);
	// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
	static FString FromUtf16(const char16_t* Units, int32 Count);
	// Length in UTF-16 code units, the unit the engine counts text lengths in.
	static int32 Utf16Length(const FString& Str);
	// The longest prefix of at most MaxUnits UTF-16 code units that does not cut a character.
	static FString TruncateUtf16(const FString& Str, int32 MaxUnits);
	// True when every byte is below 0x80.
	static bool IsPureAnsi(const FString& Str);
};
