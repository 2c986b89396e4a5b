/*
 * Lets a caller supply the function that decides Steam ticket checks. It is kept as state of the
 * running simulation, so its processes share it and it goes when the simulation does. Setting one
 * while no simulation runs has no effect.
 */
#include "SimSeams.h"

#include "Simulation.h"

namespace
{
	struct FSteamTicketSeam
	{
		FSimSteamTicketValidator Validator;
	};
}

void FSimSeams::SetSteamTicketValidator(FSimSteamTicketValidator Validator)
{
	if (FSimulation* Simulation = FSimulation::Get()) { Simulation->GetState<FSteamTicketSeam>().Validator = std::move(Validator); }
}

bool FSimSeams::HasSteamTicketValidator()
{
	FSimulation* Simulation = FSimulation::Get();
	// A plain look-up: null means no validator was stored in this simulation.
	FSteamTicketSeam* Seam = Simulation ? Simulation->FindState<FSteamTicketSeam>() : nullptr;
	return Seam && Seam->Validator.IsSet();
}

FSimSteamTicketCheck FSimSeams::CheckSteamTicket(const FString& TicketHex, const FString& Identity)
{
	FSimulation* Simulation = FSimulation::Get();
	FSteamTicketSeam* Seam = Simulation ? Simulation->FindState<FSteamTicketSeam>() : nullptr;
	if (!Seam || !Seam->Validator.IsSet())
	{
		FSimSteamTicketCheck Refused;
		Refused.Reason = TEXT("no Steam ticket validator");
		return Refused;
	}
	// A copy: the validator may replace itself while it runs.
	FSimSteamTicketValidator Validator = Seam->Validator;
	return Validator(TicketHex, Identity);
}
