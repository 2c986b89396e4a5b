/*
 * Presents the core's lobby to the engine as a single named session. CreateSession makes the
 * session first, in state Creating, and asks the core for a lobby; the answer turns it into
 * Pending or removes it. Each lobby call has a serial in LobbyCallsInFlight, so an answer can tell
 * whether its session was destroyed meanwhile and its lobby must be left. Lobby events refresh the
 * session, adopt a lobby entered without one, or remove it. While this code leaves a lobby,
 * bLeavingLobby mutes the update and left events.
 */
#include "OnlineSessionTandemora.h"

#include "OnlineSessionInfoTandemora.h"
#include "OnlineSubsystemTandemora.h"
#include "TandemoraLog.h"
#include "TandemoraSubsystem.h"

namespace
{
	const FName BucketKey(TEXT("TANDEMORABUCKET"));
	const FName BuildIdKey(TEXT("BUILDUNIQUEID"));

	// The case is ignored because FName keys compare without case, so "TDC_x" has to count as
	// reserved just like "tdc_x".
	bool IsCoreKey(const FString& Key)
	{
		return Key.StartsWith(TEXT("tdc_"), ESearchCase::IgnoreCase);
	}

	/** The custom setting "TANDEMORABUCKET" when it holds a text, else "default". */
	FString GetBucket(const FOnlineSessionSettings& Settings)
	{
		FString Bucket;
		return Settings.Get(BucketKey, Bucket) && !Bucket.IsEmpty() ? Bucket : FString(TEXT("default"));
	}
}

FOnlineSessionTandemora::FOnlineSessionTandemora(FOnlineSubsystemTandemora* InSubsystem)
	: Subsystem(InSubsystem)
{
}

namespace
{
	/**
	 * Every session info of this service that is alive; all of them live on the game thread. Never
	 * destroyed, so an info released during exit still finds it.
	 */
	TSet<const FOnlineSessionInfo*>& LiveTandemoraSessionInfos()
	{
		static TSet<const FOnlineSessionInfo*>* const Live = new TSet<const FOnlineSessionInfo*>();
		return *Live;
	}
}

// Each constructor enters its own address in the live set and the destructor takes it out; Of
// relies on that. A further constructor must do the same, or its infos would be taken for another
// service's.
FOnlineSessionInfoTandemora::FOnlineSessionInfoTandemora(const FString& InLobbyId, const FString& InMatchAddress)
	: LobbyId(InLobbyId), MatchAddress(InMatchAddress), SessionId(MakeTandemoraNetId(InLobbyId))
{
	LiveTandemoraSessionInfos().Add(this);
}

// A copy has its own address and so needs its own entry; the entry of the object it was copied
// from does not cover it.
FOnlineSessionInfoTandemora::FOnlineSessionInfoTandemora(const FOnlineSessionInfoTandemora& Other)
	: FOnlineSessionInfo(Other), LobbyId(Other.LobbyId), MatchAddress(Other.MatchAddress), SessionId(Other.SessionId)
{
	LiveTandemoraSessionInfos().Add(this);
}

FOnlineSessionInfoTandemora::~FOnlineSessionInfoTandemora()
{
	LiveTandemoraSessionInfos().Remove(this);
}

// The pointer is looked up by address before the cast, so nothing is read through it as this type
// until it is known to be one. A session without info gives null.
const FOnlineSessionInfoTandemora* FOnlineSessionInfoTandemora::Of(const FOnlineSession& Session)
{
	const FOnlineSessionInfo* Info = Session.SessionInfo.Get();
	return Info != nullptr && LiveTandemoraSessionInfos().Contains(Info) ? static_cast<const FOnlineSessionInfoTandemora*>(Info) : nullptr;
}

// Resets the session directly and marks no call as abandoned: the lobby callbacks hold weak
// pointers and do nothing once this object is gone.
FOnlineSessionTandemora::~FOnlineSessionTandemora()
{
	CurrentSearch.Reset();
	NamedSession.Reset();
}

UTandemoraSubsystem* FOnlineSessionTandemora::ResolveCore() const
{
	return Subsystem != nullptr ? Subsystem->ResolveTandemoraSubsystem() : nullptr;
}

// At most one session exists, whatever its name. Asking for "PartySession" while "GameSession" is
// held gives null, although CreateSession would still refuse a second one.
FNamedOnlineSession* FOnlineSessionTandemora::FindSession(FName SessionName) const
{
	return NamedSession.IsValid() && NamedSession->SessionName == SessionName ? NamedSession.Get() : nullptr;
}

// The returned pointer reaches into the session's info. Copy the text before the session is
// deleted or its info is replaced, as DestroySession does.
const FString* FOnlineSessionTandemora::GetSessionLobbyId(const FOnlineSession& Session) const
{
	const FOnlineSessionInfoTandemora* Info = FOnlineSessionInfoTandemora::Of(Session);
	return Info != nullptr ? &Info->LobbyId : nullptr;
}

