// What EOS reports about lobbies, turned into the core's lobby, member, chat and invite events;
// the chat transport over a member attribute; invites sent, received, pending and rejected.
#include "TandemoraBackend_EOS.h"

#include "Containers/Ticker.h"
#include "Misc/DateTime.h"
#include "TandemoraEOSAttributes.h"
#include "TandemoraEOSCallback.h"
#include "TandemoraEOSPrivate.h"
#include "TandemoraSubsystem.h"
#include <string>

using namespace TandemoraEOS;

namespace
{
	/** A member joined without a name is announced after this long at the latest. */
	constexpr float PendingJoinSeconds = 5.0f;
	/** Handled invites remembered at most: other players send them, so their number is theirs to choose. */
	constexpr int32 MaxHandledInvites = 100;

	/** Remembers a handled invite; past the bound the oldest is forgotten first. */
	void RememberHandledInvite(FTandemoraEOSState& State, const FString& InviteId, const FString& LobbyId)
	{
		// Runs before the add, so the map never grows past the bound: at 100 entries one is
		// dropped, leaving 99, and the new invite makes it 100 again. The caller has already
		// turned away an id the map holds, so no room is made for a mere overwrite.
		if (State.InviteLobbies.Num() >= MaxHandledInvites)
		{
			// A fresh map keeps the others in the order they came, so the next one dropped is the oldest again.
			TMap<FString, FString> Kept;
			bool bOldest = true;
			for (const TPair<FString, FString>& Entry : State.InviteLobbies)
			{
				if (!bOldest)
				{
					Kept.Add(Entry.Key, Entry.Value);
				}
				bOldest = false;
			}
			State.InviteLobbies = MoveTemp(Kept);
		}
		State.InviteLobbies.Add(InviteId, LobbyId);
	}

	/** A member of the lobby by product user id, else a record with only the id. */
	FTandemoraLobbyMember FindMember(const FTandemoraLobby& Lobby, const FString& ProductUserId)
	{
		// Returns a copy, so the record stays usable after the lobby it came from is replaced.
		// Callers read an empty display name as "not known yet", which also covers a member the
		// lobby does not list.
		for (const FTandemoraLobbyMember& Member : Lobby.Members)
		{
			if (SameText(Member.UserId.ProductUserId, ProductUserId))
			{
				return Member;
			}
		}
		FTandemoraLobbyMember OnlyId;
		OnlyId.UserId.ProductUserId = ProductUserId;
		return OnlyId;
	}
}

// PendingMemberJoins maps a member's product user id to the lobby it joined. Once its entry is
// gone, a timer still running for that member finds nothing to announce.
void FTandemoraEOSState::RemovePendingMemberJoins(const FString& LobbyId)
{
	// The keys are collected first because a TMap must not lose entries while a range-for walks
	// it.
	TArray<FString> Members;
	for (const TPair<FString, FString>& Entry : PendingMemberJoins)
	{
		if (SameText(Entry.Value, LobbyId))
		{
			Members.Add(Entry.Key);
		}
	}
	for (const FString& Member : Members)
	{
		PendingMemberJoins.Remove(Member);
	}
}

