// FMemoryFileManager: one directory tree (the mount) kept in memory in place of the disk, every other
// path passed to the file system below it; the engine's way of wrapping its platform file with
// another. Inside the mount it answers as the disk does: the same results, the same log lines, the
// same read-only rules, missing parent directories made by a write. Paths resolve as on the disk
// (relative ones against the current process's root) and letter case counts.
// Installed in place of the disk with IFileManager::Install or, for a scope, FScopedFileManager.
#pragma once

#include "HAL/FileManager.h"

#include <map>
#include <mutex>
#include <string>

class CORE_API FMemoryFileManager final : public IFileManager
{
public:
	/** MountDir (absolute, or relative to the current process's root) starts as an empty directory. */
	explicit FMemoryFileManager(const FString& MountDir, IFileManager& Below = IFileManager::GetDisk());

	bool FileExists(const TCHAR* Filename) override;
	bool DirectoryExists(const TCHAR* InDirectory) override;
	bool Delete(const TCHAR* Filename, bool RequireExists = false, bool EvenReadOnly = false, bool Quiet = false) override;
	bool IsReadOnly(const TCHAR* Filename) override;
	bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) override;
	bool MakeDirectory(const TCHAR* Path, bool Tree = false) override;
	bool DeleteDirectory(const TCHAR* Path, bool RequireExists = false, bool Tree = false) override;
	int64 FileSize(const TCHAR* Filename) override;
	bool Move(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false, bool Attributes = false, bool bDoNotRetryOrError = false) override;
	uint32 Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false, bool Attributes = false) override;
	void FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories) override;
	using IFileManager::FindFiles;
	bool LoadFileBytes(const TCHAR* Filename, TArray<uint8>& OutBytes, int64 MaxSize = MaxLoadFileSize, uint32 ReadFlags = 0) override;
	bool SaveFileBytes(const TCHAR* Filename, const uint8* Data, int64 Size, uint32 WriteFlags = 0) override;

	/** The mount's full path, without a trailing '/'. */
	const FString& GetMountDir() const { return Mount; }

private:
	struct FEntry
	{
		bool bDirectory = false;
		bool bReadOnly = false;
		TArray<uint8> Bytes;
	};
	using FEntries = std::map<std::string, FEntry>;

	/** A path as the disk resolves it. */
	struct FPath
	{
		/** Without a trailing '/' (the root "/" stays). */
		std::string Key;
		/** It ended in '/': only a directory can be there. */
		bool bDirectoryOnly = false;
		/** As the disk's log lines show it. */
		std::string Shown() const { return bDirectoryOnly ? Key + "/" : Key; }
	};

	/** Resolves the path; true when it lies in the mount. */
	bool InMount(const TCHAR* Filename, FPath& OutPath) const;
	FEntry* Find(const std::string& Full);
	/** What is at the path: nothing for a file named with a trailing '/'. */
	FEntry* Find(const FPath& Path);
	/** Makes the directory and every missing parent up to the mount; false when a file is in the way. */
	bool MakeTree(const std::string& Full);
	bool ParentIsDirectory(const std::string& Full);
	bool HasChildren(const std::string& Full) const;
	void EraseTree(const std::string& Full);

	FString Mount;
	std::string MountKey;
	IFileManager& Lower;
	std::recursive_mutex Mutex;
	FEntries Entries;
};

/** Installs a file system for the scope's life, then puts back the one it replaced. */
class FScopedFileManager
{
public:
	explicit FScopedFileManager(IFileManager& FileSystem) : Previous(IFileManager::Install(&FileSystem)) {}
	~FScopedFileManager() { IFileManager::Install(Previous); }
	FScopedFileManager(const FScopedFileManager&) = delete;
	FScopedFileManager& operator=(const FScopedFileManager&) = delete;

private:
	IFileManager* Previous;
};
