// Reflected types for the object-model tests. Between them they use every markup the header
// tool supports, so this header compiling and registering is itself the tool's output test.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Interface.h"
#include "UObject/SoftObjectPtr.h"
#include "Engine/DeveloperSettings.h"
#include "Math/Vector.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Misc/Guid.h"
#include "ReflectionTestTypes.generated.h"

UENUM(BlueprintType)
enum class ETestResult : uint8
{
	Success UMETA(DisplayName = "All good"),
	Failed,
	NotFound = 5,
	Secret UMETA(Hidden),
};

UENUM()
enum ETestPlainEnum
{
	PlainFirst,
	PlainSecond = 1 << 3,
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnTestScore, int32, Points);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnTestLabel, const FString&, Label, bool, bFlag);
DECLARE_DYNAMIC_DELEGATE_RetVal_OneParam(int32, FTestQuery, int32, Input);

/** A record with saved and unsaved fields. */
USTRUCT(BlueprintType)
struct FTestRecord
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, SaveGame)
	int32 Count = 0;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, SaveGame, meta = (ToolTip = "a (nested, quoted) text"))
	FString Label;

	/** Not marked SaveGame: skipped by save-game archives. */
	UPROPERTY(EditAnywhere)
	float Unsaved = 1.5f;

	UPROPERTY(SaveGame)
	TArray<FName> Tags;
};

/** A derived record: its base's fields come first. */
USTRUCT()
struct FTestDerivedRecord : public FTestRecord
{
	GENERATED_BODY()

	UPROPERTY(SaveGame)
	double Extra = 0.0;
};

UINTERFACE(MinimalAPI, Blueprintable)
class UTestPingable : public UInterface
{
	GENERATED_BODY()
};

class ITestPingable
{
	GENERATED_BODY()

public:
	/** Native answer unless a Blueprint overrides it. */
	UFUNCTION(BlueprintNativeEvent, BlueprintCallable)
	int32 Ping(int32 Value);

	/** Only a Blueprint answers. */
	UFUNCTION(BlueprintImplementableEvent)
	void OnPinged(const FString& From);
};

/** An object with one property of every supported kind. */
UCLASS(BlueprintType, Blueprintable)
class UTestSaveObject : public UObject, public ITestPingable
{
	GENERATED_BODY()

public:
	UPROPERTY(SaveGame) bool bFlag = false;
	UPROPERTY(SaveGame) int8 Small = 0;
	UPROPERTY(SaveGame) int16 Short = 0;
	UPROPERTY(SaveGame) int32 Score = 0;
	UPROPERTY(SaveGame) int64 Big = 0;
	UPROPERTY(SaveGame) uint8 Byte = 0;
	UPROPERTY(SaveGame) uint16 UShort = 0;
	UPROPERTY(SaveGame) uint32 UInt = 0;
	UPROPERTY(SaveGame) uint64 UBig = 0;
	UPROPERTY(SaveGame) float Ratio = 0.f;
	UPROPERTY(SaveGame) double Precise = 0.0;
	UPROPERTY(SaveGame) ETestResult Result = ETestResult::Success;
	UPROPERTY(SaveGame) FString Text;
	UPROPERTY(SaveGame) FName Name;
	UPROPERTY(SaveGame) FText DisplayText;
	UPROPERTY(SaveGame) FGuid Id;
	UPROPERTY(SaveGame) FVector Location = FVector::ZeroVector;
	UPROPERTY(SaveGame) FRotator Rotation = FRotator::ZeroRotator;
	UPROPERTY(SaveGame) FTransform Transform;
	UPROPERTY(SaveGame) TArray<int32> Numbers;
	UPROPERTY(SaveGame) TArray<FTestRecord> Records;
	UPROPERTY(SaveGame) TMap<FString, int32> Counts;
	UPROPERTY(SaveGame) TSet<FName> Names;
	UPROPERTY(SaveGame) FTestDerivedRecord Record;
	UPROPERTY(SaveGame) TObjectPtr<UObject> Friend;
	UPROPERTY(SaveGame) UTestSaveObject* RawFriend = nullptr;
	UPROPERTY(SaveGame) TWeakObjectPtr<UTestSaveObject> WeakFriend;
	UPROPERTY(SaveGame) TSoftObjectPtr<UObject> SoftFriend;
	UPROPERTY(SaveGame) TSoftClassPtr<UObject> SoftClass;
	UPROPERTY(SaveGame) TSubclassOf<UObject> HardClass;
	/** References to a class this header only forward-declares. */
	UPROPERTY(SaveGame) TObjectPtr<class UTestForwardTarget> Forward;
	UPROPERTY(SaveGame) TArray<TWeakObjectPtr<UTestForwardTarget>> WeakForwards;
	UPROPERTY(SaveGame) TScriptInterface<ITestPingable> PingTarget;

	/** Not saved by save-game archives. */
	UPROPERTY(EditAnywhere) int32 NotSaved = 0;
	/** Never serialized. */
	UPROPERTY(Transient, SaveGame) int32 TransientValue = 0;
	UPROPERTY(Replicated) int32 Health = 100;
	UPROPERTY(ReplicatedUsing = OnRep_Armor) int32 Armor = 0;

	UPROPERTY(BlueprintAssignable) FOnTestScore OnScore;

	UFUNCTION() void OnRep_Armor() { ++ArmorNotifies; }

