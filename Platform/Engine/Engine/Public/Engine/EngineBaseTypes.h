// The engine's basic networking and travel vocabulary: net modes, travel types, the failure
// kinds the engine reports with their text names, and FURL, the parsed form of a travel URL
// ("[protocol://][host[:port]][/map][?option[=value]...][#portal]").
#pragma once

#include "CoreMinimal.h"

class FArchive;

/** What a world is on the network. */
enum ENetMode
{
	NM_Standalone,
	NM_DedicatedServer,
	NM_ListenServer,
	NM_Client,
	NM_MAX,
};

/** How a travel URL relates to the current one. */
enum ETravelType
{
	/** A new URL; nothing carries over. */
	TRAVEL_Absolute,
	/** Keeps the current options that the new URL does not replace. */
	TRAVEL_Partial,
	/** Keeps the current host, map and options where the new URL gives none. */
	TRAVEL_Relative,
	TRAVEL_MAX,
};

namespace ETravelFailure
{
	enum Type
	{
		NoLevel,
		LoadMapFailure,
		InvalidURL,
		PackageMissing,
		PackageVersion,
		NoDownload,
		TravelFailure,
		CheatCommands,
		PendingNetGameCreateFailure,
		CloudSaveFailure,
		ServerTravelFailure,
		ClientTravelFailure,
	};

	/** The enumerator's name ("PackageMissing"). */
	ENGINE_API const TCHAR* ToString(Type FailureType);
}

namespace ENetworkFailure
{
	enum Type
	{
		NetDriverAlreadyExists,
		NetDriverCreateFailure,
		NetDriverListenFailure,
		ConnectionLost,
		ConnectionTimeout,
		FailureReceived,
		OutdatedClient,
		OutdatedServer,
		PendingConnectionFailure,
		NetGuidMismatch,
		NetChecksumMismatch,
	};

	/** The enumerator's name ("ConnectionTimeout"). */
	ENGINE_API const TCHAR* ToString(Type FailureType);
}

namespace EBrowseReturnVal
{
	enum Type
	{
		Success,
		Failure,
		Pending,
	};
}

/** A travel URL. Text from outside (console, command lines, the network) is bounded by MaxURLLength. */
struct ENGINE_API FURL
{
	/** "unreal": this program's own protocol. */
	static const TCHAR* const DefaultProtocol;
	static constexpr int32 DefaultPort = 7777;
	static constexpr int32 MaxURLLength = 4096;
	static constexpr int32 MaxOptions = 64;

	FString Protocol;
	/** Host name or address; an IPv6 address without its brackets. */
	FString Host;
	int32 Port = DefaultPort;
	/** Map path ("/Game/Maps/Arena") or short name. */
	FString Map;
	FString RedirectURL;
	/** Options "key" or "key=value", without the '?'. */
	TArray<FString> Op;
	FString Portal;
	int32 Valid = 1;

	/** The local default URL: this program's protocol, no host, the default map. */
	FURL();
	/** An URL naming only a map (or the default map when null). */
	explicit FURL(const TCHAR* LocalFilename);
	/** Parses TextURL; for partial and relative travel what it leaves out comes from Base. Valid is 0 when it cannot be read. */
	FURL(const FURL* Base, const TCHAR* TextURL, ETravelType Type);

	/** No host and this program's protocol: a map on this machine. */
	bool IsLocalInternal() const;
	/** This program's protocol (local or remote). */
	bool IsInternal() const;

	/** True when an option with that key is present (keys compare without case). */
	bool HasOption(const TCHAR* Test) const;
	/** The text after Match ("Name=") of the first option that starts with it, else Default. */
	const TCHAR* GetOption(const TCHAR* Match, const TCHAR* Default) const;
	/** Adds "key[=value]", replacing an option with the same key. */
	void AddOption(const TCHAR* Str);
	/** Removes every option with that key. */
	void RemoveOption(const TCHAR* Key);

	/** The host with brackets around an IPv6 address, then ":port". */
	FString GetHostPortString() const;
	/** The text form; the port is written when it is not the default, the protocol when not ours (or always when fully qualified). */
	FString ToString(bool FullyQualified = false) const;
	/** The options as "?a?b=c". */
	FString GetOptionsString() const;

	bool operator==(const FURL& Other) const;
	friend ENGINE_API FArchive& operator<<(FArchive& Ar, FURL& U);
};
