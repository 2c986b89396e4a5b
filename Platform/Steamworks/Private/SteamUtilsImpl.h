// FSteamUtilsImpl: ISteamUtils of one process's client.
#pragma once

#include "steam/steam_api.h"

class FSteamClient;

class FSteamUtilsImpl : public ISteamUtils
{
public:
	explicit FSteamUtilsImpl(FSteamClient& InClient) : Client(InClient) {}

	AppId_t GetAppID() override;
	bool IsOverlayEnabled() override;
	bool GetImageSize(int iImage, uint32* pnWidth, uint32* pnHeight) override;
	bool GetImageRGBA(int iImage, uint8* pubDest, int nDestBufferSize) override;

private:
	// This object keeps no app or image data itself; it asks this client, which it does not own
	// and which must outlive it.
	FSteamClient& Client;
};
