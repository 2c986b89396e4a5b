#include "SteamP2PAddress.h"

#include "Logging/LogText.h"
#include "Misc/ProcessContext.h"
#include "Windows/WindowsHWrapper.h"
#include "steam/steam_api.h"
#include <cctype>
#include <cstdint>

namespace
{
	/** Ports handed to the client sides of one process, so two connections never share a local address. */
	struct FSteamClientPorts
	{
		uint32 Next = 0;
	};

	constexpr int32 ClientPortFirst = 49152;
	constexpr int32 ClientPortCount = 16384;
	constexpr int32 MaxSteamIdDigits = 20;

	/** The value of a decimal Steam id of 1 to 20 digits, or 0. */
	uint64 ParseSteamId(const FString& Text)
	{
		if (Text.IsEmpty() || Text.Len() > MaxSteamIdDigits)
		{
			return 0;
		}
		uint64 Value = 0;
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			const unsigned char Ch = (unsigned char)Text[Index];
			if (!std::isdigit(Ch))
			{
				return 0;
			}
			const uint64 Digit = (uint64)(Ch - '0');
			if (Value > (UINT64_MAX - Digit) / 10)
			{
				return 0;
			}
			Value = Value * 10 + Digit;
		}
		return Value;
	}

	/** Outside text for a log line: bounded, and escaped as every such text is. */
	FString Printable(const FString& Text)
	{
		return EscapeForLog(Text, 80);
	}
}

bool FSteamP2PAddress::IsSteamUp()
{
	if (GetModuleHandleW(TEXT("steam_api64.dll")) == nullptr) { return false; }
	ISteamUser* User = SteamUser();
	return User != nullptr && User->BLoggedOn();
}

FString FSteamP2PAddress::ListenAddress(int32 Port)
{
	if (!IsSteamUp()) { return FString(); }
	return FString::Printf(TEXT("steam.%llu:%d"), SteamUser()->GetSteamID().ConvertToUint64(), Port);
}

FString FSteamP2PAddress::ConnectAddress(const FString& Host, int32 Port)
{
	const FString Prefix(TEXT("steam."));
	const FString Id = Host.StartsWith(Prefix, ESearchCase::IgnoreCase) ? Host.Mid(Prefix.Len()) : Host;
	// The same reading as SteamIdOfAddress: an address made here always names a Steam id (not 0,
	// not past 64 bits), so the driver never connects to one it could not name the peer of.
	if (ParseSteamId(Id) == 0) { return FString(); }
	return FString::Printf(TEXT("steam.%s:%d"), *Id, Port);
}

bool FSteamP2PAddress::CanOpen(bool bAvailable, const FString* ConnectHost, FString& Error)
{
	if (!bAvailable)
	{
		Error = TEXT("Steam sockets are not available: Steam is not running, not logged on or not enabled for this driver");
		return false;
	}
	if (ConnectHost != nullptr && ConnectAddress(*ConnectHost, 0).IsEmpty())
	{
		Error = FString::Printf(TEXT("Not a Steam address: %s"), **ConnectHost);
		return false;
	}
	return true;
}

FString FSteamP2PAddress::ClientAddress()
{
	if (!IsSteamUp()) { return FString(); }
	FSteamClientPorts& Ports = FProcessContext::Current().GetState<FSteamClientPorts>();
	const int32 Port = ClientPortFirst + (int32)(Ports.Next++ % (uint32)ClientPortCount);
	return FString::Printf(TEXT("steam.%llu:%d"), SteamUser()->GetSteamID().ConvertToUint64(), Port);
}

uint64 FSteamP2PAddress::SteamIdOfAddress(const FString& Address)
{
	const FString Prefix(TEXT("steam."));
	if (!Address.StartsWith(Prefix, ESearchCase::IgnoreCase))
	{
		return 0;
	}
	FString Id = Address.Mid(Prefix.Len());
	int32 Colon = INDEX_NONE;
	if (Id.FindChar(':', Colon))
	{
		Id = Id.Left(Colon);
	}
	return ParseSteamId(Id);
}

bool FSteamP2PAddress::IsClaimOfPeer(const FString& RemoteAddress, bool bHasClaim, FName ClaimType, const FString& ClaimText, FString& OutReason)
{
	const uint64 PeerId = SteamIdOfAddress(RemoteAddress);
	if (PeerId == 0)
	{
		OutReason = FString::Printf(TEXT("the connection does not come from a Steam user (%s)"), *Printable(RemoteAddress));
		return false;
	}
	if (!bHasClaim)
	{
		return true;
	}
	uint64 ClaimedId = 0;
	if (ClaimType == FName(TEXT("STEAM")))
	{
		ClaimedId = ParseSteamId(ClaimText);
	}
	else
	{
		const FString Prefix(TEXT("Steam:"));
		ClaimedId = ClaimText.StartsWith(Prefix, ESearchCase::IgnoreCase) ? ParseSteamId(ClaimText.Mid(Prefix.Len())) : 0;
	}
	if (ClaimedId != PeerId)
	{
		OutReason = FString::Printf(TEXT("Steam user %llu claims the player id %s \"%s\", which is not that user"), PeerId, *Printable(ClaimType.ToString()), *Printable(ClaimText));
		return false;
	}
	return true;
}
