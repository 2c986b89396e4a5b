// Auth: Epic account logins.
//
// Service rules. Tests make the accounts. A platform holds several Auth logins at once (another
// component's included) and records the scopes each was granted. An exchange code is single use:
// a second use, or a code never issued, gives EOS_Auth_ExchangeCodeNotFound. The saved login
// belongs to the machine (FPlatformProcess::ComputerName), so a process restarted under that name
// finds it; with none saved the login gives EOS_NotFound. A portal or exchange-code login saves it,
// and DeletePersistentAuth clears it. The account portal and EOS_Auth_LinkAccount do what the test
// scripted, in order; unscripted, the person closes the portal (EOS_Canceled). A developer-tool
// credential is accepted only from a tool registered at exactly the "host:port" given as the Id
// (no tool there: EOS_NoConnection; unknown credential: EOS_InvalidAuth). ExternalAuth with a
// Steam session ticket (checked through the Steam ticket seam) gives the linked account, else
// EOS_InvalidUser with a continuance token for EOS_Auth_LinkAccount. The id token of a login works
// as an EPIC_ID_TOKEN credential in Connect.
#include "EOSServiceData.h"
#include "SimSeams.h"

namespace
{
	// Runs the Auth calls in two halves: a closure given to Send changes the service's data, and a
	// closure given to Reply changes the calling platform's own copy and then calls the caller
	// back. A login goes from checked options into an FAuthRequest, through Resolve to an account,
	// through LogIn to an id token, and through CacheLogin into the platform's list. The count,
	// index, status and token getters read that list and not the service's, so a login or logout
	// shows there only once its answer has arrived. Both lists hold an account at most once,
	// whichever way it logged in.
	struct FAuthRequest
	{
		EOS_ELoginCredentialType Type = EOS_LCT_PersistentAuth;
		std::string Id;
		std::string Token;
		// Read only by the checks in EOS_Auth_Login. Resolve takes every ExternalAuth request to
		// carry a Steam session ticket, so those checks must stay ahead of it.
		EOS_EExternalCredentialType ExternalType = EOS_ECT_EPIC;
		// Not looked at by Resolve; it travels with the request to CacheLogin, which records it as
		// granted.
		EOS_AuthScopeFlags Scopes = 0;
	};

	/** Logs the account in on the platform (service side) and gives its new id token. */
	std::string LogIn(FEOSServiceData& S, uint64 PlatformId, const std::string& AccountId)
	{
		std::vector<std::string>& Accounts = S.AuthLogins[PlatformId];
		// A repeated login must not add a second entry: EOS_Auth_Logout erases one entry and takes
		// the account to be gone.
		if (std::find(Accounts.begin(), Accounts.end(), AccountId) == Accounts.end()) { Accounts.push_back(AccountId); }
		const std::string Token = "eyJ" + S.NewId(16) + "." + AccountId + "." + S.NewId(16);
		// This is what lets a token be traced back to its account. Tokens from earlier logins of
		// the same account are not removed here, so they keep their entries.
		S.IdTokens[Token] = AccountId;
		return Token;
	}

	/** Moves the platform's copy to the new login (at the answer). */
	void CacheLogin(FEOSServiceData* S, FEOSPlatform& Platform, const std::string& AccountId, EOS_AuthScopeFlags Scopes, const std::string& IdToken)
	{
		bool bFound = false;
		for (FEOSPlatform::FAuthLogin& Login : Platform.AuthLogins)
		{
			if (Login.AccountId != AccountId) { continue; }
			// Scopes add up over logins: one with EOS_AS_BasicProfile followed by one with
			// EOS_AS_Presence leaves both set. The id token is replaced instead, so only the
			// newest can be copied out.
			Login.Scopes |= Scopes;
			Login.Status = EOS_LS_LoggedIn;
			Login.IdToken = IdToken;
			bFound = true;
		}
		if (!bFound) { Platform.AuthLogins.push_back({ AccountId, Scopes, EOS_LS_LoggedIn, IdToken }); }
		// S is null when there is no service to ask. The login is still cached, and only the block
		// list copy is left as it was.
		if (S)
		{
			if (FEOSAccountState* Account = S->FindAccount(AccountId)) { Platform.Blocked[AccountId] = Account->Blocked; }
		}
	}