// ---------------------------------------------------------------------------------------------
// Lobby and member updates
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::OnLobbyUpdateReceived(const FString& LobbyId)
{
	UTandemoraSubsystem* Subsystem = GetOwner();
	if (!Subsystem || !State)
	{
		return;
	}
	// Holds the state for the whole method. The core's handlers called below may replace or reset
	// State, which the comparison further down detects.
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	RefreshVoiceRooms();
	FTandemoraLobby Lobby;
	TMap<FString, FString> ChatValues;
	if (!InState->CopyLobbyDetails(LobbyId, Lobby, &ChatValues))
	{
		return;
	}
	CheckMemberAccounts(LobbyId, Lobby);
	// Chat is only gathered here and raised after the core has the new lobby, so a message from
	// someone who joined in this same update finds its sender already among the members.
	TArray<TPair<FString, FString>> Messages;
	if (SameText(LobbyId, InState->ChatLobbyId))
	{
		const FString LocalId = ProductUserIdToString(InState->LocalProductUserId);
		for (const TPair<FString, FString>& Entry : ChatValues)
		{
			// A member without a stored value counts as empty; values compare exactly.
			const FString* Previous = InState->LastChatValues.Find(Entry.Key);
			if ((Previous ? *Previous : FString()).Equals(Entry.Value, ESearchCase::CaseSensitive))
			{
				continue;
			}
			// Stored before the text is looked at, so the local player's own value and one that
			// cannot be read are also marked as seen and are not examined again on the next
			// update.
			InState->LastChatValues.Add(Entry.Key, Entry.Value);
			FString Text;
			if (!SameText(Entry.Key, LocalId) && ReadEOSChatText(Entry.Value, Text))
			{
				Messages.Emplace(Entry.Key, Text);
			}
		}
	}
	Subsystem->HandleLobbyUpdated(Lobby);
	for (const TPair<FString, FString>& Message : Messages)
	{
		HoldOrRaiseChat(LobbyId, Message.Key, Message.Value);
	}
	// The handlers above ran code outside this class. If the state was swapped meanwhile, the
	// pending joins held here belong to a finished session and must not be announced.
	if (State != InState)
	{
		return;
	}
	// A pending join is announced as soon as an update brings the member's name, without waiting
	// for the timer. The ids are collected first because RaisePendingMemberJoin removes entries
	// from the map being walked.
	TArray<FString> Named;
	for (const TPair<FString, FString>& Entry : InState->PendingMemberJoins)
	{
		if (SameText(Entry.Value, LobbyId) && !FindMember(Lobby, Entry.Key).DisplayName.IsEmpty())
		{
			Named.Add(Entry.Key);
		}
	}
	for (const FString& Member : Named)
	{
		RaisePendingMemberJoin(LobbyId, Member);
	}
}

// Sorts a status into three cases: the lobby has ended for the local player, another member
// joined, or another member is gone. A status outside these, such as a promotion, only passes the
// refreshed lobby to the core.
void UTandemoraBackend_EOS::OnLobbyMemberStatusReceived(const FString& LobbyId, const FString& TargetUserId, EOS_ELobbyMemberStatus CurrentStatus)
{
	UTandemoraSubsystem* Subsystem = GetOwner();
	if (!Subsystem || !State)
	{
		return;
	}
	const bool bLocal = SameText(TargetUserId, ProductUserIdToString(State->LocalProductUserId));
	const bool bGone = CurrentStatus == EOS_LMS_LEFT || CurrentStatus == EOS_LMS_DISCONNECTED || CurrentStatus == EOS_LMS_KICKED;
	// A closed lobby, or the local player leaving, dropping out or being kicked, ends the lobby
	// here. Pending joins are dropped first so that no timer announces a member of a lobby the
	// player is no longer in.
	if (CurrentStatus == EOS_LMS_CLOSED || (bLocal && bGone))
	{
		State->RemovePendingMemberJoins(LobbyId);
		if (bLocal && CurrentStatus == EOS_LMS_KICKED)
		{
			Subsystem->HandleKicked(LobbyId);
		}
		else
		{
			Subsystem->HandleLobbyLeft(LobbyId);
		}
		return;
	}
	FTandemoraLobby Lobby;
	const bool bRead = State->CopyLobbyDetails(LobbyId, Lobby);
	// A member that is gone may be missing from the details just read, so its record comes from
	// the core's lobby. This has to happen before HandleLobbyUpdated below hands over the new one,
	// or the name for the leave event could be lost.
	const FTandemoraLobbyMember Member = FindMember(bGone ? Subsystem->GetCurrentLobby() : Lobby, TargetUserId);
	if (bRead)
	{
		CheckMemberAccounts(LobbyId, Lobby);
		Subsystem->HandleLobbyUpdated(Lobby);
	}
	// The local player's own join is its join's completion, never a member joining.
	if (CurrentStatus == EOS_LMS_JOINED && !bLocal)
	{
		if (!Member.DisplayName.IsEmpty())
		{
			Subsystem->HandleMemberJoined(LobbyId, Member);
			return;
		}
		// Without a name the join waits for an update that brings one, or for the timer. The map
		// is keyed by member, so joining again replaces the entry.
		State->PendingMemberJoins.Add(TargetUserId, LobbyId);
		FWeakBackend WeakThis(this);
		// The timer runs once, since it returns false, and is not cancelled when the member
		// leaves. A member who joins at 0 s, leaves at 2 s and rejoins unnamed at 3 s is announced
		// by the first timer at 5 s; the second, at 8 s, finds no entry.
		FTSTicker::GetCoreTicker().AddTicker(TEXT("TandemoraEOSPendingJoin"), PendingJoinSeconds, [WeakThis, LobbyId, TargetUserId](float)
		{
			if (UTandemoraBackend_EOS* Backend = WeakThis.Get())
			{
				Backend->RaisePendingMemberJoin(LobbyId, TargetUserId);
			}
			return false;
		});
		return;
	}
	if (bGone)
	{
		// A member that left while still pending was never announced, so its leave is not either.
		if (State->PendingMemberJoins.Remove(TargetUserId) == 0)
		{
			Subsystem->HandleMemberLeft(LobbyId, Member);
		}
	}
}

