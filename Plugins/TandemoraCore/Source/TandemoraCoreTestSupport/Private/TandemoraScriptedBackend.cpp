/*
 * Answers backend operations for tests without any real online service. An operation is written to
 * the call record, then either completes through Answer, which takes timing and error from the
 * script, or acts on a lobby board shared by several players' backends. UsesBoard makes that
 * choice: a standing or queued step for an operation takes it off the board. Board changes are
 * reported by visiting seats, each with its own process made current, and calling the Handle
 * methods of that player's subsystem. Results are copied when the call is made, so a held-back
 * answer still delivers the values of that moment.
 */
#include "TandemoraScriptedBackend.h"

namespace
{
	/** The board keeps what a real backend would: the core's "tdc_" keys become lobby fields. */
	void ApplyAttributes(FTandemoraLobby& Lobby, const FTandemoraAttributeMap& Attributes)
	{
		// This merges rather than replaces: a lobby field or attribute that the map does not
		// mention keeps its old value.
		for (const auto& Pair : Attributes)
		{
			if (Pair.Key.Equals(TEXT("tdc_jip"), ESearchCase::IgnoreCase))
			{
				// Only the exact text "0" turns joining off; "1", "false" and an empty value all
				// turn it on.
				Lobby.bAllowJoinInProgress = Pair.Value.StringValue != TEXT("0");
			}
			else if (Pair.Key.Equals(TEXT("tdc_only"), ESearchCase::IgnoreCase))
			{
				// The platform travels as the decimal text of its enum value, with no range check
				// here.
				Lobby.RequiredPlatform = (ETandemoraPlatform)FCString::Atoi(*Pair.Value.StringValue);
			}
			else if (!Pair.Key.StartsWith(TEXT("tdc_")))
			{
				// Any other "tdc_" key is dropped, so lobby attributes on the board hold just the
				// game's own keys.
				AttributeMapAdd(Lobby.Attributes, Pair.Key, Pair.Value);
			}
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Board
// ---------------------------------------------------------------------------------------------

void FTandemoraTestLobbyBoard::Visit(const FSeat& Seat, TFunctionRef<void(UTandemoraScriptedBackend&, UTandemoraSubsystem&)> Function)
{
	// A seat without a process cannot be entered, so it is skipped silently, as is one whose
	// backend or subsystem is gone.
	if (!Seat.Context)
	{
		return;
	}
	// The process is made current before the weak pointer is resolved, and Scope lives until
	// Function has returned, so both the lookup and the handler run in the seat's process.
	FScopedProcessContext Scope(*Seat.Context);
	UTandemoraScriptedBackend* Backend = Seat.Backend.Get();
	UTandemoraSubsystem* Subsystem = Backend ? Backend->GetOwningSubsystem() : nullptr;
	if (Subsystem)
	{
		Function(*Backend, *Subsystem);
	}
}

void FTandemoraTestLobbyBoard::NotifyUpdated(const FString& LobbyId)
{
	FEntry* Entry = Lobbies.Find(LobbyId);
	if (!Entry)
	{
		return;
	}
	// Lobby and seats are copied because a handler may join or leave during the loop, which would
	// change the seat array or move the entry within the map. It also means that every seat is
	// told the same state.
	const FTandemoraLobby Lobby = Entry->Lobby;
	const TArray<FSeat> Seats = Entry->Seats;
	for (const FSeat& Seat : Seats)
	{
		Visit(Seat, [&Lobby](UTandemoraScriptedBackend&, UTandemoraSubsystem& Subsystem) { Subsystem.HandleLobbyUpdated(Lobby); });
	}
}

// ---------------------------------------------------------------------------------------------
// Script
// ---------------------------------------------------------------------------------------------

void UTandemoraScriptedBackend::SetStep(const TCHAR* Operation, ETandemoraScriptTiming Timing, FTandemoraError Error)
{
	FTandemoraScriptStep Step;
	Step.Timing = Timing;
	Step.Error = Error;
	// Add replaces an earlier standing step for the operation. The mere presence of a step, even
	// an immediate success, makes UsesBoard return false for it from then on.
	Script.Add(Operation, Step);
}

void UTandemoraScriptedBackend::QueueStep(const TCHAR* Operation, ETandemoraScriptTiming Timing, FTandemoraError Error)
{
	FTandemoraScriptStep Step;
	Step.Timing = Timing;
	Step.Error = Error;
	// Steps queue up per operation name and are used once each. While one is waiting the operation
	// stays off the board; once the queue is empty it returns to the standing step or the board.
	QueuedSteps.FindOrAdd(Operation).Add(Step);
}

FTandemoraScriptStep UTandemoraScriptedBackend::StepFor(const TCHAR* Operation)
{
	if (TArray<FTandemoraScriptStep>* Queued = QueuedSteps.Find(Operation))
	{
		// A used-up queue stays in the map as an empty array, so finding the key is not enough.
		if (Queued->Num() > 0)
		{
			const FTandemoraScriptStep Next = (*Queued)[0];
			Queued->RemoveAt(0);
			return Next;
		}
	}
	const FTandemoraScriptStep* Step = Script.Find(Operation);
	// An operation with no step at all gets the default one: it completes at once with a
	// default-constructed error, which this class uses for success.
	return Step ? *Step : FTandemoraScriptStep();
}

void UTandemoraScriptedBackend::RecordCall(const FString& Call)
{
	Calls.Add(Call);
	if (SharedCalls)
	{
		// With the label "A", the call "Login" becomes "A Login" in the shared list, which several
		// backends can append to.
		SharedCalls->Add(FString::Printf(TEXT("%s %s"), *SharedCallsLabel, *Call));
	}
}

void UTandemoraScriptedBackend::Deinitialize()
{
	// Recorded before the base class shuts down, so the call takes its place ahead of anything the
	// base triggers.
	RecordCall(TEXT("Deinitialize"));
	UTandemoraBackend::Deinitialize();
}

void UTandemoraScriptedBackend::Answer(const FString& Call, const TCHAR* Operation, TFunction<void(const FTandemoraError&)> Complete)
{
	// Recording comes first, so a call shows up even when its step is Never, and it precedes any
	// calls that its own completion makes.
	RecordCall(Call);
	const FTandemoraScriptStep Step = StepFor(Operation);
	switch (Step.Timing)
	{
	case ETandemoraScriptTiming::Now:
		// The completion runs inside the operation, before the caller gets control back. Code
		// after an Answer call must therefore expect that the completion may already have changed
		// state.
		Complete(Step.Error);
		break;
	case ETandemoraScriptTiming::Later:
		// The error is fixed now, when the step is taken; changing the script afterwards does not
		// alter an answer already held back.
		Pending.Add([Complete, Error = Step.Error]() { Complete(Error); });
		break;
	case ETandemoraScriptTiming::Never:
		break;
	}
}

void UTandemoraScriptedBackend::CompletePending()
{
	while (Pending.Num() > 0)
	{
		// The batch is moved out first because a completion may start another Later operation,
		// which appends to Pending while the loop runs. Example: if A's completion holds back B,
		// the first pass runs A and the second runs B. The outer loop ends once a pass holds back
		// nothing new.
		TArray<TFunction<void()>> Batch = MoveTemp(Pending);
		Pending.Reset();
		for (TFunction<void()>& Run : Batch)
		{
			Run();
		}
	}
}

int32 UTandemoraScriptedBackend::NumCalls(const TCHAR* Operation) const
{
	int32 Count = 0;
	for (const FString& Call : Calls)
	{
		// The space after the name keeps longer names apart: for "LeaveLobby", the call
		// "LeaveLobby lobby1" counts but "LeaveLobbyBlocking lobby1" does not. The equality test
		// covers calls recorded without arguments.
		if (Call == Operation || Call.StartsWith(FString(Operation) + TEXT(" ")))
		{
			++Count;
		}
	}
	return Count;
}

void UTandemoraScriptedBackend::JoinBoard(FTandemoraTestLobbyBoard& InBoard)
{
	// Only a raw pointer is kept, so the board must outlive its use by this backend.
	Board = &InBoard;
	// The seat remembers the process that is current now, so call this with the player's own
	// process current. Joining twice would add a second seat and deliver each invite twice.
	Board->Everyone.Add({this, &FProcessContext::Current()});
}

// ---------------------------------------------------------------------------------------------
// Login
// ---------------------------------------------------------------------------------------------

void UTandemoraScriptedBackend::RequestExternalToken(FTandemoraExternalTokenCallback Completion)
{
	// Copied now, so a test can change TokenResult for the next call while this answer is still
	// held back.
	const FTandemoraExternalToken Token = TokenResult;
	Answer(TEXT("RequestExternalToken"), TEXT("RequestExternalToken"), [Token, Completion](const FTandemoraError& Error)
	{
		Completion(Error, Error.IsSuccess() ? Token : FTandemoraExternalToken());
	});
}

void UTandemoraScriptedBackend::Login(const FTandemoraExternalToken& Token, FTandemoraLoginCallback Completion)
{
	LoginTokens.Add(Token);
	const FTandemoraUserId Result = LoginResult;
	Answer(TEXT("Login"), TEXT("Login"), [Result, Completion](const FTandemoraError& Error)
	{
		// A failed login hands over an empty user id, whatever LoginResult holds.
		Completion(Error, Error.IsSuccess() ? Result : FTandemoraUserId());
	});
}

void UTandemoraScriptedBackend::Logout()
{
	Calls.Add(TEXT("Logout"));
}

// ---------------------------------------------------------------------------------------------
// Lobbies
// ---------------------------------------------------------------------------------------------

bool UTandemoraScriptedBackend::OwnsLobbyId(const FString& LobbyId) const
{
	// The explicit test makes an empty prefix own nothing, without relying on how StartsWith
	// treats one.
	return !OwnedLobbyPrefix.IsEmpty() && LobbyId.StartsWith(OwnedLobbyPrefix);
}

void UTandemoraScriptedBackend::CreateLobby(const FTandemoraLobbySettings& Settings, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion)
{
	CreateRequests.Add(Settings);
	if (!UsesBoard(TEXT("CreateLobby")))
	{
		// Off the board, the caller gets the prepared LobbyResult as it is; the settings are
		// recorded but not copied into it.
		const FTandemoraLobby Lobby = LobbyResult;
		Answer(TEXT("CreateLobby"), TEXT("CreateLobby"), [Lobby, Completion](const FTandemoraError& Error)
		{
			Completion(Error, Error.IsSuccess() ? Lobby : FTandemoraLobby());
		});
		return;
	}
	Calls.Add(TEXT("CreateLobby"));
	FTandemoraTestLobbyBoard::FEntry Entry;
	FTandemoraLobby& Lobby = Entry.Lobby;
	// The counter belongs to the board, so ids differ even between backends with the same prefix.
	// With no prefix the first lobby is "svc-lobby1"; if a backend with prefix "p-" creates the
	// next, it is "p-lobby2".
	Lobby.LobbyId = FString::Printf(TEXT("%slobby%d"), OwnedLobbyPrefix.IsEmpty() ? TEXT("svc-") : *OwnedLobbyPrefix, Board->NextLobbyNumber++);
	Lobby.Owner = LocalMember.UserId;
	Lobby.MaxMembers = Settings.MaxMembers;
	Lobby.NumMembers = 1;
	Lobby.Visibility = Settings.Visibility;
	// The class of the creating backend decides the kind of lobby, and FindLobbies filters on the
	// same test.
	Lobby.bTandemora = IsA<UTandemoraScriptedService>();
	Lobby.bVoiceChat = Settings.bVoiceChat;
	ApplyAttributes(Lobby, Settings.Attributes);
	Lobby.Members.Add(LocalMember);
	// Seats and Members are parallel arrays: index 0 is the creator in both. JoinLobby and
	// LeaveLobby rely on the two staying in step.
	Entry.Seats.Add({this, &FProcessContext::Current()});
	// The lobby is on the board before the completion runs, so the completion can already query it
	// or have others join it. Lobby still refers to the local entry, not to the board's copy.
	Board->Lobbies.Add(Lobby.LobbyId, Entry);
	Completion(FTandemoraError(), Lobby);
}

void UTandemoraScriptedBackend::FindLobbies(const FTandemoraLobbySearch& Search, FTandemoraLobbyListCallback Completion)
{
	SearchRequests.Add(Search);
	TArray<FTandemoraLobby> Found = SearchResults;
	if (UsesBoard(TEXT("FindLobbies")))
	{
		Found.Reset();
		for (const auto& Pair : Board->Lobbies)
		{
			// Only the kind of lobby is compared, so each side sees its own kind. The search
			// request is recorded but does not narrow the result.
			if (Pair.Value.Lobby.bTandemora == IsA<UTandemoraScriptedService>())
			{
				Found.Add(Pair.Value.Lobby);
			}
		}
	}
	// UsesBoard was true only if no step exists, so a board search completes at once here; a
	// scripted one follows its step.
	Answer(TEXT("FindLobbies"), TEXT("FindLobbies"), [Found, Completion](const FTandemoraError& Error)
	{
		Completion(Error, Error.IsSuccess() ? Found : TArray<FTandemoraLobby>());
	});
}

void UTandemoraScriptedBackend::JoinLobby(const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion)
{
	JoinRequests.Add(LobbyId);
	if (!UsesBoard(TEXT("JoinLobby")))
	{
		FTandemoraLobby Lobby = LobbyResult;
		// A test that prepared no lobby id still gets back the one it asked to join.
		if (Lobby.LobbyId.IsEmpty())
		{
			Lobby.LobbyId = LobbyId;
		}
		Answer(FString::Printf(TEXT("JoinLobby %s"), *LobbyId), TEXT("JoinLobby"), [Lobby, Completion](const FTandemoraError& Error)
		{
			Completion(Error, Error.IsSuccess() ? Lobby : FTandemoraLobby());
		});
		return;
	}
	Calls.Add(FString::Printf(TEXT("JoinLobby %s"), *LobbyId));
	FTandemoraTestLobbyBoard::FEntry* Entry = Board->Lobbies.Find(LobbyId);
	if (!Entry)
	{
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("No such lobby")), FTandemoraLobby());
		return;
	}
	// Checked before anything is added, so a refused join leaves the lobby untouched. With
	// MaxMembers 4, the fourth player gets in and the fifth gets LobbyFull.
	if (Entry->Lobby.NumMembers >= Entry->Lobby.MaxMembers)
	{
		Completion(FTandemoraError(ETandemoraResult::LobbyFull, TEXT("The lobby is full")), FTandemoraLobby());
		return;
	}
	// Member and seat are appended together so that both keep the same index, and the count is
	// taken from the array rather than incremented.
	Entry->Lobby.Members.Add(LocalMember);
	Entry->Lobby.NumMembers = Entry->Lobby.Members.Num();
	Entry->Seats.Add({this, &FProcessContext::Current()});
	// The completion gets a copy, as it may itself change the lobby on the board.
	const FTandemoraLobby Lobby = Entry->Lobby;
	// The joiner gets its answer first, then the others hear of the new member, and last every
	// seat, the joiner's included, gets the updated lobby.
	Completion(FTandemoraError(), Lobby);
	for (const FTandemoraTestLobbyBoard::FSeat& Seat : TArray<FTandemoraTestLobbyBoard::FSeat>(Entry->Seats))
	{
		Board->Visit(Seat, [&](UTandemoraScriptedBackend& Other, UTandemoraSubsystem& Subsystem)
		{
			// The joiner already learned of the join through its completion, so it gets no member
			// event about itself.
			if (&Other != this)
			{
				Subsystem.HandleMemberJoined(LobbyId, LocalMember);
			}
		});
	}
	Board->NotifyUpdated(LobbyId);
}

void UTandemoraScriptedBackend::LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	LeaveRequests.Add(LobbyId);
	if (!UsesBoard(TEXT("LeaveLobby")))
	{
		Answer(FString::Printf(TEXT("LeaveLobby %s"), *LobbyId), TEXT("LeaveLobby"), [Completion](const FTandemoraError& Error) { Completion(Error); });
		return;
	}
	Calls.Add(FString::Printf(TEXT("LeaveLobby %s"), *LobbyId));
	if (FTandemoraTestLobbyBoard::FEntry* Entry = Board->Lobbies.Find(LobbyId))
	{
		// The seat index doubles as the member index, which is why one lookup is enough to remove
		// both.
		const int32 Seat = Entry->Seats.IndexOfByPredicate([this](const FTandemoraTestLobbyBoard::FSeat& S) { return S.Backend.Get() == this; });
		if (Seat != INDEX_NONE)
		{
			Entry->Seats.RemoveAt(Seat);
			Entry->Lobby.Members.RemoveAt(Seat);
			Entry->Lobby.NumMembers = Entry->Lobby.Members.Num();
			// The member at index 0 is the owner, so ownership moves only when that one leaves.
			// With A, B and C, A leaving makes B the owner, while B leaving changes nothing.
			if (Entry->Lobby.Members.Num() > 0 && Seat == 0)
			{
				Entry->Lobby.Owner = Entry->Lobby.Members[0].UserId;
			}
		}
	}
	// Leaving reports success even when the lobby or the seat was not found.
	Completion(FTandemoraError());
	// The leaver's seat is already gone, so only the remaining members are told.
	Board->NotifyUpdated(LobbyId);
}

