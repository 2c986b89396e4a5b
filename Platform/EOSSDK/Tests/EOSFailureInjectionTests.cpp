// Faults a test injects into the SDK and its environment, and misuse the SDK answers safely.
#include "EOSTestFixture.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"

namespace
{
	// Starts the leave and returns at once, leaving the waiting to the caller: LeaveBlocking ticks
	// the platform itself, while the hold and drop test advances the simulation. The address of
	// Answer travels as client data, so Answer must stay alive for as long as the callback can
	// still come.
	void StartLeave(FEOSPlayer& Player, const std::string& LobbyId, FEOSAnswer& Answer)
	{
		Player.Run([&] {
			EOS_Lobby_LeaveLobbyOptions Options{ EOS_LOBBY_LEAVELOBBY_API_LATEST, Player.User, LobbyId.c_str() };
			EOS_Lobby_LeaveLobby(EOS_Platform_GetLobbyInterface(Player.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Lobby_LeaveLobbyCallbackInfo>);
		});
	}

	/** The shape of a blocking leave at shut-down: tick the platform and sleep 10 ms until done or a 1 s deadline. */
	double LeaveBlocking(FEOSPlayer& Player, const std::string& LobbyId, FEOSAnswer& Answer)
	{
		// StartLeave enters Player.Run again from inside this one, so Run has to allow nesting.
		// The return value is the time spent waiting, whether or not an answer came; the caller
		// reads Answer to tell the two apart.
		return Player.Run([&] {
			const double Start = FPlatformTime::Seconds();
			StartLeave(Player, LobbyId, Answer);
			// The deadline is tested before a pass, not during it, so the wait can overshoot by
			// about one sleep: a pass that begins at 0.995 s ends near 1.005 s.
			while (!Answer.IsDone() && FPlatformTime::Seconds() - Start < 1.0)
			{
				// Callbacks run inside the tick, so without it Answer would never be done and each
				// leave would last until the deadline.
				EOS_Platform_Tick(Player.Platform);
				FPlatformProcess::Sleep(0.01f);
			}
			return FPlatformTime::Seconds() - Start;
		});
	}
}

TEST_F(FEOSTest, AForcedResultChangesNothingAndComesBackEmpty)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	// The fault is armed before the call it should hit. It is used up by one call, which is why
	// CreateLobby further down succeeds without any reset.
	Faults().ForceResult(TEXT("EOS_Lobby_CreateLobby"), EOS_Lobby_TooManyPlayers);
	FEOSAnswer Answer;
	A.Run([&] {
		EOS_Lobby_CreateLobbyOptions Options{};
		Options.ApiVersion = EOS_LOBBY_CREATELOBBY_API_LATEST;
		Options.LocalUserId = A.User;
		Options.MaxLobbyMembers = 4;
		Options.BucketId = "arena";
		EOS_Lobby_CreateLobby(EOS_Platform_GetLobbyInterface(A.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Lobby_CreateLobbyCallbackInfo>);
		// Checked in the same Run as the call and before any tick, so a callback made directly by
		// EOS_Lobby_CreateLobby would show up here as 1.
		EXPECT_EQ(Answer.Calls, 0) << "never inside the call";
	});
	ASSERT_TRUE(Wait(Answer));
	EXPECT_EQ(Answer.Result(), EOS_Lobby_TooManyPlayers);
	EXPECT_EQ(Answer.LobbyId, "");
	// A forced answer takes the same road as a real one: it is delivered while the platform ticks.
	EXPECT_EQ(Answer.Phase, ESimFramePhase::EOSPlatformTick);
	// The next call reaches the service again, and the forced one made no lobby.
	const std::string LobbyId = CreateLobby(A);
	// The one member is A, the creator of the new lobby.
	EXPECT_EQ(Service().GetLobbyMembers(FString(LobbyId)).Num(), 1);
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);
}

