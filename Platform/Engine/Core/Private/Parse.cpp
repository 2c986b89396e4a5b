/*
 * Reads options, tokens, commands, lines and quoted strings out of plain character streams. The
 * keyed readers go through FindValue, which locates the text after Match; the typed overloads
 * fetch that text as a string first and then convert it. Outputs of the keyed readers change only
 * on success, so callers can preset defaults. Token, Command and Line instead move the caller's
 * stream pointer forward, so repeated calls walk through the input.
 */
#include "Misc/Parse.h"
#include "Misc/CString.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
	bool IsIdentifierChar(TCHAR C)
	{
		return FChar::IsAlnum(C) || C == '_';
	}

	/** Where the value of Match starts in Stream, or null; also tells whether the whole option was quoted. */
	const TCHAR* FindValueStart(const TCHAR* Stream, const TCHAR* Match, bool& bOutFullyQuoted)
	{
		bOutFullyQuoted = false;
		if (!Stream || !Match || !*Match)
		{
			return nullptr;
		}
		const int32 MatchLen = FCString::Strlen(Match);
		// A key that starts with an identifier character must not match inside a longer word: with
		// "Key=", the stream "-MyKey=5 -Key=7" yields 7, because the first hit follows a 'y'. A
		// key starting with, say, '-' needs no such test.
		const bool bNeedsBoundary = IsIdentifierChar(Match[0]);
		for (const TCHAR* Search = Stream; *Search;)
		{
			const TCHAR* Found = FCString::Stristr(Search, Match);
			if (!Found)
			{
				return nullptr;
			}
			if (!bNeedsBoundary || Found == Stream || !IsIdentifierChar(Found[-1]))
			{
				// "-Key=a b" given as one quoted argument: the quote stands before the dash.
				const TCHAR* Before = Found;
				if (Before > Stream && (Before[-1] == '-' || Before[-1] == '/'))
				{
					--Before;
				}
				bOutFullyQuoted = Before > Stream && Before[-1] == '"';
				return Found + MatchLen;
			}
			// Moves on by one character, not by MatchLen, so an overlapping later match is still
			// found.
			Search = Found + 1;
		}
		return nullptr;
	}

	/** The value's text range; End is where parsing stopped. */
	bool FindValue(const TCHAR* Stream, const TCHAR* Match, bool bShouldStopOnSeparator, const TCHAR*& OutBegin, const TCHAR*& OutEnd, const TCHAR*& OutGotTo)
	{
		bool bFullyQuoted = false;
		const TCHAR* Start = FindValueStart(Stream, Match, bFullyQuoted);
		if (!Start)
		{
			return false;
		}
		// Quoted text runs to the next quote, so spaces, commas and brackets stay in the value.
		// There is no escape handling here: a backslash before a quote does not keep the value
		// open.
		if (*Start == '"' || bFullyQuoted)
		{
			if (*Start == '"')
			{
				++Start;
			}
			const TCHAR* End = FCString::Strchr(Start, '"');
			if (!End)
			{
				// With no closing quote the value takes the rest of the stream.
				End = Start + FCString::Strlen(Start);
			}
			OutBegin = Start;
			OutEnd = End;
			// Steps over the closing quote but never past the terminator.
			OutGotTo = *End ? End + 1 : End;
			return true;
		}
		const TCHAR* End = Start;
		// A bare value ends at whitespace, or at ',' or ')' if asked: "X=1,Y=2" gives "1" for "X="
		// with the flag and "1,Y=2" without it. An empty value, as in "X= Y=2", still counts as
		// found.
		while (*End && !FChar::IsWhitespace(*End) && !(bShouldStopOnSeparator && (*End == ',' || *End == ')')))
		{
			++End;
		}
		OutBegin = Start;
		OutEnd = End;
		OutGotTo = End;
		return true;
	}

	template <typename T>
	bool ParseSigned(const TCHAR* Stream, const TCHAR* Match, T& Out)
	{
		FString Text;
		if (!FParse::Value(Stream, Match, Text))
		{
			return false;
		}
		const TCHAR* Begin = *Text;
		TCHAR* End = nullptr;
		errno = 0;
		// Base 10 only, and trailing text is ignored: "12abc" gives 12. Input beyond 64 bits comes
		// back as the nearest long long limit, which the clamps below then narrow to T.
		long long Parsed = std::strtoll(Begin, &End, 10);
		if (End == Begin)
		{
			return false;
		}
		// Clamps rather than wraps: 300 read into an int8 becomes 127, and -300 becomes -128.
		if (Parsed < (long long)std::numeric_limits<T>::min()) { Parsed = (long long)std::numeric_limits<T>::min(); }
		if (Parsed > (long long)std::numeric_limits<T>::max()) { Parsed = (long long)std::numeric_limits<T>::max(); }
		Out = (T)Parsed;
		return true;
	}

	template <typename T>
	bool ParseUnsigned(const TCHAR* Stream, const TCHAR* Match, T& Out)
	{
		FString Text;
		if (!FParse::Value(Stream, Match, Text))
		{
			return false;
		}
		const TCHAR* Begin = *Text;
		while (FChar::IsWhitespace(*Begin)) { ++Begin; }
		// strtoull accepts a minus sign and wraps the result, so "-1" would turn into the largest
		// value. Whitespace is skipped first because strtoull skips it too and would otherwise
		// reach a sign this test had missed.
		if (*Begin == '-')
		{
			return false;
		}
		TCHAR* End = nullptr;
		errno = 0;
		unsigned long long Parsed = std::strtoull(Begin, &End, 10);
		if (End == Begin)
		{
			return false;
		}
		// Too large a number saturates: 300 read into a uint8 becomes 255.
		if (errno == ERANGE || Parsed > (unsigned long long)std::numeric_limits<T>::max())
		{
			Parsed = (unsigned long long)std::numeric_limits<T>::max();
		}
		Out = (T)Parsed;
		return true;
	}

	template <typename T>
	bool ParseFloating(const TCHAR* Stream, const TCHAR* Match, T& Out)
	{
		FString Text;
		if (!FParse::Value(Stream, Match, Text))
		{
			return false;
		}
		const TCHAR* Begin = *Text;
		TCHAR* End = nullptr;
		const double Parsed = std::strtod(Begin, &End);
		// No characters consumed means no number; a numeric prefix is enough, so "1.5x" gives 1.5.
		if (End == Begin)
		{
			return false;
		}
		Out = (T)Parsed;
		return true;
	}
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, FString& Out, bool bShouldStopOnSeparator, const TCHAR** OptStreamGotTo)
{
	const TCHAR* Begin = nullptr;
	const TCHAR* End = nullptr;
	const TCHAR* GotTo = nullptr;
	if (!FindValue(Stream, Match, bShouldStopOnSeparator, Begin, End, GotTo))
	{
		return false;
	}
	Out = FString((int32)(End - Begin), Begin);
	// Points into the caller's own stream, past any closing quote, so it is valid only as long as
	// that buffer is.
	if (OptStreamGotTo)
	{
		*OptStreamGotTo = GotTo;
	}
	return true;
}