	UFUNCTION(BlueprintCallable, Category = "Test")
	int32 Add(int32 A, int32 B) { return A + B; }

	UFUNCTION(BlueprintPure)
	static int32 Twice(int32 Value) { return Value * 2; }

	/** Native text unless a Blueprint says otherwise. */
	UFUNCTION(BlueprintNativeEvent)
	FString Describe(int32 Level) const;

	/** Only a Blueprint answers; it may change History. */
	UFUNCTION(BlueprintImplementableEvent)
	int32 OnScored(int32 Points, UPARAM(ref) TArray<int32>& History);

	UFUNCTION(Server, Reliable, WithValidation)
	void ServerSetScore(int32 NewScore, const FString& Reason);

	UFUNCTION(Client, Reliable)
	void ClientReceive(const FTestRecord& Record, const TArray<uint8>& Bytes, UTestSaveObject* Other);

	UFUNCTION(NetMulticast, Unreliable)
	void MulticastPing();

	UFUNCTION() void HandleScore(int32 Points) { ReceivedScores.Add(Points); }
	UFUNCTION() void HandleLabel(const FString& Label, bool bFlag) { ReceivedLabels.Add(Label + (bFlag ? TEXT("!") : TEXT(""))); }
	UFUNCTION() int32 HandleQuery(int32 Input) { return Input * 10; }

	// ITestPingable
	virtual int32 Ping_Implementation(int32 Value) override { return Value + 1; }

	// What the tests watch.
	int32 ArmorNotifies = 0;
	int32 ServerCalls = 0;
	int32 ClientCalls = 0;
	int32 MulticastCalls = 0;
	FTestRecord LastRecord;
	TArray<uint8> LastBytes;
	UTestSaveObject* LastOther = nullptr;
	TArray<int32> ReceivedScores;
	TArray<FString> ReceivedLabels;
	bool bBeginDestroyCalled = false;
	bool bFinishDestroyCalled = false;

	// A stand-in for the engine's networking: when networked, calls go to the captured list.
	struct FSentCall
	{
		UFunction* Function = nullptr;
		TArray<uint8> Arguments;
	};
	bool bNetworked = false;
	TArray<FSentCall> SentCalls;

	virtual int32 GetFunctionCallspace(UFunction* Function, FFrame* Stack) override;
	virtual bool CallRemoteFunction(UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack) override;
	virtual void BeginDestroy() override { bBeginDestroyCalled = true; Super::BeginDestroy(); }
	virtual void FinishDestroy() override { bFinishDestroyCalled = true; Super::FinishDestroy(); }
};

/** Plays the part of a Blueprint subclass: overrides are registered on its class by the tests. */
UCLASS()
class UTestBlueprintChild : public UTestSaveObject
{
	GENERATED_BODY()
};

UCLASS(Abstract)
class UTestAbstractBase : public UObject
{
	GENERATED_BODY()
};

UCLASS()
class UTestConcreteChild : public UTestAbstractBase
{
	GENERATED_BODY()

public:
	UTestConcreteChild();

	/** Made by the constructor, owned by this object. */
	UPROPERTY() TObjectPtr<UTestSaveObject> Inner;
};

/** Two versions of one saved class, as an older and a newer build would have it. */
UCLASS()
class UTestVersionOne : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(SaveGame) int32 Kept = 0;
	UPROPERTY(SaveGame) FString Dropped;
	UPROPERTY(SaveGame) int32 ChangedType = 0;
	UPROPERTY(SaveGame) int32 Last = 0;
};

UCLASS()
class UTestVersionTwo : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(SaveGame) int32 Kept = 0;
	UPROPERTY(SaveGame) float ChangedType = -1.f;
	UPROPERTY(SaveGame) int32 Added = 7;
	UPROPERTY(SaveGame) int32 Last = 0;
};

/** Project settings read from the Game configuration. */
UCLASS(config = Game, defaultconfig, meta = (DisplayName = "Test Settings"))
class UTestSettings : public UDeveloperSettings
{
	GENERATED_BODY()

public:
	UTestSettings();

	virtual FName GetCategoryName() const override { return FName(TEXT("Plugins")); }

	UPROPERTY(Config, EditAnywhere) bool bEnabled = true;
	UPROPERTY(Config, EditAnywhere) int32 Count = 3;
	UPROPERTY(Config, EditAnywhere) float Interval = 3.0f;
	UPROPERTY(Config, EditAnywhere) FString Title = TEXT("Default title");
	UPROPERTY(Config, EditAnywhere) FName Tag;
	UPROPERTY(Config, EditAnywhere) ETestResult Mode = ETestResult::Failed;
	UPROPERTY(Config, EditAnywhere) TArray<FString> Items;
	UPROPERTY(Config, EditAnywhere) TArray<ETestResult> Modes;
	UPROPERTY(Config, EditAnywhere) TSoftClassPtr<UTestSaveObject> BackendClass;
	UPROPERTY(Config, EditAnywhere) TSubclassOf<UTestAbstractBase> HardClass;
	UPROPERTY(Config, EditAnywhere) FTestRecord Record;
	UPROPERTY(Config, EditAnywhere) TMap<FString, int32> Limits;
	/** Not a config property: the configuration never touches it. */
	UPROPERTY(EditAnywhere) int32 NotConfig = 11;

	int32 ConstructorRuns = 0;
};
