// UArenaDemoListener: what one machine's online core tells its player (members coming and going,
// chat, members' attributes, invites, the match starting), written into the story's timeline under
// that machine's name; and the steps of its host migration, handed to the story as they come.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "HostMigrationSubsystem.h"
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

	/** Also follows the machine's host migration: each state change goes to OnMigrationStep. */
	void ListenToMigration(UHostMigrationSubsystem& Migration);
	UFUNCTION() void OnMigrationStateChanged(EHostMigrationState OldState, EHostMigrationState NewState);
	UFUNCTION() void OnMigrationPlayerRestored(APlayerController* PlayerController);
	TFunction<void(EHostMigrationState OldState, EHostMigrationState NewState)> OnMigrationStep;
	/** A returning player got its state back (its name and score). */
	TFunction<void(const FString& Name, int32 Score)> OnPlayerBack;
	/** Puts players' names to the ids in what this listener tells (the story knows who is who). */
	TFunction<FString(const FString& Text)> NameIds;

private:
	void Tell(const FString& Text) const;

	/** Each member's team as last told, by member id. */
	TMap<FString, FString> TeamsTold;
};
