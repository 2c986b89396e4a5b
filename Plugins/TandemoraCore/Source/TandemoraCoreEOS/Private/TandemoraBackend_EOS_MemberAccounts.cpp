// Lobby members' and inviters' platform accounts as the service links them: the service binds a
// product user id to whoever writes under it, and says which Steam and Epic accounts are linked to
// it. What a member writes of itself ("tdc_platform", "tdc_platform_id") never names an account.
#include "TandemoraBackend_EOS.h"

#include "TandemoraEOSCallback.h"
#include "TandemoraEOSPrivate.h"
#include "TandemoraSubsystem.h"
#include <string>
#include <vector>

using namespace TandemoraEOS;

namespace
{
	/** The account types the service is asked about, in the order a member's accounts are listed. */
	constexpr struct
	{
		EOS_EExternalAccountType Type;
		ETandemoraPlatform Platform;
	} LinkedTypes[] = { { EOS_EAT_STEAM, ETandemoraPlatform::Steam }, { EOS_EAT_EPIC, ETandemoraPlatform::Epic } };

	/** Product user ids one query may ask about. */
	constexpr int32 MaxIdsPerQuery = EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_MAX_PRODUCT_USER_IDS;
	/** Answers kept at most: inviters are other players, so their number is theirs to choose. */
	constexpr int32 MaxMemberAccounts = 512;
	/** Chat lines held at most while the service has not answered for their senders. */
	constexpr int32 MaxHeldChat = 32;

	/** Forgets the oldest answered entry, so a flood of strangers cannot grow the map without end. */
	void MakeRoomForAccount(FTandemoraEOSState& State)
	{
		if (State.MemberAccounts.Num() < MaxMemberAccounts)
		{
			return;
		}
		for (const TPair<FString, FTandemoraEOSMemberAccount>& Entry : State.MemberAccounts)
		{
			if (Entry.Value.bChecked)
			{
				State.MemberAccounts.Remove(FString(Entry.Key));
				return;
			}
		}
	}

	/** Reads what the platform now holds for the product user; false when it could not be read and must be asked again. */
	bool ReadLinkedAccounts(const FTandemoraEOSState& State, const FString& ProductUserId, TArray<FTandemoraUserId>& OutAccounts)
	{
		EOS_HConnect Connect = EOS_Platform_GetConnectInterface(State.PlatformHandle);
		for (const auto& Linked : LinkedTypes)
		{
			EOS_Connect_GetProductUserIdMappingOptions Options = {};
			Options.ApiVersion = 1;
			Options.LocalUserId = State.LocalProductUserId;
			Options.AccountIdType = Linked.Type;
			Options.TargetProductUserId = ProductUserIdFromString(ProductUserId);
			char Buffer[EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1] = {};
			int32_t Length = sizeof(Buffer);
			const EOS_EResult Result = EOS_Connect_GetProductUserIdMapping(Connect, &Options, Buffer, &Length);
			if (Result == EOS_EResult::EOS_NotFound)
			{
				continue;
			}
			if (Result != EOS_EResult::EOS_Success || Buffer[0] == '\0')
			{
				return false;
			}
			FTandemoraUserId& Account = OutAccounts.AddDefaulted_GetRef();
			Account.ProductUserId = ProductUserId;
			Account.Platform = Linked.Platform;
			Account.PlatformUserId = FromUtf8(Buffer);
		}
		return true;
	}
}

FTandemoraUserId FTandemoraEOSState::BoundAccount(const FString& ProductUserId, ETandemoraPlatform Claimed) const
{
	FTandemoraUserId Id;
	Id.ProductUserId = ProductUserId;
	const FTandemoraEOSMemberAccount* Account = MemberAccounts.Find(ProductUserId);
	if (!Account || !Account->bChecked)
	{
		return Id;
	}
	// The claim only picks among the accounts the service links; a developer-tool login is an Epic
	// account, the service says the account and the member how it logged in.
	const bool bClaimsEpic = Claimed == ETandemoraPlatform::Epic || Claimed == ETandemoraPlatform::DevAuth;
	const FTandemoraUserId* Chosen = Account->LinkedAccounts.FindByPredicate([&](const FTandemoraUserId& Linked)
	{
		return Linked.Platform == (bClaimsEpic ? ETandemoraPlatform::Epic : Claimed);
	});
	Chosen = Chosen ? Chosen : (Account->LinkedAccounts.IsEmpty() ? nullptr : &Account->LinkedAccounts[0]);
	if (Chosen)
	{
		Id.Platform = Chosen->Platform == ETandemoraPlatform::Epic && Claimed == ETandemoraPlatform::DevAuth ? ETandemoraPlatform::DevAuth : Chosen->Platform;
		Id.PlatformUserId = Chosen->PlatformUserId;
	}
	else if (Claimed == ETandemoraPlatform::DeviceId)
	{
		// No external account is linked, as for a device id: the claim is shown, and names no account.
		Id.Platform = ETandemoraPlatform::DeviceId;
	}
	return Id;
}

