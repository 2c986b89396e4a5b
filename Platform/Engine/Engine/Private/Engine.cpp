/*
 * Keeps the world contexts and turns network failures, travel failures and console commands into
 * travel requests on them. Init reads the net driver definitions from config and binds the two
 * failure handlers, so a broadcast failure comes back to this engine and ends in a stored travel
 * URL. SetClientTravel only stores the request; it does not load a map. The engine pointer, the
 * exit request and the fonts live in the process context, so each context has its own. PreExit
 * drops pending connections and cleans up the worlds.
 */
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/EngineNetHooks.h"
#include "Engine/Font.h"
#include "Engine/GameInstance.h"
#include "Engine/GameViewportClient.h"
#include "Engine/PendingNetGame.h"
#include "Components/ActorComponent.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameUserSettings.h"
#include "HAL/IConsoleManager.h"
#include "Logging/LogText.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Parse.h"
#include "Misc/ProcessContext.h"
#include "UObject/Package.h"

bool GIsEditor = false;

const TCHAR* const UEngine::IpNetDriverClassName = TEXT("/Script/OnlineSubsystemUtils.IpNetDriver");

namespace
{
	struct FEngineProcessState
	{
		UEngine* Engine = nullptr;
		bool bExitRequested = false;
		FString ExitReason;
	};

	/** The engine's fonts of one process, by size. */
	struct FEngineFonts
	{
		// Weak pointers, so this cache does not keep a font alive; EngineFont makes it again when
		// it is gone.
		TWeakObjectPtr<UFont> Fonts[4];
	};

	UFont* EngineFont(int32 Slot, int32 LegacyFontSize, const TCHAR* Name)
	{
		// Held by reference, so a newly made font goes straight into the cache. Slot must be 0 to
		// 3, and each font getter needs a slot of its own or it would return another getter's
		// font.
		TWeakObjectPtr<UFont>& Font = FProcessContext::Current().GetState<FEngineFonts>().Fonts[Slot];
		if (!Font.IsValid())
		{
			UFont* Made = NewObject<UFont>(GetTransientPackage(), FName(Name));
			Made->LegacyFontSize = LegacyFontSize;
			Font = Made;
		}
		return Font.Get();
	}

	// Reads one "(DefName=...,DriverClassName=...,DriverClassNameFallback=...,MaxChannelsOverride=N)".
	bool ParseNetDriverDefinition(const FString& Text, FNetDriverDefinition& Out)
	{
		// For example, "(DefName=GameNetDriver,MaxChannelsOverride=100)" loses its brackets,
		// splits into two fields and sets the name and the number; the class names keep their
		// defaults.
		FString Body = Text.TrimStartAndEnd();
		if (Body.Len() > 1024 || !Body.StartsWith(TEXT("(")) || !Body.EndsWith(TEXT(")")))
		{
			return false;
		}
		Body = Body.Mid(1, Body.Len() - 2);
		TArray<FString> Fields;
		// Empty fields are dropped, so a trailing comma is accepted. The split ignores quotes, so
		// a value cannot contain a comma.
		Body.ParseIntoArray(Fields, TEXT(","), true);
		bool bHasName = false;
		for (const FString& Field : Fields)
		{
			FString Key;
			FString Value;
			// One field without an equals sign rejects the whole line, whereas an unknown key is
			// skipped. Out may be partly filled when this returns false, so callers must not use
			// it then.
			if (!Field.Split(TEXT("="), &Key, &Value))
			{
				return false;
			}
			Key.TrimStartAndEndInline();
			Value.TrimStartAndEndInline();
			// The length check keeps a value made of a single quote mark from counting as both the
			// opening and the closing one.
			if (Value.StartsWith(TEXT("\"")) && Value.EndsWith(TEXT("\"")) && Value.Len() >= 2)
			{
				Value = Value.Mid(1, Value.Len() - 2);
			}
			if (Key == TEXT("DefName"))
			{
				Out.DefName = FName(*Value);
				bHasName = true;
			}
			else if (Key == TEXT("DriverClassName"))
			{
				Out.DriverClassName = FName(*Value);
			}
			else if (Key == TEXT("DriverClassNameFallback"))
			{
				Out.DriverClassNameFallback = FName(*Value);
			}
			else if (Key == TEXT("MaxChannelsOverride"))
			{
				Out.MaxChannelsOverride = FCString::Atoi(*Value);
			}
		}
		// The name is the one required field, since definitions are looked up by it.
		return bHasName;
	}
}

