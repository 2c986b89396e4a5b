// TTuple and TPair. A TPair's members are Key and Value, as the engine's maps expose them.
#pragma once

#include "CoreTypes.h"
#include "Templates/TypeHash.h"
#include <tuple>
#include <utility>

// Gives a general tuple and a pair the same Get<Index> access. TTuple leaves storage and
// comparison to std::tuple, while TPair has named members and compares them itself, key first. The
// std specialisations at the end report a TPair as two elements, K then V.
template <typename... Types>
struct TTuple
{
	std::tuple<Types...> Values;

	TTuple() = default;
	// Takes part only when there is one argument per element; the empty tuple is left to the
	// default constructor.
	template <typename... Args, typename = std::enable_if_t<sizeof...(Args) == sizeof...(Types) && (sizeof...(Args) > 0)>>
	TTuple(Args&&... InArgs) : Values(std::forward<Args>(InArgs)...) {}

	template <int32 Index> auto& Get() { return std::get<Index>(Values); }
	template <int32 Index> const auto& Get() const { return std::get<Index>(Values); }

	// Spreads the elements into separate arguments. They arrive as lvalues, so F can modify them
	// in place.
	template <typename Func>
	decltype(auto) ApplyAfter(Func&& F) { return std::apply(std::forward<Func>(F), Values); }

	bool operator==(const TTuple& Other) const { return Values == Other.Values; }
	bool operator!=(const TTuple& Other) const { return !(Values == Other.Values); }
	bool operator<(const TTuple& Other) const { return Values < Other.Values; }
};

// Decayed types make the tuple own its values: an int32& argument is stored as int32, a string
// literal as a pointer.
template <typename... Types>
TTuple<std::decay_t<Types>...> MakeTuple(Types&&... Args) { return TTuple<std::decay_t<Types>...>(std::forward<Types>(Args)...); }

template <typename K, typename V>
struct TPair
{
	K Key;
	V Value;

	TPair() = default;
	template <typename KArg, typename VArg>
	TPair(KArg&& InKey, VArg&& InValue) : Key(std::forward<KArg>(InKey)), Value(std::forward<VArg>(InValue)) {}

	// Index 0 is the key and any other index gives the value.
	template <int32 Index> auto& Get() { if constexpr (Index == 0) { return Key; } else { return Value; } }
	template <int32 Index> const auto& Get() const { if constexpr (Index == 0) { return Key; } else { return Value; } }

	bool operator==(const TPair& Other) const { return Key == Other.Key && Value == Other.Value; }
	bool operator!=(const TPair& Other) const { return !(*this == Other); }
	// Uses only <, so K and V need no other operator here: (1, 9) < (2, 0) by key, (1, 2) < (1, 3)
	// by value.
	bool operator<(const TPair& Other) const { return Key < Other.Key || (!(Other.Key < Key) && Value < Other.Value); }
};

template <typename K, typename V>
uint32 GetTypeHash(const TPair<K, V>& Pair) { return HashCombine(GetTypeHash(Pair.Key), GetTypeHash(Pair.Value)); }

namespace std
{
	template <typename K, typename V> struct tuple_size<TPair<K, V>> : std::integral_constant<size_t, 2> {};
	template <typename K, typename V> struct tuple_element<0, TPair<K, V>> { using type = K; };
	template <typename K, typename V> struct tuple_element<1, TPair<K, V>> { using type = V; };
}
