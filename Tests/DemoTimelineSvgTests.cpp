// The demo's picture: a well-formed SVG document with one lane per machine, whatever the texts in
// it hold, and nothing drawn for entries that name no lane.
#include "ArenaDemoStory.h"
#include "DemoTimelineSvg.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
	/**
	 * Checks the XML 1.0 well-formedness rules the writer can break: one root element, tags that
	 * nest and close, quoted attributes, no raw '<' or stray '&' in text or values, no control
	 * characters. Returns an empty string when well-formed, else what is wrong and where.
	 */
	std::string CheckWellFormed(const std::string& Xml)
	{
		std::vector<std::string> Open;
		int Roots = 0;
		size_t At = 0;
		auto IsNameChar = [](char C) { return std::isalnum((unsigned char)C) || C == '-' || C == '_' || C == ':' || C == '.'; };
		auto CheckText = [](const std::string& Text) -> std::string
		{
			for (size_t I = 0; I < Text.size(); ++I)
			{
				const unsigned char C = (unsigned char)Text[I];
				if (C == '<') { return "raw '<'"; }
				if (C < 0x20 && C != '\n' && C != '\t' && C != '\r') { return "control character"; }
				if (C == '&')
				{
					const size_t End = Text.find(';', I);
					const std::string Entity = End == std::string::npos ? std::string() : Text.substr(I, End - I + 1);
					if (Entity != "&amp;" && Entity != "&lt;" && Entity != "&gt;" && Entity != "&quot;" && Entity != "&apos;") { return "stray '&'"; }
				}
			}
			return std::string();
		};
		if (Xml.rfind("<?xml ", 0) == 0)
		{
			At = Xml.find("?>");
			if (At == std::string::npos) { return "unclosed declaration"; }
			At += 2;
		}
		while (At < Xml.size())
		{
			const size_t Lt = Xml.find('<', At);
			const std::string Text = Xml.substr(At, Lt == std::string::npos ? std::string::npos : Lt - At);
			if (const std::string Bad = CheckText(Text); !Bad.empty()) { return Bad + " in text at " + std::to_string(At); }
			if (Open.empty() && Text.find_first_not_of(" \n\r\t") != std::string::npos) { return "text outside the root"; }
			if (Lt == std::string::npos) { break; }
			const size_t Gt = Xml.find('>', Lt);
			if (Gt == std::string::npos) { return "unclosed tag at " + std::to_string(Lt); }
			std::string Tag = Xml.substr(Lt + 1, Gt - Lt - 1);
			At = Gt + 1;
			if (!Tag.empty() && Tag[0] == '/')
			{
				if (Open.empty() || Open.back() != Tag.substr(1)) { return "</" + Tag.substr(1) + "> closes nothing open at " + std::to_string(Lt); }
				Open.pop_back();
				continue;
			}
			const bool bSelfClosing = !Tag.empty() && Tag.back() == '/';
			if (bSelfClosing) { Tag.pop_back(); }
			size_t I = 0;
			while (I < Tag.size() && IsNameChar(Tag[I])) { ++I; }
			const std::string Name = Tag.substr(0, I);
			if (Name.empty()) { return "tag without a name at " + std::to_string(Lt); }
			// Attributes: name="value", each once.
			std::vector<std::string> Seen;
			while (I < Tag.size())
			{
				if (Tag[I] == ' ' || Tag[I] == '\n') { ++I; continue; }
				const size_t NameStart = I;
				while (I < Tag.size() && IsNameChar(Tag[I])) { ++I; }
				const std::string Attribute = Tag.substr(NameStart, I - NameStart);
				if (Attribute.empty() || I + 1 >= Tag.size() || Tag[I] != '=' || (Tag[I + 1] != '"' && Tag[I + 1] != '\'')) { return "bad attribute in <" + Name + ">"; }
				for (const std::string& Other : Seen) { if (Other == Attribute) { return "attribute twice in <" + Name + ">"; } }
				Seen.push_back(Attribute);
				const char Quote = Tag[I + 1];
				const size_t End = Tag.find(Quote, I + 2);
				if (End == std::string::npos) { return "unclosed value in <" + Name + ">"; }
				if (const std::string Bad = CheckText(Tag.substr(I + 2, End - I - 2)); !Bad.empty()) { return Bad + " in a value of <" + Name + ">"; }
				I = End + 1;
			}
			if (Open.empty() && ++Roots > 1) { return "a second root element"; }
			if (!bSelfClosing) { Open.push_back(Name); }
		}
		if (!Open.empty()) { return "<" + Open.back() + "> never closed"; }
		return Roots == 1 ? std::string() : "no root element";
	}

	int32 Count(const FString& Text, const FString& What)
	{
		int32 Found = 0;
		for (int32 At = Text.Find(What); At != INDEX_NONE; At = Text.Find(What, ESearchCase::CaseSensitive, ESearchDir::FromStart, At + What.Len()))
		{
			++Found;
		}
		return Found;
	}
}

