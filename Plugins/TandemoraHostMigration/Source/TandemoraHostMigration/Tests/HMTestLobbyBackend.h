// A platform backend whose lobbies live on one board shared by every simulated process: each
// member writes its own attributes and may leave, the owner promotes and publishes its match, and every change
// reaches each member's core in that member's process. A player's match address is "test.<id>".
#pragma once

#include "CoreMinimal.h"
#include "TandemoraBackend.h"
#include "HMTestLobbyBackend.generated.h"

class FSimProcess;

UCLASS()
class UHMTestLobbyBackend : public UTandemoraBackend
{
	GENERATED_BODY()

public:
	/** Forgets every lobby (a new test). */
	static void ResetBoard();
	/** The board's copy of a lobby. */
	static FTandemoraLobby GetBoardLobby(const FString& LobbyId);
	/** Sets the lobby's match address as its owner's backend would, and tells everyone. */
	static void SetMatchAddressRaw(const FString& LobbyId, const FString& Address);
	/** Writes a member's attributes as a hostile client would, and tells everyone. */
	static void WriteMemberRaw(const FString& LobbyId, const FString& PlatformUserId, const FTandemoraAttributeMap& Attributes);
	/** The service gives the player of that platform id this match address instead (until ResetBoard). */
	static void SetMatchAddressOf(const FString& PlatformUserId, const FString& Address);
	/** The service knows the player of that platform id by this product user id too (until ResetBoard). */
	static void SetProductUserIdOf(const FString& PlatformUserId, const FString& ProductUserId);
	/** Every promotion fails, as a service that refuses the owner's request (until ResetBoard). */
	static void SetPromotionsRefused(bool bRefused);
	/**
	 * The service noticed that the user's game is gone: its member leaves every lobby, a lobby it
	 * owned passes to the first member left, and everyone is told.
	 */
	static void DropMember(const FString& PlatformUserId);

	virtual ETandemoraPlatform GetPlatform() const override { return ETandemoraPlatform::Steam; }
	virtual uint8 GetCapabilities() const override;
	virtual bool IsAvailable() const override { return true; }
	virtual FTandemoraUserId GetLocalUser() const override;
	virtual FString GetLocalDisplayName() const override;
	virtual bool OwnsLobbyId(const FString& LobbyId) const override;
	virtual void CreateLobby(const FTandemoraLobbySettings& Settings, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion) override;
	virtual void JoinLobby(const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion) override;
	virtual void LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual void SetMemberAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion) override;
	virtual void PromoteMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion) override;
	virtual void PublishMatch(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual FString GetMatchAddress(const FTandemoraUserId& Host) const override;
	virtual bool EnableP2PNetDriver() override { return true; }
	virtual void LeaveLobbyBlocking(const FString&) override {}
};

/**
 * The same board, where a player's match address is its game's own address and the default port:
 * a listen server of that game is reached there.
 */
UCLASS()
class UHMTestReachableLobbyBackend : public UHMTestLobbyBackend
{
	GENERATED_BODY()

public:
	virtual FString GetMatchAddress(const FTandemoraUserId& Host) const override;
};
