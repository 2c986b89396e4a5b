// What Steam reports about the current lobby, turned into the core's events; kicks (through the
// owner-only lobby data "tdc_kicked"), invites and chat.
#include "TandemoraBackend_Steam.h"

#include "HAL/PlatformTime.h"
#include "TandemoraSteamText.h"
#include "TandemoraSubsystem.h"
#include "steam/steam_api.h"

using namespace TandemoraSteam;

namespace
{
	/** The largest chat entry read, without its terminator. */
	constexpr int32 ChatEntryCapacity = 2047;
	/** Chat lines held at most while the service has not answered for their senders. */
	constexpr int32 MaxHeldChat = 32;
}

// Steps run in this order for a reason: the owner's keys and the questions about members' accounts
// go out before the lobby is read, the core then gets the new snapshot, and held chat is released
// last, so its lines reach the core after the lobby update. CachedLobby is replaced here, so a
// caller that needs the old member list must copy from it first.
void UTandemoraBackend_Steam::RefreshCurrentLobby()
{
	if (CurrentSteamLobby == 0 || !HasMatchmaking())
	{
		return;
	}
	WriteOwnerKeys();
	AskMemberProductUserIds();
	CachedLobby = ReadSteamLobby(CurrentSteamLobby, true);
	if (UTandemoraSubsystem* Core = GetOwner())
	{
		Core->HandleLobbyUpdated(CachedLobby);
	}
	ReleaseHeldChat();
}

// Steam reports entering, leaving, disconnecting, kicks and bans through this one callback. The
// entered bit is tested first; every other change counts as a departure.
void UTandemoraBackend_Steam::OnLobbyChatUpdate(uint64 LobbyId, uint64 ChangedId, uint32 StateFlags)
{
	if (LobbyId != CurrentSteamLobby || CurrentSteamLobby == 0 || !HasMatchmaking())
	{
		return;
	}
	if ((StateFlags & k_EChatMemberStateChangeEntered) != 0)
	{
		if (ChangedId != GetLocalSteamId())
		{
			// A member already known gets no new join time, only a fresh snapshot.
			if (KnownMembers.Contains(ChangedId))
			{
				RefreshCurrentLobby();
				return;
			}
			// The time of entry is kept until the member's name arrives in OnLobbyDataUpdate, the
			// member departs, or the ticker below deals with the entry.
			PendingJoins.Add(ChangedId, FPlatformTime::Seconds());
			// One ticker serves all pending joins. It runs every half second until
			// TickMemberJoinTimes returns false or the backend is gone; the weak pointer lets the
			// backend be destroyed while the ticker is still registered.
			if (!JoinTimeTickHandle.IsValid())
			{
				TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
				JoinTimeTickHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("TandemoraSteamJoinTimes"), 0.5f, [WeakThis](float)
				{
					UTandemoraBackend_Steam* Backend = WeakThis.Get();
					return Backend != nullptr && Backend->TickMemberJoinTimes();
				});
			}
		}
		RefreshCurrentLobby();
		return;
	}

	if (ChangedId == GetLocalSteamId())
	{
		// A departure of the local user ends the lobby here and is reported as a plain leave. The
		// kick through "tdc_kicked" takes another path, LeaveKickedLobby, and reports
		// HandleKicked.
		OnLobbyKicked(LobbyId);
		return;
	}
	const FString ChangedText = SteamIdToString(ChangedId);
	FTandemoraLobbyMember Departed;
	// The bare id is the fallback for a member the cached snapshot does not hold.
	Departed.UserId = SteamUserId(ChangedId);
	// The member's details must be copied before RefreshCurrentLobby replaces CachedLobby with a
	// list read after the departure.
	for (const FTandemoraLobbyMember& Member : CachedLobby.Members)
	{
		if (Member.UserId.PlatformUserId.Equals(ChangedText, ESearchCase::IgnoreCase))
		{
			Departed = Member;
			break;
		}
	}
	// Whether the member was known decides if the core hears of a departure: someone still waiting
	// in PendingJoins leaves without HandleMemberLeft, and a repeated departure notice is not
	// reported twice.
	const bool bWasKnown = KnownMembers.Remove(ChangedId) > 0;
	PendingJoins.Remove(ChangedId);
	RefreshCurrentLobby();
	if (bWasKnown)
	{
		if (UTandemoraSubsystem* Core = GetOwner())
		{
			Core->HandleMemberLeft(SteamIdToString(LobbyId), Departed);
		}
	}
}

