// FFileHelper: whole-file loading and saving of bytes and text.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "HAL/FileManager.h"

struct CORE_API FFileHelper
{
	enum class EHashOptions
	{
		None = 0,
		EnableVerify = 1 << 0,
		ErrorMissingHash = 1 << 1
	};

	enum class EEncodingOptions
	{
		/** Plain bytes when the text is all below 0x80, else UTF-16 little endian with a byte order mark (as the engine does). */
		AutoDetect,
		ForceAnsi,
		ForceUnicode,
		ForceUTF8,
		ForceUTF8WithoutBOM
	};

	static bool LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags = 0);
	static bool SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename, IFileManager* FileManager = &IFileManager::Get(), uint32 WriteFlags = 0);

	/** Loads text, honouring a UTF-8 or UTF-16 byte order mark; text without one is taken as UTF-8. */
	static bool LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions VerifyFlags = EHashOptions::None, uint32 ReadFlags = 0);
	/** Loads text as lines (split at \n, \r\n or \r); empty lines are dropped, as the engine does. */
	static bool LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename);

	static bool SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect, IFileManager* FileManager = &IFileManager::Get(), uint32 WriteFlags = 0);
	/** Each line followed by a line break. */
	static bool SaveStringArrayToFile(const TArray<FString>& Lines, const TCHAR* Filename, EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect, IFileManager* FileManager = &IFileManager::Get(), uint32 WriteFlags = 0);

	/** Decodes file bytes to text (byte order marks as in LoadFileToString). */
	static void BufferToString(FString& Result, const uint8* Buffer, int32 Size);
};
