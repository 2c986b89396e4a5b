// UHostMigrationAdapter_Steam: host migration over the Steam lobby the players of a match share,
// detected from Steam's lobby-enter notification or named by the game. It publishes and reads the
// hm_ member data, hands lobby ownership to the announced new host, points the lobby's session keys
// at it, and joins the lobby again when this player dropped out during a match or a migration. It
// never creates, searches or leaves a lobby of its own accord, and never starts Steam.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSessionAdapter.h"
#include "HostMigrationAdapter_Steam.generated.h"

class FHostMigrationSteamListener;
struct FHostMigrationMemberValues;

UCLASS()
class HOSTMIGRATIONCORESTEAM_API UHostMigrationAdapter_Steam : public UHostMigrationSessionAdapter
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
	virtual void PublishHostLoading(int32 Epoch) override;
	virtual bool IsCandidateLoading(const FHostMigrationCandidate& Candidate, int32 Epoch) const override;
	virtual void PublishHeartbeat(int32 Beat) override;
	virtual bool GetHeartbeat(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const override;
	virtual bool GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const override;
	virtual bool CanSeeLobby() const override;
	virtual bool IsOnline() const override;
	virtual void GetDebugInfo(TArray<FString>& OutLines) const override;
	virtual void PublishPlayingOn(const FString& HostKey, int32 Epoch) override;
	virtual bool GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const override;

	/** The active Steam adapter's lobby as decimal text; empty without one. */
	UFUNCTION(BlueprintPure, Category = "Host Migration|Steam", meta = (WorldContext = "WorldContextObject"))
	static FString GetSteamLobby(const UObject* WorldContextObject);

	/** Names the Steam lobby (decimal text) the active Steam adapter works on. */
	UFUNCTION(BlueprintCallable, Category = "Host Migration|Steam", meta = (WorldContext = "WorldContextObject"))
	static void SetSteamLobby(const UObject* WorldContextObject, const FString& LobbyId);

	/** Uses this lobby (0: none) as named by the game. */
	void SetLobbyId(uint64 Id);
	uint64 GetLobbyId() const { return SteamLobbyId; }
	bool IsLobbySetByGame() const { return bLobbySetByGame; }
	bool IsRejoinPending() const { return bRejoinPending; }

	/** The local player is a member of the lobby and Steam's interfaces are there. */
	bool IsSteamReady() const;
	/** A player's member data under Key (empty unless in the lobby). */
	FString GetMemberData(const FUniqueNetIdRepl& PlayerId, const TCHAR* Key) const;

	/** Rewrites a session key's value to point at the host whose id is Value; never creates the key. */
	bool PointLobbyDataAtHost(const TCHAR* Key, const FString& Value);
	/** The rewrite rule alone: the new value, or empty when nothing is to be written. */
	static FString RewriteLobbyValue(const FString& Current, const FString& Value);
	/** Lobby or member data as Steam hands it over: at most Steam's 8192 bytes, up to the first zero; null is empty. */
	static FString ReadLobbyText(const char* Text);
	/** The kicked list (comma-separated decimal Steam ids, as the backend writes it) names the player. */
	static bool IsNamedInKickedList(const char* Listed, uint64 Player);

	/** Handed over from Steam's callback thread. */
	void HandleLobbyEnter(uint64 LobbyId, uint32 Response);

private:
	bool TryStartListening();
	bool TickLobbyOwnership(float DeltaSeconds);
	void OnLobbyEntered(uint64 LobbyId);
	/** The player (a Steam id, 0 for none) is a member of the lobby. */
	bool IsLobbyMember(uint64 Player) const;
	void TryRejoinLobby();
	void RefreshAnnouncement() const;
	/** The member's hm_ values as Steam keeps them, keyed by its own Steam id. */
	FHostMigrationMemberValues ReadMember(uint64 Member) const;
	/** Every member's values, in the lobby's order; false unless in the lobby. */
	bool ReadMembers(TArray<FHostMigrationMemberValues>& OutMembers) const;
	void WriteLocalValues(const TArray<struct FHostMigrationKeyWrite>& Writes) const;
	/** The lobby's kicked list names the local player. */
	bool IsListedAsKicked() const;
	/** In the lobby: remembers a kick its list names, and forgets one it no longer names (a new invite lifted it). */
	void NoteKickFromLobbyData();
	static UHostMigrationAdapter_Steam* FindActive(const UObject* WorldContextObject);

	uint64 SteamLobbyId = 0;
	bool bLobbySetByGame = false;
	bool bRejoinPending = false;
	double LastRejoinTime = 0.0;
	double LeftLobbyTime = 0.0;
	TSharedPtr<FHostMigrationSteamListener> Listener;
	FTSTicker::FDelegateHandle ListenRetryTickerHandle;
	FTSTicker::FDelegateHandle OwnershipTickerHandle;
	/** The lobby whose kicked list named this player while it was a member: not rejoined until it lets the player in again. */
	uint64 KickedFromLobbyId = 0;
	/** Reads the members' announcements; a refused one is logged once per member and value. */
	mutable FHostMigrationAnnouncementReader Announcements{ TEXT("Steam") };
};
