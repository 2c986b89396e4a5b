// A backend whose answers each test scripts: every operation completes at once, later (when the
// test flushes) or never, with the scripted error, and every call is recorded. Backends of several
// players can share one lobby board, on which they create, find and join lobbies and through which
// they report lobby changes and invites to each other's subsystems, each in its own process.
#pragma once

#include "CoreMinimal.h"
#include "Misc/ProcessContext.h"
#include "TandemoraBackend.h"
#include "TandemoraSubsystem.h"
#include "TandemoraScriptedBackend.generated.h"

class UTandemoraScriptedBackend;

/** When a scripted operation completes. */
enum class ETandemoraScriptTiming : uint8
{
	Now,
	Later,
	Never,
};

/** The scripted answer of one operation. */
struct FTandemoraScriptStep
{
	ETandemoraScriptTiming Timing = ETandemoraScriptTiming::Now;
	FTandemoraError Error;
};

/** Lobbies shared by the backends of several players (in several processes). */
struct FTandemoraTestLobbyBoard
{
	struct FSeat
	{
		TWeakObjectPtr<UTandemoraScriptedBackend> Backend;
		FProcessContext* Context = nullptr;
	};
	struct FEntry
	{
		FTandemoraLobby Lobby;
		TArray<FSeat> Seats;
	};

	TMap<FString, FEntry> Lobbies;
	/** Every backend on the board, for invites. */
	TArray<FSeat> Everyone;
	int32 NextLobbyNumber = 1;

	/** Tells every member's subsystem the lobby's new state, each in its own process. */
	void NotifyUpdated(const FString& LobbyId);
	/** Runs Function with the seat's process current, when its backend and subsystem still exist. */
	void Visit(const FSeat& Seat, TFunctionRef<void(UTandemoraScriptedBackend&, UTandemoraSubsystem&)> Function);
};

UCLASS()
class UTandemoraScriptedBackend : public UTandemoraBackend
{
	GENERATED_BODY()

public:
	// What it reports about itself.
	ETandemoraPlatform Platform = ETandemoraPlatform::Unknown;
	uint8 Capabilities = 0xFF;
	bool bAvailable = true;
	FTandemoraUserId LocalUserId;
	FString LocalName;
	/** Lobby ids it owns start with this (empty: owns none). */
	FString OwnedLobbyPrefix;
	bool bP2P = true;
	/** SendGameInvite reports a platform invite as sent. */
	bool bSendsGameInvites = false;

	// Answers.
	TMap<FString, FTandemoraScriptStep> Script;
	TMap<FString, TArray<FTandemoraScriptStep>> QueuedSteps;
	FTandemoraExternalToken TokenResult;
	FTandemoraUserId LoginResult;
	FTandemoraLobby LobbyResult;
	TArray<FTandemoraLobby> SearchResults;
	TArray<FTandemoraFriend> Friends;
	TArray<FTandemoraSanction> Sanctions;
	TArray<FTandemoraUserId> Blocked;
	/** A host's match address by the host's id text; others get "match.<id>". */
	TMap<FString, FString> MatchAddresses;
	/** GetPeerUser: the product user id its transport names for a peer at that remote host address (the part before the port). */
	TMap<FString, FString> PeerProductUserIds;
	/** PlatformUserId -> ProductUserId, for ResolveProductUserIds. */
	TMap<FString, FString> KnownProductUserIds;

	// What the core asked.
	TArray<FString> Calls;
	TArray<FTandemoraExternalToken> LoginTokens;
	TArray<FTandemoraLobbySettings> CreateRequests;
	TArray<FTandemoraLobbySearch> SearchRequests;
	TArray<FString> JoinRequests;
	TArray<FString> LeaveRequests;
	/** The attributes of every SetLobbyAttributes call, in order. */
	TArray<FTandemoraAttributeMap> LobbyAttributeWrites;
	TArray<TPair<FString, FTandemoraUserId>> InvitesSent;
	TArray<TPair<FString, bool>> JoinableLobbies;
	TArray<FTandemoraUserId> NotedPlayers;
	TArray<TPair<FString, bool>> VoiceInputMutes;

	/** When set, calls are also added here as "<SharedCallsLabel> <call>", to see the order across backends. */
	TArray<FString>* SharedCalls = nullptr;
	FString SharedCallsLabel;

	/** Completions held back by ETandemoraScriptTiming::Later, in call order. */
	TArray<TFunction<void()>> Pending;

	/** Lobby operations go to the board when it is set and the operation is not scripted otherwise. */
	FTandemoraTestLobbyBoard* Board = nullptr;

