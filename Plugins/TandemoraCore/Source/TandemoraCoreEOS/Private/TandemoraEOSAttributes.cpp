// Lobby attributes and lobby reading: the key table, the typed conversion, the modification write
// and the readers, as free functions and as operations of the shared state.
#include "TandemoraEOSAttributes.h"

#include "InternetAddrEOS.h"
#include "Misc/CString.h"
#include "TandemoraBackend_EOS.h"
#include "TandemoraEOSCallback.h"
#include "TandemoraEOSPrivate.h"

using namespace TandemoraEOS;

namespace
{
	/** Where a read attribute goes: one of the layer's fields, dropped, or the game's map. */
	bool IsInternalKey(const FString& Key)
	{
		// The readers test the keys they know before this one, so a prefixed key that gets here is
		// one they have no field for. It is dropped rather than shown to the game as one of its
		// own attributes, whatever the case of its letters.
		return Key.StartsWith(TandemoraEOSKeys::Prefix, ESearchCase::IgnoreCase);
	}

	/** Copies an attribute, hands its data on when there is some, and releases the copy in every case. */
	template <typename CopyFunction, typename UseFunction>
	void WithCopiedAttribute(CopyFunction&& Copy, UseFunction&& Use)
	{
		EOS_Lobby_Attribute* Attribute = nullptr;
		// An attribute that cannot be copied, or has no data or no key, is skipped without an
		// error, so one bad entry does not stop the reading of a lobby. Key and value are
		// converted before the release below frees the SDK's memory.
		if (Copy(&Attribute) == EOS_EResult::EOS_Success && Attribute && Attribute->Data && Attribute->Data->Key)
		{
			Use(FromUtf8(Attribute->Data->Key), ReadEOSAttributeValue(*Attribute->Data));
		}
		if (Attribute)
		{
			EOS_Lobby_Attribute_Release(Attribute);
		}
	}

	ETandemoraLobbyVisibility VisibilityFromPermission(EOS_ELobbyPermissionLevel Level)
	{
		switch (Level)
		{
		case EOS_ELobbyPermissionLevel::EOS_LPL_JOINVIAPRESENCE:
			return ETandemoraLobbyVisibility::FriendsOnly;
		case EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY:
			return ETandemoraLobbyVisibility::InviteOnly;
		// Any level without a case of its own reads as Public, so a new restricted level needs a
		// case here.
		default:
			return ETandemoraLobbyVisibility::Public;
		}
	}

	/** A platform number another player wrote: inside the enumeration, else Unknown. */
	ETandemoraPlatform PlatformFromNumber(int64 Number, int64 Lowest)
	{
		// The range is tested on the full 64-bit number before the cast, so a large value cannot
		// be cut down into a valid platform. With a lowest of 0, -1 gives Unknown; with a lowest
		// of 1, 0 does too. DevAuth is the upper bound, so a platform numbered above it would read
		// as Unknown.
		return Number >= Lowest && Number <= (int64)ETandemoraPlatform::DevAuth ? (ETandemoraPlatform)Number : ETandemoraPlatform::Unknown;
	}
}

// ---------------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------------

FEOSAttributeData::FEOSAttributeData(const FString& InKey, const FTandemoraAttribute& Value)
	: Key(TCHAR_TO_UTF8(*InKey))
{
	// The SDK struct holds bare pointers for the key and for text. They are not set here but in
	// Get(), because this object may still be copied or moved, and pointers taken now could then
	// refer to the storage of the old strings.
	Data.ApiVersion = 1;
	switch (Value.Type)
	{
	case ETandemoraAttributeType::Int:
		Data.ValueType = EOS_EAttributeType::EOS_AT_INT64;
		Data.Value.AsInt64 = Value.IntValue;
		break;
	case ETandemoraAttributeType::Float:
		Data.ValueType = EOS_EAttributeType::EOS_AT_DOUBLE;
		Data.Value.AsDouble = Value.FloatValue;
		break;
	case ETandemoraAttributeType::Bool:
		Data.ValueType = EOS_EAttributeType::EOS_AT_BOOLEAN;
		Data.Value.AsBool = Value.bBoolValue ? EOS_TRUE : EOS_FALSE;
		break;
	// Any type other than the three above is written as text, so no kind of attribute is refused
	// at this step.
	default:
		Data.ValueType = EOS_EAttributeType::EOS_AT_STRING;
		StringValue = TCHAR_TO_UTF8(*Value.StringValue);
		break;
	}
}