	/** The account a credential logs in, or why not (a continuance for an unlinked Steam account). */
	EOS_EResult Resolve(FEOSServiceData& S, const FEOSPlatform& Platform, const FAuthRequest& Request, std::string& OutAccount, std::string& OutUnlinkedSteamId)
	{
		switch (Request.Type)
		{
		case EOS_LCT_ExchangeCode:
		{
			auto Found = S.ExchangeCodes.find(Request.Token);
			if (Found == S.ExchangeCodes.end()) { return EOS_Auth_ExchangeCodeNotFound; }
			OutAccount = Found->second;
			// The account is copied out first because erasing ends the life of what Found points
			// to. Erasing is what makes a second use of the code fail the lookup above.
			S.ExchangeCodes.erase(Found);
			S.SavedLogins[Platform.Machine] = OutAccount;
			return EOS_Success;
		}
		case EOS_LCT_PersistentAuth:
		{
			// Looked up with find because the index operator would create an empty saved login for
			// a machine that has none, and the next attempt would then succeed with an empty
			// account.
			auto Found = S.SavedLogins.find(Platform.Machine);
			if (Found == S.SavedLogins.end()) { return EOS_NotFound; }
			OutAccount = Found->second;
			return EOS_Success;
		}
		case EOS_LCT_Developer:
		{
			auto Tool = S.DevTools.find(Request.Id);
			if (Tool == S.DevTools.end()) { return EOS_NoConnection; }
			auto Credential = Tool->second.find(Request.Token);
			if (Credential == Tool->second.end()) { return EOS_InvalidAuth; }
			OutAccount = Credential->second;
			return EOS_Success;
		}
		case EOS_LCT_AccountPortal:
		{
			if (S.PortalScript.empty()) { return EOS_Canceled; }
			// Taken as a copy, since pop_front destroys the element. It is popped before its
			// result is read, so a scripted failure is used up just like a success.
			const FEOSSimScriptedLogin Outcome = S.PortalScript.front();
			S.PortalScript.pop_front();
			if (Outcome.Result != EOS_Success) { return Outcome.Result; }
			// Accounts are matched by exact text and ids are kept in lower case, so a script
			// written with capitals has to be folded here.
			OutAccount = EOSText::Lower(Outcome.AccountId.ToStdString());
			S.SavedLogins[Platform.Machine] = OutAccount;
			return EOS_Success;
		}
		case EOS_LCT_ExternalAuth:
		{
			const FSimSteamTicketCheck Check = FSimSeams::CheckSteamTicket(FString(Request.Token), TEXT("epiconlineservices"));
			if (!Check.bValid) { return EOS_InvalidAuth; }
			for (const auto& Pair : S.Accounts)
			{
				// The test for an empty SteamId keeps accounts with no linked Steam user out of
				// the comparison.
				if (!Pair.second.SteamId.empty() && Pair.second.SteamId == Check.SteamId.ToStdString())
				{
					OutAccount = Pair.first;
					return EOS_Success;
				}
			}
			// Filling this is the signal for EOS_Auth_Login to make a continuance. Every other
			// failure leaves it empty, including a ticket that did not pass, so those answers
			// carry no token.
			OutUnlinkedSteamId = Check.SteamId.ToStdString();
			return EOS_InvalidUser;
		}
		}
		// Reached by credential types that have no case above; EOS_Auth_Login does not filter them
		// out beforehand.
		return EOS_InvalidParameters;
	}
}

