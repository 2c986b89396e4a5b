// Across platforms, end to end: a Steam player logs in to the EOS service with its Web API ticket
// (which the service checks with the Steam network), meets an EOS-only player in one service lobby,
// they chat, and play a match over EOS peer-to-peer; the Steam-ticket login paths with real
// tickets; and a game restarted on its computer after a crash coming back as the same player.
#include "CrossPlayPlayers.h"

#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformProcess.h"
#include "SimSeams.h"
#include "SocketSubsystemEOS.h"
#include "steam/steam_api.h"

namespace
{
	// The identity handed to CheckSteamTicket in the ticket test. The Steam backend's own token
	// passes the check against it, while a ticket requested for "another-service" does not, so the
	// string must stay the one the backend requests its tickets for.
	const TCHAR* const SteamIdentity = TEXT("epiconlineservices");

	/** The player states of the process's world that carry a net id of that type. */
	TArray<FString> NetIdsOfType(FCrossPlayers& Players, int32 Index, const TCHAR* Type)
	{
		// The reading is done inside the player's process, since the world and game state belong
		// to that game. The lambda returns plain strings, so no engine object is carried out of
		// Run.
		return Players.Run(Index, [&]
		{
			TArray<FString> Ids;
			UWorld* World = Players.Core(Index)->GetWorld();
			AGameStateBase* GameState = World ? World->GetGameState() : nullptr;
			// While the game has no world or game state, as may happen during travel, the loop
			// runs over an empty array and the result is empty. That lets callers poll this with
			// RunUntil without checking for a world first. The conditional yields a temporary
			// array, which the range-based for keeps alive for the whole loop.
			for (APlayerState* PlayerState : GameState ? GameState->PlayerArray : TArray<APlayerState*>())
			{
				// A null player state is given a default id, which is not valid and so falls out
				// at the next check. Binding a temporary to the const reference extends its life
				// to the end of the loop body.
				const FUniqueNetIdRepl& Id = PlayerState ? PlayerState->GetUniqueId() : FUniqueNetIdRepl();
				if (Id.IsValid() && Id.GetType() == FName(Type))
				{
					Ids.Add(Id.ToString());
				}
			}
			return Ids;
		});
	}

	// Matches on the product user id because it is there from the start, while platform and
	// platform id can stay unknown until the service answers. The result points into
	// Lobby.Members, or is null when no member matches, so the lobby must outlive it; callers
	// therefore keep the lobby in a named local before they use the pointer.
	const FTandemoraLobbyMember* FindMember(const FTandemoraLobby& Lobby, const FString& ProductUserId)
	{
		return Lobby.Members.FindByPredicate([&](const FTandemoraLobbyMember& Member) { return Member.UserId.ProductUserId == ProductUserId; });
	}

	/** The owner kicks the member by its Steam id alone. */
	FTandemoraError KickBySteamId(FCrossPlayers& Players, int32 Owner, int32 Member)
	{
		// The product user id is left empty on purpose, so KickMember has nothing but the Steam
		// account to find the member by. A kick that succeeds therefore shows that the owner's
		// side ties that account to the right member, whatever the member displays or claims.
		FTandemoraUserId BySteamId;
		BySteamId.Platform = ETandemoraPlatform::Steam;
		BySteamId.PlatformUserId = Players.SteamId(Member);
		return Players.Call(Owner, [&](FTandemoraErrorCallback Done) { Players.Core(Owner)->KickMember(BySteamId, MoveTemp(Done)); });
	}

	/** A Web API ticket the player's Steam client issues for another service than EOS. */
	struct FForeignTicket
	{
		// CCallback registers with the Steam client when constructed and unregisters when
		// destroyed. An object of this type must therefore be made and destroyed inside the
		// player's process, which the ticket test does by wrapping both in Run.
		CCallback<FForeignTicket, GetTicketForWebApiResponse_t> Callback;
		// Starts out invalid so that no response can match before the request has returned its
		// handle.
		HAuthTicket Handle = k_HAuthTicketInvalid;
		FString Hex;

		// The members are initialized before the constructor body runs, so the callback is already
		// registered when the ticket is requested and the answer cannot be missed. The answer
		// arrives later, while the simulation runs, not within the constructor.
		FForeignTicket() : Callback(this, &FForeignTicket::OnTicket) { Handle = SteamUser()->GetAuthTicketForWebApi("another-service"); }

		void OnTicket(GetTicketForWebApiResponse_t* Response)
		{
			// Steam delivers this response to every registered listener of the type, so the handle
			// tells this object's ticket from those the Steam backend requests in the same
			// process. A failed request leaves Hex empty, and the waiting test then runs into its
			// time limit.
			if (Response->m_hAuthTicket != Handle || Response->m_eResult != k_EResultOK)
			{
				return;
			}
			// The reported length is clamped to the response's buffer, so a negative length gives
			// zero bytes and an oversized one reads no further than the array. The backend's own
			// encoder is used, so the text has the same form as a regular token and differs in the
			// ticket alone.
			Hex = UTandemoraBackend_Steam::EncodeTicket(TArray<uint8>(Response->m_rgubTicket, FMath::Clamp(Response->m_cubTicket, 0, (int32)sizeof(Response->m_rgubTicket))));
		}
	};
}