namespace
{
	/** The first context that matches, or null. */
	template <typename PredicateType>
	FWorldContext* FindWorldContext(const FWorldContextList& List, PredicateType Predicate)
	{
		for (FWorldContext& Context : List)
		{
			if (Predicate(Context))
			{
				return &Context;
			}
		}
		return nullptr;
	}
}

UEngine*& UE::Engine::Private::CurrentEngineRef()
{
	// Returns a reference, so the caller can set the engine of the current process context as well
	// as read it.
	return FProcessContext::Current().GetState<FEngineProcessState>().Engine;
}

void RequestEngineExit(const TCHAR* ReasonString)
{
	FEngineProcessState& State = FProcessContext::Current().GetState<FEngineProcessState>();
	// Only raises a flag; whoever runs the main loop has to ask IsEngineExitRequested and stop.
	State.bExitRequested = true;
	State.ExitReason = ReasonString ? FString(ReasonString) : FString();
	UE_LOG(LogEngine, Log, TEXT("Exit requested: %s"), *State.ExitReason);
}

bool IsEngineExitRequested()
{
	return FProcessContext::Current().GetState<FEngineProcessState>().bExitRequested;
}

FString GetEngineExitRequestReason()
{
	return FProcessContext::Current().GetState<FEngineProcessState>().ExitReason;
}

UEngine::UEngine()
{
	// The built-in game driver, with the same class as its own fallback. It stays in use when
	// config lists no definitions.
	NetDriverDefinitions.Add(FNetDriverDefinition(NAME_GameNetDriver, FName(IpNetDriverClassName), FName(IpNetDriverClassName), -1));
}

void UEngine::Init()
{
	// Read before any failure can arrive, because the handlers are bound last in this method.
	LoadNetDriverDefinitionsFromConfig();
	if (GConfig != nullptr)
	{
		GConfig->GetBool(TEXT("/Script/Engine.Engine"), TEXT("bTravelOnNetworkFailure"), bTravelOnNetworkFailure, GEngineIni);
	}
	OnNetworkFailure().AddUObject(this, &UEngine::HandleNetworkFailure);
	OnTravelFailure().AddUObject(this, &UEngine::HandleTravelFailure);
}

void UEngine::LoadNetDriverDefinitionsFromConfig()
{
	if (GConfig == nullptr)
	{
		return;
	}
	TArray<FString> Lines;
	for (const TCHAR* Section : {TEXT("/Script/Engine.Engine"), TEXT("/Script/Engine.GameEngine")})
	{
		TArray<FString> SectionLines;
		if (GConfig->GetArray(Section, TEXT("NetDriverDefinitions"), SectionLines, GEngineIni) > 0)
		{
			// A later section replaces the earlier one instead of adding to it, so the GameEngine
			// lines win when both sections have some.
			Lines = SectionLines;
		}
	}
	if (Lines.Num() == 0)
	{
		return;
	}
	TArray<FNetDriverDefinition> Parsed;
	for (const FString& Line : Lines)
	{
		FNetDriverDefinition Definition;
		// At most 64 definitions are kept. A rejected line is logged and skipped, and the others
		// still count.
		if (Parsed.Num() < 64 && ParseNetDriverDefinition(Line, Definition))
		{
			Parsed.Add(Definition);
		}
		else
		{
			UE_LOG(LogEngine, Warning, TEXT("Ignoring a net driver definition that cannot be read: %s"), *EscapeForLog(Line));
		}
	}
	// The built-in list is replaced as a whole, so a config that lists definitions must include
	// the game driver too.
	NetDriverDefinitions = Parsed;
}

void UEngine::PreExit()
{
	for (int32 Index = WorldList.Num() - 1; Index >= 0; --Index)
	{
		FWorldContext& Context = WorldList[Index];
		// The pending connection goes before the world, while its context is still complete.
		CancelPending(Context);
		if (UWorld* World = Context.World())
		{
			World->CleanupWorld(EEndPlayReason::Quit);
			// The context must not keep pointing at a world that has been cleaned up.
			Context.SetCurrentWorld(nullptr);
		}
	}
}

bool UEngine::IsEditor() const
{
	return GIsEditor;
}

// -- world contexts -----------------------------------------------------------------------------

