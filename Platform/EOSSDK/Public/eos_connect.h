// Connect: product users (PUIDs) behind external credentials (device ids, Epic id tokens,
// Steam session tickets), their logins, account mappings and login notifications.
#pragma once

#include "eos_common.h"

#define EOS_CONNECT_CREDENTIALS_API_LATEST 1

typedef struct EOS_Connect_Credentials
{
	int32_t ApiVersion;
	/** A secret: masked in the call log. Null for EOS_ECT_DEVICEID_ACCESS_TOKEN (the machine's device id is used). */
	const char* Token;
	EOS_EExternalCredentialType Type;
} EOS_Connect_Credentials;

#define EOS_CONNECT_USERLOGININFO_API_LATEST 2
/** Characters (not bytes) of a DisplayName. */
#define EOS_CONNECT_USERLOGININFO_DISPLAYNAME_MAX_LENGTH 32

typedef struct EOS_Connect_UserLoginInfo
{
	int32_t ApiVersion;
	/** UTF-8; at most 32 characters. */
	const char* DisplayName;
	const char* NsaIdToken;
} EOS_Connect_UserLoginInfo;

#define EOS_CONNECT_LOGIN_API_LATEST 2

typedef struct EOS_Connect_LoginOptions
{
	int32_t ApiVersion;
	/** Required. */
	const EOS_Connect_Credentials* Credentials;
	/** Needed (with a DisplayName) for EOS_ECT_DEVICEID_ACCESS_TOKEN. */
	const EOS_Connect_UserLoginInfo* UserLoginInfo;
} EOS_Connect_LoginOptions;

typedef struct EOS_Connect_LoginCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	/** With EOS_InvalidUser (no product user for the credential yet): for CreateUser or LinkAccount, once. */
	EOS_ContinuanceToken ContinuanceToken;
} EOS_Connect_LoginCallbackInfo;
typedef void (*EOS_Connect_OnLoginCallback)(const EOS_Connect_LoginCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Connect_Login(EOS_HConnect Handle, const EOS_Connect_LoginOptions* Options, void* ClientData, EOS_Connect_OnLoginCallback CompletionDelegate);

#define EOS_CONNECT_CREATEUSER_API_LATEST 1

typedef struct EOS_Connect_CreateUserOptions
{
	int32_t ApiVersion;
	EOS_ContinuanceToken ContinuanceToken;
} EOS_Connect_CreateUserOptions;

typedef struct EOS_Connect_CreateUserCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	/** The new product user, now logged in on this platform. */
	EOS_ProductUserId LocalUserId;
} EOS_Connect_CreateUserCallbackInfo;
typedef void (*EOS_Connect_OnCreateUserCallback)(const EOS_Connect_CreateUserCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Connect_CreateUser(EOS_HConnect Handle, const EOS_Connect_CreateUserOptions* Options, void* ClientData, EOS_Connect_OnCreateUserCallback CompletionDelegate);

#define EOS_CONNECT_LINKACCOUNT_API_LATEST 1

typedef struct EOS_Connect_LinkAccountOptions
{
	int32_t ApiVersion;
	/** The logged-in product user the credential is linked to. */
	EOS_ProductUserId LocalUserId;
	EOS_ContinuanceToken ContinuanceToken;
} EOS_Connect_LinkAccountOptions;

typedef struct EOS_Connect_LinkAccountCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
} EOS_Connect_LinkAccountCallbackInfo;
typedef void (*EOS_Connect_OnLinkAccountCallback)(const EOS_Connect_LinkAccountCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Connect_LinkAccount(EOS_HConnect Handle, const EOS_Connect_LinkAccountOptions* Options, void* ClientData, EOS_Connect_OnLinkAccountCallback CompletionDelegate);

#define EOS_CONNECT_CREATEDEVICEID_API_LATEST 1

typedef struct EOS_Connect_CreateDeviceIdOptions
{
	int32_t ApiVersion;
	/** Required, e.g. "PC". */
	const char* DeviceModel;
} EOS_Connect_CreateDeviceIdOptions;

typedef struct EOS_Connect_CreateDeviceIdCallbackInfo
{
	/** EOS_DuplicateNotAllowed: this machine has a device id already. */
	EOS_EResult ResultCode;
	void* ClientData;
} EOS_Connect_CreateDeviceIdCallbackInfo;
typedef void (*EOS_Connect_OnCreateDeviceIdCallback)(const EOS_Connect_CreateDeviceIdCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Connect_CreateDeviceId(EOS_HConnect Handle, const EOS_Connect_CreateDeviceIdOptions* Options, void* ClientData, EOS_Connect_OnCreateDeviceIdCallback CompletionDelegate);

#define EOS_CONNECT_LOGOUT_API_LATEST 1

typedef struct EOS_Connect_LogoutOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
} EOS_Connect_LogoutOptions;

typedef struct EOS_Connect_LogoutCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
} EOS_Connect_LogoutCallbackInfo;
typedef void (*EOS_Connect_OnLogoutCallback)(const EOS_Connect_LogoutCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Connect_Logout(EOS_HConnect Handle, const EOS_Connect_LogoutOptions* Options, void* ClientData, EOS_Connect_OnLogoutCallback CompletionDelegate);

#define EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST 1
#define EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_MAX_ACCOUNT_IDS 128

typedef struct EOS_Connect_QueryExternalAccountMappingsOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_EExternalAccountType AccountIdType;
	/** 1 to 128 ids, each non-null. */
	const char** ExternalAccountIds;
	uint32_t ExternalAccountIdCount;
} EOS_Connect_QueryExternalAccountMappingsOptions;

