// IOnlineSubsystem: one online service (identity, sessions, friends, presence, achievements,
// voice, ...) of a game process, made by its factory, found by name through the module
// "OnlineSubsystem". IOnlineSubsystem::Get() without a name gives the default service, named by
// "DefaultPlatformService" in the section "OnlineSubsystem" of the engine configuration ("NULL"
// when unset). A name may carry an instance after a colon ("NULL:Second"); names ignore case.
#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"
#include "Interfaces/VoiceInterface.h"

/** The online framework's and its services' log. */
ONLINESUBSYSTEM_API DECLARE_LOG_CATEGORY_EXTERN(LogOnline, Log, All);

class IOnlineSession;
class IOnlineFriends;
class IOnlineIdentity;
class IOnlineAchievements;
class IOnlinePresence;
class IOnlineExternalUI;
class IOnlineStoreV2;
class IOnlinePurchase;
class IOnlineLeaderboards;
class IOnlineUserCloud;
class IOnlineTitleFile;
class IOnlinePartySystem;
class IOnlineChat;
class IOnlineStats;
class IOnlineTime;
class IOnlineSharing;
class IOnlineMessage;
class IOnlineEvents;
class IOnlineGroups;
class IOnlineTurnBased;
class IOnlineTournament;
class IMessageSanitizer;

using IOnlineSessionPtr = TSharedPtr<IOnlineSession, ESPMode::ThreadSafe>;
using IOnlineFriendsPtr = TSharedPtr<IOnlineFriends, ESPMode::ThreadSafe>;
using IOnlineIdentityPtr = TSharedPtr<IOnlineIdentity, ESPMode::ThreadSafe>;
using IOnlineAchievementsPtr = TSharedPtr<IOnlineAchievements, ESPMode::ThreadSafe>;
using IOnlinePresencePtr = TSharedPtr<IOnlinePresence, ESPMode::ThreadSafe>;
using IOnlineExternalUIPtr = TSharedPtr<IOnlineExternalUI, ESPMode::ThreadSafe>;
using IOnlineStoreV2Ptr = TSharedPtr<IOnlineStoreV2, ESPMode::ThreadSafe>;
using IOnlinePurchasePtr = TSharedPtr<IOnlinePurchase, ESPMode::ThreadSafe>;
using IOnlineLeaderboardsPtr = TSharedPtr<IOnlineLeaderboards, ESPMode::ThreadSafe>;
using IOnlineUserCloudPtr = TSharedPtr<IOnlineUserCloud, ESPMode::ThreadSafe>;
using IOnlineTitleFilePtr = TSharedPtr<IOnlineTitleFile, ESPMode::ThreadSafe>;
using IOnlinePartyPtr = TSharedPtr<IOnlinePartySystem, ESPMode::ThreadSafe>;
using IOnlineChatPtr = TSharedPtr<IOnlineChat, ESPMode::ThreadSafe>;
using IOnlineStatsPtr = TSharedPtr<IOnlineStats, ESPMode::ThreadSafe>;
using IOnlineTimePtr = TSharedPtr<IOnlineTime, ESPMode::ThreadSafe>;
using IOnlineSharingPtr = TSharedPtr<IOnlineSharing, ESPMode::ThreadSafe>;
using IOnlineMessagePtr = TSharedPtr<IOnlineMessage, ESPMode::ThreadSafe>;
using IOnlineEventsPtr = TSharedPtr<IOnlineEvents, ESPMode::ThreadSafe>;
using IOnlineGroupsPtr = TSharedPtr<IOnlineGroups, ESPMode::ThreadSafe>;
using IOnlineTurnBasedPtr = TSharedPtr<IOnlineTurnBased, ESPMode::ThreadSafe>;
using IOnlineTournamentPtr = TSharedPtr<IOnlineTournament, ESPMode::ThreadSafe>;
using IMessageSanitizerPtr = TSharedPtr<IMessageSanitizer, ESPMode::ThreadSafe>;

