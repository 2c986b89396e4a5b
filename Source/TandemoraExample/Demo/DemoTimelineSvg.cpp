#include "DemoTimelineSvg.h"

namespace
{
	constexpr double LabelWidth = 190.0;
	constexpr double PlotWidth = 1200.0;
	constexpr double RightMargin = 30.0;
	constexpr double TopMargin = 40.0;
	constexpr double LaneHeight = 56.0;
	constexpr double AxisHeight = 40.0;
	constexpr double RowHeight = 16.0;
	constexpr double FontSize = 12.0;
	/** A generous width per character of the 12 px sans-serif labels, so a label's box holds its text. */
	constexpr double CharWidth = FontSize * 0.62;
	constexpr double LabelGap = 4.0;

	/** Band fills, one per phase in the order the phases first come. */
	const TCHAR* const BandFills[] = {TEXT("#eef3f8"), TEXT("#e6f4e6"), TEXT("#fbf1e0"), TEXT("#f1e8f6"), TEXT("#f4f4f4")};

	/** A label's box: x from its left end, y from its top. */
	struct FBox
	{
		double X0 = 0.0;
		double X1 = 0.0;
		double Y0 = 0.0;
		double Y1 = 0.0;
		bool Overlaps(const FBox& Other) const
		{
			return X0 < Other.X1 + LabelGap && Other.X0 < X1 + LabelGap && Y0 < Other.Y1 && Other.Y0 < Y1;
		}
	};

	double TextWidth(const FString& Text) { return CharWidth * Text.Len(); }

	/** Where a label that would start at X starts so that it ends inside the picture. */
	double InsidePicture(double X, const FString& Text) { return FMath::Min(X, LabelWidth + PlotWidth + RightMargin - 2.0 - TextWidth(Text)); }

	/** The box of a left-anchored 12 px label whose baseline is at Y. */
	FBox LabelBox(double X, double Y, const FString& Text) { return {X, X + TextWidth(Text), Y - FontSize, Y + FontSize * 0.3}; }

	/**
	 * Gives each label a row out of a few, in the order they come: the first row where its box meets
	 * no label placed before, else the label moves right along its first row until it meets none.
	 * Every label then has a box of its own.
	 */
	class FLabelPlacer
	{
	public:
		/** Where the label goes: its x (it may move right) and the row whose baseline it takes. */
		struct FPlace
		{
			double X = 0.0;
			int32 Row = 0;
		};

		/** Places a label starting at X on the first free row of Baselines (y of each row's baseline). */
		FPlace Place(double X, const FString& Text, const TArray<double>& Baselines)
		{
			for (int32 Row = 0; Row < Baselines.Num(); ++Row)
			{
				const FBox Box = LabelBox(X, Baselines[Row], Text);
				if (!Placed.ContainsByPredicate([&](const FBox& Other) { return Other.Overlaps(Box); }))
				{
					Placed.Add(Box);
					return {X, Row};
				}
			}
			// Every row is taken here: the first row, right of whatever the label would lie on.
			FBox Box = LabelBox(X, Baselines[0], Text);
			for (bool bMoved = true; bMoved;)
			{
				bMoved = false;
				for (const FBox& Other : Placed)
				{
					if (Other.Overlaps(Box))
					{
						const double Width = Box.X1 - Box.X0;
						Box.X0 = Other.X1 + LabelGap + 0.5;
						Box.X1 = Box.X0 + Width;
						bMoved = true;
					}
				}
			}
			Placed.Add(Box);
			return {Box.X0, 0};
		}

	private:
		TArray<FBox> Placed;
	};

	struct FLayout
	{
		double Duration = 1.0;
		int32 NumLanes = 0;
		/** Rows above the lanes for the phases' names, and for the whole-match marks' labels. */
		int32 NumBandRows = 1;
		int32 NumMarkRows = 0;

		double X(double Time) const { return LabelWidth + PlotWidth * FMath::Clamp(Time / Duration, 0.0, 1.0); }
		double BandRowBaseline(int32 Row) const { return TopMargin + RowHeight * (Row + 1) - 4.0; }
		double MarkRowBaseline(int32 Row) const { return BandRowBaseline(NumBandRows + Row); }
		double LanesTop() const { return TopMargin + (NumBandRows + NumMarkRows) * RowHeight + 4.0; }
		double LaneY(int32 Lane) const { return LanesTop() + LaneHeight * (Lane + 0.5); }
		double LanesBottom() const { return LanesTop() + LaneHeight * NumLanes; }
		double Width() const { return LabelWidth + PlotWidth + RightMargin; }
		double Height() const { return LanesBottom() + AxisHeight; }
		bool IsLane(int32 Lane) const { return Lane >= 0 && Lane < NumLanes; }
	};

