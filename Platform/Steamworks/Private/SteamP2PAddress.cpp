#include "SteamP2PAddress.h"

#include "Windows/WindowsHWrapper.h"
#include "steam/steam_api.h"
#include <cctype>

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
	if (Id.IsEmpty() || Id.Len() > 20) { return FString(); }
	for (int32 Index = 0; Index < Id.Len(); ++Index)
	{
		if (!std::isdigit(static_cast<unsigned char>(Id[Index]))) { return FString(); }
	}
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