// The stages build on one another: the login gives the ids used in the lobby, the lobby gives the
// members the host admits, and the match runs while the lobby is open. ASSERT guards what later
// stages need, EXPECT checks facts the test can go on without.
TEST(TandemoraCrossPlayScenario, ASteamPlayerAndAnEOSPlayerMeetChatAndPlayAMatchOverEOS)
{
	FCrossPlayers Players;
	FCrossPlayer SteamSetup;
	SteamSetup.Name = TEXT("Ingrid");
	SteamSetup.bSteam = true;
	// With this policy the login looks for an Epic account already linked to the Steam account.
	// The third player is added without the setting and so shows the default behavior beside it.
	SteamSetup.EOSSettings = TEXT("EpicAccountFromSteam=IfLinked\n");
	const int32 SteamPlayer = Players.Add(SteamSetup);
	const int32 EOSPlayer = Players.Add(FCrossPlayer::Named(TEXT("Kofi")));
	const int32 SteamFriend = Players.Add(FCrossPlayer::Named(TEXT("Bjørn"), true));
	// The Epic account is registered after Add, because it needs the player's Steam id, and before
	// LogIn, because the link must exist when the ticket is presented. Registered later, the login
	// would find no linked account and the Type=16 count below would be zero.
	const FString EpicAccount = AddEpicAccount(TEXT("Ingrid on Epic"), Players.SteamId(SteamPlayer));

	// 1. The Steam player's ticket logs it in through its linked Epic account; the EOS player uses its device id.
	const TPair<FTandemoraError, FTandemoraUserId> SteamLogin = Players.LogIn(SteamPlayer);
	ASSERT_TRUE(SteamLogin.Key.IsSuccess()) << *SteamLogin.Key.Message;
	EXPECT_EQ(SteamLogin.Value.Platform, ETandemoraPlatform::Steam);
	EXPECT_EQ(SteamLogin.Value.PlatformUserId, Players.SteamId(SteamPlayer));
	EXPECT_EQ(SteamLogin.Value.ProductUserId, Players.Puid(SteamPlayer));
	// The three counts pin the whole login path: one Web API ticket, one Auth login with it, and
	// one Connect login with what that gave. A retry or a second ticket would raise a count even
	// though the login still succeeded.
	EXPECT_EQ(FSteamNetwork::Get().GetCallCount(Players.Process(SteamPlayer), TEXT("ISteamUser::GetAuthTicketForWebApi")), 1);
	EXPECT_EQ(Players.CountEOSCalls(SteamPlayer, TEXT("EOS_Auth_Login"), TEXT("Type=7")), 1);
	EXPECT_EQ(Players.CountEOSCalls(SteamPlayer, TEXT("EOS_Connect_Login"), TEXT("Type=16")), 1);
	// The id is read inside the process that owns the EOS state. EpicAccountIdToString gives lower
	// case, hence the ToLower on the account id it is compared with.
	EXPECT_EQ(Players.Run(SteamPlayer, [&] { return UTandemoraBackend_EOS::EpicAccountIdToString(Players.EOS(SteamPlayer)->GetEOSState()->LocalEpicAccountId); }),
		EpicAccount.ToLower());
	const TPair<FTandemoraError, FTandemoraUserId> EOSLogin = Players.LogIn(EOSPlayer);
	ASSERT_TRUE(EOSLogin.Key.IsSuccess()) << *EOSLogin.Key.Message;
	EXPECT_EQ(EOSLogin.Value.Platform, ETandemoraPlatform::DeviceId);
	EXPECT_EQ(Players.CountEOSCalls(EOSPlayer, TEXT("EOS_Connect_CreateDeviceId")), 1);
	ASSERT_TRUE(Players.LogIn(SteamFriend).Key.IsSuccess());
	EXPECT_EQ(Players.CountEOSCalls(SteamFriend, TEXT("EOS_Connect_Login"), TEXT("Type=18")), 1) << "Steam only: no Epic account from Steam";
	const FString SteamPuid = Players.Puid(SteamPlayer);
	const FString EOSPuid = Players.Puid(EOSPlayer);
	ASSERT_FALSE(SteamPuid.IsEmpty());
	// The two ids must differ for the rest to mean anything, since owner, members and chat senders
	// are told apart by product user id.
	ASSERT_NE(SteamPuid, EOSPuid);

	// 2. The EOS player opens a cross-platform lobby on the service; the Steam player finds it and joins.
	FTandemoraLobbySettings Settings;
	Settings.Bucket = TEXT("crossplay");
	// Three places for exactly the three players of this test: the owner, the Steam player and the
	// invited friend.
	Settings.MaxMembers = 3;
	const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(EOSPlayer, [&](FTandemoraLobbyCallback Done) { Players.Core(EOSPlayer)->CreateLobby(Settings, MoveTemp(Done)); });
	ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
	const FString LobbyId = Created.Value.LobbyId;
	EXPECT_TRUE(Created.Value.bTandemora);
	FTandemoraLobbySearch Search;
	Search.Bucket = TEXT("crossplay");
	const TPair<FTandemoraError, TArray<FTandemoraLobby>> Found = Players.Await<TArray<FTandemoraLobby>>(SteamPlayer, [&](FTandemoraLobbyListCallback Done) { Players.Core(SteamPlayer)->FindLobbies(Search, MoveTemp(Done)); });
	ASSERT_TRUE(Found.Key.IsSuccess()) << *Found.Key.Message;
	ASSERT_EQ(Found.Value.Num(), 1);
	EXPECT_EQ(Found.Value[0].LobbyId, LobbyId);
	EXPECT_EQ(Found.Value[0].Owner.ProductUserId, EOSPuid);
	// Searching does not make a lobby current, so the Steam player has no lobby backend yet. After
	// the join the same call must return its EOS backend, not the Steam one that the game also
	// has.
	EXPECT_EQ(Players.Run(SteamPlayer, [&] { return Players.Core(SteamPlayer)->GetCurrentLobbyBackend(); }), nullptr);
	const TPair<FTandemoraError, FTandemoraLobby> Joined = Players.Await<FTandemoraLobby>(SteamPlayer, [&](FTandemoraLobbyCallback Done) { Players.Core(SteamPlayer)->JoinLobby(LobbyId, MoveTemp(Done)); });
	ASSERT_TRUE(Joined.Key.IsSuccess()) << *Joined.Key.Message;
	EXPECT_EQ(Players.Run(SteamPlayer, [&] { return Players.Core(SteamPlayer)->GetCurrentLobbyBackend(); }), Players.EOS(SteamPlayer));
	// Events are counted over the whole log, so the first joiner makes this 1 and the friend who
	// joins later makes it 2.
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(EOSPlayer).Count(TEXT("MemberJoined")) == 1; }));
	Players.RunFor(1.0);

	// Its Steam friends can join it from the friends list: its "connect" names the service lobby.
	EXPECT_EQ(FSteamNetwork::Get().GetRichPresence(Players.SteamUser(SteamPlayer), TEXT("connect")), TEXT("+tandemora_lobby ") + LobbyId);

	// The Steam player invites its Steam friend: the game invite carries "+tandemora_lobby <id>", and
	// the friend, accepting it in the Steam client, joins the service lobby.
	FSteamNetwork::Get().Befriend(Players.SteamUser(SteamPlayer), Players.SteamUser(SteamFriend));
	// The friend is named by its Steam account alone, with no product user id. That sends the
	// invite through Steam, so it shows up among the friend's game invites checked below.
	FTandemoraUserId FriendId;
	FriendId.Platform = ETandemoraPlatform::Steam;
	FriendId.PlatformUserId = Players.SteamId(SteamFriend);
	EXPECT_TRUE(Players.Call(SteamPlayer, [&](FTandemoraErrorCallback Done) { Players.Core(SteamPlayer)->SendInvite(FriendId, MoveTemp(Done)); }).IsSuccess());
	const TArray<FSteamGameInvite> GameInvites = FSteamNetwork::Get().GetGameInvites(Players.SteamUser(SteamFriend));
	ASSERT_EQ(GameInvites.Num(), 1);
	EXPECT_EQ(GameInvites[0].ConnectString, TEXT("+tandemora_lobby ") + LobbyId);
	// The test does not call JoinLobby for the friend. Accepting in the Steam client is enough:
	// the core reads the connect string, announces JoinRequested and joins by itself.
	ASSERT_TRUE(FSteamNetwork::Get().AcceptGameInvite(Players.SteamUser(SteamFriend), Players.SteamUser(SteamPlayer)));
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Lobby(SteamFriend).LobbyId == LobbyId; }));
	// Comparing the whole list, rather than looking for one entry, also shows that the request was
	// announced once and was marked as a service lobby.
	EXPECT_EQ(Players.Events(SteamFriend).Matching(TEXT("JoinRequested")), TArray<FString>({ FString::Printf(TEXT("JoinRequested %s service"), *LobbyId) }));
	EXPECT_EQ(Players.Run(SteamFriend, [&] { return Players.Core(SteamFriend)->GetCurrentLobbyBackend(); }), Players.EOS(SteamFriend));
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(EOSPlayer).Count(TEXT("MemberJoined")) == 2; }));
	Players.RunFor(1.0);

	// Each reads the others' platforms and platform ids from the member data.
	const FTandemoraLobby SeenByOwner = Players.Lobby(EOSPlayer);
	const FTandemoraLobby SeenBySteam = Players.Lobby(SteamPlayer);
	EXPECT_EQ(SeenByOwner.NumMembers, 3);
	const FTandemoraLobbyMember* SteamMember = FindMember(SeenByOwner, SteamPuid);
	ASSERT_NE(SteamMember, nullptr);
	EXPECT_EQ(SteamMember->UserId.Platform, ETandemoraPlatform::Steam);
	EXPECT_EQ(SteamMember->UserId.PlatformUserId, Players.SteamId(SteamPlayer));
	EXPECT_EQ(SteamMember->DisplayName, FString(TEXT("Ingrid")));
	const FTandemoraLobbyMember* EOSMember = FindMember(SeenBySteam, EOSPuid);
	ASSERT_NE(EOSMember, nullptr);
	EXPECT_EQ(EOSMember->UserId.Platform, ETandemoraPlatform::DeviceId);
	EXPECT_TRUE(EOSMember->UserId.PlatformUserId.IsEmpty()) << "a device id has no platform account";
	EXPECT_EQ(SeenBySteam.Owner.ProductUserId, EOSPuid);
	const FTandemoraLobbyMember* FriendMember = FindMember(SeenByOwner, Players.Puid(SteamFriend));
	ASSERT_NE(FriendMember, nullptr);
	EXPECT_EQ(FriendMember->UserId.Platform, ETandemoraPlatform::Steam);
	EXPECT_EQ(FriendMember->UserId.PlatformUserId, Players.SteamId(SteamFriend));

	// A chat message goes round: each line reaches the other under its sender's id, and its sender
	// sees it once (the core's own echo, none from the service).
	EXPECT_TRUE(Players.Call(SteamPlayer, [&](FTandemoraErrorCallback Done) { Players.Core(SteamPlayer)->SendChatMessage(TEXT("hej från Steam"), MoveTemp(Done)); }).IsSuccess());
	// The reply is sent after the first line has reached the owner, which fixes the order of the
	// two lines in both logs. The owner has one line at this point; the Steam player reaches two
	// with its own echo and the reply.
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(EOSPlayer).Count(TEXT("Chat")) == 1; }));
	EXPECT_TRUE(Players.Call(EOSPlayer, [&](FTandemoraErrorCallback Done) { Players.Core(EOSPlayer)->SendChatMessage(TEXT("and back"), MoveTemp(Done)); }).IsSuccess());
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(SteamPlayer).Count(TEXT("Chat")) == 2; }));
	// Time runs on past the expected counts so that a late duplicate, such as the service
	// returning a sender's own message, would be in the logs when they are compared.
	Players.RunFor(1.0);
	// One list serves for both players: each must hold the same two lines, in the same order and
	// under the sender's product user id.
	const TArray<FString> ChatLines = {
		FString::Printf(TEXT("Chat %s %s hej från Steam"), *LobbyId, *SteamPuid),
		FString::Printf(TEXT("Chat %s %s and back"), *LobbyId, *EOSPuid),
	};
	EXPECT_EQ(Players.Events(SteamPlayer).Matching(TEXT("Chat")), ChatLines);
	EXPECT_EQ(Players.Events(EOSPlayer).Matching(TEXT("Chat")), ChatLines);

	// 3. The owner hosts on the EOS net driver and publishes its address; the Steam player travels there.
	const FTandemoraError Started = Players.Call(EOSPlayer, [&](FTandemoraErrorCallback Done) { Players.Core(EOSPlayer)->StartMatch(CrossPlay::ArenaMap, MoveTemp(Done)); }, 15.0);
	EXPECT_TRUE(Started.IsSuccess()) << *Started.Message;
	ASSERT_TRUE(Players.RunUntil([&] { return Players.NetMode(EOSPlayer) == NM_ListenServer; }, 10.0));
	// The driver's network number starts with "EOS:" when the EOS net driver is in use, so this
	// tells a match over EOS from one that fell back to another driver.
	EXPECT_TRUE(Players.Run(EOSPlayer, [&] { return Players.Core(EOSPlayer)->GetWorld()->GetNetDriver()->LowLevelGetNetworkNumber().StartsWith(TEXT("EOS:")); }));
	// The address is built from the owner's product user id alone: for an id "abc" it would be
	// "[EOS:abc]". A joiner thus needs nothing beyond the lobby data to reach the host.
	const FString Address = FString::Printf(TEXT("[EOS:%s]"), *EOSPuid);
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Lobby(SteamPlayer).MatchAddress == Address; }, 10.0)) << *Players.Lobby(SteamPlayer).MatchAddress;
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(SteamPlayer).Count(TEXT("MatchStarting")) == 1; }));
	EXPECT_EQ(Players.Events(SteamPlayer).Matching(TEXT("MatchStarting"))[0], FString::Printf(TEXT("MatchStarting %s %s"), *LobbyId, *Address));
	// The test makes no travel call for the two joiners. They become network clients because their
	// cores act on the published address.
	ASSERT_TRUE(Players.RunUntil([&] { return Players.NetMode(SteamPlayer) == NM_Client && Players.NetMode(SteamFriend) == NM_Client; }, 20.0));
	ASSERT_TRUE(Players.RunUntil([&]
	{
		// The driver is tested for null because the host's world may have none at the moment of
		// the poll. Two connections are expected for three players, since a listen server's own
		// player is not among its client connections.
		return Players.Run(EOSPlayer, [&] { UNetDriver* Driver = Players.Core(EOSPlayer)->GetWorld()->GetNetDriver(); return Driver && Driver->ClientConnections.Num() == 2; });
	}, 10.0));
	EXPECT_TRUE(Players.Run(SteamPlayer, [&] { return Players.Core(SteamPlayer)->GetWorld()->GetNetDriver()->LowLevelGetNetworkNumber().StartsWith(TEXT("EOS:")); }));

	// The host's game mode finds a Steam id foreign; the core lets the lobby member in by it.
	ASSERT_TRUE(Players.RunUntil([&] { return NetIdsOfType(Players, EOSPlayer, TEXT("STEAM")).Num() == 2; }, 10.0));
	TArray<FString> HostSees = NetIdsOfType(Players, EOSPlayer, TEXT("STEAM"));
	// The order in which the joiners arrive at the host is not fixed, so both lists are sorted
	// before they are compared.
	HostSees.Sort();
	TArray<FString> Joiners = { Players.SteamId(SteamPlayer), Players.SteamId(SteamFriend) };
	Joiners.Sort();
	EXPECT_EQ(HostSees, Joiners);
	EXPECT_TRUE(Players.Process(EOSPlayer).LogContains(FString::Printf(TEXT("Accepting a STEAM net id from another platform in tandemora lobby %s"), *LobbyId)));

	// 4. All leave; the last one out closes the lobby.
	for (int32 Index : { SteamFriend, SteamPlayer })
	{
		EXPECT_TRUE(Players.Call(Index, [&](FTandemoraErrorCallback Done) { Players.Core(Index)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
	}
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(EOSPlayer).Count(TEXT("MemberLeft")) == 2; }));
	// The "connect" entry must go with the lobby; left behind, it would offer Steam friends a
	// lobby the player is no longer in.
	EXPECT_TRUE(FSteamNetwork::Get().GetRichPresence(Players.SteamUser(SteamPlayer), TEXT("connect")).IsEmpty());
	EXPECT_TRUE(Players.Call(EOSPlayer, [&](FTandemoraErrorCallback Done) { Players.Core(EOSPlayer)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	EXPECT_FALSE(FEOSSimService::Get().IsLobbyOpen(LobbyId));
	EXPECT_TRUE(FEOSSimService::Get().GetLobbyMembers(LobbyId).IsEmpty());
	for (int32 Index : { SteamPlayer, SteamFriend, EOSPlayer })
	{
		EXPECT_TRUE(Players.Lobby(Index).LobbyId.IsEmpty());
		// The list belongs to the process, so it is read inside each one. It must be empty after a
		// full match, for the host as well as for both clients.
		EXPECT_TRUE(Players.Run(Index, [] { return FSocketSubsystemEOS::GetMisuses(); }).IsEmpty());
	}
}

// The roles of the first test are swapped: the host is now the game that has Steam as well as EOS.
// It is the case where a net driver could be chosen by the host's platform instead of by the
// lobby's backend.
TEST(TandemoraCrossPlayScenario, ASteamPlayerHostsTheMatchOverEOSForAnEOSPlayer)
{
	// The Steam game has the Steam sockets plug-ins too: the service lobby's match still runs on EOS.
	FCrossPlayers Players;
	const int32 SteamPlayer = Players.Add(FCrossPlayer::Named(TEXT("Ingrid"), true));
	const int32 EOSPlayer = Players.Add(FCrossPlayer::Named(TEXT("Kofi")));
	for (int32 Index : { SteamPlayer, EOSPlayer })
	{
		const TPair<FTandemoraError, FTandemoraUserId> Login = Players.LogIn(Index);
		ASSERT_TRUE(Login.Key.IsSuccess()) << *Login.Key.Message;
	}
	EXPECT_EQ(Players.CountEOSCalls(SteamPlayer, TEXT("EOS_Connect_Login"), TEXT("Type=18")), 1) << "the default policy: Steam only";

	FTandemoraLobbySettings Settings;
	Settings.Bucket = TEXT("crossplay");
	const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(SteamPlayer, [&](FTandemoraLobbyCallback Done) { Players.Core(SteamPlayer)->CreateLobby(Settings, MoveTemp(Done)); });
	ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
	EXPECT_TRUE(Created.Value.bTandemora);
	FTandemoraLobbySearch Search;
	Search.Bucket = TEXT("crossplay");
	const TPair<FTandemoraError, TArray<FTandemoraLobby>> Found = Players.Await<TArray<FTandemoraLobby>>(EOSPlayer, [&](FTandemoraLobbyListCallback Done) { Players.Core(EOSPlayer)->FindLobbies(Search, MoveTemp(Done)); });
	ASSERT_EQ(Found.Value.Num(), 1);
	// The owner is the product user the service lists; its account is one the service has told this
	// player of, and a search asks about none, so the Steam id the owner wrote of itself is not taken.
	EXPECT_EQ(Found.Value[0].Owner.ProductUserId, Players.Puid(SteamPlayer));
	EXPECT_EQ(Found.Value[0].Owner.Platform, ETandemoraPlatform::Unknown);
	EXPECT_TRUE(Found.Value[0].Owner.PlatformUserId.IsEmpty());
	ASSERT_TRUE((Players.Await<FTandemoraLobby>(EOSPlayer, [&](FTandemoraLobbyCallback Done) { Players.Core(EOSPlayer)->JoinLobby(Created.Value.LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(SteamPlayer).Count(TEXT("MemberJoined")) == 1; }));

	EXPECT_TRUE(Players.Call(SteamPlayer, [&](FTandemoraErrorCallback Done) { Players.Core(SteamPlayer)->StartMatch(CrossPlay::ArenaMap, MoveTemp(Done)); }, 15.0).IsSuccess());
	ASSERT_TRUE(Players.RunUntil([&] { return Players.NetMode(SteamPlayer) == NM_ListenServer; }, 10.0));
	EXPECT_TRUE(Players.Run(SteamPlayer, [&] { return Players.Core(SteamPlayer)->GetWorld()->GetNetDriver()->LowLevelGetNetworkNumber().StartsWith(TEXT("EOS:")); }));
	// The address carries the Steam host's product user id, not its Steam id, because an EOS
	// player has no means to connect to a Steam id.
	const FString Address = FString::Printf(TEXT("[EOS:%s]"), *Players.Puid(SteamPlayer));
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(EOSPlayer).Count(TEXT("MatchStarting")) == 1; }));
	// The address is checked right after MatchStarting was logged, so at the time of the
	// announcement the lobby data must already hold it.
	EXPECT_EQ(Players.Lobby(EOSPlayer).MatchAddress, Address);
	ASSERT_TRUE(Players.RunUntil([&] { return Players.NetMode(EOSPlayer) == NM_Client; }, 20.0));
	ASSERT_TRUE(Players.RunUntil([&]
	{
		// One connection for two players, the host not being counted among its own clients.
		return Players.Run(SteamPlayer, [&] { UNetDriver* Driver = Players.Core(SteamPlayer)->GetWorld()->GetNetDriver(); return Driver && Driver->ClientConnections.Num() == 1; });
	}, 10.0));

	// Ending the match clears the address; the EOS player sees it go.
	EXPECT_TRUE(Players.Call(SteamPlayer, [&](FTandemoraErrorCallback Done) { Players.Core(SteamPlayer)->EndMatch(CrossPlay::MenuMap, MoveTemp(Done)); }).IsSuccess());
	// The wait is on the EOS player's view of the lobby, so it shows that the cleared address
	// travelled through the service and not just that the host forgot it.
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Lobby(EOSPlayer).MatchAddress.IsEmpty(); }, 10.0));
	for (int32 Index : { SteamPlayer, EOSPlayer })
	{
		EXPECT_TRUE(Players.Run(Index, [] { return FSocketSubsystemEOS::GetMisuses(); }).IsEmpty());
	}
}

