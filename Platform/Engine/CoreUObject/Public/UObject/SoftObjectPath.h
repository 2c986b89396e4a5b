// FSoftObjectPath: a reference to an object by its path text ("/Script/Module.Class",
// "/Game/Maps/Arena.Arena"), resolved when asked. FSoftClassPath: the same for classes.
#pragma once

#include "UObject/Class.h"

struct COREUOBJECT_API FSoftObjectPath
{
	FSoftObjectPath() = default;
	/** Accepts a plain path or the engine's quoted form "Class'/Path.Name'"; "None" is null. */
	FSoftObjectPath(const FString& Path) { SetPath(Path); }
	FSoftObjectPath(const TCHAR* Path) { SetPath(FString(Path)); }
	FSoftObjectPath(const UObject* Object);

	void SetPath(const FString& Path);
	const FString& ToString() const { return AssetPath; }
	FString GetAssetPathString() const;
	/** The object's name: the text after the last '.' (or ':'). */
	FString GetAssetName() const;
	FString GetLongPackageName() const;
	FString GetSubPathString() const;
	bool IsNull() const { return AssetPath.IsEmpty(); }
	bool IsValid() const { return !AssetPath.IsEmpty(); }
	bool IsAsset() const { return IsValid(); }
	void Reset() { AssetPath.Reset(); }

	/** The object when it exists now; null otherwise. */
	UObject* ResolveObject() const;
	/** The object, loaded when it does not exist yet (see StaticLoadObject). */
	UObject* TryLoad() const;

	bool operator==(const FSoftObjectPath& Other) const { return AssetPath.Equals(Other.AssetPath, ESearchCase::IgnoreCase); }
	bool operator!=(const FSoftObjectPath& Other) const { return !(*this == Other); }
	friend uint32 GetTypeHash(const FSoftObjectPath& Path) { return GetTypeHash(Path.AssetPath); }

	/** Writes or reads the path text. */
	bool Serialize(FArchive& Ar);
	bool ExportTextItem(FString& ValueStr) const { ValueStr = IsNull() ? FString(TEXT("None")) : AssetPath; return true; }
	bool ImportTextItem(const TCHAR*& Buffer, int32 PortFlags);
	bool InitFromString(const FString& Text) { SetPath(Text); return true; }

private:
	FString AssetPath;
};

struct COREUOBJECT_API FSoftClassPath : public FSoftObjectPath
{
	FSoftClassPath() = default;
	FSoftClassPath(const FString& Path) : FSoftObjectPath(Path) {}
	FSoftClassPath(const TCHAR* Path) : FSoftObjectPath(Path) {}
	FSoftClassPath(const UClass* Class) : FSoftObjectPath(static_cast<const UObject*>(Class)) {}

	/** The class when it exists; null when the path names no class. */
	UClass* ResolveClass() const;
	template <typename T>
	UClass* TryLoadClass() const { return StaticLoadClass(T::StaticClass(), nullptr, *ToString()); }
};

using FSoftClassReference = FSoftClassPath;
