// The current lobby: leave, kick, promote, settings, attributes, chat, and the lobby events the
// backends report. CurrentLobby changes only here, from what a backend reported.
#include "TandemoraSubsystem.h"

#include "Containers/StringConv.h"
#include "Engine/World.h"
#include "TandemoraSubsystemPrivate.h"

using namespace Tandemora;

namespace
{
	const TCHAR* const NotInLobbyMessage = TEXT("Not in a lobby");
	// The list is kept newest first, so cutting it to this length drops the players seen longest
	// ago.
	constexpr int32 MaxRecentPlayers = 100;
	// The upper limit UpdateLobbySettings accepts. Its error text spells the number out, so the
	// two have to change together.
	constexpr int32 MaxLobbyMembers = 64;

	FTandemoraError NotInLobby()
	{
		return FTandemoraError(ETandemoraResult::NotFound, NotInLobbyMessage);
	}

	/** A platform that a member record can name: the enumeration's, not a number past it. */
	bool IsKnownPlatform(ETandemoraPlatform Platform)
	{
		// Relies on DevAuth being the last platform in the enumeration: one added after it would
		// count as unknown here until this bound is moved.
		return Platform != ETandemoraPlatform::Unknown && (uint8)Platform <= (uint8)ETandemoraPlatform::DevAuth;
	}

	/** The same account: one platform (a developer-tool login is an Epic account) and one id. */
	bool IsSameAccount(const FTandemoraUserId& A, const FTandemoraUserId& B)
	{
		// An empty platform id never matches, or two members without one would pass for the same
		// account.
		return !A.PlatformUserId.IsEmpty() && LobbyPlatform(A.Platform) == LobbyPlatform(B.Platform) && A.PlatformUserId.Equals(B.PlatformUserId, ESearchCase::IgnoreCase);
	}

	/**
	 * The member the caller names; failing that, when the caller names a platform id alone, the
	 * member whose product user id the service links that account to, else one whose platform is
	 * unknown and whose platform id is the one named.
	 */
	const FTandemoraLobbyMember* FindNamedMember(const FTandemoraLobby& Lobby, const FTandemoraUserId& Id, const UTandemoraBackend* Service)
	{
		if (const FTandemoraLobbyMember* Found = Lobby.Members.FindByPredicate([&Id](const FTandemoraLobbyMember& M) { return MatchesUser(M.UserId, Id); }))
		{
			return Found;
		}
		// The fallbacks below serve only an id that names a platform account alone. One that
		// carries a product user id and matched nobody is a miss.
		if (Id.PlatformUserId.IsEmpty() || !Id.ProductUserId.IsEmpty())
		{
			return nullptr;
		}
		// A member shows one of the accounts the service links to it; the owner may name another.
		const FTandemoraLobbyMember* Linked = Service == nullptr ? nullptr : Lobby.Members.FindByPredicate([&](const FTandemoraLobbyMember& M)
		{
			return !M.UserId.ProductUserId.IsEmpty()
				&& Service->GetLinkedAccounts(M.UserId.ProductUserId).ContainsByPredicate([&Id](const FTandemoraUserId& Account) { return IsSameAccount(Account, Id); });
		});
		// A backend leaves a member's platform unknown when the service does not say it; a platform
		// no service vouched for must not hide the member from the owner who names it by its id.
		return Linked ? Linked : Lobby.Members.FindByPredicate([&Id](const FTandemoraLobbyMember& M)
		{
			return !IsKnownPlatform(M.UserId.Platform) && M.UserId.PlatformUserId.Equals(Id.PlatformUserId, ESearchCase::IgnoreCase);
		});
	}
}

// If both ids have a product user id, those alone decide: p1 and p2 differ even when their
// platform ids are equal. If either lacks one, both must name the same known platform and the same
// platform id. An id with only a product user id and one with only a platform id therefore do not
// match, though they may belong to one player.
bool MatchesUser(const FTandemoraUserId& A, const FTandemoraUserId& B)
{
	if (!A.ProductUserId.IsEmpty() && !B.ProductUserId.IsEmpty())
	{
		return A.ProductUserId.Equals(B.ProductUserId, ESearchCase::IgnoreCase);
	}
	return IsKnownPlatform(A.Platform) && !A.PlatformUserId.IsEmpty() && A.Platform == B.Platform && A.PlatformUserId.Equals(B.PlatformUserId, ESearchCase::IgnoreCase);
}