// If the lobby call that belongs to this session is still in flight, its entry is set to true so
// that its answer knows the session was given up. A call that has finished has no entry any more,
// so nothing is marked. Removing the session by any other way would lose that mark.
void FOnlineSessionTandemora::DeleteNamedSession()
{
	if (NamedSession.IsValid())
	{
		if (bool* bAbandoned = LobbyCallsInFlight.Find(NamedSessionCallSerial))
		{
			*bAbandoned = true;
		}
	}
	NamedSession.Reset();
	NamedSessionCallSerial = 0;
}

// Ties a new call to the present session. It must run after AddNamedSession, which sets
// NamedSessionCallSerial to 0, and before the core is called, so that an answer arriving at once
// finds its entry.
int32 FOnlineSessionTandemora::BeginLobbyCall()
{
	const int32 Serial = ++LastLobbyCallSerial;
	NamedSessionCallSerial = Serial;
	LobbyCallsInFlight.Add(Serial, false);
	return Serial;
}

// Removes the entry and tells whether the session was deleted while the call ran. Each answer must
// pass through here, since an abandoned entry left behind would keep HandleLobbyUpdated from
// adopting lobbies.
bool FOnlineSessionTandemora::EndLobbyCall(int32 Serial)
{
	bool bAbandoned = false;
	LobbyCallsInFlight.RemoveAndCopyValue(Serial, bAbandoned);
	return bAbandoned;
}

bool FOnlineSessionTandemora::IsAbandonedCallInFlight() const
{
	for (const auto& Call : LobbyCallsInFlight)
	{
		if (Call.Value)
		{
			return true;
		}
	}
	return false;
}

// Replaces any session already held, so pointers from an earlier FindSession are invalid
// afterwards, and a call still running for the old session becomes abandoned.
FNamedOnlineSession* FOnlineSessionTandemora::AddNamedSession(FName SessionName, const FOnlineSessionSettings& SessionSettings)
{
	DeleteNamedSession();
	NamedSession = MakeUnique<FNamedOnlineSession>(SessionName, SessionSettings);
	return NamedSession.Get();
}

FNamedOnlineSession* FOnlineSessionTandemora::AddNamedSession(FName SessionName, const FOnlineSession& Session)
{
	DeleteNamedSession();
	NamedSession = MakeUnique<FNamedOnlineSession>(SessionName, Session);
	return NamedSession.Get();
}

FUniqueNetIdPtr FOnlineSessionTandemora::CreateSessionIdFromString(const FString& SessionIdStr)
{
	return MakeTandemoraNetIdOrNone(SessionIdStr);
}

FNamedOnlineSession* FOnlineSessionTandemora::GetNamedSession(FName SessionName)
{
	return FindSession(SessionName);
}

void FOnlineSessionTandemora::RemoveNamedSession(FName SessionName)
{
	if (FindSession(SessionName) != nullptr)
	{
		DeleteNamedSession();
	}
}

bool FOnlineSessionTandemora::HasPresenceSession()
{
	return NamedSession.IsValid() && NamedSession->SessionSettings.bUsesPresence;
}

EOnlineSessionState::Type FOnlineSessionTandemora::GetSessionState(FName SessionName) const
{
	const FNamedOnlineSession* Session = FindSession(SessionName);
	return Session != nullptr ? Session->SessionState : EOnlineSessionState::NoSession;
}

// ---------------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------------

FUniqueNetIdTandemoraPtr FOnlineSessionTandemora::GetLocalUniqueNetId() const
{
	UTandemoraSubsystem* Core = ResolveCore();
	if (Core == nullptr)
	{
		return nullptr;
	}
	const FTandemoraUserId LocalUser = Core->GetLocalUser();
	return IsTandemoraUserLoggedIn(LocalUser, Core->GetLoginStatus()) ? FUniqueNetIdTandemoraPtr(MakeTandemoraNetId(LocalUser.ToString())) : nullptr;
}

// Integers of all widths become Int and both floating types become Float, so the original width is
// lost. Empty values, blobs and other types return false and leave OutAttribute untouched; the
// caller then leaves that setting out.
bool FOnlineSessionTandemora::VariantToLobbyAttribute(const FVariantData& Value, FTandemoraAttribute& OutAttribute)
{
	FTandemoraAttribute Attribute;
	switch (Value.GetType())
	{
	case EOnlineKeyValuePairDataType::Int32: { int32 V = 0; Value.GetValue(V); Attribute.Type = ETandemoraAttributeType::Int; Attribute.IntValue = V; break; }
	case EOnlineKeyValuePairDataType::UInt32: { uint32 V = 0; Value.GetValue(V); Attribute.Type = ETandemoraAttributeType::Int; Attribute.IntValue = V; break; }
	case EOnlineKeyValuePairDataType::Int64: { int64 V = 0; Value.GetValue(V); Attribute.Type = ETandemoraAttributeType::Int; Attribute.IntValue = V; break; }
	// An unsigned value above the signed range keeps its bits.
	case EOnlineKeyValuePairDataType::UInt64: { uint64 V = 0; Value.GetValue(V); Attribute.Type = ETandemoraAttributeType::Int; Attribute.IntValue = (int64)V; break; }
	case EOnlineKeyValuePairDataType::Double: { double V = 0; Value.GetValue(V); Attribute.Type = ETandemoraAttributeType::Float; Attribute.FloatValue = V; break; }
	case EOnlineKeyValuePairDataType::Float: { float V = 0; Value.GetValue(V); Attribute.Type = ETandemoraAttributeType::Float; Attribute.FloatValue = (double)V; break; }
	case EOnlineKeyValuePairDataType::String: { Value.GetValue(Attribute.StringValue); Attribute.Type = ETandemoraAttributeType::String; break; }
	case EOnlineKeyValuePairDataType::Bool: { bool V = false; Value.GetValue(V); Attribute.Type = ETandemoraAttributeType::Bool; Attribute.bBoolValue = V; break; }
	default:
		return false;
	}
	OutAttribute = Attribute;
	return true;
}

