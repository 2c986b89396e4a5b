// Helpers shared by the subsystem's source files.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "TandemoraTypes.h"

namespace Tandemora
{
	/** Lobby ids and match addresses: letters compared without case, two empty texts equal. */
	inline bool SameText(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	/** The platform a lobby rule sees: a developer-tool login is an Epic account. */
	inline ETandemoraPlatform LobbyPlatform(ETandemoraPlatform Platform)
	{
		return Platform == ETandemoraPlatform::DevAuth ? ETandemoraPlatform::Epic : Platform;
	}

	/** The engine's text limits count UTF-16 code units; never cuts inside a character. */
	constexpr int32 MaxChatCharacters = 256;

	/** ISO 8601 with milliseconds, UTC, as sanction messages print times. */
	inline FString FormatSanctionTime(const FDateTime& Time)
	{
		return Time.ToString(TEXT("%Y-%m-%dT%H:%M:%S.%sZ"));
	}
}

/** One running quick match, shared by each of its pending steps. */
struct FTandemoraQuickMatchState
{
	/** Lobbies still to try, best first. */
	TArray<FTandemoraLobby> Candidates;
	/** The lobby created when no candidate can be joined. */
	FTandemoraLobbySettings CreateSettings;
	/** The caller's completion. */
	FTandemoraLobbyCallback Completion;
	/** Joins started so far. */
	int32 Attempts = 0;
};
