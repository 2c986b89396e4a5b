// GConfig: the configuration of the current process.
//
// Each process has its own cache of ini files. The three files the system uses, per process:
//   GGameIni             <root>/Config/DefaultGame.ini
//   GEngineIni           <root>/Config/DefaultEngine.ini
//   GGameUserSettingsIni <root>/Saved/Config/GameUserSettings.ini (the file name is taken from
//                        "GameUserSettingsINI=" on the process's command line when given)
// (<root> is FProcessContext::GetRootDir()). One file per kind: there is no merging of base,
// default and saved layers. A file is read from disk the first time it is used; Flush writes it
// back. The short names "Game", "Engine", "GameUserSettings" name the same files.
//
// Syntax: [Section] lines; Key=Value (the first such line of a key in a text replaces earlier
// values of the key, further lines of the same key in that text add to it, so repeated lines form
// an array); +Key=Value adds the value unless the key already has it; .Key=Value adds it always;
// -Key=Value removes that value; !Key= removes every value of the key. Lines starting with ';' or
// '#' are comments. A value in quotes ("...") keeps its spaces and may use \" \\ \n \t escapes.
// Keys and section names compare ignoring case.
//
// Tests put text into a process's configuration with LoadFromText (merged over what is there,
// with the rules above), or write the file before first use, or call LoadFile to read it again.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Internationalization/Text.h"
#include "Templates/Tuple.h"
#include "UObject/NameTypes.h"
#include <memory>
#include <vector>

/** One value of a key. */
class CORE_API FConfigValue
{
public:
	FConfigValue() = default;
	explicit FConfigValue(const FString& InValue) : Value(InValue) {}

	const FString& GetValue() const { return Value; }
	const FString& GetSavedValue() const { return Value; }

	bool operator==(const FConfigValue& Other) const { return Value.Equals(Other.Value, ESearchCase::CaseSensitive); }
	bool operator!=(const FConfigValue& Other) const { return !(*this == Other); }

private:
	FString Value;
};

/** The keys of a section: an ordered list where a key may appear several times (an array). */
class CORE_API FConfigSection
{
public:
	using FPair = TPair<FName, FConfigValue>;

	/** The first value of the key, or null. */
	const FConfigValue* Find(const FName Key) const;
	/** Every value of the key in order. */
	void MultiFind(const FName Key, TArray<FConfigValue>& OutValues, bool bMaintainOrder = true) const;
	void MultiFind(const FName Key, TArray<FString>& OutValues, bool bMaintainOrder = true) const;
	bool Contains(const FName Key) const { return Find(Key) != nullptr; }

	void Add(const FName Key, const FString& Value);
	/** Adds unless the key already has this exact value. */
	void AddUnique(const FName Key, const FString& Value);
	/** Removes every value of the key; returns how many. */
	int32 Remove(const FName Key);
	/** Removes the first entry of the key with this exact value; returns how many (0 or 1). */
	int32 RemoveSingle(const FName Key, const FString& Value);
	void Empty() { Pairs.Reset(); }

	int32 Num() const { return Pairs.Num(); }
	const FPair* begin() const { return Pairs.begin(); }
	const FPair* end() const { return Pairs.end(); }

private:
	TArray<FPair> Pairs;
};

/** One ini file in memory. */
class CORE_API FConfigFile
{
public:
	/** Sections longer names or keys than this are refused when parsing (with a log line). */
	static constexpr int32 MaxNameLength = 1024;
	/** Files bigger than this are not read. */
	static constexpr int64 MaxFileSize = 16 * 1024 * 1024;

	FConfigSection* FindSection(const FString& SectionName);
	const FConfigSection* FindSection(const FString& SectionName) const;
	FConfigSection& FindOrAddSection(const FString& SectionName);
	bool RemoveSection(const FString& SectionName);
	TArray<FString> GetSectionNames() const;

	/** Merges ini text into the file with the rules described at the top of this header. */
	void CombineFromBuffer(const FString& Contents, const FString& SourceName = FString());
	/** The file as ini text: sections in order, each value a Key=Value line (arrays as repeated lines). */
	FString WriteToString() const;

	/** Where the file lives on disk (absolute). */
	FString Filename;
	bool Dirty = false;

private:
	std::vector<TPair<FString, FConfigSection>> Sections;
};

class CORE_API FConfigCacheIni
{
public:
	/** The current process's configuration, or null when it was switched off for the process. */
	static FConfigCacheIni* GetCurrent();
	/** Switches the configuration system off (GConfig becomes null) or on again for the current process. */
	static void SetEnabledForCurrentProcess(bool bEnabled);

