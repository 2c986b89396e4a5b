/*
 * Implements the asynchronous actions that deliver a result along with the error, such as a user,
 * a lobby, a list or a texture. Each factory stores its inputs in a new action, Activate passes
 * them to the matching subsystem operation, and Finish forwards error and result to the pins. Some
 * classes serve two operations with the same result type and choose between them by a flag set in
 * the factory. The argument list of Finish has to agree with both the subsystem's callback and the
 * pins.
 */
#include "TandemoraAsyncActions.h"

#include "TandemoraSubsystem.h"

// Every Activate has the same shape: without a subsystem the failure pin fires at once with empty
// results; otherwise the subsystem operation runs with a completion that holds the action weakly.
// The pin may fire before Activate returns, when the operation completes at once.

// ---------------------------------------------------------------------------------------------
// Login
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_Login* UTandemoraAsyncAction_Login::TandemoraLogin(UObject* WorldContextObject)
{
	// Login takes no input, so the new action is returned without setting anything.
	return CreateAction<UTandemoraAsyncAction_Login>(WorldContextObject);
}

void UTandemoraAsyncAction_Login::Activate()
{
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		// The pins carry a user even on failure, so a default one fills the place. The return
		// keeps the null subsystem from being used below.
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError(), FTandemoraUserId());
		return;
	}
	// MakeCompletion binds Finish to this action, so the outcome comes back to the same object
	// whose pins the Blueprint is wired to.
	Subsystem->Login(MakeCompletion(this, &UTandemoraAsyncAction_Login::Finish));
}

// Success and failure both arrive here; FirePin is given both pins and the error to choose by.
void UTandemoraAsyncAction_Login::Finish(const FTandemoraError& Error, const FTandemoraUserId& LocalUser)
{
	FirePin(OnSuccess, OnFailure, Error, LocalUser);
}

// ---------------------------------------------------------------------------------------------
// Create lobby and quick match
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_CreateLobby* UTandemoraAsyncAction_CreateLobby::CreateTandemoraLobby(UObject* WorldContextObject, const FTandemoraLobbySettings& Settings)
{
	UTandemoraAsyncAction_CreateLobby* Action = CreateAction<UTandemoraAsyncAction_CreateLobby>(WorldContextObject);
	// bQuickMatch is left alone, which keeps Activate on the CreateLobby path.
	Action->Settings = Settings;
	return Action;
}

// Shares the class with lobby creation because both end with one lobby. Search describes what to
// look for, and CreateSettings goes along as the settings for creating a lobby.
UTandemoraAsyncAction_CreateLobby* UTandemoraAsyncAction_CreateLobby::TandemoraQuickMatch(UObject* WorldContextObject, const FTandemoraLobbySearch& Search, const FTandemoraLobbySettings& CreateSettings)
{
	UTandemoraAsyncAction_CreateLobby* Action = CreateAction<UTandemoraAsyncAction_CreateLobby>(WorldContextObject);
	Action->Search = Search;
	Action->Settings = CreateSettings;
	// Without this flag Activate would ignore Search and create a lobby from the settings.
	Action->bQuickMatch = true;
	return Action;
}

void UTandemoraAsyncAction_CreateLobby::Activate()
{
	// GetActionSubsystem resolves the context at this moment, so a context that has lost its world
	// since the factory ran ends on the failure branch.
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError(), FTandemoraLobby());
		return;
	}
	if (bQuickMatch)
	{
		// Both branches use the same Finish, since either operation reports an error and a lobby.
		Subsystem->QuickMatch(Search, Settings, MakeCompletion(this, &UTandemoraAsyncAction_CreateLobby::Finish));
	}
	else
	{
		Subsystem->CreateLobby(Settings, MakeCompletion(this, &UTandemoraAsyncAction_CreateLobby::Finish));
	}
}

void UTandemoraAsyncAction_CreateLobby::Finish(const FTandemoraError& Error, const FTandemoraLobby& Lobby)
{
	// Whoever handles the pins cannot tell from the arguments whether the lobby came from a quick
	// match or from creation.
	FirePin(OnSuccess, OnFailure, Error, Lobby);
}

// ---------------------------------------------------------------------------------------------
// Find lobbies
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_FindLobbies* UTandemoraAsyncAction_FindLobbies::FindTandemoraLobbies(UObject* WorldContextObject, const FTandemoraLobbySearch& Search)
{
	UTandemoraAsyncAction_FindLobbies* Action = CreateAction<UTandemoraAsyncAction_FindLobbies>(WorldContextObject);
	// Kept in the action because the search starts only in Activate, after the factory's reference
	// argument may be gone.
	Action->Search = Search;
	return Action;
}

