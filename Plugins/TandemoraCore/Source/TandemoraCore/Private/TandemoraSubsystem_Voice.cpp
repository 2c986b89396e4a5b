// Voice: lobby voice chat through the lobby's backend, or match voice chat through the engine's
// default online service once the game connection has completed its voice handshake; audio
// devices through the service backend.
#include "TandemoraSubsystem.h"

#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/OnlineReplStructs.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformTime.h"
#include "Online.h"
#include "TandemoraSubsystemPrivate.h"

using namespace Tandemora;

namespace
{
	const TCHAR* const NoVoiceBackendMessage = TEXT("No backend with voice chat");
	/** Networked voice starts this long after the voice handshake. */
	constexpr double MatchVoiceStartDelay = 0.5;
}

// ---------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------

void UTandemoraSubsystem::SetVoiceInputMuted(bool bMuted, FTandemoraErrorCallback Completion)
{
	// The choice is stored before anything else: ApplyMatchVoiceInputState reads it just below,
	// and TickMatchVoice applies it later if match voice has not started yet. It stays set even
	// when the call ends in an error.
	bVoiceInputMuted = bMuted;
	bool bMatchVoiceFound = false;
	if (bMatchVoiceStarted)
	{
		if (IOnlineVoicePtr Voice = GetMatchVoiceInterface())
		{
			bMatchVoiceFound = true;
			ApplyMatchVoiceInputState(*Voice);
		}
	}
	if (m_ServiceBackend)
	{
		// The service hears of the mute outside its own voice lobbies too.
		const bool bServiceVoiceLobby = IsInLobby() && CurrentLobby.bTandemora && CurrentLobby.bVoiceChat;
		// Outside a service voice lobby the lobby id is passed empty. With a service backend, its
		// answer alone decides the result, whatever happened to match voice above.
		m_ServiceBackend->SetVoiceInputMuted(bServiceVoiceLobby ? CurrentLobby.LobbyId : FString(), bMuted, std::move(Completion));
		return;
	}
	// Without a service backend, the call succeeds only if a running match voice interface took
	// the change.
	Completion(bMatchVoiceFound ? FTandemoraError() : MakeNotSupportedError(NoVoiceBackendMessage));
}

void UTandemoraSubsystem::SetVoiceMemberMuted(const FTandemoraUserId& Member, bool bMuted, FTandemoraErrorCallback Completion)
{
	FTandemoraError Error;
	// Lobby voice goes first. When GetVoiceBackend returns none, Error holds the reason, which is
	// reported unless match voice can take over.
	if (UTandemoraBackend* Backend = GetVoiceBackend(Error))
	{
		Backend->SetVoiceMemberMuted(CurrentLobby.LobbyId, Member, bMuted, std::move(Completion));
		return;
	}
	if (!bMatchVoiceActive)
	{
		Completion(Error);
		return;
	}
	APlayerController* Controller = GetFirstLocalPlayerController();
	const FUniqueNetIdRepl NetId = FindMatchPlayerNetId(Member);
	// Muting in a match goes through the local player's controller and needs the other player's
	// net id, so both have to be found.
	if (!Controller || !NetId.IsValid())
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("The member is not in the match")));
		return;
	}
	if (bMuted)
	{
		// These calls are requests to the server. The success below means the request was made,
		// not that the server has confirmed it.
		Controller->ServerMutePlayer(NetId);
	}
	else
	{
		Controller->ServerUnmutePlayer(NetId);
	}
	Completion(FTandemoraError());
}

void UTandemoraSubsystem::SetVoiceMemberVolume(const FTandemoraUserId& Member, float Volume, FTandemoraErrorCallback Completion)
{
	FTandemoraError Error;
	if (UTandemoraBackend* Backend = GetVoiceBackend(Error))
	{
		Backend->SetVoiceMemberVolume(CurrentLobby.LobbyId, Member, Volume, std::move(Completion));
		return;
	}
	// Two different failures: in match voice the feature does not exist, otherwise the caller
	// learns why there is no voice backend.
	Completion(bMatchVoiceActive ? MakeNotSupportedError(TEXT("Match voice chat has no per-member volume")) : Error);
}

void UTandemoraSubsystem::SetVoiceOutputVolume(float Volume, FTandemoraErrorCallback Completion)
{
	FTandemoraError Error;
	if (UTandemoraBackend* Backend = GetVoiceBackend(Error))
	{
		Backend->SetVoiceOutputVolume(CurrentLobby.LobbyId, Volume, std::move(Completion));
		return;
	}
	Completion(bMatchVoiceActive ? MakeNotSupportedError(TEXT("Match voice chat has no output volume")) : Error);
}

void UTandemoraSubsystem::QueryAudioDevices(FTandemoraAudioDevicesCallback Completion)
{
	// Devices are asked of the service backend directly, so no lobby is needed. On failure both
	// device lists are empty.
	if (HasCapabilities(m_ServiceBackend, (uint8)ETandemoraCapabilities::Voice))
	{
		m_ServiceBackend->QueryAudioDevices(std::move(Completion));
		return;
	}
	Completion(MakeNotSupportedError(NoVoiceBackendMessage), TArray<FTandemoraAudioDevice>(), TArray<FTandemoraAudioDevice>());
}

