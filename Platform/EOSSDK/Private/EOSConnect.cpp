// Connect: product users behind external credentials.
//
// Service rules. A credential the product knows no user for answers EOS_InvalidUser with a
// continuance token, which is single use and bound to its platform (used, foreign or of another
// platform: EOS_InvalidAuth). CreateUser makes a product user for the token's credential, and
// LinkAccount links the credential to the caller's product user instead. A device id belongs to
// the machine (FPlatformProcess::ComputerName): CreateDeviceId where one exists gives
// EOS_DuplicateNotAllowed, and a DEVICEID_ACCESS_TOKEN login (no token) uses the machine's id (none
// yet: EOS_NotFound). An Epic id token is the one EOS_Auth_CopyIdToken gives; a Steam session
// ticket is checked through the Steam ticket seam. Mappings can be read only after their query, both
// ways: external ids to the product users they log in as, and product users to their linked Steam and
// Epic accounts (a device id is no external account, so it is never answered).
// Other credential types are refused with EOS_InvalidParameters.
#include "EOSServiceData.h"
#include "SimSeams.h"
#include <tuple>

namespace
{
	/** Resolves a credential to its key ("device:<id>", "epic:<account>", "steam:<id>"), or a failure. */
	EOS_EResult CredentialKey(FEOSServiceData& S, const FEOSPlatform& Platform, EOS_EExternalCredentialType Type, const std::string& Token, std::string& OutKey)
	{
		// The prefix keeps the kinds apart: an Epic account and a Steam id with the same text give
		// different keys. The two mapping queries below build and strip these same prefixes, so a
		// change of format here has to be made there too. OutKey is written on success only.
		switch (Type)
		{
		case EOS_ECT_DEVICEID_ACCESS_TOKEN:
		{
			// The token is not looked at for this type; the machine alone picks the id. Two
			// platforms with the same Machine value therefore resolve to the same key.
			auto Found = S.DeviceIds.find(Platform.Machine);
			if (Found == S.DeviceIds.end()) { return EOS_NotFound; }
			OutKey = "device:" + Found->second;
			return EOS_Success;
		}
		case EOS_ECT_EPIC_ID_TOKEN:
		{
			// The key is built from the account the token stands for, not from the token, so a
			// later token of the same account still finds the same product user.
			auto Found = S.IdTokens.find(Token);
			if (Found == S.IdTokens.end()) { return EOS_InvalidAuth; }
			OutKey = "epic:" + Found->second;
			return EOS_Success;
		}
		case EOS_ECT_STEAM_SESSION_TICKET:
		{
			// As with Epic, the id that the check gives back goes into the key, so two different
			// tickets of one Steam user lead to one product user.
			const FSimSteamTicketCheck Check = FSimSeams::CheckSteamTicket(FString(Token), TEXT("epiconlineservices"));
			if (!Check.bValid) { return EOS_InvalidAuth; }
			OutKey = "steam:" + Check.SteamId.ToStdString();
			return EOS_Success;
		}
		// The login's own checks only test whether a token is present when it should be, not
		// whether the type is known, so an unsupported type with a token gets as far as the
		// service and is refused here.
		default:
			return EOS_InvalidParameters;
		}
	}

	// Makes the token object and files what it stands for under the object's address. bAuth splits
	// the tokens into two sets: TakeContinuance accepts one only when asked with the same value,
	// and the Connect calls in this file make and ask with false.
	EOS_ContinuanceToken NewContinuance(FEOSServiceData& S, uint64 PlatformId, const std::string& ProductKey, const std::string& Credential, bool bAuth)
	{
		// The object lives on the heap behind a unique_ptr, so its address stays valid when the
		// vector grows. That address is both the handle the game receives and the key in
		// Continuances, which is why the object must not be moved or freed while its entry exists.
		S.ContinuanceTokens.push_back(std::make_unique<EOS_ContinuanceTokenDetails>());
		EOS_ContinuanceTokenDetails* Token = S.ContinuanceTokens.back().get();
		Token->Id = S.NextSequence++;
		FEOSContinuance Entry;
		Entry.PlatformId = PlatformId;
		Entry.ProductKey = ProductKey;
		Entry.Credential = Credential;
		Entry.bAuth = bAuth;
		S.Continuances[Token] = Entry;
		return Token;
	}

