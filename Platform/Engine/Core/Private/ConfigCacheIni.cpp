/*
 * Reads, caches and writes ini files for each process. A lookup turns the file name into a full
 * path, loads and parses the file on first use, and from then on answers from memory, where a file
 * is an ordered list of sections and a section is an ordered list of pairs that may repeat a key.
 * The typed getters and setters convert to and from text on top of GetString and SetString.
 * Setters change memory and mark the file dirty; their changes reach the disk when Flush writes
 * the dirty files.
 */
#include "Misc/ConfigCacheIni.h"
#include "CoreServicesLog.h"
#include "HAL/FileManager.h"
#include "Misc/CString.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Misc/ProcessContext.h"

#include <unordered_set>

DEFINE_LOG_CATEGORY(LogConfig);

namespace
{
	// One instance per process. The three path strings are kept here so that the filename getters
	// can return references; each call to a getter rebuilds its string, so a held reference sees
	// the new text.
	struct FConfigProcessState
	{
		FConfigCacheIni Cache;
		bool bDisabled = false;
		FString GameIni;
		FString EngineIni;
		FString GameUserSettingsIni;
	};

	FConfigProcessState& GetConfigState()
	{
		return FProcessContext::Current().GetState<FConfigProcessState>();
	}

	/** Reads a quoted value with its escapes; the text after the closing quote is ignored. */
	FString UnquoteValue(const FString& Value)
	{
		// A value that does not start with a quote is returned untouched, backslashes included, so
		// a plain C:\new keeps its \n as two characters.
		if (Value.Len() < 2 || Value[0] != '"')
		{
			return Value;
		}
		FString Result;
		for (int32 Index = 1; Index < Value.Len(); ++Index)
		{
			const TCHAR C = Value[Index];
			if (C == '"')
			{
				return Result;
			}
			if (C == '\\' && Index + 1 < Value.Len())
			{
				const TCHAR Next = Value[++Index];
				switch (Next)
				{
				case 'n': Result.AppendChar('\n'); break;
				case 't': Result.AppendChar('\t'); break;
				case 'r': Result.AppendChar('\r'); break;
				default: Result.AppendChar(Next); break;
				}
				continue;
			}
			Result.AppendChar(C);
		}
		// No closing quote: the text is taken as it stands.
		return Value;
	}

	bool NeedsQuotes(const FString& Value)
	{
		if (Value.IsEmpty())
		{
			return false;
		}
		// The reader trims each line and treats a leading quote as the start of a quoted value, so
		// such values would come back changed if they were written bare.
		if (FChar::IsWhitespace(Value[0]) || FChar::IsWhitespace(Value[Value.Len() - 1]) || Value[0] == '"')
		{
			return true;
		}
		for (TCHAR C : Value)
		{
			// A raw line break would split the value over two lines of the file, and the second
			// part would be read as a line of its own.
			if (C == '\n' || C == '\r')
			{
				return true;
			}
		}
		return false;
	}

	// Inverse of UnquoteValue: each character escaped here is one that the reader turns back. The
	// backslash must be among them, or a literal \n in the value would be read as a line break.
	FString QuoteValue(const FString& Value)
	{
		FString Result(TEXT("\""));
		for (TCHAR C : Value)
		{
			switch (C)
			{
			case '"': Result += TEXT("\\\""); break;
			case '\\': Result += TEXT("\\\\"); break;
			case '\n': Result += TEXT("\\n"); break;
			case '\r': Result += TEXT("\\r"); break;
			case '\t': Result += TEXT("\\t"); break;
			default: Result.AppendChar(C); break;
			}
		}
		Result.AppendChar('"');
		return Result;
	}

