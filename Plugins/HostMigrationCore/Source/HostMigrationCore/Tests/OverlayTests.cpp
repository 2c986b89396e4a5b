// What a player sees of a migration: the status overlay going up and down with the state (and
// holding the failure text), and the debug overlay's table on the viewport's canvas.
#include "Blueprint/GameViewportSubsystem.h"
#include "Blueprint/UserWidget.h"
#include "Components/Border.h"
#include "Components/TextBlock.h"
#include "Engine/Canvas.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/GameViewportClient.h"
#include "Engine/World.h"
#include "HAL/IConsoleManager.h"
#include "HostMigrationCluster.h"
#include "HostMigrationDebugOverlay.h"
#include "HostMigrationOverlayWidget.h"
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"

#include <gtest/gtest.h>

namespace
{
	// The viewport is reached through the subsystem's own game instance, so it belongs to the same
	// simulated process. Draw and DrawRows call this inside Cluster.On, with that process current.
	UGameViewportClient* ViewportOf(UHostMigrationSubsystem* Subsystem) { return Subsystem->GetGameInstance()->GetGameViewportClient(); }

	// Counts the lines of one log category that hold the text. The tests need a count where
	// LogContains would not do, for example to tell one "Overlay shown" from two.
	int32 CountLines(FSimProcess& Process, const TCHAR* Text)
	{
		return Process.CountLogLines(Text, TEXT("LogHostMigration"));
	}

	/** Reaches the election's position in the successor list, which only the election itself moves. */
	struct FElectionAccess : UHostMigrationSubsystem
	{
		// The member is named through the derived struct because C++ lets a derived class form a
		// pointer to a protected base member only that way. The pointer's type still refers to
		// UHostMigrationSubsystem, so it applies to an ordinary subsystem and no FElectionAccess
		// object has to exist.
		static void SetCandidateIndex(UHostMigrationSubsystem& Subsystem, int32 Index) { Subsystem.*(&FElectionAccess::CandidateIndex) = Index; }
	};

	// 1 forces the debug overlay on, -1 forces it off and 0 leaves the choice to
	// bShowDebugOverlay. The variable has to be registered before this runs, since the lookup
	// result is used directly.
	void SetDebugOverlay(int32 Value)
	{
		IConsoleManager::Get().FindConsoleVariable(TEXT("HostMigration.Debug.Overlay"))->Set(Value);
	}
}

// ---------------------------------------------------------------------------------------------
// Status overlay
// ---------------------------------------------------------------------------------------------

