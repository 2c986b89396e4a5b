// TOptional: a value that may be unset.
#pragma once

#include "CoreTypes.h"
#include <optional>
#include <utility>

// Holds the value inside the object through std::optional, so pointers and references handed out
// end with Reset, Emplace or the object.
template <typename T>
class TOptional
{
	std::optional<T> Value;

public:
	TOptional() = default;
	TOptional(const T& InValue) : Value(InValue) {}
	TOptional(T&& InValue) : Value(std::move(InValue)) {}

	bool IsSet() const { return Value.has_value(); }
	explicit operator bool() const { return IsSet(); }
	// Call only when IsSet(): reading an unset std::optional here is undefined behaviour, not an
	// exception.
	T& GetValue() { return *Value; }
	const T& GetValue() const { return *Value; }
	// Returns a copy, so Default may be a temporary.
	T Get(const T& Default) const { return Value ? *Value : Default; }
	T* GetPtrOrNull() { return Value ? &*Value : nullptr; }
	const T* GetPtrOrNull() const { return Value ? &*Value : nullptr; }
	T& operator*() { return *Value; }
	const T& operator*() const { return *Value; }
	T* operator->() { return &*Value; }
	const T* operator->() const { return &*Value; }
	void Reset() { Value.reset(); }
	// Destroys a held value before constructing, so arguments must not refer into it.
	template <typename... Args>
	T& Emplace(Args&&... InArgs) { return Value.emplace(std::forward<Args>(InArgs)...); }

	// Two unset optionals compare equal; unset and set differ.
	bool operator==(const TOptional& Other) const { return Value == Other.Value; }
	bool operator!=(const TOptional& Other) const { return !(Value == Other.Value); }
};