FTandemoraAttributeMap FOnlineSessionTandemora::SessionSettingsToLobbyAttributes(const FOnlineSessionSettings& Settings)
{
	FTandemoraAttributeMap Attributes;
	for (const auto& Pair : Settings.Settings)
	{
		// The bucket is skipped because CreateSession passes it in a field of its own, and
		// settings marked DontAdvertise must not reach other players.
		if (Pair.Key == BucketKey || Pair.Value.AdvertisementType == EOnlineDataAdvertisementType::DontAdvertise)
		{
			continue;
		}
		const FString Key = Pair.Key.ToString();
		if (IsCoreKey(Key))
		{
			// The core keeps its own state under these keys; a game setting must not overwrite it.
			UE_LOG(LogTandemora, Warning, TEXT("Ignoring session setting %s: keys beginning with tdc_ are reserved"), *Key);
			continue;
		}
		FTandemoraAttribute Attribute;
		if (VariantToLobbyAttribute(Pair.Value.Data, Attribute))
		{
			AttributeMapAdd(Attributes, Key, Attribute);
		}
	}
	// The build id is a member of the settings and not one of the entries looped over, so it is
	// added by hand. LobbyToSession recognises the key and puts the value back into BuildUniqueId.
	FTandemoraAttribute BuildId;
	BuildId.Type = ETandemoraAttributeType::Int;
	BuildId.IntValue = (int64)Settings.BuildUniqueId;
	AttributeMapAdd(Attributes, BuildIdKey.ToString(), BuildId);
	return Attributes;
}

// Public and private places are added, as a lobby has one limit only. Counts of 4 and 2 give 6, 0
// and 0 give 1, and 60 and 10 give 64.
int32 FOnlineSessionTandemora::GetLobbyMemberLimit(const FOnlineSessionSettings& Settings)
{
	// Summed in 64 bits: two large counts must not wrap into a small or negative limit.
	const int64 Sum = (int64)Settings.NumPublicConnections + (int64)Settings.NumPrivateConnections;
	return (int32)FMath::Clamp<int64>(Sum, 1, 64);
}

// Checked from the widest to the narrowest. An advertised session is public unless joining is
// limited to friends; that limit, or joining through presence, gives FriendsOnly. With none of the
// three flags set, only invited players get in.
ETandemoraLobbyVisibility FOnlineSessionTandemora::GetLobbyVisibility(const FOnlineSessionSettings& Settings)
{
	if (Settings.bShouldAdvertise && !Settings.bAllowJoinViaPresenceFriendsOnly)
	{
		return ETandemoraLobbyVisibility::Public;
	}
	if (Settings.bAllowJoinViaPresence || Settings.bAllowJoinViaPresenceFriendsOnly)
	{
		return ETandemoraLobbyVisibility::FriendsOnly;
	}
	return ETandemoraLobbyVisibility::InviteOnly;
}

