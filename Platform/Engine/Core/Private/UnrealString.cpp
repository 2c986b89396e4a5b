/*
 * Implements string editing, searching, splitting, formatting and number conversion over the
 * std::string held in each FString. Positions and lengths count bytes, and case folding touches
 * ASCII letters alone, so the bytes of multi-byte UTF-8 characters compare exactly. The comparison
 * methods and Find share RangeEquals, which leaves bounds to its callers; Split builds on Find,
 * and the parsing variants feed one delimiter scanner. The Lex functions at the end come in two
 * kinds: LexFromString takes what it can read, while LexTryParseString demands that the whole text
 * be a number and reports failure.
 */
#include "Containers/UnrealString.h"
#include "Misc/CString.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <vector>

namespace
{
	inline char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; }
	inline char UpperAscii(char C) { return (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C; }
	inline bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f'; }

	bool CharsEqual(char A, char B, ESearchCase::Type SearchCase)
	{
		return SearchCase == ESearchCase::CaseSensitive ? A == B : LowerAscii(A) == LowerAscii(B);
	}

	// Both pointers must have Count readable bytes, so callers compare sizes first.
	bool RangeEquals(const char* A, const char* B, size_t Count, ESearchCase::Type SearchCase)
	{
		for (size_t I = 0; I < Count; ++I)
		{
			if (!CharsEqual(A[I], B[I], SearchCase)) { return false; }
		}
		return true;
	}
}

TArray<TCHAR> FString::GetCharArray() const
{
	// The extra element is the terminating zero, so an empty string yields an array of one
	// element.
	TArray<TCHAR> Result(Data.c_str(), Len() + 1);
	return Result;
}

FString& FString::operator/=(const FString& Str)
{
	if (Str.IsEmpty()) { return *this; }
	// Joins with a single slash: "a" and "b", "a/" and "b", or "a/" and "/b" all give "a/b". An
	// empty left side gets no slash, which keeps a relative path relative.
	if (!Data.empty() && Data.back() != '/' && Str.Data.front() != '/') { Data.push_back('/'); }
	if (!Data.empty() && Data.back() == '/' && Str.Data.front() == '/') { Data.append(Str.Data, 1, std::string::npos); }
	else { Data += Str.Data; }
	return *this;
}

bool FString::RemoveFromStart(const FString& Prefix, ESearchCase::Type SearchCase)
{
	// An empty prefix counts as nothing removed, although StartsWith accepts it.
	if (Prefix.IsEmpty() || !StartsWith(Prefix, SearchCase)) { return false; }
	Data.erase(0, Prefix.Data.size());
	return true;
}

bool FString::RemoveFromEnd(const FString& Suffix, ESearchCase::Type SearchCase)
{
	if (Suffix.IsEmpty() || !EndsWith(Suffix, SearchCase)) { return false; }
	Data.erase(Data.size() - Suffix.Data.size());
	return true;
}

bool FString::Equals(const FString& Other, ESearchCase::Type SearchCase) const
{
	return Data.size() == Other.Data.size() && RangeEquals(Data.data(), Other.Data.data(), Data.size(), SearchCase);
}

int32 FString::Compare(const FString& Other, ESearchCase::Type SearchCase) const
{
	const size_t Count = Data.size() < Other.Data.size() ? Data.size() : Other.Data.size();
	for (size_t I = 0; I < Count; ++I)
	{
		// Unsigned bytes put non-ASCII text after ASCII whether or not char is signed on the
		// platform.
		unsigned char A = (unsigned char)Data[I];
		unsigned char B = (unsigned char)Other.Data[I];
		if (SearchCase == ESearchCase::IgnoreCase) { A = (unsigned char)LowerAscii((char)A); B = (unsigned char)LowerAscii((char)B); }
		if (A != B) { return A < B ? -1 : 1; }
	}
	// With the common part equal, the shorter string sorts first.
	if (Data.size() == Other.Data.size()) { return 0; }
	return Data.size() < Other.Data.size() ? -1 : 1;
}