// Reads the owner stored in CurrentLobby, which HandleLobbyUpdated blanks once the service has
// rejected this player's owner changes. The owner-only operations below depend on that.
bool UTandemoraSubsystem::IsLocalOwner() const
{
	return IsOwnerUser(CurrentLobby.Owner, LocalUser);
}

bool UTandemoraSubsystem::IsLocalPlayerId(const FTandemoraUserId& Id) const
{
	return MatchesUser(Id, LocalUser);
}

// ---------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------

void UTandemoraSubsystem::LeaveLobby(FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!Backend)
	{
		Completion(NotInLobby());
		return;
	}
	const FString LobbyId = CurrentLobby.LobbyId;
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	Backend->LeaveLobby(LobbyId, [WeakThis, LobbyId, Completion = std::move(Completion)](const FTandemoraError& Error)
	{
		if (UTandemoraSubsystem* This = WeakThis.Get())
		{
			// Done whatever the error, so a failed request does not keep the player in the lobby
			// locally. If a backend event has already cleared this lobby, HandleLobbyLeft finds
			// another id and does nothing. It comes before the completion so that the caller can
			// enter a new lobby from there.
			This->HandleLobbyLeft(LobbyId);
		}
		Completion(Error);
	});
}

// The caller's id may be partial, so it is first matched to a member record, and the backend gets
// the ids from that record instead.
void UTandemoraSubsystem::KickMember(const FTandemoraUserId& Member, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!Backend)
	{
		Completion(NotInLobby());
		return;
	}
	if (!IsLocalOwner())
	{
		Completion(FTandemoraError(ETandemoraResult::NotOwner, TEXT("Only the lobby owner can kick members")));
		return;
	}
	const FTandemoraLobbyMember* Found = FindNamedMember(CurrentLobby, Member, m_ServiceBackend);
	if (!Found)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("The player is not a member of the lobby")));
		return;
	}
	// Tested on the member that was found and not on the caller's id, which may name the local
	// player by a linked account that MatchesUser alone would not recognise.
	if (MatchesUser(Found->UserId, LocalUser))
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("The owner cannot be kicked, leave the lobby instead")));
		return;
	}
	// Copied because Found points into CurrentLobby.Members, which any lobby update replaces.
	const FTandemoraUserId Target = Found->UserId;
	UE_LOG(LogTandemora, Log, TEXT("Kicking %s from lobby %s"), *EscapeForLog(Target.ToString()), *EscapeForLog(CurrentLobby.LobbyId));
	const FString LobbyId = CurrentLobby.LobbyId;
	Backend->KickMember(LobbyId, Target, WrapOwnerOperationCompletion(LobbyId, std::move(Completion)));
}

void UTandemoraSubsystem::PromoteMember(const FTandemoraUserId& Member, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!Backend)
	{
		Completion(NotInLobby());
		return;
	}
	if (!IsLocalOwner())
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("Only the lobby owner can hand over the lobby")));
		return;
	}
	const FString LobbyId = CurrentLobby.LobbyId;
	Backend->PromoteMember(LobbyId, Member, WrapOwnerOperationCompletion(LobbyId, std::move(Completion)));
}

void UTandemoraSubsystem::UpdateLobbySettings(int32 MaxMembers, ETandemoraLobbyVisibility Visibility, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!Backend)
	{
		Completion(NotInLobby());
		return;
	}
	if (!IsLocalOwner())
	{
		Completion(FTandemoraError(ETandemoraResult::NotOwner, TEXT("Only the lobby owner can change the lobby settings")));
		return;
	}
	// The limit cannot go below the members already inside: with 3 members, 3 to 64 is accepted
	// and 2 is refused. A count of 0 still gives a lower bound of 1.
	const int32 Lower = FMath::Max(CurrentLobby.NumMembers, 1);
	if (MaxMembers < Lower || MaxMembers > MaxLobbyMembers)
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, FString::Printf(TEXT("Max Members must be between %d (the current number of members) and 64"), Lower)));
		return;
	}
	const FString LobbyId = CurrentLobby.LobbyId;
	Backend->UpdateLobbySettings(LobbyId, MaxMembers, Visibility, WrapOwnerOperationCompletion(LobbyId, std::move(Completion)));
}