// Refuses malformed options at once, then resolves the credential on the service side and hands
// the outcome to the platform. The strings are copied into the request, so the caller's options
// need not outlive the call.
EOS_DECLARE_FUNC(void) EOS_Auth_Login(EOS_HAuth Handle, const EOS_Auth_LoginOptions* Options, void* ClientData, EOS_Auth_OnLoginCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Auth_Login", Handle, EEOSHandleKind::Auth, Options, EOS_AUTH_LOGIN_API_LATEST, CompletionDelegate != nullptr);
	FString Fields;
	// This text is built before Call.Begin has judged the options, so both pointers are tested
	// here.
	if (Options && Options->Credentials)
	{
		Fields = FString::Printf(TEXT("Type=%d Id=%s Token=%s ExternalType=%d ScopeFlags=%llu"), (int32)Options->Credentials->Type,
			Options->Credentials->Id ? Options->Credentials->Id : "", *EOSMask(Options->Credentials->Token), (int32)Options->Credentials->ExternalType,
			(unsigned long long)Options->ScopeFlags);
	}
	// The lines below read Options without a null test and so depend on this return.
	if (!Call.Begin(EOSMakeFail<EOS_Auth_LoginCallbackInfo>(ClientData, CompletionDelegate), Fields)) { return; }
	const EOS_Auth_Credentials* Credentials = Options->Credentials;
	if (!Credentials) { return Call.Refuse(EOS_InvalidParameters); }
	// The credentials carry a version of their own, apart from the one in the options that was
	// given to Call.
	if (Credentials->ApiVersion != EOS_AUTH_CREDENTIALS_API_LATEST) { return Call.Refuse(EOS_IncompatibleVersion); }
	FAuthRequest Request;
	Request.Type = Credentials->Type;
	Request.Id = EOSText::From(Credentials->Id);
	Request.Token = EOSText::From(Credentials->Token);
	Request.ExternalType = Credentials->ExternalType;
	Request.Scopes = Options->ScopeFlags;
	// A persistent login is found by machine and a portal login by script, so these two may come
	// with an empty token.
	const bool bNeedsToken = Request.Type == EOS_LCT_ExchangeCode || Request.Type == EOS_LCT_Developer || Request.Type == EOS_LCT_ExternalAuth;
	// Masking out the three accepted scopes must leave zero: EOS_AS_BasicProfile with
	// EOS_AS_Presence passes, while one further bit refuses the whole login instead of being
	// dropped.
	if ((bNeedsToken && Request.Token.empty()) || (Request.Type == EOS_LCT_Developer && Request.Id.empty())
		|| (Request.Type == EOS_LCT_ExternalAuth && Request.ExternalType != EOS_ECT_STEAM_SESSION_TICKET)
		|| (Options->ScopeFlags & ~(EOS_AS_BasicProfile | EOS_AS_FriendsList | EOS_AS_Presence)) != 0)
	{
		return Call.Refuse(EOS_InvalidParameters);
	}
	Call.Send([Request, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Platform = C.GetPlatform();
		if (!Platform) { return; }
		std::string Account;
		std::string UnlinkedSteamId;
		const EOS_EResult Result = Resolve(S, *Platform, Request, Account, UnlinkedSteamId);
		EOS_ContinuanceToken Continuance = nullptr;
		std::string IdToken;
		// The service counts the account as logged in from here, before the platform has heard of
		// it.
		if (Result == EOS_Success) { IdToken = LogIn(S, C.GetPlatformId(), Account); }
		else if (!UnlinkedSteamId.empty()) { Continuance = EOSNewContinuance(S, C.GetPlatformId(), FEOSServiceData::ProductKeyOf(*Platform), UnlinkedSteamId, true); }
		const EOS_AuthScopeFlags Scopes = Request.Scopes;
		C.Reply(Result, [Account, IdToken, Scopes, Continuance, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Answer) {
			// Answer decides here, not the Result worked out earlier. The cache is filled before
			// the callback runs, so a callback that asks at once for the id token or the login
			// status finds the new login.
			if (Answer == EOS_Success) { CacheLogin(EOSService(), Target, Account, Scopes, IdToken); }
			EOS_Auth_LoginCallbackInfo Info{};
			Info.ResultCode = Answer;
			Info.ClientData = ClientData;
			Info.LocalUserId = Answer == EOS_Success ? EOSEpicAccountId(Account) : nullptr;
			// Null except for a Steam user with no linked account, where it is what the caller
			// passes on to EOS_Auth_LinkAccount.
			Info.ContinuanceToken = Continuance;
			CompletionDelegate(&Info);
		});
	});
}

