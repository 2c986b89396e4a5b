/*
 * Lets a net driver listen and connect over EOS peer-to-peer sockets, and checks that a joining
 * player's id belongs to the EOS user behind the connection. InitListen and InitConnect take P2P
 * or the parent's transport from the class default; for P2P they make a socket and fix the
 * addresses before they call the parent. ApprovePeerPlayerId compares a product user id directly
 * and sends Steam and Epic accounts through an EOS Connect query. That check answers Pending until
 * the result arrives in the per-process state, so it relies on being called again.
 */
#include "NetDriverEOSBase.h"

#include "EOSShared.h"
#include "Engine/EngineLogs.h"
#include "Engine/NetConnection.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Logging/LogText.h"
#include "Misc/ProcessContext.h"
#include "PacketNetwork.h"
#include "SocketEOS.h"
#include "SocketSubsystemEOS.h"
#include "eos_sdk.h"

#ifndef EOS_CALL
#define EOS_CALL
#endif

namespace
{
	/** Outside text for a log line: bounded, and escaped as every such text is. */
	FString Printable(const FString& Text)
	{
		return EscapeForLog(Text, FInternetAddrEOS::MaxTextLength);
	}

	/** EOS Connect queries of account mappings a host's drivers started, by token, and the results of those that finished. */
	struct FEOSAccountMappingQueries
	{
		// Starts at 1, so a null ClientData matches no query.
		uint64 NextToken = 1;
		TMap<uint64, EOS_EResult> Finished;
	};

	void EOS_CALL OnAccountMappingsQueried(const EOS_Connect_QueryExternalAccountMappingsCallbackInfo* Info)
	{
		// A result that is not final is skipped, because the SDK calls again when the operation
		// completes.
		if (Info == nullptr || !EOS_EResult_IsOperationComplete(Info->ResultCode))
		{
			return;
		}
		// ClientData is the token itself and not an address. The result goes into process state,
		// so the callback touches no driver, even if the one that asked has been destroyed.
		FProcessContext::Current().GetState<FEOSAccountMappingQueries>().Finished.Add((uint64)(UPTRINT)Info->ClientData, Info->ResultCode);
	}

	/** The external account a claim names: a Steam id (type STEAM, or "Steam:<id>") or an Epic account ("Epic:<id>"). */
	bool ClaimedAccount(const FUniqueNetIdRepl& PlayerId, EOS_EExternalAccountType& OutType, FString& OutAccount)
	{
		const FString Text = PlayerId.ToString();
		// The type is tested before the prefixes: type STEAM with "123" and another type with
		// "steam:123" both give account 123.
		if (PlayerId.GetType() == FName(TEXT("STEAM")))
		{
			OutType = EOS_EAT_STEAM;
			OutAccount = Text;
		}
		else if (Text.StartsWith(TEXT("Steam:"), ESearchCase::IgnoreCase))
		{
			OutType = EOS_EAT_STEAM;
			OutAccount = Text.Mid(6);
		}
		else if (Text.StartsWith(TEXT("Epic:"), ESearchCase::IgnoreCase))
		{
			OutType = EOS_EAT_EPIC;
			OutAccount = Text.Mid(5);
		}
		else
		{
			return false;
		}
		// The text comes from the peer and goes on into a query and log lines, so only 1 to 64
		// letters and digits are let through.
		if (OutAccount.IsEmpty() || OutAccount.Len() > 64)
		{
			return false;
		}
		for (int32 Index = 0; Index < OutAccount.Len(); ++Index)
		{
			const TCHAR Ch = OutAccount[Index];
			// A STEAM id written as "steam:123" fails here on its colon, because the type branch
			// takes the text whole.
			if (!((Ch >= '0' && Ch <= '9') || (Ch >= 'a' && Ch <= 'z') || (Ch >= 'A' && Ch <= 'Z')))
			{
				return false;
			}
		}
		return true;
	}

