// Lobby creation, search and join, with the rejoin that drops a membership an earlier process left
// behind.
#include "TandemoraBackend_EOS.h"

#include "TandemoraEOSAttributes.h"
#include "TandemoraEOSCallback.h"
#include "TandemoraEOSPrivate.h"
#include "TandemoraSubsystem.h"
#include <string>

using namespace TandemoraEOS;

namespace
{
	// Upper bound for the member count in CreateLobby, which clamps the request instead of
	// refusing it.
	constexpr int32 MaxLobbyMembers = 64;
	constexpr int32 MaxSearchResults = 200;

	// FriendsOnly becomes "join via presence", as EOS has no permission level for friends as such.
	// Values not listed fall back to a publicly advertised lobby, so a new restricted visibility
	// needs its own case here.
	EOS_ELobbyPermissionLevel PermissionFromVisibility(ETandemoraLobbyVisibility Visibility)
	{
		switch (Visibility)
		{
		case ETandemoraLobbyVisibility::FriendsOnly:
			return EOS_LPL_JOINVIAPRESENCE;
		case ETandemoraLobbyVisibility::InviteOnly:
			return EOS_LPL_INVITEONLY;
		default:
			return EOS_LPL_PUBLICADVERTISED;
		}
	}

	// Equal and any value not listed give EOS_CO_EQUAL.
	EOS_EComparisonOp ComparisonOp(ETandemoraComparison Comparison)
	{
		switch (Comparison)
		{
		case ETandemoraComparison::NotEqual:
			return EOS_CO_NOTEQUAL;
		case ETandemoraComparison::Greater:
			return EOS_CO_GREATERTHAN;
		case ETandemoraComparison::GreaterOrEqual:
			return EOS_CO_GREATERTHANOREQUAL;
		case ETandemoraComparison::Less:
			return EOS_CO_LESSTHAN;
		case ETandemoraComparison::LessOrEqual:
			return EOS_CO_LESSTHANOREQUAL;
		default:
			return EOS_CO_EQUAL;
		}
	}

	// Shared by create and join, so that both enter the voice room alike. The mute state is the
	// current one in State, so a player who muted earlier also starts muted in the next lobby.
	EOS_Lobby_LocalRTCOptions MakeLocalRTCOptions(const FTandemoraEOSState& State)
	{
		EOS_Lobby_LocalRTCOptions Options = {};
		Options.ApiVersion = 2;
		Options.Flags = 0;
		Options.bUseManualAudioInput = EOS_FALSE;
		Options.bUseManualAudioOutput = EOS_FALSE;
		Options.bLocalAudioDeviceInputStartsMuted = State.bVoiceInputMuted ? EOS_TRUE : EOS_FALSE;
		return Options;
	}

	/** Adds one search parameter; false when the SDK refuses it. */
	EOS_EResult SetSearchParameter(EOS_HLobbySearch Search, const FString& Key, const FTandemoraAttribute& Value, EOS_EComparisonOp Op)
	{
		// Options points into Data, so Data has to stay alive until SetParameter has returned.
		FEOSAttributeData Data = MakeEOSAttributeData(Key, Value);
		EOS_LobbySearch_SetParameterOptions Options = {};
		Options.ApiVersion = 1;
		Options.Parameter = &Data.Get();
		Options.ComparisonOp = Op;
		// The SDK's own result goes back to FindLobbies, which stops at the first failure and
		// reports it.
		return EOS_LobbySearch_SetParameter(Search, &Options);
	}
}

// Needs both settings, a live platform and both kinds of login, because a lobby tied to presence
// shows up on the Epic account. Create and join ask once before the call and carry the answer to
// their completion, so a change in between can't make the two steps disagree.
bool UTandemoraBackend_EOS::IsLobbyPresenceEnabled() const
{
	return Settings().bLobbyPresence && Settings().bRequestPresenceScope && State && State->PlatformHandle && IsValidId(State->LocalProductUserId)
		&& IsValidId(State->LocalEpicAccountId);
}

