// Steam friends, friend requests, blocked players, the overlay's social dialogs and avatars.
#include "TandemoraBackend_Steam.h"

#include "Engine/Texture2D.h"
#include "TandemoraSteamText.h"
#include "TandemoraSubsystem.h"
#include "steam/steam_api.h"
#include <cstring>

using namespace TandemoraSteam;

namespace
{
	// These cover the three relationships that IsUserBlocked tests one by one, so a player listed
	// by GetBlockedUsers is also reported as blocked there. A change to one needs the same change
	// to the other.
	constexpr int32 BlockedFlags = k_EFriendFlagBlocked | k_EFriendFlagIgnored | k_EFriendFlagIgnoredFriend;
	// OnPersonaStateChange tests a friend's change flags against this mask. A change that sets
	// none of these bits, such as a new avatar alone, raises no friend update.
	constexpr int32 ReportedPersonaChanges = k_EPersonaChangeName | k_EPersonaChangeStatus | k_EPersonaChangeComeOnline | k_EPersonaChangeGoneOffline
		| k_EPersonaChangeGamePlayed | k_EPersonaChangeGameServer | k_EPersonaChangeRelationshipChanged | k_EPersonaChangeRichPresence;

	/** A caller may pass no completion; calling an unset one stops the engine. */
	template <typename CallbackType, typename... ArgTypes>
	void Complete(const CallbackType& Completion, ArgTypes&&... Args)
	{
		if (Completion)
		{
			Completion(std::forward<ArgTypes>(Args)...);
		}
	}

	/** The Steam id of an individual player, else 0. */
	uint64 IndividualSteamId(const FTandemoraUserId& User)
	{
		// The account type is tested as well as validity, because a lobby or group id is a valid
		// Steam id too, but names no player to befriend or to show an avatar for.
		const CSteamID Id(ParseSteamId(User.PlatformUserId));
		return Id.IsValid() && Id.BIndividualAccount() ? Id.ConvertToUint64() : 0;
	}

	FTandemoraError NoSteamIdError()
	{
		return FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("The player has no Steam id"));
	}

	FTandemoraError NoAvatarError()
	{
		return FTandemoraError(ETandemoraResult::NotFound, TEXT("The player has no avatar"));
	}

	// The strings are dialog names that ActivateGameOverlayToUser understands. An action without a
	// dialog of its own opens the player's profile, "steamid".
	const char* SocialDialog(ETandemoraSocialAction Action)
	{
		switch (Action)
		{
		case ETandemoraSocialAction::AddFriend: return "friendadd";
		case ETandemoraSocialAction::RemoveFriend: return "friendremove";
		case ETandemoraSocialAction::AcceptFriendRequest: return "friendrequestaccept";
		case ETandemoraSocialAction::RejectFriendRequest: return "friendrequestignore";
		default: return "steamid";
		}
	}
}

// Builds the entry from what the Steam client holds at this moment and waits for nothing. The
// relationship is preset to Friend, so callers that list or report requests must overwrite it
// afterwards.
FTandemoraFriend UTandemoraBackend_Steam::MakeSteamFriend(uint64 SteamId) const
{
	ISteamFriends* Friends = SteamFriends();
	const CSteamID Id(SteamId);
	FTandemoraFriend Friend;
	Friend.UserId = SteamUserId(SteamId);
	Friend.Relationship = ETandemoraFriendRelationship::Friend;
	// Without the interface the entry still carries the id and relationship, while name and
	// presence keep their defaults.
	if (Friends == nullptr)
	{
		return Friend;
	}
	Friend.DisplayName = FromSteamText(Friends->GetFriendPersonaName(Id), MaxNameBytes);
	switch (Friends->GetFriendPersonaState(Id))
	{
	// An invisible player is shown as offline. States not named here, such as busy or looking to
	// play, fall to the default and count as online.
	case k_EPersonaStateOffline:
	case k_EPersonaStateInvisible: Friend.Presence = ETandemoraPresenceState::Offline; break;
	case k_EPersonaStateAway:
	case k_EPersonaStateSnooze: Friend.Presence = ETandemoraPresenceState::Away; break;
	default: Friend.Presence = ETandemoraPresenceState::Online; break;
	}
	FriendGameInfo_t Game{};
	// This comes after the persona state on purpose, as being in a game overrides it: a friend who
	// is away while a game runs ends up as InGame, not Away.
	if (Friends->GetFriendGamePlayed(Id, &Game) && Game.m_gameID.IsValid())
	{
		Friend.Presence = ETandemoraPresenceState::InGame;
		ISteamUtils* Utils = SteamUtils();
		// InGame holds for whatever game is running; this flag is set only when its app id equals
		// the id of the running app.
		Friend.bInThisGame = Utils != nullptr && Game.m_gameID.AppID() == Utils->GetAppID();
	}
	Friend.PresenceText = FromSteamText(Friends->GetFriendRichPresence(Id, "status"), MaxNameBytes);
	return Friend;
}