TEST(TandemoraCrossPlayScenario, ASteamOnlyServiceLobbyTurnsTheEOSPlayerAwayAndLetsASteamPlayerIn)
{
	FCrossPlayers Players;
	TArray<int32> Indices;
	for (const TCHAR* Name : { TEXT("Ingrid"), TEXT("Bjørn"), TEXT("Kofi") })
	{
		// The second argument makes the player a Steam player unless the name is "Kofi". The list
		// gives Ingrid and Bjørn with Steam at positions 0 and 1, and Kofi without it at position
		// 2, which the names below rely on.
		Indices.Add(Players.Add(FCrossPlayer::Named(Name, FString(Name) != TEXT("Kofi"))));
		ASSERT_TRUE(Players.LogIn(Indices.Last()).Key.IsSuccess());
	}
	const int32 Host = Indices[0];
	const int32 SteamJoiner = Indices[1];
	const int32 EOSJoiner = Indices[2];
	FTandemoraLobbySettings Settings;
	Settings.Bucket = TEXT("steam-only");
	// The setting names no platform. It becomes the host's own, so a lobby created by a Steam
	// player is found with Steam as its RequiredPlatform.
	Settings.bSamePlatformOnly = true;
	const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Host, [&](FTandemoraLobbyCallback Done) { Players.Core(Host)->CreateLobby(Settings, MoveTemp(Done)); });
	ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
	ASSERT_TRUE(Created.Value.bTandemora);

	FTandemoraLobbySearch Search;
	Search.Bucket = TEXT("steam-only");
	// The EOS player's search passes it over, a Steam player's finds it; joining it by id is refused.
	const TPair<FTandemoraError, TArray<FTandemoraLobby>> NotFound = Players.Await<TArray<FTandemoraLobby>>(EOSJoiner, [&](FTandemoraLobbyListCallback Done) { Players.Core(EOSJoiner)->FindLobbies(Search, MoveTemp(Done)); });
	// A lobby that is passed over is not an error: the search succeeds and returns an empty list.
	EXPECT_TRUE(NotFound.Key.IsSuccess()) << *NotFound.Key.Message;
	EXPECT_TRUE(NotFound.Value.IsEmpty());
	const TPair<FTandemoraError, TArray<FTandemoraLobby>> Found = Players.Await<TArray<FTandemoraLobby>>(SteamJoiner, [&](FTandemoraLobbyListCallback Done) { Players.Core(SteamJoiner)->FindLobbies(Search, MoveTemp(Done)); });
	ASSERT_EQ(Found.Value.Num(), 1);
	EXPECT_EQ(Found.Value[0].RequiredPlatform, ETandemoraPlatform::Steam);
	// The EOS player's own search never shows it this lobby, so CanJoinLobby is asked about the
	// entry the Steam player found. The answer must come from the lobby's required platform
	// compared with the local player's.
	EXPECT_FALSE(Players.Run(EOSJoiner, [&] { return Players.Core(EOSJoiner)->CanJoinLobby(Found.Value[0]); }));
	const TPair<FTandemoraError, FTandemoraLobby> Refused = Players.Await<FTandemoraLobby>(EOSJoiner, [&](FTandemoraLobbyCallback Done) { Players.Core(EOSJoiner)->JoinLobby(Created.Value.LobbyId, MoveTemp(Done)); });
	// The exact result is checked, so that a join refused for another reason, such as a lobby that
	// was not found, does not pass for the platform rule.
	EXPECT_EQ(Refused.Key.Result, ETandemoraResult::PlatformNotAllowed) << *Refused.Key.Message;
	EXPECT_TRUE(Players.Lobby(EOSJoiner).LobbyId.IsEmpty());

	const TPair<FTandemoraError, FTandemoraLobby> Joined = Players.Await<FTandemoraLobby>(SteamJoiner, [&](FTandemoraLobbyCallback Done) { Players.Core(SteamJoiner)->JoinLobby(Created.Value.LobbyId, MoveTemp(Done)); });
	EXPECT_TRUE(Joined.Key.IsSuccess()) << *Joined.Key.Message;
	Players.RunFor(1.0);
	// The service's own member list is asked, not a player's copy: host and Steam joiner make two,
	// and the refused player has left no membership behind.
	EXPECT_EQ(FEOSSimService::Get().GetLobbyMembers(Created.Value.LobbyId).Num(), 2);
	EXPECT_FALSE(FEOSSimService::Get().GetLobbyMembers(Created.Value.LobbyId).Contains(Players.Puid(EOSJoiner)));
}

// The order matters here: the first return must fail before the invite is sent, or the later
// success would not show that the invite is what lifts the ban.
TEST(TandemoraCrossPlayScenario, TheEOSOwnerKicksTheSteamMemberWhoCannotComeBackUninvited)
{
	FCrossPlayers Players;
	const int32 SteamPlayer = Players.Add(FCrossPlayer::Named(TEXT("Ingrid"), true));
	const int32 Owner = Players.Add(FCrossPlayer::Named(TEXT("Kofi")));
	for (int32 Index : { SteamPlayer, Owner })
	{
		ASSERT_TRUE(Players.LogIn(Index).Key.IsSuccess());
	}
	const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Owner, [&](FTandemoraLobbyCallback Done) { Players.Core(Owner)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
	ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
	const FString LobbyId = Created.Value.LobbyId;
	ASSERT_TRUE((Players.Await<FTandemoraLobby>(SteamPlayer, [&](FTandemoraLobbyCallback Done) { Players.Core(SteamPlayer)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(Owner).Count(TEXT("MemberJoined")) == 1; }));

	// The owner kicks the member as its lobby lists it (Steam platform id and product user id), once
	// the service has said which Steam account the member's product user id is linked to.
	ASSERT_TRUE(Players.RunUntil([&]
	{
		// The member is listed before its account is known, with an unknown platform, so the poll
		// checks the platform and not just the member's presence. Kicking earlier would use an id
		// without the Steam account in it.
		const FTandemoraLobby Listing = Players.Lobby(Owner);
		const FTandemoraLobbyMember* Listed = FindMember(Listing, Players.Puid(SteamPlayer));
		return Listed && Listed->UserId.Platform == ETandemoraPlatform::Steam;
	}));
	// The poll's copy of the lobby ended with the lambda, so the view is taken afresh before a
	// pointer into it is kept.
	const FTandemoraLobby OwnersLobby = Players.Lobby(Owner);
	const FTandemoraLobbyMember* Member = FindMember(OwnersLobby, Players.Puid(SteamPlayer));
	ASSERT_NE(Member, nullptr);
	// Kept by value because the same id is used twice: to kick the member now, and to invite it
	// back when the lobby no longer lists it.
	const FTandemoraUserId Kicked = Member->UserId;
	EXPECT_EQ(Kicked.Platform, ETandemoraPlatform::Steam);
	const FTandemoraError KickResult = Players.Call(Owner, [&](FTandemoraErrorCallback Done) { Players.Core(Owner)->KickMember(Kicked, MoveTemp(Done)); });
	EXPECT_TRUE(KickResult.IsSuccess()) << *KickResult.Message;
	// The kick is checked from three sides: the member is told and drops its lobby, the owner sees
	// it leave, and the service lists the owner alone.
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(SteamPlayer).Count(TEXT("Kicked")) == 1; }));
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(Owner).Count(TEXT("MemberLeft")) == 1; }));
	EXPECT_TRUE(Players.Lobby(SteamPlayer).LobbyId.IsEmpty());
	EXPECT_TRUE(FSteamNetwork::Get().GetRichPresence(Players.SteamUser(SteamPlayer), TEXT("connect")).IsEmpty());
	EXPECT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId), TArray<FString>({ Players.Puid(Owner) }));

	// Back without an invite: refused; invited by the owner: in.
	EXPECT_FALSE((Players.Await<FTandemoraLobby>(SteamPlayer, [&](FTandemoraLobbyCallback Done) { Players.Core(SteamPlayer)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
	EXPECT_TRUE(Players.Call(Owner, [&](FTandemoraErrorCallback Done) { Players.Core(Owner)->SendInvite(Kicked, MoveTemp(Done)); }).IsSuccess());
	// The invite must have reached the player before it tries again; a join sent ahead of it would
	// be refused like the one before.
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(SteamPlayer).Count(TEXT("Invite")) == 1; }));
	const TPair<FTandemoraError, FTandemoraLobby> Back = Players.Await<FTandemoraLobby>(SteamPlayer, [&](FTandemoraLobbyCallback Done) { Players.Core(SteamPlayer)->JoinLobby(LobbyId, MoveTemp(Done)); });
	EXPECT_TRUE(Back.Key.IsSuccess()) << *Back.Key.Message;
}