// Overwrites the session with what the lobby says, including its settings, which are emptied and
// rebuilt from the attributes. Values the lobby does not carry are fixed here, such as no private
// places and no LAN. Use it only where local settings may be lost; RefreshSessionFromLobby spares
// the host for that reason.
void FOnlineSessionTandemora::LobbyToSession(FOnlineSession& Session, const FTandemoraLobby& Lobby) const
{
	Session.OwningUserId = Lobby.Owner.IsValid() ? FUniqueNetIdPtr(MakeTandemoraNetId(Lobby.Owner.ToString())) : nullptr;
	Session.OwningUserName.Empty();
	// The owner's name comes from the member list. It stays empty when the list does not hold the
	// owner, so a name from an earlier owner is not kept.
	for (const FTandemoraLobbyMember& Member : Lobby.Members)
	{
		if (MatchesUser(Member.UserId, Lobby.Owner))
		{
			Session.OwningUserName = Member.DisplayName;
			break;
		}
	}
	Session.SessionInfo = MakeShared<FOnlineSessionInfoTandemora>(Lobby.LobbyId, Lobby.MatchAddress);
	Session.NumOpenPrivateConnections = 0;
	// With 4 places and 3 members 1 is open; the lower bound of 0 keeps a member count above the
	// limit from giving a negative number.
	Session.NumOpenPublicConnections = FMath::Max(0, Lobby.MaxMembers - Lobby.NumMembers);

	FOnlineSessionSettings& Settings = Session.SessionSettings;
	Settings.NumPublicConnections = Lobby.MaxMembers;
	Settings.NumPrivateConnections = 0;
	Settings.bShouldAdvertise = Lobby.Visibility == ETandemoraLobbyVisibility::Public;
	Settings.bAllowJoinInProgress = Lobby.bAllowJoinInProgress;
	Settings.bIsLANMatch = false;
	Settings.bIsDedicated = false;
	Settings.bAllowInvites = true;
	Settings.bUsesPresence = true;
	Settings.bAllowJoinViaPresence = Lobby.Visibility != ETandemoraLobbyVisibility::InviteOnly;
	Settings.bAllowJoinViaPresenceFriendsOnly = Lobby.Visibility == ETandemoraLobbyVisibility::FriendsOnly;
	Settings.bUseLobbiesIfAvailable = true;

	Settings.Settings.Empty();
	for (const auto& Pair : Lobby.Attributes)
	{
		if (Pair.Key.Equals(BuildIdKey.ToString(), ESearchCase::IgnoreCase))
		{
			Settings.BuildUniqueId = (int32)Pair.Value.AsInt64();
			continue;
		}
		// The core's own state stays out of the game's settings, matching the filter in
		// SessionSettingsToLobbyAttributes.
		if (IsCoreKey(Pair.Key))
		{
			continue;
		}
		FVariantData Value;
		switch (Pair.Value.Type)
		{
		case ETandemoraAttributeType::Int:
			// The attribute does not tell which integer width was sent, so the value decides: 5
			// comes back as Int32, while 3000000000, sent as UInt32, is above MAX_int32 and comes
			// back as Int64. Readers of such a setting must allow for both types.
			if (Pair.Value.IntValue >= MIN_int32 && Pair.Value.IntValue <= MAX_int32)
			{
				Value.SetValue((int32)Pair.Value.IntValue);
			}
			else
			{
				Value.SetValue((int64)Pair.Value.IntValue);
			}
			break;
		case ETandemoraAttributeType::Float: Value.SetValue((float)Pair.Value.FloatValue); break;
		case ETandemoraAttributeType::Bool: Value.SetValue(Pair.Value.bBoolValue); break;
		default: Value.SetValue(Pair.Value.StringValue); break;
		}
		Settings.Set(FName(*Pair.Key), FOnlineSessionSetting(Value, EOnlineDataAdvertisementType::ViaOnlineService));
	}
}

// Ownership is worked out again at each refresh, so the session follows when the lobby's owner
// changes. A guest takes everything from the lobby; a host takes only the owner, the info and the
// open places. The info is replaced by a new object, which ends pointers got from
// GetSessionLobbyId.
void FOnlineSessionTandemora::RefreshSessionFromLobby(const FTandemoraLobby& Lobby)
{
	if (!NamedSession.IsValid())
	{
		return;
	}
	UTandemoraSubsystem* Core = ResolveCore();
	NamedSession->bHosting = Core != nullptr && IsOwnerUser(Lobby.Owner, Core->GetLocalUser());
	if (!NamedSession->bHosting)
	{
		LobbyToSession(*NamedSession, Lobby);
		return;
	}
	// The host keeps its own settings.
	NamedSession->OwningUserId = Lobby.Owner.IsValid() ? FUniqueNetIdPtr(MakeTandemoraNetId(Lobby.Owner.ToString())) : nullptr;
	NamedSession->SessionInfo = MakeShared<FOnlineSessionInfoTandemora>(Lobby.LobbyId, Lobby.MatchAddress);
	NamedSession->NumOpenPublicConnections = FMath::Max(0, Lobby.MaxMembers - Lobby.NumMembers);
	if (NamedSession->OwningUserName.IsEmpty() && Core != nullptr)
	{
		NamedSession->OwningUserName = Core->GetLocalDisplayName();
	}
}

// Brings the lobby's join flag in line with the session, for the host only and only when the
// core's current lobby is this session's. It must be called after each change of the state or of
// bAllowJoinInProgress.
void FOnlineSessionTandemora::SyncJoinInProgress()
{
	UTandemoraSubsystem* Core = ResolveCore();
	if (Core == nullptr || !NamedSession.IsValid() || !NamedSession->bHosting)
	{
		return;
	}
	const FTandemoraLobby Lobby = Core->GetCurrentLobby();
	const FString* LobbyId = GetSessionLobbyId(*NamedSession);
	if (!LobbyIdsEqual(LobbyId != nullptr ? *LobbyId : FString(), Lobby.LobbyId))
	{
		return;
	}
	// Only a running session whose settings forbid joining in progress is closed. Pending and
	// Ended count as open, so ending such a session opens its lobby again.
	const bool bJoinable = NamedSession->SessionState != EOnlineSessionState::InProgress || NamedSession->SessionSettings.bAllowJoinInProgress;
	// An unchanged flag sends no request, which makes it cheap to call this after any change.
	if (bJoinable == Lobby.bAllowJoinInProgress)
	{
		return;
	}
	const FName SessionName = NamedSession->SessionName;
	// The callback captures plain values and no pointer to this object, so it may run after the
	// service is gone.
	Core->SetJoinInProgress(bJoinable, [SessionName, bJoinable](const FTandemoraError& Error)
		{
			if (!Error.IsSuccess())
			{
				UE_LOG(LogTandemora, Warning, TEXT("Could not %s session %s for join in progress: %s"), bJoinable ? TEXT("open") : TEXT("close"), *SessionName.ToString(), *EscapeForLog(Error.Message));
			}
		});
}