FWorldContext& UEngine::CreateNewWorldContext(EWorldType::Type WorldType)
{
	FWorldContext& Context = WorldList.Add();
	Context.WorldType = WorldType;
	// The counter only goes up, so the handle of a destroyed context is not handed out again.
	Context.ContextHandle = FName(*FString::Printf(TEXT("Context_%d"), NextWorldContextHandle++));
	return Context;
}

void UEngine::DestroyWorldContext(UWorld* InWorld)
{
	if (FWorldContext* Context = GetWorldContextFromWorld(InWorld))
	{
		DestroyWorldContext(*Context);
	}
}

void UEngine::DestroyWorldContext(FWorldContext& Context)
{
	// Has to run before the removal, since it works on the context. The caller's reference must
	// not be used after this method.
	CancelPending(Context);
	WorldList.Remove(&Context);
}

FWorldContext* UEngine::GetWorldContextFromWorld(const UWorld* InWorld)
{
	// The null check matters: a context without a world would otherwise match a null InWorld and
	// be returned as if it were found.
	return InWorld == nullptr ? nullptr : FindWorldContext(WorldList, [InWorld](const FWorldContext& Context) { return Context.World() == InWorld; });
}

const FWorldContext* UEngine::GetWorldContextFromWorld(const UWorld* InWorld) const
{
	return const_cast<UEngine*>(this)->GetWorldContextFromWorld(InWorld);
}

FWorldContext& UEngine::GetWorldContextFromWorldChecked(const UWorld* InWorld)
{
	FWorldContext* Context = GetWorldContextFromWorld(InWorld);
	// For callers that cannot go on without a context; those that can should use
	// GetWorldContextFromWorld and test for null.
	checkf(Context != nullptr, TEXT("No world context for the world"));
	return *Context;
}

FWorldContext* UEngine::GetWorldContextFromHandle(FName WorldContextHandle)
{
	return FindWorldContext(WorldList, [WorldContextHandle](const FWorldContext& Context) { return Context.ContextHandle == WorldContextHandle; });
}

FWorldContext* UEngine::GetWorldContextFromPendingNetGame(const UPendingNetGame* InPendingNetGame)
{
	// As with worlds, null must not match a context that simply has no pending game.
	return InPendingNetGame == nullptr ? nullptr : FindWorldContext(WorldList, [InPendingNetGame](const FWorldContext& Context) { return Context.PendingNetGame == InPendingNetGame; });
}

FWorldContext* UEngine::GetWorldContextFromPendingNetGameNetDriver(const UNetDriver* InPendingNetGameNetDriver)
{
	// Finds the context whose connection attempt uses this driver. This is how the failure code
	// tells a connection still being made from a running game.
	return InPendingNetGameNetDriver == nullptr ? nullptr : FindWorldContext(WorldList, [InPendingNetGameNetDriver](const FWorldContext& Context)
		{ return Context.PendingNetGame != nullptr && Context.PendingNetGame->NetDriver == InPendingNetGameNetDriver; });
}

FWorldContext* UEngine::GetWorldContextFromGameViewport(const UGameViewportClient* InViewport)
{
	return InViewport == nullptr ? nullptr : FindWorldContext(WorldList, [InViewport](const FWorldContext& Context) { return Context.GameViewport == InViewport; });
}

UWorld* UEngine::GetWorldFromContextObject(const UObject* Object, EGetWorldErrorMode ErrorMode) const
{
	UWorld* World = Object ? Object->GetWorld() : nullptr;
	// ReturnNull keeps quiet, for callers that expect a missing world. The other modes log it, and
	// Assert also raises an ensure; null is returned in all of them.
	if (World == nullptr && ErrorMode != EGetWorldErrorMode::ReturnNull)
	{
		UE_LOG(LogEngine, Warning, TEXT("No world was found for object (%s) passed in to UEngine::GetWorldFromContextObject()."),
			Object ? *Object->GetPathName() : TEXT("None"));
		if (ErrorMode == EGetWorldErrorMode::Assert)
		{
			(void)ensure(World != nullptr);
		}
	}
	return World;
}

// -- net drivers ------------------------------------------------------------------------------

const FNetDriverDefinition* UEngine::FindNetDriverDefinition(FName DefName) const
{
	for (const FNetDriverDefinition& Definition : NetDriverDefinitions)
	{
		if (Definition.DefName == DefName)
		{
			// Points into NetDriverDefinitions, so the result goes stale when the definitions are
			// loaded again.
			return &Definition;
		}
	}
	return nullptr;
}

