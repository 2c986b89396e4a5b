// UGameViewportClient: the game's window. Only what the game needs of it here: the request to
// close the window (a single delegate that can be saved, replaced and restored), hiding it, the
// window's size, and the frame's draw, which runs the debug-draw service's "Game" channel into a canvas of
// that size (nothing is rendered; the canvas records what was drawn).
#pragma once

#include "CoreMinimal.h"
#include "Math/Vector2D.h"
#include "UObject/Object.h"
#include "GameViewportClient.generated.h"

class UCanvas;
class UGameInstance;

UCLASS(transient)
class ENGINE_API UGameViewportClient : public UObject
{
	GENERATED_BODY()

public:
	/** True lets the window close. */
	DECLARE_DELEGATE_RetVal(bool, FOnWindowCloseRequested);

	/** The window's size until it is resized. */
	static constexpr int32 DefaultSizeX = 1920;
	static constexpr int32 DefaultSizeY = 1080;
	/** Largest side a resize accepts. */
	static constexpr int32 MaxSize = 16384;

	UGameViewportClient() = default;

	FOnWindowCloseRequested& OnWindowCloseRequested() { return WindowCloseRequested; }
	/** The user asks to close the window: true when it closes (unbound: always). */
	bool RequestCloseWindow();
	bool IsWindowCloseRequested() const { return bWindowClosed; }

	/** Takes the window off the screen; the game keeps running and the window can still be closed. */
	void HideWindow() { bWindowHidden = true; }
	bool IsWindowHidden() const { return bWindowHidden; }

	/** The window's size in pixels. */
	void GetViewportSize(FVector2D& OutViewportSize) const;
	/** The window was resized; sides outside [1, MaxSize] are clamped. */
	void SetViewportSize(int32 InSizeX, int32 InSizeY);

	/** One drawn frame: the debug draws of the "Game" channel onto a canvas of the window's size. */
	virtual void Draw();
	/** The canvas of the last drawn frame (null before the first); tests read what was drawn from it. */
	UCanvas* GetCanvas() const { return Canvas; }

	UGameInstance* GetGameInstance() const { return GameInstance; }
	virtual UWorld* GetWorld() const override;

	UGameInstance* GameInstance = nullptr;

private:
	FOnWindowCloseRequested WindowCloseRequested;
	bool bWindowClosed = false;
	bool bWindowHidden = false;
	int32 SizeX = DefaultSizeX;
	int32 SizeY = DefaultSizeY;
	UCanvas* Canvas = nullptr;
};
