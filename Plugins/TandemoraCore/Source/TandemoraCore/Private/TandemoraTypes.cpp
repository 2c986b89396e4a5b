/*
 * Compares and prints user ids, converts typed attributes from one kind to another, and calls
 * completions that may be unset. An attribute's Type decides which value field is read, and the
 * conversions treat whatever is not a number or a bool as a string. Id comparison prefers the
 * product user id over the platform account, and the equality operator, IsOwnerUser and printing
 * follow the same preference. The functions keep no state apart from the platform enum, which is
 * looked up once.
 */
#include "TandemoraTypes.h"

#include "UObject/Class.h"
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Identity
// ---------------------------------------------------------------------------------------------

bool UserIdEquals(const FTandemoraUserId& A, const FTandemoraUserId& B)
{
	// As soon as one side has a product user id, only those are compared. A record with "abc" and
	// one with none differ, even if both name the same platform account.
	if (!A.ProductUserId.IsEmpty() || !B.ProductUserId.IsEmpty())
	{
		return A.ProductUserId.Equals(B.ProductUserId, ESearchCase::IgnoreCase);
	}
	// With no product user id on either side, platform and account must both match, because two
	// platforms can use the same account id.
	return A.Platform == B.Platform && A.PlatformUserId.Equals(B.PlatformUserId, ESearchCase::IgnoreCase);
}

bool IsOwnerUser(const FTandemoraUserId& Owner, const FTandemoraUserId& User)
{
	// Equality stays an equivalence (two empty ids are the same id); owning takes somebody.
	return User.IsValid() && UserIdEquals(Owner, User);
}

bool operator==(const FTandemoraUserId& A, const FTandemoraUserId& B)
{
	return UserIdEquals(A, B);
}

UEnum* GetPlatformEnum()
{
	static UEnum* const PlatformEnum = StaticEnum<ETandemoraPlatform>();
	return PlatformEnum;
}

FString FTandemoraUserId::ToString() const
{
	// The product user id wins. Without it the text is the platform's display name and the
	// account, such as "Name:123", and an id with neither gives an empty string.
	if (!ProductUserId.IsEmpty())
	{
		return ProductUserId;
	}
	if (PlatformUserId.IsEmpty())
	{
		return FString();
	}
	const UEnum* PlatformEnum = GetPlatformEnum();
	const FString PlatformName = PlatformEnum ? PlatformEnum->GetDisplayNameTextByValue((int64)Platform).ToString() : FString();
	return FString::Printf(TEXT("%s:%s"), *PlatformName, *PlatformUserId);
}

FTandemoraError MakeNotSupportedError(const FString& Message)
{
	return FTandemoraError(ETandemoraResult::NotSupported, Message);
}

// ---------------------------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------------------------

namespace
{
	// Truncation toward zero that clamps to the int64 range instead of being undefined out of it.
	int64 TruncateToInt64Saturating(double Value)
	{
		// NaN compares false with both limits below and would reach the cast, where the result is
		// undefined.
		if (std::isnan(Value))
		{
			return 0;
		}
		// 2^63 is exactly representable; every double at or above it is out of range.
		constexpr double TwoPow63 = 9223372036854775808.0;
		// The limit is 2^63 because MAX_int64, one less, has no exact double. A value of 1e19 ends
		// here and becomes MAX_int64.
		if (Value >= TwoPow63)
		{
			return MAX_int64;
		}
		if (Value <= -TwoPow63)
		{
			return MIN_int64;
		}
		return (int64)Value;
	}
}

int64 FTandemoraAttribute::AsInt64() const
{
	// A float loses its fraction, so -2.9 gives -2. A string is read as far as its digits go:
	// "12abc" gives 12 and "abc" gives 0.
	switch (Type)
	{
	case ETandemoraAttributeType::Int: return IntValue;
	case ETandemoraAttributeType::Float: return TruncateToInt64Saturating(FloatValue);
	case ETandemoraAttributeType::Bool: return bBoolValue ? 1 : 0;
	case ETandemoraAttributeType::String: break;
	}
	return FCString::Strtoi64(*StringValue, nullptr, 10);
}

