// Every message a peer sends on the game connection, handled as the driver handles what arrives:
// on a host (a connection that has only said hello, and one that has joined and sees two actors,
// one its own) and on a client (its connection to the host). The host's driver is the Steam
// sockets driver, so a hello's player id is checked against the peer the transport names.
// Input: messages, each a byte choosing the connection (0: hello, 1: joined, 2: client), a 16-bit
// little-endian length and the message's bytes.
// Invariants: no crash and no allocation past libFuzzer's malloc limit; a welcomed hello's player
// id is none or the transport's Steam user; a call to the host runs only for the actor the sending
// connection owns, and only calls of the side they run on run. Each input meets the connections as
// the fixture made them and leaves nothing behind (what it spawned is destroyed and freed), so the
// leak check stays on.
// TANDEMORA_NETLINK_SEEDS=<dir> writes well-formed messages of each kind there instead.
#include "Engine/ActorChannel.h"
#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "GameFramework/OnlineReplStructs.h"
#include "GameFramework/PlayerController.h"
#include "Misc/ProcessContext.h"
#include "NetDriverProtocol.h"
#include "NetLinkFuzzTypes.h"
#include "Online/CoreOnline.h"
#include "SteamSocketsNetDriver.h"
#include "UObject/FunctionParms.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace
{
	using namespace UE::Net::Private;

	const TCHAR* const MapPath = TEXT("/Game/Maps/NetLinkFuzz");
	constexpr uint64 PeerSteamId = 76561197960287930ull;
	constexpr int32 MaxMessagesPerInput = 32;

	/** One simulated game process with its map loaded. */
	struct FNetLinkProcess
	{
		explicit FNetLinkProcess(const TCHAR* Name)
			: Process(std::make_unique<FProcessContext>(Name))
		{
			FScopedProcessContext Scope(*Process);
			UGameEngine* Engine = FEngineLoop::Init(false);
			FUZZ_CHECK(Engine != nullptr && Engine->GameInstance != nullptr);
			GameInstance = Engine->GameInstance;
			FString Error;
			FUZZ_CHECK(Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(MapPath), nullptr, Error));
			World = GameInstance->GetWorld();
			FUZZ_CHECK(World != nullptr);
		}

		FScopedProcessContext Enter() const { return FScopedProcessContext(*Process); }

		std::unique_ptr<FProcessContext> Process;
		UGameInstance* GameInstance = nullptr;
		UWorld* World = nullptr;
	};

	struct FNetLinkFixture
	{
		FNetLinkFixture()
		{
			FMapRegistry::Get().Register(MapPath, FMapDefinition());
			Host = std::make_unique<FNetLinkProcess>(TEXT("NetLinkHost"));
			Client = std::make_unique<FNetLinkProcess>(TEXT("NetLinkClient"));
			{
				auto Scope = Host->Enter();
				HostDriver = NewObject<USteamSocketsNetDriver>();
				HostDriver->SetWorld(Host->World);
				// The joined connection's player and another player, each with its own actor.
				OwnPlayer = Host->World->SpawnActor<APlayerController>();
				OtherPlayer = Host->World->SpawnActor<APlayerController>();
				FActorSpawnParameters Params;
				Params.Owner = OwnPlayer;
				OwnActor = Host->World->SpawnActor<ANetLinkFuzzActor>(Params);
				Params.Owner = OtherPlayer;
				OtherActor = Host->World->SpawnActor<ANetLinkFuzzActor>(Params);
				FUZZ_CHECK(OwnPlayer && OtherPlayer && OwnActor && OtherActor);
				OwnGUID = HostDriver->GetOrAssignNetGUID(OwnActor);
				OtherGUID = HostDriver->GetOrAssignNetGUID(OtherActor);
			}
			{
				auto Scope = Client->Enter();
				ClientDriver = NewObject<USteamSocketsNetDriver>();
				ClientDriver->SetWorld(Client->World);
				if (ULocalPlayer* LocalPlayer = Client->GameInstance->GetFirstGamePlayer())
				{
					ClientPlayerController = LocalPlayer->PlayerController;
				}
				ClientActors = Client->World->PersistentLevel->Actors;
			}
		}

		/** Under a fixed name: the last input's connection of that name is freed, so no new name is made per input. */
		UNetLinkFuzzConnection* MakeConnection(UNetDriver* Driver, const TCHAR* Name)
		{
			UNetLinkFuzzConnection* Connection = NewObject<UNetLinkFuzzConnection>((UObject*)GetTransientPackage(), FName(Name));
			Connection->RemoteAddress = FString::Printf(TEXT("steam.%llu:7777"), PeerSteamId);
			Connection->Driver = Driver;
			Connection->SetConnectionState(USOCK_Pending);
			return Connection;
		}

		/**
		 * The next input's connections: as the host accepted them, and the client's once connected. They
		 * are made as the last input's are freed, so an input that made nothing keeps nothing. The joined
		 * one is kept while it is as it was made (opening an actor channel names it for the process's life).
		 */
		void PrepareConnections()
		{
			{
				auto Scope = Host->Enter();
				if (HelloConnection == nullptr)
				{
					HelloConnection = MakeConnection(HostDriver, TEXT("HelloConnection"));
					HostDriver->ClientConnections.Add(HelloConnection);
				}
				if (JoinedConnection == nullptr)
				{
					JoinedConnection = MakeConnection(HostDriver, TEXT("JoinedConnection"));
					HostDriver->ClientConnections.Add(JoinedConnection);
					JoinedConnection->bWelcomed = true;
					JoinedConnection->bJoined = true;
					JoinedConnection->SetConnectionState(USOCK_Open);
					OwnPlayer->NetConnection = JoinedConnection;
					JoinedConnection->CreateActorChannel(OwnActor, OwnGUID)->bOpened = true;
					JoinedConnection->CreateActorChannel(OtherActor, OtherGUID)->bOpened = true;
					FNetLinkFuzzCalls& Calls = FNetLinkFuzzCalls::Get();
					Calls.OwnedBy.Reset();
					Calls.OwnedBy.Add(JoinedConnection, OwnActor);
				}
			}
			{
				auto Scope = Client->Enter();
				if (ClientConnection == nullptr)
				{
					ClientConnection = MakeConnection(ClientDriver, TEXT("ClientConnection"));
					ClientDriver->ServerConnection = ClientConnection;
				}
			}
		}

		/** Closes the input's connections, destroys what they made and frees it; the next input meets the fixture as built. */
		void EndInput()
		{
			{
				auto Scope = Host->Enter();
				const bool bJoinedTouched = JoinedConnection->IsClosingOrClosed() || JoinedConnection->GetActorChannels().Num() != 2;
				ForgetHostConnection(HelloConnection);
				if (bJoinedTouched)
				{
					ForgetHostConnection(JoinedConnection);
					OwnPlayer->NetConnection = nullptr;
					FNetLinkFuzzCalls::Get().OwnedBy.Reset();
				}
				if (JoinedConnection != nullptr)
				{
					JoinedConnection->UpdateAcks();
				}
				CollectGarbage();
				ForgetLoggedLines();
			}
			{
				auto Scope = Client->Enter();
				// What the host's messages spawned: the actors of open channels, and any other actor the
				// world holds now (a spawn whose channel went with a closed connection keeps its actor).
				TArray<AActor*> Spawned;
				for (UActorChannel* Channel : ClientConnection->GetActorChannels())
				{
					Spawned.AddUnique(Channel->GetActor());
				}
				for (AActor* Actor : Client->World->PersistentLevel->Actors)
				{
					if (!ClientActors.Contains(Actor))
					{
						Spawned.AddUnique(Actor);
					}
				}
				for (AActor* Actor : Spawned)
				{
					if (Actor != nullptr)
					{
						ClientDriver->NotifyActorDestroyed(Actor);
						if (IsValid(Actor) && !Actor->IsActorBeingDestroyed())
						{
							Client->World->DestroyActor(Actor, true);
						}
					}
				}
				ClientConnection->Close();
				ClientDriver->ServerConnection = nullptr;
				ClientConnection->ConditionalBeginDestroy();
				ClientConnection = nullptr;
				if (ULocalPlayer* LocalPlayer = Client->GameInstance->GetFirstGamePlayer())
				{
					LocalPlayer->PlayerController = ClientPlayerController;
				}
				CollectGarbage();
				ForgetLoggedLines();
			}
			PrepareConnections();
		}

		void ForgetHostConnection(UNetLinkFuzzConnection*& Connection)
		{
			Connection->Close();
			HostDriver->ClientConnections.Remove(Connection);
			Connection->ConditionalBeginDestroy();
			Connection = nullptr;
		}

		/** A welcomed hello names no one or the Steam user the transport says the peer is. */
		void CheckHelloClaim() const
		{
			if (!HelloConnection->bWelcomed || !HelloConnection->PlayerId.IsValid())
			{
				return;
			}
			FString Text = HelloConnection->PlayerId.ToString();
			if (HelloConnection->PlayerId.GetType() != FName(TEXT("STEAM")))
			{
				FUZZ_CHECK(Text.StartsWith(TEXT("Steam:"), ESearchCase::IgnoreCase));
				Text.RightChopInline(6);
			}
			uint64 Named = 0;
			FUZZ_CHECK(!Text.IsEmpty() && Text.Len() <= 20);
			for (TCHAR Ch : Text)
			{
				FUZZ_CHECK(Ch >= '0' && Ch <= '9');
				const uint64 Digit = (uint64)(Ch - '0');
				FUZZ_CHECK(Named <= (UINT64_MAX - Digit) / 10);
				Named = Named * 10 + Digit;
			}
			FUZZ_CHECK(Named == PeerSteamId);
		}

		std::unique_ptr<FNetLinkProcess> Host;
		std::unique_ptr<FNetLinkProcess> Client;
		USteamSocketsNetDriver* HostDriver = nullptr;
		USteamSocketsNetDriver* ClientDriver = nullptr;
		APlayerController* OwnPlayer = nullptr;
		APlayerController* OtherPlayer = nullptr;
		ANetLinkFuzzActor* OwnActor = nullptr;
		ANetLinkFuzzActor* OtherActor = nullptr;
		uint32 OwnGUID = 0;
		uint32 OtherGUID = 0;
		APlayerController* ClientPlayerController = nullptr;
		/** The client world's actors as the fixture made it; every other one is an input's. */
		TArray<AActor*> ClientActors;
		UNetLinkFuzzConnection* HelloConnection = nullptr;
		UNetLinkFuzzConnection* JoinedConnection = nullptr;
		UNetLinkFuzzConnection* ClientConnection = nullptr;
	};

	FNetLinkFixture* Fixture = nullptr;

	/** Feeds one message to one of the input's connections, in its process. */
	void Deliver(uint8 Which, const TArray<uint8>& Message)
	{
		FNetLinkFuzzCalls& Calls = FNetLinkFuzzCalls::Get();
		if (Which == 2)
		{
			auto Scope = Fixture->Client->Enter();
			Calls.HostSender = nullptr;
			if (Fixture->ClientConnection->GetConnectionState() != USOCK_Closed)
			{
				FNetDriverProtocol::HandleMessage(Fixture->ClientDriver, Fixture->ClientConnection, Message);
			}
			return;
		}
		auto Scope = Fixture->Host->Enter();
		UNetLinkFuzzConnection* Connection = Which == 0 ? Fixture->HelloConnection : Fixture->JoinedConnection;
		Calls.HostSender = Connection;
		if (Connection->GetConnectionState() != USOCK_Closed)
		{
			FNetDriverProtocol::HandleMessage(Fixture->HostDriver, Connection, Message);
		}
		Fixture->CheckHelloClaim();
		FUZZ_CHECK(Fixture->OtherActor->Score == 0 && Fixture->OtherActor->Label.IsEmpty());
		Calls.HostSender = nullptr;
	}

	// -- seeds --------------------------------------------------------------------------------------

	void WriteSeed(const std::string& Dir, const char* Name, const TArray<TPair<uint8, TArray<uint8>>>& Messages)
	{
		std::ofstream Out(Dir + "/" + Name, std::ios::binary);
		for (const TPair<uint8, TArray<uint8>>& Message : Messages)
		{
			const uint16 Length = (uint16)Message.Value.Num();
			const char Header[3] = { (char)Message.Key, (char)(Length & 0xff), (char)(Length >> 8) };
			Out.write(Header, 3);
			Out.write((const char*)Message.Value.GetData(), Message.Value.Num());
		}
	}

	TArray<uint8> Hello(const FUniqueNetIdRepl& InId, const FString& InOptions)
	{
		TArray<uint8> Bytes = BeginMessage(ENetMessage::Hello);
		FMemoryWriter Writer(Bytes, true, true);
		Writer.SetIsNetArchive(true);
		uint32 Magic = ProtocolMagic;
		uint32 Version = ProtocolVersion;
		FUniqueNetIdRepl Id = InId;
		FString Options = InOptions;
		Writer << Magic << Version << Id << Options;
		return Bytes;
	}

	TArray<uint8> Failure(const FString& InText)
	{
		TArray<uint8> Bytes = BeginMessage(ENetMessage::Failure);
		FMemoryWriter Writer(Bytes, true, true);
		FString Text = InText;
		Writer << Text;
		return Bytes;
	}

	/** The host's messages as its driver writes them, and hellos and calls as a client writes them. */
	void WriteSeeds(const std::string& Dir)
	{
		FNetLinkFixture& F = *Fixture;
		const FString Peer = FString::Printf(TEXT("%llu"), PeerSteamId);
		const FUniqueNetIdRepl PeerId(FUniqueNetIdString::Create(Peer, FName(TEXT("STEAM"))));
		const FUniqueNetIdRepl OtherId(FUniqueNetIdString::Create(TEXT("76561197960287931"), FName(TEXT("STEAM"))));
		const TArray<uint8> Join = BeginMessage(ENetMessage::Join);
		const TArray<uint8> KeepAlive = BeginMessage(ENetMessage::KeepAlive);
		WriteSeed(Dir, "hello-join", { { 0, Hello(PeerId, TEXT("Name=Ann")) }, { 0, Join } });
		WriteSeed(Dir, "hello-of-another-player", { { 0, Hello(OtherId, TEXT("")) }, { 0, KeepAlive } });
		WriteSeed(Dir, "hello-without-id", { { 0, Hello(FUniqueNetIdRepl(), TEXT("?Name=Bo")) } });

		TArray<uint8> Spawn;
		TArray<uint8> Properties;
		TArray<uint8> ClientCall;
		TArray<uint8> Destroy;
		{
			auto Scope = F.Host->Enter();
			// A third connection the driver replicates both actors to, as it writes them.
			UNetLinkFuzzConnection* Writer = F.MakeConnection(F.HostDriver, TEXT("SeedConnection"));
			Writer->bKeepSent = true;
			Writer->bWelcomed = Writer->bJoined = true;
			Writer->SetConnectionState(USOCK_Open);
			F.HostDriver->ClientConnections.Add(Writer);
			F.OtherActor->Score = 7;
			F.OtherActor->Label = TEXT("crate");
			FNetDriverProtocol::OpenActorChannel(F.HostDriver, Writer, F.OtherActor);
			FUZZ_CHECK(Writer->Sent.Num() > 0);
			Spawn = Writer->Sent.Last();
			Writer->Sent.Reset();
			F.OtherActor->Score = 8;
			FNetDriverProtocol::SendPropertyChanges(F.HostDriver, Writer, Writer->FindActorChannelRef(F.OtherActor), F.OtherActor, NAME_None, false);
			Properties = Writer->Sent.Num() > 0 ? Writer->Sent.Last() : TArray<uint8>();
			Writer->Sent.Reset();
			UFunction* Function = F.OtherActor->FindFunction(FName(TEXT("ClientPoke")));
			FFunctionParmsScope Parms(Function);
			F.HostDriver->SendRemoteFunction(Writer, F.OtherActor, Function, Parms.Get());
			ClientCall = Writer->Sent.Num() > 0 ? Writer->Sent.Last() : TArray<uint8>();
			Writer->Sent.Reset();
			F.HostDriver->NotifyActorDestroyed(F.OtherActor);
			Destroy = Writer->Sent.Num() > 0 ? Writer->Sent.Last() : TArray<uint8>();
			F.OtherGUID = F.HostDriver->GetOrAssignNetGUID(F.OtherActor);
			F.OtherActor->Score = 0;
			F.OtherActor->Label.Empty();
			Writer->Close();
			F.HostDriver->ClientConnections.Remove(Writer);
			Writer->ConditionalBeginDestroy();
		}
		F.EndInput();
		WriteSeed(Dir, "client-welcome-spawn-properties-call-destroy", { { 2, [] { TArray<uint8> B = BeginMessage(ENetMessage::Welcome); FMemoryWriter W(B, true, true); FString Map(MapPath); FString Mode(TEXT("/Script/Engine.GameModeBase")); W << Map << Mode; return B; }() },
			{ 2, Spawn }, { 2, Properties }, { 2, ClientCall }, { 2, Destroy } });
		WriteSeed(Dir, "client-failure", { { 2, Failure(TEXT("Server full")) } });

		// Server calls as the client writes them, on the joined connection: to its own actor and to the other player's.
		TArray<uint8> OwnCall;
		TArray<uint8> OtherCall;
		{
			auto Scope = F.Host->Enter();
			UFunction* Function = F.OwnActor->FindFunction(FName(TEXT("ServerPoke")));
			FFunctionParmsScope Parms(Function);
			for (ANetLinkFuzzActor* Actor : { F.OwnActor, F.OtherActor })
			{
				TArray<uint8> Bytes = BeginMessage(ENetMessage::RemoteCall);
				FMemoryWriter Writer(Bytes, true, true);
				TArray<uint8> ParmBytes;
				FNetObjectWriter ParmWriter(ParmBytes, F.HostDriver);
				FUZZ_CHECK(Function->SerializeParms(ParmWriter, Parms.Get()));
				uint32 GUID = Actor == F.OwnActor ? F.OwnGUID : F.OtherGUID;
				FName Subobject;
				FName FunctionName = Function->GetFName();
				Writer << GUID << Subobject << FunctionName << ParmBytes;
				(Actor == F.OwnActor ? OwnCall : OtherCall) = Bytes;
			}
		}
		F.EndInput();
		WriteSeed(Dir, "joined-server-calls", { { 1, OwnCall }, { 1, OtherCall }, { 1, KeepAlive } });
	}
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	Fixture = new FNetLinkFixture();
	Fixture->PrepareConnections();
	if (const char* SeedDir = std::getenv("TANDEMORA_NETLINK_SEEDS"))
	{
		WriteSeeds(SeedDir);
		std::exit(0);
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 65536)
	{
		return 0;
	}
	size_t Offset = 0;
	for (int32 Count = 0; Count < MaxMessagesPerInput && Offset + 3 <= Size; ++Count)
	{
		const uint8 Which = Data[Offset] % 3;
		const size_t Length = (size_t)Data[Offset + 1] | ((size_t)Data[Offset + 2] << 8);
		Offset += 3;
		const size_t Take = Length < Size - Offset ? Length : Size - Offset;
		const TArray<uint8> Message(Data + Offset, (int32)Take);
		Offset += Take;
		Deliver(Which, Message);
	}
	Fixture->EndInput();
	return 0;
}
