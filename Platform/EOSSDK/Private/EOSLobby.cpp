// Lobby: creation, joins, leaves, kicks, promotion, writes, invites and notifications.
//
// Service rules.
// - Only the owner changes lobby attributes, MaxMembers or the permission level, kicks or
//   promotes; anyone else gets EOS_Lobby_NotOwner and nothing of the change applies. A member
//   writes only its own member attributes. A modification applies whole or not at all.
// - A full lobby gives EOS_Lobby_TooManyPlayers; an unknown or closed one, or one of another
//   product, gives EOS_NotFound. A join by someone already a member succeeds and changes nothing.
//   A join by id needs the lobby to enable it (else EOS_Lobby_JoinByIdDisabled); it works at
//   every permission level. With bRejoinAfterKickRequiresInvite a kicked player rejoins only
//   with an invite sent after the kick (else EOS_Lobby_NoPermission).
// - When the owner leaves, the earliest remaining member becomes owner (PROMOTED); with
//   bDisableHostMigration the lobby closes instead (CLOSED). The last member out closes it.
// - In an RTC lobby each member whose platform has RTC gets a room, connected on join and
//   disconnected on leave or kick; bLocalAudioDeviceInputStartsMuted sets its sending status.
// - Invites: the sender must be a member of a lobby that allows invites (else
//   EOS_Lobby_InviteFailed). An invite keeps a copy of its lobby and stays pending until rejected,
//   even after the invitee joins; rejecting an unknown id gives EOS_NotFound. LobbyInviteReceived
//   goes to every platform of the invitee. Invite ids, like lobby ids, are found whatever their
//   letter case, and are handed out as the service made them.
// - Notifications: JOINED goes to the others, never to the joiner about itself; LEFT, KICKED and
//   DISCONNECTED to the rest, LEFT also to the leaver (after its answer), KICKED also to the one
//   kicked, DISCONNECTED also to the platform that held the dropped membership; PROMOTED and CLOSED
//   to all; lobby and member updates to every member, the writer included.
// Attribute counts: at most 64 lobby attributes and 64 per member (more: EOS_LimitExceeded).
#include "EOSLobbyObjects.h"

namespace
{
	// Text for the log only. It accepts a null lobby id, since callers build it before the options
	// have been checked.
	FString LobbyFields(const char* LobbyId, EOS_ProductUserId LocalUserId)
	{
		return FString::Printf(TEXT("LobbyId=%s LocalUserId=%s"), LobbyId ? LobbyId : "", EOSIds::Text(LocalUserId).c_str());
	}

	/** The options of a call naming a lobby, the local user and a target user, as the service gets them; false: refused. */
	template <typename OptionsType>
	bool ReadLobbyTarget(const OptionsType* Options, std::string& OutLobbyId, std::string& OutUser, std::string& OutTarget)
	{
		// The outputs are written only when all three values are good. Options itself is not
		// tested, so this may be called only after Begin has let the call through.
		if (!Options->LobbyId || !EOSIds::IsKnown(Options->LocalUserId) || !EOSIds::IsKnown(Options->TargetUserId)) { return false; }
		OutLobbyId = Options->LobbyId;
		OutUser = EOSIds::Text(Options->LocalUserId);
		OutTarget = EOSIds::Text(Options->TargetUserId);
		return true;
	}

	template <typename OptionsType>
	FString LobbyTargetFields(const OptionsType* Options)
	{
		// Unlike ReadLobbyTarget, this runs as an argument of Begin, before null options can have
		// been refused, and so has to test for them.
		return Options ? LobbyFields(Options->LobbyId, Options->LocalUserId) + FString::Printf(TEXT(" TargetUserId=%s"), EOSIds::Text(Options->TargetUserId).c_str()) : FString();
	}

	// The RTC options are optional, so null passes; callers test the pointer again before they
	// read the muted flag.
	bool IsRTCOptionsVersionOk(const EOS_Lobby_LocalRTCOptions* Options)
	{
		return !Options || Options->ApiVersion == EOS_LOBBY_LOCALRTCOPTIONS_API_LATEST;
	}

	/** The lobby as the caller's product sees it: null when unknown, closed or of another product. */
	std::shared_ptr<const FEOSLobbyState> FindOpenLobby(FEOSServiceData& S, FEOSAsyncCall& C, const std::string& LobbyId)
	{
		// Every reason gives the same null, so a caller cannot tell a lobby of another product
		// from one that does not exist. The state comes back const: changes go through S.Edit,
		// which gives a version to write to, and take effect with S.Commit.
		FEOSPlatform* Platform = C.GetPlatform();
		std::shared_ptr<const FEOSLobbyState> Lobby = S.FindLobby(LobbyId);
		if (!Platform || !Lobby || !Lobby->bOpen || Lobby->ProductKey != FEOSServiceData::ProductKeyOf(*Platform)) { return nullptr; }
		return Lobby;
	}

	/** Answers a lobby call with its LobbyId, moving the caller's copy of the lobby on first. */
	template <typename InfoType, typename CallbackType>
	TFunction<void(FEOSPlatform&, EOS_EResult)> AnswerWithLobby(std::shared_ptr<const FEOSLobbyState> Lobby, void* ClientData, CallbackType Callback)
	{
		// The lambda holds the lobby by shared pointer, which keeps the id text that LobbyId
		// points to alive while the callback runs.
		return [Lobby, ClientData, Callback](FEOSPlatform& Platform, EOS_EResult Result) {
			// The platform's copy moves on before the callback, so a game that reads the lobby
			// inside it sees the version this answer is about.
			if (Lobby) { Platform.ApplyLobby(Lobby); }
			// A null lobby is allowed and gives a null LobbyId; the invite call makes use of that.
			EOSAnswer<InfoType>(ClientData, Callback, Result, [&](InfoType& Info) { Info.LobbyId = Lobby ? Lobby->Id.c_str() : nullptr; });
		};
	}

