// Who a member of a Steam lobby is, between Steam players who are logged in to the EOS service:
// Steam names each member by its Steam id, and the service says which product user id that Steam
// account has. What a member writes of itself ("tdc_puid", the owner's "tdc_owner_puid") decides
// nothing: reports, the recent players and every lookup by product user id reach the player the
// service names, and a block on any account the service links to it holds.
#include "CrossPlayPlayers.h"

#include "TandemoraSteamText.h"

namespace
{
	const TCHAR* const SteamLobbies = TEXT("LobbyService=PlatformOnly\n");

	/** The owner, an innocent member and the member who writes claims, all on Steam, in one Steam lobby. */
	struct FSteamLobbyOfThree
	{
		static constexpr int32 Owner = 0;
		static constexpr int32 Member = 1;
		static constexpr int32 Forger = 2;

		FCrossPlayers Players;
		FString LobbyId;

		/** With bEpicAccounts each player has an Epic account too, linked to its Steam account, and logs in with both. */
		explicit FSteamLobbyOfThree(bool bEpicAccounts = false)
		{
			const TCHAR* const Names[] = { TEXT("Ingrid"), TEXT("Kofi"), TEXT("Bjørn") };
			for (const TCHAR* Name : Names)
			{
				FCrossPlayer Player = FCrossPlayer::Named(Name, true);
				Player.CoreSettings = SteamLobbies;
				Player.EOSSettings = bEpicAccounts ? TEXT("EpicAccountFromSteam=IfLinked\n") : TEXT("");
				const int32 Index = Players.Add(Player);
				EpicAccounts.Add(bEpicAccounts ? AddEpicAccount(FString(Name) + TEXT(" on Epic"), Players.SteamId(Index)) : FString());
			}
		}

		/** Each player's Epic account, when it has one. */
		TArray<FString> EpicAccounts;

		/** Everyone logs in, the owner opens a Steam lobby and the others join it; false when any of it failed. */
		bool Meet()
		{
			return LogInAll() && OpenAndJoin();
		}

		bool LogInAll()
		{
			for (int32 Index : { Owner, Member, Forger })
			{
				const TPair<FTandemoraError, FTandemoraUserId> Login = Players.LogIn(Index);
				EXPECT_TRUE(Login.Key.IsSuccess()) << *Login.Key.Message;
				if (!Login.Key.IsSuccess() || Players.Puid(Index).IsEmpty())
				{
					return false;
				}
			}
			return true;
		}

