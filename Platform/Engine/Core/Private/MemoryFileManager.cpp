/*
 * Keeps the files and directories of one mount directory in memory and hands calls for paths
 * outside it to another file manager. A call first resolves its path with InMount, which yields
 * the lookup key and picks the layer, then takes Mutex and works on Entries, a map ordered by full
 * path. That order puts everything below a directory in one unbroken run of keys, so listing,
 * moving and deleting a subtree are prefix scans. The helpers that search or change Entries do not
 * lock, so their callers must already hold Mutex.
 */
#include "HAL/MemoryFileManager.h"
#include "CoreServicesLog.h"
#include "Misc/Paths.h"

#include <utility>
#include <vector>

namespace
{
	/**
	 * Whether resolving leaves the path as it is: absolute, with no backslash, no empty piece
	 * inside it and no "." or ".." piece (a trailing '/' is allowed).
	 */
	bool IsResolved(const TCHAR* Path)
	{
		if (Path == nullptr || Path[0] != '/') { return false; }
		const TCHAR* PieceStart = Path + 1;
		for (const TCHAR* At = PieceStart; ; ++At)
		{
			const TCHAR Char = *At;
			if (Char == '\\') { return false; }
			if (Char != '/' && Char != '\0') { continue; }
			const ptrdiff_t Length = At - PieceStart;
			// An empty piece counts against the path only when a '/' ends it, as in "/a//b". At
			// the end of the string it is the allowed trailing '/' or the root itself.
			if ((Length == 0 && Char == '/') || (Length == 1 && PieceStart[0] == '.') || (Length == 2 && PieceStart[0] == '.' && PieceStart[1] == '.'))
			{
				return false;
			}
			if (Char == '\0') { return true; }
			PieceStart = At + 1;
		}
	}

	/** The path as the disk resolves it. */
	std::string Resolve(const TCHAR* Filename)
	{
		// A path already in resolved form skips the conversion. Null fails IsResolved and is
		// converted as an empty string.
		return IsResolved(Filename) ? std::string(Filename) : FPaths::ConvertRelativePathToFull(FString(Filename ? Filename : TEXT(""))).ToStdString();
	}

	/** Without its trailing '/' (the root "/" stays). */
	std::string WithoutTrailingSlash(std::string Full)
	{
		while (Full.size() > 1 && Full.back() == '/')
		{
			Full.pop_back();
		}
		return Full;
	}

	// Cuts at the last '/': "/m/a" gives "/m" and "/m" gives "/". The root gives itself, so a loop
	// that climbs with this needs a stop of its own.
	std::string ParentKey(const std::string& Full)
	{
		const size_t Slash = Full.rfind('/');
		if (Slash == std::string::npos) { return std::string(); }
		return Slash == 0 ? std::string("/") : Full.substr(0, Slash);
	}

	/** "Dir/" for a key, so that a prefix test never takes "Dir2" for a child of "Dir". */
	std::string ChildPrefix(const std::string& Full)
	{
		return Full.size() > 0 && Full.back() == '/' ? Full : Full + "/";
	}

	bool StartsWith(const std::string& Text, const std::string& Prefix)
	{
		return Text.size() >= Prefix.size() && Text.compare(0, Prefix.size(), Prefix) == 0;
	}
}

// Seeds Entries with the mount itself, so the mount exists as an empty directory from the start
// and the first file in it finds a parent.
FMemoryFileManager::FMemoryFileManager(const FString& MountDir, IFileManager& Below)
	: Lower(Below)
{
	MountKey = WithoutTrailingSlash(Resolve(*MountDir));
	Mount = FString(MountKey);
	Entries[MountKey].bDirectory = true;
}

// Fills OutPath whether or not the path is inside the mount. It needs no lock, as it reads only
// MountKey, which the constructor sets.
bool FMemoryFileManager::InMount(const TCHAR* Filename, FPath& OutPath) const
{
	std::string Full = Resolve(Filename);
	// Noted before the slash is stripped, because the key no longer shows it. The root "/" is not
	// marked, its slash being the whole name.
	OutPath.bDirectoryOnly = Full.size() > 1 && Full.back() == '/';
	OutPath.Key = WithoutTrailingSlash(std::move(Full));
	return OutPath.Key == MountKey || StartsWith(OutPath.Key, ChildPrefix(MountKey));
}

