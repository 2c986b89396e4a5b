// Shared ownership with the engine's names, built on std::shared_ptr / std::weak_ptr.
//   TSharedPtr<T>   nullable shared reference.
//   TSharedRef<T>   never-null shared reference (no default constructor).
//   TWeakPtr<T>     observes without owning; Pin() yields a TSharedPtr, empty once the object is gone.
//   TSharedFromThis lets an object hand out shared references to itself (AsShared, AsWeak, SharedThis).
// The ESPMode argument is accepted for source compatibility; every mode uses atomic counts.
#pragma once

#include "CoreTypes.h"
#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Wraps std::shared_ptr and std::weak_ptr in types that differ in how they treat null: a reference
// aborts when built from null, a pointer may be empty, and a weak pointer must be pinned to reach
// its object. Raw pointers enter through MakeShareable, whose proxy AdoptRaw turns into an owner,
// or objects are created in place by MakeShared. Conversions between the types pass the standard
// pointer along, so all of them share one count. An object can hand out references to itself only
// after an owner has taken it, because that is when the standard library fills in its weak
// self-reference.
enum class ESPMode : uint8
{
	NotThreadSafe = 0,
	ThreadSafe = 1,
	// Has the same value as ThreadSafe, so both spell the same template type; NotThreadSafe names
	// a distinct type that has to go through the cross-mode constructors.
	Fast = ThreadSafe,
};

// Default template arguments may be given only once, so they stand on these declarations and the
// definitions below leave them out. Declaring all four first also lets TSharedRef name TSharedPtr
// and TWeakPtr in its signatures.
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe> class TSharedPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe> class TSharedRef;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe> class TWeakPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe> class TSharedFromThis;

namespace UE::Core::Private
{
	inline uint32 HashSharedPointer(const void* Ptr)
	{
		// Folds the address to 32 bits with the high half still counting: 0x0000000200000010 gives
		// 16 + 2 * 23 = 62. Null gives 0.
		const uint64 Bits = (uint64)(UPTRINT)Ptr;
		return (uint32)Bits + ((uint32)(Bits >> 32) * 23);
	}

	/** What MakeShareable returns: a raw pointer (and optional deleter) waiting to be owned. */
	template <typename ObjectType>
	struct TRawPtrProxy
	{
		// Not owned yet: a proxy that is dropped without being adopted does not delete the object.
		ObjectType* Object;
		// Empty when MakeShareable got no deleter, which AdoptRaw reads as plain delete.
		std::function<void(ObjectType*)> Deleter;
	};

	// The proxy must be consumed once only; adopting the same raw pointer twice would start two
	// counts and delete the object twice.
	template <typename ObjectType>
	std::shared_ptr<ObjectType> AdoptRaw(TRawPtrProxy<ObjectType>&& Proxy)
	{
		// Returns before a deleter is attached, because a shared_ptr built from null and a deleter
		// would still call that deleter on release. A TSharedPtr ends up empty, a TSharedRef
		// aborts.
		if (!Proxy.Object) { return nullptr; }
		if (Proxy.Deleter) { return std::shared_ptr<ObjectType>(Proxy.Object, std::move(Proxy.Deleter)); }
		// The pointer still has the type given to MakeShareable, so the matching destructor runs
		// even if the result is later held through a base class without a virtual one.
		return std::shared_ptr<ObjectType>(Proxy.Object);
	}
}

/** Takes ownership of a raw pointer; convertible to a TSharedPtr or (when not null) a TSharedRef. */
template <typename ObjectType>
UE::Core::Private::TRawPtrProxy<ObjectType> MakeShareable(ObjectType* InObject)
{
	return { InObject, nullptr };
}

// The deleter is kept in a std::function, so it must be copyable and callable with an ObjectType
// pointer.
template <typename ObjectType, typename DeleterType>
UE::Core::Private::TRawPtrProxy<ObjectType> MakeShareable(ObjectType* InObject, DeleterType&& InDeleter)
{
	return { InObject, std::function<void(ObjectType*)>(std::forward<DeleterType>(InDeleter)) };
}

