/*
 * Builds in-memory textures with a single mip level: CreateTransient checks size and format, fills
 * the platform data and has the bulk data allocate the pixels.
 */
#include "Engine/Texture2D.h"
#include "UObject/Package.h"
#include "Engine/EngineLogs.h"

void* FByteBulkData::Realloc(int64 NumBytes)
{
	// The limit is computed in 64 bits so that the product cannot overflow a 32-bit integer.
	if (NumBytes < 0 || NumBytes > (int64)UTexture2D::MaxTextureSize * UTexture2D::MaxTextureSize * 4)
	{
		return nullptr;
	}
	Data.SetNumZeroed((int32)NumBytes);
	return Data.GetData();
}

UTexture2D* UTexture2D::CreateTransient(int32 InSizeX, int32 InSizeY, EPixelFormat InFormat, const FName InName)
{
	if (InSizeX <= 0 || InSizeY <= 0 || InSizeX > MaxTextureSize || InSizeY > MaxTextureSize || (InFormat != PF_B8G8R8A8 && InFormat != PF_R8G8B8A8))
	{
		UE_LOG(LogEngine, Warning, TEXT("Invalid parameters specified for UTexture2D::CreateTransient()"));
		return nullptr;
	}
	UTexture2D* Texture = NewObject<UTexture2D>(GetTransientPackage(), InName, RF_Transient);
	Texture->PlatformData.SizeX = InSizeX;
	Texture->PlatformData.SizeY = InSizeY;
	Texture->PlatformData.PixelFormat = InFormat;
	FTexture2DMipMap& Mip = Texture->PlatformData.Mips.AddDefaulted_GetRef();
	Mip.SizeX = InSizeX;
	Mip.SizeY = InSizeY;
	// Both accepted formats take 4 bytes per pixel, so 256 by 128 needs 131072 bytes.
	Mip.BulkData.Realloc((int64)InSizeX * InSizeY * 4);
	return Texture;
}