void UTandemoraAsyncAction_FindLobbies::Activate()
{
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		// An empty list stands in for the result. The error, not the list's length, tells this
		// apart from a search that found nothing.
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError(), TArray<FTandemoraLobby>());
		return;
	}
	Subsystem->FindLobbies(Search, MakeCompletion(this, &UTandemoraAsyncAction_FindLobbies::Finish));
}

void UTandemoraAsyncAction_FindLobbies::Finish(const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies)
{
	// Passes the list on in the order received, without filtering or sorting.
	FirePin(OnSuccess, OnFailure, Error, Lobbies);
}

// ---------------------------------------------------------------------------------------------
// Join or query a lobby
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_JoinLobby* UTandemoraAsyncAction_JoinLobby::JoinTandemoraLobby(UObject* WorldContextObject, FString LobbyId)
{
	UTandemoraAsyncAction_JoinLobby* Action = CreateAction<UTandemoraAsyncAction_JoinLobby>(WorldContextObject);
	// LobbyId is a by-value parameter, so it can be moved into the action. It is not checked for
	// being empty here.
	Action->LobbyId = MoveTemp(LobbyId);
	return Action;
}

UTandemoraAsyncAction_JoinLobby* UTandemoraAsyncAction_JoinLobby::GetTandemoraLobby(UObject* WorldContextObject, FString LobbyId)
{
	UTandemoraAsyncAction_JoinLobby* Action = CreateAction<UTandemoraAsyncAction_JoinLobby>(WorldContextObject);
	Action->LobbyId = MoveTemp(LobbyId);
	// Marks the action as a lookup: Activate then calls QueryLobby and never JoinLobby.
	Action->bQueryOnly = true;
	return Action;
}

void UTandemoraAsyncAction_JoinLobby::Activate()
{
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError(), FTandemoraLobby());
		return;
	}
	// The one point where the two factories part. Getting this test wrong would make a mere lookup
	// join the lobby.
	if (bQueryOnly)
	{
		Subsystem->QueryLobby(LobbyId, MakeCompletion(this, &UTandemoraAsyncAction_JoinLobby::Finish));
	}
	else
	{
		Subsystem->JoinLobby(LobbyId, MakeCompletion(this, &UTandemoraAsyncAction_JoinLobby::Finish));
	}
}

void UTandemoraAsyncAction_JoinLobby::Finish(const FTandemoraError& Error, const FTandemoraLobby& Lobby)
{
	// The lobby is forwarded in the same way whether it was joined or only queried.
	FirePin(OnSuccess, OnFailure, Error, Lobby);
}

// ---------------------------------------------------------------------------------------------
// Sanctions
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_QuerySanctions* UTandemoraAsyncAction_QuerySanctions::QueryTandemoraSanctions(UObject* WorldContextObject, const FTandemoraUserId& User)
{
	UTandemoraAsyncAction_QuerySanctions* Action = CreateAction<UTandemoraAsyncAction_QuerySanctions>(WorldContextObject);
	// The player whose sanctions are wanted, which need not be the local one as far as this class
	// is concerned.
	Action->User = User;
	return Action;
}

void UTandemoraAsyncAction_QuerySanctions::Activate()
{
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		// The error separates this empty list from that of a player without sanctions.
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError(), TArray<FTandemoraSanction>());
		return;
	}
	Subsystem->QuerySanctions(User, MakeCompletion(this, &UTandemoraAsyncAction_QuerySanctions::Finish));
}

void UTandemoraAsyncAction_QuerySanctions::Finish(const FTandemoraError& Error, const TArray<FTandemoraSanction>& Sanctions)
{
	// Adds no judgement of its own: a successful query fires the success pin even when the list
	// holds sanctions.
	FirePin(OnSuccess, OnFailure, Error, Sanctions);
}

// ---------------------------------------------------------------------------------------------
// Audio devices
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_QueryAudioDevices* UTandemoraAsyncAction_QueryAudioDevices::QueryTandemoraAudioDevices(UObject* WorldContextObject)
{
	return CreateAction<UTandemoraAsyncAction_QueryAudioDevices>(WorldContextObject);
}

void UTandemoraAsyncAction_QueryAudioDevices::Activate()
{
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		// Two empty lists, one for inputs and one for outputs, because the pins take both.
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError(), TArray<FTandemoraAudioDevice>(), TArray<FTandemoraAudioDevice>());
		return;
	}
	Subsystem->QueryAudioDevices(MakeCompletion(this, &UTandemoraAsyncAction_QueryAudioDevices::Finish));
}

