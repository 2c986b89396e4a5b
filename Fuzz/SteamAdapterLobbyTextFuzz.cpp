// What the Steam adapter reads of a Steam lobby another member wrote: the kicked list it checks the
// local player against, and member data (the hm_ values) as its announcement reader takes them.
// Input: fields split at '\n', each handed over as Steam's bytes (no terminator when it is as long
// as Steam's limit or longer, so a read past the limit is a sanitizer report): the kicked list, the
// local player's id (decimal; a fixed id when empty or malformed), then the five hm_ values.
// Invariants: a read takes the bytes up to the first zero and at most 8192 of them; the list names the
// player only by a whole comma-separated piece within those bytes; an announcement the reader takes is
// a plain address of the writer's own.
#include "FuzzAnnouncementCheck.h"
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "FuzzQuietLog.h"
#include "HostMigrationAdapter_Steam.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
	constexpr size_t SteamLimit = 8192;
	constexpr uint64 FixedPlayer = 76561198000000001ull;
	constexpr uint64 Writer = 76561198000000002ull;

	/** The field as Steam's buffer: terminated only when shorter than the limit. */
	std::unique_ptr<char[]> SteamBytes(std::string_view Field)
	{
		const size_t Length = Field.size() < SteamLimit ? Field.size() + 1 : Field.size();
		std::unique_ptr<char[]> Bytes(new char[Length]);
		if (!Field.empty()) { std::memcpy(Bytes.get(), Field.data(), Field.size()); }
		if (Field.size() < SteamLimit) { Bytes[Field.size()] = 0; }
		return Bytes;
	}

	/** Reference: the bytes a reader of Steam's data sees. */
	std::string_view Expected(std::string_view Field)
	{
		Field = Field.substr(0, SteamLimit);
		return Field.substr(0, std::min(Field.find('\0'), Field.size()));
	}

	FString ReadChecked(std::string_view Field)
	{
		const std::unique_ptr<char[]> Bytes = SteamBytes(Field);
		const FString Text = UHostMigrationAdapter_Steam::ReadLobbyText(Bytes.get());
		const std::string_view Want = Expected(Field);
		FUZZ_CHECK(Text.Len() == (int32)Want.size() && (Want.empty() || std::memcmp(*Text, Want.data(), Want.size()) == 0));
		return Text;
	}

	uint64 PlayerOf(std::string_view Field)
	{
		if (Field.empty() || Field.size() > 19) { return FixedPlayer; }
		uint64 Value = 0;
		for (char C : Field)
		{
			if (C < '0' || C > '9') { return FixedPlayer; }
			Value = Value * 10 + uint64(C - '0');
		}
		return Value;
	}

	void CheckKickedList(std::string_view Field, uint64 Player)
	{
		const std::unique_ptr<char[]> Bytes = SteamBytes(Field);
		const bool bNamed = UHostMigrationAdapter_Steam::IsNamedInKickedList(Bytes.get(), Player);
		const std::string Id = std::to_string(Player);
		bool bWant = false;
		std::string_view Rest = Expected(Field);
		while (!bWant)
		{
			const size_t Comma = Rest.find(',');
			bWant = Rest.substr(0, Comma) == Id;
			if (Comma == std::string_view::npos) { break; }
			Rest.remove_prefix(Comma + 1);
		}
		FUZZ_CHECK(bNamed == bWant);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	QuietHostMigrationLog();
	std::vector<std::string_view> Fields;
	std::string_view Rest(reinterpret_cast<const char*>(Data), Size);
	while (Fields.size() < 6)
	{
		const size_t Newline = Rest.find('\n');
		Fields.push_back(Rest.substr(0, Newline));
		if (Newline == std::string_view::npos) { Rest = std::string_view(); break; }
		Rest.remove_prefix(Newline + 1);
	}
	Fields.push_back(Rest);
	Fields.resize(7);

	CheckKickedList(Fields[0], PlayerOf(Fields[1]));

	// The member's values as the adapter reads them, keyed by the member's own Steam id.
	FHostMigrationMemberValues Values;
	const FString Own = FString::Printf(TEXT("%llu"), (unsigned long long)Writer);
	Values.WriterIds.Add(Own);
	Values.Addr = ReadChecked(Fields[2]);
	Values.Epoch = ReadChecked(Fields[3]);
	Values.Players = ReadChecked(Fields[4]);
	Values.Loading = ReadChecked(Fields[5]);
	Values.Beat = ReadChecked(Fields[6]);
	CheckAnnouncementIsWritersOwn(EHostMigrationKeyChannel::Steam, Values, Own);
	ForgetLoggedLines();
	return 0;
}