	/** Applies a modification's changes to the next lobby version; what it refuses leaves Next unusable. */
	EOS_EResult ApplyChanges(FEOSLobbyState& Next, const std::string& Writer, const FEOSLobbyChanges& Changes)
	{
		// Removals come before sets, so a key that is in both lists ends up set. The size is
		// tested only after both: a lobby with 64 attributes may drop one and add another in the
		// same modification, as 64 - 1 + 1 is still within the limit.
		for (const std::string& Key : Changes.RemovedAttributes) { EOSRemoveAttribute(Next.Attributes, Key); }
		for (const FEOSAttribute& Attribute : Changes.SetAttributes) { EOSSetAttribute(Next.Attributes, Attribute); }
		if (Next.Attributes.size() > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES) { return EOS_LimitExceeded; }
		// A negative value means that the modification does not touch the field.
		if (Changes.MaxMembers >= 0)
		{
			// The limit may not drop below the members already present: with 4 members, 3 is
			// refused and 4 is accepted.
			if ((size_t)Changes.MaxMembers < Next.Members.size()) { return EOS_InvalidParameters; }
			Next.MaxMembers = (uint32)Changes.MaxMembers;
		}
		if (Changes.PermissionLevel >= 0) { Next.PermissionLevel = (EOS_ELobbyPermissionLevel)Changes.PermissionLevel; }
		// Looked up in Next, not in the old version, so that the writes land in the version to be
		// committed. The pointer stays good because nothing here adds or removes members.
		FEOSLobbyMember* Member = Next.FindMember(Writer);
		if (!Member) { return EOS_NotFound; }
		for (const std::string& Key : Changes.RemovedMemberAttributes) { EOSRemoveAttribute(Member->Attributes, Key); }
		for (const FEOSAttribute& Attribute : Changes.SetMemberAttributes) { EOSSetAttribute(Member->Attributes, Attribute); }
		// The count is per member and separate from the lobby's own. Failing here comes after the
		// lobby's attributes have already been changed in Next, which is why a caller must drop
		// Next on any failure.
		if (Member->Attributes.size() > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES) { return EOS_LimitExceeded; }
		return EOS_Success;
	}
}

EOS_HLobbyDetails EOSNewLobbyDetails(FEOSPlatform& Platform, const std::shared_ptr<const FEOSLobbyState>& Lobby)
{
	std::unique_ptr<FEOSLobbyDetailsObject> Object = std::make_unique<FEOSLobbyDetailsObject>();
	// The details share one version of the lobby and keep it alive. Later changes are committed as
	// new versions, so what this handle shows does not move.
	Object->Lobby = Lobby;
	// The handle is the object's own address, so it is taken before ownership moves to the
	// tracker; after the move Object is empty. Moving a unique_ptr does not move the object, so
	// the address stays right.
	EOS_HLobbyDetails Handle = reinterpret_cast<EOS_HLobbyDetails>(Object.get());
	FEOSSDKState::Get().Track(Handle, EEOSHandleKind::LobbyDetails, &Platform, std::move(Object));
	return Handle;
}

// --- Create, join, leave, kick, promote -------------------------------------------------------------------

EOS_DECLARE_FUNC(void) EOS_Lobby_CreateLobby(EOS_HLobby Handle, const EOS_Lobby_CreateLobbyOptions* Options, void* ClientData, EOS_Lobby_OnCreateLobbyCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Lobby_CreateLobby", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_CREATELOBBY_API_LATEST, CompletionDelegate != nullptr);
	FString Fields;
	// Built before Begin, so null options still have to be allowed for here.
	if (Options)
	{
		Fields = FString::Printf(TEXT("LocalUserId=%s MaxLobbyMembers=%u PermissionLevel=%d BucketId=%s RTC=%d"), EOSIds::Text(Options->LocalUserId).c_str(),
			Options->MaxLobbyMembers, (int32)Options->PermissionLevel, Options->BucketId ? Options->BucketId : "", Options->bEnableRTCRoom);
	}
	if (!Call.Begin(EOSMakeFail<EOS_Lobby_CreateLobbyCallbackInfo>(ClientData, CompletionDelegate), Fields)) { return; }
	// The version of the nested options is settled before any of their fields is read further
	// down.
	if (!IsRTCOptionsVersionOk(Options->LocalRTCOptions)) { return Call.Refuse(EOS_IncompatibleVersion); }
	// LobbyId has to be null, because the service hands out the id itself. The range test on the
	// permission level relies on the enum running from public to invite only without a gap. The
	// bucket name is limited in bytes, as strlen counts them.
	if (!EOSIds::IsKnown(Options->LocalUserId) || Options->MaxLobbyMembers < 1 || Options->MaxLobbyMembers > EOS_LOBBY_MAX_LOBBY_MEMBERS
		|| Options->PermissionLevel < EOS_LPL_PUBLICADVERTISED || Options->PermissionLevel > EOS_LPL_INVITEONLY
		|| !Options->BucketId || !*Options->BucketId || strlen(Options->BucketId) > EOS_LOBBY_MAX_BUCKETID_LENGTH || Options->LobbyId)
	{
		return Call.Refuse(EOS_InvalidParameters);
	}
	// Settings carries what the caller chose and nothing the service decides: the id, product,
	// order, version and members are filled in later. The flags are compared with EOS_FALSE, so
	// any other value counts as set.
	FEOSLobbyState Settings;
	Settings.OwnerId = EOSIds::Text(Options->LocalUserId);
	Settings.MaxMembers = Options->MaxLobbyMembers;
	Settings.PermissionLevel = Options->PermissionLevel;
	Settings.bPresenceEnabled = Options->bPresenceEnabled != EOS_FALSE;
	Settings.bAllowInvites = Options->bAllowInvites != EOS_FALSE;
	Settings.BucketId = Options->BucketId;
	Settings.bDisableHostMigration = Options->bDisableHostMigration != EOS_FALSE;
	Settings.bRTCRoom = Options->bEnableRTCRoom != EOS_FALSE;
	Settings.bJoinById = Options->bEnableJoinById != EOS_FALSE;
	Settings.bRejoinAfterKickRequiresInvite = Options->bRejoinAfterKickRequiresInvite != EOS_FALSE;
	// Absent RTC options mean the member starts unmuted.
	const bool bStartsMuted = Options->LocalRTCOptions && Options->LocalRTCOptions->bLocalAudioDeviceInputStartsMuted != EOS_FALSE;
	Call.Send([Settings, bStartsMuted, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Platform = C.GetPlatform();
		if (!Platform) { return; }
		// The owner has to be logged in on the calling platform itself; a login on another
		// platform does not count.
		if (!S.IsConnectLoggedIn(C.GetPlatformId(), Settings.OwnerId)) { return C.Reply(EOS_InvalidUser, nullptr); }
		std::shared_ptr<FEOSLobbyState> Lobby = std::make_shared<FEOSLobbyState>(Settings);
		// Every step that can refuse is behind us, so an id and an order number are used up only
		// by lobbies that really come into being.
		Lobby->Id = S.TakeId(S.NextLobbyId);
		Lobby->ProductKey = FEOSServiceData::ProductKeyOf(*Platform);
		Lobby->CreationOrder = S.NextLobbyOrder++;
		Lobby->Version = 1;
		// The room name follows from the lobby id alone, so a lobby "abc" has the room
		// "abc:voice". It is set even when the lobby has no room; EOS_Lobby_GetRTCRoomName decides
		// from bInRoom whether to give it out.
		Lobby->RoomName = Lobby->Id + ":voice";
		FEOSLobbyMember Owner;
		Owner.ProductUserId = Settings.OwnerId;
		Owner.PlatformId = C.GetPlatformId();
		// Both sides have to support voice: a lobby with RTC still gives no room to a member whose
		// platform lacks it.
		Owner.bInRoom = Settings.bRTCRoom && Platform->bHasRTC;
		Owner.Sending = bStartsMuted ? EOS_RTCAS_Disabled : EOS_RTCAS_Enabled;
		Lobby->Members.push_back(Owner);
		// The commit comes first, so the service knows the lobby before anyone hears of it. The
		// room notice is made after the reply, so that it follows the answer that gives the game
		// the lobby's id.
		S.Commit(Lobby);
		C.Reply(EOS_Success, AnswerWithLobby<EOS_Lobby_CreateLobbyCallbackInfo>(Lobby, ClientData, CompletionDelegate));
		if (Owner.bInRoom) { S.NotifyRoomConnection(Lobby, Owner.ProductUserId, true); }
	});
}