TEST_F(FEOSTest, ARetryAnswerComesFirstThenTheTrueOutcomeEachOnce)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	const std::string LobbyId = CreateLobby(A);
	// The retry is limited to one use and to B's process, so calls made by A are left alone.
	Faults().ForceResult(TEXT("EOS_Lobby_JoinLobbyById"), EOS_OperationWillRetry, 1, B.Process);
	FEOSAnswer Answer;
	B.Run([&] {
		EOS_Lobby_JoinLobbyByIdOptions Options{};
		Options.ApiVersion = EOS_LOBBY_JOINLOBBYBYID_API_LATEST;
		Options.LobbyId = LobbyId.c_str();
		Options.LocalUserId = B.User;
		EOS_Lobby_JoinLobbyById(EOS_Platform_GetLobbyInterface(B.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Lobby_JoinLobbyByIdCallbackInfo>);
	});
	ASSERT_TRUE(Wait(Answer));
	// The extra second gives a surplus answer time to arrive; without it, a third callback could
	// come after the check and go unnoticed.
	Sim().RunFor(1.0);
	// Comparing the whole vector checks order and number together: a success before the retry, or
	// a second success, would both fail.
	EXPECT_EQ(Answer.Results, (std::vector<EOS_EResult>{ EOS_OperationWillRetry, EOS_Success }));
	// A and B make two members, so the join took effect although its first answer was a retry.
	EXPECT_EQ(Service().GetLobbyMembers(FString(LobbyId)).Num(), 2);
	EXPECT_EQ(Leave(B, LobbyId), EOS_Success);
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);
}

TEST_F(FEOSTest, AHeldCallbackArrivesOnReleaseADroppedOneNever)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	const std::string First = CreateLobby(A);
	// A is in two lobbies at once, so the held leave and the dropped leave each have a lobby of
	// their own to close.
	const std::string Second = CreateLobby(A);

	Faults().Hold(TEXT("EOS_Lobby_LeaveLobby"), A.Process);
	FEOSAnswer Held;
	StartLeave(A, First, Held);
	// Two seconds is far longer than an answer normally takes here, so a count of 0 afterwards is
	// due to the hold and not to latency.
	Sim().RunFor(2.0);
	EXPECT_EQ(Held.Calls, 0);
	EXPECT_FALSE(Service().IsLobbyOpen(FString(First))) << "holding the answer does not hold the service back";
	Faults().Release(TEXT("EOS_Lobby_LeaveLobby"), A.Process);
	// The released answer needs some simulated time, because it is handed over by a later platform
	// tick.
	Sim().RunFor(0.1);
	EXPECT_EQ(Held.Results, std::vector<EOS_EResult>{ EOS_Success });

	// A count of 1 spends the drop on the next leave of A's process.
	Faults().Drop(TEXT("EOS_Lobby_LeaveLobby"), 1, A.Process);
	FEOSAnswer Dropped;
	StartLeave(A, Second, Dropped);
	Sim().RunFor(5.0);
	EXPECT_EQ(Dropped.Calls, 0);
	// The service carried out the leave although its answer was lost. Both lobbies are closed by
	// now, so the test has nothing left to leave.
	EXPECT_FALSE(Service().IsLobbyOpen(FString(Second)));
}

TEST_F(FEOSTest, ABlockingWaitEndsWithItsAnswerOrAtItsDeadline)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	const std::string Answered = CreateLobby(A);
	const std::string Unanswered = CreateLobby(A);

	// Sleeping inside the frame moves the clock, and each tick lets the service catch up.
	FEOSAnswer Quick;
	const double QuickWait = LeaveBlocking(A, Answered, Quick);
	EXPECT_EQ(Quick.Result(), EOS_Success);
	// Half the deadline separates the two ways out of the loop: a wait that ended by timing out
	// would measure at least 1.0.
	EXPECT_LT(QuickWait, 0.5);

	Faults().Drop(TEXT("EOS_Lobby_LeaveLobby"), 1, A.Process);
	FEOSAnswer Never;
	const double LongWait = LeaveBlocking(A, Unanswered, Never);
	EXPECT_EQ(Never.Calls, 0);
	// The lower bound proves that the loop did not give up early, and the upper one leaves 50 ms
	// for the last tick and its 10 ms sleep.
	EXPECT_GE(LongWait, 1.0);
	EXPECT_LT(LongWait, 1.05);
}

