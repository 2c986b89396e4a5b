// Lobby details (a copy of one lobby version), lobby search and lobby modification handles.
//
// Search rules. An attribute search finds only PUBLICADVERTISED lobbies of the platform's product;
// a search by id finds the lobby at every permission level. Numbers compare by value; strings and
// booleans take EQUAL and NOTEQUAL only (SetParameter refuses the rest). A lobby missing the key,
// or holding it with another type, does not match. Results come in creation order, full lobbies
// included, at most MaxResults. Nothing found gives EOS_NotFound unless the service is switched to
// answer Success with no results.
//
// Modification rules. AddAttribute and AddMemberAttribute refuse a null key, an unknown type or an
// oversize value at once and leave the modification unchanged; values are stored exactly as given.
#include "EOSLobbyObjects.h"

namespace
{
	// Checks the library before the handle, so a null return covers both failures.
	// CheckDetailsCall turns that null into EOS_InvalidHandle for its callers.
	FEOSLobbyDetailsObject* ResolveDetails(EOS_HLobbyDetails Handle, const char* Function)
	{
		if (!EOSCheckLibrary(Function)) { return nullptr; }
		return FEOSSDKState::Get().ResolveObject<FEOSLobbyDetailsObject>(Handle, EEOSHandleKind::LobbyDetails, Function);
	}

	/** A copied attribute, tracked until EOS_Lobby_Attribute_Release. */
	EOS_Lobby_Attribute* CopyAttribute(FEOSPlatform* Platform, const FEOSAttribute& Attribute)
	{
		// The record holds its key and text itself: they live, unmoved, as long as it does.
		struct FRecord : TEOSRecord<EOS_Lobby_Attribute>
		{
			EOS_Lobby_AttributeData Data{};
			std::string Key;
			std::string Text;
		};
		// The record lives on the heap because Data and the strings below are addressed by
		// pointer. Moving the unique_ptr into the tracker later hands over ownership without
		// moving the record itself.
		std::unique_ptr<FRecord> Object = std::make_unique<FRecord>();
		// The key is copied before c_str() is taken, since assigning to the string afterwards
		// could leave Data.Key dangling. Pointing at the record's own copy also lets the attribute
		// outlive the details handle it came from.
		Object->Key = Attribute.Key;
		Object->Data.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
		Object->Data.Key = Object->Key.c_str();
		Object->Data.ValueType = Attribute.Type;
		// Value is a union, so the one member named by ValueType is written and a reader must pick
		// the same one. Text is filled for strings alone and stays empty for the other types.
		switch (Attribute.Type)
		{
		case EOS_AT_BOOLEAN: Object->Data.Value.AsBool = Attribute.AsBool ? EOS_TRUE : EOS_FALSE; break;
		case EOS_AT_INT64: Object->Data.Value.AsInt64 = Attribute.AsInt64; break;
		case EOS_AT_DOUBLE: Object->Data.Value.AsDouble = Attribute.AsDouble; break;
		case EOS_AT_STRING:
			Object->Text = Attribute.AsUtf8;
			Object->Data.Value.AsUtf8 = Object->Text.c_str();
			break;
		}
		Object->Record.ApiVersion = EOS_LOBBY_ATTRIBUTE_API_LATEST;
		Object->Record.Data = &Object->Data;
		Object->Record.Visibility = Attribute.Visibility;
		// The plain pointer is taken before std::move empties Object. This same address is what
		// gets tracked and what the caller later passes to EOS_Lobby_Attribute_Release.
		EOS_Lobby_Attribute* Record = &Object->Record;
		FEOSSDKState::Get().Track(Record, EEOSHandleKind::LobbyAttribute, Platform, std::move(Object));
		return Record;
	}