void UTandemoraBackend_Steam::QueryFriends(FTandemoraFriendsCallback Completion)
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	if (Friends == nullptr)
	{
		Complete(Completion, SteamNotRunningError(), TArray<FTandemoraFriend>());
		return;
	}
	TArray<FTandemoraFriend> Result;
	// The count and the index lookups below have to use the same flags, since an index has meaning
	// only within the list those flags select.
	const int32 Count = Friends->GetFriendCount(k_EFriendFlagImmediate);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		const uint64 FriendId = Friends->GetFriendByIndex(Index, k_EFriendFlagImmediate).ConvertToUint64();
		Result.Add(MakeSteamFriend(FriendId));
		// Rich presence is asked for once per friend and remembered in RichPresenceRequested, so
		// repeated queries do not repeat the request. The answer comes later, which means this
		// result can still carry an empty or older PresenceText; OnFriendRichPresenceUpdate then
		// reports the friend again.
		if (Result.Last().bInThisGame && !RichPresenceRequested.Contains(FriendId))
		{
			RichPresenceRequested.Add(FriendId);
			Friends->RequestFriendRichPresence(CSteamID(FriendId));
		}
	}
	Complete(Completion, FTandemoraError(ETandemoraResult::Success), Result);
}

void UTandemoraBackend_Steam::QueryFriendRequests(FTandemoraFriendsCallback Completion)
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	if (Friends == nullptr)
	{
		Complete(Completion, SteamNotRunningError(), TArray<FTandemoraFriend>());
		return;
	}
	TArray<FTandemoraFriend> Result;
	const TPair<int32, ETandemoraFriendRelationship> Kinds[] = {
		{ k_EFriendFlagFriendshipRequested, ETandemoraFriendRelationship::RequestReceived },
		{ k_EFriendFlagRequestingFriendship, ETandemoraFriendRelationship::RequestSent },
	};
	// Received requests come first in the result and sent ones after them, in one list that the
	// caller tells apart by Relationship.
	for (const TPair<int32, ETandemoraFriendRelationship>& Kind : Kinds)
	{
		const int32 Count = Friends->GetFriendCount(Kind.Key);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			FTandemoraFriend& Request = Result.Add_GetRef(MakeSteamFriend(Friends->GetFriendByIndex(Index, Kind.Key).ConvertToUint64()));
			// Replaces the Friend value that MakeSteamFriend presets.
			Request.Relationship = Kind.Value;
		}
	}
	Complete(Completion, FTandemoraError(ETandemoraResult::Success), Result);
}

TArray<FTandemoraUserId> UTandemoraBackend_Steam::GetBlockedUsers() const
{
	TArray<FTandemoraUserId> Result;
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	if (Friends != nullptr)
	{
		const int32 Count = Friends->GetFriendCount(BlockedFlags);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Result.Add(SteamUserId(Friends->GetFriendByIndex(Index, BlockedFlags).ConvertToUint64()));
		}
	}
	return Result;
}

bool UTandemoraBackend_Steam::IsUserBlocked(const FTandemoraUserId& User) const
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	const CSteamID Id(ParseSteamId(User.PlatformUserId));
	// False also stands for "cannot tell": without Steam, or for a player without a valid Steam
	// id, nobody is reported as blocked.
	if (Friends == nullptr || !Id.IsValid())
	{
		return false;
	}
	const EFriendRelationship Relationship = Friends->GetFriendRelationship(Id);
	return Relationship == k_EFriendRelationshipBlocked || Relationship == k_EFriendRelationshipIgnored || Relationship == k_EFriendRelationshipIgnoredFriend;
}

void UTandemoraBackend_Steam::PerformSocialAction(const FTandemoraUserId& User, ETandemoraSocialAction Action, FTandemoraErrorCallback Completion)
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	if (Friends == nullptr)
	{
		InvokeErrorCallback(Completion, SteamNotRunningError());
		return;
	}
	const uint64 SteamId = IndividualSteamId(User);
	if (SteamId == 0)
	{
		InvokeErrorCallback(Completion, NoSteamIdError());
		return;
	}
	ISteamUtils* Utils = SteamUtils();
	// The dialogs are drawn by the overlay, so without it the action could not reach the player.
	// The overlay can also report itself as disabled for a short while after the game starts.
	if (Utils == nullptr || !Utils->IsOverlayEnabled())
	{
		InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::NotSupported, TEXT("The Steam overlay is not available")));
		return;
	}
	// Success below means that the dialog was asked for, not that the player confirmed it. A
	// resulting change of relationship is reported through OnPersonaStateChange.
	Friends->ActivateGameOverlayToUser(SocialDialog(Action), CSteamID(SteamId));
	InvokeErrorCallback(Completion, FTandemoraError(ETandemoraResult::Success));
}

