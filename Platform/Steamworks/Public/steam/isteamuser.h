// ISteamUser ("SteamUser023"): the signed-in user and Web API tickets.
#pragma once

#include "steam/steam_api_common.h"

#define STEAMUSER_INTERFACE_VERSION "SteamUser023"

class ISteamUser
{
public:
	virtual ~ISteamUser() = default;

	virtual HSteamUser GetHSteamUser() = 0;
	/** True while the client's user is logged on to Steam. */
	virtual bool BLoggedOn() = 0;
	virtual CSteamID GetSteamID() = 0;
	/** Asks for a Web API ticket for the identity (its service); 168 follows. 0 = refused at once. */
	virtual HAuthTicket GetAuthTicketForWebApi(const char* pchIdentity) = 0;
	/** Ends a ticket: it no longer passes the check. */
	virtual void CancelAuthTicket(HAuthTicket hAuthTicket) = 0;
};

/** Callback 168: the answer to GetAuthTicketForWebApi. */
struct GetTicketForWebApiResponse_t
{
	enum { k_iCallback = 168 };
	static const int k_nCubTicketMaxLength = 2560;

	HAuthTicket m_hAuthTicket;
	EResult m_eResult;
	int m_cubTicket;
	uint8 m_rgubTicket[k_nCubTicketMaxLength];
};