bool FString::StartsWith(const FString& Prefix, ESearchCase::Type SearchCase) const
{
	return Prefix.Data.size() <= Data.size() && RangeEquals(Data.data(), Prefix.Data.data(), Prefix.Data.size(), SearchCase);
}

bool FString::EndsWith(const FString& Suffix, ESearchCase::Type SearchCase) const
{
	// The size test must come first, since the start pointer below would otherwise fall before the
	// buffer.
	return Suffix.Data.size() <= Data.size()
		&& RangeEquals(Data.data() + Data.size() - Suffix.Data.size(), Suffix.Data.data(), Suffix.Data.size(), SearchCase);
}

bool FString::MatchesWildcard(const FString& Wildcard, ESearchCase::Type SearchCase) const
{
	// Iterative '*' and '?' matcher with backtracking to the last star.
	size_t S = 0, W = 0, StarW = std::string::npos, StarS = 0;
	// S and W walk the text and the pattern. StarW remembers the last star, and StarS the text
	// position where the pattern after that star was last tried. On a mismatch the star takes one
	// more character and matching resumes behind it: for "a*c" against "abcc", the star first
	// takes "b", then "bc", and the final "c" matches.
	const std::string& P = Wildcard.Data;
	while (S < Data.size())
	{
		if (W < P.size() && (P[W] == '?' || CharsEqual(P[W], Data[S], SearchCase))) { ++S; ++W; }
		else if (W < P.size() && P[W] == '*') { StarW = W++; StarS = S; }
		else if (StarW != std::string::npos) { W = StarW + 1; S = ++StarS; }
		else { return false; }
	}
	// Stars left over at the end of the pattern match empty text.
	while (W < P.size() && P[W] == '*') { ++W; }
	return W == P.size();
}

int32 FString::Find(const FString& Sub, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir, int32 StartPosition) const
{
	const int32 SubLen = Sub.Len();
	const int32 MyLen = Len();
	if (SubLen > MyLen) { return INDEX_NONE; }
	if (SearchDir == ESearchDir::FromStart)
	{
		const int32 Begin = StartPosition == INDEX_NONE ? 0 : (StartPosition < 0 ? 0 : StartPosition);
		for (int32 I = Begin; I + SubLen <= MyLen; ++I)
		{
			if (RangeEquals(Data.data() + I, Sub.Data.data(), SubLen, SearchCase)) { return I; }
		}
	}
	else
	{
		// Searching backwards, StartPosition is the limit a match must end by, not where it
		// starts. In "a/b/c", looking for "/" with StartPosition 3 begins at index 2 and finds the
		// slash at 1.
		int32 Begin = MyLen - SubLen;
		if (StartPosition != INDEX_NONE && StartPosition - SubLen < Begin) { Begin = StartPosition - SubLen; }
		for (int32 I = Begin; I >= 0; --I)
		{
			if (RangeEquals(Data.data() + I, Sub.Data.data(), SubLen, SearchCase)) { return I; }
		}
	}
	return INDEX_NONE;
}

bool FString::FindChar(TCHAR C, int32& OutIndex) const
{
	const size_t Pos = Data.find(C);
	// OutIndex is written in both cases, with INDEX_NONE when the character is absent.
	OutIndex = Pos == std::string::npos ? INDEX_NONE : (int32)Pos;
	return OutIndex != INDEX_NONE;
}

bool FString::FindLastChar(TCHAR C, int32& OutIndex) const
{
	const size_t Pos = Data.rfind(C);
	OutIndex = Pos == std::string::npos ? INDEX_NONE : (int32)Pos;
	return OutIndex != INDEX_NONE;
}

FString FString::Left(int32 Count) const
{
	if (Count <= 0) { return FString(); }
	// substr stops at the end of the string, so a Count beyond the length returns the whole text.
	return FString(Data.substr(0, (size_t)Count));
}

