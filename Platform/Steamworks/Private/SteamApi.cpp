// The SDK's flat entry points: start-up, shut-down, the pump, registration and the context records.
#include "SteamClient.h"
#include "steam/steam_api.h"

namespace
{
	/** What an accessor reads while the library is not loaded: nothing. */
	void* const GNoInterface = nullptr;
}

S_API bool S_CALLTYPE SteamAPI_Init()
{
	FSteamClient& Client = FSteamClient::Get();
	// EnterCall counts the call and returns false while the library is not loaded, so Start is not
	// reached then. The invalid id makes Start fall back to the app id in Setup.
	return Client.EnterCall("SteamAPI_Init") && Client.Start(k_uAppIdInvalid);
}

S_API bool S_CALLTYPE SteamAPI_InitWithAppId(AppId_t unAppId)
{
	FSteamClient& Client = FSteamClient::Get();
	// Counted under the same name as SteamAPI_Init, so the two share one count. If the client
	// already runs, Start returns true without looking at unAppId.
	return Client.EnterCall("SteamAPI_Init") && Client.Start(unAppId);
}

S_API void S_CALLTYPE SteamAPI_Shutdown()
{
	FSteamClient& Client = FSteamClient::Get();
	// Stop does nothing on a client that is not running. Otherwise it leaves the network and
	// clears registrations and queued items, so callbacks must be registered again after a
	// restart.
	if (Client.EnterCall("SteamAPI_Shutdown")) { Client.Stop(); }
}

S_API void S_CALLTYPE SteamAPI_RunCallbacks()
{
	FSteamClient& Client = FSteamClient::Get();
	if (Client.EnterCall("SteamAPI_RunCallbacks")) { Client.RunCallbacks(); }
}

S_API bool S_CALLTYPE SteamAPI_RestartAppIfNecessary(AppId_t unOwnAppID)
{
	(void)unOwnAppID;
	// Called only for the counting; its answer does not change the result.
	FSteamClient::Get().EnterCall("SteamAPI_RestartAppIfNecessary");
	return false;
}

S_API bool S_CALLTYPE SteamAPI_IsSteamRunning()
{
	FSteamClient& Client = FSteamClient::Get();
	// Does not ask whether the client was started: the setup and an existing network decide, so
	// this can be true before SteamAPI_Init.
	return Client.EnterCall("SteamAPI_IsSteamRunning") && Client.bHasSetup && Client.Setup.bSteamRunning && FSteamNetwork::Find() != nullptr;
}

S_API HSteamUser S_CALLTYPE SteamAPI_GetHSteamUser()
{
	FSteamClient& Client = FSteamClient::Get();
	// 1 is the one user handle that FindInterface accepts for interfaces other than the utilities;
	// 0 means not running.
	return Client.EnterCall("SteamAPI_GetHSteamUser") && Client.IsRunning() ? 1 : 0;
}

S_API HSteamPipe S_CALLTYPE SteamAPI_GetHSteamPipe()
{
	FSteamClient& Client = FSteamClient::Get();
	return Client.EnterCall("SteamAPI_GetHSteamPipe") && Client.IsRunning() ? 1 : 0;
}

S_API void* S_CALLTYPE SteamInternal_FindOrCreateUserInterface(HSteamUser hSteamUser, const char* pszVersion)
{
	FSteamClient& Client = FSteamClient::Get();
	return Client.EnterCall("SteamInternal_FindOrCreateUserInterface") ? Client.FindInterface(hSteamUser, pszVersion) : nullptr;
}

S_API void** S_CALLTYPE SteamInternal_ContextInit(SteamInternalContextRecord_t* pContextInitData)
{
	FSteamClient& Client = FSteamClient::Get();
	// Hands back the address of a null pointer, not null itself, so the caller can dereference the
	// result at once. Nothing may be written through it, as the target is const.
	if (pContextInitData == nullptr || !Client.EnterCall("SteamInternal_ContextInit")) { return const_cast<void**>(&GNoInterface); }
	// Start and Stop renew the client's stamp, so a record filled earlier no longer matches and
	// its old pointer is not reused.
	if (pContextInitData->uStamp != Client.GetStamp())
	{
		// Another process's client, or this one restarted: ask again.
		pContextInitData->pInterface = nullptr;
		// The pointer is cleared first, so a missing or failing pfnInit leaves null and not the
		// previous client's interface.
		if (pContextInitData->pfnInit != nullptr) { pContextInitData->pfnInit(&pContextInitData->pInterface); }
		pContextInitData->uStamp = Client.GetStamp();
	}
	return &pContextInitData->pInterface;
}

S_API void S_CALLTYPE SteamAPI_RegisterCallback(CCallbackBase* pCallback, int iCallback)
{
	FSteamClient& Client = FSteamClient::Get();
	// Registering the same object again replaces its earlier entry.
	if (Client.EnterCall("SteamAPI_RegisterCallback")) { Client.RegisterCallback(pCallback, iCallback); }
}

S_API void S_CALLTYPE SteamAPI_UnregisterCallback(CCallbackBase* pCallback)
{
	// Find, unlike Get, does not create a client, so an object unregistered after its client is
	// gone does not bring up a new one.
	FSteamClient* Client = FSteamClient::Find();
	if (Client != nullptr && Client->EnterCall("SteamAPI_UnregisterCallback")) { Client->UnregisterCallback(pCallback); }
}

S_API void S_CALLTYPE SteamAPI_RegisterCallResult(CCallbackBase* pCallback, SteamAPICall_t hAPICall)
{
	FSteamClient& Client = FSteamClient::Get();
	if (Client.EnterCall("SteamAPI_RegisterCallResult")) { Client.RegisterCallResult(pCallback, hAPICall); }
}

S_API void S_CALLTYPE SteamAPI_UnregisterCallResult(CCallbackBase* pCallback, SteamAPICall_t hAPICall)
{
	FSteamClient* Client = FSteamClient::Find();
	// Takes effect only if this callback holds the handle; the handle is then marked abandoned,
	// and the pump discards its result on arrival.
	if (Client != nullptr && Client->EnterCall("SteamAPI_UnregisterCallResult")) { Client->UnregisterCallResult(pCallback, hAPICall); }
}
