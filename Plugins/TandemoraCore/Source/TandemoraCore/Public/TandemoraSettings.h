// Project settings of the cross-platform online core (Game configuration).
#pragma once

#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"
#include "UObject/SoftObjectPtr.h"
#include "TandemoraTypes.h"
#include "TandemoraBackend.h"
#include "TandemoraSettings.generated.h"

// =============================================================================================
// UTandemoraSettings
// =============================================================================================

/**
 * Read from the class default object at each use, never cached, so a change made in the editor
 * applies to the next operation. Stored in the section "/Script/TandemoraCore.TandemoraSettings".
 */
UCLASS(config = Game, defaultconfig, meta = (DisplayName = "Tandemora"))
class TANDEMORACORE_API UTandemoraSettings : public UDeveloperSettings
{
	GENERATED_BODY()

public:
	UTandemoraSettings();

	/** Listed under "Plugins" in the project settings. */
	virtual FName GetCategoryName() const override;

	/** Class of the platform backend. */
	UPROPERTY(Config, EditAnywhere, Category = "Backends")
	TSoftClassPtr<UTandemoraBackend> PlatformBackendClass;

	/** Class of the cross-platform service backend. */
	UPROPERTY(Config, EditAnywhere, Category = "Backends")
	TSoftClassPtr<UTandemoraBackend> ServiceBackendClass;

	/** Which backend hosts new lobbies and runs searches. */
	UPROPERTY(Config, EditAnywhere, Category = "Lobbies")
	ETandemoraLobbyService LobbyService = ETandemoraLobbyService::Auto;

	/** Carry out a join request (an invite accepted outside the game, the command line) at once. */
	UPROPERTY(Config, EditAnywhere, Category = "Lobbies")
	bool bAutoAcceptJoinRequests = true;

	/** Lobby members travel to the owner's match as soon as its address is published. */
	UPROPERTY(Config, EditAnywhere, Category = "Matches")
	bool bAutoJoinMatch = true;

	/** A cross-platform lobby's listen server admits players whose net id is of another platform. */
	UPROPERTY(Config, EditAnywhere, Category = "Matches")
	bool bAcceptOtherPlatformsInMatch = true;

	/** Read the local player's sanctions right after login. */
	UPROPERTY(Config, EditAnywhere, Category = "Moderation")
	bool bQuerySanctionsOnLogin = true;

	/** Sanction actions (compared ignoring case) that keep the player out of lobbies while active. */
	UPROPERTY(Config, EditAnywhere, Category = "Moderation")
	TArray<FString> LobbyBlockingSanctions;

	/** The microphone starts muted when voice chat connects. */
	UPROPERTY(Config, EditAnywhere, Category = "Voice")
	bool bVoiceInputStartsMuted = false;

	/** When the login may use an Epic account. */
	UPROPERTY(Config, EditAnywhere, Category = "Login")
	ETandemoraEpicLogin EpicAccountLogin = ETandemoraEpicLogin::LauncherOnly;

	/** Allow a device-id login when nothing else is available and as the platform login's fall-back. */
	UPROPERTY(Config, EditAnywhere, Category = "Login")
	bool bAllowDeviceIdLogin = true;

	/** Display name of a device-id login when none is known; empty means the computer's name. */
	UPROPERTY(Config, EditAnywhere, Category = "Login")
	FString DeviceIdDisplayName;

	/** Log in through the developer authentication tool with a credential of DevAuthCredentials. */
	UPROPERTY(Config, EditAnywhere, Category = "Login|Developer")
	bool bUseDevAuthTool = false;

	/** Where the developer authentication tool listens, as host:port. */
	UPROPERTY(Config, EditAnywhere, Category = "Login|Developer")
	FString DevAuthHost = TEXT("localhost:6547");

	/** Developer-tool credential names, one per play-in-editor instance. */
	UPROPERTY(Config, EditAnywhere, Category = "Login|Developer")
	TArray<FString> DevAuthCredentials;
};

/** The settings' default object, created and loaded on first use. */
TANDEMORACORE_API const UTandemoraSettings* GetTandemoraSettings();
