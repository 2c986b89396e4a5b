// UOnlineEngineInterface: the engine's door to the online services for what the engine itself
// needs of them, here the making of unique net ids from a type name and a text. Each online
// service registers its id type in the process it loads in; a type nobody registered makes no id.
#pragma once

#include "CoreMinimal.h"
#include "Online/CoreOnline.h"

class ENGINE_API UOnlineEngineInterface
{
public:
	using FIdFactory = TFunction<FUniqueNetIdPtr(const FString& Text)>;

	/** The current process's interface. */
	static UOnlineEngineInterface* Get();

	/** An id of that type (None: the default type) from its text; empty when the type is not registered. */
	FUniqueNetIdWrapper CreateUniquePlayerIdWrapper(const FString& Str, FName Type) const;
	FUniqueNetIdPtr CreateUniquePlayerId(const FString& Str, FName Type) const;

	/**
	 * The id type of the online service the game runs on: the one set by SetDefaultOnlineSubsystemName,
	 * else the "DefaultPlatformService" of the [OnlineSubsystem] section of the engine configuration.
	 */
	FName GetDefaultOnlineSubsystemName() const;
	/** Whether a joining player's id suits this server's service: no id, no default service, or the same type. */
	bool IsCompatibleUniqueNetId(const FUniqueNetIdWrapper& InUniqueNetId) const;

	// Registration by online services.
	/** Registers a type; without a factory ids of the type are text ids (FUniqueNetIdString). */
	void RegisterUniqueNetIdType(FName Type, FIdFactory Factory = FIdFactory());
	void UnregisterUniqueNetIdType(FName Type);
	bool IsUniqueNetIdTypeRegistered(FName Type) const;
	void SetDefaultOnlineSubsystemName(FName Type) { DefaultType = Type; }

	/** The id the online service has for a local user (empty without a service or a login). */
	FUniqueNetIdWrapper GetUniquePlayerIdWrapper(class UWorld* World, int32 LocalUserNum) const;
	/** Set by the online service of the process: answers GetUniquePlayerIdWrapper. */
	void SetLocalPlayerIdProvider(TFunction<FUniqueNetIdPtr(int32 LocalUserNum)> Provider) { LocalPlayerIdProvider = MoveTemp(Provider); }

private:
	TFunction<FUniqueNetIdPtr(int32 LocalUserNum)> LocalPlayerIdProvider;
	TMap<FName, FIdFactory> Factories;
	FName DefaultType;
};