// Reached both from a lobby update that brought the name and from the timer. The map entry decides
// between them: whoever comes first removes it, and the other returns without a second
// announcement.
void UTandemoraBackend_EOS::RaisePendingMemberJoin(const FString& LobbyId, const FString& ProductUserId)
{
	UTandemoraSubsystem* Subsystem = GetOwner();
	if (!Subsystem || !State)
	{
		return;
	}
	const FString* PendingLobby = State->PendingMemberJoins.Find(ProductUserId);
	// The lobby is compared too, so a timer started in one lobby does not announce a member now
	// pending in another.
	if (!PendingLobby || !SameText(*PendingLobby, LobbyId))
	{
		return;
	}
	// PendingLobby points into the map and must not be used after this. Removing the entry before
	// the core is called also keeps a handler that leads back here from raising the join twice.
	State->PendingMemberJoins.Remove(ProductUserId);
	// The member is read from the core's lobby at this moment. After the time-out its name may
	// still be empty, and the join is announced all the same.
	Subsystem->HandleMemberJoined(LobbyId, FindMember(Subsystem->GetCurrentLobby(), ProductUserId));
}

// ---------------------------------------------------------------------------------------------
// Chat
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::SendChatMessage(const FString& LobbyId, const FString& Message, FTandemoraErrorCallback Completion)
{
	// A message travels as the value of one member attribute, which the other players notice in
	// OnLobbyUpdateReceived by comparing it with the last value they saw. Completion reports the
	// outcome of the attribute write, not that anyone read the message.
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	// The first message takes its start from the clock: 1,700,000,000 seconds gives
	// 1,700,000,000,000, and the message carries the number one above it. A later session thus
	// starts higher than an earlier one, unless that one sent over a thousand messages a second.
	if (State->ChatSequence == 0)
	{
		State->ChatSequence = FDateTime::UtcNow().ToUnixTimestamp() * 1000;
	}
	++State->ChatSequence;
	FTandemoraAttribute Value;
	// The number in front makes each value new. Sending "hi" twice writes for example "1001:hi"
	// and then "1002:hi"; with the text alone the second would equal the stored value and be
	// skipped by the receivers.
	Value.StringValue = FString::Printf(TEXT("%lld:%s"), (long long)State->ChatSequence, *Message);
	FTandemoraAttributeMap MemberAttributes;
	MemberAttributes.Add(TandemoraEOSKeys::Chat, Value);
	State->WriteEOSLobbyAttributes(LobbyId, FTandemoraAttributeMap(), MemberAttributes, MoveTemp(Completion));
}