	// Shared opening of the details calls: the handle is resolved first, then the options' version
	// is compared with Expected. On false the caller returns OutResult, or its own null or zero.
	// OutDetails may already be set when the version check fails, so it is to be used only after a
	// true return. Callers read fields of Options only after that too.
	template <typename OptionsType>
	bool CheckDetailsCall(const char* Function, EOS_HLobbyDetails Handle, const OptionsType* Options, int32 Expected, FEOSLobbyDetailsObject*& OutDetails, EOS_EResult& OutResult)
	{
		OutDetails = ResolveDetails(Handle, Function);
		if (!OutDetails)
		{
			OutResult = EOS_InvalidHandle;
			return false;
		}
		OutResult = FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), Expected);
		return OutResult == EOS_Success;
	}

	// Finds the owner in the handle table without checking the handle's kind or whether it is
	// still live. It is therefore meant for handles that a Resolve function has just accepted. An
	// address that is not in the table gives null.
	FEOSPlatform* PlatformOf(const void* Handle)
	{
		auto Found = FEOSSDKState::Get().Handles.find(Handle);
		return Found != FEOSSDKState::Get().Handles.end() ? Found->second.Platform : nullptr;
	}

	// Reduces the comparison to a sign in Order, then lets the operator judge that sign. For
	// example, a stored 15 against a parameter of 10 gives 1, which passes GREATERTHAN and
	// NOTEQUAL and fails LESSTHANOREQUAL.
	bool Matches(const FEOSLobbyState& Lobby, const FEOSAttribute& Parameter, EOS_EComparisonOp Op)
	{
		const FEOSAttribute* Value = EOSFindAttribute(Lobby.Attributes, Parameter.Key);
		// This comes before the operator is looked at, so it holds for NOTEQUAL as well: a lobby
		// without the key does not count as different from the parameter.
		if (!Value || Value->Type != Parameter.Type) { return false; }
		int32 Order = 0;
		switch (Parameter.Type)
		{
		// For booleans and strings, 1 means only "different" and carries no order. That is enough
		// because SetParameter lets through just EQUAL and NOTEQUAL for these types.
		case EOS_AT_BOOLEAN: Order = Value->AsBool == Parameter.AsBool ? 0 : 1; break;
		case EOS_AT_STRING: Order = Value->AsUtf8 == Parameter.AsUtf8 ? 0 : 1; break;
		// The values are compared directly instead of subtracted, because the difference of two
		// distant 64-bit integers can overflow and flip the sign.
		case EOS_AT_INT64: Order = Value->AsInt64 < Parameter.AsInt64 ? -1 : (Value->AsInt64 > Parameter.AsInt64 ? 1 : 0); break;
		case EOS_AT_DOUBLE: Order = Value->AsDouble < Parameter.AsDouble ? -1 : (Value->AsDouble > Parameter.AsDouble ? 1 : 0); break;
		}
		switch (Op)
		{
		case EOS_CO_EQUAL: return Order == 0;
		case EOS_CO_NOTEQUAL: return Order != 0;
		case EOS_CO_GREATERTHAN: return Order > 0;
		case EOS_CO_GREATERTHANOREQUAL: return Order >= 0;
		case EOS_CO_LESSTHAN: return Order < 0;
		case EOS_CO_LESSTHANOREQUAL: return Order <= 0;
		}
		return false;
	}
}

// --- Lobby details -------------------------------------------------------------------------------------

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyDetails_CopyInfo(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyInfoOptions* Options, EOS_LobbyDetails_Info** OutLobbyDetailsInfo)
{
	const char* Function = "EOS_LobbyDetails_CopyInfo";
	// The output is cleared before any check, so a caller that ignores the result finds null after
	// a failure and not a stale pointer. The other copy calls in this file do the same.
	if (OutLobbyDetailsInfo) { *OutLobbyDetailsInfo = nullptr; }
	FEOSLobbyDetailsObject* Details = nullptr;
	EOS_EResult Result = EOS_Success;
	if (!CheckDetailsCall(Function, Handle, Options, EOS_LOBBYDETAILS_COPYINFO_API_LATEST, Details, Result)) { return Result; }
	if (!OutLobbyDetailsInfo) { return EOS_InvalidParameters; }
	// The simulated failure is asked for after the handle, version and output checks. A call
	// refused for its own mistakes therefore does not reach the fault set up for a valid one.
	if (EOSTakeSyncFailure(Function)) { return EOS_UnexpectedError; }
	const FEOSLobbyState& Lobby = *Details->Lobby;
	// Info is a reference into this heap record. It stays valid when the unique_ptr is moved into
	// the tracker at the end, and its address is the pointer the caller receives.
	std::unique_ptr<TEOSRecord<EOS_LobbyDetails_Info>> Object = std::make_unique<TEOSRecord<EOS_LobbyDetails_Info>>();
	EOS_LobbyDetails_Info& Info = Object->Record;
	Info.ApiVersion = EOS_LOBBYDETAILS_INFO_API_LATEST;
	Info.LobbyId = Object->Keep(Lobby.Id);
	Info.LobbyOwnerUserId = EOSProductUserId(Lobby.OwnerId);
	Info.PermissionLevel = Lobby.PermissionLevel;
	Info.MaxMembers = Lobby.MaxMembers;
	// The counts are unsigned, so the comparison guards the subtraction. With a maximum of 4 and 1
	// member the result is 3; with a maximum of 4 and 5 members it is 0, where a bare subtraction
	// would wrap to a huge number. SetMaxMembers does not look at the current member count, so the
	// second case has to be handled here.
	Info.AvailableSlots = Lobby.MaxMembers > Lobby.Members.size() ? Lobby.MaxMembers - (uint32)Lobby.Members.size() : 0;
	Info.bAllowInvites = Lobby.bAllowInvites ? EOS_TRUE : EOS_FALSE;
	Info.BucketId = Object->Keep(Lobby.BucketId);
	// The state stores the opposite sense, "disable", so the two outcomes are swapped compared
	// with the flags around it.
	Info.bAllowHostMigration = Lobby.bDisableHostMigration ? EOS_FALSE : EOS_TRUE;
	Info.bRTCRoomEnabled = Lobby.bRTCRoom ? EOS_TRUE : EOS_FALSE;
	Info.bAllowJoinById = Lobby.bJoinById ? EOS_TRUE : EOS_FALSE;
	Info.bRejoinAfterKickRequiresInvite = Lobby.bRejoinAfterKickRequiresInvite ? EOS_TRUE : EOS_FALSE;
	Info.bPresenceEnabled = Lobby.bPresenceEnabled ? EOS_TRUE : EOS_FALSE;
	*OutLobbyDetailsInfo = &Info;
	FEOSSDKState::Get().Track(&Info, EEOSHandleKind::LobbyDetailsInfo, PlatformOf(Handle), std::move(Object));
	return EOS_Success;
}

