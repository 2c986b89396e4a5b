// UArenaDemoListener: what one machine's online core tells its player (members coming and going,
// chat, members' attributes, invites, the match starting), written into the story's timeline under
// that machine's name.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "TandemoraSubsystem.h"
#include "ArenaDemoListener.generated.h"

UCLASS()
class UArenaDemoListener : public UObject
{
	GENERATED_BODY()

public:
	/** The member attribute whose changes are told ("team"). */
	static const TCHAR* const TeamAttribute;

	/** Listens to the core of the running process; the listener lives in the transient package. */
	static UArenaDemoListener* Listen(UTandemoraSubsystem& Online);

	UFUNCTION() void OnLobbyMemberJoined(FString LobbyId, const FTandemoraLobbyMember& Member);
	UFUNCTION() void OnLobbyMemberLeft(FString LobbyId, const FTandemoraLobbyMember& Member);
	UFUNCTION() void OnLobbyChatMessage(FString LobbyId, const FTandemoraLobbyMember& Sender, FString Message);
	UFUNCTION() void OnLobbyUpdated(const FTandemoraLobby& Lobby);
	UFUNCTION() void OnInviteReceived(FString LobbyId, const FTandemoraUserId& From);
	UFUNCTION() void OnMatchStarting(FString LobbyId, FString Address);

private:
	void Tell(const FString& Text) const;

	/** Each member's team as last told, by member id. */
	TMap<FString, FString> TeamsTold;
};
