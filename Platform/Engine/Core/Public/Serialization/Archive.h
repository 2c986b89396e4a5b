// FArchive: the engine's bidirectional serializer. One operator<< per type both writes (when
// saving) and reads (when loading), in the engine's own byte encodings:
//   - integers, float and double: little-endian, no padding;
//   - bool: a 4-byte word, 0 or 1 (a word above 1 is an error and reads as false);
//   - FString: int32 length including the terminator; positive for 8-bit text (every character
//     below 0x80: the bytes and a zero byte), negative for UTF-16 (the code units and a zero unit),
//     0 for the empty text. Text is UTF-8 in memory and converted at this boundary;
//   - FName: its text;
//   - TArray: int32 count, then one block for plain words (TCanBulkSerialize) or the elements;
//   - TMap and TSet: int32 count, then the elements (a map's as key, value);
//   - enums: their underlying integer.
// Errors are sticky: once IsError() is set the archive moves no more bytes, and every later
// read yields zero or empty. A reader never allocates for a count or length that the remaining
// input (when the archive knows its size) cannot hold; such a count is an error.
//
// Derived archives that override one of the virtual operator<< hooks hide the others in their
// own scope, as in the engine: add `using FArchive::operator<<;` to such a class.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"
#include "Templates/Tuple.h"
#include "UObject/NameTypes.h"

#include <cstring>
#include <type_traits>
#include <utility>

class UObject;
class FText;
struct FSoftObjectPath;
struct FWeakObjectPtr;

/**
 * Whether an array of T goes over the wire as one block of its memory: true for arithmetic
 * words and enums (whose memory on this little-endian platform is their encoding), except bool,
 * whose encoding is a 4-byte word. Specialise for a struct whose memory equals its encoding.
 */
template<typename T>
struct TCanBulkSerialize
{
	static constexpr bool Value = (std::is_arithmetic_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, bool>;
};

/**
 * The fewest bytes one T takes in the encoding, used to reject an element count that the
 * remaining input cannot hold before anything is allocated. Types not listed are assumed to take
 * at least one byte; specialise for larger records to tighten the bound.
 */
template<typename T>
struct TArchiveMinSize
{
	static constexpr int64 Value = std::is_same_v<T, bool> ? 4 : (TCanBulkSerialize<T>::Value ? (int64)sizeof(T) : 1);
};
template<> struct TArchiveMinSize<FString> { static constexpr int64 Value = 4; };
template<> struct TArchiveMinSize<FName> { static constexpr int64 Value = 4; };
template<typename T> struct TArchiveMinSize<TArray<T>> { static constexpr int64 Value = 4; };
template<typename K, typename V> struct TArchiveMinSize<TMap<K, V>> { static constexpr int64 Value = 4; };
template<typename T> struct TArchiveMinSize<TSet<T>> { static constexpr int64 Value = 4; };
template<typename K, typename V> struct TArchiveMinSize<TPair<K, V>>
{
	static constexpr int64 Value = TArchiveMinSize<K>::Value + TArchiveMinSize<V>::Value;
};

class CORE_API FArchive
{
public:
	FArchive() = default;
	FArchive(const FArchive&) = default;
	FArchive& operator=(const FArchive&) = default;
	virtual ~FArchive() = default;

	/** Moves Length raw bytes to (saving) or from (loading) the archive. The base moves nothing. */
	virtual void Serialize(void* V, int64 Length) { (void)V; (void)Length; }
	virtual void SerializeBits(void* V, int64 LengthBits) { Serialize(V, (LengthBits + 7) / 8); }
	virtual FString GetArchiveName() const;

	/** Position in bytes, or INDEX_NONE when the archive has none. */
	virtual int64 Tell() { return INDEX_NONE; }
	/** Size in bytes, or INDEX_NONE when unknown. */
	virtual int64 TotalSize() { return INDEX_NONE; }
	virtual bool AtEnd();
	virtual void Seek(int64 InPos) { (void)InPos; }
	virtual void Flush() {}
	virtual bool Close() { return !IsError(); }

	/**
	 * The error-aware path every encoding uses: once the error is set it moves nothing, and on
	 * loading it leaves zeros in V.
	 */
	void ByteOrderSerialize(void* V, int64 Length);

	// Object-model hooks. The base writes and reads nothing for objects (CoreUObject's archives
	// override these); names and texts go as their text.
	virtual FArchive& operator<<(FName& Value);
	virtual FArchive& operator<<(FText& Value);
	virtual FArchive& operator<<(UObject*& Value) { (void)Value; return *this; }
	virtual FArchive& operator<<(FSoftObjectPath& Value) { (void)Value; return *this; }
	virtual FArchive& operator<<(FWeakObjectPtr& Value) { (void)Value; return *this; }