// The platform a member writes into its own lobby data is under that member's control. Block list
// and kick must therefore rest on the account the service links to the member, and the same
// scenario is run for each value to show that none changes the outcome.
TEST(TandemoraCrossPlayScenario, ABlockedSteamMemberOfAServiceLobbyStaysBlockedAndKickableWhateverPlatformItClaims)
{
	// Null: the member's "tdc_platform" is left as its game wrote it ("1").
	const TCHAR* const Claims[] = { nullptr, TEXT("99"), TEXT("0"), TEXT("1"), TEXT("2"), TEXT("3"), TEXT("4"), TEXT("258"), TEXT(""), TEXT("steam") };
	for (const TCHAR* Claim : Claims)
	{
		SCOPED_TRACE(Claim ? Claim : TEXT("as written"));
		// Each claim gets new players, so a block, kick or ban from one round cannot decide the
		// next.
		FCrossPlayers Players;
		const int32 Owner = Players.Add(FCrossPlayer::Named(TEXT("Ingrid"), true));
		const int32 Blocked = Players.Add(FCrossPlayer::Named(TEXT("Bjørn"), true));
		for (int32 Index : { Owner, Blocked })
		{
			ASSERT_TRUE(Players.LogIn(Index).Key.IsSuccess());
		}
		const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Owner, [&](FTandemoraLobbyCallback Done) { Players.Core(Owner)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
		ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
		ASSERT_TRUE(Created.Value.bTandemora);
		const FString LobbyId = Created.Value.LobbyId;
		ASSERT_TRUE((Players.Await<FTandemoraLobby>(Blocked, [&](FTandemoraLobbyCallback Done) { Players.Core(Blocked)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
		ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(Owner).Count(TEXT("MemberJoined")) == 1; }));

		// Its chat reaches the owner until the owner blocks it on Steam.
		EXPECT_TRUE(Players.Call(Blocked, [&](FTandemoraErrorCallback Done) { Players.Core(Blocked)->SendChatMessage(TEXT("hello"), MoveTemp(Done)); }).IsSuccess());
		ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(Owner).Count(TEXT("Chat")) == 1; }));
		// The block comes after one line has been delivered. The first line shows that chat works
		// between the two, so the missing second line can be put down to the block.
		FSteamNetwork::Get().Block(Players.SteamUser(Owner), Players.SteamUser(Blocked));
		if (Claim)
		{
			// With a null claim nothing is written and the attribute keeps what the member's own
			// game put there, which serves as the plain case.
			WriteOwnMemberAttribute(Players, Blocked, LobbyId, TEXT("tdc_platform"), Claim);
		}
		EXPECT_TRUE(Players.Call(Blocked, [&](FTandemoraErrorCallback Done) { Players.Core(Blocked)->SendChatMessage(TEXT("still here"), MoveTemp(Done)); }).IsSuccess());
		Players.RunFor(2.0);
		// The count stays at the one line from before the block. The send itself succeeds for the
		// blocked player; the line is dropped on the owner's side.
		EXPECT_EQ(Players.Events(Owner).Count(TEXT("Chat")), 1);

		const FTandemoraError Kicked = KickBySteamId(Players, Owner, Blocked);
		EXPECT_TRUE(Kicked.IsSuccess()) << *Kicked.Message;
		EXPECT_TRUE(Players.RunUntil([&] { return Players.Events(Blocked).Count(TEXT("Kicked")) == 1; }));
		EXPECT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId), TArray<FString>({ Players.Puid(Owner) }));
	}
}

TEST(TandemoraCrossPlayScenario, ASteamGameLaunchedWithAServiceLobbyJoinsItAfterLogin)
{
	FCrossPlayers Players;
	const int32 Owner = Players.Add(FCrossPlayer::Named(TEXT("Kofi")));
	ASSERT_TRUE(Players.LogIn(Owner).Key.IsSuccess());
	const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Owner, [&](FTandemoraLobbyCallback Done) { Players.Core(Owner)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
	ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;

	// The Steam client starts the game for an invite it was handed: "+tandemora_lobby <id>".
	FCrossPlayer SteamSetup;
	SteamSetup.Name = TEXT("Ingrid");
	SteamSetup.bSteam = true;
	// The lobby id has to be known before the process starts, because the command line is part of
	// its setup. That is why the owner's lobby is created before this player is added.
	SteamSetup.CommandLine = TEXT("+tandemora_lobby ") + Created.Value.LobbyId;
	const int32 SteamPlayer = Players.Add(SteamSetup);
	ASSERT_TRUE(Players.LogIn(SteamPlayer).Key.IsSuccess());
	// No JoinLobby is called for this player. The core takes the id from the command line and
	// joins once the login has given it a product user.
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Lobby(SteamPlayer).LobbyId == Created.Value.LobbyId; }));
	EXPECT_EQ(Players.Run(SteamPlayer, [&] { return Players.Core(SteamPlayer)->GetCurrentLobbyBackend(); }), Players.EOS(SteamPlayer));
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(Owner).Count(TEXT("MemberJoined")) == 1; }));
	EXPECT_EQ(Players.Events(Owner).Matching(TEXT("MemberJoined"))[0], FString::Printf(TEXT("MemberJoined %s %s"), *Created.Value.LobbyId, *Players.Puid(SteamPlayer)));
}

