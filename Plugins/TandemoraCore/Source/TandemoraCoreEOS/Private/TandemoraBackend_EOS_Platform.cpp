// The EOS platform (borrowed from another plug-in, from the SDK manager, from EOSCore, or created
// through the SDK manager), the EOS socket subsystem over it, the switch to the EOS net driver,
// and the match address in the lobby.
#include "TandemoraBackend_EOS.h"

#include "Containers/Ticker.h"
#include "EOSPlatformHandleProvider.h"
#include "EOSSDKManager.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "Features/IModularFeatures.h"
#include "InternetAddrEOS.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Misc/ProcessContext.h"
#include "Modules/ModuleManager.h"
#include "OnlineSubsystem.h"
#include "SocketSubsystemEOS.h"
#include "SocketSubsystemModule.h"
#include "TandemoraEOSAttributes.h"
#include "TandemoraEOSBorrowedPlatform.h"
#include "TandemoraEOSPrivate.h"
#include "TandemoraEOSSocketUtils.h"
#include "TandemoraSubsystem.h"
#include "UObject/UnrealType.h"
#include <string>

using namespace TandemoraEOS;

namespace
{
	/**
	 * Shared by every EOS backend of one process (one per game instance), so kept in the process's
	 * own state: the platforms an EOS backend created, oldest first, and the socket subsystems an
	 * EOS backend started and has not stopped, in start order. The process owns every socket
	 * subsystem a backend made until its deletion: a stopped one is deleted a few frames later,
	 * and one still there when the process quits or crashes (no frame comes) goes with it.
	 */
	struct FTandemoraEOSProcessState
	{
		// Weak pointers, so this list keeps no platform alive. Entries whose platform is gone stay
		// until AcquireEOSPlatform next creates one and prunes them, so a reader has to pin an
		// entry and test it.
		TArray<IEOSPlatformHandleWeakPtr> CreatedPlatforms;
		// Raw pointers that borrow from OwnedSocketSubsystems. An entry is added after a
		// successful Init and taken out at the start of a stop, so the last one is the most
		// recently started subsystem still running.
		TArray<FSocketSubsystemEOS*> StartedSocketSubsystems;
		TArray<TUniquePtr<FSocketSubsystemEOS>> OwnedSocketSubsystems;
	};

	FTandemoraEOSProcessState& ProcessState()
	{
		return FProcessContext::Current().GetState<FTandemoraEOSProcessState>();
	}

	const FName SocketSubsystemName(TEXT("EOS"));
	const TCHAR* const NetDriverClassPath = TEXT("/Script/SocketSubsystemEOS.NetDriverEOS");
	// Fallback for when the class above is not there; FindEOSNetDriverClass tries the two paths in
	// this order.
	const TCHAR* const NetDriverBaseClassPath = TEXT("/Script/SocketSubsystemEOS.NetDriverEOSBase");
	const TCHAR* const XAudioPath = TEXT("Binaries/ThirdParty/Windows/XAudio2_9/x64/xaudio2_9redist.dll");
	/** The socket subsystem is deleted this long after its shutdown. */
	constexpr float SocketSubsystemDeleteDelay = 1.0f;
	/** The longest sandbox or deployment id taken from the launch line; the service hands out far shorter ones. */
	constexpr int32 MaxLauncherIdLength = 64;

