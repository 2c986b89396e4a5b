// UIpConnection: a connection of the IP driver: one side of a packet-network connection.
#pragma once

#include "CoreMinimal.h"
#include "Engine/NetConnection.h"
#include "IpConnection.generated.h"

class FPacketConnection;

UCLASS(transient)
class ONLINESUBSYSTEMUTILS_API UIpConnection : public UNetConnection
{
	GENERATED_BODY()

public:
	UIpConnection() = default;

	/** Takes over one side of a packet-network connection. */
	void InitTransport(TSharedPtr<FPacketConnection> InTransport);
	FPacketConnection* GetTransport() const { return Transport.Get(); }

	/** "10.0.0.3:50123", or "10.0.0.3" without the port; an IPv6 host is bracketed only with the port. */
	virtual FString LowLevelGetRemoteAddress(bool bAppendPort = false) override;
	virtual bool LowLevelSendMessage(TArray<uint8> Message) override;
	virtual int32 LowLevelReceiveMessages(TArray<TArray<uint8>>& OutMessages) override;
	virtual int32 LowLevelGetNumUnacked() const override;
	virtual double LowLevelGetLastReceiveTime() const override;
	virtual ENetTransportState LowLevelGetTransportState() const override;
	virtual void LowLevelClose() override;

	/** Splits "host:port" / "[v6]:port" into its host (without brackets) and port text. */
	static void SplitAddress(const FString& Address, FString& OutHost, FString& OutPort);

private:
	TSharedPtr<FPacketConnection> Transport;
};
