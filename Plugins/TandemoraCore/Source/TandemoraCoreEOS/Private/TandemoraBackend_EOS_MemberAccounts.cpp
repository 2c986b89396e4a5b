// Lobby members' platform accounts as the service links them: each other member's claimed account id
// is looked up as a Steam and as an Epic account, and the member is of the platform whose account of
// that id the service links to its product user id.
#include "TandemoraBackend_EOS.h"

#include "TandemoraEOSPrivate.h"
#include "TandemoraSubsystem.h"

using namespace TandemoraEOS;

namespace
{
	/** The platforms whose accounts the service links to product user ids, in the order they are asked about. */
	constexpr ETandemoraPlatform LinkedPlatforms[] = { ETandemoraPlatform::Steam, ETandemoraPlatform::Epic };
	constexpr int32 NumLinkedPlatforms = UE_ARRAY_COUNT(LinkedPlatforms);
}

void UTandemoraBackend_EOS::CheckMemberAccounts(const FString& LobbyId, const FTandemoraLobby& Lobby)
{
	if (!State || !State->IsLoggedIn())
	{
		return;
	}
	const FString LocalId = ProductUserIdToString(State->LocalProductUserId);
	TArray<FString> Members;
	TArray<FTandemoraUserId> Lookups;
	for (const FTandemoraLobbyMember& Member : Lobby.Members)
	{
		const FTandemoraUserId& Id = Member.UserId;
		if (Id.PlatformUserId.IsEmpty() || Id.ProductUserId.IsEmpty() || SameText(Id.ProductUserId, LocalId))
		{
			continue;
		}
		// Asked already (answered or in flight) about this claim: a member asks once per claim it writes.
		const FTandemoraEOSMemberAccount* Known = State->MemberAccounts.Find(Id.ProductUserId);
		if (Known && SameText(Known->PlatformUserId, Id.PlatformUserId))
		{
			continue;
		}
		FTandemoraEOSMemberAccount& Account = State->MemberAccounts.Add(Id.ProductUserId);
		Account.PlatformUserId = Id.PlatformUserId;
		Members.Add(Id.ProductUserId);
		for (const ETandemoraPlatform Platform : LinkedPlatforms)
		{
			FTandemoraUserId& Lookup = Lookups.AddDefaulted_GetRef();
			Lookup.Platform = Platform;
			Lookup.PlatformUserId = Id.PlatformUserId;
		}
	}
	if (Members.IsEmpty())
	{
		return;
	}
	const FWeakBackend WeakBackend(this);
	const FTandemoraEOSStateRef InState = State.ToSharedRef();
	ResolveProductUserIds(Lookups, [WeakBackend, InState, LobbyId, Members](const FTandemoraError& Error, const TArray<FTandemoraUserId>& Resolved)
	{
		OnMemberAccountsChecked(WeakBackend, InState, LobbyId, Members, Resolved, Error);
	});
}

void UTandemoraBackend_EOS::OnMemberAccountsChecked(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FString& LobbyId,
	const TArray<FString>& Members, const TArray<FTandemoraUserId>& Resolved, const FTandemoraError& Error)
{
	for (int32 Index = 0; Index < Members.Num(); ++Index)
	{
		FTandemoraEOSMemberAccount* Account = InState->MemberAccounts.Find(Members[Index]);
		const int32 First = Index * NumLinkedPlatforms;
		// The member wrote another claim since: that claim's own answer counts.
		if (!Account || Account->bChecked || !Resolved.IsValidIndex(First + NumLinkedPlatforms - 1)
			|| !SameText(Account->PlatformUserId, Resolved[First].PlatformUserId))
		{
			continue;
		}
		if (!Error.IsSuccess())
		{
			// Asked again at the member's next update; until then its platform stays unknown.
			InState->MemberAccounts.Remove(Members[Index]);
			continue;
		}
		Account->bChecked = true;
		for (int32 Platform = 0; Platform < NumLinkedPlatforms; ++Platform)
		{
			if (SameText(Resolved[First + Platform].ProductUserId, Members[Index]))
			{
				Account->Platform = LinkedPlatforms[Platform];
				break;
			}
		}
	}
	UTandemoraBackend_EOS* Backend = ResolveBackend(WeakBackend, InState);
	UTandemoraSubsystem* Subsystem = Backend ? Backend->GetOwner() : nullptr;
	FTandemoraLobby Lobby;
	if (Error.IsSuccess() && Subsystem && SameText(Subsystem->GetCurrentLobby().LobbyId, LobbyId) && InState->CopyLobbyDetails(LobbyId, Lobby))
	{
		Subsystem->HandleLobbyUpdated(Lobby);
	}
}