		bool OpenAndJoin()
		{
			const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Owner, [&](FTandemoraLobbyCallback Done) { Players.Core(Owner)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
			EXPECT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
			EXPECT_FALSE(Created.Value.bTandemora);
			LobbyId = Created.Value.LobbyId;
			for (int32 Index : { Member, Forger })
			{
				const TPair<FTandemoraError, FTandemoraLobby> Joined = Players.Await<FTandemoraLobby>(Index, [&](FTandemoraLobbyCallback Done) { Players.Core(Index)->JoinLobby(LobbyId, MoveTemp(Done)); });
				EXPECT_TRUE(Joined.Key.IsSuccess()) << *Joined.Key.Message;
				if (!Joined.Key.IsSuccess())
				{
					return false;
				}
			}
			return Players.RunUntil([&] { return Players.Events(Owner).Count(TEXT("MemberJoined")) == 2; });
		}

		/** The product user id the player's core gives the member of that Steam account; "(none)" when it is not a member. */
		FString PuidSeenBy(int32 Viewer, int32 Seen)
		{
			const FString SteamId = Players.SteamId(Seen);
			const FTandemoraLobby Lobby = Players.Lobby(Viewer);
			const FTandemoraLobbyMember* Found = Lobby.Members.FindByPredicate([&](const FTandemoraLobbyMember& M) { return M.UserId.PlatformUserId == SteamId; });
			return Found ? Found->UserId.ProductUserId : FString(TEXT("(none)"));
		}

		FTandemoraUserId MemberSeenBy(int32 Viewer, int32 Seen)
		{
			const FString SteamId = Players.SteamId(Seen);
			const FTandemoraLobby Lobby = Players.Lobby(Viewer);
			const FTandemoraLobbyMember* Found = Lobby.Members.FindByPredicate([&](const FTandemoraLobbyMember& M) { return M.UserId.PlatformUserId == SteamId; });
			return Found ? Found->UserId : FTandemoraUserId();
		}

		/** The player writes its own member data on Steam, as a modified game would. */
		void WriteOwnMemberData(int32 Index, const TCHAR* Key, const FString& Value)
		{
			FSteamNetwork::Get().WriteMemberDataRaw(CSteamID(TandemoraSteam::ParseSteamId(LobbyId)), Players.SteamUser(Index), Key, Value);
		}

		/** The reported product user id of the service's newest report, after the owner reported User. */
		FString Report(const FTandemoraUserId& User)
		{
			const int32 Before = FEOSSimService::Get().GetReports().Num();
			const FTandemoraError Error = Players.Call(Owner, [&](FTandemoraErrorCallback Done) { Players.Core(Owner)->ReportPlayer(User, ETandemoraReportCategory::Cheating, TEXT("aimbot"), MoveTemp(Done)); });
			EXPECT_TRUE(Error.IsSuccess()) << *Error.Message;
			const TArray<FEOSSimReport>& Reports = FEOSSimService::Get().GetReports();
			return Reports.Num() == Before + 1 ? Reports.Last().ReportedUserId : FString(TEXT("(no report)"));
		}
	};
}

TEST(TandemoraSteamLobbyIdentity, AMembersProductUserIdIsTheOneTheServiceLinksToItsSteamIdAndComesWithTheAnswer)
{
	FSteamLobbyOfThree Lobby;
	FCrossPlayers& Players = Lobby.Players;
	ASSERT_TRUE(Lobby.Meet());
	const int32 Owner = FSteamLobbyOfThree::Owner;

	// Until the service answers, a member has no product user id; then it has its own, and nothing else in between.
	TArray<FString> Seen;
	ASSERT_TRUE(Players.RunUntil([&]
	{
		Seen.AddUnique(Lobby.PuidSeenBy(Owner, FSteamLobbyOfThree::Forger));
		return Seen.Last() == Players.Puid(FSteamLobbyOfThree::Forger);
	}));
	for (const FString& Puid : Seen)
	{
		EXPECT_TRUE(Puid.IsEmpty() || Puid == TEXT("(none)") || Puid == Players.Puid(FSteamLobbyOfThree::Forger)) << *Puid;
	}
	for (int32 Viewer : { FSteamLobbyOfThree::Owner, FSteamLobbyOfThree::Member, FSteamLobbyOfThree::Forger })
	{
		for (int32 Member : { FSteamLobbyOfThree::Owner, FSteamLobbyOfThree::Member, FSteamLobbyOfThree::Forger })
		{
			EXPECT_TRUE(Players.RunUntil([&] { return Lobby.PuidSeenBy(Viewer, Member) == Players.Puid(Member); })) << Viewer << " sees " << Member;
		}
	}
	// The owner is the same record as its member.
	EXPECT_EQ(Players.Lobby(FSteamLobbyOfThree::Member).Owner.ProductUserId, Players.Puid(Owner));

	// Reports and recent players reach the members the service names.
	EXPECT_EQ(Lobby.Report(Lobby.MemberSeenBy(Owner, FSteamLobbyOfThree::Member)), Players.Puid(FSteamLobbyOfThree::Member));
	EXPECT_EQ(Lobby.Report(Lobby.MemberSeenBy(Owner, FSteamLobbyOfThree::Forger)), Players.Puid(FSteamLobbyOfThree::Forger));
	const TArray<FTandemoraRecentPlayer> Recent = Players.Run(Owner, [&] { return Players.Core(Owner)->GetRecentPlayers(); });
	ASSERT_EQ(Recent.Num(), 2);
	for (const FTandemoraRecentPlayer& Player : Recent)
	{
		const int32 Index = Player.UserId.PlatformUserId == Players.SteamId(FSteamLobbyOfThree::Member) ? FSteamLobbyOfThree::Member : FSteamLobbyOfThree::Forger;
		EXPECT_EQ(Player.UserId.PlatformUserId, Players.SteamId(Index));
		EXPECT_EQ(Player.UserId.ProductUserId, Players.Puid(Index));
	}
}

TEST(TandemoraSteamLobbyIdentity, WhatAMemberWritesAsItsProductUserIdDecidesNothing)
{
	for (const FForgedIdClaim& Claim : ForgedIdClaims)
	{
		SCOPED_TRACE(Claim.Name);
		FSteamLobbyOfThree Lobby;
		FCrossPlayers& Players = Lobby.Players;
		ASSERT_TRUE(Lobby.Meet());
		const int32 Owner = FSteamLobbyOfThree::Owner;
		const int32 Member = FSteamLobbyOfThree::Member;
		const int32 Forger = FSteamLobbyOfThree::Forger;
		// The owner is the local player who looks at the forger.
		const FString Claimed = Claim.Expand(Players.Puid(Member), Players.Puid(Owner), TEXT("0002aaaabbbbccccddddeeeeffff0000"));

		Lobby.WriteOwnMemberData(Forger, TEXT("tdc_puid"), Claimed);
		Players.RunFor(1.0);
		EXPECT_TRUE(Players.RunUntil([&] { return Lobby.PuidSeenBy(Owner, Forger) == Players.Puid(Forger); }));
		EXPECT_EQ(Lobby.PuidSeenBy(Owner, Member), Players.Puid(Member));
		EXPECT_EQ(Lobby.PuidSeenBy(Member, Forger), Players.Puid(Forger));
		const int32 QuestionsAsked = Players.CountEOSCalls(Owner, TEXT("EOS_Connect_QueryExternalAccountMappings"));

		// A report about the forger reaches the forger, and one about the member the member.
		EXPECT_EQ(Lobby.Report(Lobby.MemberSeenBy(Owner, Forger)), Players.Puid(Forger));
		EXPECT_EQ(Lobby.Report(Lobby.MemberSeenBy(Owner, Member)), Players.Puid(Member));

		// A new claim before each lobby update: the recent players still hold each player once, and
		// the owner asks the service nothing more.
		for (int32 Round = 0; Round < 20; ++Round)
		{
			Lobby.WriteOwnMemberData(Forger, TEXT("tdc_puid"), FString::Printf(TEXT("%s%d"), *Claimed, Round));
			Players.RunFor(0.2);
		}
		// A product user id the service named is kept for the lobby: long past the wait after which a
		// member linked to none is asked about again, a new claim still asks nothing.
		Players.RunFor(UTandemoraBackend_Steam::ProductUserIdRetrySeconds + 1.0);
		Lobby.WriteOwnMemberData(Forger, TEXT("tdc_puid"), Claimed);
		Players.RunFor(1.0);
		const TArray<FTandemoraRecentPlayer> Recent = Players.Run(Owner, [&] { return Players.Core(Owner)->GetRecentPlayers(); });
		EXPECT_EQ(Recent.Num(), 2);
		EXPECT_EQ(Recent.FilterByPredicate([&](const FTandemoraRecentPlayer& P) { return P.UserId.ProductUserId == Players.Puid(Forger) && P.UserId.PlatformUserId == Players.SteamId(Forger); }).Num(), 1);
		EXPECT_EQ(Recent.FilterByPredicate([&](const FTandemoraRecentPlayer& P) { return P.UserId.ProductUserId == Players.Puid(Member) && P.UserId.PlatformUserId == Players.SteamId(Member); }).Num(), 1);
		EXPECT_EQ(Lobby.PuidSeenBy(Owner, Forger), Players.Puid(Forger));
		EXPECT_EQ(Lobby.PuidSeenBy(Owner, Member), Players.Puid(Member));
		EXPECT_EQ(Players.CountEOSCalls(Owner, TEXT("EOS_Connect_QueryExternalAccountMappings")), QuestionsAsked);
	}
}

TEST(TandemoraSteamLobbyIdentity, AMemberTheServiceLinksToNoProductUserIdHasNoneAndIsAskedAboutAgainOnlyAfterAWhile)
{
	// The third player never logs in to the service: the service links its Steam account to no one.
	FSteamLobbyOfThree Lobby;
	FCrossPlayers& Players = Lobby.Players;
	const int32 Owner = FSteamLobbyOfThree::Owner;
	const int32 Offline = FSteamLobbyOfThree::Forger;
	for (int32 Index : { Owner, FSteamLobbyOfThree::Member })
	{
		ASSERT_TRUE(Players.LogIn(Index).Key.IsSuccess());
	}
	const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Owner, [&](FTandemoraLobbyCallback Done) { Players.Core(Owner)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
	ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
	Lobby.LobbyId = Created.Value.LobbyId;
	ASSERT_TRUE((Players.Await<FTandemoraLobby>(Offline, [&](FTandemoraLobbyCallback Done) { Players.Core(Offline)->JoinLobby(Lobby.LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(Owner).Count(TEXT("MemberJoined")) == 1; }));
	Players.RunFor(1.0);
	const int32 Asked = Players.CountEOSCalls(Owner, TEXT("EOS_Connect_QueryExternalAccountMappings"));
	EXPECT_GE(Asked, 1);
	EXPECT_EQ(Lobby.PuidSeenBy(Owner, Offline), FString());

	// It writes whatever it likes, often: no product user id, and no new question for a while.
	for (int32 Round = 0; Round < 20; ++Round)
	{
		Lobby.WriteOwnMemberData(Offline, TEXT("tdc_puid"), FString::Printf(TEXT("%s%d"), *Players.Puid(FSteamLobbyOfThree::Member), Round));
		Players.RunFor(0.5);
	}
	EXPECT_EQ(Lobby.PuidSeenBy(Owner, Offline), FString());
	EXPECT_EQ(Players.CountEOSCalls(Owner, TEXT("EOS_Connect_QueryExternalAccountMappings")), Asked);
	const TArray<FTandemoraRecentPlayer> Recent = Players.Run(Owner, [&] { return Players.Core(Owner)->GetRecentPlayers(); });
	EXPECT_EQ(Recent.Num(), 1);

	// A report about it goes by its Steam id, and the service knows no such player.
	FTandemoraError Reported;
	Reported = Players.Call(Owner, [&](FTandemoraErrorCallback Done) { Players.Core(Owner)->ReportPlayer(Lobby.MemberSeenBy(Owner, Offline), ETandemoraReportCategory::Cheating, TEXT("x"), MoveTemp(Done)); });
	EXPECT_EQ(Reported.Result, ETandemoraResult::NotFound);

	// It logs in; once the wait is over, its next update is asked about and it has its id.
	ASSERT_TRUE(Players.LogIn(Offline).Key.IsSuccess());
	Players.RunFor(UTandemoraBackend_Steam::ProductUserIdRetrySeconds);
	Lobby.WriteOwnMemberData(Offline, TEXT("tdc_puid"), TEXT("again"));
	EXPECT_TRUE(Players.RunUntil([&] { return Lobby.PuidSeenBy(Owner, Offline) == Players.Puid(Offline); }));
}

TEST(TandemoraSteamLobbyIdentity, AFailedLookupLeavesTheMemberWithoutAProductUserIdUntilItIsAskedAgainAfterAWhile)
{
	FSteamLobbyOfThree Lobby;
	FCrossPlayers& Players = Lobby.Players;
	const int32 Owner = FSteamLobbyOfThree::Owner;
	const int32 Forger = FSteamLobbyOfThree::Forger;
	ASSERT_TRUE(Lobby.LogInAll());
	// Every question the owner asks about the members fails, until the service is back.
	Players.Sim().GetFaults().ForceResult(TEXT("EOS_Connect_QueryExternalAccountMappings"), (int32)EOS_EResult::EOS_TimedOut, 0, &Players.Process(Owner));
	ASSERT_TRUE(Lobby.OpenAndJoin());
	Players.RunFor(1.0);
	const int32 Asked = Players.CountEOSCalls(Owner, TEXT("EOS_Connect_QueryExternalAccountMappings"));
	EXPECT_GE(Asked, 1);
	EXPECT_EQ(Lobby.PuidSeenBy(Owner, Forger), FString());
	EXPECT_EQ(Lobby.PuidSeenBy(Owner, FSteamLobbyOfThree::Member), FString());
	Players.Sim().GetFaults().ClearAll();

	// The forger's claims do not bring the question back early, nor does the claim stand in for the answer.
	for (int32 Round = 0; Round < 10; ++Round)
	{
		Lobby.WriteOwnMemberData(Forger, TEXT("tdc_puid"), FString::Printf(TEXT("%s%d"), *Players.Puid(FSteamLobbyOfThree::Member), Round));
		Players.RunFor(0.5);
	}
	EXPECT_EQ(Players.CountEOSCalls(Owner, TEXT("EOS_Connect_QueryExternalAccountMappings")), Asked);
	EXPECT_EQ(Lobby.PuidSeenBy(Owner, Forger), FString());

	// After the wait, the next lobby update asks again, and the answer names each member.
	Players.RunFor(UTandemoraBackend_Steam::ProductUserIdRetrySeconds);
	Lobby.WriteOwnMemberData(Forger, TEXT("tdc_puid"), TEXT("again"));
	EXPECT_TRUE(Players.RunUntil([&] { return Lobby.PuidSeenBy(Owner, Forger) == Players.Puid(Forger); }));
	EXPECT_EQ(Lobby.PuidSeenBy(Owner, FSteamLobbyOfThree::Member), Players.Puid(FSteamLobbyOfThree::Member));
}

TEST(TandemoraSteamLobbyIdentity, ALobbyFoundFromOutsideHasNoOwnerWhateverItsOwnerWritesAndShowsTheRealOneToAMember)
{
	// Kofi searches; his Steam friend Bjørn hosts and writes claims of who owns the lobby; Ingrid is
	// the other player whose ids a claim can name.
	constexpr int32 Other = FSteamLobbyOfThree::Owner, Seeker = FSteamLobbyOfThree::Member, Host = FSteamLobbyOfThree::Forger;
	for (const FForgedIdClaim& Claim : ForgedIdClaims)
	{
		SCOPED_TRACE(Claim.Name);
		FSteamLobbyOfThree Lobby;
		FCrossPlayers& Players = Lobby.Players;
		ASSERT_TRUE(Lobby.LogInAll());
		FSteamNetwork::Get().Befriend(Players.SteamUser(Seeker), Players.SteamUser(Host));
		const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Host, [&](FTandemoraLobbyCallback Done) { Players.Core(Host)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
		ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
		ASSERT_FALSE(Created.Value.bTandemora);
		Lobby.LobbyId = Created.Value.LobbyId;
		const CSteamID SteamLobby(TandemoraSteam::ParseSteamId(Lobby.LobbyId));
		Players.RunFor(1.0);

		// The host's game keeps what it wrote: it does not hear of the writes, so it never writes its own keys back.
		Players.Sim().GetFaults().Hold(TEXT("Steam.Callback.505"), &Players.Process(Host));
		FSteamNetwork::Get().WriteLobbyDataRaw(SteamLobby, TEXT("tdc_owner"), Claim.Expand(Players.SteamId(Other), Players.SteamId(Seeker), TEXT("76561198999999999")));
		FSteamNetwork::Get().WriteLobbyDataRaw(SteamLobby, TEXT("tdc_owner_puid"), Claim.Expand(Players.Puid(Other), Players.Puid(Seeker), TEXT("0002aaaabbbbccccddddeeeeffff0000")));
		Players.RunFor(0.5);

		// Found by search or asked about by id from outside: Steam names no owner, and nor does the core.
		const TPair<FTandemoraError, TArray<FTandemoraLobby>> Found = Players.Await<TArray<FTandemoraLobby>>(Seeker, [&](FTandemoraLobbyListCallback Done) { Players.Core(Seeker)->FindLobbies(FTandemoraLobbySearch(), MoveTemp(Done)); });
		ASSERT_TRUE(Found.Key.IsSuccess()) << *Found.Key.Message;
		const FTandemoraLobby* Listed = Found.Value.FindByPredicate([&](const FTandemoraLobby& L) { return L.LobbyId == Lobby.LobbyId; });
		ASSERT_NE(Listed, nullptr);
		EXPECT_FALSE(Listed->Owner.IsValid()) << *Listed->Owner.ToString();
		const TPair<FTandemoraError, FTandemoraLobby> Queried = Players.Await<FTandemoraLobby>(Seeker, [&](FTandemoraLobbyCallback Done) { Players.Core(Seeker)->GetPlatformBackend()->QueryLobby(Lobby.LobbyId, MoveTemp(Done)); });
		ASSERT_TRUE(Queried.Key.IsSuccess()) << *Queried.Key.Message;
		EXPECT_FALSE(Queried.Value.Owner.IsValid()) << *Queried.Value.Owner.ToString();

		// Once in, the owner is the one Steam names, with the product user id the service links to it,
		// in the lobby and in a search alike.
		Players.Sim().GetFaults().Clear(TEXT("Steam.Callback.505"));
		ASSERT_TRUE((Players.Await<FTandemoraLobby>(Seeker, [&](FTandemoraLobbyCallback Done) { Players.Core(Seeker)->JoinLobby(Lobby.LobbyId, MoveTemp(Done)); }).Key.IsSuccess()));
		EXPECT_TRUE(Players.RunUntil([&] { return Players.Lobby(Seeker).Owner.ProductUserId == Players.Puid(Host); }));
		EXPECT_EQ(Players.Lobby(Seeker).Owner.PlatformUserId, Players.SteamId(Host));
		FTandemoraLobbySearch Inside;
		Inside.bIncludeUnjoinable = true;
		const TPair<FTandemoraError, TArray<FTandemoraLobby>> FoundInside = Players.Await<TArray<FTandemoraLobby>>(Seeker, [&](FTandemoraLobbyListCallback Done) { Players.Core(Seeker)->FindLobbies(Inside, MoveTemp(Done)); });
		const FTandemoraLobby* ListedInside = FoundInside.Value.FindByPredicate([&](const FTandemoraLobby& L) { return L.LobbyId == Lobby.LobbyId; });
		ASSERT_NE(ListedInside, nullptr);
		EXPECT_EQ(ListedInside->Owner.Platform, ETandemoraPlatform::Steam);
		EXPECT_EQ(ListedInside->Owner.PlatformUserId, Players.SteamId(Host));
		EXPECT_EQ(ListedInside->Owner.ProductUserId, Players.Puid(Host));
	}
}

TEST(TandemoraSteamLobbyIdentity, WhatTheOwnerWritesAsItsProductUserIdDecidesNothingForItsMembers)
{
	for (const FForgedIdClaim& Claim : ForgedIdClaims)
	{
		SCOPED_TRACE(Claim.Name);
		FSteamLobbyOfThree Lobby;
		FCrossPlayers& Players = Lobby.Players;
		ASSERT_TRUE(Lobby.Meet());
		const int32 Owner = FSteamLobbyOfThree::Owner;
		const CSteamID SteamLobby(TandemoraSteam::ParseSteamId(Lobby.LobbyId));
		// The owner's game keeps what it writes: it does not hear of the writes, so it never writes its own keys back.
		Players.Sim().GetFaults().Hold(TEXT("Steam.Callback.505"), &Players.Process(Owner));
		for (const int32 Viewer : { FSteamLobbyOfThree::Member, FSteamLobbyOfThree::Forger })
		{
			SCOPED_TRACE(Viewer);
			const FString Claimed = Claim.Expand(Players.Puid(FSteamLobbyOfThree::Forger + FSteamLobbyOfThree::Member - Viewer), Players.Puid(Viewer), TEXT("0002aaaabbbbccccddddeeeeffff0000"));
			FSteamNetwork::Get().WriteLobbyDataRaw(SteamLobby, TEXT("tdc_owner_puid"), Claimed);
			Lobby.WriteOwnMemberData(Owner, TEXT("tdc_puid"), Claimed);
			Players.RunFor(1.0);
			ASSERT_EQ(Players.Run(Owner, [&] { return FString(SteamMatchmaking()->GetLobbyData(SteamLobby, "tdc_owner_puid")); }), Claimed) << "the claim stands in the lobby";
			EXPECT_TRUE(Players.RunUntil([&] { return Players.Lobby(Viewer).Owner.ProductUserId == Players.Puid(Owner); }));
			EXPECT_EQ(Players.Lobby(Viewer).Owner.PlatformUserId, Players.SteamId(Owner));
			EXPECT_EQ(Lobby.PuidSeenBy(Viewer, Owner), Players.Puid(Owner));
		}
	}
}

TEST(TandemoraSteamLobbyIdentity, ABlockOnAnyAccountTheServiceLinksToAMemberHoldsForItsChatItsInviteAndTheCoresAnswer)
{
	// Ingrid blocks Bjørn by his Epic account, which the service links to him, or by his Steam id;
	// Kofi is the member she does not block. Each of them writes and invites her.
	enum class EBlock : uint8 { EpicAccount, SteamId };
	for (const EBlock Block : { EBlock::EpicAccount, EBlock::SteamId })
	{
		SCOPED_TRACE(Block == EBlock::EpicAccount ? "the linked Epic account" : "the Steam id");
		FSteamLobbyOfThree Lobby(/*bEpicAccounts*/ true);
		FCrossPlayers& Players = Lobby.Players;
		constexpr int32 Owner = FSteamLobbyOfThree::Owner, Member = FSteamLobbyOfThree::Member, Blocked = FSteamLobbyOfThree::Forger;
		ASSERT_TRUE(Lobby.LogInAll());
		// A player logged in through its Epic account links its Steam account to its product user id next.
		for (const int32 Index : { Owner, Member, Blocked })
		{
			ASSERT_TRUE(Players.RunUntil([&] { return Players.Process(Index).LogContains(TEXT("Linked the Steam account to the tandemora player")); }));
		}
		if (Block == EBlock::EpicAccount)
		{
			FEOSSimService::Get().SetBlockedUsers(Lobby.EpicAccounts[Owner], { Lobby.EpicAccounts[Blocked] });
		}
		else
		{
			FSteamNetwork::Get().Block(Players.SteamUser(Owner), Players.SteamUser(Blocked));
		}
		// Until the service answers for a member's accounts its chat waits, and it has no product user id.
		FSimFaults& Faults = Players.Sim().GetFaults();
		const TCHAR* const AccountsQuery = TEXT("EOS_Connect_QueryProductUserIdMappings");
		Faults.Hold(AccountsQuery, &Players.Process(Owner));
		ASSERT_TRUE(Lobby.OpenAndJoin());
		auto Chat = [&](int32 Sender, const TCHAR* Text)
		{
			EXPECT_TRUE(Players.Call(Sender, [&](FTandemoraErrorCallback Done) { Players.Core(Sender)->SendChatMessage(Text, MoveTemp(Done)); }).IsSuccess());
		};
		Chat(Blocked, TEXT("first"));
		Chat(Member, TEXT("first"));
		Players.RunFor(2.0);
		EXPECT_EQ(Players.Events(Owner).Count(TEXT("Chat")), 0) << "no block list can judge them yet";
		EXPECT_EQ(Lobby.PuidSeenBy(Owner, Blocked), FString());
		Faults.Release(AccountsQuery, &Players.Process(Owner));
		ASSERT_TRUE(Players.RunUntil([&] { return Lobby.PuidSeenBy(Owner, Blocked) == Players.Puid(Blocked) && Lobby.PuidSeenBy(Owner, Member) == Players.Puid(Member); }));
		Players.RunFor(1.0);
		const FString MemberChat = FString::Printf(TEXT("Chat %s %s first"), *Lobby.LobbyId, *Players.Puid(Member));
		EXPECT_EQ(Players.Events(Owner).Matching(TEXT("Chat")), TArray<FString>({ MemberChat }));

		// Once answered: the core says the blocked member is blocked, and hides its chat.
		EXPECT_TRUE(Players.Run(Owner, [&] { return Players.Core(Owner)->IsUserBlocked(Lobby.MemberSeenBy(Owner, Blocked)); }));
		EXPECT_FALSE(Players.Run(Owner, [&] { return Players.Core(Owner)->IsUserBlocked(Lobby.MemberSeenBy(Owner, Member)); }));
		Chat(Blocked, TEXT("again"));
		Chat(Member, TEXT("again"));
		Players.RunFor(1.0);
		EXPECT_EQ(Players.Events(Owner).Count(TEXT("Chat")), 2);
		EXPECT_EQ(Players.Events(Owner).Count(*FString::Printf(TEXT("Chat %s %s again"), *Lobby.LobbyId, *Players.Puid(Member))), 1);

		// Each opens a Steam lobby of its own and invites her there by Steam: only the member's invite is kept and announced.
		FTandemoraUserId OwnerOnSteam;
		OwnerOnSteam.Platform = ETandemoraPlatform::Steam;
		OwnerOnSteam.PlatformUserId = Players.SteamId(Owner);
		TMap<int32, FString> InvitedTo;
		for (const int32 Sender : { Blocked, Member })
		{
			Players.Call(Sender, [&](FTandemoraErrorCallback Done) { Players.Core(Sender)->LeaveLobby(MoveTemp(Done)); });
			const TPair<FTandemoraError, FTandemoraLobby> Own = Players.Await<FTandemoraLobby>(Sender, [&](FTandemoraLobbyCallback Done) { Players.Core(Sender)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
			ASSERT_TRUE(Own.Key.IsSuccess()) << *Own.Key.Message;
			InvitedTo.Add(Sender, Own.Value.LobbyId);
			const FTandemoraError Sent = Players.Call(Sender, [&](FTandemoraErrorCallback Done) { Players.Core(Sender)->SendInvite(OwnerOnSteam, MoveTemp(Done)); });
			EXPECT_TRUE(Sent.IsSuccess()) << *Sent.Message;
		}
		Players.RunFor(2.0);
		const TArray<FTandemoraInvite> Invites = Players.Run(Owner, [&] { return Players.Core(Owner)->GetPendingInvites(); });
		ASSERT_EQ(Invites.Num(), 1);
		EXPECT_EQ(Invites[0].LobbyId, InvitedTo[Member]);
		EXPECT_EQ(Invites[0].From.PlatformUserId, Players.SteamId(Member));
		EXPECT_EQ(Invites[0].From.ProductUserId, Players.Puid(Member));
		EXPECT_EQ(Players.Events(Owner).Count(TEXT("Invite")), 1);
	}
}