EOS_DECLARE_FUNC(void) EOS_Lobby_JoinLobbyById(EOS_HLobby Handle, const EOS_Lobby_JoinLobbyByIdOptions* Options, void* ClientData, EOS_Lobby_OnJoinLobbyByIdCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Lobby_JoinLobbyById", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_JOINLOBBYBYID_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Lobby_JoinLobbyByIdCallbackInfo>(ClientData, CompletionDelegate), Options ? LobbyFields(Options->LobbyId, Options->LocalUserId) : FString())) { return; }
	if (!IsRTCOptionsVersionOk(Options->LocalRTCOptions)) { return Call.Refuse(EOS_IncompatibleVersion); }
	if (!Options->LobbyId || !EOSIds::IsKnown(Options->LocalUserId)) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string LobbyId = Options->LobbyId;
	const std::string User = EOSIds::Text(Options->LocalUserId);
	const bool bStartsMuted = Options->LocalRTCOptions && Options->LocalRTCOptions->bLocalAudioDeviceInputStartsMuted != EOS_FALSE;
	Call.Send([LobbyId, User, bStartsMuted, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Platform = C.GetPlatform();
		if (!Platform) { return; }
		// Checked ahead of the lobby lookup, so a user who is not logged in learns nothing about
		// whether the lobby exists.
		if (!S.IsConnectLoggedIn(C.GetPlatformId(), User)) { return C.Reply(EOS_InvalidUser, nullptr); }
		std::shared_ptr<const FEOSLobbyState> Lobby = FindOpenLobby(S, C, LobbyId);
		if (!Lobby) { return C.Reply(EOS_NotFound, nullptr); }
		// Placed before the full and join-by-id tests, so a member can repeat the call even on a
		// full lobby. No new version is made, and the mute option passed this time has no effect.
		if (Lobby->FindMember(User)) { return C.Reply(EOS_Success, AnswerWithLobby<EOS_Lobby_JoinLobbyByIdCallbackInfo>(Lobby, ClientData, CompletionDelegate)); }
		// This test comes before the one on joining by id, so a lobby that is both full and closed
		// to such joins answers that it is full.
		if (Lobby->Members.size() >= Lobby->MaxMembers) { return C.Reply(EOS_Lobby_TooManyPlayers, nullptr); }
		if (!Lobby->bJoinById) { return C.Reply(EOS_Lobby_JoinByIdDisabled, nullptr); }
		if (Lobby->bRejoinAfterKickRequiresInvite)
		{
			auto Kicks = S.Kicks.find(Lobby->Id);
			// When the lobby has no kicks, Kick is a default iterator that may not be compared
			// with anything. The condition below therefore tests Kicks first and stops there.
			auto Kick = Kicks != S.Kicks.end() ? Kicks->second.find(User) : std::map<std::string, uint64>::iterator();
			if (Kicks != S.Kicks.end() && Kick != Kicks->second.end())
			{
				bool bInvitedSince = false;
				for (const auto& Pair : S.Invites)
				{
					const FEOSInvite& Invite = Pair.second;
					// Kicks and invites take their numbers from the same counter, so a larger
					// number means a later event. With an invite at 7 and the kick at 8 the player
					// is refused; a new invite at 9 lets them in. A rejected invite does not
					// count, however late it was sent.
					bInvitedSince = bInvitedSince || (Invite.LobbyId == Lobby->Id && Invite.TargetId == User && !Invite.bRejected && Invite.Sequence > Kick->second);
				}
				if (!bInvitedSince) { return C.Reply(EOS_Lobby_NoPermission, nullptr); }
			}
		}
		// The writable version is made only after the last refusal, so a refused join never
		// touches the lobby.
		std::shared_ptr<FEOSLobbyState> Next = S.Edit(Lobby->Id);
		FEOSLobbyMember Joiner;
		Joiner.ProductUserId = User;
		Joiner.PlatformId = C.GetPlatformId();
		// The same rule as for the owner at creation: the lobby and the platform both need RTC.
		Joiner.bInRoom = Next->bRTCRoom && Platform->bHasRTC;
		Joiner.Sending = bStartsMuted ? EOS_RTCAS_Disabled : EOS_RTCAS_Enabled;
		// Members are appended and so stay in the order they joined, with the creator first.
		// Finding the earliest remaining member when an owner leaves depends on this order.
		Next->Members.push_back(Joiner);
		S.Commit(Next);
		C.Reply(EOS_Success, AnswerWithLobby<EOS_Lobby_JoinLobbyByIdCallbackInfo>(Next, ClientData, CompletionDelegate));
		// The others hear of the join after its completion; the joiner has its answer.
		std::vector<std::string> Told;
		for (const FEOSLobbyMember& Member : Next->Members)
		{
			if (Member.ProductUserId != User) { Told.push_back(Member.ProductUserId); }
		}
		// The joiner is missing from Told, but the notice is about the joiner: the list says who
		// hears it, the next argument whom it concerns.
		S.NotifyMemberStatus(Next, Told, User, EOS_LMS_JOINED);
		// Sent last, when the joiner's platform has been given both its answer and its copy of the
		// lobby.
		if (Joiner.bInRoom) { S.NotifyRoomConnection(Next, User, true); }
	});
}

EOS_DECLARE_FUNC(void) EOS_Lobby_LeaveLobby(EOS_HLobby Handle, const EOS_Lobby_LeaveLobbyOptions* Options, void* ClientData, EOS_Lobby_OnLeaveLobbyCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Lobby_LeaveLobby", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_LEAVELOBBY_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Lobby_LeaveLobbyCallbackInfo>(ClientData, CompletionDelegate), Options ? LobbyFields(Options->LobbyId, Options->LocalUserId) : FString())) { return; }
	if (!Options->LobbyId || !EOSIds::IsKnown(Options->LocalUserId)) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string LobbyId = Options->LobbyId;
	const std::string User = EOSIds::Text(Options->LocalUserId);
	Call.Send([LobbyId, User, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		std::shared_ptr<const FEOSLobbyState> Lobby = FindOpenLobby(S, C, LobbyId);
		// Someone outside the lobby gets the same result as for a lobby that does not exist.
		if (!Lobby || !Lobby->FindMember(User)) { return C.Reply(EOS_NotFound, nullptr); }
		// RemoveMember does the work that leaves and kicks have in common; the status passed in
		// tells it which of the two this is.
		std::shared_ptr<const FEOSLobbyState> After = S.RemoveMember(Lobby->Id, User, EOS_LMS_LEFT);
		// After may be null. In that case the answer has no LobbyId, and the notice below falls
		// back to the version from before the leave, so it still has a lobby to speak of.
		C.Reply(EOS_Success, AnswerWithLobby<EOS_Lobby_LeaveLobbyCallbackInfo>(After, ClientData, CompletionDelegate));
		// The leaver hears its own LEFT after the answer, of the lobby as its leave left it.
		S.NotifyMemberStatus(After ? After : Lobby, { User }, User, EOS_LMS_LEFT);
	});
}

