/*
 * Owns the platform and service backends for one game instance and decides which of them handles a
 * given request. Initialize creates both, hooks the engine's events and stores a join request from
 * the launch; Deinitialize undoes this in an order that lets the lobby be left while its backend
 * still works. In between, the routing methods choose by login state, capabilities, settings and
 * the current lobby. Either backend may be null, so callers must expect a null result.
 * LoginStatus, LocalUser and CurrentLobby are the shared state behind nearly all of these choices.
 */
#include "TandemoraSubsystem.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Misc/CommandLine.h"
#include "UObject/CoreUObjectDelegates.h"
#include "TandemoraCommandLine.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystemPrivate.h"
#include "TandemoraUserSettings.h"

using namespace Tandemora;

namespace
{
	const TCHAR* const NotLoggedInToServiceMessage = TEXT("Not logged in to the tandemora service");
}

UTandemoraSubsystem::UTandemoraSubsystem() = default;

UTandemoraSubsystem::~UTandemoraSubsystem() = default;

// ---------------------------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------------------------

void UTandemoraSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	Super::Initialize(Collection);

	const UTandemoraSettings* Settings = GetTandemoraSettings();
	// The platform backend comes first, so it is already in place while the service backend
	// initializes. Either call may leave null, and the routing methods allow for that.
	m_PlatformBackend = CreateBackend(Settings->PlatformBackendClass);
	m_ServiceBackend = CreateBackend(Settings->ServiceBackendClass);
	bVoiceInputMuted = Settings->bVoiceInputStartsMuted;
	FTandemoraUserSettings::ReadMatchmakingEnabled(bTandemoraMatchmaking);

	PostLoadMapHandle = FCoreUObjectDelegates::PostLoadMapWithWorld.AddUObject(this, &UTandemoraSubsystem::HandlePostLoadMap);
	if (GEngine)
	{
		TravelFailureHandle = GEngine->OnTravelFailure().AddUObject(this, &UTandemoraSubsystem::HandleTravelFailure);
	}
	AddPreLoginHook();

	// Runs TickMatchVoice about ten times a second on the core ticker, which is not tied to a
	// world and so keeps going across map changes.
	CoreTickerHandle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateUObject(this, &UTandemoraSubsystem::TickMatchVoice), 0.1f);

	ReadCommandLineJoinRequest();
}

// Only stores the request, since no login has happened yet at this point. Without a valid request
// the pending fields stay as they are.
void UTandemoraSubsystem::ReadCommandLineJoinRequest()
{
	FTandemoraCommandLineJoinRequest Request;
	if (FTandemoraCommandLine::ReadJoinRequest(FCommandLine::Get(), Request))
	{
		PendingJoinLobbyId = Request.LobbyId;
		bPendingJoinIsTandemora = Request.bTandemoraLobby;
	}
}

void UTandemoraSubsystem::Deinitialize()
{
	// Set before anything is torn down, so that code reached during the steps below can tell that
	// the subsystem is going away.
	bShutDown = true;
	FCoreUObjectDelegates::PostLoadMapWithWorld.Remove(PostLoadMapHandle);
	if (GEngine)
	{
		GEngine->OnTravelFailure().Remove(TravelFailureHandle);
	}
	RemovePreLoginHook();
	PostLoadMapHandle.Reset();
	TravelFailureHandle.Reset();

	FTSTicker::RemoveTicker(CoreTickerHandle);
	CoreTickerHandle.Reset();

	ReleaseMatchVoiceInterface();

	// A match start that still waits for its map never completes: its caller goes with us.
	PendingStartMatchCompletion = nullptr;

	// Must come before CurrentLobby is cleared, because GetCurrentLobbyBackend reads it, and
	// before the backends are deinitialized. The call blocks because no later tick of this
	// subsystem could finish the leave.
	if (IsInLobby())
	{
		if (UTandemoraBackend* Backend = GetCurrentLobbyBackend())
		{
			Backend->LeaveLobbyBlocking(CurrentLobby.LobbyId);
		}
	}
	CurrentLobby = FTandemoraLobby();

	// The net driver definitions belong to the engine and outlive this game instance, so a
	// switched driver must not be left behind.
	RestoreGameNetDriver();

	if (m_ServiceBackend)
	{
		m_ServiceBackend->Deinitialize();
	}
	if (m_PlatformBackend)
	{
		m_PlatformBackend->Deinitialize();
	}
	m_ServiceBackend = nullptr;
	m_PlatformBackend = nullptr;

	Super::Deinitialize();
}