bool UEngine::DestroyNamedNetDriver(UWorld* InWorld, FName NetDriverName)
{
	FEngineNetHooks& Hooks = FEngineNetHooks::Get();
	// The work is done by a hook that may not be set; false then means that nothing was destroyed.
	if (InWorld == nullptr || !Hooks.DestroyNamedNetDriver)
	{
		return false;
	}
	return Hooks.DestroyNamedNetDriver(InWorld, NetDriverName);
}

// -- failures ---------------------------------------------------------------------------------

void UEngine::BroadcastNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString)
{
	// The text is escaped for the log only; listeners get it unchanged.
	UE_LOG(LogNet, Log, TEXT("Network failure %s: %s"), ENetworkFailure::ToString(FailureType), *EscapeForLog(ErrorString));
	NetworkFailureEvent.Broadcast(World, NetDriver, FailureType, ErrorString);
}

void UEngine::BroadcastTravelFailure(UWorld* InWorld, ETravelFailure::Type FailureType, const FString& ErrorString)
{
	UE_LOG(LogEngine, Log, TEXT("Travel failure %s: %s"), ETravelFailure::ToString(FailureType), *EscapeForLog(ErrorString));
	TravelFailureEvent.Broadcast(InWorld, FailureType, ErrorString);
}

void UEngine::HandleNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString)
{
	(void)ErrorString;
	FEngineNetHooks& Hooks = FEngineNetHooks::Get();
	// An unset hook counts as not a server, and below as having no name, so a failure can be
	// handled without the hooks.
	const bool bServerDriver = NetDriver != nullptr && Hooks.IsServer && Hooks.IsServer(NetDriver);
	const FName DriverName = NetDriver != nullptr && Hooks.GetNetDriverName ? Hooks.GetNetDriverName(NetDriver) : NAME_None;
	const bool bPendingDriver = NetDriver != nullptr && GetWorldContextFromPendingNetGameNetDriver(NetDriver) != nullptr;
	// Only the game driver and the driver of a pending connection lead to travel. A failure on
	// another named driver leaves the player in the current world.
	if (!bPendingDriver && DriverName != NAME_GameNetDriver)
	{
		return;
	}
	bool bShouldTravel = true;
	switch (FailureType)
	{
	case ENetworkFailure::ConnectionLost:
	case ENetworkFailure::ConnectionTimeout:
	case ENetworkFailure::NetGuidMismatch:
	case ENetworkFailure::NetChecksumMismatch:
		// A host whose client went away stays where it is.
		bShouldTravel = !bServerDriver;
		break;
	default:
		bShouldTravel = !bServerDriver;
		break;
	}
	// A game that handles lost connections itself (as one built on host migration does) leaves a
	// client's lost game connection to the game; a pending connection is still cleaned up.
	if (bShouldTravel && (bTravelOnNetworkFailure || bPendingDriver))
	{
		// A client that loses its game driver while bTravelOnNetworkFailure is off does not get
		// here; with a driver that is still pending it does.
		HandleDisconnect(World, NetDriver);
	}
}

void UEngine::HandleDisconnect(UWorld* InWorld, UNetDriver* NetDriver)
{
	if (NetDriver != nullptr)
	{
		if (FWorldContext* PendingContext = GetWorldContextFromPendingNetGameNetDriver(NetDriver))
		{
			// The pending game stays in the context while the failure's other handlers run (this one
			// runs first), so they can tell which connection failed and where it went; the travel
			// below, or the code that raised the failure, cancels it.
			if (UWorld* PendingWorld = PendingContext->World())
			{
				// Recorded through the world when there is one, which also notes whether worlds
				// are being ticked.
				SetClientTravel(PendingWorld, TEXT("?closed"), TRAVEL_Absolute);
			}
			else
			{
				// SetClientTravel finds its context by world, so without a world the request is
				// written into the context directly.
				PendingContext->TravelURL = TEXT("?closed");
				PendingContext->TravelType = TRAVEL_Absolute;
			}
			// Returning here leaves the current world's own game driver alone, because only the
			// connection attempt failed.
			return;
		}
	}
	if (InWorld != nullptr)
	{
		// The driver goes first, so the dead connection is gone before the travel is asked for.
		DestroyNamedNetDriver(InWorld, NAME_GameNetDriver);
		SetClientTravel(InWorld, TEXT("?closed"), TRAVEL_Absolute);
	}
}