TEST(DemoTimelineSvg, TheStorysPictureHasOneLanePerMachineAndItsPhases)
{
	FArenaDemoOptions Options;
	Options.Seed = FSimulation::SeedFromEnvironment(4);
	FArenaDemoStory Story(Options);
	Story.Run();
	const FDemoTimeline Timeline = Story.GetTimeline();
	const FString Svg = FDemoTimelineSvg::Write(Timeline);

	EXPECT_EQ(CheckWellFormed(std::string(*Svg)), "");
	EXPECT_EQ(Count(Svg, TEXT("<g class=\"lane\">")), FArenaDemoStory::NumMachines);
	for (int32 Machine = 0; Machine < FArenaDemoStory::NumMachines; ++Machine)
	{
		EXPECT_TRUE(Svg.Contains(FString::Printf(TEXT("font-weight=\"bold\">%s"), *FArenaDemoStory::GetMachineName(Machine)))) << Machine;
	}
	// The match's phases in their order: the host silent after its crash, each migration, the match
	// again after it; the crash, the host's loss and the hand-over marked.
	TArray<FString> BandNames;
	for (const FDemoTimelineBand& Band : Timeline.Bands)
	{
		BandNames.Add(Band.Name);
	}
	EXPECT_EQ(BandNames, (TArray<FString>{TEXT("Waiting for players"), TEXT("Match"), TEXT("Host silent"), TEXT("Host migration"), TEXT("Match"), TEXT("Host migration"),
		TEXT("Match"), TEXT("After the match")})) << *FString::Join(BandNames, TEXT(", "));
	auto Marked = [&](int32 Lane, const TCHAR* Label, bool bFault)
	{
		return Timeline.Marks.ContainsByPredicate([&](const FDemoTimelineMark& Mark) { return Mark.Lane == Lane && Mark.Label == Label && Mark.bFault == bFault; });
	};
	ASSERT_EQ(Story.GetMigrations().Num(), 2);
	const FArenaDemoMigration& Crash = Story.GetMigrations()[0];
	const FArenaDemoMigration& HandOver = Story.GetMigrations()[1];
	EXPECT_TRUE(Marked(0, TEXT("host crash"), true));
	EXPECT_TRUE(Marked(INDEX_NONE, TEXT("host lost"), true));
	EXPECT_TRUE(Marked(Crash.Successor, TEXT("takes over"), false));
	EXPECT_TRUE(Marked(INDEX_NONE, TEXT("play resumes"), false));
	EXPECT_TRUE(Marked(Story.GetQuitter(), TEXT("quits"), false));
	EXPECT_TRUE(Marked(HandOver.LostHost, TEXT("hands over, quits"), false));
	EXPECT_TRUE(Marked(HandOver.Successor, TEXT("takes over"), false));
	EXPECT_EQ(Count(Svg, TEXT("fill=\"#c62828\">host lost (")), 2);
	// Each client's connection to the first host, the others' to the successor, the last one's to the third host.
	auto Linked = [&](int32 From, int32 To) { return Timeline.Links.ContainsByPredicate([&](const FDemoTimelineLink& Link) { return Link.FromLane == From && Link.ToLane == To; }); };
	for (int32 Client = 1; Client < FArenaDemoStory::NumMachines; ++Client)
	{
		EXPECT_TRUE(Linked(Client, 0)) << Client;
		if (Client != Crash.Successor)
		{
			EXPECT_TRUE(Linked(Client, Crash.Successor)) << Client;
		}
		if (Client != Crash.Successor && Client != HandOver.Successor)
		{
			EXPECT_TRUE(Linked(Client, HandOver.Successor)) << Client;
		}
	}
	EXPECT_EQ(Count(Svg, TEXT("<g class=\"link\">")), Timeline.Links.Num());
}