bool FTandemoraAttribute::AsBool() const
{
	switch (Type)
	{
	case ETandemoraAttributeType::Int: return IntValue != 0;
	// Any float other than zero is true, including 0.1, which AsInt64 turns into 0.
	case ETandemoraAttributeType::Float: return FloatValue != 0.0;
	case ETandemoraAttributeType::Bool: return bBoolValue;
	case ETandemoraAttributeType::String: break;
	}
	// Words such as "true", "yes" and "on" count as true, as do numbers other than zero.
	return FCString::ToBool(*StringValue);
}

double FTandemoraAttribute::AsDouble() const
{
	switch (Type)
	{
	// Integers beyond 2^53 may be rounded, since a double cannot hold them all.
	case ETandemoraAttributeType::Int: return (double)IntValue;
	case ETandemoraAttributeType::Float: return FloatValue;
	case ETandemoraAttributeType::Bool: return bBoolValue ? 1.0 : 0.0;
	case ETandemoraAttributeType::String: break;
	}
	return FCString::Atod(*StringValue);
}

FString FTandemoraAttribute::ToString() const
{
	switch (Type)
	{
	case ETandemoraAttributeType::Int: return FString::Printf(TEXT("%lld"), (long long)IntValue);
	// SanitizeFloat keeps a decimal, so 1.0 prints as "1.0" and stays distinct from the integer
	// "1".
	case ETandemoraAttributeType::Float: return FString::SanitizeFloat(FloatValue);
	case ETandemoraAttributeType::Bool: return bBoolValue ? FString(TEXT("true")) : FString(TEXT("false"));
	case ETandemoraAttributeType::String: break;
	}
	return StringValue;
}

bool operator==(const FTandemoraAttribute& A, const FTandemoraAttribute& B)
{
	// Kinds are not converted for a comparison: the integer 1 and the float 1.0 are different
	// attributes.
	if (A.Type != B.Type)
	{
		return false;
	}
	switch (A.Type)
	{
	case ETandemoraAttributeType::Int: return A.IntValue == B.IntValue;
	case ETandemoraAttributeType::Float: return A.FloatValue == B.FloatValue;
	case ETandemoraAttributeType::Bool: return A.bBoolValue == B.bBoolValue;
	case ETandemoraAttributeType::String: break;
	}
	// Strings that differ only in case count as equal.
	return A.StringValue.Equals(B.StringValue, ESearchCase::IgnoreCase);
}

bool AttributeMapAdd(FTandemoraAttributeMap& Map, FString Key, FTandemoraAttribute Value)
{
	// This has to be asked before Add, which moves the key away and makes it present in either
	// case.
	const bool bReplaced = Map.Contains(Key);
	Map.Add(std::move(Key), std::move(Value));
	return bReplaced;
}

int32 AttributeMapFindIndex(const FTandemoraAttributeMap& Map, uint32 KeyHash, const FString& Key)
{
	for (auto It = Map.CreateConstIterator(); It; ++It)
	{
		// The scan goes through the entries one by one, so KeyHash has to come from GetTypeHash of
		// the same key; another hash finds nothing.
		if (GetTypeHash(It.Key()) == KeyHash && It.Key() == Key)
		{
			return It.GetIndex();
		}
	}
	return INDEX_NONE;
}

const FTandemoraAttribute* AttributeMapFind(const FTandemoraAttributeMap& Map, const FString& Key)
{
	// Null when the key is absent. The pointer refers into the map, so adding or removing entries
	// can invalidate it.
	return Map.Find(Key);
}

// ---------------------------------------------------------------------------------------------
// Completions
// ---------------------------------------------------------------------------------------------

void InvokeErrorCallback(const FTandemoraErrorCallback& Callback, const FTandemoraError& Error)
{
	// Calling an unset function is an error, so a caller that does not care about the outcome can
	// leave the callback empty.
	if (Callback)
	{
		Callback(Error);
	}
}

void InvokeLobbyCallback(const FTandemoraLobbyCallback& Callback, const FTandemoraError& Error, const FTandemoraLobby& Lobby)
{
	if (Callback)
	{
		Callback(Error, Lobby);
	}
}

void InvokeLobbyListCallback(const FTandemoraLobbyListCallback& Callback, const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies)
{
	if (Callback)
	{
		Callback(Error, Lobbies);
	}
}
