// FCompression: the engine's memory compression service. Only the zlib format (NAME_Zlib) is
// provided: an RFC 1950 stream, with nothing of our own around it. Any zlib inflater reads it; the
// bytes need not match what zlib itself would write.
#pragma once

#include "CoreTypes.h"
#include "UObject/NameTypes.h"

enum ECompressionFlags : int32
{
	COMPRESS_NoFlags = 0,
	COMPRESS_BiasMemory = 0x10,
	COMPRESS_BiasSize = COMPRESS_BiasMemory,
	COMPRESS_BiasSpeed = 0x20,
	COMPRESS_SourceIsPadded = 0x80,
	COMPRESS_OptionsFlagsMask = 0xF0,
	COMPRESS_ForPackaging = 0x100,
	COMPRESS_ForPurposeMask = 0xF00,
};

struct CORE_API FCompression
{
	/**
	 * Compresses UncompressedSize bytes into Compressed, whose capacity CompressedSize gives on
	 * entry; on success CompressedSize is the length written. Fails (and writes nothing beyond
	 * the capacity) for an unknown format, a negative size or a buffer that is too small.
	 * BiasSpeed picks the fastest level (1), BiasSize level 9; otherwise the default level (5 of libdeflate's
	 * scale, whose output is no larger than zlib's default).
	 */
	static bool CompressMemory(FName FormatName, void* CompressedBuffer, int32& CompressedSize, const void* UncompressedBuffer,
		int32 UncompressedSize, ECompressionFlags Flags = COMPRESS_NoFlags, int32 CompressionData = 0);

	/**
	 * Inflates one stream into exactly UncompressedSize bytes. Succeeds only when the stream is
	 * complete and well formed and produced exactly that many bytes; never writes past the
	 * output, so a hostile stream or a wrong size fails cleanly.
	 */
	static bool UncompressMemory(FName FormatName, void* UncompressedBuffer, int32 UncompressedSize, const void* CompressedBuffer,
		int32 CompressedSize, ECompressionFlags Flags = COMPRESS_NoFlags, int32 CompressionData = 0);

	/** Largest compressed size of UncompressedSize bytes in the format; 0 for an unknown format or a negative size. */
	static int32 CompressMemoryBound(FName FormatName, int32 UncompressedSize, ECompressionFlags Flags = COMPRESS_NoFlags,
		int32 CompressionData = 0);

	/** Whether the format is one this service can handle. */
	static bool IsFormatValid(FName FormatName);
};