TEST(DemoTimelineSvg, HostileTextsStayTextAndEntriesWithoutALaneAreLeftOut)
{
	FDemoTimeline Timeline;
	Timeline.Title = TEXT("a </svg> & <script>");
	Timeline.Lanes = {TEXT("Bram & \"Co\" <EOS>"), TEXT("Ada's\x01 machine")};
	Timeline.Duration = 30.0;
	Timeline.Bands = {{TEXT("Match <1>"), 5.0, 25.0}, {TEXT("backwards"), 20.0, 10.0}};
	Timeline.Marks = {{12.0, 0, TEXT("crash & burn"), true}, {13.0, INDEX_NONE, TEXT("host lost"), true}, {14.0, 7, TEXT("nowhere"), false}};
	Timeline.Links = {{1, 0, 2.0, 40.0}, {1, 5, 2.0, 3.0}, {-2, 0, 1.0, 2.0}};
	Timeline.Events = {{1.0, 0, TEXT("says: \"<b>hi</b>\" & 'bye'")}, {2.0, 9, TEXT("lost event")}};

	const FString Svg = FDemoTimelineSvg::Write(Timeline);
	EXPECT_EQ(CheckWellFormed(std::string(*Svg)), "");
	EXPECT_EQ(Count(Svg, TEXT("<g class=\"lane\">")), 2);
	EXPECT_EQ(Count(Svg, TEXT("<g class=\"link\">")), 1);
	EXPECT_EQ(Count(Svg, TEXT("<g class=\"mark\">")), 2);
	EXPECT_EQ(Count(Svg, TEXT("<circle ")), 1);
	EXPECT_FALSE(Svg.Contains(TEXT("nowhere")));
	EXPECT_TRUE(Svg.Contains(TEXT("Bram &amp; &quot;Co&quot; &lt;EOS&gt;")));
}

TEST(DemoTimelineSvg, TheCheckerRefusesWhatIsNotWellFormed)
{
	const std::pair<const char*, const char*> Cases[] = {
		{"<svg><g></svg>", "closes nothing"},
		{"<svg><text>a < b</text></svg>", "without a name"},
		{"<svg><text>a & b</text></svg>", "stray '&'"},
		{"<svg a=1/>", "bad attribute"},
		{"<svg a=\"1\" a=\"2\"/>", "attribute twice"},
		{"<svg/><svg/>", "second root"},
		{"<svg>", "never closed"},
	};
	for (const auto& [Xml, Fault] : Cases)
	{
		EXPECT_NE(CheckWellFormed(Xml).find(Fault), std::string::npos) << Xml << ": " << CheckWellFormed(Xml);
	}
	EXPECT_EQ(CheckWellFormed("<svg a=\"&amp;\"><g/>text</svg>"), "");
}

namespace
{
	/** A label of the picture as a viewer lays it out: the box its text takes at its font size. */
	struct FTextBox
	{
		std::string Text;
		double X0, X1, Y0, Y1;
	};

	std::string AttributeOf(const std::string& Tag, const std::string& Name)
	{
		const std::string Key = " " + Name + "=\"";
		const size_t At = Tag.find(Key);
		if (At == std::string::npos) { return std::string(); }
		const size_t Start = At + Key.size();
		return Tag.substr(Start, Tag.find('"', Start) - Start);
	}

