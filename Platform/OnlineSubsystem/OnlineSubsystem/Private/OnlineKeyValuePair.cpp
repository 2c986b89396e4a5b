/*
 * Implements a tagged value that holds one number, bool, string, JSON text or byte array at a
 * time. Type says which storage is live: scalars sit in Value, strings and JSON share StringValue,
 * and blobs use BlobValue. Setters clear everything and then set the tag and the data, while
 * getters succeed only when the tag matches the requested type exactly. Text conversion and
 * comparison switch on the same tag, so a new type needs a case in each of them.
 */
#include "OnlineKeyValuePair.h"

const TCHAR* EOnlineKeyValuePairDataType::ToString(EOnlineKeyValuePairDataType::Type KeyValuePairDataType)
{
	switch (KeyValuePairDataType)
	{
	case Empty: return TEXT("Empty");
	case Int32: return TEXT("Int32");
	case UInt32: return TEXT("UInt32");
	case Int64: return TEXT("Int64");
	case UInt64: return TEXT("UInt64");
	case Double: return TEXT("Double");
	case Float: return TEXT("Float");
	case String: return TEXT("String");
	case Bool: return TEXT("Bool");
	case Blob: return TEXT("Blob");
	case Json: return TEXT("Json");
	// MAX is not a data type, so it leaves the switch and gets the same text as an out-of-range
	// value.
	case MAX: break;
	}
	return TEXT("Unknown");
}

// Puts the variant back to holding nothing. The setters run it first, so no string or blob of an
// earlier value stays behind under a new tag.
void FVariantData::Empty()
{
	Type = EOnlineKeyValuePairDataType::Empty;
	// Written through a 64-bit member, so a narrower scalar set afterwards starts from zeroed
	// storage.
	Value.AsUInt64 = 0;
	StringValue.Empty();
	BlobValue.Empty();
}

// Each scalar overload calls Empty before setting Type, because Empty resets the tag too; the
// other order would leave the value marked Empty. The argument's static type picks the tag, so an
// int32 5 and an int64 5 are stored as different types.
void FVariantData::SetValue(int32 InData) { Empty(); Type = EOnlineKeyValuePairDataType::Int32; Value.AsInt = InData; }
void FVariantData::SetValue(uint32 InData) { Empty(); Type = EOnlineKeyValuePairDataType::UInt32; Value.AsUInt = InData; }
void FVariantData::SetValue(int64 InData) { Empty(); Type = EOnlineKeyValuePairDataType::Int64; Value.AsInt64 = InData; }
void FVariantData::SetValue(uint64 InData) { Empty(); Type = EOnlineKeyValuePairDataType::UInt64; Value.AsUInt64 = InData; }
void FVariantData::SetValue(double InData) { Empty(); Type = EOnlineKeyValuePairDataType::Double; Value.AsDouble = InData; }
void FVariantData::SetValue(float InData) { Empty(); Type = EOnlineKeyValuePairDataType::Float; Value.AsFloat = InData; }
void FVariantData::SetValue(bool InData) { Empty(); Type = EOnlineKeyValuePairDataType::Bool; Value.AsBool = InData; }

void FVariantData::SetValue(const FString& InData)
{
	Empty();
	Type = EOnlineKeyValuePairDataType::String;
	StringValue = InData;
}

// Without this overload a text literal would pick the bool setter, since C++ prefers the built-in
// pointer-to-bool conversion over building an FString. A null pointer is stored as an empty
// string, still tagged String.
void FVariantData::SetValue(const TCHAR* InData)
{
	SetValue(FString(InData != nullptr ? InData : TEXT("")));
}

void FVariantData::SetValue(const TArray<uint8>& InData)
{
	Empty();
	Type = EOnlineKeyValuePairDataType::Blob;
	BlobValue = InData;
}

// Stores the text as given, without parsing or checking it. Only the Json tag sets it apart from a
// plain string, so the FString GetValue refuses it and GetJsonValueAsString has to be used.
void FVariantData::SetJsonValueFromString(const FString& InData)
{
	Empty();
	Type = EOnlineKeyValuePairDataType::Json;
	StringValue = InData;
}

namespace
{
	// Shared body of the getters: copies the stored value out on a match, and otherwise leaves
	// OutData untouched, so a caller's preset default survives a failed read.
	template <typename ValueType>
	bool ReadIf(bool bMatches, const ValueType& Stored, ValueType& OutData)
	{
		if (bMatches)
		{
			OutData = Stored;
		}
		return bMatches;
	}
}

