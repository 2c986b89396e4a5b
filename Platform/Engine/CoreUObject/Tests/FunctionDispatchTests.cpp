// Reflected functions: calls through the parameter block, Blueprint overrides of events,
// interface Execute_ functions, remote-call thunks and their receiving side, and dynamic
// delegates bound by function name.
#include "ReflectionTestTypes.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/ObjectAndNameAsStringProxyArchive.h"
#include "UObject/Package.h"
#include "Misc/ProcessContext.h"
#include <gtest/gtest.h>

namespace
{
	// Calls reflected functions by the routes the engine offers: directly, through ProcessEvent
	// with a parameter block, through Execute_ functions, through recorded remote calls and
	// through delegates bound by name. A parameter block is untyped memory that has to match the
	// function's signature, so the tests check its type or let FFunctionParmsScope create it from
	// the function. Overrides are registered on the class and not on an object, which is why
	// TearDown clears them after each test. Objects are created inside the fixture's own process
	// context.
	class FunctionDispatch : public ::testing::Test
	{
	protected:
		FProcessContext Process{ TEXT("FunctionDispatch") };
		FScopedProcessContext Scope{ Process };

		void TearDown() override
		{
			// The class outlives the test, so an override left on it would change the results of
			// later tests. Clearing a name that has no override is fine. A test that overrides
			// another event has to add its name here.
			for (const TCHAR* Name : { TEXT("Describe"), TEXT("OnScored"), TEXT("Ping"), TEXT("OnPinged") })
			{
				UTestBlueprintChild::StaticClass()->ClearBlueprintOverride(Name);
			}
		}
	};

	TEST_F(FunctionDispatch, ProcessEventCallsNativeFunctions)
	{
		UTestSaveObject* Object = NewObject<UTestSaveObject>();
		UFunction* Add = Object->FindFunction(TEXT("Add"));
		ASSERT_NE(Add, nullptr);
		EXPECT_TRUE(Add->IsNative());
		EXPECT_TRUE(Add->HasAllFunctionFlags((EFunctionFlags)(FUNC_BlueprintCallable | FUNC_Native)));
		// Counts the two arguments, not the return value.
		EXPECT_EQ(Add->GetNumParms(), 2);
		// The first template argument is the return type and the rest are the parameters, so this
		// block holds 20 and 22 and has room for the result.
		TFunctionParms<int32, int32, int32> Parms{ { 20, 22 } };
		// ProcessEvent takes the block as a bare pointer and cannot check it, so a mismatch has to
		// be caught before the call.
		ASSERT_TRUE(Add->HasParmsType(typeid(Parms)));
		Object->ProcessEvent(Add, &Parms);
		EXPECT_EQ(Parms.ReturnValue, 42);

		UFunction* Twice = Object->FindFunction(TEXT("Twice"));
		ASSERT_NE(Twice, nullptr);
		EXPECT_TRUE(Twice->HasAnyFunctionFlags(FUNC_Static));
		// Creates a block that fits the function and owns it until the end of the scope. The casts
		// below have to name the same signature, as Get returns an untyped pointer.
		FFunctionParmsScope Block(Twice);
		std::get<0>(static_cast<TFunctionParms<int32, int32>*>(Block.Get())->Args) = 8;
		Object->ProcessEvent(Twice, Block.Get());
		using FTwiceParms = TFunctionParms<int32, int32>;
		EXPECT_EQ(static_cast<FTwiceParms*>(Block.Get())->ReturnValue, 16);

		// OnScored has no native body. Without an override it has nothing to run, which the next
		// test relies on.
		UFunction* Implementable = Object->FindFunction(TEXT("OnScored"));
		ASSERT_NE(Implementable, nullptr);
		EXPECT_FALSE(Implementable->IsNative());
	}