// Points the struct at this object's own strings on each call. The result is valid as long as the
// object lives and stays where it is, so it must be used before either changes.
const EOS_Lobby_AttributeData& FEOSAttributeData::Get()
{
	Data.Key = Key.c_str();
	if (Data.ValueType == EOS_EAttributeType::EOS_AT_STRING)
	{
		Data.Value.AsUtf8 = StringValue.c_str();
	}
	return Data;
}

FEOSAttributeData MakeEOSAttributeData(const FString& Key, const FTandemoraAttribute& Value)
{
	return FEOSAttributeData(Key, Value);
}

FTandemoraAttribute ReadEOSAttributeValue(const EOS_Lobby_AttributeData& Data)
{
	FTandemoraAttribute Value;
	// The value is a union, so just the member that ValueType names may be read. The cases mirror
	// the constructor of FEOSAttributeData, and a kind added to one needs its counterpart in the
	// other.
	switch (Data.ValueType)
	{
	case EOS_EAttributeType::EOS_AT_INT64:
		Value.Type = ETandemoraAttributeType::Int;
		Value.IntValue = Data.Value.AsInt64;
		break;
	case EOS_EAttributeType::EOS_AT_DOUBLE:
		Value.Type = ETandemoraAttributeType::Float;
		Value.FloatValue = Data.Value.AsDouble;
		break;
	case EOS_EAttributeType::EOS_AT_BOOLEAN:
		Value.Type = ETandemoraAttributeType::Bool;
		Value.bBoolValue = Data.Value.AsBool == EOS_TRUE;
		break;
	default:
		Value.Type = ETandemoraAttributeType::String;
		Value.StringValue = FromUtf8(Data.Value.AsUtf8);
		break;
	}
	return Value;
}

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

namespace
{
	/** Adds each attribute with the SDK's add of its kind; the first refusal stops the adds. */
	template <typename OptionsType, typename AddFunction>
	FTandemoraError AddEach(EOS_HLobbyModification Modification, const FTandemoraAttributeMap& Attributes, AddFunction Add, const TCHAR* Operation)
	{
		for (const TPair<FString, FTandemoraAttribute>& Entry : Attributes)
		{
			// Data needs a name of its own: the options point into it, and a temporary would be
			// destroyed before Add reads it.
			FEOSAttributeData Data = MakeEOSAttributeData(Entry.Key, Entry.Value);
			OptionsType Options = {};
			Options.ApiVersion = 2;
			Options.Attribute = &Data.Get();
			// Public visibility lets players outside the lobby read the attribute, which searching
			// needs.
			Options.Visibility = EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC;
			const EOS_EResult Result = Add(Modification, &Options);
			if (Result != EOS_EResult::EOS_Success)
			{
				// Attributes added before the refusal stay in the modification. Taking them back
				// is left to the caller: UpdateEOSLobby releases the whole handle unsent.
				return UTandemoraBackend_EOS::EOSResultError(Result, Operation);
			}
		}
		return FTandemoraError();
	}
}