TEST_F(FEOSTest, SyncCallsFailWhereTheTestSays)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	const std::string LobbyId = CreateLobby(A);
	A.Run([&] {
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(A.Platform);
		// One FailCall covers one call: the first attempt below fails, and the same call with the
		// same options then succeeds.
		Faults().FailCall(TEXT("EOS_Lobby_UpdateLobbyModification"));
		EOS_Lobby_UpdateLobbyModificationOptions ModOptions{ EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, A.User, LobbyId.c_str() };
		EOS_HLobbyModification Modification = nullptr;
		EXPECT_EQ(EOS_Lobby_UpdateLobbyModification(Lobby, &ModOptions, &Modification), EOS_UnexpectedError);
		EXPECT_EQ(Modification, nullptr);
		// A failing ASSERT inside this lambda returns from the lambda only, so the test body would
		// go on after Run.
		ASSERT_EQ(EOS_Lobby_UpdateLobbyModification(Lobby, &ModOptions, &Modification), EOS_Success);

		// A refused add leaves the modification as it was.
		Faults().FailCall(TEXT("EOS_LobbyModification_AddAttribute"));
		const EOS_Lobby_AttributeData Data = StringAttribute("tdc_a", "1");
		EOS_LobbyModification_AddAttributeOptions Add{ EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, &Data, EOS_LAT_PUBLIC };
		EXPECT_EQ(EOS_LobbyModification_AddAttribute(Modification, &Add), EOS_UnexpectedError);
		// The modification is released without being passed to EOS_Lobby_UpdateLobby, so nothing
		// in this block changes the lobby itself.
		EOS_LobbyModification_Release(Modification);

		Faults().FailCall(TEXT("EOS_Lobby_CreateLobbySearch"));
		EOS_Lobby_CreateLobbySearchOptions SearchOptions{ EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, 10 };
		EOS_HLobbySearch Search = nullptr;
		EXPECT_EQ(EOS_Lobby_CreateLobbySearch(Lobby, &SearchOptions, &Search), EOS_UnexpectedError);
		Faults().FailCall(TEXT("EOS_Lobby_CopyLobbyDetailsHandle"));
		// The braces fill the fields by position, and here the lobby id comes before the user, the
		// reverse of ModOptions above.
		EOS_Lobby_CopyLobbyDetailsHandleOptions CopyOptions{ EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, LobbyId.c_str(), A.User };
		EOS_HLobbyDetails Details = nullptr;
		EXPECT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(Lobby, &CopyOptions, &Details), EOS_UnexpectedError);
		EXPECT_EQ(Details, nullptr);
	});
	// The membership survived the failed calls, so an ordinary leave still works.
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);

	// A device copy fails at the index the test names only.
	Service().SetAudioDevices(TEXT("A"), { { TEXT("mic-0"), TEXT("Mic 0"), true }, { TEXT("mic-1"), TEXT("Mic 1"), false }, { TEXT("mic-2"), TEXT("Mic 2"), false } }, {});
	FEOSAnswer Query;
	// The audio handle is fetched before the getter failures are armed at the end of the test, and
	// the query and the copies both use it.
	EOS_HRTCAudio Audio = A.Run([&] { return EOS_RTC_GetAudioInterface(EOS_Platform_GetRTCInterface(A.Platform)); });
	A.Run([&] {
		EOS_RTCAudio_QueryInputDevicesInformationOptions Options{ EOS_RTCAUDIO_QUERYINPUTDEVICESINFORMATION_API_LATEST };
		EOS_RTCAudio_QueryInputDevicesInformation(Audio, &Options, &Query, &EOSTestOnAnswer<EOS_RTCAudio_OnQueryInputDevicesInformationCallbackInfo>);
	});
	// The count and the copies read the device list that this query fetches, so they must wait for
	// its answer.
	ASSERT_TRUE(Wait(Query));
	// The number after # selects the device index. Index 1 sits between two others, so the loop
	// can show that copies before and after it still succeed.
	Faults().FailCall(TEXT("EOS_RTCAudio_CopyInputDeviceInformationByIndex#1"), 0);
	A.Run([&] {
		EOS_RTCAudio_GetInputDevicesCountOptions CountOptions{ EOS_RTCAUDIO_GETINPUTDEVICESCOUNT_API_LATEST };
		ASSERT_EQ(EOS_RTCAudio_GetInputDevicesCount(Audio, &CountOptions), 3u);
		for (uint32 Index = 0; Index < 3; ++Index)
		{
			EOS_RTCAudio_CopyInputDeviceInformationByIndexOptions Options{ EOS_RTCAUDIO_COPYINPUTDEVICEINFORMATIONBYINDEX_API_LATEST, Index };
			// Info starts as null on each pass. Otherwise the failed copy at index 1 could leave
			// the pointer from index 0 in place, and it would be released twice.
			EOS_RTCAudio_InputDeviceInformation* Info = nullptr;
			EXPECT_EQ(EOS_RTCAudio_CopyInputDeviceInformationByIndex(Audio, &Options, &Info), Index == 1 ? EOS_UnexpectedError : EOS_Success) << Index;
			EOS_RTCAudio_InputDeviceInformation_Release(Info);
		}
	});

	// The RTC, RTC audio and UI getters can answer null.
	A.Run([&] {
		Faults().FailCall(TEXT("EOS_Platform_GetRTCInterface"));
		EXPECT_EQ(EOS_Platform_GetRTCInterface(A.Platform), nullptr);
		Faults().FailCall(TEXT("EOS_RTC_GetAudioInterface"));
		// The failure armed for the RTC getter was spent by the check before, so the inner call is
		// meant to answer normally and the null to come from the audio getter.
		EXPECT_EQ(EOS_RTC_GetAudioInterface(EOS_Platform_GetRTCInterface(A.Platform)), nullptr);
		Faults().FailCall(TEXT("EOS_Platform_GetUIInterface"));
		EXPECT_EQ(EOS_Platform_GetUIInterface(A.Platform), nullptr);
		// The second call gets a real interface again, which shows that the failure lasted for one
		// call.
		EXPECT_NE(EOS_Platform_GetUIInterface(A.Platform), nullptr);
	});
}

