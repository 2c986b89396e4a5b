// The game-link target's fixture types: a connection whose transport is the fuzzer (it names a
// fixed Steam peer and keeps what the driver sends only while seeds are written), and an actor
// with a remote call each way and a replicated value.
#pragma once

#include "CoreMinimal.h"
#include "Engine/NetConnection.h"
#include "GameFramework/Actor.h"
#include "NetLinkFuzzTypes.generated.h"

UCLASS(transient)
class UNetLinkFuzzConnection : public UNetConnection
{
	GENERATED_BODY()

public:
	virtual FString LowLevelGetRemoteAddress(bool bAppendPort = false) override;
	virtual bool LowLevelSendMessage(TArray<uint8> Message) override;
	virtual ENetTransportState LowLevelGetTransportState() const override { return ENetTransportState::Open; }

	/** The transport's peer: "steam.<id>:<port>". */
	FString RemoteAddress;
	/** Keeps what is sent (seed writing); otherwise it is dropped. */
	bool bKeepSent = false;
	TArray<TArray<uint8>> Sent;
};

UCLASS()
class ANetLinkFuzzActor : public AActor
{
	GENERATED_BODY()

public:
	ANetLinkFuzzActor();

	UFUNCTION(Server, Reliable)
	void ServerPoke(int32 Value, const FString& Text);

	UFUNCTION(Client, Reliable)
	void ClientPoke(int32 Value, const FString& Text);

	virtual void GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const override;

	UPROPERTY(Replicated)
	int32 Score = 0;

	UPROPERTY(Replicated)
	FString Label;
};

/** What the fixture knows and the calls check: the connection a host-side call came on, and who may call. */
struct FNetLinkFuzzCalls
{
	/** The host's connection being fed, or null while the client side is fed. */
	UNetConnection* HostSender = nullptr;
	/** The one host actor each host connection may call: its own. */
	TMap<UNetConnection*, AActor*> OwnedBy;
	int32 ServerCalls = 0;
	int32 ClientCalls = 0;

	static FNetLinkFuzzCalls& Get();
};
