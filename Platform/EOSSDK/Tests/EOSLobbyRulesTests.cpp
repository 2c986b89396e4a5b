// The service's lobby rules: who may change what, joins, ownership passing on, search routes,
// crashes and stale memberships.
#include "EOSServiceData.h"
#include "EOSTestFixture.h"

namespace
{
	const char* Name(EOS_EResult Result) { return EOSTestResultName(Result); }

	// Gives each rule test three players. The helpers turn user ids into the letters A, B and C,
	// so an expected outcome can be written as one short text.
	class FEOSLobbyRulesTest : public FEOSTest
	{
	public:
		void SetUp() override
		{
			FEOSTest::SetUp();
			// The addresses of the players are kept, so a player must not move in memory when the
			// next one is added.
			A = &AddPlayer(TEXT("A"));
			B = &AddPlayer(TEXT("B"));
			C = &AddPlayer(TEXT("C"));
		}

		/** The notifications a player saw since the last clear, as "KIND(target)" with A/B/C names. */
		std::string SeenBy(FEOSPlayer& Player)
		{
			std::string Text;
			for (const FEOSSeen& Seen : Player.Probe->Seen)
			{
				// Data updates are left out, so the expected texts hold membership and ownership
				// events and need no change when a case also writes attributes.
				if (Seen.Kind == TEXT("LobbyUpdate") || Seen.Kind == TEXT("MemberUpdate")) { continue; }
				Text += (Text.empty() ? "" : " ") + Seen.Kind.ToStdString() + "(" + Who(Seen.Target) + ")";
			}
			return Text;
		}

		std::string Who(const std::string& User) const
		{
			// An id that belongs to none of the three, an empty one included, becomes "?" and so
			// shows up in the compared text.
			return User == A->UserText() ? "A" : User == B->UserText() ? "B" : User == C->UserText() ? "C" : "?";
		}

		void ClearSeen()
		{
			// Called after the set-up joins and before the step under test; otherwise their JOINED
			// entries would end up in the expected text.
			for (FEOSPlayer* Player : { A, B, C }) { Player->Probe->Clear(); }
		}

		FEOSPlayer* A = nullptr;
		FEOSPlayer* B = nullptr;
		FEOSPlayer* C = nullptr;
	};

	// Run carries out the steps and folds results, notifications and owner into one string, so a
	// single comparison with Expected covers the whole case.
	struct FRuleCase
	{
		const char* Name;
		TFunction<std::string(FEOSLobbyRulesTest&, const std::string& LobbyId)> Run;
		const char* Expected;
	};
}

