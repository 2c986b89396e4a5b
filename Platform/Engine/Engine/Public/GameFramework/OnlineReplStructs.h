// FUniqueNetIdRepl: a unique net id as properties, RPC arguments and save data carry it.
//
// Two archive forms:
// - persistent (save data, any archive that is not a net archive): int32 size (0 for no id),
//   then the type name and the id text. Reading makes the id through the online engine
//   interface, so a type no online service registered reads back as no id.
// - network (net archives, NetSerialize): uint8 flags (0 none, 1 id), then the type name and
//   the text; it reads back exactly what was written, registered type or not.
#pragma once

#include "CoreMinimal.h"
#include "Online/CoreOnline.h"

class FArchive;

struct ENGINE_API FUniqueNetIdRepl : public FUniqueNetIdWrapper
{
	/** Bounds on what an archive may ask to read. */
	static constexpr int32 MaxTypeNameLength = 64;
	static constexpr int32 MaxIdTextLength = 1024;

	FUniqueNetIdRepl() = default;
	FUniqueNetIdRepl(const FUniqueNetIdWrapper& InWrapper) : FUniqueNetIdWrapper(InWrapper) {}
	FUniqueNetIdRepl(const FUniqueNetIdPtr& InUniqueNetId) : FUniqueNetIdWrapper(InUniqueNetId) {}
	FUniqueNetIdRepl(const FUniqueNetId& InUniqueNetId) : FUniqueNetIdWrapper(InUniqueNetId) {}

	/** Network form; bOutSuccess is false when the bytes could not be read. */
	bool NetSerialize(FArchive& Ar, class UPackageMap* Map, bool& bOutSuccess);
	/** Persistent form. */
	bool Serialize(FArchive& Ar);

	/** Text form for configuration and property export: "Type:Text", or empty for no id. */
	bool ExportTextItem(FString& ValueStr) const;
	/** Reads "Type:Text" (through the online engine interface); empty text gives no id. */
	bool InitFromString(const FString& Contents);
	/** Replaces the id with one made from its type name and text (through the online engine interface). */
	void UniqueIdFromString(FName Type, const FString& Contents);

	/** The id's text, or "INVALID". */
	FString ToString() const { return FUniqueNetIdWrapper::ToString(); }

	friend bool operator==(const FUniqueNetIdRepl& A, const FUniqueNetIdRepl& B)
	{
		return static_cast<const FUniqueNetIdWrapper&>(A) == static_cast<const FUniqueNetIdWrapper&>(B);
	}
	friend bool operator!=(const FUniqueNetIdRepl& A, const FUniqueNetIdRepl& B) { return !(A == B); }

	/** Persistent form, or the network form on a net archive. */
	friend ENGINE_API FArchive& operator<<(FArchive& Ar, FUniqueNetIdRepl& UniqueNetId);
};

/** Equality of a wrapped id and a raw id, as the engine offers. */
inline bool operator==(const FUniqueNetIdRepl& A, const FUniqueNetId& B) { return A.GetUniqueNetId().IsValid() && *A.GetUniqueNetId() == B; }
