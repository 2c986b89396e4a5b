/*
 * Turns online-core and host-migration events into lines of the simulation's timeline. Listen
 * binds one new listener to the core's delegates, and ListenToMigration may add those of a
 * migration subsystem. The lobby handlers format a short sentence and pass it to Tell, which
 * records it under the name of the process current at that moment. Migration state changes skip
 * the timeline and go straight to the OnMigrationStep callback, while a restored player can reach
 * both the timeline and OnPlayerBack.
 */
#include "ArenaDemoListener.h"
#include "GameFramework/PlayerController.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "SimProcess.h"
#include "Simulation.h"
#include "UObject/Package.h"

const TCHAR* const UArenaDemoListener::TeamAttribute = TEXT("team");

namespace
{
	/** Names and messages come from other players: keep what the timeline shows short. */
	constexpr int32 MaxToldLength = 64;

	// Falls back to the user id when the display name is empty, so a told line still says who it
	// is about.
	FString NameOf(const FTandemoraLobbyMember& Member)
	{
		return Member.DisplayName.IsEmpty() ? Member.UserId.ToString().Left(MaxToldLength) : Member.DisplayName.Left(MaxToldLength);
	}
}

UArenaDemoListener* UArenaDemoListener::Listen(UTandemoraSubsystem& Online)
{
	// Dynamic delegates hold their target weakly and the transient package does not keep its
	// objects alive, so the caller must hold a reference or garbage collection ends the listening.
	UArenaDemoListener* Listener = NewObject<UArenaDemoListener>(GetTransientPackage());
	Online.OnLobbyMemberJoined.AddDynamic(Listener, &UArenaDemoListener::OnLobbyMemberJoined);
	Online.OnLobbyMemberLeft.AddDynamic(Listener, &UArenaDemoListener::OnLobbyMemberLeft);
	Online.OnLobbyChatMessage.AddDynamic(Listener, &UArenaDemoListener::OnLobbyChatMessage);
	Online.OnLobbyUpdated.AddDynamic(Listener, &UArenaDemoListener::OnLobbyUpdated);
	Online.OnInviteReceived.AddDynamic(Listener, &UArenaDemoListener::OnInviteReceived);
	Online.OnMatchStarting.AddDynamic(Listener, &UArenaDemoListener::OnMatchStarting);
	return Listener;
}

void UArenaDemoListener::Tell(const FString& Text) const
{
	// With no current process there is no name to record under, and the text is dropped.
	FSimProcess* Process = FSimProcess::Current();
	if (Process != nullptr)
	{
		Process->GetSimulation().RecordEvent(Process->GetName(), NameIds ? NameIds(Text) : Text);
	}
}

void UArenaDemoListener::OnLobbyMemberJoined(FString /*LobbyId*/, const FTandemoraLobbyMember& Member)
{
	Tell(FString::Printf(TEXT("%s comes into the lobby"), *NameOf(Member)));
}

void UArenaDemoListener::OnLobbyMemberLeft(FString /*LobbyId*/, const FTandemoraLobbyMember& Member)
{
	// Forgetting the team here means a member who rejoins with the same team is told again.
	TeamsTold.Remove(Member.UserId.ToString());
	Tell(FString::Printf(TEXT("%s leaves the lobby"), *NameOf(Member)));
}

void UArenaDemoListener::OnLobbyChatMessage(FString /*LobbyId*/, const FTandemoraLobbyMember& Sender, FString Message)
{
	Tell(FString::Printf(TEXT("Lobby chat, %s: %s"), *NameOf(Sender), *Message.Left(MaxToldLength)));
}

void UArenaDemoListener::OnLobbyUpdated(const FTandemoraLobby& Lobby)
{
	for (const FTandemoraLobbyMember& Member : Lobby.Members)
	{
		const FTandemoraAttribute* Team = AttributeMapFind(Member.Attributes, TeamAttribute);
		const FString Value = Team != nullptr ? Team->ToString().Left(MaxToldLength) : FString();
		const FString Key = Member.UserId.ToString();
		const FString* Told = TeamsTold.Find(Key);
		// An update carries the whole member list, so only differences are told: "red" is told
		// once, a repeated "red" is silent, then "blue" is told. An empty or absent team leaves
		// the remembered one in place.
		if (!Value.IsEmpty() && (Told == nullptr || *Told != Value))
		{
			// Told points into this map, so it must not be read after Add.
			TeamsTold.Add(Key, Value);
			Tell(FString::Printf(TEXT("%s wants to play for %s"), *NameOf(Member), *Value));
		}
	}
}

void UArenaDemoListener::OnInviteReceived(FString LobbyId, const FTandemoraUserId& From)
{
	Tell(FString::Printf(TEXT("An invite to lobby %s arrives from %s"), *LobbyId.Left(MaxToldLength), *From.ToString().Left(MaxToldLength)));
}

void UArenaDemoListener::OnMatchStarting(FString /*LobbyId*/, FString Address)
{
	Tell(FString::Printf(TEXT("The lobby's match starts at %s"), *Address.Left(MaxToldLength)));
}

void UArenaDemoListener::ListenToMigration(UHostMigrationSubsystem& Migration)
{
	Migration.OnStateChanged.AddDynamic(this, &UArenaDemoListener::OnMigrationStateChanged);
	Migration.OnPlayerRestored.AddDynamic(this, &UArenaDemoListener::OnMigrationPlayerRestored);
}

void UArenaDemoListener::OnMigrationStateChanged(EHostMigrationState OldState, EHostMigrationState NewState)
{
	if (OnMigrationStep)
	{
		OnMigrationStep(OldState, NewState);
	}
}

void UArenaDemoListener::OnMigrationPlayerRestored(APlayerController* PlayerController)
{
	const AArenaPlayerState* Player = PlayerController != nullptr ? PlayerController->GetPlayerState<AArenaPlayerState>() : nullptr;
	if (Player == nullptr)
	{
		return;
	}
	const FString Name = Player->GetPlayerName().Left(MaxToldLength);
	// The new host's own player gets its state back too, but it never went away.
	if (PlayerController->IsLocalController())
	{
		// Returning here also keeps the local player from reaching OnPlayerBack.
		Tell(FString::Printf(TEXT("%s's own state is restored: %d points"), *Name, Player->ArenaScore));
		return;
	}
	Tell(FString::Printf(TEXT("%s is back with %d points"), *Name, Player->ArenaScore));
	if (OnPlayerBack)
	{
		OnPlayerBack(Name, Player->ArenaScore);
	}
}
