// UGameViewportClient: the game's window. Only what the game needs of it here: the request to
// close the window, a single delegate that can be saved, replaced and restored.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "GameViewportClient.generated.h"

class UGameInstance;

UCLASS(transient)
class ENGINE_API UGameViewportClient : public UObject
{
	GENERATED_BODY()

public:
	/** True lets the window close. */
	DECLARE_DELEGATE_RetVal(bool, FOnWindowCloseRequested);

	UGameViewportClient() = default;

	FOnWindowCloseRequested& OnWindowCloseRequested() { return WindowCloseRequested; }
	/** The user asks to close the window: true when it closes (unbound: always). */
	bool RequestCloseWindow();
	bool IsWindowCloseRequested() const { return bWindowClosed; }

	UGameInstance* GetGameInstance() const { return GameInstance; }
	virtual UWorld* GetWorld() const override;

	UGameInstance* GameInstance = nullptr;

private:
	FOnWindowCloseRequested WindowCloseRequested;
	bool bWindowClosed = false;
};
