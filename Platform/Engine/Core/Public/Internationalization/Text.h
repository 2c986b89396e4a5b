// FText: text shown to a person. Localized text keeps its namespace and key; its source string
// is the text (no translations are loaded here).
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "UObject/NameTypes.h"
#include <memory>

// Holds display text as one string, plus a namespace and key for localized text and a
// culture-invariant flag. Static factories build values from strings, names and numbers;
// formatting turns each argument into such a value first, then substitutes them by position. This
// forward declaration lets the argument array type be named before the class whose functions take
// it.
class FText;
using FFormatOrderedArguments = TArray<FText>;

class FText
{
	FString Text;
	FString Namespace;
	FString Key;
	// Only recorded and reported: none of the comparisons below look at it.
	bool bCultureInvariant = false;

public:
	FText() = default;

	static FText FromString(const FString& S) { FText T; T.Text = S; return T; }
	static FText FromString(FString&& S) { FText T; T.Text = std::move(S); return T; }
	static FText FromName(const FName& N) { return FromString(N.ToString()); }
	static FText AsCultureInvariant(const FString& S) { FText T = FromString(S); T.bCultureInvariant = true; return T; }
	// Works on a copy, so the namespace and key carry over and the input is unchanged.
	static FText AsCultureInvariant(const FText& In) { FText T = In; T.bCultureInvariant = true; return T; }
	static FText AsNumber(int64 Value) { return FromString(FString::FromInt(Value)); }
	static FText AsNumber(int32 Value) { return FromString(FString::FromInt(Value)); }
	// The 0 is the minimum number of fractional digits, so 2.0 reads "2" while 2.5 stays "2.5".
	static FText AsNumber(double Value) { return FromString(FString::SanitizeFloat(Value, 0)); }
	static const FText& GetEmpty();
	// A localized text: the source string in a namespace under a key.
	static FText Localized(const TCHAR* InNamespace, const TCHAR* InKey, const TCHAR* Source);

	// Replaces {0}, {1}, ... with the arguments; "`{" escapes a brace, an unknown index stays as written.
	static FText Format(const FText& Pattern, const FFormatOrderedArguments& Arguments);
	// Arguments are added left to right, so the first fills {0}. The final call passes an array,
	// for which the non-template overload wins, so this does not call itself.
	template <typename... ArgTypes>
	static FText Format(const FText& Pattern, const ArgTypes&... Args)
	{
		FFormatOrderedArguments Arguments;
		(Arguments.Add(ToFormatArgument(Args)), ...);
		return Format(Pattern, Arguments);
	}

	const FString& ToString() const { return Text; }
	const FString& BuildSourceString() const { return Text; }
	bool IsEmpty() const { return Text.IsEmpty(); }
	bool IsEmptyOrWhitespace() const { return Text.TrimStartAndEnd().IsEmpty(); }
	bool IsCultureInvariant() const { return bCultureInvariant; }
	const FString& GetNamespace() const { return Namespace; }
	const FString& GetKey() const { return Key; }
	bool EqualTo(const FText& Other) const { return Text.Equals(Other.Text, ESearchCase::CaseSensitive); }
	bool EqualToCaseIgnored(const FText& Other) const { return Text.Equals(Other.Text, ESearchCase::IgnoreCase); }
	// Stricter than EqualTo: the same words under different keys are equal but not identical.
	bool IdenticalTo(const FText& Other) const { return EqualTo(Other) && Namespace == Other.Namespace && Key == Other.Key; }

private:
	// These overloads decide what Format accepts. A float promotes to double, but a uint32 matches
	// the three numeric overloads equally well and does not compile without a cast.
	static FText ToFormatArgument(const FText& T) { return T; }
	static FText ToFormatArgument(const FString& S) { return FromString(S); }
	static FText ToFormatArgument(const TCHAR* S) { return FromString(FString(S)); }
	static FText ToFormatArgument(int32 V) { return AsNumber(V); }
	static FText ToFormatArgument(int64 V) { return AsNumber(V); }
	static FText ToFormatArgument(double V) { return AsNumber(V); }
};

#define NSLOCTEXT(InNamespace, InKey, InTextLiteral) FText::Localized(TEXT(InNamespace), TEXT(InKey), TEXT(InTextLiteral))
// LOCTEXT_NAMESPACE must be defined as a string literal wherever this is used.
#define LOCTEXT(InKey, InTextLiteral) FText::Localized(TEXT(LOCTEXT_NAMESPACE), TEXT(InKey), TEXT(InTextLiteral))
#define INVTEXT(InTextLiteral) FText::AsCultureInvariant(FString(TEXT(InTextLiteral)))

inline FString LexToString(const FText& T) { return T.ToString(); }
