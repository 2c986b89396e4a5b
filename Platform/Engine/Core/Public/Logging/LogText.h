// Text that someone else chose, made fit for one line of the log.
//
// Not an engine function: it sits here, at the bottom of the dependency graph, because the engine
// stand-in's own game link logs texts that a joined client chose, and the plug-ins above it log
// texts from other players, services, files and the command line; one helper serves both.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

/**
 * How much of one outside text a log line shows: 256 characters (a character is one code point, or
 * one byte that is no part of well-formed UTF-8). That holds a whole lobby id, class path, address or
 * service message; more is someone filling the log.
 */
inline constexpr int32 MaxLogTextChars = 256;

/**
 * Text as a log line may show it: line breaks, tabs, NUL and every other control character (C0
 * and DEL as \xHH or their usual letter, C1 as \uHHHH), the Unicode line and paragraph separators,
 * the bidirectional marks and overrides (\uHHHH), and each byte that is no part of well-formed UTF-8
 * (\xHH) are written as escapes, and a backslash as \\, so that no escape can be typed. The text can
 * then neither start log lines of its own, nor steer the terminal that shows it, nor reorder what a
 * reader sees; all else is kept as it is.
 *
 * At most MaxChars characters are shown, never cut inside one; a longer text ends in
 * "\...(N more bytes)", which no text can show of itself, since its own backslash shows doubled.
 */
CORE_API FString EscapeForLog(const FString& Text, int32 MaxChars = MaxLogTextChars);
