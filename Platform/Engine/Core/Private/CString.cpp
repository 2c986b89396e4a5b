/*
 * Wraps the C library's string functions for TCHAR text and adds comparisons that ignore case,
 * clamped integers and a reading of booleans. The comparisons take a null string as empty, the
 * number parsers as zero, and the searches answer null for it.
 */
#include "Misc/CString.h"
#include "Containers/UnrealString.h"

#include <cstdlib>
#include <cstring>

int32 FCString::Strlen(const TCHAR* S) { return S ? (int32)std::strlen(S) : 0; }
int32 FCString::Strcmp(const TCHAR* A, const TCHAR* B) { return std::strcmp(A ? A : "", B ? B : ""); }
int32 FCString::Strncmp(const TCHAR* A, const TCHAR* B, SIZE_T Count) { return std::strncmp(A ? A : "", B ? B : "", Count); }

int32 FCString::Stricmp(const TCHAR* A, const TCHAR* B)
{
	// Compared in place: callers ask on hot paths (every SDK call checks its library by name).
	A = A ? A : "";
	B = B ? B : "";
	// The usual answer first: the same text in the same case.
	if (std::strcmp(A, B) == 0) { return 0; }
	for (;; ++A, ++B)
	{
		const unsigned char CA = (unsigned char)FChar::ToLower(*A);
		const unsigned char CB = (unsigned char)FChar::ToLower(*B);
		// Compared as unsigned bytes, so non-ASCII bytes sort after ASCII ones, as in strcmp.
		// "abC" against "ABD" gives -1 at the third character.
		if (CA != CB) { return CA < CB ? -1 : 1; }
		// Both characters are equal here, so a zero means both texts ended together; going on
		// would read past their ends.
		if (CA == 0) { return 0; }
	}
}

int32 FCString::Strnicmp(const TCHAR* A, const TCHAR* B, SIZE_T Count)
{
	A = A ? A : "";
	B = B ? B : "";
	// "LobbyA" and "lobbyB" are equal for a Count of 5 and give -1 for 6. A Count of 0 compares
	// nothing and gives 0.
	for (SIZE_T I = 0; I < Count; ++I)
	{
		const unsigned char CA = (unsigned char)FChar::ToLower(A[I]);
		const unsigned char CB = (unsigned char)FChar::ToLower(B[I]);
		if (CA != CB) { return CA < CB ? -1 : 1; }
		if (CA == 0) { return 0; }
	}
	return 0;
}

const TCHAR* FCString::Strstr(const TCHAR* Str, const TCHAR* Find) { return (Str && Find) ? std::strstr(Str, Find) : nullptr; }

const TCHAR* FCString::Stristr(const TCHAR* Str, const TCHAR* Find)
{
	if (!Str || !Find) { return nullptr; }
	const int32 Pos = FString(Str).Find(FString(Find), ESearchCase::IgnoreCase);
	// The search runs on temporary copies, so the position is applied to Str to give a pointer
	// into the caller's own text.
	return Pos == INDEX_NONE ? nullptr : Str + Pos;
}

const TCHAR* FCString::Strchr(const TCHAR* Str, TCHAR C) { return Str ? std::strchr(Str, C) : nullptr; }
const TCHAR* FCString::Strrchr(const TCHAR* Str, TCHAR C) { return Str ? std::strrchr(Str, C) : nullptr; }

TCHAR* FCString::Strncpy(TCHAR* Dest, const TCHAR* Src, int32 MaxLen)
{
	if (MaxLen <= 0) { return Dest; }
	// MaxLen includes the terminator, which strncpy leaves out when the source is too long. With
	// MaxLen 4, "abcdef" becomes "abc".
	std::strncpy(Dest, Src ? Src : "", (size_t)MaxLen - 1);
	Dest[MaxLen - 1] = 0;
	return Dest;
}

int32 FCString::Atoi(const TCHAR* S)
{
	// Parsed in 64 bits and then clamped, so "3000000000" gives 2147483647 and does not wrap to a
	// negative number.
	const long long V = S ? std::strtoll(S, nullptr, 10) : 0;
	return V > MAX_int32 ? MAX_int32 : (V < MIN_int32 ? MIN_int32 : (int32)V);
}

int64 FCString::Atoi64(const TCHAR* S) { return S ? std::strtoll(S, nullptr, 10) : 0; }
float FCString::Atof(const TCHAR* S) { return S ? std::strtof(S, nullptr) : 0.0f; }
double FCString::Atod(const TCHAR* S) { return S ? std::strtod(S, nullptr) : 0.0; }

int32 FCString::Strtoi(const TCHAR* S, TCHAR** End, int32 Base)
{
	const long long V = std::strtoll(S ? S : "", End, Base);
	return V > MAX_int32 ? MAX_int32 : (V < MIN_int32 ? MIN_int32 : (int32)V);
}

int64 FCString::Strtoi64(const TCHAR* S, TCHAR** End, int32 Base) { return std::strtoll(S ? S : "", End, Base); }
uint64 FCString::Strtoui64(const TCHAR* S, TCHAR** End, int32 Base) { return std::strtoull(S ? S : "", End, Base); }

bool FCString::ToBool(const TCHAR* S)
{
	if (!S) { return false; }
	if (Stricmp(S, "true") == 0 || Stricmp(S, "yes") == 0 || Stricmp(S, "on") == 0) { return true; }
	if (Stricmp(S, "false") == 0 || Stricmp(S, "no") == 0 || Stricmp(S, "off") == 0) { return false; }
	// Other text counts as a number: "2" is true, while "0" and a word such as "maybe" both parse
	// to 0 and are false.
	return Atoi(S) != 0;
}

bool FCString::IsNumeric(const TCHAR* S) { return FString(S).IsNumeric(); }
