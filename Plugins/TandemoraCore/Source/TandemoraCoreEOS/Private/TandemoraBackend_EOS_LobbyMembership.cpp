// Operations on a lobby the player is in: leave (also blocking, at shut-down), kick, promotion,
// settings, attribute writes and the query by id.
#include "TandemoraBackend_EOS.h"

#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "TandemoraEOSAttributes.h"
#include "TandemoraEOSCallback.h"
#include "TandemoraEOSPrivate.h"
#include <string>

using namespace TandemoraEOS;

namespace
{
	constexpr double BlockingLeaveSeconds = 1.0;
	constexpr float BlockingLeaveTickSeconds = 0.01f;
	// Upper end of the range UpdateLobbySettings clamps a requested size to.
	constexpr int32 MaxLobbyMembers = 64;
}

// The clean-up is done in the completion, on success and failure alike, and before the caller's
// Completion runs, so the caller already finds the lobby's notification and pending joins gone.
void UTandemoraBackend_EOS::LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	const std::string LobbyIdUtf8 = TCHAR_TO_UTF8(*LobbyId);
	EOS_Lobby_LeaveLobbyOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalProductUserId;
	Options.LobbyId = LobbyIdUtf8.c_str();
	// The completion holds the state itself rather than the backend, so the clean-up still reaches
	// the right session if the backend has gone or has a new state by then.
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	CallEOS(EOS_Lobby_LeaveLobby, EOS_Platform_GetLobbyInterface(State->PlatformHandle), Options,
		[InState, LobbyId, Completion = MoveTemp(Completion)](const EOS_Lobby_LeaveLobbyCallbackInfo& Info)
	{
		InState->RemoveParticipantNotification(LobbyId);
		// The core is out of the lobby whatever the answer, so a join still pending there never comes.
		InState->RemovePendingMemberJoins(LobbyId);
		Completion(EOSResultError(Info.ResultCode, TEXT("LeaveLobby")));
	});
}

// Starts the normal leave and then ticks the platform itself, since EOS delivers completions only
// from within its tick and nothing else would tick it while this method blocks.
void UTandemoraBackend_EOS::LeaveLobbyBlocking(const FString& LobbyId)
{
	if (!State || !State->IsLoggedIn())
	{
		return;
	}
	// Shared with the completion, so one that arrives after the time-out does no harm.
	TSharedRef<bool> bDone = MakeShared<bool>(false);
	// The error is ignored: done means that an answer came, not that the service agreed.
	LeaveLobby(LobbyId, [bDone](const FTandemoraError&) { *bDone = true; });
	// A tick can run other completions too, so the loop keeps its own reference to the state and
	// looks at the platform handle anew in each round.
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	const double Deadline = FPlatformTime::Seconds() + BlockingLeaveSeconds;
	// Also bounded by its number of ticks: where a sleep does not let time pass (a process being
	// torn down) the deadline alone would never come.
	const int32 MaxTicks = FMath::CeilToInt(BlockingLeaveSeconds / BlockingLeaveTickSeconds) + 1;
	// Ends at the answer, after one second, or after roughly 1.0 / 0.01 = 100 rounds, whichever
	// comes first. If LeaveLobby has already completed, the loop does not run at all.
	for (int32 Tick = 0; !*bDone; ++Tick)
	{
		if (!InState->PlatformHandle || FPlatformTime::Seconds() >= Deadline || Tick >= MaxTicks)
		{
			break;
		}
		EOS_Platform_Tick(InState->PlatformHandle);
		// Checked again right after the tick, so an answer delivered by it is not followed by a
		// needless sleep.
		if (*bDone)
		{
			break;
		}
		FPlatformProcess::Sleep(BlockingLeaveTickSeconds);
	}
	UE_LOG(LogTandemora, Log, TEXT("Left lobby %s on shutdown%s"), *EscapeForLog(LobbyId), *bDone ? TEXT("") : TEXT(" (timed out)"));
}

void UTandemoraBackend_EOS::KickMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion)
{
	RunMemberOperation(LobbyId, Member, true, MoveTemp(Completion));
}

void UTandemoraBackend_EOS::PromoteMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion)
{
	RunMemberOperation(LobbyId, Member, false, MoveTemp(Completion));
}

