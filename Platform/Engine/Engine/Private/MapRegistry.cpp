/*
 * Maps package paths to map definitions and answers lookups by full path or short name. Names pass
 * through NormalizeMapPath on the way in and on lookup, so both sides compare in the same form.
 * The registry is one static object, while the load delay is kept per process context.
 * FPackageName::DoesPackageExist is answered from this registry, not from the disk.
 */
#include "Engine/MapRegistry.h"
#include "Misc/PackageName.h"
#include "Misc/ProcessContext.h"
#include "SimProcess.h"

const TCHAR* const FMapRegistry::EntryMapPath = TEXT("/Engine/Maps/Entry");

namespace
{
	struct FMapLoadState
	{
		double Delay = 0.0;
	};

	FString NormalizeMapPath(const FString& MapName)
	{
		FString Path = MapName.TrimStartAndEnd();
		// "/Game/Maps/Arena.Arena" names the world object inside the map's package.
		const int32 Slash = Path.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		const int32 Dot = Path.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		// For that example Slash is 10 and Dot is 16, so Left(16) keeps "/Game/Maps/Arena". A dot
		// inside a folder name comes before the last slash and is left alone.
		if (Dot != INDEX_NONE && Dot > Slash)
		{
			Path = Path.Left(Dot);
		}
		return Path;
	}
}

FMapRegistry::FMapRegistry()
{
	Maps.Add(FString(EntryMapPath), FMapDefinition());
}

FMapRegistry& FMapRegistry::Get()
{
	static FMapRegistry Registry;
	return Registry;
}

void FMapRegistry::Register(const FString& MapPath, FMapDefinition Definition)
{
	const FString Path = NormalizeMapPath(MapPath);
	if (!Path.IsEmpty())
	{
		Maps.Add(Path, MoveTemp(Definition));
	}
}

void FMapRegistry::Unregister(const FString& MapPath)
{
	const FString Path = NormalizeMapPath(MapPath);
	// The entry map added by the constructor can't be removed, whatever the case it is spelled in.
	if (!Path.Equals(EntryMapPath, ESearchCase::IgnoreCase))
	{
		Maps.Remove(Path);
	}
}

const FMapDefinition* FMapRegistry::Find(const FString& MapName, FString* OutMapPath) const
{
	const FString Path = NormalizeMapPath(MapName);
	if (Path.IsEmpty() || Path.Len() > 1024)
	{
		return nullptr;
	}
	// A full match is tried over the whole registry first, so it wins over any short-name match.
	for (const auto& Pair : Maps)
	{
		if (Pair.Key.Equals(Path, ESearchCase::IgnoreCase))
		{
			if (OutMapPath != nullptr)
			{
				*OutMapPath = Pair.Key;
			}
			return &Pair.Value;
		}
	}
	if (Path.Contains(TEXT("/")))
	{
		return nullptr;
	}
	// A short name: the one map whose path ends in it.
	const FMapDefinition* Found = nullptr;
	FString FoundPath;
	for (const auto& Pair : Maps)
	{
		// The added slash makes the name match a whole last segment: "Arena" finds
		// "/Game/Maps/Arena" but not "/Game/Maps/BigArena".
		if (Pair.Key.EndsWith(FString(TEXT("/")) + Path, ESearchCase::IgnoreCase))
		{
			if (Found != nullptr)
			{
				// Two maps share the short name, so the lookup fails rather than depend on the
				// map's iteration order.
				return nullptr;
			}
			Found = &Pair.Value;
			FoundPath = Pair.Key;
		}
	}
	if (Found != nullptr && OutMapPath != nullptr)
	{
		*OutMapPath = FoundPath;
	}
	return Found;
}

void FMapRegistry::SetMapLoadDelay(double Seconds)
{
	FProcessContext::Current().GetState<FMapLoadState>().Delay = Seconds > 0.0 ? Seconds : 0.0;
}

double FMapRegistry::GetMapLoadDelay()
{
	// A simulated process may be slowed by the simulation's fault; the longer delay wins.
	const double Own = FProcessContext::Current().GetState<FMapLoadState>().Delay;
	const FSimProcess* Process = FSimProcess::Current();
	const double Simulated = Process ? Process->GetMapLoadDelay() : 0.0;
	return Own > Simulated ? Own : Simulated;
}

bool FPackageName::DoesPackageExist(const FString& LongPackageName, FString* OutFilename)
{
	// Short names and object paths are turned down here because Find would accept both.
	const bool bLongName = LongPackageName.StartsWith(TEXT("/")) && !LongPackageName.Contains(TEXT("."));
	FString MapPath;
	if (!bLongName || FMapRegistry::Get().Find(LongPackageName, &MapPath) == nullptr)
	{
		return false;
	}
	if (OutFilename != nullptr)
	{
		*OutFilename = MapPath + TEXT(".umap");
	}
	return true;
}
