/*
 * Gives the fuzzed link a transport without a network and remote calls that check where they run.
 * Whoever feeds a message sets HostSender in the shared record first, and both calls read it to
 * tell host from client.
 */
#include "NetLinkFuzzTypes.h"

#include "FuzzCheck.h"
#include "Net/UnrealNetwork.h"

FNetLinkFuzzCalls& FNetLinkFuzzCalls::Get()
{
	static FNetLinkFuzzCalls Calls;
	return Calls;
}

FString UNetLinkFuzzConnection::LowLevelGetRemoteAddress(bool bAppendPort)
{
	if (bAppendPort)
	{
		return RemoteAddress;
	}
	FString Host;
	FString Port;
	// "steam.7:7777" gives "steam.7"; text without a colon is returned whole.
	return RemoteAddress.Split(TEXT(":"), &Host, &Port) ? Host : RemoteAddress;
}

bool UNetLinkFuzzConnection::LowLevelSendMessage(TArray<uint8> Message)
{
	if (bKeepSent)
	{
		Sent.Add(MoveTemp(Message));
	}
	// A dropped message also reports success, so the caller sees no send failure.
	return true;
}

ANetLinkFuzzActor::ANetLinkFuzzActor()
{
	bReplicates = true;
}

void ANetLinkFuzzActor::ServerPoke_Implementation(int32 Value, const FString& Text)
{
	(void)Value;
	(void)Text;
	// A call a client sends runs on the host only, for the actor its connection owns.
	FNetLinkFuzzCalls& Calls = FNetLinkFuzzCalls::Get();
	FUZZ_CHECK(Calls.HostSender != nullptr);
	AActor* const* Owned = Calls.OwnedBy.Find(Calls.HostSender);
	// A connection without an entry, such as one that has only said hello, may call no actor.
	FUZZ_CHECK(Owned != nullptr && *Owned == this);
	++Calls.ServerCalls;
}

void ANetLinkFuzzActor::ClientPoke_Implementation(int32 Value, const FString& Text)
{
	(void)Value;
	(void)Text;
	// A call the host sends runs on a client only.
	FNetLinkFuzzCalls& Calls = FNetLinkFuzzCalls::Get();
	// Needs HostSender cleared before the client's message is handled.
	FUZZ_CHECK(Calls.HostSender == nullptr);
	++Calls.ClientCalls;
}

void ANetLinkFuzzActor::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
{
	Super::GetLifetimeReplicatedProps(OutLifetimeProps);
	DOREPLIFETIME(ANetLinkFuzzActor, Score);
	DOREPLIFETIME(ANetLinkFuzzActor, Label);
}