	// The service's record of who is logged in on a platform. A user is listed at most once, since
	// logout erases a single entry and a second one would leave the user logged in. The index
	// operator makes an empty list for a platform's first login.
	void AddConnectLogin(FEOSServiceData& S, uint64 PlatformId, const std::string& ProductUserId)
	{
		std::vector<std::string>& Users = S.ConnectLogins[PlatformId];
		if (std::find(Users.begin(), Users.end(), ProductUserId) == Users.end()) { Users.push_back(ProductUserId); }
	}

	// The platform's own copy of its logins, which the getters at the end read without asking the
	// service. It is updated from the reply functions. A user already listed keeps its place, so
	// the indices of the others do not shift.
	void CacheConnectLogin(FEOSPlatform& Platform, const std::string& ProductUserId)
	{
		for (FEOSPlatform::FConnectLogin& Login : Platform.ConnectLogins)
		{
			if (Login.ProductUserId == ProductUserId)
			{
				Login.Status = EOS_LS_LoggedIn;
				return;
			}
		}
		Platform.ConnectLogins.push_back({ ProductUserId, EOS_LS_LoggedIn });
	}

	/** Takes a continuance token for a Connect call of this platform, or gives why it cannot be used. */
	EOS_EResult TakeContinuance(FEOSServiceData& S, EOS_ContinuanceToken Token, uint64 PlatformId, bool bAuth, FEOSContinuance& Out)
	{
		// One result covers every reason for refusal. The test for an unknown token has to come
		// first, because the others read through Found.
		auto Found = S.Continuances.find(Token);
		if (Found == S.Continuances.end() || Found->second.bUsed || Found->second.PlatformId != PlatformId || Found->second.bAuth != bAuth)
		{
			return EOS_InvalidAuth;
		}
		// The token is used up only once every check has passed, so a refused attempt, such as one
		// from the wrong platform, leaves it usable. Nothing gives it back afterwards, so callers
		// make their own checks before they take it.
		Found->second.bUsed = true;
		Out = Found->second;
		return EOS_Success;
	}

	FString IdField(const char* Name, EOS_ProductUserId Id)
	{
		return FString::Printf(TEXT("%s=%s"), Name, EOSIds::Text(Id).c_str());
	}
}

// The continuance token is exposed to the Auth interface's link too.
EOS_ContinuanceToken EOSNewContinuance(FEOSServiceData& S, uint64 PlatformId, const std::string& ProductKey, const std::string& Credential, bool bAuth)
{
	// The helper has internal linkage, so this wrapper is what other source files can call.
	return NewContinuance(S, PlatformId, ProductKey, Credential, bAuth);
}

// The same kind of wrapper for taking a token; bAuth is passed through, so the caller decides
// which of the two sets it accepts.
EOS_EResult EOSTakeContinuance(FEOSServiceData& S, EOS_ContinuanceToken Token, uint64 PlatformId, bool bAuth, FEOSContinuance& Out)
{
	return TakeContinuance(S, Token, PlatformId, bAuth, Out);
}

