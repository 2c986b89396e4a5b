// FGameModeEvents: the game mode's login events, per simulated process.
#pragma once

#include "CoreMinimal.h"
#include "Misc/CoreDelegates.h"

class AController;
class AGameModeBase;
class APlayerController;
struct FUniqueNetIdRepl;

class ENGINE_API FGameModeEvents
{
public:
	/** (game mode, the joiner's unique net id, the error text: empty admits, anything else refuses) */
	DECLARE_MULTICAST_DELEGATE_ThreeParams(FGameModePreLoginEvent, AGameModeBase*, const FUniqueNetIdRepl&, FString&);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FGameModePostLoginEvent, AGameModeBase*, APlayerController*);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FGameModeLogoutEvent, AGameModeBase*, AController*);
	DECLARE_MULTICAST_DELEGATE_OneParam(FGameModeInitializedEvent, AGameModeBase*);

	struct FPreLoginTag;
	struct FPostLoginTag;
	struct FLogoutTag;
	struct FInitializedTag;

	/** Raised at the end of PreLogin, after the engine's own checks wrote their error text. */
	static inline const TProcessLocalDelegate<FGameModePreLoginEvent, FPreLoginTag> GameModePreLoginEvent{};
	/** Raised in PostLogin, before the player's pawn is spawned. */
	static inline const TProcessLocalDelegate<FGameModePostLoginEvent, FPostLoginTag> GameModePostLoginEvent{};
	/** Raised in Logout (after the leaving player's pawn was destroyed). */
	static inline const TProcessLocalDelegate<FGameModeLogoutEvent, FLogoutTag> GameModeLogoutEvent{};
	static inline const TProcessLocalDelegate<FGameModeInitializedEvent, FInitializedTag> GameModeInitializedEvent{};

	static FGameModePreLoginEvent& OnGameModePreLogin() { return GameModePreLoginEvent.Get(); }
	static FGameModePostLoginEvent& OnGameModePostLogin() { return GameModePostLoginEvent.Get(); }
	static FGameModeLogoutEvent& OnGameModeLogout() { return GameModeLogoutEvent.Get(); }
};