// A name ending in '/' can only mean a directory: with a file stored at "/m/f", looking up "/m/f/"
// finds nothing.
FMemoryFileManager::FEntry* FMemoryFileManager::Find(const FPath& Path)
{
	FEntry* Entry = Find(Path.Key);
	return Entry != nullptr && (Entry->bDirectory || !Path.bDirectoryOnly) ? Entry : nullptr;
}

FMemoryFileManager::FEntry* FMemoryFileManager::Find(const std::string& Full)
{
	const FEntries::iterator It = Entries.find(Full);
	return It != Entries.end() ? &It->second : nullptr;
}

// Makes Full and its missing ancestors directories, or changes nothing and returns false if a file
// is in the way. Full must be the mount or lie below it, since the climb ends only at an existing
// entry or at MountKey. With "/m/a" present, "/m/a/b/c" collects "/m/a/b/c" and "/m/a/b", then
// stops.
bool FMemoryFileManager::MakeTree(const std::string& Full)
{
	// The mount's own parent is the layer below's, taken to be there as the mount is.
	std::vector<std::string> Missing;
	for (std::string Path = Full; ; Path = ParentKey(Path))
	{
		const FEntry* Entry = Find(Path);
		if (Entry != nullptr)
		{
			if (!Entry->bDirectory) { return false; }
			break;
		}
		Missing.push_back(Path);
		if (Path == MountKey) { break; }
	}
	// Entries are added only after the whole climb has succeeded, so a blocked path leaves no
	// half-made tree.
	for (const std::string& Path : Missing)
	{
		Entries[Path].bDirectory = true;
	}
	return true;
}

bool FMemoryFileManager::ParentIsDirectory(const std::string& Full)
{
	// The mount has no parent among the entries. Without this case it could not be made again
	// after DeleteDirectory has removed it.
	if (Full == MountKey) { return true; }
	const FEntry* Parent = Find(ParentKey(Full));
	return Parent != nullptr && Parent->bDirectory;
}

bool FMemoryFileManager::HasChildren(const std::string& Full) const
{
	const std::string Prefix = ChildPrefix(Full);
	// The first key not below "Dir/" is a child if there is one at all, so a single lookup
	// answers.
	const FEntries::const_iterator It = Entries.lower_bound(Prefix);
	return It != Entries.end() && StartsWith(It->first, Prefix);
}

// Removes the entry and everything below it in two steps, because the two need not be neighbours:
// '.' sorts before '/', so "/m/a.txt" lies between "/m/a" and "/m/a/b".
void FMemoryFileManager::EraseTree(const std::string& Full)
{
	Entries.erase(Full);
	const std::string Prefix = ChildPrefix(Full);
	FEntries::iterator It = Entries.lower_bound(Prefix);
	while (It != Entries.end() && StartsWith(It->first, Prefix))
	{
		It = Entries.erase(It);
	}
}

bool FMemoryFileManager::FileExists(const TCHAR* Filename)
{
	FPath At;
	if (!InMount(Filename, At)) { return Lower.FileExists(Filename); }
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const FEntry* Entry = Find(At);
	return Entry != nullptr && !Entry->bDirectory;
}

bool FMemoryFileManager::DirectoryExists(const TCHAR* InDirectory)
{
	FPath At;
	if (!InMount(InDirectory, At)) { return Lower.DirectoryExists(InDirectory); }
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const FEntry* Entry = Find(At);
	return Entry != nullptr && Entry->bDirectory;
}

bool FMemoryFileManager::Delete(const TCHAR* Filename, bool RequireExists, bool EvenReadOnly, bool Quiet)
{
	FPath At;
	if (!InMount(Filename, At)) { return Lower.Delete(Filename, RequireExists, EvenReadOnly, Quiet); }
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const FEntry* Entry = Find(At);
	if (Entry == nullptr)
	{
		if (RequireExists && !Quiet)
		{
			UE_LOG(LogFileManager, Warning, TEXT("Error deleting file: %s (no such file)"), At.Shown().c_str());
		}
		// A missing file counts as deleted unless the caller required it to exist. A directory at
		// the path is a failure either way.
		return !RequireExists;
	}
	if (Entry->bDirectory)
	{
		if (!Quiet)
		{
			UE_LOG(LogFileManager, Warning, TEXT("Error deleting file: %s (it is a directory)"), At.Shown().c_str());
		}
		return false;
	}
	if (Entry->bReadOnly && !EvenReadOnly)
	{
		if (!Quiet)
		{
			UE_LOG(LogFileManager, Warning, TEXT("Error deleting file: %s (read-only)"), At.Shown().c_str());
		}
		return false;
	}
	Entries.erase(At.Key);
	return true;
}

