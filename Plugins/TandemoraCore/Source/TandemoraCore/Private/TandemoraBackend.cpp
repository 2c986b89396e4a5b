/*
 * Supplies the fallback behaviour of a platform backend, so that a derived backend overrides only
 * what its platform offers. Operations with a completion call it before they return, with an error
 * naming the operation and an empty or unchanged result. Plain queries answer with false, an empty
 * value or an empty list, and notifications without a reply do nothing. The only state used is the
 * owner, which Initialize stores and from which GetWorld finds the world.
 */
#include "TandemoraBackend.h"

// The owner is stored and resolved as its complete type.
#include "TandemoraSubsystem.h"
#include "Engine/GameInstance.h"

// Starts without an owner, so GetOwner and GetWorld return null until Initialize has run.
UTandemoraBackend::UTandemoraBackend()
{
	Owner.Reset();
}

// Has to run before anything that needs the owner or the world. It only stores the pointer and
// starts no platform service.
void UTandemoraBackend::Initialize(UTandemoraSubsystem* InOwner)
{
	Owner = InOwner;
}

// May return null, so callers have to check the result.
UTandemoraSubsystem* UTandemoraBackend::GetOwner() const
{
	return Owner.Get();
}

// Goes from the owner to its game instance and on to the world. Each step is checked, so a missing
// owner or game instance gives null instead of a crash.
UWorld* UTandemoraBackend::GetWorld() const
{
	const UTandemoraSubsystem* Subsystem = Owner.Get();
	const UGameInstance* GameInstance = Subsystem ? Subsystem->GetGameInstance() : nullptr;
	return GameInstance ? GameInstance->GetWorld() : nullptr;
}

// Nothing to release at this level. Owner is not cleared, so GetOwner can still answer after this
// call.
void UTandemoraBackend::Deinitialize()
{
}

ETandemoraPlatform UTandemoraBackend::GetPlatform() const
{
	// A derived backend has to name its own platform, or callers see Unknown.
	return ETandemoraPlatform::Unknown;
}

// No bit is set, so a caller testing for a capability finds none until a backend overrides this.
uint8 UTandemoraBackend::GetCapabilities() const
{
	return (uint8)ETandemoraCapabilities::None;
}

bool UTandemoraBackend::IsAvailable() const
{
	// False by default, so a backend counts as available only if it says so itself.
	return false;
}

FTandemoraUserId UTandemoraBackend::GetLocalUser() const
{
	// A default id stands for no local user.
	return FTandemoraUserId();
}

FString UTandemoraBackend::GetLocalDisplayName() const
{
	return FString();
}

// The completion gets the error first and a default token second. It runs inside this call, so the
// caller must be ready for it before the call returns.
void UTandemoraBackend::RequestExternalToken(FTandemoraExternalTokenCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("RequestExternalToken")), FTandemoraExternalToken());
}

// The token is not looked at. The failure still goes through the completion, so a caller waiting
// for the outcome is not left hanging.
void UTandemoraBackend::Login(const FTandemoraExternalToken& /*Token*/, FTandemoraLoginCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("Login")), FTandemoraUserId());
}

// There is no completion, so callers cannot learn from this call that nothing was done.
void UTandemoraBackend::Logout()
{
}

bool UTandemoraBackend::OwnsLobbyId(const FString& /*LobbyId*/) const
{
	// Claims no lobby id at all, whatever its format.
	return false;
}

void UTandemoraBackend::CreateLobby(const FTandemoraLobbySettings& /*Settings*/, const FTandemoraLobbyMember& /*LocalMember*/, FTandemoraLobbyCallback Completion)
{
	// The default lobby only fills the callback's second argument; callers should go by the error.
	Completion(MakeNotSupportedError(TEXT("CreateLobby")), FTandemoraLobby());
}

void UTandemoraBackend::FindLobbies(const FTandemoraLobbySearch& /*Search*/, FTandemoraLobbyListCallback Completion)
{
	// The error distinguishes this from a search that ran and matched no lobby.
	Completion(MakeNotSupportedError(TEXT("FindLobbies")), TArray<FTandemoraLobby>());
}

void UTandemoraBackend::JoinLobby(const FString& /*LobbyId*/, const FTandemoraLobbyMember& /*LocalMember*/, FTandemoraLobbyCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("JoinLobby")), FTandemoraLobby());
}

