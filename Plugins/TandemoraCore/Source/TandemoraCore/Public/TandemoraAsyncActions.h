// The Blueprint async actions that hand back a result besides the outcome: login, lobby
// creation and quick match, search, join and query, sanctions, audio devices, friends, avatars
// and user resolution. Each fires OnSuccess or OnFailure once (UTandemoraAsyncActionBase).
#pragma once

#include "CoreMinimal.h"
#include "TandemoraAsyncActionBase.h"
#include "TandemoraTypes.h"
#include "TandemoraAsyncActions.generated.h"

class UTexture2D;

// =============================================================================================
// UTandemoraAsyncAction_Login
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_Login : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Logs the local player in; a login already under way is joined rather than repeated. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Login", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_Login* TandemoraLogin(UObject* WorldContextObject);

	/** Logged in; LocalUser is the player's identity. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraLoginPin OnSuccess;

	/** The login failed, or there is no game instance. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraLoginPin OnFailure;

	virtual void Activate() override;

private:
	void Finish(const FTandemoraError& Error, const FTandemoraUserId& LocalUser);
};

// =============================================================================================
// UTandemoraAsyncAction_CreateLobby
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_CreateLobby : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Creates a lobby and enters it. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_CreateLobby* CreateTandemoraLobby(UObject* WorldContextObject, const FTandemoraLobbySettings& Settings);

	/** Joins the fullest lobby the search finds, else creates one with CreateSettings. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_CreateLobby* TandemoraQuickMatch(UObject* WorldContextObject, const FTandemoraLobbySearch& Search, const FTandemoraLobbySettings& CreateSettings);

	/** In the lobby. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraLobbyPin OnSuccess;

	/** No lobby was entered. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraLobbyPin OnFailure;

	virtual void Activate() override;

private:
	void Finish(const FTandemoraError& Error, const FTandemoraLobby& Lobby);

	FTandemoraLobbySettings Settings;
	FTandemoraLobbySearch Search;
	bool bQuickMatch = false;
};

// =============================================================================================
// UTandemoraAsyncAction_FindLobbies
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_FindLobbies : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Searches lobbies of the search's bucket. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_FindLobbies* FindTandemoraLobbies(UObject* WorldContextObject, const FTandemoraLobbySearch& Search);

	/** The search ran; Lobbies may be empty. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraLobbyListPin OnSuccess;

	/** The search could not run. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraLobbyListPin OnFailure;

	virtual void Activate() override;

private:
	void Finish(const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies);

	FTandemoraLobbySearch Search;
};

// =============================================================================================
// UTandemoraAsyncAction_JoinLobby
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_JoinLobby : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Joins a lobby by its id. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_JoinLobby* JoinTandemoraLobby(UObject* WorldContextObject, FString LobbyId);

	/** Reads a lobby by its id without joining it. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_JoinLobby* GetTandemoraLobby(UObject* WorldContextObject, FString LobbyId);

	/** Joined (or read) the lobby. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraLobbyPin OnSuccess;

	/** Not joined (or not found). */
	UPROPERTY(BlueprintAssignable)
	FTandemoraLobbyPin OnFailure;

	virtual void Activate() override;

private:
	void Finish(const FTandemoraError& Error, const FTandemoraLobby& Lobby);

	FString LobbyId;
	bool bQueryOnly = false;
};

// =============================================================================================
// UTandemoraAsyncAction_QuerySanctions
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_QuerySanctions : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Reads a player's active sanctions; an empty User means the local player. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Moderation", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_QuerySanctions* QueryTandemoraSanctions(UObject* WorldContextObject, const FTandemoraUserId& User);

	/** Read; Sanctions may be empty. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraSanctionsPin OnSuccess;

	/** Could not be read. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraSanctionsPin OnFailure;

	virtual void Activate() override;

private:
	void Finish(const FTandemoraError& Error, const TArray<FTandemoraSanction>& Sanctions);

	FTandemoraUserId User;
};

// =============================================================================================
// UTandemoraAsyncAction_QueryAudioDevices
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_QueryAudioDevices : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Lists the voice backend's input and output devices. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Voice", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_QueryAudioDevices* QueryTandemoraAudioDevices(UObject* WorldContextObject);

	/** Listed. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraAudioDevicesPin OnSuccess;

	/** Could not be listed. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraAudioDevicesPin OnFailure;

	virtual void Activate() override;

private:
	void Finish(const FTandemoraError& Error, const TArray<FTandemoraAudioDevice>& Inputs, const TArray<FTandemoraAudioDevice>& Outputs);
};

// =============================================================================================
// UTandemoraAsyncAction_QueryFriends
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_QueryFriends : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Reads the friends of both backends. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Social", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_QueryFriends* QueryTandemoraFriends(UObject* WorldContextObject);

	/** Reads the friend requests received and sent. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Social", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_QueryFriends* QueryTandemoraFriendRequests(UObject* WorldContextObject);

	/** Read; Friends may be empty. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraFriendsPin OnSuccess;

	/** Could not be read. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraFriendsPin OnFailure;

	virtual void Activate() override;

private:
	void Finish(const FTandemoraError& Error, const TArray<FTandemoraFriend>& Friends);

	bool bFriendRequests = false;
};

// =============================================================================================
// UTandemoraAsyncAction_QueryAvatar
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_QueryAvatar : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Reads a player's avatar from the backend of their platform. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Social", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_QueryAvatar* GetTandemoraAvatar(UObject* WorldContextObject, const FTandemoraUserId& User);

	/** Read; Avatar may still be none. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraAvatarPin OnSuccess;

	/** Could not be read. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraAvatarPin OnFailure;

	virtual void Activate() override;

private:
	void Finish(const FTandemoraError& Error, UTexture2D* Avatar);

	FTandemoraUserId User;
};

// =============================================================================================
// UTandemoraAsyncAction_ResolveUsers
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraAsyncAction_ResolveUsers : public UTandemoraAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Fills in the ProductUserIds the service knows for the users, index by index. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Social", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject"))
	static UTandemoraAsyncAction_ResolveUsers* ResolveTandemoraUsers(UObject* WorldContextObject, const TArray<FTandemoraUserId>& Users);

	/** Resolved, as far as the service knows them. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraUserIdsPin OnSuccess;

	/** Not resolved; without a game instance Users are the ones given. */
	UPROPERTY(BlueprintAssignable)
	FTandemoraUserIdsPin OnFailure;

	virtual void Activate() override;

private:
	void Finish(const FTandemoraError& Error, const TArray<FTandemoraUserId>& ResolvedUsers);

	TArray<FTandemoraUserId> Users;
};
