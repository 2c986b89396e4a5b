// Operations still answered by the base behaviour.
#include "TandemoraBackend_EOS.h"
#include "TandemoraEOSSocial.h"

// Forwards chat, invites, friends, presence, voice and audio device calls to the base class with
// their arguments unchanged, and gives the service's notifications empty handlers. Completions are
// moved into the base call, so answering the caller is left entirely to the base class. Nothing
// here reads or changes the backend's own state.
void UTandemoraBackend_EOS::SendChatMessage(const FString& L, const FString& M, FTandemoraErrorCallback C) { Super::SendChatMessage(L, M, MoveTemp(C)); }
void UTandemoraBackend_EOS::SendInvite(const FString& L, const FTandemoraUserId& T, FTandemoraErrorCallback C) { Super::SendInvite(L, T, MoveTemp(C)); }
void UTandemoraBackend_EOS::RejectInvite(const FString& L) { Super::RejectInvite(L); }
// The base class's return value is passed on as it is, so callers see its answer about the
// overlay.
bool UTandemoraBackend_EOS::ShowInviteOverlay(const FString& L, bool b) { return Super::ShowInviteOverlay(L, b); }
void UTandemoraBackend_EOS::QueryFriends(FTandemoraFriendsCallback C) { Super::QueryFriends(MoveTemp(C)); }
void UTandemoraBackend_EOS::QueryFriendRequests(FTandemoraFriendsCallback C) { Super::QueryFriendRequests(MoveTemp(C)); }
void UTandemoraBackend_EOS::PerformSocialAction(const FTandemoraUserId& U, ETandemoraSocialAction A, FTandemoraErrorCallback C) { Super::PerformSocialAction(U, A, MoveTemp(C)); }
// The block queries return directly instead of through a completion, so the answer is whatever the
// base class can say at that moment.
bool UTandemoraBackend_EOS::IsUserBlocked(const FTandemoraUserId& U) const { return Super::IsUserBlocked(U); }
TArray<FTandemoraUserId> UTandemoraBackend_EOS::GetBlockedUsers() const { return Super::GetBlockedUsers(); }
void UTandemoraBackend_EOS::SetPresence(const FString& S, FTandemoraErrorCallback C) { Super::SetPresence(S, MoveTemp(C)); }
void UTandemoraBackend_EOS::ResolveProductUserIds(const TArray<FTandemoraUserId>& U, FTandemoraUserIdsCallback C) { Super::ResolveProductUserIds(U, MoveTemp(C)); }
void UTandemoraBackend_EOS::ReportPlayer(const FTandemoraUserId& U, ETandemoraReportCategory Cat, const FString& M, FTandemoraErrorCallback C) { Super::ReportPlayer(U, Cat, M, MoveTemp(C)); }
void UTandemoraBackend_EOS::QuerySanctions(const FTandemoraUserId& U, FTandemoraSanctionsCallback C) { Super::QuerySanctions(U, MoveTemp(C)); }
void UTandemoraBackend_EOS::UnlockAchievement(const FString& A, FTandemoraErrorCallback C) { Super::UnlockAchievement(A, MoveTemp(C)); }
// Voice state comes from the base class too, in line with the voice setters below, which change
// nothing here themselves.
bool UTandemoraBackend_EOS::IsVoiceConnected(const FString& L) const { return Super::IsVoiceConnected(L); }
void UTandemoraBackend_EOS::SetVoiceInputMuted(const FString& L, bool b, FTandemoraErrorCallback C) { Super::SetVoiceInputMuted(L, b, MoveTemp(C)); }
void UTandemoraBackend_EOS::SetVoiceMemberMuted(const FString& L, const FTandemoraUserId& M, bool b, FTandemoraErrorCallback C) { Super::SetVoiceMemberMuted(L, M, b, MoveTemp(C)); }
void UTandemoraBackend_EOS::SetVoiceMemberVolume(const FString& L, const FTandemoraUserId& M, float V, FTandemoraErrorCallback C) { Super::SetVoiceMemberVolume(L, M, V, MoveTemp(C)); }
void UTandemoraBackend_EOS::SetVoiceOutputVolume(const FString& L, float V, FTandemoraErrorCallback C) { Super::SetVoiceOutputVolume(L, V, MoveTemp(C)); }
void UTandemoraBackend_EOS::QueryAudioDevices(FTandemoraAudioDevicesCallback C) { Super::QueryAudioDevices(MoveTemp(C)); }
void UTandemoraBackend_EOS::SetAudioDevice(bool b, const FString& D, FTandemoraErrorCallback C) { Super::SetAudioDevice(b, D, MoveTemp(C)); }
// From here on the notification handlers have empty bodies: a lobby update that arrives through
// this one changes no state and raises no event.
void UTandemoraBackend_EOS::OnLobbyUpdateReceived(const FString&) {}
void UTandemoraBackend_EOS::OnLobbyMemberStatusReceived(const FString&, const FString&, EOS_ELobbyMemberStatus) {}
void UTandemoraBackend_EOS::OnLobbyInviteReceived(const FString&, const FString&, bool) {}
void UTandemoraBackend_EOS::OnLobbyInviteAccepted(const FString&) {}
// The event id is neither used nor acknowledged in this body.
void UTandemoraBackend_EOS::OnJoinLobbyAccepted(EOS_UI_EventId) {}
void UTandemoraBackend_EOS::OnFriendsUpdate(const FString&, bool) {}
void UTandemoraBackend_EOS::OnEpicFriendRemoved(const FString&) {}
void UTandemoraBackend_EOS::OnEpicFriendRequest(const FString&) {}
void UTandemoraBackend_EOS::OnPresenceChanged(const FString&) {}
// Room connection changes are not recorded, so IsVoiceConnected does not depend on this handler.
void UTandemoraBackend_EOS::OnRTCRoomConnectionChanged(const FString&, bool) {}
void UTandemoraBackend_EOS::OnParticipantUpdated(const FString&, const FString&, bool, bool) {}
void UTandemoraBackend_EOS::OnAudioDevicesChanged() {}
// Returns without rejecting anything; a caller gets no result that would tell it so.
void UTandemoraBackend_EOS::RejectLobbyInvites(const FString&) {}
// Starts no query, so no invites are raised as a result of calling it.
void UTandemoraBackend_EOS::QueryPendingInvites() {}
// Gives an empty name whatever lobby is asked about, so callers must be ready for an empty result.
FString FTandemoraEOSState::GetRTCRoomName(const FString&) const { return FString(); }
