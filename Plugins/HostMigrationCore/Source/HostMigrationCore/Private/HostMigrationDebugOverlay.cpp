// The debug overlay: a table of the migration's state drawn on the game viewport's canvas every
// frame while it is switched on. It keeps nothing between frames.
#include "HostMigrationDebugOverlay.h"

#include "Engine/Canvas.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerController.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationConsoleVariables.h"
#include "HostMigrationLog.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"

namespace
{
	// One line of the table. Color applies to the value only; labels are drawn in a fixed grey.
	struct FDebugRow
	{
		FString Label;
		FString Value;
		FLinearColor Color = FLinearColor::White;
	};

	const FLinearColor HostColor(0.35f, 1.0f, 0.4f, 1.0f);
	const FLinearColor ClientColor(0.35f, 0.85f, 1.0f, 1.0f);
	const FLinearColor MigratingColor(1.0f, 0.85f, 0.2f, 1.0f);
	const FLinearColor FailedColor(1.0f, 0.3f, 0.3f, 1.0f);
	const FLinearColor WarningColor(1.0f, 0.0f, 0.0f, 1.0f);

	const TCHAR* RoleName(ENetMode NetMode)
	{
		switch (NetMode)
		{
		case NM_ListenServer: return TEXT("HOST");
		case NM_DedicatedServer: return TEXT("SERVER");
		case NM_Client: return TEXT("CLIENT");
		default: return TEXT("OFFLINE");
		}
	}

	const TCHAR* PresenceName(EHostMigrationPresence Presence)
	{
		switch (Presence)
		{
		case EHostMigrationPresence::Present: return TEXT("Present");
		case EHostMigrationPresence::Gone: return TEXT("Gone");
		default: return TEXT("Unknown");
		}
	}

	FString StateEnumName(EHostMigrationState State)
	{
		const UEnum* Enum = StaticEnum<EHostMigrationState>();
		return Enum != nullptr ? Enum->GetNameStringByValue((int64)State) : FString::FromInt((int32)State);
	}

	bool IsElectionState(EHostMigrationState State)
	{
		return State == EHostMigrationState::Electing || State == EHostMigrationState::BecomingHost || State == EHostMigrationState::WaitingForHost;
	}
}

// Drops everything up to the first bar, then keeps the first 5 and last 4 characters of what is
// longer than 12. "abc|0123456789abcdef" becomes "01234..cdef". A bar at the very end is ignored,
// so the result does not turn out empty.
FString HostMigration::ShortIdText(const FString& IdText)
{
	FString Text = IdText;
	int32 Bar = INDEX_NONE;
	if (Text.FindChar(TEXT('|'), Bar) && Bar + 1 < Text.Len())
	{
		Text = Text.Mid(Bar + 1);
	}
	if (Text.Len() > 12)
	{
		Text = Text.Left(5) + TEXT("..") + Text.Right(4);
	}
	return Text;
}

FString HostMigration::ShortId(const FUniqueNetIdRepl& Id)
{
	return Id.IsValid() ? ShortIdText(Id.ToString()) : FString(TEXT("none"));
}

// Kilobytes are the largest unit: 1536 gives "1.5 KB" and 2097152 gives "2048.0 KB".
FString HostMigration::ByteSizeText(double Bytes)
{
	return Bytes < 1024.0 ? FString::Printf(TEXT("%.0f B"), Bytes) : FString::Printf(TEXT("%.1f KB"), Bytes / 1024.0);
}