// Loads, checks, creates and initializes a backend. An unset class gives null silently; one that
// cannot be loaded, is not a backend or is abstract gives null with a warning. The subsystem
// becomes the new object's outer.
UTandemoraBackend* UTandemoraSubsystem::CreateBackend(const TSoftClassPtr<UTandemoraBackend>& BackendClass)
{
	if (BackendClass.IsNull())
	{
		return nullptr;
	}
	// Resolved by path, not through the typed reference, so that the class test below is this
	// object's own and a class of another kind never reaches NewObject.
	const FSoftObjectPath& Path = BackendClass.ToSoftObjectPath();
	// Takes the class if it is already in memory and loads it from its path only if it is not.
	UClass* Class = Cast<UClass>(Path.ResolveObject());
	if (!Class)
	{
		Class = Cast<UClass>(Path.TryLoad());
	}
	if (!Class || !Class->IsChildOf(UTandemoraBackend::StaticClass()) || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogTandemora, Warning, TEXT("Backend class %s could not be loaded (is its module enabled for this platform?)"), *EscapeForLog(BackendClass.ToString()));
		return nullptr;
	}
	UTandemoraBackend* Backend = NewObject<UTandemoraBackend>(this, Class);
	if (!Backend)
	{
		UE_LOG(LogTandemora, Warning, TEXT("Backend class %s could not be loaded (is its module enabled for this platform?)"), *EscapeForLog(BackendClass.ToString()));
		return nullptr;
	}
	// The member that will hold this backend is assigned only after the return, so during this
	// call the subsystem's getters do not yet give it out.
	Backend->Initialize(this);
	return Backend;
}

// ---------------------------------------------------------------------------------------------
// Routing
// ---------------------------------------------------------------------------------------------

bool UTandemoraSubsystem::IsBackendAvailable(const UTandemoraBackend* Backend) const
{
	return Backend && Backend->IsAvailable();
}

bool UTandemoraSubsystem::HasCapabilities(const UTandemoraBackend* Backend, uint8 Capabilities)
{
	// All the requested bits must be present: asking for binary 101 of a backend that offers 001
	// gives false. A null backend offers nothing.
	return Backend && (Backend->GetCapabilities() & Capabilities) == Capabilities;
}

// The backend for lobbies in general, by the LobbyService setting. The two explicit choices never
// fall back to the other backend, so they give null when theirs is not usable; Auto prefers the
// service and then tries the platform.
UTandemoraBackend* UTandemoraSubsystem::GetLobbyBackend() const
{
	const bool bServiceOk = IsTandemoraActive() && HasCapabilities(m_ServiceBackend, (uint8)ETandemoraCapabilities::Lobbies);
	const bool bPlatformOk = GetPlatformLobbyBackend() != nullptr;
	switch (GetTandemoraSettings()->LobbyService)
	{
	case ETandemoraLobbyService::Tandemora:
		return bServiceOk ? m_ServiceBackend : nullptr;
	case ETandemoraLobbyService::PlatformOnly:
		return bPlatformOk ? m_PlatformBackend : nullptr;
	case ETandemoraLobbyService::Auto:
	default:
		return bServiceOk ? m_ServiceBackend : (bPlatformOk ? m_PlatformBackend : nullptr);
	}
}

// A lobby id that the platform backend recognises goes there whatever the LobbyService setting
// says; any other id goes to the default lobby backend, which may be null.
UTandemoraBackend* UTandemoraSubsystem::GetBackendForLobbyId(const FString& LobbyId) const
{
	if (UTandemoraBackend* Platform = GetPlatformLobbyBackend())
	{
		if (Platform->OwnsLobbyId(LobbyId))
		{
			return Platform;
		}
	}
	return GetLobbyBackend();
}

// Chooses by the platform the user's account belongs to, not by the local user's preference. A
// user known only by a product user id has no platform account to address and gives null.
UTandemoraBackend* UTandemoraSubsystem::GetBackendForUser(const FTandemoraUserId& UserId) const
{
	if (UserId.PlatformUserId.IsEmpty())
	{
		return nullptr;
	}
	// The user's platform is mapped first, and it is the mapped value that both backends are
	// compared with.
	const ETandemoraPlatform Platform = LobbyPlatform(UserId.Platform);
	if (IsBackendAvailable(m_PlatformBackend) && m_PlatformBackend->GetPlatform() == Platform)
	{
		return m_PlatformBackend;
	}
	if (m_ServiceBackend && LoginStatus == ETandemoraLoginStatus::LoggedIn && !LocalUser.ProductUserId.IsEmpty()
		&& m_ServiceBackend->GetPlatform() == Platform)
	{
		return m_ServiceBackend;
	}
	return nullptr;
}

UTandemoraBackend* UTandemoraSubsystem::GetPlatformLobbyBackend() const
{
	return IsBackendAvailable(m_PlatformBackend) && HasCapabilities(m_PlatformBackend, (uint8)ETandemoraCapabilities::Lobbies)
		? m_PlatformBackend
		: nullptr;
}

// Epic and DevAuth users try the service first, since their account belongs to it; others try the
// platform first and use the service only if the platform lacks a requested capability. One
// backend must offer all of them: capabilities split between the two give null.
UTandemoraBackend* UTandemoraSubsystem::GetBackendWithCapabilities(uint8 Capabilities) const
{
	const bool bEpicUser = LocalUser.Platform == ETandemoraPlatform::Epic || LocalUser.Platform == ETandemoraPlatform::DevAuth;
	if (bEpicUser && IsTandemoraActive() && HasCapabilities(m_ServiceBackend, Capabilities))
	{
		return m_ServiceBackend;
	}
	if (IsBackendAvailable(m_PlatformBackend) && HasCapabilities(m_PlatformBackend, Capabilities))
	{
		return m_PlatformBackend;
	}
	if (IsTandemoraActive() && HasCapabilities(m_ServiceBackend, Capabilities))
	{
		return m_ServiceBackend;
	}
	return nullptr;
}

