// The hm_ member keys through which the lobby adapters carry host-migration state between the
// players of one match: a new host announces its address, epoch and player count, a loading host
// the epoch it loads, a running host its heartbeat, and every player the host it plays on. Every member writes only its own values and
// reads everyone's. This is the one place that formats and parses them, for all three channels
// (Steam member data, EOS member attributes, the cross-platform lobby's member attributes), so the
// rules on what another player's values may say hold the same for every adapter.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationSessionAdapter.h"
#include "Misc/Optional.h"
#include "Templates/Function.h"

/** Which lobby carries the values. */
enum class EHostMigrationKeyChannel : uint8
{
	/** Steam lobby member data, UTF-8 text; the empty text removes a value. */
	Steam,
	/** EOS lobby member attributes: public strings, removed by key; an int64 attribute reads as its decimal text. */
	EOS,
	/** The cross-platform core's member attributes: texts as String, numbers as Int. */
	Tandemora,
};

/** One value an adapter writes for the local member. */
struct FHostMigrationKeyWrite
{
	enum class EKind : uint8
	{
		Text,
		/** A 64-bit integer attribute (cross-platform numbers). */
		Number,
		/** Remove the key (EOS). */
		Remove,
	};

	FString Key;
	EKind Kind = EKind::Text;
	FString Text;
	int64 Number = 0;

	bool operator==(const FHostMigrationKeyWrite& Other) const
	{
		return Key == Other.Key && Kind == Other.Kind && Text == Other.Text && Number == Other.Number;
	}
};

/** What one lobby member holds under the hm_ keys, as its adapter read it off the channel. */
struct FHostMigrationMemberValues
{
	/**
	 * The ids the lobby itself gives the member, never what it wrote: the Steam id as decimal
	 * text; the EOS product user id; for the cross-platform lobby its ProductUserId, then its
	 * PlatformUserId. The first that is not empty is the member's own host key.
	 */
	TArray<FString> WriterIds;
	/** The member's whole id text (the cross-platform user id's text form), also accepted as naming it. */
	FString WriterIdText;

	/** The texts of the keys (empty when missing). */
	FString Addr;
	FString Epoch;
	FString Players;
	FString Loading;
	FString Beat;
	FString Id;
	FString NetId;
	FString Host;
	FString HostEpoch;

	/** Cross-platform only: "hm_epoch", "hm_players" and "hm_hostepoch" as their attributes read as integers, when present. */
	TOptional<int64> EpochNumber;
	TOptional<int64> PlayersNumber;
	TOptional<int64> HostEpochNumber;
};

/** How reading one member's announcement ended. */
enum class EHostMigrationAnnouncementRead : uint8
{
	/** The member announces a host. */
	Announced,
	/** Its values are missing or empty: no announcement. */
	None,
	/** It announces an address that is not its own, or not a plain address: treated as no announcement. */
	RefusedAddress,
};

namespace HostMigrationMemberKeys
{
	extern HOSTMIGRATIONCORE_API const TCHAR* const Addr;
	extern HOSTMIGRATIONCORE_API const TCHAR* const Epoch;
	extern HOSTMIGRATIONCORE_API const TCHAR* const Players;
	extern HOSTMIGRATIONCORE_API const TCHAR* const Loading;
	extern HOSTMIGRATIONCORE_API const TCHAR* const Beat;
	extern HOSTMIGRATIONCORE_API const TCHAR* const Id;
	extern HOSTMIGRATIONCORE_API const TCHAR* const NetId;
	/** The key of the host the member plays on now, and its epoch: what the member says of itself. */
	extern HOSTMIGRATIONCORE_API const TCHAR* const Host;
	extern HOSTMIGRATIONCORE_API const TCHAR* const HostEpoch;

	/** The longest host key a member's placement may name (longer ones name no host). */
	constexpr int32 MaxHostKeyChars = 256;

	// --- Numbers ------------------------------------------------------------------------------

	/**
	 * The integer formed by the leading digits after optional white space and one sign; 0 when
	 * there are none ("123abc" reads 123, "abc" 0). Past the 64-bit range it saturates.
	 */
	HOSTMIGRATIONCORE_API int64 ReadDecimal(const FString& Text);
	/** The same, saturated to 32 bits. */
	HOSTMIGRATIONCORE_API int32 ReadDecimal32(const FString& Text);
	HOSTMIGRATIONCORE_API int32 SaturateToInt32(int64 Value);
	/** Plain digits, with a leading minus sign when negative. */
	HOSTMIGRATIONCORE_API FString FormatDecimal(int64 Value);

	// --- What another player's values may say ------------------------------------------------

	/** True for an address a client may travel to: valid UTF-8, not empty, and no "?", "#", white space (any Unicode space) or control character (C0, DEL, C1). */
	HOSTMIGRATIONCORE_API bool IsPlainAddress(const FString& Address);
	/**
	 * Whether an announced address is the form the channel's adapter computes for the member: Steam
	 * "steam.<Own>" with Own its Steam id; EOS "[EOS:<Own>]" or "[EOS:<Own>:<socket>...]" with Own
	 * its product user id; cross-platform exactly Own, the match address the core gives for it.
	 */
	HOSTMIGRATIONCORE_API bool IsOwnAddress(EHostMigrationKeyChannel Channel, const FString& Address, const FString& Own);
	/** Another player's text made fit for one log line: EscapeForLog, showing at most 64 characters. */
	HOSTMIGRATIONCORE_API FString ForLog(const FString& Text);
	/** True when an id text names the member: it equals its whole id text, or the part after its last "|" equals one of its ids. */
	HOSTMIGRATIONCORE_API bool NamesWriter(const FString& IdText, const FHostMigrationMemberValues& Member);
	/** The same for the member a placement belongs to. */
	HOSTMIGRATIONCORE_API bool NamesMember(const FString& IdText, const FHostMigrationPlacement& Placement);
	/** Whether two host keys name one player: the same text, or the same part after the last "|", letters compared without case. */
	HOSTMIGRATIONCORE_API bool SameHostKey(const FString& A, const FString& B);