void UEngine::HandleTravelFailure(UWorld* InWorld, ETravelFailure::Type FailureType, const FString& ErrorString)
{
	(void)FailureType;
	(void)ErrorString;
	if (InWorld != nullptr)
	{
		SetClientTravel(InWorld, TEXT("?failed"), TRAVEL_Absolute);
	}
}

// -- travel requests --------------------------------------------------------------------------

void UEngine::SetClientTravel(UWorld* InWorld, const TCHAR* NextURL, ETravelType InTravelType)
{
	// The request is stored per context, so a world without one cannot travel; the call is logged
	// and dropped.
	FWorldContext* Context = GetWorldContextFromWorld(InWorld);
	if (Context == nullptr)
	{
		UE_LOG(LogEngine, Warning, TEXT("SetClientTravel: no world context for the world"));
		return;
	}
	// The newest request replaces one that is still waiting, and a null URL stores an empty one.
	Context->TravelURL = NextURL ? FString(NextURL) : FString();
	Context->TravelType = (uint8)InTravelType;
	Context->TravelRequestTime = 0.0;
	// Remembers whether the request came from inside a world tick, so the code that carries it out
	// can tell the two cases apart.
	Context->bTravelSetDuringWorldTick = bTickingWorlds;
}

// -- console ----------------------------------------------------------------------------------

bool UEngine::Exec(UWorld* InWorld, const TCHAR* Cmd, FOutputDevice& Ar)
{
	if (Cmd == nullptr)
	{
		return false;
	}
	const TCHAR* Str = Cmd;
	// FParse::Command moves Str past the word only on a match, so the later tests still see the
	// whole command and a match leaves just the arguments.
	if (FParse::Command(&Str, TEXT("OPEN")))
	{
		FString URL = FString(Str).TrimStartAndEnd();
		// A known command without a world or a URL returns false here and is not passed on to the
		// console manager.
		if (InWorld == nullptr || URL.IsEmpty())
		{
			return false;
		}
		SetClientTravel(InWorld, *URL, TRAVEL_Absolute);
		return true;
	}
	if (FParse::Command(&Str, TEXT("TRAVEL")))
	{
		FString URL = FString(Str).TrimStartAndEnd();
		if (InWorld == nullptr || URL.IsEmpty())
		{
			return false;
		}
		// Same as OPEN except for the partial travel type.
		SetClientTravel(InWorld, *URL, TRAVEL_Partial);
		return true;
	}
	if (FParse::Command(&Str, TEXT("SERVERTRAVEL")))
	{
		FString URL = FString(Str).TrimStartAndEnd();
		// Unlike the two above, this asks the world itself, and its answer becomes the command's
		// result.
		return InWorld != nullptr && !URL.IsEmpty() && InWorld->ServerTravel(URL);
	}
	if (FParse::Command(&Str, TEXT("DISCONNECT")))
	{
		if (InWorld != nullptr)
		{
			// With a null driver the pending lookup is skipped, so this drops the world's game
			// driver and travels to "?closed".
			HandleDisconnect(InWorld, nullptr);
			return true;
		}
		return false;
	}
	if (FParse::Command(&Str, TEXT("EXIT")) || FParse::Command(&Str, TEXT("QUIT")))
	{
		RequestEngineExit(TEXT("Exit command"));
		return true;
	}
	// Takes the full command, since nothing above matched it.
	return IConsoleManager::Get().ProcessUserConsoleInput(Cmd, Ar, InWorld);
}

UFont* UEngine::GetTinyFont() { return EngineFont(0, 8, TEXT("TinyFont")); }
UFont* UEngine::GetSmallFont() { return EngineFont(1, 10, TEXT("SmallFont")); }
UFont* UEngine::GetMediumFont() { return EngineFont(2, 12, TEXT("MediumFont")); }
UFont* UEngine::GetLargeFont() { return EngineFont(3, 20, TEXT("LargeFont")); }

UGameUserSettings* UEngine::GetGameUserSettings()
{
	// Made on first use, and made and loaded again if the old object has become invalid.
	if (GameUserSettings == nullptr || !IsValid(GameUserSettings))
	{
		GameUserSettings = NewObject<UGameUserSettings>(this);
		GameUserSettings->LoadSettings();
	}
	return GameUserSettings;
}
