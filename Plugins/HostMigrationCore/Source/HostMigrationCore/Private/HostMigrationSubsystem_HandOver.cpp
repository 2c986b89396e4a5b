// A host leaving by its own choice: the graceful hand-over, leaving and quitting after it, moving
// every player to another host and removing one, handing over when the host's window is closed; and on a client, what each of those messages does.
#include "HostMigrationSubsystem.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/GameViewportClient.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameSession.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "GameMapsSettings.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationLog.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystemState.h"

namespace
{
	/** Seconds a leaving host waits after its last client has everything. */
	constexpr double HandOverLingerSeconds = 1.5;
	/** The longest a leaving host waits for its clients. */
	constexpr double HandOverLimitSeconds = 10.0;
	/** The longest a host waits for its moved players to go. */
	constexpr double PartyMoveWaitSeconds = 1.5;

	// Controllers that are null or lack the component are skipped. The pointers are gathered into
	// an array first, so the callers' loops don't iterate over the world's controller list while
	// they send or clear things.
	TArray<UHostMigrationClientComponent*> ClientComponents(UWorld* World)
	{
		TArray<UHostMigrationClientComponent*> Components;
		for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
		{
			APlayerController* Controller = It->Get();
			if (UHostMigrationClientComponent* Component = Controller ? Controller->FindComponentByClass<UHostMigrationClientComponent>() : nullptr)
			{
				Components.Add(Component);
			}
		}
		return Components;
	}
}

// ---------------------------------------------------------------------------------------------
// Host side
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::BeginGracefulMigration()
{
	// Works in three passes: drop what is still on its way to a client, queue one last full
	// snapshot, then queue the notice that names the next epoch. It does not leave the match;
	// HandOverThen waits for the sending and runs the leave afterwards.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::BeginGracefulMigration"));
	UWorld* World = GetGameWorld();
	if (Adapter == nullptr || World == nullptr || World->GetNetMode() != NM_ListenServer || State != EHostMigrationState::Running)
	{
		return;
	}
	for (UHostMigrationClientComponent* Component : ClientComponents(World))
	{
		// A notice still pending from an earlier request is dropped as well, so a client does not
		// get two of them with different snapshots in between.
		if (Component->HasOutgoingPayload() || Component->HasPendingGracefulNotice())
		{
			// Its fresh full snapshot must not share the dropped one's sequence: the client would
			// keep the chunks it holds and complete them with the new payload's.
			MatchState->bRenumberNextPass |= Component->HasOutgoingPayload();
			// Must come after the HasOutgoingPayload() test above, which reads the very payload
			// this call discards. The -1 below marks the client as having been sent nothing, so
			// the next pass gives it the whole state.
			Component->ClearOutgoing();
			Component->SentSequence = -1;
		}
	}
	SendToClients(World, true);
	// The epoch stops at the largest int32 instead of overflowing: 4 is announced as 5, and
	// MAX_int32 stays as it is.
	const int32 Epoch = MigrationInfo.Epoch < MAX_int32 ? MigrationInfo.Epoch + 1 : MAX_int32;
	for (UHostMigrationClientComponent* Component : ClientComponents(World))
	{
		// Queued after the snapshot, because a client that acts on the notice leaves the host and
		// can receive nothing more from it.
		Component->QueueGracefulMigration(Epoch);
	}
	UE_LOG(LogHostMigration, Log, TEXT("Graceful migration requested, epoch %d. Leave once the clients have received the last snapshot (LeaveSession and QuitGame wait for it)."), Epoch);
}

