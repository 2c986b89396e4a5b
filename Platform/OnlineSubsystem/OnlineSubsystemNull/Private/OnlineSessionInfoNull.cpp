/*
 * Pairs a session's host address with an id built from text under the identity class's type, and
 * formats both for logs.
 */
#include "OnlineSessionInfoNull.h"

#include "OnlineIdentityNull.h"

FOnlineSessionInfoNull::FOnlineSessionInfoNull(const FString& InHostAddr, const FString& InSessionId)
	: HostAddr(InHostAddr), SessionId(FUniqueNetIdString::Create(InSessionId, FOnlineIdentityNull::GetIdType()))
{
}

FString FOnlineSessionInfoNull::ToDebugString() const
{
	return FString::Printf(TEXT("HostIP: %s SessionId: %s"), *HostAddr, *SessionId->ToString());
}