// Called after a lobby tied to the presence was created or joined, to put back the text the game
// had set. Without an earlier text there is nothing to restore. A failure is only logged; the
// lobby operation goes on without waiting for it.
void UTandemoraBackend_EOS::ResendPresenceText()
{
	if (!State || State->LastPresenceText.IsEmpty())
	{
		return;
	}
	SetPresence(State->LastPresenceText, [](const FTandemoraError& Error)
	{
		if (!Error.IsSuccess())
		{
			UE_LOG(LogTandemora, Warning, TEXT("Could not restore the presence text after joining a lobby: %s"), *EscapeForLog(Error.Message));
		}
	});
}

// ---------------------------------------------------------------------------------------------
// Create
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::CreateLobby(const FTandemoraLobbySettings& Settings, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion)
{
	// Creation runs in three steps: the SDK call here, OnCreateLobbyComplete, which writes the
	// attributes, and OnCreatedLobbyAttributesSet, which reports the lobby. Completion is moved
	// along the chain and is called by whichever step ends it.
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError(), FTandemoraLobby());
		return;
	}
	const bool bPresence = IsLobbyPresenceEnabled();
	const bool bHasRTC = State->GetRTCInterface() != nullptr;
	// Missing RTC is no error: the lobby is still created, with bEnableRTCRoom off.
	if (Settings.bVoiceChat && !bHasRTC)
	{
		UE_LOG(LogTandemora, Warning, TEXT("The lobby gets no voice chat: the EOS platform was created without RTC"));
	}
	// Options keeps raw pointers to this text and to RTCOptions, so both must be locals that live
	// until CallEOS has made the call.
	const std::string BucketUtf8 = TCHAR_TO_UTF8(*Settings.Bucket);
	const EOS_Lobby_LocalRTCOptions RTCOptions = MakeLocalRTCOptions(*State);
	EOS_Lobby_CreateLobbyOptions Options = {};
	Options.ApiVersion = 10;
	Options.LocalUserId = State->LocalProductUserId;
	// Out-of-range requests are adjusted: 0 becomes 1 and 100 becomes 64.
	Options.MaxLobbyMembers = (uint32)FMath::Clamp(Settings.MaxMembers, 1, MaxLobbyMembers);
	Options.PermissionLevel = PermissionFromVisibility(Settings.Visibility);
	Options.bPresenceEnabled = bPresence ? EOS_TRUE : EOS_FALSE;
	Options.bAllowInvites = EOS_TRUE;
	Options.BucketId = BucketUtf8.c_str();
	// Host migration stays on, so the lobby survives its owner: another member is promoted when
	// the owner leaves.
	Options.bDisableHostMigration = EOS_FALSE;
	Options.bEnableRTCRoom = Settings.bVoiceChat && bHasRTC ? EOS_TRUE : EOS_FALSE;
	Options.LocalRTCOptions = &RTCOptions;
	// Null lets EOS choose the id, which then arrives in the completion info.
	Options.LobbyId = nullptr;
	// JoinEOSLobby enters lobbies by id, whatever their permission level. Without this flag those
	// joins would be refused.
	Options.bEnableJoinById = EOS_TRUE;
	// Since joining by id is open, a kicked member could otherwise come straight back with the id
	// it already knows.
	Options.bRejoinAfterKickRequiresInvite = EOS_TRUE;

	// The bucket is also stored as an ordinary attribute under its own key, because FindLobbies
	// filters on that attribute. Without it a new lobby would not turn up in searches.
	FTandemoraAttributeMap LobbyAttributes = Settings.Attributes;
	FTandemoraAttribute Bucket;
	Bucket.StringValue = Settings.Bucket;
	AttributeMapAdd(LobbyAttributes, TandemoraEOSKeys::Bucket, Bucket);
	FTandemoraAttributeMap MemberAttributes = WriteLocalMemberAttributes(LocalMember);
	if (bPresence)
	{
		UE_LOG(LogTandemora, Log, TEXT("Creating a lobby tied to the Epic presence"));
	}
	// The callback holds the backend weakly but the state strongly: the backend may shut down
	// before the SDK answers, while the state must still be there for the next step.
	FWeakBackend WeakThis(this);
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	// A copy of the lobby interface and the user id. Deinitialize clears both sources in the
	// state, yet LeaveLobbyOfGoneBackend needs them to leave a lobby that was entered in the
	// meantime.
	const FEOSLobbyCaller Caller{EOS_Platform_GetLobbyInterface(State->PlatformHandle), State->LocalProductUserId};
	CallEOS(EOS_Lobby_CreateLobby, Caller.Lobbies, Options,
		[WeakThis, InState, Caller, bPresence, LobbyAttributes, MemberAttributes, Completion = MoveTemp(Completion)](const EOS_Lobby_CreateLobbyCallbackInfo& Info) mutable
	{
		OnCreateLobbyComplete(WeakThis, InState, Caller, Info.ResultCode, FromUtf8(Info.LobbyId), bPresence, LobbyAttributes, MemberAttributes, MoveTemp(Completion));
	});
}

