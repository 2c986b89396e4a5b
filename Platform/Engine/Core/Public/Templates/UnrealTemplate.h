// The engine's small template helpers over the standard ones.
#pragma once

#include "CoreTypes.h"
#include <type_traits>
#include <utility>

// Restates a few standard helpers under engine names and adds a scope guard that restores a
// variable. The helpers are thin: moves and forwards are plain casts.
template <typename T>
constexpr std::remove_reference_t<T>&& MoveTemp(T&& Obj) noexcept { return static_cast<std::remove_reference_t<T>&&>(Obj); }

template <typename T>
constexpr T CopyTemp(const T& Obj) { return Obj; }

template <typename T>
constexpr T&& Forward(std::remove_reference_t<T>& Obj) noexcept { return static_cast<T&&>(Obj); }

template <typename T>
constexpr T&& Forward(std::remove_reference_t<T>&& Obj) noexcept { return static_cast<T&&>(Obj); }

// Returns the old value after storing the new one.
template <typename T, typename U = T>
T Exchange(T& Target, U&& NewValue) { return std::exchange(Target, std::forward<U>(NewValue)); }

template <typename T>
void Swap(T& A, T& B) { std::swap(A, B); }

// Takes the length from the array's type, so a plain pointer does not compile.
template <typename T, SIZE_T N>
constexpr SIZE_T GetNum(const T (&)[N]) { return N; }

// Guards a value for the scope and restores it after.
template <typename T>
struct TGuardValue
{
	// Old is copied before Ref is overwritten. The guarded variable must outlive the guard, whose
	// destructor writes to it.
	TGuardValue(T& InRef, const T& NewValue) : Ref(InRef), Old(InRef) { Ref = NewValue; }
	~TGuardValue() { Ref = Old; }
	TGuardValue(const TGuardValue&) = delete;
	TGuardValue& operator=(const TGuardValue&) = delete;
private:
	T& Ref;
	T Old;
};