	TEST_F(FunctionDispatch, BlueprintOverridesReplaceEvents)
	{
		UTestSaveObject* Native = NewObject<UTestSaveObject>();
		UTestBlueprintChild* Blueprint = NewObject<UTestBlueprintChild>();
		TArray<int32> History = { 1 };

		// No override: the native event runs, the implementable one does nothing.
		EXPECT_EQ(Blueprint->Describe(2), FString(TEXT("native 2")));
		// An implementable event without an override returns a default value, 0 here, and leaves
		// its reference argument alone.
		EXPECT_EQ(Blueprint->OnScored(5, History), 0);
		EXPECT_EQ(History, (TArray<int32>{ 1 }));

		// Registered for the child class alone. Native, an object of the base class, keeps the
		// native behaviour, as the end of the test checks.
		BLUEPRINT_EVENT_OVERRIDE(UTestBlueprintChild::StaticClass(), &UTestSaveObject::Describe,
			[](UTestSaveObject* Self, int32 Level) { return FString::Printf(TEXT("blueprint %d of %s"), Level, *Self->GetClass()->GetName()); });
		BLUEPRINT_EVENT_OVERRIDE(UTestBlueprintChild::StaticClass(), &UTestSaveObject::OnScored,
			[](UTestSaveObject* Self, int32 Points, TArray<int32>& InOutHistory)
			{
				InOutHistory.Add(Points);
				Self->Score += Points;
				return InOutHistory.Num();
			});

		EXPECT_EQ(Blueprint->Describe(3), FString(TEXT("blueprint 3 of TestBlueprintChild")));
		// History starts as {1}; the override appends 5 and returns the new size, 2. The next line
		// shows that the change reached the caller's array through the parameter block.
		EXPECT_EQ(Blueprint->OnScored(5, History), 2);
		EXPECT_EQ(History, (TArray<int32>{ 1, 5 }));
		EXPECT_EQ(Blueprint->Score, 5);
		// The base class has no override.
		EXPECT_EQ(Native->Describe(3), FString(TEXT("native 3")));
		EXPECT_EQ(Native->OnScored(5, History), 0);
	}

	TEST_F(FunctionDispatch, InterfaceExecuteFunctions)
	{
		UTestSaveObject* Native = NewObject<UTestSaveObject>();
		UTestBlueprintChild* Blueprint = NewObject<UTestBlueprintChild>();
		UTestSettings* Unrelated = NewObject<UTestSettings>();
		EXPECT_EQ(ITestPingable::Execute_Ping(Native, 1), 2);
		// Execute_ functions take a plain UObject and check it themselves: an object without the
		// interface, or a null one, gives the default value and no call.
		EXPECT_EQ(ITestPingable::Execute_Ping(Unrelated, 1), 0);
		EXPECT_EQ(ITestPingable::Execute_Ping(nullptr, 1), 0);
		EXPECT_EQ(Cast<ITestPingable>(Native)->Ping(10), 11);

		FString Heard;
		BLUEPRINT_EVENT_OVERRIDE(UTestBlueprintChild::StaticClass(), &ITestPingable::Ping, [](ITestPingable*, int32 Value) { return Value * 100; });
		// The lambda refers to the local Heard, so OnPinged must not be called on a child object
		// once this test body has ended. TearDown removes the override.
		BLUEPRINT_EVENT_OVERRIDE(UTestBlueprintChild::StaticClass(), &ITestPingable::OnPinged, [&Heard](ITestPingable*, const FString& From) { Heard = From; });
		EXPECT_EQ(ITestPingable::Execute_Ping(Blueprint, 2), 200);
		ITestPingable::Execute_OnPinged(Blueprint, TEXT("host"));
		EXPECT_EQ(Heard, FString(TEXT("host")));
		// Native's class has no override for OnPinged, so the call does nothing and Heard keeps
		// "host".
		ITestPingable::Execute_OnPinged(Native, TEXT("ignored"));
		EXPECT_EQ(Heard, FString(TEXT("host")));
	}