// ---------------------------------------------------------------------------------------------
// TSharedRef
// ---------------------------------------------------------------------------------------------

template <typename ObjectType, ESPMode Mode>
class TSharedRef
{
public:
	using ElementType = ObjectType;

	/** Owns a newly allocated object; the object must not be null. */
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedRef(OtherType* InObject) : Ptr(InObject) { EnsureNotNull(); }

	// Implicit, so a function returning a TSharedRef can simply return MakeShareable(new X). A
	// null proxy aborts here.
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(UE::Core::Private::TRawPtrProxy<OtherType>&& Proxy) : Ptr(UE::Core::Private::AdoptRaw(std::move(Proxy))) { EnsureNotNull(); }

	// Needs no null check, since the source already holds an object; copying its shared_ptr joins
	// the same count.
	template <typename OtherType, ESPMode OtherMode, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(const TSharedRef<OtherType, OtherMode>& Other) : Ptr(Other.GetStdSharedPtr()) {}

	TSharedRef(const TSharedRef&) = default;
	// A moved-from reference keeps its object: a TSharedRef is never null.
	TSharedRef(TSharedRef&& Other) : Ptr(Other.Ptr) {}
	TSharedRef& operator=(const TSharedRef&) = default;
	// Copies for the same reason as the move constructor: moving the pointer out would leave Other
	// null. The price is one more count update.
	TSharedRef& operator=(TSharedRef&& Other) { Ptr = Other.Ptr; return *this; }

	/** Adopts a std::shared_ptr; it must not be null. */
	explicit TSharedRef(std::shared_ptr<ObjectType> InPtr) : Ptr(std::move(InPtr)) { EnsureNotNull(); }

	ObjectType& Get() const { return *Ptr; }
	ObjectType* operator->() const { return Ptr.get(); }
	ObjectType& operator*() const { return *Ptr; }

	// Constant because each constructor either checks for null or copies from another reference;
	// it lets generic code ask the same question of a TSharedPtr.
	bool IsValid() const { return true; }
	// A snapshot of the strong owners, weak ones not included; another thread can change it before
	// the caller acts on it.
	int32 GetSharedReferenceCount() const { return (int32)Ptr.use_count(); }
	bool IsUnique() const { return Ptr.use_count() == 1; }

	// TSharedPtr and TWeakPtr are still incomplete at this point. That is allowed because member
	// bodies of a template are instantiated only when used.
	TSharedPtr<ObjectType, Mode> ToSharedPtr() const { return TSharedPtr<ObjectType, Mode>(*this); }
	TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	// Conversions must start from this rather than from the raw address, which would open a second
	// count for the same object.
	const std::shared_ptr<ObjectType>& GetStdSharedPtr() const { return Ptr; }

	friend uint32 GetTypeHash(const TSharedRef& Ref) { return UE::Core::Private::HashSharedPointer(Ref.Ptr.get()); }

private:
	void EnsureNotNull() const
	{
		// Holding null would break every user of a TSharedRef; stop here rather than later.
		if (!Ptr) { std::abort(); }
	}

	// Invariant: not null after construction, which is why Get and the operators dereference it
	// unchecked.
	std::shared_ptr<ObjectType> Ptr;
};

// ---------------------------------------------------------------------------------------------
// TSharedPtr
// ---------------------------------------------------------------------------------------------

