// TScriptInterface<I>: an object together with its native interface pointer, as Blueprint-facing
// APIs pass interfaces. The interface pointer is null when the object implements I only in Blueprint.
#pragma once

#include "UObject/Class.h"

template <typename InterfaceType>
class TScriptInterface
{
public:
	TScriptInterface() = default;
	TScriptInterface(std::nullptr_t) {}
	TScriptInterface(UObject* InObject) { SetObject(InObject); }
	template <typename U>
		requires std::is_base_of_v<UObject, U>
	TScriptInterface(U* InObject) { SetObject(InObject); }

	void SetObject(UObject* InObject)
	{
		Object = InObject;
		Interface = InObject ? dynamic_cast<InterfaceType*>(InObject) : nullptr;
	}
	void SetInterface(InterfaceType* InInterface) { Interface = InInterface; }
	UObject* GetObject() const { return Object; }
	InterfaceType* GetInterface() const { return Interface; }
	InterfaceType* operator->() const { return Interface; }
	InterfaceType& operator*() const { return *Interface; }
	explicit operator bool() const { return Object != nullptr; }
	bool operator==(const TScriptInterface& Other) const { return Object == Other.Object; }
	/** The slot, for archives and properties. */
	UObject*& GetObjectRef() { return Object; }

private:
	UObject* Object = nullptr;
	InterfaceType* Interface = nullptr;
};