	/** Rows for labels that each start at an x and must not meet one another: the row of each, and how many rows. */
	TArray<int32> AssignRows(const TArray<TPair<double, FString>>& Labels, int32& OutNumRows)
	{
		TArray<int32> Rows;
		TArray<double> RowEnds;
		for (const TPair<double, FString>& Label : Labels)
		{
			int32 Row = 0;
			while (Row < RowEnds.Num() && RowEnds[Row] + LabelGap >= Label.Key)
			{
				++Row;
			}
			if (Row == RowEnds.Num())
			{
				RowEnds.Add(0.0);
			}
			RowEnds[Row] = Label.Key + TextWidth(Label.Value);
			Rows.Add(Row);
		}
		OutNumRows = FMath::Max(RowEnds.Num(), 1);
		return Rows;
	}

	/** A tick every 10, 20, 30 or 60 seconds, so that there are about a dozen. */
	double TickStep(double Duration)
	{
		for (double Step : {10.0, 20.0, 30.0, 60.0, 120.0, 300.0})
		{
			if (Duration / Step <= 14.0)
			{
				return Step;
			}
		}
		return 600.0;
	}

	FString MarkLabel(const FDemoTimelineMark& Mark) { return FString::Printf(TEXT("%s (%.1f s)"), *Mark.Label, Mark.Time); }
}

FString FDemoTimelineSvg::Escape(const FString& Text)
{
	FString Out;
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		const TCHAR Char = Text[Index];
		switch (Char)
		{
		case '&': Out += TEXT("&amp;"); break;
		case '<': Out += TEXT("&lt;"); break;
		case '>': Out += TEXT("&gt;"); break;
		case '"': Out += TEXT("&quot;"); break;
		case '\'': Out += TEXT("&apos;"); break;
		default:
			// Control characters have no place in XML 1.0 text.
			if (Char >= 0x20 || Char == '\t')
			{
				Out.AppendChar(Char);
			}
			break;
		}
	}
	return Out;
}