	/** The source text of NSLOCTEXT("Ns", "Key", "Source"), LOCTEXT("Key", "Source") and INVTEXT("Source"); else the value itself. */
	FString TextSourceFromValue(const FString& Value)
	{
		const TCHAR* const Macros[] = { TEXT("NSLOCTEXT("), TEXT("LOCTEXT("), TEXT("INVTEXT(") };
		for (const TCHAR* Macro : Macros)
		{
			// Matching is on the start of the value, so the LOCTEXT entry does not catch an
			// NSLOCTEXT value even though its name contains that word.
			if (Value.StartsWith(Macro, ESearchCase::CaseSensitive) && Value.EndsWith(TEXT(")"), ESearchCase::CaseSensitive))
			{
				// The last quoted argument is the source text.
				FString Source;
				const TCHAR* P = *Value + FCString::Strlen(Macro);
				bool bFound = false;
				while (*P)
				{
					if (*P == '"')
					{
						int32 Read = 0;
						FString Quoted;
						if (!FParse::QuotedString(P, Quoted, &Read))
						{
							break;
						}
						// Each quoted argument overwrites the one before, so the last one remains:
						// NSLOCTEXT("Ns", "Key", "Hello") passes through Ns and Key and ends with
						// Hello.
						Source = Quoted;
						bFound = true;
						P += Read;
						continue;
					}
					++P;
				}
				if (bFound)
				{
					return Source;
				}
			}
		}
		return Value;
	}
}

// =============================================================================================
// FConfigSection

const FConfigValue* FConfigSection::Find(const FName Key) const
{
	// With a repeated key the first pair in the list wins; MultiFind is the way to see the others.
	for (const FPair& Pair : Pairs)
	{
		if (Pair.Key == Key)
		{
			return &Pair.Value;
		}
	}
	return nullptr;
}

// Appends to OutValues in list order without clearing it first. The unnamed bool has no effect on
// the result.
void FConfigSection::MultiFind(const FName Key, TArray<FConfigValue>& OutValues, bool) const
{
	for (const FPair& Pair : Pairs)
	{
		if (Pair.Key == Key)
		{
			OutValues.Add(Pair.Value);
		}
	}
}

void FConfigSection::MultiFind(const FName Key, TArray<FString>& OutValues, bool) const
{
	for (const FPair& Pair : Pairs)
	{
		if (Pair.Key == Key)
		{
			OutValues.Add(Pair.Value.GetValue());
		}
	}
}

// Keeps duplicates, which is how one key comes to hold an array of values.
void FConfigSection::Add(const FName Key, const FString& Value)
{
	Pairs.Emplace(Key, FConfigValue(Value));
}

// Skips the pair only if both key and value are already present; the same key with another value
// is still added.
void FConfigSection::AddUnique(const FName Key, const FString& Value)
{
	const FConfigValue NewValue(Value);
	for (const FPair& Pair : Pairs)
	{
		if (Pair.Key == Key && Pair.Value == NewValue)
		{
			return;
		}
	}
	Pairs.Emplace(Key, NewValue);
}

int32 FConfigSection::Remove(const FName Key)
{
	return Pairs.RemoveAll([&Key](const FPair& Pair) { return Pair.Key == Key; });
}

// Takes out the first matching pair and leaves further equal ones in place. The result is the
// number removed, 0 or 1.
int32 FConfigSection::RemoveSingle(const FName Key, const FString& Value)
{
	const FConfigValue Match(Value);
	for (int32 Index = 0; Index < Pairs.Num(); ++Index)
	{
		if (Pairs[Index].Key == Key && Pairs[Index].Value == Match)
		{
			Pairs.RemoveAt(Index);
			return 1;
		}
	}
	return 0;
}

// =============================================================================================
// FConfigFile

FConfigSection* FConfigFile::FindSection(const FString& SectionName)
{
	for (TPair<FString, FConfigSection>& Section : Sections)
	{
		if (Section.Key.Equals(SectionName, ESearchCase::IgnoreCase))
		{
			return &Section.Value;
		}
	}
	return nullptr;
}

const FConfigSection* FConfigFile::FindSection(const FString& SectionName) const
{
	// The search changes nothing, so casting const away just to reuse the other overload is
	// harmless.
	return const_cast<FConfigFile*>(this)->FindSection(SectionName);
}

// Section names match without regard to case, so the spelling that created the section is the one
// kept and written. New sections go to the end, which preserves the order of the text.
FConfigSection& FConfigFile::FindOrAddSection(const FString& SectionName)
{
	if (FConfigSection* Existing = FindSection(SectionName))
	{
		return *Existing;
	}
	Sections.emplace_back(SectionName, FConfigSection());
	return Sections.back().Value;
}

bool FConfigFile::RemoveSection(const FString& SectionName)
{
	for (auto It = Sections.begin(); It != Sections.end(); ++It)
	{
		if (It->Key.Equals(SectionName, ESearchCase::IgnoreCase))
		{
			Sections.erase(It);
			return true;
		}
	}
	return false;
}

