/*
 * Keeps the current process context in a global pointer, with a default context as fallback.
 * FScopedProcessContext swaps the pointer and restores it on destruction, so scopes must nest and
 * a context must outlive its scope.
 */
#include "Misc/ProcessContext.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace
{
	FProcessContext* GCurrentProcess = nullptr;
	uint32 GNextProcessId = 1;
}

FProcessContext::FProcessContext(const FString& InName, const FString& InRootDir)
	: Name(InName)
	, Id(GNextProcessId++)
{
	if (InRootDir.IsEmpty())
	{
		std::error_code Error;
		std::filesystem::path Base = std::filesystem::temp_directory_path(Error);
		if (Error) { Base = "/tmp"; }
		// The process id and the context's own Id keep same-named contexts in separate
		// directories.
		const std::string Leaf = "tandemora-" + std::to_string((long)getpid()) + "-" + std::to_string(Id) + "-" + InName.ToStdString();
		RootDir = FString((Base / Leaf).string());
		bOwnsRootDir = true;
	}
	else
	{
		RootDir = InRootDir;
	}
	std::error_code Error;
	std::filesystem::create_directories(RootDir.ToStdString(), Error);
}

FProcessContext::~FProcessContext()
{
	// States go first, while the root directory still exists for their destructors.
	DestroyStates();
	if (GCurrentProcess == this) { GCurrentProcess = nullptr; }
	// Only a directory chosen here is deleted; one passed in by the caller stays.
	if (bOwnsRootDir)
	{
		std::error_code Error;
		std::filesystem::remove_all(RootDir.ToStdString(), Error);
	}
}

FProcessContext& FProcessContext::Default()
{
	static FProcessContext DefaultProcess(TEXT("Default"));
	return DefaultProcess;
}

FProcessContext& FProcessContext::Current()
{
	return GCurrentProcess ? *GCurrentProcess : Default();
}

void FProcessContext::DestroyStates()
{
	// A state's destructor may reach for other states of this process: keep this process current
	// and let later-created states go first.
	FProcessContext* Previous = GCurrentProcess;
	GCurrentProcess = this;
	States.DestroyAll();
	// Restores the earlier context, but never leaves this one current.
	GCurrentProcess = Previous == this ? nullptr : Previous;
}

FScopedProcessContext::FScopedProcessContext(FProcessContext& Context)
	: Previous(GCurrentProcess)
{
	GCurrentProcess = &Context;
}

FScopedProcessContext::~FScopedProcessContext()
{
	GCurrentProcess = Previous;
}
