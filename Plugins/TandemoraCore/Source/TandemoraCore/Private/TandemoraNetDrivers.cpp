// The game net driver switch and its restore, pre-login admission of players from other
// platforms, and net id conversion.
#include "TandemoraSubsystem.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameModeEvents.h"
#include "GameFramework/GameSession.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Misc/ProcessContext.h"
#include "Misc/Optional.h"
#include "UObject/Class.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystemPrivate.h"

using namespace Tandemora;

namespace
{
	/** The game's own definition, saved by the first switch; one per process, shared by its game instances. */
	struct FTandemoraSavedNetDriver
	{
		// Kept apart from the optional below: true with an unset optional means that there was no
		// game net driver definition to save, and restoring must then remove the one that was
		// added.
		bool bGameNetDriverSaved = false;
		TOptional<FNetDriverDefinition> SavedGameNetDriver;
	};

	FTandemoraSavedNetDriver& GetSavedNetDriver()
	{
		return FProcessContext::Current().GetState<FTandemoraSavedNetDriver>();
	}

	int32 FindGameNetDriverIndex(const TArray<FNetDriverDefinition>& Definitions)
	{
		return Definitions.IndexOfByPredicate([](const FNetDriverDefinition& Definition) { return Definition.DefName == NAME_GameNetDriver; });
	}
}

// Points the game net driver definition at the given class, adding a definition if there is none.
// Only the definition changes, so a driver that already exists keeps running as it is. False means
// that nothing was changed.
bool UseNetDriverClass(UClass* NetDriverClass)
{
	if (!GEngine || !NetDriverClass)
	{
		return false;
	}
	TArray<FNetDriverDefinition>& Definitions = GEngine->NetDriverDefinitions;
	const int32 Index = FindGameNetDriverIndex(Definitions);

	FTandemoraSavedNetDriver& Saved = GetSavedNetDriver();
	// Only the first switch saves. If a second switch saved too, going from the game's driver to A
	// and then to B would make the restore bring back A.
	if (!Saved.bGameNetDriverSaved)
	{
		Saved.bGameNetDriverSaved = true;
		Saved.SavedGameNetDriver.Reset();
		if (Index != INDEX_NONE)
		{
			Saved.SavedGameNetDriver = Definitions[Index];
		}
	}

	const FName DriverClassName(*NetDriverClass->GetPathName());
	// The engine falls back to this class when the one named first cannot be loaded.
	const FName Fallback(TEXT("/Script/OnlineSubsystemUtils.IpNetDriver"));
	if (Index != INDEX_NONE)
	{
		Definitions[Index].DriverClassName = DriverClassName;
		Definitions[Index].DriverClassNameFallback = Fallback;
	}
	else
	{
		Definitions.Add(FNetDriverDefinition(NAME_GameNetDriver, DriverClassName, Fallback, -1));
	}
	return true;
}

// Undoes UseNetDriverClass. Without a saved switch it does nothing, so it can be called on each
// shutdown, and a second call in a row has no effect.
void RestoreGameNetDriver()
{
	FTandemoraSavedNetDriver& Saved = GetSavedNetDriver();
	if (!GEngine || !Saved.bGameNetDriverSaved)
	{
		return;
	}
	// Cleared so that the next switch saves the definition afresh.
	Saved.bGameNetDriverSaved = false;
	TArray<FNetDriverDefinition>& Definitions = GEngine->NetDriverDefinitions;
	if (Saved.SavedGameNetDriver.IsSet())
	{
		const int32 Index = FindGameNetDriverIndex(Definitions);
		if (Index != INDEX_NONE)
		{
			Definitions[Index] = Saved.SavedGameNetDriver.GetValue();
		}
		else
		{
			Definitions.Add(Saved.SavedGameNetDriver.GetValue());
		}
		Saved.SavedGameNetDriver.Reset();
	}
	else
	{
		// Nothing was defined before the switch, so the entry that it added goes away again.
		Definitions.RemoveAll([](const FNetDriverDefinition& Definition) { return Definition.DefName == NAME_GameNetDriver; });
	}
	UE_LOG(LogTandemora, Log, TEXT("Restored the game net driver"));
}

// Turns a net id's type and text into a user id by trying three forms in order. Type STEAM takes
// the whole text as the platform id. A known prefix splits it, so "Epic:abc" becomes platform Epic
// with id "abc". Anything else becomes a product user id, taken after the first bar if there is
// one: "x|y" gives "y", and "Foo:1" stays whole because Foo is not in the table.
FTandemoraUserId UserIdFromNetId(FName TypeName, const FString& IdText)
{
	FTandemoraUserId Id;
	if (TypeName == FName(TEXT("STEAM")))
	{
		Id.Platform = ETandemoraPlatform::Steam;
		Id.PlatformUserId = IdText;
		return Id;
	}
	FString Left;
	FString Right;
	// Splits at the first colon, so further colons stay part of the id.
	if (IdText.Split(TEXT(":"), &Left, &Right, ESearchCase::CaseSensitive, ESearchDir::FromStart))
	{
		static const struct
		{
			const TCHAR* Name;
			ETandemoraPlatform Platform;
		} Platforms[] = {
			{TEXT("Unknown"), ETandemoraPlatform::Unknown},
			{TEXT("Steam"), ETandemoraPlatform::Steam},
			{TEXT("Epic"), ETandemoraPlatform::Epic},
			{TEXT("DeviceId"), ETandemoraPlatform::DeviceId},
			{TEXT("DevAuth"), ETandemoraPlatform::DevAuth},
		};
		for (const auto& Entry : Platforms)
		{
			if (Left.Equals(Entry.Name, ESearchCase::IgnoreCase))
			{
				Id.Platform = Entry.Platform;
				Id.PlatformUserId = Right;
				return Id;
			}
		}
	}
	FString AfterBar;
	Id.ProductUserId = IdText.Split(TEXT("|"), nullptr, &AfterBar, ESearchCase::CaseSensitive, ESearchDir::FromStart) ? AfterBar : IdText;
	return Id;
}