EOS_DECLARE_FUNC(void) EOS_LobbyDetails_Info_Release(EOS_LobbyDetails_Info* LobbyDetailsInfo)
{
	if (EOSCheckLibrary("EOS_LobbyDetails_Info_Release")) { FEOSSDKState::Get().Release(LobbyDetailsInfo, EEOSHandleKind::LobbyDetailsInfo, "EOS_LobbyDetails_Info_Release"); }
}

// Reports failure as null, since the signature has no room for a result code. A bad handle and a
// wrong options version look the same to the caller.
EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_LobbyDetails_GetLobbyOwner(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetLobbyOwnerOptions* Options)
{
	FEOSLobbyDetailsObject* Details = nullptr;
	EOS_EResult Result = EOS_Success;
	if (!CheckDetailsCall("EOS_LobbyDetails_GetLobbyOwner", Handle, Options, EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST, Details, Result)) { return nullptr; }
	return EOSProductUserId(Details->Lobby->OwnerId);
}

// Gives the upper bound for AttrIndex in CopyAttributeByIndex. Both read the same lobby version
// held by the handle, so count and indices agree for as long as the handle is kept. Zero also
// stands for a failed call.
EOS_DECLARE_FUNC(uint32_t) EOS_LobbyDetails_GetAttributeCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetAttributeCountOptions* Options)
{
	FEOSLobbyDetailsObject* Details = nullptr;
	EOS_EResult Result = EOS_Success;
	if (!CheckDetailsCall("EOS_LobbyDetails_GetAttributeCount", Handle, Options, EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST, Details, Result)) { return 0; }
	return (uint32_t)Details->Lobby->Attributes.size();
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyDetails_CopyAttributeByIndex(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyAttributeByIndexOptions* Options, EOS_Lobby_Attribute** OutAttribute)
{
	const char* Function = "EOS_LobbyDetails_CopyAttributeByIndex";
	if (OutAttribute) { *OutAttribute = nullptr; }
	FEOSLobbyDetailsObject* Details = nullptr;
	EOS_EResult Result = EOS_Success;
	if (!CheckDetailsCall(Function, Handle, Options, EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST, Details, Result)) { return Result; }
	if (!OutAttribute) { return EOS_InvalidParameters; }
	// Valid indices run from 0 to size - 1. With 3 attributes, index 2 is copied and index 3 gives
	// EOS_NotFound, as does any index on an empty list.
	if (Options->AttrIndex >= Details->Lobby->Attributes.size()) { return EOS_NotFound; }
	// The index is passed along so that a fault can be aimed at one attribute of a loop while its
	// neighbours still copy.
	if (EOSTakeSyncFailureAt(Function, Options->AttrIndex)) { return EOS_UnexpectedError; }
	*OutAttribute = CopyAttribute(PlatformOf(Handle), Details->Lobby->Attributes[Options->AttrIndex]);
	return EOS_Success;
}

EOS_DECLARE_FUNC(uint32_t) EOS_LobbyDetails_GetMemberCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberCountOptions* Options)
{
	FEOSLobbyDetailsObject* Details = nullptr;
	EOS_EResult Result = EOS_Success;
	if (!CheckDetailsCall("EOS_LobbyDetails_GetMemberCount", Handle, Options, EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST, Details, Result)) { return 0; }
	return (uint32_t)Details->Lobby->Members.size();
}

EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_LobbyDetails_GetMemberByIndex(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberByIndexOptions* Options)
{
	FEOSLobbyDetailsObject* Details = nullptr;
	EOS_EResult Result = EOS_Success;
	if (!CheckDetailsCall("EOS_LobbyDetails_GetMemberByIndex", Handle, Options, EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST, Details, Result)) { return nullptr; }
	// An index past the end gives null, the same answer as a failed call. A caller should bound
	// its loop by GetMemberCount and not treat null as the end marker.
	if (Options->MemberIndex >= Details->Lobby->Members.size()) { return nullptr; }
	return EOSProductUserId(Details->Lobby->Members[Options->MemberIndex].ProductUserId);
}