FString FString::LeftChop(int32 Count) const
{
	// Chopping more than the length makes the argument negative, which Left turns into an empty
	// string.
	return Left(Len() - (Count < 0 ? 0 : Count));
}

FString FString::Right(int32 Count) const
{
	if (Count <= 0) { return FString(); }
	if (Count >= Len()) { return *this; }
	return FString(Data.substr(Data.size() - Count));
}

FString FString::RightChop(int32 Count) const
{
	if (Count <= 0) { return *this; }
	if (Count >= Len()) { return FString(); }
	return FString(Data.substr((size_t)Count));
}

FString FString::Mid(int32 Start, int32 Count) const
{
	if (Count < 0) { return FString(); }
	int64 Begin = Start < 0 ? 0 : Start;
	// The sum is taken in 64 bits because Start plus a Count near MAX_int32 would overflow int32.
	// A negative Start uses up part of Count: Mid(-2, 5) on "abcdef" runs from 0 to 3 and gives
	// "abc".
	int64 End = (int64)Start + (int64)Count;
	if (End > Len()) { End = Len(); }
	if (Begin >= End) { return FString(); }
	return FString(Data.substr((size_t)Begin, (size_t)(End - Begin)));
}

bool FString::Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir) const
{
	const int32 Pos = Find(InS, SearchCase, SearchDir);
	// Without a match both outputs keep their earlier values.
	if (Pos == INDEX_NONE) { return false; }
	if (LeftS) { *LeftS = Left(Pos); }
	if (RightS) { *RightS = Mid(Pos + InS.Len()); }
	return true;
}

int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delimiter, bool bCullEmpty) const
{
	return ParseIntoArray(OutArray, &Delimiter, 1, bCullEmpty);
}

int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* const* Delimiters, int32 NumDelimiters, bool bCullEmpty) const
{
	OutArray.Reset();
	// Each delimiter measured once rather than at every character (the first that matches wins).
	size_t InlineLengths[8];
	std::vector<size_t> MoreLengths;
	const int32 Count = NumDelimiters > 0 ? NumDelimiters : 0;
	size_t* Lengths = InlineLengths;
	if (Count > 8)
	{
		MoreLengths.resize((size_t)Count);
		Lengths = MoreLengths.data();
	}
	for (int32 D = 0; D < Count; ++D)
	{
		// Null and empty delimiters get length 0, which the scan below skips; matching one would
		// not advance.
		Lengths[D] = Delimiters[D] ? std::char_traits<char>::length(Delimiters[D]) : 0;
	}
	size_t Start = 0;
	size_t I = 0;
	auto Emit = [&](size_t End)
	{
		// With bCullEmpty false, "a,,b" split on "," gives "a", "" and "b"; with it true the
		// middle piece is dropped.
		if (!bCullEmpty || End > Start) { OutArray.Add(FString(Data.substr(Start, End - Start))); }
	};
	while (I < Data.size())
	{
		size_t Matched = 0;
		for (int32 D = 0; D < Count; ++D)
		{
			const size_t DLen = Lengths[D];
			// Comparing the first byte beforehand spares the full comparison at most positions.
			if (DLen > 0 && Delimiters[D][0] == Data[I] && I + DLen <= Data.size() && Data.compare(I, DLen, Delimiters[D], DLen) == 0) { Matched = DLen; break; }
		}
		if (Matched > 0)
		{
			Emit(I);
			I += Matched;
			Start = I;
		}
		else
		{
			++I;
		}
	}
	// The text after the last delimiter is a piece too, so an empty string without culling yields
	// one empty entry.
	Emit(Data.size());
	return OutArray.Num();
}

int32 FString::ParseIntoArrayWS(TArray<FString>& OutArray, const TCHAR* ExtraDelimiter, bool bCullEmpty) const
{
	const TCHAR* Delimiters[] = { " ", "\t", "\r", "\n", ExtraDelimiter };
	// The extra delimiter sits last, so a null one is left out by passing a count of 4.
	return ParseIntoArray(OutArray, Delimiters, ExtraDelimiter ? 5 : 4, bCullEmpty);
}

