/*
 * Checks what a backend answers when it supports nothing: operations finish inside the call with
 * NotSupported, their own name as the message and a default result, and plain queries give neutral
 * values. A table holds one callable per operation, which wraps that operation's own kind of
 * completion and reduces it to a common record, so a single loop can judge them all. The remaining
 * tests cover how a backend reaches its world through the subsystem, the blocking leave, the class
 * flags and the helpers that invoke completions.
 */
#include "TandemoraBackend.h"
#include "TandemoraActionTestPlayer.h"
#include "TandemoraTestBackends.h"

#include "UObject/Package.h"
#include <gtest/gtest.h>
#include <functional>

namespace
{
	/** What one completion saw. */
	struct FCompletionRecord
	{
		// A count instead of a flag, so that a completion that ran twice fails just like one that
		// never ran.
		int32 Calls = 0;
		FTandemoraError Error;
		// Whether the value passed beside the error was the default one. It starts as false, so a
		// completion that never ran cannot pass.
		bool bDefaultResult = false;

		void Record(const FTandemoraError& InError, bool bInDefaultResult)
		{
			++Calls;
			Error = InError;
			bDefaultResult = bInDefaultResult;
		}
	};

	bool IsDefaultLobby(const FTandemoraLobby& Lobby)
	{
		// Default does not mean false throughout: bAllowJoinInProgress is true in an untouched
		// lobby, so a cleared flag counts as a change here.
		return Lobby.LobbyId.IsEmpty() && !Lobby.Owner.IsValid() && Lobby.MaxMembers == 0 && Lobby.NumMembers == 0
			&& Lobby.Attributes.Num() == 0 && Lobby.Members.Num() == 0 && Lobby.MatchAddress.IsEmpty() && !Lobby.bTandemora
			&& !Lobby.bVoiceChat && Lobby.bAllowJoinInProgress && Lobby.RequiredPlatform == ETandemoraPlatform::Unknown;
	}

	bool IsEmptyToken(const FTandemoraExternalToken& Token)
	{
		return Token.Platform == ETandemoraPlatform::Unknown && Token.Token.IsEmpty() && Token.PlatformUserId.IsEmpty() && Token.DisplayName.IsEmpty();
	}

	struct FOperationCase
	{
		const char* Name;
		// The completions capture the record by reference, so it must outlive them. That holds for
		// backends that complete before the call returns; a deferred completion would write to a
		// record that is gone.
		std::function<void(UTandemoraBackend&, FCompletionRecord&)> Call;
	};

	using FRec = FCompletionRecord;
	using FErr = const FTandemoraError&;

	// Every operation that takes a completion, with a check that the default result value came along.
	auto ErrorOnly(FRec& R) { return [&R](FErr E) { R.Record(E, true); }; }

	// Has a platform identity but no ProductUserId. The ResolveProductUserIds case depends on that
	// gap staying open.
	const FTandemoraUserId SomeUser = [] { FTandemoraUserId U; U.Platform = ETandemoraPlatform::Steam; U.PlatformUserId = TEXT("76561"); return U; }();

