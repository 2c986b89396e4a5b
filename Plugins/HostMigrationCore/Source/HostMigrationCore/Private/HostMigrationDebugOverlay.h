// The debug overlay's text helpers: short player ids and byte sizes as the table shows them.
#pragma once

#include "CoreMinimal.h"

struct FUniqueNetIdRepl;

namespace HostMigration
{
	/** "none" for an invalid id; else the text after its first "|" (when any), long texts as "ABCDE..MNOP". */
	HOSTMIGRATIONCORE_API FString ShortId(const FUniqueNetIdRepl& Id);
	HOSTMIGRATIONCORE_API FString ShortIdText(const FString& IdText);
	/** "1023 B", "1.5 KB". */
	HOSTMIGRATIONCORE_API FString ByteSizeText(double Bytes);
}
