// Object-state bytes are outside input: a malformed component section or own state is refused as a
// whole, with nothing in the actor changed and no component created.
#include "HostMigrationArchive.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationTestMachine.h"
#include "Logging/LogCapture.h"
#include "MigrationIdComponent.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

#include <gtest/gtest.h>

using namespace HostMigrationTest;

namespace
{
	// One entry of the component section as raw fields, so that a case can pair any name with any
	// class path and any state bytes, including combinations SaveObject would not write.
	struct FSavedComponentBytes
	{
		FString Name;
		FString ClassPath;
		TArray<uint8> State;
	};

	// Lays out an actor's saved bytes in the order LoadObject reads them: own state, count, then
	// name, class path and state for each component. Count is written as given and not taken from
	// Components, so a case can claim 4000 entries and supply one. The parameters are copies
	// because the archive operators take non-const references.
	TArray<uint8> OuterBytes(TArray<uint8> OwnState, int32 Count, TArray<FSavedComponentBytes> Components)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, true);
		Writer << OwnState << Count;
		for (FSavedComponentBytes& Component : Components)
		{
			Writer << Component.Name << Component.ClassPath << Component.State;
		}
		return Bytes;
	}

	/** Writes every object reference with a tag the format does not have. */
	class FUnknownTagWriter : public FMemoryWriter
	{
	public:
		// The save-game flag goes with the SaveGameOnly filter this writer is used with below.
		explicit FUnknownTagWriter(TArray<uint8>& InBytes) : FMemoryWriter(InBytes, true) { SetIsSaveGame(true); }
		using FMemoryWriter::operator<<;
		// Replaces a whole object reference with a single tag byte. Declaring this overload hides
		// the base class ones, so the using declaration above has to stay for the other overloads
		// to be found.
		virtual FArchive& operator<<(UObject*& Obj) override
		{
			(void)Obj;
			uint8 Tag = 9;
			return *this << Tag;
		}
	};

	// Gives each test a crate with Score 7 and Charge 5, plus valid saved bytes holding 123 and
	// 50. The two sets of numbers differ, so a value read afterwards shows whether a load took
	// effect.
	class HostileObjectStateTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// A fatal failure in SetUp keeps gtest from running the test body, so the tests use
			// Crate without checking it again.
			ASSERT_TRUE(Machine.bLoaded);
			Crate = Machine.FindPlaced<ATestMigratableActor>(TEXT("Crate_1"));
			ASSERT_NE(Crate, nullptr);
			Crate->Score = 7;
			Crate->ChargeComponent->Charge = 5;
			// A valid own state that would set Score to 123.
			ATestMigratableActor* Source = Machine.FindPlaced<ATestMigratableActor>(TEXT("Crate_2"));
			Source->Score = 123;
			Source->ChargeComponent->Charge = 50;
			TArray<uint8> Saved;
			// SaveObject puts the own state first as a byte array, so reading one array from the
			// front takes it out and leaves the component section behind. OuterBytes can then join
			// it to a section of its own.
			HostMigration::SaveObject(Source, Saved);
			FMemoryReader Reader(Saved, true);
			Reader << OwnState;
			TArray<uint8> ChargeSaved;
			// The component is saved by itself and its leading array taken in the same way, which
			// gives the form that an entry's State needs.
			HostMigration::SaveObject(Source->ChargeComponent, ChargeSaved);
			FMemoryReader ChargeReader(ChargeSaved, true);
			ChargeReader << ChargeState;
		}

		// Compares Crate with the values from SetUp and with ComponentCount, which the test must
		// set first. The count also catches a component left behind under a name other than Fresh.
		void ExpectUnchanged() const
		{
			EXPECT_EQ(Crate->Score, 7);
			EXPECT_EQ(Crate->ChargeComponent->Charge, 5);
			EXPECT_EQ(HostMigration::FindComponentByName(Crate, TEXT("Fresh")), nullptr);
			EXPECT_EQ(Crate->GetComponents().Num(), ComponentCount);
		}

		FScopedMigrationTestMap Map;
		FTestMachine Machine{ TEXT("Host") };
		// Has to be declared after Machine: members are built in declaration order, and this one
		// dereferences Machine.Process. Destruction runs in reverse, so the scope ends before the
		// machine goes.
		FScopedProcessContext Scope{ *Machine.Process };
		ATestMigratableActor* Crate = nullptr;
		TArray<uint8> OwnState;
		TArray<uint8> ChargeState;
		// Stays 0 until a test stores the real count, which it does after adding any object of its
		// own and before the first ExpectUnchanged.
		int32 ComponentCount = 0;
	};
}