// For a lobby entered while the backend was shutting down: nobody is left to manage it, and the
// membership would otherwise stay behind on the service. It uses the copies in Caller and not the
// state, whose user and platform are already cleared. The result is ignored, as there is no one to
// tell.
void UTandemoraBackend_EOS::LeaveLobbyOfGoneBackend(const FEOSLobbyCaller& Caller, const FString& LobbyId)
{
	UE_LOG(LogTandemora, Log, TEXT("Leaving lobby %s again: the EOS backend shut down while entering it"), *EscapeForLog(LobbyId));
	const std::string LobbyIdUtf8 = TCHAR_TO_UTF8(*LobbyId);
	EOS_Lobby_LeaveLobbyOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = Caller.LocalUserId;
	Options.LobbyId = LobbyIdUtf8.c_str();
	CallEOS(EOS_Lobby_LeaveLobby, Caller.Lobbies, Options, [](const EOS_Lobby_LeaveLobbyCallbackInfo&) {});
}

void UTandemoraBackend_EOS::OnCreateLobbyComplete(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FEOSLobbyCaller& Caller, EOS_EResult Result, const FString& LobbyId, bool bPresence,
	const FTandemoraAttributeMap& LobbyAttributes, const FTandemoraAttributeMap& MemberAttributes, FTandemoraLobbyCallback Completion)
{
	if (Result != EOS_EResult::EOS_Success)
	{
		Completion(EOSResultError(Result, TEXT("CreateLobby")), FTandemoraLobby());
		return;
	}
	// A backend that is gone doesn't end the chain here. The lobby exists by now, so the next step
	// has to run in order to leave it.
	UTandemoraBackend_EOS* Backend = ResolveBackend(WeakBackend, InState);
	if (bPresence && Backend)
	{
		Backend->ResendPresenceText();
	}
	// Called on the state and not on the backend, so it can be reached in either case; its outcome
	// goes to OnCreatedLobbyAttributesSet.
	InState->WriteEOSLobbyAttributes(LobbyId, LobbyAttributes, MemberAttributes, [WeakBackend, InState, Caller, LobbyId, Completion = MoveTemp(Completion)](const FTandemoraError& Error) mutable
	{
		OnCreatedLobbyAttributesSet(WeakBackend, InState, Caller, LobbyId, Error, MoveTemp(Completion));
	});
}

// Last step of creation. A lobby without its attributes could not be found or read properly by
// others, so it is left again and creation counts as failed.
void UTandemoraBackend_EOS::OnCreatedLobbyAttributesSet(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FEOSLobbyCaller& Caller, const FString& LobbyId, const FTandemoraError& Error,
	FTandemoraLobbyCallback Completion)
{
	UTandemoraBackend_EOS* Backend = ResolveBackend(WeakBackend, InState);
	if (!Error.IsSuccess())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Lobby %s was created, but its attributes could not be set (%s); leaving it"), *EscapeForLog(LobbyId), *EscapeForLog(Error.Message));
		if (Backend)
		{
			// The caller hears only after the leave has finished, and gets the attribute error
			// that caused it; the result of the leave itself is dropped.
			Backend->LeaveLobby(LobbyId, [Error, Completion = MoveTemp(Completion)](const FTandemoraError&) { Completion(Error, FTandemoraLobby()); });
			return;
		}
		LeaveLobbyOfGoneBackend(Caller, LobbyId);
		Completion(Error, FTandemoraLobby());
		return;
	}
	// The attributes were set, but the backend went in the meantime: leave the lobby and report a
	// failure, so the caller doesn't believe it is in one.
	if (!Backend)
	{
		LeaveLobbyOfGoneBackend(Caller, LobbyId);
		Completion(NotLoggedInToEOSError(), FTandemoraLobby());
		return;
	}
	// Chat now follows the new lobby; values remembered from an earlier one must not be compared
	// with its members.
	InState->ChatLobbyId = LobbyId;
	InState->LastChatValues.Empty();
	FTandemoraLobby Lobby;
	InState->CopyLobbyDetails(LobbyId, Lobby);
	// Set separately because the result of the copy isn't checked: the caller gets a usable id
	// even if the details could not be read.
	Lobby.LobbyId = LobbyId;
	Completion(FTandemoraError(), Lobby);
}

