// FSteamUserImpl: ISteamUser of one process's client.
#pragma once

#include "steam/steam_api.h"

class FSteamClient;

class FSteamUserImpl : public ISteamUser
{
public:
	explicit FSteamUserImpl(FSteamClient& InClient) : Client(InClient) {}

	HSteamUser GetHSteamUser() override;
	bool BLoggedOn() override;
	CSteamID GetSteamID() override;
	HAuthTicket GetAuthTicketForWebApi(const char* pchIdentity) override;
	void CancelAuthTicket(HAuthTicket hAuthTicket) override;

private:
	// Held by reference and not owned, so the client must outlive this object; the reference also
	// rules out copy assignment.
	FSteamClient& Client;
};