	/** File names of the current process (see the top of this header). */
	static const FString& GetGameIniFilename();
	static const FString& GetEngineIniFilename();
	static const FString& GetGameUserSettingsIniFilename();

	FConfigCacheIni() = default;
	FConfigCacheIni(const FConfigCacheIni&) = delete;
	FConfigCacheIni& operator=(const FConfigCacheIni&) = delete;

	// Reading. Each returns false (leaving Value as it was) when the file, section or key is missing.
	bool GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename);
	bool GetText(const TCHAR* Section, const TCHAR* Key, FText& Value, const FString& Filename);
	bool GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value, const FString& Filename);
	bool GetInt64(const TCHAR* Section, const TCHAR* Key, int64& Value, const FString& Filename);
	bool GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value, const FString& Filename);
	bool GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value, const FString& Filename);
	/** True for "True", "Yes", "On" (any case) or a number other than 0. */
	bool GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value, const FString& Filename);
	/** Every value of the key in order; returns the count (0 when missing, leaving Out empty). */
	int32 GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& out_Arr, const FString& Filename);
	FString GetStr(const TCHAR* Section, const TCHAR* Key, const FString& Filename);

	bool GetBoolOrDefault(const TCHAR* Section, const TCHAR* Key, bool bDefault, const FString& Filename);
	int32 GetIntOrDefault(const TCHAR* Section, const TCHAR* Key, int32 Default, const FString& Filename);
	float GetFloatOrDefault(const TCHAR* Section, const TCHAR* Key, float Default, const FString& Filename);
	FString GetStringOrDefault(const TCHAR* Section, const TCHAR* Key, const FString& Default, const FString& Filename);

	/** The section's entries as "Key=Value" lines. */
	bool GetSection(const TCHAR* Section, TArray<FString>& Result, const FString& Filename);
	const FConfigSection* GetSection(const TCHAR* Section, const bool Force, const FString& Filename);
	bool DoesSectionExist(const TCHAR* Section, const FString& Filename);
	bool GetSectionNames(const FString& Filename, TArray<FString>& out_SectionNames);

	// Writing (in memory; Flush puts it on disk). Setting a key replaces all its values.
	void SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const FString& Filename);
	void SetText(const TCHAR* Section, const TCHAR* Key, const FText& Value, const FString& Filename);
	void SetInt(const TCHAR* Section, const TCHAR* Key, int32 Value, const FString& Filename);
	void SetInt64(const TCHAR* Section, const TCHAR* Key, int64 Value, const FString& Filename);
	void SetFloat(const TCHAR* Section, const TCHAR* Key, float Value, const FString& Filename);
	void SetDouble(const TCHAR* Section, const TCHAR* Key, double Value, const FString& Filename);
	/** Written as "True" or "False". */
	void SetBool(const TCHAR* Section, const TCHAR* Key, bool Value, const FString& Filename);
	/** An empty array removes the key. */
	void SetArray(const TCHAR* Section, const TCHAR* Key, const TArray<FString>& Value, const FString& Filename);
	bool RemoveKey(const TCHAR* Section, const TCHAR* Key, const FString& Filename);
	bool EmptySection(const TCHAR* Section, const FString& Filename);

	/** Writes the file (every changed file when Filename is empty) to disk; optionally forgets it afterwards. */
	void Flush(bool bRemoveFromCache, const FString& Filename = FString());

	/** The file in memory, read from disk on first use (an absent file gives an empty one). */
	FConfigFile* Find(const FString& Filename);
	FConfigFile* FindConfigFile(const FString& Filename) { return Find(Filename); }
	/** Reads the file from disk again, dropping what was in memory. */
	void LoadFile(const FString& Filename);
	/** Forgets the file without writing it. */
	void UnloadFile(const FString& Filename);
	void Dirty(const FString& Filename);

	/** Merges ini text into the file (as one more layer, see the syntax above); marks it changed. */
	void LoadFromText(const FString& Filename, const FString& Text);

	/** The absolute path a file name stands for (short names, relative paths). */
	static FString NormalizeConfigIniPath(const FString& Filename);

private:
	FConfigFile& FindOrLoad(const FString& Filename);
	FConfigSection* FindSectionForRead(const TCHAR* Section, const FString& Filename);
	FConfigSection& FindSectionForWrite(const TCHAR* Section, const FString& Filename);

	std::vector<std::unique_ptr<FConfigFile>> Files;
};

#define GConfig (FConfigCacheIni::GetCurrent())
#define GGameIni (FConfigCacheIni::GetGameIniFilename())
#define GEngineIni (FConfigCacheIni::GetEngineIniFilename())
#define GGameUserSettingsIni (FConfigCacheIni::GetGameUserSettingsIniFilename())
