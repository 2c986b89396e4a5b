// UTandemoraOnlineEvents: the event relay. Bound by function name to nine of the core's events,
// it hands each to the bridge's interfaces, which turn it into engine delegates and into changes
// of the named session. One relay per online-subsystem object.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraSubsystem.h"
#include "TandemoraTypes.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "TandemoraOnlineEvents.generated.h"

class FOnlineSubsystemTandemora;

UCLASS(config = Engine)
class UTandemoraOnlineEvents : public UObject
{
	GENERATED_BODY()

public:
	UTandemoraOnlineEvents() = default;

	UFUNCTION() void HandleFriendRemoved(const FTandemoraUserId& Friend);
	UFUNCTION() void HandleFriendUpdated(const FTandemoraFriend& Friend);
	UFUNCTION() void HandleInviteReceived(FString LobbyId, const FTandemoraUserId& From);
	UFUNCTION() void HandleJoinRequested(FString LobbyId, bool bTandemoraLobby);
	UFUNCTION() void HandleLobbyLeft(FString LobbyId);
	UFUNCTION() void HandleLobbyMemberJoined(FString LobbyId, const FTandemoraLobbyMember& Member);
	UFUNCTION() void HandleLobbyMemberLeft(FString LobbyId, const FTandemoraLobbyMember& Member);
	UFUNCTION() void HandleLobbyUpdated(const FTandemoraLobby& Lobby);
	UFUNCTION() void HandleLoginStatusChanged(ETandemoraLoginStatus Status, const FTandemoraUserId& LocalUser);

	/** The core it is bound to (none when unbound or when that core is gone). */
	UTandemoraSubsystem* GetBoundCore() const { return BoundCore.Get(); }
	FOnlineSubsystemTandemora* GetOwner() const { return Owner; }

	TWeakObjectPtr<UTandemoraSubsystem> BoundCore;
	FOnlineSubsystemTandemora* Owner = nullptr;
};

/** Binds the relay to a core (or to none), after unbinding it, and catches up with the core's state. */
void BindOnlineEvents(UTandemoraOnlineEvents* Relay, UTandemoraSubsystem* Core, FOnlineSubsystemTandemora* Owner);
/** Removes the relay's bindings from its core and forgets core and owner. */
void UnbindOnlineEvents(UTandemoraOnlineEvents* Relay);
