/*
 * Holds the viewport's size and close state, and draws the debug services onto a canvas made on
 * first use. The world and the player controller both come from GameInstance, so without one Draw
 * does nothing.
 */
#include "Engine/GameViewportClient.h"
#include "Debug/DebugDrawService.h"
#include "Engine/Canvas.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"

bool UGameViewportClient::RequestCloseWindow()
{
	// With no delegate bound the close is granted; a bound one may refuse it.
	const bool bClose = !WindowCloseRequested.IsBound() || WindowCloseRequested.Execute();
	// Once set it stays set, even if a later request is refused.
	bWindowClosed = bWindowClosed || bClose;
	return bClose;
}

void UGameViewportClient::GetViewportSize(FVector2D& OutViewportSize) const
{
	OutViewportSize = FVector2D((double)SizeX, (double)SizeY);
}

void UGameViewportClient::SetViewportSize(int32 InSizeX, int32 InSizeY)
{
	SizeX = FMath::Clamp(InSizeX, 1, MaxSize);
	SizeY = FMath::Clamp(InSizeY, 1, MaxSize);
}

void UGameViewportClient::Draw()
{
	UWorld* World = GetWorld();
	if (World == nullptr)
	{
		return;
	}
	if (Canvas == nullptr || !IsValid(Canvas))
	{
		Canvas = NewObject<UCanvas>(this);
	}
	Canvas->Init(SizeX, SizeY);
	APlayerController* PlayerController = GameInstance != nullptr ? GameInstance->GetFirstLocalPlayerController(World) : nullptr;
	UDebugDrawService::Draw(Canvas, PlayerController, TEXT("Game"));
}

UWorld* UGameViewportClient::GetWorld() const
{
	return GameInstance ? GameInstance->GetWorld() : nullptr;
}
