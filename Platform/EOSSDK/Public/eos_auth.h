// Auth: Epic account logins. A platform holds several logins at once (another component's
// included) and records the scopes each was granted.
#pragma once

#include "eos_common.h"

typedef EOS_ENUM_START(EOS_ELoginCredentialType)
{
	/** Token: a launcher exchange code, single use. */
	EOS_LCT_ExchangeCode = 1,
	/** The login saved on this machine by an earlier portal or exchange-code login. */
	EOS_LCT_PersistentAuth = 2,
	/** Id: the developer tool's "host:port"; Token: the credential name registered there. */
	EOS_LCT_Developer = 4,
	/** The account portal (its outcome is what the test scripted). */
	EOS_LCT_AccountPortal = 6,
	/** Token: an external credential of ExternalType (a Steam session ticket). */
	EOS_LCT_ExternalAuth = 7
} EOS_ELoginCredentialType;

typedef uint64_t EOS_AuthScopeFlags;
#define EOS_AS_NoFlags ((EOS_AuthScopeFlags)0)
#define EOS_AS_BasicProfile ((EOS_AuthScopeFlags)1)
#define EOS_AS_FriendsList ((EOS_AuthScopeFlags)2)
#define EOS_AS_Presence ((EOS_AuthScopeFlags)4)

#define EOS_AUTH_CREDENTIALS_API_LATEST 4

typedef struct EOS_Auth_Credentials
{
	int32_t ApiVersion;
	const char* Id;
	/** A secret (code, ticket, credential): masked in the call log. */
	const char* Token;
	EOS_ELoginCredentialType Type;
	void* SystemAuthCredentialsOptions;
	EOS_EExternalCredentialType ExternalType;
} EOS_Auth_Credentials;

#define EOS_AUTH_LOGIN_API_LATEST 3

typedef struct EOS_Auth_LoginOptions
{
	int32_t ApiVersion;
	/** Required. */
	const EOS_Auth_Credentials* Credentials;
	EOS_AuthScopeFlags ScopeFlags;
	uint64_t LoginFlags;
} EOS_Auth_LoginOptions;

typedef struct EOS_Auth_LoginCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	/** The account logged in, on success. */
	EOS_EpicAccountId LocalUserId;
	/** With EOS_InvalidUser for an external credential linked to no account: use it to link one. */
	EOS_ContinuanceToken ContinuanceToken;
} EOS_Auth_LoginCallbackInfo;
typedef void (*EOS_Auth_OnLoginCallback)(const EOS_Auth_LoginCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Auth_Login(EOS_HAuth Handle, const EOS_Auth_LoginOptions* Options, void* ClientData, EOS_Auth_OnLoginCallback CompletionDelegate);

typedef uint64_t EOS_ELinkAccountFlags;
#define EOS_LA_NoFlags ((EOS_ELinkAccountFlags)0)

#define EOS_AUTH_LINKACCOUNT_API_LATEST 1

typedef struct EOS_Auth_LinkAccountOptions
{
	int32_t ApiVersion;
	EOS_ELinkAccountFlags LinkAccountFlags;
	/** Required: from a login answered EOS_InvalidUser on this platform. */
	EOS_ContinuanceToken ContinuanceToken;
	EOS_EpicAccountId LocalUserId;
} EOS_Auth_LinkAccountOptions;

typedef struct EOS_Auth_LinkAccountCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_EpicAccountId LocalUserId;
} EOS_Auth_LinkAccountCallbackInfo;
typedef void (*EOS_Auth_OnLinkAccountCallback)(const EOS_Auth_LinkAccountCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Auth_LinkAccount(EOS_HAuth Handle, const EOS_Auth_LinkAccountOptions* Options, void* ClientData, EOS_Auth_OnLinkAccountCallback CompletionDelegate);

#define EOS_AUTH_DELETEPERSISTENTAUTH_API_LATEST 2

typedef struct EOS_Auth_DeletePersistentAuthOptions
{
	int32_t ApiVersion;
	const char* RefreshToken;
} EOS_Auth_DeletePersistentAuthOptions;

typedef struct EOS_Auth_DeletePersistentAuthCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
} EOS_Auth_DeletePersistentAuthCallbackInfo;
typedef void (*EOS_Auth_OnDeletePersistentAuthCallback)(const EOS_Auth_DeletePersistentAuthCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Auth_DeletePersistentAuth(EOS_HAuth Handle, const EOS_Auth_DeletePersistentAuthOptions* Options, void* ClientData, EOS_Auth_OnDeletePersistentAuthCallback CompletionDelegate);

#define EOS_AUTH_LOGOUT_API_LATEST 1

typedef struct EOS_Auth_LogoutOptions
{
	int32_t ApiVersion;
	EOS_EpicAccountId LocalUserId;
} EOS_Auth_LogoutOptions;

typedef struct EOS_Auth_LogoutCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_EpicAccountId LocalUserId;
} EOS_Auth_LogoutCallbackInfo;
typedef void (*EOS_Auth_OnLogoutCallback)(const EOS_Auth_LogoutCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Auth_Logout(EOS_HAuth Handle, const EOS_Auth_LogoutOptions* Options, void* ClientData, EOS_Auth_OnLogoutCallback CompletionDelegate);

#define EOS_AUTH_COPYIDTOKEN_API_LATEST 1

typedef struct EOS_Auth_CopyIdTokenOptions
{
	int32_t ApiVersion;
	EOS_EpicAccountId AccountId;
} EOS_Auth_CopyIdTokenOptions;

#define EOS_AUTH_IDTOKEN_API_LATEST 1

/** An Epic id token; Connect takes JsonWebToken as an EOS_ECT_EPIC_ID_TOKEN credential. */
typedef struct EOS_Auth_IdToken
{
	int32_t ApiVersion;
	EOS_EpicAccountId AccountId;
	const char* JsonWebToken;
} EOS_Auth_IdToken;

/** The token of an account logged in on this platform, to be released with EOS_Auth_IdToken_Release. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Auth_CopyIdToken(EOS_HAuth Handle, const EOS_Auth_CopyIdTokenOptions* Options, EOS_Auth_IdToken** OutIdToken);
EOS_DECLARE_FUNC(void) EOS_Auth_IdToken_Release(EOS_Auth_IdToken* IdToken);

/** Accounts logged in on this platform, in login order. */
EOS_DECLARE_FUNC(int32_t) EOS_Auth_GetLoggedInAccountsCount(EOS_HAuth Handle);
/** Null for an index out of range. */
EOS_DECLARE_FUNC(EOS_EpicAccountId) EOS_Auth_GetLoggedInAccountByIndex(EOS_HAuth Handle, int32_t Index);
EOS_DECLARE_FUNC(EOS_ELoginStatus) EOS_Auth_GetLoginStatus(EOS_HAuth Handle, EOS_EpicAccountId LocalUserId);
