// Two processes that meet only through the SDK and the simulated service.
#include "EOSTestFixture.h"
#include <cstring>
#include <limits>

namespace
{
	// One attribute copied out of the SDK's memory, so it can be checked after the handles are
	// released. Only the value field that matches Type is filled; the others keep zero, false or
	// empty text.
	struct FReadAttribute
	{
		EOS_EAttributeType Type = EOS_AT_STRING;
		int64 AsInt64 = 0;
		double AsDouble = 0.0;
		bool AsBool = false;
		std::string AsUtf8;
	};

	// Reads the lobby as this player's own platform sees it, so a value found here has travelled
	// from the writer to the reader. The map is keyed by attribute name, and a name that came
	// twice would count once.
	std::map<std::string, FReadAttribute> ReadAttributes(FEOSPlayer& Player, const std::string& LobbyId)
	{
		return Player.Run([&] {
			std::map<std::string, FReadAttribute> Result;
			EOS_Lobby_CopyLobbyDetailsHandleOptions Options{ EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, LobbyId.c_str(), Player.User };
			EOS_HLobbyDetails Details = nullptr;
			EXPECT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(EOS_Platform_GetLobbyInterface(Player.Platform), &Options, &Details), EOS_Success);
			EOS_LobbyDetails_GetAttributeCountOptions CountOptions{ EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST };
			for (uint32 Index = 0; Index < EOS_LobbyDetails_GetAttributeCount(Details, &CountOptions); ++Index)
			{
				EOS_LobbyDetails_CopyAttributeByIndexOptions CopyOptions{ EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST, Index };
				EOS_Lobby_Attribute* Attribute = nullptr;
				EXPECT_EQ(EOS_LobbyDetails_CopyAttributeByIndex(Details, &CopyOptions, &Attribute), EOS_Success);
				// The map makes its own std::string from the key, which has to happen before the
				// attribute that owns the text is released below.
				FReadAttribute& Read = Result[Attribute->Data->Key];
				Read.Type = Attribute->Data->ValueType;
				// Value is a union, so ValueType decides which member may be read. Taking AsUtf8
				// from an integer attribute would treat the number as a pointer.
				Read.AsInt64 = Attribute->Data->ValueType == EOS_AT_INT64 ? Attribute->Data->Value.AsInt64 : 0;
				Read.AsDouble = Attribute->Data->ValueType == EOS_AT_DOUBLE ? Attribute->Data->Value.AsDouble : 0.0;
				Read.AsBool = Attribute->Data->ValueType == EOS_AT_BOOLEAN && Attribute->Data->Value.AsBool == EOS_TRUE;
				Read.AsUtf8 = Attribute->Data->ValueType == EOS_AT_STRING ? Attribute->Data->Value.AsUtf8 : "";
				EOS_Lobby_Attribute_Release(Attribute);
			}
			EOS_LobbyDetails_Release(Details);
			return Result;
		});
	}

	/** B's search by bucket plus a numeric filter; the lobby ids found, in order. */
	std::vector<std::string> Search(FEOSTest& Test, FEOSPlayer& Player, const std::vector<std::pair<EOS_Lobby_AttributeData, EOS_EComparisonOp>>& Parameters,
		EOS_EResult* OutResult, TFunction<bool(const FEOSAnswer&)> Wait)
	{
		(void)Test;
		// The SDK gets this local's address as client data and the callback writes through it, so
		// the function waits for the answer before going on to return.
		FEOSAnswer Answer;
		// The handle leaves this first Run because the results are stored in it. The wait happens
		// between the two Run calls, and the second one reads the results and releases the handle.
		EOS_HLobbySearch Search = Player.Run([&] {
			EOS_Lobby_CreateLobbySearchOptions Options{ EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, 10 };
			EOS_HLobbySearch Handle = nullptr;
			EXPECT_EQ(EOS_Lobby_CreateLobbySearch(EOS_Platform_GetLobbyInterface(Player.Platform), &Options, &Handle), EOS_Success);
			for (const auto& Parameter : Parameters)
			{
				EOS_LobbySearch_SetParameterOptions ParameterOptions{ EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST, &Parameter.first, Parameter.second };
				EXPECT_EQ(EOS_LobbySearch_SetParameter(Handle, &ParameterOptions), EOS_Success);
			}
			EOS_LobbySearch_FindOptions FindOptions{ EOS_LOBBYSEARCH_FIND_API_LATEST, Player.User };
			EOS_LobbySearch_Find(Handle, &FindOptions, &Answer, &EOSTestOnAnswer<EOS_LobbySearch_FindCallbackInfo>);
			return Handle;
		});
		EXPECT_TRUE(Wait(Answer));
		*OutResult = Answer.Result();
		return Player.Run([&] {
			std::vector<std::string> Ids;
			EOS_LobbySearch_GetSearchResultCountOptions CountOptions{ EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST };
			for (uint32 Index = 0; Index < EOS_LobbySearch_GetSearchResultCount(Search, &CountOptions); ++Index)
			{
				EOS_LobbySearch_CopySearchResultByIndexOptions CopyOptions{ EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST, Index };
				EOS_HLobbyDetails Details = nullptr;
				EXPECT_EQ(EOS_LobbySearch_CopySearchResultByIndex(Search, &CopyOptions, &Details), EOS_Success);
				EOS_LobbyDetails_CopyInfoOptions InfoOptions{ EOS_LOBBYDETAILS_COPYINFO_API_LATEST };
				EOS_LobbyDetails_Info* Info = nullptr;
				EXPECT_EQ(EOS_LobbyDetails_CopyInfo(Details, &InfoOptions, &Info), EOS_Success);
				// Copies the id's text while Info still owns it; the release on the next line ends
				// that memory.
				Ids.push_back(Info->LobbyId);
				EOS_LobbyDetails_Info_Release(Info);
				EOS_LobbyDetails_Release(Details);
			}
			EOS_LobbySearch_Release(Search);
			return Ids;
		});
	}
}