void UTandemoraSubsystem::AddPreLoginHook()
{
	PreLoginHandle = FGameModeEvents::GameModePreLoginEvent.AddUObject(this, &UTandemoraSubsystem::HandlePreLogin);
}

void UTandemoraSubsystem::RemovePreLoginHook()
{
	// The event is static and outlives this object, so the binding is removed by its handle at
	// shutdown.
	FGameModeEvents::GameModePreLoginEvent.Remove(PreLoginHandle);
	PreLoginHandle.Reset();
}

namespace
{
	// The text that the engine's PreLogin sets when the id's type is not that of the default
	// online subsystem. HandlePreLogin recognises the case by this string alone.
	const TCHAR* const IncompatibleNetIdError = TEXT("incompatible_unique_net_id");
	const TCHAR* const MembersOnlyError = TEXT("Only the lobby's members can join its match");
	const TCHAR* const NoIdError = TEXT("Only the lobby's members can join its match, and this player sent no id");

	/** The remote address of the connection whose pre-login this is; empty when the game mode's world has none. */
	FString FindJoiningAddress(const AGameModeBase& GameMode)
	{
		const UWorld* World = GameMode.GetWorld();
		UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
		if (!Driver)
		{
			return FString();
		}
		for (UNetConnection* Connection : Driver->ClientConnections)
		{
			// HandlePreLogin is given no connection, so the first open one that is in the middle
			// of logging in is taken as the joiner's.
			if (Connection && Connection->ClientLoginState == EClientLoginState::LoggingIn && !Connection->IsClosingOrClosed())
			{
				return Connection->LowLevelGetRemoteAddress(true);
			}
		}
		return FString();
	}
}

// Runs after the engine's own pre-login check and may change its verdict: a non-empty ErrorMessage
// on return refuses the player, an empty one admits them. It can refuse a stranger the engine
// accepted, and admit a lobby member the engine refused for a foreign id type.
void UTandemoraSubsystem::HandlePreLogin(AGameModeBase* GameMode, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage)
{
	const bool bOtherPlatform = ErrorMessage.Equals(IncompatibleNetIdError, ESearchCase::IgnoreCase);
	// Any other refusal, such as a full server or a ban, stands as it is.
	if (!ErrorMessage.IsEmpty() && !bOtherPlatform)
	{
		return;
	}
	// The event is shared by the whole process, so logins to another game instance, as with
	// several players in one editor, are ignored here.
	if (!GameMode || GameMode->GetGameInstance() != GetOuter())
	{
		return;
	}
	// Outside a service lobby the engine's verdict stands.
	if (!IsInLobby() || !CurrentLobby.bTandemora)
	{
		return;
	}
	// A cross-platform lobby's match is its members'. Who joins is who the transport names where it
	// names the peer (the peer-to-peer drivers), whatever the hello says; else the hello's id.
	const UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	FTandemoraUserId Joiner = Backend ? Backend->GetPeerUser(FindJoiningAddress(*GameMode)) : FTandemoraUserId();
	if (!Joiner.IsValid())
	{
		if (!UniqueId.IsValid())
		{
			ErrorMessage = NoIdError;
			return;
		}
		Joiner = UserIdFromNetId(UniqueId.GetType(), UniqueId.ToString());
	}
	const bool bMember = Joiner.IsValid()
		&& CurrentLobby.Members.ContainsByPredicate([&Joiner](const FTandemoraLobbyMember& Member) { return MatchesUser(Joiner, Member.UserId); });
	if (!bMember)
	{
		// Another platform's stranger keeps the engine's own refusal.
		if (!bOtherPlatform)
		{
			ErrorMessage = MembersOnlyError;
		}
		return;
	}
	// The engine already accepted this member, so ErrorMessage is empty and there is nothing to
	// override.
	if (!bOtherPlatform)
	{
		return;
	}
	// With the setting off, a member from another platform keeps the engine's refusal.
	if (!GetTandemoraSettings()->bAcceptOtherPlatformsInMatch)
	{
		return;
	}
	// For a foreign id type the engine sets its error instead of calling ApproveLogin, where
	// capacity is normally checked. The check is therefore made here, before the refusal is
	// lifted.
	if (GameMode->GameSession && GameMode->GameSession->AtCapacity(false))
	{
		ErrorMessage = TEXT("Server full.");
		return;
	}
	UE_LOG(LogTandemora, Log, TEXT("Accepting a %s net id from another platform in tandemora lobby %s"), *EscapeForLog(UniqueId.GetType().ToString()), *EscapeForLog(CurrentLobby.LobbyId));
	// Emptying the message is what turns the refusal into an admission.
	ErrorMessage.Empty();
}