namespace
{
	/** The checks kicks and promotions share: an open lobby, the caller its owner, the target a member. */
	EOS_EResult CheckOwnerAction(FEOSServiceData& S, FEOSAsyncCall& C, const std::string& LobbyId, const std::string& User, const std::string& Target, std::shared_ptr<const FEOSLobbyState>& OutLobby)
	{
		// The order of the tests decides the answer: an outsider gets EOS_NotFound, a member who
		// is not the owner gets EOS_Lobby_NotOwner, and only the owner learns whether the target
		// is a member. OutLobby may be set even when the check fails, so callers use it only on
		// success.
		OutLobby = FindOpenLobby(S, C, LobbyId);
		if (!OutLobby || !OutLobby->FindMember(User)) { return EOS_NotFound; }
		if (OutLobby->OwnerId != User) { return EOS_Lobby_NotOwner; }
		if (!OutLobby->FindMember(Target)) { return EOS_NotFound; }
		return EOS_Success;
	}
}

EOS_DECLARE_FUNC(void) EOS_Lobby_KickMember(EOS_HLobby Handle, const EOS_Lobby_KickMemberOptions* Options, void* ClientData, EOS_Lobby_OnKickMemberCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Lobby_KickMember", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_KICKMEMBER_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Lobby_KickMemberCallbackInfo>(ClientData, CompletionDelegate), LobbyTargetFields(Options))) { return; }
	std::string LobbyId, User, Target;
	// An owner cannot kick itself and has to leave instead. This is refused before the service is
	// asked, whoever owns the lobby.
	if (!ReadLobbyTarget(Options, LobbyId, User, Target) || User == Target) { return Call.Refuse(EOS_InvalidParameters); }
	Call.Send([LobbyId, User, Target, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		std::shared_ptr<const FEOSLobbyState> Lobby;
		const EOS_EResult Check = CheckOwnerAction(S, C, LobbyId, User, Target, Lobby);
		if (Check != EOS_Success) { return C.Reply(Check, nullptr); }
		// Recorded for every kick, whether or not this lobby asks for an invite on rejoining; the
		// join looks at the flag. A second kick overwrites the number with a later one, so an
		// invite that had opened the way back before no longer does.
		S.Kicks[Lobby->Id][Target] = S.NextSequence++;
		// The removal is an argument and so runs before Reply does. The owner cannot be the
		// target, so at least one member is left.
		C.Reply(EOS_Success, AnswerWithLobby<EOS_Lobby_KickMemberCallbackInfo>(S.RemoveMember(Lobby->Id, Target, EOS_LMS_KICKED), ClientData, CompletionDelegate));
	});
}

EOS_DECLARE_FUNC(void) EOS_Lobby_PromoteMember(EOS_HLobby Handle, const EOS_Lobby_PromoteMemberOptions* Options, void* ClientData, EOS_Lobby_OnPromoteMemberCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Lobby_PromoteMember", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_PROMOTEMEMBER_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Lobby_PromoteMemberCallbackInfo>(ClientData, CompletionDelegate), LobbyTargetFields(Options))) { return; }
	std::string LobbyId, User, Target;
	// Unlike a kick, naming oneself is allowed here and ends in the no-change case below.
	if (!ReadLobbyTarget(Options, LobbyId, User, Target)) { return Call.Refuse(EOS_InvalidParameters); }
	Call.Send([LobbyId, User, Target, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		std::shared_ptr<const FEOSLobbyState> Lobby;
		const EOS_EResult Check = CheckOwnerAction(S, C, LobbyId, User, Target, Lobby);
		if (Check != EOS_Success) { return C.Reply(Check, nullptr); }
		// Promoting the current owner succeeds without a new version and without any notice; the
		// answer then carries the lobby as it was.
		if (Target != User)
		{
			std::shared_ptr<FEOSLobbyState> Next = S.Edit(Lobby->Id);
			// Only the owner id changes. The members keep their places in the list, so the join
			// order is not affected by promotions.
			Next->OwnerId = Target;
			S.Commit(Next);
			std::vector<std::string> All;
			for (const FEOSLobbyMember& Member : Next->Members) { All.push_back(Member.ProductUserId); }
			// Told to everyone, the old and the new owner included. These notices are made before
			// the reply here, while a join replies first.
			S.NotifyMemberStatus(Next, All, Target, EOS_LMS_PROMOTED);
			// The answer has to carry the new version; otherwise the caller's copy would still
			// name the old owner.
			Lobby = Next;
		}
		C.Reply(EOS_Success, AnswerWithLobby<EOS_Lobby_PromoteMemberCallbackInfo>(Lobby, ClientData, CompletionDelegate));
	});
}

// --- Writes --------------------------------------------------------------------------------------------

EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_UpdateLobbyModification(EOS_HLobby Handle, const EOS_Lobby_UpdateLobbyModificationOptions* Options, EOS_HLobbyModification* OutLobbyModificationHandle)
{
	FEOSCallScope Scope("EOS_Lobby_UpdateLobbyModification", Handle, EEOSHandleKind::Lobby);
	// Cleared before anything can fail, so the caller never keeps an old value when the call is
	// refused.
	if (OutLobbyModificationHandle) { *OutLobbyModificationHandle = nullptr; }
	if (!Scope) { return EOS_InvalidHandle; }
	const int32 Version = EOSApiVersion(Options);
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST);
	// Without an output pointer there would be nowhere to put the handle, so this counts as a bad
	// argument like the others.
	if (Result == EOS_Success && (!OutLobbyModificationHandle || !Options->LobbyId || !EOSIds::IsKnown(Options->LocalUserId))) { Result = EOS_InvalidParameters; }
	if (Result == EOS_Success)
	{
		// A modification is of a lobby the local user is in, as the platform knows it.
		auto Found = Scope.Platform->Lobbies.find(EOSText::Lower(Options->LobbyId));
		const std::string User = EOSIds::Text(Options->LocalUserId);
		// One result for three cases: the platform does not hold the lobby, the user is not in it,
		// or the user is not logged in. This looks at the platform's copy, which may be behind;
		// the service checks the membership again when the modification is sent.
		if (Found == Scope.Platform->Lobbies.end() || !Found->second->FindMember(User) || !Scope.Platform->IsConnectLoggedIn(User)) { Result = EOS_NotFound; }
		else if (EOSTakeSyncFailure(Scope.Function)) { Result = EOS_UnexpectedError; }
		else
		{
			// The object holds the lobby's id and the user, not a copy of the lobby. The changes
			// collected in it are applied to whatever version is current when
			// EOS_Lobby_UpdateLobby reaches the service.
			std::unique_ptr<FEOSLobbyModificationObject> Object = std::make_unique<FEOSLobbyModificationObject>();
			Object->LobbyId = Found->second->Id;
			Object->LocalUserId = User;
			*OutLobbyModificationHandle = reinterpret_cast<EOS_HLobbyModification>(Object.get());
			// Track takes ownership. The handle was read from the object before the move and still
			// points to it.
			Scope.State->Track(*OutLobbyModificationHandle, EEOSHandleKind::LobbyModification, Scope.Platform, std::move(Object));
		}
	}
	Scope.Log(Version, Options ? LobbyFields(Options->LobbyId, Options->LocalUserId) : FString(), Result);
	return Result;
}

