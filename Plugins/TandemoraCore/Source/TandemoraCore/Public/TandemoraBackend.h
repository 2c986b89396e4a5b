// The contract between UTandemoraSubsystem and a service that does the online work.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtr.h"
#include "TandemoraTypes.h"
#include "TandemoraBackend.generated.h"

class UTandemoraSubsystem;
class UWorld;

// =============================================================================================
// UTandemoraBackend
// =============================================================================================

/**
 * A platform or cross-platform service behind the subsystem. The subsystem calls a backend only
 * through these virtual operations and a backend reports back through the subsystem's Handle*
 * entry points. Every operation has a default: nothing, a neutral value, or a completion called at
 * once with NotSupported and the operation's name, so a backend implements only what its service
 * offers and the subsystem may call everything on every backend.
 *
 * Completions follow one rule: owned by the operation, always bound, called exactly once on the
 * game thread (possibly before the operation returns), then destroyed. A failing operation still
 * passes the result's default value.
 *
 * The order of the virtual operations is part of the contract (backends of other modules are built
 * against it); add new ones at the end.
 */
UCLASS(Abstract)
class TANDEMORACORE_API UTandemoraBackend : public UObject
{
	GENERATED_BODY()

public:
	UTandemoraBackend();

	// 1. Remembers the owner (weakly). Overrides call this first.
	virtual void Initialize(UTandemoraSubsystem* InOwner);
	/** The world of the owning subsystem's game instance; none once the owner or its game instance is gone. */
	virtual UWorld* GetWorld() const override;
	// 2. Releases service hooks and asynchronous state; called once at the subsystem's shutdown.
	virtual void Deinitialize();
	// 3. The account system this backend speaks for.
	virtual ETandemoraPlatform GetPlatform() const;
	// 4. OR of ETandemoraCapabilities bits.
	virtual uint8 GetCapabilities() const;
	// 5. The service can be used now.
	virtual bool IsAvailable() const;
	// 6. The local player on this service.
	virtual FTandemoraUserId GetLocalUser() const;
	// 7. The local player's display name on this service.
	virtual FString GetLocalDisplayName() const;
	// 8. A credential for the service login.
	virtual void RequestExternalToken(FTandemoraExternalTokenCallback Completion);
	// 9. Logs the local player in with a credential.
	virtual void Login(const FTandemoraExternalToken& Token, FTandemoraLoginCallback Completion);
	// 10.
	virtual void Logout();
	// 11. The id is one of this backend's lobbies.
	virtual bool OwnsLobbyId(const FString& LobbyId) const;
	// 12.
	virtual void CreateLobby(const FTandemoraLobbySettings& Settings, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion);
	// 13.
	virtual void FindLobbies(const FTandemoraLobbySearch& Search, FTandemoraLobbyListCallback Completion);
	// 14.
	virtual void JoinLobby(const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion);
	// 15.
	virtual void LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion);
	// 16. Leaves before returning, as far as the service allows; by default starts LeaveLobby and
	//     does not wait.
	virtual void LeaveLobbyBlocking(const FString& LobbyId);
	// 17.
	virtual void SetLobbyAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion);
	// 18. Writes the local member's attributes.
	virtual void SetMemberAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion);
	// 19.
	virtual void QueryLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion);
	// 20.
	virtual void KickMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion);
	// 21.
	virtual void UpdateLobbySettings(const FString& LobbyId, int32 MaxMembers, ETandemoraLobbyVisibility Visibility, FTandemoraErrorCallback Completion);
	// 22.
	virtual void SendChatMessage(const FString& LobbyId, const FString& Message, FTandemoraErrorCallback Completion);
	// 23.
	virtual void SendInvite(const FString& LobbyId, const FTandemoraUserId& Target, FTandemoraErrorCallback Completion);
	// 24. Rejects and forgets the invites held for that lobby.
	virtual void RejectInvite(const FString& LobbyId);
	// 25. The users, index by index, with ProductUserId filled where the service knows it.
	virtual void ResolveProductUserIds(const TArray<FTandemoraUserId>& Users, FTandemoraUserIdsCallback Completion);
	// 26. Switches the game's net driver to this backend's peer-to-peer driver.
	virtual bool EnableP2PNetDriver();
	// 27. Publishes the local listen server's address in the lobby.
	virtual void PublishMatch(const FString& LobbyId, FTandemoraErrorCallback Completion);
	// 28. Removes the published address.
	virtual void ClearMatch(const FString& LobbyId, FTandemoraErrorCallback Completion);
	// 29. Where to travel to reach a match hosted by that player.
	virtual FString GetMatchAddress(const FTandemoraUserId& Host) const;
	// 30.
	virtual void PromoteMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion);
	// 31. True when an overlay was opened.
	virtual bool ShowInviteOverlay(const FString& LobbyId, bool bTandemoraLobby);
	// 32. Advertises the lobby for joining through the platform; an empty id clears it.
	virtual void SetJoinableLobby(const FString& LobbyId, bool bTandemoraLobby);
	// 33. True when a platform invite was sent.
	virtual bool SendGameInvite(const FString& LobbyId, bool bTandemoraLobby, const FTandemoraUserId& Target);
	// 34.
	virtual void QueryFriends(FTandemoraFriendsCallback Completion);
	// 35.
	virtual void QueryFriendRequests(FTandemoraFriendsCallback Completion);
	// 36.
	virtual void PerformSocialAction(const FTandemoraUserId& User, ETandemoraSocialAction Action, FTandemoraErrorCallback Completion);
	// 37.
	virtual bool IsUserBlocked(const FTandemoraUserId& User) const;
	// 38.
	virtual TArray<FTandemoraUserId> GetBlockedUsers() const;
	// 39.
	virtual void QueryAvatar(const FTandemoraUserId& User, FTandemoraAvatarCallback Completion);
	// 40. Records that the local player played with the user.
	virtual void NotePlayedWith(const FTandemoraUserId& User);
	// 41.
	virtual void ReportPlayer(const FTandemoraUserId& User, ETandemoraReportCategory Category, const FString& Message, FTandemoraErrorCallback Completion);
	// 42.
	virtual void QuerySanctions(const FTandemoraUserId& User, FTandemoraSanctionsCallback Completion);
	// 43.
	virtual void SetPresence(const FString& Status, FTandemoraErrorCallback Completion);
	// 44.
	virtual void UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion);
	// 45. The local player is connected to the lobby's voice chat.
	virtual bool IsVoiceConnected(const FString& LobbyId) const;
	// 46.
	virtual void SetVoiceInputMuted(const FString& LobbyId, bool bMuted, FTandemoraErrorCallback Completion);
	// 47.
	virtual void SetVoiceMemberMuted(const FString& LobbyId, const FTandemoraUserId& Member, bool bMuted, FTandemoraErrorCallback Completion);
	// 48.
	virtual void SetVoiceMemberVolume(const FString& LobbyId, const FTandemoraUserId& Member, float Volume, FTandemoraErrorCallback Completion);
	// 49.
	virtual void SetVoiceOutputVolume(const FString& LobbyId, float Volume, FTandemoraErrorCallback Completion);
	// 50.
	virtual void QueryAudioDevices(FTandemoraAudioDevicesCallback Completion);
	// 51. bInput selects the input device, else the output device.
	virtual void SetAudioDevice(bool bInput, const FString& DeviceId, FTandemoraErrorCallback Completion);
	// 52. The platform accounts the service links to the product user id, as far as it has answered; empty when none.
	virtual TArray<FTandemoraUserId> GetLinkedAccounts(const FString& ProductUserId) const;
	// 53. Asks the service which platform accounts are linked to each product user id; Success once
	//     GetLinkedAccounts answers for every one of them.
	virtual void LookUpLinkedAccounts(const TArray<FString>& ProductUserIds, FTandemoraErrorCallback Completion);
	// 54. The user a connection of this backend's peer-to-peer driver comes from, as its transport names it by the connection's remote address; empty when the address names nobody.
	virtual FTandemoraUserId GetPeerUser(const FString& RemoteAddress) const;

protected:
	/** The owning subsystem, or null once it is gone. */
	UTandemoraSubsystem* GetOwner() const;

private:
	/** The subsystem that created this backend; never kept alive from here. */
	TWeakObjectPtr<UTandemoraSubsystem> Owner;
};