TEST_F(FEOSLobbyRulesTest, OwnerRulesMembershipAndRoutesAnswerAsDocumented)
{
	const FRuleCase Cases[] = {
		{ "a member's lobby attribute write: not the owner, nothing applied", [](FEOSLobbyRulesTest& T, const std::string& Id) {
			return std::string(Name(T.Write(*T.B, Id, { StringAttribute("tdc_map", "Dune") }, { StringAttribute("tdc_name", "Bee") }))) + " " + T.ReadLobbyString(*T.A, Id, "tdc_map");
		}, "EOS_Lobby_NotOwner <none>" },
		{ "a member's settings change", [](FEOSLobbyRulesTest& T, const std::string& Id) { return std::string(Name(T.Write(*T.B, Id, {}, {}, 8))); }, "EOS_Lobby_NotOwner" },
		{ "a member's kick and promotion", [](FEOSLobbyRulesTest& T, const std::string& Id) {
			// Kept in a variable so that the kick runs before the promotion: the operands of +
			// have no fixed order of evaluation.
			const std::string Kick = Name(T.Kick(*T.B, Id, *T.A));
			return Kick + " " + Name(T.Promote(*T.B, Id, *T.B)) + " owner " + T.Who(T.Service().GetLobbyOwner(FString(Id)).ToStdString());
		}, "EOS_Lobby_NotOwner EOS_Lobby_NotOwner owner A" },
		{ "a member writes its own member attributes", [](FEOSLobbyRulesTest& T, const std::string& Id) { return std::string(Name(T.Write(*T.B, Id, {}, { StringAttribute("tdc_name", "Bee") }))); },
			"EOS_Success" },
		{ "a full lobby", [](FEOSLobbyRulesTest& T, const std::string& Id) {
			// A and B are both inside, so a limit of 2 makes the lobby full without another
			// player, and C is the one too many.
			const std::string Shrink = Name(T.Write(*T.A, Id, {}, {}, 2));
			return Shrink + " " + Name(T.Join(*T.C, Id));
		}, "EOS_Success EOS_Lobby_TooManyPlayers" },
		{ "a closed lobby", [](FEOSLobbyRulesTest& T, const std::string& Id) {
			// B goes first, so ownership does not pass on, and A's leave is that of the last
			// member and closes the lobby.
			T.Leave(*T.B, Id);
			T.Leave(*T.A, Id);
			return std::string(Name(T.Join(*T.C, Id))) + (T.Service().IsLobbyOpen(FString(Id)) ? " open" : " closed");
		}, "EOS_NotFound closed" },
		{ "a member's second join changes nothing", [](FEOSLobbyRulesTest& T, const std::string& Id) {
			T.ClearSeen();
			const std::string Result = Name(T.Join(*T.B, Id));
			// The notifications travel after the answer to the call, so they get half a second;
			// read at once, the empty brackets would prove nothing.
			T.Sim().RunFor(0.5);
			return Result + " [" + T.SeenBy(*T.A) + "] members " + std::to_string(T.Service().GetLobbyMembers(FString(Id)).Num());
		}, "EOS_Success [] members 2" },
		{ "the owner leaves: the earliest member is promoted, the leaver hears its own LEFT", [](FEOSLobbyRulesTest& T, const std::string& Id) {
			// C joins after B, which makes B the earliest member left when A goes. Both remaining
			// players hear LEFT(A) and then PROMOTED(B), while A hears only its own LEFT.
			T.Join(*T.C, Id);
			T.ClearSeen();
			T.Leave(*T.A, Id);
			T.Sim().RunFor(0.5);
			return "B:[" + T.SeenBy(*T.B) + "] C:[" + T.SeenBy(*T.C) + "] A:[" + T.SeenBy(*T.A) + "] owner " + T.Who(T.Service().GetLobbyOwner(FString(Id)).ToStdString());
		}, "B:[LEFT(A) PROMOTED(B)] C:[LEFT(A) PROMOTED(B)] A:[LEFT(A)] owner B" },
		{ "a kick: to the rest and to the one kicked", [](FEOSLobbyRulesTest& T, const std::string& Id) {
			T.Join(*T.C, Id);
			T.ClearSeen();
			// B is removed by this call and still has to be told, so its list is expected to match
			// those of A and C.
			T.Kick(*T.A, Id, *T.B);
			T.Sim().RunFor(0.5);
			return "A:[" + T.SeenBy(*T.A) + "] B:[" + T.SeenBy(*T.B) + "] C:[" + T.SeenBy(*T.C) + "]";
		}, "A:[KICKED(B)] B:[KICKED(B)] C:[KICKED(B)]" },
		{ "promotion by the owner goes to all", [](FEOSLobbyRulesTest& T, const std::string& Id) {
			// C is not in this lobby, so A and B are all the members there are to tell.
			T.ClearSeen();
			const std::string Result = Name(T.Promote(*T.A, Id, *T.B));
			T.Sim().RunFor(0.5);
			// The write at the end shows that ownership really moved: A could change the lobby
			// before the promotion and is refused after it.
			return Result + " A:[" + T.SeenBy(*T.A) + "] B:[" + T.SeenBy(*T.B) + "] then " + Name(T.Write(*T.A, Id, { StringAttribute("tdc_map", "Dune") }));
		}, "EOS_Success A:[PROMOTED(B)] B:[PROMOTED(B)] then EOS_Lobby_NotOwner" },
	};
	for (const FRuleCase& Case : Cases)
	{
		// Each case gets a fresh lobby owned by A with B as a member. C is outside unless the case
		// lets it join.
		const std::string LobbyId = CreateLobby(*A);
		ASSERT_EQ(Join(*B, LobbyId), EOS_Success) << Case.Name;
		EXPECT_EQ(Case.Run(*this, LobbyId), Case.Expected) << Case.Name;
		// The results are ignored, because a case may have removed a player or closed the lobby
		// already. The clean-up keeps memberships from piling up from case to case.
		for (FEOSPlayer* Player : { A, B, C }) { Leave(*Player, LobbyId); }
		ClearSeen();
	}
}

