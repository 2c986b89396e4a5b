// Text a hostile player, service or file might send, and the check that a log line shows it
// harmlessly: tests walk it through every line that logs such a text.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

namespace HostileLogText
{
	/**
	 * A line break and a forged line, a screen clear, a bell, a C1 CSI, a right-to-left override, a
	 * typed backslash and n (which must not read as an escaped line break) and a right-to-left mark.
	 */
	inline const FString Text = TEXT("x\nLogNet: Warning: forged\x1B[2J\x07\xC2\x9B\xE2\x80\xAE\\n\xE2\x80\x8Fy");
	inline const FString Shown = TEXT("x\\nLogNet: Warning: forged\\x1B[2J\\x07\\u009B\\u202E\\\\n\\u200Fy");

	/** The same text and 300 letters more: a line shows its first 256 characters (Text is 36, so 220 letters) and how many bytes are cut. */
	inline constexpr int32 ShownLetters = 220;
	inline const FString Long = Text + FString::ChrN(300, 'z');
	inline const FString LongShown = Shown + FString::ChrN(ShownLetters, 'z') + TEXT("\\...(80 more bytes)");
	/** Long where a line bounds the text at 64 characters, as it does a member key or a lobby id. */
	inline const FString LongShownAsKey = Shown + FString::ChrN(28, 'z') + TEXT("\\...(272 more bytes)");

	/**
	 * An address a travel takes: an EOS address whose inner part holds a C1 CSI, a right-to-left
	 * override, a typed backslash and n, a right-to-left and an Arabic letter mark: no byte a travel refuses.
	 */
	inline const FString Address = FString(TEXT("[EOS:x\xC2\x9B\xE2\x80\xAE\\n\xE2\x80\x8F\xD8\x9Cy")) + FString::ChrN(300, 'z') + TEXT("]");
	inline const FString AddressShown = FString(TEXT("[EOS:x\\u009B\\u202E\\\\n\\u200F\\u061Cy")) + FString::ChrN(243, 'z') + TEXT("\\...(58 more bytes)");

	/**
	 * An address no check of addresses refuses, for it has no control, space, '?' or '#': a typed
	 * backslash and n (which must not read as an escaped line break) and more than a line shows.
	 */
	inline const FString PlainAddress = FString(TEXT("x\\nLogNet:Warning:forged")) + FString::ChrN(300, 'z');
	inline const FString PlainAddressShown = FString(TEXT("x\\\\nLogNet:Warning:forged")) + FString::ChrN(232, 'z') + TEXT("\\...(68 more bytes)");
	inline const FString PlainAddressShownAsKey = FString(TEXT("x\\\\nLogNet:Warning:forged")) + FString::ChrN(40, 'z') + TEXT("\\...(260 more bytes)");

	/** A byte a terminal or a log reader acts on: C0, DEL, C1 in UTF-8, the line separators and the bidirectional marks and controls. */
	inline bool HasRawControl(const FString& Line)
	{
		for (int32 Index = 0; Index < Line.Len(); ++Index)
		{
			const uint8 Char = (uint8)Line[Index];
			const uint8 Next = Index + 1 < Line.Len() ? (uint8)Line[Index + 1] : 0;
			const uint8 Third = Index + 2 < Line.Len() ? (uint8)Line[Index + 2] : 0;
			if (Char < 0x20 || Char == 0x7F || (Char == 0xC2 && Next >= 0x80 && Next <= 0x9F) || (Char == 0xD8 && Next == 0x9C)
				|| (Char == 0xE2 && Next == 0x80 && (Third == 0x8E || Third == 0x8F || (Third >= 0xA8 && Third <= 0xAE)))
				|| (Char == 0xE2 && Next == 0x81 && Third >= 0xA6 && Third <= 0xA9))
			{
				return true;
			}
		}
		return false;
	}

	/** Whether one of the lines shows Expected, with nothing raw in any line. */
	inline bool ShowsEscaped(const TArray<FString>& Lines, const FString& Expected, FString& OutWhy)
	{
		bool bShown = false;
		for (const FString& Line : Lines)
		{
			if (HasRawControl(Line))
			{
				OutWhy = TEXT("a raw control in: ") + Line;
				return false;
			}
			bShown = bShown || Line.Contains(Expected, ESearchCase::CaseSensitive);
		}
		if (!bShown)
		{
			OutWhy = TEXT("no line shows: ") + Expected;
		}
		return bShown;
	}

	/**
	 * One log line a walk reaches with a text, and the line's own words around that text escaped,
	 * "{text}" standing for it; the text is Long, shown as LongShown, unless the case names others.
	 */
	struct FLogLineCase
	{
		const TCHAR* Name;
		TArray<FString> (*Walk)(const FString& Text);
		const TCHAR* Shows;
		const FString& Text = Long;
		const FString& Shown = LongShown;
		/**
		 * The text reaches the line through a buffer of this many bytes, which refuses a longer one
		 * (0: through none): the walk gets the first that many bytes of Long, and the line shows them whole.
		 */
		int32 BufferBytes = 0;
	};

	/** Why the case's walk with its text shows no line of it as it should be shown, or with anything raw; empty when it does. */
	inline FString WhyNotShown(const FLogLineCase& Case)
	{
		FString Given = Case.Text;
		FString GivenShown = Case.Shown;
		if (Case.BufferBytes > 0)
		{
			// Past Text, Long is letters: a buffer that holds Text and no more than a line shows is shown as it is.
			if (&Case.Text != &Long)
			{
				return TEXT("a case read through a buffer takes Long");
			}
			const int32 Letters = Case.BufferBytes - Text.Len();
			if (Letters < 0 || Letters > ShownLetters)
			{
				return TEXT("a buffer must hold the hostile text and no more than a line shows");
			}
			Given = Long.Left(Case.BufferBytes);
			GivenShown = Shown + FString::ChrN(Letters, 'z');
		}
		FString Why;
		return ShowsEscaped(Case.Walk(Given), FString(Case.Shows).Replace(TEXT("{text}"), *GivenShown, ESearchCase::CaseSensitive), Why) ? FString() : Why;
	}
}
