// The online core over the EOS backend alone, end to end: three players log in with device ids,
// meet in a lobby, the owner hosts a match on the EOS net driver and publishes its address, the
// members travel over EOS peer-to-peer and appear in it, ending clears the address, and quitting
// leaves the lobby.
#include "Engine/MapRegistry.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "SocketSubsystemEOS.h"
#include "TandemoraEOSTestPlayers.h"

namespace
{
	const TCHAR* const ArenaMap = TEXT("/Game/Maps/EOSArena");
	const TCHAR* const MenuMap = TEXT("/Game/Maps/EOSMenu");

	int32 RegisterMaps()
	{
		FMapRegistry::Get().Register(ArenaMap, FMapDefinition());
		FMapRegistry::Get().Register(MenuMap, FMapDefinition());
		return 0;
	}

	ENetMode NetMode(FEOSTestPlayers& Players, int32 Index)
	{
		return Players.Run(Index, [&] { UWorld* World = Players.Core(Index)->GetWorld(); return World ? World->GetNetMode() : NM_MAX; });
	}

	FString MatchAddressSeenBy(FEOSTestPlayers& Players, int32 Index)
	{
		return Players.Run(Index, [&] { return Players.Core(Index)->GetCurrentLobby().MatchAddress; });
	}
}

TEST(TandemoraEOSScenario, ThreePlayersMeetInALobbyAndPlayAMatchOverEOS)
{
	RegisterMaps();
	FEOSTestPlayers Players(3, EOSSetup(FString(), FString(), { TEXT("Owner"), TEXT("Member1"), TEXT("Member2") }));
	for (int32 Index = 0; Index < 3; ++Index)
	{
		const FTandemoraError Login = Players.LogIn(Index);
		ASSERT_TRUE(Login.IsSuccess()) << *Login.Message;
		EXPECT_EQ(Players.Run(Index, [&] { return Players.Core(Index)->GetLocalUser().ProductUserId; }), Players.Puid(Index));
	}

	FTandemoraLobbySettings Settings;
	Settings.Bucket = TEXT("scenario");
	Settings.MaxMembers = 3;
	FTandemoraError Error;
	const FTandemoraLobby Created = Players.CreateLobby(0, Settings, &Error);
	ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
	for (int32 Index : { 1, 2 })
	{
		FTandemoraLobbySearch Search;
		Search.Bucket = TEXT("scenario");
		TSharedRef<TOptional<TArray<FTandemoraLobby>>> Found = MakeShared<TOptional<TArray<FTandemoraLobby>>>();
		Players.Run(Index, [&] { Players.Core(Index)->FindLobbies(Search, [Found](const FTandemoraError&, const TArray<FTandemoraLobby>& Lobbies) { *Found = Lobbies; }); });
		ASSERT_TRUE(Players.RunUntil([Found] { return Found->IsSet(); }));
		ASSERT_EQ(Found->GetValue().Num(), 1);
		EXPECT_EQ(Found->GetValue()[0].LobbyId, Created.LobbyId);
		Players.JoinLobby(Index, Created.LobbyId, &Error);
		ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
	}
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Run(0, [&] { return Players.Core(0)->GetCurrentLobby().NumMembers; }), 3);

	// The owner hosts on the EOS net driver and publishes "[EOS:<its product user id>]".
	Players.Run(0, [&] { Players.Core(0)->StartMatch(ArenaMap, [](const FTandemoraError&) {}); });
	ASSERT_TRUE(Players.RunUntil([&] { return NetMode(Players, 0) == NM_ListenServer; }, 10.0)) << *Players.Sim().Describe();
	const FString Address = FString::Printf(TEXT("[EOS:%s]"), *Players.Puid(0));
	ASSERT_TRUE(Players.RunUntil([&] { return MatchAddressSeenBy(Players, 1) == Address; }, 10.0)) << *MatchAddressSeenBy(Players, 1);
	EXPECT_TRUE(Players.Run(0, [&] { return Players.Core(0)->GetWorld()->GetNetDriver()->LowLevelGetNetworkNumber().StartsWith(TEXT("EOS:")); }));

	// The members travel to it over EOS and appear in the owner's match.
	ASSERT_TRUE(Players.RunUntil([&] { return NetMode(Players, 1) == NM_Client && NetMode(Players, 2) == NM_Client; }, 20.0)) << *Players.Sim().Describe();
	ASSERT_TRUE(Players.RunUntil([&]
	{
		return Players.Run(0, [&] { UNetDriver* Driver = Players.Core(0)->GetWorld()->GetNetDriver(); return Driver && Driver->ClientConnections.Num() == 2; });
	}, 10.0)) << *Players.Sim().Describe();

	// Ending the match clears the address in the lobby.
	Players.Run(0, [&] { Players.Core(0)->EndMatch(MenuMap, [](const FTandemoraError&) {}); });
	ASSERT_TRUE(Players.RunUntil([&] { return MatchAddressSeenBy(Players, 1).IsEmpty(); }, 10.0));

	// A member quitting leaves the lobby on its way out; the owner sees it go (at the latest when the
	// service finds the membership stale).
	FEOSSimService::Get().SetStaleTimeout(3.0);
	Players.Events(0).Clear();
	Players.Process(2).Quit();
	ASSERT_TRUE(Players.RunUntil([&] { return Players.Events(0).Count(TEXT("MemberLeft")) == 1; }, 10.0));
	EXPECT_TRUE(Players.Process(2).LogContains(FString::Printf(TEXT("Left lobby %s on shutdown"), *Created.LobbyId)));
	EXPECT_EQ(FEOSSimService::Get().GetLobbyMembers(Created.LobbyId).Num(), 2);
	for (int32 Index : { 0, 1 })
	{
		EXPECT_TRUE(Players.Run(Index, [] { return FSocketSubsystemEOS::GetMisuses(); }).IsEmpty());
	}
}