TEST_F(HostileObjectStateTest, MalformedComponentSectionsAreRefusedAndChangeNothing)
{
	ComponentCount = Crate->GetComponents().Num();
	const FString ChargeClass = UTestChargeComponent::StaticClass()->GetPathName();
	struct FCase
	{
		const char* What;
		TArray<uint8> Bytes;
	};
	TArray<uint8> Truncated = OuterBytes(OwnState, 2, { { TEXT("Charge"), ChargeClass, ChargeState }, { TEXT("Fresh"), ChargeClass, ChargeState } });
	// The cut falls at the end of the second entry, behind a complete first one. Charge staying at
	// 5 and not 50 shows that the good entry is not applied either.
	Truncated.SetNum(Truncated.Num() - 3);
	// Each case carries the valid own state, so a Score of 7 afterwards means that state was held
	// back or undone too. Charge and CHARGE count as one name because object names compare without
	// case.
	const FCase Cases[] = {
		{ "an empty component name", OuterBytes(OwnState, 1, { { TEXT(""), ChargeClass, ChargeState } }) },
		{ "a name given twice", OuterBytes(OwnState, 2, { { TEXT("Charge"), ChargeClass, ChargeState }, { TEXT("CHARGE"), ChargeClass, ChargeState } }) },
		{ "a name taken by another subobject", OuterBytes(OwnState, 1, { { TEXT("Blocker"), ChargeClass, ChargeState } }) },
		{ "a truncated section", Truncated },
		{ "a count the input cannot hold", OuterBytes(OwnState, 4000, { { TEXT("Fresh"), ChargeClass, ChargeState } }) },
		{ "a count and nothing after it", OuterBytes(OwnState, 1, {}) },
	};
	// A plain UObject inside the crate, not a component: it takes the name Blocker without
	// appearing among the components, so a search of the component list alone would not find the
	// clash. It must exist before the loop runs.
	UObject* Blocker = NewObject<UObject>(Crate, UObject::StaticClass(), FName(TEXT("Blocker")));
	ASSERT_NE(Blocker, nullptr);
	ComponentCount = Crate->GetComponents().Num();
	for (const FCase& Case : Cases)
	{
		EXPECT_FALSE(HostMigration::LoadObject(Crate, Case.Bytes)) << Case.What;
		ExpectUnchanged();
	}
}

TEST_F(HostileObjectStateTest, AnUnknownReferenceTagIsRefusedAndRollsBackWhatWasRead)
{
	ComponentCount = Crate->GetComponents().Num();
	ATestMigratableActor* Source = Machine.FindPlaced<ATestMigratableActor>(TEXT("Crate_2"));
	// Gives Source a reference to write, so that the writer below has an object to put its unknown
	// tag in place of.
	Source->Target = Source;
	TArray<uint8> BadOwnState;
	FUnknownTagWriter Writer(BadOwnState);
	// Goes through the property serializer directly because SaveObject is given only an array and
	// would not use this writer.
	Source->SerializeScriptProperties(Writer, EPropertySerializeFilter::SaveGameOnly);
	EXPECT_FALSE(HostMigration::LoadObject(Crate, OuterBytes(BadOwnState, 0, {})));
	ExpectUnchanged();
	// A component state that breaks off refuses the whole actor too, the created component included.
	const FString ChargeClass = UTestChargeComponent::StaticClass()->GetPathName();
	TArray<uint8> BrokenComponent = ChargeState;
	BrokenComponent.SetNum(BrokenComponent.Num() / 2);
	// Fresh comes first with whole state and Charge second with half of its own, so the failure
	// comes after an entry that could be created. The component count must be back where it was.
	EXPECT_FALSE(HostMigration::LoadObject(Crate, OuterBytes(OwnState, 2, { { TEXT("Fresh"), ChargeClass, ChargeState }, { TEXT("Charge"), ChargeClass, BrokenComponent } })));
	ExpectUnchanged();
}

// Separates skipping from refusing: an unknown class drops its one entry and a count of -1 drops
// the section, yet both loads return true and apply the own state. A count of 4000 is refused
// outright in the first test.
TEST_F(HostileObjectStateTest, AnUnknownComponentClassIsSkippedAndACountOutOfRangeSkipsTheSection)
{
	ComponentCount = Crate->GetComponents().Num();
	{
		// The names are the old host's text: they reach the log escaped, never as lines of their own.
		FScopedLogCapture Capture(TEXT("LogHostMigration"));
		EXPECT_TRUE(HostMigration::LoadObject(Crate, OuterBytes(OwnState, 1, { { TEXT("Fresh\nLogNet: Warning: forged"), TEXT("/Script/Nowhere.No\x1b[2JSuchComponent"), ChargeState } })));
		// The doubled backslashes expect the visible characters \n and \x1b in the message, where
		// the input held a real line break and a real escape character.
		EXPECT_TRUE(Capture.Contains(FString::Printf(TEXT("Component Fresh\\nLogNet: Warning: forged on %s: class /Script/Nowhere.No\\x1b[2JSuchComponent not found"), *Crate->GetName())));
		EXPECT_FALSE(Capture.Contains(TEXT("\n")));
		EXPECT_FALSE(Capture.Contains(TEXT("\x1b")));
	}
	EXPECT_TRUE(HostMigration::LoadObject(Crate, OuterBytes(OwnState, 1, { { TEXT("Fresh"), TEXT("/Script/Nowhere.NoSuchComponent"), ChargeState } })));
	EXPECT_EQ(Crate->Score, 123);
	EXPECT_EQ(HostMigration::FindComponentByName(Crate, TEXT("Fresh")), nullptr);
	// Back to 7, so that the 123 expected below can come only from the load with the count of -1.
	Crate->Score = 7;
	EXPECT_TRUE(HostMigration::LoadObject(Crate, OuterBytes(OwnState, -1, {})));
	EXPECT_EQ(Crate->Score, 123);
	EXPECT_EQ(Crate->ChargeComponent->Charge, 5);
}