// ---------------------------------------------------------------------------------------------
// Create, start, update, end, destroy
// ---------------------------------------------------------------------------------------------

bool FOnlineSessionTandemora::CreateSession(const FUniqueNetId& HostingPlayerId, FName SessionName, const FOnlineSessionSettings& NewSessionSettings)
{
	(void)HostingPlayerId;
	return CreateSession(0, SessionName, NewSessionSettings);
}

// Returns false, with the delegate already fired, when there is no core, no login or a session of
// any name. Otherwise the session exists as soon as this returns, in state Creating and without
// info, and the result comes in HandleCreateLobbyComplete.
bool FOnlineSessionTandemora::CreateSession(int32 HostingPlayerNum, FName SessionName, const FOnlineSessionSettings& NewSessionSettings)
{
	UTandemoraSubsystem* Core = ResolveCore();
	const FUniqueNetIdTandemoraPtr LocalId = GetLocalUniqueNetId();
	if (Core == nullptr || !LocalId.IsValid() || NamedSession.IsValid())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Cannot create session %s: %s"), *SessionName.ToString(),
			NamedSession.IsValid() ? TEXT("already in a session, destroy it first") : TEXT("not logged in"));
		TriggerOnCreateSessionCompleteDelegates(SessionName, false);
		return false;
	}
	FNamedOnlineSession* Session = AddNamedSession(SessionName, NewSessionSettings);
	Session->HostingPlayerNum = HostingPlayerNum;
	Session->bHosting = true;
	// The owner is filled in from the local user before the lobby exists, so the game can read a
	// complete owner while the session is still being created.
	Session->LocalOwnerId = LocalId;
	Session->OwningUserId = LocalId;
	Session->OwningUserName = Core->GetLocalDisplayName();
	Session->SessionState = EOnlineSessionState::Creating;
	// Taken after AddNamedSession, which would have reset it, and before CreateLobby, whose answer
	// carries it back.
	const int32 Serial = BeginLobbyCall();

	FTandemoraLobbySettings LobbySettings;
	LobbySettings.MaxMembers = GetLobbyMemberLimit(NewSessionSettings);
	LobbySettings.Visibility = GetLobbyVisibility(NewSessionSettings);
	LobbySettings.Bucket = GetBucket(NewSessionSettings);
	LobbySettings.Attributes = SessionSettingsToLobbyAttributes(NewSessionSettings);
	LobbySettings.bVoiceChat = false;
	// The join-in-progress rule follows once the session starts.
	LobbySettings.bAllowJoinInProgress = true;
	LobbySettings.bSamePlatformOnly = false;

	TWeakPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	Core->CreateLobby(LobbySettings, [WeakThis, SessionName, Serial](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
		{
			if (TSharedPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin())
			{
				This->HandleCreateLobbyComplete(SessionName, Serial, Error, Lobby);
			}
		});
	return true;
}

