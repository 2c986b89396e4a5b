/*
 * Keeps an object's path as text and finds or loads the object on request, so a path can be held
 * before the object exists. Setting, loading and importing pass through SetPath, which strips
 * class text and quotes and turns None into an empty path.
 */
#include "UObject/SoftObjectPath.h"
#include "UObject/PropertyTraits.h"
#include "ObjectTables.h"

FSoftObjectPath::FSoftObjectPath(const UObject* Object)
{
	if (Object != nullptr) { AssetPath = Object->GetPathName(); }
}

void FSoftObjectPath::SetPath(const FString& Path)
{
	AssetPath = UE::CoreUObject::Private::NormalizeObjectPath(Path);
	if (AssetPath.Equals(TEXT("None"), ESearchCase::IgnoreCase)) { AssetPath.Reset(); }
}

FString FSoftObjectPath::GetAssetPathString() const
{
	int32 Colon = INDEX_NONE;
	return AssetPath.FindChar(TEXT(':'), Colon) ? AssetPath.Left(Colon) : AssetPath;
}

FString FSoftObjectPath::GetAssetName() const
{
	// Cutting the sub-path first keeps its dots out of the search: /Game/Map.Map:Level.Actor gives
	// Map, not Actor.
	const FString Asset = GetAssetPathString();
	int32 Dot = INDEX_NONE;
	return Asset.FindLastChar(TEXT('.'), Dot) ? Asset.Mid(Dot + 1) : FString();
}

FString FSoftObjectPath::GetLongPackageName() const
{
	int32 Dot = INDEX_NONE;
	return AssetPath.FindChar(TEXT('.'), Dot) ? AssetPath.Left(Dot) : AssetPath;
}

FString FSoftObjectPath::GetSubPathString() const
{
	int32 Colon = INDEX_NONE;
	return AssetPath.FindChar(TEXT(':'), Colon) ? AssetPath.Mid(Colon + 1) : FString();
}

UObject* FSoftObjectPath::ResolveObject() const
{
	return IsNull() ? nullptr : StaticFindObject(UObject::StaticClass(), nullptr, *AssetPath);
}

UObject* FSoftObjectPath::TryLoad() const
{
	return IsNull() ? nullptr : StaticLoadObject(UObject::StaticClass(), nullptr, *AssetPath);
}

bool FSoftObjectPath::Serialize(FArchive& Ar)
{
	FString Text = AssetPath;
	Ar << Text;
	// A failed read gives an empty path rather than partial text.
	if (Ar.IsLoading()) { SetPath(Ar.IsError() ? FString() : Text); }
	return true;
}

bool FSoftObjectPath::ImportTextItem(const TCHAR*& Buffer, int32 PortFlags)
{
	FString Text;
	// On failure the present path is kept.
	if (!UE::CoreUObject::Private::ReadValueToken(Buffer, Text, (PortFlags & PPF_Delimited) != 0)) { return false; }
	SetPath(Text);
	return true;
}

UClass* FSoftClassPath::ResolveClass() const
{
	return Cast<UClass>(ResolveObject());
}