void UTandemoraSubsystem::SetAudioDevice(bool bInput, const FString& DeviceId, FTandemoraErrorCallback Completion)
{
	// This check comes first, so a device change is refused during match voice even if the service
	// backend has voice.
	if (bMatchVoiceActive)
	{
		Completion(MakeNotSupportedError(TEXT("Match voice chat uses the system default devices")));
		return;
	}
	if (HasCapabilities(m_ServiceBackend, (uint8)ETandemoraCapabilities::Voice))
	{
		m_ServiceBackend->SetAudioDevice(bInput, DeviceId, std::move(Completion));
		return;
	}
	Completion(MakeNotSupportedError(NoVoiceBackendMessage));
}

bool UTandemoraSubsystem::IsVoiceConnected() const
{
	FTandemoraError Ignored;
	const UTandemoraBackend* Backend = GetVoiceBackend(Ignored);
	// Either channel counts as connected, and match voice does so from the voice handshake on,
	// before its start delay has passed.
	return (Backend && Backend->IsVoiceConnected(CurrentLobby.LobbyId)) || bMatchVoiceActive;
}

bool UTandemoraSubsystem::IsVoiceInputMuted() const
{
	// This is the player's last choice, not the state of a device or a channel: the microphone can
	// be unmuted here while no voice is running.
	return bVoiceInputMuted;
}

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------

void UTandemoraSubsystem::HandleVoiceConnectionChanged(const FString& LobbyId, bool bConnected)
{
	UE_LOG(LogTandemora, Log, TEXT("Voice chat for lobby %s %s"), *EscapeForLog(LobbyId), bConnected ? TEXT("connected") : TEXT("disconnected"));
	// Changes are passed on for whichever lobby they name, with no check against the current one.
	OnVoiceConnectionChanged.Broadcast(LobbyId, bConnected);
}

void UTandemoraSubsystem::HandleVoiceMemberUpdated(const FString& LobbyId, const FString& ProductUserId, bool bSpeaking, bool bMuted)
{
	// A late update from a lobby the player has left must not show up as a member of the current
	// one.
	if (!SameText(LobbyId, CurrentLobby.LobbyId))
	{
		return;
	}
	FTandemoraUserId ById;
	ById.ProductUserId = ProductUserId;
	// The backend names the speaker by product user id alone. The lobby's record of the member is
	// preferred, then the local user's, so listeners get a fuller id; an unknown speaker keeps the
	// bare one.
	FTandemoraUserId Member = ById;
	if (const FTandemoraLobbyMember* Found = CurrentLobby.Members.FindByPredicate([&ById](const FTandemoraLobbyMember& M) { return UserIdEquals(M.UserId, ById); }))
	{
		Member = Found->UserId;
	}
	else if (ProductUserId.Equals(LocalUser.ProductUserId, ESearchCase::IgnoreCase))
	{
		Member = LocalUser;
	}
	OnVoiceMemberUpdated.Broadcast(Member, bSpeaking, bMuted);
}

void UTandemoraSubsystem::HandleAudioDevicesChanged()
{
	OnAudioDevicesChanged.Broadcast();
}

// ---------------------------------------------------------------------------------------------
// Match voice chat
// ---------------------------------------------------------------------------------------------

IOnlineVoicePtr UTandemoraSubsystem::GetMatchVoiceInterface() const
{
	const UWorld* World = GetWorld();
	if (!World)
	{
		return nullptr;
	}
	const ENetMode NetMode = World->GetNetMode();
	// A standalone game has nobody to talk to, and a dedicated server has no local player to
	// speak.
	if (NetMode == NM_Standalone || NetMode == NM_DedicatedServer)
	{
		return nullptr;
	}
	IOnlineSubsystem* Online = IOnlineSubsystem::Get();
	return Online ? Online->GetVoiceInterface() : nullptr;
}

void UTandemoraSubsystem::ApplyMatchVoiceInputState(IOnlineVoice& Voice)
{
	// Match voice stays silent while the player is muted or a voice backend is in use, so the
	// microphone is not sent over both channels at once. Both calls address local user 0.
	if (bVoiceInputMuted || HasVoiceBackend())
	{
		Voice.StopNetworkedVoice(0);
	}
	else
	{
		Voice.StartNetworkedVoice(0);
	}
}

void UTandemoraSubsystem::ReleaseMatchVoiceInterface()
{
	// The delegate has to be removed from the interface it was added to, which is why that one is
	// remembered instead of asking for the current one. If it is already gone, only the handle is
	// reset.
	if (IOnlineVoicePtr Previous = MatchVoiceInterface.Pin())
	{
		Previous->ClearOnPlayerTalkingStateChangedDelegate_Handle(MatchVoiceTalkingHandle);
	}
	MatchVoiceTalkingHandle.Reset();
	MatchVoiceInterface.Reset();
}