	// --- Writing the local member's values ---------------------------------------------------

	/** A new host's announcement; NetIdText is the first local player's net id text (empty when it has none). */
	HOSTMIGRATIONCORE_API TArray<FHostMigrationKeyWrite> PublishHostReady(EHostMigrationKeyChannel Channel, const FString& Address, int32 InEpoch, int32 NumPlayers, const FString& NetIdText);
	HOSTMIGRATIONCORE_API TArray<FHostMigrationKeyWrite> ClearHostReady(EHostMigrationKeyChannel Channel);
	/** Steam and EOS only; the cross-platform lobby carries no loading state. */
	HOSTMIGRATIONCORE_API TArray<FHostMigrationKeyWrite> PublishHostLoading(EHostMigrationKeyChannel Channel, int32 InEpoch);
	/** Steam and EOS only. */
	HOSTMIGRATIONCORE_API TArray<FHostMigrationKeyWrite> PublishHeartbeat(EHostMigrationKeyChannel Channel, int32 InBeat);
	/** Cross-platform only: "hm_netid" alone. */
	HOSTMIGRATIONCORE_API TArray<FHostMigrationKeyWrite> PublishPlayerId(const FString& NetIdText);
	/** The host this player plays on now ("hm_host", "hm_hostepoch"); an empty key withdraws it. */
	HOSTMIGRATIONCORE_API TArray<FHostMigrationKeyWrite> PublishPlayingOn(EHostMigrationKeyChannel Channel, const FString& HostKey, int32 InEpoch);

	// --- Reading another member's values -----------------------------------------------------

	/**
	 * The member's announcement, if it makes one. The host key is the member's own id unless
	 * "hm_id" names the member itself (a member cannot pose as another). IsWritersAddress, when
	 * set, says whether an address is the one the adapter would compute for this member; any
	 * other, or one that is not plain, is refused.
	 */
	HOSTMIGRATIONCORE_API EHostMigrationAnnouncementRead ReadAnnouncement(EHostMigrationKeyChannel Channel, const FHostMigrationMemberValues& Member,
		const TFunction<bool(const FString& Address)>& IsWritersAddress, FHostMigrationAnnouncement& OutAnnouncement);
	/** The heartbeat, when "hm_beat" is not empty (a text without leading digits still counts, as 0). */
	HOSTMIGRATIONCORE_API bool ReadHeartbeat(const FHostMigrationMemberValues& Member, int32& OutBeat);
	/** Whether the member is loading the map of that epoch (or a later one) as the new host. */
	HOSTMIGRATIONCORE_API bool IsLoading(EHostMigrationKeyChannel Channel, const FHostMigrationMemberValues& Member, int32 InEpoch);
	/**
	 * Where the member says it plays, bound to the member the lobby gives the values of: false
	 * when it names no host, a key that is no plain id of at most MaxHostKeyChars, or a negative epoch.
	 */
	HOSTMIGRATIONCORE_API bool ReadPlacement(const FHostMigrationMemberValues& Member, FHostMigrationPlacement& OutPlacement);
	/** The placements of those members that name a host, in their order. */
	HOSTMIGRATIONCORE_API void AppendPlacements(const TArray<FHostMigrationMemberValues>& Members, TArray<FHostMigrationPlacement>& OutPlacements);

	// --- Choosing among announcements ----------------------------------------------------------

	/** Which number decides first when a lobby owner picks the host to hand the lobby to. */
	enum class ERanking : uint8
	{
		/** The higher epoch, then the most players (Steam, EOS, as the subsystem ranks hosts). */
		EpochFirst,
		/** The most players, then the higher epoch (the cross-platform lobby). */
		PlayersFirst,
	};
	/** The index of the best announcement (full ties keep the earlier one); INDEX_NONE for none. */
	HOSTMIGRATIONCORE_API int32 PickBestHost(const TArray<FHostMigrationAnnouncement>& Hosts, ERanking Ranking);
	/** The text after the last "|" (the whole text when it has none): the product user id of a net id text. */
	HOSTMIGRATIONCORE_API FString IdTail(const FString& IdText);
}

/**
 * Reads the members' announcements for one adapter and remembers the refused ones by member and
 * value, so that each is logged once (bounded: the values come from other players).
 */
class HOSTMIGRATIONCORE_API FHostMigrationAnnouncementReader
{
public:
	static constexpr int32 MaxRemembered = 256;

	/** AdapterName opens the log line ("Steam", "EOS", "Tandemora"). */
	explicit FHostMigrationAnnouncementReader(const TCHAR* InAdapterName) : AdapterName(InAdapterName) {}

	/**
	 * Appends the member's announcement when it makes one, with the channel's own-address rule for
	 * Own (see IsOwnAddress); a refused address logs one Warning per member and value.
	 */
	void Append(EHostMigrationKeyChannel Channel, const FHostMigrationMemberValues& Member, const FString& Own, TArray<FHostMigrationAnnouncement>& OutHosts);

private:
	const TCHAR* AdapterName;
	TSet<FString> Refused;
};
