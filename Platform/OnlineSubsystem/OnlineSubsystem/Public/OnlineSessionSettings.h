// The settings of an online session and the records of a session search: the keyed settings
// (kept in insertion order, keys compared as names, without letter case), the connection counts
// and flags, the session records and the search with its results.
#pragma once

#include "CoreMinimal.h"
#include "OnlineKeyValuePair.h"
#include "OnlineSubsystemTypes.h"

namespace EOnlineDataAdvertisementType
{
	enum Type : uint8
	{
		/** Kept on this machine only. */
		DontAdvertise,
		/** Sent with ping replies only. */
		ViaPingOnly,
		/** Published through the online service. */
		ViaOnlineService,
		/** Both. */
		ViaOnlineServiceAndPing,
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(EOnlineDataAdvertisementType::Type EnumVal);
}

namespace EOnlineComparisonOp
{
	enum Type : uint8
	{
		Equals,
		NotEquals,
		GreaterThan,
		GreaterThanEquals,
		LessThan,
		LessThanEquals,
		Near,
		In,
		NotIn,
	};

	ONLINESUBSYSTEM_API const TCHAR* ToString(EOnlineComparisonOp::Type EnumVal);
}

/**
 * The build id of this executable, which sessions carry so that only compatible builds meet. The
 * engine configuration may replace it per process: "bUseBuildIdOverride" and "BuildIdOverride"
 * in the section "OnlineSubsystem".
 */
ONLINESUBSYSTEM_API int32 GetBuildUniqueId();

/** One keyed setting: a value and how it is advertised. */
struct ONLINESUBSYSTEM_API FOnlineSessionSetting
{
	FOnlineSessionSetting() = default;
	template <typename ValueType>
	FOnlineSessionSetting(const ValueType& InData, EOnlineDataAdvertisementType::Type InAdvertisementType)
		: Data(InData), AdvertisementType(InAdvertisementType)
	{
	}
	FOnlineSessionSetting(const FVariantData& InData, EOnlineDataAdvertisementType::Type InAdvertisementType)
		: Data(InData), AdvertisementType(InAdvertisementType)
	{
	}

	FString ToString() const;
	bool operator==(const FOnlineSessionSetting& Other) const { return Data == Other.Data && AdvertisementType == Other.AdvertisementType; }

	FVariantData Data;
	EOnlineDataAdvertisementType::Type AdvertisementType = EOnlineDataAdvertisementType::DontAdvertise;
	int32 ID = -1;
};

using FSessionSettings = TMap<FName, FOnlineSessionSetting>;

class ONLINESUBSYSTEM_API FOnlineSessionSettings
{
public:
	FOnlineSessionSettings();
	virtual ~FOnlineSessionSettings() = default;

	template <typename ValueType>
	void Set(FName Key, const ValueType& Value, EOnlineDataAdvertisementType::Type InType)
	{
		Set(Key, FOnlineSessionSetting(FVariantData(Value), InType));
	}
	void Set(FName Key, const FOnlineSessionSetting& SrcSetting);
	/** Replaces the value (and keeps the advertisement) of an existing setting; false when there is none. */
	template <typename ValueType>
	bool Update(FName Key, const ValueType& Value)
	{
		FOnlineSessionSetting* Setting = Settings.Find(Key);
		if (Setting == nullptr)
		{
			return false;
		}
		Setting->Data = FVariantData(Value);
		return true;
	}
	/** The value of a setting of that type; false when the key is missing or holds another type. */
	template <typename ValueType>
	bool Get(FName Key, ValueType& Value) const
	{
		const FOnlineSessionSetting* Setting = Settings.Find(Key);
		return Setting != nullptr && Setting->Data.GetValue(Value);
	}
	bool Remove(FName Key) { return Settings.Remove(Key) > 0; }
	EOnlineDataAdvertisementType::Type GetAdvertisementType(FName Key) const;

	int32 NumPublicConnections = 0;
	int32 NumPrivateConnections = 0;
	bool bShouldAdvertise = false;
	bool bAllowJoinInProgress = false;
	bool bIsLANMatch = false;
	bool bIsDedicated = false;
	bool bUsesStats = false;
	bool bAllowInvites = false;
	bool bUsesPresence = false;
	bool bAllowJoinViaPresence = false;
	bool bAllowJoinViaPresenceFriendsOnly = false;
	bool bAntiCheatProtected = false;
	bool bUseLobbiesIfAvailable = false;
	bool bUseLobbiesVoiceChatIfAvailable = false;
	int32 BuildUniqueId = 0;
	/** A session id the service should use instead of making one, where it allows that. */
	FString SessionIdOverride;
	/** The keyed settings, in the order they were first set. */
	FSessionSettings Settings;
	/** Settings of each member, by member id. */
	TMap<FUniqueNetIdWrapper, FSessionSettings> MemberSettings;
};

/** One session as the service knows it. */
class ONLINESUBSYSTEM_API FOnlineSession
{
public:
	FOnlineSession() = default;
	explicit FOnlineSession(const FOnlineSessionSettings& InSessionSettings) : SessionSettings(InSessionSettings) {}
	virtual ~FOnlineSession() = default;