TEST_F(FEOSTest, WithoutTheLibraryThereIsNoPlatformAndAStrayCallIsRecorded)
{
	// The false leaves this process without the SDK library, so each SDK call made in it is a
	// stray one.
	FSimProcess& Bare = AddProcess(TEXT("Bare"), false);
	Service().RegisterProduct(FEOSSimProduct());
	Bare.Execute([&] {
		EOS_InitializeOptions Options{ EOS_INITIALIZE_API_LATEST, "Tandemora", "1.0", nullptr };
		EXPECT_EQ(EOS_Initialize(&Options), EOS_InvalidState);
		EOS_Platform_Options PlatformOptions{};
		PlatformOptions.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
		EXPECT_EQ(EOS_Platform_Create(&PlatformOptions), nullptr);
		EXPECT_EQ(EOS_ProductUserId_FromString("0123456789abcdef0123456789abcdef"), nullptr);
	});
	const TArray<FString> Violations = FEOSSimService::GetViolations(Bare);
	// Three stray calls give three records in call order: initialize, platform create, id from
	// string. The ASSERT also guards the index used next.
	ASSERT_EQ(Violations.Num(), 3);
	EXPECT_TRUE(Violations[0].Contains(TEXT("EOS_Initialize: called while the SDK library is not loaded")));
	AcceptViolations(Bare);
}

TEST_F(FEOSTest, PlatformCreationFailsForUnregisteredIdsOrWhenForced)
{
	FSimProcess& Process = AddProcess(TEXT("A"));
	FEOSSimProduct Registered;
	// A creation that succeeds comes first, so the refusals below can be put down to the one thing
	// each of them changes.
	EXPECT_NE(FEOSSimTestUtil::CreatePlatform(Process, Registered), nullptr);
	FEOSSimProduct Other = Registered;
	Other.ClientSecret = TEXT("not-the-secret");
	Process.Execute([&] {
		// A named string keeps the characters alive until EOS_Platform_Create has read them;
		// c_str() on a temporary would dangle after its own statement.
		const std::string Secret = Other.ClientSecret.ToStdString();
		EOS_Platform_Options Options{};
		Options.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
		Options.ProductId = "tandemora-product";
		Options.SandboxId = "tandemora-sandbox";
		Options.DeploymentId = "tandemora-deployment";
		Options.ClientCredentials.ClientId = "tandemora-client";
		Options.ClientCredentials.ClientSecret = Secret.c_str();
		EXPECT_EQ(EOS_Platform_Create(&Options), nullptr) << "a client secret the service does not know";
		// The accepted secret goes back in, so the version is the only thing wrong with the next
		// attempt.
		Options.ClientCredentials.ClientSecret = "tandemora-client-secret";
		Options.ApiVersion = 14;
		EXPECT_EQ(EOS_Platform_Create(&Options), nullptr) << "another ApiVersion";
		// With version and secret both right again, the armed failure is what makes the last
		// creation return null.
		Options.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
		Faults().FailCall(TEXT("EOS_Platform_Create"));
		EXPECT_EQ(EOS_Platform_Create(&Options), nullptr) << "forced";
	});
	// The secret never reaches the call log in the clear.
	for (const FEOSCallRecord& Record : FEOSSimService::GetCallLog(Process))
	{
		// One fragment is part of the accepted secret and the other is the refused secret, so the
		// log is searched for both.
		EXPECT_FALSE(Record.Fields.Contains(TEXT("client-secret")) || Record.Fields.Contains(TEXT("not-the-secret"))) << *Record.ToString();
	}
	// The handle of the first creation was not kept, so the platform is released through its
	// process.
	ReleaseAllPlatforms(Process);
}

