#include "UObject/NameTypes.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
	// Entry 0 is "None". Interning is process-wide: names mean the same in every simulated process.
	struct FNameTable
	{
		std::vector<std::string> Texts{ "None" };
		std::unordered_map<std::string, uint32> ByLowerText{ { "none", 0 } };

		static FNameTable& Get()
		{
			static FNameTable Table;
			return Table;
		}
	};

	std::string Lower(const TCHAR* S)
	{
		std::string R(S);
		for (char& C : R) { if (C >= 'A' && C <= 'Z') { C = char(C - 'A' + 'a'); } }
		return R;
	}
}

FName::FName(const TCHAR* Name, EFindName FindType)
{
	if (!Name || !*Name) { return; }
	FNameTable& Table = FNameTable::Get();
	std::string Key = Lower(Name);
	auto It = Table.ByLowerText.find(Key);
	if (It != Table.ByLowerText.end())
	{
		ComparisonIndex = DisplayIndex = It->second;
		return;
	}
	if (FindType == FNAME_Find) { return; }
	const uint32 Index = (uint32)Table.Texts.size();
	Table.Texts.emplace_back(Name);
	Table.ByLowerText.emplace(std::move(Key), Index);
	ComparisonIndex = DisplayIndex = Index;
}

FString FName::ToString() const
{
	return FString(FNameTable::Get().Texts[DisplayIndex]);
}

const FName NAME_GameNetDriver(TEXT("GameNetDriver"));
const FName NAME_PendingNetDriver(TEXT("PendingNetDriver"));
const FName NAME_BeaconNetDriver(TEXT("BeaconNetDriver"));
const FName NAME_DemoNetDriver(TEXT("DemoNetDriver"));
const FName NAME_GameSession(TEXT("GameSession"));
const FName NAME_GamePort(TEXT("GamePort"));
const FName NAME_PartySession(TEXT("PartySession"));
const FName NAME_Zlib(TEXT("Zlib"));
const FName NAME_Gzip(TEXT("Gzip"));
const FName NAME_Game(TEXT("Game"));
const FName NAME_Engine(TEXT("Engine"));
const FName NAME_Default(TEXT("Default"));
