// Ids and result texts, and the timing of answers: latency per process, due order, what a
// callback starts, and a platform's copy of a lobby moving with each change's first answer.
#include "EOSTestFixture.h"
#include <cstring>

TEST_F(FEOSTest, IdsAreDistinctTypesWithOneCanonicalText)
{
	FSimProcess& Process = AddProcess(TEXT("P"));
	Process.Execute([] {
		// The first half has capital letters and the second half small ones; the next id swaps
		// them. Both must give the same handle, so ids can be compared as pointers.
		const char* Text = "0123456789ABCDEF0123456789abcdef";
		EOS_ProductUserId Id = EOS_ProductUserId_FromString(Text);
		ASSERT_NE(Id, nullptr);
		EXPECT_EQ(EOS_ProductUserId_IsValid(Id), EOS_TRUE);
		EXPECT_EQ(EOS_ProductUserId_FromString("0123456789abcdef0123456789ABCDEF"), Id) << "letter case is ignored";
		char Buffer[EOS_PRODUCTUSERID_MAX_LENGTH + 1];
		// Length is the buffer size on the way in and the written size on the way out, terminator
		// included: 32 digits and a zero make 33.
		int32_t Length = sizeof(Buffer);
		ASSERT_EQ(EOS_ProductUserId_ToString(Id, Buffer, &Length), EOS_Success);
		EXPECT_STREQ(Buffer, "0123456789abcdef0123456789abcdef");
		EXPECT_EQ(Length, EOS_PRODUCTUSERID_MAX_LENGTH + 1);

		// In order: empty, 31 digits, 33 digits, a last character that is not hexadecimal, and a
		// leading space that still makes 32 characters. Length and digits both have to be checked.
		const char* Refused[] = { "", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg", " 123456789abcdef0123456789abcdef" };
		for (const char* Bad : Refused)
		{
			EXPECT_EQ(EOS_ProductUserId_FromString(Bad), nullptr) << Bad;
			EXPECT_EQ(EOS_EpicAccountId_FromString(Bad), nullptr) << Bad;
		}
		EXPECT_EQ(EOS_ProductUserId_FromString(nullptr), nullptr);
		EXPECT_EQ(EOS_ProductUserId_IsValid(nullptr), EOS_FALSE);
		// The same text is used for both id types, so only the kind of handle can tell them apart
		// once the casts below have silenced the compiler.
		EOS_EpicAccountId Account = EOS_EpicAccountId_FromString(Text);
		EXPECT_EQ(EOS_EpicAccountId_IsValid(Account), EOS_TRUE);
		EXPECT_EQ(EOS_ProductUserId_IsValid(reinterpret_cast<EOS_ProductUserId>(Account)), EOS_FALSE) << "an Epic account id is no product user id";
		EXPECT_EQ(EOS_EpicAccountId_ToString(reinterpret_cast<EOS_EpicAccountId>(Id), Buffer, &Length), EOS_InvalidParameters);
	});
}

TEST_F(FEOSTest, ResultTextsNameTheCodesAndOnlyRetryIsUnfinished)
{
	FSimProcess& Process = AddProcess(TEXT("P"));
	(void)Process;
	const std::pair<EOS_EResult, const char*> Names[] = {
		{ EOS_Success, "EOS_Success" }, { EOS_NoConnection, "EOS_NoConnection" }, { EOS_InvalidUser, "EOS_InvalidUser" }, { EOS_InvalidAuth, "EOS_InvalidAuth" },
		{ EOS_InvalidParameters, "EOS_InvalidParameters" }, { EOS_Canceled, "EOS_Canceled" }, { EOS_NotFound, "EOS_NotFound" },
		{ EOS_OperationWillRetry, "EOS_OperationWillRetry" }, { EOS_DuplicateNotAllowed, "EOS_DuplicateNotAllowed" }, { EOS_TimedOut, "EOS_TimedOut" },
		{ EOS_Auth_ExchangeCodeNotFound, "EOS_Auth_ExchangeCodeNotFound" }, { EOS_Lobby_NotOwner, "EOS_Lobby_NotOwner" }, { EOS_Lobby_TooManyPlayers, "EOS_Lobby_TooManyPlayers" },
	};
	for (const auto& Entry : Names)
	{
		EXPECT_STREQ(EOS_EResult_ToString(Entry.first), Entry.second);
		// Errors count as complete just as success does; a retry is the one code in the table
		// after which another answer follows.
		EXPECT_EQ(EOS_EResult_IsOperationComplete(Entry.first), Entry.first == EOS_OperationWillRetry ? EOS_FALSE : EOS_TRUE) << Entry.second;
	}
	// A number without a name gives a null pointer, so this compares pointers and not text.
	EXPECT_EQ(EOS_EResult_ToString((EOS_EResult)12345), nullptr);
}

TEST_F(FEOSTest, AnswersComeOneLatencyThereAndOneBackInDueOrder)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	// The two latencies differ by a factor of four, so an answer timed with the wrong player's
	// latency would miss the tolerance below.
	Service().SetLatency(*A.Process, 0.2);
	Service().SetLatency(*B.Process, 0.05);
	const std::string LobbyId = CreateLobby(A);
	B.Probe->Clear();
	A.Probe->Clear();

	// B joins at t0: the service applies it at t0+0.05; B hears back at t0+0.1, A at t0+0.25.
	const double Start = Sim().Now();
	FEOSAnswer Joined;
	B.Run([&] {
		EOS_Lobby_JoinLobbyByIdOptions Options{};
		Options.ApiVersion = EOS_LOBBY_JOINLOBBYBYID_API_LATEST;
		Options.LobbyId = LobbyId.c_str();
		Options.LocalUserId = B.User;
		EOS_Lobby_JoinLobbyById(EOS_Platform_GetLobbyInterface(B.Platform), &Options, &Joined, &EOSTestOnAnswer<EOS_Lobby_JoinLobbyByIdCallbackInfo>);
	});
	double BAnswered = 0.0;
	double ATold = 0.0;
	// The condition doubles as a probe: it notes the time at which each event is first seen, with
	// 0.0 meaning not yet, and stops once both are known.
	Sim().RunUntil([&] {
		if (Joined.IsDone() && BAnswered == 0.0) { BAnswered = Sim().Now() - Start; }
		if (A.Probe->Count(TEXT("JOINED")) > 0 && ATold == 0.0) { ATold = Sim().Now() - Start; }
		return BAnswered > 0.0 && ATold > 0.0;
	}, 2.0);
	// Events are seen in frame steps, so one frame of 1/60 s is allowed: an answer due at 0.1 may
	// be noticed as late as about 0.1167.
	EXPECT_NEAR(BAnswered, 0.1, 1.0 / 60.0 + 1e-6);
	EXPECT_NEAR(ATold, 0.25, 1.0 / 60.0 + 1e-6);

	// Two chat values written in a row are read as two states: each handler sees the lobby as of its own notification.
	std::vector<std::string> ReadInHandler;
	// The SDK takes a plain function pointer, so the handler cannot capture anything and gets its
	// surroundings through this struct. It lives on the stack, so the handler must be removed
	// before the test returns.
	struct FContext { FEOSTest* Test; FEOSPlayer* Reader; std::string LobbyId; std::vector<std::string>* Read; } Context{ this, &A, LobbyId, &ReadInHandler };
	const EOS_NotificationId Handler = A.Run([&] {
		EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions Options{ EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST };
		return EOS_Lobby_AddNotifyLobbyMemberUpdateReceived(EOS_Platform_GetLobbyInterface(A.Platform), &Options, &Context, [](const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo* Info) {
			FContext& Self = *static_cast<FContext*>(Info->ClientData);
			EOS_Lobby_CopyLobbyDetailsHandleOptions Copy{ EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, Self.LobbyId.c_str(), Self.Reader->User };
			EOS_HLobbyDetails Details = nullptr;
			ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(EOS_Platform_GetLobbyInterface(Self.Reader->Platform), &Copy, &Details), EOS_Success);
			// The key is in capitals here and in small letters where it is written, so the lookup
			// has to ignore letter case.
			EOS_LobbyDetails_CopyMemberAttributeByKeyOptions ByKey{ EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYKEY_API_LATEST, Info->TargetUserId, "TDC_CHAT" };
			EOS_Lobby_Attribute* Attribute = nullptr;
			if (EOS_LobbyDetails_CopyMemberAttributeByKey(Details, &ByKey, &Attribute) == EOS_Success)
			{
				// The text is copied into a std::string before the attribute that owns it is
				// released.
				Self.Read->push_back(Attribute->Data->Value.AsUtf8);
				EOS_Lobby_Attribute_Release(Attribute);
			}
			EOS_LobbyDetails_Release(Details);
		});
	});
	FEOSAnswer First;
	FEOSAnswer Second;
	// Nothing waits between the two writes, so the second is sent while the first is still on its
	// way. If A's copy jumped to the newest state, the handler would read the second text twice.
	for (const std::pair<const char*, FEOSAnswer*>& Chat : { std::pair<const char*, FEOSAnswer*>{ "1:hello", &First }, std::pair<const char*, FEOSAnswer*>{ "2:again", &Second } })
	{
		// Plain locals: clang before 16 cannot capture a structured binding in a lambda.
		const char* Text = Chat.first;
		FEOSAnswer* Answer = Chat.second;
		B.Run([&] {
			EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(B.Platform);
			EOS_Lobby_UpdateLobbyModificationOptions ModOptions{ EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, B.User, LobbyId.c_str() };
			EOS_HLobbyModification Modification = nullptr;
			ASSERT_EQ(EOS_Lobby_UpdateLobbyModification(Lobby, &ModOptions, &Modification), EOS_Success);
			const EOS_Lobby_AttributeData Data = StringAttribute("tdc_chat", Text);
			EOS_LobbyModification_AddMemberAttributeOptions Add{ EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, &Data, EOS_LAT_PUBLIC };
			EXPECT_EQ(EOS_LobbyModification_AddMemberAttribute(Modification, &Add), EOS_Success);
			EOS_Lobby_UpdateLobbyOptions Update{ EOS_LOBBY_UPDATELOBBY_API_LATEST, Modification };
			EOS_Lobby_UpdateLobby(Lobby, &Update, Answer, &EOSTestOnAnswer<EOS_Lobby_UpdateLobbyCallbackInfo>);
			// The modification is released while its update is still pending, so the update must
			// not depend on the handle.
			EOS_LobbyModification_Release(Modification);
		});
	}
	ASSERT_TRUE(Sim().RunUntil([&] { return ReadInHandler.size() >= 2; }, 2.0));
	EXPECT_EQ(ReadInHandler, (std::vector<std::string>{ "1:hello", "2:again" }));
	// Context goes out of scope with the test, so the handler that points to it is taken out
	// first.
	A.Run([&] { EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived(EOS_Platform_GetLobbyInterface(A.Platform), Handler); });

	// What a callback starts arrives at a later tick, never inside the one that ran the callback.
	struct FChain { FEOSPlayer* Player; std::string LobbyId; uint64 FirstFrame = 0; uint64 SecondFrame = 0; } Chain{ &B, LobbyId };
	B.Run([&] {
		EOS_Lobby_QueryInvitesOptions Options{ EOS_LOBBY_QUERYINVITES_API_LATEST, B.User };
		// With no latency the second query is due at once, which is the hardest case: only the
		// rule about later ticks can hold its answer back.
		Service().SetLatency(*B.Process, 0.0);
		EOS_Lobby_QueryInvites(EOS_Platform_GetLobbyInterface(B.Platform), &Options, &Chain, [](const EOS_Lobby_QueryInvitesCallbackInfo* Info) {
			FChain& Self = *static_cast<FChain*>(Info->ClientData);
			Self.FirstFrame = FSimProcess::Current()->GetFrameNumber();
			EOS_Lobby_QueryInvitesOptions Again{ EOS_LOBBY_QUERYINVITES_API_LATEST, Self.Player->User };
			EOS_Lobby_QueryInvites(EOS_Platform_GetLobbyInterface(Self.Player->Platform), &Again, &Self, [](const EOS_Lobby_QueryInvitesCallbackInfo* Inner) {
				static_cast<FChain*>(Inner->ClientData)->SecondFrame = FSimProcess::Current()->GetFrameNumber();
			});
		});
	});
	ASSERT_TRUE(Sim().RunUntil([&] { return Chain.SecondFrame > 0; }, 1.0));
	// Equal frame numbers would mean that the inner answer ran inside the tick that delivered the
	// outer one.
	EXPECT_GT(Chain.SecondFrame, Chain.FirstFrame);
	EXPECT_EQ(Leave(B, LobbyId), EOS_Success);
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);
}
