// FString: the engine's string. Text is UTF-8 in memory (TCHAR is char); Len() counts bytes.
// Comparison, operator== and GetTypeHash ignore letter case, as the engine's do; case-sensitive
// comparison is asked for with ESearchCase::CaseSensitive.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include <string>
#include <string_view>

namespace ESearchCase { enum Type { CaseSensitive, IgnoreCase }; }
namespace ESearchDir { enum Type { FromStart, FromEnd }; }

// Owns its text in one std::string. Lengths, indices and counts in the inline methods are bytes,
// so a position can fall inside a multi-byte character.
class FString
{
	std::string Data;

public:
	using ElementType = TCHAR;

	FString() = default;
	// A null pointer gives an empty string. Overloads that wrap a TCHAR pointer in FString inherit
	// this.
	FString(const TCHAR* Str) : Data(Str ? Str : "") {}
	FString(const std::string& Str) : Data(Str) {}
	FString(std::string&& Str) : Data(std::move(Str)) {}
	explicit FString(std::string_view Str) : Data(Str) {}
	// Copies exactly Count bytes without stopping at a terminator, so Str must hold that many. A
	// null Str or a Count of 0 or less gives an empty string.
	FString(int32 Count, const TCHAR* Str) : Data(Str ? std::string(Str, Count > 0 ? (size_t)Count : 0) : std::string()) {}
	FString(const FString&) = default;
	// The standard leaves a moved-from std::string unspecified; clearing it makes the source
	// reliably empty.
	FString(FString&& Other) noexcept : Data(std::move(Other.Data)) { Other.Data.clear(); }
	FString& operator=(const FString&) = default;
	FString& operator=(FString&& Other) noexcept
	{
		// Without the self test, moving a string onto itself would end with its own text cleared.
		if (this != &Other) { Data = std::move(Other.Data); Other.Data.clear(); }
		return *this;
	}
	FString& operator=(const TCHAR* Str) { Data = Str ? Str : ""; return *this; }