	TEST_F(FunctionDispatch, RemoteFunctionsRunLocallyWithoutNetworking)
	{
		UTestSaveObject* Object = NewObject<UTestSaveObject>();
		// bNetworked has not been set on this object, so the thunk runs the implementation at once
		// and sends nothing.
		Object->ServerSetScore(7, TEXT("standalone"));
		EXPECT_EQ(Object->Score, 7);
		EXPECT_EQ(Object->ServerCalls, 1);
		// Validation rejects a negative score.
		RPC_ResetLastFailedReason();
		Object->ServerSetScore(-1, TEXT("cheat"));
		EXPECT_EQ(Object->Score, 7);
		// Validation comes before the implementation, so a refused call does not even count as a
		// server call. The refusal is reported through the last failed reason, which was reset
		// just before.
		EXPECT_EQ(Object->ServerCalls, 1);
		EXPECT_NE(RPC_GetLastFailedReason(), nullptr);
		Object->MulticastPing();
		EXPECT_EQ(Object->MulticastCalls, 1);
		UFunction* Server = Object->FindFunction(TEXT("ServerSetScore"));
		EXPECT_TRUE(Server->HasAllFunctionFlags((EFunctionFlags)(FUNC_Net | FUNC_NetServer | FUNC_NetReliable | FUNC_NetValidate)));
		EXPECT_FALSE(Object->FindFunction(TEXT("MulticastPing"))->HasAnyFunctionFlags(FUNC_NetReliable));
	}

	TEST_F(FunctionDispatch, RemoteFunctionsGoToTheSinkAndAreReceivedElsewhere)
	{
		// Both objects get a named package, so an object argument can be sent as a path and found
		// again on arrival.
		UPackage* Level = CreatePackage(TEXT("/Game/Net"));
		UTestSaveObject* Sender = NewObject<UTestSaveObject>(Level, TEXT("Sender"));
		UTestSaveObject* Receiver = NewObject<UTestSaveObject>(Level, TEXT("Receiver"));
		// From here on, remote calls on Sender are recorded in SentCalls and not run.
		Sender->bNetworked = true;

		FTestRecord Record;
		Record.Count = 3;
		Record.Label = TEXT("crate");
		Sender->ClientReceive(Record, TArray<uint8>{ 1, 2, 3 }, Receiver);
		Sender->ServerSetScore(9, TEXT("kill"));
		Sender->ServerSetScore(-4, TEXT("cheat"));
		// Nothing ran on the sender.
		EXPECT_EQ(Sender->ClientCalls, 0);
		EXPECT_EQ(Sender->ServerCalls, 0);
		// The call with -4 is recorded as well: validation is left to the receiving side.
		ASSERT_EQ(Sender->SentCalls.Num(), 3);

		// Plays the network's part: it reads the recorded bytes into a fresh parameter block and
		// runs the function on Receiver. Receiver is not networked, so the call is carried out
		// there and not recorded again. The result tells whether validation let it through.
		auto Deliver = [Receiver](const UTestSaveObject::FSentCall& Call)
		{
			FFunctionParmsScope Parms(Call.Function);
			FMemoryReader Reader(Call.Arguments);
			// Objects and names are stored as strings. The false means that an object that is not
			// found is not loaded.
			FObjectAndNameAsStringProxyArchive Ar(Reader, false);
			EXPECT_TRUE(Call.Function->SerializeParms(Ar, Parms.Get()));
			// The reason stays set after a refusal, so without the reset an earlier failure would
			// be taken for one of this call.
			RPC_ResetLastFailedReason();
			Receiver->ProcessEvent(Call.Function, Parms.Get());
			return RPC_GetLastFailedReason() == nullptr;
		};
		EXPECT_TRUE(Deliver(Sender->SentCalls[0]));
		EXPECT_EQ(Receiver->ClientCalls, 1);
		EXPECT_EQ(Receiver->LastRecord.Count, 3);
		EXPECT_EQ(Receiver->LastRecord.Label, FString(TEXT("crate")));
		EXPECT_EQ(Receiver->LastBytes, (TArray<uint8>{ 1, 2, 3 }));
		// The object argument came back from its path as the same object, not as a copy.
		EXPECT_EQ(Receiver->LastOther, Receiver);
		EXPECT_TRUE(Deliver(Sender->SentCalls[1]));
		EXPECT_EQ(Receiver->Score, 9);
		// The receiver's _Validate refuses the third call.
		EXPECT_FALSE(Deliver(Sender->SentCalls[2]));
		EXPECT_EQ(Receiver->Score, 9);
		EXPECT_EQ(Receiver->ServerCalls, 1);
	}

