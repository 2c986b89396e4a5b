// Config properties: a config class's default object (and LoadConfig on any object of it) reads
// every Config property from the class's section of its configuration file; SaveConfig writes
// them back. Arrays and sets come from the key's list of values ("+Key=" lines); everything else
// from the key's text (enums by name, classes and soft references by path, structs as "(A=1,B=2)").
#include "ObjectTables.h"
#include "Logging/LogText.h"
#include "UObject/UnrealType.h"
#include "Misc/ConfigCacheIni.h"

namespace
{
	// An explicit file name wins. Three config names, compared without case, map to the global
	// paths; any other name is turned into a path itself.
	FString ConfigFileOf(const UClass* Class, const TCHAR* Filename)
	{
		if (Filename != nullptr && *Filename != TEXT('\0')) { return FString(Filename); }
		const FString Name = Class->ClassConfigName.ToString();
		if (Name.Equals(TEXT("Game"), ESearchCase::IgnoreCase)) { return GGameIni; }
		if (Name.Equals(TEXT("Engine"), ESearchCase::IgnoreCase)) { return GEngineIni; }
		if (Name.Equals(TEXT("GameUserSettings"), ESearchCase::IgnoreCase)) { return GGameUserSettingsIni; }
		return FConfigCacheIni::NormalizeConfigIniPath(Name);
	}

	// A GlobalConfig property uses the section of the class that declares it, so child classes
	// share one value and OverrideConfigSection is not consulted. Other properties use the given
	// class's section, which the object may change.
	FString SectionFor(UObject* Object, const UClass* Class, const FProperty* Property)
	{
		if (Property->HasAnyPropertyFlags(CPF_GlobalConfig) && Property->GetOwnerClass() != nullptr)
		{
			return Property->GetOwnerClass()->GetPathName();
		}
		FString Section = Class->GetPathName();
		Object->OverrideConfigSection(Section);
		return Section;
	}
}

FString UObject::GetDefaultConfigFilename() const
{
	const UClass* Class = GetClass();
	return (Class && !Class->ClassConfigName.IsNone()) ? ConfigFileOf(Class, nullptr) : FString();
}

// ConfigClass, when given, must be the object's class or one of its bases, because its properties
// are located inside this object. A key that is absent leaves the value as it was.
void UObject::LoadConfig(UClass* ConfigClass, const TCHAR* Filename)
{
	UClass* Class = ConfigClass ? ConfigClass : GetClass();
	FConfigCacheIni* Config = GConfig;
	if (Class == nullptr || Config == nullptr || !Class->HasAnyClassFlags(CLASS_Config)) { return; }
	const FString File = ConfigFileOf(Class, Filename);
	for (FProperty* Property : Class->GetPropertiesBaseFirst())
	{
		if (!Property->HasAnyPropertyFlags(CPF_Config)) { continue; }
		// Worked out for each property, since GlobalConfig ones can lie in a different section
		// from the rest.
		const FString Section = SectionFor(this, Class, Property);
		const FString Key = Property->GetName();
		void* Value = Property->ContainerPtrToValuePtr<void>(this);
		if (Property->IsListProperty())
		{
			TArray<FString> Entries;
			// Only a key that is there replaces the constructor's list.
			if (Config->GetArray(*Section, *Key, Entries, File) > 0) { Property->ImportTextElements(Entries, Value); }
			continue;
		}
		FString Text;
		if (!Config->GetString(*Section, *Key, Text, File)) { continue; }
		if (Property->ImportText_Direct(*Text, Value, this, PPF_None) == nullptr)
		{
			UE_LOG(LogObj, Warning, TEXT("Config value '%s' of %s in [%s] is not a valid %s; keeping the default"), *EscapeForLog(Text), *EscapeForLog(Key), *EscapeForLog(Section), *Property->GetTypeTag());
		}
	}
}

// The hook runs even when LoadConfig returned early without reading anything.
void UObject::ReloadConfig(UClass* ConfigClass, const TCHAR* Filename)
{
	LoadConfig(ConfigClass, Filename);
	PostReloadConfig(nullptr);
}

// Writes each property that has at least one of the required flags, whether or not it differs from
// its default. A class without a config name is skipped even if Filename is given.
void UObject::SaveConfig(uint64 RequiredPropertyFlags, const TCHAR* Filename)
{
	UClass* Class = GetClass();
	FConfigCacheIni* Config = GConfig;
	if (Class == nullptr || Config == nullptr || Class->ClassConfigName.IsNone()) { return; }
	const FString File = ConfigFileOf(Class, Filename);
	for (FProperty* Property : Class->GetPropertiesBaseFirst())
	{
		if (!Property->HasAnyPropertyFlags(RequiredPropertyFlags)) { continue; }
		const FString Section = SectionFor(this, Class, Property);
		const FString Key = Property->GetName();
		const void* Value = Property->ContainerPtrToValuePtr<void>(this);
		TArray<FString> Entries;
		// True means the value was exported as a list of entries, so the single-text form below is
		// skipped.
		if (Property->ExportTextElements(Entries, Value))
		{
			Config->SetArray(*Section, *Key, Entries, File);
			continue;
		}
		FString Text;
		Property->ExportTextItem_Direct(Text, Value, nullptr, this, PPF_None);
		Config->SetString(*Section, *Key, *Text, File);
	}
	// Flushed once for the whole object, after its last property is set.
	Config->Flush(false, File);
}

// True says only that a config cache existed; SaveConfig returns no result to pass on.
bool UObject::TryUpdateDefaultConfigFile(const FString& SpecificFileLocation)
{
	if (GConfig == nullptr) { return false; }
	SaveConfig(CPF_Config, SpecificFileLocation.IsEmpty() ? nullptr : *SpecificFileLocation);
	return true;
}
