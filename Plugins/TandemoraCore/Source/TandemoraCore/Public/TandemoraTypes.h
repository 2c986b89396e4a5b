// The vocabulary of the cross-platform online layer: the records, enumerations and attribute maps
// that the subsystem, its backends, the Blueprint surface and the neighbouring modules hand to each
// other, the completion types of asynchronous operations, and the Blueprint event signatures.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "Templates/Function.h"
#include "TandemoraLog.h"
#include "TandemoraTypes.generated.h"

class UEnum;
class UTexture2D;

// ---------------------------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------------------------

/** Outcome of every operation. */
UENUM(BlueprintType)
enum class ETandemoraResult : uint8
{
	Success = 0,
	Failed = 1,
	NotSupported = 2,
	NotLoggedIn = 3,
	InvalidParameters = 4,
	NotFound = 5,
	LobbyFull = 6,
	Canceled = 7,
	NotOwner = 8,
	MatchInProgress = 9,
	PlatformNotAllowed = 10,
	Sanctioned = 11,
};

/** Account system of an identity or token. DevAuth is an Epic account from the developer tool: it
 *  counts as Epic for lobbies and routing, but identity equality keeps the two apart. */
UENUM(BlueprintType)
enum class ETandemoraPlatform : uint8
{
	Unknown = 0,
	Steam = 1,
	Epic = 2,
	DeviceId = 3,
	DevAuth = 4,
};

/** Bits a backend reports as one byte; combined and tested as plain integers, not as a flags enum. */
UENUM(BlueprintType)
enum class ETandemoraCapabilities : uint8
{
	None = 0,
	Login = 1,
	Lobbies = 2,
	Friends = 4,
	Presence = 8,
	Invites = 16,
	Achievements = 32,
	Overlay = 64,
	Voice = 128,
};

/** Which value of an FTandemoraAttribute is meaningful. */
UENUM(BlueprintType)
enum class ETandemoraAttributeType : uint8
{
	String = 0,
	Int = 1,
	Float = 2,
	Bool = 3,
};

/** Who may find and join a lobby. */
UENUM(BlueprintType)
enum class ETandemoraLobbyVisibility : uint8
{
	Public = 0,
	FriendsOnly = 1,
	InviteOnly = 2,
};

/** How a lobby's value must relate to a search filter's value. */
UENUM(BlueprintType)
enum class ETandemoraComparison : uint8
{
	Equal = 0,
	NotEqual = 1,
	Greater = 2,
	GreaterOrEqual = 3,
	Less = 4,
	LessOrEqual = 5,
};

/** Which backend hosts new lobbies and runs searches. */
UENUM(BlueprintType)
enum class ETandemoraLobbyService : uint8
{
	Auto = 0,
	Tandemora = 1,
	PlatformOnly = 2,
};

/** When the login may use an Epic account. */
UENUM(BlueprintType)
enum class ETandemoraEpicLogin : uint8
{
	Never = 0,
	LauncherOnly = 1,
	Always = 2,
};

/** The subsystem's login state. */
UENUM(BlueprintType)
enum class ETandemoraLoginStatus : uint8
{
	LoggedOut = 0,
	LoggingIn = 1,
	LoggedIn = 2,
};

/** A friend's presence. */
UENUM(BlueprintType)
enum class ETandemoraPresenceState : uint8
{
	Offline = 0,
	Online = 1,
	Away = 2,
	InGame = 3,
};

/** A friend entry's relationship to the local player. */
UENUM(BlueprintType)
enum class ETandemoraFriendRelationship : uint8
{
	Friend = 0,
	RequestReceived = 1,
	RequestSent = 2,
};

/** A social action on another player. */
UENUM(BlueprintType)
enum class ETandemoraSocialAction : uint8
{
	ShowProfile = 0,
	AddFriend = 1,
	RemoveFriend = 2,
	AcceptFriendRequest = 3,
	RejectFriendRequest = 4,
	Block = 5,
};