template <typename ObjectType, ESPMode Mode>
class TSharedPtr
{
public:
	using ElementType = ObjectType;

	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t) {}
	TSharedPtr(const TSharedPtr&) = default;
	TSharedPtr(TSharedPtr&&) noexcept = default;
	TSharedPtr& operator=(const TSharedPtr&) = default;
	TSharedPtr& operator=(TSharedPtr&&) noexcept = default;
	TSharedPtr& operator=(std::nullptr_t) { Ptr.reset(); return *this; }

	// Explicit, so that a raw pointer does not silently begin a new ownership; InObject must not
	// already have an owner. A null InObject still gets a control block, so IsValid is false while
	// the reference count reads 1.
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedPtr(OtherType* InObject) : Ptr(InObject) {}

	// Unlike the TSharedRef counterpart this accepts a null proxy and becomes empty, with a count
	// of 0.
	template <typename OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(UE::Core::Private::TRawPtrProxy<OtherType>&& Proxy) : Ptr(UE::Core::Private::AdoptRaw(std::move(Proxy))) {}

	template <typename OtherType, ESPMode OtherMode, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TSharedPtr<OtherType, OtherMode>& Other) : Ptr(Other.GetStdSharedPtr()) {}

	// Implicit because a reference can always become a pointer; the way back is the explicit
	// ToSharedRef, which aborts on an empty pointer.
	template <typename OtherType, ESPMode OtherMode, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TSharedRef<OtherType, OtherMode>& Other) : Ptr(Other.GetStdSharedPtr()) {}

	explicit TSharedPtr(std::shared_ptr<ObjectType> InPtr) : Ptr(std::move(InPtr)) {}

	ObjectType* Get() const { return Ptr.get(); }
	ObjectType* operator->() const { return Ptr.get(); }
	// The extra parameter U delays forming the return type until the operator is used, so
	// TSharedPtr<void> can exist although void& cannot. Dereferencing an empty pointer is
	// undefined.
	template <typename U = ObjectType, typename = std::enable_if_t<!std::is_void_v<U>>>
	U& operator*() const { return *Ptr; }

	bool IsValid() const { return Ptr != nullptr; }
	explicit operator bool() const { return IsValid(); }
	void Reset() { Ptr.reset(); }
	// Reads 0 for a default-constructed or reset pointer, for which IsUnique is therefore false.
	int32 GetSharedReferenceCount() const { return (int32)Ptr.use_count(); }
	bool IsUnique() const { return Ptr.use_count() == 1; }

	/** The object as a never-null reference; the pointer must be valid. */
	TSharedRef<ObjectType, Mode> ToSharedRef() const { return TSharedRef<ObjectType, Mode>(Ptr); }
	TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	const std::shared_ptr<ObjectType>& GetStdSharedPtr() const { return Ptr; }

	friend uint32 GetTypeHash(const TSharedPtr& P) { return UE::Core::Private::HashSharedPointer(P.Ptr.get()); }

private:
	std::shared_ptr<ObjectType> Ptr;
};

// ---------------------------------------------------------------------------------------------
// TWeakPtr
// ---------------------------------------------------------------------------------------------

template <typename ObjectType, ESPMode Mode>
class TWeakPtr
{
public:
	using ElementType = ObjectType;

	TWeakPtr() = default;
	TWeakPtr(std::nullptr_t) {}
	TWeakPtr(const TWeakPtr&) = default;
	TWeakPtr(TWeakPtr&&) noexcept = default;
	TWeakPtr& operator=(const TWeakPtr&) = default;
	TWeakPtr& operator=(TWeakPtr&&) noexcept = default;
	TWeakPtr& operator=(std::nullptr_t) { Reset(); return *this; }

