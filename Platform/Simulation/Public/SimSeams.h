// Seams between the simulated platform services. The Steam and EOS stand-ins never include each
// other; where one needs the other (the EOS service checking a Steam Web API ticket), it calls a
// seam here that the other fills for the running simulation.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"

/** What a Steam Web API ticket check says. */
struct FSimSteamTicketCheck
{
	bool bValid = false;
	/** The ticket's Steam id as decimal text, when valid. */
	FString SteamId;
	/** Why it was refused, when not. */
	FString Reason;
};

/** Checks a ticket (hex text) issued for an identity. */
using FSimSteamTicketValidator = TFunction<FSimSteamTicketCheck(const FString& TicketHex, const FString& Identity)>;

struct FSimSeams
{
	/** For the running simulation; replaces an earlier validator. Without a simulation it does nothing. */
	static void SetSteamTicketValidator(FSimSteamTicketValidator Validator);
	static bool HasSteamTicketValidator();
	/** Refused with "no Steam ticket validator" when none is set. */
	static FSimSteamTicketCheck CheckSteamTicket(const FString& TicketHex, const FString& Identity);
};