UTandemoraBackend* UTandemoraSubsystem::GetCurrentLobbyBackend() const
{
	if (!IsInLobby())
	{
		return nullptr;
	}
	// Goes by the lobby itself, not by the LobbyService setting, so a joined lobby stays with its
	// own backend even if the setting or login state would now choose another.
	return CurrentLobby.bTandemora ? m_ServiceBackend : m_PlatformBackend;
}

// OutError is written only when the result is null: NotFound outside a lobby, NotSupported when
// the lobby has no voice chat or its backend cannot provide it.
UTandemoraBackend* UTandemoraSubsystem::GetVoiceBackend(FTandemoraError& OutError) const
{
	if (!IsInLobby())
	{
		OutError = FTandemoraError(ETandemoraResult::NotFound, TEXT("Not in a lobby"));
		return nullptr;
	}
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (CurrentLobby.bVoiceChat && HasCapabilities(Backend, (uint8)ETandemoraCapabilities::Voice))
	{
		return Backend;
	}
	OutError = FTandemoraError(ETandemoraResult::NotSupported, TEXT("The current lobby has no voice chat"));
	return nullptr;
}

bool UTandemoraSubsystem::HasVoiceBackend() const
{
	FTandemoraError Ignored;
	return GetVoiceBackend(Ignored) != nullptr;
}

void UTandemoraSubsystem::ResolveUsers(const TArray<FTandemoraUserId>& Users, FTandemoraUserIdsCallback Completion)
{
	if (IsTandemoraActive() && m_ServiceBackend)
	{
		m_ServiceBackend->ResolveProductUserIds(Users, std::move(Completion));
		return;
	}
	// Here the callback runs before this method returns, with the users handed back unresolved, so
	// callers must be ready for an immediate answer.
	Completion(FTandemoraError(ETandemoraResult::NotLoggedIn, NotLoggedInToServiceMessage), Users);
}

void UTandemoraSubsystem::LookUpLinkedAccounts(const TArray<FString>& ProductUserIds, FTandemoraErrorCallback Completion)
{
	if (IsTandemoraActive() && m_ServiceBackend)
	{
		m_ServiceBackend->LookUpLinkedAccounts(ProductUserIds, std::move(Completion));
		return;
	}
	Completion(FTandemoraError(ETandemoraResult::NotLoggedIn, NotLoggedInToServiceMessage));
}

// ---------------------------------------------------------------------------------------------
// Simple queries
// ---------------------------------------------------------------------------------------------

FTandemoraUserId UTandemoraSubsystem::GetLocalUser() const
{
	return LocalUser;
}

FString UTandemoraSubsystem::GetLocalDisplayName() const
{
	return LocalDisplayName;
}

ETandemoraLoginStatus UTandemoraSubsystem::GetLoginStatus() const
{
	return LoginStatus;
}

// A completed login is not enough: without a product user id the player is logged in, but not to
// the service, and the service backend is not used for lobbies.
bool UTandemoraSubsystem::IsTandemoraActive() const
{
	return LoginStatus == ETandemoraLoginStatus::LoggedIn && !LocalUser.ProductUserId.IsEmpty();
}

bool UTandemoraSubsystem::IsInLobby() const
{
	// An empty lobby id is the one sign of being in no lobby, so leaving means resetting
	// CurrentLobby as a whole, as Deinitialize does.
	return !CurrentLobby.LobbyId.IsEmpty();
}

FTandemoraLobby UTandemoraSubsystem::GetCurrentLobby() const
{
	return CurrentLobby;
}

UTandemoraBackend* UTandemoraSubsystem::GetPlatformBackend() const
{
	return m_PlatformBackend;
}

UTandemoraBackend* UTandemoraSubsystem::GetServiceBackend() const
{
	return m_ServiceBackend;
}

bool UTandemoraSubsystem::IsTandemoraMatchmakingEnabled() const
{
	return bTandemoraMatchmaking;
}

// Updates the value in use and the user settings together; Initialize reads it back from there.
void UTandemoraSubsystem::SetTandemoraMatchmakingEnabled(bool bEnabled)
{
	bTandemoraMatchmaking = bEnabled;
	FTandemoraUserSettings::WriteMatchmakingEnabled(bEnabled);
}

APlayerController* UTandemoraSubsystem::GetFirstLocalPlayerController() const
{
	UGameInstance* GameInstance = Cast<UGameInstance>(GetOuter());
	return GameInstance ? GameInstance->GetFirstLocalPlayerController() : nullptr;
}

bool UTandemoraSubsystem::IsSanctionActive(const FTandemoraSanction& Sanction, const FDateTime& Now)
{
	// TimeExpires is ignored for a permanent sanction. Otherwise the end is exclusive: a sanction
	// that expires at 12:00:00 is still active at 11:59:59 and over at 12:00:00.
	return Sanction.bPermanent || Now < Sanction.TimeExpires;
}
