// The records name players by the engine's replicable unique net id. Until this module links the
// engine's game framework (which owns FUniqueNetIdRepl), a minimal id with the same two archive
// forms stands in for it, so that the records and their byte format work and are tested now; once
// "GameFramework/OnlineReplStructs.h" is reachable the engine's own type is used and this one
// disappears. The records only use IsValid, ToString, GetType, equality and the archive operator.
#pragma once

#if __has_include("GameFramework/OnlineReplStructs.h")
#include "GameFramework/OnlineReplStructs.h"
#else

#include "CoreMinimal.h"
#include "Serialization/Archive.h"

struct FUniqueNetIdRepl
{
	FUniqueNetIdRepl() = default;
	FUniqueNetIdRepl(FName InType, const FString& InId)
		: Type(InType)
		, Id(InId)
	{
	}

	bool IsValid() const { return !Id.IsEmpty(); }
	FString ToString() const { return Id; }
	FName GetType() const { return IsValid() ? Type : FName(); }
	/** The id's size in bytes, as a unique net id reports it; 0 without an id. */
	int32 GetSize() const { return IsValid() ? Id.Len() + 1 : 0; }

	friend bool operator==(const FUniqueNetIdRepl& A, const FUniqueNetIdRepl& B)
	{
		if (!A.IsValid() || !B.IsValid())
		{
			return A.IsValid() == B.IsValid();
		}
		return A.Type == B.Type && A.Id.Equals(B.Id, ESearchCase::CaseSensitive);
	}
	friend bool operator!=(const FUniqueNetIdRepl& A, const FUniqueNetIdRepl& B) { return !(A == B); }

	/**
	 * Persistent form: int32 size, then (size > 0) the type name and the text. Network form: one
	 * byte, 0 for no id, else 1 followed by the type name and the text.
	 */
	friend FArchive& operator<<(FArchive& Ar, FUniqueNetIdRepl& NetId)
	{
		FString TypeText = NetId.IsValid() ? NetId.Type.ToString() : FString();
		FString IdText = NetId.Id;
		bool bHasId = false;
		if (Ar.IsPersistent())
		{
			int32 Size = NetId.GetSize();
			Ar << Size;
			bHasId = Size > 0;
		}
		else
		{
			uint8 Encoding = NetId.IsValid() ? 1 : 0;
			Ar << Encoding;
			bHasId = Encoding != 0;
		}
		if (bHasId)
		{
			Ar << TypeText << IdText;
		}
		if (Ar.IsLoading())
		{
			NetId = FUniqueNetIdRepl();
			if (bHasId && !Ar.IsError() && !IdText.IsEmpty())
			{
				NetId = FUniqueNetIdRepl(FName(TypeText), IdText);
			}
		}
		return Ar;
	}

private:
	FName Type;
	FString Id;
};

#endif
