/*
 * Exercises the file manager, the text and byte helpers built on it, and the path functions. The
 * file tests share a fixture that enters a process context of its own, and relative paths land in
 * that context's root directory. Files are written through one helper, changed or queried through
 * the manager, and read back to prove what is on disk. Path tests mostly compare pure text results
 * from tables, and enter a context just where a result depends on the process root.
 */
#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ProcessContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	class FileTest : public ::testing::Test
	{
	protected:
		// Member order matters: the context has to exist before the scope enters it, and at
		// teardown the scope is left before the context is destroyed. The fields are ready before
		// a test body runs.
		FProcessContext Process{ TEXT("FileTest") };
		FScopedProcessContext Scope{ Process };
		IFileManager& Files = IFileManager::Get();

		void Write(const TCHAR* Path, const char* Text)
		{
			// The encoding adds no byte order mark, so the file holds just the text. A failed
			// assertion returns from this helper alone; the calling test is marked failed but
			// carries on.
			ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(Text), Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		}
	};

	// One row of the delete table: the first two flags are the input, the last two are the
	// expected return value and whether the file has gone.
	struct FDeleteCase
	{
		bool bReadOnly;
		bool bEvenReadOnly;
		bool bExpectResult;
		bool bExpectGone;
	};

	class FileDeleteTest : public FileTest, public ::testing::WithParamInterface<FDeleteCase>
	{
	};

	TEST_P(FileDeleteTest, DeleteHonoursTheReadOnlyFlag)
	{
		const FDeleteCase& Case = GetParam();
		Write(TEXT("Saved/cmd.txt"), "Remote.Command 1\n");
		ASSERT_TRUE(Files.SetReadOnly(TEXT("Saved/cmd.txt"), Case.bReadOnly));
		EXPECT_EQ(Files.IsReadOnly(TEXT("Saved/cmd.txt")), Case.bReadOnly);
		// Opened after the setup, so that lines logged while the file was written or its flag was
		// set cannot count as delete errors.
		FScopedLogCapture Capture(TEXT("LogFileManager"));
		EXPECT_EQ(Files.Delete(TEXT("Saved/cmd.txt"), false, Case.bEvenReadOnly), Case.bExpectResult);
		EXPECT_EQ(!Files.FileExists(TEXT("Saved/cmd.txt")), Case.bExpectGone);
		// A refused delete reports itself.
		EXPECT_EQ(Capture.Contains(TEXT("Error deleting file")), !Case.bExpectResult);
	}

	// The one refused combination is a read-only file without the override: it returns false,
	// keeps the file and logs. The override does no harm on a writable file.
	INSTANTIATE_TEST_SUITE_P(Table, FileDeleteTest, ::testing::Values(
		FDeleteCase{ false, false, true, true },
		FDeleteCase{ false, true, true, true },
		FDeleteCase{ true, false, false, false },
		FDeleteCase{ true, true, true, true }),
		[](const ::testing::TestParamInfo<FDeleteCase>& Info)
		{
			// Test names must be unique and made of letters, digits or underscores; the third row
			// becomes ReadOnlyFileNotEvenReadOnly.
			return std::string(Info.param.bReadOnly ? "ReadOnlyFile" : "WritableFile") + (Info.param.bEvenReadOnly ? "EvenReadOnly" : "NotEvenReadOnly");
		});

	TEST_F(FileTest, DeletingAMissingFile)
	{
		FScopedLogCapture Capture(TEXT("LogFileManager"));
		// A missing file counts as deleted unless the second argument requires it to exist. With
		// that requirement the call fails, and the fourth argument decides whether the failure is
		// logged, which is why the capture holds 0 lines first and 1 after the call without it.
		EXPECT_TRUE(Files.Delete(TEXT("Missing.txt")));
		EXPECT_FALSE(Files.Delete(TEXT("Missing.txt"), true, false, true));
		EXPECT_EQ(Capture.Num(), 0);
		EXPECT_FALSE(Files.Delete(TEXT("Missing.txt"), true));
		EXPECT_EQ(Capture.Num(), 1);
		ASSERT_TRUE(Files.MakeDirectory(TEXT("ADirectory")));
		// A directory is refused even though existence is not required here, so the call does not
		// mistake it for a missing file.
		EXPECT_FALSE(Files.Delete(TEXT("ADirectory"), false, false, true));
		EXPECT_TRUE(Files.DirectoryExists(TEXT("ADirectory")));
	}

	TEST_F(FileTest, RelativePathsResolveInTheProcessRootAndAbsolutePathsAsGiven)
	{
		Write(TEXT("Saved/Relative.txt"), "r");
		const FString Absolute = FPaths::Combine(Process.GetRootDir(), TEXT("Saved/Relative.txt"));
		EXPECT_TRUE(Files.FileExists(*Absolute));

		FProcessContext Other(TEXT("FileOther"));
		// An absolute path into the other root lets the fixture's process write there while its
		// own scope is still active.
		const FString InOther = FPaths::Combine(Other.GetRootDir(), TEXT("cmd.txt"));
		Write(*InOther, "given by path");
		{
			// Within this block relative paths resolve in Other's root, so the first file
			// disappears from view and cmd.txt appears. When the block ends the fixture's process
			// is current again.
			FScopedProcessContext OtherScope(Other);
			EXPECT_FALSE(IFileManager::Get().FileExists(TEXT("Saved/Relative.txt")));
			EXPECT_TRUE(IFileManager::Get().FileExists(TEXT("cmd.txt")));
		}
		FString Text;
		EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *InOther));
		EXPECT_EQ(Text.ToStdString(), "given by path");
	}

	TEST_F(FileTest, TextRoundTripsInEveryEncoding)
	{
		const FString Ascii(TEXT("plain text\n"));
		// The escapes are UTF-8 letters of two, three and four bytes. The last lies beyond U+FFFF,
		// so UTF-16 has to store it as a surrogate pair.
		const FString Unicode(TEXT("Sp\xC3\xA9l\xE2\x82\xAC \xF0\x9F\x8E\xAE\n"));
		using E = FFileHelper::EEncodingOptions;
		for (const FString& Text : { Ascii, Unicode })
		{
			for (E Encoding : { E::AutoDetect, E::ForceAnsi, E::ForceUnicode, E::ForceUTF8, E::ForceUTF8WithoutBOM })
			{
				// Each pass overwrites the same file, and the load is not told the encoding, so it
				// has to work it out from the bytes. Even ForceAnsi must bring the non-ASCII text
				// back whole.
				ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, TEXT("Text.txt"), Encoding));
				FString Loaded;
				ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, TEXT("Text.txt")));
				EXPECT_EQ(Loaded.ToStdString(), Text.ToStdString()) << (int)Encoding;
			}
		}
		// As the engine does, automatic detection writes non-ASCII text as UTF-16 with a byte order mark.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Unicode, TEXT("Text.txt")));
		TArray<uint8> Bytes;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, TEXT("Text.txt")));
		// Fatal on a short file, because the next checks index the first two bytes. 0xFF followed
		// by 0xFE is the little-endian UTF-16 mark.
		ASSERT_GE(Bytes.Num(), 2);
		EXPECT_EQ(Bytes[0], 0xFF);
		EXPECT_EQ(Bytes[1], 0xFE);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Ascii, TEXT("Text.txt")));
		// Pure ASCII gets no mark and one byte per character: 11 bytes for these 11 characters.
		EXPECT_EQ(Files.FileSize(TEXT("Text.txt")), Ascii.Len());
	}

	TEST_F(FileTest, LinesDropEmptyOnesAndKeepWhiteSpace)
	{
		// Mixes the three line endings: CR LF, LF and a lone CR. The bare LF makes an empty line,
		// which is dropped, while the blanks around "spaced" stay and the last line needs no
		// ending.
		Write(TEXT("cmd.txt"), "first\r\n\n  spaced  \rlast");
		TArray<FString> Lines;
		ASSERT_TRUE(FFileHelper::LoadFileToStringArray(Lines, TEXT("cmd.txt")));
		std::vector<std::string> Got;
		for (const FString& Line : Lines)
		{
			Got.push_back(Line.ToStdString());
		}
		EXPECT_EQ(Got, (std::vector<std::string>{ "first", "  spaced  ", "last" }));
		EXPECT_FALSE(FFileHelper::LoadFileToStringArray(Lines, TEXT("Missing.txt")));
		// A failed load empties the array, so the three lines of the earlier load do not linger.
		EXPECT_EQ(Lines.Num(), 0);

		ASSERT_TRUE(FFileHelper::SaveStringArrayToFile({ TEXT("a"), TEXT("b") }, TEXT("out.txt")));
		FString Text;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, TEXT("out.txt")));
		// Every line gets an LF, the last one included.
		EXPECT_EQ(Text.ToStdString(), "a\nb\n");
	}

	TEST_F(FileTest, WritingHonoursReadOnlyAndTheWriteFlags)
	{
		Write(TEXT("Locked.txt"), "original");
		ASSERT_TRUE(Files.SetReadOnly(TEXT("Locked.txt"), true));
		// The refused write must also leave the old content whole, so the file is read back and
		// not just the result checked.
		EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("changed"), TEXT("Locked.txt"), FFileHelper::EEncodingOptions::AutoDetect, &Files, FILEWRITE_Silent));
		FString Text;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, TEXT("Locked.txt")));
		EXPECT_EQ(Text.ToStdString(), "original");
		EXPECT_TRUE(FFileHelper::SaveStringToFile(TEXT("changed"), TEXT("Locked.txt"), FFileHelper::EEncodingOptions::AutoDetect, &Files, FILEWRITE_EvenIfReadOnly));
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, TEXT("Locked.txt")));
		EXPECT_EQ(Text.ToStdString(), "changed");

		// Refused because the file exists, whatever the new content is.
		EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("x"), TEXT("Locked.txt"), FFileHelper::EEncodingOptions::AutoDetect, &Files, FILEWRITE_NoReplaceExisting));
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT(" more"), TEXT("Appended.txt")));
		// The first save created the file and this one adds to its end. The text is ASCII, so
		// automatic detection puts no byte order mark in the middle.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT(" more"), TEXT("Appended.txt"), FFileHelper::EEncodingOptions::AutoDetect, &Files, FILEWRITE_Append));
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, TEXT("Appended.txt")));
		EXPECT_EQ(Text.ToStdString(), " more more");
	}

	TEST_F(FileTest, BytesRoundTripAndLoadsAreBounded)
	{
		// Zero, 0x80 and 0xFF would be lost or altered if the bytes passed through text handling.
		const TArray<uint8> Bytes = { 0, 1, 2, 0xFF, 0x80 };
		// The save creates the missing parent directories itself.
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, TEXT("Deep/Nested/Dir/data.bin")));
		TArray<uint8> Loaded;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Loaded, TEXT("Deep/Nested/Dir/data.bin")));
		EXPECT_TRUE(Loaded == Bytes);
		// The file has 5 bytes and the limit is 4. The load fails as a whole instead of returning
		// the first 4, and the array, which held 5, is emptied.
		EXPECT_FALSE(Files.LoadFileBytes(TEXT("Deep/Nested/Dir/data.bin"), Loaded, 4, FILEREAD_Silent));
		EXPECT_EQ(Loaded.Num(), 0);
		EXPECT_EQ(Files.FileSize(TEXT("Deep/Nested/Dir/data.bin")), 5);
		// A missing file gives INDEX_NONE, which keeps it apart from an empty file of size 0.
		EXPECT_EQ(Files.FileSize(TEXT("Missing.bin")), INDEX_NONE);
	}

	TEST_F(FileTest, DirectoriesAndListing)
	{
		// Fails because A and A/B do not exist yet; the second argument of the next call asks for
		// the whole chain.
		EXPECT_FALSE(Files.MakeDirectory(TEXT("A/B/C")));
		EXPECT_TRUE(Files.MakeDirectory(TEXT("A/B/C"), true));
		EXPECT_TRUE(FPaths::DirectoryExists(FPaths::ProjectDir() + TEXT("A/B")));
		Write(TEXT("A/one.sav"), "1");
		Write(TEXT("A/two.SAV"), "2");
		Write(TEXT("A/three.txt"), "3");
		TArray<FString> Found;
		// The extension matches without regard to case, but names come back as they were written
		// and without their directory.
		Files.FindFiles(Found, TEXT("A"), TEXT(".sav"));
		ASSERT_EQ(Found.Num(), 2);
		EXPECT_TRUE(Found.Contains(TEXT("one.sav")));
		EXPECT_TRUE(Found.Contains(TEXT("two.SAV")));
		TArray<FString> Dirs;
		// The flags choose directories and leave files out. C is not listed, because the search
		// does not go below A.
		Files.FindFiles(Dirs, TEXT("A/*"), false, true);
		ASSERT_EQ(Dirs.Num(), 1);
		EXPECT_EQ(Dirs[0].ToStdString(), "B");
		// A still holds files and B, so it is refused until the third argument asks for the whole
		// tree.
		EXPECT_FALSE(Files.DeleteDirectory(TEXT("A")));
		EXPECT_TRUE(Files.DeleteDirectory(TEXT("A"), true, true));
		EXPECT_FALSE(Files.DirectoryExists(TEXT("A")));
	}

	TEST_F(FileTest, MoveAndCopy)
	{
		Write(TEXT("src.txt"), "payload");
		// The destination comes first and the source second, in Copy and Move alike. Both create
		// the destination's directory.
		EXPECT_EQ(Files.Copy(TEXT("Copies/copy.txt"), TEXT("src.txt")), (uint32)COPY_OK);
		EXPECT_TRUE(Files.Move(TEXT("Moved/moved.txt"), TEXT("src.txt")));
		EXPECT_FALSE(Files.FileExists(TEXT("src.txt")));
		// The destination exists from the move above, and the last argument forbids replacing it.
		EXPECT_FALSE(Files.Move(TEXT("Moved/moved.txt"), TEXT("Copies/copy.txt"), false));
		EXPECT_EQ(Files.Copy(TEXT("x.txt"), TEXT("missing.txt")), (uint32)COPY_Fail);
		FString Text;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, TEXT("Moved/moved.txt")));
		EXPECT_EQ(Text.ToStdString(), "payload");
	}

	// ------------------------------------------------------------------------------------------
	// FPaths

	TEST(PathsTests, TextHelpers)
	{
		// The table fixes the edges: just the last dot starts an extension, so c.tar.gz has the
		// base c.tar; a dot in a directory name does not count; a path that ends in a slash has an
		// empty file name; and backslashes separate too, but are kept in the directory part.
		struct FCase { const char* Path; const char* Clean; const char* Base; const char* Extension; const char* Dir; };
		const FCase Cases[] = {
			{ "a/b/c.txt", "c.txt", "c", "txt", "a/b" },
			{ "a\\b\\c.tar.gz", "c.tar.gz", "c.tar", "gz", "a\\b" },
			{ "noext", "noext", "noext", "", "" },
			{ "dir.d/file", "file", "file", "", "dir.d" },
			{ "/abs/", "", "", "", "/abs" },
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(FPaths::GetCleanFilename(Case.Path).ToStdString(), Case.Clean) << Case.Path;
			EXPECT_EQ(FPaths::GetBaseFilename(Case.Path).ToStdString(), Case.Base) << Case.Path;
			EXPECT_EQ(FPaths::GetExtension(Case.Path).ToStdString(), Case.Extension) << Case.Path;
			EXPECT_EQ(FPaths::GetPath(Case.Path).ToStdString(), Case.Dir) << Case.Path;
		}
		EXPECT_EQ(FPaths::GetExtension(TEXT("a.ini"), true).ToStdString(), ".ini");
		EXPECT_EQ(FPaths::GetBaseFilename(TEXT("a/b/c.txt"), false).ToStdString(), "a/b/c");
		EXPECT_EQ(FPaths::GetPathLeaf(TEXT("a/b/c/")).ToStdString(), "c");
		EXPECT_EQ(FPaths::ChangeExtension(TEXT("a/save.sav"), TEXT("bak")).ToStdString(), "a/save.bak");
		// Changing leaves a name without an extension alone, whereas SetExtension adds one. Either
		// way the dot is not doubled or lost.
		EXPECT_EQ(FPaths::ChangeExtension(TEXT("a/save"), TEXT("bak")).ToStdString(), "a/save");
		EXPECT_EQ(FPaths::SetExtension(TEXT("a/save"), TEXT(".bak")).ToStdString(), "a/save.bak");
	}

	TEST(PathsTests, CombineJoinsWithSingleSlashes)
	{
		EXPECT_EQ(FPaths::Combine(TEXT("a"), TEXT("b"), TEXT("c.txt")).ToStdString(), "a/b/c.txt");
		EXPECT_EQ(FPaths::Combine(FString(TEXT("a/")), TEXT("/b")).ToStdString(), "a/b");
		// Empty pieces add no slash. A slash that leads the first piece or ends the last one is
		// kept, as the next line shows.
		EXPECT_EQ(FPaths::Combine(TEXT(""), TEXT("b"), FString()).ToStdString(), "b");
		EXPECT_EQ(FPaths::Combine(TEXT("/root/"), TEXT("b/")).ToStdString(), "/root/b/");
		EXPECT_EQ(FPaths::Combine(TEXT("one")).ToStdString(), "one");
	}

	TEST(PathsTests, CollapsingAndFullPaths)
	{
		// When a ".." would climb above the start, the call returns false and leaves the text as
		// it was. In "a/../.." the first ".." cancels a, and the second has nothing left to
		// cancel.
		struct FCase { const char* In; bool bOk; const char* Out; };
		const FCase Cases[] = {
			{ "a/./b/../c", true, "a/c" },
			{ "/x/y/../../z/", true, "/z/" },
			{ "a/../..", false, "a/../.." },
			{ "../up", false, "../up" },
			{ "a\\b\\..\\c", true, "a/c" },
		};
		for (const FCase& Case : Cases)
		{
			FString Path(Case.In);
			EXPECT_EQ(FPaths::CollapseRelativeDirectories(Path), Case.bOk) << Case.In;
			EXPECT_EQ(Path.ToStdString(), Case.Out) << Case.In;
		}
		EXPECT_TRUE(FPaths::IsRelative(TEXT("Saved/x")));
		EXPECT_FALSE(FPaths::IsRelative(TEXT("/tmp/x")));
		EXPECT_FALSE(FPaths::IsRelative(TEXT("C:/x")));

		FProcessContext Process(TEXT("PathsProcess"));
		FScopedProcessContext Scope(Process);
		FString Root = Process.GetRootDir();
		// The expected paths below add their own slash, so the root must not end in one.
		FPaths::NormalizeDirectoryName(Root);
		EXPECT_EQ(FPaths::ConvertRelativePathToFull(TEXT("Saved/../Config/a.ini")).ToStdString(), (Root + TEXT("/Config/a.ini")).ToStdString());
		EXPECT_EQ(FPaths::ConvertRelativePathToFull(TEXT("/tmp//x/./y")).ToStdString(), "/tmp/x/y");
		// With two arguments the first is the base, and the process root plays no part.
		EXPECT_EQ(FPaths::ConvertRelativePathToFull(TEXT("/base"), TEXT("rel")).ToStdString(), "/base/rel");
		EXPECT_EQ(FPaths::ProjectDir().ToStdString(), (Root + TEXT("/")).ToStdString());
		EXPECT_EQ(FPaths::ProjectSavedDir().ToStdString(), (Root + TEXT("/Saved/")).ToStdString());
		EXPECT_EQ(FPaths::ProjectConfigDir().ToStdString(), (Root + TEXT("/Config/")).ToStdString());
		EXPECT_EQ(FPaths::EngineDir().ToStdString(), (Root + TEXT("/Engine/")).ToStdString());
	}

	TEST(PathsTests, EachProcessHasItsOwnDirectories)
	{
		FProcessContext A(TEXT("PathsA"));
		FProcessContext B(TEXT("PathsB"));
		FString SavedA;
		{
			FScopedProcessContext Scope(A);
			// Copied out while A is current, because the same call answers for B once the next
			// scope is entered.
			SavedA = FPaths::ProjectSavedDir();
		}
		FScopedProcessContext Scope(B);
		EXPECT_NE(SavedA.ToStdString(), FPaths::ProjectSavedDir().ToStdString());
	}
}