	// Each name must match the message of the operation's error exactly, because the test compares
	// the two. Operations that deliver a value check it in their own lambda; those that deliver
	// only an error go through ErrorOnly, which records true since there is no value to judge. A
	// new operation with a completion needs a row here to be covered.
	const FOperationCase OperationCases[] = {
		{ "RequestExternalToken", [](UTandemoraBackend& B, FRec& R) { B.RequestExternalToken([&R](FErr E, const FTandemoraExternalToken& T) { R.Record(E, IsEmptyToken(T)); }); } },
		{ "Login", [](UTandemoraBackend& B, FRec& R) { B.Login(FTandemoraExternalToken(), [&R](FErr E, const FTandemoraUserId& U) { R.Record(E, !U.IsValid() && U.Platform == ETandemoraPlatform::Unknown); }); } },
		{ "CreateLobby", [](UTandemoraBackend& B, FRec& R) { B.CreateLobby(FTandemoraLobbySettings(), FTandemoraLobbyMember(), [&R](FErr E, const FTandemoraLobby& L) { R.Record(E, IsDefaultLobby(L)); }); } },
		{ "FindLobbies", [](UTandemoraBackend& B, FRec& R) { B.FindLobbies(FTandemoraLobbySearch(), [&R](FErr E, const TArray<FTandemoraLobby>& L) { R.Record(E, L.Num() == 0); }); } },
		{ "JoinLobby", [](UTandemoraBackend& B, FRec& R) { B.JoinLobby(TEXT("L1"), FTandemoraLobbyMember(), [&R](FErr E, const FTandemoraLobby& L) { R.Record(E, IsDefaultLobby(L)); }); } },
		{ "LeaveLobby", [](UTandemoraBackend& B, FRec& R) { B.LeaveLobby(TEXT("L1"), ErrorOnly(R)); } },
		{ "SetLobbyAttributes", [](UTandemoraBackend& B, FRec& R) { B.SetLobbyAttributes(TEXT("L1"), FTandemoraAttributeMap(), ErrorOnly(R)); } },
		{ "SetMemberAttributes", [](UTandemoraBackend& B, FRec& R) { B.SetMemberAttributes(TEXT("L1"), FTandemoraAttributeMap(), ErrorOnly(R)); } },
		{ "QueryLobby", [](UTandemoraBackend& B, FRec& R) { B.QueryLobby(TEXT("L1"), [&R](FErr E, const FTandemoraLobby& L) { R.Record(E, IsDefaultLobby(L)); }); } },
		{ "KickMember", [](UTandemoraBackend& B, FRec& R) { B.KickMember(TEXT("L1"), SomeUser, ErrorOnly(R)); } },
		{ "UpdateLobbySettings", [](UTandemoraBackend& B, FRec& R) { B.UpdateLobbySettings(TEXT("L1"), 8, ETandemoraLobbyVisibility::InviteOnly, ErrorOnly(R)); } },
		{ "SendChatMessage", [](UTandemoraBackend& B, FRec& R) { B.SendChatMessage(TEXT("L1"), TEXT("hi"), ErrorOnly(R)); } },
		{ "SendInvite", [](UTandemoraBackend& B, FRec& R) { B.SendInvite(TEXT("L1"), SomeUser, ErrorOnly(R)); } },
		{ "ResolveProductUserIds", [](UTandemoraBackend& B, FRec& R) {
			// Pairs a user that lacks a ProductUserId with one that already has it.
			FTandemoraUserId Other; Other.ProductUserId = TEXT("0002ff");
			const TArray<FTandemoraUserId> Users = { SomeUser, Other };
			// Users is captured by copy, so the comparison does not depend on the lifetime of the
			// local array.
			B.ResolveProductUserIds(Users, [&R, Users](FErr E, const TArray<FTandemoraUserId>& Out) {
				// Unlike the list queries, this one does not answer with an empty list: it hands
				// back the same users in the same order. The empty ProductUserId of the first user
				// shows that nothing was resolved.
				R.Record(E, Out.Num() == 2 && Out[0] == Users[0] && Out[0].ProductUserId.IsEmpty() && Out[1] == Users[1]);
			}); } },
		{ "PublishMatch", [](UTandemoraBackend& B, FRec& R) { B.PublishMatch(TEXT("L1"), ErrorOnly(R)); } },
		{ "ClearMatch", [](UTandemoraBackend& B, FRec& R) { B.ClearMatch(TEXT("L1"), ErrorOnly(R)); } },
		{ "PromoteMember", [](UTandemoraBackend& B, FRec& R) { B.PromoteMember(TEXT("L1"), SomeUser, ErrorOnly(R)); } },
		{ "QueryFriends", [](UTandemoraBackend& B, FRec& R) { B.QueryFriends([&R](FErr E, const TArray<FTandemoraFriend>& F) { R.Record(E, F.Num() == 0); }); } },
		{ "QueryFriendRequests", [](UTandemoraBackend& B, FRec& R) { B.QueryFriendRequests([&R](FErr E, const TArray<FTandemoraFriend>& F) { R.Record(E, F.Num() == 0); }); } },
		{ "PerformSocialAction", [](UTandemoraBackend& B, FRec& R) { B.PerformSocialAction(SomeUser, ETandemoraSocialAction::Block, ErrorOnly(R)); } },
		{ "QueryAvatar", [](UTandemoraBackend& B, FRec& R) { B.QueryAvatar(SomeUser, [&R](FErr E, UTexture2D* T) { R.Record(E, T == nullptr); }); } },
		{ "ReportPlayer", [](UTandemoraBackend& B, FRec& R) { B.ReportPlayer(SomeUser, ETandemoraReportCategory::Cheating, TEXT("aimbot"), ErrorOnly(R)); } },
		{ "QuerySanctions", [](UTandemoraBackend& B, FRec& R) { B.QuerySanctions(SomeUser, [&R](FErr E, const TArray<FTandemoraSanction>& S) { R.Record(E, S.Num() == 0); }); } },
		{ "SetPresence", [](UTandemoraBackend& B, FRec& R) { B.SetPresence(TEXT("In the lobby"), ErrorOnly(R)); } },
		{ "UnlockAchievement", [](UTandemoraBackend& B, FRec& R) { B.UnlockAchievement(TEXT("FIRST_WIN"), ErrorOnly(R)); } },
		{ "SetVoiceInputMuted", [](UTandemoraBackend& B, FRec& R) { B.SetVoiceInputMuted(TEXT("L1"), true, ErrorOnly(R)); } },
		{ "SetVoiceMemberMuted", [](UTandemoraBackend& B, FRec& R) { B.SetVoiceMemberMuted(TEXT("L1"), SomeUser, true, ErrorOnly(R)); } },
		{ "SetVoiceMemberVolume", [](UTandemoraBackend& B, FRec& R) { B.SetVoiceMemberVolume(TEXT("L1"), SomeUser, 0.5f, ErrorOnly(R)); } },
		{ "SetVoiceOutputVolume", [](UTandemoraBackend& B, FRec& R) { B.SetVoiceOutputVolume(TEXT("L1"), 0.5f, ErrorOnly(R)); } },
		{ "QueryAudioDevices", [](UTandemoraBackend& B, FRec& R) {
			// Input and output devices arrive as separate lists, and both must be empty.
			B.QueryAudioDevices([&R](FErr E, const TArray<FTandemoraAudioDevice>& In, const TArray<FTandemoraAudioDevice>& Out) { R.Record(E, In.Num() == 0 && Out.Num() == 0); }); } },
		{ "SetAudioDevice", [](UTandemoraBackend& B, FRec& R) { B.SetAudioDevice(true, TEXT("mic-1"), ErrorOnly(R)); } },
		{ "LookUpLinkedAccounts", [](UTandemoraBackend& B, FRec& R) { B.LookUpLinkedAccounts({ TEXT("PUID-A") }, ErrorOnly(R)); } },
	};
}