/** Category of a player report. */
UENUM(BlueprintType)
enum class ETandemoraReportCategory : uint8
{
	Cheating = 0,
	Exploiting = 1,
	OffensiveProfile = 2,
	VerbalAbuse = 3,
	Scamming = 4,
	Spamming = 5,
	Other = 6,
};

// ---------------------------------------------------------------------------------------------
// Identity and outcome
// ---------------------------------------------------------------------------------------------

/** A player's identity across services. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraUserId
{
	GENERATED_BODY()

	/** The player's account id on the cross-platform service; empty until the service gives one. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString ProductUserId;

	/** The account system of PlatformUserId. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	ETandemoraPlatform Platform = ETandemoraPlatform::Unknown;

	/** The player's id on that account system (a Steam id in decimal, for example). */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString PlatformUserId;

	/** Valid when either id is set; a Platform alone names nobody. */
	bool IsValid() const { return !ProductUserId.IsEmpty() || !PlatformUserId.IsEmpty(); }

	/** The ProductUserId, else "Platform:PlatformUserId", else empty. */
	FString ToString() const;

	/** UserIdEquals. */
	friend TANDEMORACORE_API bool operator==(const FTandemoraUserId& A, const FTandemoraUserId& B);
	friend bool operator!=(const FTandemoraUserId& A, const FTandemoraUserId& B) { return !(A == B); }
};

/** Identity equality: by ProductUserId when either side has one (an id with one never equals an id
 *  without), else by Platform and PlatformUserId; letters compared without case. */
TANDEMORACORE_API bool UserIdEquals(const FTandemoraUserId& A, const FTandemoraUserId& B);

/** Ownership: User names somebody and UserIdEquals Owner. Nobody owns through an empty id, so a
 *  lobby whose owner is unknown is nobody's, also not that of a player who has no id yet. */
TANDEMORACORE_API bool IsOwnerUser(const FTandemoraUserId& Owner, const FTandemoraUserId& User);

/** The reflected ETandemoraPlatform, looked up once, for printing platform names as ToString does. */
TANDEMORACORE_API UEnum* GetPlatformEnum();

/** The outcome of an operation. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraError
{
	GENERATED_BODY()

	/** What happened. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	ETandemoraResult Result = ETandemoraResult::Success;

	/** Human-readable reason; empty on success as a rule. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString Message;

	FTandemoraError() = default;
	FTandemoraError(ETandemoraResult InResult, FString InMessage = FString())
		: Result(InResult), Message(std::move(InMessage))
	{
	}

	bool IsSuccess() const { return Result == ETandemoraResult::Success; }
};

/** NotSupported with the given message (a backend operation's default answer carries its name). */
TANDEMORACORE_API FTandemoraError MakeNotSupportedError(const FString& Message);

/** A login credential handed to the service backend's login: a platform ticket, the launcher's
 *  exchange code or a developer-tool credential name. Not visible to Blueprints. */
USTRUCT()
struct TANDEMORACORE_API FTandemoraExternalToken
{
	GENERATED_BODY()

	/** Kind of credential. */
	UPROPERTY()
	ETandemoraPlatform Platform = ETandemoraPlatform::Unknown;

	/** The credential itself. */
	UPROPERTY()
	FString Token;

	/** Platform id of the account the credential belongs to, when known. */
	UPROPERTY()
	FString PlatformUserId;

	/** Display name to use, when known. */
	UPROPERTY()
	FString DisplayName;
};

// ---------------------------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------------------------