// Stored as the same text attribute that CreateLobby writes. Here both values are written, since
// "1" has to replace an earlier "0".
void UTandemoraSubsystem::SetJoinInProgress(bool bAllowed, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!Backend)
	{
		Completion(NotInLobby());
		return;
	}
	if (!IsLocalOwner())
	{
		Completion(FTandemoraError(ETandemoraResult::NotOwner, TEXT("Only the lobby owner can change join in progress")));
		return;
	}
	FTandemoraAttribute Value;
	Value.Type = ETandemoraAttributeType::String;
	Value.StringValue = bAllowed ? TEXT("1") : TEXT("0");
	FTandemoraAttributeMap Attributes;
	AttributeMapAdd(Attributes, TEXT("tdc_jip"), Value);
	const FString LobbyId = CurrentLobby.LobbyId;
	Backend->SetLobbyAttributes(LobbyId, Attributes, WrapOwnerOperationCompletion(LobbyId, std::move(Completion)));
}

void UTandemoraSubsystem::SetLobbyAttributes(const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!Backend)
	{
		Completion(NotInLobby());
		return;
	}
	// Whether a member may write lobby attributes is the backend's answer.
	const FString LobbyId = CurrentLobby.LobbyId;
	Backend->SetLobbyAttributes(LobbyId, Attributes, WrapOwnerOperationCompletion(LobbyId, std::move(Completion)));
}

void UTandemoraSubsystem::SetMemberAttributes(const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!Backend)
	{
		Completion(NotInLobby());
		return;
	}
	// Not wrapped like the lobby-wide changes: a member's own attributes say nothing about who
	// owns the lobby.
	Backend->SetMemberAttributes(CurrentLobby.LobbyId, Attributes, std::move(Completion));
}

// The current lobby is answered from the local copy without asking a backend, and before this
// returns. That copy may have its owner blanked, see HandleLobbyUpdated.
void UTandemoraSubsystem::QueryLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion)
{
	if (IsInLobby() && SameText(LobbyId, CurrentLobby.LobbyId))
	{
		Completion(FTandemoraError(), CurrentLobby);
		return;
	}
	UTandemoraBackend* Backend = GetBackendForLobbyId(LobbyId);
	if (!Backend)
	{
		Completion(FTandemoraError(ETandemoraResult::NotLoggedIn, TEXT("No lobby service, call Login first")), FTandemoraLobby());
		return;
	}
	Backend->QueryLobby(LobbyId, std::move(Completion));
}

void UTandemoraSubsystem::SendChatMessage(const FString& Message, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetCurrentLobbyBackend();
	if (!Backend)
	{
		Completion(NotInLobby());
		return;
	}
	// Trimmed before it is cut, so that leading spaces do not use up the limit and a message of
	// white space alone ends up empty and is refused.
	const FString Text = FStringConv::TruncateUtf16(Message.TrimStartAndEnd(), MaxChatCharacters);
	if (Text.IsEmpty())
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("Empty chat message")));
		return;
	}
	const FString LobbyId = CurrentLobby.LobbyId;
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	Backend->SendChatMessage(LobbyId, Text, [WeakThis, LobbyId, Text, Completion = std::move(Completion)](const FTandemoraError& Error)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		// The player's own messages reach the game only this way.
		if (This && Error.IsSuccess() && This->IsInLobby() && SameText(LobbyId, This->CurrentLobby.LobbyId))
		{
			const FTandemoraLobbyMember* Own = This->CurrentLobby.Members.FindByPredicate(
				[This](const FTandemoraLobbyMember& M) { return MatchesUser(M.UserId, This->LocalUser); });
			// The member record is preferred because it is what the lobby lists for this player;
			// the local member covers a list that does not hold them.
			const FTandemoraLobbyMember Sender = Own ? *Own : This->MakeLocalMember();
			// Broadcasts the trimmed and cut text, so the sender sees what was sent to the others.
			This->OnLobbyChatMessage.Broadcast(LobbyId, Sender, Text);
		}
		Completion(Error);
	});
}