void UTandemoraScriptedBackend::LeaveLobbyBlocking(const FString& LobbyId)
{
	// Recorded only: the board and LeaveRequests stay as they are.
	RecordCall(FString::Printf(TEXT("LeaveLobbyBlocking %s"), *LobbyId));
}

void UTandemoraScriptedBackend::SetLobbyAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion)
{
	// Asked before Answer, which takes a queued step off the queue; asked afterwards, an operation
	// whose last step was just used would look unscripted and change the board as well.
	const bool bBoard = UsesBoard(TEXT("SetLobbyAttributes"));
	LobbyAttributeWrites.Add(Attributes);
	Answer(FString::Printf(TEXT("SetLobbyAttributes %s"), *LobbyId), TEXT("SetLobbyAttributes"), [Completion](const FTandemoraError& Error) { Completion(Error); });
	if (bBoard)
	{
		// The entry is looked up after Answer because the completion may have changed the board.
		// The completion itself still sees the old attributes.
		if (FTandemoraTestLobbyBoard::FEntry* Entry = Board->Lobbies.Find(LobbyId))
		{
			ApplyAttributes(Entry->Lobby, Attributes);
			Board->NotifyUpdated(LobbyId);
		}
	}
}

void UTandemoraScriptedBackend::SetMemberAttributes(const FString& LobbyId, const FTandemoraAttributeMap& /*Attributes*/, FTandemoraErrorCallback Completion)
{
	// The attributes are not kept; only the lobby id appears in the record.
	Answer(FString::Printf(TEXT("SetMemberAttributes %s"), *LobbyId), TEXT("SetMemberAttributes"), [Completion](const FTandemoraError& Error) { Completion(Error); });
}

