// The maps of the game: each is a path ("/Game/Maps/Arena") with the actors it places (under
// stable names in its level) and its game mode class. Maps are content, so the registry is one
// for every simulated process; how slow map loads are is a fault of one process.
#pragma once

#include "CoreMinimal.h"

class AActor;
class UClass;

/** One actor a map places. */
struct ENGINE_API FPlacedActorDefinition
{
	/** The actor's name in the level (the same on every machine). */
	FName Name;
	/** Its class; or, when null, the class found at ClassPath when the map loads. */
	UClass* Class = nullptr;
	FString ClassPath;
	FTransform Transform;
	/** Sets placed values before the actor's components register. */
	TFunction<void(AActor& Actor)> Configure;
};

struct ENGINE_API FMapDefinition
{
	/** The map's game mode; none: the "game=" option or the default game mode. */
	UClass* GameModeClass = nullptr;
	FString GameModeClassPath;
	TArray<FPlacedActorDefinition> Actors;
};

class ENGINE_API FMapRegistry
{
public:
	static FMapRegistry& Get();

	/** Adds or replaces a map. */
	void Register(const FString& MapPath, FMapDefinition Definition);
	void Unregister(const FString& MapPath);
	/** The map of a path ("/Game/Maps/Arena", "/Game/Maps/Arena.Arena") or of a short name when one map has it. */
	const FMapDefinition* Find(const FString& MapName, FString* OutMapPath = nullptr) const;
	bool Contains(const FString& MapName) const { return Find(MapName) != nullptr; }

	/** How long each map load of the running process takes (virtual seconds; 0: within the travel phase). */
	static void SetMapLoadDelay(double Seconds);
	static double GetMapLoadDelay();

	/** The built-in empty map that is the default when nothing else is configured. */
	static const TCHAR* const EntryMapPath;

private:
	FMapRegistry();
	TMap<FString, FMapDefinition> Maps;
};