// Finishes a Steam login that ended in EOS_InvalidUser: the token names the Steam user, the next
// scripted outcome names the account, and joining them also logs the account in.
EOS_DECLARE_FUNC(void) EOS_Auth_LinkAccount(EOS_HAuth Handle, const EOS_Auth_LinkAccountOptions* Options, void* ClientData, EOS_Auth_OnLinkAccountCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Auth_LinkAccount", Handle, EEOSHandleKind::Auth, Options, EOS_AUTH_LINKACCOUNT_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Auth_LinkAccountCallbackInfo>(ClientData, CompletionDelegate), FString())) { return; }
	if (!Options->ContinuanceToken) { return Call.Refuse(EOS_InvalidParameters); }
	const EOS_ContinuanceToken Token = Options->ContinuanceToken;
	Call.Send([Token, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSContinuance Continuance;
		// The token is checked before the script is touched, so a bad token does not use up a
		// scripted outcome.
		const EOS_EResult Check = EOSTakeContinuance(S, Token, C.GetPlatformId(), true, Continuance);
		if (Check != EOS_Success) { return C.Reply(Check, nullptr); }
		if (S.LinkScript.empty()) { return C.Reply(EOS_Canceled, nullptr); }
		const FEOSSimScriptedLogin Outcome = S.LinkScript.front();
		S.LinkScript.pop_front();
		const std::string Account = EOSText::Lower(Outcome.AccountId.ToStdString());
		FEOSAccountState* State = S.FindAccount(Account);
		// A scripted failure wins over a missing account: EOS_TimedOut for an unknown account
		// answers EOS_TimedOut, and EOS_Success for an unknown account answers EOS_NotFound.
		if (Outcome.Result != EOS_Success || !State) { return C.Reply(Outcome.Result != EOS_Success ? Outcome.Result : EOS_NotFound, nullptr); }
		// From now on the ExternalAuth search in Resolve finds this account by its Steam id, so
		// the next Steam login needs no continuance. An earlier Steam id on the account is
		// overwritten.
		State->SteamId = Continuance.Credential;
		const std::string IdToken = LogIn(S, C.GetPlatformId(), Account);
		C.Reply(EOS_Success, [Account, IdToken, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Result) {
			// The continuance was made without the scopes of the first login, so a link grants all
			// three.
			CacheLogin(EOSService(), Target, Account, EOS_AS_BasicProfile | EOS_AS_FriendsList | EOS_AS_Presence, IdToken);
			EOSAnswer<EOS_Auth_LinkAccountCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_Auth_LinkAccountCallbackInfo& Info) { Info.LocalUserId = EOSEpicAccountId(Account); });
		});
	});
}

// Forgets the login saved for this machine. The refresh token is only logged and does not choose
// what is erased.
EOS_DECLARE_FUNC(void) EOS_Auth_DeletePersistentAuth(EOS_HAuth Handle, const EOS_Auth_DeletePersistentAuthOptions* Options, void* ClientData, EOS_Auth_OnDeletePersistentAuthCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Auth_DeletePersistentAuth", Handle, EEOSHandleKind::Auth, Options, EOS_AUTH_DELETEPERSISTENTAUTH_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Auth_DeletePersistentAuthCallbackInfo>(ClientData, CompletionDelegate), Options ? FString::Printf(TEXT("RefreshToken=%s"), *EOSMask(Options->RefreshToken)) : FString())) { return; }
	Call.Send([](FEOSServiceData& S, FEOSAsyncCall& C) {
		// Erasing a machine with nothing saved changes nothing and is still answered with success.
		// Accounts already logged in stay so.
		if (FEOSPlatform* Platform = C.GetPlatform()) { S.SavedLogins.erase(Platform->Machine); }
		C.Reply(EOS_Success, nullptr);
	});
}