	TEST_F(FunctionDispatch, DynamicMulticastDelegatesBindByName)
	{
		UTestSaveObject* Owner = NewObject<UTestSaveObject>();
		UTestSaveObject* A = NewObject<UTestSaveObject>();
		UTestSaveObject* B = NewObject<UTestSaveObject>();
		EXPECT_FALSE(Owner->OnScore.IsBound());
		Owner->OnScore.AddDynamic(A, &UTestSaveObject::HandleScore);
		// A is already bound to this function, so the unique form adds nothing. Together with B
		// that makes the 2 bindings counted below.
		Owner->OnScore.AddUniqueDynamic(A, &UTestSaveObject::HandleScore);
		Owner->OnScore.AddDynamic(B, &UTestSaveObject::HandleScore);
		EXPECT_TRUE(Owner->OnScore.IsBound());
		EXPECT_TRUE(Owner->OnScore.IsAlreadyBound(A, &UTestSaveObject::HandleScore));
		EXPECT_EQ(Owner->OnScore.Num(), 2);
		Owner->OnScore.Broadcast(5);
		EXPECT_EQ(A->ReceivedScores, (TArray<int32>{ 5 }));
		EXPECT_EQ(B->ReceivedScores, (TArray<int32>{ 5 }));

		Owner->OnScore.RemoveDynamic(A, &UTestSaveObject::HandleScore);
		Owner->OnScore.Broadcast(6);
		EXPECT_EQ(A->ReceivedScores, (TArray<int32>{ 5 }));
		EXPECT_EQ(B->ReceivedScores, (TArray<int32>{ 5, 6 }));

		// A bound object that is gone is skipped.
		B->MarkAsGarbage();
		Owner->OnScore.Broadcast(7);
		EXPECT_EQ(B->ReceivedScores, (TArray<int32>{ 5, 6 }));
		// B's binding was not removed, but its object is gone. A delegate counts as bound only
		// while a live object is behind it.
		EXPECT_FALSE(Owner->OnScore.IsBound());

		FOnTestLabel OnLabel;
		OnLabel.AddDynamic(A, &UTestSaveObject::HandleLabel);
		OnLabel.Broadcast(TEXT("ready"), true);
		EXPECT_EQ(A->ReceivedLabels, (TArray<FString>{ TEXT("ready!") }));
		OnLabel.RemoveAll(A);
		EXPECT_EQ(OnLabel.Num(), 0);
	}

	TEST_F(FunctionDispatch, BindingsToMissingOrMismatchedFunctionsAreNotCalled)
	{
		UTestSaveObject* Target = NewObject<UTestSaveObject>();
		FOnTestScore OnScore;
		FScriptDelegate Missing;
		// Binding stores an object and a name and does not fail when the function is missing. What
		// the name refers to is settled when the delegate is called.
		Missing.BindUFunction(Target, TEXT("NoSuchFunction"));
		OnScore.Add(Missing);
		FScriptDelegate WrongSignature;
		// HandleLabel exists but takes a string and a bool, while this delegate passes a score.
		// Calling it would read the parameter block as the wrong types, so the broadcast has to
		// skip it.
		WrongSignature.BindUFunction(Target, TEXT("HandleLabel"));
		OnScore.Add(WrongSignature);
		OnScore.Broadcast(3);
		EXPECT_TRUE(Target->ReceivedLabels.IsEmpty());
		EXPECT_TRUE(Target->ReceivedScores.IsEmpty());
	}