void UTandemoraBackend_Steam::OnLobbyDataUpdate(uint64 LobbyId, uint64 MemberId, bool bSuccess)
{
	// This comes before the checks below because a query may wait for a lobby other than the
	// current one, and a failed answer has to reach it too.
	CompleteLobbyQueries(LobbyId, bSuccess);
	if (!bSuccess || LobbyId != CurrentSteamLobby || CurrentSteamLobby == 0 || !HasMatchmaking())
	{
		return;
	}
	// Steam passes the lobby's own id as the member id when the lobby's data changed, and a
	// member's id when that member's data changed.
	const bool bLobbyData = MemberId == LobbyId;
	// The kick takes effect here, on the kicked player's own machine: finding the local id in the
	// list makes this client leave.
	if (bLobbyData && IsLocalUserKicked(LobbyId))
	{
		LeaveKickedLobby();
		return;
	}
	UE_LOG(LogTandemora, Verbose, TEXT("Steam lobby data update for %s: %s"),
		bLobbyData ? TEXT("the lobby") : *SteamIdToString(MemberId),
		*EscapeForLog(bLobbyData ? GetSteamLobbyData(LobbyId, "tdc_types") : GetSteamLobbyMemberData(LobbyId, MemberId, "tdc_types")));
	// A readable "tdc_name" completes a pending join. This branch returns without the refresh
	// below, leaving the rest to NoteMemberJoined.
	if (!bLobbyData && PendingJoins.Contains(MemberId) && !GetSteamLobbyMemberData(LobbyId, MemberId, "tdc_name").IsEmpty())
	{
		NoteMemberJoined(MemberId);
		return;
	}
	RefreshCurrentLobby();
}

void UTandemoraBackend_Steam::OnLobbyKicked(uint64 LobbyId)
{
	if (LobbyId != CurrentSteamLobby || CurrentSteamLobby == 0)
	{
		return;
	}
	// The lobby state is cleared before the core is told, so code the core runs in response does
	// not find the old lobby still set.
	ClearCurrentLobby();
	if (UTandemoraSubsystem* Core = GetOwner())
	{
		Core->HandleLobbyLeft(SteamIdToString(LobbyId));
	}
}

TArray<FString> UTandemoraBackend_Steam::ReadKickedList(uint64 LobbyId) const
{
	TArray<FString> Ids;
	// Empty entries are culled, so a missing key gives an empty list and "1,,2" gives two ids.
	GetSteamLobbyData(LobbyId, "tdc_kicked").ParseIntoArray(Ids, TEXT(","), true);
	return Ids;
}

