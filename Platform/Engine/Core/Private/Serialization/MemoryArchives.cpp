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

void FMemoryReader::Serialize(void* Data, int64 Num)
{
	if (Num <= 0 || Data == nullptr)
	{
		return;
	}
	if (IsError() || Offset < 0 || Num > TotalSize() - Offset)
	{
		std::memset(Data, 0, (size_t)Num);
		SetError();
		return;
	}
	std::memcpy(Data, Bytes.GetData() + Offset, (size_t)Num);
	Offset += Num;
}

void FMemoryReaderView::Serialize(void* OutData, int64 Num)
{
	if (Num <= 0 || OutData == nullptr)
	{
		return;
	}
	if (IsError() || Offset < 0 || Num > Size - Offset)
	{
		std::memset(OutData, 0, (size_t)Num);
		SetError();
		return;
	}
	std::memcpy(OutData, Data + Offset, (size_t)Num);
	Offset += Num;
}
