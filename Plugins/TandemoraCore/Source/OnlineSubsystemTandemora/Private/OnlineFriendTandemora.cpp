/*
 * Converts a friend record from the core into the engine's view of a friend. The net id and the
 * presence are derived once, in the constructor, and do not follow later changes to the record.
 */
#include "OnlineFriendTandemora.h"

#include "UserOnlineAccountTandemora.h"

namespace
{
	TSharedRef<FOnlineUserPresence> MakeFriendPresence(const FTandemoraFriend& Friend)
	{
		TSharedRef<FOnlineUserPresence> Presence = MakeShared<FOnlineUserPresence>();
		Presence->bIsOnline = Friend.Presence != ETandemoraPresenceState::Offline;
		// A friend in this game counts as playing even when the presence state is not InGame.
		Presence->bIsPlaying = Friend.Presence == ETandemoraPresenceState::InGame || Friend.bInThisGame;
		Presence->bIsPlayingThisGame = Friend.bInThisGame;
		Presence->Status.StatusStr = Friend.PresenceText;
		switch (Friend.Presence)
		{
		case ETandemoraPresenceState::Online:
		case ETandemoraPresenceState::InGame: Presence->Status.State = EOnlinePresenceState::Online; break;
		case ETandemoraPresenceState::Away: Presence->Status.State = EOnlinePresenceState::Away; break;
		default: Presence->Status.State = EOnlinePresenceState::Offline; break;
		}
		return Presence;
	}
}

FOnlineFriendTandemora::FOnlineFriendTandemora(const FTandemoraFriend& InFriend)
	: Friend(InFriend), NetId(MakeTandemoraNetId(InFriend.UserId.ToString())), EnginePresence(MakeFriendPresence(InFriend))
{
}

bool FOnlineFriendTandemora::GetUserAttribute(const FString& AttrName, FString& OutAttrValue) const
{
	// The presence text is answered here, and an empty text reports false; other names go to the
	// shared attribute lookup.
	if (AttrName.Equals(TEXT("PresenceText"), ESearchCase::IgnoreCase))
	{
		OutAttrValue = Friend.PresenceText;
		return !OutAttrValue.IsEmpty();
	}
	return GetTandemoraUserAttribute(Friend.UserId, AttrName, OutAttrValue);
}