TArray<FString> FConfigFile::GetSectionNames() const
{
	TArray<FString> Names;
	for (const TPair<FString, FConfigSection>& Section : Sections)
	{
		Names.Add(Section.Key);
	}
	return Names;
}

// Merges text into what the file already holds, so several texts can be layered by calling this in
// turn. Bad lines are logged with their number and skipped, and parsing goes on. SourceName serves
// the messages and falls back to Filename when empty.
void FConfigFile::CombineFromBuffer(const FString& Contents, const FString& SourceName)
{
	const FString Source = SourceName.IsEmpty() ? Filename : SourceName;
	// Null means that no usable section is open. A bad header resets it, so the keys below that
	// header are dropped instead of landing in the previous section.
	FConfigSection* Current = nullptr;
	// Section and key pairs whose plain "Key=" line was already met in this text.
	std::unordered_set<std::string> SeenPlainKeys;
	FString CurrentSectionName;

	int32 LineNumber = 0;
	int32 LineStart = 0;
	const int32 Len = Contents.Len();
	// The bound is inclusive, so text that ends in a line break, or is empty, gives one last empty
	// line that is skipped below. The loop ends because LineStart always moves past LineEnd.
	while (LineStart <= Len)
	{
		int32 LineEnd = LineStart;
		while (LineEnd < Len && Contents[LineEnd] != '\n' && Contents[LineEnd] != '\r')
		{
			++LineEnd;
		}
		const FString Line = Contents.Mid(LineStart, LineEnd - LineStart).TrimStartAndEnd();
		++LineNumber;
		// Step over \n, \r or \r\n.
		LineStart = LineEnd + 1;
		// Without this step \r\n would count as two lines and the numbers in the warnings would
		// run ahead. For "a\r\nb" LineEnd is 1 and the next line starts at 3.
		if (LineEnd < Len && Contents[LineEnd] == '\r' && LineEnd + 1 < Len && Contents[LineEnd + 1] == '\n')
		{
			++LineStart;
		}

		// Comments are recognised only at the start of a line. In "Key=a ; b" the value is "a ;
		// b".
		if (Line.IsEmpty() || Line[0] == ';' || Line[0] == '#' || Line.StartsWith(TEXT("//"), ESearchCase::CaseSensitive))
		{
			continue;
		}

		if (Line[0] == '[')
		{
			if (Line[Line.Len() - 1] != ']')
			{
				UE_LOG(LogConfig, Warning, TEXT("%s:%d: section header without ']' ignored"), *Source, LineNumber);
				Current = nullptr;
				continue;
			}
			// The inner trim makes "[ Audio ]" and "[Audio]" the same section.
			CurrentSectionName = Line.Mid(1, Line.Len() - 2).TrimStartAndEnd();
			if (CurrentSectionName.IsEmpty() || CurrentSectionName.Len() > MaxNameLength)
			{
				UE_LOG(LogConfig, Warning, TEXT("%s:%d: section name empty or too long; its keys are ignored"), *Source, LineNumber);
				Current = nullptr;
				continue;
			}
			Current = &FindOrAddSection(CurrentSectionName);
			continue;
		}

		int32 Equals = INDEX_NONE;
		// The first '=' splits the line, so "Url=a=b" has the value "a=b". The test applies to
		// command lines as well: a '!' line needs its '=' too, although its value is not used.
		if (!Line.FindChar('=', Equals))
		{
			UE_LOG(LogConfig, Warning, TEXT("%s:%d: line without '=' ignored"), *Source, LineNumber);
			continue;
		}
		if (!Current)
		{
			UE_LOG(LogConfig, Warning, TEXT("%s:%d: key outside of any section ignored"), *Source, LineNumber);
			continue;
		}

		FString KeyText = Line.Left(Equals).TrimStartAndEnd();
		// Unquoting happens before the commands run, so '+' and '-' compare the real value,
		// however it was quoted in the text.
		const FString Value = UnquoteValue(Line.Mid(Equals + 1).TrimStartAndEnd());

		TCHAR Command = 0;
		// A leading '+' adds a value if it is not there yet, '.' adds it even if it is, '-'
		// removes one matching value and '!' removes the key with all its values.
		if (!KeyText.IsEmpty() && (KeyText[0] == '+' || KeyText[0] == '-' || KeyText[0] == '.' || KeyText[0] == '!'))
		{
			Command = KeyText[0];
			KeyText = KeyText.Mid(1).TrimStartAndEnd();
		}
		if (KeyText.IsEmpty() || KeyText.Len() > MaxNameLength)
		{
			UE_LOG(LogConfig, Warning, TEXT("%s:%d: key empty or too long; line ignored"), *Source, LineNumber);
			continue;
		}
		const FName Key(*KeyText);

		switch (Command)
		{
		case '+':
			Current->AddUnique(Key, Value);
			break;
		case '.':
			Current->Add(Key, Value);
			break;
		case '-':
			Current->RemoveSingle(Key, Value);
			break;
		case '!':
			Current->Remove(Key);
			break;
		default:
		{
			// The first plain "Key=" line in this text drops what the key held before, and later
			// ones add to it. If the key held 1 and the text has Key=2 and Key=3, the result is 2,
			// 3. The names are lowered so that a different spelling counts as the same key, and
			// they are joined by a line break, which cannot occur inside a line, so two different
			// pairs cannot run together.
			const std::string SeenKey = CurrentSectionName.ToLower().ToStdString() + "\n" + KeyText.ToLower().ToStdString();
			if (SeenPlainKeys.insert(SeenKey).second)
			{
				Current->Remove(Key);
			}
			Current->Add(Key, Value);
			break;
		}
		}
	}
}

