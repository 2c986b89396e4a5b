/*
 * Implements IFileManager on the local disk with std::filesystem and file streams, and chooses
 * which file manager the process uses. Paths are made absolute before use, mostly through Resolve,
 * and filesystem calls take an error_code so that failures come back as return values. Operations
 * that replace or delete a file check its read-only state themselves before touching it.
 * IFileManager::Get returns the installed manager if there is one and the disk manager otherwise.
 */
#include "HAL/FileManager.h"
#include "CoreServicesLog.h"
#include "Logging/LogText.h"
#include "Misc/Paths.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

DEFINE_LOG_CATEGORY(LogFileManager);

namespace fs = std::filesystem;

namespace
{
	// A null name is treated as an empty path. Resolving on each call means that a change of base
	// directory affects the next operation.
	fs::path Resolve(const TCHAR* Filename)
	{
		return fs::path(FPaths::ConvertRelativePathToFull(FString(Filename ? Filename : TEXT(""))).ToStdString());
	}

	bool IsRegularFile(const fs::path& Path)
	{
		std::error_code Error;
		return fs::is_regular_file(Path, Error);
	}

	bool IsReadOnlyPath(const fs::path& Path)
	{
		std::error_code Error;
		const fs::file_status Status = fs::status(Path, Error);
		// A missing file is not read-only, so callers can ask this about a target that does not
		// exist yet.
		if (Error || !fs::exists(Status))
		{
			return false;
		}
		// The process runs as root in CI, where the permission check alone would let every write
		// through; the attribute is the owner's write bit, as a read-only flag is elsewhere.
		return (Status.permissions() & fs::perms::owner_write) == fs::perms::none;
	}

	bool MakeWritable(const fs::path& Path)
	{
		std::error_code Error;
		// Adds only the owner's bit, the one IsReadOnlyPath tests, and leaves the other
		// permissions alone.
		fs::permissions(Path, fs::perms::owner_write, fs::perm_options::add, Error);
		return !Error;
	}

	/** Simple '*' and '?' matching, ignoring case. */
	bool MatchesWildcard(const FString& Name, const FString& Pattern)
	{
		// An empty pattern matches every name.
		return Pattern.IsEmpty() || Name.MatchesWildcard(Pattern, ESearchCase::IgnoreCase);
	}

	class FFileManagerGeneric final : public IFileManager
	{
	public:
		bool FileExists(const TCHAR* Filename) override
		{
			return IsRegularFile(Resolve(Filename));
		}

		bool DirectoryExists(const TCHAR* InDirectory) override
		{
			std::error_code Error;
			return fs::is_directory(Resolve(InDirectory), Error);
		}

		bool Delete(const TCHAR* Filename, bool RequireExists, bool EvenReadOnly, bool Quiet) override
		{
			const fs::path Path = Resolve(Filename);
			std::error_code Error;
			if (!fs::exists(Path, Error))
			{
				if (RequireExists && !Quiet)
				{
					UE_LOG(LogFileManager, Warning, TEXT("Error deleting file: %s (no such file)"), Path.c_str());
				}
				// Deleting a file that is already gone counts as success unless the caller
				// required it to exist.
				return !RequireExists;
			}
			// fs::remove would also delete an empty directory, so directories are turned away
			// first.
			if (fs::is_directory(Path, Error))
			{
				if (!Quiet)
				{
					UE_LOG(LogFileManager, Warning, TEXT("Error deleting file: %s (it is a directory)"), Path.c_str());
				}
				return false;
			}
			if (IsReadOnlyPath(Path))
			{
				if (!EvenReadOnly)
				{
					if (!Quiet)
					{
						UE_LOG(LogFileManager, Warning, TEXT("Error deleting file: %s (read-only)"), *EscapeForLog(FString(Path.c_str())));
					}
					return false;
				}
				MakeWritable(Path);
			}
			// fs::remove returns false without an error when the file vanished after the check
			// above; that is reported as a failure too.
			if (!fs::remove(Path, Error) || Error)
			{
				if (!Quiet)
				{
					UE_LOG(LogFileManager, Warning, TEXT("Error deleting file: %s (%s)"), Path.c_str(), Error.message().c_str());
				}
				return false;
			}
			return true;
		}

		bool IsReadOnly(const TCHAR* Filename) override
		{
			return IsReadOnlyPath(Resolve(Filename));
		}

		bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) override
		{
			const fs::path Path = Resolve(Filename);
			std::error_code Error;
			if (!fs::exists(Path, Error))
			{
				return false;
			}
			// Setting read-only removes all three write bits, but clearing it gives back only the
			// owner's. A file with mode 664 becomes 444 and then 644, so the round trip loses
			// group write access.
			const fs::perms WriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
			if (bNewReadOnlyValue)
			{
				fs::permissions(Path, WriteBits, fs::perm_options::remove, Error);
			}
			else
			{
				fs::permissions(Path, fs::perms::owner_write, fs::perm_options::add, Error);
			}
			return !Error;
		}