TEST(StatusOverlay, ShownWhileMigratingHiddenInRunningAndTheFailureTextHeldAfterTheReturn)
{
	FHostMigrationCluster Cluster(1);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	FSimProcess& Me = Cluster.Client(0);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	EXPECT_EQ(Found->GetOverlayWidget(), nullptr) << "nothing is made before the first migration";

	// The state is set by hand while the host is still there, so the overlay is tested on its own,
	// apart from the detection of a lost host.
	Cluster.On(Me, [&] { Found->SetState(EHostMigrationState::Electing); });
	UHostMigrationOverlayWidget* Widget = Cast<UHostMigrationOverlayWidget>(Found->GetOverlayWidget());
	ASSERT_NE(Widget, nullptr);
	EXPECT_TRUE(Cluster.On(Me, [&] { return Widget->IsInViewport(); }));
	EXPECT_TRUE(Me.LogContains(TEXT("Overlay shown: The host left. Finding a new host")));
	// HitTestInvisible draws the widget but keeps it and its children out of hit testing, so the
	// overlay does not take clicks meant for what lies below it.
	EXPECT_EQ(Widget->GetVisibility(), ESlateVisibility::HitTestInvisible);
	UBorder* Background = Cast<UBorder>(Widget->GetWidgetFromName(TEXT("Background")));
	ASSERT_NE(Background, nullptr);
	EXPECT_EQ(Background->GetBrushColor(), FLinearColor(0.0f, 0.0f, 0.0f, 0.65f));
	EXPECT_EQ(Background->GetHorizontalAlignment(), HAlign_Center);
	EXPECT_EQ(Background->GetVerticalAlignment(), VAlign_Center);
	UTextBlock* Status = Widget->GetStatusTextBlock();
	ASSERT_NE(Status, nullptr);
	EXPECT_EQ(Background->GetContent(), Status);
	EXPECT_EQ(Widget->GetWidgetFromName(TEXT("Status")), Status);
	EXPECT_EQ(Status->GetJustification(), ETextJustify::Center);
	EXPECT_EQ(Status->GetFont().Size, 26.0f);
	EXPECT_EQ(Status->GetColorAndOpacity().GetSpecifiedColor(), FLinearColor(0.95f, 0.95f, 0.95f, 1.0f));

	// The viewport ticks it: the status text with a run of dots that grows every half second.
	TSet<FString> Seen;
	// Eight steps of 0.25 s make 2 s, which is one full round of four texts at half a second each.
	// Sampling twice per text keeps a step that falls near a change from missing one of them.
	for (int32 Step = 0; Step < 8; ++Step)
	{
		Cluster.Sim().RunFor(0.25);
		Seen.Add(Status->GetText().ToString());
	}
	for (const TCHAR* Dots : { TEXT(""), TEXT("."), TEXT(".."), TEXT("...") })
	{
		EXPECT_TRUE(Seen.Contains(FString(TEXT("The host left. Finding a new host")) + Dots)) << "with \"" << TCHAR_TO_UTF8(Dots) << "\"";
	}
	// With the four expected texts found above, a count of exactly four rules out a fourth dot or
	// any other wording during the round.
	EXPECT_EQ(Seen.Num(), 4);

	// Another migrating state keeps the same widget up without a second "shown".
	Cluster.On(Me, [&] { Found->SetState(EHostMigrationState::Reconnecting); });
	EXPECT_EQ(CountLines(Me, TEXT("Overlay shown")), 1);

	// In the Failed state itself the text has no dots.
	Cluster.On(Me, [&] { Found->Fail(TEXT("testing")); });
	// Ticking the widgets by zero seconds refreshes the text without moving the simulation on.
	// Running the simulation here instead could already take the state back to Running, and the
	// text of the Failed state would be missed.
	Cluster.On(Me, [] { UGameViewportSubsystem::Find()->TickWidgets(0.0f); });
	EXPECT_EQ(Status->GetText().ToString(), TEXT("Could not continue the match"));

	// A failure returns to Running on the default map, yet the text stays up for FailedOverlaySeconds.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() == EHostMigrationState::Running; }, 2.0)) << Cluster.Describe();
	// The state is Running again here, so the same widget still being in the viewport shows that
	// the hold after a failure outlives the state that caused it.
	EXPECT_EQ(Found->GetOverlayWidget(), Widget);
	EXPECT_TRUE(Cluster.On(Me, [&] { return Widget->IsInViewport(); }));
	Cluster.Sim().RunFor(0.6);
	// Only the start of the text is compared, because the state is no longer Failed and the run of
	// dots may follow the words again.
	EXPECT_TRUE(Status->GetText().ToString().StartsWith(TEXT("Could not continue the match"))) << TCHAR_TO_UTF8(*Status->GetText().ToString());
	EXPECT_FALSE(Me.LogContains(TEXT("Overlay hidden")));
	// Together with the 0.6 s above this is 4.6 s after the return to Running, past the hold time,
	// so the overlay must be gone and must have logged its hiding once.
	Cluster.Sim().RunFor(4.0);
	EXPECT_FALSE(Cluster.On(Me, [&] { return Widget->IsInViewport(); }));
	EXPECT_EQ(CountLines(Me, TEXT("Overlay hidden")), 1);

	// The next migration shows the same widget again.
	const int32 Shown = CountLines(Me, TEXT("Overlay shown"));
	Cluster.On(Me, [&] { Found->SetState(EHostMigrationState::Electing); });
	EXPECT_EQ(Found->GetOverlayWidget(), Widget);
	EXPECT_TRUE(Cluster.On(Me, [&] { return Widget->IsInViewport(); }));
	EXPECT_EQ(CountLines(Me, TEXT("Overlay shown")), Shown + 1);
}