// The login is split in two, first the token from the Steam backend and then the login with it on
// the EOS backend. Going through the core's login would leave no place to swap the ticket in
// between.
TEST(TandemoraCrossPlayScenario, SteamTicketLoginPathsWithTheSteamNetworksTickets)
{
	// Fresh is the token as received, OtherIdentity a ticket requested for another service, and
	// Cancelled one that a later request has made invalid.
	enum class ETicket : uint8 { Fresh, OtherIdentity, Cancelled };
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Policy;
		// Whether the Epic account is linked to the player's Steam id before the login.
		bool bLinked;
		/** The portal's answer to a link, when one is asked for. */
		EOS_EResult LinkOutcome;
		ETicket Ticket;
		bool bExpectSuccess;
		// Whether an Epic login is tried with the ticket. It is separate from success: with an
		// unlinked account it is tried and the player still gets in, with a bad ticket it is tried
		// and the login fails.
		bool bExpectAuth;
		// Whether the player ends up with an Epic account id, which also decides the Connect
		// credential expected below.
		bool bExpectEpic;
	};
	// Not getting an Epic account is no failure as long as the ticket is good. "IfLinked,
	// unlinked" tries Auth once, finds no account and goes on to Connect with Type=18. A bad
	// ticket fails under both policies tried, because there is nothing left to fall back on.
	const FCase Cases[] = {
		{ TEXT("Never"), TEXT("Never"), true, EOS_Success, ETicket::Fresh, true, false, false },
		{ TEXT("IfLinked, linked"), TEXT("IfLinked"), true, EOS_Success, ETicket::Fresh, true, true, true },
		{ TEXT("IfLinked, unlinked"), TEXT("IfLinked"), false, EOS_Success, ETicket::Fresh, true, true, false },
		{ TEXT("AskToLink, link works"), TEXT("AskToLink"), false, EOS_Success, ETicket::Fresh, true, true, true },
		{ TEXT("AskToLink, link fails"), TEXT("AskToLink"), false, EOS_Canceled, ETicket::Fresh, true, true, false },
		{ TEXT("a ticket for another service, Never"), TEXT("Never"), true, EOS_Success, ETicket::OtherIdentity, false, false, false },
		{ TEXT("a ticket for another service, IfLinked"), TEXT("IfLinked"), true, EOS_Success, ETicket::OtherIdentity, false, true, false },
		{ TEXT("a cancelled ticket, Never"), TEXT("Never"), true, EOS_Success, ETicket::Cancelled, false, false, false },
		{ TEXT("a cancelled ticket, IfLinked"), TEXT("IfLinked"), true, EOS_Success, ETicket::Cancelled, false, true, false },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FCrossPlayers Players;
		FCrossPlayer Setup;
		Setup.Name = TEXT("Ingrid");
		Setup.bSteam = true;
		Setup.EOSSettings = FString::Printf(TEXT("EpicAccountFromSteam=%s\n"), Case.Policy);
		const int32 Player = Players.Add(Setup);
		// The account exists in every case. An empty Steam id leaves it unlinked, so a login that
		// finds it then has to go through a link first.
		const FString Account = AddEpicAccount(TEXT("Ingrid on Epic"), Case.bLinked ? Players.SteamId(Player) : FString());
		// The answer is scripted for every case but used just when a link is asked for.
		// EOS_Canceled stands for a player who turns the link down.
		FEOSSimService::Get().ScriptAuthLinkAccount(FEOSSimScriptedLogin{ Case.LinkOutcome, Account });

		// The token as the Steam backend gives it; the other two are the same player's, made unusable.
		TPair<FTandemoraError, FTandemoraExternalToken> Token = Players.Await<FTandemoraExternalToken>(Player, [&](TFunction<void(const FTandemoraError&, const FTandemoraExternalToken&)> Done) { Players.Steam(Player)->RequestExternalToken(MoveTemp(Done)); });
		ASSERT_TRUE(Token.Key.IsSuccess()) << *Token.Key.Message;
		// The token is checked before it is tampered with, so a later failure comes from the
		// case's change and not from a ticket that was bad to begin with.
		EXPECT_TRUE(FSimSeams::CheckSteamTicket(Token.Value.Token, SteamIdentity).bValid);
		if (Case.Ticket == ETicket::Cancelled)
		{
			// Asking again cancels the ticket handed out before.
			const FString First = Token.Value.Token;
			EXPECT_TRUE((Players.Await<FTandemoraExternalToken>(Player, [&](TFunction<void(const FTandemoraError&, const FTandemoraExternalToken&)> Done) { Players.Steam(Player)->RequestExternalToken(MoveTemp(Done)); }).Key.IsSuccess()));
			Token.Value.Token = First;
			// The reason is compared as well, to make sure the first ticket is refused for having
			// been cancelled and not for its identity.
			EXPECT_EQ(FSimSeams::CheckSteamTicket(First, SteamIdentity).Reason, FString(TEXT("ticket cancelled")));
		}
		else if (Case.Ticket == ETicket::OtherIdentity)
		{
			// Constructed inside the player's process because the constructor uses that process's
			// Steam client. The owning pointer lives in the test, so the object survives the wait
			// for Steam's answer.
			std::unique_ptr<FForeignTicket> Foreign(Players.Run(Player, [] { return new FForeignTicket(); }));
			ASSERT_TRUE(Players.RunUntil([&] { return !Foreign->Hex.IsEmpty(); }, 5.0));
			// Just the token text is replaced; the other fields stay as the Steam backend filled
			// them, so the ticket is the one difference from a good login.
			Token.Value.Token = Foreign->Hex;
			EXPECT_FALSE(FSimSeams::CheckSteamTicket(Foreign->Hex, SteamIdentity).bValid);
			// Destroyed in the same process it was made in, since the callback has to be
			// unregistered from that player's Steam client.
			Players.Run(Player, [&] { Foreign.reset(); });
		}

		const TPair<FTandemoraError, FTandemoraUserId> Result = Players.Await<FTandemoraUserId>(Player, [&](FTandemoraLoginCallback Done) { Players.EOS(Player)->Login(Token.Value, MoveTemp(Done)); }, 20.0);
		EXPECT_EQ(Result.Key.IsSuccess(), Case.bExpectSuccess) << *Result.Key.Message;
		// The count must match the policy even when the login fails: Never makes no Auth call, and
		// the other policies make exactly one, with no second try for a bad ticket.
		EXPECT_EQ(Players.CountEOSCalls(Player, TEXT("EOS_Auth_Login"), TEXT("Type=7")), Case.bExpectAuth ? 1 : 0);
		FTandemoraEOSState& State = *Players.EOS(Player)->GetEOSState();
		EXPECT_EQ(State.LocalEpicAccountId != nullptr, Case.bExpectEpic);
		EXPECT_EQ(Players.Puid(Player).IsEmpty(), !Case.bExpectSuccess);
		if (!Case.bExpectSuccess)
		{
			// An error message may end up in logs or on screen, so it must not contain the ticket
			// text. The rest of the loop needs a logged-in player, so failed cases stop here.
			EXPECT_FALSE(Result.Key.Message.Contains(Token.Value.Token)) << "the ticket is never shown";
			continue;
		}
		// Exactly one Connect login, with Type=16 when an Epic account came of the ticket and
		// Type=18 when none did.
		EXPECT_EQ(Players.CountEOSCalls(Player, TEXT("EOS_Connect_Login"), Case.bExpectEpic ? TEXT("Type=16") : TEXT("Type=18")), 1);
		if (Case.bExpectEpic)
		{
			// For a login that produced an Epic account, the state must record that this backend
			// owns the Epic login, and the display name is that of the Epic account rather than
			// the Steam name "Ingrid".
			EXPECT_TRUE(State.bEpicLoginOwned);
			EXPECT_EQ(State.CachedDisplayName, TEXT("Ingrid on Epic"));
		}
		// The Steam account maps to the same product user on the next login.
		const FString FirstPuid = Players.Puid(Player);
		Players.Run(Player, [&] { Players.EOS(Player)->Logout(); });
		Players.RunFor(1.0);
		// A new token is requested for the second login instead of reusing the first. The product
		// user must still be the same, so it cannot depend on the ticket, only on the account
		// behind it.
		const TPair<FTandemoraError, FTandemoraExternalToken> Again = Players.Await<FTandemoraExternalToken>(Player, [&](TFunction<void(const FTandemoraError&, const FTandemoraExternalToken&)> Done) { Players.Steam(Player)->RequestExternalToken(MoveTemp(Done)); });
		const TPair<FTandemoraError, FTandemoraUserId> Second = Players.Await<FTandemoraUserId>(Player, [&](FTandemoraLoginCallback Done) { Players.EOS(Player)->Login(Again.Value, MoveTemp(Done)); }, 20.0);
		ASSERT_TRUE(Second.Key.IsSuccess()) << *Second.Key.Message;
		EXPECT_EQ(Second.Value.ProductUserId, FirstPuid);
	}
}

TEST(TandemoraCrossPlayScenario, AGameRestartedOnItsComputerAfterACrashIsTheSamePlayer)
{
	struct FCase
	{
		const TCHAR* Name;
		// The value for the core's EpicAccountLogin setting: "Never" keeps the player on the
		// device id, "Always" makes it log in with an Epic account.
		const TCHAR* EpicAccountLogin;
	};
	// A device-id player, and an Epic player whose first login went through the account portal.
	const FCase Cases[] = {
		{ TEXT("device id"), TEXT("Never") },
		{ TEXT("saved Epic login"), TEXT("Always") },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FCrossPlayers Players;
		const FString Account = AddEpicAccount(TEXT("Hana"));
		// The portal's answer is set up in both rounds, but the device-id player never opens the
		// portal. After the restart the Epic player must not need it either, which the Type=6
		// count of zero shows.
		FEOSSimService::Get().ScriptAccountPortal(FEOSSimScriptedLogin{ EOS_Success, Account });
		const bool bEpic = FString(Case.EpicAccountLogin) == TEXT("Always");
		FCrossPlayer Setup;
		Setup.Name = TEXT("Hana-1");
		// The machine name is set apart from the player name because it is what the two processes
		// share. The name changes to "Hana-2" for the restart, while device id and saved login are
		// found through the computer.
		Setup.MachineName = TEXT("Hana-PC");
		Setup.CoreSettings = FString::Printf(TEXT("EpicAccountLogin=%s\n"), Case.EpicAccountLogin);
		const int32 First = Players.Add(Setup);
		const TPair<FTandemoraError, FTandemoraUserId> FirstLogin = Players.LogIn(First);
		ASSERT_TRUE(FirstLogin.Key.IsSuccess()) << *FirstLogin.Key.Message;
		const FString Puid = Players.Puid(First);
		ASSERT_FALSE(Puid.IsEmpty());
		// The counts set the two kinds of first login apart. The device-id round creates one
		// device id and opens no portal, the Epic round the other way round, and both create one
		// new product user.
		EXPECT_EQ(Players.CountEOSCalls(First, TEXT("EOS_Connect_CreateDeviceId")), bEpic ? 0 : 1);
		EXPECT_EQ(Players.CountEOSCalls(First, TEXT("EOS_Connect_CreateUser")), 1);
		EXPECT_EQ(Players.CountEOSCalls(First, TEXT("EOS_Auth_Login"), TEXT("Type=6")), bEpic ? 1 : 0);

		// It owns a lobby with a friend, then vanishes: its membership stays behind on the service.
		const int32 Friend = Players.Add(FCrossPlayer::Named(TEXT("Kofi")));
		ASSERT_TRUE(Players.LogIn(Friend).Key.IsSuccess());
		FTandemoraLobbySettings Settings;
		Settings.Bucket = TEXT("restart");
		const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(First, [&](FTandemoraLobbyCallback Done) { Players.Core(First)->CreateLobby(Settings, MoveTemp(Done)); });
		ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
		const FString LobbyId = Created.Value.LobbyId;
		ASSERT_TRUE((Players.Await<FTandemoraLobby>(Friend, [&](FTandemoraLobbyCallback Done) { Players.Core(Friend)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
		const FString FriendPuid = Players.Puid(Friend);
		// A crash instead of a logout, so no leave is sent. The service still lists two members
		// with the vanished player as owner, and that stale membership is what the rejoin has to
		// deal with.
		Players.Process(First).Crash();
		Players.RunFor(1.0);
		EXPECT_EQ(FEOSSimService::Get().GetLobbyOwner(LobbyId), Puid);
		EXPECT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId).Num(), 2);

		// The new game on the same computer finds the machine's device id or saved login.
		Setup.Name = TEXT("Hana-2");
		const int32 Second = Players.Add(Setup);
		// Makes sure both processes report the same computer; otherwise a matching product user
		// would prove nothing about the restart.
		EXPECT_EQ(Players.Run(Second, [] { return FString(FPlatformProcess::ComputerName()); }), FString(TEXT("Hana-PC")));
		const TPair<FTandemoraError, FTandemoraUserId> SecondLogin = Players.LogIn(Second);
		ASSERT_TRUE(SecondLogin.Key.IsSuccess()) << *SecondLogin.Key.Message;
		EXPECT_EQ(Players.Puid(Second), Puid);
		EXPECT_EQ(SecondLogin.Value.ProductUserId, Puid);
		// No new product user is created. The device-id round does call CreateDeviceId again, but
		// the existing device leads to the existing user, and the Epic round logs in once with
		// Type=2 in place of the portal.
		EXPECT_EQ(Players.CountEOSCalls(Second, TEXT("EOS_Connect_CreateUser")), 0);
		EXPECT_EQ(Players.CountEOSCalls(Second, TEXT("EOS_Connect_CreateDeviceId")), bEpic ? 0 : 1) << "answered: the machine has one";
		EXPECT_EQ(Players.CountEOSCalls(Second, TEXT("EOS_Auth_Login"), TEXT("Type=2")), bEpic ? 1 : 0);
		EXPECT_EQ(Players.CountEOSCalls(Second, TEXT("EOS_Auth_Login"), TEXT("Type=6")), 0) << "no portal again";
		if (bEpic)
		{
			EXPECT_EQ(Players.Run(Second, [&] { return UTandemoraBackend_EOS::EpicAccountIdToString(Players.EOS(Second)->GetEOSState()->LocalEpicAccountId); }), Account.ToLower());
		}

		// Rejoining its lobby by id replaces the stale membership: one leave (the friend becomes
		// owner), one rejoin, one completion.
		const TPair<FTandemoraError, FTandemoraLobby> Rejoined = Players.Await<FTandemoraLobby>(Second, [&](FTandemoraLobbyCallback Done) { Players.Core(Second)->JoinLobby(LobbyId, MoveTemp(Done)); });
		ASSERT_TRUE(Rejoined.Key.IsSuccess()) << *Rejoined.Key.Message;
		EXPECT_EQ(Players.CountEOSCalls(Second, TEXT("EOS_Lobby_LeaveLobby")), 1);
		// Two join calls belong to one rejoin: the first meets the membership left by the crash,
		// and after the single leave the second gets in. The caller sees just one completion.
		EXPECT_EQ(Players.CountEOSCalls(Second, TEXT("EOS_Lobby_JoinLobbyById")), 2);
		EXPECT_EQ(FEOSSimService::Get().GetLobbyOwner(LobbyId), FriendPuid);
		// Still two members, since the old membership was replaced and not added to. Ownership
		// does not come back with the rejoin; it stays with the friend it passed to.
		EXPECT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId).Num(), 2);
		EXPECT_EQ(Players.Lobby(Second).LobbyId, LobbyId);
	}
}