// Works in three stages: the arguments are checked here, the credential is looked up in the
// function given to Send, and the function given to Reply updates the platform and calls the
// delegate. For a Steam id 42 in a product with key P, the lookup is for "P#steam:42". If it is
// absent, the game gets EOS_InvalidUser and a token; after CreateUser has stored that same string,
// the next login finds the user and gives EOS_Success.
EOS_DECLARE_FUNC(void) EOS_Connect_Login(EOS_HConnect Handle, const EOS_Connect_LoginOptions* Options, void* ClientData, EOS_Connect_OnLoginCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Connect_Login", Handle, EEOSHandleKind::Connect, Options, EOS_CONNECT_LOGIN_API_LATEST, CompletionDelegate != nullptr);
	// Info is zeroed first, so a failure answered this way carries a null LocalUserId and a null
	// ContinuanceToken.
	auto Fail = [ClientData, CompletionDelegate](EOS_EResult Result) {
		EOS_Connect_LoginCallbackInfo Info{};
		Info.ResultCode = Result;
		Info.ClientData = ClientData;
		CompletionDelegate(&Info);
	};
	FString Fields;
	// The fields are put together before Begin has judged the options, so every pointer is tested
	// here. The token passes through EOSMask rather than being written as it is.
	if (Options && Options->Credentials)
	{
		Fields = FString::Printf(TEXT("Type=%d Token=%s DisplayName=%s"), (int32)Options->Credentials->Type, *EOSMask(Options->Credentials->Token),
			Options->UserLoginInfo && Options->UserLoginInfo->DisplayName ? Options->UserLoginInfo->DisplayName : "");
	}
	// Options is read without a null test from here on, so this relies on Begin returning false
	// for null options.
	if (!Call.Begin(Fail, Fields)) { return; }
	const EOS_Connect_Credentials* Credentials = Options->Credentials;
	// The version is compared before any other field of the struct is used, because it tells which
	// layout the caller filled in. Null credentials and a wrong version get different results.
	if (!Credentials || Credentials->ApiVersion != EOS_CONNECT_CREDENTIALS_API_LATEST)
	{
		return Call.Refuse(Credentials ? EOS_IncompatibleVersion : EOS_InvalidParameters);
	}
	const EOS_Connect_UserLoginInfo* LoginInfo = Options->UserLoginInfo;
	if (LoginInfo && LoginInfo->ApiVersion != EOS_CONNECT_USERLOGININFO_API_LATEST) { return Call.Refuse(EOS_IncompatibleVersion); }
	const std::string DisplayName = LoginInfo ? EOSText::From(LoginInfo->DisplayName) : std::string();
	if (EOSText::CountCharacters(DisplayName) > EOS_CONNECT_USERLOGININFO_DISPLAYNAME_MAX_LENGTH) { return Call.Refuse(EOS_InvalidParameters); }
	const EOS_EExternalCredentialType Type = Credentials->Type;
	// A device-id login presents no token (the machine's id is used) and names the user it may create.
	if (Type == EOS_ECT_DEVICEID_ACCESS_TOKEN ? (Credentials->Token != nullptr || !LoginInfo) : (!Credentials->Token || !*Credentials->Token))
	{
		// For a device id even an empty token string is refused: the pointer itself has to be
		// null. For the other types null and empty count the same.
		return Call.Refuse(EOS_InvalidParameters);
	}
	const std::string Token = EOSText::From(Credentials->Token);
	// Only copies are captured, never Options or what it points to, so the caller's structs need
	// to last no longer than this call.
	Call.Send([Type, Token, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Platform = C.GetPlatform();
		// When there is no platform, there is nobody to answer, and the call ends without a reply.
		if (!Platform) { return; }
		std::string Key;
		const EOS_EResult Check = CredentialKey(S, *Platform, Type, Token, Key);
		// No function is passed with a failure, as the platform has no new state to take over.
		if (Check != EOS_Success) { return C.Reply(Check, nullptr); }
		const std::string ProductKey = FEOSServiceData::ProductKeyOf(*Platform);
		// The product key is part of the lookup, so one credential used in two products leads to
		// two separate product users.
		auto Found = S.CredentialUsers.find(ProductKey + "#" + Key);
		EOS_ContinuanceToken Continuance = nullptr;
		std::string ProductUserId;
		// Nothing about the user is stored at this point. An unknown credential gets only a token,
		// and the product user comes into being when CreateUser takes it.
		if (Found == S.CredentialUsers.end()) { Continuance = NewContinuance(S, C.GetPlatformId(), ProductKey, Key, false); }
		else
		{
			ProductUserId = Found->second;
			AddConnectLogin(S, C.GetPlatformId(), ProductUserId);
		}
		// Exactly one of Continuance and ProductUserId is set, and the result follows from which
		// one it is. The reply function can therefore tell a login from an unknown credential by
		// the empty user id alone.
		C.Reply(Continuance ? EOS_InvalidUser : EOS_Success, [Continuance, ProductUserId, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Result) {
			// The cache is updated before the delegate runs, so a game that asks for the login
			// status inside its callback already sees the user as logged in.
			if (!ProductUserId.empty()) { CacheConnectLogin(Target, ProductUserId); }
			EOS_Connect_LoginCallbackInfo Info{};
			Info.ResultCode = Result;
			Info.ClientData = ClientData;
			Info.LocalUserId = ProductUserId.empty() ? nullptr : EOSIds::InternProductUserId(ProductUserId);
			Info.ContinuanceToken = Continuance;
			CompletionDelegate(&Info);
		});
	});
}

