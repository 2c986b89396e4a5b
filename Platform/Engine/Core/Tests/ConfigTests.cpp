/*
 * Exercises the ini configuration reached through GConfig: parsing, typed reads, edits, writing to
 * disk and separation between processes. Values enter through LoadFromText, the setters or a file
 * on disk, and are read back through the getters, with arrays turned into standard strings for
 * comparison. GConfig and file names such as GGameIni depend on the current process context, so a
 * scope must be active before either is used. Once a file is held in memory, later changes on disk
 * stay unseen until it is loaded again or forgotten. The fixture supplies one context per test,
 * while the process tests at the end build their own.
 */
#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ProcessContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Converts to standard containers, which GoogleTest can compare and print. Order and
	// duplicates are kept, because the array tests depend on both.
	std::vector<std::string> ToStd(const TArray<FString>& Values)
	{
		std::vector<std::string> Result;
		for (const FString& Value : Values)
		{
			Result.push_back(Value.ToStdString());
		}
		return Result;
	}

	/** Each test runs in a fresh process with its own directory. */
	class ConfigTest : public ::testing::Test
	{
	protected:
		// Must be declared before Scope: members are built in order and destroyed in reverse, so
		// the context exists before it is made current and outlives the scope that refers to it.
		FProcessContext Process{ TEXT("ConfigTest") };
		FScopedProcessContext Scope{ Process };

		// Ignores the result of GetArray, so a missing key, a missing section and a cleared array
		// all come back as an empty vector.
		std::vector<std::string> Array(const TCHAR* Section, const TCHAR* Key, const FString& File)
		{
			TArray<FString> Values;
			GConfig->GetArray(Section, Key, Values, File);
			return ToStd(Values);
		}
	};

	const TCHAR* const SettingsSection = TEXT("/Script/TandemoraCore.TandemoraSettings");

	// '+' adds a value only if it is absent, '.' adds it regardless, '-' removes a match and '!'
	// clears the array. Here the second +Alice does nothing, .Alice appends a duplicate and -Bob
	// takes Bob out, which leaves Alice, Alice, Carol. Removing a value that is not there has no
	// effect.
	TEST_F(ConfigTest, ArrayEntriesAreAddedRemovedAndClearedInOrder)
	{
		GConfig->LoadFromText(GGameIni, TEXT(
			"; a comment\n"
			"# another comment\n"
			"[/Script/TandemoraCore.TandemoraSettings]\n"
			"+DevAuthCredentials=Alice\n"
			"+DevAuthCredentials=Bob\n"
			"+DevAuthCredentials=Alice\n"
			".DevAuthCredentials=Alice\n"
			"+DevAuthCredentials=Carol\n"
			"-DevAuthCredentials=Bob\n"
			"-DevAuthCredentials=Nobody\n"
			"+LobbyBlockingSanctions=BAN\n"
			"!LobbyBlockingSanctions=ClearArray\n"
			"[Other]\n"
			"Repeated=1\n"
			"Repeated=2\n"));

		using V = std::vector<std::string>;
		EXPECT_EQ(Array(SettingsSection, TEXT("DevAuthCredentials"), GGameIni), (V{ "Alice", "Alice", "Carol" }));
		EXPECT_EQ(Array(SettingsSection, TEXT("LobbyBlockingSanctions"), GGameIni), V{});
		// Plain keys repeated within one text pile up instead of the last one winning.
		EXPECT_EQ(Array(TEXT("Other"), TEXT("Repeated"), GGameIni), (V{ "1", "2" }));
	}

	// The first plain Key of a later text discards what earlier texts gave, so 1 and 2 become just
	// 3. Entries with '+' merge across texts instead: b is appended, and a is already there.
	TEST_F(ConfigTest, APlainKeyInALaterTextReplacesEarlierValues)
	{
		GConfig->LoadFromText(GGameIni, TEXT("[S]\nKey=1\nKey=2\n+List=a\n"));
		GConfig->LoadFromText(GGameIni, TEXT("[S]\nKey=3\n+List=b\n+List=a\n"));
		using V = std::vector<std::string>;
		EXPECT_EQ(Array(TEXT("S"), TEXT("Key"), GGameIni), V{ "3" });
		EXPECT_EQ(Array(TEXT("S"), TEXT("List"), GGameIni), (V{ "a", "b" }));
	}

	// Quotes protect outer spaces and allow backslash escapes, while bare values are trimmed. A
	// value whose quote never closes is not treated as quoted and keeps the quote character.
	TEST_F(ConfigTest, QuotedValuesKeepSpacesAndEscapes)
	{
		GConfig->LoadFromText(GGameIni, TEXT(
			"[S]\n"
			"Spaced=\"  two words  \"\n"
			"Escaped=\"say \\\"hi\\\" \\\\ done\"\n"
			"Bare=  trimmed value  \n"
			"Empty=\n"
			"Unclosed=\"open\n"));
		FString Value;
		ASSERT_TRUE(GConfig->GetString(TEXT("S"), TEXT("Spaced"), Value, GGameIni));
		EXPECT_EQ(Value.ToStdString(), "  two words  ");
		ASSERT_TRUE(GConfig->GetString(TEXT("S"), TEXT("Escaped"), Value, GGameIni));
		EXPECT_EQ(Value.ToStdString(), "say \"hi\" \\ done");
		ASSERT_TRUE(GConfig->GetString(TEXT("S"), TEXT("Bare"), Value, GGameIni));
		EXPECT_EQ(Value.ToStdString(), "trimmed value");
		// An empty value still counts as present: the read succeeds and replaces the text left in
		// Value by the previous read.
		ASSERT_TRUE(GConfig->GetString(TEXT("S"), TEXT("Empty"), Value, GGameIni));
		EXPECT_EQ(Value.ToStdString(), "");
		ASSERT_TRUE(GConfig->GetString(TEXT("S"), TEXT("Unclosed"), Value, GGameIni));
		EXPECT_EQ(Value.ToStdString(), "\"open");
	}

	// Both the section and the key are looked up in a different case from the one they were loaded
	// with.
	TEST_F(ConfigTest, SectionsAndKeysIgnoreCase)
	{
		GConfig->LoadFromText(GGameIni, TEXT("[/Script/TandemoraCore.TandemoraSettings]\nbUseDevAuthTool=True\n"));
		bool bValue = false;
		EXPECT_TRUE(GConfig->GetBool(TEXT("/script/tandemoracore.tandemorasettings"), TEXT("BUSEDEVAUTHTOOL"), bValue, GGameIni));
		EXPECT_TRUE(bValue);
		EXPECT_TRUE(GConfig->DoesSectionExist(TEXT("/SCRIPT/TandemoraCore.TandemoraSettings"), GGameIni));
		EXPECT_FALSE(GConfig->DoesSectionExist(TEXT("Missing"), GGameIni));
	}

	TEST_F(ConfigTest, TypedReadsFollowTheEngineConversions)
	{
		GConfig->LoadFromText(GGameIni, TEXT(
			"[S]\nT1=True\nT2=yes\nT3=On\nT4=1\nF1=False\nF2=0\nF3=nonsense\n"
			"I1=42\nI2=-7\nI3=12abc\nFl=3.5\nDb=0.1\nBig=76561198000000001\n"));
		struct FBoolCase { const TCHAR* Key; bool bExpected; };
		for (const FBoolCase& Case : { FBoolCase{ TEXT("T1"), true }, FBoolCase{ TEXT("T2"), true }, FBoolCase{ TEXT("T3"), true },
				 FBoolCase{ TEXT("T4"), true }, FBoolCase{ TEXT("F1"), false }, FBoolCase{ TEXT("F2"), false }, FBoolCase{ TEXT("F3"), false } })
		{
			// Starts as the opposite of the expected answer, so a read that reports success
			// without writing the value fails the test.
			bool bValue = !Case.bExpected;
			EXPECT_TRUE(GConfig->GetBool(TEXT("S"), Case.Key, bValue, GGameIni)) << Case.Key;
			EXPECT_EQ(bValue, Case.bExpected) << Case.Key;
		}
		int32 Int = 0;
		EXPECT_TRUE(GConfig->GetInt(TEXT("S"), TEXT("I1"), Int, GGameIni));
		EXPECT_EQ(Int, 42);
		EXPECT_TRUE(GConfig->GetInt(TEXT("S"), TEXT("I2"), Int, GGameIni));
		EXPECT_EQ(Int, -7);
		EXPECT_TRUE(GConfig->GetInt(TEXT("S"), TEXT("I3"), Int, GGameIni));
		// The number is read up to the first character that is not a digit, and the trailing text
		// does not make the read fail.
		EXPECT_EQ(Int, 12);
		float Float = 0.0f;
		EXPECT_TRUE(GConfig->GetFloat(TEXT("S"), TEXT("Fl"), Float, GGameIni));
		EXPECT_FLOAT_EQ(Float, 3.5f);
		double Double = 0.0;
		EXPECT_TRUE(GConfig->GetDouble(TEXT("S"), TEXT("Db"), Double, GGameIni));
		EXPECT_DOUBLE_EQ(Double, 0.1);
		int64 Big = 0;
		EXPECT_TRUE(GConfig->GetInt64(TEXT("S"), TEXT("Big"), Big, GGameIni));
		// The value fits neither 32 bits nor the 53-bit precision of a double, so parsing it
		// through either would change the last digits.
		EXPECT_EQ(Big, 76561198000000001ll);

		// Missing keys leave the value alone.
		Int = 99;
		EXPECT_FALSE(GConfig->GetInt(TEXT("S"), TEXT("Missing"), Int, GGameIni));
		EXPECT_FALSE(GConfig->GetInt(TEXT("NoSection"), TEXT("I1"), Int, GGameIni));
		EXPECT_EQ(Int, 99);
		// The default is handed back only because the key is missing. The values passed here
		// differ from 0 and false, so a zeroed result would be noticed.
		EXPECT_EQ(GConfig->GetIntOrDefault(TEXT("S"), TEXT("Missing"), 5, GGameIni), 5);
		EXPECT_TRUE(GConfig->GetBoolOrDefault(TEXT("S"), TEXT("Missing"), true, GGameIni));
	}

	// For the localized macros the text becomes the source string, which is the third argument of
	// NSLOCTEXT and the only one of INVTEXT, with escaped quotes undone. Namespace and key do not
	// show up in the result.
	TEST_F(ConfigTest, TextValuesTakeTheSourceOfLocalizedMacros)
	{
		GConfig->LoadFromText(GGameIni, TEXT(
			"[S]\nPlain=Hello\nNs=NSLOCTEXT(\"Tandemora\", \"Key\", \"Lobby \\\"full\\\"\")\nInv=INVTEXT(\"Fixed\")\n"));
		FText Text;
		ASSERT_TRUE(GConfig->GetText(TEXT("S"), TEXT("Plain"), Text, GGameIni));
		EXPECT_EQ(Text.ToString().ToStdString(), "Hello");
		ASSERT_TRUE(GConfig->GetText(TEXT("S"), TEXT("Ns"), Text, GGameIni));
		EXPECT_EQ(Text.ToString().ToStdString(), "Lobby \"full\"");
		ASSERT_TRUE(GConfig->GetText(TEXT("S"), TEXT("Inv"), Text, GGameIni));
		EXPECT_EQ(Text.ToString().ToStdString(), "Fixed");
	}

	TEST_F(ConfigTest, MalformedLinesAreSkippedWithALogLine)
	{
		// The capture has to exist before the load, since the warnings are logged while the text
		// is parsed.
		FScopedLogCapture Capture(TEXT("LogConfig"));
		GConfig->LoadFromText(GGameIni, TEXT(
			"Orphan=1\n"
			"[Broken\n"
			"Lost=1\n"
			"[S]\n"
			"no equals sign here\n"
			"=NoKey\n"
			"Good=1\n"));
		EXPECT_EQ(GConfig->GetStr(TEXT("S"), TEXT("Good"), GGameIni).ToStdString(), "1");
		// The broken header opens no section, so the key after it belongs nowhere and must not end
		// up in the section that follows.
		EXPECT_EQ(Array(TEXT("S"), TEXT("Lost"), GGameIni), std::vector<std::string>{});
		// One warning for each bad line: the key before any section, the broken header, the key
		// after it, the line without an equals sign and the line without a key name.
		EXPECT_EQ(Capture.CountAtVerbosity(ELogVerbosity::Warning), 5);
		EXPECT_TRUE(Capture.Contains(TEXT("key outside of any section ignored")));
	}

	// The values are picked to be hard to write: outer spaces, quotes, a backslash, an empty
	// string, a fraction and an array with a repeated entry. Each must be written so that the
	// parser returns exactly what was set.
	TEST_F(ConfigTest, FlushWritesTheFileAndReadingItBackGivesTheSameValues)
	{
		GConfig->SetBool(TEXT("TandemoraCore"), TEXT("bTandemoraMatchmaking"), false, GGameUserSettingsIni);
		GConfig->SetString(TEXT("TandemoraCore"), TEXT("Spaced"), TEXT(" padded "), GGameUserSettingsIni);
		GConfig->SetString(TEXT("TandemoraCore"), TEXT("Quote"), TEXT("\"quoted\" \\ text"), GGameUserSettingsIni);
		GConfig->SetString(TEXT("TandemoraCore"), TEXT("Empty"), TEXT(""), GGameUserSettingsIni);
		GConfig->SetInt(TEXT("Numbers"), TEXT("Count"), -3, GGameUserSettingsIni);
		GConfig->SetDouble(TEXT("Numbers"), TEXT("Ratio"), 0.1, GGameUserSettingsIni);
		GConfig->SetArray(TEXT("Numbers"), TEXT("List"), { TEXT("x"), TEXT("y"), TEXT("x") }, GGameUserSettingsIni);
		// Passing false keeps the values in memory after writing, which is why the file is
		// unloaded before anything is read back.
		GConfig->Flush(false, GGameUserSettingsIni);

		const FString ExpectedPath = FPaths::Combine(Process.GetRootDir(), TEXT("Saved/Config/GameUserSettings.ini"));
		ASSERT_TRUE(IFileManager::Get().FileExists(*ExpectedPath));
		FString FileText;
		ASSERT_TRUE(FFileHelper::LoadFileToString(FileText, *ExpectedPath));
		EXPECT_TRUE(FileText.Contains(TEXT("[TandemoraCore]\nbTandemoraMatchmaking=False\n"))) << FileText.ToStdString();

		// Without this the reads below would be answered from memory and would prove nothing about
		// the file.
		GConfig->UnloadFile(GGameUserSettingsIni);
		bool bMatchmaking = true;
		EXPECT_TRUE(GConfig->GetBool(TEXT("TandemoraCore"), TEXT("bTandemoraMatchmaking"), bMatchmaking, GGameUserSettingsIni));
		EXPECT_FALSE(bMatchmaking);
		EXPECT_EQ(GConfig->GetStr(TEXT("TandemoraCore"), TEXT("Spaced"), GGameUserSettingsIni).ToStdString(), " padded ");
		EXPECT_EQ(GConfig->GetStr(TEXT("TandemoraCore"), TEXT("Quote"), GGameUserSettingsIni).ToStdString(), "\"quoted\" \\ text");
		FString Empty(TEXT("x"));
		EXPECT_TRUE(GConfig->GetString(TEXT("TandemoraCore"), TEXT("Empty"), Empty, GGameUserSettingsIni));
		EXPECT_EQ(Empty.ToStdString(), "");
		EXPECT_EQ(GConfig->GetIntOrDefault(TEXT("Numbers"), TEXT("Count"), 0, GGameUserSettingsIni), -3);
		double Ratio = 0.0;
		EXPECT_TRUE(GConfig->GetDouble(TEXT("Numbers"), TEXT("Ratio"), Ratio, GGameUserSettingsIni));
		// Compared exactly, so the number must be written with enough digits to restore the same
		// double.
		EXPECT_EQ(Ratio, 0.1);
		// The repeated x survives, so the array is not read back with the rule that '+' skips
		// values already present.
		EXPECT_EQ(Array(TEXT("Numbers"), TEXT("List"), GGameUserSettingsIni), (std::vector<std::string>{ "x", "y", "x" }));
	}

	TEST_F(ConfigTest, FlushWritesOnlyChangedFilesAndCanForgetThem)
	{
		GConfig->SetString(TEXT("S"), TEXT("K"), TEXT("V"), GEngineIni);
		GConfig->GetStr(TEXT("S"), TEXT("K"), GGameIni); // read only: nothing to write
		// With no file named, this covers every changed file, and true drops them from memory once
		// written. The ini file that was only read must not be created on disk.
		GConfig->Flush(true);
		EXPECT_TRUE(IFileManager::Get().FileExists(*GEngineIni));
		EXPECT_FALSE(IFileManager::Get().FileExists(*GGameIni));
		// Forgotten from memory, read again from disk.
		EXPECT_EQ(GConfig->GetStr(TEXT("S"), TEXT("K"), GEngineIni).ToStdString(), "V");
	}

	// The first read of GGameIni loads DefaultGame.ini from the project's configuration directory,
	// so the file has to be written before GConfig is asked for anything in it. The text uses
	// Windows line ends, which must not become part of the value.
	TEST_F(ConfigTest, AFileWrittenBeforeFirstUseIsRead)
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[/Script/HostMigrationCore.HostMigrationSettings]\r\nChunkSize=0\r\n"),
			*FPaths::Combine(FPaths::ProjectConfigDir(), TEXT("DefaultGame.ini"))));
		int32 ChunkSize = 16384;
		EXPECT_TRUE(GConfig->GetInt(TEXT("/Script/HostMigrationCore.HostMigrationSettings"), TEXT("ChunkSize"), ChunkSize, GGameIni));
		// A stored zero is a real value and has to replace the 16384 held beforehand.
		EXPECT_EQ(ChunkSize, 0);
		// The short name Game reaches the same configuration as the full path in GGameIni.
		EXPECT_EQ(GConfig->GetStr(TEXT("/Script/HostMigrationCore.HostMigrationSettings"), TEXT("ChunkSize"), TEXT("Game")).ToStdString(), "0");
	}

	// Writing the file behind the cache changes nothing at first. Only LoadFile replaces the value
	// in memory with the one on disk.
	TEST_F(ConfigTest, LoadFileReadsTheDiskAgain)
	{
		GConfig->LoadFromText(GGameIni, TEXT("[S]\nK=memory\n"));
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[S]\nK=disk\n"), *GGameIni));
		EXPECT_EQ(GConfig->GetStr(TEXT("S"), TEXT("K"), GGameIni).ToStdString(), "memory");
		GConfig->LoadFile(GGameIni);
		EXPECT_EQ(GConfig->GetStr(TEXT("S"), TEXT("K"), GGameIni).ToStdString(), "disk");
	}

	TEST_F(ConfigTest, EditingKeysAndSections)
	{
		GConfig->LoadFromText(GGameIni, TEXT("[B]\nK=1\nL=2\n[A]\nK=3\n"));
		TArray<FString> Names;
		EXPECT_TRUE(GConfig->GetSectionNames(GGameIni, Names));
		// Sections come back in the order they first appeared, not sorted by name.
		EXPECT_EQ(ToStd(Names), (std::vector<std::string>{ "B", "A" }));

		TArray<FString> Lines;
		EXPECT_TRUE(GConfig->GetSection(TEXT("B"), Lines, GGameIni));
		EXPECT_EQ(ToStd(Lines), (std::vector<std::string>{ "K=1", "L=2" }));

		EXPECT_TRUE(GConfig->RemoveKey(TEXT("B"), TEXT("K"), GGameIni));
		// Removal reports whether something was removed, so repeating it returns false, as does a
		// key name that was never used.
		EXPECT_FALSE(GConfig->RemoveKey(TEXT("B"), TEXT("K"), GGameIni));
		EXPECT_FALSE(GConfig->RemoveKey(TEXT("B"), TEXT("NeverSeenKeyName"), GGameIni));
		EXPECT_TRUE(GConfig->EmptySection(TEXT("A"), GGameIni));
		// Emptying a section removes the section itself, not just its keys.
		EXPECT_FALSE(GConfig->DoesSectionExist(TEXT("A"), GGameIni));

		// Setting an empty array clears the value L had from the loaded text.
		GConfig->SetArray(TEXT("B"), TEXT("L"), {}, GGameIni);
		EXPECT_EQ(Array(TEXT("B"), TEXT("L"), GGameIni), std::vector<std::string>{});
		GConfig->SetString(TEXT("B"), TEXT("M"), TEXT("first"), GGameIni);
		GConfig->SetString(TEXT("B"), TEXT("M"), TEXT("second"), GGameIni);
		// SetString replaces the current value, so setting a key twice leaves one entry and not an
		// array of two.
		EXPECT_EQ(Array(TEXT("B"), TEXT("M"), GGameIni), std::vector<std::string>{ "second" });
	}

	// A value set while one context is current must be invisible from another, and the two must
	// use different ini paths.
	TEST(ConfigProcessTests, EachProcessHasItsOwnConfiguration)
	{
		FProcessContext A(TEXT("ConfigA"));
		FProcessContext B(TEXT("ConfigB"));
		FString GameIniA;
		{
			FScopedProcessContext Scope(A);
			GConfig->SetString(TEXT("S"), TEXT("Who"), TEXT("A"), GGameIni);
			// Copied while A is current, because GGameIni names B's file once the scope changes.
			GameIniA = GGameIni;
			EXPECT_TRUE(GameIniA.StartsWith(A.GetRootDir()));
		}
		FScopedProcessContext Scope(B);
		EXPECT_FALSE(GGameIni.Equals(GameIniA, ESearchCase::CaseSensitive));
		FString Who;
		EXPECT_FALSE(GConfig->GetString(TEXT("S"), TEXT("Who"), Who, GGameIni));
	}

	// The file name follows the command line as it stands now: setting a new one changes
	// GGameUserSettingsIni at once, without a new process context.
	TEST(ConfigProcessTests, TheCommandLineNamesTheGameUserSettingsFile)
	{
		FProcessContext Process(TEXT("ConfigPie"));
		FScopedProcessContext Scope(Process);
		EXPECT_TRUE(GGameUserSettingsIni.EndsWith(TEXT("/Saved/Config/GameUserSettings.ini")));
		FCommandLine::Set(TEXT("-GameUserSettingsINI=PIEGameUserSettings2.ini -game"));
		EXPECT_EQ(GGameUserSettingsIni.ToStdString(), (FPaths::GeneratedConfigDir() + TEXT("PIEGameUserSettings2.ini")).ToStdString());
		// A path cannot move the file out of the process's directory.
		FCommandLine::Set(TEXT("-GameUserSettingsINI=../../etc/Evil.ini"));
		// Only the last part of the given path is kept, so ../../etc/Evil.ini becomes Evil.ini in
		// the generated configuration directory.
		EXPECT_EQ(GGameUserSettingsIni.ToStdString(), (FPaths::GeneratedConfigDir() + TEXT("Evil.ini")).ToStdString());
	}

	// Disabling configuration makes GConfig null for the current process, so code that may run in
	// such a process has to check the pointer before using it. Enabling it again brings GConfig
	// back.
	TEST(ConfigProcessTests, AProcessCanRunWithoutAConfigurationSystem)
	{
		FProcessContext Process(TEXT("NoConfig"));
		FScopedProcessContext Scope(Process);
		EXPECT_NE(GConfig, nullptr);
		FConfigCacheIni::SetEnabledForCurrentProcess(false);
		EXPECT_EQ(GConfig, nullptr);
		FConfigCacheIni::SetEnabledForCurrentProcess(true);
		EXPECT_NE(GConfig, nullptr);
	}
}