namespace
{
	/** A logged-in player, and a service lobby it owns that the others have joined; returns the lobby id. */
	FString MeetInServiceLobby(FCrossPlayers& Players, const TArray<int32>& Order)
	{
		// Order must not be empty, because its first player creates the lobby. Failures are
		// reported with EXPECT, as the fatal ASSERT forms can be used only in functions returning
		// void, so a failed step does not stop the helper and several callers assert the member
		// count afterwards.
		for (int32 Index : Order)
		{
			const TPair<FTandemoraError, FTandemoraUserId> Login = Players.LogIn(Index);
			EXPECT_TRUE(Login.Key.IsSuccess()) << Index << " " << *Login.Key.Message;
		}
		const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Order[0], [&](FTandemoraLobbyCallback Done) { Players.Core(Order[0])->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
		EXPECT_TRUE(Created.Key.IsSuccess() && Created.Value.bTandemora) << *Created.Key.Message;
		// The others join one after another, each waiting for its join to complete, so membership
		// follows the given order.
		for (int32 Position = 1; Position < Order.Num(); ++Position)
		{
			const TPair<FTandemoraError, FTandemoraLobby> Joined = Players.Await<FTandemoraLobby>(Order[Position], [&](FTandemoraLobbyCallback Done) { Players.Core(Order[Position])->JoinLobby(Created.Value.LobbyId, MoveTemp(Done)); });
			EXPECT_TRUE(Joined.Key.IsSuccess()) << *Joined.Key.Message;
		}
		return Created.Value.LobbyId;
	}

	/** The member as the viewer's lobby lists it, once the service has told the viewer its account. */
	FTandemoraUserId ListedOnceAnswered(FCrossPlayers& Players, int32 Viewer, int32 Member)
	{
		const FString Puid = Players.Puid(Member);
		FTandemoraUserId Listed;
		// The result of the wait is not used: when time runs out, the last record seen is returned
		// and the caller's check on it fails. A device-id member never gets a platform id, so for
		// one this would wait until the limit.
		Players.RunUntil([&]
		{
			const FTandemoraLobby Lobby = Players.Lobby(Viewer);
			const FTandemoraLobbyMember* Found = FindMember(Lobby, Puid);
			// Overwritten at every poll, with an empty id while the member is not listed, so an
			// old record is never returned for a member who has gone.
			Listed = Found ? Found->UserId : FTandemoraUserId();
			return !Listed.PlatformUserId.IsEmpty();
		});
		return Listed;
	}

	/** A well-formed Steam id no player of these tests has. */
	const TCHAR* const NobodysSteamId = TEXT("76561198999999999");
}

// Where the test on claimed platforms varies the platform, this one varies the account id. A third
// member takes part because a claim can name someone real, who must then be neither silenced nor
// kicked in the blocked player's place.
TEST(TandemoraCrossPlayScenario, AServiceLobbyMemberIsTheAccountTheServiceLinksWhateverAccountIdItClaims)
{
	// The claims are written by Bjørn, whom Ingrid blocks on Steam; Olle is another member.
	constexpr int32 Owner = 0, Blocked = 1, Other = 2;
	for (const FForgedIdClaim& Claim : ForgedIdClaims)
	{
		SCOPED_TRACE(Claim.Name);
		FCrossPlayers Players;
		ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Ingrid"), true)), Owner);
		ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Bjørn"), true)), Blocked);
		ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Olle"), true)), Other);
		const FString LobbyId = MeetInServiceLobby(Players, { Owner, Blocked, Other });
		ASSERT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId).Num(), 3);
		// The true account is awaited before the claim is written. The check after the claim then
		// shows that a known account is not replaced by what the member says.
		const FTandemoraUserId Bound = ListedOnceAnswered(Players, Owner, Blocked);
		EXPECT_EQ(Bound.Platform, ETandemoraPlatform::Steam);
		EXPECT_EQ(Bound.PlatformUserId, Players.SteamId(Blocked));

		FSteamNetwork::Get().Block(Players.SteamUser(Owner), Players.SteamUser(Blocked));
		// Expand fills the claim's text from three ids: another member's, the owner's, and one
		// that belongs to nobody here. A claim can so point at a bystander, at the viewer itself
		// or at no player.
		WriteOwnMemberAttribute(Players, Blocked, LobbyId, TEXT("tdc_platform_id"), *Claim.Expand(Players.SteamId(Other), Players.SteamId(Owner), NobodysSteamId));
		Players.RunFor(1.0);
		const FTandemoraLobby OwnersLobby = Players.Lobby(Owner);
		const FTandemoraLobbyMember* Listed = FindMember(OwnersLobby, Players.Puid(Blocked));
		ASSERT_NE(Listed, nullptr);
		EXPECT_EQ(Listed->UserId.PlatformUserId, Players.SteamId(Blocked)) << "the claim names no account";

		// Its chat stays blocked; the member it may claim to be still reaches the owner.
		EXPECT_TRUE(Players.Call(Blocked, [&](FTandemoraErrorCallback Done) { Players.Core(Blocked)->SendChatMessage(TEXT("let me in"), MoveTemp(Done)); }).IsSuccess());
		EXPECT_TRUE(Players.Call(Other, [&](FTandemoraErrorCallback Done) { Players.Core(Other)->SendChatMessage(TEXT("hi"), MoveTemp(Done)); }).IsSuccess());
		Players.RunFor(2.0);
		// Two lines were sent and one must arrive. The next check makes sure that it is Olle's,
		// since a filter that went by the claim could let the blocked line through and drop his.
		EXPECT_EQ(Players.Events(Owner).Count(TEXT("Chat")), 1);
		EXPECT_EQ(Players.Events(Owner).Count(*FString::Printf(TEXT("Chat %s %s hi"), *LobbyId, *Players.Puid(Other))), 1);

		// A kick by its Steam id reaches it, and only it.
		const FTandemoraError Kicked = KickBySteamId(Players, Owner, Blocked);
		EXPECT_TRUE(Kicked.IsSuccess()) << *Kicked.Message;
		EXPECT_TRUE(Players.RunUntil([&] { return Players.Events(Blocked).Count(TEXT("Kicked")) == 1; }));
		// The expected list names both who is left and their order. A kick that followed the claim
		// could have removed Olle instead of Bjørn.
		EXPECT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId), TArray<FString>({ Players.Puid(Owner), Players.Puid(Other) }));
	}
}

// The three players cover a linked Steam account, a linked Epic account and a device id with no
// account, and each of them looks at the same lobby. The lobby then serves for the later checks on
// blocking, update counts and kicking.
TEST(TandemoraCrossPlayScenario, ASteamPlayerAndAnEpicPlayerInOneServiceLobbyShowTheirRealAccountsOnceTheServiceAnswers)
{
	FCrossPlayers Players;
	const FString Account = AddEpicAccount(TEXT("Eira"));
	FEOSSimService::Get().ScriptAccountPortal(FEOSSimScriptedLogin{ EOS_Success, Account });
	FCrossPlayer EpicPlayer = FCrossPlayer::Named(TEXT("Eira"));
	EpicPlayer.CoreSettings = TEXT("EpicAccountLogin=Always\n");
	const int32 Epic = Players.Add(EpicPlayer);
	const int32 Steam = Players.Add(FCrossPlayer::Named(TEXT("Sten"), true));
	const int32 Device = Players.Add(FCrossPlayer::Named(TEXT("Dag")));
	// The Epic player comes first and so owns the lobby, which is why it has to promote the Steam
	// player before that one can kick it.
	const FString LobbyId = MeetInServiceLobby(Players, { Epic, Steam, Device });
	ASSERT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId).Num(), 3);
	// The Epic player writes the Steam player's id as its own: what it is comes from the service.
	WriteOwnMemberAttribute(Players, Epic, LobbyId, TEXT("tdc_platform_id"), *Players.SteamId(Steam));
	Players.RunFor(1.0);

	for (const int32 Viewer : { Epic, Steam, Device })
	{
		SCOPED_TRACE(Viewer);
		const FTandemoraLobby Lobby = Players.Lobby(Viewer);
		const FTandemoraLobbyMember* SteamMember = FindMember(Lobby, Players.Puid(Steam));
		const FTandemoraLobbyMember* EpicMember = FindMember(Lobby, Players.Puid(Epic));
		const FTandemoraLobbyMember* DeviceMember = FindMember(Lobby, Players.Puid(Device));
		ASSERT_TRUE(SteamMember && EpicMember && DeviceMember);
		EXPECT_EQ(SteamMember->UserId.Platform, ETandemoraPlatform::Steam);
		EXPECT_EQ(SteamMember->UserId.PlatformUserId, Players.SteamId(Steam));
		// The Epic and device-id players are not asked about their own records here, as the check
		// is on what other players learn about them from the service.
		if (Viewer != Epic)
		{
			EXPECT_EQ(EpicMember->UserId.Platform, ETandemoraPlatform::Epic);
			// The listed id is in lower case, so the account id is lowered for the comparison.
			EXPECT_EQ(EpicMember->UserId.PlatformUserId, Account.ToLower());
			EXPECT_EQ(Lobby.Owner.PlatformUserId, Account.ToLower()) << "the owner's record is the member's";
		}
		if (Viewer != Device)
		{
			// A device id is no account the service links: the member's claim shows, naming none.
			EXPECT_EQ(DeviceMember->UserId.Platform, ETandemoraPlatform::DeviceId);
			EXPECT_TRUE(DeviceMember->UserId.PlatformUserId.IsEmpty());
		}
	}

	// A device-id player has no account a block list could hold: blocking it fails, and says why.
	const FTandemoraLobby SteamsLobby = Players.Lobby(Steam);
	const FTandemoraLobbyMember* DeviceMember = FindMember(SteamsLobby, Players.Puid(Device));
	ASSERT_NE(DeviceMember, nullptr);
	// The id is copied out of the listing and passed as the lobby gives it, with the DeviceId
	// platform and an empty platform id. That is why the block fails with NotSupported before any
	// Steam account could be named.
	const FTandemoraUserId DeviceId = DeviceMember->UserId;
	const FTandemoraError Blocked = Players.Call(Steam, [&](FTandemoraErrorCallback Done) { Players.Core(Steam)->PerformSocialAction(DeviceId, ETandemoraSocialAction::Block, MoveTemp(Done)); });
	EXPECT_EQ(Blocked.Result, ETandemoraResult::NotSupported);
	EXPECT_EQ(Blocked.Message, FString(TEXT("The player is on another platform than the local player, or has no platform id")));

	// Once every member is answered for, one member update is one lobby update, with no query.
	const int32 Updates = Players.Events(Steam).Count(TEXT("LobbyUpdated"));
	const int32 Queries = Players.CountEOSCalls(Steam, TEXT("EOS_Connect_QueryProductUserIdMappings"));
	WriteOwnMemberAttribute(Players, Device, LobbyId, TEXT("team"), TEXT("blue"));
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(Steam).Count(TEXT("LobbyUpdated")), Updates + 1);
	EXPECT_EQ(Players.CountEOSCalls(Steam, TEXT("EOS_Connect_QueryProductUserIdMappings")), Queries);

	// A kick by the Epic account's id from the Steam player's side, once it owns the lobby, reaches the Epic player.
	const FTandemoraError Promoted = Players.Call(Epic, [&](FTandemoraErrorCallback Done) { Players.Core(Epic)->PromoteMember(FindMember(Players.Lobby(Epic), Players.Puid(Steam))->UserId, MoveTemp(Done)); });
	ASSERT_TRUE(Promoted.IsSuccess()) << *Promoted.Message;
	// The new owner's own view has to show the change before it kicks, since its core decides from
	// that view whether it owns the lobby.
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Lobby(Steam).Owner.ProductUserId == Players.Puid(Steam); }));
	FTandemoraUserId ByEpicId;
	ByEpicId.Platform = ETandemoraPlatform::Epic;
	// The id is passed as AddEpicAccount returned it, not lowered as in the listing, and without a
	// product user id, so the kick must find the member by its account.
	ByEpicId.PlatformUserId = Account;
	const FTandemoraError Kicked = Players.Call(Steam, [&](FTandemoraErrorCallback Done) { Players.Core(Steam)->KickMember(ByEpicId, MoveTemp(Done)); });
	EXPECT_TRUE(Kicked.IsSuccess()) << *Kicked.Message;
	EXPECT_TRUE(Players.RunUntil([&] { return Players.Events(Epic).Count(TEXT("Kicked")) == 1; }));
}