	void SetStep(const TCHAR* Operation, ETandemoraScriptTiming Timing, FTandemoraError Error = FTandemoraError());
	/** A step for the next call only; queued steps are used, in order, before the standing one. */
	void QueueStep(const TCHAR* Operation, ETandemoraScriptTiming Timing, FTandemoraError Error = FTandemoraError());
	/** Runs the held-back completions (and those they hold back in turn). */
	void CompletePending();
	int32 NumCalls(const TCHAR* Operation) const;
	UTandemoraSubsystem* GetOwningSubsystem() const { return GetOwner(); }
	void JoinBoard(FTandemoraTestLobbyBoard& InBoard);

	// UTandemoraBackend
	virtual void Deinitialize() override;
	virtual ETandemoraPlatform GetPlatform() const override { return Platform; }
	virtual uint8 GetCapabilities() const override { return Capabilities; }
	virtual bool IsAvailable() const override { return bAvailable; }
	virtual FTandemoraUserId GetLocalUser() const override { return LocalUserId; }
	virtual FString GetLocalDisplayName() const override { return LocalName; }
	virtual void RequestExternalToken(FTandemoraExternalTokenCallback Completion) override;
	virtual void Login(const FTandemoraExternalToken& Token, FTandemoraLoginCallback Completion) override;
	virtual void Logout() override;
	virtual bool OwnsLobbyId(const FString& LobbyId) const override;
	virtual void CreateLobby(const FTandemoraLobbySettings& Settings, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion) override;
	virtual void FindLobbies(const FTandemoraLobbySearch& Search, FTandemoraLobbyListCallback Completion) override;
	virtual void JoinLobby(const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion) override;
	virtual void LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual void LeaveLobbyBlocking(const FString& LobbyId) override;
	virtual void SetLobbyAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion) override;
	virtual void SetMemberAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion) override;
	virtual void QueryLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion) override;
	virtual void KickMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion) override;
	virtual void UpdateLobbySettings(const FString& LobbyId, int32 MaxMembers, ETandemoraLobbyVisibility Visibility, FTandemoraErrorCallback Completion) override;
	virtual void SendChatMessage(const FString& LobbyId, const FString& Message, FTandemoraErrorCallback Completion) override;
	virtual void SendInvite(const FString& LobbyId, const FTandemoraUserId& Target, FTandemoraErrorCallback Completion) override;
	virtual void RejectInvite(const FString& LobbyId) override;
	virtual void ResolveProductUserIds(const TArray<FTandemoraUserId>& Users, FTandemoraUserIdsCallback Completion) override;
	virtual bool EnableP2PNetDriver() override;
	virtual void PublishMatch(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual void ClearMatch(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual FString GetMatchAddress(const FTandemoraUserId& Host) const override;
	virtual FTandemoraUserId GetPeerUser(const FString& RemoteAddress) const override;
	virtual void PromoteMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion) override;
	virtual void SetJoinableLobby(const FString& LobbyId, bool bTandemoraLobby) override;
	virtual bool SendGameInvite(const FString& LobbyId, bool bTandemoraLobby, const FTandemoraUserId& Target) override;
	virtual void QueryFriends(FTandemoraFriendsCallback Completion) override;
	virtual bool IsUserBlocked(const FTandemoraUserId& User) const override;
	virtual TArray<FTandemoraUserId> GetBlockedUsers() const override { return Blocked; }
	virtual void NotePlayedWith(const FTandemoraUserId& User) override { NotedPlayers.Add(User); }
	virtual void ReportPlayer(const FTandemoraUserId& User, ETandemoraReportCategory Category, const FString& Message, FTandemoraErrorCallback Completion) override;
	virtual void QuerySanctions(const FTandemoraUserId& User, FTandemoraSanctionsCallback Completion) override;
	virtual void SetPresence(const FString& Status, FTandemoraErrorCallback Completion) override;
	virtual void UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion) override;
	virtual void SetVoiceInputMuted(const FString& LobbyId, bool bMuted, FTandemoraErrorCallback Completion) override;

private:
	void RecordCall(const FString& Call);
	/** Records the call and runs Complete(error) as the script says. */
	void Answer(const FString& Call, const TCHAR* Operation, TFunction<void(const FTandemoraError&)> Complete);
	FTandemoraScriptStep StepFor(const TCHAR* Operation);
	bool UsesBoard(const TCHAR* Operation) const
	{
		const TArray<FTandemoraScriptStep>* Queued = QueuedSteps.Find(Operation);
		return Board && !Script.Contains(Operation) && !(Queued && Queued->Num() > 0);
	}
};

/** The platform side: Steam by default. */
UCLASS()
class UTandemoraScriptedPlatform : public UTandemoraScriptedBackend
{
	GENERATED_BODY()

public:
	UTandemoraScriptedPlatform() { Platform = ETandemoraPlatform::Steam; }
};

/** The cross-platform service side: Epic by default. */
UCLASS()
class UTandemoraScriptedService : public UTandemoraScriptedBackend
{
	GENERATED_BODY()

public:
	UTandemoraScriptedService() { Platform = ETandemoraPlatform::Epic; }
};
