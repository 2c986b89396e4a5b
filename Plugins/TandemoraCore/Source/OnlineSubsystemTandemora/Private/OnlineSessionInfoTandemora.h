// FOnlineSessionInfoTandemora: the session info of a lobby-backed session: the lobby id, the
// lobby's match address when the info was built, and a session id whose text is the lobby id.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSessionSettings.h"
#include "OnlineSubsystemTypes.h"
#include "UniqueNetIdTandemora.h"

class FOnlineSessionInfoTandemora : public FOnlineSessionInfo
{
public:
	FOnlineSessionInfoTandemora(const FString& InLobbyId, const FString& InMatchAddress);
	FOnlineSessionInfoTandemora(const FOnlineSessionInfoTandemora& Other);
	FOnlineSessionInfoTandemora& operator=(const FOnlineSessionInfoTandemora&) = delete;
	virtual ~FOnlineSessionInfoTandemora() override;

	virtual const uint8* GetBytes() const override { return nullptr; }
	virtual int32 GetSize() const override { return 0; }
	virtual bool IsValid() const override { return !LobbyId.IsEmpty(); }
	virtual FString ToString() const override { return LobbyId; }
	virtual FString ToDebugString() const override { return FString::Printf(TEXT("Lobby: %s Match: %s"), *LobbyId, *MatchAddress); }
	virtual const FUniqueNetId& GetSessionId() const override { return *SessionId; }

	/**
	 * The session's info when this service made it; another service's info is none. The session id's
	 * type proves nothing of the info's layout (any service can make an id of any type), so only an
	 * info that is one of these is taken.
	 */
	static const FOnlineSessionInfoTandemora* Of(const FOnlineSession& Session);

	const FString LobbyId;
	const FString MatchAddress;
	const FUniqueNetIdTandemoraRef SessionId;
};