FString FConfigFile::WriteToString() const
{
	FString Text;
	bool bFirst = true;
	for (const TPair<FString, FConfigSection>& Section : Sections)
	{
		if (!bFirst)
		{
			Text += TEXT("\n");
		}
		bFirst = false;
		Text += TEXT("[");
		Text += Section.Key;
		Text += TEXT("]\n");
		// Repeated keys are written as repeated plain lines. When they are read back, the first
		// line clears the key and the rest append, so an array keeps its values and order.
		for (const FConfigSection::FPair& Pair : Section.Value)
		{
			const FString& Value = Pair.Value.GetValue();
			Text += Pair.Key.ToString();
			Text += TEXT("=");
			Text += NeedsQuotes(Value) ? QuoteValue(Value) : Value;
			Text += TEXT("\n");
		}
	}
	return Text;
}

// =============================================================================================
// FConfigCacheIni

FConfigCacheIni* FConfigCacheIni::GetCurrent()
{
	FConfigProcessState& State = GetConfigState();
	return State.bDisabled ? nullptr : &State.Cache;
}

void FConfigCacheIni::SetEnabledForCurrentProcess(bool bEnabled)
{
	// Only the flag changes. The cached files stay, and are there again after the cache is
	// re-enabled.
	GetConfigState().bDisabled = !bEnabled;
}

const FString& FConfigCacheIni::GetGameIniFilename()
{
	FConfigProcessState& State = GetConfigState();
	State.GameIni = FPaths::ProjectConfigDir() + TEXT("DefaultGame.ini");
	return State.GameIni;
}

const FString& FConfigCacheIni::GetEngineIniFilename()
{
	FConfigProcessState& State = GetConfigState();
	State.EngineIni = FPaths::ProjectConfigDir() + TEXT("DefaultEngine.ini");
	return State.EngineIni;
}

const FString& FConfigCacheIni::GetGameUserSettingsIniFilename()
{
	FConfigProcessState& State = GetConfigState();
	FString Name = TEXT("GameUserSettings.ini");
	FString Override;
	if (FParse::Value(FCommandLine::Get(), TEXT("GameUserSettingsINI="), Override))
	{
		// Only a file name: a path on the command line cannot move the file out of the process's directory.
		Override = FPaths::GetCleanFilename(Override);
		// A name that is empty, longer than 255 characters, or one of the two directory names "."
		// and ".." is refused, and the default name stays. A value of /tmp/My.ini is reduced to
		// My.ini first.
		if (!Override.IsEmpty() && Override != TEXT(".") && Override != TEXT("..") && Override.Len() <= 255)
		{
			Name = Override;
		}
	}
	State.GameUserSettingsIni = FPaths::GeneratedConfigDir() + Name;
	return State.GameUserSettingsIni;
}