// ---------------------------------------------------------------------------------------------
// Ownership
// ---------------------------------------------------------------------------------------------

FTandemoraErrorCallback UTandemoraSubsystem::WrapOwnerOperationCompletion(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	return [WeakThis, LobbyId, Completion = std::move(Completion)](const FTandemoraError& Error)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		// A lobby already marked is skipped, so repeated rejections do not log and broadcast
		// again.
		if (This && Error.Result == ETandemoraResult::NotOwner && !LobbyId.IsEmpty() && !SameText(LobbyId, This->RejectedOwnerLobbyId))
		{
			// A late answer for a lobby since replaced, or since handed to another owner, must not
			// mark anything. Outside a lobby the id is still recorded, and takes effect if
			// HandleLobbyUpdated later enters that lobby.
			const bool bStillOurs = !This->IsInLobby() || (SameText(LobbyId, This->CurrentLobby.LobbyId) && IsOwnerUser(This->CurrentLobby.Owner, This->LocalUser));
			if (bStillOurs)
			{
				This->StopActingAsOwner(LobbyId);
			}
		}
		Completion(Error);
	};
}

// The same correction as in WrapOwnerOperationCompletion, for a rejection reported outside a
// caller's operation. It applies the same conditions before it acts.
void UTandemoraSubsystem::HandleOwnerChangeRejected(const FString& LobbyId)
{
	if (LobbyId.IsEmpty() || SameText(LobbyId, RejectedOwnerLobbyId))
	{
		return;
	}
	if (IsInLobby() && (!SameText(LobbyId, CurrentLobby.LobbyId) || !IsOwnerUser(CurrentLobby.Owner, LocalUser)))
	{
		return;
	}
	StopActingAsOwner(LobbyId);
}

void UTandemoraSubsystem::StopActingAsOwner(const FString& LobbyId)
{
	UE_LOG(LogTandemora, Warning, TEXT("The lobby service lists this player as the owner of lobby %s but rejects owner changes; no longer acting as its owner"), *EscapeForLog(LobbyId));
	// Set before the update below, which looks at it to decide whether to blank the owner.
	RejectedOwnerLobbyId = LobbyId;
	if (IsInLobby())
	{
		// The current lobby is fed through the normal update path, so listeners hear of the lost
		// ownership like any other change. The copy keeps the argument separate from CurrentLobby,
		// which that method overwrites.
		const FTandemoraLobby Copy = CurrentLobby;
		HandleLobbyUpdated(Copy);
	}
}

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------

void UTandemoraSubsystem::HandleLobbyUpdated(const FTandemoraLobby& Lobby)
{
	// While a lobby is current, reports about another one are ignored; it has to be left first.
	if (IsInLobby() && !SameText(Lobby.LobbyId, CurrentLobby.LobbyId))
	{
		return;
	}
	const bool bIsNew = !SameText(Lobby.LobbyId, CurrentLobby.LobbyId);
	if (bIsNew)
	{
		// The create or join is about to be cancelled by its own completion, so an early report of
		// its lobby must not make it current.
		if (bLogoutDuringLobbyOperation)
		{
			return;
		}
		if (bJoiningLobby && !CheckJoinLobby(Lobby).IsSuccess())
		{
			return;
		}
	}
	// Has to be read before the assignment below, which overwrites the old match address.
	const bool bMatchWasRunning = !bIsNew && !CurrentLobby.MatchAddress.IsEmpty();

	CurrentLobby = Lobby;

	if (!RejectedOwnerLobbyId.IsEmpty() && SameText(RejectedOwnerLobbyId, CurrentLobby.LobbyId))
	{
		// The service may go on listing this player as owner after rejecting their changes, so the
		// owner is blanked at each update. Once the report names somebody else, the mark has done
		// its work and is dropped, and a later return of ownership counts again.
		if (IsOwnerUser(CurrentLobby.Owner, LocalUser))
		{
			CurrentLobby.Owner = FTandemoraUserId();
		}
		else
		{
			RejectedOwnerLobbyId.Empty();
		}
	}

	// Done once on entry, not at each update: the platform is told which lobby friends can join,
	// and invites to it are no longer pending.
	if (bIsNew)
	{
		if (IsBackendAvailable(m_PlatformBackend))
		{
			m_PlatformBackend->SetJoinableLobby(CurrentLobby.LobbyId, CurrentLobby.bTandemora);
		}
		const FString LobbyId = CurrentLobby.LobbyId;
		PendingInvites.RemoveAll([&LobbyId](const FTandemoraInvite& Invite) { return SameText(Invite.LobbyId, LobbyId); });
	}

	UpdateRecentPlayers();

	// Listeners get a copy because one of them may leave the lobby during the broadcast, which
	// empties CurrentLobby while others are still to be called.
	const FTandemoraLobby Copy = CurrentLobby;
	OnLobbyUpdated.Broadcast(Copy);

	// The id is tested again because a listener may just have left; a lobby that is gone has no
	// match to report as ended.
	if (bMatchWasRunning && !CurrentLobby.LobbyId.IsEmpty() && CurrentLobby.MatchAddress.IsEmpty())
	{
		JoinedMatchAddress.Empty();
		PendingAutoJoinAddress.Empty();
		UE_LOG(LogTandemora, Log, TEXT("The match of lobby %s ended"), *EscapeForLog(CurrentLobby.LobbyId));
		OnMatchEnded.Broadcast(CurrentLobby.LobbyId);
	}

	HandleLobbyMatchUpdate();
}