bool FMemoryFileManager::IsReadOnly(const TCHAR* Filename)
{
	FPath At;
	if (!InMount(Filename, At)) { return Lower.IsReadOnly(Filename); }
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const FEntry* Entry = Find(At);
	return Entry != nullptr && Entry->bReadOnly;
}

// Works on directories as well as files, and fails only when nothing is found at the path.
bool FMemoryFileManager::SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue)
{
	FPath At;
	if (!InMount(Filename, At)) { return Lower.SetReadOnly(Filename, bNewReadOnlyValue); }
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	FEntry* Entry = Find(At);
	if (Entry == nullptr) { return false; }
	Entry->bReadOnly = bNewReadOnlyValue;
	return true;
}

bool FMemoryFileManager::MakeDirectory(const TCHAR* Path, bool Tree)
{
	FPath At;
	if (!InMount(Path, At)) { return Lower.MakeDirectory(Path, Tree); }
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	// Whatever is there, a file named with a trailing '/' too, leaves no room for a directory.
	const FEntry* Entry = Find(At.Key);
	// Making a directory that already exists succeeds; a file of that name makes it fail.
	if (Entry != nullptr) { return Entry->bDirectory; }
	if (Tree) { return MakeTree(At.Key); }
	if (!ParentIsDirectory(At.Key)) { return false; }
	Entries[At.Key].bDirectory = true;
	return true;
}

bool FMemoryFileManager::DeleteDirectory(const TCHAR* Path, bool RequireExists, bool Tree)
{
	FPath At;
	if (!InMount(Path, At)) { return Lower.DeleteDirectory(Path, RequireExists, Tree); }
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const FEntry* Entry = Find(At);
	// A file at the path is treated like a missing directory, so the result depends on
	// RequireExists alone and the file stays.
	if (Entry == nullptr || !Entry->bDirectory) { return !RequireExists; }
	if (Tree) { EraseTree(At.Key); }
	else if (!HasChildren(At.Key)) { Entries.erase(At.Key); }
	// The answer is read back from the map: a directory kept because it has children and Tree was
	// not set gives false.
	return Find(At.Key) == nullptr;
}

int64 FMemoryFileManager::FileSize(const TCHAR* Filename)
{
	FPath At;
	if (!InMount(Filename, At)) { return Lower.FileSize(Filename); }
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const FEntry* Entry = Find(At);
	return Entry != nullptr && !Entry->bDirectory ? (int64)Entry->Bytes.Num() : (int64)INDEX_NONE;
}

