// Unique net ids: the engine's opaque identity of a player on an online service. Each service
// has its own id type (a type name such as "NULL", "STEAM", "EOS") and text form; ids of
// different types are never equal.
#pragma once

#include "CoreMinimal.h"

/** How many local players one game process can have. */
#define MAX_LOCAL_PLAYERS 4

/** The identity of a player (or of a lobby or session) on one online service. */
class ENGINE_API FUniqueNetId : public TSharedFromThis<FUniqueNetId>
{
public:
	virtual ~FUniqueNetId() = default;

	/** The online service's id type name. */
	virtual FName GetType() const = 0;
	/** Raw bytes of the id (the UTF-8 text for text ids). */
	virtual const uint8* GetBytes() const = 0;
	virtual int32 GetSize() const = 0;
	virtual bool IsValid() const = 0;
	virtual FString ToString() const = 0;
	virtual FString ToDebugString() const { return ToString(); }
	virtual uint32 GetTypeHash() const;

	/** Same type and same bytes. */
	virtual bool Compare(const FUniqueNetId& Other) const;

	friend bool operator==(const FUniqueNetId& A, const FUniqueNetId& B) { return A.Compare(B); }
	friend bool operator!=(const FUniqueNetId& A, const FUniqueNetId& B) { return !A.Compare(B); }
	friend uint32 GetTypeHash(const FUniqueNetId& Id) { return Id.GetTypeHash(); }
};

using FUniqueNetIdPtr = TSharedPtr<const FUniqueNetId>;
using FUniqueNetIdRef = TSharedRef<const FUniqueNetId>;
using FUniqueNetIdWeakPtr = TWeakPtr<const FUniqueNetId>;

/** An id whose form is its text. */
class ENGINE_API FUniqueNetIdString : public FUniqueNetId
{
public:
	FUniqueNetIdString() = default;
	FUniqueNetIdString(const FString& InUniqueNetId, FName InType) : UniqueNetIdStr(InUniqueNetId), Type(InType) {}

	static TSharedRef<const FUniqueNetIdString> Create(const FString& InUniqueNetId, FName InType)
	{
		return MakeShared<const FUniqueNetIdString>(InUniqueNetId, InType);
	}
	/** An id that is not valid, of the given type. */
	static TSharedRef<const FUniqueNetIdString> EmptyId(FName InType = NAME_None)
	{
		return MakeShared<const FUniqueNetIdString>(FString(), InType);
	}

	virtual FName GetType() const override { return Type; }
	virtual const uint8* GetBytes() const override { return reinterpret_cast<const uint8*>(*UniqueNetIdStr); }
	virtual int32 GetSize() const override { return UniqueNetIdStr.Len(); }
	virtual bool IsValid() const override { return !UniqueNetIdStr.IsEmpty(); }
	virtual FString ToString() const override { return UniqueNetIdStr; }

	FString UniqueNetIdStr;
	FName Type;
};

/** A shared id held by value: empty or an id. */
class ENGINE_API FUniqueNetIdWrapper
{
public:
	FUniqueNetIdWrapper() = default;
	FUniqueNetIdWrapper(const FUniqueNetIdPtr& InUniqueNetId) : UniqueNetId(InUniqueNetId) {}
	FUniqueNetIdWrapper(const FUniqueNetId& InUniqueNetId) : UniqueNetId(InUniqueNetId.AsShared()) {}
	virtual ~FUniqueNetIdWrapper() = default;

	/** Present and valid. */
	bool IsValid() const { return UniqueNetId.IsValid() && UniqueNetId->IsValid(); }
	FName GetType() const { return UniqueNetId.IsValid() ? UniqueNetId->GetType() : FName(TEXT("INVALID")); }
	FString ToString() const { return UniqueNetId.IsValid() ? UniqueNetId->ToString() : FString(TEXT("INVALID")); }
	FString ToDebugString() const { return UniqueNetId.IsValid() ? UniqueNetId->ToDebugString() : FString(TEXT("INVALID")); }

	const FUniqueNetIdPtr& GetUniqueNetId() const { return UniqueNetId; }
	void SetUniqueNetId(const FUniqueNetIdPtr& InUniqueNetId) { UniqueNetId = InUniqueNetId; }
	const FUniqueNetId& operator*() const { return *UniqueNetId; }
	const FUniqueNetId* operator->() const { return UniqueNetId.Get(); }
	explicit operator bool() const { return IsValid(); }

	/** Both empty, or both present with the same type and bytes (invalid ids of the same type compare by bytes). */
	friend bool operator==(const FUniqueNetIdWrapper& A, const FUniqueNetIdWrapper& B)
	{
		const bool bAPresent = A.UniqueNetId.IsValid();
		const bool bBPresent = B.UniqueNetId.IsValid();
		if (!bAPresent || !bBPresent)
		{
			return bAPresent == bBPresent;
		}
		return *A.UniqueNetId == *B.UniqueNetId;
	}
	friend bool operator!=(const FUniqueNetIdWrapper& A, const FUniqueNetIdWrapper& B) { return !(A == B); }
	friend bool operator==(const FUniqueNetIdWrapper& A, const FUniqueNetId& B) { return A.UniqueNetId.IsValid() && *A.UniqueNetId == B; }
	friend uint32 GetTypeHash(const FUniqueNetIdWrapper& Value) { return Value.UniqueNetId.IsValid() ? Value.UniqueNetId->GetTypeHash() : 0u; }

protected:
	FUniqueNetIdPtr UniqueNetId;
};
