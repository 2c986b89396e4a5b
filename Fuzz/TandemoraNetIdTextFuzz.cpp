// The net id text a joining player claims and the Steam peer checks made of it: the core's reading
// of a net id (pre-login check, voice, the bridge), the Steam address a connection comes from, the
// host's check that a claim names that Steam user, and the Steam ticket check the EOS stand-in asks
// the simulated Steam for. Input: one byte choosing the id type, one splitting the rest into two
// texts (the claim, and the remote address or ticket).
// Invariants: an id names a platform only when its type or text says so, and holds only parts of
// the text; a claim passes only from a Steam address and only naming its Steam id; no ticket passes
// where none was issued.
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "Simulation.h"
#include "SimSeams.h"
#include "SteamNetwork.h"
#include "SteamP2PAddress.h"
#include "TandemoraSubsystem.h"

#include <cstddef>
#include <cstdint>

namespace
{
	// Types come from a fixed list: a type is an engine name, and a name is never freed.
	const FName Types[] = { FName(TEXT("STEAM")), FName(TEXT("TANDEMORA")), FName(TEXT("EOS")), FName(TEXT("NULL")), FName(TEXT("steam")) };

	const struct
	{
		const TCHAR* Name;
		ETandemoraPlatform Platform;
	} PlatformNames[] = {
		{ TEXT("Steam"), ETandemoraPlatform::Steam },
		{ TEXT("Epic"), ETandemoraPlatform::Epic },
		{ TEXT("DeviceId"), ETandemoraPlatform::DeviceId },
		{ TEXT("DevAuth"), ETandemoraPlatform::DevAuth },
	};

	FSimulation* Simulation = nullptr;

	void CheckUserId(FName Type, const FString& Text)
	{
		const FTandemoraUserId Id = UserIdFromNetId(Type, Text);
		if (Type == FName(TEXT("STEAM")))
		{
			FUZZ_CHECK(Id.Platform == ETandemoraPlatform::Steam && Id.PlatformUserId == Text && Id.ProductUserId.IsEmpty());
			return;
		}
		if (Id.Platform != ETandemoraPlatform::Unknown)
		{
			// "<platform>:<id>", the platform named in any case; the id is the rest of the text.
			bool bNamed = false;
			for (const auto& Entry : PlatformNames)
			{
				const FString Prefix = FString(Entry.Name) + TEXT(":");
				bNamed |= Entry.Platform == Id.Platform && Text.StartsWith(Prefix, ESearchCase::IgnoreCase) && Id.PlatformUserId == Text.Mid(Prefix.Len());
			}
			FUZZ_CHECK(bNamed && Id.ProductUserId.IsEmpty());
			return;
		}
		if (Text.StartsWith(TEXT("Unknown:"), ESearchCase::IgnoreCase))
		{
			FUZZ_CHECK(Id.PlatformUserId == Text.Mid(8) && Id.ProductUserId.IsEmpty());
			return;
		}
		// Otherwise a product user id: the text after the first '|', or the whole text.
		FUZZ_CHECK(Id.PlatformUserId.IsEmpty());
		int32 Bar = INDEX_NONE;
		FUZZ_CHECK(Id.ProductUserId == (Text.FindChar(TEXT('|'), Bar) ? Text.Mid(Bar + 1) : Text));
	}

	/** The Steam id a claim text names, read strictly: decimal digits only, no sign, no spaces. */
	uint64 ClaimedSteamId(FName Type, const FString& Text)
	{
		const FString Digits = Type == FName(TEXT("STEAM")) ? Text : (Text.StartsWith(TEXT("Steam:"), ESearchCase::IgnoreCase) ? Text.Mid(6) : FString());
		if (Digits.IsEmpty() || Digits.Len() > 20) { return 0; }
		uint64 Value = 0;
		for (int32 Index = 0; Index < Digits.Len(); ++Index)
		{
			if (Digits[Index] < '0' || Digits[Index] > '9') { return 0; }
			Value = Value * 10 + (uint64)(Digits[Index] - '0');
		}
		return Value;
	}

	void CheckClaim(const FString& RemoteAddress, bool bHasClaim, FName Type, const FString& Claim)
	{
		FString Reason;
		const bool bPasses = FSteamP2PAddress::IsClaimOfPeer(RemoteAddress, bHasClaim, Type, Claim, Reason);
		const uint64 Peer = FSteamP2PAddress::SteamIdOfAddress(RemoteAddress);
		if (Peer != 0)
		{
			FUZZ_CHECK(RemoteAddress.StartsWith(TEXT("steam."), ESearchCase::IgnoreCase));
		}
		if (!bPasses)
		{
			FUZZ_CHECK(!Reason.IsEmpty() && Reason.Len() < 512);
			return;
		}
		FUZZ_CHECK(Peer != 0);
		FUZZ_CHECK(!bHasClaim || ClaimedSteamId(Type, Claim) == Peer);
	}
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	// The simulated Steam answers the simulation's ticket check; it has issued no ticket.
	Simulation = new FSimulation(1);
	FSteamNetwork::Get();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 2 || Size > 4096)
	{
		return 0;
	}
	const FName Type = Types[Data[0] % (sizeof(Types) / sizeof(Types[0]))];
	const bool bHasClaim = (Data[0] & 0x80) == 0;
	FString Claim;
	FString Other;
	const size_t Split = 2 + (size_t)Data[1] % (Size - 1);
	for (size_t Index = 2; Index < Size; ++Index)
	{
		(Index < Split ? Claim : Other).AppendChar(Data[Index] == 0 ? (TCHAR)1 : (TCHAR)Data[Index]);
	}

	CheckUserId(Type, Claim);
	CheckClaim(Other, bHasClaim, Type, Claim);
	CheckClaim(TEXT("steam.76561198000000001:7777"), bHasClaim, Type, Claim);

	const FString Connect = FSteamP2PAddress::ConnectAddress(Other, 7777);
	if (!Connect.IsEmpty())
	{
		FUZZ_CHECK(FSteamP2PAddress::SteamIdOfAddress(Connect) != 0 && Connect.EndsWith(TEXT(":7777")));
	}

	const FSimSteamTicketCheck Ticket = FSimSeams::CheckSteamTicket(Other, Claim);
	FUZZ_CHECK(!Ticket.bValid && Ticket.SteamId.IsEmpty() && !Ticket.Reason.IsEmpty());
	ForgetLoggedLines();
	return 0;
}