// ---------------------------------------------------------------------------------------------
// Avatars
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_Steam::QueryAvatar(const FTandemoraUserId& User, FTandemoraAvatarCallback Completion)
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	if (Friends == nullptr)
	{
		Complete(Completion, SteamNotRunningError(), nullptr);
		return;
	}
	const uint64 SteamId = IndividualSteamId(User);
	if (SteamId == 0)
	{
		Complete(Completion, NoSteamIdError(), nullptr);
		return;
	}
	// Only avatars that became a texture are cached, so a query that ended without one asks Steam
	// again next time.
	if (UTexture2D* const* Cached = m_Avatars.Find(SteamId); Cached != nullptr && *Cached != nullptr)
	{
		Complete(Completion, FTandemoraError(ETandemoraResult::Success), *Cached);
		return;
	}
	// This has to be read before FindOrAdd creates the entry. Three queries for one player made
	// before the answer arrives thus lead to one request to Steam and three completions.
	const bool bNew = !PendingAvatarQueries.Contains(SteamId);
	PendingAvatarQueries.FindOrAdd(SteamId).Add(std::move(Completion));
	if (!bNew)
	{
		return;
	}
	// False means that Steam already has the player's data and will send no notification for it,
	// so the avatar is tried at once. The second argument asks for the avatar as well as the name.
	if (!Friends->RequestUserInformation(CSteamID(SteamId), false))
	{
		CompleteAvatarQuery(SteamId, false);
	}
	// The entry may be gone if the attempt above finished the query. If it is still there, the
	// image is on its way, and the ticker makes sure the callers get an answer even if no
	// notification comes.
	if (PendingAvatarQueries.Contains(SteamId))
	{
		TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
		// The weak pointer lets the ticker outlive the backend, and returning false makes it fire
		// once.
		AvatarGiveUpHandles.Add(SteamId, FTSTicker::GetCoreTicker().AddTicker(TEXT("TandemoraSteamAvatarGiveUp"), AvatarGiveUpSeconds, [WeakThis, SteamId](float)
		{
			if (UTandemoraBackend_Steam* Backend = WeakThis.Get())
			{
				// The handle is dropped first, so CompleteAvatarQuery finds none and does not try
				// to remove the ticker that is running right now.
				Backend->AvatarGiveUpHandles.Remove(SteamId);
				Backend->CompleteAvatarQuery(SteamId, true);
			}
			return false;
		}));
	}
}

// Ends the round of waiting callers for one player, or leaves it open if the image is still
// loading and bFinal is false. Notifications may call it at any time: without waiting callers it
// does nothing.
void UTandemoraBackend_Steam::CompleteAvatarQuery(uint64 SteamId, bool bFinal)
{
	if (!PendingAvatarQueries.Contains(SteamId))
	{
		return;
	}
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	ISteamUtils* Utils = Friends ? SteamUtils() : nullptr;
	FTandemoraError Outcome = NoAvatarError();
	UTexture2D* Texture = nullptr;
	if (Friends == nullptr || Utils == nullptr)
	{
		Outcome = SteamNotRunningError();
	}
	else
	{
		const int32 Image = Friends->GetMediumFriendAvatar(CSteamID(SteamId));
		// -1 means still loading and 0 means no avatar. With -1 the round goes on until a
		// notification or the give-up arrives; the give-up passes bFinal, so the same -1 then ends
		// as NotFound.
		if (Image == -1 && !bFinal)
		{
			return;
		}
		Texture = Image > 0 ? MakeAvatarTexture(Image) : nullptr;
		if (Texture != nullptr)
		{
			m_Avatars.Add(SteamId, Texture);
			Outcome = FTandemoraError(ETandemoraResult::Success);
		}
	}
	// This round is over: its give-up must not end a later round early.
	if (FTSTicker::FDelegateHandle* GiveUp = AvatarGiveUpHandles.Find(SteamId))
	{
		FTSTicker::RemoveTicker(*GiveUp);
		AvatarGiveUpHandles.Remove(SteamId);
	}
	// The callers are moved out and the entry removed before any of them runs, since a completion
	// may call QueryAvatar for the same player and would otherwise change the array being walked.
	TArray<FTandemoraAvatarCallback> Waiting = std::move(PendingAvatarQueries[SteamId]);
	PendingAvatarQueries.Remove(SteamId);
	for (const FTandemoraAvatarCallback& Completion : Waiting)
	{
		if (Completion)
		{
			Completion(Outcome, Texture);
		}
	}
}