typedef struct EOS_Connect_QueryExternalAccountMappingsCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
} EOS_Connect_QueryExternalAccountMappingsCallbackInfo;
typedef void (*EOS_Connect_OnQueryExternalAccountMappingsCallback)(const EOS_Connect_QueryExternalAccountMappingsCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Connect_QueryExternalAccountMappings(EOS_HConnect Handle, const EOS_Connect_QueryExternalAccountMappingsOptions* Options, void* ClientData, EOS_Connect_OnQueryExternalAccountMappingsCallback CompletionDelegate);

#define EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST 1

typedef struct EOS_Connect_GetExternalAccountMappingsOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_EExternalAccountType AccountIdType;
	const char* TargetExternalUserId;
} EOS_Connect_GetExternalAccountMappingsOptions;

/** The product user mapped to the external id, as of the last query that asked for it; else null. */
EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_Connect_GetExternalAccountMapping(EOS_HConnect Handle, const EOS_Connect_GetExternalAccountMappingsOptions* Options);

#define EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST 2
#define EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_MAX_PRODUCT_USER_IDS 128

typedef struct EOS_Connect_QueryProductUserIdMappingsOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	/** Not used: every account type linked to each product user is fetched. */
	EOS_EExternalAccountType AccountIdType_DEPRECATED;
	/** 1 to 128 product users, each valid. */
	const EOS_ProductUserId* ProductUserIds;
	uint32_t ProductUserIdCount;
} EOS_Connect_QueryProductUserIdMappingsOptions;

typedef struct EOS_Connect_QueryProductUserIdMappingsCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
} EOS_Connect_QueryProductUserIdMappingsCallbackInfo;
typedef void (*EOS_Connect_OnQueryProductUserIdMappingsCallback)(const EOS_Connect_QueryProductUserIdMappingsCallbackInfo* Data);

/** Fetches the external accounts the service links to each product user, for EOS_Connect_GetProductUserIdMapping. */
EOS_DECLARE_FUNC(void) EOS_Connect_QueryProductUserIdMappings(EOS_HConnect Handle, const EOS_Connect_QueryProductUserIdMappingsOptions* Options, void* ClientData, EOS_Connect_OnQueryProductUserIdMappingsCallback CompletionDelegate);

#define EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST 1
/** Characters of an external account id, without its terminator. */
#define EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH 256

typedef struct EOS_Connect_GetProductUserIdMappingOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_EExternalAccountType AccountIdType;
	EOS_ProductUserId TargetProductUserId;
} EOS_Connect_GetProductUserIdMappingOptions;

/**
 * The target's linked account of that type (a Steam id in decimal, an Epic account id), as of the
 * last query that asked for the target: EOS_NotFound when none is linked or it was not asked for;
 * EOS_LimitExceeded (with the length needed) when the buffer is too small.
 */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Connect_GetProductUserIdMapping(EOS_HConnect Handle, const EOS_Connect_GetProductUserIdMappingOptions* Options, char* OutBuffer, int32_t* InOutBufferLength);

/** Product users logged in on this platform, in login order. These take no options record. */
EOS_DECLARE_FUNC(int32_t) EOS_Connect_GetLoggedInUsersCount(EOS_HConnect Handle);
EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_Connect_GetLoggedInUserByIndex(EOS_HConnect Handle, int32_t Index);
EOS_DECLARE_FUNC(EOS_ELoginStatus) EOS_Connect_GetLoginStatus(EOS_HConnect Handle, EOS_ProductUserId LocalUserId);

#define EOS_CONNECT_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST 1

typedef struct EOS_Connect_AddNotifyLoginStatusChangedOptions
{
	int32_t ApiVersion;
} EOS_Connect_AddNotifyLoginStatusChangedOptions;

typedef struct EOS_Connect_LoginStatusChangedCallbackInfo
{
	void* ClientData;
	/** The product user whose login changed. */
	EOS_ProductUserId LocalUserId;
	EOS_ELoginStatus PreviousStatus;
	EOS_ELoginStatus CurrentStatus;
} EOS_Connect_LoginStatusChangedCallbackInfo;
typedef void (*EOS_Connect_OnLoginStatusChangedCallback)(const EOS_Connect_LoginStatusChangedCallbackInfo* Data);

EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Connect_AddNotifyLoginStatusChanged(EOS_HConnect Handle, const EOS_Connect_AddNotifyLoginStatusChangedOptions* Options, void* ClientData, EOS_Connect_OnLoginStatusChangedCallback Notification);
EOS_DECLARE_FUNC(void) EOS_Connect_RemoveNotifyLoginStatusChanged(EOS_HConnect Handle, EOS_NotificationId InId);

#define EOS_CONNECT_ADDNOTIFYAUTHEXPIRATION_API_LATEST 1

typedef struct EOS_Connect_AddNotifyAuthExpirationOptions
{
	int32_t ApiVersion;
} EOS_Connect_AddNotifyAuthExpirationOptions;

typedef struct EOS_Connect_AuthExpirationCallbackInfo
{
	void* ClientData;
	EOS_ProductUserId LocalUserId;
} EOS_Connect_AuthExpirationCallbackInfo;
typedef void (*EOS_Connect_OnAuthExpirationCallback)(const EOS_Connect_AuthExpirationCallbackInfo* Data);

EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Connect_AddNotifyAuthExpiration(EOS_HConnect Handle, const EOS_Connect_AddNotifyAuthExpirationOptions* Options, void* ClientData, EOS_Connect_OnAuthExpirationCallback Notification);
EOS_DECLARE_FUNC(void) EOS_Connect_RemoveNotifyAuthExpiration(EOS_HConnect Handle, EOS_NotificationId InId);