class IOnlineSubsystem;
using IOnlineSubsystemPtr = TSharedPtr<IOnlineSubsystem, ESPMode::ThreadSafe>;

class ONLINESUBSYSTEM_API IOnlineSubsystem
{
public:
	virtual ~IOnlineSubsystem() = default;

	/** The named service of the running process (the default one for NAME_None), made on first use; null when none is registered or it failed to start. */
	static IOnlineSubsystem* Get(const FName& SubsystemName = NAME_None);
	/** The service exists already in the running process. */
	static bool DoesInstanceExist(const FName& SubsystemName);

	// A service answers none for every interface it does not offer.
	virtual IOnlineSessionPtr GetSessionInterface() const { return nullptr; }
	virtual IOnlineFriendsPtr GetFriendsInterface() const { return nullptr; }
	virtual IOnlineVoicePtr GetVoiceInterface() const { return nullptr; }
	virtual IOnlineIdentityPtr GetIdentityInterface() const { return nullptr; }
	virtual IOnlineAchievementsPtr GetAchievementsInterface() const { return nullptr; }
	virtual IOnlinePresencePtr GetPresenceInterface() const { return nullptr; }
	/** Starts the service (its factory calls it); false when it cannot run. */
	virtual bool Init() = 0;
	/** Stops the service; it is released after this. */
	virtual bool Shutdown() = 0;
	virtual FString GetAppId() const { return FString(); }
	/** The service's name as players read it. */
	virtual FText GetOnlineServiceName() const { return FText::FromName(GetSubsystemName()); }

	virtual IOnlineExternalUIPtr GetExternalUIInterface() const { return nullptr; }
	virtual IOnlineStoreV2Ptr GetStoreV2Interface() const { return nullptr; }
	virtual IOnlinePurchasePtr GetPurchaseInterface() const { return nullptr; }
	virtual IOnlineLeaderboardsPtr GetLeaderboardsInterface() const { return nullptr; }
	virtual IOnlineUserCloudPtr GetUserCloudInterface() const { return nullptr; }
	virtual IOnlineTitleFilePtr GetTitleFileInterface() const { return nullptr; }
	virtual IOnlinePartyPtr GetPartyInterface() const { return nullptr; }
	virtual IOnlineChatPtr GetChatInterface() const { return nullptr; }
	virtual IOnlineStatsPtr GetStatsInterface() const { return nullptr; }
	virtual IOnlineTimePtr GetTimeInterface() const { return nullptr; }
	virtual IOnlineSharingPtr GetSharingInterface() const { return nullptr; }
	virtual IOnlineMessagePtr GetMessageInterface() const { return nullptr; }
	virtual IOnlineEventsPtr GetEventsInterface() const { return nullptr; }
	virtual IOnlineGroupsPtr GetGroupsInterface() const { return nullptr; }
	virtual IOnlineTurnBasedPtr GetTurnBasedInterface() const { return nullptr; }
	virtual IOnlineTournamentPtr GetTournamentInterface() const { return nullptr; }
	/** Filters chat for a local user; none when the service keeps no filter. */
	virtual IMessageSanitizerPtr GetMessageSanitizer(int32 LocalUserNum, FString& OutAuthTypeToExclude) const
	{
		(void)LocalUserNum;
		(void)OutAuthTypeToExclude;
		return nullptr;
	}

	virtual FName GetSubsystemName() const = 0;
	virtual FName GetInstanceName() const { return GetSubsystemName(); }
	/** Whether the configuration lets the service run. */
	virtual bool IsEnabled() const { return true; }
};

/** Makes a service's object; registered by the module that implements the service. */
class ONLINESUBSYSTEM_API IOnlineFactory
{
public:
	virtual ~IOnlineFactory() = default;
	/** A started service for the instance name (its Init already called), or null when it cannot run. */
	virtual IOnlineSubsystemPtr CreateSubsystem(FName InstanceName) = 0;
};

#include "OnlineSubsystemModule.h"
