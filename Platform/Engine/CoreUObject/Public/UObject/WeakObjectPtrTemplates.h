// TWeakObjectPtr<T>: the typed weak reference (see FWeakObjectPtr).
#pragma once

#include "CoreTypes.h"
#include "UObject/WeakObjectPtr.h"
#include "UObject/ObjectPtr.h"
#include <type_traits>

// TWeakObjectPtr adds static typing to a single FWeakObjectPtr, which holds all the state. Typed
// pointers go in through ToObject and come out through FromObject, so the slot and serial checks
// stay untyped. Nothing here keeps the object alive, so each access asks Weak again.
class FArchive;

template <typename T>
struct TWeakObjectPtr
{
	using ElementType = T;

	TWeakObjectPtr() = default;
	TWeakObjectPtr(std::nullptr_t) {}
	/** From an untyped weak pointer (the caller knows the object is a T). */
	explicit TWeakObjectPtr(const FWeakObjectPtr& InWeak) : Weak(InWeak) {}
	// Only a U* that converts implicitly to T* is accepted; going from a base to a derived type
	// needs a cast by the caller.
	template <typename U>
		requires std::is_convertible_v<U*, T*>
	TWeakObjectPtr(U* Object) : Weak(ToObject(static_cast<T*>(Object))) {}
	template <typename U>
		requires std::is_convertible_v<U*, T*>
	TWeakObjectPtr(const TObjectPtr<U>& Object) : Weak(ToObject(static_cast<T*>(Object.Get()))) {}
	// Copies the slot and serial number without resolving them, so a stale pointer stays stale
	// rather than becoming explicitly null.
	template <typename U>
		requires std::is_convertible_v<U*, T*>
	TWeakObjectPtr(const TWeakObjectPtr<U>& Other) : Weak(Other.GetWeakPtr()) {}

	template <typename U>
		requires std::is_convertible_v<U*, T*>
	TWeakObjectPtr& operator=(U* Object) { Weak = ToObject(static_cast<T*>(Object)); return *this; }
	template <typename U>
		requires std::is_convertible_v<U*, T*>
	TWeakObjectPtr& operator=(const TObjectPtr<U>& Object) { Weak = ToObject(static_cast<T*>(Object.Get())); return *this; }
	TWeakObjectPtr& operator=(std::nullptr_t) { Weak.Reset(); return *this; }

	T* Get(bool bEvenIfGarbage = false) const { return FromObject(Weak.Get(bEvenIfGarbage)); }
	bool IsValid(bool bEvenIfGarbage = false) const { return Weak.IsValid(bEvenIfGarbage); }
	bool IsStale(bool bIncludingGarbage = true) const { return Weak.IsStale(bIncludingGarbage); }
	bool IsExplicitlyNull() const { return Weak.IsExplicitlyNull(); }
	void Reset() { Weak.Reset(); }

	T* operator->() const { return Get(); }
	// The caller must know the object is live, since a null Get() is dereferenced unchecked.
	T& operator*() const { return *Get(); }
	explicit operator bool() const { return IsValid(); }

	const FWeakObjectPtr& GetWeakPtr() const { return Weak; }

	// Two pointers whose objects are both gone compare equal, even if they held different slots.
	template <typename U>
	bool operator==(const TWeakObjectPtr<U>& Other) const { return Weak == Other.GetWeakPtr(); }
	template <typename U>
	bool operator==(const U* Other) const { return Get() == Other; }
	// Also true once the object is gone; IsExplicitlyNull() tells a pointer that was never set
	// from one that expired.
	bool operator==(std::nullptr_t) const { return !IsValid(); }

	friend uint32 GetTypeHash(const TWeakObjectPtr& Ptr) { return GetTypeHash(Ptr.Weak); }

private:
	// T may be an incomplete class at declaration; these need it complete only where used.
	static const UObject* ToObject(T* Object) { return static_cast<const UObject*>(Object); }
	// An unchecked downcast, correct only because the constructors and assignments take a T or
	// rely on the caller's word.
	static T* FromObject(UObject* Object) { return static_cast<T*>(Object); }

	FWeakObjectPtr Weak;
};

template <typename T>
TWeakObjectPtr<T> MakeWeakObjectPtr(T* Object) { return TWeakObjectPtr<T>(Object); }
