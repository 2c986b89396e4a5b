// FParse: reading options out of command lines and console input, as the engine does.
//
// Value(Stream, "Key=", Out): the key is found ignoring case (a key that starts with a letter
// must not follow another letter, digit or '_', so "Port=" does not match "ListenPort="); the value
// is the text right after it up to the next white space, or with bShouldStopOnSeparator up to the
// next ',' or ')' as well. A value that starts with a quote runs to the closing quote, and a whole
// quoted option ("-Key=a b") runs to its closing quote; the quotes are removed. "Key=" followed by
// nothing gives true with an empty value.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "UObject/NameTypes.h"

struct CORE_API FParse
{
	static bool Value(const TCHAR* Stream, const TCHAR* Match, FString& Value, bool bShouldStopOnSeparator = true, const TCHAR** OptStreamGotTo = nullptr);
	/** Copies at most MaxLen - 1 characters of the value and terminates it. */
	static bool Value(const TCHAR* Stream, const TCHAR* Match, TCHAR* Value, int32 MaxLen, bool bShouldStopOnSeparator = true, const TCHAR** OptStreamGotTo = nullptr);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, FName& Name);
	/** Numbers: true when the value starts with a number; the value is clamped to the type's range. */
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int8& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint8& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int16& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint16& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int32& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint32& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int64& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint64& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, float& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, double& Value);
	/** As Bool(). */
	static bool Value(const TCHAR* Stream, const TCHAR* Match, bool& Value);

	/** "Key=On/True/Yes/1" sets true, "Off/False/No/0" false; anything else leaves OnOff and returns false. */
	static bool Bool(const TCHAR* Stream, const TCHAR* Match, bool& OnOff);

	/** True when "-Param" (or "/Param") stands as a whole word: at the start or after white space, followed by white space or the end. */
	static bool Param(const TCHAR* Stream, const TCHAR* Param);

	/**
	 * Reads the next token and advances Str past it. White space separates tokens; a token that starts
	 * with a quote runs to the closing quote and is returned without its quotes (with UseEscape, \" and
	 * \\ inside it stand for a quote and a backslash); quotes inside an unquoted token are kept and may
	 * group white space (-Key="a b" is one token). False only when no token is left.
	 */
	static bool Token(const TCHAR*& Str, FString& Arg, bool UseEscape);
	static bool Token(const TCHAR*& Str, TCHAR* Result, int32 MaxLen, bool UseEscape);
	static FString Token(const TCHAR*& Str, bool UseEscape);

	/** When Stream starts with the word Match (ignoring case, after white space), advances past it and the white space after it. */
	static bool Command(const TCHAR** Stream, const TCHAR* Match, bool bParseMightTriggerExecution = true);

	/** Reads up to the end of the line (and, unless bExact, up to a '|'), advancing past the line break. */
	static bool Line(const TCHAR** Stream, FString& Result, bool bExact = false);

	/** Reads a quoted string at the start of Buffer (with \" \\ \n \t escapes); false when Buffer does not start with a quote or the quote is not closed. */
	static bool QuotedString(const TCHAR* Buffer, FString& Value, int32* OutNumCharsRead = nullptr);
};
