/*
 * Turns id text into typed player ids through a table of factories keyed by service type. Types
 * must be registered before ids of that type can be made. A type of None stands for the default
 * service, which comes from DefaultType or else from the engine config.
 */
#include "Net/OnlineEngineInterface.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"

// The instance belongs to the current process context, so registered factories are shared only
// within that context.
UOnlineEngineInterface* UOnlineEngineInterface::Get()
{
	return &FProcessContext::Current().GetState<UOnlineEngineInterface>();
}

FUniqueNetIdPtr UOnlineEngineInterface::CreateUniquePlayerId(const FString& Str, FName Type) const
{
	const FName EffectiveType = Type.IsNone() ? GetDefaultOnlineSubsystemName() : Type;
	const FIdFactory* Factory = EffectiveType.IsNone() ? nullptr : Factories.Find(EffectiveType);
	if (Factory == nullptr)
	{
		return nullptr;
	}
	// A type may be registered with an empty factory; its ids then simply hold the text. An
	// unregistered type has already returned null above.
	if (*Factory)
	{
		return (*Factory)(Str);
	}
	return FUniqueNetIdString::Create(Str, EffectiveType);
}

FUniqueNetIdWrapper UOnlineEngineInterface::CreateUniquePlayerIdWrapper(const FString& Str, FName Type) const
{
	return FUniqueNetIdWrapper(CreateUniquePlayerId(Str, Type));
}

FName UOnlineEngineInterface::GetDefaultOnlineSubsystemName() const
{
	if (!DefaultType.IsNone())
	{
		return DefaultType;
	}
	FString Configured;
	if (GConfig != nullptr && GConfig->GetString(TEXT("OnlineSubsystem"), TEXT("DefaultPlatformService"), Configured, GEngineIni) && !Configured.IsEmpty())
	{
		return FName(*Configured);
	}
	return NAME_None;
}

// An invalid id passes, and with no default service every id does. Otherwise the types must match.
bool UOnlineEngineInterface::IsCompatibleUniqueNetId(const FUniqueNetIdWrapper& InUniqueNetId) const
{
	if (!InUniqueNetId.IsValid())
	{
		return true;
	}
	const FName ServiceType = GetDefaultOnlineSubsystemName();
	return ServiceType.IsNone() || InUniqueNetId.GetType() == ServiceType;
}

void UOnlineEngineInterface::RegisterUniqueNetIdType(FName Type, FIdFactory Factory)
{
	// None can't be registered, because lookups read it as "use the default".
	if (!Type.IsNone())
	{
		Factories.Add(Type, MoveTemp(Factory));
	}
}

void UOnlineEngineInterface::UnregisterUniqueNetIdType(FName Type)
{
	Factories.Remove(Type);
}

bool UOnlineEngineInterface::IsUniqueNetIdTypeRegistered(FName Type) const
{
	return Factories.Contains(Type);
}

FUniqueNetIdWrapper UOnlineEngineInterface::GetUniquePlayerIdWrapper(UWorld* World, int32 LocalUserNum) const
{
	(void)World;
	return LocalPlayerIdProvider ? FUniqueNetIdWrapper(LocalPlayerIdProvider(LocalUserNum)) : FUniqueNetIdWrapper();
}