class TandemoraBackendDefaults : public ::testing::Test
{
protected:
	UTandemoraBackend& Backend() { return *BackendObject; }

	// GoogleTest builds a new fixture for each test, so each one gets a fresh backend. It is never
	// initialized with a subsystem.
	void SetUp() override { BackendObject = NewObject<UTandemoraBackend_Defaults>(GetTransientPackage()); }

	UTandemoraBackend* BackendObject = nullptr;
};

TEST_F(TandemoraBackendDefaults, EveryOperationCompletesAtOnceAndOnceWithNotSupportedAndItsName)
{
	for (const FOperationCase& Case : OperationCases)
	{
		SCOPED_TRACE(Case.Name);
		// A fresh record for each row, so that the count starts at zero again.
		FCompletionRecord Record;
		Case.Call(Backend(), Record);
		// Checked as soon as the call returns: the default never defers its completion.
		EXPECT_EQ(Record.Calls, 1);
		EXPECT_EQ(Record.Error.Result, ETandemoraResult::NotSupported);
		// For the CreateLobby row the message must be exactly "CreateLobby", which tells the
		// caller which operation was refused.
		EXPECT_EQ(Record.Error.Message.ToStdString(), Case.Name);
		EXPECT_TRUE(Record.bDefaultResult);
	}
}

TEST_F(TandemoraBackendDefaults, QueriesAnswerNeutralValues)
{
	// Calling through a const reference also requires these queries to remain const members.
	const UTandemoraBackend& B = Backend();
	EXPECT_EQ(B.GetPlatform(), ETandemoraPlatform::Unknown);
	EXPECT_EQ(B.GetCapabilities(), (uint8)ETandemoraCapabilities::None);
	EXPECT_FALSE(B.IsAvailable());
	EXPECT_FALSE(B.GetLocalUser().IsValid());
	EXPECT_TRUE(B.GetLocalDisplayName().IsEmpty());
	EXPECT_FALSE(B.OwnsLobbyId(TEXT("L1")));
	EXPECT_TRUE(B.GetMatchAddress(SomeUser).IsEmpty());
	EXPECT_FALSE(B.IsUserBlocked(SomeUser));
	EXPECT_EQ(B.GetBlockedUsers().Num(), 0);
	EXPECT_FALSE(B.IsVoiceConnected(TEXT("L1")));
	// These three answer through their return value instead of a completion, which is why they
	// have no row in the operation table.
	EXPECT_FALSE(Backend().EnableP2PNetDriver());
	EXPECT_FALSE(Backend().ShowInviteOverlay(TEXT("L1"), true));
	EXPECT_FALSE(Backend().SendGameInvite(TEXT("L1"), true, SomeUser));
}

TEST(TandemoraBackend, WithoutAnOwnerThereIsNoWorld)
{
	// Initialize was not called, so there is no subsystem to ask, and the answer must be null
	// instead of a crash.
	EXPECT_EQ(NewObject<UTandemoraBackend_Defaults>(GetTransientPackage())->GetWorld(), nullptr);
}

