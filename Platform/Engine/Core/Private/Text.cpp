/*
 * Holds the shared empty text, builds texts that carry a namespace and key, and fills numbered
 * placeholders in a pattern.
 */
#include "Internationalization/Text.h"
#include "Misc/CString.h"

const FText& FText::GetEmpty()
{
	static const FText Empty;
	return Empty;
}

FText FText::Localized(const TCHAR* InNamespace, const TCHAR* InKey, const TCHAR* Source)
{
	FText T;
	T.Text = Source;
	T.Namespace = InNamespace;
	T.Key = InKey;
	return T;
}

FText FText::Format(const FText& Pattern, const FFormatOrderedArguments& Arguments)
{
	const FString& P = Pattern.ToString();
	FString Out;
	Out.Reserve(P.Len());
	for (int32 I = 0; I < P.Len(); ++I)
	{
		const TCHAR C = P[I];
		// A backtick makes a following brace or backtick literal; before other characters it is
		// ordinary text.
		if (C == '`' && I + 1 < P.Len() && (P[I + 1] == '{' || P[I + 1] == '}' || P[I + 1] == '`'))
		{
			Out.AppendChar(P[++I]);
			continue;
		}
		if (C == '{')
		{
			int32 Close = I + 1;
			while (Close < P.Len() && P[Close] >= '0' && P[Close] <= '9') { ++Close; }
			if (Close > I + 1 && Close < P.Len() && P[Close] == '}')
			{
				// Saturates, so an index too long for int32 stays text like any other missing one.
				const int32 Index = FCString::Atoi(*P.Mid(I + 1, Close - I - 1));
				if (Arguments.IsValidIndex(Index))
				{
					// Inserted text goes straight to the output and is not scanned again, so
					// braces inside an argument stay literal.
					Out += Arguments[Index].ToString();
					I = Close;
					continue;
				}
			}
		}
		// A brace that starts no valid placeholder lands here too: with one argument, "{0} {7}"
		// keeps "{7}" as written.
		Out.AppendChar(C);
	}
	return FromString(std::move(Out));
}