TArray<FTandemoraUserId> UTandemoraBackend_EOS::GetLinkedAccounts(const FString& ProductUserId) const
{
	const FTandemoraEOSMemberAccount* Account = State && !ProductUserId.IsEmpty() ? State->MemberAccounts.Find(ProductUserId) : nullptr;
	return Account && Account->bChecked ? Account->LinkedAccounts : TArray<FTandemoraUserId>();
}

void UTandemoraBackend_EOS::LookUpLinkedAccounts(const TArray<FString>& ProductUserIds, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	const FTandemoraEOSStateRef InState = State.ToSharedRef();
	auto Done = [InState, ProductUserIds, Completion](const FTandemoraError& Error)
	{
		if (!Error.IsSuccess())
		{
			Completion(Error);
			return;
		}
		// The query can answer while a product user id's accounts still cannot be read: those ids
		// are not answered for, and are asked about again at the next call.
		for (const FString& Id : ProductUserIds)
		{
			const FTandemoraEOSMemberAccount* Account = InState->MemberAccounts.Find(Id);
			if (!Account || !Account->bChecked)
			{
				Completion(FTandemoraError(ETandemoraResult::Failed, FString::Printf(TEXT("The service named no accounts of %s"), *Id)));
				return;
			}
		}
		Completion(FTandemoraError());
	};
	if (!QueryLinkedAccounts(InState, ProductUserIds, Done))
	{
		Done(FTandemoraError());
	}
}

bool UTandemoraBackend_EOS::QueryLinkedAccounts(const FTandemoraEOSStateRef& InState, const TArray<FString>& ProductUserIds, TFunction<void(const FTandemoraError&)> Done)
{
	if (!InState->IsLoggedIn())
	{
		return false;
	}
	const FString LocalId = ProductUserIdToString(InState->LocalProductUserId);
	TArray<FString> Asked;
	std::vector<EOS_ProductUserId> Targets;
	for (const FString& Id : ProductUserIds)
	{
		const FTandemoraEOSMemberAccount* Known = InState->MemberAccounts.Find(Id);
		if (Asked.Num() >= MaxIdsPerQuery || Id.IsEmpty() || SameText(Id, LocalId) || (Known && Known->bChecked) || Asked.Contains(Id)
			|| !IsValidId(ProductUserIdFromString(Id)))
		{
			continue;
		}
		if (!Known)
		{
			MakeRoomForAccount(*InState);
			InState->MemberAccounts.Add(Id);
		}
		Asked.Add(Id);
		Targets.push_back(ProductUserIdFromString(Id));
	}
	if (Asked.IsEmpty())
	{
		return false;
	}
	EOS_Connect_QueryProductUserIdMappingsOptions Options = {};
	Options.ApiVersion = EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST;
	Options.LocalUserId = InState->LocalProductUserId;
	Options.ProductUserIds = Targets.data();
	Options.ProductUserIdCount = (uint32_t)Targets.size();
	CallEOS(EOS_Connect_QueryProductUserIdMappings, EOS_Platform_GetConnectInterface(InState->PlatformHandle), Options,
		[InState, Asked, Done = MoveTemp(Done)](const EOS_Connect_QueryProductUserIdMappingsCallbackInfo& Info)
	{
		const bool bAnswered = Info.ResultCode == EOS_EResult::EOS_Success && InState->IsLoggedIn();
		for (const FString& Id : Asked)
		{
			FTandemoraEOSMemberAccount* Account = InState->MemberAccounts.Find(Id);
			if (!Account || Account->bChecked)
			{
				continue;
			}
			TArray<FTandemoraUserId> Linked;
			if (bAnswered && ReadLinkedAccounts(*InState, Id, Linked))
			{
				Account->LinkedAccounts = MoveTemp(Linked);
				Account->bChecked = true;
			}
			else
			{
				// Asked again at the next update that lists it; until then it has no platform account.
				InState->MemberAccounts.Remove(Id);
			}
		}
		Done(bAnswered ? FTandemoraError() : EOSResultError(Info.ResultCode != EOS_EResult::EOS_Success ? Info.ResultCode : EOS_InvalidUser, TEXT("QueryProductUserIdMappings")));
	});
	return true;
}

