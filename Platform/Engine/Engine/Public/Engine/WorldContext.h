// FWorldContext: what the engine keeps per world it runs: the world, its type, the game instance
// that owns it, the travel requested for the next queued-travel phase, and a pending client travel.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineTypes.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UGameInstance;
class UGameViewportClient;
class UPendingNetGame;
class UWorld;

struct ENGINE_API FWorldContext
{
	EWorldType::Type WorldType = EWorldType::None;
	/** A name unique among the engine's contexts. */
	FName ContextHandle;
	/** The URL to travel to in the next queued-travel phase; empty when none. */
	FString TravelURL;
	/** ETravelType of TravelURL. */
	uint8 TravelType = TRAVEL_Absolute;
	/** The URL the current world was loaded with. */
	FURL LastURL;
	/** The last URL that was not a failure or close. */
	FURL LastRemoteURL;
	/** A client travel that is connecting; null otherwise. */
	UPendingNetGame* PendingNetGame = nullptr;
	UGameInstance* OwningGameInstance = nullptr;
	UGameViewportClient* GameViewport = nullptr;
	/** Play-in-editor instance number; -1 standalone. */
	int32 PIEInstance = INDEX_NONE;
	/** The package prefix of this instance's maps ("UEDPIE_0_"), empty standalone. */
	FString PIEPrefix;
	bool bWaitingOnOnlineSubsystem = false;
	/** When the travel of TravelURL was first seen (map loads may be slowed); 0 when none. */
	double TravelRequestTime = 0.0;
	/**
	 * TravelURL was set while the worlds ticked (a lost connection's "?closed", a travel order from
	 * the host): as in the engine, it runs in the next frame, after that frame's begin-frame event.
	 */
	bool bTravelSetDuringWorldTick = false;

	UWorld* World() const;
	void SetCurrentWorld(UWorld* World);

private:
	TWeakObjectPtr<UWorld> ThisCurrentWorld;
};

/** The engine's list of contexts; each context keeps its address for its life. */
class ENGINE_API FWorldContextList
{
public:
	int32 Num() const { return Items.Num(); }
	FWorldContext& operator[](int32 Index) const { return *Items[Index]; }

	struct FIterator
	{
		const FWorldContextList* List;
		int32 Index;
		FWorldContext& operator*() const { return (*List)[Index]; }
		FWorldContext* operator->() const { return &(*List)[Index]; }
		FIterator& operator++() { ++Index; return *this; }
		bool operator!=(const FIterator& Other) const { return Index != Other.Index; }
	};
	FIterator begin() const { return FIterator{this, 0}; }
	FIterator end() const { return FIterator{this, Num()}; }

	FWorldContext& Add();
	void Remove(const FWorldContext* Context);

private:
	TArray<TUniquePtr<FWorldContext>> Items;
};