// Invites reach a player from people who share no lobby with it, so the sender's account has to
// come from the service. The friend and the stranger are tried first to show that invites do
// arrive and carry the right account.
TEST(TandemoraCrossPlayScenario, AnInviteIsFromTheAccountTheServiceLinksToItsSenderAndABlockedPlayersIsNeitherKeptNorAnnounced)
{
	constexpr int32 Me = 0, Friend = 1, Stranger = 2, Blocked = 3;
	FCrossPlayers Players;
	ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Mia"), true)), Me);
	ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Finn"), true)), Friend);
	ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Sven"), true)), Stranger);
	ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Boris"), true)), Blocked);
	for (int32 Index : { Me, Friend, Stranger, Blocked })
	{
		ASSERT_TRUE(Players.LogIn(Index).Key.IsSuccess()) << Index;
	}
	FSteamNetwork::Get().Block(Players.SteamUser(Me), Players.SteamUser(Blocked));
	FTandemoraUserId MyProductUser;
	// The receiver is addressed by product user id alone, so the invite goes through the service
	// and not through Steam's own game invites.
	MyProductUser.ProductUserId = Players.Puid(Me);
	// The sender opens a lobby, writes a claim of itself into it when given one, and invites me.
	auto Invite = [&](int32 Sender, const FString* Claim)
	{
		// The result is ignored because a sender has no lobby to leave the first time. Later
		// rounds use the same blocked sender again, and each needs a new lobby so that its invite
		// can be told from the earlier ones by lobby id.
		Players.Call(Sender, [&](FTandemoraErrorCallback Done) { Players.Core(Sender)->LeaveLobby(MoveTemp(Done)); });
		const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Sender, [&](FTandemoraLobbyCallback Done) { Players.Core(Sender)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
		EXPECT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
		if (Claim)
		{
			WriteOwnMemberAttribute(Players, Sender, Created.Value.LobbyId, TEXT("tdc_platform_id"), **Claim);
			// Gives the claim time to reach the service before the invite goes out, so that the
			// receiver could see it when judging the sender.
			Players.RunFor(0.5);
		}
		const FTandemoraError Sent = Players.Call(Sender, [&](FTandemoraErrorCallback Done) { Players.Core(Sender)->SendInvite(MyProductUser, MoveTemp(Done)); });
		EXPECT_TRUE(Sent.IsSuccess()) << *Sent.Message;
		// Runs on for a second whether or not an invite is expected, so the checks on the blocked
		// sender come after the time in which it would have arrived.
		Players.RunFor(1.0);
		return Created.Value.LobbyId;
	};
	auto Held = [&](const FString& LobbyId)
	{
		const TArray<FTandemoraInvite> Invites = Players.Run(Me, [&] { return Players.Core(Me)->GetPendingInvites(); });
		const FTandemoraInvite* Found = Invites.FindByPredicate([&](const FTandemoraInvite& Invite) { return Invite.LobbyId == LobbyId; });
		// Returns who the kept invite is from, or an empty id when no invite for that lobby is
		// kept. The empty id is not valid, which is what the checks on the blocked player rely on.
		return Found ? Found->From : FTandemoraUserId();
	};

	// The friend's invite, and a stranger's that claims to be the friend: each from its own account.
	const FString FriendsLobby = Invite(Friend, nullptr);
	EXPECT_EQ(Held(FriendsLobby).PlatformUserId, Players.SteamId(Friend));
	EXPECT_EQ(Held(FriendsLobby).Platform, ETandemoraPlatform::Steam);
	const FString ClaimsTheFriend = Players.SteamId(Friend);
	const FString StrangersLobby = Invite(Stranger, &ClaimsTheFriend);
	// The stranger wrote the friend's Steam id as its own, yet both the product user and the Steam
	// account must be the stranger's.
	EXPECT_EQ(Held(StrangersLobby).ProductUserId, Players.Puid(Stranger));
	EXPECT_EQ(Held(StrangersLobby).PlatformUserId, Players.SteamId(Stranger));
	EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 2);

	// The blocked player's invites, whatever it claims, are neither kept nor announced, and leave the others.
	for (const FForgedIdClaim& Claim : ForgedIdClaims)
	{
		SCOPED_TRACE(Claim.Name);
		const FString Text = Claim.Expand(Players.SteamId(Friend), Players.SteamId(Me), NobodysSteamId);
		const FString BlockedLobby = Invite(Blocked, &Text);
		// Three things hold after each claim: no invite from this lobby is kept, the announced
		// total stays at the two from before, and the friend's invite is still there with its
		// sender.
		EXPECT_FALSE(Held(BlockedLobby).IsValid());
		EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 2);
		EXPECT_EQ(Held(FriendsLobby).PlatformUserId, Players.SteamId(Friend));
	}
}

