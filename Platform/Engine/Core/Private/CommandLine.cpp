/*
 * Keeps one command line per process and splits such text into plain words and switches. Set
 * replaces the stored text and Append extends it, and both then cut it to the size limit. Get
 * hands out a pointer into the stored text, so it must not be kept across a later Set or Append.
 */
#include "Misc/CommandLine.h"
#include "CoreServicesLog.h"
#include "Misc/Parse.h"
#include "Misc/ProcessContext.h"

DEFINE_LOG_CATEGORY(LogCommandLine);

namespace
{
	struct FCommandLineState
	{
		FString Line;
		bool bInitialized = false;
	};

	FCommandLineState& GetCommandLineState()
	{
		return FProcessContext::Current().GetState<FCommandLineState>();
	}

	/** Keeps the line within the limit; false when it had to be cut. */
	bool Bound(FString& Line)
	{
		if (Line.Len() <= FCommandLine::MaxCommandLineSize)
		{
			return true;
		}
		UE_LOG(LogCommandLine, Warning, TEXT("Command line of %d characters cut to %d"), Line.Len(), FCommandLine::MaxCommandLineSize);
		Line.LeftInline(FCommandLine::MaxCommandLineSize);
		return false;
	}
}

const TCHAR* FCommandLine::Get()
{
	return *GetCommandLineState().Line;
}

bool FCommandLine::IsInitialized()
{
	return GetCommandLineState().bInitialized;
}

bool FCommandLine::Set(const TCHAR* NewCommandLine)
{
	FCommandLineState& State = GetCommandLineState();
	State.Line = NewCommandLine ? NewCommandLine : TEXT("");
	State.bInitialized = true;
	return Bound(State.Line);
}

void FCommandLine::Append(const TCHAR* AppendString)
{
	if (!AppendString)
	{
		return;
	}
	FCommandLineState& State = GetCommandLineState();
	State.Line += AppendString;
	Bound(State.Line);
}

void FCommandLine::Parse(const TCHAR* CmdLine, TArray<FString>& Tokens, TArray<FString>& Switches)
{
	const TCHAR* Stream = CmdLine;
	FString Token;
	while (FParse::Token(Stream, Token, false))
	{
		// A lone "-" or "/" is too short to be a switch and stays a token; "-log Map" gives the
		// switch "log" and the token "Map".
		if (Token.Len() > 1 && (Token[0] == '-' || Token[0] == '/'))
		{
			Switches.Add(Token.Mid(1));
		}
		else if (!Token.IsEmpty())
		{
			Tokens.Add(Token);
		}
	}
}
