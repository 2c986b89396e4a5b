// FUniqueNetIdTandemora: the bridge's unique net id (type "TANDEMORA"): a player's id text is the
// core's text form of its FTandemoraUserId, a session's is its lobby id.
#pragma once

#include "CoreMinimal.h"
#include "Online/CoreOnline.h"
#include "TandemoraTypes.h"

class FUniqueNetIdTandemora : public FUniqueNetIdString
{
public:
	explicit FUniqueNetIdTandemora(const FString& InText) : FUniqueNetIdString(InText, GetTypeName()) {}
	explicit FUniqueNetIdTandemora(FString&& InText) : FUniqueNetIdString(MoveTemp(InText), GetTypeName()) {}

	static FName GetTypeName();
	/** The one empty id of this kind, handed out where an id is needed and none is known. */
	static const TSharedRef<const FUniqueNetIdTandemora>& EmptyId();
};

using FUniqueNetIdTandemoraRef = TSharedRef<const FUniqueNetIdTandemora>;
using FUniqueNetIdTandemoraPtr = TSharedPtr<const FUniqueNetIdTandemora>;

/** A new id with that text. */
FUniqueNetIdTandemoraRef MakeTandemoraNetId(const FString& Text);
/** A new id with that text, or none for an empty text. */
FUniqueNetIdTandemoraPtr MakeTandemoraNetIdOrNone(const FString& Text);

/**
 * Whether the local player counts as signed in to the bridge: it has an id, and the core is
 * logged in, or logged out while the player is known only on the platform (no ProductUserId).
 */
bool IsTandemoraUserLoggedIn(const FTandemoraUserId& LocalUser, ETandemoraLoginStatus Status);

/** Lobby ids compared as the services do: letters without case (two empty ids are equal). */
bool LobbyIdsEqual(const FString& A, const FString& B);
