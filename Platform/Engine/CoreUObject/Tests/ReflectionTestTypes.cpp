/*
 * Gives the reflected test types their native bodies. The remote functions store their arguments
 * or count their calls on the object, where tests can read them. While bNetworked is set,
 * GetFunctionCallspace answers Remote, and CallRemoteFunction turns the arguments into bytes in
 * SentCalls.
 */
#include "ReflectionTestTypes.h"
#include "Serialization/MemoryWriter.h"
#include "Serialization/ObjectAndNameAsStringProxyArchive.h"

FString UTestSaveObject::Describe_Implementation(int32 Level) const
{
	return FString::Printf(TEXT("native %d"), Level);
}

void UTestSaveObject::ServerSetScore_Implementation(int32 NewScore, const FString& Reason)
{
	(void)Reason;
	Score = NewScore;
	++ServerCalls;
}

bool UTestSaveObject::ServerSetScore_Validate(int32 NewScore, const FString& Reason)
{
	(void)Reason;
	// Zero is accepted, -1 is refused.
	return NewScore >= 0;
}

void UTestSaveObject::ClientReceive_Implementation(const FTestRecord& InRecord, const TArray<uint8>& Bytes, UTestSaveObject* Other)
{
	LastRecord = InRecord;
	LastBytes = Bytes;
	LastOther = Other;
	++ClientCalls;
}

void UTestSaveObject::MulticastPing_Implementation()
{
	++MulticastCalls;
}

int32 UTestSaveObject::GetFunctionCallspace(UFunction* Function, FFrame* Stack)
{
	return bNetworked ? FunctionCallspace::Remote : Super::GetFunctionCallspace(Function, Stack);
}

bool UTestSaveObject::CallRemoteFunction(UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack)
{
	(void)OutParms;
	(void)Stack;
	FSentCall Call;
	Call.Function = Function;
	FMemoryWriter Writer(Call.Arguments);
	FObjectAndNameAsStringProxyArchive Proxy(Writer, false);
	// A call whose arguments fail to serialize is dropped, so SentCalls holds only calls that were
	// written in full.
	if (!Function->SerializeParms(Proxy, Parms)) { return false; }
	SentCalls.Add(Call);
	return true;
}

UTestConcreteChild::UTestConcreteChild()
{
	Inner = CreateDefaultSubobject<UTestSaveObject>(TEXT("Inner"));
}

UTestSettings::UTestSettings()
{
	Items = { TEXT("a"), TEXT("b") };
	++ConstructorRuns;
}
