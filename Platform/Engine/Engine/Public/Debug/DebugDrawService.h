// UDebugDrawService: debug overlays register a draw for a show-flag channel ("Game" is the one a
// game viewport draws), and the viewport runs the registered draws of its channels once per drawn
// frame with its canvas and its player controller. Registrations belong to the simulated process
// that made them.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "DebugDrawService.generated.h"

class UCanvas;
class APlayerController;

DECLARE_DELEGATE_TwoParams(FDebugDrawDelegate, UCanvas*, APlayerController*);

UCLASS()
class ENGINE_API UDebugDrawService : public UObject
{
	GENERATED_BODY()

public:
	/** Adds a draw to the channel Name; the handle takes it off again. An unbound delegate adds nothing (invalid handle). */
	static FDelegateHandle Register(const TCHAR* Name, const FDebugDrawDelegate& NewDelegate);
	/** Removes the draw of that handle, whichever channel it is on; a stale handle is ignored. */
	static void Unregister(FDelegateHandle HandleToRemove);

	/**
	 * Runs the draws of the channel in the order they were registered (what a viewport does each
	 * frame). A draw registered or removed by a draw takes effect from the next frame, except that
	 * a removed draw is not called again.
	 */
	static void Draw(UCanvas* Canvas, APlayerController* PlayerController, const TCHAR* ShowFlag = TEXT("Game"));

	/** The number of draws registered on the channel. */
	static int32 GetNumRegistered(const TCHAR* Name);
};