	// Records the address beside the weak reference, since std::weak_ptr cannot give it back once
	// the object is gone.
	template <typename OtherType, ESPMode OtherMode, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TSharedPtr<OtherType, OtherMode>& Shared) : Weak(Shared.GetStdSharedPtr()), Raw(Shared.Get()) {}

	template <typename OtherType, ESPMode OtherMode, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TSharedRef<OtherType, OtherMode>& Shared) : Weak(Shared.GetStdSharedPtr()), Raw(&Shared.Get()) {}

	// Copies the recorded address instead of pinning, so the identity carries over even when Other
	// has already expired.
	template <typename OtherType, ESPMode OtherMode, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TWeakPtr<OtherType, OtherMode>& Other) : Weak(Other.GetStdWeakPtr()), Raw(Other.GetRawIdentity()) {}

	// The caller must pass an address that belongs to InWeak, as nothing here compares them;
	// AsWeak and StaticCastWeakPtr build their results this way.
	explicit TWeakPtr(std::weak_ptr<ObjectType> InWeak, ObjectType* InRaw) : Weak(std::move(InWeak)), Raw(InRaw) {}

	// Lock is atomic: the result either keeps the object alive or is empty. Pin once and test that
	// result, because the last owner may go away between a call to IsValid and a later Pin.
	TSharedPtr<ObjectType, Mode> Pin() const { return TSharedPtr<ObjectType, Mode>(Weak.lock()); }
	bool IsValid() const { return !Weak.expired(); }
	void Reset() { Weak.reset(); Raw = nullptr; }
	/** True if this observes the given object, even after it is gone. */
	bool HasSameObject(const void* Other) const { return Raw == Other; }

	const std::weak_ptr<ObjectType>& GetStdWeakPtr() const { return Weak; }
	/** The address observed when this was made; an identity only, never dereferenced. */
	ObjectType* GetRawIdentity() const { return Raw; }

	// The pinned temporaries live until the comparison ends, so neither object can vanish midway.
	// Two expired pointers are equal whatever they observed, since both pin to null; HasSameObject
	// still tells them apart.
	friend bool operator==(const TWeakPtr& A, const TWeakPtr& B) { return A.Pin().Get() == B.Pin().Get(); }
	friend bool operator==(const TWeakPtr& A, std::nullptr_t) { return !A.IsValid(); }
	// Uses the recorded address rather than the pinned one, so the hash does not change when the
	// object is destroyed.
	friend uint32 GetTypeHash(const TWeakPtr& P) { return UE::Core::Private::HashSharedPointer(P.Raw); }

private:
	std::weak_ptr<ObjectType> Weak;
	ObjectType* Raw = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------------------------

template <typename A, ESPMode MA, typename B, ESPMode MB>
bool operator==(const TSharedPtr<A, MA>& L, const TSharedPtr<B, MB>& R) { return L.Get() == R.Get(); }
template <typename A, ESPMode MA, typename B, ESPMode MB>
bool operator==(const TSharedRef<A, MA>& L, const TSharedRef<B, MB>& R) { return &L.Get() == &R.Get(); }
// C++20 also derives the swapped order and != from these operators, so a reference on the left
// works too.
template <typename A, ESPMode MA, typename B, ESPMode MB>
bool operator==(const TSharedPtr<A, MA>& L, const TSharedRef<B, MB>& R) { return L.Get() == &R.Get(); }
template <typename A, ESPMode MA>
bool operator==(const TSharedPtr<A, MA>& L, std::nullptr_t) { return !L.IsValid(); }
// Uses std::less because the built-in < gives no reliable order for pointers to unrelated objects.
// The order follows addresses, so it may differ between runs.
template <typename A, ESPMode MA, typename B, ESPMode MB>
bool operator<(const TSharedPtr<A, MA>& L, const TSharedPtr<B, MB>& R) { return std::less<const void*>()(L.Get(), R.Get()); }

// ---------------------------------------------------------------------------------------------
// TSharedFromThis
// ---------------------------------------------------------------------------------------------

template <typename ObjectType, ESPMode Mode>
class TSharedFromThis : public std::enable_shared_from_this<ObjectType>
{
public:
	/** A shared reference to this object; only valid once a TSharedPtr/TSharedRef owns it. */
	TSharedRef<ObjectType, Mode> AsShared()
	{
		// Building a shared_ptr from an expired weak_ptr throws std::bad_weak_ptr, so a call from
		// the constructor or on a stack object throws instead of returning a null reference.
		return TSharedRef<ObjectType, Mode>(std::shared_ptr<ObjectType>(this->weak_from_this()));
	}
	TSharedRef<const ObjectType, Mode> AsShared() const
	{
		return TSharedRef<const ObjectType, Mode>(std::shared_ptr<const ObjectType>(this->weak_from_this()));
	}
	TWeakPtr<ObjectType, Mode> AsWeak()
	{
		// Does not throw without an owner: the result then pins to empty but still carries this
		// object's address.
		return TWeakPtr<ObjectType, Mode>(this->weak_from_this(), static_cast<ObjectType*>(this));
	}
	TWeakPtr<const ObjectType, Mode> AsWeak() const
	{
		return TWeakPtr<const ObjectType, Mode>(this->weak_from_this(), static_cast<const ObjectType*>(this));
	}
	/** True once a shared owner exists (false in the constructor, or for stack objects). */
	bool DoesSharedInstanceExist() const { return !this->weak_from_this().expired(); }

protected:
	TSharedFromThis() = default;
	// The copy is a separate object, so it starts without a self-reference and waits for an owner
	// of its own.
	TSharedFromThis(const TSharedFromThis&) {}
	// Assignment changes the contents, not who owns this object, so the self-reference stays
	// untouched.
	TSharedFromThis& operator=(const TSharedFromThis&) { return *this; }
	~TSharedFromThis() = default;

