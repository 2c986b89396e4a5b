// Enum name tables: full names "EType::Name", short names, display names, values by name.
#include "ReflectionTestTypes.h"
#include <gtest/gtest.h>

namespace
{
	// Checks an enum's table in both directions, from value to name and from name to value, using
	// a scoped enum, a plain one and one without reflection. StaticEnum supplies the table and
	// gives null when there is none, so the tests assert on it before use.
	TEST(EnumNames, NamesValuesAndDisplayNames)
	{
		const UEnum* Enum = StaticEnum<ETestResult>();
		ASSERT_NE(Enum, nullptr);
		EXPECT_EQ(Enum->GetPathName(), FString(TEXT("/Script/CoreUObjectTests.ETestResult")));
		struct FCase
		{
			ETestResult Value;
			const TCHAR* Full;
			const TCHAR* Short;
			const TCHAR* Display;
		};
		// Success has a display name of its own. The other two have none and fall back to the
		// short name.
		const FCase Cases[] = {
			{ ETestResult::Success, TEXT("ETestResult::Success"), TEXT("Success"), TEXT("All good") },
			{ ETestResult::Failed, TEXT("ETestResult::Failed"), TEXT("Failed"), TEXT("Failed") },
			{ ETestResult::NotFound, TEXT("ETestResult::NotFound"), TEXT("NotFound"), TEXT("NotFound") },
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(Enum->GetNameByValue((int64)Case.Value).ToString(), FString(Case.Full));
			EXPECT_EQ(Enum->GetNameStringByValue((int64)Case.Value), FString(Case.Short));
			EXPECT_EQ(Enum->GetDisplayNameTextByValue((int64)Case.Value).ToString(), FString(Case.Display));
			EXPECT_EQ(Enum->GetValueByNameString(Case.Full), (int64)Case.Value);
			EXPECT_EQ(Enum->GetValueByNameString(Case.Short), (int64)Case.Value);
			EXPECT_EQ(Enum->GetValueByName(FName(Case.Full)), (int64)Case.Value);
			EXPECT_EQ(UEnum::GetValueAsString(Case.Value), FString(Case.Full));
		}
		// Names are matched without regard to case.
		EXPECT_EQ(Enum->GetValueByNameString(TEXT("notfound")), 5);
		EXPECT_EQ(Enum->GetValueByNameString(TEXT("Missing")), INDEX_NONE);
		// The five entries are the three above, Secret and the _MAX entry, which sits last at
		// index 4.
		EXPECT_EQ(Enum->NumEnums(), 5);
		EXPECT_EQ(Enum->GetNameByIndex(4).ToString(), FString(TEXT("ETestResult::ETestResult_MAX")));
		EXPECT_EQ(Enum->GetMaxEnumValue(), 7);
		EXPECT_TRUE(Enum->HasMetaData(TEXT("Hidden"), Enum->GetIndexByValue((int64)ETestResult::Secret)));
		// 3 lies between the lowest and highest values, but no entry has it.
		EXPECT_FALSE(Enum->IsValidEnumValue(3));
	}

	TEST(EnumNames, PlainEnumsHaveUnqualifiedNames)
	{
		const UEnum* Enum = StaticEnum<ETestPlainEnum>();
		ASSERT_NE(Enum, nullptr);
		EXPECT_EQ(Enum->GetCppForm(), UEnum::ECppForm::Regular);
		// The names of a plain enum carry no type prefix, so the full and short forms are the
		// same.
		EXPECT_EQ(Enum->GetNameByValue(8).ToString(), FString(TEXT("PlainSecond")));
		EXPECT_EQ(Enum->GetValueByNameString(TEXT("PlainSecond")), 8);
	}

	enum class ENotReflected : uint8 { A };
	TEST(EnumNames, UnreflectedEnumsHaveNoTable)
	{
		EXPECT_EQ(StaticEnum<ENotReflected>(), nullptr);
		// Without a table, the text falls back to the number.
		EXPECT_EQ(UEnum::GetValueAsString(ENotReflected::A), FString(TEXT("0")));
	}
}