void UTandemoraScriptedBackend::QueryLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion)
{
	FTandemoraLobby Lobby = LobbyResult;
	// The board is consulted even when a step is scripted: the step sets timing and error, the
	// board supplies the content. A lobby it does not know falls back to LobbyResult.
	if (Board)
	{
		if (const FTandemoraTestLobbyBoard::FEntry* Entry = Board->Lobbies.Find(LobbyId))
		{
			Lobby = Entry->Lobby;
		}
	}
	Answer(FString::Printf(TEXT("QueryLobby %s"), *LobbyId), TEXT("QueryLobby"), [Lobby, Completion](const FTandemoraError& Error)
	{
		Completion(Error, Error.IsSuccess() ? Lobby : FTandemoraLobby());
	});
}

void UTandemoraScriptedBackend::KickMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion)
{
	// The board does not change here; a test that needs the member gone has to arrange it.
	Answer(FString::Printf(TEXT("KickMember %s %s"), *LobbyId, *Member.ToString()), TEXT("KickMember"), [Completion](const FTandemoraError& Error) { Completion(Error); });
}

void UTandemoraScriptedBackend::UpdateLobbySettings(const FString& LobbyId, int32 MaxMembers, ETandemoraLobbyVisibility /*Visibility*/, FTandemoraErrorCallback Completion)
{
	// The member limit is part of the recorded text, as in "UpdateLobbySettings lobby1 8"; the
	// visibility is not.
	Answer(FString::Printf(TEXT("UpdateLobbySettings %s %d"), *LobbyId, MaxMembers), TEXT("UpdateLobbySettings"), [Completion](const FTandemoraError& Error) { Completion(Error); });
}