void UTandemoraBackend::LeaveLobby(const FString& /*LobbyId*/, FTandemoraErrorCallback Completion)
{
	// The lobby operations without a result pass the error alone. The text is the operation's own
	// name, so a copied stub needs its string changed too.
	Completion(MakeNotSupportedError(TEXT("LeaveLobby")));
}

// Returns as soon as LeaveLobby does, which may be before a backend that works asynchronously has
// finished leaving. The empty lambda drops any error, including the not-supported one from the
// default LeaveLobby.
void UTandemoraBackend::LeaveLobbyBlocking(const FString& LobbyId)
{
	// Nothing waits for the outcome at shutdown; a backend that can block overrides this.
	LeaveLobby(LobbyId, [](const FTandemoraError&) {});
}

void UTandemoraBackend::SetLobbyAttributes(const FString& /*LobbyId*/, const FTandemoraAttributeMap& /*Attributes*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SetLobbyAttributes")));
}

void UTandemoraBackend::SetMemberAttributes(const FString& /*LobbyId*/, const FTandemoraAttributeMap& /*Attributes*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SetMemberAttributes")));
}

void UTandemoraBackend::QueryLobby(const FString& /*LobbyId*/, FTandemoraLobbyCallback Completion)
{
	// Reports an error and not just an empty lobby, so a caller does not mistake the missing
	// feature for a lobby without members.
	Completion(MakeNotSupportedError(TEXT("QueryLobby")), FTandemoraLobby());
}

void UTandemoraBackend::KickMember(const FString& /*LobbyId*/, const FTandemoraUserId& /*Member*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("KickMember")));
}

void UTandemoraBackend::UpdateLobbySettings(const FString& /*LobbyId*/, int32 /*MaxMembers*/, ETandemoraLobbyVisibility /*Visibility*/, FTandemoraErrorCallback Completion)
{
	// Neither the limit nor the visibility is examined, so even out-of-range values give the
	// not-supported error.
	Completion(MakeNotSupportedError(TEXT("UpdateLobbySettings")));
}

void UTandemoraBackend::SendChatMessage(const FString& /*LobbyId*/, const FString& /*Message*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SendChatMessage")));
}

void UTandemoraBackend::SendInvite(const FString& /*LobbyId*/, const FTandemoraUserId& /*Target*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SendInvite")));
}

// Does nothing, and has no way to tell the caller so.
void UTandemoraBackend::RejectInvite(const FString& /*LobbyId*/)
{
}

// Three users in means the same three out, in the same order, next to the error. An empty list
// here would break callers that pair the entries by index.
void UTandemoraBackend::ResolveProductUserIds(const TArray<FTandemoraUserId>& Users, FTandemoraUserIdsCallback Completion)
{
	// The callers rely on index-by-index correspondence, so the unresolved users go back as given.
	Completion(MakeNotSupportedError(TEXT("ResolveProductUserIds")), Users);
}

// False tells the caller that no peer-to-peer net driver was set up.
bool UTandemoraBackend::EnableP2PNetDriver()
{
	return false;
}

void UTandemoraBackend::PublishMatch(const FString& /*LobbyId*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("PublishMatch")));
}

void UTandemoraBackend::ClearMatch(const FString& /*LobbyId*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("ClearMatch")));
}

// An empty string means there is no address for the host, so callers must test for it before
// travelling.
FString UTandemoraBackend::GetMatchAddress(const FTandemoraUserId& /*Host*/) const
{
	return FString();
}

void UTandemoraBackend::PromoteMember(const FString& /*LobbyId*/, const FTandemoraUserId& /*Member*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("PromoteMember")));
}

// The bool is the only answer, as there is no completion; false means that no overlay was shown.
bool UTandemoraBackend::ShowInviteOverlay(const FString& /*LobbyId*/, bool /*bTandemoraLobby*/)
{
	return false;
}

void UTandemoraBackend::SetJoinableLobby(const FString& /*LobbyId*/, bool /*bTandemoraLobby*/)
{
}

// Returns false because no invite was sent. SendInvite, in contrast, reports through a completion.
bool UTandemoraBackend::SendGameInvite(const FString& /*LobbyId*/, bool /*bTandemoraLobby*/, const FTandemoraUserId& /*Target*/)
{
	return false;
}