	// Primitive encodings. Friends, so that a derived archive's own operator<< never hides them.
	friend FArchive& operator<<(FArchive& Ar, uint8& Value) { Ar.ByteOrderSerialize(&Value, 1); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int8& Value) { Ar.ByteOrderSerialize(&Value, 1); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, ANSICHAR& Value) { Ar.ByteOrderSerialize(&Value, 1); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, uint16& Value) { Ar.ByteOrderSerialize(&Value, 2); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int16& Value) { Ar.ByteOrderSerialize(&Value, 2); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, UTF16CHAR& Value) { Ar.ByteOrderSerialize(&Value, 2); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, uint32& Value) { Ar.ByteOrderSerialize(&Value, 4); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int32& Value) { Ar.ByteOrderSerialize(&Value, 4); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, uint64& Value) { Ar.ByteOrderSerialize(&Value, 8); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, int64& Value) { Ar.ByteOrderSerialize(&Value, 8); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, float& Value) { Ar.ByteOrderSerialize(&Value, 4); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, double& Value) { Ar.ByteOrderSerialize(&Value, 8); return Ar; }
	friend FArchive& operator<<(FArchive& Ar, bool& Value)
	{
		uint32 Word = Value ? 1u : 0u;
		Ar.ByteOrderSerialize(&Word, 4);
		if (Ar.IsLoading())
		{
			if (Word > 1)
			{
				Ar.SetError();
				Word = 0;
			}
			Value = Word != 0;
		}
		return Ar;
	}

	// State.
	bool IsLoading() const { return ArIsLoading; }
	bool IsSaving() const { return ArIsSaving; }
	bool IsPersistent() const { return ArIsPersistent; }
	bool IsSaveGame() const { return ArIsSaveGame; }
	bool IsNetArchive() const { return ArIsNetArchive; }
	bool IsTransacting() const { return ArIsTransacting; }
	bool IsObjectReferenceCollector() const { return ArIsObjectReferenceCollector; }
	bool IsCountingMemory() const { return ArIsCountingMemory; }
	bool IsFilterEditorOnly() const { return ArIsFilterEditorOnly; }
	bool IsForcingUnicode() const { return ArForceUnicode; }
	bool IsTextFormat() const { return false; }
	/** Always false: every encoding here is little-endian, as is the platform. */
	bool IsByteSwapping() const { return false; }
	bool IsError() const { return ArIsError; }
	bool IsCriticalError() const { return ArIsCriticalError; }
	bool GetError() const { return ArIsError; }
	uint32 GetPortFlags() const { return ArPortFlags; }
	bool HasAnyPortFlags(uint32 Flags) const { return (ArPortFlags & Flags) != 0; }

	void SetIsLoading(bool bInIsLoading) { ArIsLoading = bInIsLoading; }
	void SetIsSaving(bool bInIsSaving) { ArIsSaving = bInIsSaving; }
	void SetIsPersistent(bool bInIsPersistent) { ArIsPersistent = bInIsPersistent; }
	void SetIsSaveGame(bool bInIsSaveGame) { ArIsSaveGame = bInIsSaveGame; }
	void SetIsNetArchive(bool bInIsNetArchive) { ArIsNetArchive = bInIsNetArchive; }
	void SetIsTransacting(bool bInIsTransacting) { ArIsTransacting = bInIsTransacting; }
	void SetFilterEditorOnly(bool bInFilterEditorOnly) { ArIsFilterEditorOnly = bInFilterEditorOnly; }
	void SetForceUnicode(bool bInForceUnicode) { ArForceUnicode = bInForceUnicode; }
	void SetPortFlags(uint32 InPortFlags) { ArPortFlags = InPortFlags; }

	/** Sets the sticky error. Virtual so that a proxy can raise it on the archive it wraps. */
	virtual void SetError() { ArIsError = true; }
	virtual void SetCriticalError() { ArIsError = true; ArIsCriticalError = true; }
	virtual void ClearError() { ArIsError = false; ArIsCriticalError = false; }

	/** Bytes left to read, or INDEX_NONE when the archive does not know its size or position. */
	int64 GetRemainingSize();
	/**
	 * For a reader about to take Count elements of at least MinElementSize bytes each: false,
	 * with the error set, when Count is negative or the remaining input cannot hold it.
	 */
	bool CheckLoadCount(int64 Count, int64 MinElementSize);

	// Flags, public as in the engine.
	bool ArIsLoading = false;
	bool ArIsSaving = false;
	bool ArIsTransacting = false;
	bool ArIsPersistent = false;
	bool ArIsError = false;
	bool ArIsCriticalError = false;
	bool ArIsSaveGame = false;
	bool ArIsNetArchive = false;
	bool ArIsObjectReferenceCollector = false;
	bool ArIsCountingMemory = false;
	bool ArIsFilterEditorOnly = false;
	bool ArForceUnicode = false;
	uint32 ArPortFlags = 0;
};

/** Text in the engine's form (see the top of this file). */
CORE_API FArchive& operator<<(FArchive& Ar, FString& Value);

template<typename E>
	requires std::is_enum_v<E>
FArchive& operator<<(FArchive& Ar, E& Value)
{
	std::underlying_type_t<E> Raw = static_cast<std::underlying_type_t<E>>(Value);
	Ar << Raw;
	if (Ar.IsLoading())
	{
		Value = static_cast<E>(Raw);
	}
	return Ar;
}

namespace UE::Core::Private
{
	// Elements go to the reserve before they arrive only up to this many when the archive cannot
	// tell how much input remains; beyond it the array grows as elements actually arrive.
	inline constexpr int32 UnboundedReserveLimit = 4096;
	// Blocks are read in pieces of this many bytes when the remaining input is unknown, so a huge
	// count on a short stream fails before it allocates much.
	inline constexpr int64 UnboundedBlockBytes = 1 << 20;

