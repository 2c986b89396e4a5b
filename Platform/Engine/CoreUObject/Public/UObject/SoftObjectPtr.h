// TSoftObjectPtr / TSoftClassPtr: typed soft references over FSoftObjectPath. Get() answers the
// object only when it exists and is of the expected type; LoadSynchronous() also loads.
#pragma once

#include "UObject/SoftObjectPath.h"
#include "Templates/SubclassOf.h"

// Both templates hold nothing but an FSoftObjectPath, so comparing and hashing work on the path
// and never look the object up. Get() resolves the path anew on each call and then checks the
// type; LoadSynchronous() applies the same check after TryLoad(). IsNull() asks only whether a
// path is set, while IsValid() and IsPending() resolve it.
template <typename T>
struct TSoftObjectPtr
{
	TSoftObjectPtr() = default;
	TSoftObjectPtr(std::nullptr_t) {}
	TSoftObjectPtr(const FSoftObjectPath& InPath) : Path(InPath) {}
	TSoftObjectPtr(const T* Object) : Path(static_cast<const UObject*>(Object)) {}

	TSoftObjectPtr& operator=(const T* Object) { Path = FSoftObjectPath(static_cast<const UObject*>(Object)); return *this; }
	TSoftObjectPtr& operator=(std::nullptr_t) { Path.Reset(); return *this; }

	T* Get() const { return Cast<T>(Path.ResolveObject()); }
	T* LoadSynchronous() const { return Cast<T>(Path.TryLoad()); }
	// Null when nothing of type T exists at the path, so check before use. Each use repeats the
	// lookup; keep the result of Get() in a local for several accesses.
	T* operator->() const { return Get(); }
	bool IsNull() const { return Path.IsNull(); }
	/** True when the object exists now. */
	bool IsValid() const { return Get() != nullptr; }
	// A path to an existing object that is not a T also counts as pending, because the cast in
	// Get() yields null.
	bool IsPending() const { return !IsNull() && !IsValid(); }
	void Reset() { Path.Reset(); }
	const FSoftObjectPath& ToSoftObjectPath() const { return Path; }
	FSoftObjectPath& GetMutablePath() { return Path; }
	FString ToString() const { return Path.ToString(); }
	FString GetAssetName() const { return Path.GetAssetName(); }
	FString GetLongPackageName() const { return Path.GetLongPackageName(); }

	// Case is ignored: "/Game/Maps/Arena.Arena" equals "/game/maps/arena.arena".
	bool operator==(const TSoftObjectPtr& Other) const { return Path == Other.Path; }
	friend uint32 GetTypeHash(const TSoftObjectPtr& Ptr) { return GetTypeHash(Ptr.Path); }

private:
	FSoftObjectPath Path;
};

template <typename T>
struct TSoftClassPtr
{
	TSoftClassPtr() = default;
	TSoftClassPtr(std::nullptr_t) {}
	TSoftClassPtr(const FSoftObjectPath& InPath) : Path(InPath) {}
	TSoftClassPtr(const UClass* Class) : Path(static_cast<const UObject*>(Class)) {}
	// U is not checked against T: an unrelated class is stored, and Get() then answers null.
	template <typename U>
	TSoftClassPtr(const TSubclassOf<U>& Class) : Path(static_cast<const UObject*>(Class.Get())) {}

	TSoftClassPtr& operator=(const UClass* Class) { Path = FSoftObjectPath(static_cast<const UObject*>(Class)); return *this; }
	TSoftClassPtr& operator=(std::nullptr_t) { Path.Reset(); return *this; }

	/** The class when the path names one that is T or a subclass; null otherwise. */
	UClass* Get() const
	{
		// The cast rejects a path that names an object other than a class, before IsChildOf is
		// asked.
		UClass* Class = Cast<UClass>(Path.ResolveObject());
		return (Class && Class->IsChildOf(T::StaticClass())) ? Class : nullptr;
	}
	UClass* LoadSynchronous() const
	{
		UClass* Class = Cast<UClass>(Path.TryLoad());
		return (Class && Class->IsChildOf(T::StaticClass())) ? Class : nullptr;
	}
	// Reaches the members of UClass, not those of T.
	UClass* operator->() const { return Get(); }
	bool IsNull() const { return Path.IsNull(); }
	bool IsValid() const { return Get() != nullptr; }
	bool IsPending() const { return !IsNull() && !IsValid(); }
	void Reset() { Path.Reset(); }
	const FSoftObjectPath& ToSoftObjectPath() const { return Path; }
	FSoftObjectPath& GetMutablePath() { return Path; }
	FString ToString() const { return Path.ToString(); }
	FString GetAssetName() const { return Path.GetAssetName(); }

	bool operator==(const TSoftClassPtr& Other) const { return Path == Other.Path; }
	friend uint32 GetTypeHash(const TSoftClassPtr& Ptr) { return GetTypeHash(Ptr.Path); }

private:
	FSoftObjectPath Path;
};
