/*
 * Stateless helpers that give Blueprint access to the plugin's value types: reading, comparing and
 * building attributes and user ids, and testing errors and lobbies. The conversions and
 * comparisons forward to the value types, so their rules live there. The builders start from a
 * default value and fill just the fields that belong to the requested kind. IsLobbyOwner alone
 * looks beyond its arguments: it goes through the world context to the subsystem for the local
 * user.
 */
#include "TandemoraBlueprintLibrary.h"

#include "TandemoraAsyncActionBase.h"
#include "TandemoraSubsystem.h"

namespace
{
	/** Found: a copy of the stored attribute; not found: a default one, whatever Value held. */
	bool FindAttribute(const FTandemoraAttributeMap& Attributes, const FString& Key, FTandemoraAttribute& Value)
	{
		const FTandemoraAttribute* Found = AttributeMapFind(Attributes, Key);
		Value = Found ? *Found : FTandemoraAttribute();
		return Found != nullptr;
	}
}

bool UTandemoraBlueprintLibrary::AttributeToBool(const FTandemoraAttribute& Attribute)
{
	return Attribute.AsBool();
}

double UTandemoraBlueprintLibrary::AttributeToFloat(const FTandemoraAttribute& Attribute)
{
	return Attribute.AsDouble();
}

int32 UTandemoraBlueprintLibrary::AttributeToInt(const FTandemoraAttribute& Attribute)
{
	// AsInt64 already saturates floats (NaN gives 0), so clamping the 64-bit value is enough.
	const int64 Value = Attribute.AsInt64();
	// Without the clamp, 3000000000 would wrap to a negative number in the cast; with it the
	// result is 2147483647.
	return static_cast<int32>(FMath::Clamp<int64>(Value, MIN_int32, MAX_int32));
}

int64 UTandemoraBlueprintLibrary::AttributeToInt64(const FTandemoraAttribute& Attribute)
{
	return Attribute.AsInt64();
}

FString UTandemoraBlueprintLibrary::AttributeToString(const FTandemoraAttribute& Attribute)
{
	return Attribute.ToString();
}

bool UTandemoraBlueprintLibrary::EqualAttribute(const FTandemoraAttribute& A, const FTandemoraAttribute& B)
{
	return A == B;
}

bool UTandemoraBlueprintLibrary::EqualUserId(const FTandemoraUserId& A, const FTandemoraUserId& B)
{
	return UserIdEquals(A, B);
}

bool UTandemoraBlueprintLibrary::GetLobbyAttribute(const FTandemoraLobby& Lobby, FString Key, FTandemoraAttribute& Value)
{
	return FindAttribute(Lobby.Attributes, Key, Value);
}

bool UTandemoraBlueprintLibrary::GetMemberAttribute(const FTandemoraLobbyMember& Member, FString Key, FTandemoraAttribute& Value)
{
	return FindAttribute(Member.Attributes, Key, Value);
}

bool UTandemoraBlueprintLibrary::IsLobbyOwner(const UObject* WorldContextObject, const FTandemoraLobby& Lobby)
{
	const UTandemoraSubsystem* Subsystem = GetSubsystemFromWorldContext(WorldContextObject);
	// A default lobby has an empty id, so it is answered here before its owner is compared with
	// the local user.
	if (Subsystem == nullptr || Lobby.LobbyId.IsEmpty())
	{
		return false;
	}
	return IsOwnerUser(Lobby.Owner, Subsystem->GetLocalUser());
}

bool UTandemoraBlueprintLibrary::IsSuccess(const FTandemoraError& Error)
{
	return Error.Result == ETandemoraResult::Success;
}

bool UTandemoraBlueprintLibrary::IsValidUserId(const FTandemoraUserId& UserId)
{
	return UserId.IsValid();
}

FTandemoraAttribute UTandemoraBlueprintLibrary::MakeBoolAttribute(bool Value)
{
	FTandemoraAttribute Attribute;
	Attribute.Type = ETandemoraAttributeType::Bool;
	Attribute.bBoolValue = Value;
	return Attribute;
}

FTandemoraAttribute UTandemoraBlueprintLibrary::MakeFloatAttribute(double Value)
{
	FTandemoraAttribute Attribute;
	Attribute.Type = ETandemoraAttributeType::Float;
	Attribute.FloatValue = Value;
	return Attribute;
}

FTandemoraAttribute UTandemoraBlueprintLibrary::MakeInt64Attribute(int64 Value)
{
	FTandemoraAttribute Attribute;
	Attribute.Type = ETandemoraAttributeType::Int;
	Attribute.IntValue = Value;
	return Attribute;
}

// Widening from 32 to 64 bits loses nothing, so both integer builders share one stored form.
FTandemoraAttribute UTandemoraBlueprintLibrary::MakeIntAttribute(int32 Value)
{
	return MakeInt64Attribute(static_cast<int64>(Value));
}

// ProductUserId keeps its default, and nothing is checked here: an empty PlatformUserId is stored
// as given.
FTandemoraUserId UTandemoraBlueprintLibrary::MakePlatformUserId(ETandemoraPlatform Platform, FString PlatformUserId)
{
	FTandemoraUserId UserId;
	UserId.Platform = Platform;
	UserId.PlatformUserId = MoveTemp(PlatformUserId);
	return UserId;
}

FTandemoraAttribute UTandemoraBlueprintLibrary::MakeStringAttribute(FString Value)
{
	FTandemoraAttribute Attribute;
	// Type is not set here, unlike in the other builders, so the result relies on the type a
	// default attribute starts with.
	Attribute.StringValue = MoveTemp(Value);
	return Attribute;
}

FString UTandemoraBlueprintLibrary::UserIdToString(const FTandemoraUserId& UserId)
{
	return UserId.ToString();
}