TEST(StatusOverlay, SwitchedOffNothingIsMadeAndAChangeLogsNothing)
{
	// The extra line goes into the settings of the cluster's processes, so the overlay is off from
	// the start and not switched off halfway.
	FHostMigrationCluster Cluster(1, TEXT("bShowMigrationOverlay=False\n"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	FSimProcess& Me = Cluster.Client(0);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	Cluster.On(Me, [&] { Found->SetState(EHostMigrationState::Electing); });
	Cluster.On(Me, [&] { Found->SetState(EHostMigrationState::Running); });
	EXPECT_EQ(Found->GetOverlayWidget(), nullptr);
	// The bare word "Overlay" matches both the shown and the hidden message, so one count covers
	// the way into the migration and the way out of it.
	EXPECT_EQ(CountLines(Me, TEXT("Overlay")), 0);
}

TEST(StatusOverlay, AWidgetClassThatIsNoUserWidgetOrCannotLoadGivesTheBuiltInOne)
{
	// The two classes fail at different points: the first path names a real class that does not
	// derive from UUserWidget, the second names nothing that can be loaded. Both must end in the
	// built-in widget and not in a missing overlay.
	const struct
	{
		const char* Name;
		TSoftClassPtr<UUserWidget> Class;
	} Cases[] = {
		{ "not a user widget", TSoftClassPtr<UUserWidget>(FSoftObjectPath(TEXT("/Script/Engine.Actor"))) },
		{ "not loadable", TSoftClassPtr<UUserWidget>(FSoftObjectPath(TEXT("/Script/NoSuchModule.NoSuchWidget"))) },
	};
	for (const auto& Case : Cases)
	{
		// Each case gets a new cluster, so a widget or a log line left by the previous case cannot
		// satisfy the checks. Zero clients leaves the host alone, which is enough because the
		// state is set by hand.
		FHostMigrationCluster Cluster(0);
		FSimProcess& Me = Cluster.Host();
		UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
		Cluster.On(Me, [&]
			{
				// The class is set, used and cleared within one call. This relies on SetState
				// making the widget before it returns; if it were made later, the setting would
				// already be empty and the case would prove nothing.
				GetMutableDefault<UHostMigrationSettings>()->OverlayWidgetClass = Case.Class;
				Found->SetState(EHostMigrationState::Electing);
				GetMutableDefault<UHostMigrationSettings>()->OverlayWidgetClass.Reset();
			});
		EXPECT_NE(Cast<UHostMigrationOverlayWidget>(Found->GetOverlayWidget()), nullptr) << Case.Name;
		EXPECT_TRUE(Me.LogContains(TEXT("Overlay shown: The host left. Finding a new host"))) << Case.Name;
	}
}

// ---------------------------------------------------------------------------------------------
// Debug overlay
// ---------------------------------------------------------------------------------------------

TEST(DebugOverlay, ShortIdsAndByteSizes)
{
	// Everything up to the first '|' is dropped unless nothing follows it, so "a|b|c" gives "b|c"
	// and "steam|" stays whole. What remains is kept up to 12 characters; a longer text becomes
	// its first five, two dots and its last four, so the 13 letters A to M give "ABCDE..JKLM".
	const struct
	{
		const TCHAR* Id;
		const TCHAR* Short;
	} Ids[] = {
		{ TEXT("host|ABCDEFGHIJKLMNOP"), TEXT("ABCDE..MNOP") },
		{ TEXT("PLAYER7"), TEXT("PLAYER7") },
		{ TEXT("ABCDEFGHIJKL"), TEXT("ABCDEFGHIJKL") },
		{ TEXT("ABCDEFGHIJKLM"), TEXT("ABCDE..JKLM") },
		{ TEXT("steam|"), TEXT("steam|") },
		{ TEXT("a|b|c"), TEXT("b|c") },
	};
	for (const auto& Case : Ids)
	{
		EXPECT_EQ(HostMigration::ShortIdText(Case.Id), Case.Short) << TCHAR_TO_UTF8(Case.Id);
	}
	// A default-constructed id holds no net id and must still give a readable text. The next line
	// checks that a real id goes through the same shortening as its text form.
	EXPECT_EQ(HostMigration::ShortId(FUniqueNetIdRepl()), TEXT("none"));
	EXPECT_EQ(HostMigration::ShortId(HostMigrationTest::MakeNetId(TEXT("host|ABCDEFGHIJKLMNOP"))), TEXT("ABCDE..MNOP"));

	// The unit changes at 1024: 1023 is still printed as whole bytes, 1024 as 1.0 KB, and 1536 /
	// 1024 gives 1.5 KB with one decimal.
	EXPECT_EQ(HostMigration::ByteSizeText(0), TEXT("0 B"));
	EXPECT_EQ(HostMigration::ByteSizeText(1023), TEXT("1023 B"));
	EXPECT_EQ(HostMigration::ByteSizeText(1024), TEXT("1.0 KB"));
	EXPECT_EQ(HostMigration::ByteSizeText(1536), TEXT("1.5 KB"));
}

namespace
{
	/** A client in an election over seven successors, the third being itself, drawn each frame. */
	class DebugOverlayTable : public ::testing::Test
	{
	protected:
		// GoogleTest builds a fixture without arguments, so the parameter needs its default.
		explicit DebugOverlayTable(const TCHAR* ExtraSettings = TEXT(""))
			: Cluster(1, ExtraSettings)
		{
		}

		// If joining fails, the fatal assertion leaves SetUp and GoogleTest skips the test body,
		// so Found is not used while null. Tests of this fixture run no simulated time afterwards,
		// which keeps the election exactly where it is put here.
		void SetUp() override
		{
			ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
			Found = Cluster.Subsystem(Me());
			Cluster.On(Me(), [&]
				{
					FHostMigrationInfo Info = Found->GetMigrationInfo();
					Info.Successors.Reset();
					// The null entry stands for the client itself, whose id is known only at run
					// time. Its place, third of seven, has to agree with the candidate index set
					// below.
					const TCHAR* Others[] = { TEXT("host|ABCDEFGHIJKLMNOP"), TEXT("PLAYER2"), nullptr, TEXT("PLAYER4"), TEXT("PLAYER5"), TEXT("PLAYER6"), TEXT("PLAYER7") };
					for (const TCHAR* Other : Others)
					{
						FHostMigrationCandidate& Candidate = Info.Successors.AddDefaulted_GetRef();
						Candidate.NetId = Other != nullptr ? HostMigrationTest::MakeNetId(Other) : Found->GetLocalPlayerId();
					}
					Found->SetMigrationInfo(Info);
					Found->SetState(EHostMigrationState::Electing);
					// The index counts from zero, so 2 is the third successor, which the table
					// shows as "candidate 3/7" and marks with ">3.".
					FElectionAccess::SetCandidateIndex(*Found, 2);
				});
		}

		// Puts the variable back to neutral whatever the test left in it; the override test, for
		// one, ends with -1.
		void TearDown() override { Cluster.On(Me(), [] { SetDebugOverlay(0); }); }

		FSimProcess& Me() { return Cluster.Client(0); }

		/** One frame of the viewport at that size; what it drew. */
		TArray<FCanvasDrawRecord> Draw(int32 SizeX, int32 SizeY)
		{
			// The lambda returns the records by value, so the result is a copy that stays valid
			// when a later call draws the next frame.
			return Cluster.On(Me(), [&]
				{
					UGameViewportClient* Viewport = ViewportOf(Found);
					Viewport->SetViewportSize(SizeX, SizeY);
					Viewport->Draw();
					return Viewport->GetCanvas()->GetDrawRecords();
				});
		}

		// The result points into Records, so that array must outlive it unchanged. Callers
		// therefore keep the drawn records in a named local and do not pass the result of Draw
		// straight in.
		static TArray<const FCanvasDrawRecord*> Texts(const TArray<FCanvasDrawRecord>& Records)
		{
			TArray<const FCanvasDrawRecord*> Found;
			for (const FCanvasDrawRecord& Record : Records)
			{
				if (Record.Kind == ECanvasDrawKind::Text)
				{
					Found.Add(&Record);
				}
			}
			return Found;
		}

		FHostMigrationCluster Cluster;
		UHostMigrationSubsystem* Found = nullptr;
	};
}

TEST_F(DebugOverlayTable, SevenSuccessorsTakeThreeRowsWithTheCandidateMarkedAndTheirShortIds)
{
	Cluster.On(Me(), [] { SetDebugOverlay(1); });
	const TArray<FCanvasDrawRecord> Records = Draw(1920, 1080);
	const TArray<const FCanvasDrawRecord*> Drawn = Texts(Records);
	// Each row draws its label and then its value, so the texts come in pairs: even indices are
	// labels, odd ones values. An odd number would shift every pair built below.
	ASSERT_EQ(Drawn.Num() % 2, 0);
	TArray<TPair<FString, FString>> Rows;
	for (int32 Index = 0; Index + 1 < Drawn.Num(); Index += 2)
	{
		Rows.Emplace(Drawn[Index]->Text, Drawn[Index + 1]->Text);
	}
	ASSERT_GE(Rows.Num(), 5);
	EXPECT_EQ(Rows[0].Key, TEXT("HostMigration"));
	EXPECT_TRUE(Rows[0].Value.StartsWith(TEXT("CLIENT  epoch 0  Electing ("))) << TCHAR_TO_UTF8(*Rows[0].Value);
	EXPECT_EQ(Drawn[1]->Color, FLinearColor(1.0f, 0.85f, 0.2f, 1.0f).ToFColor(true)) << "a migration under way";
	EXPECT_EQ(Drawn[0]->Color, FColor(200, 200, 200, 255));

	const FString MyId = HostMigration::ShortId(Found->GetLocalPlayerId());
	int32 First = Rows.IndexOfByPredicate([](const TPair<FString, FString>& Row) { return Row.Key == TEXT("Successors"); });
	ASSERT_NE(First, INDEX_NONE);
	// The checks below read up to three rows past the label, so the table must reach that far.
	ASSERT_LT(First + 3, Rows.Num());
	// Three successors fit in a row, so seven give rows of 3, 3 and 1, and the continuation rows
	// have an empty label. Each entry ends in three spaces, the last one too, which is why the
	// expected texts have trailing blanks.
	EXPECT_EQ(Rows[First].Value, FString::Printf(TEXT("1. ABCDE..MNOP Unknown   2. PLAYER2 Unknown   >3. %s (you) Unknown   "), *MyId));
	EXPECT_EQ(Rows[First + 1].Key, TEXT(""));
	EXPECT_EQ(Rows[First + 1].Value, TEXT("4. PLAYER4 Unknown   5. PLAYER5 Unknown   6. PLAYER6 Unknown   "));
	EXPECT_EQ(Rows[First + 2].Key, TEXT(""));
	EXPECT_EQ(Rows[First + 2].Value, TEXT("7. PLAYER7 Unknown   "));
	EXPECT_EQ(Rows[First + 3].Key, TEXT("Players"));
	const TPair<FString, FString>* Election = Rows.FindByPredicate([](const TPair<FString, FString>& Row) { return Row.Key == TEXT("Election"); });
	ASSERT_NE(Election, nullptr);
	EXPECT_TRUE(Election->Value.StartsWith(FString::Printf(TEXT("candidate 3/7 %s"), *MyId))) << TCHAR_TO_UTF8(*Election->Value);
	EXPECT_EQ(Rows.Last().Key, TEXT("Election"));

	// Exactly three successors: one row.
	Cluster.On(Me(), [&]
		{
			FHostMigrationInfo Info = Found->GetMigrationInfo();
			// Three is the boundary: it fills one row exactly and must not open an empty second
			// one. Cutting the list keeps the client itself, at index 2, as the candidate.
			Info.Successors.SetNum(3);
			Found->SetMigrationInfo(Info);
		});
	const TArray<FCanvasDrawRecord> ThreeRecords = Draw(1920, 1080);
	const TArray<const FCanvasDrawRecord*> Three = Texts(ThreeRecords);
	int32 Labels = 0;
	for (int32 Index = 0; Index < Three.Num(); Index += 2)
	{
		Labels += Three[Index]->Text == TEXT("Successors") ? 1 : 0;
		EXPECT_NE(Three[Index]->Text, TEXT("")) << "no unlabelled row";
	}
	EXPECT_EQ(Labels, 1);
}

TEST_F(DebugOverlayTable, TheConsoleVariableOverridesTheSettingBothWays)
{
	const struct
	{
		int32 Variable;
		bool bSetting;
		// With 0 the drawing follows the setting, as the first two cases show. 1 draws although
		// the setting is off, and -1 hides although it is on.
		bool bDrawn;
	} Cases[] = { { 0, false, false }, { 0, true, true }, { 1, false, true }, { -1, true, false } };
	for (const auto& Case : Cases)
	{
		Cluster.On(Me(), [&] { SetDebugOverlay(Case.Variable); });
		Cluster.On(Me(), [&] { GetMutableDefault<UHostMigrationSettings>()->bShowDebugOverlay = Case.bSetting; });
		EXPECT_EQ(!Draw(1920, 1080).IsEmpty(), Case.bDrawn) << Case.Variable << " " << Case.bSetting;
	}
	// TearDown resets only the console variable, so the setting has to be put back here.
	Cluster.On(Me(), [&] { GetMutableDefault<UHostMigrationSettings>()->bShowDebugOverlay = false; });
}

namespace
{
	struct FCornerCase
	{
		EHostMigrationScreenCorner Corner;
		int32 SizeX;
		int32 SizeY;
	};

	// DebugOverlayTable already derives from testing::Test, so only the parameter interface is
	// added. TestWithParam would bring in a second Test base.
	class DebugOverlayCorners : public DebugOverlayTable, public ::testing::WithParamInterface<FCornerCase>
	{
	};
}

TEST_P(DebugOverlayCorners, TheTableSitsInItsCornerWithItsMarginsAtTheCanvasScale)
{
	const FCornerCase& Case = GetParam();
	Cluster.On(Me(), [] { SetDebugOverlay(1); });
	Cluster.On(Me(), [&] { GetMutableDefault<UHostMigrationSettings>()->DebugOverlayCorner = Case.Corner; });
	const TArray<FCanvasDrawRecord> Records = Draw(Case.SizeX, Case.SizeY);
	// The corner is restored right after drawing and before the first assertion, because a failed
	// ASSERT leaves the function and would skip it.
	Cluster.On(Me(), [&] { GetMutableDefault<UHostMigrationSettings>()->DebugOverlayCorner = EHostMigrationScreenCorner::TopRight; });
	ASSERT_FALSE(Records.IsEmpty());
	// The scale follows the canvas height but does not drop below 1: 2160 / 1080 gives 2, while
	// 540 / 1080 would give 0.5 and is raised to 1.
	const double S = FMath::Max(1.0, Case.SizeY / 1080.0);

	// The background tile has to be the first record, since what is drawn later lies on top of it.
	const FCanvasDrawRecord& Tile = Records[0];
	ASSERT_EQ(Tile.Kind, ECanvasDrawKind::Tile);
	EXPECT_EQ(Tile.LinearColor, FLinearColor(0.0f, 0.0f, 0.0f, 0.6f));
	const TArray<const FCanvasDrawRecord*> Drawn = Texts(Records);
	ASSERT_EQ(Drawn.Num(), (Records.Num() - 1));
	double W1 = 0.0, W2 = 0.0, H = 0.0;
	for (int32 Index = 0; Index + 1 < Drawn.Num(); Index += 2)
	{
		// The table's measures are rebuilt from what was drawn: W1 is the widest label, W2 the
		// widest value and H the tallest label, which is also the distance between rows.
		W1 = FMath::Max(W1, Drawn[Index]->Size.X);
		H = FMath::Max(H, Drawn[Index]->Size.Y);
		W2 = FMath::Max(W2, Drawn[Index + 1]->Size.X);
	}
	const int32 N = Drawn.Num() / 2;
	const double Left = Drawn[0]->Position.X;
	const double Top = Drawn[0]->Position.Y;
	const bool bRight = Case.Corner == EHostMigrationScreenCorner::TopRight || Case.Corner == EHostMigrationScreenCorner::BottomRight;
	const bool bBottom = Case.Corner == EHostMigrationScreenCorner::BottomLeft || Case.Corner == EHostMigrationScreenCorner::BottomRight;
	// At the right edge the two columns, the 12 px gap and the 16 px margin are taken from the
	// width. With W1 = 100 and W2 = 300, a 1920 wide canvas at scale 1 gives 1920 - 412 - 16 =
	// 1492, and a 3840 wide one at scale 2 gives 3840 - 424 - 32 = 3384.
	EXPECT_DOUBLE_EQ(Left, bRight ? Case.SizeX - (12 * S + W1 + W2) - 16 * S : 16 * S);
	EXPECT_DOUBLE_EQ(Top, bBottom ? Case.SizeY - N * H - 16 * S : 16 * S);
	// The outer margin: 16 px at scale 1, 32 at scale 2, from the corner's two edges.
	EXPECT_DOUBLE_EQ(bRight ? Case.SizeX - (Left + W1 + 12 * S + W2) : Left, 16 * S);
	EXPECT_DOUBLE_EQ(bBottom ? Case.SizeY - (Top + N * H) : Top, 16 * S);

	// The tile reaches 6 s beyond the text on the left, top and bottom, and 6 s beyond the widest value on the right.
	EXPECT_DOUBLE_EQ(Tile.Position.X, Left - 6 * S);
	EXPECT_DOUBLE_EQ(Tile.Position.Y, Top - 6 * S);
	// The width is 6 of padding, W1, the 12 gap, W2 and 6 of padding, hence 24 at scale 1. The
	// height has only the two paddings, hence 12.
	EXPECT_DOUBLE_EQ(Tile.Size.X, W1 + W2 + 24 * S);
	EXPECT_DOUBLE_EQ(Tile.Size.Y, N * H + 12 * S);

	for (int32 Row = 0; Row < N; ++Row)
	{
		const FCanvasDrawRecord& Label = *Drawn[2 * Row];
		const FCanvasDrawRecord& Value = *Drawn[2 * Row + 1];
		EXPECT_DOUBLE_EQ(Label.Position.X, Left);
		EXPECT_DOUBLE_EQ(Label.Position.Y, Top + Row * H);
		EXPECT_DOUBLE_EQ(Value.Position.X, Left + W1 + 12 * S);
		EXPECT_DOUBLE_EQ(Value.Position.Y, Top + Row * H);
		EXPECT_EQ(Label.Scale, FVector2D(S, S));
		EXPECT_TRUE(Label.bShadow && Value.bShadow);
		EXPECT_FALSE(Label.bClipped || Value.bClipped);
	}
}

// Each corner runs at both heights: 540 exercises the lower bound of the scale and 2160 a true
// scale of 2.
INSTANTIATE_TEST_SUITE_P(Cases, DebugOverlayCorners,
	::testing::Values(FCornerCase{ EHostMigrationScreenCorner::TopLeft, 1920, 540 }, FCornerCase{ EHostMigrationScreenCorner::TopRight, 1920, 540 },
		FCornerCase{ EHostMigrationScreenCorner::BottomLeft, 1920, 540 }, FCornerCase{ EHostMigrationScreenCorner::BottomRight, 1920, 540 },
		FCornerCase{ EHostMigrationScreenCorner::TopLeft, 3840, 2160 }, FCornerCase{ EHostMigrationScreenCorner::TopRight, 3840, 2160 },
		FCornerCase{ EHostMigrationScreenCorner::BottomLeft, 3840, 2160 }, FCornerCase{ EHostMigrationScreenCorner::BottomRight, 3840, 2160 }));

namespace
{
	/** The rows one frame of the process's viewport draws, label and value. */
	TArray<TPair<FString, FCanvasDrawRecord>> DrawRows(FHostMigrationCluster& Cluster, FSimProcess& Process)
	{
		// The variable is on for this one frame only, so neither later frames nor other processes'
		// frames are affected. Record 0 is the background tile, so pairing starts at 1. The whole
		// value record is kept, not just its text, so that callers can check the colour too.
		return Cluster.On(Process, [&]
			{
				SetDebugOverlay(1);
				UGameViewportClient* Viewport = ViewportOf(FHostMigrationCluster::SubsystemOf());
				Viewport->Draw();
				SetDebugOverlay(0);
				TArray<TPair<FString, FCanvasDrawRecord>> Rows;
				const TArray<FCanvasDrawRecord>& Records = Viewport->GetCanvas()->GetDrawRecords();
				for (int32 Index = 1; Index + 1 < Records.Num(); Index += 2)
				{
					Rows.Emplace(Records[Index].Text, Records[Index + 1]);
				}
				return Rows;
			});
	}
}

TEST(DebugOverlay, TheHostShowsItsSendFiguresInByteSizesAndAFullOverTheLimitInRed)
{
	// The limit is set low so that the twenty crates spawned below push a full snapshot over it,
	// which is what brings up the red row.
	FHostMigrationCluster Cluster(1, TEXT("MaxSnapshotBytes=1024\n"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	Cluster.SpawnCrates(20, 256);
	Cluster.Sim().RunFor(3.0);
	const TArray<TPair<FString, FCanvasDrawRecord>> Rows = DrawRows(Cluster, Cluster.Host());
	ASSERT_FALSE(Rows.IsEmpty());
	EXPECT_TRUE(Rows[0].Value.Text.StartsWith(TEXT("HOST  epoch 0  Running ("))) << TCHAR_TO_UTF8(*Rows[0].Value.Text);
	EXPECT_EQ(Rows[0].Value.Color, FLinearColor(0.35f, 1.0f, 0.4f, 1.0f).ToFColor(true));
	TArray<const FCanvasDrawRecord*> Snapshot;
	for (const TPair<FString, FCanvasDrawRecord>& Row : Rows)
	{
		if (Row.Key == TEXT("Snapshot"))
		{
			Snapshot.Add(&Row.Value);
		}
	}
	// The first Snapshot row holds the figures, and the second appears because the full snapshot
	// is over the limit.
	ASSERT_EQ(Snapshot.Num(), 2);
	// No simulated time passes between the drawn frame and this read, so the figures must agree
	// with the text.
	const FHostMigrationSnapshotStats Stats = Cluster.Subsystem(Cluster.Host())->GetSnapshotStats();
	EXPECT_TRUE(Snapshot[0]->Text.StartsWith(FString::Printf(TEXT("seq %d, %d records, full %s, last delta "), Cluster.Subsystem(Cluster.Host())->GetCurrentSequence(),
		Stats.TotalRecords, *HostMigration::ByteSizeText(Stats.FullBytes))))
		<< TCHAR_TO_UTF8(*Snapshot[0]->Text);
	EXPECT_TRUE(Snapshot[0]->Text.Contains(TEXT(" KB, "))) << TCHAR_TO_UTF8(*Snapshot[0]->Text);
	EXPECT_EQ(Snapshot[1]->Text, TEXT("over MaxSnapshotBytes (1.0 KB); new clients get none"));
	EXPECT_EQ(Snapshot[1]->Color, FColor(255, 0, 0, 255));

	// The client of the same match: its received snapshot.
	const TArray<TPair<FString, FCanvasDrawRecord>> ClientRows = DrawRows(Cluster, Cluster.Client(0));
	const TPair<FString, FCanvasDrawRecord>* Received = ClientRows.FindByPredicate([](const TPair<FString, FCanvasDrawRecord>& Row) { return Row.Key == TEXT("Snapshot"); });
	ASSERT_NE(Received, nullptr);
	// The host withholds a full snapshot that is over the limit, so the client has none to show.
	// Either wording of that is accepted.
	EXPECT_TRUE(Received->Value.Text == TEXT("none received") || Received->Value.Text == TEXT("waiting for a full snapshot")) << TCHAR_TO_UTF8(*Received->Value.Text);
	EXPECT_TRUE(ClientRows[0].Value.Text.StartsWith(TEXT("CLIENT  epoch 0  Running ("))) << TCHAR_TO_UTF8(*ClientRows[0].Value.Text);
	EXPECT_EQ(ClientRows[0].Value.Color, FLinearColor(0.35f, 0.85f, 1.0f, 1.0f).ToFColor(true));
}

TEST(DebugOverlay, HostMigrationSwitchedOffDrawsNothingEvenWhenAskedTo)
{
	FHostMigrationCluster Cluster(0, TEXT("bEnabled=False\n"));
	// DrawRows sets the variable to 1 for its frame, so an empty result means that bEnabled
	// outranks even the forced overlay. The subsystem must still exist when switched off, because
	// the viewport is reached through it.
	EXPECT_TRUE(DrawRows(Cluster, Cluster.Host()).IsEmpty());
}