	FString GetSessionIdStr() const { return SessionInfo.IsValid() && SessionInfo->IsValid() ? SessionInfo->GetSessionId().ToString() : FString(TEXT("InvalidSession")); }

	FUniqueNetIdPtr OwningUserId;
	FString OwningUserName;
	FOnlineSessionSettings SessionSettings;
	TSharedPtr<FOnlineSessionInfo> SessionInfo;
	int32 NumOpenPrivateConnections = 0;
	int32 NumOpenPublicConnections = 0;
};

/** A session this process takes part in, under a name such as "GameSession". */
class ONLINESUBSYSTEM_API FNamedOnlineSession : public FOnlineSession
{
public:
	FNamedOnlineSession(FName InSessionName, const FOnlineSessionSettings& InSessionSettings)
		: FOnlineSession(InSessionSettings), SessionName(InSessionName)
	{
	}
	FNamedOnlineSession(FName InSessionName, const FOnlineSession& Session)
		: FOnlineSession(Session), SessionName(InSessionName)
	{
	}

	FName SessionName;
	int32 HostingPlayerNum = -1;
	bool bHosting = false;
	FUniqueNetIdPtr LocalOwnerId;
	TArray<FUniqueNetIdRef> RegisteredPlayers;
	EOnlineSessionState::Type SessionState = EOnlineSessionState::NoSession;
};

/** One search parameter: a value and how a session's setting must compare with it. */
struct ONLINESUBSYSTEM_API FOnlineSessionSearchParam
{
	FOnlineSessionSearchParam() = default;
	FOnlineSessionSearchParam(const FVariantData& InData, EOnlineComparisonOp::Type InOp) : Data(InData), ComparisonOp(InOp) {}

	FString ToString() const;

	FVariantData Data;
	EOnlineComparisonOp::Type ComparisonOp = EOnlineComparisonOp::Equals;
	int32 ID = -1;
};

using FSearchParams = TMap<FName, FOnlineSessionSearchParam>;

class ONLINESUBSYSTEM_API FOnlineSearchSettings
{
public:
	virtual ~FOnlineSearchSettings() = default;

	template <typename ValueType>
	void Set(FName Key, const ValueType& Value, EOnlineComparisonOp::Type InType)
	{
		SearchParams.Add(Key, FOnlineSessionSearchParam(FVariantData(Value), InType));
	}
	template <typename ValueType>
	bool Get(FName Key, ValueType& Value) const
	{
		const FOnlineSessionSearchParam* Param = SearchParams.Find(Key);
		return Param != nullptr && Param->Data.GetValue(Value);
	}
	/** The comparison of a parameter, Equals when there is none. */
	EOnlineComparisonOp::Type GetComparisonOp(FName Key) const;

	/** The parameters, in the order they were first set. */
	FSearchParams SearchParams;
};

/** One session found by a search. */
class ONLINESUBSYSTEM_API FOnlineSessionSearchResult
{
public:
	/** Has an owner and a session info that is valid. */
	bool IsValid() const { return Session.OwningUserId.IsValid() && IsSessionInfoValid(); }
	bool IsSessionInfoValid() const { return Session.SessionInfo.IsValid() && Session.SessionInfo->IsValid(); }
	FString GetSessionIdStr() const { return Session.GetSessionIdStr(); }

	FOnlineSession Session;
	int32 PingInMs = 0;
};

/** A search for sessions: what to ask for and, once it is done, what was found. */
class ONLINESUBSYSTEM_API FOnlineSessionSearch
{
public:
	virtual ~FOnlineSessionSearch() = default;

	int32 MaxSearchResults = 1;
	FOnlineSearchSettings QuerySettings;
	TArray<FOnlineSessionSearchResult> SearchResults;
	bool bIsLanQuery = false;
	int32 PingBucketSize = 0;
	float TimeoutInSeconds = 0.0f;
	EOnlineAsyncTaskState::Type SearchState = EOnlineAsyncTaskState::NotStarted;
};