EOS_DECLARE_FUNC(uint32_t) EOS_LobbyDetails_GetMemberAttributeCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberAttributeCountOptions* Options)
{
	FEOSLobbyDetailsObject* Details = nullptr;
	EOS_EResult Result = EOS_Success;
	if (!CheckDetailsCall("EOS_LobbyDetails_GetMemberAttributeCount", Handle, Options, EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST, Details, Result)) { return 0; }
	// A user who is not in this lobby version and a member without attributes both count as 0. The
	// copy calls below tell a bad user id apart, but also answer EOS_NotFound for both of these
	// cases.
	const FEOSLobbyMember* Member = Details->Lobby->FindMember(EOSIds::TextView(Options->TargetUserId));
	return Member ? (uint32_t)Member->Attributes.size() : 0;
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyDetails_CopyMemberAttributeByIndex(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyMemberAttributeByIndexOptions* Options, EOS_Lobby_Attribute** OutAttribute)
{
	const char* Function = "EOS_LobbyDetails_CopyMemberAttributeByIndex";
	if (OutAttribute) { *OutAttribute = nullptr; }
	FEOSLobbyDetailsObject* Details = nullptr;
	EOS_EResult Result = EOS_Success;
	if (!CheckDetailsCall(Function, Handle, Options, EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYINDEX_API_LATEST, Details, Result)) { return Result; }
	// An id that is not known is a caller's mistake and gives EOS_InvalidParameters. A known id of
	// somebody outside the lobby passes this test and ends as EOS_NotFound below.
	if (!OutAttribute || !EOSIds::IsKnown(Options->TargetUserId)) { return EOS_InvalidParameters; }
	const FEOSLobbyMember* Member = Details->Lobby->FindMember(EOSIds::TextView(Options->TargetUserId));
	// The member test must come first, because the size check reads through the pointer.
	if (!Member || Options->AttrIndex >= Member->Attributes.size()) { return EOS_NotFound; }
	if (EOSTakeSyncFailureAt(Function, Options->AttrIndex)) { return EOS_UnexpectedError; }
	*OutAttribute = CopyAttribute(PlatformOf(Handle), Member->Attributes[Options->AttrIndex]);
	return EOS_Success;
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyDetails_CopyMemberAttributeByKey(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyMemberAttributeByKeyOptions* Options, EOS_Lobby_Attribute** OutAttribute)
{
	const char* Function = "EOS_LobbyDetails_CopyMemberAttributeByKey";
	if (OutAttribute) { *OutAttribute = nullptr; }
	FEOSLobbyDetailsObject* Details = nullptr;
	EOS_EResult Result = EOS_Success;
	if (!CheckDetailsCall(Function, Handle, Options, EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYKEY_API_LATEST, Details, Result)) { return Result; }
	if (!OutAttribute || !Options->AttrKey || !EOSIds::IsKnown(Options->TargetUserId)) { return EOS_InvalidParameters; }
	const FEOSLobbyMember* Member = Details->Lobby->FindMember(EOSIds::TextView(Options->TargetUserId));
	// A missing member is folded into a missing attribute here, so both leave through the single
	// EOS_NotFound below.
	const FEOSAttribute* Attribute = Member ? EOSFindAttribute(Member->Attributes, Options->AttrKey) : nullptr;
	if (!Attribute) { return EOS_NotFound; }
	if (EOSTakeSyncFailure(Function)) { return EOS_UnexpectedError; }
	*OutAttribute = CopyAttribute(PlatformOf(Handle), *Attribute);
	return EOS_Success;
}

// Releases the handle and not the attributes or infos copied from it. Those are tracked under
// their own kinds and have their own release calls.
EOS_DECLARE_FUNC(void) EOS_LobbyDetails_Release(EOS_HLobbyDetails LobbyHandle)
{
	if (EOSCheckLibrary("EOS_LobbyDetails_Release")) { FEOSSDKState::Get().Release(LobbyHandle, EEOSHandleKind::LobbyDetails, "EOS_LobbyDetails_Release"); }
}

EOS_DECLARE_FUNC(void) EOS_Lobby_Attribute_Release(EOS_Lobby_Attribute* LobbyAttribute)
{
	if (EOSCheckLibrary("EOS_Lobby_Attribute_Release")) { FEOSSDKState::Get().Release(LobbyAttribute, EEOSHandleKind::LobbyAttribute, "EOS_Lobby_Attribute_Release"); }
}

// --- Lobby search --------------------------------------------------------------------------------------

namespace
{
	FEOSLobbySearchObject* ResolveSearch(EOS_HLobbySearch Handle, const char* Function)
	{
		if (!EOSCheckLibrary(Function)) { return nullptr; }
		return FEOSSDKState::Get().ResolveObject<FEOSLobbySearchObject>(Handle, EEOSHandleKind::LobbySearch, Function);
	}
}

// Adds one condition to the search. Conditions accumulate and must all hold, even when they name
// the same key, which is how a range is written: Level at least 10 plus Level at most 20 accepts
// 15 and rejects 25. Each check runs only while Result is still a success, so the first error is
// kept and the call reaches the one log line at the end.
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbySearch_SetParameter(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetParameterOptions* Options)
{
	const char* Function = "EOS_LobbySearch_SetParameter";
	FEOSLobbySearchObject* Search = ResolveSearch(Handle, Function);
	if (!Search) { return EOS_InvalidHandle; }
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST);
	FEOSAttribute Parameter;
	if (Result == EOS_Success && !EOSReadAttributeData(Options->Parameter, Parameter)) { Result = EOS_InvalidParameters; }
	// Keeps out operators for which Matches has no case. Matches answers false for those, so the
	// search would quietly find nothing instead of reporting the mistake.
	if (Result == EOS_Success && (Options->ComparisonOp < EOS_CO_EQUAL || Options->ComparisonOp > EOS_CO_LESSTHANOREQUAL)) { Result = EOS_InvalidParameters; }
	if (Result == EOS_Success && (Parameter.Type == EOS_AT_STRING || Parameter.Type == EOS_AT_BOOLEAN)
		&& Options->ComparisonOp != EOS_CO_EQUAL && Options->ComparisonOp != EOS_CO_NOTEQUAL)
	{
		Result = EOS_InvalidParameters;
	}
	if (Result == EOS_Success && EOSTakeSyncFailure(Function)) { Result = EOS_UnexpectedError; }
	if (Result == EOS_Success) { Search->Parameters.emplace_back(Parameter, Options->ComparisonOp); }
	// The key and operator are logged only on success, because after a refusal Parameter may not
	// hold a readable attribute and Options may not be usable.
	FEOSSDKState::Get().LogCall(Function, EOSApiVersion(Options), Result == EOS_Success ? FString::Printf(TEXT("Key=%s Op=%d"), Parameter.Key.c_str(), (int32)Options->ComparisonOp) : FString(), Result);
	return Result;
}

// Switches the search to look up by id. A second call replaces the first id, unlike SetParameter,
// which appends. Parameters set earlier stay in force, so a lobby must then match both the id and
// every parameter.
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbySearch_SetLobbyId(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetLobbyIdOptions* Options)
{
	const char* Function = "EOS_LobbySearch_SetLobbyId";
	FEOSLobbySearchObject* Search = ResolveSearch(Handle, Function);
	if (!Search) { return EOS_InvalidHandle; }
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_LOBBYSEARCH_SETLOBBYID_API_LATEST);
	if (Result == EOS_Success && (!Options->LobbyId || !*Options->LobbyId)) { Result = EOS_InvalidParameters; }
	if (Result == EOS_Success) { Search->LobbyId = Options->LobbyId; }
	FEOSSDKState::Get().LogCall(Function, EOSApiVersion(Options), Result == EOS_Success ? FString::Printf(TEXT("LobbyId=%s"), Options->LobbyId) : FString(), Result);
	return Result;
}

