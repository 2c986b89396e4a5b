#include "Misc/Compression.h"

#include <libdeflate.h>

// The service writes and reads the zlib format (RFC 1950) through libdeflate, which works on whole
// buffers and is several times faster than zlib at a like level, with output no larger. Any zlib
// inflater reads what it writes; peers compare state hashes, never compressed bytes.
namespace
{
	int DeflateLevel(ECompressionFlags Flags)
	{
		if (Flags & COMPRESS_BiasSpeed)
		{
			return 1;
		}
		if (Flags & COMPRESS_BiasSize)
		{
			return 9;
		}
		// On the snapshots a host captures of its world, libdeflate's level 5 writes 0.89-0.98 of
		// what zlib's default level (6) writes, in about a third of zlib's time. Its level 6 writes
		// up to 3 % less only where actors carry a little own state, and takes up to half as long
		// again there; levels 3 and 4 are no faster that a run can show and write up to 2 % more.
		return 5;
	}

	/** One compressor per level and thread, made on first use: making one costs more than a small payload. */
	struct FCompressors
	{
		libdeflate_compressor* ByLevel[10] = {};

		~FCompressors()
		{
			for (libdeflate_compressor* Compressor : ByLevel)
			{
				if (Compressor != nullptr)
				{
					libdeflate_free_compressor(Compressor);
				}
			}
		}

		libdeflate_compressor* Get(int Level)
		{
			if (ByLevel[Level] == nullptr)
			{
				ByLevel[Level] = libdeflate_alloc_compressor(Level);
			}
			return ByLevel[Level];
		}
	};

	struct FDecompressor
	{
		libdeflate_decompressor* Decompressor = libdeflate_alloc_decompressor();

		~FDecompressor()
		{
			if (Decompressor != nullptr)
			{
				libdeflate_free_decompressor(Decompressor);
			}
		}
	};

	libdeflate_compressor* CompressorFor(ECompressionFlags Flags)
	{
		thread_local FCompressors Compressors;
		return Compressors.Get(DeflateLevel(Flags));
	}

	libdeflate_decompressor* GetDecompressor()
	{
		thread_local FDecompressor Decompressor;
		return Decompressor.Decompressor;
	}
}

bool FCompression::IsFormatValid(FName FormatName)
{
	return FormatName == NAME_Zlib;
}

int32 FCompression::CompressMemoryBound(FName FormatName, int32 UncompressedSize, ECompressionFlags Flags, int32)
{
	libdeflate_compressor* Compressor = IsFormatValid(FormatName) ? CompressorFor(Flags) : nullptr;
	if (Compressor == nullptr || UncompressedSize < 0)
	{
		return 0;
	}
	const size_t Bound = libdeflate_zlib_compress_bound(Compressor, (size_t)UncompressedSize);
	return Bound > (size_t)MAX_int32 ? MAX_int32 : (int32)Bound;
}

bool FCompression::CompressMemory(FName FormatName, void* CompressedBuffer, int32& CompressedSize, const void* UncompressedBuffer,
	int32 UncompressedSize, ECompressionFlags Flags, int32)
{
	if (!IsFormatValid(FormatName) || UncompressedSize < 0 || CompressedSize <= 0 || CompressedBuffer == nullptr
		|| (UncompressedSize > 0 && UncompressedBuffer == nullptr))
	{
		return false;
	}
	libdeflate_compressor* Compressor = CompressorFor(Flags);
	if (Compressor == nullptr)
	{
		return false;
	}
	static const uint8 EmptyInput = 0;
	// 0 means the output did not fit in the capacity; nothing beyond it was written.
	const size_t Written = libdeflate_zlib_compress(Compressor, UncompressedSize > 0 ? UncompressedBuffer : &EmptyInput, (size_t)UncompressedSize,
		CompressedBuffer, (size_t)CompressedSize);
	if (Written == 0)
	{
		return false;
	}
	CompressedSize = (int32)Written;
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
	libdeflate_decompressor* Decompressor = GetDecompressor();
	if (Decompressor == nullptr)
	{
		return false;
	}
	// Without an actual-size result libdeflate succeeds only when the stream is whole, well formed
	// and fills the output exactly: a stream that makes fewer bytes is SHORT_OUTPUT, one that would
	// make more is INSUFFICIENT_SPACE, and it never writes past the output.
	uint8 Spare = 0;
	const libdeflate_result Result = libdeflate_zlib_decompress(Decompressor, CompressedBuffer, (size_t)CompressedSize,
		UncompressedSize > 0 ? UncompressedBuffer : &Spare, (size_t)UncompressedSize, nullptr);
	return Result == LIBDEFLATE_SUCCESS;
}