// Works in two stages: the rows are first collected as text, then measured and drawn, because the
// table's position depends on the size of all of them.
void UHostMigrationSubsystem::DrawDebugOverlay(UCanvas* Canvas, APlayerController* PlayerController)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::DrawDebugOverlay"));
	const UHostMigrationSettings* Config = GetDefault<UHostMigrationSettings>();
	if (!HostMigration::IsDebugOverlayShown(Config->bShowDebugOverlay))
	{
		return;
	}
	// One process can run several game instances, as in the editor, so a controller of another
	// instance is not drawn for.
	if (Canvas == nullptr || PlayerController == nullptr || PlayerController->GetGameInstance() != GetGameInstance() || GEngine == nullptr)
	{
		return;
	}
	UWorld* World = PlayerController->GetWorld();
	if (World == nullptr)
	{
		return;
	}
	using HostMigration::ShortId;
	using HostMigration::ByteSizeText;
	const double Now = FPlatformTime::Seconds();
	const ENetMode NetMode = World->GetNetMode();
	const FUniqueNetIdRepl LocalId = GetLocalPlayerId();
	const bool bElection = IsElectionState(State);
	TArray<FDebugRow> Rows;

	// This reference points into Rows and may dangle once another row is added, so the header must
	// be finished before the next Add.
	FDebugRow& Header = Rows.AddDefaulted_GetRef();
	Header.Label = TEXT("HostMigration");
	Header.Value = FString::Printf(TEXT("%s  epoch %d  %s (%.0f s)"), RoleName(NetMode), MigrationInfo.Epoch, *StateEnumName(State), Now - StateEnterTime);
	if (bGracefulMigration)
	{
		Header.Value += State == EHostMigrationState::Running ? TEXT("  handing over") : TEXT("  graceful");
	}
	// Later tests win: failure overrides migrating, which overrides the colour of the role.
	Header.Color = NetMode == NM_ListenServer ? HostColor : NetMode == NM_Client ? ClientColor : FLinearColor::White;
	if (IsMigrating())
	{
		Header.Color = MigratingColor;
	}
	if (State == EHostMigrationState::Failed)
	{
		Header.Color = FailedColor;
	}

	// Without an adapter the table ends after this row, since the rows below ask it for member
	// presence and debug lines.
	if (Adapter == nullptr)
	{
		Rows.Add({ TEXT("Adapter"), TEXT("disabled") });
	}
	else
	{
		if (!KnownHostId.IsValid())
		{
			Rows.Add({ TEXT("Host"), TEXT("unknown") });
		}
		else
		{
			const bool bThisMachine = LocalId.IsValid() && KnownHostId == LocalId;
			Rows.Add({ TEXT("Host"), FString::Printf(TEXT("%s%s  epoch %d"), *ShortId(KnownHostId), bThisMachine ? TEXT(" (this machine)") : TEXT(""), KnownHostEpoch) });
		}
		if (!KnownHostAddress.IsEmpty())
		{
			Rows.Add({ TEXT("Address"), KnownHostAddress });
		}

		const TArray<FHostMigrationCandidate>& Successors = MigrationInfo.Successors;
		if (Successors.IsEmpty())
		{
			Rows.Add({ TEXT("Successors"), TEXT("none") });
		}
		FString Entries;
		for (int32 Index = 0; Index < Successors.Num(); ++Index)
		{
			const FHostMigrationCandidate& Candidate = Successors[Index];
			// An unknown local id must not match a candidate, so it is checked for validity first.
			const bool bYou = LocalId.IsValid() && Candidate.NetId == LocalId;
			// During an election ">" marks the candidate whose turn it is. Numbers shown start at
			// 1, indices at 0.
			Entries += FString::Printf(TEXT("%s%d. %s%s %s   "), bElection && Index == CandidateIndex ? TEXT(">") : TEXT(""), Index + 1, *ShortId(Candidate.NetId),
				bYou ? TEXT(" (you)") : TEXT(""), PresenceName(Adapter->GetMemberPresence(Candidate.NetId)));
			// Three successors share a row, and the last row takes what is left. Five give a row
			// at index 2 and one at index 4; only the first carries the label.
			if (Index % 3 == 2 || Index + 1 == Successors.Num())
			{
				Rows.Add({ Index < 3 ? TEXT("Successors") : TEXT(""), Entries });
				Entries.Reset();
			}
		}

		const AGameStateBase* GameState = World->GetGameState();
		Rows.Add({ TEXT("Players"), FString::Printf(TEXT("%d in match, %d awaiting restore, %d inactive"), GameState != nullptr ? GameState->PlayerArray.Num() : 0,
										 MatchState->AwaitedPlayers.Num(), MatchState->InactivePlayers.Num()) });

		// A listen server shows what it sends, every other net mode what it has received.
		if (NetMode == NM_ListenServer)
		{
			Rows.Add({ TEXT("Snapshot"), FString::Printf(TEXT("seq %d, %d records, full %s, last delta %s, %s/s, fulls %d, deltas %d, resyncs %d"), CurrentSequence,
											 SnapshotStats.TotalRecords, *ByteSizeText(SnapshotStats.FullBytes), *ByteSizeText(SnapshotStats.LastDeltaBytes),
											 *ByteSizeText(SnapshotStats.BytesPerSecond), SnapshotStats.FullsSent, SnapshotStats.DeltasSent, SnapshotStats.ResyncRequests) });
			if (SnapshotStats.bOverSizeLimit)
			{
				Rows.Add({ TEXT("Snapshot"), FString::Printf(TEXT("over MaxSnapshotBytes (%s); new clients get none"), *ByteSizeText(Config->MaxSnapshotBytes)), WarningColor });
			}
		}
		else
		{
			const FHostMigrationSnapshot& Received = MatchState->ReceivedSnapshot;
			// A sequence of -1 means no delta can be applied. The map path tells the two cases
			// apart: it is empty until a snapshot has arrived, but stays set when
			// FreshenSnapshotFromWorld resets the sequence.
			if (MatchState->AppliedSequence == -1)
			{
				Rows.Add({ TEXT("Snapshot"), Received.MapPath.IsEmpty() ? TEXT("none received") : TEXT("waiting for a full snapshot") });
			}
			else
			{
				Rows.Add({ TEXT("Snapshot"), FString::Printf(TEXT("seq %d, received %.1f s ago, %d actors, %d players"), MatchState->AppliedSequence,
												 Now - MatchState->SnapshotTime, Received.Actors.Num(), Received.Players.Num()) });
			}
		}

		TArray<FString> AdapterLines;
		Adapter->GetDebugInfo(AdapterLines);
		FString AdapterText = Adapter->GetClass()->GetName();
		for (const FString& Line : AdapterLines)
		{
			AdapterText += TEXT("  ") + Line;
		}
		Rows.Add({ TEXT("Adapter"), AdapterText });

		// The index is checked because it may lie outside the successor list. Time left is shown
		// only while the deadline is ahead, so it is never negative.
		if (bElection && Successors.IsValidIndex(CandidateIndex))
		{
			FString Election = FString::Printf(TEXT("candidate %d/%d %s"), CandidateIndex + 1, Successors.Num(), *ShortId(Successors[CandidateIndex].NetId));
			if (CandidateDeadline > Now)
			{
				Election += FString::Printf(TEXT(", %.0f s left"), CandidateDeadline - Now);
			}
			if (!YieldedFromKeys.IsEmpty())
			{
				Election += FString::Printf(TEXT(", %d unreachable"), YieldedFromKeys.Num());
			}
			Rows.Add({ TEXT("Election"), Election });
		}

		if (State == EHostMigrationState::Reconnecting || State == EHostMigrationState::RejoiningHost)
		{
			// A direct connection gets one attempt per address, so its limit reads 1 instead of
			// the configured maximum.
			FString Connect = FString::Printf(TEXT("%s  attempt %d/%d"), *ConnectAddress, ConnectAttempts, bDirectConnect ? 1 : Config->MaxReconnectAttempts);
			if (bDirectConnect)
			{
				Connect += FString::Printf(TEXT(" (direct, %d more addresses)"), DirectAddresses.Num());
			}
			if (!FailedAddresses.IsEmpty())
			{
				Connect += FString::Printf(TEXT(", %d failed"), FailedAddresses.Num());
			}
			if (State == EHostMigrationState::RejoiningHost && RejoinDeadline > Now)
			{
				Connect += FString::Printf(TEXT(", %.0f s left"), RejoinDeadline - Now);
			}
			Rows.Add({ TEXT("Connect"), Connect });
		}
	}

	const UFont* Font = UEngine::GetSmallFont();
	if (Font == nullptr)
	{
		return;
	}
	// Text grows with the canvas height above 1080: 2160 gives 2. A height of 720 would give 0.67
	// but stays at 1, to keep the text legible.
	const float Scale = FMath::Max(1.0f, (float)Canvas->ClipY / 1080.0f);
	float LabelWidth = 0.0f;
	float ValueWidth = 0.0f;
	float LineHeight = 0.0f;
	// Both columns take the width of their widest text. The line height comes from the labels
	// alone; the largest is used, so rows with an empty label get full height too.
	for (const FDebugRow& Row : Rows)
	{
		float Width = 0.0f;
		float Height = 0.0f;
		Canvas->TextSize(Font, Row.Label, Width, Height, Scale, Scale);
		LabelWidth = FMath::Max(LabelWidth, Width);
		LineHeight = FMath::Max(LineHeight, Height);
		Canvas->TextSize(Font, Row.Value, Width, Height, Scale, Scale);
		ValueWidth = FMath::Max(ValueWidth, Width);
	}
	const float TableHeight = Rows.Num() * LineHeight;
	const EHostMigrationScreenCorner Corner = Config->DebugOverlayCorner;
	const bool bRight = Corner == EHostMigrationScreenCorner::TopRight || Corner == EHostMigrationScreenCorner::BottomRight;
	const bool bBottom = Corner == EHostMigrationScreenCorner::BottomLeft || Corner == EHostMigrationScreenCorner::BottomRight;
	// On the right the text ends 16 units from the edge: at scale 1, a width of 1920 with columns
	// of 100 and 400 gives 1920 - 512 - 16 = 1392. The lower bound of 6 keeps the left padding on
	// screen when the table is too wide.
	const float X = bRight ? FMath::Max(6.0f * Scale, Canvas->ClipX - (12.0f * Scale + LabelWidth + ValueWidth) - 16.0f * Scale) : 16.0f * Scale;
	float Y = bBottom ? FMath::Max(6.0f * Scale, Canvas->ClipY - TableHeight - 16.0f * Scale) : 16.0f * Scale;

	// Drawn before the text, which it would otherwise cover. The width adds 6 of padding on each
	// side and the gap of 12 between the columns; the height adds the padding alone.
	FCanvasTileItem Background(FVector2D(X - 6.0f * Scale, Y - 6.0f * Scale), FVector2D(LabelWidth + ValueWidth + 24.0f * Scale, TableHeight + 12.0f * Scale),
		FLinearColor(0.0f, 0.0f, 0.0f, 0.6f));
	Background.BlendMode = SE_BLEND_Translucent;
	Canvas->DrawItem(Background);

	FFontRenderInfo RenderInfo;
	RenderInfo.bClipText = false;
	RenderInfo.bEnableShadow = true;
	for (const FDebugRow& Row : Rows)
	{
		Canvas->SetDrawColor(200, 200, 200, 255);
		Canvas->DrawText(Font, Row.Label, X, Y, Scale, Scale, RenderInfo);
		// The draw colour stays set on the canvas, so it is switched before each text. The row's
		// linear colour is converted to sRGB here.
		Canvas->SetDrawColor(Row.Color.ToFColor(true));
		Canvas->DrawText(Font, Row.Value, X + LabelWidth + 12.0f * Scale, Y, Scale, Scale, RenderInfo);
		Y += LineHeight;
	}
}