int32 FString::ParseIntoArrayLines(TArray<FString>& OutArray, bool bCullEmpty) const
{
	// "\r\n" must stay ahead of its single characters, since the first match wins; otherwise a
	// Windows line ending would produce an additional empty line.
	const TCHAR* Delimiters[] = { "\r\n", "\n", "\r" };
	return ParseIntoArray(OutArray, Delimiters, 3, bCullEmpty);
}

FString FString::TrimStart() const
{
	size_t I = 0;
	while (I < Data.size() && IsSpace(Data[I])) { ++I; }
	return FString(Data.substr(I));
}

FString FString::TrimEnd() const
{
	size_t E = Data.size();
	while (E > 0 && IsSpace(Data[E - 1])) { --E; }
	return FString(Data.substr(0, E));
}

FString FString::TrimStartAndEnd() const
{
	return TrimStart().TrimEnd();
}

FString FString::TrimQuotes(bool* bQuotesRemoved) const
{
	return TrimChar('"', bQuotesRemoved);
}

FString FString::TrimChar(TCHAR C, bool* bCharRemoved) const
{
	size_t Begin = 0, End = Data.size();
	if (End > 0 && Data[0] == C) { Begin = 1; }
	// Comparing with Begin keeps a lone quote from being removed twice: for a one-character string
	// Begin and End are both 1 and the result is empty. At most one character goes from each end.
	if (End > Begin && Data[End - 1] == C) { --End; }
	if (bCharRemoved) { *bCharRemoved = Begin != 0 || End != Data.size(); }
	return FString(Data.substr(Begin, End - Begin));
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) const
{
	FString Result(*this);
	Result.ReplaceInline(From, To, SearchCase);
	return Result;
}

int32 FString::ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase)
{
	const FString FromS(From);
	if (FromS.IsEmpty() || IsEmpty()) { return 0; }
	// Nothing to replace (the usual case of a path with no backslash): the text stays as it is.
	size_t First = 0;
	if (SearchCase == ESearchCase::CaseSensitive)
	{
		First = Data.find(FromS.Data);
		if (First == std::string::npos) { return 0; }
	}
	else
	{
		// First stops at the first match, or at the point where too little text remains to hold
		// one.
		while (First + FromS.Data.size() <= Data.size() && !RangeEquals(Data.data() + First, FromS.Data.data(), FromS.Data.size(), SearchCase)) { ++First; }
		if (First + FromS.Data.size() > Data.size()) { return 0; }
	}
	// A null To deletes the matches.
	const std::string ToS = To ? To : "";
	// The text before the first match is already known to hold none, so it is copied in one go.
	std::string Out(Data, 0, First);
	int32 Count = 0;
	size_t I = First;
	while (I < Data.size())
	{
		if (I + FromS.Data.size() <= Data.size() && RangeEquals(Data.data() + I, FromS.Data.data(), FromS.Data.size(), SearchCase))
		{
			Out += ToS;
			// Skipping the whole match means matches do not overlap and inserted text is not
			// searched: replacing "aa" with "b" in "aaa" gives "ba" and a count of 1.
			I += FromS.Data.size();
			++Count;
		}
		else
		{
			Out.push_back(Data[I++]);
		}
	}
	Data = std::move(Out);
	return Count;
}

FString FString::ReplaceCharWithEscapedChar() const
{
	FString Result;
	for (char C : Data)
	{
		// Working from the original characters in one pass keeps the added backslashes from being
		// escaped again.
		switch (C)
		{
		case '\\': Result += "\\\\"; break;
		case '\n': Result += "\\n"; break;
		case '\r': Result += "\\r"; break;
		case '\t': Result += "\\t"; break;
		case '"': Result += "\\\""; break;
		case '\'': Result += "\\'"; break;
		default: Result.AppendChar(C); break;
		}
	}
	return Result;
}

