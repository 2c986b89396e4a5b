/*
 * Exercises the console manager through typed lines and through direct calls: variables, commands,
 * name rules, set priorities and change notifications. The fixture tests run inside a process
 * context of their own, and what they register goes to the manager fetched under it. The
 * ConsoleProcessTests build contexts by hand and switch between them, to show which console state
 * belongs to one process and which is shared. They rely on the objects registered at load, whose
 * C++ side outlives any single context, so the tests touching the plain globals clear or restore
 * them.
 */
#include "CoreMinimal.h"
#include "HAL/IConsoleManager.h"
#include "Logging/LogCapture.h"
#include "Misc/OutputDevice.h"
#include "Misc/ProcessContext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
	// Registered at load, as a plug-in's console variables are.
	TAutoConsoleVariable<int32> CVarTestOverlay(
		TEXT("ConsoleTests.Debug.Overlay"), 0,
		TEXT("Test overlay. 0 = setting, 1 = show, -1 = hide."));

	// One value for the whole program, not one per process context. A test that changes it has to
	// put 7 back.
	int32 GSharedRefValue = 7;
	FAutoConsoleVariableRef CVarTestShared(TEXT("ConsoleTests.SharedRef"), GSharedRefValue, TEXT("Bound to one C++ variable."));

	// Keyed by the name of the context that is current when the command runs, so a single delegate
	// can show who called it. A name not seen before starts at 0 and is then incremented.
	std::map<std::string, int> GAutoCommandCalls;
	FAutoConsoleCommand CmdTestAuto(
		TEXT("ConsoleTests.Auto"), TEXT("Counts its calls per process"),
		FConsoleCommandDelegate::CreateLambda([]() { ++GAutoCommandCalls[FProcessContext::Current().GetName().ToStdString()]; }));

	// Member order matters here. Process is built first, Scope makes it current, and only then is
	// Console fetched, so the manager is looked up under this test's context. Destruction runs in
	// reverse, which ends the scope before its context goes away.
	class ConsoleTest : public ::testing::Test
	{
	protected:
		FProcessContext Process{ TEXT("ConsoleTest") };
		FScopedProcessContext Scope{ Process };
		IConsoleManager& Console = IConsoleManager::Get();
		FStringOutputDevice Output;

		// Clears Output first, so a test sees only the text of its latest line. The result says
		// whether the line was handled, not whether a value changed: a refused set of a read-only
		// variable still gives true.
		bool Run(const TCHAR* Line)
		{
			Output.Reset();
			return Console.ProcessUserConsoleInput(Line, Output, nullptr);
		}
	};

	TEST_F(ConsoleTest, AVariableIsSetFromTextAndPrintsItsValue)
	{
		IConsoleVariable* Overlay = Console.RegisterConsoleVariable(TEXT("HostMigration.Debug.Overlay"), 0, TEXT("help"), ECVF_Default);
		ASSERT_NE(Overlay, nullptr);
		// Lookup ignores case, while the reply below uses the spelling given at registration.
		EXPECT_TRUE(Run(TEXT("hostmigration.debug.OVERLAY 2")));
		EXPECT_EQ(Overlay->GetInt(), 2);
		EXPECT_EQ(Output.ToStdString(), "HostMigration.Debug.Overlay = \"2\"");
		// A name without a value is a query. Its reply also tells who set the variable last, which
		// the reply to a set leaves out.
		EXPECT_TRUE(Run(TEXT("HostMigration.Debug.Overlay")));
		EXPECT_EQ(Output.ToStdString(), "HostMigration.Debug.Overlay = \"2\"      LastSetBy: Console");
		EXPECT_TRUE(Run(TEXT("HostMigration.Debug.Overlay ?")));
		EXPECT_TRUE(Output.Contains(TEXT("help")));
		EXPECT_EQ(Console.FindConsoleVariable(TEXT("HOSTMIGRATION.debug.overlay")), Overlay);
	}

	TEST_F(ConsoleTest, TextIsConvertedToEachVariableType)
	{
		IConsoleVariable* Int = Console.RegisterConsoleVariable(TEXT("T.Int"), 0, TEXT(""));
		IConsoleVariable* Float = Console.RegisterConsoleVariable(TEXT("T.Float"), 0.0f, TEXT(""));
		IConsoleVariable* Bool = Console.RegisterConsoleVariable(TEXT("T.Bool"), false, TEXT(""));
		IConsoleVariable* String = Console.RegisterConsoleVariable(TEXT("T.String"), TEXT("init"), TEXT(""));
		struct FCase { IConsoleVariable* Variable; const char* Text; const char* Expected; };
		// Text is converted to the variable's own type, and GetString gives that value back as
		// text. For the int, 2.7 loses its fraction and gives 2, the words true and Off give 1 and
		// 0, unreadable text gives 0, and 99999999999 stops at the int32 maximum, 2147483647.
		// Floats print with at least one decimal, and a non-zero number such as 2 counts as true
		// for the bool.
		const FCase Cases[] = {
			{ Int, "-5", "-5" }, { Int, "2.7", "2" }, { Int, "true", "1" }, { Int, "Off", "0" }, { Int, "abc", "0" }, { Int, "99999999999", "2147483647" },
			{ Float, "0.25", "0.25" }, { Float, "yes", "1.0" }, { Float, "junk", "0.0" },
			{ Bool, "1", "true" }, { Bool, "0", "false" }, { Bool, "2", "true" }, { Bool, "TRUE", "true" }, { Bool, "no", "false" },
			{ String, "any text", "any text" }, { String, "", "" },
		};
		for (const FCase& Case : Cases)
		{
			Case.Variable->Set(Case.Text);
			EXPECT_EQ(Case.Variable->GetString().ToStdString(), Case.Expected) << Case.Text;
		}
		// Reading as another type converts as well: the string 12 reads as the number 12 and as
		// true. The float -3.9 reads as -3 because the fraction is cut off; rounding down would
		// give -4.
		String->Set(TEXT("12"));
		EXPECT_EQ(String->GetInt(), 12);
		EXPECT_TRUE(String->GetBool());
		Float->Set(TEXT("-3.9"));
		EXPECT_EQ(Float->GetInt(), -3);
	}

	TEST_F(ConsoleTest, AQuotedValueSetsAStringWithSpaces)
	{
		IConsoleVariable* Name = Console.RegisterConsoleVariable(TEXT("T.Name"), TEXT(""), TEXT(""));
		EXPECT_TRUE(Run(TEXT("T.Name \"two words\"")));
		EXPECT_EQ(Name->GetString().ToStdString(), "two words");
		// Without quotes the rest of the line is the value. The blank between the words stays, and
		// those before and after them are trimmed.
		EXPECT_TRUE(Run(TEXT("T.Name   unquoted words  ")));
		EXPECT_EQ(Name->GetString().ToStdString(), "unquoted words");
	}

	TEST_F(ConsoleTest, CommandsGetTheirArgumentsSplitWithQuotesGrouping)
	{
		TArray<FString> Seen;
		UWorld* SeenWorld = nullptr;
		// A made-up address that is compared but never dereferenced. It proves the world pointer
		// reaches the delegate unchanged.
		UWorld* const World = reinterpret_cast<UWorld*>(0x1000);
		Console.RegisterConsoleCommand(TEXT("ExampleRemote.SetText"), TEXT("ExampleRemote.SetText <EditableTextBox path> <text>"),
			FConsoleCommandWithWorldAndArgsDelegate::CreateLambda([&](const TArray<FString>& Args, UWorld* InWorld) { Seen = Args; SeenWorld = InWorld; }));

		// Splits into four arguments. Quotes keep both blanks inside the second one and let an
		// empty fourth one through, while the two blanks after c count as one separator.
		EXPECT_TRUE(Console.ProcessUserConsoleInput(TEXT("ExampleRemote.SetText /Game/UI.Box \"a  b\" c  \"\""), Output, World));
		ASSERT_EQ(Seen.Num(), 4);
		EXPECT_EQ(Seen[0].ToStdString(), "/Game/UI.Box");
		EXPECT_EQ(Seen[1].ToStdString(), "a  b");
		EXPECT_EQ(Seen[2].ToStdString(), "c");
		EXPECT_EQ(Seen[3].ToStdString(), "");
		EXPECT_EQ(SeenWorld, World);

		// A command typed without arguments still runs. It gets an empty array, which replaces the
		// four entries left by the previous call.
		EXPECT_TRUE(Run(TEXT("exampleremote.settext")));
		EXPECT_EQ(Seen.Num(), 0);
	}

	TEST_F(ConsoleTest, EveryCommandFormReceivesWhatItAsksFor)
	{
		int32 Plain = 0;
		FString Written;
		Console.RegisterConsoleCommand(TEXT("T.Plain"), TEXT(""), FConsoleCommandDelegate::CreateLambda([&]() { ++Plain; }));
		// The device passed to the delegate leads to the one given with the input line, so what
		// the command logs can be read from Output.
		Console.RegisterConsoleCommand(TEXT("T.Out"), TEXT(""), FConsoleCommandWithWorldArgsAndOutputDeviceDelegate::CreateLambda(
			[&](const TArray<FString>& Args, UWorld*, FOutputDevice& Ar) { Ar.Logf(TEXT("%d args"), Args.Num()); }));
		// This delegate form takes no parameters, so the extra words are dropped and the command
		// still runs once.
		EXPECT_TRUE(Run(TEXT("T.Plain ignored args")));
		EXPECT_EQ(Plain, 1);
		EXPECT_TRUE(Run(TEXT("T.Out a b")));
		EXPECT_EQ(Output.ToStdString(), "2 args");
	}

	TEST_F(ConsoleTest, UnknownInputIsNotHandled)
	{
		EXPECT_FALSE(Run(TEXT("No.Such.Thing 1")));
		// Blanks hold no name to look up, and a null line is accepted as input. Both count as not
		// handled, like an unknown name.
		EXPECT_FALSE(Run(TEXT("   ")));
		EXPECT_FALSE(Console.ProcessUserConsoleInput(nullptr, Output, nullptr));
	}

	TEST_F(ConsoleTest, AnUnregisteredCommandNoLongerRunsButStaysValid)
	{
		int32 Calls = 0;
		IConsoleCommand* Command = Console.RegisterConsoleCommand(TEXT("T.Once"), TEXT(""),
			FConsoleCommandWithArgsDelegate::CreateLambda([&](const TArray<FString>&) { ++Calls; }));
		ASSERT_NE(Command, nullptr);
		EXPECT_TRUE(Run(TEXT("T.Once")));
		// Unregistering takes the name out of lookup but does not destroy the object at once:
		// Command is still read below, and its flag tells a holder of the old pointer that it is
		// no longer active.
		Console.UnregisterConsoleObject(Command);
		EXPECT_FALSE(Run(TEXT("T.Once")));
		EXPECT_EQ(Calls, 1);
		EXPECT_TRUE(Command->TestFlags(ECVF_Unregistered));
		EXPECT_EQ(Console.FindConsoleObject(TEXT("T.Once")), nullptr);
		// The name is free again.
		EXPECT_NE(Console.RegisterConsoleCommand(TEXT("T.Once"), TEXT(""), FConsoleCommandDelegate::CreateLambda([]() {})), nullptr);
	}

	TEST_F(ConsoleTest, NamesAreUniqueAcrossKinds)
	{
		IConsoleVariable* Variable = Console.RegisterConsoleVariable(TEXT("T.Taken"), 1, TEXT(""));
		// Registering a variable again, even in another case, returns the existing object and
		// ignores the new default, so the value stays 1 and not 5. A command cannot share the name
		// and gets null.
		EXPECT_EQ(Console.RegisterConsoleVariable(TEXT("t.taken"), 5, TEXT("")), Variable);
		EXPECT_EQ(Variable->GetInt(), 1);
		EXPECT_EQ(Console.RegisterConsoleCommand(TEXT("T.Taken"), TEXT(""), FConsoleCommandDelegate::CreateLambda([]() {})), nullptr);
		EXPECT_EQ(Console.RegisterConsoleVariable(TEXT(""), 1, TEXT("")), nullptr);
		// A blank separates the name from its arguments in a typed line, so a name containing one
		// is refused.
		EXPECT_EQ(Console.RegisterConsoleVariable(TEXT("has space"), 1, TEXT("")), nullptr);
		EXPECT_EQ(Console.FindConsoleObjectName(Variable).ToStdString(), "T.Taken");
	}

	TEST_F(ConsoleTest, ALowerPrioritySetIsIgnored)
	{
		// Must exist before the sets below, since it counts the warning that the refused one logs.
		FScopedLogCapture Capture(TEXT("LogConsoleManager"));
		IConsoleVariable* Variable = Console.RegisterConsoleVariable(TEXT("T.Priority"), 0, TEXT(""));
		Variable->Set(TEXT("1"), ECVF_SetByCode);
		EXPECT_EQ(Variable->GetInt(), 1);
		EXPECT_TRUE(Run(TEXT("T.Priority 2")));
		// The console has set 2 by now, so this lower-priority set is dropped with one warning.
		// The later set to 4 has the same priority as the last accepted one and passes: a set must
		// be strictly lower to be refused.
		Variable->Set(TEXT("3"), ECVF_SetByCode);
		EXPECT_EQ(Variable->GetInt(), 2);
		EXPECT_EQ(Capture.CountAtVerbosity(ELogVerbosity::Warning), 1);
		Variable->Set(TEXT("4"), ECVF_SetByConsole);
		EXPECT_EQ(Variable->GetInt(), 4);
	}

	TEST_F(ConsoleTest, AReadOnlyVariableRefusesTheConsoleButNotCode)
	{
		IConsoleVariable* Variable = Console.RegisterConsoleVariable(TEXT("T.ReadOnly"), 1, TEXT(""), ECVF_ReadOnly | ECVF_Cheat);
		// The line counts as handled although the set is refused. The reason goes to the output
		// and the value stays 1.
		EXPECT_TRUE(Run(TEXT("T.ReadOnly 5")));
		EXPECT_TRUE(Output.Contains(TEXT("read only")));
		EXPECT_EQ(Variable->GetInt(), 1);
		Variable->Set(TEXT("5"));
		EXPECT_EQ(Variable->GetInt(), 5);
	}

	TEST_F(ConsoleTest, ChangeNotificationsFireOnEveryAcceptedSet)
	{
		IConsoleVariable* Variable = Console.RegisterConsoleVariable(TEXT("T.Notify"), 0, TEXT(""));
		int32 Callbacks = 0;
		int32 Broadcasts = 0;
		// Adds up values instead of counting calls. The total of 2 + 3 = 5 shows that the callback
		// runs after the new value is stored; the broadcast counter covers the number of calls.
		Variable->SetOnChangedCallback(FConsoleVariableDelegate::CreateLambda([&](IConsoleVariable* Changed) { Callbacks += Changed->GetInt(); }));
		Variable->OnChangedDelegate().AddLambda([&](IConsoleVariable*) { ++Broadcasts; });
		Variable->Set(TEXT("2"));
		Run(TEXT("T.Notify 3"));
		Variable->Set(TEXT("9"), ECVF_SetByCode); // ignored: lower than the console
		EXPECT_EQ(Callbacks, 5);
		EXPECT_EQ(Broadcasts, 2);
	}

	TEST(ConsoleProcessTests, LoadTimeVariablesExistInEveryProcessWithTheirOwnValue)
	{
		FProcessContext A(TEXT("ConsoleA"));
		FProcessContext B(TEXT("ConsoleB"));
		{
			FScopedProcessContext Scope(A);
			FStringOutputDevice Output;
			EXPECT_TRUE(IConsoleManager::Get().ProcessUserConsoleInput(TEXT("ConsoleTests.Debug.Overlay -1"), Output, nullptr));
			// The same C++ object gives -1 here and 0 under B, so its value is looked up through
			// the current context on each read.
			EXPECT_EQ(CVarTestOverlay.GetValueOnGameThread(), -1);
			EXPECT_EQ(CVarTestOverlay->GetInt(), -1);
		}
		{
			FScopedProcessContext Scope(B);
			// Nothing in this test registers the variable for B, yet it is there with its default.
			ASSERT_NE(IConsoleManager::Get().FindConsoleVariable(TEXT("ConsoleTests.Debug.Overlay")), nullptr);
			EXPECT_EQ(CVarTestOverlay.GetValueOnGameThread(), 0);
			EXPECT_EQ(IConsoleManager::Get().FindConsoleVariable(TEXT("ConsoleTests.Debug.Overlay")), CVarTestOverlay.AsVariable());
		}
	}

	TEST(ConsoleProcessTests, AVariableBoundToACppVariableSharesItsValue)
	{
		FProcessContext A(TEXT("RefA"));
		FProcessContext B(TEXT("RefB"));
		{
			FScopedProcessContext Scope(A);
			CVarTestShared->Set(TEXT("11"));
			EXPECT_EQ(GSharedRefValue, 11);
		}
		FScopedProcessContext Scope(B);
		// The set was made under A, but both processes' variables are bound to one C++ variable,
		// so B reads 11.
		EXPECT_EQ(IConsoleManager::Get().FindConsoleVariable(TEXT("ConsoleTests.SharedRef"))->GetInt(), 11);
		GSharedRefValue = 7;
	}

	TEST(ConsoleProcessTests, LoadTimeCommandsRunInTheProcessThatCallsThem)
	{
		// The counts live as long as the program, so a repeated run would otherwise add to the old
		// ones.
		GAutoCommandCalls.clear();
		FProcessContext A(TEXT("AutoCmdA"));
		FProcessContext B(TEXT("AutoCmdB"));
		FStringOutputDevice Output;
		{
			FScopedProcessContext Scope(A);
			EXPECT_TRUE(IConsoleManager::Get().ProcessUserConsoleInput(TEXT("ConsoleTests.Auto"), Output, nullptr));
			EXPECT_TRUE(IConsoleManager::Get().ProcessUserConsoleInput(TEXT("consoletests.auto"), Output, nullptr));
		}
		{
			FScopedProcessContext Scope(B);
			EXPECT_TRUE(IConsoleManager::Get().ProcessUserConsoleInput(TEXT("ConsoleTests.Auto"), Output, nullptr));
			EXPECT_NE(CmdTestAuto.AsCommand(), nullptr);
		}
		EXPECT_EQ(GAutoCommandCalls["AutoCmdA"], 2);
		EXPECT_EQ(GAutoCommandCalls["AutoCmdB"], 1);
	}

	TEST(ConsoleProcessTests, ALoadTimeVariableWhoseNameIsTakenStillHasAValue)
	{
		FProcessContext Process(TEXT("Clash"));
		FScopedProcessContext Scope(Process);
		// The process registered a command under the name before anything asked for the variable.
		IConsoleManager::Get().UnregisterConsoleObject(TEXT("ConsoleTests.Debug.Overlay"));
		IConsoleManager::Get().RegisterConsoleCommand(TEXT("ConsoleTests.Debug.Overlay"), TEXT(""), FConsoleCommandDelegate::CreateLambda([]() {}));
		// A command now holds the name, so looking the variable up by name cannot find it. The
		// load-time object must still supply a variable with its default, because callers read it
		// without a null check.
		EXPECT_NE(CVarTestOverlay.AsVariable(), nullptr);
		EXPECT_EQ(CVarTestOverlay.GetValueOnGameThread(), 0);
	}
}
