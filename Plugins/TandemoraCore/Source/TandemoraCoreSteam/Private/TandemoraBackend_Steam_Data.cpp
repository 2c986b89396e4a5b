// How a lobby and its members are carried in Steam lobby data and member data. Keys beginning with
// "tdc_" are the layer's own; every other key listed in a "tdc_types" type list is an attribute.
// Everything read here was written by other players and is checked before it is used.
#include "TandemoraBackend_Steam.h"

#include "HAL/PlatformTime.h"
#include "Misc/CString.h"
#include "TandemoraSteamText.h"
#include "TandemoraSubsystem.h"
#include "steam/steam_api.h"

#include <string_view>

using namespace TandemoraSteam;

namespace
{
	const TCHAR* const SystemKeyPrefix = TEXT("tdc_");

	TCHAR TypeLetter(ETandemoraAttributeType Type)
	{
		switch (Type)
		{
		case ETandemoraAttributeType::Int: return 'i';
		case ETandemoraAttributeType::Float: return 'f';
		case ETandemoraAttributeType::Bool: return 'b';
		default: return 's';
		}
	}

	FString FormatAttributeValue(const FTandemoraAttribute& Attribute)
	{
		switch (Attribute.Type)
		{
		case ETandemoraAttributeType::Int: return FString::Printf(TEXT("%lld"), (long long)Attribute.IntValue);
		case ETandemoraAttributeType::Float: return FString::Printf(TEXT("%.17g"), Attribute.FloatValue);
		case ETandemoraAttributeType::Bool: return Attribute.bBoolValue ? TEXT("1") : TEXT("0");
		default: return Attribute.StringValue;
		}
	}

	/** A number written by another player: only plain digits, and only up to Max; anything else is none. */
	TOptional<int32> ReadSmallNumber(const FString& Text, int32 Max)
	{
		if (Text.IsEmpty() || Text.Len() > 3)
		{
			return TOptional<int32>();
		}
		int32 Value = 0;
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			if (Text[Index] < '0' || Text[Index] > '9')
			{
				return TOptional<int32>();
			}
			Value = Value * 10 + (Text[Index] - '0');
		}
		return Value <= Max ? TOptional<int32>(Value) : TOptional<int32>();
	}

	bool IsSystemKey(const FString& Key)
	{
		return Key.StartsWith(SystemKeyPrefix, ESearchCase::IgnoreCase);
	}

	bool IsAllDigits(const FString& Text, int32 From, int32 To)
	{
		if (From >= To)
		{
			return false;
		}
		for (int32 Index = From; Index < To; ++Index)
		{
			if (Text[Index] < '0' || Text[Index] > '9')
			{
				return false;
			}
		}
		return true;
	}
}

FString UTandemoraBackend_Steam::EncodeAttributeTypes(const TMap<FString, ETandemoraAttributeType>& Types)
{
	FString Result;
	for (const TPair<FString, ETandemoraAttributeType>& Entry : Types)
	{
		if (!Result.IsEmpty())
		{
			Result += TEXT(";");
		}
		Result += FString::Printf(TEXT("%s=%c"), *Entry.Key, TypeLetter(Entry.Value));
	}
	return Result;
}

TMap<FString, ETandemoraAttributeType> UTandemoraBackend_Steam::ParseAttributeTypes(const FString& Text)
{
	// Entries are the non-empty runs between ";". Each is split at its last "=" and only a single
	// letter after it names a type; its key is everything before (an empty key too). Read in place,
	// with no array of entries and no copies but the keys.
	TMap<FString, ETandemoraAttributeType> Types;
	const std::string_view All(*Text, (size_t)Text.Len());
	size_t Start = 0;
	while (Start < All.size())
	{
		size_t End = All.find(';', Start);
		if (End == std::string_view::npos)
		{
			End = All.size();
		}
		const std::string_view Entry = All.substr(Start, End - Start);
		Start = End + 1;
		if (Entry.empty())
		{
			continue;
		}
		// The last "=" stands right before the one letter: the entry ends in "=" and a letter that is
		// not "=" itself. Anything else (no "=", nothing after the last one, or more than one
		// character) names no type.
		if (Entry.size() < 2 || Entry[Entry.size() - 2] != '=')
		{
			continue;
		}
		if (Entry.back() == '=')
		{
			continue;
		}
		const size_t Equals = Entry.size() - 2;
		ETandemoraAttributeType Type = ETandemoraAttributeType::String;
		switch (Entry.back())
		{
		case 'b': Type = ETandemoraAttributeType::Bool; break;
		case 'f': Type = ETandemoraAttributeType::Float; break;
		case 'i': Type = ETandemoraAttributeType::Int; break;
		default: break;
		}
		Types.Add(FString(Entry.substr(0, Equals)), Type);
	}
	return Types;
}

