// The lobby adapters' typed readers of what other members write: the cross-platform adapter's
// reading of a member's attributes (of any type) into the core's values and its finding of a member
// by net id, the EOS adapter's rewriting of a peer-to-peer address for a candidate's product user
// id, and the Steam adapter's rewriting of a session value to the new host. Input: fields split at
// '\n' (the member's ids, its attribute values, their types, a net id, an address).
// Invariants: the values read are the member's own, an announcement the reader takes is the
// writer's own plain address, a member is found by a net id only when the id names it, and an
// address rewrite changes only the part it names.
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "HostMigrationAdapter_EOS.h"
#include "HostMigrationAdapter_Steam.h"
#include "HostMigrationAdapter_Tandemora.h"
#include "HostMigrationMemberKeys.h"

#include <cstddef>
#include <cstdint>

namespace
{
	namespace Keys = HostMigrationMemberKeys;

	const TCHAR* const MemberKeys[] = { Keys::Addr, Keys::Epoch, Keys::Players, Keys::Loading, Keys::Beat, Keys::Id, Keys::NetId };
	constexpr int32 NumFields = 13;

	FTandemoraAttribute MakeAttribute(uint8 Type, const FString& Text)
	{
		FTandemoraAttribute Attribute;
		Attribute.Type = (ETandemoraAttributeType)(Type % 4);
		Attribute.StringValue = Text;
		Attribute.IntValue = Keys::ReadDecimal(Text);
		Attribute.FloatValue = (double)Attribute.IntValue / 3.0;
		Attribute.bBoolValue = (Type & 4) != 0;
		return Attribute;
	}

	void CheckMember(const FTandemoraLobbyMember& Member)
	{
		const FHostMigrationMemberValues Values = UHostMigrationAdapter_Tandemora::ReadMember(Member);
		FUZZ_CHECK(Values.WriterIds.Num() == 2 && Values.WriterIds[0] == Member.UserId.ProductUserId && Values.WriterIds[1] == Member.UserId.PlatformUserId);
		const FTandemoraAttribute* Addr = Member.Attributes.Find(Keys::Addr);
		FUZZ_CHECK(Values.Addr == (Addr != nullptr ? Addr->ToString() : FString()));

		FHostMigrationAnnouncementReader Reader(TEXT("Fuzz"));
		TArray<FHostMigrationAnnouncement> Hosts;
		const FString Own = Member.UserId.ToString();
		Reader.Append(EHostMigrationKeyChannel::Tandemora, Values, Own, Hosts);
		FUZZ_CHECK(Hosts.Num() <= 1);
		for (const FHostMigrationAnnouncement& Announcement : Hosts)
		{
			FUZZ_CHECK(Keys::IsPlainAddress(Announcement.Address));
			FUZZ_CHECK(Keys::IsOwnAddress(EHostMigrationKeyChannel::Tandemora, Announcement.Address, Own));
		}
	}

	void CheckFindByNetId(const FTandemoraLobby& Lobby, const FString& NetIdText)
	{
		const FTandemoraLobbyMember* Found = UHostMigrationAdapter_Tandemora::FindMemberByNetId(Lobby, NetIdText);
		if (Found == nullptr)
		{
			return;
		}
		const FString Tail = Keys::IdTail(NetIdText);
		const FTandemoraAttribute* NetId = Found->Attributes.Find(Keys::NetId);
		const bool bByOwnNetId = NetId != nullptr && NetId->ToString().Equals(NetIdText, ESearchCase::IgnoreCase)
			&& Keys::NamesWriter(NetIdText, UHostMigrationAdapter_Tandemora::ReadMember(*Found));
		FUZZ_CHECK(bByOwnNetId || (!Found->UserId.ProductUserId.IsEmpty() && Found->UserId.ProductUserId.Equals(Tail, ESearchCase::IgnoreCase))
			|| (!Found->UserId.PlatformUserId.IsEmpty() && Found->UserId.PlatformUserId.Equals(Tail, ESearchCase::IgnoreCase)));
	}