// Copies a Steam image into a new transient texture. Each failure returns null, which
// CompleteAvatarQuery reports as a missing avatar.
UTexture2D* UTandemoraBackend_Steam::MakeAvatarTexture(int32 Image) const
{
	ISteamUtils* Utils = SteamUtils();
	uint32 Width = 0;
	uint32 Height = 0;
	if (Utils == nullptr || !Utils->GetImageSize(Image, &Width, &Height) || Width == 0 || Height == 0)
	{
		return nullptr;
	}
	// Sizes come from Steam: bounded before anything is allocated, the byte count in 64 bits.
	if (Width > (uint32)UTexture2D::MaxTextureSize || Height > (uint32)UTexture2D::MaxTextureSize)
	{
		return nullptr;
	}
	// Four bytes per pixel, one for each of R, G, B and A: a 64 by 64 avatar takes 16384 bytes.
	const uint64 NumBytes = (uint64)Width * (uint64)Height * 4;
	TArray<uint8> Pixels;
	Pixels.SetNumUninitialized((int32)NumBytes);
	if (!Utils->GetImageRGBA(Image, Pixels.GetData(), (int)NumBytes))
	{
		return nullptr;
	}
	// The pixel format has the byte order that GetImageRGBA writes, so the pixels can be copied
	// without swapping channels.
	UTexture2D* Texture = UTexture2D::CreateTransient((int32)Width, (int32)Height, PF_R8G8B8A8);
	FTexturePlatformData* Platform = Texture ? Texture->GetPlatformData() : nullptr;
	if (Platform == nullptr || Platform->Mips.Num() == 0)
	{
		return nullptr;
	}
	FByteBulkData& Bulk = Platform->Mips[0].BulkData;
	void* Data = Bulk.Lock(LOCK_READ_WRITE);
	// The mip must hold at least the bytes about to be copied, or the memcpy would write past its
	// end.
	if (Data == nullptr || Bulk.GetBulkDataSize() < (int64)NumBytes)
	{
		Bulk.Unlock();
		return nullptr;
	}
	std::memcpy(Data, Pixels.GetData(), (size_t)NumBytes);
	Bulk.Unlock();
	// Creates the render resource from the filled mip, so it has to follow the copy and the
	// unlock.
	Texture->UpdateResource();
	return Texture;
}

// ---------------------------------------------------------------------------------------------
// Notifications
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_Steam::OnAvatarImageLoaded(uint64 SteamId)
{
	CompleteAvatarQuery(SteamId, false);
}

void UTandemoraBackend_Steam::OnPersonaStateChange(uint64 SteamId, int32 ChangeFlags)
{
	// Runs before the owner and flag checks, so waiting avatar callers are served whatever changed
	// and even without an owner to notify. The answer to RequestUserInformation arrives as such a
	// change.
	if (PendingAvatarQueries.Contains(SteamId))
	{
		CompleteAvatarQuery(SteamId, false);
	}
	UTandemoraSubsystem* Core = GetOwner();
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	if (Core == nullptr || Friends == nullptr)
	{
		return;
	}
	const CSteamID Id(SteamId);
	// Friends are handled completely in this branch. What follows concerns other players, about
	// whom Steam also sends persona changes, for example when they share a lobby.
	if (Friends->HasFriend(Id, k_EFriendFlagImmediate))
	{
		if ((ChangeFlags & ReportedPersonaChanges) != 0)
		{
			Core->HandleFriendUpdated(this, MakeSteamFriend(SteamId));
		}
		return;
	}
	if ((ChangeFlags & k_EPersonaChangeRelationshipChanged) == 0)
	{
		return;
	}
	// RequestRecipient means that the other player has asked the local one. Other relationships
	// that reach this point, such as none or blocked, are reported as a removal.
	if (Friends->GetFriendRelationship(Id) == k_EFriendRelationshipRequestRecipient)
	{
		FTandemoraFriend Request = MakeSteamFriend(SteamId);
		Request.Relationship = ETandemoraFriendRelationship::RequestReceived;
		Core->HandleFriendRequestReceived(this, Request);
	}
	else
	{
		Core->HandleFriendRemoved(this, SteamUserId(SteamId));
	}
}

void UTandemoraBackend_Steam::OnFriendRichPresenceUpdate(uint64 SteamId)
{
	UTandemoraSubsystem* Core = GetOwner();
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	// Rich presence can also arrive for players who are not friends; the check keeps them out of
	// the friend updates.
	if (Core != nullptr && Friends != nullptr && Friends->HasFriend(CSteamID(SteamId), k_EFriendFlagImmediate))
	{
		Core->HandleFriendUpdated(this, MakeSteamFriend(SteamId));
	}
}
