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

	/** What a caller hears of an operation answered after the game instance shut down. */
	inline const TCHAR* const GameInstanceGoneMessage = TEXT("The game instance is gone");

	/** The longest lobby id taken from outside: a whole Steam rich-presence value, well past either service's own ids. */
	constexpr int32 MaxLobbyIdLength = 256;

	/**
	 * A lobby id that another player, a service overlay or the command line handed in can name a
	 * lobby: 1 to MaxLobbyIdLength printable ASCII characters, no white space. Either service's
	 * ids are of that form; anything else is refused before it is stored, joined or shown.
	 */
	inline bool IsLobbyIdText(const FString& LobbyId)
	{
		if (LobbyId.IsEmpty() || LobbyId.Len() > MaxLobbyIdLength)
		{
			return false;
		}
		for (int32 Index = 0; Index < LobbyId.Len(); ++Index)
		{
			const uint8 Char = (uint8)LobbyId[Index];
			if (Char <= 0x20 || Char >= 0x7F)
			{
				return false;
			}
		}
		return true;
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