	void CheckEOSAddress(const FString& Address, const FString& Id)
	{
		const FString WithId = UHostMigrationAdapter_EOS::ReplaceAddressProductUserId(Address, Id);
		const FString WithSocket = UHostMigrationAdapter_EOS::ReplaceAddressSocketName(Address, TEXT("GameSession"));
		FUZZ_CHECK(WithId.IsEmpty() == WithSocket.IsEmpty());
		if (!WithId.IsEmpty())
		{
			// Only the id between "EOS:" and the next ':' changes; what follows the id stays.
			const int32 Prefix = Address.Find(TEXT("EOS:"), ESearchCase::IgnoreCase);
			FUZZ_CHECK(Prefix != INDEX_NONE && WithId.Left(Prefix + 4) == Address.Left(Prefix + 4));
			FUZZ_CHECK(WithId.Mid(Prefix + 4, Id.Len()) == Id);
			const int32 Colon = Address.Find(TEXT(":"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Prefix + 4);
			FUZZ_CHECK(Colon != INDEX_NONE && WithId.Mid(Prefix + 4 + Id.Len()) == Address.Mid(Colon));
			FUZZ_CHECK(WithSocket.Left(Colon + 1) == Address.Left(Colon + 1) && WithSocket.Mid(Colon + 1).StartsWith(TEXT("GameSession")));
		}
		const FString Bracketed = UHostMigrationAdapter_EOS::BracketAddress(Address);
		FUZZ_CHECK(Bracketed.IsEmpty() == Address.IsEmpty() && (Address.IsEmpty() || Bracketed.StartsWith(TEXT("["))));
		if (UHostMigrationAdapter_EOS::IsMembersAddress(Address, Id))
		{
			FUZZ_CHECK(!Id.IsEmpty() && Address.Contains(Id, ESearchCase::IgnoreCase));
		}
	}

	void CheckSteamRewrite(const FString& Current, const FString& Value)
	{
		const FString Rewritten = UHostMigrationAdapter_Steam::RewriteLobbyValue(Current, Value);
		if (Current.IsEmpty())
		{
			// A key the session never had is never created.
			FUZZ_CHECK(Rewritten.IsEmpty());
		}
		if (!Rewritten.IsEmpty())
		{
			FUZZ_CHECK(Rewritten.EndsWith(Value, ESearchCase::IgnoreCase));
			FUZZ_CHECK(UHostMigrationAdapter_Steam::RewriteLobbyValue(Rewritten, Value).IsEmpty());
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 8192)
	{
		return 0;
	}
	TArray<FString> Fields;
	Fields.AddDefaulted(1);
	for (size_t Index = 0; Index < Size; ++Index)
	{
		if (Data[Index] == '\n' && Fields.Num() < NumFields) { Fields.AddDefaulted(1); continue; }
		Fields.Last().AppendChar(Data[Index] == 0 ? (TCHAR)1 : (TCHAR)Data[Index]);
	}
	Fields.SetNum(NumFields);
	const FString& Types = Fields[9];

	// A member as another player's game wrote it: its ids, and the host-migration values of any type.
	FTandemoraLobbyMember Member;
	Member.UserId.ProductUserId = Fields[0];
	Member.UserId.PlatformUserId = Fields[1];
	Member.UserId.Platform = Types.IsEmpty() ? ETandemoraPlatform::Steam : (ETandemoraPlatform)((uint8)Types[0] % 5);
	for (int32 Key = 0; Key < 7; ++Key)
	{
		const uint8 Type = Key + 1 < Types.Len() ? (uint8)Types[Key + 1] : 0;
		if (!(Type & 8))
		{
			Member.Attributes.Add(MemberKeys[Key], MakeAttribute(Type, Fields[2 + Key]));
		}
	}
	CheckMember(Member);

	FTandemoraLobby Lobby;
	FTandemoraLobbyMember Other;
	Other.UserId.ProductUserId = TEXT("0002aaaabbbbccccddddeeeeffff0000");
	Other.UserId.Platform = ETandemoraPlatform::Steam;
	Other.UserId.PlatformUserId = TEXT("76561198000000001");
	Lobby.Members = { Other, Member };
	CheckFindByNetId(Lobby, Fields[10]);

	CheckEOSAddress(Fields[11], Fields[0]);
	CheckSteamRewrite(Fields[11], Fields[12]);
	ForgetLoggedLines();
	return 0;
}
