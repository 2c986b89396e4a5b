// A bare zlib stream made by zlib itself, as any peer's compressor could send it: the tests' way to
// hand the client bytes of their choosing as a payload.
#pragma once

#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace HostMigrationTest
{
	inline TArray<uint8> ZlibCompress(const TArray<uint8>& Bytes)
	{
		uLongf Size = compressBound((uLong)Bytes.Num());
		TArray<uint8> Out;
		Out.SetNumUninitialized((int32)Size);
		EXPECT_EQ(compress(Out.GetData(), &Size, Bytes.GetData(), (uLong)Bytes.Num()), Z_OK);
		Out.SetNum((int32)Size);
		return Out;
	}
}
