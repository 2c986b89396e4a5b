// FPaths: the project's directories and path text helpers.
//
// Every simulated process is rooted in its own directory (FProcessContext::GetRootDir()): the
// project directory is that root, the engine directory is "<root>/Engine/". Directory functions
// return absolute paths ending in '/'. A relative path given to the file functions resolves
// against the current process's root; an absolute path is used as given.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

class CORE_API FPaths
{
public:
	static FString RootDir();
	static FString ProjectDir();
	static FString ProjectConfigDir();
	static FString ProjectSavedDir();
	static FString ProjectContentDir();
	static FString ProjectIntermediateDir();
	static FString ProjectLogDir();
	static FString ProjectPluginsDir();
	static FString ProjectUserDir();
	static FString GeneratedConfigDir();
	static FString EngineDir();
	static FString EngineConfigDir();
	static FString EngineContentDir();
	static FString EnginePluginsDir();
	static FString EngineSavedDir();

	static bool FileExists(const FString& InPath);
	static bool DirectoryExists(const FString& InPath);

	/** True unless the path starts with '/' (or a drive letter and ':'). */
	static bool IsRelative(const FString& InPath);
	/** Resolved against the current process's root, '.' and '..' collapsed, separators made '/'. */
	static FString ConvertRelativePathToFull(const FString& InPath);
	static FString ConvertRelativePathToFull(const FString& BasePath, const FString& InPath);
	/** Backslashes to '/'. */
	static void NormalizeFilename(FString& InPath);
	/** As NormalizeFilename, and no trailing '/' (except for the root "/"). */
	static void NormalizeDirectoryName(FString& InPath);
	/** Removes "." and "dir/.." pieces; false when ".." would climb above the start. */
	static bool CollapseRelativeDirectories(FString& InPath);
	static void RemoveDuplicateSlashes(FString& InPath);

	/** "a/b/c.txt" -> "c.txt". */
	static FString GetCleanFilename(const FString& InPath);
	/** "a/b/c.txt" -> "c" (or "a/b/c" without bRemovePath). */
	static FString GetBaseFilename(const FString& InPath, bool bRemovePath = true);
	/** "a/b/c.txt" -> "txt" (".txt" with bIncludeDot). */
	static FString GetExtension(const FString& InPath, bool bIncludeDot = false);
	/** "a/b/c.txt" -> "a/b". */
	static FString GetPath(const FString& InPath);
	/** "a/b/c" -> "c", also for "a/b/c/". */
	static FString GetPathLeaf(const FString& InPath);
	static FString ChangeExtension(const FString& InPath, const FString& InNewExtension);
	static FString SetExtension(const FString& InPath, const FString& InNewExtension);

	/** Joins the pieces with single '/' between them; empty pieces are skipped. */
	template <typename FirstType, typename... PathTypes>
	static FString Combine(FirstType&& InFirst, PathTypes&&... InPaths)
	{
		const FString Pieces[] = { FString(InFirst), FString(InPaths)... };
		return CombineInternal(Pieces, (int32)(1 + sizeof...(InPaths)));
	}

private:
	static FString CombineInternal(const FString* Pieces, int32 NumPieces);
};