// ---------------------------------------------------------------------------------------------
// Invites
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::OnLobbyInviteReceived(const FString& InviteId, const FString& SenderUserId, bool bCheckLobby)
{
	// An id already in InviteLobbies has been handled or is being looked up, so an invite reported
	// again, for instance by a query after its notification, is ignored.
	if (!GetOwner() || !State || !State->PlatformHandle || State->InviteLobbies.Contains(InviteId))
	{
		return;
	}
	UE_LOG(LogTandemora, Log, TEXT("EOS lobby invite %s received from %s"), *EscapeForLog(InviteId), SenderUserId.IsEmpty() ? TEXT("an earlier session") : *EscapeForLog(SenderUserId));
	// The options hold only a pointer, so the UTF-8 text needs a variable that outlives the call;
	// the result of TCHAR_TO_UTF8 alone would be gone at the end of its statement.
	const std::string InviteIdUtf8 = TCHAR_TO_UTF8(*InviteId);
	EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions Options = {};
	Options.ApiVersion = 1;
	Options.InviteId = InviteIdUtf8.c_str();
	EOS_HLobbyDetails Details = nullptr;
	const EOS_EResult CopyResult = EOS_Lobby_CopyLobbyDetailsHandleByInviteId(EOS_Platform_GetLobbyInterface(State->PlatformHandle), &Options, &Details);
	// Nothing has been remembered yet on this path, so the invite is tried afresh if it is
	// reported again.
	if (CopyResult != EOS_EResult::EOS_Success || !Details)
	{
		UE_LOG(LogTandemora, Warning, TEXT("The lobby of invite %s could not be read: %s"), *EscapeForLog(InviteId), *ResultText(CopyResult));
		return;
	}
	FTandemoraLobby Lobby;
	// The result is kept so that the copied details handle, which this code owns, is released
	// whether or not reading worked.
	const bool bRead = ReadEOSLobby(Details, Lobby);
	EOS_LobbyDetails_Release(Details);
	if (!bRead)
	{
		UE_LOG(LogTandemora, Warning, TEXT("The lobby of invite %s could not be read"), *EscapeForLog(InviteId));
		return;
	}
	// Remembered before the lobby search or the sender lookup starts. Both answer later, and a
	// second report arriving in between would otherwise raise the invite twice.
	RememberHandledInvite(*State, InviteId, Lobby.LobbyId);
	if (!bCheckLobby)
	{
		RaiseEOSInvite(Lobby, SenderUserId);
		return;
	}
	FWeakBackend WeakThis(this);
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	// An invite from an earlier session may outlive its lobby, so the lobby is searched for again
	// and the answer decides between showing and rejecting the invite.
	State->FindEOSLobbyById(Lobby.LobbyId, [WeakThis, InState, InviteId](const TOptional<FTandemoraLobby>& Found)
	{
		if (UTandemoraBackend_EOS* Backend = WeakThis.Get())
		{
			Backend->OnStaleInviteChecked(InState, InviteId, Found);
		}
	});
}

// The query only brings the invites into the SDK's local cache. Their count and ids are then read
// from that cache by index inside the completion.
void UTandemoraBackend_EOS::QueryPendingInvites()
{
	if (!State || !State->IsLoggedIn())
	{
		return;
	}
	EOS_Lobby_QueryInvitesOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalProductUserId;
	FWeakBackend WeakThis(this);
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	CallEOS(EOS_Lobby_QueryInvites, EOS_Platform_GetLobbyInterface(State->PlatformHandle), Options, [WeakThis, InState](const EOS_Lobby_QueryInvitesCallbackInfo& Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(WeakThis, InState);
		if (!Backend || !InState->IsLoggedIn())
		{
			return;
		}
		if (Info.ResultCode != EOS_EResult::EOS_Success)
		{
			UE_LOG(LogTandemora, Warning, TEXT("Querying pending lobby invites failed: %s"), *ResultText(Info.ResultCode));
			return;
		}
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(InState->PlatformHandle);
		EOS_Lobby_GetInviteCountOptions CountOptions = {};
		CountOptions.ApiVersion = 1;
		CountOptions.LocalUserId = InState->LocalProductUserId;
		const uint32 Count = EOS_Lobby_GetInviteCount(Lobby, &CountOptions);
		// All ids are read before any is handled, because handling can end in a rejection, and
		// that should not disturb a list still being walked by index.
		TArray<FString> InviteIds;
		for (uint32 Index = 0; Index < Count; ++Index)
		{
			EOS_Lobby_GetInviteIdByIndexOptions IdOptions = {};
			IdOptions.ApiVersion = 1;
			IdOptions.LocalUserId = InState->LocalProductUserId;
			IdOptions.Index = Index;
			char Buffer[EOS_LOBBY_INVITEID_MAX_LENGTH + 1] = {};
			// Goes in as the size of the buffer, which has one character more than the longest id
			// for the terminating zero.
			int32_t Length = sizeof(Buffer);
			if (EOS_Lobby_GetInviteIdByIndex(Lobby, &IdOptions, Buffer, &Length) == EOS_EResult::EOS_Success)
			{
				InviteIds.Add(FromUtf8(Buffer));
			}
		}
		for (const FString& InviteId : InviteIds)
		{
			// An empty sender marks an invite that waited, and true asks for the check that its
			// lobby still exists.
			Backend->OnLobbyInviteReceived(InviteId, FString(), true);
		}
	});
}