FString FString::ToUpper() const
{
	std::string R(Data);
	for (char& C : R) { C = UpperAscii(C); }
	return FString(std::move(R));
}

FString FString::ToLower() const
{
	std::string R(Data);
	for (char& C : R) { C = LowerAscii(C); }
	return FString(std::move(R));
}

FString FString::Reverse() const
{
	return FString(std::string(Data.rbegin(), Data.rend()));
}

FString FString::LeftPad(int32 Count) const
{
	const int32 Pad = Count - Len();
	// A string already as long as Count is returned whole, not cut.
	return Pad > 0 ? ChrN(Pad, ' ') + *this : *this;
}

FString FString::RightPad(int32 Count) const
{
	const int32 Pad = Count - Len();
	return Pad > 0 ? *this + ChrN(Pad, ' ') : *this;
}

bool FString::IsNumeric() const
{
	// The engine's rule: optional sign, digits with at most one '.', nothing else.
	if (Data.empty()) { return false; }
	size_t I = 0;
	if (Data[0] == '-' || Data[0] == '+') { I = 1; }
	bool bHasDot = false;
	bool bHasDigit = false;
	for (; I < Data.size(); ++I)
	{
		const char C = Data[I];
		if (C == '.')
		{
			if (bHasDot) { return false; }
			bHasDot = true;
		}
		else if (C >= '0' && C <= '9') { bHasDigit = true; }
		else { return false; }
	}
	// A sign or dot alone is not a number, while "5." and ".5" are.
	return bHasDigit;
}

bool FString::ToBool() const
{
	return FCString::ToBool(Data.c_str());
}

FString FString::Printf(const TCHAR* Format, ...)
{
	va_list Args;
	va_start(Args, Format);
	va_list Copy;
	// The first vsnprintf uses up Args, so a second pass over the arguments needs its own copy.
	va_copy(Copy, Args);
	char Stack[512];
	const int Needed = std::vsnprintf(Stack, sizeof(Stack), Format, Args);
	va_end(Args);
	FString Result;
	if (Needed < 0) { va_end(Copy); return Result; }
	// Needed excludes the terminator: 511 characters fit the stack buffer, 512 do not.
	if ((size_t)Needed < sizeof(Stack))
	{
		Result.Data.assign(Stack, (size_t)Needed);
	}
	else
	{
		// vsnprintf also writes a terminator, so the buffer is one byte larger until the final
		// resize removes it.
		Result.Data.resize((size_t)Needed + 1);
		std::vsnprintf(Result.Data.data(), (size_t)Needed + 1, Format, Copy);
		Result.Data.resize((size_t)Needed);
	}
	va_end(Copy);
	return Result;
}

FString FString::SanitizeFloat(double Value, int32 MinFractionalDigits)
{
	if (Value == 0.0) { Value = 0.0; } // negative zero prints as zero
	FString Text = Printf("%f", Value);
	// Infinities and NaN print as words, with no zeros to trim.
	if (!std::isfinite(Value)) { return Text; }
	const int32 Dot = Text.Find(".", ESearchCase::CaseSensitive);
	if (Dot == INDEX_NONE) { return Text; }
	int32 End = Text.Len();
	// Trailing zeros are trimmed down to this point. With a minimum of 1, "2.000000" has its dot
	// at 1, so MinEnd is 3 and the result is "2.0"; with 0 the dot goes as well, giving "2".
	const int32 MinEnd = Dot + 1 + (MinFractionalDigits < 0 ? 0 : MinFractionalDigits);
	while (End > MinEnd && Text[End - 1] == '0') { --End; }
	if (MinFractionalDigits == 0 && End == Dot + 1) { End = Dot; }
	return Text.Left(End);
}