// The serial is closed first, on every path. After that the answer has one of four outcomes: the
// session was destroyed, it is no longer this call's, the lobby failed, or the session goes live.
// In each of them the create delegate fires exactly once.
void FOnlineSessionTandemora::HandleCreateLobbyComplete(FName SessionName, int32 Serial, const FTandemoraError& Error, const FTandemoraLobby& Lobby)
{
	if (EndLobbyCall(Serial))
	{
		// The game destroyed this session while its lobby was being made: leave that lobby too.
		if (Error.IsSuccess())
		{
			LeaveAbandonedLobby(SessionName, Lobby.LobbyId, TEXT("created"));
		}
		TriggerOnCreateSessionCompleteDelegates(SessionName, false);
		return;
	}
	FNamedOnlineSession* Session = FindSession(SessionName);
	// The name alone proves nothing: the game may have destroyed the session and made another of
	// the same name. Only the serial ties this answer to the session it was started for.
	const bool bOwnCreate = Session != nullptr && NamedSessionCallSerial == Serial;
	// A session the game started or ended while its lobby was being made still is this create's.
	const bool bStillCreating = bOwnCreate
		&& (Session->SessionState == EOnlineSessionState::Creating || Session->SessionState == EOnlineSessionState::InProgress || Session->SessionState == EOnlineSessionState::Ended);
	if (!bStillCreating)
	{
		TriggerOnCreateSessionCompleteDelegates(SessionName, false);
		return;
	}
	if (!Error.IsSuccess())
	{
		UE_LOG(LogTandemora, Warning, TEXT("Creating session %s failed: %s"), *SessionName.ToString(), *EscapeForLog(Error.Message));
		DeleteNamedSession();
		TriggerOnCreateSessionCompleteDelegates(SessionName, false);
		return;
	}
	// A StartSession or EndSession during creation has already set InProgress or Ended; moving the
	// state to Pending would undo the game's call.
	const bool bChangedMeanwhile = Session->SessionState != EOnlineSessionState::Creating;
	if (!bChangedMeanwhile)
	{
		Session->SessionState = EOnlineSessionState::Pending;
	}
	// Gives the session its info with the lobby id. SyncJoinInProgress below compares that id with
	// the current lobby, so this has to come first.
	RefreshSessionFromLobby(Lobby);
	UTandemoraSubsystem* Core = ResolveCore();
	// Missing P2P networking does not fail the session; it is logged and creation still reports
	// success.
	if (Core == nullptr || !Core->EnableLobbyP2PNetDriver())
	{
		UE_LOG(LogTandemora, Warning, TEXT("P2P networking is not available for session %s, a listen server uses the default net driver"), *SessionName.ToString());
	}
	if (bChangedMeanwhile)
	{
		// A start during creation had no lobby id to match, so the flag is brought in line now.
		// For example, a session started early with bAllowJoinInProgress false closes its lobby
		// here, which was created open.
		SyncJoinInProgress();
	}
	UE_LOG(LogTandemora, Log, TEXT("Created session %s on lobby %s"), *SessionName.ToString(), *EscapeForLog(Lobby.LobbyId));
	TriggerOnCreateSessionCompleteDelegates(SessionName, true);
}

// Leaves only when the core is still in that very lobby; if the player has moved on to another
// one, leaving now would throw them out of the wrong lobby. No follow-up is passed, because the
// caller reports the result itself.
void FOnlineSessionTandemora::LeaveAbandonedLobby(FName SessionName, const FString& LobbyId, const TCHAR* How)
{
	UTandemoraSubsystem* Core = ResolveCore();
	if (Core == nullptr || LobbyId.IsEmpty() || !LobbyIdsEqual(LobbyId, Core->GetCurrentLobby().LobbyId))
	{
		return;
	}
	UE_LOG(LogTandemora, Log, TEXT("Session %s was destroyed while its lobby was being %s, leaving the lobby"), *SessionName.ToString(), How);
	LeaveSessionLobby(*Core, SessionName, nullptr);
}

// Then runs whether or not leaving worked, as a failure is only logged, but it is skipped when
// this object is gone. It gets the object as an argument, so a follow-up needs no pointer of its
// own.
void FOnlineSessionTandemora::LeaveSessionLobby(UTandemoraSubsystem& Core, FName SessionName, TFunction<void(FOnlineSessionTandemora&)> Then)
{
	// Set before the core is called, so that events raised by leaving neither adopt the lobby
	// again nor report a session failure. It is cleared before Then runs, so lobby events count
	// again for whatever the follow-up starts.
	bLeavingLobby = true;
	TWeakPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	Core.LeaveLobby([WeakThis, SessionName, Then = MoveTemp(Then)](const FTandemoraError& Error)
		{
			TSharedPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin();
			if (!This.IsValid())
			{
				return;
			}
			This->bLeavingLobby = false;
			if (!Error.IsSuccess())
			{
				UE_LOG(LogTandemora, Warning, TEXT("Leaving the lobby of session %s failed: %s"), *SessionName.ToString(), *EscapeForLog(Error.Message));
			}
			if (Then)
			{
				Then(*This);
			}
		});
}

// Shared by start and end. The state before the move is not checked, so an ended session can be
// started again. Report is called before this returns, which is why a reference to the caller's
// lambda is enough, and it comes last because a listener may destroy the session.
bool FOnlineSessionTandemora::MoveSessionTo(FName SessionName, EOnlineSessionState::Type State, TFunctionRef<void(FName, bool)> Report)
{
	if (FindSession(SessionName) == nullptr)
	{
		Report(SessionName, false);
		return false;
	}
	NamedSession->SessionState = State;
	SyncJoinInProgress();
	Report(SessionName, true);
	return true;
}

bool FOnlineSessionTandemora::StartSession(FName SessionName)
{
	return MoveSessionTo(SessionName, EOnlineSessionState::InProgress, [this](FName Name, bool bOk) { TriggerOnStartSessionCompleteDelegates(Name, bOk); });
}

bool FOnlineSessionTandemora::EndSession(FName SessionName)
{
	return MoveSessionTo(SessionName, EOnlineSessionState::Ended, [this](FName Name, bool bOk) { TriggerOnEndSessionCompleteDelegates(Name, bOk); });
}