// Checks the call, copies the search's settings and sends them to the service. The answer is
// stored on the search handle before the callback runs. The caller then reads it with
// GetSearchResultCount and CopySearchResultByIndex.
EOS_DECLARE_FUNC(void) EOS_LobbySearch_Find(EOS_HLobbySearch Handle, const EOS_LobbySearch_FindOptions* Options, void* ClientData, EOS_LobbySearch_OnFindCallback CompletionDelegate)
{
	const char* Function = "EOS_LobbySearch_Find";
	FEOSLobbySearchObject* Search = ResolveSearch(Handle, Function);
	// A search that is not one has no platform to answer on; the misuse is recorded.
	if (!Search) { return; }
	// The search answers through its platform's tick.
	FEOSPlatform* Platform = PlatformOf(Handle);
	// The call is bound to the platform's lobby interface tag, because the search handle is not an
	// interface handle itself.
	FEOSAsyncCall Call(Function, &Platform->LobbyTag, EEOSHandleKind::Lobby, Options, EOS_LOBBYSEARCH_FIND_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_LobbySearch_FindCallbackInfo>(ClientData, CompletionDelegate), Options ? FString::Printf(TEXT("LocalUserId=%s"), EOSIds::Text(Options->LocalUserId).c_str()) : FString())) { return; }
	// A search needs at least one condition or an id; one with neither is refused and does not
	// list every lobby.
	if (!EOSIds::IsKnown(Options->LocalUserId) || (Search->Parameters.empty() && Search->LobbyId.empty())) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string User = EOSIds::Text(Options->LocalUserId);
	// The settings are copied by value when the search starts. A SetParameter or SetLobbyId made
	// while it is under way changes the next search and not this one, and the request does not
	// depend on the search object staying alive.
	const std::vector<std::pair<FEOSAttribute, EOS_EComparisonOp>> Parameters = Search->Parameters;
	const std::string LobbyId = Search->LobbyId;
	const uint32 MaxResults = Search->MaxResults;
	Call.Send([Handle, User, Parameters, LobbyId, MaxResults, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Caller = C.GetPlatform();
		if (!Caller) { return; }
		// The login is checked when the service handles the request, not when the call was made,
		// so a user who has logged out in between gets EOS_InvalidUser. No delivery function is
		// passed, so the results of an earlier search stay on the handle.
		if (!S.IsConnectLoggedIn(C.GetPlatformId(), User)) { return C.Reply(EOS_InvalidUser, nullptr); }
		const std::string ProductKey = FEOSServiceData::ProductKeyOf(*Caller);
		std::vector<std::shared_ptr<const FEOSLobbyState>> Found;
		for (const auto& Pair : S.Lobbies)
		{
			const FEOSLobbyState& Lobby = *Pair.second;
			if (!Lobby.bOpen || Lobby.ProductKey != ProductKey) { continue; }
			// With an id set, the lobby must carry that id, ignoring case, and its permission
			// level is not looked at. Without one, the lobby must be publicly advertised. Closed
			// lobbies and those of other products have already been skipped.
			if (!LobbyId.empty() ? !EOSText::EqualsIgnoreCase(Lobby.Id, LobbyId) : Lobby.PermissionLevel != EOS_LPL_PUBLICADVERTISED) { continue; }
			bool bMatch = true;
			for (const auto& Parameter : Parameters) { bMatch = bMatch && Matches(Lobby, Parameter.first, Parameter.second); }
			if (bMatch) { Found.push_back(Pair.second); }
		}
		// Sorting must come before the cut, so that the oldest lobbies are the ones kept. With
		// creation orders 7, 3 and 5 and MaxResults 2, the results are 3 and 5.
		std::sort(Found.begin(), Found.end(), [](const auto& A, const auto& B) { return A->CreationOrder < B->CreationOrder; });
		if (Found.size() > MaxResults) { Found.resize(MaxResults); }
		const EOS_EResult Result = Found.empty() && !S.bEmptySearchIsSuccess ? EOS_NotFound : EOS_Success;
		// The answer captures the handle and not the object's pointer, because the caller may
		// release the search before the answer arrives. The handle is then looked up again and its
		// kind and live flag checked before the object is touched.
		C.Reply(Result, [Handle, Found, ClientData, CompletionDelegate](FEOSPlatform&, EOS_EResult Answer) {
			// The results are kept on the search as of this search (if the caller still holds it).
			auto Entry = FEOSSDKState::Get().Handles.find(Handle);
			if (Entry != FEOSSDKState::Get().Handles.end() && Entry->second.bLive && Entry->second.Kind == EEOSHandleKind::LobbySearch)
			{
				// Replaces the earlier results whole, with an empty list when nothing was found.
				// This happens before CompletionDelegate is called, so the callback can already
				// read the new results. If the search was released, the callback still runs and
				// only the storing is skipped.
				static_cast<FEOSLobbySearchObject*>(Entry->second.Object)->Results = Found;
			}
			EOS_LobbySearch_FindCallbackInfo Info{};
			Info.ResultCode = Answer;
			Info.ClientData = ClientData;
			CompletionDelegate(&Info);
		});
	});
}

