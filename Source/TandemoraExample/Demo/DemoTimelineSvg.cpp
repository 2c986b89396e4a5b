#include "DemoTimelineSvg.h"

namespace
{
	constexpr double LabelWidth = 190.0;
	constexpr double PlotWidth = 1200.0;
	constexpr double RightMargin = 30.0;
	constexpr double TopMargin = 60.0;
	constexpr double LaneHeight = 56.0;
	constexpr double AxisHeight = 40.0;
	constexpr double MarkLabelHeight = 16.0;

	/** Band fills, one per phase in the order the phases first come. */
	const TCHAR* const BandFills[] = {TEXT("#eef3f8"), TEXT("#e6f4e6"), TEXT("#fbf1e0"), TEXT("#f1e8f6"), TEXT("#f4f4f4")};

	struct FLayout
	{
		double Duration = 1.0;
		int32 NumLanes = 0;
		int32 NumMarkRows = 0;

		double X(double Time) const { return LabelWidth + PlotWidth * FMath::Clamp(Time / Duration, 0.0, 1.0); }
		double LanesTop() const { return TopMargin + NumMarkRows * MarkLabelHeight; }
		double LaneY(int32 Lane) const { return LanesTop() + LaneHeight * (Lane + 0.5); }
		double LanesBottom() const { return LanesTop() + LaneHeight * NumLanes; }
		double Width() const { return LabelWidth + PlotWidth + RightMargin; }
		double Height() const { return LanesBottom() + AxisHeight; }
		bool IsLane(int32 Lane) const { return Lane >= 0 && Lane < NumLanes; }
	};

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
	// Whole-match marks get a row of their own above the lanes each, so their labels never overlap.
	for (const FDemoTimelineMark& Mark : Timeline.Marks)
	{
		Layout.NumMarkRows += Mark.Lane == INDEX_NONE ? 1 : 0;
	}

	FString Svg = FString::Printf(
		TEXT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
		TEXT("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n"),
		Layout.Width(), Layout.Height(), Layout.Width(), Layout.Height());
	Svg += FString::Printf(TEXT("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n"), Layout.Width(), Layout.Height());
	Svg += FString::Printf(TEXT("<text x=\"10\" y=\"24\" font-size=\"16\" font-weight=\"bold\">%s</text>\n"), *Escape(Timeline.Title));

	// The match's phases, under everything else.
	Svg += TEXT("<g class=\"bands\">\n");
	// A phase that comes again (the match after a migration) keeps its colour.
	TArray<FString> Phases;
	for (int32 Index = 0; Index < Timeline.Bands.Num(); ++Index)
	{
		const FDemoTimelineBand& Band = Timeline.Bands[Index];
		const int32 Fill = Phases.AddUnique(Band.Name);
		const double X0 = Layout.X(Band.Start);
		const double X1 = FMath::Max(Layout.X(Band.End), X0);
		Svg += FString::Printf(TEXT("<g class=\"band\"><title>%s: %.1f s to %.1f s</title><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>")
			TEXT("<text x=\"%.1f\" y=\"%.1f\" fill=\"#555555\">%s</text></g>\n"),
			*Escape(Band.Name), Band.Start, Band.End, X0, Layout.LanesTop(), X1 - X0, Layout.LanesBottom() - Layout.LanesTop(),
			BandFills[Fill % UE_ARRAY_COUNT(BandFills)], X0 + 4.0, Layout.LanesBottom() - 6.0, *Escape(Band.Name));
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

	// Faults and the system's answers: a mark on the lane, or a line across every lane.
	Svg += TEXT("<g class=\"marks\">\n");
	int32 MarkRow = 0;
	for (const FDemoTimelineMark& Mark : Timeline.Marks)
	{
		const TCHAR* const Colour = Mark.bFault ? TEXT("#c62828") : TEXT("#1565c0");
		const double X = Layout.X(Mark.Time);
		if (Mark.Lane == INDEX_NONE)
		{
			const double LabelY = TopMargin + MarkRow * MarkLabelHeight + 12.0;
			++MarkRow;
			Svg += FString::Printf(TEXT("<g class=\"mark\"><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-dasharray=\"6,3\"/>")
				TEXT("<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\">%s (%.1f s)</text></g>\n"),
				X, LabelY + 2.0, X, Layout.LanesBottom(), Colour, X + 3.0, LabelY, Colour, *Escape(Mark.Label), Mark.Time);
		}
		else if (Layout.IsLane(Mark.Lane))
		{
			const double Y = Layout.LaneY(Mark.Lane);
			Svg += FString::Printf(TEXT("<g class=\"mark\"><title>%.1f s: %s</title><path d=\"M %.1f %.1f l 6 12 l -12 0 z\" fill=\"%s\"/>")
				TEXT("<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\">%s</text></g>\n"),
				Mark.Time, *Escape(Mark.Label), X, Y, Colour, X + 8.0, Y + 22.0, Colour, *Escape(Mark.Label));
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