FString FDemoTimelineSvg::Write(const FDemoTimeline& Timeline)
{
	FLayout Layout;
	Layout.Duration = FMath::Max(Timeline.Duration, 1.0);
	Layout.NumLanes = Timeline.Lanes.Num();
	// The phases' names and the whole-match marks' labels sit in rows above the lanes, as many rows
	// as they need so that none meets another; a phase's name starts where the phase does, whatever
	// its width.
	TArray<TPair<double, FString>> BandLabels;
	for (const FDemoTimelineBand& Band : Timeline.Bands)
	{
		BandLabels.Add({InsidePicture(Layout.X(Band.Start) + 2.0, Band.Name), Band.Name});
	}
	const TArray<int32> BandRows = AssignRows(BandLabels, Layout.NumBandRows);
	TArray<TPair<double, FString>> MatchMarkLabels;
	for (const FDemoTimelineMark& Mark : Timeline.Marks)
	{
		if (Mark.Lane == INDEX_NONE)
		{
			MatchMarkLabels.Add({InsidePicture(Layout.X(Mark.Time) + 3.0, MarkLabel(Mark)), MarkLabel(Mark)});
		}
	}
	const TArray<int32> MarkRows = AssignRows(MatchMarkLabels, Layout.NumMarkRows);
	Layout.NumMarkRows = MatchMarkLabels.Num() > 0 ? Layout.NumMarkRows : 0;

	FString Svg = FString::Printf(
		TEXT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
		TEXT("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n"),
		Layout.Width(), Layout.Height(), Layout.Width(), Layout.Height());
	Svg += FString::Printf(TEXT("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n"), Layout.Width(), Layout.Height());
	Svg += FString::Printf(TEXT("<text x=\"10\" y=\"24\" font-size=\"16\" font-weight=\"bold\">%s</text>\n"), *Escape(Timeline.Title));

	// The match's phases, under everything else; each name above the lanes with a tick down to where
	// its phase begins.
	Svg += TEXT("<g class=\"bands\">\n");
	// A phase that comes again (the match after a migration) keeps its colour.
	TArray<FString> Phases;
	for (int32 Index = 0; Index < Timeline.Bands.Num(); ++Index)
	{
		const FDemoTimelineBand& Band = Timeline.Bands[Index];
		const int32 Fill = Phases.AddUnique(Band.Name);
		const double X0 = Layout.X(Band.Start);
		const double X1 = FMath::Max(Layout.X(Band.End), X0);
		const double LabelY = Layout.BandRowBaseline(BandRows[Index]);
		Svg += FString::Printf(TEXT("<g class=\"band\"><title>%s: %.1f s to %.1f s</title><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>")
			TEXT("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#aaaaaa\"/>")
			TEXT("<text x=\"%.1f\" y=\"%.1f\" fill=\"#555555\">%s</text></g>\n"),
			*Escape(Band.Name), Band.Start, Band.End, X0, Layout.LanesTop(), X1 - X0, Layout.LanesBottom() - Layout.LanesTop(),
			BandFills[Fill % UE_ARRAY_COUNT(BandFills)], X0, LabelY - FontSize, X0, Layout.LanesTop(), BandLabels[Index].Key, LabelY, *Escape(Band.Name));
	}
	Svg += TEXT("</g>\n");

	// One lane per machine: its name, its line, and a dot per thing it saw.
	Svg += TEXT("<g class=\"lanes\">\n");
	for (int32 Lane = 0; Lane < Layout.NumLanes; ++Lane)
	{
		const double Y = Layout.LaneY(Lane);
		Svg += FString::Printf(TEXT("<g class=\"lane\"><text x=\"10\" y=\"%.1f\" font-weight=\"bold\">%s</text>")
			TEXT("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#999999\"/>"),
			Y + 4.0, *Escape(Timeline.Lanes[Lane]), LabelWidth, Y, LabelWidth + PlotWidth, Y);
		for (const FDemoTimelineEvent& Event : Timeline.Events)
		{
			if (Event.Lane == Lane)
			{
				Svg += FString::Printf(TEXT("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"#333333\"><title>%.3f s: %s</title></circle>"),
					Layout.X(Event.Time), Y, Event.Time, *Escape(Event.Text));
			}
		}
		Svg += TEXT("</g>\n");
	}
	Svg += TEXT("</g>\n");

	// Who is connected to whom: a line along the client's lane while the connection lasts, with a
	// stroke up or down to its host's lane where it begins.
	Svg += TEXT("<g class=\"links\">\n");
	for (const FDemoTimelineLink& Link : Timeline.Links)
	{
		if (!Layout.IsLane(Link.FromLane) || !Layout.IsLane(Link.ToLane))
		{
			continue;
		}
		const double X0 = Layout.X(Link.Start);
		const double X1 = FMath::Max(Layout.X(Link.End), X0);
		const double Y = Layout.LaneY(Link.FromLane) - 8.0;
		Svg += FString::Printf(TEXT("<g class=\"link\"><title>%s connected to %s: %.1f s to %.1f s</title>")
			TEXT("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#2e7d32\" stroke-width=\"3\"/>")
			TEXT("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#2e7d32\" stroke-dasharray=\"3,3\"/></g>\n"),
			*Escape(Timeline.Lanes[Link.FromLane]), *Escape(Timeline.Lanes[Link.ToLane]), Link.Start, Link.End,
			X0, Y, X1, Y, X0, Y, X0, Layout.LaneY(Link.ToLane));
	}
	Svg += TEXT("</g>\n");

	// Faults and the system's answers: a mark on the lane, or a line across every lane. A lane's
	// labels go under its line, or above it when that place is taken, else further right.
	Svg += TEXT("<g class=\"marks\">\n");
	FLabelPlacer LaneLabels;
	int32 MatchMark = 0;
	for (const FDemoTimelineMark& Mark : Timeline.Marks)
	{
		const TCHAR* const Colour = Mark.bFault ? TEXT("#c62828") : TEXT("#1565c0");
		const double X = Layout.X(Mark.Time);
		if (Mark.Lane == INDEX_NONE)
		{
			const double LabelX = MatchMarkLabels[MatchMark].Key;
			const double LabelY = Layout.MarkRowBaseline(MarkRows[MatchMark++]);
			Svg += FString::Printf(TEXT("<g class=\"mark\"><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-dasharray=\"6,3\"/>")
				TEXT("<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\">%s</text></g>\n"),
				X, LabelY + 2.0, X, Layout.LanesBottom(), Colour, LabelX, LabelY, Colour, *Escape(MarkLabel(Mark)));
		}
		else if (Layout.IsLane(Mark.Lane))
		{
			const double Y = Layout.LaneY(Mark.Lane);
			const FLabelPlacer::FPlace Place = LaneLabels.Place(InsidePicture(X + 8.0, Mark.Label), Mark.Label, {Y + 22.0, Y - 13.0});
			const double LabelY = Place.Row == 0 ? Y + 22.0 : Y - 13.0;
			Svg += FString::Printf(TEXT("<g class=\"mark\"><title>%.1f s: %s</title><path d=\"M %.1f %.1f l 6 12 l -12 0 z\" fill=\"%s\"/>")
				TEXT("<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\">%s</text></g>\n"),
				Mark.Time, *Escape(Mark.Label), X, Y, Colour, Place.X, LabelY, Colour, *Escape(Mark.Label));
		}
	}
	Svg += TEXT("</g>\n");

	// The time axis, in seconds since the story began.
	Svg += FString::Printf(TEXT("<g class=\"axis\"><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#333333\"/>"),
		LabelWidth, Layout.LanesBottom(), LabelWidth + PlotWidth, Layout.LanesBottom());
	const double Step = TickStep(Layout.Duration);
	for (double Time = 0.0; Time <= Layout.Duration + 1e-6; Time += Step)
	{
		Svg += FString::Printf(TEXT("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.0f s</text>"),
			Layout.X(Time), Layout.LanesBottom() + 18.0, Time);
	}
	Svg += TEXT("</g>\n</svg>\n");
	return Svg;
}