EOS_DECLARE_FUNC(void) EOS_Connect_CreateUser(EOS_HConnect Handle, const EOS_Connect_CreateUserOptions* Options, void* ClientData, EOS_Connect_OnCreateUserCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Connect_CreateUser", Handle, EEOSHandleKind::Connect, Options, EOS_CONNECT_CREATEUSER_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Connect_CreateUserCallbackInfo>(ClientData, CompletionDelegate), FString())) { return; }
	if (!Options->ContinuanceToken) { return Call.Refuse(EOS_InvalidParameters); }
	const EOS_ContinuanceToken Token = Options->ContinuanceToken;
	Call.Send([Token, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSContinuance Continuance;
		// The token is taken before anything is created, so a refused call leaves no product user
		// behind.
		const EOS_EResult Check = TakeContinuance(S, Token, C.GetPlatformId(), false, Continuance);
		if (Check != EOS_Success) { return C.Reply(Check, nullptr); }
		const std::string ProductUserId = S.NewId();
		// Two records are needed: the user with its product, and the credential that leads to the
		// user. The second key is joined exactly as the login joins it; with ProductKey "P" and
		// Credential "steam:42" both give "P#steam:42". If the two forms differed, the new user
		// could not log in again.
		S.ProductUsers[ProductUserId] = Continuance.ProductKey;
		S.CredentialUsers[Continuance.ProductKey + "#" + Continuance.Credential] = ProductUserId;
		// Creating a user also logs it in on this platform, so the game needs no second login
		// call.
		AddConnectLogin(S, C.GetPlatformId(), ProductUserId);
		C.Reply(EOS_Success, [ProductUserId, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Result) {
			CacheConnectLogin(Target, ProductUserId);
			EOSAnswer<EOS_Connect_CreateUserCallbackInfo>(ClientData, CompletionDelegate, Result,
				[&](EOS_Connect_CreateUserCallbackInfo& Info) { Info.LocalUserId = EOSProductUserId(ProductUserId); });
		});
	});
}

EOS_DECLARE_FUNC(void) EOS_Connect_LinkAccount(EOS_HConnect Handle, const EOS_Connect_LinkAccountOptions* Options, void* ClientData, EOS_Connect_OnLinkAccountCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Connect_LinkAccount", Handle, EEOSHandleKind::Connect, Options, EOS_CONNECT_LINKACCOUNT_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Connect_LinkAccountCallbackInfo>(ClientData, CompletionDelegate), Options ? IdField("LocalUserId", Options->LocalUserId) : FString())) { return; }
	// The user id is checked for being known here; whether that user is logged in is a matter for
	// the service and is checked below.
	if (!Options->ContinuanceToken || !EOSIds::IsKnown(Options->LocalUserId)) { return Call.Refuse(EOS_InvalidParameters); }
	const EOS_ContinuanceToken Token = Options->ContinuanceToken;
	const std::string LocalUser = EOSIds::Text(Options->LocalUserId);
	Call.Send([Token, LocalUser, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		// This comes before TakeContinuance on purpose: a call for a user who is not logged in
		// must not use up the token. It asks the service's login list, not the platform's cached
		// copy.
		if (!S.IsConnectLoggedIn(C.GetPlatformId(), LocalUser)) { return C.Reply(EOS_InvalidUser, nullptr); }
		FEOSContinuance Continuance;
		const EOS_EResult Check = TakeContinuance(S, Token, C.GetPlatformId(), false, Continuance);
		if (Check != EOS_Success) { return C.Reply(Check, nullptr); }
		// A credential leads to one user, but a user may have several credentials. With
		// "P#device:d1" and "P#steam:42" both set to the same user, either login gives that user.
		// The platform's cache needs no change, since the user is already logged in.
		S.CredentialUsers[Continuance.ProductKey + "#" + Continuance.Credential] = LocalUser;
		C.Reply(EOS_Success, [LocalUser, ClientData, CompletionDelegate](FEOSPlatform&, EOS_EResult Result) {
			EOSAnswer<EOS_Connect_LinkAccountCallbackInfo>(ClientData, CompletionDelegate, Result,
				[&](EOS_Connect_LinkAccountCallbackInfo& Info) { Info.LocalUserId = EOSProductUserId(LocalUser); });
		});
	});
}

EOS_DECLARE_FUNC(void) EOS_Connect_CreateDeviceId(EOS_HConnect Handle, const EOS_Connect_CreateDeviceIdOptions* Options, void* ClientData, EOS_Connect_OnCreateDeviceIdCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Connect_CreateDeviceId", Handle, EEOSHandleKind::Connect, Options, EOS_CONNECT_CREATEDEVICEID_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Connect_CreateDeviceIdCallbackInfo>(ClientData, CompletionDelegate),
		Options ? FString::Printf(TEXT("DeviceModel=%s"), Options->DeviceModel ? Options->DeviceModel : "") : FString())) { return; }
	// The model has to be present and not empty, but it is only checked and logged; the stored id
	// does not depend on it.
	if (!Options->DeviceModel || !*Options->DeviceModel) { return Call.Refuse(EOS_InvalidParameters); }
	Call.Send([](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Platform = C.GetPlatform();
		if (!Platform) { return; }
		// The id is kept per machine with no product in the key, so a second call from another
		// product on the same machine is a duplicate too.
		if (S.DeviceIds.count(Platform->Machine)) { return C.Reply(EOS_DuplicateNotAllowed, nullptr); }
		// This makes only the id, without a product user. The first device-id login in a product
		// therefore still gets EOS_InvalidUser with a token, and CreateUser or LinkAccount has to
		// follow.
		S.DeviceIds[Platform->Machine] = S.NewId();
		C.Reply(EOS_Success, nullptr);
	});
}

