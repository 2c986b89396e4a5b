// The Steam stand-in's lobby-search filters over a lobby's data: a numerical filter reads the leading
// decimal integer of another player's value, a string filter compares the whole value.
// Input: the comparison (every value the enumeration can hold, named or not), the filter's number, a
// flags byte (numerical; the lobby holds the filter's key), the key (up to 7 bytes), then the value.
// Invariants: a lobby passes only as a reference reader says: a numerical filter needs the key and a
// leading integer (white space, a sign, digits; past 64 bits it is the nearest 64-bit value), compared
// as the comparison says; a comparison outside the enumeration passes nothing.
#include "FuzzCheck.h"
#include "SteamClient.h"
#include "SteamMatchmakingImpl.h"
#include "SteamNetworkState.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
	bool IsSpace(char C) { return C == ' ' || (C >= '\t' && C <= '\r'); }

	/** The leading integer as the filter documents it, saturated at 64 bits; false when there is none. */
	bool LeadingInteger(const std::string& Stored, long long& Out)
	{
		const std::string Text(Stored.c_str());
		size_t Index = 0;
		while (Index < Text.size() && IsSpace(Text[Index])) { ++Index; }
		bool bNegative = false;
		if (Index < Text.size() && (Text[Index] == '+' || Text[Index] == '-')) { bNegative = Text[Index] == '-'; ++Index; }
		if (Index >= Text.size() || Text[Index] < '0' || Text[Index] > '9') { return false; }
		unsigned long long Magnitude = 0;
		bool bSaturated = false;
		for (; Index < Text.size() && Text[Index] >= '0' && Text[Index] <= '9'; ++Index)
		{
			const unsigned Digit = unsigned(Text[Index] - '0');
			if (Magnitude > (ULLONG_MAX - Digit) / 10) { bSaturated = true; continue; }
			Magnitude = Magnitude * 10 + Digit;
		}
		if (bNegative) { Out = (bSaturated || Magnitude > (unsigned long long)LLONG_MAX + 1) ? LLONG_MIN : (long long)(0 - Magnitude); }
		else { Out = (bSaturated || Magnitude > (unsigned long long)LLONG_MAX) ? LLONG_MAX : (long long)Magnitude; }
		return true;
	}

	bool Holds(int Comparison, int Sign)
	{
		switch (Comparison)
		{
		case -2: return Sign <= 0;
		case -1: return Sign < 0;
		case 0: return Sign == 0;
		case 1: return Sign > 0;
		case 2: return Sign >= 0;
		case 3: return Sign != 0;
		default: return false;
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 7) { return 0; }
	FSteamLobbyFilter Filter;
	// An enumeration of -2 to 3 holds -4 to 3: another value cannot be formed.
	const int Comparison = int(Data[0] & 7) - 4;
	Filter.Comparison = (ELobbyComparison)Comparison;
	std::memcpy(&Filter.NumberValue, Data + 1, sizeof(int32));
	const uint8_t Flags = Data[5];
	Filter.bNumerical = (Flags & 1) != 0;
	const size_t KeyLength = std::min<size_t>(Data[6] % 8, Size - 7);
	Filter.Key.assign(reinterpret_cast<const char*>(Data + 7), KeyLength);
	const std::string Value(reinterpret_cast<const char*>(Data + 7 + KeyLength), Size - 7 - KeyLength);
	Filter.StringValue = (Flags & 4) ? Value : std::string("5");

	FSteamKeyValues Lobby;
	const bool bHasKey = (Flags & 2) != 0;
	Lobby.emplace_back(bHasKey ? Filter.Key : Filter.Key + "_", Value);
	const bool bMatched = FSteamMatchmakingImpl::MatchesFilter(Lobby, Filter);

	bool bWant = false;
	if (Filter.bNumerical)
	{
		long long Number = 0;
		if (bHasKey && LeadingInteger(Value, Number))
		{
			bWant = Holds(Comparison, Number < Filter.NumberValue ? -1 : (Number > Filter.NumberValue ? 1 : 0));
		}
	}
	else
	{
		const std::string& Held = bHasKey ? Value : std::string();
		bWant = Holds(Comparison, Held < Filter.StringValue ? -1 : (Held > Filter.StringValue ? 1 : 0));
	}
	FUZZ_CHECK(bMatched == bWant);
	return 0;
}