		bool MakeDirectory(const TCHAR* Path, bool Tree) override
		{
			const fs::path Dir = Resolve(Path);
			std::error_code Error;
			if (fs::is_directory(Dir, Error))
			{
				return true;
			}
			if (Tree)
			{
				fs::create_directories(Dir, Error);
			}
			else
			{
				// Without Tree the parent must already exist.
				fs::create_directory(Dir, Error);
			}
			// Judged by the outcome, so a directory that another thread or process created in the
			// meantime still counts as success.
			return fs::is_directory(Dir, Error);
		}

		bool DeleteDirectory(const TCHAR* Path, bool RequireExists, bool Tree) override
		{
			const fs::path Dir = Resolve(Path);
			std::error_code Error;
			if (!fs::is_directory(Dir, Error))
			{
				return !RequireExists;
			}
			if (Tree)
			{
				fs::remove_all(Dir, Error);
			}
			else
			{
				fs::remove(Dir, Error);
			}
			// Without Tree only an empty directory can be removed; one with contents stays and the
			// result is false.
			return !fs::exists(Dir, Error);
		}

		int64 FileSize(const TCHAR* Filename) override
		{
			const fs::path Path = Resolve(Filename);
			std::error_code Error;
			if (!fs::is_regular_file(Path, Error))
			{
				return INDEX_NONE;
			}
			// The size can still fail to be read after the type check, for example if the file is
			// deleted in between, and then gives INDEX_NONE as well.
			const uintmax_t Size = fs::file_size(Path, Error);
			return Error ? INDEX_NONE : (int64)Size;
		}

		bool Move(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool, bool) override
		{
			const fs::path To = Resolve(Dest);
			const fs::path From = Resolve(Src);
			std::error_code Error;
			if (!fs::exists(From, Error))
			{
				return false;
			}
			if (fs::exists(To, Error))
			{
				// Replace is needed for any existing target, and a read-only one needs
				// EvenIfReadOnly as well.
				if (!Replace || (IsReadOnlyPath(To) && !EvenIfReadOnly))
				{
					return false;
				}
			}
			// The error from this call is not checked: if the folder is missing, the rename fails
			// and reports it.
			fs::create_directories(To.parent_path(), Error);
			// On POSIX a rename replaces an existing file in one step and needs write access to
			// the folder, not to the file, so Copy's MakeWritable has no counterpart here. It
			// cannot cross file systems; such a move returns false.
			fs::rename(From, To, Error);
			return !Error;
		}