	/** Every <text> of the picture with its box: about 0.6 em per character, from 0.8 em above the baseline to 0.2 em below it. */
	std::vector<FTextBox> TextBoxes(const std::string& Svg)
	{
		std::vector<FTextBox> Boxes;
		for (size_t At = Svg.find("<text "); At != std::string::npos; At = Svg.find("<text ", At + 1))
		{
			const size_t TagEnd = Svg.find('>', At);
			const size_t Close = Svg.find("</text>", TagEnd);
			const std::string Tag = Svg.substr(At, TagEnd - At);
			std::string Text = Svg.substr(TagEnd + 1, Close - TagEnd - 1);
			// An entity is one character on screen.
			size_t Characters = 0;
			for (size_t I = 0; I < Text.size(); ++I)
			{
				if (Text[I] == '&') { I = Text.find(';', I); }
				Characters += ((unsigned char)Text[I] & 0xC0) != 0x80 ? 1 : 0;
			}
			const std::string Size = AttributeOf(Tag, "font-size");
			const double FontSize = Size.empty() ? 12.0 : std::stod(Size);
			const double Width = 0.6 * FontSize * (double)Characters;
			const double X = std::stod(AttributeOf(Tag, "x"));
			const double Y = std::stod(AttributeOf(Tag, "y"));
			const double Left = AttributeOf(Tag, "text-anchor") == "middle" ? X - Width / 2.0 : X;
			Boxes.push_back({Text, Left, Left + Width, Y - 0.8 * FontSize, Y + 0.2 * FontSize});
		}
		return Boxes;
	}

	/** Each pair of labels whose boxes meet, as "a / b", and each label that leaves the picture. */
	std::vector<std::string> OverlappingLabels(const std::string& Svg)
	{
		const std::vector<FTextBox> Boxes = TextBoxes(Svg);
		std::vector<std::string> Overlaps;
		const size_t Root = Svg.find("<svg ");
		const double Width = std::stod(AttributeOf(Svg.substr(Root, Svg.find('>', Root) - Root), "width"));
		for (const FTextBox& Box : Boxes)
		{
			if (Box.X0 < 0.0 || Box.X1 > Width)
			{
				Overlaps.push_back(Box.Text + " leaves the picture");
			}
		}
		for (size_t A = 0; A < Boxes.size(); ++A)
		{
			for (size_t B = A + 1; B < Boxes.size(); ++B)
			{
				if (Boxes[A].X0 < Boxes[B].X1 && Boxes[B].X0 < Boxes[A].X1 && Boxes[A].Y0 < Boxes[B].Y1 && Boxes[B].Y0 < Boxes[A].Y1)
				{
					Overlaps.push_back(Boxes[A].Text + " / " + Boxes[B].Text);
				}
			}
		}
		return Overlaps;
	}

	std::string Joined(const std::vector<std::string>& Lines)
	{
		std::string Out;
		for (const std::string& Line : Lines) { Out += Line + "\n"; }
		return Out;
	}
}

// Marks and phases crowded into a moment (a phase of no width, marks on one lane a fraction of a
// second apart, whole-match marks on top of one another) still get a place each for their labels.
TEST(DemoTimelineSvg, CrowdedLabelsEachGetAPlaceOfTheirOwn)
{
	FDemoTimeline Timeline;
	Timeline.Title = TEXT("crowded");
	Timeline.Lanes = {TEXT("Hana (EOS), first host"), TEXT("Ada (Steam)")};
	Timeline.Duration = 300.0;
	Timeline.Bands = {{TEXT("Waiting for players"), 9.5, 9.5}, {TEXT("Match"), 9.5, 80.0}, {TEXT("Host silent"), 80.0, 80.1}, {TEXT("Host migration"), 80.1, 81.0},
		{TEXT("Match"), 81.0, 290.0}, {TEXT("After the match"), 290.0, 300.0}};
	for (int32 Index = 0; Index < 5; ++Index)
	{
		Timeline.Marks.Add({200.0 + Index * 0.2, 1, FString::Printf(TEXT("step number %d"), Index), Index == 0});
		Timeline.Marks.Add({200.0 + Index * 0.1, INDEX_NONE, TEXT("host lost"), true});
	}
	Timeline.Marks.Add({299.9, 1, TEXT("at the very end"), false});
	const std::string Svg(*FDemoTimelineSvg::Write(Timeline));
	EXPECT_EQ(CheckWellFormed(Svg), "");
	EXPECT_EQ(Joined(OverlappingLabels(Svg)), "");
}

