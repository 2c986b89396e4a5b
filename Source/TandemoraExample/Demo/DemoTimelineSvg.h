// FDemoTimelineSvg: draws the demo's timeline as an SVG picture. One lane per machine (named by
// player and platform), the match's phases as bands across every lane, marks for the faults and
// the steps that answer them, lines for who is connected to whom, and a dot per event (its text
// as the dot's tooltip).
#pragma once

#include "CoreMinimal.h"

/** A stretch of the story the whole match is in (waiting for players, the match, after it). */
struct FDemoTimelineBand
{
	FString Name;
	double Start = 0.0;
	double End = 0.0;
};

/** One moment worth a mark: a fault (a crash, a quit) or a step of the system's answer to one. */
struct FDemoTimelineMark
{
	double Time = 0.0;
	/** The lane it happened on; INDEX_NONE for the whole match. */
	int32 Lane = INDEX_NONE;
	FString Label;
	/** A fault is drawn in red, anything else in blue. */
	bool bFault = false;
};

/** A connection from one machine (a client) to another (its host), while it lasted. */
struct FDemoTimelineLink
{
	int32 FromLane = INDEX_NONE;
	int32 ToLane = INDEX_NONE;
	double Start = 0.0;
	double End = 0.0;
};

struct FDemoTimelineEvent
{
	double Time = 0.0;
	int32 Lane = INDEX_NONE;
	FString Text;
};

/** Everything the picture shows; times are seconds since the story began. */
struct FDemoTimeline
{
	FString Title;
	TArray<FString> Lanes;
	double Duration = 0.0;
	TArray<FDemoTimelineBand> Bands;
	TArray<FDemoTimelineMark> Marks;
	TArray<FDemoTimelineLink> Links;
	TArray<FDemoTimelineEvent> Events;
};

class FDemoTimelineSvg
{
public:
	/** The picture as SVG text (a whole document). Entries naming a lane that does not exist are left out. */
	static FString Write(const FDemoTimeline& Timeline);
	/** Text made safe for SVG character data and attribute values. */
	static FString Escape(const FString& Text);
};
