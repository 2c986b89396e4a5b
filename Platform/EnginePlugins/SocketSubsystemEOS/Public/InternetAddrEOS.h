// FInternetAddrEOS: an EOS peer-to-peer address, "EOS:<product user id>:<socket>:<channel>".
//
// Text accepted: "EOS:<puid>[:<socket>[:<channel>]]", with or without one pair of surrounding
// brackets, letters in any case. The id is 32 hexadecimal characters; the socket name 1 to 32
// letters and digits (default "GameSocket"); the channel a decimal number 0 to 255 (default 0).
// Anything else is refused. These addresses come from other players (lobby attributes, member
// data), so the parse checks every part and bounds every length.
#pragma once

#include "CoreMinimal.h"

class SOCKETSUBSYSTEMEOS_API FInternetAddrEOS
{
public:
	static constexpr int32 ProductUserIdLength = 32;
	static constexpr int32 MaxSocketNameLength = 32;
	static constexpr int32 MaxChannel = 255;
	static const TCHAR* const DefaultSocketName;
	static constexpr uint8 DefaultChannel = 0;
	/** Longest text the parse looks at; longer text is refused before any work. */
	static constexpr int32 MaxTextLength = 4 + ProductUserIdLength + 1 + MaxSocketNameLength + 1 + 3 + 2;

	FInternetAddrEOS() = default;
	FInternetAddrEOS(const FString& InProductUserId, const FString& InSocketName, uint8 InChannel);

	/** Reads the text; false (and the address unchanged) when it is not an EOS address. */
	bool SetFromString(const FString& Text);
	static bool IsEOSAddress(const FString& Text);

	bool IsValid() const { return !ProductUserId.IsEmpty(); }
	/** Lower-case hexadecimal, as the SDK writes it. */
	const FString& GetProductUserId() const { return ProductUserId; }
	const FString& GetSocketName() const { return SocketName; }
	uint8 GetChannel() const { return Channel; }

	/** "EOS:<puid>:<socket>:<channel>", the socket name as given. */
	FString ToString() const;
	/** The same in lower case: the key under which the packet network binds and finds it. */
	FString ToWireAddress() const;

	bool operator==(const FInternetAddrEOS& Other) const;

private:
	FString ProductUserId;
	FString SocketName = DefaultSocketName;
	uint8 Channel = DefaultChannel;
};
