// ISteamUtils ("SteamUtils010"): the app id, the overlay and images.
#pragma once

#include "steam/steam_api_common.h"

#define STEAMUTILS_INTERFACE_VERSION "SteamUtils010"

class ISteamUtils
{
public:
	virtual ~ISteamUtils() = default;

	virtual AppId_t GetAppID() = 0;
	virtual bool IsOverlayEnabled() = 0;
	virtual bool GetImageSize(int iImage, uint32* pnWidth, uint32* pnHeight) = 0;
	/** False for a buffer under width x height x 4 bytes or an unknown image. */
	virtual bool GetImageRGBA(int iImage, uint8* pubDest, int nDestBufferSize) = 0;
};