void UTandemoraScriptedBackend::SendChatMessage(const FString& LobbyId, const FString& Message, FTandemoraErrorCallback Completion)
{
	// The message is recorded but not passed on to other seats.
	Answer(FString::Printf(TEXT("SendChatMessage %s %s"), *LobbyId, *Message), TEXT("SendChatMessage"), [Completion](const FTandemoraError& Error) { Completion(Error); });
}

void UTandemoraScriptedBackend::SendInvite(const FString& LobbyId, const FTandemoraUserId& Target, FTandemoraErrorCallback Completion)
{
	// Kept for every attempt, including those the script lets fail.
	InvitesSent.Add(TPair<FString, FTandemoraUserId>(LobbyId, Target));
	const bool bBoard = UsesBoard(TEXT("SendInvite"));
	Answer(FString::Printf(TEXT("SendInvite %s %s"), *LobbyId, *Target.ToString()), TEXT("SendInvite"), [Completion](const FTandemoraError& Error) { Completion(Error); });
	if (bBoard)
	{
		// The sender is read before visiting anyone, while its own process is still current.
		const FTandemoraUserId From = GetOwningSubsystem() ? GetOwningSubsystem()->GetLocalUser() : FTandemoraUserId();
		// Everyone is searched rather than the lobby's seats, since the invited player is normally
		// not a member yet. The copy lets a handler add a backend to the board during the loop.
		for (const FTandemoraTestLobbyBoard::FSeat& Seat : TArray<FTandemoraTestLobbyBoard::FSeat>(Board->Everyone))
		{
			Board->Visit(Seat, [&](UTandemoraScriptedBackend&, UTandemoraSubsystem& Subsystem)
			{
				if (MatchesUser(Subsystem.GetLocalUser(), Target))
				{
					Subsystem.HandleInviteReceived(LobbyId, From);
				}
			});
		}
	}
}

