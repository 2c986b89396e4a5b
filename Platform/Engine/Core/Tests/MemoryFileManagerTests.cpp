// The in-memory file system answers every call as the disk does: each case runs the same calls once
// on the disk and once in memory, and both give the same results and log the same lines.
#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "HAL/MemoryFileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ProcessContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
	/** What a run of calls answered, in order, with the process's root written as "<root>". */
	class FTranscript
	{
	public:
		// Root is cut back to end without a slash, so a logged path is matched whether it goes on
		// below the root or names the root itself. "/tmp/p/" becomes "/tmp/p", and
		// "/tmp/p/cmd.txt" is later written as "<root>/cmd.txt".
		explicit FTranscript(const FString& InRoot) : Root(InRoot.ToStdString())
		{
			// Stops at one character, so trimming never turns a root of "/" into an empty string.
			// AddLog searches for Root, and an empty string matches at every position, which would
			// keep its loop going for ever.
			while (Root.size() > 1 && Root.back() == '/') { Root.pop_back(); }
		}

		void Add(const std::string& Call, const std::string& Answer) { Lines.push_back(Call + " -> " + Answer); }
		// The std::string around the choice is needed: a bare const char* converts to bool before
		// it converts to std::string, so this overload would call itself without end. For the same
		// reason a case must pass text answers as std::string, not as a literal.
		void Add(const std::string& Call, bool bAnswer) { Add(Call, std::string(bAnswer ? "true" : "false")); }
		// Callers with other integer types cast to int64 first. A uint32 or an int32 converts
		// equally well to bool and to int64, so without the cast the call is ambiguous.
		void Add(const std::string& Call, int64 Answer) { Add(Call, std::to_string(Answer)); }
		// Called once after a run, while the capture is still alive, so the log lines stand behind
		// all the answers. Their order among themselves is compared, but not which call logged
		// which line.
		void AddLog(const FScopedLogCapture& Capture)
		{
			for (const FString& Message : Capture.Messages())
			{
				std::string Line = Message.ToStdString();
				// The two runs have different root directories, so every occurrence must be
				// replaced before the lines can be equal. The search goes on from the place just
				// replaced, which lets one message hold several paths.
				for (size_t At = Line.find(Root); At != std::string::npos; At = Line.find(Root, At))
				{
					Line.replace(At, Root.size(), "<root>");
				}
				Lines.push_back("log: " + Line);
			}
		}

		std::vector<std::string> Lines;

	private:
		std::string Root;
	};

	struct FFileCase
	{
		const char* Name;
		// Called twice by the test, with a different manager and transcript each time, so a case
		// must keep no state between calls.
		std::function<void(IFileManager&, FTranscript&)> Run;
	};

	// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
	// failure would show the raw bytes of the struct.
	void PrintTo(const FFileCase& Case, std::ostream* Out) { *Out << Case.Name; }

	// The quotes keep an empty file, recorded as two quote marks, apart from a load that failed.
	// No manager is passed in: the helper reads the run's files because the test has that manager
	// installed while the case runs.
	std::string Text(const TCHAR* Path)
	{
		FString Loaded;
		return FFileHelper::LoadFileToString(Loaded, Path) ? "\"" + Loaded.ToStdString() + "\"" : std::string("failed");
	}

	// Brackets make empty lines and spaces at either end visible. Whatever is in the array is
	// written even after a failed load, so "false" followed by lines would show up as a
	// difference.
	std::string Lines(const TCHAR* Path)
	{
		TArray<FString> Loaded;
		std::string Out = FFileHelper::LoadFileToStringArray(Loaded, Path) ? "true" : "false";
		for (const FString& Line : Loaded) { Out += " [" + Line.ToStdString() + "]"; }
		return Out;
	}

	// The names stay in the order FindFiles gave them, unsorted, so the memory run must match the
	// disk's order as well as its set of names.
	std::string Listing(IFileManager& Files, const TCHAR* Wildcard, bool bFiles, bool bDirectories)
	{
		TArray<FString> Found;
		Files.FindFiles(Found, Wildcard, bFiles, bDirectories);
		std::string Out;
		for (const FString& Name : Found) { Out += Name.ToStdString() + " "; }
		return Out;
	}

	// Writes through the installed manager, which during a run is the same object as the case's
	// Files argument. WriteFlags takes the FILEWRITE_ values, and 0 asks for a plain write.
	bool Save(const char* Text, const TCHAR* Path, uint32 WriteFlags = 0)
	{
		return FFileHelper::SaveStringToFile(FString(Text), Path, FFileHelper::EEncodingOptions::AutoDetect, &IFileManager::Get(), WriteFlags);
	}

	// No case states the right answer; the disk run supplies it. Calls inside a case build on what
	// earlier ones left behind, so moving or removing one can change the meaning of those after
	// it. Paths are mostly relative, which lets the same lambda work under either process's root.
	const FFileCase Cases[] = {
		{ "MissingFile", [](IFileManager& Files, FTranscript& Out)
		{
			Out.Add("exists", Files.FileExists(TEXT("cmd.txt")));
			Out.Add("size", Files.FileSize(TEXT("cmd.txt")));
			Out.Add("text", Text(TEXT("cmd.txt")));
			Out.Add("lines", Lines(TEXT("cmd.txt")));
			Out.Add("read-only", Files.IsReadOnly(TEXT("cmd.txt")));
			Out.Add("set read-only", Files.SetReadOnly(TEXT("cmd.txt"), true));
			Out.Add("delete", Files.Delete(TEXT("cmd.txt")));
			// The flags after the path mean, in order: the file must exist, delete even if
			// read-only, and stay quiet. The quiet and the loud call may give the same answer, but
			// the captured log lines tell them apart.
			Out.Add("delete quietly, required", Files.Delete(TEXT("cmd.txt"), true, false, true));
			Out.Add("delete, required", Files.Delete(TEXT("cmd.txt"), true));
			Out.Add("missing directory", Files.DirectoryExists(TEXT("Nowhere")));
			Out.Add("delete missing directory", Files.DeleteDirectory(TEXT("Nowhere")));
			Out.Add("delete missing directory, required", Files.DeleteDirectory(TEXT("Nowhere"), true));
		} },
		{ "EmptyFile", [](IFileManager& Files, FTranscript& Out)
		{
			Out.Add("save", Save("", TEXT("cmd.txt")));
			Out.Add("exists", Files.FileExists(TEXT("cmd.txt")));
			Out.Add("size", Files.FileSize(TEXT("cmd.txt")));
			Out.Add("text", Text(TEXT("cmd.txt")));
			Out.Add("lines", Lines(TEXT("cmd.txt")));
			// The file holds nothing but line ends, in all three styles. A failed save is recorded
			// as "not saved", so it can't pass for a file without lines.
			Out.Add("blank lines", Save("\r\n\n\r", TEXT("cmd.txt")) ? Lines(TEXT("cmd.txt")) : "not saved");
		} },
		{ "ReadBack", [](IFileManager& Files, FTranscript& Out)
		{
			// One file mixes "\r\n", "\n" and a lone "\r", with a blank line and a padded one, so
			// splitting and trimming are both put to the test.
			Out.Add("save", Save("first\r\n\n  spaced  \rlast", TEXT("Saved/cmd.txt")));
			Out.Add("lines", Lines(TEXT("Saved/cmd.txt")));
			// From here one file is named in several ways: with a "." segment, plainly, with
			// doubled slashes and with a slash at the end. The in-memory lookup has to resolve
			// each spelling as the disk does.
			Out.Add("through the absolute path", Text(*FPaths::ConvertRelativePathToFull(TEXT("Saved/./cmd.txt"))));
			Out.Add("through a plain absolute path", Text(*FPaths::ConvertRelativePathToFull(TEXT("Saved/cmd.txt"))));
			Out.Add("through doubled slashes", Text(*(FPaths::ProjectDir() + TEXT("/Saved//cmd.txt"))));
			Out.Add("through a trailing slash", Text(*(FPaths::ProjectDir() + TEXT("Saved/cmd.txt/"))));
			// The literal is ten bytes of UTF-8 for six characters, as the accented letter takes
			// two bytes and the last symbol four. The size recorded next therefore shows which
			// encoding the save chose, and the append after it must fit in with that encoding.
			Out.Add("save unicode", Save("Sp\xC3\xA9l \xF0\x9F\x8E\xAE", TEXT("Saved/cmd.txt")));
			Out.Add("unicode size", Files.FileSize(TEXT("Saved/cmd.txt")));
			Out.Add("unicode text", Text(TEXT("Saved/cmd.txt")));
			Out.Add("append", Save(" more", TEXT("Saved/cmd.txt"), FILEWRITE_Append));
			Out.Add("appended size", Files.FileSize(TEXT("Saved/cmd.txt")));
			// A zero byte and two bytes that aren't valid UTF-8 on their own: a store that treated
			// contents as text would damage them. The length of five is what the limits of 4 and 5
			// below are set against.
			const TArray<uint8> Bytes = { 0, 1, 2, 0xFF, 0x80 };
			Out.Add("save bytes", FFileHelper::SaveArrayToFile(Bytes, TEXT("Deep/Nested/data.bin")));
			TArray<uint8> Loaded;
			Out.Add("load bytes", FFileHelper::LoadFileToArray(Loaded, TEXT("Deep/Nested/data.bin")) && Loaded == Bytes);
			// A file bigger than the caller's limit is not read at all, not read in part.
			Out.Add("load over the limit", Files.LoadFileBytes(TEXT("Deep/Nested/data.bin"), Loaded, 4));
			// Loaded still held the five bytes of the earlier load when the refused one began, so
			// this count shows what a refusal does to the caller's array.
			Out.Add("left after the refused load", (int64)Loaded.Num());
			Out.Add("load over the limit quietly", Files.LoadFileBytes(TEXT("Deep/Nested/data.bin"), Loaded, 4, FILEREAD_Silent));
			// Five bytes against a limit of five: the file isn't bigger than the limit, so this is
			// the boundary where the load goes through.
			Out.Add("load at the limit", Files.LoadFileBytes(TEXT("Deep/Nested/data.bin"), Loaded, 5) && Loaded == Bytes);
			Out.Add("a directory is no file", Files.FileExists(TEXT("Deep/Nested")));
			Out.Add("a directory reads as nothing", Text(TEXT("Deep/Nested")));
			Out.Add("a directory has no size", Files.FileSize(TEXT("Deep/Nested")));
		} },
		{ "Delete", [](IFileManager& Files, FTranscript& Out)
		{
			Out.Add("save", Save("Remote.Command 1\n", TEXT("cmd.txt")));
			Out.Add("delete", Files.Delete(TEXT("cmd.txt")));
			// Recorded negated, so "true" means the file is gone.
			Out.Add("gone", !Files.FileExists(TEXT("cmd.txt")));
			Out.Add("text after delete", Text(TEXT("cmd.txt")));
			Out.Add("save again", Save("again", TEXT("cmd.txt")));
			Out.Add("set read-only", Files.SetReadOnly(TEXT("cmd.txt"), true));
			Out.Add("is read-only", Files.IsReadOnly(TEXT("cmd.txt")));
			Out.Add("delete read-only", Files.Delete(TEXT("cmd.txt")));
			// Repeats the refused delete with the quiet flag, so that the log shows what the flag
			// holds back.
			Out.Add("delete read-only quietly", Files.Delete(TEXT("cmd.txt"), false, false, true));
			Out.Add("still there", Files.FileExists(TEXT("cmd.txt")));
			Out.Add("delete even read-only", Files.Delete(TEXT("cmd.txt"), false, true));
			Out.Add("gone at last", !Files.FileExists(TEXT("cmd.txt")));
			Out.Add("make directory", Files.MakeDirectory(TEXT("ADirectory")));
			Out.Add("delete a directory as a file", Files.Delete(TEXT("ADirectory")));
			Out.Add("directory stays", Files.DirectoryExists(TEXT("ADirectory")));
		} },
		{ "WriteFlags", [](IFileManager& Files, FTranscript& Out)
		{
			Out.Add("save", Save("original", TEXT("Locked.txt")));
			Out.Add("set read-only", Files.SetReadOnly(TEXT("Locked.txt"), true));
			Out.Add("write read-only", Save("changed", TEXT("Locked.txt")));
			Out.Add("write read-only quietly", Save("changed", TEXT("Locked.txt"), FILEWRITE_Silent));
			Out.Add("text kept", Text(TEXT("Locked.txt")));
			Out.Add("write even read-only", Save("changed", TEXT("Locked.txt"), FILEWRITE_EvenIfReadOnly));
			// The forced write went to a read-only file; this records whether the mark outlives
			// the write.
			Out.Add("read-only after", Files.IsReadOnly(TEXT("Locked.txt")));
			Out.Add("text changed", Text(TEXT("Locked.txt")));
			Out.Add("no replacing", Save("x", TEXT("Locked.txt"), FILEWRITE_NoReplaceExisting));
			Out.Add("a file in the way of a parent", Save("x", TEXT("Locked.txt/inner.txt")));
			// The save is tried only if the directory was made, and its result is negated: "true"
			// means that the directory exists and the write onto it was refused.
			Out.Add("a directory in the way", Files.MakeDirectory(TEXT("Dir")) && !Save("x", TEXT("Dir")));
			// Asks for the whole tree although the first part of the path is a file, so making
			// parents can't simply fill in what is missing.
			Out.Add("tree through a file", Files.MakeDirectory(TEXT("Locked.txt/A/B"), true));
		} },
		{ "Directories", [](IFileManager& Files, FTranscript& Out)
		{
			Out.Add("make without parents", Files.MakeDirectory(TEXT("A/B/C")));
			Out.Add("make a tree", Files.MakeDirectory(TEXT("A/B/C"), true));
			Out.Add("parent made", Files.DirectoryExists(TEXT("A/B")));
			Out.Add("make again", Files.MakeDirectory(TEXT("A/B")));
			Out.Add("save one", Save("1", TEXT("A/one.sav")));
			// The extension is in capitals on purpose: the search for ".sav" below shows whether
			// case counts.
			Out.Add("save two", Save("2", TEXT("A/two.SAV")));
			Out.Add("save three", Save("3", TEXT("A/three.txt")));
			Out.Add("save below", Save("4", TEXT("A/B/four.sav")));
			// "AB" begins with "A" but isn't inside it. Deleting the tree "A" by comparing bare
			// path prefixes would take this file along.
			Out.Add("a sibling with the same start", Save("5", TEXT("AB/five.sav")));
			TArray<FString> Found;
			// This overload takes a directory and an extension instead of a wildcard path, so
			// Listing can't be used for it.
			Files.FindFiles(Found, TEXT("A"), TEXT(".sav"));
			std::string Names;
			for (const FString& Name : Found) { Names += Name.ToStdString() + " "; }
			Out.Add("by extension", Names);
			Out.Add("files", Listing(Files, TEXT("A/*"), true, false));
			Out.Add("directories", Listing(Files, TEXT("A/*"), false, true));
			Out.Add("wildcard", Listing(Files, TEXT("A/t*"), true, true));
			Out.Add("missing directory", Listing(Files, TEXT("Nowhere/*"), true, true));
			// The directory still has files and no tree flag is given. The next call sets the
			// second flag, which asks for the contents to go too.
			Out.Add("delete a full one", Files.DeleteDirectory(TEXT("A")));
			Out.Add("delete a tree", Files.DeleteDirectory(TEXT("A"), true, true));
			// "false" is the answer for a clean removal: either the directory or the deepest file
			// still being there makes it "true".
			Out.Add("tree gone", Files.DirectoryExists(TEXT("A")) || Files.FileExists(TEXT("A/B/four.sav")));
			Out.Add("sibling stays", Files.FileExists(TEXT("AB/five.sav")));
			Out.Add("delete an empty one", Files.MakeDirectory(TEXT("Empty")) && Files.DeleteDirectory(TEXT("Empty"), true));
			Out.Add("delete a file as a directory", Files.DeleteDirectory(TEXT("AB/five.sav"), true));
		} },
		{ "MoveAndCopy", [](IFileManager& Files, FTranscript& Out)
		{
			Out.Add("save", Save("payload", TEXT("src.txt")));
			// Copy and Move take the destination first and the source second. Copy answers with a
			// code and not a bool, so the number itself is recorded and the kind of failure is
			// compared too.
			Out.Add("copy", (int64)Files.Copy(TEXT("Copies/copy.txt"), TEXT("src.txt")));
			Out.Add("move", Files.Move(TEXT("Moved/moved.txt"), TEXT("src.txt")));
			Out.Add("source gone", Files.FileExists(TEXT("src.txt")));
			Out.Add("moved text", Text(TEXT("Moved/moved.txt")));
			Out.Add("no replacing", Files.Move(TEXT("Moved/moved.txt"), TEXT("Copies/copy.txt"), false));
			Out.Add("copy a missing file", (int64)Files.Copy(TEXT("x.txt"), TEXT("missing.txt")));
			Out.Add("move a missing file", Files.Move(TEXT("x.txt"), TEXT("missing.txt")));
			Out.Add("set read-only", Files.SetReadOnly(TEXT("Moved/moved.txt"), true));
			Out.Add("copy over read-only", (int64)Files.Copy(TEXT("Moved/moved.txt"), TEXT("Copies/copy.txt")));
			Out.Add("copy over read-only, even so", (int64)Files.Copy(TEXT("Moved/moved.txt"), TEXT("Copies/copy.txt"), true, true));
			// Folds two facts into one answer: the copy succeeded, and the read-only mark of the
			// source didn't come along with the contents.
			Out.Add("copy of a read-only file", (int64)Files.Copy(TEXT("Copies/second.txt"), TEXT("Moved/moved.txt")) == COPY_OK && !Files.IsReadOnly(TEXT("Copies/second.txt")));
			Out.Add("copy onto a directory", (int64)Files.Copy(TEXT("Moved"), TEXT("Copies/copy.txt")));
			Out.Add("move onto a directory", Files.Move(TEXT("Moved"), TEXT("Copies/copy.txt")));
			Out.Add("move a directory", Files.Move(TEXT("Renamed"), TEXT("Copies")));
			// Reads the same file under the new and the old directory name, so a move that left
			// the contents behind would show.
			Out.Add("its files moved", Text(TEXT("Renamed/copy.txt")) + " " + Text(TEXT("Copies/copy.txt")));
			// The destination lies below the source, so carrying this out would put the directory
			// inside itself.
			Out.Add("move a directory into itself", Files.Move(TEXT("Renamed/Inner"), TEXT("Renamed")));
			// "Moved" still holds moved.txt, so the target is a directory with something in it.
			Out.Add("move onto a full directory", Files.Move(TEXT("Renamed"), TEXT("Moved")));
		} },
		{ "TrailingSlash", [](IFileManager& Files, FTranscript& Out)
		{
			// A name ending in '/' can only be a directory's.
			Out.Add("save", Save("x", TEXT("cmd.txt")));
			Out.Add("a file as a directory", Files.FileExists(TEXT("cmd.txt/")));
			Out.Add("its size", Files.FileSize(TEXT("cmd.txt/")));
			Out.Add("its text", Text(TEXT("cmd.txt/")));
			Out.Add("delete it, required", Files.Delete(TEXT("cmd.txt/"), true));
			Out.Add("delete it", Files.Delete(TEXT("cmd.txt/")));
			Out.Add("the file stays", Files.FileExists(TEXT("cmd.txt")));
			Out.Add("write to it", Save("y", TEXT("cmd.txt/")));
			Out.Add("make it a directory", Files.MakeDirectory(TEXT("cmd.txt/")));
			Out.Add("write to a new one", Save("y", TEXT("NewDir/")));
			// Records what the write just before left on its path, apart from the answer the write
			// itself gave. The delete and the directory move below work on this same "NewDir".
			Out.Add("which is made a directory", Files.DirectoryExists(TEXT("NewDir/")));
			Out.Add("delete a directory as a file", Files.Delete(TEXT("NewDir/")));
			Out.Add("move a file to it", Files.Move(TEXT("Moved.txt/"), TEXT("cmd.txt")));
			Out.Add("move a directory to it", Files.Move(TEXT("Renamed/"), TEXT("NewDir")));
			// Needs both halves: the new name exists and the old one is gone.
			Out.Add("moved", Files.DirectoryExists(TEXT("Renamed")) && !Files.DirectoryExists(TEXT("NewDir")));
			Out.Add("copy to it", (int64)Files.Copy(TEXT("Copied/"), TEXT("cmd.txt")));
			Out.Add("copy made a directory", Files.DirectoryExists(TEXT("Copied")));
		} },
	};

	class MemoryFileManagerTest : public ::testing::TestWithParam<FFileCase>
	{
	};

	// Runs the case under two processes, each with its own root, first on the disk for the
	// reference and then in memory. The inner blocks end each run, so the capture, the installed
	// manager and the process scope are undone before the transcripts are compared.
	TEST_P(MemoryFileManagerTest, AnswersAsTheDiskDoes)
	{
		const FFileCase& Case = GetParam();
		FProcessContext DiskProcess(TEXT("FileOnDisk"));
		FTranscript OnDisk(DiskProcess.GetRootDir());
		{
			FScopedProcessContext Scope(DiskProcess);
			FScopedLogCapture Capture(TEXT("LogFileManager"));
			// Stops the test if an earlier one left a manager installed, since the reference run
			// would then not come from the disk.
			ASSERT_EQ(&IFileManager::Get(), &IFileManager::GetDisk());
			Case.Run(IFileManager::Get(), OnDisk);
			OnDisk.AddLog(Capture);
		}

		FProcessContext MemoryProcess(TEXT("FileInMemory"));
		FTranscript InMemory(MemoryProcess.GetRootDir());
		{
			FScopedProcessContext Scope(MemoryProcess);
			FMemoryFileManager Memory(MemoryProcess.GetRootDir());
			// Declared after Memory, so it is destroyed first and the manager is taken out of use
			// before the object goes away.
			FScopedFileManager Installed(Memory);
			FScopedLogCapture Capture(TEXT("LogFileManager"));
			ASSERT_EQ(&IFileManager::Get(), &Memory);
			Case.Run(IFileManager::Get(), InMemory);
			InMemory.AddLog(Capture);
			// None of it reached the disk.
			TArray<FString> OnTheDisk;
			// Asks the disk directly, past the installed manager. Looking at the top level is
			// enough, because a file further down would need a directory there.
			IFileManager::GetDisk().FindFiles(OnTheDisk, *FPaths::Combine(MemoryProcess.GetRootDir(), TEXT("*")), true, true);
			EXPECT_EQ(OnTheDisk.Num(), 0) << (OnTheDisk.Num() > 0 ? OnTheDisk[0].ToStdString() : "");
		}
		EXPECT_EQ(&IFileManager::Get(), &IFileManager::GetDisk());
		// Two empty transcripts would be equal, so a case that recorded nothing must fail here.
		ASSERT_FALSE(OnDisk.Lines.empty());
		EXPECT_EQ(InMemory.Lines, OnDisk.Lines);
	}

	// The case name becomes part of the test name, so names in the table must be unique and made
	// of letters, digits and underscores.
	INSTANTIATE_TEST_SUITE_P(Table, MemoryFileManagerTest, ::testing::ValuesIn(Cases),
		[](const ::testing::TestParamInfo<FFileCase>& Info) { return std::string(Info.param.Name); });

	// Mounts memory on one subdirectory and checks which layer holds each file, by asking the disk
	// directly and through the installed manager.
	TEST(MemoryFileManagerLayerTest, PathsOutsideTheMountGoToTheLayerBelow)
	{
		FProcessContext Process(TEXT("FileMounted"));
		// Never made current; it only lends a root directory that lies outside the mount.
		FProcessContext Other(TEXT("FileBelow"));
		FScopedProcessContext Scope(Process);
		// The relative mount directory is resolved against the current process, so the scope above
		// has to be in place first.
		FMemoryFileManager Memory(TEXT("Saved"));
		EXPECT_EQ(Memory.GetMountDir().ToStdString(), FPaths::ConvertRelativePathToFull(TEXT("Saved")).ToStdString());
		FScopedFileManager Installed(Memory);
		IFileManager& Disk = IFileManager::GetDisk();

		const FString Below = FPaths::Combine(Other.GetRootDir(), TEXT("below.txt"));
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("on disk"), *Below));
		EXPECT_TRUE(Disk.FileExists(*Below));
		EXPECT_TRUE(IFileManager::Get().FileExists(*Below));

		// The mount holds "Saved" alone: a sibling whose name starts the same lies outside it.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("in memory"), TEXT("Saved/cmd.txt")));
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("on disk too"), TEXT("SavedGames/cmd.txt")));
		EXPECT_FALSE(Disk.FileExists(TEXT("Saved/cmd.txt")));
		EXPECT_TRUE(Disk.FileExists(TEXT("SavedGames/cmd.txt")));

		// A file moves between the layers as a copy and a delete.
		EXPECT_TRUE(IFileManager::Get().Move(TEXT("Saved/moved.txt"), *Below));
		EXPECT_FALSE(Disk.FileExists(*Below));
		EXPECT_EQ(Text(TEXT("Saved/moved.txt")), "\"on disk\"");
		// The way back, from memory to disk. The move above removed the destination, so this copy
		// creates the file anew.
		EXPECT_EQ(IFileManager::Get().Copy(*Below, TEXT("Saved/cmd.txt")), (uint32)COPY_OK);
		FString OnDisk;
		ASSERT_TRUE(FFileHelper::LoadFileToString(OnDisk, *Below));
		EXPECT_EQ(OnDisk.ToStdString(), "in memory");
		EXPECT_TRUE(IFileManager::Get().FileExists(TEXT("Saved/cmd.txt")));
	}

	// Nests two managers over the same directory and checks that each scope, on ending, brings
	// back the manager that was installed before it.
	TEST(MemoryFileManagerLayerTest, InstallingPutsBackWhatWasThere)
	{
		FProcessContext Process(TEXT("FileInstall"));
		FScopedProcessContext Scope(Process);
		FMemoryFileManager Outer(Process.GetRootDir());
		FMemoryFileManager Inner(Process.GetRootDir(), Outer);
		ASSERT_EQ(&IFileManager::Get(), &IFileManager::GetDisk());
		{
			FScopedFileManager InstallOuter(Outer);
			{
				FScopedFileManager InstallInner(Inner);
				EXPECT_EQ(&IFileManager::Get(), &Inner);
			}
			EXPECT_EQ(&IFileManager::Get(), &Outer);
			// Each layer has files of its own, and the disk none of them.
			ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("outer"), TEXT("cmd.txt")));
			// Inner was built on top of Outer, yet it doesn't find Outer's file: a path inside a
			// layer's own mount is answered by that layer alone and not passed down.
			EXPECT_FALSE(Inner.FileExists(TEXT("cmd.txt")));
		}
		EXPECT_EQ(&IFileManager::Get(), &IFileManager::GetDisk());
		EXPECT_FALSE(IFileManager::Get().FileExists(TEXT("cmd.txt")));
	}
}
