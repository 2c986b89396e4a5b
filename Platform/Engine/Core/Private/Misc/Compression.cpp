#include "Misc/Compression.h"

#include <zlib.h>

namespace
{
	int ZlibLevel(ECompressionFlags Flags)
	{
		if (Flags & COMPRESS_BiasSpeed)
		{
			return Z_BEST_SPEED;
		}
		if (Flags & COMPRESS_BiasSize)
		{
			return Z_BEST_COMPRESSION;
		}
		return Z_DEFAULT_COMPRESSION;
	}
}

bool FCompression::IsFormatValid(FName FormatName)
{
	return FormatName == NAME_Zlib;
}

int32 FCompression::CompressMemoryBound(FName FormatName, int32 UncompressedSize, ECompressionFlags, int32)
{
	if (!IsFormatValid(FormatName) || UncompressedSize < 0)
	{
		return 0;
	}
	const uLong Bound = compressBound((uLong)UncompressedSize);
	return Bound > (uLong)MAX_int32 ? MAX_int32 : (int32)Bound;
}

bool FCompression::CompressMemory(FName FormatName, void* CompressedBuffer, int32& CompressedSize, const void* UncompressedBuffer,
	int32 UncompressedSize, ECompressionFlags Flags, int32)
{
	if (!IsFormatValid(FormatName) || UncompressedSize < 0 || CompressedSize <= 0 || CompressedBuffer == nullptr
		|| (UncompressedSize > 0 && UncompressedBuffer == nullptr))
	{
		return false;
	}
	static const Bytef EmptyInput = 0;
	uLongf DestLen = (uLongf)CompressedSize;
	const int Result = compress2(static_cast<Bytef*>(CompressedBuffer), &DestLen,
		UncompressedSize > 0 ? static_cast<const Bytef*>(UncompressedBuffer) : &EmptyInput, (uLong)UncompressedSize, ZlibLevel(Flags));
	if (Result != Z_OK)
	{
		return false;
	}
	CompressedSize = (int32)DestLen;
	return true;
}

bool FCompression::UncompressMemory(FName FormatName, void* UncompressedBuffer, int32 UncompressedSize, const void* CompressedBuffer,
	int32 CompressedSize, ECompressionFlags, int32)
{
	if (!IsFormatValid(FormatName) || UncompressedSize < 0 || CompressedSize <= 0 || CompressedBuffer == nullptr
		|| (UncompressedSize > 0 && UncompressedBuffer == nullptr))
	{
		return false;
	}

	z_stream Stream{};
	if (inflateInit(&Stream) != Z_OK)
	{
		return false;
	}
	// zlib never writes beyond avail_out. One spare byte beyond the asked size tells a stream
	// that would produce more than asked from one that ends exactly there.
	Bytef Spare = 0;
	Stream.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(CompressedBuffer));
	Stream.avail_in = (uInt)CompressedSize;
	Stream.next_out = static_cast<Bytef*>(UncompressedBuffer);
	Stream.avail_out = (uInt)UncompressedSize;

	int Result = Z_OK;
	if (UncompressedSize > 0)
	{
		Result = inflate(&Stream, Z_FINISH);
	}
	if (Result != Z_STREAM_END && Stream.avail_out == 0 && (Result == Z_OK || Result == Z_BUF_ERROR))
	{
		// The output is full but the stream has not ended: it must end without another byte.
		Stream.next_out = &Spare;
		Stream.avail_out = 1;
		Result = inflate(&Stream, Z_FINISH);
		if (Stream.avail_out == 0)
		{
			Result = Z_DATA_ERROR;
		}
	}
	const bool bExact = Result == Z_STREAM_END && Stream.total_out == (uLong)UncompressedSize;
	inflateEnd(&Stream);
	return bExact;
}