TEST(TandemoraCrossPlayScenario, ChatFromAMemberTheServiceHasNotAnsweredForWaitsForTheAnswerAndAFailedAnswerIsAskedAgain)
{
	constexpr int32 Owner = 0, Blocked = 1, Other = 2;
	FCrossPlayers Players;
	ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Ines"), true)), Owner);
	ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Bo"), true)), Blocked);
	ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Oda"), true)), Other);
	// The owner starts alone, so that the other two join after the query has been put on hold. Had
	// they joined first, their accounts would already be known and nothing would wait.
	const FString LobbyId = MeetInServiceLobby(Players, { Owner });
	for (int32 Index : { Blocked, Other })
	{
		ASSERT_TRUE(Players.LogIn(Index).Key.IsSuccess());
	}
	FSteamNetwork::Get().Block(Players.SteamUser(Owner), Players.SteamUser(Blocked));
	FSimFaults& Faults = Players.Sim().GetFaults();
	const TCHAR* const Query = TEXT("EOS_Connect_QueryProductUserIdMappings");
	// The hold applies to the owner's process alone, so the joiners can still look up accounts
	// themselves. It makes the moment between a member's arrival and the service's answer last as
	// long as the test needs.
	Faults.Hold(Query, &Players.Process(Owner));
	for (int32 Index : { Blocked, Other })
	{
		ASSERT_TRUE((Players.Await<FTandemoraLobby>(Index, [&](FTandemoraLobbyCallback Done) { Players.Core(Index)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
		// Sending succeeds although the owner cannot show the line yet: the wait takes place at
		// the receiver, and the sender is not told of it.
		EXPECT_TRUE(Players.Call(Index, [&](FTandemoraErrorCallback Done) { Players.Core(Index)->SendChatMessage(TEXT("first"), MoveTemp(Done)); }).IsSuccess());
	}
	Players.RunFor(2.0);
	EXPECT_EQ(Players.Events(Owner).Count(TEXT("Chat")), 0) << "no block list can judge them yet";
	const FTandemoraLobby Waiting = Players.Lobby(Owner);
	const FTandemoraLobbyMember* Unanswered = FindMember(Waiting, Players.Puid(Blocked));
	ASSERT_NE(Unanswered, nullptr);
	// Until the service answers, the member is listed as unknown and without a platform id, rather
	// than with the platform its own data claims.
	EXPECT_EQ(Unanswered->UserId.Platform, ETandemoraPlatform::Unknown);
	EXPECT_TRUE(Unanswered->UserId.PlatformUserId.IsEmpty());

	// The service answers: the held lines are judged, the blocked one's dropped.
	Faults.Release(Query, &Players.Process(Owner));
	Players.RunFor(1.0);
	// Two lines were held and one comes out. The held line from Oda is delivered, not lost, and
	// the one from Bo is dropped once his account is found on the block list.
	EXPECT_EQ(Players.Events(Owner).Count(TEXT("Chat")), 1);
	EXPECT_EQ(Players.Events(Owner).Count(*FString::Printf(TEXT("Chat %s %s first"), *LobbyId, *Players.Puid(Other))), 1);

	// A member whose account query fails is asked about again at a later update.
	const int32 Late = Players.Add(FCrossPlayer::Named(TEXT("Lea"), true));
	ASSERT_TRUE(Players.LogIn(Late).Key.IsSuccess());
	const int32 Asked = Players.CountEOSCalls(Owner, Query);
	// Set before the join, because the new member is what makes the owner ask. The failure applies
	// to one call, so the next query is answered normally.
	Faults.ForceResult(Query, EOS_TimedOut, 1, &Players.Process(Owner));
	ASSERT_TRUE((Players.Await<FTandemoraLobby>(Late, [&](FTandemoraLobbyCallback Done) { Players.Core(Late)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
	EXPECT_TRUE(Players.Call(Late, [&](FTandemoraErrorCallback Done) { Players.Core(Late)->SendChatMessage(TEXT("hello"), MoveTemp(Done)); }).IsSuccess());
	const FTandemoraUserId Answered = ListedOnceAnswered(Players, Owner, Late);
	EXPECT_EQ(Answered.Platform, ETandemoraPlatform::Steam);
	EXPECT_EQ(Answered.PlatformUserId, Players.SteamId(Late));
	// Counted from the value taken before the join: if 4 queries had been made by then, 6 are
	// expected. More would mean that a failure leads to repeated asking.
	EXPECT_EQ(Players.CountEOSCalls(Owner, Query), Asked + 2) << "the failed query, then one more";
	// The line was sent while the account was still unknown, so its arrival shows that a failed
	// query does not throw held chat away.
	EXPECT_TRUE(Players.RunUntil([&] { return Players.Events(Owner).Count(*FString::Printf(TEXT("Chat %s %s hello"), *LobbyId, *Players.Puid(Late))) == 1; }));
}

// One product user can have several linked accounts while the lobby shows just one of them. Blocks
// and kicks must consider every linked account, or a player could get round a Steam block by
// showing the Epic one.
TEST(TandemoraCrossPlayScenario, AMemberWithASteamAndAnEpicAccountShowingItsEpicOneIsStillBlockedAndKickedByItsSteamId)
{
	FCrossPlayers Players;
	const int32 Owner = Players.Add(FCrossPlayer::Named(TEXT("Ingrid"), true));
	FCrossPlayer Linked = FCrossPlayer::Named(TEXT("Rune"), true);
	Linked.EOSSettings = TEXT("EpicAccountFromSteam=IfLinked\n");
	const int32 Member = Players.Add(Linked);
	// Added before MeetInServiceLobby, which logs the players in: the IfLinked policy needs the
	// link to exist at that time.
	const FString EpicAccount = AddEpicAccount(TEXT("Rune on Epic"), Players.SteamId(Member));
	const FString LobbyId = MeetInServiceLobby(Players, { Owner, Member });
	ASSERT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId).Num(), 2);
	// The login went through the Epic account, so the Steam account has to be linked to the same
	// product user separately. Without that link the service could not name the Steam account, and
	// the block below would have nothing to match.
	ASSERT_TRUE(Players.Process(Member).LogContains(TEXT("Linked the Steam account to the tandemora player")));
	EXPECT_EQ(ListedOnceAnswered(Players, Owner, Member).PlatformUserId, Players.SteamId(Member)) << "it shows the Steam account it logged in with";

	// It shows its Epic account instead, which the service links to it as well: a Steam block holds.
	FSteamNetwork::Get().Block(Players.SteamUser(Owner), Players.SteamUser(Member));
	WriteOwnMemberAttribute(Players, Member, LobbyId, TEXT("tdc_platform"), TEXT("2"));
	// Waits until the owner really lists the Epic account. A line sent earlier could be judged
	// while the Steam account was still shown, and would not test the case.
	ASSERT_TRUE(Players.RunUntil([&]
	{
		const FTandemoraLobby Lobby = Players.Lobby(Owner);
		const FTandemoraLobbyMember* Listed = FindMember(Lobby, Players.Puid(Member));
		return Listed && Listed->UserId.Platform == ETandemoraPlatform::Epic && Listed->UserId.PlatformUserId == EpicAccount.ToLower();
	}));
	EXPECT_TRUE(Players.Call(Member, [&](FTandemoraErrorCallback Done) { Players.Core(Member)->SendChatMessage(TEXT("it is me"), MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(2.0);
	EXPECT_EQ(Players.Events(Owner).Count(TEXT("Chat")), 0);
	const FTandemoraError Kicked = KickBySteamId(Players, Owner, Member);
	EXPECT_TRUE(Kicked.IsSuccess()) << *Kicked.Message;
	EXPECT_TRUE(Players.RunUntil([&] { return Players.Events(Member).Count(TEXT("Kicked")) == 1; }));
}

// The opposite of the held chat line: an invite whose sender cannot be looked up is not kept
// waiting for another query, but left to the service, which still holds it as pending.
TEST(TandemoraCrossPlayScenario, AnInviteWhoseSenderTheServiceCannotAnswerForIsNotShownUntilTheServiceReportsItAgain)
{
	constexpr int32 Me = 0, Sender = 1;
	FCrossPlayers Players;
	ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Maj"), true)), Me);
	ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Sune"), true)), Sender);
	const FString LobbyId = MeetInServiceLobby(Players, { Sender });
	ASSERT_TRUE(Players.LogIn(Me).Key.IsSuccess());
	// Set after the login and for one call in the receiver's process, so it hits the lookup of the
	// invite's sender and is used up by the time of the second login.
	Players.Sim().GetFaults().ForceResult(TEXT("EOS_Connect_QueryProductUserIdMappings"), EOS_TimedOut, 1, &Players.Process(Me));
	FTandemoraUserId MyProductUser;
	MyProductUser.ProductUserId = Players.Puid(Me);
	EXPECT_TRUE(Players.Call(Sender, [&](FTandemoraErrorCallback Done) { Players.Core(Sender)->SendInvite(MyProductUser, MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	// Its account cannot be held against the block lists, so the invite is not shown.
	EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 0);
	// The log line shows that the invite did arrive and was withheld for the failed lookup; the
	// missing event alone could also mean that it was never delivered.
	EXPECT_TRUE(Players.Process(Me).LogContains(TEXT("could not be looked up")));

	// At the next login the service reports it again among the pending invites, and it is shown,
	// from no one: the service names no sender of an invite that waited.
	Players.Run(Me, [&] { Players.Core(Me)->Logout(); });
	Players.RunFor(1.0);
	ASSERT_TRUE(Players.LogIn(Me).Key.IsSuccess());
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(Me).Count(TEXT("Invite")) == 1; }));
	const TArray<FTandemoraInvite> Invites = Players.Run(Me, [&] { return Players.Core(Me)->GetPendingInvites(); });
	ASSERT_EQ(Invites.Num(), 1);
	// The lobby id is intact, so the invite can still be used to join even though it names no
	// sender.
	EXPECT_EQ(Invites[0].LobbyId, LobbyId);
	EXPECT_FALSE(Invites[0].From.IsValid()) << *Invites[0].From.ToString();
}

// IsUserBlocked gets a member record as the lobby shows it, here with an Epic account that is not
// on any Steam list. Unless it looks at the other linked accounts as the chat filter does, the two
// would give different answers about the same member.
TEST(TandemoraCrossPlayScenario, AskedWhetherAMemberIsBlockedTheCoreAnswersAsItsChatFilterDoesWhateverAccountTheMemberShowsOrClaims)
{
	// Rune, whom Ingrid blocks on Steam, shows the Epic account the service links to him as well, and
	// writes a claim of an account id; Olle is another member.
	constexpr int32 Owner = 0, Blocked = 1, Other = 2;
	for (const FForgedIdClaim& Claim : ForgedIdClaims)
	{
		SCOPED_TRACE(Claim.Name);
		FCrossPlayers Players;
		ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Ingrid"), true)), Owner);
		FCrossPlayer Linked = FCrossPlayer::Named(TEXT("Rune"), true);
		Linked.EOSSettings = TEXT("EpicAccountFromSteam=IfLinked\n");
		ASSERT_EQ(Players.Add(Linked), Blocked);
		ASSERT_EQ(Players.Add(FCrossPlayer::Named(TEXT("Olle"), true)), Other);
		const FString EpicAccount = AddEpicAccount(TEXT("Rune on Epic"), Players.SteamId(Blocked));
		const FString LobbyId = MeetInServiceLobby(Players, { Owner, Blocked, Other });
		ASSERT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId).Num(), 3);
		FSteamNetwork::Get().Block(Players.SteamUser(Owner), Players.SteamUser(Blocked));
		// Both attributes are written: the first makes the owner list the Epic account, the second
		// adds the forged account id. The wait below shows that the listed id is the Epic account
		// the service links and not the claim.
		WriteOwnMemberAttribute(Players, Blocked, LobbyId, TEXT("tdc_platform"), TEXT("2"));
		WriteOwnMemberAttribute(Players, Blocked, LobbyId, TEXT("tdc_platform_id"), *Claim.Expand(Players.SteamId(Other), Players.SteamId(Owner), NobodysSteamId));
		ASSERT_TRUE(Players.RunUntil([&]
		{
			const FTandemoraLobby Lobby = Players.Lobby(Owner);
			const FTandemoraLobbyMember* Listed = FindMember(Lobby, Players.Puid(Blocked));
			return Listed && Listed->UserId.Platform == ETandemoraPlatform::Epic && Listed->UserId.PlatformUserId == EpicAccount.ToLower();
		}));
		// Olle must be answered for before he speaks; otherwise his line could still be held when
		// the chat is counted.
		ASSERT_TRUE(ListedOnceAnswered(Players, Owner, Other).PlatformUserId == Players.SteamId(Other));

		for (int32 Sender : { Blocked, Other })
		{
			EXPECT_TRUE(Players.Call(Sender, [&](FTandemoraErrorCallback Done) { Players.Core(Sender)->SendChatMessage(TEXT("hi"), MoveTemp(Done)); }).IsSuccess());
		}
		Players.RunFor(2.0);
		EXPECT_EQ(Players.Events(Owner).Count(TEXT("Chat")), 1);
		EXPECT_EQ(Players.Events(Owner).Count(*FString::Printf(TEXT("Chat %s %s hi"), *LobbyId, *Players.Puid(Other))), 1);

		// The member records the lobby lists, as a Blueprint asks about them: the same answer as the chat filter's.
		const FTandemoraLobby OwnersLobby = Players.Lobby(Owner);
		for (const FTandemoraLobbyMember& Member : OwnersLobby.Members)
		{
			// The owner's own record is skipped, since the comparison is about the other members,
			// whose chat was judged above.
			if (Member.UserId.ProductUserId == Players.Puid(Owner))
			{
				continue;
			}
			const bool bBlocked = Players.Run(Owner, [&] { return Players.Core(Owner)->IsUserBlocked(Member.UserId); });
			// The expected value is true for Rune and false for Olle, so an answer that was the
			// same for both would fail in one of the two rounds.
			EXPECT_EQ(bBlocked, Member.UserId.ProductUserId == Players.Puid(Blocked)) << *Member.UserId.ToString();
		}
	}
}

// Steam can record a played-with entry only for a Steam account, and a service lobby member has
// none until the service has answered. The test looks at the list before the answer, after it, and
// after further updates.
TEST(TandemoraCrossPlayScenario, SteamHearsOnceWhomASteamPlayerPlayedWithInAServiceLobbyOnceTheServiceNamesTheMembersSteamAccount)
{
	FCrossPlayers Players;
	const int32 Me = Players.Add(FCrossPlayer::Named(TEXT("Sten"), true));
	const int32 Other = Players.Add(FCrossPlayer::Named(TEXT("Olle"), true));
	const int32 Device = Players.Add(FCrossPlayer::Named(TEXT("Dag")));
	const FString LobbyId = MeetInServiceLobby(Players, { Me });
	for (const int32 Index : { Other, Device })
	{
		ASSERT_TRUE(Players.LogIn(Index).Key.IsSuccess());
	}
	// The members are first listed by their product user ids alone, until the service names their accounts.
	FSimFaults& Faults = Players.Sim().GetFaults();
	const TCHAR* const Query = TEXT("EOS_Connect_QueryProductUserIdMappings");
	// Held in this player's process before the others join, which keeps both members without an
	// account long enough to look at Steam's list in that state.
	Faults.Hold(Query, &Players.Process(Me));
	for (const int32 Index : { Other, Device })
	{
		ASSERT_TRUE((Players.Await<FTandemoraLobby>(Index, [&](FTandemoraLobbyCallback Done) { Players.Core(Index)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
	}
	Players.RunFor(1.0);
	// The three members include the player itself. They are all listed by now, so the empty list
	// that follows is due to the missing accounts and not to missing members.
	ASSERT_EQ(Players.Lobby(Me).Members.Num(), 3);
	EXPECT_TRUE(FSteamNetwork::Get().GetPlayedWith(Players.SteamUser(Me)).IsEmpty());
	Faults.Release(Query, &Players.Process(Me));
	EXPECT_EQ(ListedOnceAnswered(Players, Me, Other).PlatformUserId, Players.SteamId(Other));
	// Olle alone is reported: Dag has a device id and no Steam account, and the player itself is
	// not on its own list.
	EXPECT_EQ(FSteamNetwork::Get().GetPlayedWith(Players.SteamUser(Me)), TArray<CSteamID>({ Players.SteamUser(Other) }));

	// Later updates tell Steam nothing more.
	for (const TCHAR* Team : { TEXT("red"), TEXT("blue"), TEXT("green") })
	{
		// Each write changes the value, so it causes a real lobby update. The member's account is
		// known by then, and three updates must not lead to three more reports.
		WriteOwnMemberAttribute(Players, Other, LobbyId, TEXT("team"), Team);
		Players.RunFor(0.5);
	}
	EXPECT_EQ(FSteamNetwork::Get().GetPlayedWith(Players.SteamUser(Me)), TArray<CSteamID>({ Players.SteamUser(Other) }));
}