void UTandemoraScriptedBackend::RejectInvite(const FString& LobbyId)
{
	Calls.Add(FString::Printf(TEXT("RejectInvite %s"), *LobbyId));
}

void UTandemoraScriptedBackend::ResolveProductUserIds(const TArray<FTandemoraUserId>& Users, FTandemoraUserIdsCallback Completion)
{
	TArray<FTandemoraUserId> Resolved = Users;
	for (FTandemoraUserId& Id : Resolved)
	{
		// Ids without a known match pass through unchanged, so the result keeps the length and
		// order of the input.
		if (const FString* ProductUserId = KnownProductUserIds.Find(Id.PlatformUserId))
		{
			Id.ProductUserId = *ProductUserId;
		}
	}
	Answer(TEXT("ResolveProductUserIds"), TEXT("ResolveProductUserIds"), [Users, Resolved, Completion](const FTandemoraError& Error)
	{
		// On failure the caller gets its own list back rather than an empty one.
		Completion(Error, Error.IsSuccess() ? Resolved : Users);
	});
}

// ---------------------------------------------------------------------------------------------
// Matches
// ---------------------------------------------------------------------------------------------

bool UTandemoraScriptedBackend::EnableP2PNetDriver()
{
	Calls.Add(TEXT("EnableP2PNetDriver"));
	return bP2P;
}