// Gives one spelling to each cached file. The three short names map to their fixed files, in any
// case; other names become full paths, which are later compared with case.
FString FConfigCacheIni::NormalizeConfigIniPath(const FString& Filename)
{
	if (Filename.Equals(TEXT("Game"), ESearchCase::IgnoreCase)) { return GetGameIniFilename(); }
	if (Filename.Equals(TEXT("Engine"), ESearchCase::IgnoreCase)) { return GetEngineIniFilename(); }
	if (Filename.Equals(TEXT("GameUserSettings"), ESearchCase::IgnoreCase)) { return GetGameUserSettingsIniFilename(); }
	return FPaths::ConvertRelativePathToFull(Filename);
}

FConfigFile* FConfigCacheIni::Find(const FString& Filename)
{
	if (Filename.IsEmpty())
	{
		return nullptr;
	}
	return &FindOrLoad(Filename);
}

// Returns the cached file, or creates the entry and fills it from disk. A missing or unreadable
// file still gets an empty entry, so later lookups do not try the disk again and setters have
// something to write into. The reference holds until the file is unloaded or flushed out of the
// cache.
FConfigFile& FConfigCacheIni::FindOrLoad(const FString& Filename)
{
	const FString Path = NormalizeConfigIniPath(Filename);
	for (const std::unique_ptr<FConfigFile>& File : Files)
	{
		if (File->Filename.Equals(Path, ESearchCase::CaseSensitive))
		{
			return *File;
		}
	}
	auto File = std::make_unique<FConfigFile>();
	File->Filename = Path;
	IFileManager& FileManager = IFileManager::Get();
	if (FileManager.FileExists(*Path))
	{
		TArray<uint8> Bytes;
		if (FileManager.LoadFileBytes(*Path, Bytes, FConfigFile::MaxFileSize))
		{
			FString Text;
			FFileHelper::BufferToString(Text, Bytes.GetData(), Bytes.Num());
			File->CombineFromBuffer(Text, Path);
		}
		else
		{
			UE_LOG(LogConfig, Warning, TEXT("Could not read config file %s"), *Path);
		}
	}
	Files.push_back(std::move(File));
	return *Files.back();
}

// Forces a fresh read from disk. Unflushed changes to the file are discarded, and references to
// the old entry become invalid.
void FConfigCacheIni::LoadFile(const FString& Filename)
{
	UnloadFile(Filename);
	FindOrLoad(Filename);
}

void FConfigCacheIni::UnloadFile(const FString& Filename)
{
	const FString Path = NormalizeConfigIniPath(Filename);
	for (auto It = Files.begin(); It != Files.end(); ++It)
	{
		if ((*It)->Filename.Equals(Path, ESearchCase::CaseSensitive))
		{
			Files.erase(It);
			return;
		}
	}
}

void FConfigCacheIni::Dirty(const FString& Filename)
{
	if (FConfigFile* File = Find(Filename))
	{
		File->Dirty = true;
	}
}

// FindOrLoad runs first, so the text is merged over the values from disk. The file is then dirty
// and the next Flush writes the combined result.
void FConfigCacheIni::LoadFromText(const FString& Filename, const FString& Text)
{
	FConfigFile& File = FindOrLoad(Filename);
	File.CombineFromBuffer(Text, File.Filename);
	File.Dirty = true;
}

// Loads the file if needed but never creates the section; null covers a missing section as well as
// bad arguments.
FConfigSection* FConfigCacheIni::FindSectionForRead(const TCHAR* Section, const FString& Filename)
{
	if (!Section || Filename.IsEmpty())
	{
		return nullptr;
	}
	return FindOrLoad(Filename).FindSection(FString(Section));
}

// Marks the file dirty before the change is made, so call it only when a write will follow. The
// setters check their arguments first for that reason.
FConfigSection& FConfigCacheIni::FindSectionForWrite(const TCHAR* Section, const FString& Filename)
{
	FConfigFile& File = FindOrLoad(Filename);
	File.Dirty = true;
	return File.FindOrAddSection(FString(Section ? Section : TEXT("")));
}

bool FConfigCacheIni::GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename)
{
	const FConfigSection* Found = FindSectionForRead(Section, Filename);
	if (!Found || !Key)
	{
		return false;
	}
	// FNAME_Find looks the name up without adding it to the name table, so queries for unknown
	// keys do not make the table grow.
	const FConfigValue* Entry = Found->Find(FName(Key, FNAME_Find));
	if (!Entry)
	{
		return false;
	}
	// The output is written only on success. The OrDefault getters depend on this: they put the
	// default in first and ignore the result.
	Value = Entry->GetValue();
	return true;
}