EOS_DECLARE_FUNC(uint32_t) EOS_LobbySearch_GetSearchResultCount(EOS_HLobbySearch Handle, const EOS_LobbySearch_GetSearchResultCountOptions* Options)
{
	FEOSLobbySearchObject* Search = ResolveSearch(Handle, "EOS_LobbySearch_GetSearchResultCount");
	if (!Search || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST) != EOS_Success) { return 0; }
	// Counts what the last completed search stored, so it is 0 before the first answer and keeps
	// the old count while a new search is under way.
	return (uint32_t)Search->Results.size();
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbySearch_CopySearchResultByIndex(EOS_HLobbySearch Handle, const EOS_LobbySearch_CopySearchResultByIndexOptions* Options, EOS_HLobbyDetails* OutLobbyDetailsHandle)
{
	const char* Function = "EOS_LobbySearch_CopySearchResultByIndex";
	if (OutLobbyDetailsHandle) { *OutLobbyDetailsHandle = nullptr; }
	FEOSLobbySearchObject* Search = ResolveSearch(Handle, Function);
	if (!Search) { return EOS_InvalidHandle; }
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST);
	if (Result != EOS_Success) { return Result; }
	if (!OutLobbyDetailsHandle) { return EOS_InvalidParameters; }
	if (Options->LobbyIndex >= Search->Results.size()) { return EOS_NotFound; }
	if (EOSTakeSyncFailureAt(Function, Options->LobbyIndex)) { return EOS_UnexpectedError; }
	FEOSPlatform* Platform = PlatformOf(Handle);
	// Taking a shared pointer keeps this lobby version alive for the new details handle, even if
	// the search is released or a later search replaces its results.
	std::shared_ptr<const FEOSLobbyState> Lobby = Search->Results[Options->LobbyIndex];
	// Faults "<function>.NoOwner" and "<function>.NoMembers": the result is a lobby caught in passing,
	// with no owner or with nobody left in it.
	const bool bNoOwner = EOSTakeSyncFailure("EOS_LobbySearch_CopySearchResultByIndex.NoOwner");
	// Both faults are asked for before either is tested. Joined in one condition, a NoOwner fault
	// would stop NoMembers from being asked, and a test could not have both on the same copy.
	const bool bNoMembers = EOSTakeSyncFailure("EOS_LobbySearch_CopySearchResultByIndex.NoMembers");
	if (bNoOwner || bNoMembers)
	{
		// The version is shared and const, so the fault is applied to a private copy. The search's
		// stored results and other handles on the same version keep their owner and members.
		std::shared_ptr<FEOSLobbyState> InPassing = std::make_shared<FEOSLobbyState>(*Lobby);
		if (bNoOwner) { InPassing->OwnerId.clear(); }
		if (bNoMembers) { InPassing->Members.clear(); }
		Lobby = InPassing;
	}
	*OutLobbyDetailsHandle = EOSNewLobbyDetails(*Platform, Lobby);
	return EOS_Success;
}

