/*
 * Converts between text or byte arrays and whole files, leaving disk access to an IFileManager.
 * Saving picks an encoding in SaveText and writes a byte order mark for UTF-16 and ForceUTF8;
 * loading reads all bytes and lets BufferToString choose the decoder from that mark alone. The
 * savers accept a file manager from the caller and fall back to the global one, which the loaders
 * always use.
 */
#include "Misc/FileHelper.h"
#include "Containers/StringConv.h"

#include <bit>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little, "The UTF-16 files are written and read as little-endian memory.");

namespace
{
	void AppendUtf16(std::u16string& Out, const FString& Text)
	{
		Out += FStringConv::ToUtf16(Text);
	}

	bool SaveText(const FString& Text, const TCHAR* Filename, FFileHelper::EEncodingOptions EncodingOptions, IFileManager* FileManager, uint32 WriteFlags)
	{
		IFileManager& Files = FileManager ? *FileManager : IFileManager::Get();
		using EEncodingOptions = FFileHelper::EEncodingOptions;
		bool bUnicode = EncodingOptions == EEncodingOptions::ForceUnicode;
		if (EncodingOptions == EEncodingOptions::AutoDetect)
		{
			// AutoDetect ends in UTF-16 or in plain unmarked bytes, never in marked UTF-8.
			bUnicode = !FStringConv::IsPureAnsi(Text);
		}
		if (bUnicode)
		{
			std::u16string Units;
			// In memory this unit is the bytes FF FE, which BufferToString recognises as
			// little-endian.
			Units.push_back(u'\xFEFF');
			AppendUtf16(Units, Text);
			// Little-endian units: on this platform their memory is the file's bytes.
			return Files.SaveFileBytes(Filename, reinterpret_cast<const uint8*>(Units.data()), (int64)(Units.size() * sizeof(char16_t)), WriteFlags);
		}
		if (EncodingOptions == EEncodingOptions::ForceUTF8)
		{
			std::string Bytes = "\xEF\xBB\xBF";
			Bytes += Text.ToStdString();
			return Files.SaveFileBytes(Filename, reinterpret_cast<const uint8*>(Bytes.data()), (int64)Bytes.size(), WriteFlags);
		}
		// Ansi and UTF-8 without a byte order mark are the same bytes here: text is UTF-8 in memory.
		return Files.SaveFileBytes(Filename, reinterpret_cast<const uint8*>(*Text), Text.Len(), WriteFlags);
	}
}

bool FFileHelper::LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags)
{
	return IFileManager::Get().LoadFileBytes(Filename, Result, IFileManager::MaxLoadFileSize, Flags);
}

bool FFileHelper::SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename, IFileManager* FileManager, uint32 WriteFlags)
{
	IFileManager& Files = FileManager ? *FileManager : IFileManager::Get();
	return Files.SaveFileBytes(Filename, Array.GetData(), Array.Num(), WriteFlags);
}

void FFileHelper::BufferToString(FString& Result, const uint8* Buffer, int32 Size)
{
	Result.Reset();
	if (!Buffer || Size <= 0)
	{
		return;
	}
	// Both UTF-16 marks are two bytes long, so the size check must come before the buffer is read.
	if (Size >= 2 && ((Buffer[0] == 0xFF && Buffer[1] == 0xFE) || (Buffer[0] == 0xFE && Buffer[1] == 0xFF)))
	{
		const bool bLittleEndian = Buffer[0] == 0xFF;
		// Rounds down, so an odd last byte is dropped: 5 bytes give (5 - 2) / 2 = 1 unit.
		const int32 NumUnits = (Size - 2) / 2;
		// Little-endian units are copied as they are (this platform's order); big-endian ones swapped.
		std::u16string Units((size_t)NumUnits, u'\0');
		std::memcpy(Units.data(), Buffer + 2, (size_t)NumUnits * 2);
		if (!bLittleEndian)
		{
			for (char16_t& Unit : Units)
			{
				// The big-endian bytes 00 41 were copied as 0x4100; swapping gives 0x0041, the
				// letter A.
				Unit = (char16_t)((Unit << 8) | (Unit >> 8));
			}
		}
		Result = FStringConv::FromUtf16(Units.data(), (int32)Units.size());
		return;
	}
	int32 Start = 0;
	if (Size >= 3 && Buffer[0] == 0xEF && Buffer[1] == 0xBB && Buffer[2] == 0xBF)
	{
		Start = 3;
	}
	// Without a UTF-16 mark the bytes are taken as they are, minus a UTF-8 mark if there is one.
	Result = FString(std::string(reinterpret_cast<const char*>(Buffer) + Start, (size_t)(Size - Start)));
}

bool FFileHelper::LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions, uint32 ReadFlags)
{
	TArray<uint8> Bytes;
	// A failed load leaves Result untouched, unlike LoadFileToStringArray, which empties it first.
	if (!IFileManager::Get().LoadFileBytes(Filename, Bytes, IFileManager::MaxLoadFileSize, ReadFlags))
	{
		return false;
	}
	BufferToString(Result, Bytes.GetData(), Bytes.Num());
	return true;
}

bool FFileHelper::LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename)
{
	Result.Reset();
	FString Text;
	if (!LoadFileToString(Text, Filename))
	{
		return false;
	}
	int32 LineStart = 0;
	const int32 Len = Text.Len();
	// Runs one step past the last character so that a final line without a line break is still
	// added.
	for (int32 Index = 0; Index <= Len; ++Index)
	{
		const bool bEnd = Index == Len;
		const TCHAR C = bEnd ? 0 : Text[Index];
		if (bEnd || C == '\n' || C == '\r')
		{
			// Empty lines are dropped: "a\r\n\nb" gives "a" and "b". Positions in the result are
			// therefore not line numbers of the file.
			if (Index > LineStart)
			{
				Result.Add(Text.Mid(LineStart, Index - LineStart));
			}
			if (C == '\r' && Index + 1 < Len && Text[Index + 1] == '\n')
			{
				++Index;
			}
			LineStart = Index + 1;
		}
	}
	return true;
}

bool FFileHelper::SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions, IFileManager* FileManager, uint32 WriteFlags)
{
	return SaveText(String, Filename, EncodingOptions, FileManager, WriteFlags);
}

bool FFileHelper::SaveStringArrayToFile(const TArray<FString>& Lines, const TCHAR* Filename, EEncodingOptions EncodingOptions, IFileManager* FileManager, uint32 WriteFlags)
{
	FString Text;
	// The last line gets a line break too, and empty entries are written as blank lines, which
	// LoadFileToStringArray will not return.
	for (const FString& Line : Lines)
	{
		Text += Line;
		Text += TEXT("\n");
	}
	return SaveText(Text, Filename, EncodingOptions, FileManager, WriteFlags);
}