FTandemoraError AddEOSAttributes(EOS_HLobbyModification Modification, const FTandemoraAttributeMap& LobbyAttributes, const FTandemoraAttributeMap& MemberAttributes)
{
	const FTandemoraError LobbyError = AddEach<EOS_LobbyModification_AddAttributeOptions>(Modification, LobbyAttributes, EOS_LobbyModification_AddAttribute, TEXT("AddAttribute"));
	// Member attributes are not tried once a lobby attribute was refused, so the error returned is
	// the first one met and names the add that failed.
	if (!LobbyError.IsSuccess())
	{
		return LobbyError;
	}
	return AddEach<EOS_LobbyModification_AddMemberAttributeOptions>(Modification, MemberAttributes, EOS_LobbyModification_AddMemberAttribute, TEXT("AddMemberAttribute"));
}

FTandemoraAttributeMap WriteLocalMemberAttributes(const FTandemoraLobbyMember& LocalMember)
{
	// Works on a copy, so the layer's own keys do not end up in the caller's member. The
	// attributes below set just StringValue and leave Type at its default, so they rely on that
	// default being text.
	FTandemoraAttributeMap Attributes = LocalMember.Attributes;
	FTandemoraAttribute Name;
	Name.StringValue = LocalMember.DisplayName;
	AttributeMapAdd(Attributes, TandemoraEOSKeys::Name, Name);
	FTandemoraAttribute Platform;
	// The platform travels as the decimal text of its enumeration value, so the value 2 is sent as
	// "2" and read back with AsInt64 in ReadEOSLobby. Renumbering the enumeration would change
	// what other clients understand.
	Platform.StringValue = FString::Printf(TEXT("%d"), (int32)LocalMember.UserId.Platform);
	AttributeMapAdd(Attributes, TandemoraEOSKeys::Platform, Platform);
	FTandemoraAttribute PlatformId;
	PlatformId.StringValue = LocalMember.UserId.PlatformUserId;
	AttributeMapAdd(Attributes, TandemoraEOSKeys::PlatformId, PlatformId);
	return Attributes;
}

void FTandemoraEOSState::UpdateEOSLobby(const FString& LobbyId, FEOSLobbyModifier Modifier, FTandemoraErrorCallback Completion)
{
	// The change is made in three steps: open a modification of the lobby, let the modifier fill
	// it, send it. The paths that stop early call the completion themselves before returning;
	// otherwise it is handed to the update's callback.
	EOS_HLobby Lobby = PlatformHandle ? EOS_Platform_GetLobbyInterface(PlatformHandle) : nullptr;
	const std::string LobbyIdUtf8 = TCHAR_TO_UTF8(*LobbyId);
	EOS_Lobby_UpdateLobbyModificationOptions ModificationOptions = {};
	ModificationOptions.ApiVersion = 1;
	ModificationOptions.LocalUserId = LocalProductUserId;
	ModificationOptions.LobbyId = LobbyIdUtf8.c_str();
	EOS_HLobbyModification Modification = nullptr;
	const EOS_EResult Result = EOS_Lobby_UpdateLobbyModification(Lobby, &ModificationOptions, &Modification);
	if (Result != EOS_EResult::EOS_Success || !Modification)
	{
		// A success code without a handle is turned into an unexpected error; passing the code on
		// as it is would tell the caller that the change was made.
		Completion(UTandemoraBackend_EOS::EOSResultError(Result != EOS_EResult::EOS_Success ? Result : EOS_EResult::EOS_UnexpectedError, TEXT("UpdateLobbyModification")));
		return;
	}
	// A refused change must not half-apply: without every add the update is not sent.
	const FTandemoraError ModifierError = Modifier ? Modifier(Modification) : FTandemoraError();
	if (!ModifierError.IsSuccess())
	{
		EOS_LobbyModification_Release(Modification);
		Completion(ModifierError);
		return;
	}
	EOS_Lobby_UpdateLobbyOptions UpdateOptions = {};
	UpdateOptions.ApiVersion = 1;
	UpdateOptions.LobbyModificationHandle = Modification;
	CallEOS(EOS_Lobby_UpdateLobby, Lobby, UpdateOptions, [Completion = std::move(Completion)](const EOS_Lobby_UpdateLobbyCallbackInfo& Info)
	{
		Completion(UTandemoraBackend_EOS::EOSResultError(Info.ResultCode, TEXT("UpdateLobby")));
	});
	// The handle can be released as soon as the update has been started, since the callback does
	// not use it. The paths that return after it was opened must release it as well.
	EOS_LobbyModification_Release(Modification);
}