		uint32 Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool) override
		{
			const fs::path To = Resolve(Dest);
			const fs::path From = Resolve(Src);
			std::error_code Error;
			if (!fs::is_regular_file(From, Error))
			{
				return COPY_Fail;
			}
			if (fs::exists(To, Error))
			{
				if (!Replace || (IsReadOnlyPath(To) && !EvenIfReadOnly))
				{
					return COPY_Fail;
				}
				// The copy writes into the existing file, so its owner write bit has to be set
				// first.
				MakeWritable(To);
			}
			fs::create_directories(To.parent_path(), Error);
			fs::copy_file(From, To, fs::copy_options::overwrite_existing, Error);
			return Error ? COPY_Fail : COPY_OK;
		}

		void FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories) override
		{
			FString Full = FPaths::ConvertRelativePathToFull(FString(Filename ? Filename : TEXT("")));
			FString Directory = FPaths::GetPath(Full);
			FString Pattern = FPaths::GetCleanFilename(Full);
			if (Pattern.IsEmpty())
			{
				Pattern = TEXT("*");
			}
			std::error_code Error;
			fs::directory_iterator It(fs::path(Directory.ToStdString()), Error);
			if (Error)
			{
				// A folder that cannot be opened gives no results and no log message.
				return;
			}
			for (; It != fs::directory_iterator(); It.increment(Error))
			{
				if (Error)
				{
					break;
				}
				// Kept apart from Error so that one unreadable entry is skipped without ending the
				// listing.
				std::error_code EntryError;
				const bool bIsDirectory = It->is_directory(EntryError);
				const bool bIsFile = It->is_regular_file(EntryError);
				if ((bIsDirectory && Directories) || (bIsFile && Files))
				{
					const FString Name(It->path().filename().string());
					if (MatchesWildcard(Name, Pattern))
					{
						// Bare names are appended, without their folder; the caller's existing
						// entries are kept.
						FileNames.Add(Name);
					}
				}
			}
			// Directory iteration has no defined order. The sort covers the whole array, including
			// entries that were there before the call.
			FileNames.Sort();
		}

		bool LoadFileBytes(const TCHAR* Filename, TArray<uint8>& OutBytes, int64 MaxSize, uint32 ReadFlags) override
		{
			// Emptied before any check, so a failed load never leaves old bytes behind.
			OutBytes.Reset();
			const fs::path Path = Resolve(Filename);
			std::error_code Error;
			if (!fs::is_regular_file(Path, Error))
			{
				return false;
			}
			const uintmax_t Size = fs::file_size(Path, Error);
			// The caller can lower the limit but not raise it above MaxLoadFileSize.
			const int64 Limit = MaxSize < MaxLoadFileSize ? MaxSize : MaxLoadFileSize;
			if (Error || Size > (uintmax_t)Limit)
			{
				if (!(ReadFlags & FILEREAD_Silent))
				{
					UE_LOG(LogFileManager, Warning, TEXT("Not loading %s: %llu bytes is more than the limit of %lld"), Path.c_str(), (unsigned long long)Size, Limit);
				}
				return false;
			}
			std::ifstream Stream(Path, std::ios::binary);
			if (!Stream)
			{
				return false;
			}
			// The cast relies on MaxLoadFileSize staying within the int32 range.
			OutBytes.SetNum((int32)Size);
			if (Size > 0)
			{
				Stream.read(reinterpret_cast<char*>(OutBytes.GetData()), (std::streamsize)Size);
				const std::streamsize Read = Stream.gcount();
				if (Read != (std::streamsize)Size)
				{
					// If the file shrank after its size was taken, the array is cut to the bytes
					// that were read and the load still succeeds.
					OutBytes.SetNum((int32)Read);
				}
			}
			return true;
		}

		bool SaveFileBytes(const TCHAR* Filename, const uint8* Data, int64 Size, uint32 WriteFlags) override
		{
			const fs::path Path = Resolve(Filename);
			std::error_code Error;
			const bool bExists = fs::exists(Path, Error);
			if (bExists)
			{
				// Tested before the append flag matters, so with both flags set an existing file
				// is not appended to.
				if (WriteFlags & FILEWRITE_NoReplaceExisting)
				{
					return false;
				}
				if (IsReadOnlyPath(Path))
				{
					if (!(WriteFlags & FILEWRITE_EvenIfReadOnly))
					{
						if (!(WriteFlags & FILEWRITE_Silent))
						{
							UE_LOG(LogFileManager, Warning, TEXT("Could not write to %s: the file is read-only"), Path.c_str());
						}
						return false;
					}
					MakeWritable(Path);
				}
			}
			if (Path.has_parent_path())
			{
				// A failure here shows up when the stream is opened below.
				fs::create_directories(Path.parent_path(), Error);
			}
			std::ofstream Stream(Path, std::ios::binary | ((WriteFlags & FILEWRITE_Append) ? std::ios::app : std::ios::trunc));
			if (!Stream)
			{
				if (!(WriteFlags & FILEWRITE_Silent))
				{
					UE_LOG(LogFileManager, Warning, TEXT("Could not open %s for writing"), Path.c_str());
				}
				return false;
			}
			// With no data the file is still created, or emptied unless appending.
			if (Size > 0 && Data)
			{
				Stream.write(reinterpret_cast<const char*>(Data), (std::streamsize)Size);
			}
			// Writes are buffered, so an error such as a full disk may appear only on flushing.
			// Without this the result could be true for data that never reached the file.
			Stream.flush();
			return (bool)Stream;
		}
	};
}

namespace
{
	// Null means that no replacement is installed and the disk manager is used.
	std::atomic<IFileManager*> GInstalledFileManager{ nullptr };
}

// The instance is never deleted, so it can still be used while static objects are being destroyed.
IFileManager& IFileManager::GetDisk()
{
	// Stateless: every call resolves against the process that is current at that moment.
	static IFileManager* Instance = new FFileManagerGeneric();
	return *Instance;
}

IFileManager& IFileManager::Get()
{
	IFileManager* const Installed = GInstalledFileManager.load(std::memory_order_acquire);
	return Installed != nullptr ? *Installed : GetDisk();
}

IFileManager* IFileManager::Install(IFileManager* FileSystem)
{
	// Returns the previous manager so that the caller can put it back later; passing null returns
	// to the disk. Nothing is deleted here, so an installed manager must outlive its use.
	return GInstalledFileManager.exchange(FileSystem, std::memory_order_acq_rel);
}

void IFileManager::FindFiles(TArray<FString>& FoundFiles, const TCHAR* Directory, const TCHAR* FileExtension)
{
	FString Pattern = TEXT("*");
	if (FileExtension && *FileExtension)
	{
		// The extension may come with or without its dot: "txt" and ".txt" both give "*.txt". With
		// no extension every file matches.
		Pattern = FileExtension[0] == '.' ? FString(TEXT("*")) + FileExtension : FString(TEXT("*.")) + FileExtension;
	}
	const FString Wildcard = FPaths::Combine(FString(Directory ? Directory : TEXT("")), Pattern);
	FindFiles(FoundFiles, *Wildcard, true, false);
}
