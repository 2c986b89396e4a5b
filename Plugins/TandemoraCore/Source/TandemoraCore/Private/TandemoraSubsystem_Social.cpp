// Friends, social actions, blocked users, avatars, presence, achievements, sanctions and reports.
// Nothing social is cached here except the local player's sanctions and the recent players.
#include "TandemoraSubsystem.h"

#include "TandemoraSubsystemPrivate.h"

using namespace Tandemora;

namespace
{
	const TCHAR* const NoFriendsBackendMessage = TEXT("No backend with a friends list");
	const TCHAR* const OtherPlatformMessage = TEXT("The player is on another platform than the local player, or has no platform id");
}

// When the list comes from a backend other than the service, this runs in two steps: the friends
// are fetched first, then ResolveUsers looks up their product user ids. The caller hears once,
// after the second step.
void UTandemoraSubsystem::QueryFriends(FTandemoraFriendsCallback Completion)
{
	UTandemoraBackend* Backend = GetBackendWithCapabilities((uint8)ETandemoraCapabilities::Friends);
	if (!Backend)
	{
		Completion(MakeNotSupportedError(NoFriendsBackendMessage), TArray<FTandemoraFriend>());
		return;
	}
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	TWeakObjectPtr<UTandemoraBackend> WeakBackend(Backend);
	// The answer may come after the subsystem or the backend is gone, so both are held weakly and
	// looked up again inside the callback.
	Backend->QueryFriends([WeakThis, WeakBackend, Completion = std::move(Completion)](const FTandemoraError& Error, const TArray<FTandemoraFriend>& Friends)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		const UTandemoraBackend* Answering = WeakBackend.Get();
		// The backend's answer goes on unchanged when it failed or is empty, when the service
		// itself gave it, or when nobody is logged in to look the ids up. The test of This has to
		// stay ahead of the ones that read through it.
		if (!Error.IsSuccess() || Friends.Num() == 0 || !This || Answering == This->m_ServiceBackend
			|| This->LoginStatus != ETandemoraLoginStatus::LoggedIn || This->LocalUser.ProductUserId.IsEmpty())
		{
			Completion(Error, Friends);
			return;
		}
		// The ids are collected in list order because the results are matched back to the friends
		// by index.
		TArray<FTandemoraUserId> Ids;
		for (const FTandemoraFriend& Friend : Friends)
		{
			Ids.Add(Friend.UserId);
		}
		This->ResolveUsers(Ids, [Friends, Completion](const FTandemoraError& LookupError, const TArray<FTandemoraUserId>& Resolved)
		{
			// A failed lookup is only logged. The friends themselves were fetched, so the caller
			// still gets them with a success.
			if (!LookupError.IsSuccess())
			{
				UE_LOG(LogTandemora, Warning, TEXT("Could not look up the friends' Product User Ids: %s"), *EscapeForLog(LookupError.Message));
			}
			TArray<FTandemoraFriend> Completed = Friends;
			// The lookup may return fewer entries than were asked for. With 5 friends and 3
			// results, the first 3 take their resolved id and the last 2 stay as the backend gave
			// them.
			const int32 Count = FMath::Min(Completed.Num(), Resolved.Num());
			for (int32 Index = 0; Index < Count; ++Index)
			{
				// Only the product user id is taken over, so whatever else the friends backend
				// filled in survives the lookup.
				Completed[Index].UserId.ProductUserId = Resolved[Index].ProductUserId;
			}
			Completion(FTandemoraError(), Completed);
		});
	});
}

void UTandemoraSubsystem::QueryFriendRequests(FTandemoraFriendsCallback Completion)
{
	UTandemoraBackend* Backend = GetBackendWithCapabilities((uint8)ETandemoraCapabilities::Friends);
	if (!Backend)
	{
		Completion(MakeNotSupportedError(NoFriendsBackendMessage), TArray<FTandemoraFriend>());
		return;
	}
	// Requests are handed on as the backend reports them, without the product user id lookup that
	// QueryFriends does.
	Backend->QueryFriendRequests(std::move(Completion));
}

void UTandemoraSubsystem::PerformSocialAction(const FTandemoraUserId& User, ETandemoraSocialAction Action, FTandemoraErrorCallback Completion)
{
	// The backend follows from the player's own record, not from a capability, so an action on a
	// friend may go to another backend than the one that listed them.
	UTandemoraBackend* Backend = GetBackendForUser(User);
	if (!Backend)
	{
		Completion(MakeNotSupportedError(OtherPlatformMessage));
		return;
	}
	Backend->PerformSocialAction(User, Action, std::move(Completion));
}

