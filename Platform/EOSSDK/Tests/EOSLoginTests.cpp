// Auth and Connect logins: every credential path, as one table of stories and their answers.
#include "EOSTestFixture.h"

namespace
{
	// The texts are arbitrary to the SDK: the validator set in SetUp gives them their meaning.
	// "Linked" describes the Auth side only, where Ann's account carries LinkedSteamId. In Connect
	// neither ticket belongs to a product user until a test creates or links one.
	constexpr const char* LinkedTicket = "0A0B0C";
	constexpr const char* UnlinkedTicket = "0D0E0F";
	constexpr const char* LinkedSteamId = "76561198000000001";
	constexpr const char* UnlinkedSteamId = "76561198000000002";

	/** Joins answers in the order written (the elements of a braced list are evaluated in order). */
	std::string InOrder(std::initializer_list<std::string> Parts)
	{
		// The parts are often logins that change the service's state, so their order decides the
		// answers. Joining them with + would leave that order to the compiler.
		std::string Text;
		// The space goes in only once there is text before it, so {"a", "b"} gives "a b" with no
		// leading space.
		for (const std::string& Part : Parts) { Text += (Text.empty() ? "" : " ") + Part; }
		return Text;
	}

	const char* Name(EOS_EResult Result) { return EOSTestResultName(Result); }

	// Turns the callback-based logins into calls that return their answer. Each helper starts the
	// request inside the player's process, waits for the callback and hands back the filled
	// FEOSAnswer, which Describe can shorten to a word or two for comparison. The helpers are
	// public because the table's lambdas reach them through a FEOSLoginTest reference, which
	// protected access would not allow from the classes TEST_F derives.
	class FEOSLoginTest : public FEOSTest
	{
	public:
		void SetUp() override
		{
			FEOSTest::SetUp();
			// A ticket counts only together with the identity "epiconlineservices", so a login
			// whose ticket is checked under another identity is refused here even when the ticket
			// text is known.
			FSimSeams::SetSteamTicketValidator([](const FString& Ticket, const FString& Identity) {
				FSimSteamTicketCheck Check;
				Check.bValid = Identity == TEXT("epiconlineservices") && (Ticket == LinkedTicket || Ticket == UnlinkedTicket);
				// An unknown ticket such as "FFFF" also gets UnlinkedSteamId, but with bValid
				// false. The tests expect EOS_InvalidAuth for it, so the id must not be used
				// without looking at bValid.
				Check.SteamId = Ticket == LinkedTicket ? LinkedSteamId : UnlinkedSteamId;
				Check.Reason = Check.bValid ? TEXT("") : TEXT("unknown ticket");
				return Check;
			});
			// Ann owns LinkedSteamId from the start and Otto has no Steam id, so a login that ends
			// in Otto must come from a script or a later link. The ids are kept as text for
			// Describe to compare.
			Account = Service().AddAccount({ TEXT("Ann"), LinkedSteamId }).ToStdString();
			Other = Service().AddAccount({ TEXT("Otto"), TEXT("") }).ToStdString();
		}

