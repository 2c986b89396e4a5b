#include "Engine/GameViewportClient.h"
#include "Engine/GameInstance.h"

bool UGameViewportClient::RequestCloseWindow()
{
	const bool bClose = !WindowCloseRequested.IsBound() || WindowCloseRequested.Execute();
	bWindowClosed = bWindowClosed || bClose;
	return bClose;
}

UWorld* UGameViewportClient::GetWorld() const
{
	return GameInstance ? GameInstance->GetWorld() : nullptr;
}