void FTandemoraEOSState::WriteEOSLobbyAttributes(const FString& LobbyId, const FTandemoraAttributeMap& LobbyAttributes,
	const FTandemoraAttributeMap& MemberAttributes, FTandemoraErrorCallback Completion)
{
	// Lobby and member attributes go into a single modification, so they are sent together or not
	// at all. The modifier runs before UpdateEOSLobby returns.
	UpdateEOSLobby(LobbyId, [LobbyAttributes, MemberAttributes](EOS_HLobbyModification Modification)
	{
		return AddEOSAttributes(Modification, LobbyAttributes, MemberAttributes);
	}, std::move(Completion));
}

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

bool IsEOSMatchAddress(const FString& Address)
{
	for (const TCHAR Char : Address)
	{
		// In an Unreal travel URL '?' starts the options and '#' the portal. An address such as
		// "[EOS:abc]?x=1" would bring options of its own into the travel, so it is refused before
		// its form is looked at.
		if (Char == '?' || Char == '#' || (uint8)Char <= ' ' || Char == 0x7F)
		{
			return false;
		}
	}
	// This backend's "[EOS:<id>]" is the driver's form without socket and channel.
	return FInternetAddrEOS::IsEOSAddress(Address);
}

bool ReadEOSChatText(const FString& Value, FString& OutText)
{
	int32 Colon = INDEX_NONE;
	// Splits at the first colon, so further colons belong to the text: "7:hi: all" gives "hi:
	// all". "7:" is valid and gives an empty text. Without a colon the result is false and OutText
	// keeps its value.
	if (!Value.FindChar(TEXT(':'), Colon))
	{
		return false;
	}
	OutText = Value.Mid(Colon + 1);
	return true;
}

