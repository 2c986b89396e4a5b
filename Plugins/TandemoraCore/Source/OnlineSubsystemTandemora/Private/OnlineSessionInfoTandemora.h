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
	FOnlineSessionInfoTandemora(const FString& InLobbyId, const FString& InMatchAddress)
		: LobbyId(InLobbyId), MatchAddress(InMatchAddress), SessionId(MakeTandemoraNetId(InLobbyId))
	{
	}
	virtual ~FOnlineSessionInfoTandemora() override = default;

	virtual const uint8* GetBytes() const override { return nullptr; }
	virtual int32 GetSize() const override { return 0; }
	virtual bool IsValid() const override { return !LobbyId.IsEmpty(); }
	virtual FString ToString() const override { return LobbyId; }
	virtual FString ToDebugString() const override { return FString::Printf(TEXT("Lobby: %s Match: %s"), *LobbyId, *MatchAddress); }
	virtual const FUniqueNetId& GetSessionId() const override { return *SessionId; }

	/** The session's info when this service made it; another service's info (of another layout) is none. */
	static const FOnlineSessionInfoTandemora* Of(const FOnlineSession& Session)
	{
		const FOnlineSessionInfo* Info = Session.SessionInfo.Get();
		return Info != nullptr && Info->GetSessionId().GetType() == FUniqueNetIdTandemora::GetTypeName() ? static_cast<const FOnlineSessionInfoTandemora*>(Info) : nullptr;
	}

	const FString LobbyId;
	const FString MatchAddress;
	const FUniqueNetIdTandemoraRef SessionId;
};
