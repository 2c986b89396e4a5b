// TStrongObjectPtr: in the engine it keeps an object from the collector. No collector runs here,
// so it is an owning-intent pointer: it reads the object while the object lives and null once
// the object is marked as garbage or destroyed.
#pragma once

#include "UObject/WeakObjectPtrTemplates.h"

template <typename T>
class TStrongObjectPtr
{
public:
	TStrongObjectPtr() = default;
	explicit TStrongObjectPtr(T* InObject) : Object(InObject) {}

	T* Get() const { return Object.Get(); }
	bool IsValid() const { return Object.IsValid(); }
	explicit operator bool() const { return IsValid(); }
	T* operator->() const { return Get(); }
	T& operator*() const { return *Get(); }
	void Reset(T* InObject = nullptr) { Object = InObject; }

	bool operator==(const TStrongObjectPtr& Other) const { return Get() == Other.Get(); }

private:
	TWeakObjectPtr<T> Object;
};