bool FConfigCacheIni::GetText(const TCHAR* Section, const TCHAR* Key, FText& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	// Keeps just the source text of a localisation macro; its namespace and key are not carried
	// into the FText.
	Value = FText::FromString(TextSourceFromValue(Text));
	return true;
}

// True means that the key was found, not that its text is a number. The other numeric getters
// behave the same way.
bool FConfigCacheIni::GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atoi(*Text);
	return true;
}

bool FConfigCacheIni::GetInt64(const TCHAR* Section, const TCHAR* Key, int64& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atoi64(*Text);
	return true;
}

bool FConfigCacheIni::GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atof(*Text);
	return true;
}

bool FConfigCacheIni::GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atod(*Text);
	return true;
}

bool FConfigCacheIni::GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::ToBool(*Text);
	return true;
}

int32 FConfigCacheIni::GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& out_Arr, const FString& Filename)
{
	// Cleared up front, so a missing section or key gives an empty array and 0, never old
	// contents.
	out_Arr.Reset();
	const FConfigSection* Found = FindSectionForRead(Section, Filename);
	if (Found && Key)
	{
		Found->MultiFind(FName(Key, FNAME_Find), out_Arr);
	}
	return out_Arr.Num();
}

FString FConfigCacheIni::GetStr(const TCHAR* Section, const TCHAR* Key, const FString& Filename)
{
	FString Value;
	GetString(Section, Key, Value, Filename);
	return Value;
}

bool FConfigCacheIni::GetBoolOrDefault(const TCHAR* Section, const TCHAR* Key, bool bDefault, const FString& Filename)
{
	bool Value = bDefault;
	GetBool(Section, Key, Value, Filename);
	return Value;
}

int32 FConfigCacheIni::GetIntOrDefault(const TCHAR* Section, const TCHAR* Key, int32 Default, const FString& Filename)
{
	int32 Value = Default;
	GetInt(Section, Key, Value, Filename);
	return Value;
}

float FConfigCacheIni::GetFloatOrDefault(const TCHAR* Section, const TCHAR* Key, float Default, const FString& Filename)
{
	float Value = Default;
	GetFloat(Section, Key, Value, Filename);
	return Value;
}

FString FConfigCacheIni::GetStringOrDefault(const TCHAR* Section, const TCHAR* Key, const FString& Default, const FString& Filename)
{
	FString Value = Default;
	GetString(Section, Key, Value, Filename);
	return Value;
}

bool FConfigCacheIni::GetSection(const TCHAR* Section, TArray<FString>& Result, const FString& Filename)
{
	Result.Reset();
	const FConfigSection* Found = FindSectionForRead(Section, Filename);
	if (!Found)
	{
		return false;
	}
	for (const FConfigSection::FPair& Pair : *Found)
	{
		Result.Add(Pair.Key.ToString() + TEXT("=") + Pair.Value.GetValue());
	}
	return true;
}

const FConfigSection* FConfigCacheIni::GetSection(const TCHAR* Section, const bool Force, const FString& Filename)
{
	// Force creates a missing section but does not mark the file dirty, so an empty section made
	// by a query does not by itself cause a write.
	if (Force)
	{
		return &FindOrLoad(Filename).FindOrAddSection(FString(Section ? Section : TEXT("")));
	}
	return FindSectionForRead(Section, Filename);
}

bool FConfigCacheIni::DoesSectionExist(const TCHAR* Section, const FString& Filename)
{
	return FindSectionForRead(Section, Filename) != nullptr;
}

bool FConfigCacheIni::GetSectionNames(const FString& Filename, TArray<FString>& out_SectionNames)
{
	out_SectionNames.Reset();
	if (Filename.IsEmpty())
	{
		return false;
	}
	out_SectionNames = FindOrLoad(Filename).GetSectionNames();
	return true;
}