bool ReadEOSLobby(EOS_HLobbyDetails Details, FTandemoraLobby& Lobby, TMap<FString, FString>* ChatMap)
{
	// Starts from an empty lobby, so nothing from an earlier read survives in a reused object.
	// When this returns false the caller's lobby has therefore been cleared, not left as it was.
	Lobby = FTandemoraLobby();
	Lobby.bTandemora = true;

	EOS_LobbyDetails_CopyInfoOptions InfoOptions = {};
	InfoOptions.ApiVersion = 1;
	EOS_LobbyDetails_Info* Info = nullptr;
	if (EOS_LobbyDetails_CopyInfo(Details, &InfoOptions, &Info) != EOS_EResult::EOS_Success || !Info)
	{
		if (Info)
		{
			EOS_LobbyDetails_Info_Release(Info);
		}
		return false;
	}
	Lobby.LobbyId = FromUtf8(Info->LobbyId);
	Lobby.Owner.ProductUserId = UTandemoraBackend_EOS::ProductUserIdToString(Info->LobbyOwnerUserId);
	Lobby.MaxMembers = (int32)Info->MaxMembers;
	// The service gives free slots, not members: 4 slots with 1 free make 3 members. Both numbers
	// are cast before the subtraction so that it is done with signs.
	Lobby.NumMembers = (int32)Info->MaxMembers - (int32)Info->AvailableSlots;
	Lobby.Visibility = VisibilityFromPermission(Info->PermissionLevel);
	Lobby.bVoiceChat = Info->bRTCRoomEnabled == EOS_TRUE;
	EOS_LobbyDetails_Info_Release(Info);

	EOS_LobbyDetails_GetAttributeCountOptions CountOptions = {};
	CountOptions.ApiVersion = 1;
	const uint32 AttributeCount = EOS_LobbyDetails_GetAttributeCount(Details, &CountOptions);
	for (uint32 Index = 0; Index < AttributeCount; ++Index)
	{
		EOS_LobbyDetails_CopyAttributeByIndexOptions CopyOptions = {};
		CopyOptions.ApiVersion = 1;
		CopyOptions.AttrIndex = Index;
		WithCopiedAttribute([&](EOS_Lobby_Attribute** Out) { return EOS_LobbyDetails_CopyAttributeByIndex(Details, &CopyOptions, Out); },
			[&](const FString& Key, const FTandemoraAttribute& Value)
		{
			// The known keys come first and the prefix test last. In the other order the layer's
			// own attributes would be dropped as internal before they reached their fields.
			if (SameText(Key, TandemoraEOSKeys::Match))
			{
				const FString Address = Value.ToString();
				// An address that fails the check is read as no address. The lobby itself stays
				// readable, it just has no match to travel to.
				Lobby.MatchAddress = IsEOSMatchAddress(Address) ? Address : FString();
			}
			else if (SameText(Key, TandemoraEOSKeys::JoinInProgress))
			{
				// Everything except "0" allows joining. Without the attribute the lobby keeps the
				// default from its construction.
				Lobby.bAllowJoinInProgress = Value.ToString() != TEXT("0");
			}
			else if (SameText(Key, TandemoraEOSKeys::OnlyPlatform))
			{
				// The lowest accepted number is 1, so 0 and text that is no number, which Atoi64
				// reads as 0, both give Unknown. A member's own platform below may be 0.
				Lobby.RequiredPlatform = PlatformFromNumber(FCString::Atoi64(*Value.ToString()), 1);
			}
			else if (!IsInternalKey(Key))
			{
				AttributeMapAdd(Lobby.Attributes, Key, Value);
			}
		});
	}

	EOS_LobbyDetails_GetMemberCountOptions MemberCountOptions = {};
	MemberCountOptions.ApiVersion = 1;
	const uint32 MemberCount = EOS_LobbyDetails_GetMemberCount(Details, &MemberCountOptions);
	for (uint32 Index = 0; Index < MemberCount; ++Index)
	{
		EOS_LobbyDetails_GetMemberByIndexOptions MemberOptions = {};
		MemberOptions.ApiVersion = 1;
		MemberOptions.MemberIndex = Index;
		EOS_ProductUserId MemberId = EOS_LobbyDetails_GetMemberByIndex(Details, &MemberOptions);
		// The reference points into the Members array and is used until the end of this pass.
		// Nothing may be added to the array in between, or it could be left dangling.
		FTandemoraLobbyMember& Member = Lobby.Members.AddDefaulted_GetRef();
		Member.UserId.ProductUserId = UTandemoraBackend_EOS::ProductUserIdToString(MemberId);

		EOS_LobbyDetails_GetMemberAttributeCountOptions MemberAttributeCountOptions = {};
		MemberAttributeCountOptions.ApiVersion = 1;
		MemberAttributeCountOptions.TargetUserId = MemberId;
		const uint32 MemberAttributeCount = EOS_LobbyDetails_GetMemberAttributeCount(Details, &MemberAttributeCountOptions);
		for (uint32 AttributeIndex = 0; AttributeIndex < MemberAttributeCount; ++AttributeIndex)
		{
			EOS_LobbyDetails_CopyMemberAttributeByIndexOptions CopyOptions = {};
			CopyOptions.ApiVersion = 1;
			CopyOptions.TargetUserId = MemberId;
			CopyOptions.AttrIndex = AttributeIndex;
			WithCopiedAttribute([&](EOS_Lobby_Attribute** Out) { return EOS_LobbyDetails_CopyMemberAttributeByIndex(Details, &CopyOptions, Out); },
				[&](const FString& Key, const FTandemoraAttribute& Value)
			{
				if (SameText(Key, TandemoraEOSKeys::Name))
				{
					Member.DisplayName = Value.ToString();
				}
				else if (SameText(Key, TandemoraEOSKeys::Platform))
				{
					Member.UserId.Platform = PlatformFromNumber(Value.AsInt64(), 0);
				}
				else if (SameText(Key, TandemoraEOSKeys::PlatformId))
				{
					Member.UserId.PlatformUserId = Value.ToString();
				}
				else if (SameText(Key, TandemoraEOSKeys::Chat))
				{
					// Chat is taken out here even without a map, so it does not show up among the
					// member's attributes. The map holds the raw value by product user id;
					// ReadEOSChatText separates the text from what precedes it.
					if (ChatMap)
					{
						ChatMap->Add(Member.UserId.ProductUserId, Value.ToString());
					}
				}
				else if (!IsInternalKey(Key))
				{
					AttributeMapAdd(Member.Attributes, Key, Value);
				}
			});
		}
		// Until now the owner has just the product user id from the lobby info. The matching
		// member adds platform and platform id; an owner who is not in the member list keeps the
		// bare id.
		if (SameText(Member.UserId.ProductUserId, Lobby.Owner.ProductUserId))
		{
			Lobby.Owner = Member.UserId;
		}
	}
	return true;
}