	/** A shared reference to a derived object, typed as that derived class. */
	template <typename OtherType>
	static TSharedRef<OtherType, Mode> SharedThis(OtherType* This)
	{
		// The self-reference is typed as ObjectType, the class named in TSharedFromThis, so it is
		// cast down to the type of This while keeping the same count. Throws like AsShared when
		// nothing owns the object yet.
		return TSharedRef<OtherType, Mode>(std::static_pointer_cast<OtherType>(std::shared_ptr<ObjectType>(This->weak_from_this())));
	}
	template <typename OtherType>
	static TSharedRef<const OtherType, Mode> SharedThis(const OtherType* This)
	{
		return TSharedRef<const OtherType, Mode>(std::static_pointer_cast<const OtherType>(std::shared_ptr<const ObjectType>(This->weak_from_this())));
	}
};

// ---------------------------------------------------------------------------------------------
// Creation and casts
// ---------------------------------------------------------------------------------------------

template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe, typename... ArgTypes>
TSharedRef<ObjectType, Mode> MakeShared(ArgTypes&&... Args)
{
	// Puts object and counts in one allocation: the destructor runs with the last shared owner,
	// but the memory is freed only when the last weak pointer goes too. The constructor must be
	// accessible to std::make_shared; otherwise use MakeShareable.
	return TSharedRef<ObjectType, Mode>(std::make_shared<ObjectType>(std::forward<ArgTypes>(Args)...));
}

template <typename To, typename From, ESPMode Mode>
TSharedPtr<To, Mode> StaticCastSharedPtr(const TSharedPtr<From, Mode>& In)
{
	// Unchecked: the object must really be a To. Empty input gives empty output, and the result
	// shares In's count.
	return TSharedPtr<To, Mode>(std::static_pointer_cast<To>(In.GetStdSharedPtr()));
}

template <typename To, typename From, ESPMode Mode>
TSharedRef<To, Mode> StaticCastSharedRef(const TSharedRef<From, Mode>& In)
{
	return TSharedRef<To, Mode>(std::static_pointer_cast<To>(In.GetStdSharedPtr()));
}

template <typename To, typename From, ESPMode Mode>
TWeakPtr<To, Mode> StaticCastWeakPtr(const TWeakPtr<From, Mode>& In)
{
	// The locked owner is a temporary that only supplies the typed weak reference. If In has
	// expired that reference is empty, yet the address is still passed on for HasSameObject.
	return TWeakPtr<To, Mode>(std::static_pointer_cast<To>(In.GetStdWeakPtr().lock()), static_cast<To*>(In.GetRawIdentity()));
}

template <typename To, typename From, ESPMode Mode>
TSharedPtr<To, Mode> ConstCastSharedPtr(const TSharedPtr<From, Mode>& In)
{
	// Shares the count and only drops const; writing through the result is undefined if the object
	// itself was created const.
	return TSharedPtr<To, Mode>(std::const_pointer_cast<To>(In.GetStdSharedPtr()));
}

template <typename To, typename From, ESPMode Mode>
TSharedRef<To, Mode> ConstCastSharedRef(const TSharedRef<From, Mode>& In)
{
	return TSharedRef<To, Mode>(std::const_pointer_cast<To>(In.GetStdSharedPtr()));
}
