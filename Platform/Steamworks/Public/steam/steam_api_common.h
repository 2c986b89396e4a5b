// Callback and call-result registration, and the context records through which the inline
// accessors (SteamUser(), SteamMatchmaking(), ...) reach the current process's interfaces.
//
// Nothing is ever called back inside an SDK call: what a call causes is queued and delivered by
// SteamAPI_RunCallbacks, which the engine's Steam online subsystem runs in its online-thread phase.
#pragma once

#include "steam/steamclientpublic.h"

/** Set on a callback object by SteamAPI_RegisterCallback. */
const uint8 k_ECallbackFlagsRegistered = 0x01;
const uint8 k_ECallbackFlagsGameServer = 0x02;

/** What the SDK calls: a callback object (one id, every delivery) or a call-result object (one handle). */
class CCallbackBase
{
public:
	CCallbackBase() : m_nCallbackFlags(0), m_iCallback(0) {}
	virtual ~CCallbackBase() = default;
	CCallbackBase(const CCallbackBase&) = delete;
	CCallbackBase& operator=(const CCallbackBase&) = delete;

	virtual void Run(void* pvParam) = 0;
	virtual void Run(void* pvParam, bool bIOFailure, SteamAPICall_t hSteamAPICall) = 0;
	virtual int GetCallbackSizeBytes() = 0;

	int GetICallback() const { return m_iCallback; }
	bool IsRegistered() const { return (m_nCallbackFlags & k_ECallbackFlagsRegistered) != 0; }

	/** Filled in by the SDK at registration. */
	uint8 m_nCallbackFlags;
	int m_iCallback;
};

/** Registers a callback object for id iCallback (the SDK fills in its flags and id). */
S_API void S_CALLTYPE SteamAPI_RegisterCallback(CCallbackBase* pCallback, int iCallback);
S_API void S_CALLTYPE SteamAPI_UnregisterCallback(CCallbackBase* pCallback);
/** Registers a call-result object for one call handle; its result is delivered once, then it is unregistered. */
S_API void S_CALLTYPE SteamAPI_RegisterCallResult(CCallbackBase* pCallback, SteamAPICall_t hAPICall);
S_API void S_CALLTYPE SteamAPI_UnregisterCallResult(CCallbackBase* pCallback, SteamAPICall_t hAPICall);

/**
 * The callback-binding form: bound to a target object and one entry function taking the payload.
 * Constructed with a target it registers at once; default-constructed it waits for Register.
 */
template <class P, class T, bool bGameServer = false>
class CCallback : public CCallbackBase
{
public:
	typedef void (P::*func_t)(T*);

	CCallback() : m_pObj(nullptr), m_Func(nullptr) {}
	CCallback(P* pObj, func_t func) : m_pObj(nullptr), m_Func(nullptr) { Register(pObj, func); }
	~CCallback() override { Unregister(); }

	void Register(P* pObj, func_t func)
	{
		if (pObj == nullptr || func == nullptr) { return; }
		if (IsRegistered()) { Unregister(); }
		if (bGameServer) { m_nCallbackFlags |= k_ECallbackFlagsGameServer; }
		m_pObj = pObj;
		m_Func = func;
		SteamAPI_RegisterCallback(this, T::k_iCallback);
	}
	void Unregister()
	{
		if (IsRegistered()) { SteamAPI_UnregisterCallback(this); }
	}
	void SetGameserverFlag() { m_nCallbackFlags |= k_ECallbackFlagsGameServer; }

	void Run(void* pvParam) override { (m_pObj->*m_Func)(static_cast<T*>(pvParam)); }
	void Run(void* pvParam, bool, SteamAPICall_t) override { Run(pvParam); }
	int GetCallbackSizeBytes() override { return int(sizeof(T)); }

private:
	P* m_pObj;
	func_t m_Func;
};

/** The call-result form: one call handle, a target and an entry taking the payload and the I/O-failure flag. */
template <class P, class T>
class CCallResult : public CCallbackBase
{
public:
	typedef void (P::*func_t)(T*, bool);

	CCallResult() : m_hAPICall(k_uAPICallInvalid), m_pObj(nullptr), m_Func(nullptr) { m_iCallback = T::k_iCallback; }
	~CCallResult() override { Cancel(); }

	/** Waits for the result of hAPICall (replacing any earlier wait of this object). */
	void Set(SteamAPICall_t hAPICall, P* p, func_t func)
	{
		if (m_hAPICall != k_uAPICallInvalid) { SteamAPI_UnregisterCallResult(this, m_hAPICall); }
		m_hAPICall = hAPICall;
		m_pObj = p;
		m_Func = func;
		if (hAPICall != k_uAPICallInvalid) { SteamAPI_RegisterCallResult(this, hAPICall); }
	}
	bool IsActive() const { return m_hAPICall != k_uAPICallInvalid; }
	void Cancel()
	{
		if (m_hAPICall != k_uAPICallInvalid)
		{
			SteamAPI_UnregisterCallResult(this, m_hAPICall);
			m_hAPICall = k_uAPICallInvalid;
		}
	}
	SteamAPICall_t GetHandle() const { return m_hAPICall; }

	void Run(void*) override {}
	/** The handle is cleared before the entry runs, so the entry may Set again or destroy nothing of it. */
	void Run(void* pvParam, bool bIOFailure, SteamAPICall_t hSteamAPICall) override
	{
		if (hSteamAPICall != m_hAPICall) { return; }
		m_hAPICall = k_uAPICallInvalid;
		(m_pObj->*m_Func)(static_cast<T*>(pvParam), bIOFailure);
	}
	int GetCallbackSizeBytes() override { return int(sizeof(T)); }

private:
	SteamAPICall_t m_hAPICall;
	P* m_pObj;
	func_t m_Func;
};

// --- Reaching the interfaces -------------------------------------------------------------------

/** The running client's user (1), or 0 without a running client. */
S_API HSteamUser S_CALLTYPE SteamAPI_GetHSteamUser();
S_API HSteamPipe S_CALLTYPE SteamAPI_GetHSteamPipe();
/** The current process's interface of that version for the user (0: the utilities); null when Steam is not running or the version is unknown. */
S_API void* S_CALLTYPE SteamInternal_FindOrCreateUserInterface(HSteamUser hSteamUser, const char* pszVersion);

/**
 * The context record of one accessor: its initialiser fills in the interface pointer; the stamp
 * says for which client it was filled (each start of a client in a process takes a new stamp,
 * unique over every process), so a record is never used by another process or after a restart.
 */
struct SteamInternalContextRecord_t
{
	void (*pfnInit)(void** ppInterface);
	uint64 uStamp;
	void* pInterface;
};

/** Runs the record's initialiser when its stamp is not the current client's; returns the address of its interface pointer. */
S_API void** S_CALLTYPE SteamInternal_ContextInit(SteamInternalContextRecord_t* pContextInitData);

#define STEAM_DEFINE_USER_INTERFACE_ACCESSOR(type, name, expr) \
	inline type name() \
	{ \
		static SteamInternalContextRecord_t s_Record = { [](void** ppInterface) { *ppInterface = (void*)(expr); }, 0, nullptr }; \
		return static_cast<type>(*SteamInternal_ContextInit(&s_Record)); \
	}