/** A typed value of a lobby or member attribute or of a search filter. All fields are stored;
 *  only the one Type selects carries meaning. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraAttribute
{
	GENERATED_BODY()

	/** Selects the meaningful value. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	ETandemoraAttributeType Type = ETandemoraAttributeType::String;

	/** Value when Type is String. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	FString StringValue;

	/** Value when Type is Int. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	int64 IntValue = 0;

	/** Value when Type is Float. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	double FloatValue = 0.0;

	/** Value when Type is Bool. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	bool bBoolValue = false;

	/** The value as an integer; a float is truncated toward zero and saturates, NaN gives 0. */
	int64 AsInt64() const;
	/** The value as a bool; text reads "true"/"yes"/"on" and their opposites, else its leading number. */
	bool AsBool() const;
	/** The value as a double; text gives its leading number, 0 when there is none. */
	double AsDouble() const;
	/** The value as text: "%lld", the sanitised float, "true"/"false", or the string itself. */
	FString ToString() const;

	/** Same Type and same selected value (strings ignoring case); other fields are not compared. */
	friend TANDEMORACORE_API bool operator==(const FTandemoraAttribute& A, const FTandemoraAttribute& B);
	friend bool operator!=(const FTandemoraAttribute& A, const FTandemoraAttribute& B) { return !(A == B); }
};

/** Lobby, member and settings attributes: keys compare and hash ignoring case, a key occurs once. */
using FTandemoraAttributeMap = TMap<FString, FTandemoraAttribute>;

/** Adds the pair, or replaces the entry with the same key (key text and value) in place.
 *  Returns true when an entry was replaced. */
TANDEMORACORE_API bool AttributeMapAdd(FTandemoraAttributeMap& Map, FString Key, FTandemoraAttribute Value);
/** The entry index of the key (as the map's iteration reports it), or INDEX_NONE. */
TANDEMORACORE_API int32 AttributeMapFindIndex(const FTandemoraAttributeMap& Map, uint32 KeyHash, const FString& Key);
/** The stored value for the key, or null. */
TANDEMORACORE_API const FTandemoraAttribute* AttributeMapFind(const FTandemoraAttributeMap& Map, const FString& Key);

// ---------------------------------------------------------------------------------------------
// Lobbies
// ---------------------------------------------------------------------------------------------

/** A member of a lobby. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraLobbyMember
{
	GENERATED_BODY()

	/** The member. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FTandemoraUserId UserId;

	/** The member's display name. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString DisplayName;

	/** The member's attributes. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	TMap<FString, FTandemoraAttribute> Attributes;
};

/** A lobby as the layer sees it, whichever backend hosts it. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraLobby
{
	GENERATED_BODY()

	/** The hosting service's lobby id; the subsystem is in a lobby exactly when this is not empty. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString LobbyId;

	/** The lobby's owner. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FTandemoraUserId Owner;

	/** Capacity. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	int32 MaxMembers = 0;

	/** Current number of members. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	int32 NumMembers = 0;

	/** Who may find and join it. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	ETandemoraLobbyVisibility Visibility = ETandemoraLobbyVisibility::Public;

	/** True when the lobby lives on the cross-platform service, false when on the platform. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	bool bTandemora = false;

	/** The game's attributes; the layer's internal keys are read into the fields instead. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	TMap<FString, FTandemoraAttribute> Attributes;

	/** The members, as far as the backend knows them. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	TArray<FTandemoraLobbyMember> Members;

	/** Address of the lobby's running match; empty when no match runs. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString MatchAddress;

	/** The lobby has voice chat. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	bool bVoiceChat = false;

	/** Players may join while a match runs. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	bool bAllowJoinInProgress = true;

	/** Unknown: any platform may join; otherwise only that one (DevAuth counting as Epic). */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	ETandemoraPlatform RequiredPlatform = ETandemoraPlatform::Unknown;
};