// Inside the mount this is a rename of keys, and the contents are moved rather than copied. The
// checks on the source, on Replace and on the read-only flag come first, so even a move onto
// itself fails when Replace is false.
bool FMemoryFileManager::Move(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool Attributes, bool bDoNotRetryOrError)
{
	FPath ToPath;
	FPath FromPath;
	const bool bToInMount = InMount(Dest, ToPath);
	const bool bFromInMount = InMount(Src, FromPath);
	if (!bToInMount && !bFromInMount) { return Lower.Move(Dest, Src, Replace, EvenIfReadOnly, Attributes, bDoNotRetryOrError); }
	if (bToInMount != bFromInMount)
	{
		// Between this layer and the one below only a file moves, as a copy and a delete (the
		// disk's rename cannot cross file systems either).
		if (!FileExists(Src) || Copy(Dest, Src, Replace, EvenIfReadOnly, Attributes) != COPY_OK) { return false; }
		// The copy has succeeded by now, so the source goes even if it is read-only.
		return Delete(Src, false, true, true);
	}
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const std::string& To = ToPath.Key;
	const std::string& From = FromPath.Key;
	FEntry* Source = Find(FromPath);
	if (Source == nullptr) { return false; }
	const FEntry* Target = Find(ToPath);
	if (Target != nullptr && (!Replace || (Target->bReadOnly && !EvenIfReadOnly))) { return false; }
	if (From == To) { return true; }
	// This can add entries while Source and Target are still in use, so the map must keep existing
	// entries at their addresses on insertion, as std::map does.
	if (To != MountKey && !MakeTree(ParentKey(To))) { return false; }
	// A rename's rules: a file never replaces a directory nor takes a name ending in '/', a
	// directory replaces only an empty one and never goes inside itself.
	if (!Source->bDirectory)
	{
		if (ToPath.bDirectoryOnly || (Target != nullptr && Target->bDirectory)) { return false; }
		// The content is taken out before the erase, which destroys the entry Source points to.
		FEntry Moved = std::move(*Source);
		Entries.erase(From);
		Entries[To] = std::move(Moved);
		return true;
	}
	// Looked up again by plain key, because the search with ToPath hides a file when the
	// destination was written with a trailing '/'.
	Target = Find(To);
	if (Target != nullptr && (!Target->bDirectory || HasChildren(To))) { return false; }
	if (StartsWith(To, ChildPrefix(From)) || From == MountKey) { return false; }
	// The renamed entries are gathered apart, so the scan over Entries never meets keys it has
	// just added.
	FEntries Subtree;
	Subtree[To] = std::move(*Source);
	const std::string Prefix = ChildPrefix(From);
	for (FEntries::iterator It = Entries.lower_bound(Prefix); It != Entries.end() && StartsWith(It->first, Prefix); ++It)
	{
		// Moving "/m/a" to "/m/x" turns "/m/a/b/c" into "/m/x/" plus "b/c", the part after the
		// five characters of "/m/a/".
		Subtree[ChildPrefix(To) + It->first.substr(Prefix.size())] = std::move(It->second);
	}
	EraseTree(From);
	for (std::pair<const std::string, FEntry>& Moved : Subtree)
	{
		Entries[Moved.first] = std::move(Moved.second);
	}
	return true;
}

// Holds Mutex across the calls below, which lock it again for paths in the mount, so the mutex has
// to be recursive.
uint32 FMemoryFileManager::Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool Attributes)
{
	FPath ToPath;
	FPath FromPath;
	const bool bToInMount = InMount(Dest, ToPath);
	const bool bFromInMount = InMount(Src, FromPath);
	if (!bToInMount && !bFromInMount) { return Lower.Copy(Dest, Src, Replace, EvenIfReadOnly, Attributes); }
	// Each step goes through this layer's own calls, which send a path outside it below.
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	if (!FileExists(Src)) { return COPY_Fail; }
	if (FileExists(Dest) || DirectoryExists(Dest))
	{
		if (!Replace || (IsReadOnly(Dest) && !EvenIfReadOnly) || DirectoryExists(Dest)) { return COPY_Fail; }
		SetReadOnly(Dest, false);
	}
	TArray<uint8> Bytes;
	// The content passes through one buffer, so a source above MaxLoadFileSize cannot be copied to
	// or from the mount.
	if (!LoadFileBytes(Src, Bytes, MaxLoadFileSize, FILEREAD_Silent)) { return COPY_Fail; }
	if (!SaveFileBytes(Dest, Bytes.GetData(), Bytes.Num(), FILEWRITE_EvenIfReadOnly | FILEWRITE_Silent)) { return COPY_Fail; }
	// The copy takes the source's permissions, as the disk's copy does.
	SetReadOnly(Dest, IsReadOnly(Src));
	return COPY_OK;
}