// Inputs come before Outputs here and in the pins. Both have the same type, so the compiler would
// not notice a swap.
void UTandemoraAsyncAction_QueryAudioDevices::Finish(const FTandemoraError& Error, const TArray<FTandemoraAudioDevice>& Inputs, const TArray<FTandemoraAudioDevice>& Outputs)
{
	FirePin(OnSuccess, OnFailure, Error, Inputs, Outputs);
}

// ---------------------------------------------------------------------------------------------
// Friends and friend requests
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_QueryFriends* UTandemoraAsyncAction_QueryFriends::QueryTandemoraFriends(UObject* WorldContextObject)
{
	return CreateAction<UTandemoraAsyncAction_QueryFriends>(WorldContextObject);
}

UTandemoraAsyncAction_QueryFriends* UTandemoraAsyncAction_QueryFriends::QueryTandemoraFriendRequests(UObject* WorldContextObject)
{
	UTandemoraAsyncAction_QueryFriends* Action = CreateAction<UTandemoraAsyncAction_QueryFriends>(WorldContextObject);
	// Turns the friends query into one for friend requests, which uses the same element type and
	// so the same pins.
	Action->bFriendRequests = true;
	return Action;
}

void UTandemoraAsyncAction_QueryFriends::Activate()
{
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError(), TArray<FTandemoraFriend>());
		return;
	}
	// The flag is left unset by QueryTandemoraFriends, which therefore takes the else branch.
	if (bFriendRequests)
	{
		Subsystem->QueryFriendRequests(MakeCompletion(this, &UTandemoraAsyncAction_QueryFriends::Finish));
	}
	else
	{
		Subsystem->QueryFriends(MakeCompletion(this, &UTandemoraAsyncAction_QueryFriends::Finish));
	}
}

void UTandemoraAsyncAction_QueryFriends::Finish(const FTandemoraError& Error, const TArray<FTandemoraFriend>& Friends)
{
	// The pins do not say which of the two lists this is; that follows from the factory the caller
	// used.
	FirePin(OnSuccess, OnFailure, Error, Friends);
}

// ---------------------------------------------------------------------------------------------
// Avatar
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_QueryAvatar* UTandemoraAsyncAction_QueryAvatar::GetTandemoraAvatar(UObject* WorldContextObject, const FTandemoraUserId& User)
{
	UTandemoraAsyncAction_QueryAvatar* Action = CreateAction<UTandemoraAsyncAction_QueryAvatar>(WorldContextObject);
	// Read by Activate as the user whose avatar is queried.
	Action->User = User;
	return Action;
}

void UTandemoraAsyncAction_QueryAvatar::Activate()
{
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		// The cast gives the argument the type UTexture2D*. A bare nullptr has a type of its own,
		// which a template would deduce in place of the texture pointer.
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError(), static_cast<UTexture2D*>(nullptr));
		return;
	}
	Subsystem->QueryAvatar(User, MakeCompletion(this, &UTandemoraAsyncAction_QueryAvatar::Finish));
}

void UTandemoraAsyncAction_QueryAvatar::Finish(const FTandemoraError& Error, UTexture2D* Avatar)
{
	// Avatar is forwarded without a null check, so handlers should look at the error before using
	// the texture.
	FirePin(OnSuccess, OnFailure, Error, Avatar);
}

// ---------------------------------------------------------------------------------------------
// Resolve users
// ---------------------------------------------------------------------------------------------

UTandemoraAsyncAction_ResolveUsers* UTandemoraAsyncAction_ResolveUsers::ResolveTandemoraUsers(UObject* WorldContextObject, const TArray<FTandemoraUserId>& Users)
{
	UTandemoraAsyncAction_ResolveUsers* Action = CreateAction<UTandemoraAsyncAction_ResolveUsers>(WorldContextObject);
	// The list is kept for two uses: as the input of the query, and as the result when there is no
	// subsystem.
	Action->Users = Users;
	return Action;
}

void UTandemoraAsyncAction_ResolveUsers::Activate()
{
	UTandemoraSubsystem* Subsystem = GetActionSubsystem();
	if (Subsystem == nullptr)
	{
		// The caller still gets its users back, unresolved.
		FirePin(OnSuccess, OnFailure, MakeNoGameInstanceError(), Users);
		return;
	}
	// Users is passed as it was given, with neither duplicates nor empty ids removed.
	Subsystem->ResolveUsers(Users, MakeCompletion(this, &UTandemoraAsyncAction_ResolveUsers::Finish));
}

void UTandemoraAsyncAction_ResolveUsers::Finish(const FTandemoraError& Error, const TArray<FTandemoraUserId>& ResolvedUsers)
{
	// Forwards the list from the subsystem, not the Users field that the early failure sends.
	FirePin(OnSuccess, OnFailure, Error, ResolvedUsers);
}