TEST_F(FEOSLobbyRulesTest, WithHostMigrationDisabledTheOwnerLeavingClosesTheLobby)
{
	// The last argument disables host migration; the one before it leaves out the voice room.
	const std::string LobbyId = CreateLobby(*A, 4, EOS_LPL_PUBLICADVERTISED, false, true);
	ASSERT_EQ(Join(*B, LobbyId), EOS_Success);
	ClearSeen();
	EXPECT_EQ(Leave(*A, LobbyId), EOS_Success);
	Sim().RunFor(0.5);
	// There is no PROMOTED entry although B was still inside: the lobby closes instead of passing
	// to B, and the notice names A as its cause.
	EXPECT_EQ(SeenBy(*B), "LEFT(A) CLOSED(A)");
	EXPECT_FALSE(Service().IsLobbyOpen(FString(LobbyId)));
	EXPECT_EQ(ReadLobbyString(*B, LobbyId, "tdc_map"), "<none>") << "B's copy of a closed lobby is gone";
}

TEST_F(FEOSLobbyRulesTest, AClosedLobbyIsForgottenByTheServiceAndItsLastLeaveStillAnswers)
{
	// However it closes (the last member out, a kick before it, or the owner leaving with host
	// migration disabled), the service keeps nothing of it: a long run would grow with every lobby.
	const FEOSServiceData& Data = Service().GetData();
	for (const bool bDisableHostMigration : { false, true })
	{
		const std::string LobbyId = CreateLobby(*A, 4, EOS_LPL_PUBLICADVERTISED, false, bDisableHostMigration);
		ASSERT_EQ(Join(*B, LobbyId), EOS_Success);
		ASSERT_EQ(Join(*C, LobbyId), EOS_Success);
		// The kick gives the service something to remember about C, and the check on Data.Kicks
		// below needs that to show that it is forgotten too.
		ASSERT_EQ(Kick(*A, LobbyId, *C), EOS_Success);
		// With migration allowed, B has to go first so that A is the last one out. With it
		// disabled B stays, and A's leave closes the lobby over B's head.
		if (!bDisableHostMigration) { ASSERT_EQ(Leave(*B, LobbyId), EOS_Success); }
		EXPECT_EQ(Leave(*A, LobbyId), EOS_Success) << bDisableHostMigration;
		Sim().RunFor(0.5);
		EXPECT_FALSE(Service().IsLobbyOpen(FString(LobbyId)));
		// Looked up by id, so the failure message says which of the two ways of closing left
		// something behind.
		EXPECT_EQ(Data.Lobbies.count(LobbyId), 0u) << bDisableHostMigration;
		EXPECT_EQ(Data.Kicks.count(LobbyId), 0u) << bDisableHostMigration;
		EXPECT_EQ(ReadLobbyString(*A, LobbyId, "tdc_map"), "<none>") << "the leave's answer moved A's copy to the closed lobby";
		EXPECT_EQ(Leave(*A, LobbyId), EOS_NotFound);
		// C was kicked earlier, but the answer is that the lobby does not exist, as it is for A's
		// second leave.
		EXPECT_EQ(Join(*C, LobbyId), EOS_NotFound);
		ClearSeen();
	}
	// Data refers to the service's live records, so after both rounds this sees whatever either of
	// them left.
	EXPECT_TRUE(Data.Lobbies.empty());
}