bool UHostMigrationSubsystem::HandOverThen(TFunction<void()> Action)
{
	// Returns true when the action has been stored and will run at the end of the hand-over, and
	// false when there is nobody to hand over to or no running match hosted here. On false the
	// action is dropped unrun, so the caller must do the work itself.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::HandOverThen"));
	UWorld* World = GetGameWorld();
	if (Adapter == nullptr || World == nullptr || World->GetNetMode() != NM_ListenServer || State != EHostMigrationState::Running || CountRemotePlayers(World) == 0)
	{
		return false;
	}
	// One hand-over at a time: a second request (a leave while a quit waits) waits for the same
	// one, and both actions run at its end, so neither is lost and the clients hear one notice.
	HandOverActions.Add(MoveTemp(Action));
	// A valid handle means the ticker below is already waiting, and it will run this action
	// together with the earlier ones.
	if (HandOverHandle.IsValid())
	{
		return true;
	}
	BeginGracefulMigration();
	const double Start = FPlatformTime::Seconds();
	// Shared between ticks because the lambda keeps no other changeable state. 0.0 stands for "not
	// everything is sent yet"; later it holds the time at which the last payload went out.
	TSharedRef<double> AllSentTime = MakeShared<double>(0.0);
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	HandOverHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationHandOver"), 0.05f, [WeakThis, Start, AllSentTime](float)
		{
			UHostMigrationSubsystem* Self = WeakThis.Get();
			if (Self == nullptr)
			{
				return false;
			}
			UWorld* GameWorld = Self->GetGameWorld();
			const double Now = FPlatformTime::Seconds();
			// Each tick pushes more snapshot data out until the pump reports nothing left. From
			// then on the time is set and the pump is not called again.
			if (*AllSentTime == 0.0 && !Self->PumpOutgoingSnapshots(GameWorld))
			{
				*AllSentTime = Now;
			}
			// The two limits exclude each other. If all is sent 2 s after the start, the wait ends
			// at 3.5 s; if sending never finishes, it ends at 10 s; if it finishes at 9.9 s, the
			// linger still applies and the end is at 11.4 s.
			const bool bOver = (*AllSentTime > 0.0 && Now - *AllSentTime >= HandOverLingerSeconds) || (*AllSentTime == 0.0 && Now - Start >= HandOverLimitSeconds);
			// The wait also ends early when the last remote player has gone or the world no longer
			// exists, since nobody is left to wait for.
			if (!bOver && GameWorld != nullptr && CountRemotePlayers(GameWorld) > 0)
			{
				return true;
			}
			// The handle and the list are cleared before the actions run. An action that asks for
			// another hand-over then starts a new one, instead of adding to the array being walked
			// here.
			Self->HandOverHandle.Reset();
			TArray<TFunction<void()>> Actions = MoveTemp(Self->HandOverActions);
			Self->HandOverActions.Reset();
			for (TFunction<void()>& Action : Actions)
			{
				Action();
			}
			return false;
		});
	return true;
}

void UHostMigrationSubsystem::LeaveSession(const FString& TravelURL)
{
	// A host with remote players travels after the hand-over; a client, or a host playing alone,
	// gets false from HandOverThen and travels at once. An empty URL leads to the project's
	// default map.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::LeaveSession"));
	const FString Destination = TravelURL.IsEmpty() ? UGameMapsSettings::GetGameDefaultMap() : TravelURL;
	if (Adapter == nullptr)
	{
		if (UWorld* World = GetGameWorld(); World != nullptr && GEngine != nullptr)
		{
			GEngine->SetClientTravel(World, *Destination, TRAVEL_Absolute);
		}
		return;
	}
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	const bool bHandingOver = HandOverThen([WeakThis, Destination]
		{
			if (UHostMigrationSubsystem* Self = WeakThis.Get())
			{
				// Set at the moment of travel and not when the leave is requested.
				// OnNetworkFailure takes a connection lost while this flag is set as part of
				// leaving, and starts no migration for it.
				Self->bLeaving = true;
				Self->QueueTravel(Destination);
			}
		});
	if (!bHandingOver)
	{
		bLeaving = true;
		QueueTravel(Destination);
	}
}

bool UHostMigrationSubsystem::KickPlayer(APlayerController* Player, const FText& Reason)
{
	// Tells the client why it is being removed before the game session closes its connection.
	// Returns true only if the session really removed the player; the host's own local player is
	// refused.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::KickPlayer"));
	UWorld* World = GetGameWorld();
	AGameModeBase* GameMode = World ? World->GetAuthGameMode() : nullptr;
	if (Player == nullptr || Player->IsLocalController() || Player->GetWorld() != World || World == nullptr || World->GetNetMode() != NM_ListenServer
		|| GameMode == nullptr || GameMode->GameSession == nullptr)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Kick Player: only the host can remove a remote player"));
		return false;
	}
	// Read before the kick, because the kick can destroy the controller and its player state, and
	// both log lines below still need the name.
	const FString Name = Player->PlayerState ? Player->PlayerState->GetUniqueId().ToString() : Player->GetName();
	if (UHostMigrationClientComponent* Component = Player->FindComponentByClass<UHostMigrationClientComponent>())
	{
		Component->ClearOutgoing();
		// This message has to go out ahead of the kick: it leads the client to set bRemovedByHost,
		// without which the closed connection would look like a lost host and start a rejoin or a
		// migration.
		Component->ClientRemovedByHost(Reason);
	}
	if (GameMode->GameSession->KickPlayer(Player, Reason))
	{
		UE_LOG(LogHostMigration, Log, TEXT("Removed %s from the match"), *EscapeForLog(Name));
		return true;
	}
	UE_LOG(LogHostMigration, Warning, TEXT("Kick Player: the game session did not remove %s"), *EscapeForLog(Name));
	return false;
}

