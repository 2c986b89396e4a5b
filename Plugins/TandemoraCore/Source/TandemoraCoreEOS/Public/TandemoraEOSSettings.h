// Project settings of the EOS service backend (Game configuration).
#pragma once

#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"
#include "TandemoraEOSSettings.generated.h"

/** Whether a Steam login also signs in to an Epic account. */
UENUM()
enum class ETandemoraEpicFromSteam : uint8
{
	/** The Steam account only. */
	Never = 0,
	/** The Epic account linked to the Steam account, when there is one. */
	IfLinked = 1,
	/** As IfLinked; an unlinked Steam account is offered linking through the Epic account portal. */
	AskToLink = 2,
};

// =============================================================================================
// UTandemoraEOSSettings
// =============================================================================================

/**
 * Read from the class default object at the moment of each call that uses them, never cached.
 * Stored in the section "/Script/TandemoraCoreEOS.TandemoraEOSSettings". The ids and the client
 * secret have no built-in values: they come from the project's configuration only.
 */
UCLASS(config = Game, defaultconfig, meta = (DisplayName = "Tandemora - Epic Online Services"))
class UTandemoraEOSSettings : public UDeveloperSettings
{
	GENERATED_BODY()

public:
	UTandemoraEOSSettings();

	/** Listed under "Plugins" in the project settings. */
	virtual FName GetCategoryName() const override;

	/** Create an EOS platform when none can be borrowed. */
	UPROPERTY(Config, EditAnywhere, Category = "Platform")
	bool bCreatePlatformIfMissing = true;

	/** Product of a created platform; also matched against borrowed ones. */
	UPROPERTY(Config, EditAnywhere, Category = "Platform")
	FString ProductId;

	/** Sandbox of a created platform. */
	UPROPERTY(Config, EditAnywhere, Category = "Platform")
	FString SandboxId;

	/** Deployment of a created platform. */
	UPROPERTY(Config, EditAnywhere, Category = "Platform")
	FString DeploymentId;

	/** Client of a created platform; also matched against borrowed ones. */
	UPROPERTY(Config, EditAnywhere, Category = "Platform")
	FString ClientId;

	/** Client secret of a created platform; never logged. */
	UPROPERTY(Config, EditAnywhere, Category = "Platform")
	FString ClientSecret;

	/** A created platform takes sandbox and deployment from the launcher's command line. */
	UPROPERTY(Config, EditAnywhere, Category = "Platform")
	bool bUseLauncherDeployment = true;

	/** The Epic login asks for the friends scope; Epic friends need it. */
	UPROPERTY(Config, EditAnywhere, Category = "Login")
	bool bRequestFriendsScope = true;

	/** Whether a Steam login also signs in to an Epic account. */
	UPROPERTY(Config, EditAnywhere, Category = "Login")
	ETandemoraEpicFromSteam EpicAccountFromSteam = ETandemoraEpicFromSteam::Never;

	/** The Epic login asks for the presence scope; presence and presence-tied lobbies need it. */
	UPROPERTY(Config, EditAnywhere, Category = "Login")
	bool bRequestPresenceScope = true;

	/** New lobbies are tied to the Epic presence. */
	UPROPERTY(Config, EditAnywhere, Category = "Lobbies")
	bool bLobbyPresence = true;

	/** A platform created by this backend gets RTC, which lobby voice needs. */
	UPROPERTY(Config, EditAnywhere, Category = "Voice")
	bool bEnableVoiceChat = true;

	/** ProductId, SandboxId, DeploymentId, ClientId and ClientSecret are all set. */
	bool HasPlatformIds() const;
};

/** The settings' default object. */
const UTandemoraEOSSettings* GetTandemoraEOSSettings();