TEST(TandemoraBackend, ReachesTheWorldOfItsSubsystemsGameInstanceUntilTheSubsystemIsGone)
{
	FTandemoraActionTestPlayer Player(TEXT("Player"));
	Player.Run([&]
	{
		// Lives outside the subsystem, so it outlasts it.
		UTandemoraBackend* Backend = NewObject<UTandemoraBackend_Defaults>(GetTransientPackage());
		// Hands over the subsystem, which is the backend's only link to a world here, since its
		// outer is the transient package.
		Backend->Initialize(Player.Subsystem);
		// Without this check the comparison below could pass with null on both sides.
		ASSERT_NE(Player.World, nullptr);
		EXPECT_EQ(Backend->GetWorld(), Player.World);
		// The backend that the subsystem holds itself must lead to the same world.
		EXPECT_EQ(Player.Subsystem->GetPlatformBackend()->GetWorld(), Player.World);

		// Ends the subsystem while the backend object still exists. GetWorld must notice this and
		// return null instead of the world it reached before.
		Player.GameInstance->Shutdown();
		EXPECT_EQ(Backend->GetWorld(), nullptr);
	});
}

TEST(TandemoraBackend, TheBaseClassIsAbstract)
{
	// An abstract class cannot be instantiated through NewObject, which is why the tests use
	// concrete subclasses.
	EXPECT_TRUE(UTandemoraBackend::StaticClass()->HasAnyClassFlags(CLASS_Abstract));
	EXPECT_FALSE(UTandemoraBackend_Defaults::StaticClass()->HasAnyClassFlags(CLASS_Abstract));
	EXPECT_TRUE(UTandemoraBackend_Defaults::StaticClass()->IsChildOf(UTandemoraBackend::StaticClass()));
	// Reflection leaves out the U prefix. Anything that refers to the class by path depends on
	// this exact text, so moving or renaming the class breaks it.
	EXPECT_EQ(UTandemoraBackend::StaticClass()->GetPathName().ToStdString(), "/Script/TandemoraCore.TandemoraBackend");
}

TEST(TandemoraBackend, BlockingLeaveStartsTheBackendsLeaveWithoutWaiting)
{
	UTandemoraBackend_LeaveOnly* Backend = NewObject<UTandemoraBackend_LeaveOnly>(GetTransientPackage());
	// The test backend keeps the completion without running it, as the check on PendingLeave
	// shows. That this call returns at all proves that it does not wait for the leave to finish.
	Backend->LeaveLobbyBlocking(TEXT("L7"));

	ASSERT_EQ(Backend->LeftLobbyIds.Num(), 1);
	EXPECT_EQ(Backend->LeftLobbyIds[0].ToStdString(), "L7");
	// The completion it passed is bound and does nothing when the leave finishes later.
	ASSERT_TRUE(Backend->PendingLeave.IsSet());
	// Runs the completion after LeaveLobbyBlocking has returned, so it must not rely on anything
	// that lived only during that call.
	Backend->PendingLeave(FTandemoraError());
}

TEST(TandemoraBackend, CompletionHelpersCallABoundCompletionOnceAndSkipAnEmptyOne)
{
	// A call with the right content adds 1 and one with the wrong content adds 100. Three correct
	// calls give 3, a skipped one gives 2, a repeated one 4 and a single wrong one 102, so one
	// number covers both count and content.
	int32 Calls = 0;
	FTandemoraLobby Lobby;
	Lobby.LobbyId = TEXT("L1");
	InvokeErrorCallback([&](const FTandemoraError& Error) { Calls += Error.Result == ETandemoraResult::NotFound ? 1 : 100; }, FTandemoraError(ETandemoraResult::NotFound));
	InvokeLobbyCallback([&](const FTandemoraError&, const FTandemoraLobby& Got) { Calls += Got.LobbyId == TEXT("L1") ? 1 : 100; }, FTandemoraError(), Lobby);
	InvokeLobbyListCallback([&](const FTandemoraError&, const TArray<FTandemoraLobby>& Got) { Calls += Got.Num() == 1 ? 1 : 100; }, FTandemoraError(), TArray<FTandemoraLobby>{ Lobby });
	EXPECT_EQ(Calls, 3);
	// Default-constructed completions are empty and must not be called. There is nothing to
	// compare: getting past these three lines is the check.
	InvokeErrorCallback(FTandemoraErrorCallback(), FTandemoraError());
	InvokeLobbyCallback(FTandemoraLobbyCallback(), FTandemoraError(), Lobby);
	InvokeLobbyListCallback(FTandemoraLobbyListCallback(), FTandemoraError(), {});
}
