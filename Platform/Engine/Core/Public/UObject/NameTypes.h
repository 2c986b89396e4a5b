// FName: an interned, case-insensitive name. Two names are equal when their texts are equal
// ignoring case; the text of the first spelling interned is the one shown.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

enum EName { NAME_None = 0 };
enum EFindName { FNAME_Find, FNAME_Add };

class FName
{
	uint32 ComparisonIndex = 0; // 0 is None
	uint32 DisplayIndex = 0;

public:
	FName() = default;
	FName(EName) {}
	FName(const TCHAR* Name, EFindName FindType = FNAME_Add);
	FName(const FString& Name, EFindName FindType = FNAME_Add) : FName(*Name, FindType) {}

	bool IsNone() const { return ComparisonIndex == 0; }
	bool IsValid() const { return true; }
	FString ToString() const;
	void ToString(FString& Out) const { Out = ToString(); }
	void AppendString(FString& Out) const { Out += ToString(); }
	uint32 GetComparisonIndex() const { return ComparisonIndex; }
	bool IsEqual(const FName& Other) const { return ComparisonIndex == Other.ComparisonIndex; }
	int32 Compare(const FName& Other) const { return ToString().Compare(Other.ToString(), ESearchCase::IgnoreCase); }
	// Lexical order ignoring case, for sorting by name.
	bool LexicalLess(const FName& Other) const { return Compare(Other) < 0; }

	bool operator==(const FName& Other) const { return ComparisonIndex == Other.ComparisonIndex; }
	bool operator!=(const FName& Other) const { return ComparisonIndex != Other.ComparisonIndex; }
	bool operator==(EName) const { return ComparisonIndex == 0; }
	bool operator!=(EName) const { return ComparisonIndex != 0; }
	// Fast order by interning index; not alphabetical.
	bool operator<(const FName& Other) const { return ComparisonIndex < Other.ComparisonIndex; }

	friend uint32 GetTypeHash(const FName& Name) { return Name.ComparisonIndex * 2654435761u; }
};

inline FString LexToString(const FName& Name) { return Name.ToString(); }

// The engine's well-known names.
extern const FName NAME_GameNetDriver;
extern const FName NAME_PendingNetDriver;
extern const FName NAME_BeaconNetDriver;
extern const FName NAME_DemoNetDriver;
extern const FName NAME_GameSession;
/** The port kind of a session's connect string. */
extern const FName NAME_GamePort;
extern const FName NAME_PartySession;
extern const FName NAME_Zlib;
extern const FName NAME_Gzip;
extern const FName NAME_Game;
extern const FName NAME_Engine;
extern const FName NAME_Default;
