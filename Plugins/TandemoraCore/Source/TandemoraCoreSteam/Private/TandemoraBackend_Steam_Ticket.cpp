// The Steam Web API ticket with which a Steam player logs in to the cross-platform service: one
// ticket in flight however many callers ask, and one token for all of them. The ticket is a
// credential and is never logged.
#include "TandemoraBackend_Steam.h"

#include "steam/steam_api.h"

namespace
{
	const char* const WebApiIdentity = "epiconlineservices";
}

void UTandemoraBackend_Steam::RequestExternalToken(FTandemoraExternalTokenCallback Completion)
{
	if (!IsAvailable() || !CallbackHolder.IsValid())
	{
		if (Completion)
		{
			Completion(FTandemoraError(ETandemoraResult::NotLoggedIn, TEXT("Steam is not running or not logged on")), FTandemoraExternalToken());
		}
		return;
	}
	PendingTokenRequests.Add(std::move(Completion));
	if (PendingWebApiTicket != 0)
	{
		return;
	}
	CancelWebApiTicket();
	const uint32 Handle = SteamUser()->GetAuthTicketForWebApi(WebApiIdentity);
	PendingWebApiTicket = Handle;
	if (Handle == k_HAuthTicketInvalid)
	{
		CompleteExternalTokenRequest(0, false, TArray<uint8>());
		return;
	}
	// The core waits for the token without a limit of its own; a ticket Steam never answers must
	// not hold the login forever. The handle is cancelled, so a late answer is stale.
	TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
	WebApiTicketTimeoutHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("TandemoraSteamTicketTimeout"), WebApiTicketTimeoutSeconds, [WeakThis, Handle](float)
	{
		UTandemoraBackend_Steam* Backend = WeakThis.Get();
		if (Backend != nullptr && Backend->PendingWebApiTicket == Handle)
		{
			Backend->WebApiTicketTimeoutHandle.Reset();
			if (IsSteamLibraryLoaded() && SteamUser() != nullptr)
			{
				SteamUser()->CancelAuthTicket(Handle);
			}
			Backend->CompleteExternalTokenRequest(Handle, false, TArray<uint8>());
		}
		return false;
	});
}

void UTandemoraBackend_Steam::OnGetTicketForWebApiResponse(uint32 TicketHandle, int32 Result, int32 TicketLength, const uint8* TicketBytes)
{
	// A length outside what the response can carry is no ticket.
	const bool bSuccess = Result == k_EResultOK && TicketLength >= 1 && TicketLength <= GetTicketForWebApiResponse_t::k_nCubTicketMaxLength;
	TArray<uint8> Bytes;
	if (bSuccess)
	{
		Bytes.Append(TicketBytes, TicketLength);
	}
	CompleteExternalTokenRequest(TicketHandle, bSuccess, Bytes);
}

void UTandemoraBackend_Steam::CompleteExternalTokenRequest(uint32 Handle, bool bSuccess, const TArray<uint8>& TicketBytes)
{
	if (Handle != PendingWebApiTicket)
	{
		return;
	}
	PendingWebApiTicket = 0;
	IssuedWebApiTicket = bSuccess ? Handle : 0;
	FTSTicker::RemoveTicker(WebApiTicketTimeoutHandle);
	WebApiTicketTimeoutHandle.Reset();

	FTandemoraError Error(ETandemoraResult::Failed, TEXT("Steam did not issue a Web API ticket"));
	FTandemoraExternalToken Token;
	if (bSuccess && TicketBytes.Num() > 0)
	{
		Error = FTandemoraError(ETandemoraResult::Success);
		Token.Platform = ETandemoraPlatform::Steam;
		Token.Token = EncodeTicket(TicketBytes);
		Token.PlatformUserId = GetLocalUser().PlatformUserId;
		Token.DisplayName = GetLocalDisplayName();
	}
	TArray<FTandemoraExternalTokenCallback> Waiting = std::move(PendingTokenRequests);
	PendingTokenRequests.Reset();
	for (const FTandemoraExternalTokenCallback& Completion : Waiting)
	{
		if (Completion)
		{
			Completion(Error, Token);
		}
	}
}

FString UTandemoraBackend_Steam::EncodeTicket(const TArray<uint8>& TicketBytes)
{
	static const TCHAR* const Digits = TEXT("0123456789ABCDEF");
	FString Hex;
	Hex.Reserve(TicketBytes.Num() * 2);
	for (uint8 Byte : TicketBytes)
	{
		Hex.AppendChar(Digits[Byte >> 4]);
		Hex.AppendChar(Digits[Byte & 0x0F]);
	}
	return Hex;
}

void UTandemoraBackend_Steam::CancelWebApiTicket()
{
	if (IssuedWebApiTicket != 0 && IsSteamLibraryLoaded())
	{
		if (ISteamUser* User = SteamUser())
		{
			User->CancelAuthTicket(IssuedWebApiTicket);
		}
	}
	IssuedWebApiTicket = 0;
}