bool UTandemoraBackend_Steam::IsLocalUserKicked(uint64 LobbyId) const
{
	const FString LocalId = SteamIdToString(GetLocalSteamId());
	for (const FString& Id : ReadKickedList(LobbyId))
	{
		if (Id.Equals(LocalId, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

void UTandemoraBackend_Steam::LeaveKickedLobby()
{
	if (CurrentSteamLobby == 0)
	{
		return;
	}
	// The id is copied because ClearCurrentLobby runs before the core is told which lobby it was
	// kicked from.
	const uint64 LobbyId = CurrentSteamLobby;
	if (IsSteamLibraryLoaded() && SteamMatchmaking() != nullptr)
	{
		SteamMatchmaking()->LeaveLobby(CSteamID(LobbyId));
	}
	ClearCurrentLobby();
	FTSTicker::RemoveTicker(JoinTimeTickHandle);
	JoinTimeTickHandle.Reset();
	if (UTandemoraSubsystem* Core = GetOwner())
	{
		Core->HandleKicked(SteamIdToString(LobbyId));
	}
}

// The whole value is replaced, as ids joined by commas, so callers read the list, change it and
// write it back. Steam accepts lobby data from the lobby's owner only.
bool UTandemoraBackend_Steam::WriteKickedList(uint64 LobbyId, const TArray<FString>& Ids)
{
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	return Matchmaking != nullptr && Matchmaking->SetLobbyData(CSteamID(LobbyId), "tdc_kicked", TCHAR_TO_UTF8(*FString::Join(Ids, TEXT(","))));
}

// Steam lobbies have no call that removes another member. The id is added to the list instead, and
// the member's own client leaves once it reads it. Success therefore means that the list was
// written, not that the member has gone.
void UTandemoraBackend_Steam::KickMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion)
{
	if (const TOptional<FTandemoraError> Refusal = RefuseLobbyOperation(LobbyId, ETandemoraResult::NotOwner, TEXT("Only the lobby owner can kick members")))
	{
		InvokeErrorCallback(Completion, *Refusal);
		return;
	}
	const uint64 MemberId = ParseSteamId(Member.PlatformUserId);
	if (MemberId == 0)
	{
		InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("The member needs a Steam id")));
		return;
	}
	TArray<FString> Kicked = ReadKickedList(CurrentSteamLobby);
	const FString MemberText = SteamIdToString(MemberId);
	// An id already listed is not added again, but the list is still written and the result
	// reported.
	if (!Kicked.ContainsByPredicate([&](const FString& Id) { return Id.Equals(MemberText, ESearchCase::IgnoreCase); }))
	{
		Kicked.Add(MemberText);
	}
	InvokeErrorCallback(Completion, WriteKickedList(CurrentSteamLobby, Kicked)
		? FTandemoraError(ETandemoraResult::Success)
		: FTandemoraError(ETandemoraResult::Failed, TEXT("Steam refused the lobby data tdc_kicked")));
}

void UTandemoraBackend_Steam::SendInvite(const FString& LobbyId, const FTandemoraUserId& Target, FTandemoraErrorCallback Completion)
{
	if (!HasMatchmaking())
	{
		InvokeErrorCallback(Completion, SteamNotRunningError());
		return;
	}
	const uint64 InviteeId = ParseSteamId(Target.PlatformUserId);
	const CSteamID Invitee(InviteeId);
	// The id must be a valid individual account; ids of groups, servers or lobbies are refused, as
	// are users of other platforms.
	if (Target.Platform != ETandemoraPlatform::Steam || !Invitee.IsValid() || !Invitee.BIndividualAccount())
	{
		InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("Steam lobby invites need the friend's Steam id")));
		return;
	}
	const uint64 SteamLobby = ParseSteamId(LobbyId);
	// An owner who invites a kicked player lifts the kick first; otherwise the invited client
	// would find its id in the list and leave again. Other members cannot write lobby data, so
	// their invites skip this.
	if (SteamLobby != 0 && SteamLobby == CurrentSteamLobby && IsLocalOwner(CurrentSteamLobby))
	{
		// Compared as the canonical id, so "0123" clears the entry "123".
		TArray<FString> Kicked = ReadKickedList(CurrentSteamLobby);
		const FString InviteeText = SteamIdToString(InviteeId);
		if (Kicked.RemoveAll([&](const FString& Id) { return Id.Equals(InviteeText, ESearchCase::IgnoreCase); }) > 0)
		{
			WriteKickedList(CurrentSteamLobby, Kicked);
		}
	}
	const bool bSent = SteamMatchmaking()->InviteUserToLobby(CSteamID(SteamLobby), Invitee);
	InvokeErrorCallback(Completion, bSent ? FTandemoraError(ETandemoraResult::Success) : FTandemoraError(ETandemoraResult::Failed, TEXT("InviteUserToLobby failed")));
}

void UTandemoraBackend_Steam::SendChatMessage(const FString& LobbyId, const FString& Message, FTandemoraErrorCallback Completion)
{
	if (const TOptional<FTandemoraError> Refusal = RefuseLobbyOperation(LobbyId))
	{
		InvokeErrorCallback(Completion, *Refusal);
		return;
	}
	const FTCHARToUTF8 Utf8(*Message);
	// The extra byte sends the terminator along: "hi" goes out as three bytes.
	const bool bSent = SteamMatchmaking()->SendLobbyChatMsg(CSteamID(CurrentSteamLobby), Utf8.Get(), Utf8.Length() + 1);
	InvokeErrorCallback(Completion, bSent ? FTandemoraError(ETandemoraResult::Success) : FTandemoraError(ETandemoraResult::Failed, TEXT("SendLobbyChatMsg failed")));
}