// ---------------------------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::FindLobbies(const FTandemoraLobbySearch& Search, FTandemoraLobbyListCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError(), TArray<FTandemoraLobby>());
		return;
	}
	EOS_Lobby_CreateLobbySearchOptions SearchOptions = {};
	SearchOptions.ApiVersion = 1;
	// Clamped like the member count: 0 asks for 1 result and 500 for 200.
	SearchOptions.MaxResults = (uint32)FMath::Clamp(Search.MaxResults, 1, MaxSearchResults);
	EOS_HLobbySearch SearchHandle = nullptr;
	const EOS_EResult CreateResult = EOS_Lobby_CreateLobbySearch(EOS_Platform_GetLobbyInterface(State->PlatformHandle), &SearchOptions, &SearchHandle);
	// Success with a null handle is treated as a failure too. It is reported as
	// EOS_UnexpectedError, since EOSResultError would turn EOS_Success into "no error" and the
	// caller would see a successful empty search.
	if (CreateResult != EOS_EResult::EOS_Success || !SearchHandle)
	{
		Completion(EOSResultError(CreateResult != EOS_EResult::EOS_Success ? CreateResult : EOS_EResult::EOS_UnexpectedError, TEXT("CreateLobbySearch")), TArray<FTandemoraLobby>());
		return;
	}
	// A search that lost one of its conditions would answer with lobbies it was not asked for.
	FTandemoraAttribute Bucket;
	Bucket.StringValue = Search.Bucket;
	// Matches the bucket attribute that CreateLobby writes, so only lobbies of the same bucket are
	// found. The filters are added on top, and a lobby has to meet all of them.
	EOS_EResult ParameterResult = SetSearchParameter(SearchHandle, TandemoraEOSKeys::Bucket, Bucket, EOS_CO_EQUAL);
	// The loop condition ends the loop at the first refused filter, and ParameterResult keeps that
	// code for the report.
	for (int32 Index = 0; ParameterResult == EOS_EResult::EOS_Success && Index < Search.Filters.Num(); ++Index)
	{
		const FTandemoraSearchFilter& Filter = Search.Filters[Index];
		ParameterResult = SetSearchParameter(SearchHandle, Filter.Key, Filter.Value, ComparisonOp(Filter.Comparison));
	}
	if (ParameterResult != EOS_EResult::EOS_Success)
	{
		// From creation on, the search handle belongs to this code. It is released here if the
		// search never starts, otherwise in OnFindLobbiesComplete.
		EOS_LobbySearch_Release(SearchHandle);
		Completion(EOSResultError(ParameterResult, TEXT("SetParameter")), TArray<FTandemoraLobby>());
		return;
	}
	EOS_LobbySearch_FindOptions FindOptions = {};
	FindOptions.ApiVersion = 1;
	FindOptions.LocalUserId = State->LocalProductUserId;
	// The handle travels by value into the callback, which takes over releasing it. No weak
	// backend is needed, as the results are read through the state.
	CallEOS(EOS_LobbySearch_Find, SearchHandle, FindOptions, [SearchHandle, InState = State.ToSharedRef(), Completion = MoveTemp(Completion)](const EOS_LobbySearch_FindCallbackInfo& Info) mutable
	{
		OnFindLobbiesComplete(InState, Info.ResultCode, SearchHandle, MoveTemp(Completion));
	});
}

