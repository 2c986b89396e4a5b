/*
 * Runs the receiving ends of two remote calls: a player's machine keeps and logs the latest
 * announcement, while the host checks a chat line's length before logging it under the speaker's
 * name.
 */
#include "ExampleGame/ArenaPlayerController.h"
#include "ExampleGame/ArenaLog.h"
#include "GameFramework/PlayerState.h"

AArenaPlayerController::AArenaPlayerController()
{
}

void AArenaPlayerController::ClientHearAnnouncement_Implementation(const FString& Text)
{
	LastAnnouncement = Text;
	UE_LOG(LogArena, Log, TEXT("Hears: \"%s\""), *Text);
}

bool AArenaPlayerController::ServerSay_Validate(const FString& Message)
{
	// Exactly 120 characters still pass; at 121 the engine drops the sender's connection instead
	// of running the call.
	return Message.Len() <= MaxChatLength;
}

void AArenaPlayerController::ServerSay_Implementation(const FString& Message)
{
	const FString Speaker = PlayerState != nullptr ? PlayerState->GetPlayerName() : FString(TEXT("Someone"));
	UE_LOG(LogArena, Log, TEXT("%s says: \"%s\""), *Speaker, *Message);
}