EOS_DECLARE_FUNC(void) EOS_Lobby_UpdateLobby(EOS_HLobby Handle, const EOS_Lobby_UpdateLobbyOptions* Options, void* ClientData, EOS_Lobby_OnUpdateLobbyCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Lobby_UpdateLobby", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_UPDATELOBBY_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Lobby_UpdateLobbyCallbackInfo>(ClientData, CompletionDelegate), FString())) { return; }
	// The handle is resolved by kind, so a handle that does not lead to a lobby modification gives
	// null and is refused.
	FEOSLobbyModificationObject* Modification = FEOSSDKState::Get().ResolveObject<FEOSLobbyModificationObject>(Options->LobbyModificationHandle, EEOSHandleKind::LobbyModification, "EOS_Lobby_UpdateLobby");
	if (!Modification) { return Call.Refuse(EOS_InvalidHandle); }
	// The handle may be released right after the call: the service gets a copy (one, shared by the
	// call's copies on its way there).
	const std::shared_ptr<const FEOSLobbyModificationObject> Shared = std::make_shared<const FEOSLobbyModificationObject>(*Modification);
	Call.Send([Shared, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		const FEOSLobbyModificationObject& Copy = *Shared;
		std::shared_ptr<const FEOSLobbyState> Lobby = FindOpenLobby(S, C, Copy.LobbyId);
		if (!Lobby || !Lobby->FindMember(Copy.LocalUserId)) { return C.Reply(EOS_NotFound, nullptr); }
		// When a member who is not the owner mixes lobby changes with changes to its own
		// attributes, the whole modification is refused, its own part included.
		if (Copy.Changes.ChangesLobby() && Lobby->OwnerId != Copy.LocalUserId) { return C.Reply(EOS_Lobby_NotOwner, nullptr); }
		std::shared_ptr<FEOSLobbyState> Next = S.Edit(Lobby->Id);
		// The changes are tried on Next, which nobody else sees before the commit. On failure Next
		// is simply dropped, and that is what makes a modification apply whole or not at all.
		const EOS_EResult Result = ApplyChanges(*Next, Copy.LocalUserId, Copy.Changes);
		if (Result != EOS_Success) { return C.Reply(Result, nullptr); }
		// An empty modification still succeeds, but makes no version. Next is cleared so that the
		// answer uses the current lobby and neither notice below goes out.
		if (Copy.Changes.ChangesLobby() || Copy.Changes.ChangesMember()) { S.Commit(Next); }
		else { Next = nullptr; }
		C.Reply(EOS_Success, AnswerWithLobby<EOS_Lobby_UpdateLobbyCallbackInfo>(Next ? Next : Lobby, ClientData, CompletionDelegate));
		// One commit may lead to both notices, the lobby's first. They follow the reply, so the
		// writer has its answer before it hears of its own change.
		if (Next && Copy.Changes.ChangesLobby()) { S.NotifyLobbyUpdate(Next); }
		if (Next && Copy.Changes.ChangesMember()) { S.NotifyMemberUpdate(Next, Copy.LocalUserId); }
	});
}

// --- Reading lobbies -------------------------------------------------------------------------------------