void UTandemoraBackend_Steam::OnLobbyChatMsg(uint64 LobbyId, int32 ChatEntryIndex)
{
	if (GetOwner() == nullptr || LobbyId != CurrentSteamLobby || CurrentSteamLobby == 0 || !HasMatchmaking())
	{
		return;
	}
	ReadChatEntry(LobbyId, ChatEntryIndex);
}

void UTandemoraBackend_Steam::ReadChatEntry(uint64 LobbyId, int32 ChatEntryIndex)
{
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	if (Matchmaking == nullptr)
	{
		return;
	}
	// The extra byte leaves room for the terminator: a full read of 2047 bytes puts it at index
	// 2047, the last one.
	char Buffer[ChatEntryCapacity + 1] = {};
	CSteamID Sender;
	EChatEntryType EntryType = k_EChatEntryTypeInvalid;
	const int32 Reported = Matchmaking->GetLobbyChatEntry(CSteamID(LobbyId), ChatEntryIndex, &Sender, Buffer, ChatEntryCapacity, &EntryType);
	// Steam delivers a member's own lines back to them too; those are skipped, as are entries that
	// are not chat text.
	if (EntryType != k_EChatEntryTypeChatMsg || Reported <= 0 || Sender.ConvertToUint64() == GetLocalSteamId())
	{
		return;
	}
	// The length Steam reports is not trusted beyond the buffer.
	const int32 Length = FMath::Clamp(Reported, 0, ChatEntryCapacity);
	Buffer[Length] = 0;
	const FString Text = FromSteamText(Buffer, Length);
	const uint64 SenderId = Sender.ConvertToUint64();
	UTandemoraSubsystem* Core = GetOwner();
	if (Core == nullptr)
	{
		return;
	}
	// Logged in to the service, a block on any account it links to the sender holds: until it has
	// answered for the sender, the line waits.
	const FTandemoraSteamMemberLink* Link = MemberLinks.Find(SenderId);
	if (Core->IsTandemoraActive() && (Link == nullptr || !Link->bAnswered))
	{
		if (HeldChat.Num() >= MaxHeldChat)
		{
			UE_LOG(LogTandemora, Verbose, TEXT("Dropping a chat line of lobby %s held for the service's answer about its sender"), *SteamIdToString(LobbyId));
			// The oldest line makes room for the new one, so the list stays at 32.
			HeldChat.RemoveAt(0);
		}
		// The line is queued before the question is asked, so the refresh below finds it in
		// HeldChat if the answer comes at once.
		HeldChat.Add({ LobbyId, SenderId, Text });
		if (Link == nullptr)
		{
			// Not asked about yet: an answer that comes at once is read with the lobby, and the line goes with it.
			AskMemberProductUserIds();
			// Looked up again because asking may have added the sender's entry to the map.
			Link = MemberLinks.Find(SenderId);
			if (Link != nullptr && Link->bAnswered)
			{
				RefreshCurrentLobby();
			}
		}
		return;
	}
	Core->HandleChatMessage(SteamIdToString(LobbyId), ReadSteamLobbyMember(LobbyId, SenderId), Text);
}

// Due lines are moved out of HeldChat first and delivered afterwards, in the order they came, so a
// handler that leads back here does not change the array while it is being walked.
void UTandemoraBackend_Steam::ReleaseHeldChat()
{
	UTandemoraSubsystem* Core = GetOwner();
	if (Core == nullptr || HeldChat.IsEmpty())
	{
		return;
	}
	TArray<FTandemoraSteamHeldChat> Due;
	HeldChat.RemoveAll([&](const FTandemoraSteamHeldChat& Held)
	{
		// Lines from a lobby that is no longer the current one are dropped undelivered.
		if (Held.LobbyId != CurrentSteamLobby)
		{
			return true;
		}
		const FTandemoraSteamMemberLink* Link = MemberLinks.Find(Held.SenderId);
		// With the service inactive there is no answer to wait for, so each line is due, just as
		// ReadChatEntry then passes new lines straight on.
		const bool bDue = !Core->IsTandemoraActive() || (Link != nullptr && Link->bAnswered);
		if (bDue)
		{
			Due.Add(Held);
		}
		return bDue;
	});
	for (const FTandemoraSteamHeldChat& Held : Due)
	{
		Core->HandleChatMessage(SteamIdToString(Held.LobbyId), ReadSteamLobbyMember(Held.LobbyId, Held.SenderId), Held.Text);
	}
}