// Kick and promotion differ only in the EOS function, its options type and the texts, so both
// share the login and id checks here.
void UTandemoraBackend_EOS::RunMemberOperation(const FString& LobbyId, const FTandemoraUserId& Member, bool bKick, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	EOS_ProductUserId Target = ProductUserIdFromString(Member.ProductUserId);
	// An empty or malformed id is turned away here, and Completion gets an error naming the
	// missing id instead of a service result.
	if (!IsValidId(Target))
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, bKick ? TEXT("The member needs a Product User Id") : TEXT("The new owner needs a Product User Id")));
		return;
	}
	const std::string LobbyIdUtf8 = TCHAR_TO_UTF8(*LobbyId);
	EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(State->PlatformHandle);
	if (bKick)
	{
		CallOnTarget<EOS_Lobby_KickMemberOptions>(EOS_Lobby_KickMember, Lobby, State->LocalProductUserId, Target, TEXT("KickMember"), MoveTemp(Completion), LobbyIdUtf8.c_str());
		return;
	}
	CallOnTarget<EOS_Lobby_PromoteMemberOptions>(EOS_Lobby_PromoteMember, Lobby, State->LocalProductUserId, Target, TEXT("PromoteMember"), MoveTemp(Completion), LobbyIdUtf8.c_str());
}

void UTandemoraBackend_EOS::UpdateLobbySettings(const FString& LobbyId, int32 MaxMembers, ETandemoraLobbyVisibility Visibility, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	// The lambda only fills in the modification. The first setter that fails ends it with its
	// error, so the permission level is not attempted after a failed size.
	State->UpdateEOSLobby(LobbyId, [MaxMembers, Visibility](EOS_HLobbyModification Modification)
	{
		EOS_LobbyModification_SetMaxMembersOptions MaxOptions = {};
		MaxOptions.ApiVersion = 1;
		// Out-of-range sizes are adjusted, not refused: 0 becomes 1 and 100 becomes 64. The lower
		// bound also keeps a negative number from turning into a huge one in the unsigned cast.
		MaxOptions.MaxMembers = (uint32)FMath::Clamp(MaxMembers, 1, MaxLobbyMembers);
		const EOS_EResult MaxResult = EOS_LobbyModification_SetMaxMembers(Modification, &MaxOptions);
		if (MaxResult != EOS_EResult::EOS_Success)
		{
			return EOSResultError(MaxResult, TEXT("SetMaxMembers"));
		}
		EOS_LobbyModification_SetPermissionLevelOptions LevelOptions = {};
		LevelOptions.ApiVersion = 1;
		// Friends-only maps to joining through presence. Any visibility other than friends-only
		// and invite-only ends up publicly advertised, so a newly added value would be public
		// until it gets a case here.
		LevelOptions.PermissionLevel = Visibility == ETandemoraLobbyVisibility::FriendsOnly ? EOS_LPL_JOINVIAPRESENCE
			: Visibility == ETandemoraLobbyVisibility::InviteOnly ? EOS_LPL_INVITEONLY : EOS_LPL_PUBLICADVERTISED;
		const EOS_EResult LevelResult = EOS_LobbyModification_SetPermissionLevel(Modification, &LevelOptions);
		return LevelResult == EOS_EResult::EOS_Success ? FTandemoraError() : EOSResultError(LevelResult, TEXT("SetPermissionLevel"));
	}, MoveTemp(Completion));
}

void UTandemoraBackend_EOS::SetLobbyAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	// One writer serves lobby and member attributes; the empty map stands for the kind that is not
	// being changed. SetMemberAttributes passes them the other way round.
	State->WriteEOSLobbyAttributes(LobbyId, Attributes, FTandemoraAttributeMap(), MoveTemp(Completion));
}

void UTandemoraBackend_EOS::SetMemberAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	State->WriteEOSLobbyAttributes(LobbyId, FTandemoraAttributeMap(), Attributes, MoveTemp(Completion));
}

void UTandemoraBackend_EOS::QueryLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError(), FTandemoraLobby());
		return;
	}
	// The search hands back a lobby or nothing, without a reason, so every empty answer is
	// reported as NotFound. On failure the callback still gets a lobby, a default one, so callers
	// must look at the error first.
	State->FindEOSLobbyById(LobbyId, [Completion = MoveTemp(Completion)](const TOptional<FTandemoraLobby>& Found)
	{
		if (Found.IsSet())
		{
			Completion(FTandemoraError(), Found.GetValue());
			return;
		}
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("The lobby does not exist")), FTandemoraLobby());
	});
}