namespace
{
	// The common body of the three calls that copy a lobby's details. They differ only in Find,
	// which gives the lobby or null, and null becomes EOS_NotFound. The callers prepare their
	// lookup values before the options are checked, so they have to cope with null options
	// themselves.
	template <typename OptionsType>
	EOS_EResult CopyDetails(const char* Function, EOS_HLobby Handle, const OptionsType* Options, int32 Expected, EOS_HLobbyDetails* OutHandle,
		TFunction<std::shared_ptr<const FEOSLobbyState>(FEOSPlatform&)> Find, const FString& Fields)
	{
		FEOSCallScope Scope(Function, Handle, EEOSHandleKind::Lobby);
		if (OutHandle) { *OutHandle = nullptr; }
		if (!Scope) { return EOS_InvalidHandle; }
		const int32 Version = EOSApiVersion(Options);
		EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, Expected);
		if (Result == EOS_Success && !OutHandle) { Result = EOS_InvalidParameters; }
		std::shared_ptr<const FEOSLobbyState> Lobby;
		if (Result == EOS_Success)
		{
			Lobby = Find(*Scope.Platform);
			if (!Lobby) { Result = EOS_NotFound; }
			else if (EOSTakeSyncFailure(Function)) { Result = EOS_UnexpectedError; }
			else { *OutHandle = EOSNewLobbyDetails(*Scope.Platform, Lobby); }
		}
		// A bad handle returned earlier; every other outcome, good or bad, is logged here once.
		Scope.Log(Version, Fields, Result);
		return Result;
	}
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_CopyLobbyDetailsHandle(EOS_HLobby Handle, const EOS_Lobby_CopyLobbyDetailsHandleOptions* Options, EOS_HLobbyDetails* OutLobbyDetailsHandle)
{
	// The platform keeps its lobbies under lower-case ids, so the id is lowered before the search.
	const std::string LobbyId = Options ? EOSText::Lower(EOSText::From(Options->LobbyId)) : std::string();
	const std::string User = Options ? EOSIds::Text(Options->LocalUserId) : std::string();
	return CopyDetails("EOS_Lobby_CopyLobbyDetailsHandle", Handle, Options, EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, OutLobbyDetailsHandle,
		[LobbyId, User](FEOSPlatform& Platform) -> std::shared_ptr<const FEOSLobbyState> {
			auto Found = Platform.Lobbies.find(LobbyId);
			// The user has to be logged in on this platform, but membership is not asked for: it
			// is enough that the platform holds the lobby.
			if (Found == Platform.Lobbies.end() || User.empty() || !Platform.IsConnectLoggedIn(User)) { return nullptr; }
			return Found->second;
		},
		Options ? LobbyFields(Options->LobbyId, Options->LocalUserId) : FString());
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_CopyLobbyDetailsHandleByInviteId(EOS_HLobby Handle, const EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions* Options, EOS_HLobbyDetails* OutLobbyDetailsHandle)
{
	const std::string InviteId = Options ? EOSText::Lower(EOSText::From(Options->InviteId)) : std::string();
	return CopyDetails("EOS_Lobby_CopyLobbyDetailsHandleByInviteId", Handle, Options, EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST, OutLobbyDetailsHandle,
		[InviteId](FEOSPlatform& Platform) -> std::shared_ptr<const FEOSLobbyState> {
			// The map holds the lobby as it was when the invite was sent, so the details do not
			// show what has changed since. Rejecting an invite takes its id off the pending list
			// but leaves this entry.
			auto Found = Platform.InviteLobbies.find(InviteId);
			return Found != Platform.InviteLobbies.end() ? Found->second : nullptr;
		},
		FString::Printf(TEXT("InviteId=%s"), InviteId.c_str()));
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(EOS_HLobby Handle, const EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions* Options, EOS_HLobbyDetails* OutLobbyDetailsHandle)
{
	// Null options give 0 here, but the version check refuses them before the number is used.
	const uint64 EventId = Options ? Options->UiEventId : 0;
	return CopyDetails("EOS_Lobby_CopyLobbyDetailsHandleByUiEventId", Handle, Options, EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST, OutLobbyDetailsHandle,
		[EventId](FEOSPlatform& Platform) -> std::shared_ptr<const FEOSLobbyState> {
			auto Found = Platform.UiEventLobbies.find(EventId);
			return Found != Platform.UiEventLobbies.end() ? Found->second : nullptr;
		},
		FString::Printf(TEXT("UiEventId=%llu"), (unsigned long long)EventId));
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_GetRTCRoomName(EOS_HLobby Handle, const EOS_Lobby_GetRTCRoomNameOptions* Options, char* OutBuffer, uint32_t* InOutBufferLength)
{
	FEOSCallScope Scope("EOS_Lobby_GetRTCRoomName", Handle, EEOSHandleKind::Lobby);
	if (!Scope) { return EOS_InvalidHandle; }
	const int32 Version = EOSApiVersion(Options);
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, EOS_LOBBY_GETRTCROOMNAME_API_LATEST);
	if (Result == EOS_Success && (!Options->LobbyId || !EOSIds::IsKnown(Options->LocalUserId))) { Result = EOS_InvalidParameters; }
	if (Result == EOS_Success && EOSTakeSyncFailure(Scope.Function)) { Result = EOS_UnexpectedError; }
	if (Result == EOS_Success)
	{
		auto Found = Scope.Platform->Lobbies.find(EOSText::Lower(Options->LobbyId));
		// A lobby that is not found and a user who is not a member both come out as a null Member,
		// which leaves one test for the line below.
		const FEOSLobbyMember* Member = Found != Scope.Platform->Lobbies.end() ? Found->second->FindMember(EOSIds::TextView(Options->LocalUserId)) : nullptr;
		// Being in the lobby is not enough: a member whose platform has no RTC is not in the room
		// and gets EOS_NotFound, even if others in the lobby are connected.
		Result = Member && Member->bInRoom ? EOSText::WriteBuffer(Found->second->RoomName, OutBuffer, InOutBufferLength) : EOS_NotFound;
	}
	Scope.Log(Version, Options ? LobbyFields(Options->LobbyId, Options->LocalUserId) : FString(), Result);
	return Result;
}

// --- Invites -------------------------------------------------------------------------------------------

EOS_DECLARE_FUNC(void) EOS_Lobby_SendInvite(EOS_HLobby Handle, const EOS_Lobby_SendInviteOptions* Options, void* ClientData, EOS_Lobby_OnSendInviteCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Lobby_SendInvite", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_SENDINVITE_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Lobby_SendInviteCallbackInfo>(ClientData, CompletionDelegate), LobbyTargetFields(Options))) { return; }
	std::string LobbyId, User, Target;
	if (!ReadLobbyTarget(Options, LobbyId, User, Target)) { return Call.Refuse(EOS_InvalidParameters); }
	Call.Send([LobbyId, User, Target, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		std::shared_ptr<const FEOSLobbyState> Lobby = FindOpenLobby(S, C, LobbyId);
		if (!Lobby) { return C.Reply(EOS_NotFound, nullptr); }
		// A sender outside the lobby gets the same failure as a lobby that forbids invites, not
		// EOS_NotFound. Whether the target is already a member is not looked at.
		if (!Lobby->FindMember(User) || !Lobby->bAllowInvites) { return C.Reply(EOS_Lobby_InviteFailed, nullptr); }
		FEOSInvite Invite;
		// The id has its own length limit, because the game later reads it back through a buffer
		// of its own.
		Invite.Id = S.TakeId(S.NextInviteId, EOS_LOBBY_INVITEID_MAX_LENGTH);
		Invite.LobbyId = Lobby->Id;
		Invite.SenderId = User;
		Invite.TargetId = Target;
		// The number serves two readers: the join compares it with that of a kick, and
		// EOS_Lobby_QueryInvites sorts by it.
		Invite.Sequence = S.NextSequence++;
		Invite.Lobby = Lobby;
		// Stored under the lower-case id while Invite.Id keeps its own spelling, so lookups ignore
		// case but the game is given the id as it was made.
		S.Invites[EOSText::Lower(Invite.Id)] = Invite;
		// Sending an invite does not change the lobby, so there is no version for the platform to
		// take over, and the null lobby leaves LobbyId null in the answer.
		C.Reply(EOS_Success, AnswerWithLobby<EOS_Lobby_SendInviteCallbackInfo>(nullptr, ClientData, CompletionDelegate));
		const std::string InviteId = Invite.Id;
		S.DeliverToUsers({ Target }, TEXT("EOS_Lobby_AddNotifyLobbyInviteReceived"), [Invite](FEOSPlatform& Platform, const std::string& Recipient) {
			// The pending list is kept per user, since one platform may have several users logged
			// in.
			std::vector<std::string>& Pending = Platform.Invites[Recipient];
			// The id may be on the list already if a query was answered before this delivery, and
			// listing it twice would make the invite count wrong.
			if (std::find(Pending.begin(), Pending.end(), Invite.Id) == Pending.end()) { Pending.push_back(Invite.Id); }
			// Stored before the game is told, so it can copy the lobby's details by invite id from
			// inside its notification.
			Platform.InviteLobbies[EOSText::Lower(Invite.Id)] = Invite.Lobby;
			EOS_Lobby_LobbyInviteReceivedCallbackInfo Info{};
			// This points into the captured invite and is good only while the notification runs; a
			// game that needs the id later has to copy it.
			Info.InviteId = Invite.Id.c_str();
			Info.LocalUserId = EOSProductUserId(Recipient);
			// Mind the direction: LocalUserId is the one invited, and TargetUserId is the one who
			// sent the invite.
			Info.TargetUserId = EOSProductUserId(Invite.SenderId);
			EOSNotify<EOS_Lobby_LobbyInviteReceivedCallbackInfo, EOS_Lobby_OnLobbyInviteReceivedCallback>(Platform, TEXT("LobbyInviteReceived"), Info);
		});
	});
}

namespace
{
	void ForgetInvite(FEOSPlatform& Platform, const std::string& User, const std::string& InviteId)
	{
		// The comparison is exact, so callers have to pass the id as the service made it, not the
		// lowered form used for lookups. Nothing happens when the id is absent, which matters
		// because a rejection may run this twice on the same platform.
		std::vector<std::string>& Pending = Platform.Invites[User];
		Pending.erase(std::remove(Pending.begin(), Pending.end(), InviteId), Pending.end());
	}
}

EOS_DECLARE_FUNC(void) EOS_Lobby_RejectInvite(EOS_HLobby Handle, const EOS_Lobby_RejectInviteOptions* Options, void* ClientData, EOS_Lobby_OnRejectInviteCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Lobby_RejectInvite", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_REJECTINVITE_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Lobby_RejectInviteCallbackInfo>(ClientData, CompletionDelegate),
		Options ? FString::Printf(TEXT("InviteId=%s LocalUserId=%s"), Options->InviteId ? Options->InviteId : "", EOSIds::Text(Options->LocalUserId).c_str()) : FString())) { return; }
	if (!Options->InviteId || !EOSIds::IsKnown(Options->LocalUserId)) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string InviteId = EOSText::Lower(Options->InviteId);
	const std::string User = EOSIds::Text(Options->LocalUserId);
	Call.Send([InviteId, User, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		auto Found = S.Invites.find(InviteId);
		// The three cases share one answer, so a user cannot find out whether an invite for
		// someone else exists. Rejecting the same invite twice also ends here the second time.
		if (Found == S.Invites.end() || Found->second.bRejected || Found->second.TargetId != User) { return C.Reply(EOS_NotFound, nullptr); }
		// The entry is marked and not erased. From then on the join after a kick and the invite
		// query both pass over it.
		Found->second.bRejected = true;
		const FEOSInvite Invite = Found->second;
		C.Reply(EOS_Success, [Invite, User, ClientData, CompletionDelegate](FEOSPlatform& Platform, EOS_EResult Result) {
			// Done in the answer as well as in the delivery below, so the list is already right
			// when the callback runs.
			ForgetInvite(Platform, User, Invite.Id);
			EOSAnswer<EOS_Lobby_RejectInviteCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_Lobby_RejectInviteCallbackInfo& Info) { Info.InviteId = Invite.Id.c_str(); });
		});
		// Reaches the user's platforms, so the invite also goes from the list of one that did not
		// make the call.
		S.DeliverToUsers({ User }, TEXT("EOS_Lobby_AddNotifyLobbyInviteRejected"), [Invite](FEOSPlatform& Platform, const std::string& Recipient) {
			ForgetInvite(Platform, Recipient, Invite.Id);
			EOS_Lobby_LobbyInviteRejectedCallbackInfo Info{};
			Info.InviteId = Invite.Id.c_str();
			Info.LocalUserId = EOSProductUserId(Recipient);
			// As with a received invite, this is the sender and not the one who rejected.
			Info.TargetUserId = EOSProductUserId(Invite.SenderId);
			Info.LobbyId = Invite.Lobby->Id.c_str();
			EOSNotify<EOS_Lobby_LobbyInviteRejectedCallbackInfo, EOS_Lobby_OnLobbyInviteRejectedCallback>(Platform, TEXT("LobbyInviteRejected"), Info);
		});
	});
}

