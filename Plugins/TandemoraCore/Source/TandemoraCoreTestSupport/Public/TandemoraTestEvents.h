// Records the subsystem's Blueprint events as text lines, in the order they were raised.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "TandemoraSubsystem.h"
#include "TandemoraTestEvents.generated.h"

// Turns a subsystem's events into data that a test can check afterwards: each handler is a
// UFUNCTION on a UObject so that a Blueprint event can bind to it, and the log stays in place
// while the test drives the subsystem. A test works through the FTandemoraTestEvents struct, which
// binds the log once and then reads, counts or clears what it has gathered.
UCLASS()
class UTandemoraTestEventLog : public UObject
{
	GENERATED_BODY()

public:
	TArray<FString> Lines;
	/** The member record each MemberLeft carried, in order. */
	TArray<FTandemoraLobbyMember> LeftMembers;

	UFUNCTION() void OnLoginStatusChanged(ETandemoraLoginStatus Status, const FTandemoraUserId& LocalUser);
	UFUNCTION() void OnLobbyUpdated(const FTandemoraLobby& Lobby);
	UFUNCTION() void OnLobbyMemberJoined(FString LobbyId, const FTandemoraLobbyMember& Member);
	UFUNCTION() void OnLobbyMemberLeft(FString LobbyId, const FTandemoraLobbyMember& Member);
	UFUNCTION() void OnLobbyLeft(FString LobbyId);
	UFUNCTION() void OnKickedFromLobby(FString LobbyId);
	UFUNCTION() void OnLobbyChatMessage(FString LobbyId, const FTandemoraLobbyMember& Sender, FString Message);
	UFUNCTION() void OnInviteReceived(FString LobbyId, const FTandemoraUserId& From);
	UFUNCTION() void OnJoinRequested(FString LobbyId, bool bTandemoraLobby);
	UFUNCTION() void OnJoinRequestFailed(FString LobbyId, FString Reason);
	UFUNCTION() void OnMatchStarting(FString LobbyId, FString Address);
	UFUNCTION() void OnMatchEnded(FString LobbyId);
	UFUNCTION() void OnFriendUpdated(const FTandemoraFriend& Friend);
	UFUNCTION() void OnFriendRemoved(const FTandemoraUserId& Friend);
	UFUNCTION() void OnFriendRequestReceived(const FTandemoraFriend& Friend);
	UFUNCTION() void OnSanctionsUpdated(const TArray<FTandemoraSanction>& Sanctions);
	UFUNCTION() void OnVoiceConnectionChanged(FString LobbyId, bool bConnected);
	UFUNCTION() void OnVoiceMemberUpdated(const FTandemoraUserId& Member, bool bSpeaking, bool bMuted);
};

/** Binds a log to every event of a subsystem. */
struct FTandemoraTestEvents
{
	// Starts as null, and the accessors below dereference it without a check, so Bind has to come
	// before them.
	UTandemoraTestEventLog* Log = nullptr;

	void Bind(UTandemoraSubsystem& Subsystem);
	// A reference into the live log: later events and Clear change what the caller sees, so copy
	// it to compare before and after.
	const TArray<FString>& Lines() const { return Log->Lines; }
	/** Lines that begin with Prefix. */
	TArray<FString> Matching(const TCHAR* Prefix) const;
	// A prefix shared by two kinds of line counts both.
	int32 Count(const TCHAR* Prefix) const { return Matching(Prefix).Num(); }
	void Clear()
	{
		// Both arrays are emptied together, so LeftMembers does not keep records of events whose
		// lines are gone.
		Log->Lines.Reset();
		Log->LeftMembers.Reset();
	}
};