void UTandemoraSubsystem::UpdateRecentPlayers()
{
	// Without an id of its own (logged out while the leave is still under way) the player cannot
	// tell itself from the others: nobody is noted until it has one again.
	if (!LocalUser.IsValid())
	{
		return;
	}
	const FDateTime Now = FDateTime::UtcNow();
	for (const FTandemoraLobbyMember& Member : CurrentLobby.Members)
	{
		const FTandemoraUserId& Id = Member.UserId;
		// A member with neither a ProductUserId nor a platform id on a known platform names nobody a
		// later update could be matched to: listed, it would be added again at every update.
		const bool bNamesSomeone = !Id.ProductUserId.IsEmpty() || (IsKnownPlatform(Id.Platform) && !Id.PlatformUserId.IsEmpty());
		if (!bNamesSomeone || IsLocalPlayerId(Id))
		{
			continue;
		}
		FString KeptName;
		const int32 Index = RecentPlayers.IndexOfByPredicate([&Id](const FTandemoraRecentPlayer& Recent) { return MatchesUser(Recent.UserId, Id); });
		// The platform hears of a member once its account there is known: a member of a service
		// lobby is first listed by its product user id alone, until the service names its accounts.
		if (IsBackendAvailable(m_PlatformBackend))
		{
			const bool bPlatformAccount = !Id.PlatformUserId.IsEmpty() && LobbyPlatform(Id.Platform) == LobbyPlatform(m_PlatformBackend->GetPlatform());
			// Beyond the first sighting, a listed player is noted again only when the member now
			// shows an account on this platform that the old entry did not have. Repeated updates
			// with the same account therefore send nothing.
			if (Index == INDEX_NONE || (bPlatformAccount && !IsSameAccount(RecentPlayers[Index].UserId, Id)))
			{
				m_PlatformBackend->NotePlayedWith(Id);
			}
		}
		// The old entry is removed and a fresh one goes to the front, which keeps the list free of
		// duplicates and newest first. The name is saved beforehand, so a member reported without
		// one keeps the name known earlier.
		if (Index != INDEX_NONE)
		{
			KeptName = RecentPlayers[Index].DisplayName;
			RecentPlayers.RemoveAt(Index);
		}
		FTandemoraRecentPlayer Entry;
		Entry.UserId = Id;
		Entry.DisplayName = Member.DisplayName.IsEmpty() ? KeptName : Member.DisplayName;
		Entry.LastSeen = Now;
		RecentPlayers.Insert(Entry, 0);
	}
	if (RecentPlayers.Num() > MaxRecentPlayers)
	{
		RecentPlayers.SetNum(MaxRecentPlayers);
	}
}

