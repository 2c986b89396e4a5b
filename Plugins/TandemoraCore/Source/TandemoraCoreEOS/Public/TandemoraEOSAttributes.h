// Between the layer's lobby records and EOS lobbies: the internal keys, the typed conversion of
// attribute values, the write of lobby and member attributes into one lobby modification, and the
// readers of lobby details and search results. Nothing here keeps state or writes a log line.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraTypes.h"
#include "eos_sdk.h"
#include <string>

namespace TandemoraEOSKeys
{
	/** Every key that begins with this belongs to the layer and is never read back as an attribute. */
	inline const TCHAR* const Prefix = TEXT("tdc_");
	inline const TCHAR* const Bucket = TEXT("tdc_bucket");
	inline const TCHAR* const JoinInProgress = TEXT("tdc_jip");
	inline const TCHAR* const OnlyPlatform = TEXT("tdc_only");
	inline const TCHAR* const Match = TEXT("tdc_match");
	inline const TCHAR* const Name = TEXT("tdc_name");
	inline const TCHAR* const Platform = TEXT("tdc_platform");
	inline const TCHAR* const PlatformId = TEXT("tdc_platform_id");
	inline const TCHAR* const Chat = TEXT("tdc_chat");
}

/**
 * An EOS_Lobby_AttributeData with its own UTF-8 buffers for the key and a string value. Get()
 * points the record at them, so it stays valid however the holder was copied or moved; the SDK
 * call that takes it is made while the holder lives.
 */
class FEOSAttributeData
{
public:
	FEOSAttributeData(const FString& InKey, const FTandemoraAttribute& Value);

	const EOS_Lobby_AttributeData& Get();

private:
	std::string Key;
	std::string StringValue;
	EOS_Lobby_AttributeData Data = {};
};

/** The EOS form of an attribute; a type outside the four is written as a string. */
FEOSAttributeData MakeEOSAttributeData(const FString& Key, const FTandemoraAttribute& Value);
/** The layer's form of an EOS attribute value; a value type outside the four is read as a string. */
FTandemoraAttribute ReadEOSAttributeValue(const EOS_Lobby_AttributeData& Data);

/**
 * Adds every lobby attribute, then every member attribute, to the modification. Stops at the first
 * add the SDK refuses and returns that failure (mapped, named after the call); Success otherwise.
 */
FTandemoraError AddEOSAttributes(EOS_HLobbyModification Modification, const FTandemoraAttributeMap& LobbyAttributes, const FTandemoraAttributeMap& MemberAttributes);

/** The local member's attributes: its own, then "tdc_name", "tdc_platform" and "tdc_platform_id". */
FTandemoraAttributeMap WriteLocalMemberAttributes(const FTandemoraLobbyMember& LocalMember);

/**
 * Reads lobby details into Lobby (reset first). False when the lobby's info cannot be copied; the
 * lobby is then default apart from bTandemora. ChatMap, when given, receives each member's
 * "tdc_chat" value keyed by the member's product user id text.
 */
bool ReadEOSLobby(EOS_HLobbyDetails Details, FTandemoraLobby& Lobby, TMap<FString, FString>* ChatMap = nullptr);

struct FTandemoraEOSState;

/** Every search result that reads, in the SDK's order; members' accounts as Accounts knows them (FTandemoraEOSState::ApplyMemberAccounts) when given. */
TArray<FTandemoraLobby> ReadEOSSearchResults(EOS_HLobbySearch Search, const FTandemoraEOSState* Accounts = nullptr);

/**
 * A match address another member may travel to: this backend's own "[EOS:<product user id>]" or the
 * EOS net driver's "EOS:<product user id>[:<socket>[:<channel>]]", with no URL options, fragments,
 * white space or control characters. The lobby value comes from another player.
 */
bool IsEOSMatchAddress(const FString& Address);

/** The message of a "tdc_chat" value ("<number>:<message>"): everything after its first ":"; false without one. */
bool ReadEOSChatText(const FString& Value, FString& OutText);