EOS_DECLARE_FUNC(void) EOS_Lobby_QueryInvites(EOS_HLobby Handle, const EOS_Lobby_QueryInvitesOptions* Options, void* ClientData, EOS_Lobby_OnQueryInvitesCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Lobby_QueryInvites", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_QUERYINVITES_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Lobby_QueryInvitesCallbackInfo>(ClientData, CompletionDelegate), Options ? LobbyFields(nullptr, Options->LocalUserId) : FString())) { return; }
	if (!EOSIds::IsKnown(Options->LocalUserId)) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string User = EOSIds::Text(Options->LocalUserId);
	Call.Send([User, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Platform = C.GetPlatform();
		if (!Platform) { return; }
		if (!S.IsConnectLoggedIn(C.GetPlatformId(), User)) { return C.Reply(EOS_InvalidUser, nullptr); }
		std::vector<FEOSInvite> Pending;
		for (const auto& Pair : S.Invites)
		{
			const FEOSInvite& Invite = Pair.second;
			// The product is read from the copy of the lobby inside the invite. Whether the lobby
			// is still open, or the user has joined it since, makes no difference, so such invites
			// are listed too.
			if (Invite.TargetId == User && !Invite.bRejected && Invite.Lobby->ProductKey == FEOSServiceData::ProductKeyOf(*Platform)) { Pending.push_back(Invite); }
		}
		// The invites are stored by id, which says nothing about time. Sorting by number makes
		// index 0 the oldest one.
		std::sort(Pending.begin(), Pending.end(), [](const FEOSInvite& A, const FEOSInvite& B) { return A.Sequence < B.Sequence; });
		C.Reply(EOS_Success, [Pending, User, ClientData, CompletionDelegate](FEOSPlatform& Target, EOS_EResult Result) {
			std::vector<std::string>& Ids = Target.Invites[User];
			// The list is replaced, not added to, so invites rejected elsewhere disappear. The
			// lobby copies are only added or overwritten.
			Ids.clear();
			for (const FEOSInvite& Invite : Pending)
			{
				Ids.push_back(Invite.Id);
				Target.InviteLobbies[EOSText::Lower(Invite.Id)] = Invite.Lobby;
			}
			EOSAnswer<EOS_Lobby_QueryInvitesCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_Lobby_QueryInvitesCallbackInfo& Info) { Info.LocalUserId = EOSProductUserId(User); });
		});
	});
}