EOS_DECLARE_FUNC(void) EOS_Connect_Logout(EOS_HConnect Handle, const EOS_Connect_LogoutOptions* Options, void* ClientData, EOS_Connect_OnLogoutCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Connect_Logout", Handle, EEOSHandleKind::Connect, Options, EOS_CONNECT_LOGOUT_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Connect_LogoutCallbackInfo>(ClientData, CompletionDelegate), Options ? IdField("LocalUserId", Options->LocalUserId) : FString())) { return; }
	if (!EOSIds::IsKnown(Options->LocalUserId)) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string LocalUser = EOSIds::Text(Options->LocalUserId);
	Call.Send([LocalUser, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		// The service's list is changed first and the platform's copy only in the reply. Until the
		// answer is handled, the getters still show the user as logged in.
		std::vector<std::string>& Users = S.ConnectLogins[C.GetPlatformId()];
		auto Found = std::find(Users.begin(), Users.end(), LocalUser);
		// A user who is known but not logged in on this platform lands here, for instance on a
		// second logout in a row.
		if (Found == Users.end()) { return C.Reply(EOS_InvalidUser, nullptr); }
		Users.erase(Found);
		C.Reply(EOS_Success, [LocalUser, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Result) {
			// The loop stops straight after erasing, because the erase shifts the rest and
			// CacheConnectLogin keeps each user once. Users after the removed one move down by one
			// for EOS_Connect_GetLoggedInUserByIndex.
			for (size_t Index = 0; Index < Target.ConnectLogins.size(); ++Index)
			{
				if (Target.ConnectLogins[Index].ProductUserId == LocalUser) { Target.ConnectLogins.erase(Target.ConnectLogins.begin() + (std::ptrdiff_t)Index); break; }
			}
			EOSAnswer<EOS_Connect_LogoutCallbackInfo>(ClientData, CompletionDelegate, Result,
				[&](EOS_Connect_LogoutCallbackInfo& Info) { Info.LocalUserId = EOSProductUserId(LocalUser); });
		});
	});
}

EOS_DECLARE_FUNC(void) EOS_Connect_QueryExternalAccountMappings(EOS_HConnect Handle, const EOS_Connect_QueryExternalAccountMappingsOptions* Options, void* ClientData, EOS_Connect_OnQueryExternalAccountMappingsCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Connect_QueryExternalAccountMappings", Handle, EEOSHandleKind::Connect, Options, EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Connect_QueryExternalAccountMappingsCallbackInfo>(ClientData, CompletionDelegate),
		Options ? FString::Printf(TEXT("%s AccountIdType=%d Count=%u"), *IdField("LocalUserId", Options->LocalUserId), (int32)Options->AccountIdType, Options->ExternalAccountIdCount) : FString())) { return; }
	// Only Epic and Steam ids can be asked for, as these are the two external prefixes that the
	// service function below knows how to build.
	if (!EOSIds::IsKnown(Options->LocalUserId) || !Options->ExternalAccountIds || Options->ExternalAccountIdCount < 1
		|| Options->ExternalAccountIdCount > EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_MAX_ACCOUNT_IDS
		|| (Options->AccountIdType != EOS_EAT_EPIC && Options->AccountIdType != EOS_EAT_STEAM))
	{
		return Call.Refuse(EOS_InvalidParameters);
	}
	std::vector<std::string> Ids;
	for (uint32 Index = 0; Index < Options->ExternalAccountIdCount; ++Index)
	{
		// One null id refuses the whole call before anything is sent, so there is no partial
		// answer.
		if (!Options->ExternalAccountIds[Index]) { return Call.Refuse(EOS_InvalidParameters); }
		Ids.push_back(Options->ExternalAccountIds[Index]);
	}
	const std::string LocalUser = EOSIds::Text(Options->LocalUserId);
	const int32 Type = (int32)Options->AccountIdType;
	Call.Send([LocalUser, Ids, Type, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Platform = C.GetPlatform();
		if (!Platform) { return; }
		if (!S.IsConnectLoggedIn(C.GetPlatformId(), LocalUser)) { return C.Reply(EOS_InvalidUser, nullptr); }
		std::vector<std::pair<std::string, std::string>> Found;
		const std::string ProductKey = FEOSServiceData::ProductKeyOf(*Platform);
		for (const std::string& Id : Ids)
		{
			// Rebuilds the key in the form CredentialKey gives: for type Steam and id "42" in
			// product P the search is for "P#steam:42".
			const std::string Key = (Type == EOS_EAT_STEAM ? "steam:" : "epic:") + EOSText::Lower(Id);
			auto User = S.CredentialUsers.find(ProductKey + "#" + Key);
			// An id without a user is kept with an empty string rather than left out. The reply
			// then overwrites an older mapping for it, and the getter reads the empty string as
			// not found.
			Found.emplace_back(EOSText::Lower(Id), User != S.CredentialUsers.end() ? User->second : std::string());
		}
		C.Reply(EOS_Success, [Found, Type, LocalUser, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Result) {
			// The key is the account type and the lower-case id, so the same text under both types
			// stays apart. Mappings from earlier queries that this one did not ask about are left
			// as they are.
			for (const auto& Pair : Found) { Target.Mappings[std::make_pair(Type, Pair.first)] = Pair.second; }
			EOSAnswer<EOS_Connect_QueryExternalAccountMappingsCallbackInfo>(ClientData, CompletionDelegate, Result,
				[&](EOS_Connect_QueryExternalAccountMappingsCallbackInfo& Info) { Info.LocalUserId = EOSProductUserId(LocalUser); });
		});
	});
}

