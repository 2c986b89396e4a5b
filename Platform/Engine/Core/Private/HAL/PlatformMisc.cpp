#include "HAL/PlatformMisc.h"

#include <string>

namespace
{
	// One executable, one target name: shared by every simulated process, as it is a fact of the binary.
	std::string& TargetName()
	{
		static std::string Name;
		return Name;
	}
}

const TCHAR* FPlatformMisc::GetUBTTargetName()
{
	return TargetName().c_str();
}

void FPlatformMisc::SetUBTTargetName(const TCHAR* InTargetName)
{
	TargetName() = InTargetName ? InTargetName : "";
}