void UTandemoraBackend_EOS::OnStaleInviteChecked(const FTandemoraEOSStateRef& InState, const FString& InviteId, const TOptional<FTandemoraLobby>& Lobby)
{
	// The search took time. After a logout or a new session, the invite is neither shown nor
	// rejected on behalf of whoever is logged in now.
	if (State != InState || !InState->IsLoggedIn())
	{
		return;
	}
	// Being found is not enough: a result with no members or no owner is treated as a lobby that
	// is gone.
	if (Lobby.IsSet() && Lobby->NumMembers > 0 && !Lobby->Owner.ProductUserId.IsEmpty())
	{
		RaiseEOSInvite(Lobby.GetValue(), FString());
		return;
	}
	UE_LOG(LogTandemora, Log, TEXT("Rejecting pending invite %s, its lobby is gone"), *EscapeForLog(InviteId));
	// The id stays in InviteLobbies, so the same invite reported again is not searched for and
	// rejected a second time.
	RejectEOSInvite(InviteId);
}

void UTandemoraBackend_EOS::RaiseEOSInvite(const FTandemoraLobby& Lobby, const FString& SenderUserId)
{
	if (!GetOwner() || !State)
	{
		return;
	}
	// The sender is the product user the service names for the invite, with the accounts the
	// service links to it: the lobby details are the inviter's own writing, so its claimed platform
	// only picks among those. The service names no sender of an invite that waited since an earlier
	// session, and nor does this: its lobby's owner need not have sent it.
	const FString& Sender = SenderUserId;
	// With no sender, or one the lobby does not list, the claimed platform stays Unknown.
	const FTandemoraLobbyMember* Listed = Sender.IsEmpty() ? nullptr : Lobby.Members.FindByPredicate([&Sender](const FTandemoraLobbyMember& Member) { return SameText(Member.UserId.ProductUserId, Sender); });
	const ETandemoraPlatform Claimed = Listed ? Listed->UserId.Platform : ETandemoraPlatform::Unknown;
	const FString LobbyId = Lobby.LobbyId;
	// Nothing to ask about an invite naming no one or this player itself: the core tells those apart.
	const bool bNoOneToAsk = Sender.IsEmpty() || SameText(Sender, ProductUserIdToString(State->LocalProductUserId));
	const FWeakBackend WeakThis(this);
	const FTandemoraEOSStateRef InState = State.ToSharedRef();
	// The lookup may answer after this method has returned, so the lambda captures copies. That
	// includes Sender: capturing a reference by value copies the string it refers to.
	auto Raise = [WeakThis, InState, LobbyId, Sender, Claimed](const FTandemoraError& Error)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(WeakThis, InState);
		UTandemoraSubsystem* Subsystem = Backend ? Backend->GetOwner() : nullptr;
		if (!Subsystem)
		{
			return;
		}
		if (!Error.IsSuccess())
		{
			// Unknown accounts cannot be held against the block lists: the invite is not shown, and
			// is handled again when the service reports it again.
			UE_LOG(LogTandemora, Warning, TEXT("The sender of an invite to lobby %s could not be looked up (%s); the invite is not shown"), *EscapeForLog(LobbyId), *EscapeForLog(Error.Message));
			// Entries are matched by lobby, not by invite id. If two invites to the same lobby are
			// remembered, both are forgotten and both can be handled again.
			InState->InviteLobbies = InState->InviteLobbies.FilterByPredicate([&LobbyId](const TPair<FString, FString>& Entry) { return !SameText(Entry.Value, LobbyId); });
			return;
		}
		Subsystem->HandleInviteReceived(LobbyId, InState->BoundAccount(Sender, Claimed));
	};
	if (bNoOneToAsk)
	{
		// A default error means success, so the invite goes straight to the core without a lookup.
		Raise(FTandemoraError());
		return;
	}
	LookUpLinkedAccounts({ Sender }, Raise);
}