// No getter converts between types: after SetValue(int32 7), reading an int64 or a float returns
// false, even though 7 would fit in either.
bool FVariantData::GetValue(int32& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::Int32, Value.AsInt, OutData); }
bool FVariantData::GetValue(uint32& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::UInt32, Value.AsUInt, OutData); }
bool FVariantData::GetValue(int64& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::Int64, Value.AsInt64, OutData); }
bool FVariantData::GetValue(uint64& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::UInt64, Value.AsUInt64, OutData); }
bool FVariantData::GetValue(double& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::Double, Value.AsDouble, OutData); }
bool FVariantData::GetValue(float& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::Float, Value.AsFloat, OutData); }
bool FVariantData::GetValue(bool& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::Bool, Value.AsBool, OutData); }
bool FVariantData::GetValue(FString& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::String, StringValue, OutData); }
bool FVariantData::GetValue(TArray<uint8>& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::Blob, BlobValue, OutData); }
bool FVariantData::GetJsonValueAsString(FString& OutData) const { return ReadIf(Type == EOnlineKeyValuePairDataType::Json, StringValue, OutData); }

// True for the integer and floating-point tags. Bool doesn't count as a number, and neither does a
// string that contains digits.
bool FVariantData::IsNumeric() const
{
	switch (Type)
	{
	case EOnlineKeyValuePairDataType::Int32:
	case EOnlineKeyValuePairDataType::UInt32:
	case EOnlineKeyValuePairDataType::Int64:
	case EOnlineKeyValuePairDataType::UInt64:
	case EOnlineKeyValuePairDataType::Double:
	case EOnlineKeyValuePairDataType::Float:
		return true;
	default:
		return false;
	}
}

// Gives text for people rather than for storage: the type isn't included, so an Int32 1 and a
// String "1" read alike.
FString FVariantData::ToString() const
{
	switch (Type)
	{
	case EOnlineKeyValuePairDataType::Int32: return FString::Printf(TEXT("%d"), Value.AsInt);
	case EOnlineKeyValuePairDataType::UInt32: return FString::Printf(TEXT("%u"), Value.AsUInt);
	// The casts make the argument match the %lld length on platforms where int64 is a different
	// built-in type.
	case EOnlineKeyValuePairDataType::Int64: return FString::Printf(TEXT("%lld"), (long long)Value.AsInt64);
	case EOnlineKeyValuePairDataType::UInt64: return FString::Printf(TEXT("%llu"), (unsigned long long)Value.AsUInt64);
	// %f prints six decimals: 0.5 becomes "0.500000", and 0.0000001 becomes "0.000000".
	case EOnlineKeyValuePairDataType::Double: return FString::Printf(TEXT("%f"), Value.AsDouble);
	case EOnlineKeyValuePairDataType::Float: return FString::Printf(TEXT("%f"), (double)Value.AsFloat);
	case EOnlineKeyValuePairDataType::Bool: return Value.AsBool ? FString(TEXT("true")) : FString(TEXT("false"));
	case EOnlineKeyValuePairDataType::String:
	case EOnlineKeyValuePairDataType::Json:
		return StringValue;
	case EOnlineKeyValuePairDataType::Blob:
	{
		FString Hex;
		for (const uint8 Byte : BlobValue)
		{
			// Two upper-case digits per byte, zero-padded so the byte boundaries stay clear: the
			// bytes 10 and 255 give "0AFF". An empty blob gives an empty string.
			Hex += FString::Printf(TEXT("%02X"), (unsigned)Byte);
		}
		return Hex;
	}
	// Reached by Empty, and by a tag outside the handled set.
	default:
		return FString();
	}
}

// Equal means the same type and the same value, with no numeric conversion: an Int32 1 differs
// from an Int64 1, and a String differs from a Json with identical text.
bool FVariantData::operator==(const FVariantData& Other) const
{
	if (Type != Other.Type)
	{
		return false;
	}
	switch (Type)
	{
	// Two empty variants are equal without looking at their storage.
	case EOnlineKeyValuePairDataType::Empty: return true;
	case EOnlineKeyValuePairDataType::Int32: return Value.AsInt == Other.Value.AsInt;
	case EOnlineKeyValuePairDataType::UInt32: return Value.AsUInt == Other.Value.AsUInt;
	case EOnlineKeyValuePairDataType::Int64: return Value.AsInt64 == Other.Value.AsInt64;
	case EOnlineKeyValuePairDataType::UInt64: return Value.AsUInt64 == Other.Value.AsUInt64;
	// Exact floating-point comparison with no tolerance; a NaN is unequal even to itself, so such
	// a variant doesn't equal its own copy.
	case EOnlineKeyValuePairDataType::Double: return Value.AsDouble == Other.Value.AsDouble;
	case EOnlineKeyValuePairDataType::Float: return Value.AsFloat == Other.Value.AsFloat;
	case EOnlineKeyValuePairDataType::Bool: return Value.AsBool == Other.Value.AsBool;
	case EOnlineKeyValuePairDataType::String:
	case EOnlineKeyValuePairDataType::Json:
		// Case is asked for explicitly, because FString's == operator ignores it and would make
		// "Abc" equal "abc".
		return StringValue.Equals(Other.StringValue, ESearchCase::CaseSensitive);
	case EOnlineKeyValuePairDataType::Blob: return BlobValue == Other.BlobValue;
	default: return false;
	}
}