// Copies into a fixed buffer of MaxLen characters, terminator included. A longer value is cut to
// MaxLen - 1 characters and still returns true, while OptStreamGotTo moves past the whole value.
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, TCHAR* Out, int32 MaxLen, bool bShouldStopOnSeparator, const TCHAR** OptStreamGotTo)
{
	if (!Out || MaxLen <= 0)
	{
		return false;
	}
	FString Text;
	if (!Value(Stream, Match, Text, bShouldStopOnSeparator, OptStreamGotTo))
	{
		return false;
	}
	FCString::Strncpy(Out, *Text, MaxLen);
	Out[MaxLen - 1] = 0;
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, FName& Name)
{
	// Names are bounded as the engine's are; a longer value is not a name.
	constexpr int32 MaxNameLength = 1024;
	FString Text;
	if (!Value(Stream, Match, Text) || Text.Len() >= MaxNameLength)
	{
		return false;
	}
	Name = FName(*Text);
	return true;
}

// Integer overloads clamp to the range of the output type, so a true result does not mean the text
// fitted.
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int8& Out) { return ParseSigned(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint8& Out) { return ParseUnsigned(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int16& Out) { return ParseSigned(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint16& Out) { return ParseUnsigned(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int32& Out) { return ParseSigned(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint32& Out) { return ParseUnsigned(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int64& Out) { return ParseSigned(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint64& Out) { return ParseUnsigned(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, float& Out) { return ParseFloating(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, double& Out) { return ParseFloating(Stream, Match, Out); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, bool& Out) { return Bool(Stream, Match, Out); }

// The return value tells whether a known word was found, not what it said: "Key=off" returns true
// with OnOff false. The whole value must match, ignoring case; others, such as "2", return false
// and leave OnOff alone.
bool FParse::Bool(const TCHAR* Stream, const TCHAR* Match, bool& OnOff)
{
	FString Text;
	if (!Value(Stream, Match, Text))
	{
		return false;
	}
	static const TCHAR* const TrueWords[] = { TEXT("On"), TEXT("True"), TEXT("Yes"), TEXT("1") };
	static const TCHAR* const FalseWords[] = { TEXT("Off"), TEXT("False"), TEXT("No"), TEXT("0") };
	for (const TCHAR* Word : TrueWords)
	{
		if (FCString::Stricmp(*Text, Word) == 0)
		{
			OnOff = true;
			return true;
		}
	}
	for (const TCHAR* Word : FalseWords)
	{
		if (FCString::Stricmp(*Text, Word) == 0)
		{
			OnOff = false;
			return true;
		}
	}
	return false;
}

// Looks for a bare switch: "-log" or "/log" at the start, after whitespace or after a quote.
// "-logfile" and "-log=1" do not count as "log".
bool FParse::Param(const TCHAR* Stream, const TCHAR* Param)
{
	if (!Stream || !Param || !*Param)
	{
		return false;
	}
	const int32 ParamLen = FCString::Strlen(Param);
	for (const TCHAR* P = Stream; *P; ++P)
	{
		if ((*P == '-' || *P == '/') && (P == Stream || FChar::IsWhitespace(P[-1]) || P[-1] == '"'))
		{
			if (FCString::Strnicmp(P + 1, Param, (SIZE_T)ParamLen) == 0)
			{
				// Reading this far ahead is within the string only because the comparison has just
				// matched all ParamLen characters.
				const TCHAR After = P[1 + ParamLen];
				if (After == 0 || FChar::IsWhitespace(After) || After == '"')
				{
					return true;
				}
			}
		}
	}
	return false;
}

// Takes the next token and leaves Str just behind it. An empty quoted token returns true with an
// empty Arg; false means that only whitespace was left or Str was null.
bool FParse::Token(const TCHAR*& Str, FString& Arg, bool UseEscape)
{
	Arg.Reset();
	if (!Str)
	{
		return false;
	}
	while (FChar::IsWhitespace(*Str))
	{
		++Str;
	}
	if (!*Str)
	{
		return false;
	}
	if (*Str == '"')
	{
		++Str;
		while (*Str && *Str != '"')
		{
			// Drops the backslash only before a quote or another backslash; in other places, as in
			// "C:\dir", it stays in the token.
			if (UseEscape && *Str == '\\' && (Str[1] == '"' || Str[1] == '\\'))
			{
				++Str;
			}
			Arg.AppendChar(*Str++);
		}
		if (*Str == '"')
		{
			++Str;
		}
		return true;
	}
	// Quotes inside a token that did not start with one protect spaces but are kept: Key="a b"
	// next gives Key="a b". UseEscape has no effect on this path.
	bool bInQuote = false;
	while (*Str && (bInQuote || !FChar::IsWhitespace(*Str)))
	{
		if (*Str == '"')
		{
			bInQuote = !bInQuote;
		}
		Arg.AppendChar(*Str++);
	}
	return true;
}

bool FParse::Token(const TCHAR*& Str, TCHAR* Result, int32 MaxLen, bool UseEscape)
{
	if (!Result || MaxLen <= 0)
	{
		return false;
	}
	FString Text;
	// Str moves past the whole token even when the copy below is cut short.
	const bool bFound = Token(Str, Text, UseEscape);
	FCString::Strncpy(Result, *Text, MaxLen);
	Result[MaxLen - 1] = 0;
	return bFound;
}

// An empty result can mean the end of the input or an empty quoted token; the bool overloads tell
// them apart.
FString FParse::Token(const TCHAR*& Str, bool UseEscape)
{
	FString Result;
	Token(Str, Result, UseEscape);
	return Result;
}

// On a match, moves *Stream past the command and the blanks after it, ready for its arguments. On
// a mismatch *Stream keeps its leading blanks, so the caller can try the next command.
bool FParse::Command(const TCHAR** Stream, const TCHAR* Match, bool)
{
	if (!Stream || !*Stream || !Match || !*Match)
	{
		return false;
	}
	const TCHAR* P = *Stream;
	while (*P == ' ' || *P == '\t')
	{
		++P;
	}
	const int32 MatchLen = FCString::Strlen(Match);
	if (FCString::Strnicmp(P, Match, (SIZE_T)MatchLen) != 0)
	{
		return false;
	}
	const TCHAR After = P[MatchLen];
	// The command must end here: "stat" matches "stat fps" but neither "stats" nor "stat.fps".
	if (IsIdentifierChar(After) || After == '.')
	{
		return false;
	}
	P += MatchLen;
	while (*P == ' ' || *P == '\t')
	{
		++P;
	}
	*Stream = P;
	return true;
}

// Cuts off one line per call. Without bExact a '|' also ends a line, so "a|b\r\nc" gives "a", "b"
// and "c". An empty line returns true with an empty Result; only the end of the stream returns
// false.
bool FParse::Line(const TCHAR** Stream, FString& Result, bool bExact)
{
	Result.Reset();
	if (!Stream || !*Stream || !**Stream)
	{
		return false;
	}
	const TCHAR* P = *Stream;
	const TCHAR* Begin = P;
	while (*P && *P != '\n' && *P != '\r' && (bExact || *P != '|'))
	{
		++P;
	}
	Result = FString((int32)(P - Begin), Begin);
	if (*P == '|')
	{
		++P;
	}
	else
	{
		// Testing '\r' before '\n' makes a "\r\n" pair count as one line end.
		if (*P == '\r') { ++P; }
		if (*P == '\n') { ++P; }
	}
	*Stream = P;
	return true;
}

// Needs the opening quote at Buffer[0]. The count covers both quotes and the escapes as written:
// "a\"b" yields a"b and 6 characters read.
bool FParse::QuotedString(const TCHAR* Buffer, FString& Value, int32* OutNumCharsRead)
{
	if (OutNumCharsRead)
	{
		*OutNumCharsRead = 0;
	}
	if (!Buffer || *Buffer != '"')
	{
		return false;
	}
	const TCHAR* P = Buffer + 1;
	FString Text;
	while (*P && *P != '"')
	{
		if (*P == '\\' && P[1])
		{
			++P;
			switch (*P)
			{
			case 'n': Text.AppendChar('\n'); break;
			case 't': Text.AppendChar('\t'); break;
			case 'r': Text.AppendChar('\r'); break;
			default: Text.AppendChar(*P); break;
			}
			++P;
			continue;
		}
		Text.AppendChar(*P++);
	}
	// Without a closing quote, Value is untouched and the count stays 0.
	if (*P != '"')
	{
		return false;
	}
	++P;
	Value = Text;
	if (OutNumCharsRead)
	{
		*OutNumCharsRead = (int32)(P - Buffer);
	}
	return true;
}
