// Small pure Blueprint helpers around the layer's records: making and reading attributes,
// looking attributes up, comparing and printing identities, testing an outcome and asking
// whether the local player owns a lobby. None has side effects or fails.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "TandemoraTypes.h"
#include "TandemoraBlueprintLibrary.generated.h"

UCLASS()
class TANDEMORACORE_API UTandemoraBlueprintLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	/** The attribute read as a bool (text: "true"/"yes"/"on" and their opposites, else its leading number). */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static bool AttributeToBool(const FTandemoraAttribute& Attribute);

	/** The attribute read as a number (text: its leading number, 0 when there is none). */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static double AttributeToFloat(const FTandemoraAttribute& Attribute);

	/** The attribute read as a 32-bit integer, clamped to that range. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static int32 AttributeToInt(const FTandemoraAttribute& Attribute);

	/** The attribute read as a 64-bit integer (a float truncated toward zero). */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static int64 AttributeToInt64(const FTandemoraAttribute& Attribute);

	/** The attribute as text. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static FString AttributeToString(const FTandemoraAttribute& Attribute);

	/** Same type and same value (text ignoring case). */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static bool EqualAttribute(const FTandemoraAttribute& A, const FTandemoraAttribute& B);

	/** The two identities name the same player. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Identity")
	static bool EqualUserId(const FTandemoraUserId& A, const FTandemoraUserId& B);

	/** Looks a lobby attribute up by key, ignoring case; false and a default Value when absent. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static bool GetLobbyAttribute(const FTandemoraLobby& Lobby, FString Key, FTandemoraAttribute& Value);

	/** Looks a member attribute up by key, ignoring case; false and a default Value when absent. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static bool GetMemberAttribute(const FTandemoraLobbyMember& Member, FString Key, FTandemoraAttribute& Value);

	/** The local player owns that lobby (judged by the lobby's own Owner). */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Lobby", meta = (WorldContext = "WorldContextObject"))
	static bool IsLobbyOwner(const UObject* WorldContextObject, const FTandemoraLobby& Lobby);

	/** The outcome is Success. */
	UFUNCTION(BlueprintPure, Category = "Tandemora")
	static bool IsSuccess(const FTandemoraError& Error);

	/** The identity names somebody: it has a ProductUserId or a PlatformUserId. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Identity")
	static bool IsValidUserId(const FTandemoraUserId& UserId);

	/** A Bool attribute holding Value. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static FTandemoraAttribute MakeBoolAttribute(bool Value);

	/** A Float attribute holding Value. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static FTandemoraAttribute MakeFloatAttribute(double Value);

	/** An Int attribute holding Value. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static FTandemoraAttribute MakeInt64Attribute(int64 Value);

	/** An Int attribute holding Value, sign-extended. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static FTandemoraAttribute MakeIntAttribute(int32 Value);

	/** An identity on a platform account, without a ProductUserId. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Identity")
	static FTandemoraUserId MakePlatformUserId(ETandemoraPlatform Platform, FString PlatformUserId);

	/** A String attribute holding Value. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Attributes")
	static FTandemoraAttribute MakeStringAttribute(FString Value);

	/** The ProductUserId, else "Platform:PlatformUserId", else empty. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Identity")
	static FString UserIdToString(const FTandemoraUserId& UserId);
};
