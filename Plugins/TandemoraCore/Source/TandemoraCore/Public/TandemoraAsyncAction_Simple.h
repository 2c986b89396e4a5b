// One Blueprint async action for every operation whose only result is its outcome: the factory
// names the operation and fills the parameter slots it needs, Activate routes it to the subsystem.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraAsyncActionBase.h"
#include "TandemoraTypes.h"
#include "TandemoraAsyncAction_Simple.generated.h"

/** The operation one simple async action runs. */
UENUM(BlueprintType)
enum class ETandemoraSimpleOp : uint8
{
	LeaveLobby = 0,
	SetLobbyAttributes = 1,
	SetMemberAttributes = 2,
	SendInvite = 3,
	SetPresence = 4,
	UnlockAchievement = 5,
	StartMatch = 6,
	SetVoiceInputMuted = 7,
	SetVoiceMemberMuted = 8,
	SetVoiceMemberVolume = 9,
	SetVoiceOutputVolume = 10,
	SetAudioInputDevice = 11,
	SetAudioOutputDevice = 12,
	KickLobbyMember = 13,
	PromoteLobbyMember = 14,
	UpdateLobbySettings = 15,
	SendLobbyChatMessage = 16,
	EndMatch = 17,
	SocialAction = 18,
	SetJoinInProgress = 19,
	ReportPlayer = 20,
};

// =============================================================================================
// UTandemoraAsyncAction_Simple
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_Simple : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	// -- lobby ------------------------------------------------------------------------------------

	/** Leaves the current lobby. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* LeaveTandemoraLobby(UObject* WorldContextObject);

	/** Owner only: writes attributes of the current lobby. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraLobbyAttributes(UObject* WorldContextObject, const TMap<FString, FTandemoraAttribute>& Attributes);

	/** Writes the local member's attributes in the current lobby. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraMemberAttributes(UObject* WorldContextObject, const TMap<FString, FTandemoraAttribute>& Attributes);

	/** Owner only: removes a member from the current lobby. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* KickTandemoraLobbyMember(UObject* WorldContextObject, const FTandemoraUserId& Member);

	/** Owner only: hands the current lobby to another member. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* PromoteTandemoraLobbyMember(UObject* WorldContextObject, const FTandemoraUserId& Member);

	/** Owner only: changes the current lobby's capacity and visibility. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* UpdateTandemoraLobbySettings(UObject* WorldContextObject, int32 MaxMembers, ETandemoraLobbyVisibility Visibility);

	/** Sends a chat message to the current lobby. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SendTandemoraLobbyChatMessage(UObject* WorldContextObject, FString Message);

	/** Owner only: allows or refuses joining the current lobby while its match runs. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraJoinInProgress(UObject* WorldContextObject, bool bAllowed);

	// -- invites, presence, achievements, social, moderation ------------------------------------

	/** Invites a player to the current lobby. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Invites", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SendTandemoraInvite(UObject* WorldContextObject, const FTandemoraUserId& Target);

	/** Sets the local player's presence text. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Social", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraPresence(UObject* WorldContextObject, FString Status);

	/** Unlocks an achievement. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Achievements", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* UnlockTandemoraAchievement(UObject* WorldContextObject, FString AchievementId);

	/** Shows a profile, or adds, removes, accepts, rejects or blocks a player. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Social", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* TandemoraSocialAction(UObject* WorldContextObject, const FTandemoraUserId& User, ETandemoraSocialAction Action);

	/** Reports a player to the service. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Moderation", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* ReportTandemoraPlayer(UObject* WorldContextObject, const FTandemoraUserId& User, ETandemoraReportCategory Category, FString Message);

	// -- matches ----------------------------------------------------------------------------------

	/** Owner only: opens Map (empty: the current one) as the lobby's listen server. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Match", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* StartTandemoraMatch(UObject* WorldContextObject, FString Map);

	/** Owner only: ends the lobby's match, travelling to ReturnMap when it is given. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Match", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* EndTandemoraMatch(UObject* WorldContextObject, FString ReturnMap);

	// -- voice and audio devices ------------------------------------------------------------------

	/** Mutes or unmutes the local microphone. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Voice", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraVoiceInputMuted(UObject* WorldContextObject, bool bMuted);

	/** Mutes or unmutes another voice member for the local player. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Voice", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraVoiceMemberMuted(UObject* WorldContextObject, const FTandemoraUserId& Member, bool bMuted);

	/** Sets how loud another voice member plays for the local player. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Voice", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraVoiceMemberVolume(UObject* WorldContextObject, const FTandemoraUserId& Member, float Volume);

	/** Sets the volume of all voice output. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Voice", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraVoiceOutputVolume(UObject* WorldContextObject, float Volume);

	/** Picks the microphone by its device id. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Voice", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraAudioInputDevice(UObject* WorldContextObject, FString DeviceId);

	/** Picks the voice output device by its device id. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Voice", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Simple* SetTandemoraAudioOutputDevice(UObject* WorldContextObject, FString DeviceId);

	// -- pins -------------------------------------------------------------------------------------

	/** The operation succeeded. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraResultPin OnSuccess;

	/** The operation failed, or there is no game instance. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraResultPin OnFailure;

	virtual void Activate() override;

	/** The operation the factory chose. */
	ETandemoraSimpleOp GetOperation() const { return Operation; }

private:
	/** The factories' common steps; each then fills the slots its operation reads. */
	static UTandemoraAsyncAction_Simple* CreateSimpleAction(UObject* WorldContextObject, ETandemoraSimpleOp InOperation);

	void Finish(const FTandemoraError& Error);

	ETandemoraSimpleOp Operation = ETandemoraSimpleOp::LeaveLobby;

	// One slot of each parameter kind; an operation reads only the ones its factory sets.
	TMap<FString, FTandemoraAttribute> Attributes;
	FTandemoraUserId UserId;
	FString Text;
	bool bFlag = false;
	float FloatValue = 1.0f;
	int32 Count = 0;
	ETandemoraLobbyVisibility Visibility = ETandemoraLobbyVisibility::Public;
	ETandemoraSocialAction SocialAction = ETandemoraSocialAction::ShowProfile;
	ETandemoraReportCategory ReportCategory = ETandemoraReportCategory::Other;
};
