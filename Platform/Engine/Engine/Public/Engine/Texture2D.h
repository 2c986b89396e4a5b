// UTexture2D: an image in memory. Only transient textures exist here: made with a size and a
// pixel format, their first mip holds the pixels (RGBA8/BGRA8: four bytes per pixel).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Texture2D.generated.h"

enum EPixelFormat : uint8
{
	PF_Unknown = 0,
	PF_B8G8R8A8 = 2,
	PF_R8G8B8A8 = 36,
};

enum EBulkDataLockFlags
{
	LOCK_READ_ONLY = 1,
	LOCK_READ_WRITE = 2,
};

/** The bytes of one mip. */
class ENGINE_API FByteBulkData
{
public:
	void* Lock(uint32 LockFlags) { (void)LockFlags; bLocked = true; return Data.GetData(); }
	const void* LockReadOnly() const { return Data.GetData(); }
	void Unlock() const { bLocked = false; }
	bool IsLocked() const { return bLocked; }
	void* Realloc(int64 NumBytes);
	int64 GetBulkDataSize() const { return Data.Num(); }
	const TArray<uint8>& GetBytes() const { return Data; }

private:
	TArray<uint8> Data;
	mutable bool bLocked = false;
};

struct ENGINE_API FTexture2DMipMap
{
	int32 SizeX = 0;
	int32 SizeY = 0;
	FByteBulkData BulkData;
};

struct ENGINE_API FTexturePlatformData
{
	int32 SizeX = 0;
	int32 SizeY = 0;
	EPixelFormat PixelFormat = PF_Unknown;
	TArray<FTexture2DMipMap> Mips;
};

UCLASS()
class ENGINE_API UTexture2D : public UObject
{
	GENERATED_BODY()

public:
	UTexture2D() = default;

	/** Largest side accepted (bounds what outside data may ask for). */
	static constexpr int32 MaxTextureSize = 8192;

	/** A transient texture with one mip of InSizeX x InSizeY zeroed pixels; null for a bad size or format. */
	static UTexture2D* CreateTransient(int32 InSizeX, int32 InSizeY, EPixelFormat InFormat = PF_B8G8R8A8, const FName InName = NAME_None);

	int32 GetSizeX() const { return PlatformData.SizeX; }
	int32 GetSizeY() const { return PlatformData.SizeY; }
	EPixelFormat GetPixelFormat() const { return PlatformData.PixelFormat; }
	FTexturePlatformData* GetPlatformData() { return &PlatformData; }
	const FTexturePlatformData* GetPlatformData() const { return &PlatformData; }
	/** Pushes the pixels to the renderer (counted, for tests). */
	void UpdateResource() { ++ResourceUpdates; }
	int32 GetResourceUpdateCount() const { return ResourceUpdates; }

	bool SRGB = true;

private:
	FTexturePlatformData PlatformData;
	int32 ResourceUpdates = 0;
};
