/*
 * Runs the operations whose outcome is nothing but an error value, all through one action class. A
 * factory records the operation and its arguments in fields of a new action; Activate later finds
 * the subsystem, picks the matching call by Operation and hands it a completion that leads to
 * Finish. The argument fields are shared between operations, so their meaning depends on
 * Operation. A new operation therefore needs a factory that fills the fields and a case in
 * Activate that reads the same ones.
 */
#include "TandemoraAsyncAction_Simple.h"

#include "TandemoraSubsystem.h"

// Common start of the factories below. It sets Operation only, and each factory then fills the
// fields its case in Activate reads. No subsystem call is made here.
UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::CreateSimpleAction(UObject* WorldContextObject, ETandemoraSimpleOp InOperation)
{
	// The result is used without a null check, so CreateAction has to return an object for
	// whatever context it is given. A missing subsystem is dealt with later, in Activate.
	UTandemoraAsyncAction_Simple* Action = CreateAction<UTandemoraAsyncAction_Simple>(WorldContextObject);
	Action->Operation = InOperation;
	return Action;
}

// ---------------------------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::LeaveTandemoraLobby(UObject* WorldContextObject)
{
	// Leaving takes no argument, so the operation alone is enough.
	return CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::LeaveLobby);
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraLobbyAttributes(UObject* WorldContextObject, const TMap<FString, FTandemoraAttribute>& Attributes)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetLobbyAttributes);
	// Stored in the action because Activate reads it after this factory has returned.
	Action->Attributes = Attributes;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraMemberAttributes(UObject* WorldContextObject, const TMap<FString, FTandemoraAttribute>& Attributes)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetMemberAttributes);
	// The same field as for lobby attributes; Operation alone decides whether the map goes to the
	// lobby or to the member.
	Action->Attributes = Attributes;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::KickTandemoraLobbyMember(UObject* WorldContextObject, const FTandemoraUserId& Member)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::KickLobbyMember);
	// UserId is the target of every operation here that concerns one player, such as kick,
	// promote, invite, report and the voice settings of a member.
	Action->UserId = Member;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::PromoteTandemoraLobbyMember(UObject* WorldContextObject, const FTandemoraUserId& Member)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::PromoteLobbyMember);
	Action->UserId = Member;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::UpdateTandemoraLobbySettings(UObject* WorldContextObject, int32 MaxMembers, ETandemoraLobbyVisibility Visibility)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::UpdateLobbySettings);
	// The limit is passed on as given, with no range check in this class. Both settings travel
	// together, so a caller who wants to change one must also supply the other.
	Action->Count = MaxMembers;
	Action->Visibility = Visibility;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SendTandemoraLobbyChatMessage(UObject* WorldContextObject, FString Message)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SendLobbyChatMessage);
	// The parameter is already this function's own copy, so moving it avoids a second one. Text
	// also carries presence, achievement ids, maps, device ids and report messages.
	Action->Text = MoveTemp(Message);
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraJoinInProgress(UObject* WorldContextObject, bool bAllowed)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetJoinInProgress);
	// Here true means that joining is allowed, while the voice operations use the same flag with
	// true meaning muted.
	Action->bFlag = bAllowed;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SendTandemoraInvite(UObject* WorldContextObject, const FTandemoraUserId& Target)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SendInvite);
	Action->UserId = Target;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraPresence(UObject* WorldContextObject, FString Status)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetPresence);
	Action->Text = MoveTemp(Status);
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::UnlockTandemoraAchievement(UObject* WorldContextObject, FString AchievementId)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::UnlockAchievement);
	// The id travels in Text and reaches UnlockAchievement unchanged.
	Action->Text = MoveTemp(AchievementId);
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::TandemoraSocialAction(UObject* WorldContextObject, const FTandemoraUserId& User, ETandemoraSocialAction Action)
{
	// The local is called NewAction because the parameter Action already holds the kind of social
	// action.
	UTandemoraAsyncAction_Simple* NewAction = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SocialAction);
	NewAction->UserId = User;
	NewAction->SocialAction = Action;
	return NewAction;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::ReportTandemoraPlayer(UObject* WorldContextObject, const FTandemoraUserId& User, ETandemoraReportCategory Category, FString Message)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::ReportPlayer);
	// The ReportPlayer case reads all three fields, so each has to be set here.
	Action->UserId = User;
	Action->ReportCategory = Category;
	Action->Text = MoveTemp(Message);
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::StartTandemoraMatch(UObject* WorldContextObject, FString Map)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::StartMatch);
	// Text holds the map to start; for EndTandemoraMatch it holds the map to return to. An empty
	// string is passed on like any other.
	Action->Text = MoveTemp(Map);
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::EndTandemoraMatch(UObject* WorldContextObject, FString ReturnMap)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::EndMatch);
	Action->Text = MoveTemp(ReturnMap);
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraVoiceInputMuted(UObject* WorldContextObject, bool bMuted)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetVoiceInputMuted);
	// Sets the flag without a UserId, which separates this from muting one member.
	Action->bFlag = bMuted;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraVoiceMemberMuted(UObject* WorldContextObject, const FTandemoraUserId& Member, bool bMuted)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetVoiceMemberMuted);
	// Needs both the member and the flag; SetVoiceMemberMuted receives them in that order.
	Action->UserId = Member;
	Action->bFlag = bMuted;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraVoiceMemberVolume(UObject* WorldContextObject, const FTandemoraUserId& Member, float Volume)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetVoiceMemberVolume);
	Action->UserId = Member;
	// The volume is neither clamped nor scaled in this class, so the subsystem sees the caller's
	// number.
	Action->FloatValue = Volume;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraVoiceOutputVolume(UObject* WorldContextObject, float Volume)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetVoiceOutputVolume);
	// The same field as the member volume, but the operation reads no UserId, so the value is not
	// tied to one player.
	Action->FloatValue = Volume;
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraAudioInputDevice(UObject* WorldContextObject, FString DeviceId)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetAudioInputDevice);
	// Input and output devices differ only in Operation; Activate turns that into the bInput
	// argument of a single subsystem call.
	Action->Text = MoveTemp(DeviceId);
	return Action;
}