// The story's picture over a spread of seeds: no label lies on another, each phase begins and ends
// at the moment of the line or mark it stands for, and a game started again is marked. One test a
// seed, so that they run side by side.
class DemoTimelineSvgSeed : public testing::TestWithParam<uint64>
{
};

TEST_P(DemoTimelineSvgSeed, TheStorysLabelsNeverOverlapAndItsPhasesMeetTheirEvents)
{
	const uint64 Seed = GetParam();
	FArenaDemoOptions Options;
	Options.Seed = Seed;
	FArenaDemoStory Story(Options);
	Story.Run();
	const FDemoTimeline Timeline = Story.GetTimeline();
	const std::string Svg(*FDemoTimelineSvg::Write(Timeline));
	EXPECT_EQ(Joined(OverlappingLabels(Svg)), "") << "seed " << Seed;

	auto FirstEvent = [&](const TCHAR* Text)
	{
		const FDemoTimelineEvent* Found = Timeline.Events.FindByPredicate([&](const FDemoTimelineEvent& Event) { return Event.Text.Contains(Text); });
		return Found != nullptr ? Found->Time : -1.0;
	};
	auto MarkTime = [&](int32 Lane, const TCHAR* Label)
	{
		const FDemoTimelineMark* Found = Timeline.Marks.FindByPredicate([&](const FDemoTimelineMark& Mark) { return Mark.Lane == Lane && Mark.Label == Label; });
		return Found != nullptr ? Found->Time : -1.0;
	};
	ASSERT_EQ(Timeline.Bands.Num(), 8) << "seed " << Seed;
	ASSERT_EQ(Story.GetMigrations().Num(), 2) << "seed " << Seed;
	const FArenaDemoMigration& Crash = Story.GetMigrations()[0];
	const FArenaDemoMigration& HandOver = Story.GetMigrations()[1];
	const TArray<FDemoTimelineBand>& Bands = Timeline.Bands;
	// Waiting, match, silent, migration, match, migration, match, after: edge to edge.
	const double Edges[] = {FirstEvent(TEXT(" opens the Arena and waits for players")), FirstEvent(TEXT("The match begins")), MarkTime(0, TEXT("host crash")),
		Crash.HostLost, Crash.Resumed, MarkTime(HandOver.LostHost, TEXT("hands over, quits")), HandOver.Resumed, FirstEvent(TEXT("The match is over")), Timeline.Duration};
	for (int32 Index = 0; Index < Bands.Num(); ++Index)
	{
		EXPECT_EQ(Bands[Index].Start, Edges[Index]) << "seed " << Seed << ", " << *Bands[Index].Name << " " << Index;
		EXPECT_EQ(Bands[Index].End, Edges[Index + 1]) << "seed " << Seed << ", " << *Bands[Index].Name << " " << Index;
	}
	EXPECT_EQ(Crash.HostLost, MarkTime(INDEX_NONE, TEXT("host lost"))) << "seed " << Seed;
	EXPECT_EQ(Crash.Resumed, MarkTime(INDEX_NONE, TEXT("play resumes"))) << "seed " << Seed;
	EXPECT_GT(MarkTime(Story.GetQuitter(), TEXT("starts again")), 0.0) << "seed " << Seed;
	EXPECT_EQ(MarkTime(Story.GetQuitter(), TEXT("starts again")), FirstEvent(TEXT(" starts the game again"))) << "seed " << Seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, DemoTimelineSvgSeed, testing::Values<uint64>(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 42, 100, 977),
	[](const testing::TestParamInfo<uint64>& Info) { return "Seed" + std::to_string(Info.param); });