void UTandemoraScriptedBackend::PublishMatch(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	const bool bBoard = UsesBoard(TEXT("PublishMatch"));
	if (bBoard)
	{
		if (FTandemoraTestLobbyBoard::FEntry* Entry = Board->Lobbies.Find(LobbyId))
		{
			// The address is on the board before the completion runs, so a query made there
			// already finds it. Members are told only after that, below.
			Entry->Lobby.MatchAddress = GetMatchAddress(GetOwningSubsystem() ? GetOwningSubsystem()->GetLocalUser() : FTandemoraUserId());
		}
	}
	Answer(FString::Printf(TEXT("PublishMatch %s"), *LobbyId), TEXT("PublishMatch"), [Completion](const FTandemoraError& Error) { Completion(Error); });
	if (bBoard)
	{
		Board->NotifyUpdated(LobbyId);
	}
}

void UTandemoraScriptedBackend::ClearMatch(const FString& LobbyId, FTandemoraErrorCallback Completion)
{
	// Asked once up front, as Answer may use up the queued step and a second test could then
	// disagree with the first.
	const bool bBoard = UsesBoard(TEXT("ClearMatch"));
	if (bBoard)
	{
		if (FTandemoraTestLobbyBoard::FEntry* Entry = Board->Lobbies.Find(LobbyId))
		{
			Entry->Lobby.MatchAddress.Empty();
		}
	}
	Answer(FString::Printf(TEXT("ClearMatch %s"), *LobbyId), TEXT("ClearMatch"), [Completion](const FTandemoraError& Error) { Completion(Error); });
	if (bBoard)
	{
		Board->NotifyUpdated(LobbyId);
	}
}