TEST_F(FEOSTest, APlatformWithoutRTCGetsNoRoom)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"), false);
	A.Run([&] { EXPECT_EQ(EOS_Platform_GetRTCInterface(A.Platform), nullptr); });
	// The last argument asks for a voice room, so it is the platform without RTC that stands in
	// the way, not the lobby settings.
	const std::string LobbyId = CreateLobby(A, 4, EOS_LPL_PUBLICADVERTISED, true);
	Sim().RunFor(0.5);
	EXPECT_EQ(A.Probe->Count(TEXT("RoomConnected")), 0);
	A.Run([&] {
		char Name[EOS_LOBBY_RTCROOMNAME_MAX_LENGTH];
		// Length goes in as the size of the buffer and must be set before the call.
		uint32_t Length = sizeof(Name);
		EOS_Lobby_GetRTCRoomNameOptions Options{ EOS_LOBBY_GETRTCROOMNAME_API_LATEST, LobbyId.c_str(), A.User };
		EXPECT_EQ(EOS_Lobby_GetRTCRoomName(EOS_Platform_GetLobbyInterface(A.Platform), &Options, Name, &Length), EOS_NotFound);
	});
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);
}

TEST_F(FEOSTest, MisuseIsRecordedAndAnsweredWithAFailure)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	const std::string LobbyId = CreateLobby(A);
	A.Run([&] {
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(A.Platform);
		EOS_Lobby_CopyLobbyDetailsHandleOptions Options{ EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, LobbyId.c_str(), A.User };
		EOS_HLobbyDetails Details = nullptr;
		ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(Lobby, &Options, &Details), EOS_Success);
		// Details keeps its old value after this release on purpose. The copy and the second
		// release below both use it, and each adds a violation.
		EOS_LobbyDetails_Release(Details);
		EOS_LobbyDetails_CopyInfoOptions InfoOptions{ EOS_LOBBYDETAILS_COPYINFO_API_LATEST };
		EOS_LobbyDetails_Info* Info = nullptr;
		EXPECT_EQ(EOS_LobbyDetails_CopyInfo(Details, &InfoOptions, &Info), EOS_InvalidHandle) << "use after release";
		EOS_LobbyDetails_Release(Details);
		int32 Foreign = 0;
		EOS_LobbyDetails_GetMemberCountOptions CountOptions{ EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST };
		// The address is readable memory that the SDK never handed out. This function returns a
		// count and no result code, so the refusal shows as 0.
		EXPECT_EQ(EOS_LobbyDetails_GetMemberCount(reinterpret_cast<EOS_HLobbyDetails>(&Foreign), &CountOptions), 0u) << "a foreign pointer";
		// This handle is genuine and belongs to A's process, but it is of another kind; the cast
		// gets it past the compiler and the check is left to the SDK.
		EXPECT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(reinterpret_cast<EOS_HLobby>(EOS_Platform_GetConnectInterface(A.Platform)), &Options, &Details), EOS_InvalidHandle) << "another interface";
	});
	// B's handles mean nothing in A's process.
	EOS_HLobby BLobby = B.Lobby();
	A.Run([&] {
		EOS_Lobby_GetInviteCountOptions Options{ EOS_LOBBY_GETINVITECOUNT_API_LATEST, A.User };
		// The call is made in A's process, so the violation is recorded there and not with B, who
		// owns the handle.
		EXPECT_EQ(EOS_Lobby_GetInviteCount(BLobby, &Options), 0u);
	});
	const TArray<FString> Violations = FEOSSimService::GetViolations(*A.Process);
	// The five are the copy and the release after release, the local integer's address, the
	// Connect handle and B's handle. The checks below rely on that order.
	ASSERT_EQ(Violations.Num(), 5) << *FString::Join(Violations, TEXT("; "));
	EXPECT_TRUE(Violations[0].Contains(TEXT("used after its release")));
	EXPECT_TRUE(Violations[1].Contains(TEXT("used after its release")));
	EXPECT_TRUE(Violations[2].Contains(TEXT("foreign pointer")));
	EXPECT_TRUE(Violations[3].Contains(TEXT("given as Lobby interface")));
	EXPECT_TRUE(Violations[4].Contains(TEXT("foreign pointer")));
	AcceptViolations(*A.Process);
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);

	// A call on a released platform.
	FEOSSimTestUtil::ReleasePlatform(*B.Process, B.Platform);
	// B.Platform still holds the released handle, which is what this tick is meant to use.
	B.Run([&] { EOS_Platform_Tick(B.Platform); });
	EXPECT_TRUE(FEOSSimService::GetViolations(*B.Process).Last().Contains(TEXT("released platform")) || FEOSSimService::GetViolations(*B.Process).Last().Contains(TEXT("after its release")));
	AcceptViolations(*B.Process);
	// Clearing the stale handle keeps later code that works on B from using or releasing it again.
	B.Platform = nullptr;
}