// Friends and friend requests use the same callback type; the name in the error tells which of the
// two was asked for.
void UTandemoraBackend::QueryFriends(FTandemoraFriendsCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("QueryFriends")), TArray<FTandemoraFriend>());
}

void UTandemoraBackend::QueryFriendRequests(FTandemoraFriendsCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("QueryFriendRequests")), TArray<FTandemoraFriend>());
}

void UTandemoraBackend::PerformSocialAction(const FTandemoraUserId& /*User*/, ETandemoraSocialAction /*Action*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("PerformSocialAction")));
}

// Without a block list every user counts as not blocked, in agreement with the empty list from
// GetBlockedUsers.
bool UTandemoraBackend::IsUserBlocked(const FTandemoraUserId& /*User*/) const
{
	return false;
}

TArray<FTandemoraUserId> UTandemoraBackend::GetBlockedUsers() const
{
	return TArray<FTandemoraUserId>();
}

// Answers at once and cannot report an error. An empty list therefore covers both no linked
// accounts and accounts that were not looked up.
TArray<FTandemoraUserId> UTandemoraBackend::GetLinkedAccounts(const FString& /*ProductUserId*/) const
{
	return TArray<FTandemoraUserId>();
}

// The failing counterpart of GetLinkedAccounts: the ids are ignored, so that list is just as empty
// after this call as before.
void UTandemoraBackend::LookUpLinkedAccounts(const TArray<FString>& /*ProductUserIds*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("LookUpLinkedAccounts")));
}

// A default id means that the address could not be matched to a user.
FTandemoraUserId UTandemoraBackend::GetPeerUser(const FString& /*RemoteAddress*/) const
{
	return FTandemoraUserId();
}

void UTandemoraBackend::QueryAvatar(const FTandemoraUserId& /*User*/, FTandemoraAvatarCallback Completion)
{
	// The avatar is null alongside the error, so receivers must not use the pointer without
	// checking.
	Completion(MakeNotSupportedError(TEXT("QueryAvatar")), nullptr);
}

void UTandemoraBackend::NotePlayedWith(const FTandemoraUserId& /*User*/)
{
}

void UTandemoraBackend::ReportPlayer(const FTandemoraUserId& /*User*/, ETandemoraReportCategory /*Category*/, const FString& /*Message*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("ReportPlayer")));
}

// The list is empty because nothing was queried, which says nothing about whether the user has
// sanctions. Callers have to read the error first.
void UTandemoraBackend::QuerySanctions(const FTandemoraUserId& /*User*/, FTandemoraSanctionsCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("QuerySanctions")), TArray<FTandemoraSanction>());
}

void UTandemoraBackend::SetPresence(const FString& /*Status*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SetPresence")));
}

void UTandemoraBackend::UnlockAchievement(const FString& /*AchievementId*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("UnlockAchievement")));
}

// False for any lobby id, including one that does not exist.
bool UTandemoraBackend::IsVoiceConnected(const FString& /*LobbyId*/) const
{
	return false;
}

// The voice setters share this pattern: no value is remembered, so muting or a volume set here has
// no later effect.
void UTandemoraBackend::SetVoiceInputMuted(const FString& /*LobbyId*/, bool /*bMuted*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SetVoiceInputMuted")));
}

void UTandemoraBackend::SetVoiceMemberMuted(const FString& /*LobbyId*/, const FTandemoraUserId& /*Member*/, bool /*bMuted*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SetVoiceMemberMuted")));
}

void UTandemoraBackend::SetVoiceMemberVolume(const FString& /*LobbyId*/, const FTandemoraUserId& /*Member*/, float /*Volume*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SetVoiceMemberVolume")));
}

void UTandemoraBackend::SetVoiceOutputVolume(const FString& /*LobbyId*/, float /*Volume*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SetVoiceOutputVolume")));
}

// Two empty lists go with the error, inputs first and outputs second, in the order the audio
// device action forwards them.
void UTandemoraBackend::QueryAudioDevices(FTandemoraAudioDevicesCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("QueryAudioDevices")), TArray<FTandemoraAudioDevice>(), TArray<FTandemoraAudioDevice>());
}

// One error name covers both directions, so the message does not show whether an input or an
// output device was meant.
void UTandemoraBackend::SetAudioDevice(bool /*bInput*/, const FString& /*DeviceId*/, FTandemoraErrorCallback Completion)
{
	Completion(MakeNotSupportedError(TEXT("SetAudioDevice")));
}
