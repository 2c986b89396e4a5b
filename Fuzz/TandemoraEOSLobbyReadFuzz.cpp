// Lobby and member attributes another player writes, of any key, type and value, through the EOS
// stand-in into the EOS backend's lobby reader with a chat map (the four value types; the SDK's
// enumeration admits no other). Invariants: no sanitizer finding,
// no layer key among the attributes read, platforms inside their enumeration, a match address only
// in the EOS forms, and chat text exactly what follows the value's first ':'. The same details go
// through the EOS host-migration adapter's member reader: the writer's values are keyed by its own
// id, a product user id not in the lobby reads nothing, and an announcement taken is the writer's
// own plain address.
#include "EOSSimService.h"
#include "EOSSimTestUtil.h"
#include "EOSSDKInternal.h"
#include "FuzzAnnouncementCheck.h"
#include "FuzzByteReader.h"
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "FuzzQuietLog.h"
#include "HostMigrationAdapter_EOS.h"
#include "HostMigrationMemberKeys.h"
#include "Simulation.h"
#include "TandemoraEOSAttributes.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	/** One process logged in on the simulated service, kept for the whole run. */
	struct FFuzzWorld
	{
		std::unique_ptr<FSimulation> Simulation;
		FSimProcess* Process = nullptr;
		EOS_HPlatform Platform = nullptr;
		EOS_ProductUserId User = nullptr;

		FFuzzWorld()
		{
			Simulation = std::make_unique<FSimulation>(1);
			FSimProcessOptions Options;
			Options.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName());
			Process = &Simulation->AddProcess(TEXT("Fuzz"), Options);
			FEOSSimService::Get().SetDefaultLatency(Latency);
			Platform = FEOSSimTestUtil::CreatePlatform(*Process, FEOSSimProduct(), false);
			FEOSSimTestUtil::TickPlatformsEachFrame(*Simulation);
			User = FEOSSimTestUtil::LoginWithDeviceId(*Simulation, *Process, Platform, TEXT("Fuzz"));
			FUZZ_CHECK(Platform && User);
			CreateLobby();
			// From here the harness ticks the platform itself (Deliver); the process's own frames,
			// which hold nothing the reader uses, come once a second instead of sixty times.
			Process->SetFrameRate(FSimulation::MinFrameRate);
		}

		/** The service's latency: a call reaches it one latency after it is made, its answer the platform one later. */
		static constexpr double Latency = 0.001;

		/** The one lobby every input writes into; each input first removes what the one before wrote. */
		std::string LobbyId;
		std::vector<std::pair<bool, std::string>> Written;

		void CreateLobby()
		{
			bool bCreated = false;
			struct FCreate { bool* bDone; std::string* Id; } Create{ &bCreated, &LobbyId };
			Run([&]
			{
				EOS_Lobby_CreateLobbyOptions Options = {};
				Options.ApiVersion = 10;
				Options.LocalUserId = User;
				Options.MaxLobbyMembers = 4;
				Options.BucketId = "fuzz";
				Options.bEnableJoinById = EOS_TRUE;
				EOS_Lobby_CreateLobby(EOS_Platform_GetLobbyInterface(Platform), &Options, &Create, [](const EOS_Lobby_CreateLobbyCallbackInfo* Info)
				{
					FCreate* Out = static_cast<FCreate*>(Info->ClientData);
					*Out->Id = Info->LobbyId ? Info->LobbyId : "";
					*Out->bDone = true;
				});
			});
			FUZZ_CHECK(Wait(bCreated) && !LobbyId.empty());
		}

		template <typename FunctionType>
		void Run(FunctionType&& Function) { Process->Execute(std::forward<FunctionType>(Function)); }

		bool Wait(const bool& bDone) { return Simulation->RunUntil([&bDone] { return bDone; }, 5.0); }

		/**
		 * The round trip of the calls just made: the clock moves on until their answers (and the
		 * notifications they cause) are due, and the platform is ticked on the game thread, as the
		 * engine's SDK manager ticks it in a frame; that tick delivers them, in due order. A frame
		 * that falls due on the way ticks the platform as well. What has still not come after that
		 * is waited for through whole frames.
		 */
		bool Deliver(const bool& bDone)
		{
			Simulation->RunFor(2.0 * Latency);
			Run([this] { EOS_Platform_Tick(Platform); });
			return bDone || Wait(bDone);
		}

		/**
		 * The process's log lines, the SDK's call records and the handles the reader released go
		 * (what the input sent was delivered by Deliver): the next input starts from the same state.
		 */
		void Forget()
		{
			Run([]
			{
				ForgetLoggedLines();
				FEOSSDKState& SDK = FEOSSDKState::Get();
				SDK.CallLog.Reset();
				SDK.TrimQuarantine(0);
			});
		}
	};

	FFuzzWorld& World()
	{
		static FFuzzWorld Instance;
		return Instance;
	}

	using FReader = FFuzzByteReader;

	const char* const LayerKeys[] = { "tdc_match", "tdc_jip", "tdc_only", "tdc_bucket", "tdc_name", "tdc_platform", "tdc_platform_id", "tdc_chat", "TDC_Match", "tdc_" };

	namespace Keys = HostMigrationMemberKeys;

	/** The host-migration keys (and a case variant) the adapter reads; flag 128 picks one. */
	const char* const HostMigrationKeys[] = { Keys::Addr, Keys::Epoch, Keys::Players, Keys::Loading, Keys::Beat, Keys::Id, "HM_ADDR" };

	struct FFuzzAttribute
	{
		bool bMember = false;
		std::string Key;
		std::string Text;
		EOS_Lobby_AttributeData Data = {};
	};

	std::vector<FFuzzAttribute> Decode(FReader& Reader)
	{
		std::vector<FFuzzAttribute> Attributes;
		Attributes.reserve(24);
		while (Reader.More() && Attributes.size() < 24)
		{
			FFuzzAttribute& Attribute = Attributes.emplace_back();
			const uint8_t Flags = Reader.Byte();
			Attribute.bMember = (Flags & 1) != 0;
			if (Flags & 128)
			{
				Attribute.Key = HostMigrationKeys[Reader.Byte() % (sizeof(HostMigrationKeys) / sizeof(HostMigrationKeys[0]))];
			}
			else if (Flags & 2)
			{
				Attribute.Key = LayerKeys[Reader.Byte() % (sizeof(LayerKeys) / sizeof(LayerKeys[0]))];
				if (Flags & 64) { Attribute.Key += Reader.Bytes(Reader.Byte() % 8); }
			}
			else
			{
				Attribute.Key = Reader.Bytes(1 + Reader.Byte() % 16);
			}
			Attribute.Data.ApiVersion = 1;
			// The SDK's type enumeration holds exactly its four values: another value cannot be formed.
			const uint8_t Type = (Flags >> 2) & 3;
			Attribute.Data.ValueType = (EOS_EAttributeType)Type;
			switch (Type)
			{
			case 0: Attribute.Data.Value.AsBool = Reader.Byte() & 1; break;
			case 1: Attribute.Data.Value.AsInt64 = Reader.Value<int64_t>(); break;
			case 2: Attribute.Data.Value.AsDouble = Reader.Value<double>(); break;
			default: Attribute.Text = Reader.Bytes(Reader.Byte()); break;
			}
		}
		for (FFuzzAttribute& Attribute : Attributes)
		{
			Attribute.Data.Key = Attribute.Key.c_str();
			if (Attribute.Data.ValueType == EOS_AT_STRING)
			{
				Attribute.Data.Value.AsUtf8 = Attribute.Text.c_str();
			}
		}
		return Attributes;
	}

	void CheckLobby(const FTandemoraLobby& Lobby, const TMap<FString, FString>& ChatMap)
	{
		for (const TPair<FString, FTandemoraAttribute>& Entry : Lobby.Attributes)
		{
			FUZZ_CHECK(!Entry.Key.StartsWith(TEXT("tdc_"), ESearchCase::IgnoreCase));
		}
		FUZZ_CHECK((uint8)Lobby.RequiredPlatform <= (uint8)ETandemoraPlatform::DevAuth);
		FUZZ_CHECK(Lobby.MatchAddress.IsEmpty() || IsEOSMatchAddress(Lobby.MatchAddress));
		for (const FTandemoraLobbyMember& Member : Lobby.Members)
		{
			FUZZ_CHECK((uint8)Member.UserId.Platform <= (uint8)ETandemoraPlatform::DevAuth);
			for (const TPair<FString, FTandemoraAttribute>& Entry : Member.Attributes)
			{
				FUZZ_CHECK(!Entry.Key.StartsWith(TEXT("tdc_"), ESearchCase::IgnoreCase));
			}
		}
		for (const TPair<FString, FString>& Entry : ChatMap)
		{
			const std::string Value = TCHAR_TO_UTF8(*Entry.Value);
			const size_t Colon = Value.find(':');
			FString Text;
			const bool bChat = ReadEOSChatText(Entry.Value, Text);
			FUZZ_CHECK(bChat == (Colon != std::string::npos));
			if (bChat)
			{
				FUZZ_CHECK(std::string(TCHAR_TO_UTF8(*Text)) == Value.substr(Colon + 1));
			}
		}
	}

	bool ReadsNothing(const FHostMigrationMemberValues& Values)
	{
		return Values.Addr.IsEmpty() && Values.Epoch.IsEmpty() && Values.Players.IsEmpty() && Values.Loading.IsEmpty()
			&& Values.Beat.IsEmpty() && Values.Id.IsEmpty();
	}

	void CheckAdapterMember(EOS_HLobbyDetails Details, EOS_ProductUserId Writer)
	{
		char Buffer[EOS_PRODUCTUSERID_MAX_LENGTH + 1] = {};
		int32_t Length = sizeof(Buffer);
		FUZZ_CHECK(EOS_ProductUserId_ToString(Writer, Buffer, &Length) == EOS_Success);
		const FString Own = UTF8_TO_TCHAR(Buffer);
		const FHostMigrationMemberValues Values = UHostMigrationAdapter_EOS::ReadMember(Details, Own);
		FUZZ_CHECK(Values.WriterIds.Num() == 1 && Values.WriterIds[0] == Own);
		CheckAnnouncementIsWritersOwn(EHostMigrationKeyChannel::EOS, Values, Own);
		// Another id, well formed but of no member, and text that is no id: nothing of the writer's.
		FUZZ_CHECK(ReadsNothing(UHostMigrationAdapter_EOS::ReadMember(Details, TEXT("0002aaaabbbbccccddddeeeeffff0000"))));
		FUZZ_CHECK(ReadsNothing(UHostMigrationAdapter_EOS::ReadMember(Details, Own + TEXT("0"))));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	QuietHostMigrationLog();
	FFuzzWorld& Fuzz = World();
	FReader Reader{ Data, Size };
	std::vector<FFuzzAttribute> Attributes = Decode(Reader);

	const std::string& LobbyId = Fuzz.LobbyId;

	bool bUpdated = false;
	EOS_EResult UpdateResult = EOS_UnexpectedError;
	struct FUpdate { bool* bDone; EOS_EResult* Result; } Update{ &bUpdated, &UpdateResult };
	Fuzz.Run([&]
	{
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(Fuzz.Platform);
		EOS_Lobby_UpdateLobbyModificationOptions ModificationOptions = {};
		ModificationOptions.ApiVersion = 1;
		ModificationOptions.LocalUserId = Fuzz.User;
		ModificationOptions.LobbyId = LobbyId.c_str();
		EOS_HLobbyModification Modification = nullptr;
		FUZZ_CHECK(EOS_Lobby_UpdateLobbyModification(Lobby, &ModificationOptions, &Modification) == EOS_Success);
		for (const std::pair<bool, std::string>& Entry : Fuzz.Written)
		{
			if (Entry.first)
			{
				EOS_LobbyModification_RemoveMemberAttributeOptions Options = { 1, Entry.second.c_str() };
				EOS_LobbyModification_RemoveMemberAttribute(Modification, &Options);
			}
			else
			{
				EOS_LobbyModification_RemoveAttributeOptions Options = { 1, Entry.second.c_str() };
				EOS_LobbyModification_RemoveAttribute(Modification, &Options);
			}
		}
		// Another player's writes: whatever the SDK accepts goes in, the rest is refused there.
		for (const FFuzzAttribute& Attribute : Attributes)
		{
			if (Attribute.bMember)
			{
				EOS_LobbyModification_AddMemberAttributeOptions Options = { 2, &Attribute.Data, EOS_LAT_PUBLIC };
				EOS_LobbyModification_AddMemberAttribute(Modification, &Options);
			}
			else
			{
				EOS_LobbyModification_AddAttributeOptions Options = { 2, &Attribute.Data, EOS_LAT_PUBLIC };
				EOS_LobbyModification_AddAttribute(Modification, &Options);
			}
		}
		EOS_Lobby_UpdateLobbyOptions UpdateOptions = {};
		UpdateOptions.ApiVersion = 1;
		UpdateOptions.LobbyModificationHandle = Modification;
		EOS_Lobby_UpdateLobby(Lobby, &UpdateOptions, &Update, [](const EOS_Lobby_UpdateLobbyCallbackInfo* Info)
		{
			FUpdate* Out = static_cast<FUpdate*>(Info->ClientData);
			*Out->Result = Info->ResultCode;
			*Out->bDone = true;
		});
		EOS_LobbyModification_Release(Modification);
	});
	FUZZ_CHECK(Fuzz.Deliver(bUpdated));

	Fuzz.Run([&]
	{
		EOS_Lobby_CopyLobbyDetailsHandleOptions Options = {};
		Options.ApiVersion = 1;
		Options.LobbyId = LobbyId.c_str();
		Options.LocalUserId = Fuzz.User;
		EOS_HLobbyDetails Details = nullptr;
		FUZZ_CHECK(EOS_Lobby_CopyLobbyDetailsHandle(EOS_Platform_GetLobbyInterface(Fuzz.Platform), &Options, &Details) == EOS_Success);
		FTandemoraLobby Read;
		TMap<FString, FString> ChatMap;
		FUZZ_CHECK(ReadEOSLobby(Details, Read, &ChatMap));
		CheckLobby(Read, ChatMap);
		CheckAdapterMember(Details, Fuzz.User);
		// The reader starts from a default lobby: a second read gives the same record.
		FTandemoraLobby Again = Read;
		FUZZ_CHECK(ReadEOSLobby(Details, Again, nullptr));
		FUZZ_CHECK(Again.Attributes.Num() == Read.Attributes.Num() && Again.Members.Num() == Read.Members.Num());
		EOS_LobbyDetails_Release(Details);
	});

	// A refused update neither removed nor wrote anything: what the lobby holds is still the input before's.
	if (UpdateResult == EOS_Success)
	{
		Fuzz.Written.clear();
		for (const FFuzzAttribute& Attribute : Attributes)
		{
			Fuzz.Written.emplace_back(Attribute.bMember, Attribute.Key);
		}
	}
	Fuzz.Forget();
	return 0;
}