FString UTandemoraScriptedBackend::GetMatchAddress(const FTandemoraUserId& Host) const
{
	// A prepared address wins even over the validity test below, because only the id's text is
	// looked up.
	if (const FString* Address = MatchAddresses.Find(Host.ToString()))
	{
		return *Address;
	}
	return Host.IsValid() ? FString::Printf(TEXT("match.%s"), *Host.ToString()) : FString();
}

FTandemoraUserId UTandemoraScriptedBackend::GetPeerUser(const FString& RemoteAddress) const
{
	FString Host = RemoteAddress;
	// Splitting at the last colon keeps earlier ones: "peer1:7777" gives "peer1" and "a:b:7777"
	// gives "a:b". Without a colon Split leaves Host alone, so the whole address is looked up.
	RemoteAddress.Split(TEXT(":"), &Host, nullptr, ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	FTandemoraUserId Peer;
	if (const FString* ProductUserId = PeerProductUserIds.Find(Host))
	{
		Peer.ProductUserId = *ProductUserId;
	}
	// An unknown address yields a default id, not an error.
	return Peer;
}

void UTandemoraScriptedBackend::PromoteMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion)
{
	// Recorded and answered only; the lobby's owner on the board stays the same.
	Answer(FString::Printf(TEXT("PromoteMember %s %s"), *LobbyId, *Member.ToString()), TEXT("PromoteMember"), [Completion](const FTandemoraError& Error) { Completion(Error); });
}

