/*
 * Starts a player on the Sprinter loadout and names teams for display, with INDEX_NONE falling
 * through to "no".
 */
#include "ExampleGame/ArenaPlayerState.h"

AArenaPlayerState::AArenaPlayerState()
{
	Loadout = TEXT("Sprinter");
}

FString AArenaPlayerState::GetTeamName(int32 Team)
{
	switch (Team)
	{
	case 0:
		return TEXT("Red");
	case 1:
		return TEXT("Blue");
	default:
		return TEXT("no");
	}
}