	/** Channels handed to the client sides of one process, so that two connections never share a local address. */
	struct FEOSClientChannels
	{
		uint32 Next = 0;
	};
}

UNetDriverEOSBase::~UNetDriverEOSBase()
{
	// Frees a socket that LowLevelDestroy has not already freed; otherwise it does nothing.
	DestroyP2PSocket();
}

bool UNetDriverEOSBase::IsP2PEnabledByDefault() const
{
	// Read from the class default object, so the choice belongs to the driver class and not to one
	// instance.
	const UNetDriverEOSBase* Default = GetDefault<UNetDriverEOSBase>(GetClass());
	return Default != nullptr && Default->bIsUsingP2PSockets;
}

// Prepares what listening and connecting share: the subsystem, the logged-in local user and a new
// socket without an address. On failure Error says what was missing, and the caller logs it.
bool UNetDriverEOSBase::StartP2P(const FString& Purpose, FString& Error)
{
	FSocketSubsystemEOS* Subsystem = FSocketSubsystemEOS::GetRegistered();
	if (Subsystem == nullptr)
	{
		Error = FString::Printf(TEXT("EOS P2P %s needs the EOS socket subsystem, and none is registered as \"EOS\""), *Purpose);
		return false;
	}
	LocalUserId = UE::EOSShared::ProductUserIdToString(Subsystem->GetLocalUserId());
	if (LocalUserId.IsEmpty())
	{
		Error = FString::Printf(TEXT("EOS P2P %s needs a logged-in EOS Connect user, and the EOS socket subsystem has none"), *Purpose);
		return false;
	}
	// A driver that is started again would otherwise lose its only pointer to the earlier socket.
	DestroyP2PSocket();
	Socket = static_cast<FSocketEOS*>(Subsystem->CreateSocket(FName(TEXT("EOSSocket")), FString::Printf(TEXT("%s %s"), *GetNetDriverName().ToString(), *Purpose)));
	if (Socket == nullptr)
	{
		Error = FString::Printf(TEXT("EOS P2P %s: the EOS socket subsystem made no socket"), *Purpose);
		return false;
	}
	return true;
}

void UNetDriverEOSBase::DestroyP2PSocket()
{
	if (Socket == nullptr)
	{
		return;
	}
	if (FSocketSubsystemEOS* Subsystem = Socket->GetSubsystem())
	{
		Subsystem->DestroySocket(Socket);
	}
	else
	{
		// Its subsystem was deleted under it (recorded there); the socket is ours to free.
		delete Socket;
	}
	// Lets the destructor call this again after LowLevelDestroy without freeing the socket twice.
	Socket = nullptr;
}

bool UNetDriverEOSBase::InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error)
{
	// Stored because the address getters and ApprovePeerPlayerId go by it later.
	bUsingP2P = IsP2PEnabledByDefault();
	if (!bUsingP2P)
	{
		return Super::InitListen(InNotify, ListenURL, bReuseAddressAndPort, Error);
	}
	if (!StartP2P(TEXT("listen"), Error))
	{
		UE_LOG(LogNet, Warning, TEXT("%s"), *Error);
		return false;
	}
	// A host uses the default socket name and channel, so "EOS:<its user id>" alone is enough for
	// a client to reach it.
	LocalAddress = FInternetAddrEOS(LocalUserId, FInternetAddrEOS::DefaultSocketName, FInternetAddrEOS::DefaultChannel);
	Socket->SetLocalAddress(LocalAddress);
	FPacketNetwork* Network = FPacketNetwork::Get();
	// Two listening drivers of one user would have the same address, so the second is refused here
	// with a clear error.
	if (Network != nullptr && Network->IsBound(LocalAddress.ToWireAddress()))
	{
		Error = FString::Printf(TEXT("EOS P2P listen: %s is in use"), *LocalAddress.ToString());
		DestroyP2PSocket();
		return false;
	}
	// GetListenAddress answers from LocalAddress, so that has to be set before the parent starts.
	// If the parent fails, the socket made above must be released.
	if (!Super::InitListen(InNotify, ListenURL, bReuseAddressAndPort, Error))
	{
		DestroyP2PSocket();
		return false;
	}
	UE_LOG(LogNet, Log, TEXT("EOS P2P listening at %s"), *LocalAddress.ToString());
	return true;
}