void UHostMigrationSubsystem::MovePartyToHost(const FString& HostAddress)
{
	// Sends every client to the given address and follows them there itself once they have gone or
	// 1.5 s have passed.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::MovePartyToHost"));
	UWorld* World = GetGameWorld();
	if (Adapter == nullptr || World == nullptr || World->GetNetMode() != NM_ListenServer || State != EHostMigrationState::Running || HostAddress.IsEmpty())
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Move Party To Host: only the host can move its players, outside a migration"));
		return;
	}
	UE_LOG(LogHostMigration, Log, TEXT("Moving our players to %s"), *EscapeForLog(HostAddress));
	StopHosting();
	for (UHostMigrationClientComponent* Component : ClientComponents(World))
	{
		// The epoch -1 marks a deliberate move, as opposed to a host yielding to another.
		// ReceiveMoveToHost turns it into bMovedByHost, and a client that cannot reach the address
		// then fails instead of trying the next candidate.
		Component->ClientMoveToHost(HostAddress, -1);
	}
	const double Deadline = FPlatformTime::Seconds() + PartyMoveWaitSeconds;
	// A second call replaces the wait of the first, so one travel is queued, to the latest
	// address.
	FTSTicker::RemoveTicker(PartyMoveHandle);
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	PartyMoveHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationPartyMove"), 0.05f, [WeakThis, Deadline, HostAddress](float)
		{
			UHostMigrationSubsystem* Self = WeakThis.Get();
			if (Self == nullptr)
			{
				return false;
			}
			UWorld* GameWorld = Self->GetGameWorld();
			// Travelling closes the connections to the clients, so the host holds back while any
			// remote player remains. The deadline keeps a client that does not respond from
			// holding it here.
			if (GameWorld != nullptr && CountRemotePlayers(GameWorld) > 0 && FPlatformTime::Seconds() < Deadline)
			{
				return true;
			}
			Self->PartyMoveHandle.Reset();
			Self->bLeaving = true;
			Self->QueueTravel(HostAddress);
			return false;
		});
}

// ---------------------------------------------------------------------------------------------
// Client side
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::ReceiveGracefulMigration(int32 InNewEpoch)
{
	// Notes that the coming loss is intended, then raises that loss itself as a network failure,
	// so that a graceful hand-over takes the same path through OnNetworkFailure as a crashed host.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ReceiveGracefulMigration"));
	if (Adapter == nullptr)
	{
		return;
	}
	bGracefulMigration = true;
	NewEpoch = InNewEpoch;
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	// Broadcast from a later tick and not from inside this call, because handling the failure can
	// tear down the connection that is still delivering the message.
	FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationGracefulNotice"), 0.0f, [WeakThis](float)
		{
			UHostMigrationSubsystem* Self = WeakThis.Get();
			UWorld* World = Self ? Self->GetGameWorld() : nullptr;
			UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
			// Conditions are tested again because things may have changed since the message: a
			// removal by the host clears bGracefulMigration, and a migration already begun has
			// left Running. In both cases nothing is broadcast.
			if (Self != nullptr && Self->bGracefulMigration && Self->State == EHostMigrationState::Running && Driver != nullptr && !Driver->IsServer() && GEngine != nullptr)
			{
				UE_LOG(LogHostMigration, Log, TEXT("The host is handing the match over; leaving it"));
				GEngine->BroadcastNetworkFailure(World, Driver, ENetworkFailure::FailureReceived, TEXT("The host handed the match over."));
			}
			return false;
		});
}

