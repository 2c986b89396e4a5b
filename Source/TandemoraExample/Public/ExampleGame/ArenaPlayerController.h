// AArenaPlayerController: a player's controller in the Arena. The host tells each player what
// the whole match hears (start, end), and players talk to everyone through the host.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/PlayerController.h"
#include "ArenaPlayerController.generated.h"

UCLASS()
class TANDEMORAEXAMPLE_API AArenaPlayerController : public APlayerController
{
	GENERATED_BODY()

public:
	AArenaPlayerController();

	/** The longest chat line the host accepts. */
	static constexpr int32 MaxChatLength = 120;

	/** Sent to the player: something every player hears ("The match begins!"). */
	UFUNCTION(Client, Reliable)
	void ClientHearAnnouncement(const FString& Text);

	/** Sent to the host: the player says something to everyone. */
	UFUNCTION(Server, Reliable, WithValidation)
	void ServerSay(const FString& Message);

	/** What this player heard last (on the player's machine). */
	const FString& GetLastAnnouncement() const { return LastAnnouncement; }

private:
	FString LastAnnouncement;
};
