/*
 * Creates the engine-facing interfaces, hands them out and keeps them linked to the game
 * instance's core. Init builds the interfaces, but the core is looked up later, by Tick and by
 * each lookup, since it can appear, change or vanish while the service runs. The relay is bound to
 * whichever core is found. Login changes reach the identity interface first and then, on sign-out,
 * empty the caches. Shutdown undoes this in order: the relay goes before the interfaces.
 */
#include "OnlineSubsystemTandemora.h"

#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Misc/ConfigCacheIni.h"
#include "OnlineAchievementsTandemora.h"
#include "OnlineFriendsTandemora.h"
#include "OnlineIdentityTandemora.h"
#include "OnlinePresenceTandemora.h"
#include "OnlineSessionTandemora.h"
#include "OnlineSubsystemModule.h"
#include "TandemoraLog.h"
#include "TandemoraOnlineEvents.h"
#include "TandemoraSubsystem.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UniqueNetIdTandemora.h"
#include "VoiceInterfaceImpl.h"

FOnlineSubsystemTandemora::FOnlineSubsystemTandemora(FName InInstanceName)
	: FOnlineSubsystemImpl(FUniqueNetIdTandemora::GetTypeName(), InInstanceName)
{
}

FOnlineSubsystemTandemora::~FOnlineSubsystemTandemora()
{
	// Gone without a shut-down: the relay must not call into this object any more.
	if (UObjectInitialized())
	{
		if (UTandemoraOnlineEvents* Held = Relay.Get())
		{
			Held->Owner = nullptr;
		}
	}
	Relay.Reset();
	DropInterfaces();
}

// Every link back is cut before a reference is released, since a release destroys an interface
// only if nobody else holds it. Running it twice is harmless, so the destructor can follow
// Shutdown.
void FOnlineSubsystemTandemora::DropInterfaces()
{
	// Someone may still hold an interface; it must not reach back into this object.
	if (Identity.IsValid()) { Identity->DetachSubsystem(); }
	if (Session.IsValid()) { Session->DetachSubsystem(); }
	if (Friends.IsValid()) { Friends->DetachSubsystem(); }
	if (Presence.IsValid()) { Presence->DetachSubsystem(); }
	if (Achievements.IsValid()) { Achievements->DetachSubsystem(); }
	Voice.Reset();
	Achievements.Reset();
	Presence.Reset();
	Friends.Reset();
	Session.Reset();
	Identity.Reset();
}

IOnlineSessionPtr FOnlineSubsystemTandemora::GetSessionInterface() const { return Session; }
IOnlineFriendsPtr FOnlineSubsystemTandemora::GetFriendsInterface() const { return Friends; }
IOnlineIdentityPtr FOnlineSubsystemTandemora::GetIdentityInterface() const { return Identity; }
IOnlineAchievementsPtr FOnlineSubsystemTandemora::GetAchievementsInterface() const { return Achievements; }
IOnlinePresencePtr FOnlineSubsystemTandemora::GetPresenceInterface() const { return Presence; }

// Starts voice on first request, so a game that never asks for it never initialises it. The flag
// is set before Init, so a request made during Init does not start it again.
IOnlineVoicePtr FOnlineSubsystemTandemora::GetVoiceInterface() const
{
	if (Voice.IsValid() && !bVoiceInitialized)
	{
		// Asked once: a failed start leaves the service without voice for good.
		bVoiceInitialized = true;
		if (!Voice->Init())
		{
			Voice.Reset();
		}
	}
	return Voice;
}

bool FOnlineSubsystemTandemora::Init()
{
	Identity = MakeShared<FOnlineIdentityTandemora, ESPMode::ThreadSafe>(this);
	Session = MakeShared<FOnlineSessionTandemora, ESPMode::ThreadSafe>(this);
	Friends = MakeShared<FOnlineFriendsTandemora, ESPMode::ThreadSafe>(this);
	Presence = MakeShared<FOnlinePresenceTandemora, ESPMode::ThreadSafe>(this);
	Achievements = MakeShared<FOnlineAchievementsTandemora, ESPMode::ThreadSafe>(this);
	Voice = MakeShared<FOnlineVoiceImpl, ESPMode::ThreadSafe>(this);

	FString Native;
	if (GConfig != nullptr && GConfig->GetString(TEXT("OnlineSubsystem"), TEXT("NativePlatformService"), Native, GEngineIni)
		&& !Native.IsEmpty() && FName(*Native) != FUniqueNetIdTandemora::GetTypeName())
	{
		if (FOnlineSubsystemModule::Get().GetNativeSubsystem(true) == nullptr)
		{
			UE_LOG(LogTandemora, Warning, TEXT("The native platform service %s could not be loaded"), *EscapeForLog(Native));
		}
	}
	UE_LOG(LogTandemora, Log, TEXT("Tandemora online subsystem started (instance %s)"), *InstanceName.ToString());
	return true;
}