void UTandemoraBackend_EOS::OnLobbyInviteAccepted(const FString& LobbyId)
{
	UE_LOG(LogTandemora, Log, TEXT("EOS lobby invite for lobby %s accepted in the Epic overlay"), *EscapeForLog(LobbyId));
	if (UTandemoraSubsystem* Subsystem = GetOwner())
	{
		Subsystem->HandleJoinRequested(LobbyId, true);
	}
}

// The overlay gives only an event id. It is turned into lobby details, from which the lobby id is
// read, then acknowledged, and only then is the core asked to join.
void UTandemoraBackend_EOS::OnJoinLobbyAccepted(EOS_UI_EventId UiEventId)
{
	if (!State || !State->PlatformHandle)
	{
		return;
	}
	EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions Options = {};
	Options.ApiVersion = 1;
	Options.UiEventId = UiEventId;
	EOS_HLobbyDetails Details = nullptr;
	const EOS_EResult CopyResult = EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(EOS_Platform_GetLobbyInterface(State->PlatformHandle), &Options, &Details);
	// Stays empty when the details could not be copied or yield no id. That one test decides the
	// acknowledgement, the warning and whether a join is requested.
	FString LobbyId;
	if (CopyResult == EOS_EResult::EOS_Success && Details)
	{
		FTandemoraLobby Lobby;
		ReadEOSLobby(Details, Lobby);
		LobbyId = Lobby.LobbyId;
	}
	if (Details)
	{
		EOS_LobbyDetails_Release(Details);
	}
	// The event is acknowledged whether or not a lobby was found, with the result saying which. It
	// comes before the join request, so the answer to the overlay does not depend on what the core
	// does next.
	if (EOS_HUI UI = EOS_Platform_GetUIInterface(State->PlatformHandle))
	{
		EOS_UI_AcknowledgeEventIdOptions AckOptions = {};
		AckOptions.ApiVersion = 1;
		AckOptions.UiEventId = UiEventId;
		AckOptions.Result = LobbyId.IsEmpty() ? EOS_NotFound : EOS_Success;
		EOS_UI_AcknowledgeEventId(UI, &AckOptions);
	}
	if (LobbyId.IsEmpty())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Join from the Epic overlay: the lobby could not be read (%s)"), *ResultText(CopyResult));
		return;
	}
	UE_LOG(LogTandemora, Log, TEXT("Join from the Epic overlay for lobby %s"), *EscapeForLog(LobbyId));
	if (UTandemoraSubsystem* Subsystem = GetOwner())
	{
		Subsystem->HandleJoinRequested(LobbyId, true);
	}
}

void UTandemoraBackend_EOS::RejectInvite(const FString& LobbyId)
{
	if (!State || !State->IsLoggedIn())
	{
		return;
	}
	// Must come before the entries are forgotten, because it finds the invite ids to reject in the
	// same map.
	RejectLobbyInvites(LobbyId);
	TArray<FString> Forgotten;
	for (const TPair<FString, FString>& Entry : State->InviteLobbies)
	{
		if (SameText(Entry.Value, LobbyId))
		{
			Forgotten.Add(Entry.Key);
		}
	}
	// Once forgotten, an id counts as new again if the service reports it. RejectLobbyInvites on
	// its own leaves the entries in place.
	for (const FString& InviteId : Forgotten)
	{
		State->InviteLobbies.Remove(InviteId);
	}
}

