// IFileManager: the engine's file system access. A relative path resolves against the current
// process's root directory (FPaths::ConvertRelativePathToFull); an absolute path is used as
// given. The read-only attribute is the file's write permission bits.
//
// Get() is the disk unless another file system was installed in its place (the engine lets its
// platform file be wrapped or replaced the same way); HAL/MemoryFileManager.h has one that keeps a
// directory tree in memory.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

enum EFileWrite
{
	FILEWRITE_None = 0x00,
	FILEWRITE_NoFail = 0x01,
	FILEWRITE_NoReplaceExisting = 0x02,
	FILEWRITE_EvenIfReadOnly = 0x04,
	FILEWRITE_Append = 0x08,
	FILEWRITE_AllowRead = 0x10,
	FILEWRITE_Silent = 0x20
};

enum EFileRead
{
	FILEREAD_None = 0x00,
	FILEREAD_NoFail = 0x01,
	FILEREAD_Silent = 0x02,
	FILEREAD_AllowWrite = 0x04
};

enum ECopyResult
{
	COPY_OK = 0x00,
	COPY_Fail = 0x01,
	COPY_Canceled = 0x02
};

class CORE_API IFileManager
{
public:
	/** Files bigger than this are not loaded whole (LoadFileBytes fails). */
	static constexpr int64 MaxLoadFileSize = 256ll * 1024 * 1024;

	/** The file system in use: the installed one, else the disk. */
	static IFileManager& Get();
	/** The disk, whatever is installed (the layer below one that wraps it). */
	static IFileManager& GetDisk();
	/**
	 * Puts a file system in place of the current one for every later Get(); nullptr puts the disk
	 * back. Returns the one it replaced (nullptr for the disk). The caller keeps it alive meanwhile.
	 */
	static IFileManager* Install(IFileManager* FileSystem);

	virtual ~IFileManager() = default;

	virtual bool FileExists(const TCHAR* Filename) = 0;
	virtual bool DirectoryExists(const TCHAR* InDirectory) = 0;

	/**
	 * Deletes a file. A missing file counts as deleted unless RequireExists. A read-only file is
	 * left in place (and false returned) unless EvenReadOnly. Failures are logged unless Quiet.
	 */
	virtual bool Delete(const TCHAR* Filename, bool RequireExists = false, bool EvenReadOnly = false, bool Quiet = false) = 0;
	virtual bool IsReadOnly(const TCHAR* Filename) = 0;
	virtual bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) = 0;

	/** Creates the directory; with Tree also every missing parent. True when it exists afterwards. */
	virtual bool MakeDirectory(const TCHAR* Path, bool Tree = false) = 0;
	/** Removes the directory; with Tree also everything in it, else only when empty. */
	virtual bool DeleteDirectory(const TCHAR* Path, bool RequireExists = false, bool Tree = false) = 0;

	/** Size in bytes, or INDEX_NONE when there is no such file. */
	virtual int64 FileSize(const TCHAR* Filename) = 0;

	virtual bool Move(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false, bool Attributes = false, bool bDoNotRetryOrError = false) = 0;
	virtual uint32 Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false, bool Attributes = false) = 0;

	// Names (without path) of the files and/or directories matching a wildcard path such as "Saved/SaveGames/*.sav".
	virtual void FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories) = 0;
	/** Names of the files in Directory, optionally only those with the extension (".sav" or "sav"). */
	void FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension = nullptr);

	// The stand-in's whole-file access, used by FFileHelper (the engine goes through archives).
	/** Reads a whole file; false when it is missing, unreadable or bigger than MaxSize. */
	virtual bool LoadFileBytes(const TCHAR* Filename, TArray<uint8>& OutBytes, int64 MaxSize = MaxLoadFileSize, uint32 ReadFlags = 0) = 0;
	/** Writes a whole file (EFileWrite flags), creating missing parent directories. */
	virtual bool SaveFileBytes(const TCHAR* Filename, const uint8* Data, int64 Size, uint32 WriteFlags = 0) = 0;
};