void UTandemoraSubsystem::QueryAvatar(const FTandemoraUserId& User, FTandemoraAvatarCallback Completion)
{
	UTandemoraBackend* Backend = GetBackendForUser(User);
	if (!Backend)
	{
		// A null avatar goes with the error, so a caller has to check the error before using the
		// image.
		Completion(MakeNotSupportedError(OtherPlatformMessage), nullptr);
		return;
	}
	Backend->QueryAvatar(User, std::move(Completion));
}

bool UTandemoraSubsystem::IsUserBlocked(const FTandemoraUserId& User) const
{
	// The record, and every account the service links to its product user id: a member shows one
	// of them, and a block on any other holds as well.
	TArray<FTandemoraUserId> Accounts = { User };
	// Without a service backend or a product user id there are no linked accounts to ask for, and
	// only the record itself is checked.
	if (m_ServiceBackend && !User.ProductUserId.IsEmpty())
	{
		Accounts.Append(m_ServiceBackend->GetLinkedAccounts(User.ProductUserId));
	}
	for (const FTandemoraUserId& Account : Accounts)
	{
		// A backend that serves the account settles it alone. A "no" only moves on to the next
		// account, since one block among the linked accounts is enough.
		if (const UTandemoraBackend* Backend = GetBackendForUser(Account))
		{
			if (Backend->IsUserBlocked(Account))
			{
				return true;
			}
			continue;
		}
		// No backend serves the platform the record names (unknown, or a number past the
		// enumeration): every backend is asked about the id, so a platform nobody vouched for hides no block.
		for (const UTandemoraBackend* Backend : { m_PlatformBackend, m_ServiceBackend })
		{
			if (IsBackendAvailable(Backend) && Backend->IsUserBlocked(Account))
			{
				return true;
			}
		}
	}
	return false;
}

TArray<FTandemoraUserId> UTandemoraSubsystem::GetBlockedUsers() const
{
	// Platform blocks come first, then the service's. The two lists are joined as they are, so a
	// player blocked on both appears once for each.
	TArray<FTandemoraUserId> Blocked;
	if (IsBackendAvailable(m_PlatformBackend))
	{
		Blocked.Append(m_PlatformBackend->GetBlockedUsers());
	}
	if (IsTandemoraActive() && m_ServiceBackend)
	{
		Blocked.Append(m_ServiceBackend->GetBlockedUsers());
	}
	return Blocked;
}

TArray<FTandemoraRecentPlayer> UTandemoraSubsystem::GetRecentPlayers() const
{
	return RecentPlayers;
}

TArray<FTandemoraSanction> UTandemoraSubsystem::GetLocalSanctions() const
{
	// Expiry is judged on each read against one UTC time, so a sanction drops out of the result
	// without a new query. LocalSanctions itself keeps the expired entries.
	const FDateTime Now = FDateTime::UtcNow();
	TArray<FTandemoraSanction> Active;
	for (const FTandemoraSanction& Sanction : LocalSanctions)
	{
		if (IsSanctionActive(Sanction, Now))
		{
			Active.Add(Sanction);
		}
	}
	return Active;
}

void UTandemoraSubsystem::SetPresence(const FString& Status, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetBackendWithCapabilities((uint8)ETandemoraCapabilities::Presence);
	if (!Backend)
	{
		Completion(MakeNotSupportedError(TEXT("No backend with presence")));
		return;
	}
	Backend->SetPresence(Status, std::move(Completion));
}

void UTandemoraSubsystem::UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion)
{
	UTandemoraBackend* Backend = GetBackendWithCapabilities((uint8)ETandemoraCapabilities::Achievements);
	if (!Backend)
	{
		Completion(MakeNotSupportedError(TEXT("No backend with achievements")));
		return;
	}
	Backend->UnlockAchievement(AchievementId, std::move(Completion));
}

void UTandemoraSubsystem::QuerySanctions(const FTandemoraUserId& User, FTandemoraSanctionsCallback Completion)
{
	if (!IsTandemoraActive() || !m_ServiceBackend)
	{
		Completion(FTandemoraError(ETandemoraResult::NotLoggedIn, TEXT("Sanctions need the tandemora service, call Login first")), TArray<FTandemoraSanction>());
		return;
	}
	// An invalid id stands for the local player. The choice is made now and captured with the id,
	// so the callback can tell whether the same player is still logged in when the answer comes.
	const bool bLocal = !User.IsValid() || MatchesUser(User, LocalUser);
	const FTandemoraUserId Queried = bLocal ? LocalUser : User;
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	m_ServiceBackend->QuerySanctions(Queried, [WeakThis, bLocal, Queried, Completion = std::move(Completion)](const FTandemoraError& Error, const TArray<FTandemoraSanction>& Sanctions)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		// A query that completes after a logout, or after someone else logged in, changes nothing.
		if (This && bLocal && Error.IsSuccess() && This->LoginStatus == ETandemoraLoginStatus::LoggedIn && !This->LocalUser.ProductUserId.IsEmpty()
			&& MatchesUser(Queried, This->LocalUser))
		{
			// The new list is stored before the event and the completion run, so a listener that
			// calls GetLocalSanctions already sees it.
			This->LocalSanctions = Sanctions;
			// Listeners read a separate copy, which stays unchanged even if one of them sets off
			// another update of LocalSanctions.
			const TArray<FTandemoraSanction> Copy = Sanctions;
			This->OnSanctionsUpdated.Broadcast(Copy);
		}
		// The caller gets the answer in every case, also when the subsystem is gone or the cached
		// list was left alone.
		Completion(Error, Sanctions);
	});
}