void FConfigCacheIni::SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const FString& Filename)
{
	if (!Section || !Key || !*Key || Filename.IsEmpty())
	{
		return;
	}
	FConfigSection& Target = FindSectionForWrite(Section, Filename);
	const FName KeyName(Key);
	// Removing before adding leaves exactly one value, even if the key held an array, and moves
	// the key to the end of its section.
	Target.Remove(KeyName);
	Target.Add(KeyName, FString(Value ? Value : TEXT("")));
}

void FConfigCacheIni::SetText(const TCHAR* Section, const TCHAR* Key, const FText& Value, const FString& Filename)
{
	SetString(Section, Key, *Value.ToString(), Filename);
}

void FConfigCacheIni::SetInt(const TCHAR* Section, const TCHAR* Key, int32 Value, const FString& Filename)
{
	// The temporary string lives until the call returns, and SetString makes its own FString from
	// the pointer.
	SetString(Section, Key, *FString::FromInt(Value), Filename);
}

void FConfigCacheIni::SetInt64(const TCHAR* Section, const TCHAR* Key, int64 Value, const FString& Filename)
{
	SetString(Section, Key, *FString::FromInt(Value), Filename);
}

void FConfigCacheIni::SetFloat(const TCHAR* Section, const TCHAR* Key, float Value, const FString& Filename)
{
	SetString(Section, Key, *FString::Printf(TEXT("%f"), (double)Value), Filename);
}

void FConfigCacheIni::SetDouble(const TCHAR* Section, const TCHAR* Key, double Value, const FString& Filename)
{
	// Seventeen significant digits are enough to read back exactly the same double.
	SetString(Section, Key, *FString::Printf(TEXT("%.17g"), Value), Filename);
}

void FConfigCacheIni::SetBool(const TCHAR* Section, const TCHAR* Key, bool Value, const FString& Filename)
{
	SetString(Section, Key, Value ? TEXT("True") : TEXT("False"), Filename);
}

void FConfigCacheIni::SetArray(const TCHAR* Section, const TCHAR* Key, const TArray<FString>& Value, const FString& Filename)
{
	if (!Section || !Key || !*Key || Filename.IsEmpty())
	{
		return;
	}
	FConfigSection& Target = FindSectionForWrite(Section, Filename);
	const FName KeyName(Key);
	// An empty array therefore removes the key altogether.
	Target.Remove(KeyName);
	for (const FString& Entry : Value)
	{
		Target.Add(KeyName, Entry);
	}
}

bool FConfigCacheIni::RemoveKey(const TCHAR* Section, const TCHAR* Key, const FString& Filename)
{
	FConfigSection* Found = FindSectionForRead(Section, Filename);
	if (!Found || !Key)
	{
		return false;
	}
	const FName KeyName(Key, FNAME_Find);
	// A name that was never created cannot be a key in the section, so there is nothing to remove.
	// The file becomes dirty only after a pair has really gone.
	if (KeyName.IsNone() || Found->Remove(KeyName) == 0)
	{
		return false;
	}
	FindOrLoad(Filename).Dirty = true;
	return true;
}

bool FConfigCacheIni::EmptySection(const TCHAR* Section, const FString& Filename)
{
	if (!Section || Filename.IsEmpty())
	{
		return false;
	}
	FConfigFile& File = FindOrLoad(Filename);
	if (!File.RemoveSection(FString(Section)))
	{
		return false;
	}
	File.Dirty = true;
	return true;
}

void FConfigCacheIni::Flush(bool bRemoveFromCache, const FString& Filename)
{
	// An empty Filename selects all cached files; otherwise the name is normalised as it was on
	// loading, since the paths are compared exactly.
	const FString Only = Filename.IsEmpty() ? FString() : NormalizeConfigIniPath(Filename);
	for (auto It = Files.begin(); It != Files.end();)
	{
		FConfigFile& File = **It;
		if (!Only.IsEmpty() && !File.Filename.Equals(Only, ESearchCase::CaseSensitive))
		{
			++It;
			continue;
		}
		if (File.Dirty)
		{
			const FString Text = File.WriteToString();
			if (FFileHelper::SaveStringToFile(Text, *File.Filename, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM))
			{
				// Cleared only after a successful write, so a file that stays in the cache is
				// tried again by the next Flush.
				File.Dirty = false;
			}
			else
			{
				UE_LOG(LogConfig, Warning, TEXT("Could not write config file %s"), *File.Filename);
			}
		}
		It = bRemoveFromCache ? Files.erase(It) : std::next(It);
	}
}