		// Version reaches only the options' ApiVersion, while the credentials keep their latest
		// one, so a test can have just the login call refused. ExternalType matters for
		// EOS_LCT_ExternalAuth; the other types leave it at its default.
		FEOSAnswer AuthLogin(FEOSPlayer& Player, EOS_ELoginCredentialType Type, const char* Id, const char* Token, int32 Version = EOS_AUTH_LOGIN_API_LATEST,
			EOS_EExternalCredentialType ExternalType = EOS_ECT_EPIC)
		{
			// Declared outside the lambda because the callback writes to it during Wait, after Run
			// has returned. The credentials and options are needed only for the call itself.
			FEOSAnswer Answer;
			Player.Run([&] {
				EOS_Auth_Credentials Credentials{ EOS_AUTH_CREDENTIALS_API_LATEST, Id, Token, Type, nullptr, ExternalType };
				EOS_Auth_LoginOptions Options{ Version, &Credentials, EOS_AS_BasicProfile | EOS_AS_FriendsList | EOS_AS_Presence, 0 };
				EOS_Auth_Login(EOS_Platform_GetAuthInterface(Player.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Auth_LoginCallbackInfo>);
			});
			// EXPECT and not ASSERT, since a gtest ASSERT can only be used in a function returning
			// void.
			EXPECT_TRUE(Wait(Answer));
			return Answer;
		}

		/** Links the Steam credential of LinkedTicket, which logs in no product user yet, to the player's product user. */
		EOS_EResult LinkSteamCredential(FEOSPlayer& Player)
		{
			// The failed login is the point: EOS_InvalidUser comes with the continuance token that
			// the link needs. A second call in one test would fail this check, because the ticket
			// would then log in the linked user.
			const FEOSAnswer Unknown = ConnectLogin(Player, EOS_ECT_STEAM_SESSION_TICKET, LinkedTicket);
			EXPECT_EQ(Unknown.Result(), EOS_InvalidUser);
			FEOSAnswer Linked;
			Player.Run([&] {
				// Unlike CreateUser, which makes a new product user from the token, this attaches
				// the credential to Player.User, who must already be logged in.
				EOS_Connect_LinkAccountOptions Options{ EOS_CONNECT_LINKACCOUNT_API_LATEST, Player.User, Unknown.Continuance };
				EOS_Connect_LinkAccount(EOS_Platform_GetConnectInterface(Player.Platform), &Options, &Linked, &EOSTestOnAnswer<EOS_Connect_LinkAccountCallbackInfo>);
			});
			EXPECT_TRUE(Wait(Linked));
			return Linked.Result();
		}

		// Token may be null, as it is for a device id login, which identifies the user by the
		// machine and carries a display name instead.
		FEOSAnswer ConnectLogin(FEOSPlayer& Player, EOS_EExternalCredentialType Type, const char* Token, const char* DisplayName = nullptr, int32 Version = EOS_CONNECT_LOGIN_API_LATEST)
		{
			FEOSAnswer Answer;
			Player.Run([&] {
				EOS_Connect_Credentials Credentials{ EOS_CONNECT_CREDENTIALS_API_LATEST, Token, Type };
				EOS_Connect_UserLoginInfo Info{ EOS_CONNECT_USERLOGININFO_API_LATEST, DisplayName, nullptr };
				// The user info is passed only when there is a display name; otherwise the login
				// gets a null pointer and not an info with an empty name.
				EOS_Connect_LoginOptions Options{ Version, &Credentials, DisplayName ? &Info : nullptr };
				EOS_Connect_Login(EOS_Platform_GetConnectInterface(Player.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Connect_LoginCallbackInfo>);
			});
			EXPECT_TRUE(Wait(Answer));
			return Answer;
		}

		// Token must come from a ConnectLogin answered with EOS_InvalidUser on the same player's
		// platform, and it can be spent once.
		FEOSAnswer CreateUser(FEOSPlayer& Player, EOS_ContinuanceToken Token)
		{
			FEOSAnswer Answer;
			Player.Run([&] {
				EOS_Connect_CreateUserOptions Options{ EOS_CONNECT_CREATEUSER_API_LATEST, Token };
				EOS_Connect_CreateUser(EOS_Platform_GetConnectInterface(Player.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Connect_CreateUserCallbackInfo>);
			});
			EXPECT_TRUE(Wait(Answer));
			return Answer;
		}

		/** "<result>" or "<result>:<account is Ann / Otto / other>" for an Auth answer. */
		std::string Describe(const FEOSAnswer& Answer) const
		{
			std::string Text = Name(Answer.Result());
			if (Answer.Account)
			{
				const std::string Id = FEOSSimTestUtil::ToString(Answer.Account).ToStdString();
				// An account that is neither Ann nor Otto becomes ":?", so an unexpected login
				// shows up as a text difference and does not pass for a known one.
				Text += Id == Account ? ":Ann" : (Id == Other ? ":Otto" : ":?");
			}
			// The suffix shows that the login can be continued: a valid but unlinked Steam ticket
			// gives "EOS_InvalidUser+token".
			if (Answer.Continuance) { Text += "+token"; }
			return Text;
		}

		std::string Account;
		std::string Other;
	};

	// One story: Run plays it and returns its answers joined by spaces, and Expected is the whole
	// text, so a wrong answer and a wrong order both fail.
	struct FLoginCase
	{
		const char* Name;
		// The fixture and player are passed in because the lambdas capture nothing.
		TFunction<std::string(FEOSLoginTest&, FEOSPlayer&)> Run;
		const char* Expected;
	};
}

TEST_F(FEOSLoginTest, EveryCredentialPathAnswersAsTheServiceRulesSay)
{
	// The stories share one service and one player and run from top to bottom, so what one leaves
	// behind is there for the next. The two Connect stories with Steam tickets therefore use
	// different tickets: once a user is created for LinkedTicket, it no longer yields a
	// continuance token.
	const FLoginCase Cases[] = {
		{ "the saved login: none, then saved by a code, then deleted", [](FEOSLoginTest& T, FEOSPlayer& P) {
			std::string Text = T.Describe(T.AuthLogin(P, EOS_LCT_PersistentAuth, nullptr, nullptr));
			const std::string Code = T.Service().IssueExchangeCode(FString(T.Account)).ToStdString();
			// The answer is dropped because only the side effect counts: a successful code login
			// saves the login that the next step finds.
			T.AuthLogin(P, EOS_LCT_ExchangeCode, nullptr, Code.c_str());
			Text += " " + T.Describe(T.AuthLogin(P, EOS_LCT_PersistentAuth, nullptr, nullptr));
			FEOSAnswer Deleted;
			P.Run([&] {
				EOS_Auth_DeletePersistentAuthOptions Options{ EOS_AUTH_DELETEPERSISTENTAUTH_API_LATEST, nullptr };
				EOS_Auth_DeletePersistentAuth(EOS_Platform_GetAuthInterface(P.Platform), &Options, &Deleted, &EOSTestOnAnswer<EOS_Auth_DeletePersistentAuthCallbackInfo>);
			});
			// The deletion has to be answered before the last login starts, or that login could
			// still find the saved one.
			T.Wait(Deleted);
			return Text + " " + T.Describe(T.AuthLogin(P, EOS_LCT_PersistentAuth, nullptr, nullptr));
		}, "EOS_NotFound EOS_Success:Ann EOS_NotFound" },
		{ "an exchange code works once", [](FEOSLoginTest& T, FEOSPlayer& P) {
			const std::string Code = T.Service().IssueExchangeCode(FString(T.Account)).ToStdString();
			// Each AuthLogin waits for its answer, so the first has spent the code before the
			// second presents it.
			return InOrder({ T.Describe(T.AuthLogin(P, EOS_LCT_ExchangeCode, nullptr, Code.c_str())), T.Describe(T.AuthLogin(P, EOS_LCT_ExchangeCode, nullptr, Code.c_str())) });
		}, "EOS_Success:Ann EOS_Auth_ExchangeCodeNotFound" },
		{ "a code never issued", [](FEOSLoginTest& T, FEOSPlayer& P) { return T.Describe(T.AuthLogin(P, EOS_LCT_ExchangeCode, nullptr, "nope")); },
			"EOS_Auth_ExchangeCodeNotFound" },
		{ "the portal as scripted, then closed", [](FEOSLoginTest& T, FEOSPlayer& P) {
			// One scripted answer serves one portal login. The second login finds none left and is
			// answered EOS_Canceled, as if the user had closed the window.
			T.Service().ScriptAccountPortal({ EOS_Success, FString(T.Other) });
			return InOrder({ T.Describe(T.AuthLogin(P, EOS_LCT_AccountPortal, nullptr, nullptr)), T.Describe(T.AuthLogin(P, EOS_LCT_AccountPortal, nullptr, nullptr)) });
		}, "EOS_Success:Otto EOS_Canceled" },
		{ "the developer tool only at its host", [](FEOSLoginTest& T, FEOSPlayer& P) {
			T.Service().RegisterDevTool(TEXT("localhost:6547"), TEXT("Ann"), FString(T.Account));
			return InOrder({ T.Describe(T.AuthLogin(P, EOS_LCT_Developer, "localhost:6547", "Ann")), T.Describe(T.AuthLogin(P, EOS_LCT_Developer, "127.0.0.1:6547", "Ann")),
				T.Describe(T.AuthLogin(P, EOS_LCT_Developer, "localhost:6547", "Bob")) });
		}, "EOS_Success:Ann EOS_NoConnection EOS_InvalidAuth" },
		{ "a Steam ticket on Auth: linked, unlinked, then linked as scripted", [](FEOSLoginTest& T, FEOSPlayer& P) {
			std::string Text = T.Describe(T.AuthLogin(P, EOS_LCT_ExternalAuth, nullptr, LinkedTicket, EOS_AUTH_LOGIN_API_LATEST, EOS_ECT_STEAM_SESSION_TICKET));
			// Kept whole and not just described, because its continuance token is used for the
			// link below.
			const FEOSAnswer Unlinked = T.AuthLogin(P, EOS_LCT_ExternalAuth, nullptr, UnlinkedTicket, EOS_AUTH_LOGIN_API_LATEST, EOS_ECT_STEAM_SESSION_TICKET);
			Text += " " + T.Describe(Unlinked);
			// Sets how the coming link ends: it succeeds with Otto's account, although neither the
			// ticket nor the token names him.
			T.Service().ScriptAuthLinkAccount({ EOS_Success, FString(T.Other) });
			FEOSAnswer Linked;
			P.Run([&] {
				EOS_Auth_LinkAccountOptions Options{ EOS_AUTH_LINKACCOUNT_API_LATEST, EOS_LA_NoFlags, Unlinked.Continuance, nullptr };
				EOS_Auth_LinkAccount(EOS_Platform_GetAuthInterface(P.Platform), &Options, &Linked, &EOSTestOnAnswer<EOS_Auth_LinkAccountCallbackInfo>);
			});
			T.Wait(Linked);
			Text += " " + T.Describe(Linked);
			// Text already holds three answers. The fourth repeats the ticket that was unlinked
			// before and now logs in Otto, which shows that the link lasts beyond its own answer.
			// The fifth is a ticket the validator refuses.
			return InOrder({ Text, T.Describe(T.AuthLogin(P, EOS_LCT_ExternalAuth, nullptr, UnlinkedTicket, EOS_AUTH_LOGIN_API_LATEST, EOS_ECT_STEAM_SESSION_TICKET)),
				T.Describe(T.AuthLogin(P, EOS_LCT_ExternalAuth, nullptr, "FFFF", EOS_AUTH_LOGIN_API_LATEST, EOS_ECT_STEAM_SESSION_TICKET)) });
		}, "EOS_Success:Ann EOS_InvalidUser+token EOS_Success:Otto EOS_Success:Otto EOS_InvalidAuth" },
		{ "a Steam ticket on Connect: a new user once, the same user after", [](FEOSLoginTest& T, FEOSPlayer& P) {
			// This ticket belongs to Ann on Auth, but Connect keeps its own product users, so the
			// first login here still answers EOS_InvalidUser.
			const FEOSAnswer First = T.ConnectLogin(P, EOS_ECT_STEAM_SESSION_TICKET, LinkedTicket);
			const FEOSAnswer Created = T.CreateUser(P, First.Continuance);
			const FEOSAnswer Again = T.ConnectLogin(P, EOS_ECT_STEAM_SESSION_TICKET, LinkedTicket);
			return InOrder({ Name(First.Result()), Name(Created.Result()), Name(Again.Result()), Again.ProductUser == Created.ProductUser ? "same" : "different",
				Name(T.ConnectLogin(P, EOS_ECT_STEAM_SESSION_TICKET, "FFFF").Result()) });
		}, "EOS_InvalidUser EOS_Success EOS_Success same EOS_InvalidAuth" },
		{ "a continuance token is single use and bound to its platform", [](FEOSLoginTest& T, FEOSPlayer& P) {
			// P stays valid while a player is added, because Players holds its entries by
			// unique_ptr.
			FEOSPlayer& Q = T.AddPlayer(TEXT("Q"));
			const FEOSAnswer First = T.ConnectLogin(P, EOS_ECT_STEAM_SESSION_TICKET, UnlinkedTicket);
			// The order matters. Q's attempt comes first and is refused without spending the
			// token, so P's attempt still succeeds; P's second attempt then shows that success did
			// spend it.
			return InOrder({ Name(T.CreateUser(Q, First.Continuance).Result()), Name(T.CreateUser(P, First.Continuance).Result()), Name(T.CreateUser(P, First.Continuance).Result()) });
		}, "EOS_InvalidAuth EOS_Success EOS_InvalidAuth" },
		{ "the id token works as an Epic id token in Connect", [](FEOSLoginTest& T, FEOSPlayer& P) {
			// The temporary string with the code lives until the end of this full expression, and
			// AuthLogin waits for its answer inside it, so the pointer stays good long enough.
			const FEOSAnswer Auth = T.AuthLogin(P, EOS_LCT_ExchangeCode, nullptr, T.Service().IssueExchangeCode(FString(T.Account)).ToStdString().c_str());
			std::string Token = P.Run([&] {
				EOS_Auth_CopyIdTokenOptions Options{ EOS_AUTH_COPYIDTOKEN_API_LATEST, Auth.Account };
				EOS_Auth_IdToken* IdToken = nullptr;
				EXPECT_EQ(EOS_Auth_CopyIdToken(EOS_Platform_GetAuthInterface(P.Platform), &Options, &IdToken), EOS_Success);
				// The token text is copied out before the release, which ends the life of the
				// SDK's struct and its strings.
				std::string Text = IdToken ? IdToken->JsonWebToken : "";
				EOS_Auth_IdToken_Release(IdToken);
				return Text;
			});
			// Ann's Epic account has no product user yet, even though her Steam ticket got one in
			// an earlier story: Connect treats the two credentials as separate until they are
			// linked.
			const FEOSAnswer First = T.ConnectLogin(P, EOS_ECT_EPIC_ID_TOKEN, Token.c_str());
			const FEOSAnswer Created = T.CreateUser(P, First.Continuance);
			const FEOSAnswer Again = T.ConnectLogin(P, EOS_ECT_EPIC_ID_TOKEN, Token.c_str());
			return InOrder({ Name(First.Result()), Name(Created.Result()), Name(Again.Result()), Again.ProductUser == Created.ProductUser ? "same" : "different",
				Name(T.ConnectLogin(P, EOS_ECT_EPIC_ID_TOKEN, "eyJforged").Result()) });
		}, "EOS_InvalidUser EOS_Success EOS_Success same EOS_InvalidAuth" },
		{ "another ApiVersion is refused", [](FEOSLoginTest& T, FEOSPlayer& P) {
			return InOrder({ T.Describe(T.AuthLogin(P, EOS_LCT_PersistentAuth, nullptr, nullptr, 2)), Name(T.ConnectLogin(P, EOS_ECT_DEVICEID_ACCESS_TOKEN, nullptr, "P", 1).Result()) });
		}, "EOS_IncompatibleVersion EOS_IncompatibleVersion" },
	};
	FEOSPlayer& Player = AddPlayer(TEXT("P"));
	for (const FLoginCase& Case : Cases)
	{
		// EXPECT lets the remaining stories run after one fails, and the name says which one it
		// was.
		EXPECT_EQ(Case.Run(*this, Player), Case.Expected) << Case.Name;
	}
}

// Shows that the device id and the saved login belong to the machine and not to the process: a
// second process under the same machine name finds both.
TEST_F(FEOSLoginTest, ARestartOnTheSameMachineFindsItsDeviceIdAndSavedLogin)
{
	FEOSPlayer& First = AddPlayer(TEXT("First"));
	const std::string Code = Service().IssueExchangeCode(FString(Account)).ToStdString();
	ASSERT_EQ(AuthLogin(First, EOS_LCT_ExchangeCode, nullptr, Code.c_str()).Result(), EOS_Success);
	// Copied as text now, because the platform that issued the id is released before the
	// comparison.
	const std::string User = First.UserText();
	// Shut down from the inside out: the notifications are removed while their platform still
	// exists, then the platform is released, then the process quits.
	First.Probe->Unregister(*First.Process, First.Platform);
	FEOSSimTestUtil::ReleasePlatform(*First.Process, First.Platform);
	First.Platform = nullptr;
	Sim().QuitProcess(*First.Process);

	// Built by hand and not with AddPlayer, so that the process can be given the first player's
	// machine name. It is still stored in Players, like the others.
	Players.push_back(std::make_unique<FEOSPlayer>());
	FEOSPlayer& Again = *Players.back();
	FSimProcessOptions Options;
	Options.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName());
	// This is what makes it a restart: the process name is new, but the machine is the one the
	// first player ran on.
	Options.MachineName = TEXT("First");
	Again.Process = &Sim().AddProcess(TEXT("Restarted"), Options);
	Again.Platform = FEOSSimTestUtil::CreatePlatform(*Again.Process);
	Again.Probe = std::make_unique<FEOSNotificationProbe>();
	Again.Probe->Register(*Again.Process, Again.Platform);
	// The display name differs from the first run on purpose; the user must be recognised by the
	// machine's device id alone.
	Again.User = FEOSSimTestUtil::LoginWithDeviceId(Sim(), *Again.Process, Again.Platform, TEXT("Again"));
	EXPECT_EQ(Again.UserText(), User) << "the same product user";
	const TArray<FEOSCallRecord> Log = FEOSSimService::GetCallLog(*Again.Process);
	bool bDuplicate = false;
	// Only callback records count, since creating a device id reports its result through its
	// callback. EOS_DuplicateNotAllowed proves that the id was found and not made anew, which an
	// equal user id alone would not show.
	for (const FEOSCallRecord& Record : Log) { bDuplicate = bDuplicate || (Record.bCallback && Record.Function == TEXT("EOS_Connect_CreateDeviceId") && Record.Result == EOS_DuplicateNotAllowed); }
	EXPECT_TRUE(bDuplicate) << "the machine's device id exists already";
	EXPECT_EQ(Describe(AuthLogin(Again, EOS_LCT_PersistentAuth, nullptr, nullptr)), "EOS_Success:Ann");
}

// Each row of the table makes one SDK call at a given size. The loop tries it at the limit, which
// must succeed, and one above, which must give the row's OverLimit.
TEST_F(FEOSLoginTest, EachLimitHoldsAndOneOverItIsRefused)
{
	FEOSPlayer& P = AddPlayer(TEXT("P"));
	const std::string LobbyId = CreateLobby(P);
	struct FLimit
	{
		const char* Name;
		TFunction<EOS_EResult(int32 Size)> Call;
		int32 Limit;
		// EOS_Success marks the rows where Size is a buffer's room: there the limit is the least
		// that suffices, and more room is fine.
		EOS_EResult OverLimit;
	};
	const FLimit Limits[] = {
		{ "Connect DisplayName characters", [&](int32 Size) {
			std::string Name;
			// Each turn adds one character of two UTF-8 bytes. 32 of them are 64 bytes and must
			// pass, so the limit is shown to count characters and not bytes.
			for (int32 Index = 0; Index < Size; ++Index) { Name += "\xC3\xA9"; }
			return ConnectLogin(P, EOS_ECT_DEVICEID_ACCESS_TOKEN, nullptr, Name.c_str()).Result();
		}, 32, EOS_InvalidParameters },
		{ "ids per mapping query", [&](int32 Size) {
			// The same id is repeated, so the limit counts entries and not distinct ids: 129
			// copies are refused.
			std::vector<std::string> Ids((size_t)Size, "76561198000000009");
			std::vector<const char*> Pointers;
			// The pointers refer to the strings in Ids, which must not change or go away before
			// the call is made.
			for (const std::string& Id : Ids) { Pointers.push_back(Id.c_str()); }
			FEOSAnswer Answer;
			P.Run([&] {
				EOS_Connect_QueryExternalAccountMappingsOptions Options{ EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST, P.User, EOS_EAT_STEAM, Pointers.data(), (uint32_t)Size };
				EOS_Connect_QueryExternalAccountMappings(EOS_Platform_GetConnectInterface(P.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Connect_QueryExternalAccountMappingsCallbackInfo>);
			});
			Wait(Answer);
			return Answer.Result();
		}, 128, EOS_InvalidParameters },
		{ "MaxLobbyMembers", [&](int32 Size) {
			FEOSAnswer Answer;
			P.Run([&] {
				EOS_Lobby_CreateLobbyOptions Options{};
				Options.ApiVersion = EOS_LOBBY_CREATELOBBY_API_LATEST;
				Options.LocalUserId = P.User;
				Options.MaxLobbyMembers = (uint32)Size;
				Options.BucketId = "limits";
				EOS_Lobby_CreateLobby(EOS_Platform_GetLobbyInterface(P.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Lobby_CreateLobbyCallbackInfo>);
			});
			Wait(Answer);
			// A lobby made at the limit is left at once, so the player does not carry it into the
			// later rows.
			if (Answer.Result() == EOS_Success) { Leave(P, Answer.LobbyId); }
			return Answer.Result();
		}, 64, EOS_InvalidParameters },
		{ "MaxResults", [&](int32 Size) {
			return P.Run([&] {
				EOS_Lobby_CreateLobbySearchOptions Options{ EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, (uint32)Size };
				// Starting at null gives the release below a defined value when the call is
				// refused and sets no handle.
				EOS_HLobbySearch Search = nullptr;
				const EOS_EResult Result = EOS_Lobby_CreateLobbySearch(EOS_Platform_GetLobbyInterface(P.Platform), &Options, &Search);
				EOS_LobbySearch_Release(Search);
				return Result;
			});
		}, 200, EOS_InvalidParameters },
		{ "id text (buffer of the length plus the terminator)", [&](int32 Size) {
			return P.Run([&] {
				char Buffer[64];
				// Length tells the SDK how much room it may use, terminator included: 33 at the
				// limit and 34 one over, both within the 64 bytes really there.
				int32_t Length = Size + 1;
				return EOS_ProductUserId_ToString(P.User, Buffer, &Length);
			});
		}, 32, EOS_Success },
		{ "invite id buffer", [&](int32 Size) {
			// The player invites itself, so one platform can both send and read. The run
			// afterwards gives the invite time to arrive before index 0 is read.
			EXPECT_EQ(SendInvite(P, LobbyId, P), EOS_Success);
			Sim().RunFor(0.2);
			return P.Run([&] {
				char Buffer[80];
				int32_t Length = Size + 1;
				EOS_Lobby_GetInviteIdByIndexOptions Options{ EOS_LOBBY_GETINVITEIDBYINDEX_API_LATEST, P.User, 0 };
				return EOS_Lobby_GetInviteIdByIndex(EOS_Platform_GetLobbyInterface(P.Platform), &Options, Buffer, &Length);
			});
		}, 64, EOS_Success },
		{ "rich text bytes", [&](int32 Size) {
			// A new code for each call, because a code works once and this row runs twice.
			const std::string Code = Service().IssueExchangeCode(FString(Account)).ToStdString();
			const FEOSAnswer Auth = AuthLogin(P, EOS_LCT_ExchangeCode, nullptr, Code.c_str());
			return P.Run([&] {
				EOS_HPresence Presence = EOS_Platform_GetPresenceInterface(P.Platform);
				EOS_Presence_CreatePresenceModificationOptions Options{ EOS_PRESENCE_CREATEPRESENCEMODIFICATION_API_LATEST, Auth.Account };
				EOS_HPresenceModification Modification = nullptr;
				EXPECT_EQ(EOS_Presence_CreatePresenceModification(Presence, &Options, &Modification), EOS_Success);
				const std::string Text((size_t)Size, 'r');
				EOS_PresenceModification_SetRawRichTextOptions TextOptions{ EOS_PRESENCEMODIFICATION_SETRAWRICHTEXT_API_LATEST, Text.c_str() };
				const EOS_EResult Result = EOS_PresenceModification_SetRawRichText(Modification, &TextOptions);
				// The modification is released without being applied: the length is checked when
				// the text is set, so no presence has to be published.
				EOS_PresenceModification_Release(Modification);
				return Result;
			});
		}, 255, EOS_InvalidParameters },
		{ "report message bytes", [&](int32 Size) {
			// The player reports itself, which keeps the row to one user; only the message's
			// length varies.
			const std::string Message((size_t)Size, 'm');
			FEOSAnswer Answer;
			P.Run([&] {
				EOS_Reports_SendPlayerBehaviorReportOptions Options{ EOS_REPORTS_SENDPLAYERBEHAVIORREPORT_API_LATEST, P.User, P.User, EOS_PRC_Spamming, Message.c_str(), nullptr };
				EOS_Reports_SendPlayerBehaviorReport(EOS_Platform_GetReportsInterface(P.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Reports_SendPlayerBehaviorReportCompleteCallbackInfo>);
			});
			Wait(Answer);
			return Answer.Result();
		}, 512, EOS_InvalidParameters },
	};
	for (const FLimit& Limit : Limits)
	{
		EXPECT_EQ(Limit.Call(Limit.Limit), EOS_Success) << Limit.Name << " at the limit";
		// For the display name row this tries 33 and expects EOS_InvalidParameters; for the id
		// text row it tries 33 and expects success again.
		EXPECT_EQ(Limit.Call(Limit.Limit + 1), Limit.OverLimit == EOS_Success ? EOS_Success : Limit.OverLimit) << Limit.Name << " one over";
	}
	// A buffer one short of the text gives our own code and the length needed.
	P.Run([&] {
		char Buffer[40];
		// The array has 40 bytes, but the SDK is told of 32, which holds the id's characters and
		// not the terminator. The length comes back as 33.
		int32_t Length = EOS_PRODUCTUSERID_MAX_LENGTH;
		EXPECT_EQ(EOS_ProductUserId_ToString(P.User, Buffer, &Length), EOS_LimitExceeded);
		EXPECT_EQ(Length, EOS_PRODUCTUSERID_MAX_LENGTH + 1);
		char Room[EOS_LOBBY_RTCROOMNAME_MAX_LENGTH];
		uint32_t RoomLength = sizeof(Room);
		EOS_Lobby_GetRTCRoomNameOptions Options{ EOS_LOBBY_GETRTCROOMNAME_API_LATEST, LobbyId.c_str(), P.User };
		EXPECT_EQ(EOS_Lobby_GetRTCRoomName(EOS_Platform_GetLobbyInterface(P.Platform), &Options, Room, &RoomLength), EOS_NotFound) << "no room in a lobby without RTC";
	});
	EXPECT_EQ(Leave(P, LobbyId), EOS_Success);
}

TEST_F(FEOSLoginTest, AConnectLinkJoinsACredentialToThePlayerAndMappingsNeedTheirQuery)
{
	FEOSPlayer& P = AddPlayer(TEXT("P"));
	// Reads what P's platform already knows and asks the service nothing, so null can mean either
	// "not queried" or "not linked".
	auto Mapped = [&] {
		return P.Run([&] {
			EOS_Connect_GetExternalAccountMappingsOptions Options{ EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST, P.User, EOS_EAT_STEAM, LinkedSteamId };
			return EOS_Connect_GetExternalAccountMapping(EOS_Platform_GetConnectInterface(P.Platform), &Options);
		});
	};
	EXPECT_EQ(LinkSteamCredential(P), EOS_Success);
	const FEOSAnswer Again = ConnectLogin(P, EOS_ECT_STEAM_SESSION_TICKET, LinkedTicket);
	EXPECT_EQ(Again.Result(), EOS_Success);
	EXPECT_EQ(Again.ProductUser, P.User) << "the Steam credential now logs in the player it was linked to";

	EXPECT_EQ(Mapped(), nullptr) << "a mapping is read only after its query";
	FEOSAnswer Query;
	P.Run([&] {
		// One linked and one unlinked id go into the same query, so the last check can show that a
		// successful query still leaves the unlinked one without a user.
		const char* Ids[] = { LinkedSteamId, UnlinkedSteamId };
		EOS_Connect_QueryExternalAccountMappingsOptions Options{ EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST, P.User, EOS_EAT_STEAM, Ids, 2 };
		EOS_Connect_QueryExternalAccountMappings(EOS_Platform_GetConnectInterface(P.Platform), &Options, &Query, &EOSTestOnAnswer<EOS_Connect_QueryExternalAccountMappingsCallbackInfo>);
	});
	ASSERT_TRUE(Wait(Query));
	EXPECT_EQ(Mapped(), P.User);
	EXPECT_EQ(P.Run([&] {
		EOS_Connect_GetExternalAccountMappingsOptions Options{ EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST, P.User, EOS_EAT_STEAM, UnlinkedSteamId };
		return EOS_Connect_GetExternalAccountMapping(EOS_Platform_GetConnectInterface(P.Platform), &Options);
	}), nullptr);
}

TEST_F(FEOSLoginTest, AProductUserIsAnsweredWithTheAccountsLinkedToItAndOnlyAfterItsQuery)
{
	FEOSPlayer& P = AddPlayer(TEXT("P"));
	FEOSPlayer& Q = AddPlayer(TEXT("Q"));
	ASSERT_EQ(LinkSteamCredential(P), EOS_Success);

	// What Q's platform says of a product user's linked account of a type: the id, or the result.
	auto LinkedAccount = [&](EOS_ProductUserId Target, EOS_EExternalAccountType Type, int32_t BufferLength = EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1) {
		return Q.Run([&] {
			char Buffer[EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1] = {};
			int32_t Length = BufferLength;
			EOS_Connect_GetProductUserIdMappingOptions Options{ EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST, Q.User, Type, Target };
			const EOS_EResult Result = EOS_Connect_GetProductUserIdMapping(EOS_Platform_GetConnectInterface(Q.Platform), &Options, Buffer, &Length);
			// A failure carries the length as the call left it, which lets a test tell an
			// untouched length from one set to the room needed.
			return Result == EOS_Success ? std::string(Buffer) : std::string(Name(Result)) + " " + std::to_string(Length);
		});
	};
	auto Query = [&](std::vector<EOS_ProductUserId> Targets) {
		FEOSAnswer Answer;
		Q.Run([&] {
			// The query names the Epic account type, yet the Steam account can be read afterwards,
			// so what is fetched is not limited to the type given here.
			EOS_Connect_QueryProductUserIdMappingsOptions Options{ EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST, Q.User, EOS_EAT_EPIC, Targets.data(), (uint32_t)Targets.size() };
			EOS_Connect_QueryProductUserIdMappings(EOS_Platform_GetConnectInterface(Q.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Connect_QueryProductUserIdMappingsCallbackInfo>);
		});
		EXPECT_TRUE(Wait(Answer));
		return Answer.Result();
	};

	EXPECT_EQ(LinkedAccount(P.User, EOS_EAT_STEAM), "EOS_NotFound " + std::to_string(EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1)) << "read only after its query";
	// The forced result is used up by one call: the same query succeeds further down with nothing
	// reset.
	Faults().ForceResult(TEXT("EOS_Connect_QueryProductUserIdMappings"), EOS_TimedOut);
	EXPECT_EQ(Query({ P.User, Q.User }), EOS_TimedOut) << "a failure is answered as a result";
	EXPECT_EQ(LinkedAccount(P.User, EOS_EAT_STEAM), "EOS_NotFound " + std::to_string(EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1)) << "a failed query fetches nothing";

	EXPECT_EQ(Query({ P.User, Q.User }), EOS_Success);
	EXPECT_EQ(LinkedAccount(P.User, EOS_EAT_STEAM), LinkedSteamId) << "the Steam account linked to the player";
	// Only the 12 characters of "EOS_NotFound" are compared, which leaves out the length that
	// follows.
	EXPECT_EQ(LinkedAccount(P.User, EOS_EAT_EPIC).substr(0, 12), "EOS_NotFound") << "no Epic account is linked to it";
	EXPECT_EQ(LinkedAccount(Q.User, EOS_EAT_STEAM).substr(0, 12), "EOS_NotFound") << "a device id is no external account";
	// Room for 4 is too little for the 17 digits, so the length comes back as 18, terminator
	// included.
	EXPECT_EQ(LinkedAccount(P.User, EOS_EAT_STEAM, 4), "EOS_LimitExceeded " + std::to_string(std::string(LinkedSteamId).size() + 1));

	// One entry over the maximum, all of them the same user, so repeated ids count towards it.
	const std::vector<EOS_ProductUserId> TooMany(EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_MAX_PRODUCT_USER_IDS + 1, P.User);
	EXPECT_EQ(Query(TooMany), EOS_InvalidParameters);
	// This is a list with one null id and not an empty list.
	EXPECT_EQ(Query({ nullptr }), EOS_InvalidParameters);
}