// Only the host may update. The settings are replaced locally at once and the join flag follows
// even without a refresh; bShouldRefreshOnlineData decides whether the attributes are sent too. If
// sending them fails, the delegate reports false but the local settings stay changed.
bool FOnlineSessionTandemora::UpdateSession(FName SessionName, FOnlineSessionSettings& UpdatedSessionSettings, bool bShouldRefreshOnlineData)
{
	UTandemoraSubsystem* Core = ResolveCore();
	FNamedOnlineSession* Session = FindSession(SessionName);
	if (Core == nullptr || Session == nullptr || !Session->bHosting)
	{
		TriggerOnUpdateSessionCompleteDelegates(SessionName, false);
		return false;
	}
	Session->SessionSettings = UpdatedSessionSettings;
	SyncJoinInProgress();
	if (!bShouldRefreshOnlineData)
	{
		TriggerOnUpdateSessionCompleteDelegates(SessionName, true);
		return true;
	}
	TWeakPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> WeakThis = AsShared();
	Core->SetLobbyAttributes(SessionSettingsToLobbyAttributes(UpdatedSessionSettings), [WeakThis, SessionName](const FTandemoraError& Error)
		{
			TSharedPtr<FOnlineSessionTandemora, ESPMode::ThreadSafe> This = WeakThis.Pin();
			if (!This.IsValid())
			{
				return;
			}
			if (!Error.IsSuccess())
			{
				UE_LOG(LogTandemora, Warning, TEXT("Updating session %s failed: %s"), *SessionName.ToString(), *EscapeForLog(Error.Message));
			}
			This->TriggerOnUpdateSessionCompleteDelegates(SessionName, Error.IsSuccess());
		});
	return true;
}

// The session is gone when this returns, even while leaving the lobby still runs. Success is
// reported after the leave has been answered, or at once when there is no lobby to leave.
bool FOnlineSessionTandemora::DestroySession(FName SessionName, const FOnDestroySessionCompleteDelegate& CompletionDelegate)
{
	if (FindSession(SessionName) == nullptr)
	{
		CompletionDelegate.ExecuteIfBound(SessionName, false);
		TriggerOnDestroySessionCompleteDelegates(SessionName, false);
		return false;
	}
	const FString* InfoLobbyId = GetSessionLobbyId(*NamedSession);
	// Copied because the pointer leads into the info, which DeleteNamedSession may release. A
	// session still being created has no info, so the id is empty and success is reported at once;
	// its lobby is left later by HandleCreateLobbyComplete.
	const FString LobbyId = InfoLobbyId != nullptr ? *InfoLobbyId : FString();
	DeleteNamedSession();
	UTandemoraSubsystem* Core = ResolveCore();
	if (Core != nullptr && !LobbyId.IsEmpty() && LobbyIdsEqual(LobbyId, Core->GetCurrentLobby().LobbyId))
	{
		LeaveSessionLobby(*Core, SessionName, [SessionName, CompletionDelegate](FOnlineSessionTandemora& This)
			{
				CompletionDelegate.ExecuteIfBound(SessionName, true);
				This.TriggerOnDestroySessionCompleteDelegates(SessionName, true);
			});
		return true;
	}
	CompletionDelegate.ExecuteIfBound(SessionName, true);
	TriggerOnDestroySessionCompleteDelegates(SessionName, true);
	return true;
}

// Reports failure through the delegate as well as the return value, so a caller waiting for either
// is not left hanging.
bool FOnlineSessionTandemora::StartMatchmaking(const TArray<FUniqueNetIdRef>& LocalPlayers, FName SessionName, const FOnlineSessionSettings& NewSessionSettings, TSharedRef<FOnlineSessionSearch>& SearchSettings)
{
	(void)LocalPlayers;
	(void)NewSessionSettings;
	(void)SearchSettings;
	UE_LOG(LogTandemora, Warning, TEXT("Matchmaking is not supported, use FindSessions and JoinSession"));
	TriggerOnMatchmakingCompleteDelegates(SessionName, false);
	return false;
}

bool FOnlineSessionTandemora::CancelMatchmaking(const FUniqueNetId& SearchingPlayerId, FName SessionName)
{
	(void)SearchingPlayerId;
	return CancelMatchmaking(0, SessionName);
}

bool FOnlineSessionTandemora::CancelMatchmaking(int32 SearchingPlayerNum, FName SessionName)
{
	(void)SearchingPlayerNum;
	TriggerOnCancelMatchmakingCompleteDelegates(SessionName, false);
	return false;
}

bool FOnlineSessionTandemora::PingSearchResults(const FOnlineSessionSearchResult& SearchResult)
{
	(void)SearchResult;
	return false;
}

// Points into the held session and is valid only until that session is removed or replaced.
// Changes made through it are not sent to the lobby; UpdateSession does that.
FOnlineSessionSettings* FOnlineSessionTandemora::GetSessionSettings(FName SessionName)
{
	FNamedOnlineSession* Session = FindSession(SessionName);
	return Session != nullptr ? &Session->SessionSettings : nullptr;
}

int32 FOnlineSessionTandemora::GetNumSessions()
{
	return NamedSession.IsValid() ? 1 : 0;
}