void UTandemoraBackend_EOS::OnFindLobbiesComplete(const FTandemoraEOSStateRef& InState, EOS_EResult Result, EOS_HLobbySearch Search, FTandemoraLobbyListCallback Completion)
{
	TArray<FTandemoraLobby> Lobbies;
	if (Result == EOS_EResult::EOS_Success)
	{
		Lobbies = ReadEOSSearchResults(Search, &InState.Get());
	}
	// Release only after the results are read, since they are fetched through this handle, and
	// before Completion, so that no path can skip it.
	EOS_LobbySearch_Release(Search);
	// EOS_NotFound means that nothing matched. For the caller that is a successful search with an
	// empty list, not an error.
	if (Result == EOS_EResult::EOS_Success || Result == EOS_EResult::EOS_NotFound)
	{
		Completion(FTandemoraError(), Lobbies);
		return;
	}
	Completion(EOSResultError(Result, TEXT("LobbySearch")), TArray<FTandemoraLobby>());
}

// ---------------------------------------------------------------------------------------------
// Join
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::JoinLobby(const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError(), FTandemoraLobby());
		return;
	}
	// The first attempt. Passing false allows one automatic leave and rejoin, should the join
	// reveal a leftover membership.
	JoinEOSLobby(LobbyId, LocalMember, MoveTemp(Completion), false);
}

void UTandemoraBackend_EOS::JoinEOSLobby(const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion, bool bRejoin)
{
	// Checked again although JoinLobby did so: OnRejoinLeaveComplete comes straight here after a
	// leave, and the login may have ended meanwhile.
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError(), FTandemoraLobby());
		return;
	}
	const bool bPresence = IsLobbyPresenceEnabled();
	const std::string LobbyIdUtf8 = TCHAR_TO_UTF8(*LobbyId);
	const EOS_Lobby_LocalRTCOptions RTCOptions = MakeLocalRTCOptions(*State);
	EOS_Lobby_JoinLobbyByIdOptions Options = {};
	Options.ApiVersion = 3;
	Options.LobbyId = LobbyIdUtf8.c_str();
	Options.LocalUserId = State->LocalProductUserId;
	Options.bPresenceEnabled = bPresence ? EOS_TRUE : EOS_FALSE;
	Options.LocalRTCOptions = &RTCOptions;
	FTandemoraAttributeMap MemberAttributes = WriteLocalMemberAttributes(LocalMember);
	FWeakBackend WeakThis(this);
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	// Copied for the same reason as in CreateLobby: to leave the lobby if the backend is gone by
	// the time the join completes.
	const FEOSLobbyCaller Caller{EOS_Platform_GetLobbyInterface(State->PlatformHandle), State->LocalProductUserId};
	// LocalMember is captured next to the attributes made from it, because a rejoin starts over
	// with JoinEOSLobby and needs the original.
	CallEOS(EOS_Lobby_JoinLobbyById, Caller.Lobbies, Options,
		[WeakThis, InState, Caller, LobbyId, bPresence, bRejoin, LocalMember, MemberAttributes, Completion = MoveTemp(Completion)](const EOS_Lobby_JoinLobbyByIdCallbackInfo& Info) mutable
	{
		OnJoinLobbyByIdComplete(WeakThis, InState, Caller, Info.ResultCode, LobbyId, bPresence, bRejoin, LocalMember, MemberAttributes, MoveTemp(Completion));
	});
}

void UTandemoraBackend_EOS::OnJoinLobbyByIdComplete(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FEOSLobbyCaller& Caller, EOS_EResult Result, const FString& LobbyId,
	bool bPresence, bool bRejoin, const FTandemoraLobbyMember& LocalMember, const FTandemoraAttributeMap& MemberAttributes, FTandemoraLobbyCallback Completion)
{
	if (Result != EOS_EResult::EOS_Success)
	{
		Completion(EOSResultError(Result, TEXT("JoinLobbyById")), FTandemoraLobby());
		return;
	}
	// Both steps in this block need a living backend. Once the player is in the lobby, open
	// invites to it have no further use and are rejected.
	if (UTandemoraBackend_EOS* Backend = ResolveBackend(WeakBackend, InState))
	{
		if (bPresence)
		{
			Backend->ResendPresenceText();
		}
		Backend->RejectLobbyInvites(LobbyId);
	}
	// The map of lobby attributes is empty: in EOS only the owner may change those, and a joining
	// player writes just its own member attributes.
	InState->WriteEOSLobbyAttributes(LobbyId, FTandemoraAttributeMap(), MemberAttributes,
		[WeakBackend, InState, Caller, LobbyId, bRejoin, LocalMember, Completion = MoveTemp(Completion)](const FTandemoraError& Error) mutable
	{
		OnJoinedMemberAttributesSet(WeakBackend, InState, Caller, LobbyId, bRejoin, LocalMember, Error, MoveTemp(Completion));
	});
}