TEST_F(HostileObjectStateTest, SavedStateCreatesAndLoadsOnlyComponentsACaptureSaves)
{
	ComponentCount = Crate->GetComponents().Num();
	struct FCase
	{
		const char* What;
		UClass* Class;
	};
	const FCase Refused[] = {
		{ "the migration id component", UMigrationIdComponent::StaticClass() },
		{ "the client component", UHostMigrationClientComponent::StaticClass() },
		{ "a component without saved state", UTestPlainComponent::StaticClass() },
	};
	// The classes here do exist, unlike the one in the previous test, so what is tested is whether
	// a capture saves them. The entry is dropped with a log line and the rest of the load
	// succeeds.
	for (const FCase& Case : Refused)
	{
		FScopedLogCapture Capture(TEXT("LogHostMigration"));
		const FString ClassPath = Case.Class->GetPathName();
		EXPECT_TRUE(HostMigration::LoadObject(Crate, OuterBytes(OwnState, 1, { { TEXT("Fresh"), ClassPath, ChargeState } }))) << Case.What;
		EXPECT_EQ(Crate->Score, 123) << Case.What;
		EXPECT_EQ(HostMigration::FindComponentByName(Crate, TEXT("Fresh")), nullptr) << Case.What;
		EXPECT_EQ(Crate->GetComponents().Num(), ComponentCount) << Case.What;
		EXPECT_TRUE(Capture.Contains(FString::Printf(TEXT("Component Fresh on %s: class %s keeps no state a capture saves; not created"), *Crate->GetName(), *ClassPath)))
			<< Case.What;
		// Reset so that the next case has to load the own state again to reach 123.
		Crate->Score = 7;
	}

	// Nor does it load into such a component the actor has, its id component here.
	const FGuid Id = Crate->MigrationIdComponent->GetMigrationId();
	const FString IdName = Crate->MigrationIdComponent->GetName();
	TArray<uint8> IdState;
	// Uses the id component's real saved state, so that the bytes being malformed cannot be the
	// reason they are not loaded.
	HostMigration::SaveObject(Crate->MigrationIdComponent, IdState);
	{
		FScopedLogCapture Capture(TEXT("LogHostMigration"));
		EXPECT_TRUE(HostMigration::LoadObject(Crate, OuterBytes(OwnState, 1, { { IdName, UMigrationIdComponent::StaticClass()->GetPathName(), IdState } })));
		EXPECT_TRUE(Capture.Contains(FString::Printf(TEXT("Component %s on %s keeps no state a capture saves; its saved state is not loaded"), *IdName, *Crate->GetName())));
	}
	EXPECT_EQ(Crate->MigrationIdComponent->GetMigrationId(), Id);
	EXPECT_EQ(Crate->GetComponents().Num(), ComponentCount);

	// A class with saved state is still created, registered and loaded.
	EXPECT_TRUE(HostMigration::LoadObject(Crate, OuterBytes(OwnState, 1, { { TEXT("Fresh"), UTestChargeComponent::StaticClass()->GetPathName(), ChargeState } })));
	UTestChargeComponent* Fresh = Cast<UTestChargeComponent>(HostMigration::FindComponentByName(Crate, TEXT("Fresh")));
	ASSERT_NE(Fresh, nullptr);
	// 50 is the charge stored in ChargeState, so the component was not only created but also given
	// its saved state.
	EXPECT_EQ(Fresh->Charge, 50);
}

// Nothing to load and nothing to load into both count as success, not as a refusal.
TEST_F(HostileObjectStateTest, EmptyBytesAndMissingObjectsChangeNothing)
{
	EXPECT_TRUE(HostMigration::LoadObject(Crate, TArray<uint8>()));
	EXPECT_TRUE(HostMigration::LoadObject(nullptr, OwnState));
	EXPECT_EQ(Crate->Score, 7);
	// Filled beforehand, so that the array being empty afterwards shows SaveObject clears its
	// output even for a null object.
	TArray<uint8> Bytes = { 1, 2, 3 };
	HostMigration::SaveObject(nullptr, Bytes);
	EXPECT_TRUE(Bytes.IsEmpty());
}
