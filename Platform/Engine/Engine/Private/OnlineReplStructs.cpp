#include "GameFramework/OnlineReplStructs.h"
#include "Net/OnlineEngineInterface.h"
#include "Serialization/Archive.h"

namespace
{
	bool ReadBoundedText(FArchive& Ar, FString& Out, int32 MaxLength)
	{
		Ar << Out;
		if (Ar.IsError() || Out.Len() > MaxLength)
		{
			Ar.SetError();
			Out.Empty();
			return false;
		}
		return true;
	}

	/**
	 * A type text read from a peer or a file is looked up, never added: a type no one in this process
	 * has named is none it can serve, and made-up type texts must not grow the name table for the
	 * process's life. False for such a text (not for an empty or "None" one, which name no type).
	 */
	bool FindTypeName(const FString& TypeText, FName& OutType)
	{
		OutType = FName(*TypeText, FNAME_Find);
		return !OutType.IsNone() || TypeText.IsEmpty() || TypeText.Equals(TEXT("None"), ESearchCase::IgnoreCase);
	}

	// The network form keeps unregistered types this process knows by name too, so it reads back
	// exactly what was sent.
	FUniqueNetIdPtr MakeExactId(const FString& TypeText, const FString& Contents)
	{
		FName Type;
		if (!FindTypeName(TypeText, Type))
		{
			return nullptr;
		}
		if (FUniqueNetIdPtr Made = UOnlineEngineInterface::Get()->CreateUniquePlayerId(Contents, Type))
		{
			if (Made->GetType() == Type && Made->ToString() == Contents)
			{
				return Made;
			}
		}
		return FUniqueNetIdString::Create(Contents, Type);
	}
}

bool FUniqueNetIdRepl::NetSerialize(FArchive& Ar, UPackageMap* Map, bool& bOutSuccess)
{
	(void)Map;
	bOutSuccess = true;
	if (Ar.IsSaving())
	{
		uint8 Flags = UniqueNetId.IsValid() ? 1 : 0;
		Ar << Flags;
		if (Flags != 0)
		{
			FString TypeText = UniqueNetId->GetType().ToString();
			FString Contents = UniqueNetId->ToString();
			Ar << TypeText << Contents;
		}
		return true;
	}
	uint8 Flags = 0;
	Ar << Flags;
	UniqueNetId.Reset();
	if (Ar.IsError() || Flags > 1)
	{
		Ar.SetError();
		bOutSuccess = false;
		return false;
	}
	if (Flags == 1)
	{
		FString TypeText;
		FString Contents;
		if (!ReadBoundedText(Ar, TypeText, MaxTypeNameLength) || !ReadBoundedText(Ar, Contents, MaxIdTextLength))
		{
			bOutSuccess = false;
			return false;
		}
		UniqueNetId = MakeExactId(TypeText, Contents);
	}
	return true;
}

bool FUniqueNetIdRepl::Serialize(FArchive& Ar)
{
	if (Ar.IsSaving())
	{
		int32 Size = UniqueNetId.IsValid() ? UniqueNetId->GetSize() : 0;
		Ar << Size;
		if (Size > 0)
		{
			FString TypeText = UniqueNetId->GetType().ToString();
			FString Contents = UniqueNetId->ToString();
			Ar << TypeText << Contents;
		}
		return true;
	}
	int32 Size = 0;
	Ar << Size;
	UniqueNetId.Reset();
	if (Ar.IsError() || Size > MaxIdTextLength * 4)
	{
		Ar.SetError();
		return false;
	}
	// As the engine reads it: a size of 0 or less names no id, and nothing follows it.
	if (Size > 0)
	{
		FString TypeText;
		FString Contents;
		if (!ReadBoundedText(Ar, TypeText, MaxTypeNameLength) || !ReadBoundedText(Ar, Contents, MaxIdTextLength))
		{
			return false;
		}
		FName Type;
		if (FindTypeName(TypeText, Type))
		{
			UniqueIdFromString(Type, Contents);
		}
	}
	return true;
}

void FUniqueNetIdRepl::UniqueIdFromString(FName Type, const FString& Contents)
{
	UniqueNetId = UOnlineEngineInterface::Get()->CreateUniquePlayerIdWrapper(Contents, Type).GetUniqueNetId();
}

bool FUniqueNetIdRepl::ExportTextItem(FString& ValueStr) const
{
	if (UniqueNetId.IsValid())
	{
		ValueStr += UniqueNetId->GetType().ToString() + TEXT(":") + UniqueNetId->ToString();
	}
	return true;
}

bool FUniqueNetIdRepl::InitFromString(const FString& Contents)
{
	UniqueNetId.Reset();
	if (Contents.IsEmpty())
	{
		return true;
	}
	FString TypeText;
	FString Text;
	if (!Contents.Split(TEXT(":"), &TypeText, &Text) || TypeText.Len() > MaxTypeNameLength || Text.Len() > MaxIdTextLength)
	{
		return false;
	}
	UniqueIdFromString(FName(*TypeText), Text);
	return UniqueNetId.IsValid();
}

FArchive& operator<<(FArchive& Ar, FUniqueNetIdRepl& UniqueNetId)
{
	// As the engine does: only a persistent, non-network archive gets the size, type and text form.
	if (Ar.IsNetArchive() || !Ar.IsPersistent())
	{
		bool bSuccess = true;
		UniqueNetId.NetSerialize(Ar, nullptr, bSuccess);
	}
	else
	{
		UniqueNetId.Serialize(Ar);
	}
	return Ar;
}
