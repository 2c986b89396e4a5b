// TSubclassOf<T>: a class reference that only holds T or a subclass of it (anything else reads
// as null).
#pragma once

#include "UObject/Class.h"

template <typename T>
class TSubclassOf
{
public:
	TSubclassOf() = default;
	TSubclassOf(std::nullptr_t) {}
	TSubclassOf(UClass* InClass) : Class(InClass) {}
	template <typename U>
		requires std::is_convertible_v<U*, T*>
	TSubclassOf(const TSubclassOf<U>& Other) : Class(Other.Get()) {}

	TSubclassOf& operator=(UClass* InClass) { Class = InClass; return *this; }

	/** The class when it is T or a subclass of it; null otherwise. */
	UClass* Get() const { return (Class != nullptr && Class->IsChildOf(T::StaticClass())) ? Class : nullptr; }
	operator UClass*() const { return Get(); }
	UClass* operator*() const { return Get(); }
	UClass* operator->() const { return Get(); }
	explicit operator bool() const { return Get() != nullptr; }
	T* GetDefaultObject() const { UClass* C = Get(); return C ? static_cast<T*>(C->GetDefaultObject()) : nullptr; }

	bool operator==(const TSubclassOf& Other) const { return Get() == Other.Get(); }
	bool operator==(const UClass* Other) const { return Get() == Other; }

	friend uint32 GetTypeHash(const TSubclassOf& Value) { return GetTypeHash(static_cast<const void*>(Value.Get())); }

	/** The slot itself, for archives and properties. */
	UClass*& GetRawRef() { return Class; }

private:
	UClass* Class = nullptr;
};
