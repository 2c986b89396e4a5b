// FCoreUObjectDelegates: the map-load events, per simulated process. (The engine keeps them with
// the object model; here they live with the engine, which is the only one to raise them.)
#pragma once

#include "CoreMinimal.h"
#include "Misc/CoreDelegates.h"

class UWorld;
struct FWorldContext;

class ENGINE_API FCoreUObjectDelegates
{
public:
	DECLARE_MULTICAST_DELEGATE_OneParam(FPreLoadMapDelegate, const FString&);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FPreLoadMapWithContextDelegate, const FWorldContext&, const FString&);
	DECLARE_MULTICAST_DELEGATE_OneParam(FPostLoadMapDelegate, UWorld*);

	struct FPreLoadMapTag;
	struct FPreLoadMapWithContextTag;
	struct FPostLoadMapWithWorldTag;

	/** A map is about to load (map URL), before the old world is left. */
	static inline const TProcessLocalDelegate<FPreLoadMapDelegate, FPreLoadMapTag> PreLoadMap{};
	/** The same, with the world context that loads it. */
	static inline const TProcessLocalDelegate<FPreLoadMapWithContextDelegate, FPreLoadMapWithContextTag> PreLoadMapWithContext{};
	/** A map has loaded and begun play (null when the load failed). */
	static inline const TProcessLocalDelegate<FPostLoadMapDelegate, FPostLoadMapWithWorldTag> PostLoadMapWithWorld{};
};