/** The parameters of a new lobby. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraLobbySettings
{
	GENERATED_BODY()

	/** Capacity. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	int32 MaxMembers = 4;

	/** Who may find and join it. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	ETandemoraLobbyVisibility Visibility = ETandemoraLobbyVisibility::Public;

	/** Matchmaking bucket; only searches in the same bucket find the lobby. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	FString Bucket = TEXT("default");

	/** Initial lobby attributes. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	TMap<FString, FTandemoraAttribute> Attributes;

	/** Ask for voice chat in the lobby. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	bool bVoiceChat = false;

	/** Allow joining while a match runs. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	bool bAllowJoinInProgress = true;

	/** Only players of the host's platform may join. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	bool bSamePlatformOnly = false;
};

/** One condition of a lobby search. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraSearchFilter
{
	GENERATED_BODY()

	/** Lobby attribute key. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	FString Key;

	/** Value to compare with. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	FTandemoraAttribute Value;

	/** How the lobby's value must relate to Value. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	ETandemoraComparison Comparison = ETandemoraComparison::Equal;
};

/** A lobby search. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraLobbySearch
{
	GENERATED_BODY()

	/** Bucket to search in. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	FString Bucket = TEXT("default");

	/** All filters must hold. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	TArray<FTandemoraSearchFilter> Filters;

	/** Largest number of lobbies wanted. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	int32 MaxResults = 20;

	/** Also return lobbies the local player cannot join. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Tandemora")
	bool bIncludeUnjoinable = false;
};

// ---------------------------------------------------------------------------------------------
// Social, moderation and devices
// ---------------------------------------------------------------------------------------------

/** A friend, a friend request received or one sent. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraFriend
{
	GENERATED_BODY()

	/** The friend. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FTandemoraUserId UserId;

	/** The friend's display name. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString DisplayName;

	/** The friend's presence. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	ETandemoraPresenceState Presence = ETandemoraPresenceState::Offline;

	/** The friend's presence or rich-presence text. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString PresenceText;

	/** Friend, or a request in either direction. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	ETandemoraFriendRelationship Relationship = ETandemoraFriendRelationship::Friend;

	/** The friend is playing this game. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	bool bInThisGame = false;
};

/** An invite to a lobby. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraInvite
{
	GENERATED_BODY()

	/** The lobby the invite is for. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString LobbyId;

	/** Who sent it. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FTandemoraUserId From;
};

/** A player the local player played with. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraRecentPlayer
{
	GENERATED_BODY()

	/** The other player. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FTandemoraUserId UserId;

	/** The other player's display name. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString DisplayName;

	/** When the two last played together (UTC). */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FDateTime LastSeen;
};

/** A sanction placed on a player by the service. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraSanction
{
	GENERATED_BODY()

	/** The service's name of the sanction's action; the lobby-blocking setting lists these. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString Action;

	/** The service's reference of the sanction. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString ReferenceId;

	/** When it was placed (UTC). */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FDateTime TimePlaced;

	/** When it expires (UTC); not consulted when bPermanent is set. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FDateTime TimeExpires;

	/** It never expires. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	bool bPermanent = false;
};

/** An audio input or output device. */
USTRUCT(BlueprintType)
struct TANDEMORACORE_API FTandemoraAudioDevice
{
	GENERATED_BODY()

	/** The id a backend's SetAudioDevice takes. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString Id;

	/** Display name. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	FString Name;

	/** The system's default device of its direction. */
	UPROPERTY(BlueprintReadOnly, Category = "Tandemora")
	bool bDefault = false;
};

// ---------------------------------------------------------------------------------------------
// Completions of asynchronous operations
//
// Passed by value as the last argument, always bound, called exactly once on the game thread with
// the outcome and the operation's result (the result's default on failure), possibly before the
// operation returns.
// ---------------------------------------------------------------------------------------------

using FTandemoraErrorCallback = TFunction<void(const FTandemoraError&)>;
using FTandemoraExternalTokenCallback = TFunction<void(const FTandemoraError&, const FTandemoraExternalToken&)>;
using FTandemoraLoginCallback = TFunction<void(const FTandemoraError&, const FTandemoraUserId&)>;
using FTandemoraLobbyCallback = TFunction<void(const FTandemoraError&, const FTandemoraLobby&)>;
using FTandemoraLobbyListCallback = TFunction<void(const FTandemoraError&, const TArray<FTandemoraLobby>&)>;
using FTandemoraUserIdsCallback = TFunction<void(const FTandemoraError&, const TArray<FTandemoraUserId>&)>;
using FTandemoraFriendsCallback = TFunction<void(const FTandemoraError&, const TArray<FTandemoraFriend>&)>;
using FTandemoraAvatarCallback = TFunction<void(const FTandemoraError&, UTexture2D*)>;
using FTandemoraSanctionsCallback = TFunction<void(const FTandemoraError&, const TArray<FTandemoraSanction>&)>;
using FTandemoraAudioDevicesCallback =
	TFunction<void(const FTandemoraError&, const TArray<FTandemoraAudioDevice>&, const TArray<FTandemoraAudioDevice>&)>;

