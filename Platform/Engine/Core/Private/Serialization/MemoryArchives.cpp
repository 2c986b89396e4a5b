#include "Serialization/BufferArchive.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

#include <cstring>

void FMemoryWriter::Serialize(void* Data, int64 Num)
{
	if (IsError() || Num <= 0 || Data == nullptr)
	{
		return;
	}
	const int64 End = Offset + Num;
	// A byte array holds at most MAX_int32 bytes; refuse rather than wrap.
	if (End > (int64)MAX_int32 || Offset < 0)
	{
		SetError();
		return;
	}
	if (End > Bytes.Num())
	{
		Bytes.SetNumUninitialized((int32)End);
	}
	std::memcpy(Bytes.GetData() + Offset, Data, (size_t)Num);
	Offset = End;
}

FString FMemoryWriter::GetArchiveName() const
{
	return ArchiveName.IsNone() ? FString(TEXT("FMemoryWriter")) : ArchiveName.ToString();
}

namespace
{
	/** Copies Num bytes at Offset out of Size bytes of Source; past the end it zeroes and sets the error. */
	void ReadBytes(FArchive& Ar, const uint8* Source, int64 Size, int64& Offset, void* Out, int64 Num)
	{
		if (Num <= 0 || Out == nullptr)
		{
			return;
		}
		if (Ar.IsError() || Offset < 0 || Num > Size - Offset)
		{
			std::memset(Out, 0, (size_t)Num);
			Ar.SetError();
			return;
		}
		std::memcpy(Out, Source + Offset, (size_t)Num);
		Offset += Num;
	}
}

void FMemoryReader::Serialize(void* Data, int64 Num)
{
	ReadBytes(*this, Bytes.GetData(), TotalSize(), Offset, Data, Num);
}

void FMemoryReaderView::Serialize(void* OutData, int64 Num)
{
	ReadBytes(*this, Data, Size, Offset, OutData, Num);
}