EOS_DECLARE_FUNC(uint32_t) EOS_Lobby_GetInviteCount(EOS_HLobby Handle, const EOS_Lobby_GetInviteCountOptions* Options)
{
	FEOSCallScope Scope("EOS_Lobby_GetInviteCount", Handle, EEOSHandleKind::Lobby);
	// A bad handle or bad options count as no invites, since this call has no way to return an
	// error.
	if (!Scope || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_LOBBY_GETINVITECOUNT_API_LATEST) != EOS_Success) { return 0; }
	// Counts the platform's list, filled by queries and deliveries. Using find rather than the
	// index operator keeps a mere question from making an empty list.
	auto Found = Scope.Platform->Invites.find(EOSIds::Text(Options->LocalUserId));
	return Found != Scope.Platform->Invites.end() ? (uint32_t)Found->second.size() : 0;
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_GetInviteIdByIndex(EOS_HLobby Handle, const EOS_Lobby_GetInviteIdByIndexOptions* Options, char* OutBuffer, int32_t* InOutBufferLength)
{
	FEOSCallScope Scope("EOS_Lobby_GetInviteIdByIndex", Handle, EEOSHandleKind::Lobby);
	if (!Scope) { return EOS_InvalidHandle; }
	const int32 Version = EOSApiVersion(Options);
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, EOS_LOBBY_GETINVITEIDBYINDEX_API_LATEST);
	if (Result == EOS_Success)
	{
		auto Found = Scope.Platform->Invites.find(EOSIds::Text(Options->LocalUserId));
		// The first test has to come first, as the second reads through Found. The valid indices
		// run from 0 to the count less one.
		if (Found == Scope.Platform->Invites.end() || Options->Index >= Found->second.size()) { Result = EOS_NotFound; }
		else { Result = EOSText::WriteBuffer(Found->second[Options->Index], OutBuffer, InOutBufferLength); }
	}
	Scope.Log(Version, Options ? FString::Printf(TEXT("Index=%u"), Options->Index) : FString(), Result);
	return Result;
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_CreateLobbySearch(EOS_HLobby Handle, const EOS_Lobby_CreateLobbySearchOptions* Options, EOS_HLobbySearch* OutLobbySearchHandle)
{
	FEOSCallScope Scope("EOS_Lobby_CreateLobbySearch", Handle, EEOSHandleKind::Lobby);
	if (OutLobbySearchHandle) { *OutLobbySearchHandle = nullptr; }
	if (!Scope) { return EOS_InvalidHandle; }
	const int32 Version = EOSApiVersion(Options);
	EOS_EResult Result = FEOSCallScope::CheckVersion(Options, Version, EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST);
	// Zero results are refused and not taken to mean no limit.
	if (Result == EOS_Success && (!OutLobbySearchHandle || Options->MaxResults < 1 || Options->MaxResults > EOS_LOBBY_MAX_SEARCH_RESULTS)) { Result = EOS_InvalidParameters; }
	if (Result == EOS_Success && EOSTakeSyncFailure(Scope.Function)) { Result = EOS_UnexpectedError; }
	if (Result == EOS_Success)
	{
		std::unique_ptr<FEOSLobbySearchObject> Object = std::make_unique<FEOSLobbySearchObject>();
		// Only the limit is set here; the search has no other criteria when it is created.
		Object->MaxResults = Options->MaxResults;
		*OutLobbySearchHandle = reinterpret_cast<EOS_HLobbySearch>(Object.get());
		// The same pattern as for modifications: the address is the handle and the tracker owns
		// the object.
		Scope.State->Track(*OutLobbySearchHandle, EEOSHandleKind::LobbySearch, Scope.Platform, std::move(Object));
	}
	Scope.Log(Version, Options ? FString::Printf(TEXT("MaxResults=%u"), Options->MaxResults) : FString(), Result);
	return Result;
}

// --- Notifications ---------------------------------------------------------------------------------------

#define EOS_LOBBY_NOTIFICATION(Name, VersionMacro) \
	EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotify##Name(EOS_HLobby Handle, const EOS_Lobby_AddNotify##Name##Options* Options, void* ClientData, EOS_Lobby_On##Name##Callback NotificationFn) \
	{ \
		return EOSAddNotify("EOS_Lobby_AddNotify" #Name, Handle, EEOSHandleKind::Lobby, Options, VersionMacro, ClientData, reinterpret_cast<void*>(NotificationFn), TEXT(#Name)); \
	} \
	EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotify##Name(EOS_HLobby Handle, EOS_NotificationId InId) \
	{ \
		EOSRemoveNotify("EOS_Lobby_RemoveNotify" #Name, Handle, EEOSHandleKind::Lobby, TEXT(#Name), InId); \
	}

// Each use makes an add and a remove function from one name, so the two cannot disagree about the
// event. This one gives EOS_Lobby_AddNotifyLobbyUpdateReceived and
// EOS_Lobby_RemoveNotifyLobbyUpdateReceived, both under "LobbyUpdateReceived". The name also has
// to match the one the event is raised with, as "LobbyInviteReceived" does in the invite delivery
// above.
EOS_LOBBY_NOTIFICATION(LobbyUpdateReceived, EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST)
EOS_LOBBY_NOTIFICATION(LobbyMemberUpdateReceived, EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST)
EOS_LOBBY_NOTIFICATION(LobbyMemberStatusReceived, EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST)
EOS_LOBBY_NOTIFICATION(LobbyInviteReceived, EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST)
EOS_LOBBY_NOTIFICATION(LobbyInviteAccepted, EOS_LOBBY_ADDNOTIFYLOBBYINVITEACCEPTED_API_LATEST)
EOS_LOBBY_NOTIFICATION(LobbyInviteRejected, EOS_LOBBY_ADDNOTIFYLOBBYINVITEREJECTED_API_LATEST)
EOS_LOBBY_NOTIFICATION(JoinLobbyAccepted, EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST)

#undef EOS_LOBBY_NOTIFICATION

EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotifyRTCRoomConnectionChanged(EOS_HLobby Handle, const EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions* Options, void* ClientData, EOS_Lobby_OnRTCRoomConnectionChangedCallback NotificationFn)
{
	// A null lobby and a null user mean every lobby and every local user.
	const std::string LobbyFilter = Options && Options->LobbyId ? std::string(Options->LobbyId) : std::string();
	// Both filters are taken before the options are checked, hence the null tests. They are copied
	// into strings, so the registration does not depend on the caller's options staying alive.
	const std::string UserFilter = Options ? EOSIds::Text(Options->LocalUserId) : std::string();
	// Written out instead of made by the macro, because this is the one lobby notification here
	// that passes filters along.
	return EOSAddNotify("EOS_Lobby_AddNotifyRTCRoomConnectionChanged", Handle, EEOSHandleKind::Lobby, Options, EOS_LOBBY_ADDNOTIFYRTCROOMCONNECTIONCHANGED_API_LATEST,
		ClientData, reinterpret_cast<void*>(NotificationFn), TEXT("RTCRoomConnectionChanged"), LobbyFilter, UserFilter);
}

EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged(EOS_HLobby Handle, EOS_NotificationId InId)
{
	// Removing needs only the event name and the id; the filters play no part in it.
	EOSRemoveNotify("EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged", Handle, EEOSHandleKind::Lobby, TEXT("RTCRoomConnectionChanged"), InId);
}