// ---------------------------------------------------------------------------------------------
// Invites, social, moderation, voice
// ---------------------------------------------------------------------------------------------

void UTandemoraScriptedBackend::SetJoinableLobby(const FString& LobbyId, bool bTandemoraLobby)
{
	// Each change is appended, so the last element is the latest state and the earlier ones show
	// the history.
	JoinableLobbies.Add(TPair<FString, bool>(LobbyId, bTandemoraLobby));
}

bool UTandemoraScriptedBackend::SendGameInvite(const FString& LobbyId, bool /*bTandemoraLobby*/, const FTandemoraUserId& Target)
{
	Calls.Add(FString::Printf(TEXT("SendGameInvite %s %s"), *LobbyId, *Target.ToString()));
	// The result is the test's fixed flag; no other player's subsystem hears of this invite.
	return bSendsGameInvites;
}

void UTandemoraScriptedBackend::QueryFriends(FTandemoraFriendsCallback Completion)
{
	const TArray<FTandemoraFriend> Result = Friends;
	Answer(TEXT("QueryFriends"), TEXT("QueryFriends"), [Result, Completion](const FTandemoraError& Error)
	{
		Completion(Error, Error.IsSuccess() ? Result : TArray<FTandemoraFriend>());
	});
}

bool UTandemoraScriptedBackend::IsUserBlocked(const FTandemoraUserId& User) const
{
	// Compares through MatchesUser, the same test that finds an invite's target.
	return Blocked.ContainsByPredicate([&User](const FTandemoraUserId& Id) { return MatchesUser(Id, User); });
}

void UTandemoraScriptedBackend::ReportPlayer(const FTandemoraUserId& User, ETandemoraReportCategory /*Category*/, const FString& /*Message*/, FTandemoraErrorCallback Completion)
{
	// The record names only the reported user; category and message are left out.
	Answer(FString::Printf(TEXT("ReportPlayer %s"), *User.ToString()), TEXT("ReportPlayer"), [Completion](const FTandemoraError& Error) { Completion(Error); });
}

void UTandemoraScriptedBackend::QuerySanctions(const FTandemoraUserId& User, FTandemoraSanctionsCallback Completion)
{
	// The same prepared list is returned for any user; the id only shows in the record.
	const TArray<FTandemoraSanction> Result = Sanctions;
	Answer(FString::Printf(TEXT("QuerySanctions %s"), *User.ToString()), TEXT("QuerySanctions"), [Result, Completion](const FTandemoraError& Error)
	{
		Completion(Error, Error.IsSuccess() ? Result : TArray<FTandemoraSanction>());
	});
}

void UTandemoraScriptedBackend::SetPresence(const FString& Status, FTandemoraErrorCallback Completion)
{
	Answer(FString::Printf(TEXT("SetPresence %s"), *Status), TEXT("SetPresence"), [Completion](const FTandemoraError& Error) { Completion(Error); });
}

void UTandemoraScriptedBackend::UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion)
{
	// Queued steps let a test answer each unlock of a write on its own.
	Answer(FString::Printf(TEXT("UnlockAchievement %s"), *AchievementId), TEXT("UnlockAchievement"), [Completion](const FTandemoraError& Error) { Completion(Error); });
}

void UTandemoraScriptedBackend::SetVoiceInputMuted(const FString& LobbyId, bool bMuted, FTandemoraErrorCallback Completion)
{
	// The lobby id and flag are kept here because the recorded call text carries neither.
	VoiceInputMutes.Add(TPair<FString, bool>(LobbyId, bMuted));
	Answer(TEXT("SetVoiceInputMuted"), TEXT("SetVoiceInputMuted"), [Completion](const FTandemoraError& Error) { Completion(Error); });
}
