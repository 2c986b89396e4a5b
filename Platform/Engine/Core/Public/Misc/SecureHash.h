// FMD5: the MD5 message digest (RFC 1321). Used for content fingerprints, never for security.
#pragma once

#include "CoreTypes.h"

class FString;

class CORE_API FMD5
{
public:
	FMD5();

	/** Adds InputLen bytes to the message. */
	void Update(const uint8* Input, uint64 InputLen);
	/** Writes the 16-byte digest and resets the context to hash a new message. */
	void Final(uint8* Digest);

	/** Lower-case hex digest of a text's UTF-8 bytes (without the terminator). */
	static FString HashAnsiString(const TCHAR* String);
	static FString HashAnsiString(const FString& String);
	/** Lower-case hex digest of Size bytes. */
	static FString HashBytes(const uint8* Input, uint64 Size);

private:
	void Transform(const uint8 Block[64]);
	void Reset();

	uint32 State[4];
	uint64 BitCount;
	uint8 Buffer[64];
};
