// FVariantData: one typed value of a session setting, a search parameter, a stat or a presence
// property. A value holds exactly one of the types of EOnlineKeyValuePairDataType; reading it as
// another type answers false and leaves the output untouched.
#pragma once

#include "CoreMinimal.h"

namespace EOnlineKeyValuePairDataType
{
	enum Type : uint8
	{
		Empty,
		Int32,
		UInt32,
		Int64,
		UInt64,
		Double,
		Float,
		String,
		Bool,
		Blob,
		Json,
		MAX
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(EOnlineKeyValuePairDataType::Type KeyValuePairDataType);
}

class ONLINESUBSYSTEM_API FVariantData
{
public:
	FVariantData() = default;
	explicit FVariantData(int32 InData) { SetValue(InData); }
	explicit FVariantData(uint32 InData) { SetValue(InData); }
	explicit FVariantData(int64 InData) { SetValue(InData); }
	explicit FVariantData(uint64 InData) { SetValue(InData); }
	explicit FVariantData(double InData) { SetValue(InData); }
	explicit FVariantData(float InData) { SetValue(InData); }
	explicit FVariantData(const FString& InData) { SetValue(InData); }
	explicit FVariantData(const TCHAR* InData) { SetValue(InData); }
	explicit FVariantData(bool InData) { SetValue(InData); }
	explicit FVariantData(const TArray<uint8>& InData) { SetValue(InData); }

	EOnlineKeyValuePairDataType::Type GetType() const { return Type; }
	const TCHAR* GetTypeString() const { return EOnlineKeyValuePairDataType::ToString(Type); }

	void SetValue(int32 InData);
	void SetValue(uint32 InData);
	void SetValue(int64 InData);
	void SetValue(uint64 InData);
	void SetValue(double InData);
	void SetValue(float InData);
	void SetValue(const FString& InData);
	void SetValue(const TCHAR* InData);
	void SetValue(bool InData);
	void SetValue(const TArray<uint8>& InData);
	/** A Json text, kept as written. */
	void SetJsonValueFromString(const FString& InData);

	bool GetValue(int32& OutData) const;
	bool GetValue(uint32& OutData) const;
	bool GetValue(int64& OutData) const;
	bool GetValue(uint64& OutData) const;
	bool GetValue(double& OutData) const;
	bool GetValue(float& OutData) const;
	/** The text of a String value (not of a Json one). */
	bool GetValue(FString& OutData) const;
	bool GetValue(bool& OutData) const;
	bool GetValue(TArray<uint8>& OutData) const;
	bool GetJsonValueAsString(FString& OutData) const;

	/** Back to Empty. */
	void Empty();
	bool IsNumeric() const;

	/** The value as text: numbers in decimal, "true"/"false", a blob as upper-case hex, text as it is. */
	FString ToString() const;

	bool operator==(const FVariantData& Other) const;
	bool operator!=(const FVariantData& Other) const { return !(*this == Other); }

private:
	EOnlineKeyValuePairDataType::Type Type = EOnlineKeyValuePairDataType::Empty;
	union
	{
		int32 AsInt;
		uint32 AsUInt;
		int64 AsInt64;
		uint64 AsUInt64;
		double AsDouble;
		float AsFloat;
		bool AsBool;
	} Value = {0};
	/** String and Json values. */
	FString StringValue;
	TArray<uint8> BlobValue;
};
