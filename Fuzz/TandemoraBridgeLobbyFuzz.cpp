// Other players' lobbies as the bridge turns them into engine sessions: the lobby's attributes into
// session settings, the search's build filter, and a player id made from bytes.
// Input: a byte N, then N bytes of id; the lobby's member counts and visibility, this build's id, then
// attributes (flags, key, value) to the end. Keys come from a fixed list with an optional digit, so the
// engine names the settings are keyed by stay bounded.
// Invariants: no core ("tdc_") key becomes a setting; every other attribute becomes exactly one setting
// of its type and value; the session's build is the lobby's, and a lobby the filter lets through names
// this build or none; an id from bytes is the bytes' text, never read past them, and names no other text.
#include "FuzzByteReader.h"
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "OnlineIdentityTandemora.h"
#include "OnlineSessionTandemora.h"
#include "OnlineSessionSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
	using FReader = FFuzzByteReader;

	const TCHAR* const Keys[] = { TEXT("BUILDUNIQUEID"), TEXT("buildUniqueId"), TEXT("MAPNAME"), TEXT("mapname"), TEXT("GAMEMODE"),
		TEXT("tdc_match"), TEXT("TDC_JIP"), TEXT("tdc_"), TEXT("TANDEMORABUCKET"), TEXT("SEARCHKEYWORDS"), TEXT("A"), TEXT("td") };
	constexpr int32 Sentinel = -424242;

	void CheckIdFromBytes(FReader& Reader)
	{
		FOnlineIdentityTandemora Identity(nullptr);
		const size_t Size = Reader.Byte() % 64;
		std::unique_ptr<uint8[]> Bytes(new uint8[Size ? Size : 1]);
		size_t Got = 0;
		while (Got < Size && Reader.More()) { Bytes[Got++] = Reader.Byte(); }
		const FUniqueNetIdPtr Id = Identity.CreateUniquePlayerId(Bytes.get(), (int32)Got);
		if (Got == 0)
		{
			FUZZ_CHECK(!Id.IsValid());
			return;
		}
		const size_t Length = Bytes[Got - 1] == 0 ? Got - 1 : Got;
		const void* Zero = std::memchr(Bytes.get(), 0, Length);
		if (Zero != nullptr)
		{
			FUZZ_CHECK(!Id.IsValid());
			return;
		}
		FUZZ_CHECK(Id.IsValid() && Id->GetType() == FName(TEXT("TANDEMORA")));
		const FString Text = Id->ToString();
		FUZZ_CHECK(Text.Len() == (int32)Length && (Length == 0 || std::memcmp(*Text, Bytes.get(), Length) == 0));
	}

	void CheckSetting(const FVariantData& Data, const FTandemoraAttribute& Attribute)
	{
		switch (Attribute.Type)
		{
		case ETandemoraAttributeType::Int:
		{
			const bool bSmall = Attribute.IntValue >= MIN_int32 && Attribute.IntValue <= MAX_int32;
			FUZZ_CHECK(Data.GetType() == (bSmall ? EOnlineKeyValuePairDataType::Int32 : EOnlineKeyValuePairDataType::Int64));
			int64 Value = 0;
			if (bSmall) { int32 Small = 0; FUZZ_CHECK(Data.GetValue(Small)); Value = Small; }
			else { FUZZ_CHECK(Data.GetValue(Value)); }
			FUZZ_CHECK(Value == Attribute.IntValue);
			break;
		}
		case ETandemoraAttributeType::Float: FUZZ_CHECK(Data.GetType() == EOnlineKeyValuePairDataType::Float); break;
		case ETandemoraAttributeType::Bool: { bool bValue = !Attribute.bBoolValue; FUZZ_CHECK(Data.GetValue(bValue) && bValue == Attribute.bBoolValue); break; }
		default: { FString Value; FUZZ_CHECK(Data.GetValue(Value) && Value.Equals(Attribute.StringValue, ESearchCase::CaseSensitive)); break; }
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FReader Reader{ Data, Size };
	CheckIdFromBytes(Reader);

	FTandemoraLobby Lobby;
	Lobby.LobbyId = TEXT("lobby");
	Lobby.MaxMembers = (int8)Reader.Byte();
	Lobby.NumMembers = (int8)Reader.Byte();
	Lobby.Visibility = (ETandemoraLobbyVisibility)(Reader.Byte() % 3);
	const int32 Build = Reader.Value<int32>();
	while (Reader.More() && Lobby.Attributes.Num() < 24)
	{
		const uint8 Flags = Reader.Byte();
		FString Key = Keys[Reader.Byte() % (sizeof(Keys) / sizeof(Keys[0]))];
		if (Flags & 16) { Key.AppendChar((TCHAR)('0' + Reader.Byte() % 8)); }
		FTandemoraAttribute Attribute;
		Attribute.Type = (ETandemoraAttributeType)(Flags & 3);
		switch (Attribute.Type)
		{
		case ETandemoraAttributeType::Int: Attribute.IntValue = (Flags & 32) ? Reader.Value<int64>() : (int64)Reader.Value<int32>(); break;
		case ETandemoraAttributeType::Float: Attribute.FloatValue = Reader.Value<double>(); break;
		case ETandemoraAttributeType::Bool: Attribute.bBoolValue = Reader.Byte() & 1; break;
		default: Attribute.StringValue = FString(Reader.Bytes(Reader.Byte() % 32)); break;
		}
		AttributeMapAdd(Lobby.Attributes, Key, Attribute);
	}

	static const TSharedRef<FOnlineSessionTandemora, ESPMode::ThreadSafe> Sessions = MakeShared<FOnlineSessionTandemora, ESPMode::ThreadSafe>(nullptr);
	FOnlineSession Session;
	Session.SessionSettings.BuildUniqueId = Sentinel;
	Sessions->LobbyToSession(Session, Lobby);
	const FOnlineSessionSettings& Settings = Session.SessionSettings;
	FUZZ_CHECK(Session.NumOpenPublicConnections >= 0);

	const FTandemoraAttribute* LobbyBuild = AttributeMapFind(Lobby.Attributes, TEXT("BUILDUNIQUEID"));
	FUZZ_CHECK(Settings.BuildUniqueId == (LobbyBuild != nullptr ? (int32)LobbyBuild->AsInt64() : Sentinel));
	if (!FOnlineSessionTandemora::IsLobbyOfOtherBuild(Lobby, Build))
	{
		FUZZ_CHECK(LobbyBuild == nullptr || Settings.BuildUniqueId == Build);
	}
	else
	{
		FUZZ_CHECK(LobbyBuild != nullptr && LobbyBuild->AsInt64() != Build);
	}

	int32 Expected = 0;
	for (const TPair<FString, FTandemoraAttribute>& Entry : Lobby.Attributes)
	{
		const bool bSetting = !Entry.Key.StartsWith(TEXT("tdc_"), ESearchCase::IgnoreCase) && !Entry.Key.Equals(TEXT("BUILDUNIQUEID"), ESearchCase::IgnoreCase);
		const FOnlineSessionSetting* Setting = Settings.Settings.Find(FName(*Entry.Key));
		FUZZ_CHECK((Setting != nullptr) == bSetting);
		if (Setting != nullptr)
		{
			++Expected;
			CheckSetting(Setting->Data, Entry.Value);
		}
	}
	FUZZ_CHECK(Settings.Settings.Num() == Expected);
	ForgetLoggedLines();
	return 0;
}
