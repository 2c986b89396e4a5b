/*
 * Turns the events of a subsystem into lines of text that a test can compare. Bind creates a fresh
 * log object and subscribes its handlers; from then on each event appends a line made of an event
 * name followed by its details, in the order the events arrive. Matching then picks lines by how
 * they begin. Bind has to come first, since Matching reads the log it creates.
 */
#include "TandemoraTestEvents.h"

#include "UObject/Package.h"

void UTandemoraTestEventLog::OnLoginStatusChanged(ETandemoraLoginStatus Status, const FTandemoraUserId& LocalUser)
{
	// Indexed by the numeric value of the status, so the names must stay in the order of the enum,
	// and a new status needs an entry here. Value 2 is logged as "LoggedIn".
	static const TCHAR* const Names[] = {TEXT("LoggedOut"), TEXT("LoggingIn"), TEXT("LoggedIn")};
	Lines.Add(FString::Printf(TEXT("LoginStatus %s %s"), Names[(int32)Status], *LocalUser.ToString()));
}
void UTandemoraTestEventLog::OnLobbyUpdated(const FTandemoraLobby& Lobby)
{
	// With no match running the address is empty and the line ends in "match=", which lets a test
	// tell the two states apart.
	Lines.Add(FString::Printf(TEXT("LobbyUpdated %s owner=%s match=%s"), *Lobby.LobbyId, *Lobby.Owner.ToString(), *Lobby.MatchAddress));
}
void UTandemoraTestEventLog::OnLobbyMemberJoined(FString LobbyId, const FTandemoraLobbyMember& Member)
{
	Lines.Add(FString::Printf(TEXT("MemberJoined %s %s"), *LobbyId, *Member.UserId.ToString()));
}
void UTandemoraTestEventLog::OnLobbyMemberLeft(FString LobbyId, const FTandemoraLobbyMember& Member)
{
	Lines.Add(FString::Printf(TEXT("MemberLeft %s %s"), *LobbyId, *Member.UserId.ToString()));
	// The line holds only the user id, so the whole member is kept for tests that look at its
	// other fields.
	LeftMembers.Add(Member);
}
void UTandemoraTestEventLog::OnLobbyLeft(FString LobbyId) { Lines.Add(FString::Printf(TEXT("LobbyLeft %s"), *LobbyId)); }
void UTandemoraTestEventLog::OnKickedFromLobby(FString LobbyId) { Lines.Add(FString::Printf(TEXT("Kicked %s"), *LobbyId)); }
void UTandemoraTestEventLog::OnLobbyChatMessage(FString LobbyId, const FTandemoraLobbyMember& Sender, FString Message)
{
	// The message comes last because it may contain spaces; the fields before it can then still be
	// matched by prefix.
	Lines.Add(FString::Printf(TEXT("Chat %s %s %s"), *LobbyId, *Sender.UserId.ToString(), *Message));
}
void UTandemoraTestEventLog::OnInviteReceived(FString LobbyId, const FTandemoraUserId& From)
{
	Lines.Add(FString::Printf(TEXT("Invite %s %s"), *LobbyId, *From.ToString()));
}
void UTandemoraTestEventLog::OnJoinRequested(FString LobbyId, bool bTandemoraLobby)
{
	// The flag is written as a word: "service" for a Tandemora lobby, "platform" otherwise.
	Lines.Add(FString::Printf(TEXT("JoinRequested %s %s"), *LobbyId, bTandemoraLobby ? TEXT("service") : TEXT("platform")));
}
void UTandemoraTestEventLog::OnJoinRequestFailed(FString LobbyId, FString Reason)
{
	Lines.Add(FString::Printf(TEXT("JoinRequestFailed %s %s"), *LobbyId, *Reason));
}
void UTandemoraTestEventLog::OnMatchStarting(FString LobbyId, FString Address)
{
	Lines.Add(FString::Printf(TEXT("MatchStarting %s %s"), *LobbyId, *Address));
}
void UTandemoraTestEventLog::OnMatchEnded(FString LobbyId) { Lines.Add(FString::Printf(TEXT("MatchEnded %s"), *LobbyId)); }
void UTandemoraTestEventLog::OnFriendUpdated(const FTandemoraFriend& Friend)
{
	Lines.Add(FString::Printf(TEXT("FriendUpdated %s"), *Friend.UserId.ToString()));
}
void UTandemoraTestEventLog::OnFriendRemoved(const FTandemoraUserId& Friend) { Lines.Add(FString::Printf(TEXT("FriendRemoved %s"), *Friend.ToString())); }
void UTandemoraTestEventLog::OnFriendRequestReceived(const FTandemoraFriend& Friend)
{
	Lines.Add(FString::Printf(TEXT("FriendRequest %s"), *Friend.UserId.ToString()));
}
void UTandemoraTestEventLog::OnSanctionsUpdated(const TArray<FTandemoraSanction>& Sanctions)
{
	// Only the number of sanctions is logged, so an empty list gives "SanctionsUpdated 0".
	Lines.Add(FString::Printf(TEXT("SanctionsUpdated %d"), Sanctions.Num()));
}
void UTandemoraTestEventLog::OnVoiceConnectionChanged(FString LobbyId, bool bConnected)
{
	Lines.Add(FString::Printf(TEXT("VoiceConnection %s %s"), *LobbyId, bConnected ? TEXT("connected") : TEXT("disconnected")));
}
void UTandemoraTestEventLog::OnVoiceMemberUpdated(const FTandemoraUserId& Member, bool bSpeaking, bool bMuted)
{
	// Flags are written as 1 or 0, for example "speaking=1 muted=0" after the member's id.
	Lines.Add(FString::Printf(TEXT("VoiceMember %s speaking=%d muted=%d"), *Member.ToString(), bSpeaking ? 1 : 0, bMuted ? 1 : 0));
}