	TEST_F(FunctionDispatch, SingleDynamicDelegatesReturnValues)
	{
		UTestSaveObject* Target = NewObject<UTestSaveObject>();
		FTestQuery Query;
		EXPECT_FALSE(Query.IsBound());
		// Executing an unbound delegate gives the return type's default value and does not crash.
		EXPECT_EQ(Query.Execute(4), 0);
		Query.BindDynamic(Target, &UTestSaveObject::HandleQuery);
		EXPECT_TRUE(Query.IsBound());
		EXPECT_EQ(Query.GetFunctionName(), FName(TEXT("HandleQuery")));
		EXPECT_EQ(Query.Execute(4), 40);
		Target->ConditionalBeginDestroy();
		// The delegate does not keep its target alive. Once the target is destroyed it behaves as
		// if unbound, and Execute gives 0 again in place of 40.
		EXPECT_FALSE(Query.IsBound());
		EXPECT_EQ(Query.Execute(4), 0);
	}

	TEST_F(FunctionDispatch, PropertyTablesCarryNamesAndFlags)
	{
		UClass* Class = UTestSaveObject::StaticClass();
		FProperty* Armor = Class->FindPropertyByName(TEXT("Armor"));
		ASSERT_NE(Armor, nullptr);
		EXPECT_TRUE(Armor->HasAllPropertyFlags(CPF_Net | CPF_RepNotify));
		EXPECT_EQ(Armor->RepNotifyFunc, FName(TEXT("OnRep_Armor")));
		EXPECT_EQ(Class->FindPropertyByName(TEXT("Health"))->GetKind(), EPropertyKind::Int32);
		EXPECT_TRUE(Class->FindPropertyByName(TEXT("TransientValue"))->HasAnyPropertyFlags(CPF_Transient));
		EXPECT_EQ(Class->FindPropertyByName(TEXT("OnScore"))->GetKind(), EPropertyKind::MulticastDelegate);
		EXPECT_EQ(Class->FindPropertyByName(TEXT("Friend"))->GetPropertyClass(), UObject::StaticClass());
		// The tag spells out nested types, from the array down to the name of the struct.
		EXPECT_EQ(Class->FindPropertyByName(TEXT("Records"))->GetTypeTag(), FString(TEXT("ArrayProperty<StructProperty<TestRecord>>")));
		EXPECT_EQ(Class->FindPropertyByName(TEXT("Result"))->GetEnum(), StaticEnum<ETestResult>());
		const TArray<FRepRecord>& Reps = UTestBlueprintChild::StaticClass()->GetClassReps();
		// An assertion and not an expectation, as the next line reads index 1.
		ASSERT_EQ(Reps.Num(), 2);
		EXPECT_EQ(Reps[1].Property, Armor);
		// A property's RepIndex is its position in the class's list of replicated properties, so
		// the two have to stay in step. The child class lists Armor at the same index its base
		// gave it.
		EXPECT_EQ(Armor->RepIndex, 1);

		int32 SaveGameCount = 0;
		for (TFieldIterator<FProperty> It(UTestBlueprintChild::StaticClass()); It; ++It)
		{
			if (It->HasAnyPropertyFlags(CPF_SaveGame)) { ++SaveGameCount; }
		}
		// Includes the properties inherited from the base classes. Adding or removing a SaveGame
		// property on the test classes changes this number.
		EXPECT_EQ(SaveGameCount, 34);

		UTestSaveObject* Object = NewObject<UTestSaveObject>();
		Object->Armor = 4;
		// Looks up Armor, the field set to 4 just above, to read it once as a value and once as
		// text.
		FProperty* Score = Class->FindPropertyByName(TEXT("Armor"));
		// The property holds an offset, not a value. It needs the containing object to find the
		// field, and the type named here has to match the property's kind.
		EXPECT_EQ(*Score->ContainerPtrToValuePtr<int32>(Object), 4);
		FString Text;
		Score->ExportText_InContainer(0, Text, Object, nullptr, Object, PPF_None);
		EXPECT_EQ(Text, FString(TEXT("4")));
	}
}