// Reads only what the query above has stored on the platform; it does not ask the service.
EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_Connect_GetExternalAccountMapping(EOS_HConnect Handle, const EOS_Connect_GetExternalAccountMappingsOptions* Options)
{
	FEOSCallScope Scope("EOS_Connect_GetExternalAccountMapping", Handle, EEOSHandleKind::Connect);
	if (!Scope) { return nullptr; }
	const int32 Version = EOSApiVersion(Options);
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST);
	if (Result == EOS_Success && (!Options->TargetExternalUserId || !EOSIds::IsKnown(Options->LocalUserId))) { Result = EOS_InvalidParameters; }
	std::string Mapped;
	if (Result == EOS_Success)
	{
		// The id is lowered to match the form the query stored it in, so the spelling the game
		// uses does not matter.
		auto Found = Scope.Platform->Mappings.find(std::make_pair((int32)Options->AccountIdType, EOSText::Lower(Options->TargetExternalUserId)));
		Mapped = Found != Scope.Platform->Mappings.end() ? Found->second : std::string();
		// An id that was never queried and one that was queried but has no user both end here. The
		// result reaches only the log; the caller sees just the returned id.
		if (Mapped.empty()) { Result = EOS_NotFound; }
	}
	Scope.Log(Version, Options && Options->TargetExternalUserId ? FString::Printf(TEXT("Target=%s"), Options->TargetExternalUserId) : FString(), Result);
	return EOSProductUserId(Mapped);
}