	// Access
	const TCHAR* operator*() const { return Data.c_str(); }
	// "é" counts as 2 here, since it takes two bytes in UTF-8.
	int32 Len() const { return (int32)Data.size(); }
	bool IsEmpty() const { return Data.empty(); }
	bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Len(); }
	// Unchecked access to one byte; use IsValidIndex first when the index may be out of range.
	TCHAR& operator[](int32 Index) { return Data[Index]; }
	const TCHAR& operator[](int32 Index) const { return Data[Index]; }
	const std::string& ToStdString() const { return Data; }
	// The view points into this string, so it must not outlive the string or be used after its
	// text changes.
	std::string_view ToView() const { return Data; }
	TArray<TCHAR> GetCharArray() const;
	// Capacity rather than length, and short strings may live inside the object, so this is not an
	// exact heap figure.
	SIZE_T GetAllocatedSize() const { return Data.capacity(); }
	auto begin() { return Data.begin(); }
	auto end() { return Data.end(); }
	auto begin() const { return Data.begin(); }
	auto end() const { return Data.end(); }

	// Building
	void Empty(int32 Slack = 0) { Data.clear(); Data.shrink_to_fit(); if (Slack > 0) { Data.reserve(Slack); } }
	// Keeps the current buffer for reuse, while Empty asks for it to be given back before
	// reserving Slack.
	void Reset(int32 Slack = 0) { Data.clear(); if (Slack > 0) { Data.reserve(Slack); } }
	void Reserve(int32 Count) { if (Count > 0) { Data.reserve(Count); } }
	FString& Append(const FString& Str) { Data += Str.Data; return *this; }
	FString& Append(const TCHAR* Str) { if (Str) { Data += Str; } return *this; }
	// Like the counted constructor, this takes Count bytes as they are, zeros included. A null Str
	// or a Count of 0 or less appends nothing.
	FString& Append(const TCHAR* Str, int32 Count) { if (Str && Count > 0) { Data.append(Str, Count); } return *this; }
	// Adds a single byte, so a character outside ASCII has to be appended as a string.
	FString& AppendChar(TCHAR C) { Data.push_back(C); return *this; }
	FString& AppendInt(int32 Value) { Data += std::to_string(Value); return *this; }
	FString& operator+=(const FString& Str) { return Append(Str); }
	FString& operator+=(const TCHAR* Str) { return Append(Str); }
	// An integer argument converts to TCHAR: += 65 appends "A". AppendInt is the call that writes
	// "65".
	FString& operator+=(TCHAR C) { return AppendChar(C); }
	FString& operator/=(const FString& Str);
	FString& operator/=(const TCHAR* Str) { return *this /= FString(Str); }
	// Index may run from 0 to Len(), where Len() appends.
	void InsertAt(int32 Index, TCHAR C) { Data.insert(Data.begin() + Index, C); }
	void InsertAt(int32 Index, const FString& Str) { Data.insert((size_t)Index, Str.Data); }
	// A Count reaching past the end is cut to what is left. An Index beyond Len() makes
	// std::string throw.
	void RemoveAt(int32 Index, int32 Count = 1) { Data.erase((size_t)Index, (size_t)Count); }
	bool RemoveFromStart(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	bool RemoveFromEnd(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);

	// Comparison
	bool Equals(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;
	// Only the sign of the result matters to the relational operators below. The default is
	// case-sensitive, so they pass IgnoreCase explicitly.
	int32 Compare(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;
	bool StartsWith(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	// Ignores case unless told otherwise, whereas Equals and Compare respect it by default.
	bool Contains(const FString& Sub, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(Sub, SearchCase, SearchDir) != INDEX_NONE;
	}
	bool MatchesWildcard(const FString& Wildcard, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;

	// Searching
	int32 Find(const FString& Sub, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const;
	bool FindChar(TCHAR C, int32& OutIndex) const;
	bool FindLastChar(TCHAR C, int32& OutIndex) const;
	template <typename Predicate>
	int32 FindLastCharByPredicate(Predicate Pred, int32 Count) const
	{
		// Looks only at the first Count bytes, from back to front. In "a/b/c" with Count 3 and a
		// test for '/', it starts at index 2 and returns 1. A Count of 0 or less returns
		// INDEX_NONE.
		for (int32 I = (Count > Len() ? Len() : Count) - 1; I >= 0; --I) { if (Pred(Data[I])) { return I; } }
		return INDEX_NONE;
	}

	// Slicing
	FString Left(int32 Count) const;
	FString LeftChop(int32 Count) const;
	FString Right(int32 Count) const;
	FString RightChop(int32 Count) const;
	FString Mid(int32 Start, int32 Count = MAX_int32) const;
	// The Inline forms build the result in a new string and then move it in, so they save the
	// caller an assignment, not an allocation.
	void LeftInline(int32 Count) { *this = Left(Count); }
	void LeftChopInline(int32 Count) { *this = LeftChop(Count); }
	void RightInline(int32 Count) { *this = Right(Count); }
	void RightChopInline(int32 Count) { *this = RightChop(Count); }
	void MidInline(int32 Start, int32 Count = MAX_int32) { *this = Mid(Start, Count); }
	bool Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const;
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delimiter, bool bCullEmpty = true) const;
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* const* Delimiters, int32 NumDelimiters, bool bCullEmpty = true) const;
	int32 ParseIntoArrayWS(TArray<FString>& OutArray, const TCHAR* ExtraDelimiter = nullptr, bool bCullEmpty = true) const;
	int32 ParseIntoArrayLines(TArray<FString>& OutArray, bool bCullEmpty = true) const;

	// Transforming
	FString TrimStart() const;
	FString TrimEnd() const;
	FString TrimStartAndEnd() const;
	void TrimStartInline() { *this = TrimStart(); }
	void TrimEndInline() { *this = TrimEnd(); }
	void TrimStartAndEndInline() { *this = TrimStartAndEnd(); }
	FString TrimQuotes(bool* bQuotesRemoved = nullptr) const;
	FString TrimChar(TCHAR C, bool* bCharRemoved = nullptr) const;
	FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	int32 ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	FString ReplaceCharWithEscapedChar() const;
	FString ToUpper() const;
	FString ToLower() const;
	void ToUpperInline() { *this = ToUpper(); }
	void ToLowerInline() { *this = ToLower(); }
	FString Reverse() const;
	FString LeftPad(int32 Count) const;
	FString RightPad(int32 Count) const;
	bool IsNumeric() const;
	bool ToBool() const;

	// Making
	static FString Printf(const TCHAR* Format, ...) __attribute__((format(printf, 1, 2)));
	// Takes int64, so it covers values that AppendInt, with its int32 parameter, cannot.
	static FString FromInt(int64 Value) { return FString(std::to_string(Value)); }
	static FString SanitizeFloat(double Value, int32 MinFractionalDigits = 1);
	static FString Chr(TCHAR C) { return FString(std::string(1, C)); }
	// A negative Count is treated as 0; converted straight to size_t it would become a huge
	// length.
	static FString ChrN(int32 Count, TCHAR C) { return FString(std::string(Count > 0 ? (size_t)Count : 0, C)); }
	template <typename RangeType>
	static FString Join(const RangeType& Range, const TCHAR* Separator)
	{
		FString Result;
		bool bFirst = true;
		for (const auto& Element : Range)
		{
			// The separator goes before each element but the first, so "a", "b", "c" with ", "
			// gives "a, b, c", and an empty range gives an empty string. A null Separator adds
			// nothing.
			if (!bFirst) { Result += Separator; }
			// Elements must be of a type operator+= accepts; numbers need converting to text
			// first.
			Result += Element;
			bFirst = false;
		}
		return Result;
	}

	friend FString operator+(const FString& A, const FString& B) { FString R(A); R += B; return R; }
	// A temporary on the left is extended and moved out, so a chain such as A + B + C copies A
	// once and then keeps growing the same buffer.
	friend FString operator+(FString&& A, const FString& B) { A += B; return std::move(A); }
	friend FString operator+(const FString& A, const TCHAR* B) { FString R(A); R += B; return R; }
	friend FString operator+(FString&& A, const TCHAR* B) { A += B; return std::move(A); }
	friend FString operator+(const TCHAR* A, const FString& B) { FString R(A); R += B; return R; }
	friend FString operator/(const FString& A, const FString& B) { FString R(A); R /= B; return R; }
	friend FString operator/(const FString& A, const TCHAR* B) { FString R(A); R /= B; return R; }

	// Letter case is ignored, as with the engine's strings.
	friend bool operator==(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::IgnoreCase); }
	// B is wrapped in an FString, so a null pointer equals an empty string.
	friend bool operator==(const FString& A, const TCHAR* B) { return A.Equals(FString(B), ESearchCase::IgnoreCase); }
	friend bool operator==(const TCHAR* A, const FString& B) { return B.Equals(FString(A), ESearchCase::IgnoreCase); }
	friend bool operator!=(const FString& A, const FString& B) { return !(A == B); }
	friend bool operator!=(const FString& A, const TCHAR* B) { return !(A == B); }
	friend bool operator!=(const TCHAR* A, const FString& B) { return !(B == A); }
	// Ordering ignores case to agree with operator==: "abc" and "ABC" are equivalent, so a sorted
	// container using this operator treats them as one key.
	friend bool operator<(const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; }
	friend bool operator>(const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) > 0; }
	friend bool operator<=(const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) <= 0; }
	friend bool operator>=(const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) >= 0; }
};