void FTandemoraTestEvents::Bind(UTandemoraSubsystem& Subsystem)
{
	// Each call starts with an empty log. The transient package is only its outer and does not
	// keep it from being garbage collected.
	Log = NewObject<UTandemoraTestEventLog>(GetTransientPackage());
	// Dynamic delegates call handlers by function name and hold their object weakly. Each handler
	// must therefore be a UFUNCTION with the event's signature, and subscribing does not keep the
	// log alive.
	Subsystem.OnLoginStatusChanged.AddDynamic(Log, &UTandemoraTestEventLog::OnLoginStatusChanged);
	Subsystem.OnLobbyUpdated.AddDynamic(Log, &UTandemoraTestEventLog::OnLobbyUpdated);
	Subsystem.OnLobbyMemberJoined.AddDynamic(Log, &UTandemoraTestEventLog::OnLobbyMemberJoined);
	Subsystem.OnLobbyMemberLeft.AddDynamic(Log, &UTandemoraTestEventLog::OnLobbyMemberLeft);
	Subsystem.OnLobbyLeft.AddDynamic(Log, &UTandemoraTestEventLog::OnLobbyLeft);
	Subsystem.OnKickedFromLobby.AddDynamic(Log, &UTandemoraTestEventLog::OnKickedFromLobby);
	Subsystem.OnLobbyChatMessage.AddDynamic(Log, &UTandemoraTestEventLog::OnLobbyChatMessage);
	Subsystem.OnInviteReceived.AddDynamic(Log, &UTandemoraTestEventLog::OnInviteReceived);
	Subsystem.OnJoinRequested.AddDynamic(Log, &UTandemoraTestEventLog::OnJoinRequested);
	Subsystem.OnJoinRequestFailed.AddDynamic(Log, &UTandemoraTestEventLog::OnJoinRequestFailed);
	Subsystem.OnMatchStarting.AddDynamic(Log, &UTandemoraTestEventLog::OnMatchStarting);
	Subsystem.OnMatchEnded.AddDynamic(Log, &UTandemoraTestEventLog::OnMatchEnded);
	Subsystem.OnFriendUpdated.AddDynamic(Log, &UTandemoraTestEventLog::OnFriendUpdated);
	Subsystem.OnFriendRemoved.AddDynamic(Log, &UTandemoraTestEventLog::OnFriendRemoved);
	Subsystem.OnFriendRequestReceived.AddDynamic(Log, &UTandemoraTestEventLog::OnFriendRequestReceived);
	Subsystem.OnSanctionsUpdated.AddDynamic(Log, &UTandemoraTestEventLog::OnSanctionsUpdated);
	Subsystem.OnVoiceConnectionChanged.AddDynamic(Log, &UTandemoraTestEventLog::OnVoiceConnectionChanged);
	Subsystem.OnVoiceMemberUpdated.AddDynamic(Log, &UTandemoraTestEventLog::OnVoiceMemberUpdated);
}

TArray<FString> FTandemoraTestEvents::Matching(const TCHAR* Prefix) const
{
	TArray<FString> Result;
	for (const FString& Line : Log->Lines)
	{
		// This is a plain prefix test, not a whole-word one: "Lobby" finds both LobbyUpdated and
		// LobbyLeft lines, and "LobbyLeft svc-lobby1" also finds "LobbyLeft svc-lobby10". Case has
		// to match.
		if (Line.StartsWith(Prefix, ESearchCase::CaseSensitive))
		{
			Result.Add(Line);
		}
	}
	// Lines keep their logged order, so a test can check the sequence as well as the count; no
	// match gives an empty array.
	return Result;
}
