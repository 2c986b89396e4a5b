#include "UObject/NameTypes.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
	char LowerChar(char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; }

	/** Eight bytes at once with their letters A-Z made lower case (bytes from 0x80 up stay as they are). */
	uint64 LowerWord(uint64 Word)
	{
		const uint64 Low = Word & 0x7F7F7F7F7F7F7F7Full;
		const uint64 AtLeastA = Low + 0x3F3F3F3F3F3F3F3Full;
		const uint64 AboveZ = Low + 0x2525252525252525ull;
		const uint64 Letters = AtLeastA & ~AboveZ & ~Word & 0x8080808080808080ull;
		return Word | (Letters >> 2);
	}

	/** Hash of the text ignoring letter case, eight bytes at a time (names are hashed on every lookup). */
	uint32 HashIgnoringCase(const char* Text, size_t Length)
	{
		uint64 Hash = 0x9E3779B97F4A7C15ull ^ (uint64)Length;
		size_t Index = 0;
		for (; Index + 8 <= Length; Index += 8)
		{
			uint64 Word;
			std::memcpy(&Word, Text + Index, 8);
			Hash = (Hash ^ LowerWord(Word)) * 0x100000001B3ull;
			Hash ^= Hash >> 29;
		}
		if (Index < Length)
		{
			uint64 Word = 0;
			std::memcpy(&Word, Text + Index, Length - Index);
			Hash = (Hash ^ LowerWord(Word)) * 0x100000001B3ull;
			Hash ^= Hash >> 29;
		}
		return (uint32)(Hash ^ (Hash >> 32));
	}

	bool EqualIgnoringCase(const char* A, const char* B, size_t Length)
	{
		// The same spelling is the usual case.
		if (std::memcmp(A, B, Length) == 0) { return true; }
		for (size_t Index = 0; Index < Length; ++Index)
		{
			if (LowerChar(A[Index]) != LowerChar(B[Index])) { return false; }
		}
		return true;
	}

	/**
	 * Entry 0 is "None". Interning is process-wide: names mean the same in every simulated process.
	 * The texts live in large blocks that never move and the lookup is an open-addressing table, so
	 * a new name costs no allocation of its own (a lookup none at all); names are kept for the
	 * process's life.
	 */
	struct FNameTable
	{
		struct FEntry
		{
			const char* Text = nullptr;
			uint32 Length = 0;
			uint32 Hash = 0;
		};

		static constexpr size_t BlockBytes = 64 * 1024;

		std::vector<FEntry> Entries;
		/** Entry index + 1 per slot, 0 for an empty slot; the size is a power of two, at most half full. */
		std::vector<uint32> Slots;
		std::vector<std::unique_ptr<char[]>> Blocks;
		size_t BlockUsed = BlockBytes;

		FNameTable()
		{
			Slots.assign(1024, 0);
			Add("None", 4, HashIgnoringCase("None", 4));
		}

		static FNameTable& Get()
		{
			static FNameTable Table;
			return Table;
		}

		/** The index of the text's name, or -1. */
		int64 Find(const char* Text, size_t Length, uint32 Hash) const
		{
			const size_t Mask = Slots.size() - 1;
			for (size_t Slot = Hash & Mask;; Slot = (Slot + 1) & Mask)
			{
				const uint32 Value = Slots[Slot];
				if (Value == 0) { return -1; }
				const FEntry& Entry = Entries[Value - 1];
				if (Entry.Hash == Hash && Entry.Length == Length && EqualIgnoringCase(Entry.Text, Text, Length)) { return Value - 1; }
			}
		}

		uint32 Add(const char* Text, size_t Length, uint32 Hash)
		{
			if ((Entries.size() + 1) * 2 > Slots.size()) { Grow(); }
			char* Stored = Store(Text, Length);
			const uint32 Index = (uint32)Entries.size();
			Entries.push_back(FEntry{ Stored, (uint32)Length, Hash });
			Place(Index);
			return Index;
		}

	private:
		char* Store(const char* Text, size_t Length)
		{
			const size_t Bytes = Length + 1;
			if (Bytes > BlockBytes / 4)
			{
				// A very long name gets a block of its own; the current block stays in use.
				Blocks.emplace_back(new char[Bytes]);
				char* Stored = Blocks.back().get();
				std::memcpy(Stored, Text, Length);
				Stored[Length] = 0;
				if (Blocks.size() >= 2) { std::swap(Blocks[Blocks.size() - 1], Blocks[Blocks.size() - 2]); }
				return Stored;
			}
			if (BlockUsed + Bytes > BlockBytes)
			{
				Blocks.emplace_back(new char[BlockBytes]);
				BlockUsed = 0;
			}
			char* Stored = Blocks.back().get() + BlockUsed;
			std::memcpy(Stored, Text, Length);
			Stored[Length] = 0;
			BlockUsed += Bytes;
			return Stored;
		}

		void Place(uint32 Index)
		{
			const size_t Mask = Slots.size() - 1;
			size_t Slot = Entries[Index].Hash & Mask;
			while (Slots[Slot] != 0) { Slot = (Slot + 1) & Mask; }
			Slots[Slot] = Index + 1;
		}

		void Grow()
		{
			Slots.assign(Slots.size() * 2, 0);
			for (uint32 Index = 0; Index < (uint32)Entries.size(); ++Index) { Place(Index); }
		}
	};
}

FName::FName(const TCHAR* Name, EFindName FindType)
{
	if (!Name || !*Name) { return; }
	FNameTable& Table = FNameTable::Get();
	const size_t Length = std::strlen(Name);
	const uint32 Hash = HashIgnoringCase(Name, Length);
	const int64 Found = Table.Find(Name, Length, Hash);
	if (Found >= 0)
	{
		ComparisonIndex = DisplayIndex = (uint32)Found;
		return;
	}
	if (FindType == FNAME_Find) { return; }
	ComparisonIndex = DisplayIndex = Table.Add(Name, Length, Hash);
}

FString FName::ToString() const
{
	const FNameTable::FEntry& Entry = FNameTable::Get().Entries[DisplayIndex];
	return FString(std::string_view(Entry.Text, Entry.Length));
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