bool UNetDriverEOSBase::InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error)
{
	bUsingP2P = IsP2PEnabledByDefault();
	if (!bUsingP2P)
	{
		return Super::InitConnect(InNotify, ConnectURL, Error);
	}
	FInternetAddrEOS Remote;
	// Parsed before StartP2P, so a bad address fails without a socket being made.
	if (!Remote.SetFromString(ConnectURL.Host))
	{
		Error = FString::Printf(TEXT("EOS P2P connect: '%s' is not an EOS address (EOS:<product user id>[:<socket>[:<channel>]])"), *Printable(ConnectURL.Host));
		UE_LOG(LogNet, Warning, TEXT("%s"), *Error);
		return false;
	}
	if (!StartP2P(TEXT("connect"), Error))
	{
		UE_LOG(LogNet, Warning, TEXT("%s"), *Error);
		return false;
	}
	RemoteAddress = Remote;
	FEOSClientChannels& Channels = FProcessContext::Current().GetState<FEOSClientChannels>();
	// The client takes the host's socket name, since both ends of an EOS P2P connection must use
	// the same one. The channel comes from a process-wide counter, 0, 1, 2 for the first three
	// clients, and the modulo keeps it in range before the cast to uint8.
	LocalAddress = FInternetAddrEOS(LocalUserId, Remote.GetSocketName(), (uint8)(Channels.Next++ % (FInternetAddrEOS::MaxChannel + 1)));
	Socket->SetLocalAddress(LocalAddress);
	if (!Super::InitConnect(InNotify, ConnectURL, Error))
	{
		DestroyP2PSocket();
		return false;
	}
	return true;
}

FString UNetDriverEOSBase::GetListenAddress(const FURL& ListenURL, int32 Port) const
{
	// The same lower-case text that InitListen checked with IsBound.
	return bUsingP2P ? LocalAddress.ToWireAddress() : Super::GetListenAddress(ListenURL, Port);
}

FString UNetDriverEOSBase::GetConnectAddress(const FURL& ConnectURL) const
{
	return bUsingP2P ? RemoteAddress.ToWireAddress() : Super::GetConnectAddress(ConnectURL);
}

FString UNetDriverEOSBase::GetLocalConnectAddress(const FURL& ConnectURL) const
{
	return bUsingP2P ? LocalAddress.ToWireAddress() : Super::GetLocalConnectAddress(ConnectURL);
}

FString UNetDriverEOSBase::LowLevelGetNetworkNumber()
{
	if (!bUsingP2P)
	{
		return Super::LowLevelGetNetworkNumber();
	}
	// Gives the readable form, with the socket name's own case, and an empty text once the net
	// resource is gone.
	return IsNetResourceValid() ? LocalAddress.ToString() : FString();
}

void UNetDriverEOSBase::LowLevelDestroy()
{
	// The parent tears down first, while the socket still exists.
	Super::LowLevelDestroy();
	DestroyP2PSocket();
}