void FMemoryFileManager::FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories)
{
	const FString Full = FPaths::ConvertRelativePathToFull(FString(Filename ? Filename : TEXT("")));
	const FString Directory = FPaths::GetPath(Full);
	FPath Listed;
	if (!InMount(*Directory, Listed)) { Lower.FindFiles(FileNames, Filename, Files, Directories); return; }
	FString Pattern = FPaths::GetCleanFilename(Full);
	if (Pattern.IsEmpty())
	{
		Pattern = TEXT("*");
	}
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const FEntry* Entry = Find(Listed);
	if (Entry == nullptr || !Entry->bDirectory) { return; }
	const std::string Prefix = ChildPrefix(Listed.Key);
	for (FEntries::const_iterator It = Entries.lower_bound(Prefix); It != Entries.end() && StartsWith(It->first, Prefix); ++It)
	{
		const std::string Name = It->first.substr(Prefix.size());
		// The scan covers the whole subtree; a '/' left in the name marks something deeper than a
		// direct child.
		if (Name.find('/') != std::string::npos) { continue; }
		if ((It->second.bDirectory && Directories) || (!It->second.bDirectory && Files))
		{
			const FString Found(Name);
			if (Found.MatchesWildcard(Pattern, ESearchCase::IgnoreCase))
			{
				FileNames.Add(Found);
			}
		}
	}
	// Sorts the whole array, including names the caller had in it before.
	FileNames.Sort();
}

bool FMemoryFileManager::LoadFileBytes(const TCHAR* Filename, TArray<uint8>& OutBytes, int64 MaxSize, uint32 ReadFlags)
{
	FPath At;
	if (!InMount(Filename, At)) { return Lower.LoadFileBytes(Filename, OutBytes, MaxSize, ReadFlags); }
	// Emptied before the lookup, so a failed load leaves no old bytes with the caller.
	OutBytes.Reset();
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const FEntry* Entry = Find(At);
	if (Entry == nullptr || Entry->bDirectory) { return false; }
	const uint64 Size = (uint64)Entry->Bytes.Num();
	const int64 Limit = MaxSize < MaxLoadFileSize ? MaxSize : MaxLoadFileSize;
	if (Size > (uint64)Limit)
	{
		if (!(ReadFlags & FILEREAD_Silent))
		{
			UE_LOG(LogFileManager, Warning, TEXT("Not loading %s: %llu bytes is more than the limit of %lld"), At.Shown().c_str(), (unsigned long long)Size, Limit);
		}
		return false;
	}
	OutBytes = Entry->Bytes;
	return true;
}

bool FMemoryFileManager::SaveFileBytes(const TCHAR* Filename, const uint8* Data, int64 Size, uint32 WriteFlags)
{
	FPath At;
	if (!InMount(Filename, At)) { return Lower.SaveFileBytes(Filename, Data, Size, WriteFlags); }
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	FEntry* Entry = Find(At);
	if (Entry != nullptr)
	{
		// Tested before the read-only handling, so a refused write leaves the flag as it was.
		if (WriteFlags & FILEWRITE_NoReplaceExisting)
		{
			return false;
		}
		if (Entry->bReadOnly)
		{
			if (!(WriteFlags & FILEWRITE_EvenIfReadOnly))
			{
				if (!(WriteFlags & FILEWRITE_Silent))
				{
					UE_LOG(LogFileManager, Warning, TEXT("Could not write to %s: the file is read-only"), At.Shown().c_str());
				}
				return false;
			}
			// The flag stays cleared after the write; Copy sets it again from the source.
			Entry->bReadOnly = false;
		}
	}
	// Missing parents are made first (for a name ending in '/', the disk takes the name itself for
	// the parent); a file in their way, a directory at the path or a name ending in '/' leaves
	// nothing to open.
	if (At.bDirectoryOnly)
	{
		MakeTree(At.Key);
	}
	else if (At.Key != MountKey)
	{
		MakeTree(ParentKey(At.Key));
	}
	if (At.bDirectoryOnly || (Entry != nullptr && Entry->bDirectory) || !ParentIsDirectory(At.Key))
	{
		if (!(WriteFlags & FILEWRITE_Silent))
		{
			UE_LOG(LogFileManager, Warning, TEXT("Could not open %s for writing"), At.Shown().c_str());
		}
		return false;
	}
	// Creates the entry when the file is new. Appending to a missing file therefore works like a
	// plain write.
	FEntry& File = Entries[At.Key];
	if (!(WriteFlags & FILEWRITE_Append))
	{
		File.Bytes.Reset();
	}
	// With no data the file still exists afterwards, empty or, when appending, with its old
	// content.
	if (Size > 0 && Data != nullptr)
	{
		File.Bytes.Append(Data, (int32)Size);
	}
	return true;
}