bool UTandemoraSubsystem::TickMatchVoice(float /*DeltaTime*/)
{
	IOnlineVoicePtr Voice = GetMatchVoiceInterface();
	APlayerController* Controller = Voice ? GetFirstLocalPlayerController() : nullptr;
	// A completed handshake implies that Voice and Controller are both set, and the code below
	// relies on this when it dereferences Voice.
	const bool bHandshake = Controller && Controller->MuteList.bHasVoiceHandshakeCompleted;

	bool bWanted = false;
	if (bHandshake)
	{
		const double Now = FPlatformTime::Seconds();
		// A new controller, for instance after travelling to another map, has its own handshake,
		// so the start delay begins again.
		if (MatchVoiceController.Get() != Controller)
		{
			MatchVoiceController = Controller;
			MatchVoiceHandshakeTime = Now;
			bMatchVoiceStarted = false;
		}
		// With a handshake first seen at 100.0 seconds, voice starts on the first tick at or after
		// 100.5, and once per controller.
		if (!bMatchVoiceStarted && Now - MatchVoiceHandshakeTime >= MatchVoiceStartDelay)
		{
			bMatchVoiceStarted = true;
			ApplyMatchVoiceInputState(*Voice);
		}
		// Match voice gives way to a voice backend. It becomes active with the handshake, while
		// bMatchVoiceStarted waits for the delay.
		bWanted = !HasVoiceBackend();
	}
	else
	{
		MatchVoiceController = nullptr;
		bMatchVoiceStarted = false;
	}

	// Only a change gets past here, so listeners hear of each connect and disconnect once and the
	// delegate is not added twice.
	if (bWanted != bMatchVoiceActive)
	{
		bMatchVoiceActive = bWanted;
		// The old delegate goes before a new one is added, so no talking events arrive from an
		// earlier interface.
		ReleaseMatchVoiceInterface();
		if (bWanted)
		{
			MatchVoiceInterface = Voice;
			MatchVoiceTalkingHandle = Voice->AddOnPlayerTalkingStateChangedDelegate_Handle(
				FOnPlayerTalkingStateChangedDelegate::CreateUObject(this, &UTandemoraSubsystem::HandleMatchVoiceTalking));
		}
		// When a voice backend appears or goes away during a match, this turns the networked
		// microphone off or on again. Before the delay has passed there is nothing to switch, and
		// without a handshake Voice may be null.
		if (bHandshake && bMatchVoiceStarted)
		{
			ApplyMatchVoiceInputState(*Voice);
		}
		UE_LOG(LogTandemora, Log, TEXT("Match voice chat %s"), bWanted ? TEXT("connected") : TEXT("disconnected"));
		OnVoiceConnectionChanged.Broadcast(CurrentLobby.LobbyId, bWanted);
	}
	// Returning true keeps the ticker running.
	return true;
}

void UTandemoraSubsystem::HandleMatchVoiceTalking(FUniqueNetIdRef TalkerId, bool bIsTalking)
{
	const FTandemoraUserId Member = ResolveKnownUser(UserIdFromNetId(TalkerId->GetType(), TalkerId->ToString()));
	// Other players are never reported muted: only the local microphone state is known here.
	const bool bMuted = UserIdEquals(Member, LocalUser) && bVoiceInputMuted;
	OnVoiceMemberUpdated.Broadcast(Member, bIsTalking, bMuted);
}

FTandemoraUserId UTandemoraSubsystem::ResolveKnownUser(const FTandemoraUserId& Id) const
{
	// The first match wins: lobby members, then the local user. An id that matches neither comes
	// back unchanged, so callers always have something to show.
	if (const FTandemoraLobbyMember* Found = CurrentLobby.Members.FindByPredicate([&Id](const FTandemoraLobbyMember& M) { return MatchesUser(M.UserId, Id); }))
	{
		return Found->UserId;
	}
	if (MatchesUser(LocalUser, Id))
	{
		return LocalUser;
	}
	return Id;
}

FUniqueNetIdRepl UTandemoraSubsystem::FindMatchPlayerNetId(const FTandemoraUserId& Member) const
{
	const UWorld* World = GetWorld();
	const AGameStateBase* GameState = World ? World->GetGameState() : nullptr;
	if (!GameState)
	{
		return FUniqueNetIdRepl();
	}
	for (const APlayerState* PlayerState : GameState->PlayerArray)
	{
		if (!PlayerState || !PlayerState->GetUniqueId().IsValid())
		{
			continue;
		}
		const FUniqueNetIdRepl& NetId = PlayerState->GetUniqueId();
		// A net id may carry only a platform account while the caller knows the member by product
		// user id. Resolving it to the known record first gives the comparison both.
		const FTandemoraUserId Candidate = ResolveKnownUser(UserIdFromNetId(NetId.GetType(), NetId.ToString()));
		if (MatchesUser(Candidate, Member))
		{
			return NetId;
		}
	}
	// An invalid id means that nobody in the match fits; SetVoiceMemberMuted turns it into
	// NotFound.
	return FUniqueNetIdRepl();
}