EOS_DECLARE_FUNC(void) EOS_Connect_QueryProductUserIdMappings(EOS_HConnect Handle, const EOS_Connect_QueryProductUserIdMappingsOptions* Options, void* ClientData, EOS_Connect_OnQueryProductUserIdMappingsCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Connect_QueryProductUserIdMappings", Handle, EEOSHandleKind::Connect, Options, EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Connect_QueryProductUserIdMappingsCallbackInfo>(ClientData, CompletionDelegate),
		Options ? FString::Printf(TEXT("%s Count=%u"), *IdField("LocalUserId", Options->LocalUserId), Options->ProductUserIdCount) : FString())) { return; }
	if (!EOSIds::IsKnown(Options->LocalUserId) || !Options->ProductUserIds || Options->ProductUserIdCount < 1
		|| Options->ProductUserIdCount > EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_MAX_PRODUCT_USER_IDS)
	{
		return Call.Refuse(EOS_InvalidParameters);
	}
	std::vector<std::string> Targets;
	for (uint32 Index = 0; Index < Options->ProductUserIdCount; ++Index)
	{
		// As in the other query, a single unknown target refuses the whole call.
		if (!EOSIds::IsKnown(Options->ProductUserIds[Index])) { return Call.Refuse(EOS_InvalidParameters); }
		Targets.push_back(EOSIds::Text(Options->ProductUserIds[Index]));
	}
	const std::string LocalUser = EOSIds::Text(Options->LocalUserId);
	Call.Send([LocalUser, Targets, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Platform = C.GetPlatform();
		if (!Platform) { return; }
		if (!S.IsConnectLoggedIn(C.GetPlatformId(), LocalUser)) { return C.Reply(EOS_InvalidUser, nullptr); }
		// Only this product's own links: a Steam or Epic credential the product knows a user by.
		const std::string Prefix = FEOSServiceData::ProductKeyOf(*Platform) + "#";
		std::vector<std::tuple<std::string, int32, std::string>> Linked;
		for (const std::string& Target : Targets)
		{
			// The links are stored from credential to user, so the reverse direction means walking
			// all of them once for every target.
			for (const auto& Entry : S.CredentialUsers)
			{
				// The "#" at the end of Prefix matters: with "P#" an entry of product "P2" does
				// not match, though its key also starts with P.
				if (Entry.second != Target || Entry.first.compare(0, Prefix.size(), Prefix) != 0) { continue; }
				const std::string Credential = Entry.first.substr(Prefix.size());
				// A search from position 0 that has to match at 0 is a test for how the text
				// starts; 6 and 5 are the lengths of the two prefixes. "steam:42" becomes "42". A
				// "device:" credential matches neither and is dropped.
				if (Credential.rfind("steam:", 0) == 0) { Linked.emplace_back(Target, (int32)EOS_EAT_STEAM, Credential.substr(6)); }
				else if (Credential.rfind("epic:", 0) == 0) { Linked.emplace_back(Target, (int32)EOS_EAT_EPIC, Credential.substr(5)); }
			}
		}
		// Targets goes along with Linked because a user without links has no entry in Linked, yet
		// its old mappings still have to be cleared.
		C.Reply(EOS_Success, [Targets, Linked, LocalUser, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Result) {
			// The answer replaces what the platform held for these users, links since removed included.
			for (const std::string& User : Targets)
			{
				Target.ProductUserMappings.erase(std::make_pair((int32)EOS_EAT_STEAM, User));
				Target.ProductUserMappings.erase(std::make_pair((int32)EOS_EAT_EPIC, User));
			}
			// There is one slot for each type and user. If a user has two Steam links, the one met
			// last in the walk is the one that stays.
			for (const auto& [User, Type, AccountId] : Linked) { Target.ProductUserMappings[std::make_pair(Type, User)] = AccountId; }
			EOSAnswer<EOS_Connect_QueryProductUserIdMappingsCallbackInfo>(ClientData, CompletionDelegate, Result,
				[&](EOS_Connect_QueryProductUserIdMappingsCallbackInfo& Info) { Info.LocalUserId = EOSProductUserId(LocalUser); });
		});
	});
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Connect_GetProductUserIdMapping(EOS_HConnect Handle, const EOS_Connect_GetProductUserIdMappingOptions* Options, char* OutBuffer, int32_t* InOutBufferLength)
{
	FEOSCallScope Scope("EOS_Connect_GetProductUserIdMapping", Handle, EEOSHandleKind::Connect);
	if (!Scope) { return EOS_InvalidHandle; }
	const int32 Version = EOSApiVersion(Options);
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST);
	// The version result is tested first, so Options is read only when it passed that check.
	if (Result == EOS_Success && (!EOSIds::IsKnown(Options->LocalUserId) || !EOSIds::IsKnown(Options->TargetProductUserId) || !OutBuffer || !InOutBufferLength))
	{
		Result = EOS_InvalidParameters;
	}
	// Asked only when the arguments are good, so a refused call keeps its own error instead of
	// EOS_UnexpectedError.
	if (Result == EOS_Success && EOSTakeSyncFailure(Scope.Function)) { Result = EOS_UnexpectedError; }
	if (Result == EOS_Success)
	{
		auto Found = Scope.Platform->ProductUserMappings.find(std::make_pair((int32)Options->AccountIdType, EOSIds::Text(Options->TargetProductUserId)));
		// Not found covers a user who was not queried, one with no link of this type, and an
		// account type the query never stores.
		Result = Found == Scope.Platform->ProductUserMappings.end() ? EOS_NotFound : EOSText::WriteBuffer(Found->second, OutBuffer, InOutBufferLength);
	}
	Scope.Log(Version, Options ? FString::Printf(TEXT("%s AccountIdType=%d"), *IdField("Target", Options->TargetProductUserId), (int32)Options->AccountIdType) : FString(), Result);
	return Result;
}

