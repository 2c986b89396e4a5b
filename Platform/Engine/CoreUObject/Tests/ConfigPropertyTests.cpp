// Config properties: a settings class's default object is filled from the process's Game
// configuration, section "/Script/Module.Class", over the constructor's defaults.
#include "ReflectionTestTypes.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
	// Gives each test a process context of its own, so the text it loads into GGameIni and the
	// default settings object built from that text stay out of the other tests. A test normally
	// calls Configure first and GetDefault<UTestSettings>() afterwards, because the default object
	// reads the configuration when it is created. Text loaded later has no effect on it until
	// ReloadConfig is called. Table tests open a further context for each row for the same reason.
	class ConfigProperties : public ::testing::Test
	{
	protected:
		// Process has to be declared before Scope: members are constructed in this order and
		// destroyed in reverse, so the context exists for as long as it is entered.
		FProcessContext Process{ TEXT("ConfigProperties") };
		FScopedProcessContext Scope{ Process };

		// Writes to the GConfig of the context that is current at the call, so inside a nested
		// scope the text goes to the inner process.
		static void Configure(const TCHAR* Text) { GConfig->LoadFromText(GGameIni, FString(Text)); }
	};

	TEST_F(ConfigProperties, DefaultsWithoutConfiguration)
	{
		const UTestSettings* Settings = GetDefault<UTestSettings>();
		ASSERT_NE(Settings, nullptr);
		EXPECT_TRUE(Settings->bEnabled);
		EXPECT_EQ(Settings->Count, 3);
		EXPECT_EQ(Settings->Title, FString(TEXT("Default title")));
		EXPECT_EQ(Settings->Items, (TArray<FString>{ TEXT("a"), TEXT("b") }));
		EXPECT_TRUE(Settings->BackendClass.IsNull());
		EXPECT_EQ(Settings->Mode, ETestResult::Failed);
		EXPECT_EQ(Settings->GetCategoryName(), FName(TEXT("Plugins")));
		EXPECT_EQ(Settings->GetContainerName(), FName(TEXT("Project")));
		EXPECT_EQ(Settings->GetSectionName(), FName(TEXT("TestSettings")));
	}

	TEST_F(ConfigProperties, LoadsScalarsArraysPathsEnumsAndStructs)
	{
		// A plain string takes the rest of the line, comma included, while inside a struct the
		// quotes keep "four, quoted" together. A leading + adds one array element per line. Enum
		// values may be short or qualified, and a map is written as a list of pairs. NotConfig and
		// the second section are there to be ignored.
		Configure(TEXT(
			"[/Script/CoreUObjectTests.TestSettings]\n"
			"bEnabled=False\n"
			"Count=42\n"
			"Interval=0.5\n"
			"Title=A title, with a comma\n"
			"Tag=Blue\n"
			"Mode=NotFound\n"
			"+Items=first\n"
			"+Items=second\n"
			"+Items=third\n"
			"+Modes=Success\n"
			"+Modes=ETestResult::NotFound\n"
			"BackendClass=/Script/CoreUObjectTests.TestBlueprintChild\n"
			"HardClass=/Script/CoreUObjectTests.TestConcreteChild\n"
			"Record=(Count=4,Label=\"four, quoted\",Tags=(x,y))\n"
			"Limits=((\"a\",1),(\"b\",2))\n"
			"NotConfig=99\n"
			"[/Script/CoreUObjectTests.OtherSection]\n"
			"Count=7\n"));
		const UTestSettings* Settings = GetDefault<UTestSettings>();
		EXPECT_FALSE(Settings->bEnabled);
		EXPECT_EQ(Settings->Count, 42);
		EXPECT_EQ(Settings->Interval, 0.5f);
		EXPECT_EQ(Settings->Title, FString(TEXT("A title, with a comma")));
		EXPECT_EQ(Settings->Tag, FName(TEXT("Blue")));
		EXPECT_EQ(Settings->Mode, ETestResult::NotFound);
		// The configured elements replace the constructor's "a" and "b". Appending to them would
		// give five items.
		EXPECT_EQ(Settings->Items, (TArray<FString>{ TEXT("first"), TEXT("second"), TEXT("third") }));
		EXPECT_EQ(Settings->Modes, (TArray<ETestResult>{ ETestResult::Success, ETestResult::NotFound }));
		EXPECT_EQ(Settings->BackendClass.ToString(), FString(TEXT("/Script/CoreUObjectTests.TestBlueprintChild")));
		EXPECT_EQ(Settings->BackendClass.LoadSynchronous(), UTestBlueprintChild::StaticClass());
		EXPECT_EQ(Settings->HardClass.Get(), UTestConcreteChild::StaticClass());
		EXPECT_EQ(Settings->Record.Count, 4);
		EXPECT_EQ(Settings->Record.Label, FString(TEXT("four, quoted")));
		EXPECT_EQ(Settings->Record.Tags, (TArray<FName>{ TEXT("x"), TEXT("y") }));
		EXPECT_EQ(Settings->Limits.FindRef(TEXT("b")), 2);
		// NotConfig is not a config property, so the 99 in the text is passed over and the
		// constructor's 11 stays. Likewise Count above is 42 and not the 7 of the other section.
		EXPECT_EQ(Settings->NotConfig, 11);
		// Filling in the configuration must not run the constructor a second time.
		EXPECT_EQ(Settings->ConstructorRuns, 1);
	}

	TEST_F(ConfigProperties, BadValuesKeepTheDefault)
	{
		// The first three values cannot be read as their property's type, so the constructor's 3,
		// Failed and true remain. The last one names a real class that does not fit the property.
		Configure(TEXT(
			"[/Script/CoreUObjectTests.TestSettings]\n"
			"Count=lots\n"
			"Mode=Sideways\n"
			"bEnabled=maybe\n"
			"HardClass=/Script/CoreUObjectTests.TestSaveObject\n"));
		const UTestSettings* Settings = GetDefault<UTestSettings>();
		EXPECT_EQ(Settings->Count, 3);
		EXPECT_EQ(Settings->Mode, ETestResult::Failed);
		EXPECT_TRUE(Settings->bEnabled);
		// A class that is not of the expected base is no class.
		EXPECT_EQ(Settings->HardClass.Get(), nullptr);
	}

	TEST_F(ConfigProperties, NumbersReadAsWrittenAndNoNumberIsNoValue)
	{
		// An integer is decimal unless it says "0x". A float is read as the engine reads it, "nan" and
		// infinities too (past the property's range is an infinity): the setting's owner checks it.
		constexpr float Inf = std::numeric_limits<float>::infinity();
		struct FCase { const TCHAR* Count; int32 ExpectedCount; const TCHAR* Interval; float ExpectedInterval; };
		// "010" is 10 and not octal 8, and "0b1" is no number, so Count keeps its default of 3.
		// 99999999999 does not fit an int32 and is refused too, not clamped. For the float, 1e39
		// is above the largest value of about 3.4e38 and becomes infinity. A trailing f is
		// accepted after digits, but "f" alone has none, which leaves the default of 3.0.
		const FCase Cases[] = {
			{ TEXT("010"), 10, TEXT("0.25"), 0.25f },
			{ TEXT("-007"), -7, TEXT("nan"), std::numeric_limits<float>::quiet_NaN() },
			{ TEXT("0x10"), 16, TEXT("inf"), Inf },
			{ TEXT("08"), 8, TEXT("-infinity"), -Inf },
			{ TEXT("0b1"), 3, TEXT("1e39"), Inf },
			{ TEXT("99999999999"), 3, TEXT("-1e999"), -Inf },
			{ TEXT("12"), 12, TEXT("1.5f"), 1.5f },
			{ TEXT("12"), 12, TEXT("f"), 3.0f },
		};
		for (const FCase& Case : Cases)
		{
			// A default object is built once per process, so a row that reused the context would
			// see the values of the row before.
			FProcessContext Fresh{ TEXT("ConfigNumbers") };
			FScopedProcessContext FreshScope{ Fresh };
			Configure(*FString::Printf(TEXT("[/Script/CoreUObjectTests.TestSettings]\nCount=%s\nInterval=%s\n"), Case.Count, Case.Interval));
			const UTestSettings* Settings = GetDefault<UTestSettings>();
			EXPECT_EQ(Settings->Count, Case.ExpectedCount) << Case.Count;
			// NaN compares unequal to itself, so an equality check could not pass for that row.
			if (std::isnan(Case.ExpectedInterval))
			{
				EXPECT_TRUE(std::isnan(Settings->Interval)) << Case.Interval;
			}
			else
			{
				EXPECT_EQ(Settings->Interval, Case.ExpectedInterval) << Case.Interval;
			}
		}
	}

	TEST_F(ConfigProperties, AnEnumTakesANumberOnlyWhenItNamesAValue)
	{
		// Narrowed to the enum's byte, 256 would read as Success and 261 as NotFound.
		struct FCase { const TCHAR* Mode; ETestResult Expected; };
		// The refused rows keep Failed, which is the constructor's value. 4294967301 is 2^32 + 5,
		// so cutting it to 32 bits or to a byte would turn it into NotFound. The range therefore
		// has to be checked on the full number.
		const FCase Cases[] = {
			{ TEXT("5"), ETestResult::NotFound },
			{ TEXT("0"), ETestResult::Success },
			{ TEXT("2"), ETestResult::Failed },
			{ TEXT("256"), ETestResult::Failed },
			{ TEXT("261"), ETestResult::Failed },
			{ TEXT("-255"), ETestResult::Failed },
			{ TEXT("4294967301"), ETestResult::Failed },
		};
		for (const FCase& Case : Cases)
		{
			FProcessContext Fresh{ TEXT("ConfigEnums") };
			FScopedProcessContext FreshScope{ Fresh };
			Configure(*FString::Printf(TEXT("[/Script/CoreUObjectTests.TestSettings]\nMode=%s\n"), Case.Mode));
			EXPECT_EQ(GetDefault<UTestSettings>()->Mode, Case.Expected) << Case.Mode;
		}
	}

	TEST_F(ConfigProperties, NewInstancesStartFromTheConfiguredDefaults)
	{
		Configure(TEXT("[/Script/CoreUObjectTests.TestSettings]\nCount=8\n"));
		UTestSettings* Instance = NewObject<UTestSettings>();
		// Nothing calls LoadConfig here. The new object takes its values from the default object,
		// which has read 8 in place of the constructor's 3.
		EXPECT_EQ(Instance->Count, 8);
	}

	TEST_F(ConfigProperties, ReloadAndSave)
	{
		UTestSettings* Settings = GetMutableDefault<UTestSettings>();
		EXPECT_EQ(Settings->Count, 3);
		Configure(TEXT("[/Script/CoreUObjectTests.TestSettings]\nCount=5\n"));
		// Loading text changes the configuration but not objects that already exist. The 5 arrives
		// with ReloadConfig.
		EXPECT_EQ(Settings->Count, 3);
		Settings->ReloadConfig();
		EXPECT_EQ(Settings->Count, 5);

		Settings->Count = 21;
		Settings->Items = { TEXT("saved") };
		Settings->Mode = ETestResult::Success;
		Settings->SaveConfig();
		// Starts at a value that differs from the saved one, so 21 can only have come from the
		// configuration.
		int32 Count = 0;
		EXPECT_TRUE(GConfig->GetInt(TEXT("/Script/CoreUObjectTests.TestSettings"), TEXT("Count"), Count, GGameIni));
		EXPECT_EQ(Count, 21);
		FString Mode;
		EXPECT_TRUE(GConfig->GetString(TEXT("/Script/CoreUObjectTests.TestSettings"), TEXT("Mode"), Mode, GGameIni));
		// An enum is saved under its short name, without the type in front and not as a number.
		EXPECT_EQ(Mode, FString(TEXT("Success")));

		// Another object of the class reads what was saved.
		UTestSettings* Fresh = NewObject<UTestSettings>();
		Fresh->LoadConfig();
		EXPECT_EQ(Fresh->Count, 21);
		EXPECT_EQ(Fresh->Items, (TArray<FString>{ TEXT("saved") }));
	}

	TEST_F(ConfigProperties, EachProcessReadsItsOwnConfiguration)
	{
		Configure(TEXT("[/Script/CoreUObjectTests.TestSettings]\nCount=1\n"));
		EXPECT_EQ(GetDefault<UTestSettings>()->Count, 1);
		FProcessContext Other(TEXT("Other"));
		// Nested inside the fixture's scope, this makes Other current until the end of the test.
		// The default object already built with Count 1 belongs to the outer process, so a second
		// one is built from the new text.
		FScopedProcessContext OtherScope(Other);
		GConfig->LoadFromText(GGameIni, TEXT("[/Script/CoreUObjectTests.TestSettings]\nCount=2\n"));
		EXPECT_EQ(GetDefault<UTestSettings>()->Count, 2);
	}

	TEST_F(ConfigProperties, NoConfigurationSystemLeavesDefaults)
	{
		// Has to come before GetDefault, which would otherwise build the object with a
		// configuration present. GConfig is null from here on, so Configure cannot be used until
		// it is switched on again.
		FConfigCacheIni::SetEnabledForCurrentProcess(false);
		EXPECT_EQ(GConfig, nullptr);
		EXPECT_EQ(GetDefault<UTestSettings>()->Count, 3);
		FConfigCacheIni::SetEnabledForCurrentProcess(true);
	}
}