TArray<FTandemoraLobby> ReadEOSSearchResults(EOS_HLobbySearch Search, const FTandemoraEOSState* Accounts)
{
	TArray<FTandemoraLobby> Lobbies;
	EOS_LobbySearch_GetSearchResultCountOptions CountOptions = {};
	CountOptions.ApiVersion = 1;
	const uint32 Count = EOS_LobbySearch_GetSearchResultCount(Search, &CountOptions);
	for (uint32 Index = 0; Index < Count; ++Index)
	{
		EOS_LobbySearch_CopySearchResultByIndexOptions CopyOptions = {};
		CopyOptions.ApiVersion = 1;
		CopyOptions.LobbyIndex = Index;
		EOS_HLobbyDetails Details = nullptr;
		// A result that cannot be copied or read is left out, so the array can be shorter than the
		// count and its positions are not the search's indices.
		if (EOS_LobbySearch_CopySearchResultByIndex(Search, &CopyOptions, &Details) != EOS_EResult::EOS_Success || !Details)
		{
			continue;
		}
		FTandemoraLobby Lobby;
		if (ReadEOSLobby(Details, Lobby))
		{
			// Without Accounts the platform ids remain what the members wrote about themselves.
			// With it they are replaced by the accounts bound to each product user id.
			if (Accounts)
			{
				Accounts->ApplyMemberAccounts(Lobby);
			}
			Lobbies.Add(MoveTemp(Lobby));
		}
		EOS_LobbyDetails_Release(Details);
	}
	return Lobbies;
}

bool FTandemoraEOSState::CopyLobbyDetails(const FString& LobbyId, FTandemoraLobby& Lobby, TMap<FString, FString>* ChatMap) const
{
	if (!PlatformHandle)
	{
		return false;
	}
	const std::string LobbyIdUtf8 = TCHAR_TO_UTF8(*LobbyId);
	EOS_Lobby_CopyLobbyDetailsHandleOptions Options = {};
	Options.ApiVersion = 1;
	Options.LobbyId = LobbyIdUtf8.c_str();
	Options.LocalUserId = LocalProductUserId;
	EOS_HLobbyDetails Details = nullptr;
	// This takes the platform's local copy of the lobby and sends no request, so the answer comes
	// at once but can lag behind the service.
	if (EOS_Lobby_CopyLobbyDetailsHandle(EOS_Platform_GetLobbyInterface(PlatformHandle), &Options, &Details) != EOS_EResult::EOS_Success || !Details)
	{
		return false;
	}
	const bool bRead = ReadEOSLobby(Details, Lobby, ChatMap);
	// The details can go before the accounts are applied, because Lobby holds converted values and
	// no pointers into them.
	EOS_LobbyDetails_Release(Details);
	if (bRead)
	{
		ApplyMemberAccounts(Lobby);
	}
	return bRead;
}

