// FGuid: the engine's 128-bit identifier, four 32-bit words. The all-zero value means "no id".
// New ids come from the run's seeded random source (FGlobalRandom), so a seeded run makes the
// same ids in the same order.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Serialization/Archive.h"

enum class EGuidFormats
{
	/** 32 upper-case hex digits: 00000000000000000000000000000000 */
	Digits,
	/** 32 lower-case hex digits. */
	DigitsLower,
	/** 00000000-0000-0000-0000-000000000000 */
	DigitsWithHyphens,
	/** 8-4-4-4-12 with lower-case digits. */
	DigitsWithHyphensLower,
	/** {00000000-0000-0000-0000-000000000000} */
	DigitsWithHyphensInBraces,
	/** (00000000-0000-0000-0000-000000000000) */
	DigitsWithHyphensInParentheses,
	/** {0x00000000,0x0000,0x0000,{0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00}} */
	HexValuesInBraces,
	/** 00000000-00000000-00000000-00000000 */
	UniqueObjectGuid,
};

struct CORE_API FGuid
{
	uint32 A = 0;
	uint32 B = 0;
	uint32 C = 0;
	uint32 D = 0;

	constexpr FGuid() = default;
	constexpr FGuid(uint32 InA, uint32 InB, uint32 InC, uint32 InD) : A(InA), B(InB), C(InC), D(InD) {}
	/** Parses any format Parse accepts; zero when the text is not a GUID. */
	explicit FGuid(const FString& InGuidStr);

	/** Any word nonzero. */
	bool IsValid() const { return (A | B | C | D) != 0; }
	void Invalidate() { A = B = C = D = 0; }

	uint32& operator[](int32 Index);
	const uint32& operator[](int32 Index) const;

	friend bool operator==(const FGuid& X, const FGuid& Y) { return ((X.A ^ Y.A) | (X.B ^ Y.B) | (X.C ^ Y.C) | (X.D ^ Y.D)) == 0; }
	friend bool operator!=(const FGuid& X, const FGuid& Y) { return !(X == Y); }
	friend bool operator<(const FGuid& X, const FGuid& Y)
	{
		return ((X.A < Y.A) ? true : ((X.A > Y.A) ? false :
			((X.B < Y.B) ? true : ((X.B > Y.B) ? false :
			((X.C < Y.C) ? true : ((X.C > Y.C) ? false :
			((X.D < Y.D) ? true : false)))))));
	}

	FString ToString(EGuidFormats Format = EGuidFormats::Digits) const;
	/** Appends the text form to Out. */
	void AppendString(FString& Out, EGuidFormats Format = EGuidFormats::Digits) const { Out += ToString(Format); }

	/** A new id from the run's seeded source; never the all-zero id. */
	static FGuid NewGuid();
	/** An id derived from the MD5 of the text and the seed: the same input gives the same id. */
	static FGuid NewDeterministicGuid(const FString& ObjectPath, uint64 Seed = 0);
	/** Mixes two ids word by word into a third. */
	static FGuid Combine(const FGuid& GuidA, const FGuid& GuidB);

	/** Parses the Digits, hyphenated, braced, parenthesised, hex-values and object-guid forms. */
	static bool Parse(const FString& GuidString, FGuid& OutGuid);
	/** Parses only the given format. */
	static bool ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid);

	/** Always true; lets a struct property export the id as text the way the engine does. */
	bool ExportTextItem(FString& ValueStr, const FGuid& DefaultValue) const { (void)DefaultValue; ValueStr += ToString(); return true; }
	bool Serialize(FArchive& Ar) { Ar << *this; return true; }

	friend FArchive& operator<<(FArchive& Ar, FGuid& G)
	{
		return Ar << G.A << G.B << G.C << G.D;
	}
	friend uint32 GetTypeHash(const FGuid& Guid)
	{
		// Mixed through the engine's lookup2 combine so that ids differing in one word spread.
		return HashCombine(HashCombine(Guid.A, Guid.B), HashCombine(Guid.C, Guid.D));
	}
};

// The four words sit in memory as they go on the wire (little-endian, no padding), so arrays of
// ids are read and written as one block.
template<> struct TCanBulkSerialize<FGuid> { static constexpr bool Value = true; };
template<> struct TArchiveMinSize<FGuid> { static constexpr int64 Value = 16; };

inline FString LexToString(const FGuid& Value) { return Value.ToString(); }
inline void LexFromString(FGuid& Result, const TCHAR* String) { FGuid::Parse(FString(String), Result); }
