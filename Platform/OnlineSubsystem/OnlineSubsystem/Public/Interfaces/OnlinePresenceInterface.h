// IOnlinePresence: what a player is doing, as friends see it, set for the local player and read
// for others.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"
#include "OnlineDelegateMacros.h"
#include "OnlineKeyValuePair.h"
#include "OnlineSubsystemTypes.h"

namespace EOnlinePresenceState
{
	enum Type : uint8
	{
		Online,
		Offline,
		Away,
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(EOnlinePresenceState::Type EnumVal);
}

using FPresenceProperties = TMap<FString, FVariantData>;

/** The status part of a presence: a text, a state and free properties. */
class ONLINESUBSYSTEM_API FOnlineUserPresenceStatus
{
public:
	FString StatusStr;
	EOnlinePresenceState::Type State = EOnlinePresenceState::Offline;
	FPresenceProperties Properties;
};

class ONLINESUBSYSTEM_API FOnlineUserPresence
{
public:
	bool bIsOnline = false;
	bool bIsPlaying = false;
	bool bIsPlayingThisGame = false;
	bool bIsJoinable = false;
	bool bHasVoiceSupport = false;
	FOnlineUserPresenceStatus Status;
};

/** The fields of a presence to change; unset ones keep their value. */
struct ONLINESUBSYSTEM_API FOnlinePresenceSetPresenceParameters
{
	TOptional<EOnlinePresenceState::Type> State;
	TOptional<FString> StatusStr;
	TOptional<FPresenceProperties> Properties;
};

/** (user, presence) */
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnPresenceReceived, const FUniqueNetId&, const TSharedRef<FOnlineUserPresence>&);
using FOnPresenceReceivedDelegate = FOnPresenceReceived::FDelegate;
/** (user, ok) */
DECLARE_DELEGATE_TwoParams(FOnPresenceTaskCompleteDelegate, const FUniqueNetId&, const bool);

class ONLINESUBSYSTEM_API IOnlinePresence
{
public:
	DEFINE_ONLINE_DELEGATE_TWO_PARAM(OnPresenceReceived, const FUniqueNetId&, const TSharedRef<FOnlineUserPresence>&);

public:
	virtual ~IOnlinePresence() = default;

	virtual void SetPresence(const FUniqueNetId& User, const FOnlineUserPresenceStatus& Status, const FOnPresenceTaskCompleteDelegate& Delegate = FOnPresenceTaskCompleteDelegate()) = 0;
	/** Sets the fields given (the rest from an empty status): the form above. */
	virtual void SetPresence(const FUniqueNetId& User, FOnlinePresenceSetPresenceParameters&& Parameters, const FOnPresenceTaskCompleteDelegate& Delegate = FOnPresenceTaskCompleteDelegate())
	{
		FOnlineUserPresenceStatus Status;
		if (Parameters.State.IsSet()) { Status.State = Parameters.State.GetValue(); }
		if (Parameters.StatusStr.IsSet()) { Status.StatusStr = Parameters.StatusStr.GetValue(); }
		if (Parameters.Properties.IsSet()) { Status.Properties = Parameters.Properties.GetValue(); }
		SetPresence(User, Status, Delegate);
	}
	virtual void QueryPresence(const FUniqueNetId& LocalUserId, const TArray<FUniqueNetIdRef>& UserIds, const FOnPresenceTaskCompleteDelegate& Delegate) = 0;
	virtual void QueryPresence(const FUniqueNetId& User, const FOnPresenceTaskCompleteDelegate& Delegate = FOnPresenceTaskCompleteDelegate()) = 0;
	virtual EOnlineCachedResult::Type GetCachedPresence(const FUniqueNetId& User, TSharedPtr<FOnlineUserPresence>& OutPresence) = 0;
	virtual EOnlineCachedResult::Type GetCachedPresenceForApp(const FUniqueNetId& LocalUserId, const FUniqueNetId& User, const FString& AppId, TSharedPtr<FOnlineUserPresence>& OutPresence) = 0;
};

using IOnlinePresencePtr = TSharedPtr<IOnlinePresence, ESPMode::ThreadSafe>;
