// C-string helpers with the C runtime's semantics, as the engine's FCString and FChar offer them.
#pragma once

#include "CoreTypes.h"

// Classifies and converts single characters through FChar and declares the operations on whole C
// strings in FCString. The FChar tests compare with fixed ASCII ranges and ignore the locale, so
// an accented letter is not alphabetic and keeps its case.
struct FChar
{
	static bool IsWhitespace(TCHAR C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f'; }
	static bool IsDigit(TCHAR C) { return C >= '0' && C <= '9'; }
	static bool IsAlpha(TCHAR C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
	static bool IsAlnum(TCHAR C) { return IsAlpha(C) || IsDigit(C); }
	static bool IsUpper(TCHAR C) { return C >= 'A' && C <= 'Z'; }
	static bool IsLower(TCHAR C) { return C >= 'a' && C <= 'z'; }
	static bool IsHexDigit(TCHAR C) { return IsDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }
	// Covers what is left of codes 33 to 126 once letters and digits are removed, so '_' and '$'
	// count, while space and control characters do not.
	static bool IsPunct(TCHAR C) { return C > ' ' && C < 127 && !IsAlnum(C); }
	static bool IsLinebreak(TCHAR C) { return C == '\n' || C == '\r'; }
	// The arithmetic is done in int, hence the cast: 'b' is 98 - 97 + 65 = 66, which is 'B'. Other
	// characters pass through unchanged.
	static TCHAR ToUpper(TCHAR C) { return IsLower(C) ? TCHAR(C - 'a' + 'A') : C; }
	static TCHAR ToLower(TCHAR C) { return IsUpper(C) ? TCHAR(C - 'A' + 'a') : C; }
	// Expects a decimal digit and does not check: '7' gives 7, but 'A' gives 17. Test with IsDigit
	// first; hex letters need their own conversion.
	static int32 ConvertCharDigitToInt(TCHAR C) { return C - '0'; }
};

// Also goes by the name FCStringAnsi through the alias below, so both names take TCHAR strings and
// share one implementation.
struct FCString
{
	static int32 Strlen(const TCHAR* S);
	static int32 Strcmp(const TCHAR* A, const TCHAR* B);
	static int32 Strncmp(const TCHAR* A, const TCHAR* B, SIZE_T Count);
	static int32 Stricmp(const TCHAR* A, const TCHAR* B);
	static int32 Strnicmp(const TCHAR* A, const TCHAR* B, SIZE_T Count);
	static const TCHAR* Strstr(const TCHAR* Str, const TCHAR* Find);
	static const TCHAR* Stristr(const TCHAR* Str, const TCHAR* Find);
	static const TCHAR* Strchr(const TCHAR* Str, TCHAR C);
	static const TCHAR* Strrchr(const TCHAR* Str, TCHAR C);
	static TCHAR* Strncpy(TCHAR* Dest, const TCHAR* Src, int32 MaxLen);

	// atoi semantics, saturating at the int32 range instead of wrapping.
	static int32 Atoi(const TCHAR* S);
	static int64 Atoi64(const TCHAR* S);
	static float Atof(const TCHAR* S);
	static double Atod(const TCHAR* S);
	static int32 Strtoi(const TCHAR* S, TCHAR** End, int32 Base);
	static int64 Strtoi64(const TCHAR* S, TCHAR** End, int32 Base);
	static uint64 Strtoui64(const TCHAR* S, TCHAR** End, int32 Base);
	// "true", "yes", "on" (any case) are true, "false", "no", "off" false; otherwise a non-zero number.
	static bool ToBool(const TCHAR* S);
	static bool IsNumeric(const TCHAR* S);
};

using FCStringAnsi = FCString;