// Case-insensitive, consistent with operator==.
uint32 GetTypeHash(const FString& S);

// Lexical conversions the engine offers in LexToString / LexFromString.
FString LexToString(const FString& S);
FString LexToString(int32 V);
FString LexToString(int64 V);
FString LexToString(uint32 V);
FString LexToString(uint64 V);
FString LexToString(float V);
FString LexToString(double V);
// Without its own overload a bool would promote to int32 and be converted as a number.
FString LexToString(bool V);
// Needed for literals: a pointer converts to bool more readily than to FString, so without this
// overload LexToString("x") would pick the bool one.
FString LexToString(const TCHAR* S);
// The LexFromString family returns nothing, so a caller that must know whether the text parsed
// needs LexTryParseString.
void LexFromString(int32& Out, const TCHAR* S);
void LexFromString(int64& Out, const TCHAR* S);
void LexFromString(uint32& Out, const TCHAR* S);
void LexFromString(uint64& Out, const TCHAR* S);
void LexFromString(float& Out, const TCHAR* S);
void LexFromString(double& Out, const TCHAR* S);
void LexFromString(bool& Out, const TCHAR* S);
void LexFromString(FString& Out, const TCHAR* S);
// Out binds by reference, so its type must match exactly; uint32 and bool have no overload in this
// group.
bool LexTryParseString(int32& Out, const TCHAR* S);
bool LexTryParseString(int64& Out, const TCHAR* S);
bool LexTryParseString(uint64& Out, const TCHAR* S);
bool LexTryParseString(double& Out, const TCHAR* S);
bool LexTryParseString(float& Out, const TCHAR* S);
