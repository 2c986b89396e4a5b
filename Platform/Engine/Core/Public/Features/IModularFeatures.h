// IModularFeatures: implementations of named features that modules register, per process, kept
// in registration order.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Delegates/DelegateCombinations.h"
#include "Features/IModularFeature.h"
#include "UObject/NameTypes.h"

class CORE_API IModularFeatures
{
public:
	/** The current process's registry. */
	static IModularFeatures& Get();

	virtual ~IModularFeatures() = default;

	/** The registry holds no lock here (everything runs on the game thread); kept for source compatibility. */
	struct FScopedLockModularFeatureList
	{
		FScopedLockModularFeatureList() {}
		~FScopedLockModularFeatureList() {}
	};

	virtual void LockModularFeatureList() {}
	virtual void UnlockModularFeatureList() {}

	virtual int32 GetModularFeatureImplementationCount(const FName Type) = 0;
	/** The implementation at Index in registration order, or null. */
	virtual IModularFeature* GetModularFeatureImplementation(const FName Type, const int32 Index) = 0;
	/** Adds an implementation (not owned); registering the same one twice keeps one entry. */
	virtual void RegisterModularFeature(const FName Type, IModularFeature* ModularFeature) = 0;
	virtual void UnregisterModularFeature(const FName Type, IModularFeature* ModularFeature) = 0;

	bool IsModularFeatureAvailable(const FName Type) { return GetModularFeatureImplementationCount(Type) > 0; }

	/** The first implementation; only call when IsModularFeatureAvailable (null otherwise). */
	template <typename TModularFeature>
	TModularFeature& GetModularFeature(const FName Type)
	{
		return *static_cast<TModularFeature*>(GetModularFeatureImplementation(Type, 0));
	}

	template <typename TModularFeature>
	TArray<TModularFeature*> GetModularFeatureImplementations(const FName Type)
	{
		TArray<TModularFeature*> Result;
		const int32 Count = GetModularFeatureImplementationCount(Type);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Result.Add(static_cast<TModularFeature*>(GetModularFeatureImplementation(Type, Index)));
		}
		return Result;
	}

	DECLARE_EVENT_TwoParams(IModularFeatures, FOnModularFeatureRegistered, const FName&, IModularFeature*);
	DECLARE_EVENT_TwoParams(IModularFeatures, FOnModularFeatureUnregistered, const FName&, IModularFeature*);

	virtual FOnModularFeatureRegistered& OnModularFeatureRegistered() = 0;
	virtual FOnModularFeatureUnregistered& OnModularFeatureUnregistered() = 0;
};