TEST_F(FEOSLobbyRulesTest, AttributeSearchFindsOnlyAdvertisedLobbiesAndAnIdFindsEveryLevel)
{
	const std::string Public = CreateLobby(*A);
	const std::string Hidden = CreateLobby(*B, 4, EOS_LPL_INVITEONLY);
	ASSERT_EQ(Write(*A, Public, { StringAttribute("tdc_bucket", "eu") }), EOS_Success);
	ASSERT_EQ(Write(*B, Hidden, { StringAttribute("tdc_bucket", "eu") }), EOS_Success);
	// Runs one search as C, who is in neither lobby, and returns "result/count". A null Parameter
	// leaves out the attribute filter and an empty ById leaves out the id.
	auto Find = [&](const EOS_Lobby_AttributeData* Parameter, EOS_EComparisonOp Op, const std::string& ById) {
		FEOSAnswer Answer;
		EOS_HLobbySearch Search = C->Run([&] {
			// The limit of 10 is well above the two lobbies that exist, so it cannot be what keeps
			// one of them out of the count.
			EOS_Lobby_CreateLobbySearchOptions Options{ EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, 10 };
			EOS_HLobbySearch Handle = nullptr;
			EOS_Lobby_CreateLobbySearch(EOS_Platform_GetLobbyInterface(C->Platform), &Options, &Handle);
			if (Parameter)
			{
				EOS_LobbySearch_SetParameterOptions ParameterOptions{ EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST, Parameter, Op };
				EXPECT_EQ(EOS_LobbySearch_SetParameter(Handle, &ParameterOptions), EOS_Success);
			}
			if (!ById.empty())
			{
				EOS_LobbySearch_SetLobbyIdOptions IdOptions{ EOS_LOBBYSEARCH_SETLOBBYID_API_LATEST, ById.c_str() };
				EXPECT_EQ(EOS_LobbySearch_SetLobbyId(Handle, &IdOptions), EOS_Success);
			}
			EOS_LobbySearch_FindOptions FindOptions{ EOS_LOBBYSEARCH_FIND_API_LATEST, C->User };
			EOS_LobbySearch_Find(Handle, &FindOptions, &Answer, &EOSTestOnAnswer<EOS_LobbySearch_FindCallbackInfo>);
			return Handle;
		});
		// Answer is local to this lambda, so the search has to be answered before the lambda
		// returns.
		Wait(Answer);
		const uint32 Count = C->Run([&] {
			EOS_LobbySearch_GetSearchResultCountOptions Options{ EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST };
			// The results belong to the search handle, so they are counted before it is released.
			const uint32 Found = EOS_LobbySearch_GetSearchResultCount(Search, &Options);
			EOS_LobbySearch_Release(Search);
			return Found;
		});
		return std::string(Name(Answer.Result())) + "/" + std::to_string(Count);
	};
	const EOS_Lobby_AttributeData Bucket = StringAttribute("tdc_bucket", "eu");
	const EOS_Lobby_AttributeData Missing = StringAttribute("tdc_bucket", "us");
	// The key is the same and the value is a number, so a mismatch here is due to the type alone.
	const EOS_Lobby_AttributeData WrongType = IntAttribute("tdc_bucket", 1);
	EXPECT_EQ(Find(&Bucket, EOS_CO_EQUAL, ""), "EOS_Success/1") << "only the advertised lobby";
	EXPECT_EQ(Find(&Missing, EOS_CO_EQUAL, ""), "EOS_NotFound/0");
	EXPECT_EQ(Find(&WrongType, EOS_CO_EQUAL, ""), "EOS_NotFound/0") << "another type does not match";
	// Without a parameter the comparison is not used. The invite-only lobby that the first search
	// passed over is found by its id.
	EXPECT_EQ(Find(nullptr, EOS_CO_EQUAL, Hidden), "EOS_Success/1") << "an id finds every level";
	// The setting decides how a search without hits is reported. The search for Missing gave
	// "EOS_NotFound/0" above and gives "EOS_Success/0" now, with the same count.
	Service().SetEmptySearchIsSuccess(true);
	EXPECT_EQ(Find(&Missing, EOS_CO_EQUAL, ""), "EOS_Success/0");
	C->Run([&] {
		EOS_Lobby_CreateLobbySearchOptions Options{ EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, 10 };
		EOS_HLobbySearch Handle = nullptr;
		EOS_Lobby_CreateLobbySearch(EOS_Platform_GetLobbyInterface(C->Platform), &Options, &Handle);
		EOS_LobbySearch_SetParameterOptions ParameterOptions{ EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST, &Bucket, EOS_CO_GREATERTHAN };
		// The refusal comes when the parameter is set, so no search has to be started to learn of
		// it.
		EXPECT_EQ(EOS_LobbySearch_SetParameter(Handle, &ParameterOptions), EOS_InvalidParameters) << "strings compare for equality only";
		EOS_LobbySearch_Release(Handle);
	});
	EXPECT_EQ(Join(*C, Hidden), EOS_Success) << "a join by id works at every level";
	for (FEOSPlayer* Player : { A, B, C })
	{
		// Not every player is in both lobbies, so the results of these leaves are not checked.
		Leave(*Player, Public);
		Leave(*Player, Hidden);
	}
}

