// Cast<T>: the object as T when its class is T or a subclass (an interface: when the object
// implements it natively), else null. CastChecked is the same for callers that know the answer;
// here it logs instead of stopping when they are wrong.
#pragma once

#include "UObject/Class.h"
#include <type_traits>

namespace UE::CoreUObject::Private
{
	// Matches types that declare UClassType without deriving from UObject. A static_cast from
	// UObject cannot reach them, so CastObject uses dynamic_cast.
	template <typename T>
	concept CNativeInterface = requires { typename T::UClassType; } && !std::is_base_of_v<UObject, T>;

	// Drops const so one code path serves all sources; the return type of Cast puts it back. An
	// interface pointer is tested for null before it is asked for its object.
	template <typename From>
	UObject* ToObject(From* Src)
	{
		using FromType = std::remove_cv_t<From>;
		if constexpr (std::is_base_of_v<UObject, FromType>) { return const_cast<UObject*>(static_cast<const UObject*>(Src)); }
		else { return Src ? Src->_getUObject() : nullptr; }
	}

	// The IsA test is what makes the static_cast valid.
	template <typename To>
	std::remove_cv_t<To>* CastObject(UObject* Object)
	{
		using ToType = std::remove_cv_t<To>;
		if (Object == nullptr) { return nullptr; }
		if constexpr (CNativeInterface<ToType>) { return dynamic_cast<ToType*>(Object); }
		else { return Object->IsA(ToType::StaticClass()) ? static_cast<ToType*>(Object) : nullptr; }
	}

	COREUOBJECT_API void CastCheckedFailed(const UObject* Object, const UClass* To);
}

// The result is const when either the source or the requested type is.
template <typename To, typename From>
auto Cast(From* Src) -> std::conditional_t<std::is_const_v<From> || std::is_const_v<To>, const std::remove_cv_t<To>*, std::remove_cv_t<To>*>
{
	return UE::CoreUObject::Private::CastObject<To>(UE::CoreUObject::Private::ToObject(Src));
}

template <typename To, typename From>
auto Cast(const TObjectPtr<From>& Src) { return Cast<To>(Src.Get()); }

template <typename To, typename From>
auto Cast(const TWeakObjectPtr<From>& Src) { return Cast<To>(Src.Get()); }

// Compares the class itself, so an instance of a subclass of To gives null where Cast would
// succeed.
template <typename To, typename From>
auto ExactCast(From* Src) -> std::conditional_t<std::is_const_v<From>, const To*, To*>
{
	UObject* Object = UE::CoreUObject::Private::ToObject(Src);
	return (Object && Object->GetClass() == To::StaticClass()) ? static_cast<To*>(Object) : nullptr;
}

// Decides whether a null source counts as a failure in CastChecked; a non-null source of the wrong
// class is reported either way.
enum class ECastCheckedType : uint8
{
	NullAllowed,
	NullChecked
};

template <typename To, typename From>
auto CastChecked(From* Src, ECastCheckedType CheckType = ECastCheckedType::NullChecked)
{
	auto* Result = Cast<To>(Src);
	if (Result == nullptr && (Src != nullptr || CheckType == ECastCheckedType::NullChecked))
	{
		UE::CoreUObject::Private::CastCheckedFailed(UE::CoreUObject::Private::ToObject(Src), nullptr);
	}
	// Still null after a failed cast, so callers cannot rely on a non-null result.
	return Result;
}

template <typename To, typename From>
auto CastChecked(const TObjectPtr<From>& Src, ECastCheckedType CheckType = ECastCheckedType::NullChecked)
{
	return CastChecked<To>(Src.Get(), CheckType);
}