void FTandemoraEOSState::ApplyMemberAccounts(FTandemoraLobby& Lobby) const
{
	// A member is the product user id the service lists; "tdc_platform" and "tdc_platform_id" are
	// what it writes of itself. Its account is one the service links to that id, and until the
	// service has answered it has none, so no block list or kick by platform id reads a claim.
	const FString LocalId = UTandemoraBackend_EOS::ProductUserIdToString(LocalProductUserId);
	for (FTandemoraLobbyMember& Member : Lobby.Members)
	{
		FTandemoraUserId& Id = Member.UserId;
		// The local player's own entry is kept as read; its platform data is what this client
		// wrote.
		if (SameText(Id.ProductUserId, LocalId))
		{
			continue;
		}
		// The claimed platform is passed along, while the claimed platform id is not. The
		// comparison below reads the id just assigned, so it relies on BoundAccount returning the
		// same product user id it was given.
		Id = BoundAccount(Id.ProductUserId, Id.Platform);
		if (SameText(Id.ProductUserId, Lobby.Owner.ProductUserId))
		{
			// ReadEOSLobby copied the owner from the member's claims, so the owner has to be
			// replaced along with the member or it would still carry them.
			Lobby.Owner = Id;
		}
	}
}

void FTandemoraEOSState::FindEOSLobbyById(const FString& LobbyId, FEOSLobbyFoundCallback Completion)
{
	EOS_HLobby Lobby = PlatformHandle ? EOS_Platform_GetLobbyInterface(PlatformHandle) : nullptr;
	EOS_Lobby_CreateLobbySearchOptions SearchOptions = {};
	SearchOptions.ApiVersion = 1;
	SearchOptions.MaxResults = 1;
	EOS_HLobbySearch Search = nullptr;
	// A missing platform, a failed search and a lobby that was not found all complete with an
	// unset optional, so the caller cannot tell them apart.
	if (!Lobby || EOS_Lobby_CreateLobbySearch(Lobby, &SearchOptions, &Search) != EOS_EResult::EOS_Success || !Search)
	{
		Completion(TOptional<FTandemoraLobby>());
		return;
	}
	const std::string LobbyIdUtf8 = TCHAR_TO_UTF8(*LobbyId);
	EOS_LobbySearch_SetLobbyIdOptions IdOptions = {};
	IdOptions.ApiVersion = 1;
	IdOptions.LobbyId = LobbyIdUtf8.c_str();
	// A search without its id would answer with any lobby.
	if (EOS_LobbySearch_SetLobbyId(Search, &IdOptions) != EOS_EResult::EOS_Success)
	{
		EOS_LobbySearch_Release(Search);
		Completion(TOptional<FTandemoraLobby>());
		return;
	}
	EOS_LobbySearch_FindOptions FindOptions = {};
	FindOptions.ApiVersion = 1;
	FindOptions.LocalUserId = LocalProductUserId;
	// The search handle has to outlive this method, because its results are read in the callback;
	// from here on the callback releases it. The shared reference keeps the state alive until
	// then, as ApplyMemberAccounts needs it.
	CallEOS(EOS_LobbySearch_Find, Search, FindOptions, [Search, LobbyId, Accounts = AsShared(), Completion = std::move(Completion)](const EOS_LobbySearch_FindCallbackInfo& Info)
	{
		TOptional<FTandemoraLobby> Found;
		if (Info.ResultCode == EOS_EResult::EOS_Success)
		{
			for (FTandemoraLobby& Candidate : ReadEOSSearchResults(Search, &Accounts.Get()))
			{
				// Only the lobby asked for, whatever else the service answers with.
				if (SameText(Candidate.LobbyId, LobbyId))
				{
					Found = MoveTemp(Candidate);
					break;
				}
			}
		}
		// Released after the results have been read and before the completion runs. Found holds
		// its own copy of the lobby, so it does not depend on the handle.
		EOS_LobbySearch_Release(Search);
		Completion(Found);
	});
}