TEST_F(FEOSLobbyRulesTest, ACrashedOwnersMembershipStaysUntilItGoesStaleThenPassesOn)
{
	// The timeout is set against the two waits below: after 9 s the membership must still stand,
	// and after 9 + 2 = 11 s it must be gone.
	Service().SetStaleTimeout(10.0);
	const std::string LobbyId = CreateLobby(*A);
	ASSERT_EQ(Join(*B, LobbyId), EOS_Success);
	ClearSeen();
	// A crash sends no leave, so the service learns of it only through the timeout, and B hears
	// nothing until then.
	Sim().CrashProcess(*A->Process);
	Sim().RunFor(9.0);
	EXPECT_EQ(Service().GetLobbyMembers(FString(LobbyId)).Num(), 2) << "the crashed owner is still a member";
	EXPECT_EQ(SeenBy(*B), "");
	Sim().RunFor(2.0);
	// The removal is told before the promotion, the same order as when an owner leaves, with
	// DISCONNECTED in place of LEFT.
	EXPECT_EQ(SeenBy(*B), "DISCONNECTED(A) PROMOTED(B)");
	EXPECT_EQ(Who(Service().GetLobbyOwner(FString(LobbyId)).ToStdString()), "B");
	// A test can also end one membership that way at once.
	ASSERT_EQ(Join(*C, LobbyId), EOS_Success);
	// Drops the notice of C's own join, so that only the disconnect is left to read.
	ClearSeen();
	Service().DisconnectMember(FString(LobbyId), FString(C->UserText()));
	Sim().RunFor(0.5);
	EXPECT_EQ(SeenBy(*B), "DISCONNECTED(C)");
	EXPECT_EQ(SeenBy(*C), "DISCONNECTED(C)") << "the dropped member hears of its own drop";
	const EOS_EResult Copied = C->Run([&] {
		EOS_Lobby_CopyLobbyDetailsHandleOptions Options{ EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, LobbyId.c_str(), C->User };
		EOS_HLobbyDetails Details = nullptr;
		const EOS_EResult Result = EOS_Lobby_CopyLobbyDetailsHandle(EOS_Platform_GetLobbyInterface(C->Platform), &Options, &Details);
		// Details is set only if the copy unexpectedly succeeds; it is then released, so the
		// failing test does not leak the handle as well.
		if (Details != nullptr) { EOS_LobbyDetails_Release(Details); }
		return Result;
	});
	// Only the refusal matters here, so any code other than success will do.
	EXPECT_NE(Copied, EOS_Success) << "and holds no copy of the lobby any more";
	// A went stale and C was dropped, so B is the last member and its leave ends the lobby.
	EXPECT_EQ(Leave(*B, LobbyId), EOS_Success);
}