	/** A sandbox or deployment id as the launcher passes it: 1 to MaxLauncherIdLength ASCII letters, digits, '-' or '_'. */
	bool IsLauncherIdText(const FString& Text)
	{
		// The length is tested before the characters: 64 letters pass, 65 fail, and an empty text
		// fails without entering the loop.
		if (Text.IsEmpty() || Text.Len() > MaxLauncherIdLength)
		{
			return false;
		}
		for (const TCHAR Char : Text)
		{
			// Explicit ASCII ranges, so accented letters, spaces, quotes and control characters
			// are refused: "p-ab_1" passes, "p ab" does not.
			if (!((Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9') || Char == '-' || Char == '_'))
			{
				return false;
			}
		}
		return true;
	}

	IEOSSDKManager* GetSDKManager()
	{
		return IEOSSDKManager::Get();
	}

	/** Whether that active manager platform may be used. */
	bool MatchesConfiguredPlatform(IEOSSDKManager& Manager, const IEOSPlatformHandlePtr& Platform)
	{
		const UTandemoraEOSSettings& Config = Settings();
		// When this backend would not create a platform itself, or has no ids to compare with,
		// there is nothing to hold against the manager's platform and it is accepted as it is.
		if (!Config.bCreatePlatformIfMissing || !Config.HasPlatformIds())
		{
			return true;
		}
		for (const IEOSPlatformHandleWeakPtr& Created : ProcessState().CreatedPlatforms)
		{
			// A platform made by another game instance's backend came from the settings, so being
			// the same object is enough. Pin gives null for a dead entry, which the test below
			// skips.
			IEOSPlatformHandlePtr Alive = Created.Pin();
			if (Alive && Alive == Platform)
			{
				return true;
			}
		}
		const FString ConfigName = Platform->GetConfigName();
		if (ConfigName.IsEmpty())
		{
			// Without a config name the platform's ids cannot be looked up, so it counts as
			// foreign and is refused.
			return false;
		}
		const FEOSSDKPlatformConfig* PlatformConfig = Manager.GetPlatformConfig(ConfigName, false);
		// Product and client must both match; sandbox and deployment are not compared. A missing
		// config gives null and so a refusal.
		return PlatformConfig && SameText(PlatformConfig->ProductId, Config.ProductId) && SameText(PlatformConfig->ClientId, Config.ClientId);
	}

	/** A platform offered by another plug-in, else an acceptable active platform of the SDK manager. */
	EOS_HPlatform FindPlatformHandleProvider()
	{
		const FName ProviderFeature = IEOSPlatformHandleProvider::GetModularFeatureName();
		IModularFeatures& Features = IModularFeatures::Get();
		if (Features.IsModularFeatureAvailable(ProviderFeature))
		{
			for (IEOSPlatformHandleProvider* Provider : Features.GetModularFeatureImplementations<IEOSPlatformHandleProvider>(ProviderFeature))
			{
				// The first provider with a non-null handle wins, and its handle is taken without
				// the id comparison that the manager's platforms go through below.
				if (EOS_HPlatform Handle = Provider ? Provider->GetPlatformHandle() : nullptr)
				{
					return Handle;
				}
			}
		}
		IEOSSDKManager* Manager = GetSDKManager();
		if (!Manager)
		{
			return nullptr;
		}
		for (const IEOSPlatformHandlePtr& Platform : Manager->GetActivePlatforms())
		{
			// The handle is tested before the ids because a listed platform may have none. The
			// first platform that passes is taken.
			if (Platform && Platform->GetHandle() && MatchesConfiguredPlatform(*Manager, Platform))
			{
				return Platform->GetHandle();
			}
		}
		return nullptr;
	}

	/** The EOS net driver class (peer-to-peer switched on in its default object), or null. */
	UClass* FindEOSNetDriverClass()
	{
		// FindObject finds classes that are already in memory and loads nothing, so both lookups
		// fail while the plug-in that defines them is not loaded.
		UClass* DriverClass = FindObject<UClass>(nullptr, NetDriverClassPath);
		if (!DriverClass)
		{
			DriverClass = FindObject<UClass>(nullptr, NetDriverBaseClassPath);
		}
		if (!DriverClass)
		{
			UE_LOG(LogTandemora, Warning, TEXT("EOS net driver not found, enable the SocketSubsystemEOS plugin"));
			return nullptr;
		}
		FProperty* P2PProperty = FindFProperty<FProperty>(DriverClass, FName(TEXT("bIsUsingP2PSockets")));
		// The value is written through a raw bool pointer below, so a property of that name with
		// another type must be left alone.
		if (P2PProperty && P2PProperty->GetKind() == EPropertyKind::Bool)
		{
			// Net drivers built after this copy the flag from the class default object; a driver
			// that already exists keeps its own value.
			if (UObject* Default = DriverClass->GetDefaultObject())
			{
				*P2PProperty->ContainerPtrToValuePtr<bool>(Default) = true;
			}
		}
		return DriverClass;
	}
}

// ---------------------------------------------------------------------------------------------
// Platform
// ---------------------------------------------------------------------------------------------

bool FTandemoraEOSState::IsPlatformInUse() const
{
	// A handle means nothing once the EOS library is unloaded, so this comes before any use of the
	// platform.
	if (!PlatformHandle || !IsEOSLibraryLoaded())
	{
		return false;
	}
	// PlatformObject is a shared reference to a platform this state created, so no provider or
	// manager has to confirm it.
	if (PlatformObject)
	{
		return true;
	}
	// A borrowed handle is in use while its provider or the SDK manager still offers it.
	const FName ProviderFeature = IEOSPlatformHandleProvider::GetModularFeatureName();
	IModularFeatures& Features = IModularFeatures::Get();
	if (Features.IsModularFeatureAvailable(ProviderFeature))
	{
		for (IEOSPlatformHandleProvider* Provider : Features.GetModularFeatureImplementations<IEOSPlatformHandleProvider>(ProviderFeature))
		{
			if (Provider && Provider->GetPlatformHandle() == PlatformHandle)
			{
				return true;
			}
		}
	}
	if (IEOSSDKManager* Manager = GetSDKManager())
	{
		for (const IEOSPlatformHandlePtr& Platform : Manager->GetActivePlatforms())
		{
			// Here the question is whether our own handle is still listed, so it is compared
			// directly and the ids play no part, unlike in FindPlatformHandleProvider.
			if (Platform && Platform->GetHandle() == PlatformHandle)
			{
				return true;
			}
		}
	}
	return false;
}

bool FTandemoraEOSState::AcquireEOSPlatform()
{
	// Repeated calls keep the first handle. Whether a borrowed one is still offered is answered by
	// IsPlatformInUse, not here.
	if (PlatformHandle)
	{
		return true;
	}
	if (!IsEOSLibraryLoaded())
	{
		return false;
	}
	PlatformHandle = FindPlatformHandleProvider();
	// Asking for the EOSCore subsystem can bring its platform into being, so the search is run a
	// second time afterwards. It is tried only if the module is loaded and nothing was found
	// before.
	if (!PlatformHandle && FModuleManager::Get().IsModuleLoaded(TEXT("OnlineSubsystemEOSCore")))
	{
		UE_LOG(LogTandemora, Log, TEXT("Creating the EOSCore online subsystem to use its EOS platform"));
		IOnlineSubsystem::Get(FName(TEXT("EOSCore")));
		PlatformHandle = FindPlatformHandleProvider();
	}
	if (PlatformHandle)
	{
		return true;
	}

	const UTandemoraEOSSettings& Config = Settings();
	IEOSSDKManager* Manager = GetSDKManager();
	// From here on a platform is created, which needs the setting switched on, complete ids and an
	// initialized manager. Otherwise the state stays without a handle and a later call tries
	// again.
	if (!Config.bCreatePlatformIfMissing || !Config.HasPlatformIds() || !Manager || !Manager->IsInitialized())
	{
		return false;
	}
	FString Sandbox = Config.SandboxId;
	FString Deployment = Config.DeploymentId;
	if (Config.bUseLauncherDeployment)
	{
		FString LauncherSandbox;
		FString LauncherDeployment;
		// Sandbox and deployment belong together, so the launcher's pair is taken whole or not at
		// all. With "epicsandboxid=s1 epicdeploymentid=d1" both are replaced; with the sandbox
		// alone, both configured ids stay.
		if (FParse::Value(FCommandLine::Get(), TEXT("epicsandboxid="), LauncherSandbox) && !LauncherSandbox.IsEmpty()
			&& FParse::Value(FCommandLine::Get(), TEXT("epicdeploymentid="), LauncherDeployment) && !LauncherDeployment.IsEmpty())
		{
			if (IsLauncherIdText(LauncherSandbox) && IsLauncherIdText(LauncherDeployment))
			{
				Sandbox = LauncherSandbox;
				Deployment = LauncherDeployment;
				UE_LOG(LogTandemora, Log, TEXT("Using the launcher's EOS sandbox %s and deployment %s"), *EscapeForLog(Sandbox), *EscapeForLog(Deployment));
			}
			else
			{
				// One malformed id rejects the pair. The texts come from the command line, so they
				// are escaped before they reach the log.
				UE_LOG(LogTandemora, Warning, TEXT("Ignoring the launcher's EOS sandbox %s and deployment %s: an id is 1 to %d letters, digits, '-' or '_'; using the configured ones"),
					*EscapeForLog(LauncherSandbox), *EscapeForLog(LauncherDeployment), MaxLauncherIdLength);
			}
		}
	}

	// The options below hold plain char pointers, and TCHAR_TO_UTF8 yields a buffer that dies with
	// its statement. These strings own the bytes and must stay in scope until CreatePlatform has
	// returned.
	const std::string ProductIdUtf8 = TCHAR_TO_UTF8(*Config.ProductId);
	const std::string SandboxUtf8 = TCHAR_TO_UTF8(*Sandbox);
	const std::string DeploymentUtf8 = TCHAR_TO_UTF8(*Deployment);
	const std::string ClientIdUtf8 = TCHAR_TO_UTF8(*Config.ClientId);
	const std::string ClientSecretUtf8 = TCHAR_TO_UTF8(*Config.ClientSecret);
	const std::string CacheUtf8 = TCHAR_TO_UTF8(*Manager->GetCacheDirBase());
	const std::string XAudioUtf8 = TCHAR_TO_UTF8(*FPaths::ConvertRelativePathToFull(FPaths::EngineDir() / XAudioPath));

	EOS_Windows_RTCOptions WindowsRTCOptions = {};
	// Each ApiVersion tells the SDK which layout of the struct it is given, so it must be changed
	// together with the fields that are filled in.
	WindowsRTCOptions.ApiVersion = 1;
	WindowsRTCOptions.XAudio29DllPath = XAudioUtf8.c_str();
	EOS_Platform_RTCOptions RTCOptions = {};
	RTCOptions.ApiVersion = 3;
	// The options form a chain of addresses, from Options to RTCOptions to WindowsRTCOptions, so
	// all three locals must outlive the CreatePlatform call.
	RTCOptions.PlatformSpecificOptions = &WindowsRTCOptions;
	RTCOptions.BackgroundMode = EOS_RTCBM_KeepRoomsAlive;

	EOS_Platform_Options Options = {};
	Options.ApiVersion = 15;
	Options.ProductId = ProductIdUtf8.c_str();
	Options.SandboxId = SandboxUtf8.c_str();
	Options.ClientCredentials.ClientId = ClientIdUtf8.c_str();
	Options.ClientCredentials.ClientSecret = ClientSecretUtf8.c_str();
	Options.bIsServer = EOS_FALSE;
	Options.DeploymentId = DeploymentUtf8.c_str();
	Options.Flags = 0;
	Options.CacheDirectory = CacheUtf8.c_str();
	Options.TickBudgetInMilliseconds = 0;
	// A null pointer here creates the platform without real-time voice, and the two RTC structs
	// above then go unused.
	Options.RTCOptions = Config.bEnableVoiceChat ? &RTCOptions : nullptr;

	PlatformObject = Manager->CreatePlatform(Options);
	TArray<IEOSPlatformHandleWeakPtr>& Created = ProcessState().CreatedPlatforms;
	// Dead entries are dropped before the new one is added, which keeps the list from growing as
	// game instances come and go.
	Created.RemoveAll([](const IEOSPlatformHandleWeakPtr& Entry) { return !Entry.IsValid(); });
	if (PlatformObject)
	{
		// Recording the platform is what lets MatchesConfiguredPlatform accept it for another game
		// instance's backend, so that the two can share it.
		Created.Add(PlatformObject);
	}
	PlatformHandle = PlatformObject ? PlatformObject->GetHandle() : nullptr;
	if (!PlatformHandle)
	{
		UE_LOG(LogTandemora, Warning, TEXT("Could not create an EOS platform, check Project Settings > Plugins > Tandemora - Epic Online Services"));
	}
	return PlatformHandle != nullptr;
}

TSharedPtr<IEOSPlatformHandle> FTandemoraEOSState::UseBorrowedPlatformForP2P()
{
	// Three sources in order: the platform this state created, the manager's own object for the
	// same handle, then a wrapper around the bare handle. The socket subsystem needs an object,
	// not just a handle.
	if (PlatformObject)
	{
		return PlatformObject;
	}
	if (IEOSSDKManager* Manager = GetSDKManager())
	{
		for (const IEOSPlatformHandlePtr& Platform : Manager->GetActivePlatforms())
		{
			// PlatformHandle is tested as well, so that a missing handle cannot match a listed
			// platform that has none either.
			if (Platform && PlatformHandle && Platform->GetHandle() == PlatformHandle)
			{
				return Platform;
			}
		}
	}
	// The wrapper is made at most once while BorrowedPlatform is set, and later calls return the
	// same object.
	if (PlatformHandle && !BorrowedPlatform)
	{
		UE_LOG(LogTandemora, Log, TEXT("The EOS platform was not created through EOSShared, using it for P2P as a borrowed platform"));
		BorrowedPlatform = MakeShared<FTandemoraEOSBorrowedPlatform>(PlatformHandle);
	}
	return BorrowedPlatform;
}

// ---------------------------------------------------------------------------------------------
// Peer-to-peer
// ---------------------------------------------------------------------------------------------

void FTandemoraEOSState::StartEOSP2P(const FString& InstanceName)
{
	// A second start keeps the running subsystem and ignores InstanceName. It only passes on the
	// current product user id, which may have changed with a new login.
	if (P2PSocketSubsystem)
	{
		if (P2PSocketUtils)
		{
			P2PSocketUtils->SetLocalUserId(LocalProductUserId);
		}
		return;
	}
	TSharedPtr<IEOSPlatformHandle> Platform = UseBorrowedPlatformForP2P();
	if (!Platform)
	{
		UE_LOG(LogTandemora, Warning, TEXT("EOS P2P is not available: there is no EOS platform"));
		return;
	}
	P2PSocketUtils = MakeShared<FTandemoraEOSSocketUtils>(InstanceName);
	P2PSocketUtils->SetLocalUserId(LocalProductUserId);
	P2PSocketSubsystem = new FSocketSubsystemEOS(Platform, P2PSocketUtils);
	// Ownership goes to the process before Init is tried, so a subsystem that fails to start is
	// deleted through the same path as one that ran.
	ProcessState().OwnedSocketSubsystems.Emplace(P2PSocketSubsystem);
	FString Error;
	if (P2PSocketSubsystem->Init(Error))
	{
		ProcessState().StartedSocketSubsystems.Add(P2PSocketSubsystem);
		return;
	}
	UE_LOG(LogTandemora, Warning, TEXT("EOS P2P sockets failed to start: %s"), *EscapeForLog(Error));
	// The failed subsystem was not added to the started list, so the Remove in StopEOSP2P finds
	// nothing, while its shutdown and deletion still take place.
	StopEOSP2P();
}

void FTandemoraEOSState::StopEOSP2P()
{
	if (!P2PSocketSubsystem)
	{
		return;
	}
	FSocketSubsystemEOS* Stopped = P2PSocketSubsystem;
	// Cleared first, so a second stop returns at once and a start straight after this one builds a
	// new subsystem instead of reusing the one about to shut down.
	P2PSocketSubsystem = nullptr;
	if (P2PSocketUtils)
	{
		// The subsystem was given this object too, so the user is cleared in it before this state
		// drops its own reference.
		P2PSocketUtils->SetLocalUserId(nullptr);
	}
	P2PSocketUtils.Reset();
	ProcessState().StartedSocketSubsystems.Remove(Stopped);
	// Never inside the stop itself: the caller may be inside the subsystem's own use.
	FTSTicker::GetCoreTicker().AddTicker(TEXT("TandemoraEOSStopP2P"), 0.0f, [Stopped](float)
	{
		// The lambda captures the bare pointer and nothing of this state, which may be gone by
		// then. The pointer stays valid because OwnedSocketSubsystems holds it until the second
		// ticker runs.
		Stopped->Shutdown();
		const TArray<FSocketSubsystemEOS*>& Running = ProcessState().StartedSocketSubsystems;
		if (Running.Num() > 0 && FModuleManager::Get().IsModuleLoaded(TEXT("Sockets")))
		{
			if (FSocketSubsystemModule* Sockets = FSocketSubsystemModule::GetIfLoaded())
			{
				// Puts the name back on a running subsystem after the shutdown. With A and B
				// started in that order, stopping B registers A; stopping A as well leaves the
				// list empty and registers nothing. The false keeps it from becoming the default
				// subsystem.
				Sockets->RegisterSocketSubsystem(SocketSubsystemName, Running.Last(), false);
			}
		}
		FTSTicker::GetCoreTicker().AddTicker(TEXT("TandemoraEOSDeleteP2P"), SocketSubsystemDeleteDelay, [Stopped](float)
		{
			// Removing the owning entry is what deletes the subsystem. Returning false from either
			// ticker makes it run once.
			ProcessState().OwnedSocketSubsystems.RemoveAll([Stopped](const TUniquePtr<FSocketSubsystemEOS>& Owned) { return Owned.Get() == Stopped; });
			return false;
		});
		return false;
	});
}

// ---------------------------------------------------------------------------------------------
// Matches
// ---------------------------------------------------------------------------------------------

bool UTandemoraBackend_EOS::EnableP2PNetDriver()
{
	// The socket subsystem must already run, so StartEOSP2P has to succeed before a match can
	// switch to the EOS driver.
	if (!State || !State->IsLoggedIn() || !State->P2PSocketSubsystem)
	{
		return false;
	}
	return UseNetDriverClass(FindEOSNetDriverClass());
}

FString UTandemoraBackend_EOS::GetMatchAddress(const FTandemoraUserId& Host) const
{
	// A product user id of "0002ab" gives "[EOS:0002ab]"; an empty id gives an empty address
	// rather than "[EOS:]".
	return Host.ProductUserId.IsEmpty() ? FString() : FString::Printf(TEXT("[EOS:%s]"), *Host.ProductUserId);
}

FTandemoraUserId UTandemoraBackend_EOS::GetPeerUser(const FString& RemoteAddress) const
{
	FTandemoraUserId Peer;
	FInternetAddrEOS Address;
	// A text that is no EOS address leaves the returned user empty, so callers should test
	// ProductUserId.
	if (Address.SetFromString(RemoteAddress))
	{
		Peer.ProductUserId = Address.GetProductUserId();
	}
	return Peer;
}

void UTandemoraBackend_EOS::PublishMatch(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	UWorld* World = GetWorld();
	UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
	// The lobby must not advertise an address nobody can join, so the running driver's own address
	// has to begin with "EOS:". A world without a net driver fails in the same way.
	if (!Driver || !Driver->LowLevelGetNetworkNumber().StartsWith(TEXT("EOS:"), ESearchCase::IgnoreCase))
	{
		Completion(FTandemoraError(ETandemoraResult::Failed, TEXT("The listen server is not running on EOS P2P")));
		return;
	}
	FTandemoraUserId Host;
	// The address is built from the logged-in user's id, so this has to run on the machine that
	// hosts the match.
	Host.ProductUserId = ProductUserIdToString(State->LocalProductUserId);
	const FString Address = GetMatchAddress(Host);
	UE_LOG(LogTandemora, Log, TEXT("Publishing match address %s"), *Address);
	FTandemoraAttribute Value;
	Value.StringValue = Address;
	FTandemoraAttributeMap LobbyAttributes;
	LobbyAttributes.Add(TandemoraEOSKeys::Match, Value);
	State->WriteEOSLobbyAttributes(LobbyId, LobbyAttributes, FTandemoraAttributeMap(), MoveTemp(Completion));
}

void UTandemoraBackend_EOS::ClearMatch(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	State->UpdateEOSLobby(LobbyId, [](EOS_HLobbyModification Modification)
	{
		// The key need not exist, so the removal's own answer does not stop the update.
		EOS_LobbyModification_RemoveAttributeOptions Options = {};
		Options.ApiVersion = 1;
		Options.Key = "tdc_match";
		EOS_LobbyModification_RemoveAttribute(Modification, &Options);
		return FTandemoraError();
	}, MoveTemp(Completion));
}
