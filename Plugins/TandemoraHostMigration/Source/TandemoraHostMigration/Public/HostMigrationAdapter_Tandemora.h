// UHostMigrationAdapter_Tandemora: host migration over the cross-platform core's current lobby. It
// keeps no lobby of its own and talks to the other members only through the core's member
// attributes. Its 1 s tick keeps the lobby in step with the match: it clears an announcement left
// by an earlier run, follows the match's players when the lobby's match address is a left-over of
// this player or sent it where nobody plays, publishes this player's net id, hands the lobby and
// its match address to the new host, and reports a lost connection when the client's host has
// left the lobby.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSessionAdapter.h"
#include "TandemoraTypes.h"
#include "HostMigrationAdapter_Tandemora.generated.h"

class UTandemoraSubsystem;
struct FHostMigrationMemberValues;

UCLASS()
class TANDEMORAHOSTMIGRATION_API UHostMigrationAdapter_Tandemora : public UHostMigrationSessionAdapter
{
	GENERATED_BODY()

public:
	virtual void Initialize(UHostMigrationSubsystem* InSubsystem) override;
	virtual void Deinitialize() override;
	virtual EHostMigrationPresence GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const override;
	virtual FString GetConnectAddress(const FHostMigrationCandidate& Candidate) const override;
	virtual FString GetLocalHostAddress() const override;
	virtual void PublishHostReady(int32 Epoch, int32 NumPlayers) override;
	virtual void ClearHostReady() override;
	virtual bool GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const override;
	virtual void PublishPlayingOn(const FString& HostKey, int32 Epoch) override;
	virtual bool GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const override;

	/**
	 * The member a net id text names: the first whose ProductUserId, else whose PlatformUserId (ids
	 * the services bind) equals the part after the last "|", else whose own "hm_netid" (one that
	 * names it) equals the whole text.
	 */
	static const FTandemoraLobbyMember* FindMemberByNetId(const FTandemoraLobby& Lobby, const FString& NetIdText);
	/** The member's hm_ values as the core keeps them, with the ids the lobby gives it. */
	static FHostMigrationMemberValues ReadMember(const FTandemoraLobbyMember& Member);
	/** A member's id: its ProductUserId, else its PlatformUserId. */
	static FString MemberKey(const FTandemoraLobbyMember& Member);

	bool IsAnnounced() const { return bAnnounced; }
	int32 GetMissedHostTicks() const { return MissedHostTicks; }

	/** One pass of the 1 s tick (the ticker calls it; tests may too). */
	bool TickLobby(float DeltaSeconds);

private:
	UTandemoraSubsystem* GetTandemoraSubsystem() const;
	/** The core when the player is in a lobby, with the lobby's copy. */
	UTandemoraSubsystem* GetLobby(FTandemoraLobby& OutLobby) const;
	FUniqueNetIdRepl GetLocalNetId() const;
	const FTandemoraLobbyMember* FindLocalMember(const FTandemoraLobby& Lobby, const UTandemoraSubsystem& Core) const;
	bool HasWithdrawnAnnouncement(const FTandemoraLobby& Lobby, const FTandemoraLobbyMember& Member) const;
	bool IsHostAtAddress(const FTandemoraLobby& Lobby, const UTandemoraSubsystem& Core, const FTandemoraLobbyMember& Member, const FString& Address) const;
	void AnnouncementsOf(const FTandemoraLobby& Lobby, const UTandemoraSubsystem& Core, TArray<FHostMigrationAnnouncement>& OutHosts) const;

	void UpdateAnnouncedMembers(const FTandemoraLobby& Lobby);
	void ClearStaleHostAnnouncement(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core);
	void FollowLeftoverMatchAddress(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core);
	/** A client the lobby's match address sent to a host nobody says they play on goes where the match's players are. */
	void FollowTheMatchPlayers(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core);
	/** The lobby's announced hosts this player may follow: never its own address, nor one it already followed. */
	TArray<FHostMigrationAnnouncement> FollowableHosts(const FTandemoraLobby& Lobby, const UTandemoraSubsystem& Core) const;
	/** Follows the host at Address once: it is remembered (bounded) and never followed again in this lobby. */
	void Follow(UTandemoraSubsystem& Core, const FString& Address);
	void PublishPlayerId(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core);
	void HandLobbyToHost(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core);
	void CheckHostStillInLobby(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core);

	FTSTicker::FDelegateHandle TickerHandle;
	FString PublishedIdKey;
	FString AnnouncedLobbyId;
	TSet<FString> AnnouncedMembers;
	FString StaleCheckedLobbyId;
	/** The epoch of the announcement an earlier process of this player left in that lobby (-1: none). */
	int32 LeftOverEpoch = -1;
	/** Every address this player followed in this lobby (lower case, bounded): a host that failed it is not tried again. */
	TSet<FString> FollowedHostAddresses;
	/** The address FollowTheMatchPlayers found on the last tick; followed once found twice in a row. */
	FString PendingFollowAddress;
	bool bAnnounced = false;
	double LastHandOverTime = 0.0;
	int32 MissedHostTicks = 0;
	/** Reads the members' announcements; a refused one is logged once per member and value. */
	mutable FHostMigrationAnnouncementReader Announcements{ TEXT("Tandemora") };
};
