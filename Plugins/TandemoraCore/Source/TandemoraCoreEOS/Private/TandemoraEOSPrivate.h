// Helpers shared by the EOS backend's source files.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraEOSSettings.h"
#include "TandemoraLog.h"
#include "TandemoraTypes.h"
#include "eos_sdk.h"

namespace TandemoraEOS
{
	/** Ids, keys and lobby ids: letters compared without case, two empty texts equal. */
	inline bool SameText(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	/** The SDK library whose presence in the process decides whether there is any platform. */
	inline const TCHAR* const EOSLibraryName = TEXT("EOSSDK-Win64-Shipping.dll");
	/** The library is loaded in this process (never loads it). */
	bool IsEOSLibraryLoaded();

	/** A product user id from its text; an invalid id for empty or malformed text. */
	inline EOS_ProductUserId ProductUserIdFromString(const FString& Text)
	{
		return EOS_ProductUserId_FromString(TCHAR_TO_UTF8(*Text));
	}
	inline EOS_EpicAccountId EpicAccountIdFromString(const FString& Text)
	{
		return EOS_EpicAccountId_FromString(TCHAR_TO_UTF8(*Text));
	}
	inline bool IsValidId(EOS_ProductUserId Id) { return Id && EOS_ProductUserId_IsValid(Id) == EOS_TRUE; }
	inline bool IsValidId(EOS_EpicAccountId Id) { return Id && EOS_EpicAccountId_IsValid(Id) == EOS_TRUE; }

	/** Text from SDK UTF-8 (which may be null). */
	inline FString FromUtf8(const char* Text) { return Text ? FString(UTF8_TO_TCHAR(Text)) : FString(); }

	/** Whole characters of Text, at most MaxUnits UTF-16 code units and MaxBytes UTF-8 bytes. */
	FString TruncateText(const FString& Text, int32 MaxUnits, int32 MaxBytes);

	/** The SDK's text of a result code, or empty. */
	FString ResultText(EOS_EResult Result);

	inline const UTandemoraEOSSettings& Settings() { return *GetTandemoraEOSSettings(); }
}
