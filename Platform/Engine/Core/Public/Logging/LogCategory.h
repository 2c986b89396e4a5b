// Log categories: a name, the verbosity a category starts with, and the most detailed level
// compiled in. The runtime verbosity belongs to the current process: changing it in one
// simulated process leaves the others as they were.
#pragma once

#include "CoreTypes.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

struct CORE_API FLogCategoryBase
{
	FLogCategoryBase(const TCHAR* InCategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity);
	~FLogCategoryBase();

	FLogCategoryBase(const FLogCategoryBase&) = delete;
	FLogCategoryBase& operator=(const FLogCategoryBase&) = delete;

	/** True when a line of this level is not written in the current process. Fatal is never suppressed. */
	bool IsSuppressed(ELogVerbosity::Type VerbosityLevel) const;

	const FName& GetCategoryName() const { return CategoryName; }
	const TCHAR* GetCategoryNameText() const { return CategoryNameText; }

	/** The verbosity in force in the current process. */
	ELogVerbosity::Type GetVerbosity() const;

	/** Sets the verbosity for the current process; never more detailed than the compile-time level. */
	void SetVerbosity(ELogVerbosity::Type NewVerbosity);

	/** Drops the current process's override so the default verbosity applies again. */
	void ResetVerbosity();

	ELogVerbosity::Type GetDefaultVerbosity() const { return DefaultVerbosity; }
	ELogVerbosity::Type GetCompileTimeVerbosity() const { return CompileTimeVerbosityLevel; }

	/** A registered category by name (ignoring case), or null. */
	static FLogCategoryBase* FindCategory(const FName& Name);

private:
	FName CategoryName;
	const TCHAR* CategoryNameText;
	ELogVerbosity::Type DefaultVerbosity;
	ELogVerbosity::Type CompileTimeVerbosityLevel;
};

template <ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity>
struct FLogCategory : public FLogCategoryBase
{
	static constexpr ELogVerbosity::Type CompileTimeVerbosity = InCompileTimeVerbosity;

	explicit FLogCategory(const TCHAR* InCategoryName)
		: FLogCategoryBase(InCategoryName, InDefaultVerbosity, InCompileTimeVerbosity)
	{
	}
};