// One lobby's life in order, each step resting on the state the last one left: B can be kicked
// only because it joined, and is invited because the kick shut it out. The probes gather
// notifications throughout, so where they are cleared decides what the later counts and indexes
// mean.
TEST_F(FEOSTest, TwoPlayersMeetThroughTheServiceOnly)
{
	// 1. Each creates a device id, logs in to Connect, is told InvalidUser with a token, and creates its user.
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	// The fixture holds its players through unique_ptr, so the reference to A stays good when the
	// list grows for B.
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	ASSERT_TRUE(A.User && B.User);
	EXPECT_NE(A.UserText(), B.UserText());
	for (FEOSPlayer* Player : { &A, &B })
	{
		TArray<FEOSCallRecord> Log = FEOSSimService::GetCallLog(*Player->Process);
		TArray<FString> Connect;
		for (const FEOSCallRecord& Record : Log)
		{
			// Notification registrations are left out because AddPlayer also registers the probe,
			// and those calls would mix with the login sequence checked here.
			if (Record.Function.StartsWith(TEXT("EOS_Connect_")) && !Record.Function.Contains(TEXT("Notify")))
			{
				// Cuts the record's text at " v", dropping the version and what follows, then adds
				// the result for callbacks. A login answer thus becomes "EOS_Connect_Login
				// callback EOS_InvalidUser".
				Connect.Add(Record.ToString().Left(Record.ToString().Find(TEXT(" v"))) + (Record.bCallback ? FString(TEXT(" ")) + EOS_EResult_ToString((EOS_EResult)Record.Result) : FString()));
			}
		}
		// Comparing one joined string checks the order and the absence of extra calls as well as
		// the results. InvalidUser is the expected answer for a new device id: it has no product
		// user until CreateUser makes one.
		EXPECT_EQ(FString::Join(Connect, TEXT(", ")), TEXT("EOS_Connect_CreateDeviceId, EOS_Connect_CreateDeviceId callback EOS_Success, EOS_Connect_Login, EOS_Connect_Login callback EOS_InvalidUser, EOS_Connect_CreateUser, EOS_Connect_CreateUser callback EOS_Success"));
	}

	// 2. A creates a public lobby with typed attributes in one modification.
	const std::string LobbyId = CreateLobby(A);
	// The literal is split before the "e" because a hex escape takes every hex digit that follows,
	// and \x9Fe would be read as one escape.
	const char* NonAscii = "Gr\xC3\xBC\xC3\x9F" "e, \xE4\xB8\x96\xE7\x95\x8C";
	// The lowest 64-bit value shows up any narrowing on the way: cut to 32 bits it would become 0.
	const int64 FullRange = std::numeric_limits<int64>::min();
	ASSERT_EQ(Write(A, LobbyId, { StringAttribute("tdc_bucket", "arena-eu"), StringAttribute("tdc_name", NonAscii), IntAttribute("tdc_level", 7),
		IntAttribute("tdc_seed", FullRange), DoubleAttribute("tdc_ratio", 0.1 + 0.2), BoolAttribute("tdc_ranked", true) }), EOS_Success);

	// 3. B finds it by bucket plus a numeric filter, and joins by id.
	EOS_EResult SearchResult = EOS_UnexpectedError;
	// The key is in upper case here but was written as "tdc_bucket", so the match must ignore the
	// case of keys. The level filter passes because the stored 7 is at least 5.
	const std::vector<std::string> Found = Search(*this, B, { { StringAttribute("TDC_BUCKET", "arena-eu"), EOS_CO_EQUAL }, { IntAttribute("tdc_level", 5), EOS_CO_GREATERTHANOREQUAL } },
		&SearchResult, [&](const FEOSAnswer& Answer) { return Wait(Answer); });
	EXPECT_EQ(SearchResult, EOS_Success);
	ASSERT_EQ(Found, std::vector<std::string>{ LobbyId });
	// Emptied just before the join, so that the exact count of two below covers the join and the
	// member update and nothing earlier.
	A.Probe->Clear();
	ASSERT_EQ(Join(B, LobbyId), EOS_Success);
	ASSERT_EQ(Write(B, LobbyId, {}, { StringAttribute("tdc_name", "Bee") }), EOS_Success);
	// B's calls wait only for B's own answers; A hears of them in a later tick of its own
	// platform. The member update is the one awaited because it comes after JOINED.
	ASSERT_TRUE(Sim().RunUntil([&] { return A.Probe->Count(TEXT("MemberUpdate")) > 0; }, 2.0));

	// 4. A gets JOINED(B), then B's member update, each inside A's own EOS tick. B reads A's values exactly.
	ASSERT_EQ(A.Probe->Seen.size(), 2u);
	EXPECT_EQ(A.Probe->Seen[0].Kind, TEXT("JOINED"));
	EXPECT_EQ(A.Probe->Seen[1].Kind, TEXT("MemberUpdate"));
	for (const FEOSSeen& Seen : A.Probe->Seen)
	{
		EXPECT_EQ(Seen.Target, B.UserText());
		EXPECT_EQ(Seen.Process, TEXT("A"));
		EXPECT_EQ(Seen.Phase, ESimFramePhase::EOSPlatformTick);
	}
	EXPECT_EQ(B.Probe->Count(TEXT("JOINED")), 0) << "the joiner has its answer and hears no JOINED about itself";
	const std::map<std::string, FReadAttribute> Read = ReadAttributes(B, LobbyId);
	// Six is the number of lobby attributes A wrote. B's member attribute is not among them, and
	// though it has the same key, "tdc_name", it leaves the lobby's value below untouched.
	ASSERT_EQ(Read.size(), 6u);
	EXPECT_EQ(Read.at("tdc_name").AsUtf8, NonAscii);
	EXPECT_EQ(Read.at("tdc_seed").Type, EOS_AT_INT64);
	EXPECT_EQ(Read.at("tdc_seed").AsInt64, FullRange);
	EXPECT_EQ(Read.at("tdc_ratio").Type, EOS_AT_DOUBLE);
	// This sum is 0.30000000000000004 and not 0.3, so a trip through shortened decimal text would
	// change its bits.
	const double Ratio = 0.1 + 0.2;
	EXPECT_EQ(std::memcmp(&Read.at("tdc_ratio").AsDouble, &Ratio, sizeof(double)), 0) << "stored exactly as given, to the last bit";
	EXPECT_EQ(Read.at("tdc_ranked").Type, EOS_AT_BOOLEAN);
	EXPECT_TRUE(Read.at("tdc_ranked").AsBool);

	// 5. A kicks B: B is told KICKED, and its rejoin is refused.
	B.Probe->Clear();
	ASSERT_EQ(Kick(A, LobbyId, B), EOS_Success);
	ASSERT_TRUE(Sim().RunUntil([&] { return B.Probe->Count(TEXT("KICKED")) > 0; }, 2.0));
	EXPECT_EQ(B.Probe->Of(TEXT("KICKED"))[0].Target, B.UserText());
	EXPECT_EQ(ReadLobbyString(B, LobbyId, "tdc_name"), "<none>") << "a kicked player's copy of the lobby is gone";
	// The lobby is public and has one member of four, so neither its permission level nor a lack
	// of room explains this refusal; the kick does.
	EXPECT_EQ(Join(B, LobbyId), EOS_Lobby_NoPermission);

	// 6. A invites B: B gets LobbyInviteReceived, then joins.
	ASSERT_EQ(SendInvite(A, LobbyId, B), EOS_Success);
	ASSERT_TRUE(Sim().RunUntil([&] { return B.Probe->Count(TEXT("InviteReceived")) > 0; }, 2.0));
	EXPECT_EQ(B.Probe->Of(TEXT("InviteReceived"))[0].Target, A.UserText()) << "the invite names its sender";
	// The same join that was refused after the kick now succeeds, so an invite from the owner lets
	// a kicked player back in.
	EXPECT_EQ(Join(B, LobbyId), EOS_Success);
	EXPECT_EQ(ReadLobbyString(B, LobbyId, "tdc_name"), NonAscii);

	// Every notification names its recipient.
	for (FEOSPlayer* Player : { &A, &B })
	{
		// This has to run before the probes are cleared below: A's list reaches back to B's first
		// join and B's to its kick.
		for (const FEOSSeen& Seen : Player->Probe->Seen) { EXPECT_EQ(Seen.Recipient, Player->UserText()) << *Seen.ToString(); }
	}
	// A leaver hears its own LEFT, as the others do.
	A.Probe->Clear();
	B.Probe->Clear();
	EXPECT_EQ(Leave(B, LobbyId), EOS_Success);
	// Waits for both, since each platform delivers its own copy of the notification in its own
	// tick.
	ASSERT_TRUE(Sim().RunUntil([&] { return B.Probe->Count(TEXT("LEFT")) > 0 && A.Probe->Count(TEXT("LEFT")) > 0; }, 2.0));
	EXPECT_EQ(B.Probe->Of(TEXT("LEFT"))[0].Target, B.UserText());
	EXPECT_EQ(A.Probe->Of(TEXT("LEFT"))[0].Target, B.UserText());
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);
	// A's probe was not cleared after B left, so it already holds B's LEFT at index 0 and A's own
	// arrives as the second, at index 1.
	ASSERT_TRUE(Sim().RunUntil([&] { return A.Probe->Count(TEXT("LEFT")) > 1; }, 2.0)) << "the last member out hears its own LEFT too";
	EXPECT_EQ(A.Probe->Of(TEXT("LEFT"))[1].Target, A.UserText());
	// Asks the service itself, as both players have left: the lobby closes with its last member.
	EXPECT_FALSE(Service().IsLobbyOpen(FString(LobbyId)));
}