void UHostMigrationSubsystem::ReceiveMoveToHost(const FString& Address, int32 Epoch)
{
	// Follows the host to another address, either because it moves its players (epoch -1) or
	// because it gave way to a competing host. Ignored outside Running, so it cannot disturb a
	// migration under way.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ReceiveMoveToHost"));
	if (Adapter == nullptr || State != EHostMigrationState::Running || Address.IsEmpty())
	{
		return;
	}
	bMovedByHost = Epoch == -1;
	if (bMovedByHost)
	{
		UE_LOG(LogHostMigration, Log, TEXT("Our host is moving us to %s; following"), *EscapeForLog(Address));
	}
	else
	{
		UE_LOG(LogHostMigration, Log, TEXT("Our host yielded to %s (epoch %d); following"), *EscapeForLog(Address), Epoch);
	}
	// Values below 1 are no real epoch and become 0: -1 gives 0, 3 stays 3.
	NewEpoch = Epoch < 1 ? 0 : Epoch;
	// The host we follow is known at once when it announced itself, as when following an
	// announcement: until its migration info arrives, a lobby watching the known host would
	// otherwise count the old host's withdrawn announcement against the new connection.
	TArray<FHostMigrationAnnouncement> Hosts;
	if (Adapter->GetAnnouncedHosts(Hosts))
	{
		const FHostMigrationAnnouncement* Followed = Hosts.FindByPredicate([&Address](const FHostMigrationAnnouncement& Host) { return Host.Address.Equals(Address, ESearchCase::IgnoreCase); });
		const FUniqueNetIdRepl FollowedId = Followed != nullptr ? FindPlayerIdByKey(Followed->HostKey) : FUniqueNetIdRepl();
		// A valid id implies that an announcement was found, which is why Followed can be used
		// below without another null test. Without a match the known host stays unchanged and the
		// connection goes ahead anyway.
		if (FollowedId.IsValid())
		{
			SetKnownHost(FollowedId, Address, Followed->Epoch);
		}
	}
	ConnectAddress = Address;
	ConnectAttempts = 0;
	bDirectConnect = false;
	// The state must change before the attempt starts. An address that is refused fails inside
	// StartConnectionAttempt, and OnConnectionAttemptFailed does nothing more for a failure in
	// Running.
	SetState(EHostMigrationState::Reconnecting);
	StartConnectionAttempt();
}

void UHostMigrationSubsystem::ReceiveRemovedByHost(const FText& Reason)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ReceiveRemovedByHost"));
	if (Adapter == nullptr || bRemovedByHost)
	{
		return;
	}
	UE_LOG(LogHostMigration, Log, TEXT("The host removed us from the match (%s); not rejoining or migrating"), *EscapeForLog(Reason.ToString()));
	// Both flags are set before the broadcast, so listeners and the disconnect that follows see
	// the final state. Clearing bGracefulMigration also stops a hand-over notice that still waits
	// for its tick. A repeated removal message is ignored.
	bRemovedByHost = true;
	bGracefulMigration = false;
	OnRemovedByHost.Broadcast(Reason);
}

// ---------------------------------------------------------------------------------------------
// Window close
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::BindWindowClose()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::BindWindowClose"));
	UGameInstance* GameInstance = GetGameInstance();
	UGameViewportClient* Viewport = GameInstance != nullptr ? GameInstance->GetGameViewportClient() : nullptr;
	// Binding twice would save this subsystem's own lambda as the game's handler, and
	// OnWindowCloseRequested would then call itself without end. The valid viewport pointer marks
	// that the binding exists.
	if (!GetDefault<UHostMigrationSettings>()->bHandOverOnWindowClose || WindowCloseViewport.IsValid() || Viewport == nullptr)
	{
		return;
	}
	// The game's own handler keeps its say: it runs first, and comes back when this subsystem goes.
	SavedWindowCloseHandler = Viewport->OnWindowCloseRequested();
	Viewport->OnWindowCloseRequested().BindWeakLambda(this, [this]() { return OnWindowCloseRequested(); });
	WindowCloseViewport = Viewport;
}

void UHostMigrationSubsystem::UnbindWindowClose()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::UnbindWindowClose"));
	if (UGameViewportClient* Viewport = WindowCloseViewport.Get())
	{
		// The saved handler goes back only while ours is still in place; one that other code has
		// bound since then is left alone.
		if (Viewport->OnWindowCloseRequested().IsBoundToObject(this))
		{
			Viewport->OnWindowCloseRequested() = SavedWindowCloseHandler;
		}
	}
	WindowCloseViewport.Reset();
	SavedWindowCloseHandler.Unbind();
}

bool UHostMigrationSubsystem::OnWindowCloseRequested()
{
	// Returning true lets the window close, and false keeps it open. The game's own handler can
	// veto the close before any hand-over is considered.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnWindowCloseRequested"));
	if (SavedWindowCloseHandler.IsBound() && !SavedWindowCloseHandler.Execute())
	{
		return false;
	}
	// A close request that comes once quitting has begun is let through at once, without a second
	// hand-over.
	if (bQuitting)
	{
		return true;
	}
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	if (!HandOverThen([WeakThis] {
			if (UHostMigrationSubsystem* Self = WeakThis.Get())
			{
				Self->ExitGame();
			}
		}))
	{
		return true;
	}
	// Setting this after HandOverThen is early enough, since the stored action runs from a ticker
	// and not within that call.
	bQuitting = true;
	UE_LOG(LogHostMigration, Log, TEXT("Window closed by the host; handing the match over before quitting"));
	if (UGameViewportClient* Viewport = WindowCloseViewport.Get())
	{
		// The process has to keep running until the clients have their data, so the window is
		// hidden to give the player the expected response while false holds back the real close.
		Viewport->HideWindow();
	}
	return false;
}