void FOnlineSubsystemTandemora::ReleaseRelay()
{
	// Fetched before the reset, because the strong pointer is what keeps the relay alive.
	UTandemoraOnlineEvents* Held = UObjectInitialized() ? Relay.Get() : nullptr;
	Relay.Reset();
	if (Held != nullptr)
	{
		// Nothing holds it any more: it goes, as the collector would take it.
		Held->ConditionalBeginDestroy();
	}
}

// Events are unbound while the interfaces still exist, voice is shut down only if it was started,
// and the base class goes last.
bool FOnlineSubsystemTandemora::Shutdown()
{
	if (UObjectInitialized() && Relay.IsValid())
	{
		UnbindOnlineEvents(Relay.Get());
	}
	ReleaseRelay();
	if (Voice.IsValid() && bVoiceInitialized)
	{
		Voice->Shutdown();
	}
	DropInterfaces();
	return FOnlineSubsystemImpl::Shutdown();
}

FString FOnlineSubsystemTandemora::GetAppId() const
{
	return FString();
}

FText FOnlineSubsystemTandemora::GetOnlineServiceName() const
{
	return NSLOCTEXT("OnlineSubsystemTandemora", "OnlineServiceName", "Tandemora");
}

bool FOnlineSubsystemTandemora::Tick(float DeltaTime)
{
	// Called for its side effect: a core that has been replaced is bound again within a tick, even
	// if no game code makes a lookup.
	ResolveTandemoraSubsystem();
	if (Voice.IsValid() && bVoiceInitialized)
	{
		Voice->Tick(DeltaTime);
	}
	return FOnlineSubsystemImpl::Tick(DeltaTime);
}

UTandemoraSubsystem* FOnlineSubsystemTandemora::ResolveTandemoraSubsystem() const
{
	// Session doubles as the running mark: it is null before Init and after DropInterfaces, so a
	// late lookup cannot create a new relay after Shutdown.
	if (!Session.IsValid() || !UObjectInitialized())
	{
		return nullptr;
	}
	// Only a game finds its game instance; the editor has none for the bridge.
	UGameEngine* Engine = GIsEditor ? nullptr : Cast<UGameEngine>(GEngine);
	UGameInstance* GameInstance = Engine != nullptr ? Engine->GameInstance : nullptr;
	UTandemoraSubsystem* Core = GameInstance != nullptr ? GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	if (!Relay.IsValid())
	{
		if (Core == nullptr)
		{
			return nullptr;
		}
		Relay.Reset(NewObject<UTandemoraOnlineEvents>((UObject*)GetTransientPackage()));
	}
	// Once a relay exists, losing the core counts as a change too: going from a core to none binds
	// the relay to null, so it does not stay on the old one.
	if (Core != Relay->GetBoundCore())
	{
		BindOnlineEvents(Relay.Get(), Core, const_cast<FOnlineSubsystemTandemora*>(this));
	}
	return Core;
}

// Identity is told of every status, while the caches are cleared only when the user no longer
// counts as logged in.
void FOnlineSubsystemTandemora::HandleLoginStatusChanged(ETandemoraLoginStatus Status, const FTandemoraUserId& LocalUser)
{
	if (Identity.IsValid())
	{
		Identity->ApplyLoginStatus(Status, LocalUser);
	}
	if (IsTandemoraUserLoggedIn(LocalUser, Status))
	{
		return;
	}
	// The signed-in player's caches go with the login.
	if (Friends.IsValid())
	{
		Friends->ClearCache();
	}
	if (Presence.IsValid())
	{
		Presence->ClearCache();
	}
	if (Achievements.IsValid())
	{
		Achievements->ClearCache();
	}
}
