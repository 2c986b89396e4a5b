/*
 * Describes the Arena and front-end maps in code and builds the settings and URLs that lead to
 * them. A static object registers both maps while the library initializes, so nothing has to call
 * Register by hand. Each placed actor is stored as a definition with a class path, a transform and
 * a callback that sets its display name.
 */
#include "ExampleGame/ArenaMaps.h"
#include "Engine/MapRegistry.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaSpawnPad.h"
#include "GameMapsSettings.h"

const TCHAR* const FArenaMaps::ArenaPath = TEXT("/Game/Maps/Arena");
const TCHAR* const FArenaMaps::EntryPath = TEXT("/Game/Maps/Entry");
const TCHAR* const FArenaMaps::NorthPointName = TEXT("ControlPoint_North");
const TCHAR* const FArenaMaps::SouthPointName = TEXT("ControlPoint_South");
const TCHAR* const FArenaMaps::EastPadName = TEXT("SpawnPad_East");
const TCHAR* const FArenaMaps::WestPadName = TEXT("SpawnPad_West");
// The URL builders below write this key and the game mode's InitNewPlayer reads it, so both sides
// must use this one constant.
const TCHAR* const FArenaMaps::PlayerNameOption = TEXT("PlayerName");
const TCHAR* const FArenaMaps::HealthCrateAssetPath = TEXT("/Game/Arena/Props/HealthCrate.HealthCrate");

namespace
{
	// Classes by path: they resolve when a map loads, whatever order the libraries initialize in.
	const TCHAR* const GameModeClassPath = TEXT("/Script/TandemoraExample.ArenaGameMode");
	const TCHAR* const ControlPointClassPath = TEXT("/Script/TandemoraExample.ArenaControlPoint");
	const TCHAR* const SpawnPadClassPath = TEXT("/Script/TandemoraExample.ArenaSpawnPad");

	/** A placed actor of class T at Location whose DisplayName is set as it is placed. */
	template <typename T>
	FPlacedActorDefinition PlacedWithDisplayName(const TCHAR* ClassPath, const TCHAR* Name, const FVector& Location, const TCHAR* DisplayName)
	{
		FPlacedActorDefinition Definition;
		Definition.Name = FName(Name);
		Definition.ClassPath = ClassPath;
		Definition.Transform = FTransform(Location);
		// The callback runs later, when the actor is placed, so it captures its own copy of the
		// text rather than the caller's pointer.
		const FString Display(DisplayName);
		Definition.Configure = [Display](AActor& Actor)
		{
			if (T* Placed = Cast<T>(&Actor))
			{
				Placed->DisplayName = Display;
			}
		};
		return Definition;
	}

	FPlacedActorDefinition ControlPoint(const TCHAR* Name, const FVector& Location, const TCHAR* DisplayName)
	{
		return PlacedWithDisplayName<AArenaControlPoint>(ControlPointClassPath, Name, Location, DisplayName);
	}

	FPlacedActorDefinition SpawnPad(const TCHAR* Name, const FVector& Location, const TCHAR* DisplayName)
	{
		return PlacedWithDisplayName<AArenaSpawnPad>(SpawnPadClassPath, Name, Location, DisplayName);
	}

	struct FArenaMapsRegistrant
	{
		FArenaMapsRegistrant() { FArenaMaps::Register(); }
	};
	// Constructing this object is what triggers the registration. The path and name constants it
	// relies on are plain pointers to literals, set before any constructor runs.
	const FArenaMapsRegistrant GArenaMapsRegistrant;
}

void FArenaMaps::Register()
{
	FMapDefinition Arena;
	Arena.GameModeClassPath = GameModeClassPath;
	Arena.Actors.Add(ControlPoint(NorthPointName, FVector(0.0, 2000.0, 0.0), TEXT("North")));
	Arena.Actors.Add(ControlPoint(SouthPointName, FVector(0.0, -2000.0, 0.0), TEXT("South")));
	Arena.Actors.Add(SpawnPad(EastPadName, FVector(1500.0, 500.0, 0.0), TEXT("east pad")));
	Arena.Actors.Add(SpawnPad(WestPadName, FVector(-1500.0, -500.0, 0.0), TEXT("west pad")));
	FMapRegistry::Get().Register(ArenaPath, MoveTemp(Arena));

	// The front end has nothing in it; its game mode is the engine's default.
	FMapRegistry::Get().Register(EntryPath, FMapDefinition());
}

// Builds the ini section that sends a game to the front end and a dedicated server straight to the
// Arena.
FString FArenaMaps::GetDefaultEngineIni()
{
	return FString::Printf(TEXT("[%s]\nGameDefaultMap=%s\nServerDefaultMap=%s\n"), UGameMapsSettings::SectionName, EntryPath, ArenaPath);
}

FString FArenaMaps::MakeListenURL(const FString& PlayerName, const FString& ExtraOptions)
{
	FString URL = FString::Printf(TEXT("%s?listen?%s=%s"), ArenaPath, PlayerNameOption, *PlayerName);
	if (!ExtraOptions.IsEmpty())
	{
		// Extra options may come with or without their leading question mark. For player P1, both
		// "MinPlayers=2" and "?MinPlayers=2" give
		// "/Game/Maps/Arena?listen?PlayerName=P1?MinPlayers=2".
		URL += ExtraOptions.StartsWith(TEXT("?")) ? ExtraOptions : TEXT("?") + ExtraOptions;
	}
	return URL;
}

FString FArenaMaps::MakeJoinURL(const FString& HostAddress, const FString& PlayerName)
{
	return FString::Printf(TEXT("%s?%s=%s"), *HostAddress, PlayerNameOption, *PlayerName);
}
