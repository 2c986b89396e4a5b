// TUniquePtr: sole ownership with the engine's accessor names.
#pragma once

#include "CoreTypes.h"
#include <memory>
#include <utility>

// Inherits from std::unique_ptr, so ownership and destruction follow the standard class and only
// the accessor names are added.
template <typename T, typename Deleter = std::default_delete<T>>
class TUniquePtr : public std::unique_ptr<T, Deleter>
{
	using Super = std::unique_ptr<T, Deleter>;

public:
	using Super::Super;
	TUniquePtr() = default;
	TUniquePtr(Super&& Other) : Super(std::move(Other)) {}
	// Allows TUniquePtr<Derived> to become TUniquePtr<Base>; with the default deleter Base then
	// needs a virtual destructor.
	template <typename U, typename D>
	TUniquePtr(TUniquePtr<U, D>&& Other) : Super(std::move(Other)) {}

	T* Get() const { return Super::get(); }
	bool IsValid() const { return Super::get() != nullptr; }
	void Reset(T* NewPtr = nullptr) { Super::reset(NewPtr); }
	// The caller must delete the result from here on.
	T* Release() { return Super::release(); }
};

template <typename T, typename... Args>
TUniquePtr<T> MakeUnique(Args&&... InArgs) { return TUniquePtr<T>(new T(std::forward<Args>(InArgs)...)); }