/** Calls an error-only completion, when it is bound (the backends' completion helpers; an empty callable is tested for). */
TANDEMORACORE_API void InvokeErrorCallback(const FTandemoraErrorCallback& Callback, const FTandemoraError& Error);
/** Calls a lobby completion, when it is bound. */
TANDEMORACORE_API void InvokeLobbyCallback(const FTandemoraLobbyCallback& Callback, const FTandemoraError& Error, const FTandemoraLobby& Lobby);
/** Calls a lobby-list completion, when it is bound. */
TANDEMORACORE_API void InvokeLobbyListCallback(const FTandemoraLobbyListCallback& Callback, const FTandemoraError& Error, const TArray<FTandemoraLobby>& Lobbies);

// ---------------------------------------------------------------------------------------------
// Blueprint async-action pins and subsystem events. The online-subsystem bridge binds to the
// events by name, so names and parameter lists are fixed.
// ---------------------------------------------------------------------------------------------

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FTandemoraResultPin, const FTandemoraError&, Error);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraLoginPin, const FTandemoraError&, Error, const FTandemoraUserId&, LocalUser);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraLobbyPin, const FTandemoraError&, Error, const FTandemoraLobby&, Lobby);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraLobbyListPin, const FTandemoraError&, Error, const TArray<FTandemoraLobby>&, Lobbies);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraFriendsPin, const FTandemoraError&, Error, const TArray<FTandemoraFriend>&, Friends);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraUserIdsPin, const FTandemoraError&, Error, const TArray<FTandemoraUserId>&, Users);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraAvatarPin, const FTandemoraError&, Error, UTexture2D*, Avatar);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraSanctionsPin, const FTandemoraError&, Error, const TArray<FTandemoraSanction>&, Sanctions);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(FTandemoraAudioDevicesPin, const FTandemoraError&, Error, const TArray<FTandemoraAudioDevice>&, Inputs, const TArray<FTandemoraAudioDevice>&, Outputs);

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraOnLoginStatusChanged, ETandemoraLoginStatus, Status, const FTandemoraUserId&, LocalUser);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FTandemoraOnLobbyUpdated, const FTandemoraLobby&, Lobby);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraOnLobbyMember, FString, LobbyId, const FTandemoraLobbyMember&, Member);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FTandemoraOnLobbyLeft, FString, LobbyId);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraOnInviteReceived, FString, LobbyId, const FTandemoraUserId&, From);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraOnJoinRequested, FString, LobbyId, bool, bTandemoraLobby);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraOnJoinRequestFailed, FString, LobbyId, FString, Reason);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraOnMatchStarting, FString, LobbyId, FString, Address);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FTandemoraOnMatchEnded, FString, LobbyId);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(FTandemoraOnLobbyChatMessage, FString, LobbyId, const FTandemoraLobbyMember&, Sender, FString, Message);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FTandemoraOnFriendUpdated, const FTandemoraFriend&, Friend);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FTandemoraOnFriendRemoved, const FTandemoraUserId&, Friend);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTandemoraOnVoiceConnectionChanged, FString, LobbyId, bool, bConnected);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(FTandemoraOnVoiceMemberUpdated, const FTandemoraUserId&, Member, bool, bSpeaking, bool, bMuted);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FTandemoraOnAudioDevicesChanged);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FTandemoraOnSanctionsUpdated, const TArray<FTandemoraSanction>&, Sanctions);