// One lobby can have several remembered invites, each with its own id, and the service rejects by
// invite id; so every entry naming this lobby is rejected.
void UTandemoraBackend_EOS::RejectLobbyInvites(const FString& LobbyId)
{
	if (!State)
	{
		return;
	}
	TArray<FString> InviteIds;
	for (const TPair<FString, FString>& Entry : State->InviteLobbies)
	{
		if (SameText(Entry.Value, LobbyId))
		{
			InviteIds.Add(Entry.Key);
		}
	}
	for (const FString& InviteId : InviteIds)
	{
		RejectEOSInvite(InviteId);
	}
}

void UTandemoraBackend_EOS::RejectEOSInvite(const FString& InviteId)
{
	if (!State || !State->IsLoggedIn())
	{
		return;
	}
	const std::string InviteIdUtf8 = TCHAR_TO_UTF8(*InviteId);
	EOS_Lobby_RejectInviteOptions Options = {};
	Options.ApiVersion = 1;
	Options.InviteId = InviteIdUtf8.c_str();
	Options.LocalUserId = State->LocalProductUserId;
	CallEOS(EOS_Lobby_RejectInvite, EOS_Platform_GetLobbyInterface(State->PlatformHandle), Options, [InviteId](const EOS_Lobby_RejectInviteCallbackInfo& Info)
	{
		// NotFound means the service no longer has the invite, which is the outcome wanted, so it
		// is not logged. The completion touches no backend state and needs no check that the
		// backend still exists.
		if (Info.ResultCode != EOS_EResult::EOS_Success && Info.ResultCode != EOS_EResult::EOS_NotFound)
		{
			UE_LOG(LogTandemora, Verbose, TEXT("Rejecting invite %s: %s"), *EscapeForLog(InviteId), *ResultText(Info.ResultCode));
		}
	});
}

void UTandemoraBackend_EOS::SendInvite(const FString& LobbyId, const FTandemoraUserId& Target, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	// EOS addresses an invite by product user id, so a target known only by a platform account is
	// refused before the service is called.
	if (Target.ProductUserId.IsEmpty())
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("Target has no Product User Id")));
		return;
	}
	const std::string LobbyIdUtf8 = TCHAR_TO_UTF8(*LobbyId);
	EOS_Lobby_SendInviteOptions Options = {};
	Options.ApiVersion = 1;
	Options.LobbyId = LobbyIdUtf8.c_str();
	Options.LocalUserId = State->LocalProductUserId;
	Options.TargetUserId = ProductUserIdFromString(Target.ProductUserId);
	CallEOS(EOS_Lobby_SendInvite, EOS_Platform_GetLobbyInterface(State->PlatformHandle), Options, [Completion = MoveTemp(Completion)](const EOS_Lobby_SendInviteCallbackInfo& Info)
	{
		Completion(EOSResultError(Info.ResultCode, TEXT("SendInvite")));
	});
}

// True means the overlay was asked to open, not that it did: the result arrives later and is only
// logged. False means no request was made.
bool UTandemoraBackend_EOS::ShowInviteOverlay(const FString& LobbyId, bool bTandemoraLobby)
{
	if (!bTandemoraLobby || LobbyId.IsEmpty() || !IsLobbyPresenceEnabled())
	{
		return false;
	}
	EOS_HUI UI = EOS_Platform_GetUIInterface(State->PlatformHandle);
	if (!UI)
	{
		return false;
	}
	EOS_UI_ShowFriendsOptions Options = {};
	Options.ApiVersion = 1;
	// The friends list belongs to the Epic account, so this takes the Epic account id where the
	// lobby calls take the product user id.
	Options.LocalUserId = State->LocalEpicAccountId;
	CallEOS(EOS_UI_ShowFriends, UI, Options, [LobbyId](const EOS_UI_ShowFriendsCallbackInfo& Info)
	{
		UE_LOG(LogTandemora, Log, TEXT("Epic overlay for inviting to lobby %s: %s"), *EscapeForLog(LobbyId), *ResultText(Info.ResultCode));
	});
	return true;
}