// Decides whether the claimed id belongs to the EOS user the connection comes from. The remote
// address names that user, and the claim is read as a product user id or else as a Steam or Epic
// account. OutReason carries the details and OutError a general text. A claim that passes still
// goes to the parent, which gives the final answer.
EPeerPlayerIdApproval UNetDriverEOSBase::ApprovePeerPlayerId(UNetConnection* Connection, const FUniqueNetIdRepl& PlayerId, FString& OutReason, FString& OutError)
{
	if (!bUsingP2P)
	{
		return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
	}
	const FString RemoteText = Connection->LowLevelGetRemoteAddress(true);
	FInternetAddrEOS Peer;
	if (!Peer.SetFromString(RemoteText))
	{
		OutReason = FString::Printf(TEXT("the connection does not come from an EOS user (%s)"), *Printable(RemoteText));
		OutError = TEXT("The player id does not match the EOS user of the connection");
		return EPeerPlayerIdApproval::Refused;
	}
	if (!PlayerId.IsValid())
	{
		// A game whose default online service gives no net ids sends none; the transport still
		// names the peer, and there is no claim to be false.
		return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
	}
	const FString ClaimText = PlayerId.ToString();
	FString ClaimedUser;
	// In an id of two parts joined by a bar, the product user id is the second: "abc|def" gives
	// "def". Without a bar the whole text is tried.
	if (!ClaimText.Split(TEXT("|"), nullptr, &ClaimedUser, ESearchCase::CaseSensitive, ESearchDir::FromStart))
	{
		ClaimedUser = ClaimText;
	}
	FInternetAddrEOS Claimed;
	// The address parser doubles as the test for a product user id, since it checks the length and
	// the hex digits.
	if (!Claimed.SetFromString(FString(TEXT("EOS:")) + ClaimedUser))
	{
		EOS_EExternalAccountType AccountType = EOS_EAT_STEAM;
		FString Account;
		if (!ClaimedAccount(PlayerId, AccountType, Account))
		{
			// Neither a product user id nor an account EOS Connect maps to one: nothing this host can
			// ask says whose it is, so it would reach the game as the peer's word alone.
			OutReason = FString::Printf(TEXT("EOS user %s claims the player id %s \"%s\", which EOS Connect cannot map to a user"),
				*Peer.GetProductUserId(), *Printable(PlayerId.GetType().ToString()), *Printable(ClaimText));
			OutError = TEXT("The player id does not match the EOS user of the connection");
			return EPeerPlayerIdApproval::Refused;
		}
		// Pending is handed on in the same way as a refusal; only Approved goes on to the parent.
		const EPeerPlayerIdApproval Linked = CheckAccountOfPeer(Connection, Peer.GetProductUserId(), AccountType, Account, OutReason);
		if (Linked != EPeerPlayerIdApproval::Approved)
		{
			OutError = TEXT("The player id does not match the EOS user of the connection");
			return Linked;
		}
		return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
	}
	// The parser lowers both ids, so a claim in upper-case hex still matches.
	if (Claimed.GetProductUserId() != Peer.GetProductUserId())
	{
		OutReason = FString::Printf(TEXT("EOS user %s claims the player id %s \"%s\", which is not that user"), *Peer.GetProductUserId(), *Printable(PlayerId.GetType().ToString()), *Printable(ClaimText));
		OutError = TEXT("The player id does not match the EOS user of the connection");
		return EPeerPlayerIdApproval::Refused;
	}
	return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
}