EOS_DECLARE_FUNC(void) EOS_Auth_Logout(EOS_HAuth Handle, const EOS_Auth_LogoutOptions* Options, void* ClientData, EOS_Auth_OnLogoutCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Auth_Logout", Handle, EEOSHandleKind::Auth, Options, EOS_AUTH_LOGOUT_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Auth_LogoutCallbackInfo>(ClientData, CompletionDelegate), Options ? FString::Printf(TEXT("LocalUserId=%s"), EOSIds::Text(Options->LocalUserId).c_str()) : FString())) { return; }
	// An id that was never interned has empty text, so it is turned away before that text could be
	// used as an account.
	if (!EOSIds::IsKnown(Options->LocalUserId)) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string Account = EOSIds::Text(Options->LocalUserId);
	Call.Send([Account, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		std::vector<std::string>& Accounts = S.AuthLogins[C.GetPlatformId()];
		auto Found = std::find(Accounts.begin(), Accounts.end(), Account);
		// The id is genuine but this platform holds no login for it, as after a second logout.
		if (Found == Accounts.end()) { return C.Reply(EOS_InvalidUser, nullptr); }
		// Only the login goes. The machine's saved login is untouched, so a persistent login can
		// bring the account back.
		Accounts.erase(Found);
		C.Reply(EOS_Success, [Account, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Result) {
			// Removed at the answer, so until then the getters still report the account.
			Target.AuthLogins.erase(std::remove_if(Target.AuthLogins.begin(), Target.AuthLogins.end(),
				[&](const FEOSPlatform::FAuthLogin& Login) { return Login.AccountId == Account; }), Target.AuthLogins.end());
			EOSAnswer<EOS_Auth_LogoutCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_Auth_LogoutCallbackInfo& Info) { Info.LocalUserId = EOSEpicAccountId(Account); });
		});
	});
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Auth_CopyIdToken(EOS_HAuth Handle, const EOS_Auth_CopyIdTokenOptions* Options, EOS_Auth_IdToken** OutIdToken)
{
	FEOSCallScope Scope("EOS_Auth_CopyIdToken", Handle, EEOSHandleKind::Auth);
	const std::string Account = Options ? EOSIds::Text(Options->AccountId) : std::string();
	return EOSCopyRecord(Scope, Options, EOS_AUTH_COPYIDTOKEN_API_LATEST, OutIdToken, EEOSHandleKind::IdToken, FString::Printf(TEXT("AccountId=%s"), Account.c_str()),
		[&](TEOSRecord<EOS_Auth_IdToken>& Object) {
			const FEOSPlatform::FAuthLogin* Login = Scope.Platform->FindAuthLogin(Account);
			// Returning false tells EOSCopyRecord that there is no record to hand out.
			if (!Login) { return false; }
			Object.Record.ApiVersion = EOS_AUTH_IDTOKEN_API_LATEST;
			Object.Record.AccountId = EOSEpicAccountId(Login->AccountId);
			// Stored through the record's own object, because the login's text is replaced by the
			// next login and goes away at logout.
			Object.Record.JsonWebToken = Object.Keep(Login->IdToken);
			return true;
		});
}

EOS_DECLARE_FUNC(void) EOS_Auth_IdToken_Release(EOS_Auth_IdToken* IdToken)
{
	if (EOSCheckLibrary("EOS_Auth_IdToken_Release")) { FEOSSDKState::Get().Release(IdToken, EEOSHandleKind::IdToken, "EOS_Auth_IdToken_Release"); }
}

EOS_DECLARE_FUNC(int32_t) EOS_Auth_GetLoggedInAccountsCount(EOS_HAuth Handle)
{
	FEOSCallScope Scope("EOS_Auth_GetLoggedInAccountsCount", Handle, EEOSHandleKind::Auth);
	return Scope ? (int32_t)Scope.Platform->AuthLogins.size() : 0;
}

// Indexes follow the platform's list and shift when it shrinks: with three logins, logging out
// index 0 moves the others to 0 and 1. A caller that logs accounts out while walking the list has
// to allow for that.
EOS_DECLARE_FUNC(EOS_EpicAccountId) EOS_Auth_GetLoggedInAccountByIndex(EOS_HAuth Handle, int32_t Index)
{
	FEOSCallScope Scope("EOS_Auth_GetLoggedInAccountByIndex", Handle, EEOSHandleKind::Auth);
	if (!Scope || Index < 0 || Index >= (int32_t)Scope.Platform->AuthLogins.size()) { return nullptr; }
	return EOSEpicAccountId(Scope.Platform->AuthLogins[(size_t)Index].AccountId);
}

EOS_DECLARE_FUNC(EOS_ELoginStatus) EOS_Auth_GetLoginStatus(EOS_HAuth Handle, EOS_EpicAccountId LocalUserId)
{
	FEOSCallScope Scope("EOS_Auth_GetLoginStatus", Handle, EEOSHandleKind::Auth);
	if (!Scope) { return EOS_LS_NotLoggedIn; }
	// Being in the list is what counts as logged in; an unknown or null id has empty text and is
	// looked up as such.
	return Scope.Platform->FindAuthLogin(EOSIds::Text(LocalUserId)) ? EOS_LS_LoggedIn : EOS_LS_NotLoggedIn;
}
