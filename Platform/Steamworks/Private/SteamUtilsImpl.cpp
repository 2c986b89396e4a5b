/*
 * Answers a client's app id and overlay setting, and serves images from the network state by
 * handle. Callers get the size first to allocate a buffer, then copy the pixels out; an unknown
 * handle fails both calls.
 */
#include "SteamUtilsImpl.h"

#include "SteamClient.h"
#include "SteamNetworkState.h"
#include <cstring>

AppId_t FSteamUtilsImpl::GetAppID()
{
	return Client.BeginCall("ISteamUtils::GetAppID", false) != nullptr ? Client.GetAppId() : k_uAppIdInvalid;
}

bool FSteamUtilsImpl::IsOverlayEnabled()
{
	return Client.BeginCall("ISteamUtils::IsOverlayEnabled", false) != nullptr && Client.Setup.bOverlayEnabled;
}

bool FSteamUtilsImpl::GetImageSize(int iImage, uint32* pnWidth, uint32* pnHeight)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamUtils::GetImageSize", false);
	if (State == nullptr || pnWidth == nullptr || pnHeight == nullptr) { return false; }
	auto Found = State->Images.find(iImage);
	if (Found == State->Images.end()) { return false; }
	*pnWidth = uint32(Found->second.Width);
	*pnHeight = uint32(Found->second.Height);
	return true;
}

bool FSteamUtilsImpl::GetImageRGBA(int iImage, uint8* pubDest, int nDestBufferSize)
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamUtils::GetImageRGBA", false);
	if (State == nullptr || pubDest == nullptr) { return false; }
	auto Found = State->Images.find(iImage);
	if (Found == State->Images.end()) { return false; }
	const FSteamImage& Image = Found->second;
	// The sign is tested before the cast, since -1 as size_t would be huge and pass. The whole
	// image must fit: 64 bytes of pixels refuse a 63-byte buffer, and nothing is copied.
	if (nDestBufferSize < 0 || size_t(nDestBufferSize) < Image.Rgba.size()) { return false; }
	std::memcpy(pubDest, Image.Rgba.data(), Image.Rgba.size());
	return true;
}