// Finds out which EOS user a Steam or Epic account is linked to, over several calls. The first
// call sends a query and remembers its token for the connection. Later calls return Pending until
// the result for that token is in, then compare the linked user with PeerUserId. A different claim
// on the same connection starts a new query.
EPeerPlayerIdApproval UNetDriverEOSBase::CheckAccountOfPeer(UNetConnection* Connection, const FString& PeerUserId, int32 AccountType, const FString& Account, FString& OutReason)
{
	const TCHAR* const Kind = AccountType == EOS_EAT_STEAM ? TEXT("Steam account") : TEXT("Epic account");
	FSocketSubsystemEOS* Subsystem = Socket != nullptr ? Socket->GetSubsystem() : nullptr;
	// Each handle depends on the one before it, so a null anywhere ends up in the single test
	// below.
	EOS_HPlatform Platform = Subsystem != nullptr && Subsystem->GetPlatformHandle() ? Subsystem->GetPlatformHandle()->GetHandle() : nullptr;
	EOS_HConnect Connect = Platform != nullptr ? EOS_Platform_GetConnectInterface(Platform) : nullptr;
	EOS_ProductUserId LocalUser = Subsystem != nullptr ? Subsystem->GetLocalUserId() : nullptr;
	if (Connect == nullptr || LocalUser == nullptr)
	{
		// Drops any check still waiting, so a later call starts with a new query.
		AccountChecks.Remove(Connection);
		OutReason = FString::Printf(TEXT("EOS user %s claims the %s %s, and this host has no EOS Connect user to check it with"), *PeerUserId, Kind, *Account);
		return EPeerPlayerIdApproval::Refused;
	}
	// Type and account together identify the claim, so the same text claimed as the other kind of
	// account does not pick up the earlier query.
	const FString Claim = FString::Printf(TEXT("%d:%s"), AccountType, *Account);
	FEOSAccountMappingQueries& Queries = FProcessContext::Current().GetState<FEOSAccountMappingQueries>();
	FAccountCheck* Check = AccountChecks.Find(Connection);
	if (Check == nullptr || Check->Claim != Claim)
	{
		// Ask every time: a mapping cached from an earlier query may be out of date.
		const FTCHARToUTF8 AccountText(*Account);
		// Points into AccountText, which is a named local so that its buffer lasts until the query
		// is sent.
		const char* Ids[] = { AccountText.Get() };
		EOS_Connect_QueryExternalAccountMappingsOptions Options = {};
		Options.ApiVersion = EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST;
		Options.LocalUserId = LocalUser;
		Options.AccountIdType = (EOS_EExternalAccountType)AccountType;
		Options.ExternalAccountIds = Ids;
		Options.ExternalAccountIdCount = 1;
		const uint64 Token = Queries.NextToken++;
		AccountChecks.Add(Connection, FAccountCheck{ Token, Claim });
		EOS_Connect_QueryExternalAccountMappings(Connect, &Options, (void*)(UPTRINT)Token, &OnAccountMappingsQueried);
		return EPeerPlayerIdApproval::Pending;
	}
	EOS_EResult Result = EOS_EResult::EOS_Success;
	// Takes the result out of the map as it reads it, so each result is used once and does not
	// pile up.
	if (!Queries.Finished.RemoveAndCopyValue(Check->Token, Result))
	{
		return EPeerPlayerIdApproval::Pending;
	}
	// Removed before the result is judged, so a later call for this connection asks again. Check
	// points into this map and must not be used from here on.
	AccountChecks.Remove(Connection);
	if (Result != EOS_EResult::EOS_Success)
	{
		OutReason = FString::Printf(TEXT("EOS user %s claims the %s %s, and EOS Connect could not say whose it is (%s)"), *PeerUserId, Kind, *Account, UTF8_TO_TCHAR(EOS_EResult_ToString(Result)));
		return EPeerPlayerIdApproval::Refused;
	}
	const FTCHARToUTF8 AccountText(*Account);
	EOS_Connect_GetExternalAccountMappingsOptions Options = {};
	Options.ApiVersion = EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST;
	Options.LocalUserId = LocalUser;
	Options.AccountIdType = (EOS_EExternalAccountType)AccountType;
	Options.TargetExternalUserId = AccountText.Get();
	// Reads the mapping that the finished query has brought into the SDK's cache. It is lowered to
	// match PeerUserId, which comes from a parsed address.
	const FString Mapped = UE::EOSShared::ProductUserIdToString(EOS_Connect_GetExternalAccountMapping(Connect, &Options)).ToLower();
	// An unlinked account gives an empty text, which cannot equal the peer's full-length id, so it
	// is refused here as well.
	if (Mapped != PeerUserId)
	{
		OutReason = Mapped.IsEmpty()
			? FString::Printf(TEXT("EOS user %s claims the %s %s, which is linked to no EOS user"), *PeerUserId, Kind, *Account)
			: FString::Printf(TEXT("EOS user %s claims the %s %s, which is EOS user %s"), *PeerUserId, Kind, *Account, *Mapped);
		return EPeerPlayerIdApproval::Refused;
	}
	return EPeerPlayerIdApproval::Approved;
}
