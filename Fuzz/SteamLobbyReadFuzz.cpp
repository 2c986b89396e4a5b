// What other players write into a Steam lobby, read back by the Steam backend: lobby data, member
// data, a chat entry and a join request's connect string, all written raw by a hostile member.
//
// Input: fields separated by a zero byte. Field 0 is the connect string (its first 256 bytes), field 1 the chat entry;
// the rest come in pairs (key, value): a key beginning with "@" is the hostile member's member data
// (the rest of it is the key), any other key is lobby data. At most 64 pairs are used.
// Invariants: every enumeration read stays in range, and MatchAddress is empty or a Steam address.
#include "FuzzCheck.h"
#include "FuzzInputReset.h"

#include "Async/TaskGraphInterfaces.h"
#include "Engine/GameEngine.h"
#include "Simulation.h"
#include "SimProcess.h"
#include "SteamNetwork.h"
#include "SteamClient.h"
#include "SteamNetworkState.h"
#include "TandemoraBackend_Steam.h"
#include "UObject/UObjectGlobals.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
	struct FFuzzWorld
	{
		FSimulation* Simulation = nullptr;
		FSimProcess* Reader = nullptr;
		FSimProcess* Writer = nullptr;
		CSteamID ReaderUser;
		CSteamID WriterUser;
		CSteamID Lobby;
		UTandemoraBackend_Steam* Backend = nullptr;
		/** What the input wrote, emptied before it returns. */
		std::vector<std::pair<bool, FString>> Written;
	};

	FFuzzWorld& World()
	{
		static FFuzzWorld* Instance = new FFuzzWorld();
		return *Instance;
	}

	/**
	 * The lobby: the writer owns it, the reader joins it. Then the writer's game crashes: its
	 * membership (and ownership) stays for the crash time-out, which is made longer than any run,
	 * and what other players write in its name comes raw (a hostile client's writes). Only the
	 * reader's game runs frames from here on, and nothing queues for the crashed one.
	 */
	void OpenLobby(FFuzzWorld& W)
	{
		FSteamNetwork& Network = FSteamNetwork::Get();
		W.Writer->Execute([] { SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 4); });
		W.Simulation->RunFor(0.5);
		FUZZ_CHECK(Network.GetLobbies().Num() == 1);
		W.Lobby = Network.GetLobbies()[0];
		W.Reader->Execute([&W] { SteamMatchmaking()->JoinLobby(W.Lobby); });
		W.Simulation->RunFor(0.5);
		FUZZ_CHECK(Network.GetLobbyMembers(W.Lobby).Num() == 2);
		Network.SetCrashTimeout(1e12);
		W.Simulation->CrashProcess(*W.Writer);
		W.Simulation->RunFor(0.1);
		FUZZ_CHECK(Network.GetLobbyMembers(W.Lobby).Num() == 2 && Network.GetLobbyOwner(W.Lobby) == W.WriterUser);
		W.Written.clear();
	}

	/** What waits for delivery to the clients (the crashed writer's takes nothing new). */
	int32 NumQueued()
	{
		const FSteamNetwork::FState& State = FSteamNetwork::Get().GetStateInternal();
		int32 Count = 0;
		for (const FSteamClient* Client : State.Clients)
		{
			Count += Client->NumQueued();
		}
		return Count;
	}

	bool HasGameThreadWork(const FFuzzWorld& W)
	{
		return W.Reader->Execute([] { return FTaskGraphInterface::Get().GetNumQueuedTasks(ENamedThreads::GameThread) > 0; });
	}

	/**
	 * Nothing of an input is kept: the lobby and member data it wrote goes (its keys written with
	 * nothing), its chat entry goes from the lobby, what the writes queued is delivered and the
	 * reader forgets its log lines. The network delivers at the recipient's next pump, so a frame
	 * does (a write of several keys in one step comes as one 505 per field, as Steam batches them);
	 * the game-thread work those deliveries hand over then runs on the reader's game thread, as its
	 * next frame would begin with. Both repeat while anything waits, up to a bound.
	 */
	void Forget(FFuzzWorld& W, bool bSentChat, int32 QueuedBefore)
	{
		FSteamNetwork& Network = FSteamNetwork::Get();
		for (const std::pair<bool, FString>& Entry : W.Written)
		{
			if (Entry.first)
			{
				Network.WriteMemberDataRaw(W.Lobby, W.WriterUser, Entry.second, FString());
			}
			else
			{
				Network.WriteLobbyDataRaw(W.Lobby, Entry.second, FString());
			}
		}
		W.Written.clear();
		if (bSentChat)
		{
			FSteamLobby* Lobby = Network.GetStateInternal().FindLobby(W.Lobby.ConvertToUint64());
			FUZZ_CHECK(Lobby != nullptr && !Lobby->Chat.empty());
			Lobby->Chat.pop_back();
		}
		for (int32 Round = 0; Round < 8; ++Round)
		{
			if (NumQueued() > QueuedBefore)
			{
				W.Simulation->RunFor(1.0 / FSimProcessOptions().FrameRate);
			}
			else if (HasGameThreadWork(W))
			{
				W.Reader->Execute([] { FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread); });
			}
			else
			{
				break;
			}
		}
		W.Reader->Execute([] { ForgetLoggedLines(); });
	}

	/** The input's fields, separated by zero bytes; a missing field reads as empty. */
	class FInputFields
	{
	public:
		FInputFields(const uint8_t* InData, size_t InSize) : Data(reinterpret_cast<const char*>(InData)), Size(InSize) {}

		/** The next field (empty once the input is used up). */
		std::string_view Next()
		{
			if (Position > Size)
			{
				return std::string_view();
			}
			const char* Begin = Data + Position;
			const void* Zero = Size > Position ? std::memchr(Begin, 0, Size - Position) : nullptr;
			const size_t Length = Zero != nullptr ? size_t(static_cast<const char*>(Zero) - Begin) : Size - Position;
			Position += Length + 1;
			return std::string_view(Begin, Length);
		}

		/** Two more fields follow: the next one ends at a zero byte. */
		bool HasPair() const { return Position < Size && std::memchr(Data + Position, 0, Size - Position) != nullptr; }

	private:
		const char* Data;
		size_t Size;
		/** Where the next field begins; past Size once the last field was read. */
		size_t Position = 0;
	};

	bool InRange(ETandemoraPlatform Platform) { return (uint8)Platform <= (uint8)ETandemoraPlatform::DevAuth; }

	void CheckLobby(const FTandemoraLobby& Lobby)
	{
		FUZZ_CHECK((uint8)Lobby.Visibility <= (uint8)ETandemoraLobbyVisibility::InviteOnly);
		FUZZ_CHECK(InRange(Lobby.RequiredPlatform));
		FUZZ_CHECK(InRange(Lobby.Owner.Platform));
		FUZZ_CHECK(Lobby.MatchAddress.IsEmpty() || UTandemoraBackend_Steam::IsSteamMatchAddress(Lobby.MatchAddress));
		for (const TPair<FString, FTandemoraAttribute>& Attribute : Lobby.Attributes)
		{
			FUZZ_CHECK((uint8)Attribute.Value.Type <= (uint8)ETandemoraAttributeType::Bool);
			FUZZ_CHECK(!Attribute.Key.StartsWith(TEXT("tdc_"), ESearchCase::IgnoreCase));
		}
		for (const FTandemoraLobbyMember& Member : Lobby.Members)
		{
			FUZZ_CHECK(InRange(Member.UserId.Platform));
			for (const TPair<FString, FTandemoraAttribute>& Attribute : Member.Attributes)
			{
				FUZZ_CHECK((uint8)Attribute.Value.Type <= (uint8)ETandemoraAttributeType::Bool);
			}
		}
	}
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	FFuzzWorld& W = World();
	W.Simulation = new FSimulation(1);
	FSimProcessOptions Options;
	Options.bStartOnAdd = false;
	Options.LoadedLibraries.Add(TEXT("steam_api64.dll"));
	Options.EngineIni = TEXT("[OnlineSubsystemSteam]\nbEnabled=true\nSteamDevAppId=480\n");
	W.Reader = &W.Simulation->AddProcess(TEXT("Reader"), Options);
	W.Writer = &W.Simulation->AddProcess(TEXT("Writer"), Options);
	FSteamNetwork& Network = FSteamNetwork::Get();
	W.ReaderUser = Network.AddUser(TEXT("Reader"));
	W.WriterUser = Network.AddUser(TEXT("Writer"));
	FSteamClientSetup Setup;
	Setup.User = W.ReaderUser;
	Network.SetUpClient(*W.Reader, Setup);
	Setup.User = W.WriterUser;
	Network.SetUpClient(*W.Writer, Setup);
	W.Reader->Start();
	W.Writer->Start();

	W.Reader->Execute([&W]
	{
		W.Backend = NewObject<UTandemoraBackend_Steam>();
		W.Backend->Initialize(nullptr);
	});
	W.Written.reserve(64);
	OpenLobby(W);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FFuzzWorld& W = World();
	FSteamNetwork& Network = FSteamNetwork::Get();
	const int32 QueuedBefore = NumQueued();

	// The fields are read in place from the input: each ends at the next zero byte or the end.
	FInputFields Fields(Data, Size);
	// A connect string reaches the backend within its 256-byte field (as a 337 carries it).
	const FString ConnectString(Fields.Next().substr(0, sizeof(GameRichPresenceJoinRequested_t::m_rgchConnect)));
	const std::string_view Chat = Fields.Next();
	for (size_t Pairs = 0; Fields.HasPair() && Pairs < 64; ++Pairs)
	{
		const std::string_view KeyField = Fields.Next();
		const std::string_view ValueField = Fields.Next();
		const bool bMember = !KeyField.empty() && KeyField[0] == '@';
		FString Key(bMember ? KeyField.substr(1) : KeyField);
		const FString Value(ValueField);
		if (Key.IsEmpty())
		{
			continue;
		}
		if (bMember)
		{
			Network.WriteMemberDataRaw(W.Lobby, W.WriterUser, Key, Value);
		}
		else
		{
			Network.WriteLobbyDataRaw(W.Lobby, Key, Value);
		}
		W.Written.emplace_back(bMember, std::move(Key));
	}
	if (!Chat.empty())
	{
		TArray<uint8> Bytes;
		Bytes.Append((const uint8*)Chat.data(), (int32)Chat.size());
		Network.SendChatRaw(W.Lobby, W.WriterUser, Bytes);
	}

	W.Reader->Execute([&]
	{
		const uint64 LobbyId = W.Lobby.ConvertToUint64();
		CheckLobby(W.Backend->ReadSteamLobby(LobbyId, true));
		CheckLobby(W.Backend->ReadSteamLobby(LobbyId, false));
		const FTandemoraLobbyMember Member = W.Backend->ReadSteamLobbyMember(LobbyId, W.WriterUser.ConvertToUint64());
		FUZZ_CHECK(InRange(Member.UserId.Platform));
		(void)W.Backend->IsLocalUserKicked(LobbyId);
		const int32 NumEntries = Network.GetNumChatEntries(W.Lobby);
		if (NumEntries > 0)
		{
			W.Backend->ReadChatEntry(LobbyId, NumEntries - 1);
		}
		W.Backend->HandleSteamConnectString(ConnectString);
	});
	Forget(W, !Chat.empty(), QueuedBefore);
	return 0;
}