	inline int32 BoundedReserve(FArchive& Ar, int32 Count)
	{
		return Ar.GetRemainingSize() == INDEX_NONE && Count > UnboundedReserveLimit ? UnboundedReserveLimit : Count;
	}

	/** Reads the int32 count of a container, false (with the error set) when it cannot be right. */
	inline bool LoadCount(FArchive& Ar, int32& OutCount, int64 MinElementSize)
	{
		OutCount = 0;
		int32 Count = 0;
		Ar << Count;
		if (Ar.IsError() || !Ar.CheckLoadCount(Count, MinElementSize))
		{
			return false;
		}
		OutCount = Count;
		return true;
	}
}

template<typename T>
FArchive& operator<<(FArchive& Ar, TArray<T>& Array)
{
	if (!Ar.IsLoading())
	{
		int32 Count = Array.Num();
		Ar << Count;
		if constexpr (TCanBulkSerialize<T>::Value)
		{
			Ar.ByteOrderSerialize(Array.GetData(), (int64)Count * (int64)sizeof(T));
		}
		else
		{
			for (T& Element : Array)
			{
				Ar << Element;
			}
		}
		return Ar;
	}

	Array.Reset();
	int32 Count = 0;
	if (!UE::Core::Private::LoadCount(Ar, Count, TArchiveMinSize<T>::Value))
	{
		return Ar;
	}
	if constexpr (TCanBulkSerialize<T>::Value)
	{
		if (Ar.GetRemainingSize() != INDEX_NONE)
		{
			Array.SetNumUninitialized(Count);
			Ar.ByteOrderSerialize(Array.GetData(), (int64)Count * (int64)sizeof(T));
		}
		else
		{
			constexpr int64 PieceElements = UE::Core::Private::UnboundedBlockBytes / (int64)sizeof(T);
			int64 Done = 0;
			while (Done < Count && !Ar.IsError())
			{
				const int64 Piece = (Count - Done) < PieceElements ? (Count - Done) : PieceElements;
				Array.SetNumUninitialized((int32)(Done + Piece));
				Ar.ByteOrderSerialize(Array.GetData() + Done, Piece * (int64)sizeof(T));
				Done += Piece;
			}
		}
	}
	else
	{
		Array.Reserve(UE::Core::Private::BoundedReserve(Ar, Count));
		for (int32 Index = 0; Index < Count && !Ar.IsError(); ++Index)
		{
			Ar << Array.AddDefaulted_GetRef();
		}
	}
	if (Ar.IsError())
	{
		Array.Empty();
	}
	return Ar;
}

template<typename K, typename V>
FArchive& operator<<(FArchive& Ar, TPair<K, V>& Pair)
{
	return Ar << Pair.Key << Pair.Value;
}

template<typename K, typename V>
FArchive& operator<<(FArchive& Ar, TMap<K, V>& Map)
{
	if (!Ar.IsLoading())
	{
		int32 Count = Map.Num();
		Ar << Count;
		for (auto& Pair : Map)
		{
			// Saving leaves the key as it is; the operator only wants a mutable reference.
			Ar << const_cast<K&>(Pair.Key);
			Ar << Pair.Value;
		}
		return Ar;
	}

	Map.Reset();
	int32 Count = 0;
	if (!UE::Core::Private::LoadCount(Ar, Count, TArchiveMinSize<K>::Value + TArchiveMinSize<V>::Value))
	{
		return Ar;
	}
	Map.Reserve(UE::Core::Private::BoundedReserve(Ar, Count));
	for (int32 Index = 0; Index < Count; ++Index)
	{
		K Key{};
		V Value{};
		Ar << Key;
		Ar << Value;
		if (Ar.IsError())
		{
			break;
		}
		Map.Add(std::move(Key), std::move(Value));
	}
	if (Ar.IsError())
	{
		Map.Empty();
	}
	return Ar;
}

template<typename T>
FArchive& operator<<(FArchive& Ar, TSet<T>& Set)
{
	if (!Ar.IsLoading())
	{
		int32 Count = Set.Num();
		Ar << Count;
		for (auto& Element : Set)
		{
			Ar << const_cast<T&>(Element);
		}
		return Ar;
	}

	Set.Reset();
	int32 Count = 0;
	if (!UE::Core::Private::LoadCount(Ar, Count, TArchiveMinSize<T>::Value))
	{
		return Ar;
	}
	Set.Reserve(UE::Core::Private::BoundedReserve(Ar, Count));
	for (int32 Index = 0; Index < Count; ++Index)
	{
		T Element{};
		Ar << Element;
		if (Ar.IsError())
		{
			break;
		}
		Set.Add(std::move(Element));
	}
	if (Ar.IsError())
	{
		Set.Empty();
	}
	return Ar;
}