FTandemoraAttribute UTandemoraBackend_Steam::ParseAttributeValue(const FString& Text, ETandemoraAttributeType Type)
{
	FTandemoraAttribute Attribute;
	Attribute.Type = Type;
	switch (Type)
	{
	case ETandemoraAttributeType::Int: Attribute.IntValue = FCString::Atoi64(*Text); break;
	case ETandemoraAttributeType::Float: Attribute.FloatValue = FCString::Atod(*Text); break;
	case ETandemoraAttributeType::Bool: Attribute.bBoolValue = Text == FString(TEXT("1")); break;
	default:
		Attribute.Type = ETandemoraAttributeType::String;
		Attribute.StringValue = Text;
		break;
	}
	return Attribute;
}

bool UTandemoraBackend_Steam::IsSteamMatchAddress(const FString& Address)
{
	// "steam.<Steam id>:<port>": the id a non-zero 64-bit decimal number, the port 1 to 65535, and
	// nothing else, so no URL option, space or control character reaches the engine's travel.
	const FString Prefix = TEXT("steam.");
	if (!Address.StartsWith(Prefix, ESearchCase::CaseSensitive))
	{
		return false;
	}
	const int32 Colon = Address.Find(TEXT(":"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Prefix.Len());
	if (Colon == INDEX_NONE || !IsAllDigits(Address, Prefix.Len(), Colon) || !IsAllDigits(Address, Colon + 1, Address.Len()))
	{
		return false;
	}
	if (Colon - Prefix.Len() > 20 || Address.Len() - (Colon + 1) > 5)
	{
		return false;
	}
	const FString Id = Address.Mid(Prefix.Len(), Colon - Prefix.Len());
	if (Id[0] == '0' || ParseSteamId(Id) == 0)
	{
		return false;
	}
	const int32 Port = FCString::Atoi(*Address.Mid(Colon + 1));
	return Address[Colon + 1] != '0' && Port >= 1 && Port <= 65535;
}

FString UTandemoraBackend_Steam::GetSteamLobbyData(uint64 LobbyId, const char* Key) const
{
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	return Matchmaking ? FromSteamText(Matchmaking->GetLobbyData(CSteamID(LobbyId), Key), MaxDataBytes) : FString();
}

FString UTandemoraBackend_Steam::GetSteamLobbyMemberData(uint64 LobbyId, uint64 MemberId, const char* Key) const
{
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	return Matchmaking ? FromSteamText(Matchmaking->GetLobbyMemberData(CSteamID(LobbyId), CSteamID(MemberId), Key), MaxDataBytes) : FString();
}

FString UTandemoraBackend_Steam::WriteSteamLobbyAttributes(uint64 LobbyId, const FTandemoraAttributeMap& Attributes)
{
	return WriteAttributes(LobbyId, Attributes, false);
}

FString UTandemoraBackend_Steam::WriteSteamMemberAttributes(uint64 LobbyId, const FTandemoraAttributeMap& Attributes)
{
	return WriteAttributes(LobbyId, Attributes, true);
}

FString UTandemoraBackend_Steam::WriteAttributes(uint64 LobbyId, const FTandemoraAttributeMap& Attributes, bool bMemberData)
{
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	if (Matchmaking == nullptr)
	{
		return TEXT("tdc_types");
	}
	const CSteamID Lobby(LobbyId);
	auto Write = [&](const FString& Key, const FString& Value)
	{
		return bMemberData ? Matchmaking->SetLobbyMemberData(Lobby, TCHAR_TO_UTF8(*Key), TCHAR_TO_UTF8(*Value))
						   : Matchmaking->SetLobbyData(Lobby, TCHAR_TO_UTF8(*Key), TCHAR_TO_UTF8(*Value));
	};

	const FString CurrentTypes = bMemberData ? GetSteamLobbyMemberData(LobbyId, GetLocalSteamId(), "tdc_types") : GetSteamLobbyData(LobbyId, "tdc_types");
	TMap<FString, ETandemoraAttributeType> Types = ParseAttributeTypes(CurrentTypes);
	FString Refused;
	for (const TPair<FString, FTandemoraAttribute>& Attribute : Attributes)
	{
		if (!Write(Attribute.Key, FormatAttributeValue(Attribute.Value)))
		{
			// A value Steam did not take is not listed, so no reader takes an old value for it.
			if (Refused.IsEmpty())
			{
				Refused = Attribute.Key;
			}
			continue;
		}
		Types.Add(Attribute.Key, Attribute.Value.Type);
	}
	if (!Write(TEXT("tdc_types"), EncodeAttributeTypes(Types)) && Refused.IsEmpty())
	{
		Refused = TEXT("tdc_types");
	}
	return Refused;
}

void UTandemoraBackend_Steam::WriteOwnerKeys()
{
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	if (Matchmaking == nullptr || CurrentSteamLobby == 0 || !IsLocalOwner(CurrentSteamLobby))
	{
		return;
	}
	const FString LocalId = SteamIdToString(GetLocalSteamId());
	if (GetSteamLobbyData(CurrentSteamLobby, "tdc_owner").Equals(LocalId, ESearchCase::IgnoreCase))
	{
		return;
	}
	const CSteamID Lobby(CurrentSteamLobby);
	Matchmaking->SetLobbyData(Lobby, "tdc_owner", TCHAR_TO_UTF8(*LocalId));
	Matchmaking->SetLobbyData(Lobby, "tdc_owner_puid", TCHAR_TO_UTF8(*LocalMember.UserId.ProductUserId));
}

FTandemoraLobby UTandemoraBackend_Steam::ReadSteamLobby(uint64 LobbyId, bool bWithMembers) const
{
	FTandemoraLobby Lobby;
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	if (Matchmaking == nullptr)
	{
		return Lobby;
	}
	const CSteamID SteamLobby(LobbyId);
	Lobby.LobbyId = SteamIdToString(LobbyId);
	Lobby.bTandemora = false;
	Lobby.MaxMembers = Matchmaking->GetLobbyMemberLimit(SteamLobby);
	Lobby.NumMembers = Matchmaking->GetNumLobbyMembers(SteamLobby);

	const TOptional<int32> Visibility = ReadSmallNumber(GetSteamLobbyData(LobbyId, "tdc_visibility"), (int32)ETandemoraLobbyVisibility::InviteOnly);
	Lobby.Visibility = (ETandemoraLobbyVisibility)Visibility.Get(0);

	const FString Match = GetSteamLobbyData(LobbyId, "tdc_match");
	Lobby.MatchAddress = IsSteamMatchAddress(Match) ? Match : FString();
	Lobby.bAllowJoinInProgress = !GetSteamLobbyData(LobbyId, "tdc_jip").Equals(TEXT("0"), ESearchCase::IgnoreCase);
	const int32 Required = ReadSmallNumber(GetSteamLobbyData(LobbyId, "tdc_only"), (int32)ETandemoraPlatform::DevAuth).Get(0);
	Lobby.RequiredPlatform = Required >= 1 ? (ETandemoraPlatform)Required : ETandemoraPlatform::Unknown;

	for (const TPair<FString, ETandemoraAttributeType>& Entry : ParseAttributeTypes(GetSteamLobbyData(LobbyId, "tdc_types")))
	{
		if (!IsSystemKey(Entry.Key))
		{
			Lobby.Attributes.Add(Entry.Key, ParseAttributeValue(GetSteamLobbyData(LobbyId, TCHAR_TO_UTF8(*Entry.Key)), Entry.Value));
		}
	}

	// Steam names a lobby's owner to its members only. What the owner writes of itself ("tdc_owner",
	// "tdc_owner_puid") is a claim and is not read: a lobby read from outside has no owner, or it
	// could pass as a friend's, as a blocked player's or as the local player's own. The owner's
	// ProductUserId is the one the service links to its Steam id, as for every member.
	Lobby.Owner.Platform = ETandemoraPlatform::Steam;
	const uint64 OwnerId = Matchmaking->GetLobbyOwner(SteamLobby).ConvertToUint64();
	if (OwnerId != 0)
	{
		Lobby.Owner.PlatformUserId = SteamIdToString(OwnerId);
		Lobby.Owner.ProductUserId = LinkedProductUserId(OwnerId);
	}
	if (bWithMembers)
	{
		const int32 NumMembers = FMath::Max(Lobby.NumMembers, 0);
		for (int32 Index = 0; Index < NumMembers; ++Index)
		{
			const uint64 MemberId = Matchmaking->GetLobbyMemberByIndex(SteamLobby, Index).ConvertToUint64();
			Lobby.Members.Add(ReadSteamLobbyMember(LobbyId, MemberId));
		}
	}
	return Lobby;
}

FTandemoraLobbyMember UTandemoraBackend_Steam::ReadSteamLobbyMember(uint64 LobbyId, uint64 MemberId) const
{
	FTandemoraLobbyMember Member;
	Member.UserId = SteamUserId(MemberId);
	// Steam names every member of its lobby by its Steam id, so every member is a Steam user: the
	// member's own "tdc_platform" is a claim and is not read, or a blocked player could name a
	// platform whose block list does not hold it, and the owner could no longer kick it by Steam id.
	// Its "tdc_puid" is a claim too: the ProductUserId is the one the service links to the Steam id.
	Member.UserId.ProductUserId = LinkedProductUserId(MemberId);
	Member.DisplayName = GetSteamLobbyMemberData(LobbyId, MemberId, "tdc_name");
	if (Member.DisplayName.IsEmpty())
	{
		if (ISteamFriends* Friends = SteamFriends())
		{
			Member.DisplayName = FromSteamText(Friends->GetFriendPersonaName(CSteamID(MemberId)), MaxNameBytes);
		}
	}
	for (const TPair<FString, ETandemoraAttributeType>& Entry : ParseAttributeTypes(GetSteamLobbyMemberData(LobbyId, MemberId, "tdc_types")))
	{
		if (!IsSystemKey(Entry.Key))
		{
			Member.Attributes.Add(Entry.Key, ParseAttributeValue(GetSteamLobbyMemberData(LobbyId, MemberId, TCHAR_TO_UTF8(*Entry.Key)), Entry.Value));
		}
	}
	return Member;
}

// ---------------------------------------------------------------------------------------------
// Members' ProductUserIds
// ---------------------------------------------------------------------------------------------

FString UTandemoraBackend_Steam::LinkedProductUserId(uint64 MemberId) const
{
	if (MemberId == GetLocalSteamId())
	{
		// The player's own is the one of the login it holds now: a login lost since the lobby was
		// entered names nobody.
		const UTandemoraSubsystem* Core = GetOwner();
		if (Core == nullptr)
		{
			return LocalMember.UserId.ProductUserId;
		}
		return Core->IsTandemoraActive() ? Core->GetLocalUser().ProductUserId : FString();
	}
	const FTandemoraSteamMemberLink* Link = MemberLinks.Find(MemberId);
	return Link ? Link->ProductUserId : FString();
}

void UTandemoraBackend_Steam::AskMemberProductUserIds()
{
	UTandemoraSubsystem* Core = GetOwner();
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	if (Core == nullptr || Matchmaking == nullptr || CurrentSteamLobby == 0 || !Core->IsTandemoraActive())
	{
		return;
	}
	// One question per member: a ProductUserId the service named is kept for as long as the lobby,
	// and an account it linked to none is asked about again only after a while, so no member's own
	// writes make this player ask the service more often.
	const double Now = FPlatformTime::Seconds();
	const uint64 LocalId = GetLocalSteamId();
	const CSteamID Lobby(CurrentSteamLobby);
	const int32 NumMembers = Matchmaking->GetNumLobbyMembers(Lobby);
	TArray<uint64> Asked;
	TArray<FTandemoraUserId> Lookups;
	for (int32 Index = 0; Index < NumMembers; ++Index)
	{
		const uint64 MemberId = Matchmaking->GetLobbyMemberByIndex(Lobby, Index).ConvertToUint64();
		const FTandemoraSteamMemberLink* Link = MemberLinks.Find(MemberId);
		if (MemberId == 0 || MemberId == LocalId || Asked.Contains(MemberId)
			|| (Link && (!Link->bAnswered || !Link->ProductUserId.IsEmpty() || Now - Link->AskedAt < ProductUserIdRetrySeconds)))
		{
			continue;
		}
		FTandemoraSteamMemberLink& Asking = MemberLinks.Add(MemberId);
		Asking = FTandemoraSteamMemberLink();
		Asking.AskedAt = Now;
		Asked.Add(MemberId);
		Lookups.Add(SteamUserId(MemberId));
	}
	if (Asked.IsEmpty())
	{
		return;
	}
	const uint64 LobbyId = CurrentSteamLobby;
	TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
	bAskingMemberLinks = true;
	Core->ResolveUsers(Lookups, [WeakThis, LobbyId, Asked](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Answers)
	{
		if (UTandemoraBackend_Steam* Backend = WeakThis.Get())
		{
			Backend->OnMemberProductUserIdsAnswered(LobbyId, Asked, Error, Answers);
		}
	});
	bAskingMemberLinks = false;
}

void UTandemoraBackend_Steam::OnMemberProductUserIdsAnswered(uint64 LobbyId, const TArray<uint64>& Asked, const FTandemoraError& Error, const TArray<FTandemoraUserId>& Answers)
{
	TArray<uint64> Named;
	TArray<FString> ProductUserIds;
	for (int32 Index = 0; Index < Asked.Num(); ++Index)
	{
		// Gone with the lobby, or answered already by a later question.
		FTandemoraSteamMemberLink* Link = MemberLinks.Find(Asked[Index]);
		if (Link == nullptr || Link->bAnswered)
		{
			continue;
		}
		const bool bAnswerFor = Error.IsSuccess() && Answers.IsValidIndex(Index) && Answers[Index].PlatformUserId == SteamIdToString(Asked[Index]);
		if (bAnswerFor && !Answers[Index].ProductUserId.IsEmpty())
		{
			Named.Add(Asked[Index]);
			ProductUserIds.Add(Answers[Index].ProductUserId);
			continue;
		}
		// A failed lookup names nobody and is asked again after a while, like an account linked to none.
		Link->bAnswered = true;
	}
	UTandemoraSubsystem* Core = GetOwner();
	if (Named.IsEmpty() || Core == nullptr)
	{
		FinishMemberAnswers(LobbyId, false);
		return;
	}
	// The accounts the service links to a named ProductUserId are asked for before the member has
	// it, so that a block on any of them (its Epic account's) holds from its first chat line on.
	TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
	Core->LookUpLinkedAccounts(ProductUserIds, [WeakThis, LobbyId, Named, ProductUserIds](const FTandemoraError& AccountsError)
	{
		if (UTandemoraBackend_Steam* Backend = WeakThis.Get())
		{
			Backend->OnMemberAccountsAnswered(LobbyId, Named, ProductUserIds, AccountsError);
		}
	});
}

void UTandemoraBackend_Steam::OnMemberAccountsAnswered(uint64 LobbyId, const TArray<uint64>& Named, const TArray<FString>& ProductUserIds, const FTandemoraError& Error)
{
	bool bNamedAny = false;
	for (int32 Index = 0; Index < Named.Num(); ++Index)
	{
		FTandemoraSteamMemberLink* Link = MemberLinks.Find(Named[Index]);
		if (Link == nullptr || Link->bAnswered)
		{
			continue;
		}
		// Accounts that cannot be read name nobody either, and are asked about again after a while.
		Link->bAnswered = true;
		if (Error.IsSuccess())
		{
			Link->ProductUserId = ProductUserIds[Index];
			bNamedAny = true;
		}
	}
	FinishMemberAnswers(LobbyId, bNamedAny);
}

void UTandemoraBackend_Steam::FinishMemberAnswers(uint64 LobbyId, bool bNamedAny)
{
	// An answer that came while the lookup was being started is in the caller's own read of the
	// lobby, which raises the held chat after it.
	UTandemoraSubsystem* Core = GetOwner();
	if (bAskingMemberLinks || LobbyId != CurrentSteamLobby || Core == nullptr || !IsCurrentLobby(Core->GetCurrentLobby().LobbyId))
	{
		return;
	}
	if (bNamedAny)
	{
		RefreshCurrentLobby();
		return;
	}
	ReleaseHeldChat();
}