void FOnlineSessionTandemora::DumpSessionState()
{
	if (!NamedSession.IsValid())
	{
		UE_LOG(LogTandemora, Display, TEXT("No session"));
		return;
	}
	const FString* LobbyId = GetSessionLobbyId(*NamedSession);
	UE_LOG(LogTandemora, Display, TEXT("Session %s: state %s, hosting %d, lobby %s, %d registered players"), *NamedSession->SessionName.ToString(),
		EOnlineSessionState::ToString(NamedSession->SessionState), NamedSession->bHosting ? 1 : 0, LobbyId != nullptr ? *EscapeForLog(*LobbyId) : TEXT(""),
		NamedSession->RegisteredPlayers.Num());
}

// ---------------------------------------------------------------------------------------------
// Lobby events
// ---------------------------------------------------------------------------------------------

void FOnlineSessionTandemora::HandleLobbyUpdated(const FTandemoraLobby& Lobby)
{
	if (bLeavingLobby || Lobby.LobbyId.IsEmpty())
	{
		return;
	}
	if (NamedSession.IsValid())
	{
		// While the create call is open its own answer fills in the session. A refresh here would
		// set the info before HandleCreateLobbyComplete has moved the state on.
		if (NamedSession->SessionState == EOnlineSessionState::Creating)
		{
			return;
		}
		const FString* LobbyId = GetSessionLobbyId(*NamedSession);
		// A session without a lobby id takes this lobby's; one that has an id accepts updates only
		// from the same lobby, so news of another lobby cannot overwrite it.
		if (LobbyId == nullptr || LobbyId->IsEmpty() || LobbyIdsEqual(*LobbyId, Lobby.LobbyId))
		{
			RefreshSessionFromLobby(Lobby);
		}
		return;
	}
	if (IsAbandonedCallInFlight())
	{
		// The lobby of a destroyed session's create or join: it is left once entered, never adopted.
		return;
	}
	// The core is in a lobby that no session stands for, so one is made under the engine's
	// standard game session name.
	FNamedOnlineSession* Session = AddNamedSession(NAME_GameSession, FOnlineSessionSettings());
	Session->HostingPlayerNum = 0;
	Session->bHosting = false;
	Session->LocalOwnerId = GetLocalUniqueNetId();
	Session->SessionState = EOnlineSessionState::Pending;
	// Both calls are needed. This one fills the settings from the lobby; the next one works out
	// bHosting and, for an owner, keeps the settings as they are, which would otherwise still be
	// the defaults given above.
	LobbyToSession(*Session, Lobby);
	RefreshSessionFromLobby(Lobby);
	UE_LOG(LogTandemora, Log, TEXT("Lobby %s is now session %s"), *EscapeForLog(Lobby.LobbyId), *NAME_GameSession.ToString());
}

// Handles a leave that this code did not ask for. An event for another lobby than the session's is
// ignored.
void FOnlineSessionTandemora::HandleLobbyLeft(const FString& LobbyId)
{
	if (bLeavingLobby || !NamedSession.IsValid())
	{
		return;
	}
	const FString* SessionLobbyId = GetSessionLobbyId(*NamedSession);
	if (!LobbyIdsEqual(SessionLobbyId != nullptr ? *SessionLobbyId : FString(), LobbyId))
	{
		return;
	}
	UE_LOG(LogTandemora, Log, TEXT("Left lobby %s, removing session %s"), *EscapeForLog(LobbyId), *NamedSession->SessionName.ToString());
	// Removed before the failure delegate fires, so a listener finds no session and can create a
	// new one straight away. The delegate needs an id and is therefore skipped when the player is
	// no longer logged in.
	DeleteNamedSession();
	if (const FUniqueNetIdTandemoraPtr LocalId = GetLocalUniqueNetId())
	{
		TriggerOnSessionFailureDelegates(*LocalId, ESessionFailure::ServiceConnectionLost);
	}
}

// Turns a lobby member's coming or going into the engine's participant events, for the session's
// own lobby only. It changes nothing in the session: the open places follow with the next lobby
// update.
void FOnlineSessionTandemora::HandleLobbyMemberChanged(const FString& LobbyId, const FTandemoraLobbyMember& Member, bool bJoined)
{
	if (!NamedSession.IsValid())
	{
		return;
	}
	const FString* SessionLobbyId = GetSessionLobbyId(*NamedSession);
	if (!LobbyIdsEqual(SessionLobbyId != nullptr ? *SessionLobbyId : FString(), LobbyId))
	{
		return;
	}
	// Copied out because the delegates take the name by reference and a listener may destroy the
	// session that holds it.
	const FName SessionName = NamedSession->SessionName;
	const FUniqueNetIdTandemoraRef MemberId = MakeTandemoraNetId(Member.UserId.ToString());
	if (bJoined)
	{
		TriggerOnSessionParticipantJoinedDelegates(SessionName, *MemberId);
	}
	else
	{
		TriggerOnSessionParticipantLeftDelegates(SessionName, *MemberId, EOnSessionParticipantLeftReason::Left);
	}
}