void UTandemoraSubsystem::HandleLobbyLeft(const FString& InLobbyId)
{
	// A copy: callers may pass the current lobby's own id, which is emptied below.
	const FString LobbyId = InLobbyId;
	if (!SameText(LobbyId, CurrentLobby.LobbyId))
	{
		return;
	}
	// Emptied before anything else, so code called from here on no longer finds the player in this
	// lobby and a second report of the same leave is ignored.
	CurrentLobby = FTandemoraLobby();
	if (IsBackendAvailable(m_PlatformBackend))
	{
		m_PlatformBackend->SetJoinableLobby(FString(), false);
	}
	RejectedOwnerLobbyId.Empty();
	P2PLobbyId.Empty();
	PendingAutoJoinAddress.Empty();
	JoinedMatchAddress.Empty();
	SuppressAutoJoinLobbyId.Empty();

	const UWorld* World = GetWorld();
	// The net driver is restored only in a standalone world with no match start pending. Otherwise
	// a network session is running or about to, and it is left alone.
	if (World && World->GetNetMode() == NM_Standalone && !PendingStartMatchCompletion)
	{
		RestoreGameNetDriver();
	}
	// Comes last, when the per-lobby state is already cleared, so a listener can enter another
	// lobby without having its state wiped afterwards.
	OnLobbyLeft.Broadcast(LobbyId);
}

void UTandemoraSubsystem::HandleKicked(const FString& InLobbyId)
{
	const FString LobbyId = InLobbyId;
	if (!SameText(LobbyId, CurrentLobby.LobbyId))
	{
		return;
	}
	UE_LOG(LogTandemora, Log, TEXT("Kicked from lobby %s"), *EscapeForLog(LobbyId));
	// Raised while the lobby is still current, so listeners can look at what they were removed
	// from. The usual leave follows; if a listener has already cleared the lobby, it does nothing.
	OnKickedFromLobby.Broadcast(LobbyId);
	HandleLobbyLeft(LobbyId);
}

void UTandemoraSubsystem::HandleMemberJoined(const FString& LobbyId, const FTandemoraLobbyMember& Member)
{
	if (SameText(LobbyId, CurrentLobby.LobbyId))
	{
		OnLobbyMemberJoined.Broadcast(LobbyId, Member);
	}
}

void UTandemoraSubsystem::HandleMemberLeft(const FString& LobbyId, const FTandemoraLobbyMember& Member)
{
	if (SameText(LobbyId, CurrentLobby.LobbyId))
	{
		OnLobbyMemberLeft.Broadcast(LobbyId, Member);
	}
}

// For backends that know only the sender's id. The other overload replaces this bare record with
// the full member if the lobby lists one.
void UTandemoraSubsystem::HandleChatMessage(const FString& LobbyId, const FTandemoraUserId& Sender, const FString& Message)
{
	FTandemoraLobbyMember Fallback;
	Fallback.UserId = Sender;
	HandleChatMessage(LobbyId, Fallback, Message);
}

void UTandemoraSubsystem::HandleChatMessage(const FString& LobbyId, const FTandemoraLobbyMember& Sender, const FString& Message)
{
	if (!SameText(LobbyId, CurrentLobby.LobbyId) || Message.IsEmpty())
	{
		return;
	}
	const FTandemoraUserId& SenderId = Sender.UserId;
	// The player's own messages are shown by SendChatMessage once they are sent; an echo from the
	// backend would show them twice.
	if (IsLocalPlayerId(SenderId))
	{
		return;
	}
	const FTandemoraLobbyMember* Known = CurrentLobby.Members.FindByPredicate([&SenderId](const FTandemoraLobbyMember& M) { return MatchesUser(M.UserId, SenderId); });
	const FTandemoraLobbyMember SenderMember = Known ? *Known : Sender;
	// Tested on the member record where there is one, since it may carry ids the message did not,
	// and a block may be on one of those.
	if (IsUserBlocked(SenderMember.UserId))
	{
		return;
	}
	// The limit is applied to incoming text as well, because the sender's side cannot be relied on
	// to have done so.
	OnLobbyChatMessage.Broadcast(LobbyId, SenderMember, FStringConv::TruncateUtf16(Message, MaxChatCharacters));
}
