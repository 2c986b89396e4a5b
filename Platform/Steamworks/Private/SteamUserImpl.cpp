/*
 * Answers a process's calls about its user: handle, identity, logon state and Web API tickets.
 * Each method first goes through Client.BeginCall under its SDK name and gives a neutral answer
 * when that returns null. A ticket request stores a record in the network state and sends the
 * outcome as a separate response, so a returned handle does not yet mean success. Cancelling finds
 * that record again by handle and user.
 */
#include "SteamUserImpl.h"

#include "SteamClient.h"
#include "SteamNetworkState.h"
#include "Simulation.h"
#include <algorithm>
#include <cstring>

HSteamUser FSteamUserImpl::GetHSteamUser()
{
	return Client.BeginCall("ISteamUser::GetHSteamUser", false) != nullptr ? 1 : 0;
}

bool FSteamUserImpl::BLoggedOn()
{
	return Client.BeginCall("ISteamUser::BLoggedOn", false) != nullptr && Client.IsLoggedOn();
}

CSteamID FSteamUserImpl::GetSteamID()
{
	// The signed-in user's id, logged on or not.
	return Client.BeginCall("ISteamUser::GetSteamID", false) != nullptr ? Client.GetUser() : k_steamIDNil;
}

HAuthTicket FSteamUserImpl::GetAuthTicketForWebApi(const char* pchIdentity)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamUser::GetAuthTicketForWebApi");
	if (State == nullptr) { return k_HAuthTicketInvalid; }
	FSteamTicket Ticket;
	Ticket.Handle = State->NextTicket++;
	Ticket.User = Client.GetUser().ConvertToUint64();
	Ticket.Identity = pchIdentity != nullptr ? pchIdentity : "";
	Ticket.App = Client.GetAppId();
	// The stream is named after the handle, so handle 3 draws its bytes from "SteamTicket.3".
	FSimRandom Random = FSimulation::Get()->MakeRandomStream(FString::Printf(TEXT("SteamTicket.%u"), Ticket.Handle));
	for (int32 Index = 0; Index < FSteamNetwork::WebApiTicketBytes; ++Index) { Ticket.Bytes.push_back(uint8(Random.RandRange(0, 255))); }

	GetTicketForWebApiResponse_t Response{};
	Response.m_hAuthTicket = Ticket.Handle;
	Response.m_eResult = k_EResultOK;
	const TOptional<int32> Forced = FSteamClient::TakeForcedResult("ISteamUser::GetAuthTicketForWebApi");
	if (Forced.IsSet() && Forced.GetValue() != k_EResultOK)
	{
		// Steam failed to issue it: the handle never becomes a live ticket.
		Response.m_eResult = EResult(Forced.GetValue());
		Ticket.bLive = false;
	}
	else if (FSteamClient::TakeFault(TEXT("Steam.Ticket.Empty")))
	{
		// The result stays k_EResultOK and the length keeps its initial 0: a success without
		// bytes.
		Ticket.bLive = false;
	}
	else
	{
		Response.m_cubTicket = int(Ticket.Bytes.size());
		std::memcpy(Response.m_rgubTicket, Ticket.Bytes.data(), Ticket.Bytes.size());
		if (FSteamClient::TakeFault(TEXT("Steam.Ticket.Oversized")))
		{
			// A length one past what the response holds; the bytes stay those of the buffer.
			Response.m_cubTicket = GetTicketForWebApiResponse_t::k_nCubTicketMaxLength + 1;
		}
	}
	// Only the response changes: handle 5 is answered as 4, and handle 1 as 1001 because 1 - 1
	// would give 0. The caller still gets the real handle.
	if (FSteamClient::TakeFault(TEXT("Steam.Ticket.Stale")))
	{
		// The answer names a handle the game no longer waits for.
		Response.m_hAuthTicket = Ticket.Handle > 1 ? Ticket.Handle - 1 : Ticket.Handle + 1000;
	}
	const HAuthTicket Handle = Ticket.Handle;
	// Failed tickets are stored too, with bLive false.
	State->Tickets.push_back(std::move(Ticket));
	State->SendTo(Client.GetUser().ConvertToUint64(), Response);
	return Handle;
}

void FSteamUserImpl::CancelAuthTicket(HAuthTicket hAuthTicket)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamUser::CancelAuthTicket", false);
	if (State == nullptr) { return; }
	for (FSteamTicket& Ticket : State->Tickets)
	{
		// Marks the record dead instead of erasing it. The user must match as well, and an unknown
		// or already cancelled handle changes nothing.
		if (Ticket.Handle == hAuthTicket && Ticket.User == Client.GetUser().ConvertToUint64()) { Ticket.bLive = false; }
	}
}