UTandemoraAsyncAction_Simple* UTandemoraAsyncAction_Simple::SetTandemoraAudioOutputDevice(UObject* WorldContextObject, FString DeviceId)
{
	UTandemoraAsyncAction_Simple* Action = CreateSimpleAction(WorldContextObject, ETandemoraSimpleOp::SetAudioOutputDevice);
	Action->Text = MoveTemp(DeviceId);
	return Action;
}

// ---------------------------------------------------------------------------------------------
// Activation
// ---------------------------------------------------------------------------------------------

void UTandemoraAsyncAction_Simple::Activate()
{
	// Looked up on activation and not in the factory. It is null when the context object is gone,
	// has no world, or its world has no game instance.
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		// Must return here, since the cases below dereference the subsystem.
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError());
		return;
	}

	// Built once and moved into whichever case runs. Only one case runs per activation, so the
	// moved-from value is never used again.
	FTandemoraErrorCallback Completion = MakeCompletion(this, &UTandemoraAsyncAction_Simple::Finish);
	// There is no default case: an operation without a case here would drop the completion, and
	// neither pin would fire.
	switch (Operation)
	{
	case ETandemoraSimpleOp::LeaveLobby: Subsystem->LeaveLobby(MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SetLobbyAttributes: Subsystem->SetLobbyAttributes(Attributes, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SetMemberAttributes: Subsystem->SetMemberAttributes(Attributes, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SendInvite: Subsystem->SendInvite(UserId, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SetPresence: Subsystem->SetPresence(Text, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::UnlockAchievement: Subsystem->UnlockAchievement(Text, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::StartMatch: Subsystem->StartMatch(Text, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SetVoiceInputMuted: Subsystem->SetVoiceInputMuted(bFlag, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SetVoiceMemberMuted: Subsystem->SetVoiceMemberMuted(UserId, bFlag, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SetVoiceMemberVolume: Subsystem->SetVoiceMemberVolume(UserId, FloatValue, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SetVoiceOutputVolume: Subsystem->SetVoiceOutputVolume(FloatValue, MoveTemp(Completion)); break;
	// Both device cases call SetAudioDevice, with true for input and false for output. Swapping
	// the flags would still compile.
	case ETandemoraSimpleOp::SetAudioInputDevice: Subsystem->SetAudioDevice(/*bInput=*/true, Text, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SetAudioOutputDevice: Subsystem->SetAudioDevice(/*bInput=*/false, Text, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::KickLobbyMember: Subsystem->KickMember(UserId, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::PromoteLobbyMember: Subsystem->PromoteMember(UserId, MoveTemp(Completion)); break;
	// Count is the member limit that UpdateTandemoraLobbySettings stored.
	case ETandemoraSimpleOp::UpdateLobbySettings: Subsystem->UpdateLobbySettings(Count, Visibility, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SendLobbyChatMessage: Subsystem->SendChatMessage(Text, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::EndMatch: Subsystem->EndMatch(Text, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SocialAction: Subsystem->PerformSocialAction(UserId, SocialAction, MoveTemp(Completion)); break;
	case ETandemoraSimpleOp::SetJoinInProgress: Subsystem->SetJoinInProgress(bFlag, MoveTemp(Completion)); break;
	// The argument order is player, category, message, with the completion last as in the other
	// cases.
	case ETandemoraSimpleOp::ReportPlayer: Subsystem->ReportPlayer(UserId, ReportCategory, Text, MoveTemp(Completion)); break;
	}
}

// The common end of all the operations. The error alone decides between the two pins, as there is
// no result to pass along.
void UTandemoraAsyncAction_Simple::Finish(const FTandemoraError& Error)
{
	FirePin(OnSuccess, OnFailure, Error);
}
