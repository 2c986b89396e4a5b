/*
 * Builds the process's standard directories and edits path strings. Each directory function starts
 * from the root of the current FProcessContext, so its answer changes when another context becomes
 * current. The string helpers work on text alone and do not look at the disk; only FileExists and
 * DirectoryExists ask the file manager. Full paths come from normalizing separators, joining to a
 * base, removing double slashes and collapsing "." and ".." in that order.
 */
#include "Misc/Paths.h"
#include "HAL/FileManager.h"
#include "Misc/CString.h"
#include "Misc/ProcessContext.h"

#include <vector>

namespace
{
	FString WithTrailingSlash(FString Path)
	{
		// An empty path becomes "/", not an empty string.
		if (Path.IsEmpty() || Path[Path.Len() - 1] != '/')
		{
			Path.AppendChar('/');
		}
		return Path;
	}

	/** The current process's root, absolute, normalized, ending in '/'. */
	FString ProcessRoot()
	{
		FString Root = FProcessContext::Current().GetRootDir();
		FPaths::NormalizeFilename(Root);
		return WithTrailingSlash(Root);
	}

	int32 LastSeparator(const FString& InPath)
	{
		for (int32 Index = InPath.Len() - 1; Index >= 0; --Index)
		{
			if (InPath[Index] == '/' || InPath[Index] == '\\')
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	/** Index of the extension's dot in the last path piece, or INDEX_NONE. */
	int32 ExtensionDot(const FString& InPath)
	{
		const int32 Separator = LastSeparator(InPath);
		// Stops at the last separator, so the dot in "v1.2/readme" is not taken for an extension.
		// A leading dot does count: all of ".ini" is extension.
		for (int32 Index = InPath.Len() - 1; Index > Separator; --Index)
		{
			if (InPath[Index] == '.')
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
}

// The root is asked for on each call and not cached, which keeps these functions right after a
// context switch.
FString FPaths::RootDir() { return ProcessRoot(); }
FString FPaths::ProjectDir() { return ProcessRoot(); }
FString FPaths::ProjectConfigDir() { return ProcessRoot() + TEXT("Config/"); }
FString FPaths::ProjectSavedDir() { return ProcessRoot() + TEXT("Saved/"); }
FString FPaths::ProjectContentDir() { return ProcessRoot() + TEXT("Content/"); }
FString FPaths::ProjectIntermediateDir() { return ProcessRoot() + TEXT("Intermediate/"); }
FString FPaths::ProjectLogDir() { return ProcessRoot() + TEXT("Saved/Logs/"); }
FString FPaths::ProjectPluginsDir() { return ProcessRoot() + TEXT("Plugins/"); }
FString FPaths::ProjectUserDir() { return ProcessRoot(); }
FString FPaths::GeneratedConfigDir() { return ProcessRoot() + TEXT("Saved/Config/"); }
FString FPaths::EngineDir() { return ProcessRoot() + TEXT("Engine/"); }
FString FPaths::EngineConfigDir() { return ProcessRoot() + TEXT("Engine/Config/"); }
FString FPaths::EngineContentDir() { return ProcessRoot() + TEXT("Engine/Content/"); }
FString FPaths::EnginePluginsDir() { return ProcessRoot() + TEXT("Engine/Plugins/"); }
FString FPaths::EngineSavedDir() { return ProcessRoot() + TEXT("Engine/Saved/"); }

bool FPaths::FileExists(const FString& InPath)
{
	return IFileManager::Get().FileExists(*InPath);
}

bool FPaths::DirectoryExists(const FString& InPath)
{
	return IFileManager::Get().DirectoryExists(*InPath);
}

bool FPaths::IsRelative(const FString& InPath)
{
	if (InPath.IsEmpty())
	{
		return true;
	}
	if (InPath[0] == '/' || InPath[0] == '\\')
	{
		return false;
	}
	// Any letter followed by a colon counts as a drive, so "C:x" is treated as absolute even
	// without a slash.
	const bool bDrive = InPath.Len() >= 2 && FChar::IsAlpha(InPath[0]) && InPath[1] == ':';
	return !bDrive;
}

FString FPaths::ConvertRelativePathToFull(const FString& InPath)
{
	// The root matters only to a relative path: an absolute one needs no look at the process.
	FString Path = InPath;
	NormalizeFilename(Path);
	return IsRelative(Path) ? ConvertRelativePathToFull(ProcessRoot(), Path) : ConvertRelativePathToFull(FString(), Path);
}

// The result is only as absolute as BasePath: a relative or empty base gives a relative path. An
// absolute InPath ignores the base.
FString FPaths::ConvertRelativePathToFull(const FString& BasePath, const FString& InPath)
{
	FString Path = InPath;
	NormalizeFilename(Path);
	if (IsRelative(Path))
	{
		FString Base = BasePath;
		NormalizeFilename(Base);
		Path = Combine(Base, Path);
	}
	RemoveDuplicateSlashes(Path);
	// The return value is not used, so a path that climbs too far keeps its dots: base "/r" with
	// "../x" gives "/x", but with "../../x" it gives "/r/../../x".
	CollapseRelativeDirectories(Path);
	return Path;
}

void FPaths::NormalizeFilename(FString& InPath)
{
	InPath.ReplaceInline(TEXT("\\"), TEXT("/"), ESearchCase::CaseSensitive);
}

void FPaths::NormalizeDirectoryName(FString& InPath)
{
	NormalizeFilename(InPath);
	// Strips all trailing slashes, yet leaves "/" and "C:/" whole, as they would lose their
	// meaning as roots.
	while (InPath.Len() > 1 && InPath[InPath.Len() - 1] == '/' && !(InPath.Len() == 3 && InPath[1] == ':'))
	{
		InPath.LeftChopInline(1);
	}
}

void FPaths::RemoveDuplicateSlashes(FString& InPath)
{
	// Most of the work is skipped when there is no double slash, and no new string is built.
	if (InPath.ToStdString().find("//") == std::string::npos)
	{
		return;
	}
	FString Result;
	Result.Reserve(InPath.Len());
	for (int32 Index = 0; Index < InPath.Len(); ++Index)
	{
		// Compares with the last character written, not the last one read, so runs of any length
		// shrink to one: "a///b" gives "a/b". A leading "//" shrinks as well.
		if (InPath[Index] == '/' && Result.Len() > 0 && Result[Result.Len() - 1] == '/')
		{
			continue;
		}
		Result.AppendChar(InPath[Index]);
	}
	InPath = Result;
}

namespace
{
	/** Whether collapsing leaves the path as it is: no backslash, no empty piece, no "." or ".." piece. */
	bool IsCollapsed(const FString& InPath)
	{
		const std::string& Path = InPath.ToStdString();
		size_t PieceStart = 0;
		for (size_t Index = 0; Index <= Path.size(); ++Index)
		{
			// Acts as if a slash followed the end, so that the last piece is checked like the
			// others.
			const char Char = Index < Path.size() ? Path[Index] : '/';
			if (Char == '\\')
			{
				return false;
			}
			if (Char != '/')
			{
				continue;
			}
			const size_t Length = Index - PieceStart;
			// An empty piece at either end is just a leading or trailing slash, as in "/a/"; only
			// one in the middle means a double slash.
			const bool bEdge = PieceStart == 0 || Index == Path.size();
			if ((Length == 0 && !bEdge) || (Length == 1 && Path[PieceStart] == '.') || (Length == 2 && Path[PieceStart] == '.' && Path[PieceStart + 1] == '.'))
			{
				return false;
			}
			PieceStart = Index + 1;
		}
		return true;
	}
}

// Resolves the pieces with a stack: "a/./b/../c/" keeps a, skips ".", pushes and pops b, then
// keeps c, giving "a/c/". Returns false and leaves InPath as it was when a ".." has nothing to
// remove.
bool FPaths::CollapseRelativeDirectories(FString& InPath)
{
	if (IsCollapsed(InPath))
	{
		return true;
	}
	FString Path = InPath;
	NormalizeFilename(Path);
	// Both ends are noted before the split, because the split drops empty pieces and with them the
	// outer slashes.
	const bool bAbsolute = !Path.IsEmpty() && Path[0] == '/';
	const bool bTrailing = !Path.IsEmpty() && Path[Path.Len() - 1] == '/';

	TArray<FString> Pieces;
	Path.ParseIntoArray(Pieces, TEXT("/"), true);
	std::vector<FString> Kept;
	for (const FString& Piece : Pieces)
	{
		if (Piece == TEXT("."))
		{
			continue;
		}
		if (Piece == TEXT(".."))
		{
			// A drive such as "C:" is not a directory to climb out of, so it is never popped.
			if (Kept.empty() || (Kept.size() == 1 && Kept[0].Len() == 2 && Kept[0][1] == ':'))
			{
				// Nothing left to climb out of.
				return false;
			}
			Kept.pop_back();
			continue;
		}
		Kept.push_back(Piece);
	}

	FString Result = bAbsolute ? FString(TEXT("/")) : FString();
	for (size_t Index = 0; Index < Kept.size(); ++Index)
	{
		if (Index > 0)
		{
			Result.AppendChar('/');
		}
		Result += Kept[Index];
	}
	// With no pieces left, a slash here would turn "a/../" into "/", an absolute path, and
	// "/a/../" into "//".
	if (bTrailing && !Kept.empty())
	{
		Result.AppendChar('/');
	}
	InPath = Result;
	return true;
}

// A path ending in a separator has an empty clean name; GetPathLeaf strips that separator first,
// so "a/b/" gives "b" there.
FString FPaths::GetCleanFilename(const FString& InPath)
{
	const int32 Separator = LastSeparator(InPath);
	return Separator == INDEX_NONE ? InPath : InPath.Mid(Separator + 1);
}

FString FPaths::GetBaseFilename(const FString& InPath, bool bRemovePath)
{
	FString Path = bRemovePath ? GetCleanFilename(InPath) : InPath;
	const int32 Dot = ExtensionDot(Path);
	// Cuts at the last dot only: "b.tar.gz" becomes "b.tar". With bRemovePath false the
	// directories stay in front.
	return Dot == INDEX_NONE ? Path : Path.Left(Dot);
}

FString FPaths::GetExtension(const FString& InPath, bool bIncludeDot)
{
	const int32 Dot = ExtensionDot(InPath);
	if (Dot == INDEX_NONE)
	{
		return FString();
	}
	return InPath.Mid(bIncludeDot ? Dot : Dot + 1);
}

FString FPaths::GetPath(const FString& InPath)
{
	const int32 Separator = LastSeparator(InPath);
	return Separator == INDEX_NONE ? FString() : InPath.Left(Separator);
}

FString FPaths::GetPathLeaf(const FString& InPath)
{
	FString Path = InPath;
	NormalizeDirectoryName(Path);
	return GetCleanFilename(Path);
}

// Replaces an existing extension only; a path without one comes back unchanged, whereas
// SetExtension would add it.
FString FPaths::ChangeExtension(const FString& InPath, const FString& InNewExtension)
{
	const int32 Dot = ExtensionDot(InPath);
	if (Dot == INDEX_NONE)
	{
		return InPath;
	}
	return SetExtension(InPath, InNewExtension);
}

FString FPaths::SetExtension(const FString& InPath, const FString& InNewExtension)
{
	const int32 Dot = ExtensionDot(InPath);
	FString Result = Dot == INDEX_NONE ? InPath : InPath.Left(Dot);
	// An empty new extension removes the old one along with its dot. The dot is optional in the
	// argument: "a.txt" becomes "a.bak" with "bak" or ".bak".
	if (!InNewExtension.IsEmpty())
	{
		if (InNewExtension[0] != '.')
		{
			Result.AppendChar('.');
		}
		Result += InNewExtension;
	}
	return Result;
}

FString FPaths::CombineInternal(const FString* Pieces, int32 NumPieces)
{
	FString Result;
	for (int32 Index = 0; Index < NumPieces; ++Index)
	{
		const FString& Piece = Pieces[Index];
		if (Piece.IsEmpty())
		{
			continue;
		}
		if (Result.IsEmpty())
		{
			// The first piece that is not empty is taken as it is, so its leading slash keeps the
			// result absolute.
			Result = Piece;
			continue;
		}
		const bool bEndsWithSlash = Result[Result.Len() - 1] == '/' || Result[Result.Len() - 1] == '\\';
		const bool bStartsWithSlash = Piece[0] == '/' || Piece[0] == '\\';
		// Each join gets one separator: "a/" and "/b" give "a/b", as do "a" and "b". A later piece
		// that starts with a slash is appended and does not restart the path.
		if (bEndsWithSlash && bStartsWithSlash)
		{
			Result += Piece.Mid(1);
		}
		else if (!bEndsWithSlash && !bStartsWithSlash)
		{
			Result.AppendChar('/');
			Result += Piece;
		}
		else
		{
			Result += Piece;
		}
	}
	return Result;
}