EOS_DECLARE_FUNC(int32_t) EOS_Connect_GetLoggedInUsersCount(EOS_HConnect Handle)
{
	FEOSCallScope Scope("EOS_Connect_GetLoggedInUsersCount", Handle, EEOSHandleKind::Connect);
	if (!Scope) { return 0; }
	int32 Count = 0;
	// The same status test is used by EOS_Connect_GetLoggedInUserByIndex; the two have to agree,
	// or the indices from 0 to the count less one would not all give a user.
	for (const FEOSPlatform::FConnectLogin& Login : Scope.Platform->ConnectLogins) { Count += Login.Status == EOS_LS_LoggedIn ? 1 : 0; }
	return Count;
}

EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_Connect_GetLoggedInUserByIndex(EOS_HConnect Handle, int32_t Index)
{
	FEOSCallScope Scope("EOS_Connect_GetLoggedInUserByIndex", Handle, EEOSHandleKind::Connect);
	if (!Scope) { return nullptr; }
	int32 Seen = 0;
	for (const FEOSPlatform::FConnectLogin& Login : Scope.Platform->ConnectLogins)
	{
		// Entries that are not logged in take no index. With A logged in, B not and C logged in,
		// index 1 gives C: A is counted as 0, B is skipped and C is 1. A negative or too large
		// index matches nothing and ends in null.
		if (Login.Status != EOS_LS_LoggedIn) { continue; }
		if (Seen++ == Index) { return EOSProductUserId(Login.ProductUserId); }
	}
	return nullptr;
}

EOS_DECLARE_FUNC(EOS_ELoginStatus) EOS_Connect_GetLoginStatus(EOS_HConnect Handle, EOS_ProductUserId LocalUserId)
{
	FEOSCallScope Scope("EOS_Connect_GetLoginStatus", Handle, EEOSHandleKind::Connect);
	if (!Scope) { return EOS_LS_NotLoggedIn; }
	// Read from the platform's copy, so it changes when a login or logout answer is handled, not
	// when the call is made.
	return Scope.Platform->IsConnectLoggedIn(EOSIds::Text(LocalUserId)) ? EOS_LS_LoggedIn : EOS_LS_NotLoggedIn;
}

EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Connect_AddNotifyLoginStatusChanged(EOS_HConnect Handle, const EOS_Connect_AddNotifyLoginStatusChangedOptions* Options, void* ClientData, EOS_Connect_OnLoginStatusChangedCallback Notification)
{
	// The callback is stored as an untyped pointer under the event's name, so whoever raises the
	// event has to cast it back to this exact function type.
	return EOSAddNotify("EOS_Connect_AddNotifyLoginStatusChanged", Handle, EEOSHandleKind::Connect, Options, EOS_CONNECT_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST,
		ClientData, reinterpret_cast<void*>(Notification), TEXT("LoginStatusChanged"));
}

EOS_DECLARE_FUNC(void) EOS_Connect_RemoveNotifyLoginStatusChanged(EOS_HConnect Handle, EOS_NotificationId InId)
{
	// The event name has to be the one used when adding, since the id is passed along with it.
	EOSRemoveNotify("EOS_Connect_RemoveNotifyLoginStatusChanged", Handle, EEOSHandleKind::Connect, TEXT("LoginStatusChanged"), InId);
}

EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Connect_AddNotifyAuthExpiration(EOS_HConnect Handle, const EOS_Connect_AddNotifyAuthExpirationOptions* Options, void* ClientData, EOS_Connect_OnAuthExpirationCallback Notification)
{
	// Registered under its own event name, apart from the login status one, though both belong to
	// the same kind of handle.
	return EOSAddNotify("EOS_Connect_AddNotifyAuthExpiration", Handle, EEOSHandleKind::Connect, Options, EOS_CONNECT_ADDNOTIFYAUTHEXPIRATION_API_LATEST,
		ClientData, reinterpret_cast<void*>(Notification), TEXT("AuthExpiration"));
}

EOS_DECLARE_FUNC(void) EOS_Connect_RemoveNotifyAuthExpiration(EOS_HConnect Handle, EOS_NotificationId InId)
{
	// Uses the same name as the matching add call, for the same reason as above.
	EOSRemoveNotify("EOS_Connect_RemoveNotifyAuthExpiration", Handle, EEOSHandleKind::Connect, TEXT("AuthExpiration"), InId);
}