void UTandemoraBackend_EOS::OnJoinedMemberAttributesSet(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FEOSLobbyCaller& Caller, const FString& LobbyId, bool bRejoin,
	const FTandemoraLobbyMember& LocalMember, const FTandemoraError& Error, FTandemoraLobbyCallback Completion)
{
	// Milder than on creation: the lobby itself is intact and belongs to others, so the player
	// stays in it and the failure is only logged.
	if (!Error.IsSuccess())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Joined lobby %s, but member attributes were not set: %s"), *EscapeForLog(LobbyId), *EscapeForLog(Error.Message));
	}
	UTandemoraBackend_EOS* Backend = ResolveBackend(WeakBackend, InState);
	if (!Backend)
	{
		LeaveLobbyOfGoneBackend(Caller, LobbyId);
		Completion(NotLoggedInToEOSError(), FTandemoraLobby());
		return;
	}
	InState->ChatLobbyId = LobbyId;
	InState->LastChatValues.Empty();
	FTandemoraLobby Lobby;
	// Unlike on creation, LastChatValues is handed to the copy: a joined lobby may already hold
	// members with chat values from before this player came.
	InState->CopyLobbyDetails(LobbyId, Lobby, &InState->LastChatValues);
	Lobby.LobbyId = LobbyId;

	Backend->CheckMemberAccounts(LobbyId, Lobby);
	// A player who joins a lobby with members should not be its owner. If A owns it and the local
	// player joins, NumMembers is 2 and the owner is A, giving false. The same count with the
	// local player as owner points to an old membership. With a single member, owning the lobby is
	// normal and proves nothing.
	const bool bListedAsOwner = Lobby.NumMembers >= 2 && SameText(Lobby.Owner.ProductUserId, ProductUserIdToString(InState->LocalProductUserId));
	if (bListedAsOwner && !bRejoin)
	{
		UE_LOG(LogTandemora, Warning, TEXT("Joined lobby %s as its owner, so an earlier process left a membership behind; leaving and joining again"), *EscapeForLog(LobbyId));
		// Leaving gives up the old membership, and OnRejoinLeaveComplete then joins again with
		// bRejoin set. Completion moves along, so the caller hears nothing until the second join
		// ends.
		Backend->LeaveLobby(LobbyId, [WeakBackend, LobbyId, LocalMember, Completion = MoveTemp(Completion)](const FTandemoraError& LeaveError) mutable
		{
			OnRejoinLeaveComplete(WeakBackend, LobbyId, LocalMember, LeaveError, MoveTemp(Completion));
		});
		return;
	}
	// Still the owner after the second join. Another round could go on without end, so the
	// subsystem is told instead and the join is reported as successful.
	if (bListedAsOwner && bRejoin)
	{
		if (UTandemoraSubsystem* Subsystem = Backend->GetOwner())
		{
			Subsystem->HandleOwnerChangeRejected(LobbyId);
		}
	}
	Completion(FTandemoraError(), Lobby);
}

void UTandemoraBackend_EOS::OnRejoinLeaveComplete(const FWeakBackend& WeakBackend, const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, const FTandemoraError& Error, FTandemoraLobbyCallback Completion)
{
	// A failed leave doesn't stop the rejoin: the second join is tried anyway, and its own result
	// is what the caller gets.
	if (!Error.IsSuccess())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Could not leave lobby %s before joining it again: %s"), *EscapeForLog(LobbyId), *EscapeForLog(Error.Message));
	}
	// The backend goes only at shut-down: then the second join is not started and the caller is not completed.
	if (UTandemoraBackend_EOS* Backend = WeakBackend.Get())
	{
		// Passing true marks this as the last attempt, which keeps OnJoinedMemberAttributesSet
		// from leaving a second time.
		Backend->JoinEOSLobby(LobbyId, LocalMember, MoveTemp(Completion), true);
	}
}