uint32 GetTypeHash(const FString& S)
{
	// FNV-1a over the lower-cased bytes, so that keys equal ignoring case hash alike.
	uint32 Hash = 2166136261u;
	for (char C : S.ToView())
	{
		// The cast to uint8 stops bytes from 0x80 up from sign-extending into the upper bits of
		// the hash.
		Hash ^= (uint8)LowerAscii(C);
		Hash *= 16777619u;
	}
	return Hash;
}

FString LexToString(const FString& S) { return S; }
FString LexToString(int32 V) { return FString::FromInt(V); }
FString LexToString(int64 V) { return FString::FromInt(V); }
FString LexToString(uint32 V) { return FString::Printf("%u", V); }
FString LexToString(uint64 V) { return FString::Printf("%llu", V); }
FString LexToString(float V) { return FString::SanitizeFloat(V); }
FString LexToString(double V) { return FString::SanitizeFloat(V); }
FString LexToString(bool V) { return V ? FString("true") : FString("false"); }
FString LexToString(const TCHAR* S) { return FString(S); }

// These number parsers read the longest numeric start and ignore the rest: "12abc" gives 12 and
// "abc" gives 0. S must not be null, as the strto functions dereference it.
void LexFromString(int32& Out, const TCHAR* S) { Out = (int32)std::strtol(S, nullptr, 10); }
void LexFromString(int64& Out, const TCHAR* S) { Out = std::strtoll(S, nullptr, 10); }
void LexFromString(uint32& Out, const TCHAR* S) { Out = (uint32)std::strtoul(S, nullptr, 10); }
void LexFromString(uint64& Out, const TCHAR* S) { Out = std::strtoull(S, nullptr, 10); }
void LexFromString(float& Out, const TCHAR* S) { Out = std::strtof(S, nullptr); }
void LexFromString(double& Out, const TCHAR* S) { Out = std::strtod(S, nullptr); }
void LexFromString(bool& Out, const TCHAR* S) { Out = FString(S).ToBool(); }
void LexFromString(FString& Out, const TCHAR* S) { Out = S; }

namespace
{
	template <typename T, typename Parser>
	bool TryParseWhole(T& Out, const TCHAR* S, Parser Parse)
	{
		if (!S || !*S) { return false; }
		char* End = nullptr;
		// The strto functions set errno on a range error but do not clear it on success, so an
		// older value must be wiped first.
		errno = 0;
		const auto Value = Parse(S, &End);
		// End equal to S means no number was found at all.
		if (errno == ERANGE || End == S) { return false; }
		// The strto functions skip leading white space themselves; this allows it after the number
		// too, so " 42 " parses while "42x" fails.
		while (*End && IsSpace(*End)) { ++End; }
		if (*End) { return false; }
		// Out is written on success alone, so a caller's default survives a failed parse.
		Out = (T)Value;
		return true;
	}
}

bool LexTryParseString(int32& Out, const TCHAR* S)
{
	long long V = 0;
	if (!TryParseWhole(V, S, [](const char* P, char** E) { return std::strtoll(P, E, 10); })) { return false; }
	// Parsing in 64 bits lets a value such as 2147483648 be read exactly and then refused, rather
	// than wrapped.
	if (V < MIN_int32 || V > MAX_int32) { return false; }
	Out = (int32)V;
	return true;
}
bool LexTryParseString(int64& Out, const TCHAR* S) { return TryParseWhole(Out, S, [](const char* P, char** E) { return std::strtoll(P, E, 10); }); }
bool LexTryParseString(uint64& Out, const TCHAR* S) { return TryParseWhole(Out, S, [](const char* P, char** E) { return std::strtoull(P, E, 10); }); }
bool LexTryParseString(double& Out, const TCHAR* S) { return TryParseWhole(Out, S, [](const char* P, char** E) { return std::strtod(P, E); }); }
bool LexTryParseString(float& Out, const TCHAR* S) { return TryParseWhole(Out, S, [](const char* P, char** E) { return std::strtof(P, E); }); }