void UTandemoraBackend_EOS::CheckMemberAccounts(const FString& LobbyId, const FTandemoraLobby& Lobby)
{
	if (!State || !State->IsLoggedIn())
	{
		return;
	}
	const FString LocalId = ProductUserIdToString(State->LocalProductUserId);
	TArray<FString> Members;
	for (const FTandemoraLobbyMember& Member : Lobby.Members)
	{
		// Answered, or a query in flight: a member is asked about once. The local player is not asked about.
		const FString& Id = Member.UserId.ProductUserId;
		if (!Id.IsEmpty() && !SameText(Id, LocalId) && !State->MemberAccounts.Contains(Id))
		{
			Members.Add(Id);
		}
	}
	if (Members.IsEmpty())
	{
		return;
	}
	const FWeakBackend WeakBackend(this);
	const FTandemoraEOSStateRef InState = State.ToSharedRef();
	QueryLinkedAccounts(InState, Members, [WeakBackend, InState, LobbyId](const FTandemoraError& Error)
	{
		OnMemberAccountsChecked(WeakBackend, InState, LobbyId, Error);
	});
}

void UTandemoraBackend_EOS::OnMemberAccountsChecked(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FString& LobbyId, const FTandemoraError& Error)
{
	UTandemoraBackend_EOS* Backend = ResolveBackend(WeakBackend, InState);
	UTandemoraSubsystem* Subsystem = Backend ? Backend->GetOwner() : nullptr;
	if (!Error.IsSuccess() || !Subsystem)
	{
		return;
	}
	FTandemoraLobby Lobby;
	if (SameText(Subsystem->GetCurrentLobby().LobbyId, LobbyId) && InState->CopyLobbyDetails(LobbyId, Lobby))
	{
		Subsystem->HandleLobbyUpdated(Lobby);
	}
	Backend->ReleaseHeldChat();
}

void UTandemoraBackend_EOS::HoldOrRaiseChat(const FString& LobbyId, const FString& SenderProductUserId, const FString& Text)
{
	UTandemoraSubsystem* Subsystem = GetOwner();
	if (!Subsystem || !State)
	{
		return;
	}
	const FTandemoraEOSMemberAccount* Account = State->MemberAccounts.Find(SenderProductUserId);
	if (Account && Account->bChecked)
	{
		FTandemoraUserId Sender;
		Sender.ProductUserId = SenderProductUserId;
		Subsystem->HandleChatMessage(LobbyId, Sender, Text);
		return;
	}
	if (State->HeldChat.Num() >= MaxHeldChat)
	{
		UE_LOG(LogTandemora, Verbose, TEXT("Dropping a chat line of lobby %s held for the service's answer about its sender"), *EscapeForLog(LobbyId));
		State->HeldChat.RemoveAt(0);
	}
	State->HeldChat.Add({ LobbyId, SenderProductUserId, Text });
}

void UTandemoraBackend_EOS::ReleaseHeldChat()
{
	UTandemoraSubsystem* Subsystem = GetOwner();
	if (!Subsystem || !State)
	{
		return;
	}
	TArray<FTandemoraEOSHeldChat> Due;
	const FString CurrentLobbyId = Subsystem->GetCurrentLobby().LobbyId;
	State->HeldChat.RemoveAll([&](const FTandemoraEOSHeldChat& Held)
	{
		const FTandemoraEOSMemberAccount* Account = State->MemberAccounts.Find(Held.SenderProductUserId);
		if (!SameText(Held.LobbyId, CurrentLobbyId))
		{
			return true;
		}
		if (Account && Account->bChecked)
		{
			Due.Add(Held);
			return true;
		}
		return false;
	});
	for (const FTandemoraEOSHeldChat& Held : Due)
	{
		FTandemoraUserId Sender;
		Sender.ProductUserId = Held.SenderProductUserId;
		Subsystem->HandleChatMessage(Held.LobbyId, Sender, Held.Text);
	}
}