void UTandemoraSubsystem::ReportPlayer(const FTandemoraUserId& User, ETandemoraReportCategory Category, const FString& Message, FTandemoraErrorCallback Completion)
{
	if (!IsTandemoraActive() || !m_ServiceBackend)
	{
		Completion(FTandemoraError(ETandemoraResult::NotLoggedIn, TEXT("Reports need the tandemora service, call Login first")));
		return;
	}
	if (!User.IsValid() || MatchesUser(User, LocalUser))
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("Pick another player to report")));
		return;
	}
	// A record that already has a product user id is reported directly; one with only a platform
	// account needs the lookup below first.
	if (!User.ProductUserId.IsEmpty())
	{
		m_ServiceBackend->ReportPlayer(User, Category, Message, std::move(Completion));
		return;
	}
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	ResolveUsers({User}, [WeakThis, Category, Message, Completion = std::move(Completion)](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Users)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		// The service backend is checked again because it may have changed while the lookup ran. A
		// lookup error, an empty result and an account without a product user id all end in
		// NotFound.
		if (This && This->m_ServiceBackend && Error.IsSuccess() && Users.Num() > 0 && !Users[0].ProductUserId.IsEmpty())
		{
			// The lambda is not mutable, so the captured completion is const here and is copied,
			// not moved.
			This->m_ServiceBackend->ReportPlayer(Users[0], Category, Message, Completion);
			return;
		}
		Completion(FTandemoraError(ETandemoraResult::NotFound, TEXT("The player has never logged in to the tandemora service")));
	});
}

void UTandemoraSubsystem::HandleFriendUpdated(UTandemoraBackend* Source, const FTandemoraFriend& Friend)
{
	// Only the backend that QueryFriends would use now may announce changes. Otherwise listeners
	// would get updates for players who are not in the list they were given.
	if (!Source || Source != GetBackendWithCapabilities((uint8)ETandemoraCapabilities::Friends))
	{
		return;
	}
	// The update goes out at once when a lookup is not needed (the service sent it, or the product
	// user id is already there) or not possible (nobody is logged in).
	if (Source == m_ServiceBackend || LoginStatus != ETandemoraLoginStatus::LoggedIn || LocalUser.ProductUserId.IsEmpty() || !Friend.UserId.ProductUserId.IsEmpty())
	{
		OnFriendUpdated.Broadcast(Friend);
		return;
	}
	TWeakObjectPtr<UTandemoraSubsystem> WeakThis(this);
	ResolveUsers({Friend.UserId}, [WeakThis, Friend](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Users)
	{
		UTandemoraSubsystem* This = WeakThis.Get();
		if (!This)
		{
			return;
		}
		FTandemoraFriend Completed = Friend;
		// If the lookup fails, the friend is still announced, just without a product user id.
		if (Error.IsSuccess() && Users.Num() > 0)
		{
			Completed.UserId.ProductUserId = Users[0].ProductUserId;
		}
		This->OnFriendUpdated.Broadcast(Completed);
	});
}

void UTandemoraSubsystem::HandleFriendRemoved(UTandemoraBackend* Source, const FTandemoraUserId& Friend)
{
	// The same source check as for updates, but the id goes out as the backend gave it, without a
	// lookup.
	if (Source && Source == GetBackendWithCapabilities((uint8)ETandemoraCapabilities::Friends))
	{
		OnFriendRemoved.Broadcast(Friend);
	}
}

void UTandemoraSubsystem::HandleFriendRequestReceived(UTandemoraBackend* Source, const FTandemoraFriend& Friend)
{
	// As in QueryFriendRequests, the sender's product user id is not looked up.
	if (Source && Source == GetBackendWithCapabilities((uint8)ETandemoraCapabilities::Friends))
	{
		OnFriendRequestReceived.Broadcast(Friend);
	}
}