EOS_DECLARE_FUNC(void) EOS_LobbySearch_Release(EOS_HLobbySearch LobbySearchHandle)
{
	if (EOSCheckLibrary("EOS_LobbySearch_Release")) { FEOSSDKState::Get().Release(LobbySearchHandle, EEOSHandleKind::LobbySearch, "EOS_LobbySearch_Release"); }
}

// --- Lobby modification --------------------------------------------------------------------------------------

namespace
{
	/** Resolves a modification and checks the options' version; the result of the call is logged by the caller. */
	template <typename OptionsType>
	FEOSLobbyModificationObject* BeginModification(const char* Function, EOS_HLobbyModification Handle, const OptionsType* Options, int32 Expected, EOS_EResult& OutResult)
	{
		// Set first so that both null returns below report it. After that the result comes from
		// the version check, and a simulated failure replaces it only if the version was right. A
		// non-null return means that Options may be read and that Result is a success.
		OutResult = EOS_InvalidHandle;
		if (!EOSCheckLibrary(Function)) { return nullptr; }
		FEOSLobbyModificationObject* Modification = FEOSSDKState::Get().ResolveObject<FEOSLobbyModificationObject>(Handle, EEOSHandleKind::LobbyModification, Function);
		if (!Modification) { return nullptr; }
		OutResult = FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), Expected);
		if (OutResult == EOS_Success && EOSTakeSyncFailure(Function)) { OutResult = EOS_UnexpectedError; }
		return OutResult == EOS_Success ? Modification : nullptr;
	}

	// Common body of AddAttribute and AddMemberAttribute; bMember chooses between the lobby's
	// lists and the member's. Changes are only gathered in the modification here and nothing
	// reaches the lobby. Clearing Modification on bad input skips the write but still lets the
	// refusal be logged.
	template <typename OptionsType>
	EOS_EResult AddTo(const char* Function, EOS_HLobbyModification Handle, const OptionsType* Options, int32 Expected, bool bMember)
	{
		EOS_EResult Result = EOS_Success;
		FEOSLobbyModificationObject* Modification = BeginModification(Function, Handle, Options, Expected, Result);
		FEOSAttribute Attribute;
		if (Modification && (!EOSReadAttributeData(Options->Attribute, Attribute)
			|| (Options->Visibility != EOS_LAT_PUBLIC && Options->Visibility != EOS_LAT_PRIVATE)))
		{
			Result = EOS_InvalidParameters;
			Modification = nullptr;
		}
		if (Modification)
		{
			Attribute.Visibility = Options->Visibility;
			FEOSLobbyChanges& Changes = Modification->Changes;
			std::vector<std::string>& Removed = bMember ? Changes.RemovedMemberAttributes : Changes.RemovedAttributes;
			// The last call for a key wins, so setting it cancels an earlier removal. Case is
			// ignored: after removing "MAP", adding "map" drops that entry. The whole list is
			// swept because RemoveFrom can enter the same key more than once.
			Removed.erase(std::remove_if(Removed.begin(), Removed.end(), [&](const std::string& Key) { return EOSText::EqualsIgnoreCase(Key, Attribute.Key); }), Removed.end());
			EOSSetAttribute(bMember ? Changes.SetMemberAttributes : Changes.SetAttributes, Attribute);
		}
		FEOSSDKState::Get().LogCall(Function, EOSApiVersion(Options), Result == EOS_Success ? FString::Printf(TEXT("Key=%s Type=%d"), Attribute.Key.c_str(), (int32)Attribute.Type) : FString(), Result);
		return Result;
	}

	// Counterpart of AddTo, for a lobby's or a member's attribute. An empty key is refused like a
	// null one. Whether the lobby has the attribute is not checked, since the modification does
	// not hold the lobby's state.
	template <typename OptionsType>
	EOS_EResult RemoveFrom(const char* Function, EOS_HLobbyModification Handle, const OptionsType* Options, int32 Expected, bool bMember)
	{
		EOS_EResult Result = EOS_Success;
		FEOSLobbyModificationObject* Modification = BeginModification(Function, Handle, Options, Expected, Result);
		if (Modification && (!Options->Key || !*Options->Key))
		{
			Result = EOS_InvalidParameters;
			Modification = nullptr;
		}
		if (Modification)
		{
			FEOSLobbyChanges& Changes = Modification->Changes;
			// A value set earlier in the same modification is dropped, then the removal is
			// recorded as well. Both are needed: after adding and then removing "map", the lobby
			// may still hold an older "map" that has to go.
			EOSRemoveAttribute(bMember ? Changes.SetMemberAttributes : Changes.SetAttributes, Options->Key);
			(bMember ? Changes.RemovedMemberAttributes : Changes.RemovedAttributes).push_back(Options->Key);
		}
		FEOSSDKState::Get().LogCall(Function, EOSApiVersion(Options), Result == EOS_Success ? FString::Printf(TEXT("Key=%s"), Options->Key) : FString(), Result);
		return Result;
	}
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_AddAttribute(EOS_HLobbyModification Handle, const EOS_LobbyModification_AddAttributeOptions* Options)
{
	return AddTo("EOS_LobbyModification_AddAttribute", Handle, Options, EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, false);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_AddMemberAttribute(EOS_HLobbyModification Handle, const EOS_LobbyModification_AddMemberAttributeOptions* Options)
{
	return AddTo("EOS_LobbyModification_AddMemberAttribute", Handle, Options, EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, true);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_RemoveAttribute(EOS_HLobbyModification Handle, const EOS_LobbyModification_RemoveAttributeOptions* Options)
{
	return RemoveFrom("EOS_LobbyModification_RemoveAttribute", Handle, Options, EOS_LOBBYMODIFICATION_REMOVEATTRIBUTE_API_LATEST, false);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_RemoveMemberAttribute(EOS_HLobbyModification Handle, const EOS_LobbyModification_RemoveMemberAttributeOptions* Options)
{
	return RemoveFrom("EOS_LobbyModification_RemoveMemberAttribute", Handle, Options, EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST, true);
}

// Stores the new limit, the last accepted call winning. The limit must lie between 1 and
// EOS_LOBBY_MAX_LOBBY_MEMBERS. It is not compared with the number of members present.
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_SetMaxMembers(EOS_HLobbyModification Handle, const EOS_LobbyModification_SetMaxMembersOptions* Options)
{
	const char* Function = "EOS_LobbyModification_SetMaxMembers";
	EOS_EResult Result = EOS_Success;
	FEOSLobbyModificationObject* Modification = BeginModification(Function, Handle, Options, EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST, Result);
	// A refused value leaves Changes.MaxMembers as it was, either an earlier accepted limit or the
	// initial -1, which ChangesLobby reads as "not set".
	if (Modification && (Options->MaxMembers < 1 || Options->MaxMembers > EOS_LOBBY_MAX_LOBBY_MEMBERS)) { Result = EOS_InvalidParameters; }
	else if (Modification) { Modification->Changes.MaxMembers = Options->MaxMembers; }
	// The value is logged even when it was refused, so the log shows which number was out of
	// range. AddTo and RemoveFrom log their fields only on success.
	FEOSSDKState::Get().LogCall(Function, EOSApiVersion(Options), Options ? FString::Printf(TEXT("MaxMembers=%u"), Options->MaxMembers) : FString(), Result);
	return Result;
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_SetPermissionLevel(EOS_HLobbyModification Handle, const EOS_LobbyModification_SetPermissionLevelOptions* Options)
{
	const char* Function = "EOS_LobbyModification_SetPermissionLevel";
	EOS_EResult Result = EOS_Success;
	FEOSLobbyModificationObject* Modification = BeginModification(Function, Handle, Options, EOS_LOBBYMODIFICATION_SETPERMISSIONLEVEL_API_LATEST, Result);
	// The range test relies on the levels being consecutive enumerators from PUBLICADVERTISED to
	// INVITEONLY.
	if (Modification && (Options->PermissionLevel < EOS_LPL_PUBLICADVERTISED || Options->PermissionLevel > EOS_LPL_INVITEONLY)) { Result = EOS_InvalidParameters; }
	else if (Modification) { Modification->Changes.PermissionLevel = (int32)Options->PermissionLevel; }
	FEOSSDKState::Get().LogCall(Function, EOSApiVersion(Options), Options ? FString::Printf(TEXT("PermissionLevel=%d"), (int32)Options->PermissionLevel) : FString(), Result);
	return Result;
}

EOS_DECLARE_FUNC(void) EOS_LobbyModification_Release(EOS_HLobbyModification LobbyModificationHandle)
{
	if (EOSCheckLibrary("EOS_LobbyModification_Release")) { FEOSSDKState::Get().Release(LobbyModificationHandle, EEOSHandleKind::LobbyModification, "EOS_LobbyModification_Release"); }
}
