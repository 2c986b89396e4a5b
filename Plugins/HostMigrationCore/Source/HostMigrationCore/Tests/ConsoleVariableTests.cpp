// The debugging console variables: registered at load under their names, per process, and read as
// the overlay and the snapshot receiver need them.
#include "HostMigrationConsoleVariables.h"

#include "HAL/IConsoleManager.h"
#include "Misc/ProcessContext.h"

#include <gtest/gtest.h>

namespace
{
	/** Each test runs in a process of its own, so console values never leak between tests. */
	class HostMigrationConsoleVariables : public ::testing::Test
	{
	protected:
		// The context is declared before the scope that points the process state at it: members
		// are built in this order and destroyed in reverse, so the scope closes while its context
		// still exists.
		FProcessContext Process{ TEXT("ConsoleVariableTest") };
		FScopedProcessContext Scope{ Process };

		void Set(const TCHAR* Name, const TCHAR* Value)
		{
			IConsoleVariable* Variable = IConsoleManager::Get().FindConsoleVariable(Name);
			// A failed assert returns from this helper only, so the calling test records the
			// failure and runs on with the value unset.
			ASSERT_NE(Variable, nullptr) << Name;
			Variable->Set(Value, ECVF_SetByConsole);
		}
	};
}

TEST_F(HostMigrationConsoleVariables, RegisteredWithTheirDefaultsAndHelp)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Help;
	};
	const FCase Cases[] = {
		{ TEXT("HostMigration.Debug.Overlay"), TEXT("Host migration debug overlay. 0 = use the Show Debug Overlay setting, 1 = show, -1 = hide.") },
		{ TEXT("HostMigration.Debug.DropEveryNthDelta"),
			TEXT("Client: ignore every Nth snapshot delta, to test that clients resync with a full snapshot. 0 = off.") },
	};
	for (const FCase& Case : Cases)
	{
		const IConsoleVariable* Variable = IConsoleManager::Get().FindConsoleVariable(Case.Name);
		ASSERT_NE(Variable, nullptr) << Case.Name;
		EXPECT_TRUE(Variable->IsVariableInt()) << Case.Name;
		EXPECT_EQ(Variable->GetInt(), 0) << Case.Name;
		EXPECT_STREQ(Variable->GetHelp(), Case.Help) << Case.Name;
	}
	// Lookup by name must not depend on case, since people type these names by hand in the
	// console.
	EXPECT_NE(IConsoleManager::Get().FindConsoleVariable(TEXT("hostmigration.debug.overlay")), nullptr) << "names ignore case";
}

TEST_F(HostMigrationConsoleVariables, OverlayOverrideBeatsTheSetting)
{
	struct FCase
	{
		const TCHAR* Value;
		bool bSetting;
		bool bShown;
	};
	// The setting decides only at 0. Beyond that just the sign counts: 2 shows like 1, and -5
	// hides like -1, each tried against the opposite setting.
	const FCase Cases[] = {
		{ TEXT("0"), false, false }, { TEXT("0"), true, true },
		{ TEXT("1"), false, true }, { TEXT("2"), false, true },
		{ TEXT("-1"), true, false }, { TEXT("-5"), true, false },
	};
	for (const FCase& Case : Cases)
	{
		Set(TEXT("HostMigration.Debug.Overlay"), Case.Value);
		EXPECT_EQ(HostMigration::IsDebugOverlayShown(Case.bSetting), Case.bShown) << Case.Value << " with the setting " << Case.bSetting;
	}
}

TEST_F(HostMigrationConsoleVariables, DropEveryNthDelta)
{
	// Nothing has been set in this process yet, so the default of 0 is in force and no count is
	// dropped.
	EXPECT_FALSE(HostMigration::ShouldDropDelta(1));
	EXPECT_FALSE(HostMigration::ShouldDropDelta(3));

	Set(TEXT("HostMigration.Debug.DropEveryNthDelta"), TEXT("3"));
	TArray<int32> Dropped;
	// Counts start at 1, so the first delta dropped at a period of 3 is the third, and the loop to
	// 10 ends before the next multiple, 12.
	for (int32 Count = 1; Count <= 10; ++Count)
	{
		if (HostMigration::ShouldDropDelta(Count))
		{
			Dropped.Add(Count);
		}
	}
	EXPECT_EQ(Dropped, TArray<int32>({ 3, 6, 9 }));

	Set(TEXT("HostMigration.Debug.DropEveryNthDelta"), TEXT("-2"));
	// 2 is a multiple of -2, so a bare remainder test would drop this delta; the sign has to be
	// ruled out first.
	EXPECT_FALSE(HostMigration::ShouldDropDelta(2)) << "0 or less is off";
}

TEST(HostMigrationConsoleVariablesPerProcess, ValuesAreKeptPerProcess)
{
	FProcessContext First(TEXT("First"));
	FProcessContext Second(TEXT("Second"));
	{
		FScopedProcessContext Scope(First);
		IConsoleManager::Get().FindConsoleVariable(TEXT("HostMigration.Debug.Overlay"))->Set(TEXT("1"), ECVF_SetByConsole);
		EXPECT_EQ(HostMigration::GetDebugOverlayOverride(), 1);
	}
	{
		// The first scope has closed, so this read goes to the second process, which still has the
		// default although the first one was set to 1.
		FScopedProcessContext Scope(Second);
		EXPECT_EQ(HostMigration::GetDebugOverlayOverride(), 0);
	}
}
