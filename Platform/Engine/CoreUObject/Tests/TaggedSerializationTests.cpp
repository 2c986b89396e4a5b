// Tagged property serialization: the SaveGame filter, object references through the archive's
// object operator (the proxy writes paths), and a reader that skips what it does not know.
#include "ReflectionTestTypes.h"
#include "ForwardTarget.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"
#include "Serialization/ObjectAndNameAsStringProxyArchive.h"
#include "UObject/Package.h"
#include "Misc/ProcessContext.h"
#include <gtest/gtest.h>

namespace
{
	// Save and Load mirror each other: a memory archive inside, the path-writing proxy around it.
	// The SaveGame flag is set on the proxy before Serialize, because the filter is applied during
	// that call.
	class TaggedSerialization : public ::testing::Test
	{
	protected:
		FProcessContext Process{ TEXT("TaggedSerialization") };
		FScopedProcessContext Scope{ Process };

		static TArray<uint8> Save(UObject* Object, bool bSaveGame)
		{
			TArray<uint8> Bytes;
			FMemoryWriter Writer(Bytes, true);
			FObjectAndNameAsStringProxyArchive Ar(Writer, true);
			Ar.SetIsSaveGame(bSaveGame);
			Object->Serialize(Ar);
			EXPECT_FALSE(Ar.IsError());
			return Bytes;
		}

		// Reports an archive error to the caller instead of failing the test, so that the
		// damaged-input test can expect one.
		static bool Load(UObject* Object, const TArray<uint8>& Bytes, bool bSaveGame)
		{
			FMemoryReader Reader(Bytes, true);
			FObjectAndNameAsStringProxyArchive Ar(Reader, true);
			Ar.SetIsSaveGame(bSaveGame);
			Object->Serialize(Ar);
			return !Ar.IsError();
		}
	};

	TEST_F(TaggedSerialization, SaveGameRoundTripOfEveryKind)
	{
		UPackage* Level = CreatePackage(TEXT("/Game/Level"));
		UTestSaveObject* Source = NewObject<UTestSaveObject>(Level, TEXT("Source"));
		UTestSaveObject* Buddy = NewObject<UTestSaveObject>(Level, TEXT("Buddy"));
		Source->bFlag = true;
		Source->Small = -5;
		Source->Short = -300;
		Source->Score = 123456;
		// The numbers are chosen to expose a wrong width or sign: this one needs more than 32
		// bits, 200 does not fit a signed byte, 60000 exceeds 32767 and 4000000000 exceeds
		// 2147483647.
		Source->Big = -(1ll << 40);
		Source->Byte = 200;
		Source->UShort = 60000;
		Source->UInt = 4000000000u;
		Source->UBig = ~0ull;
		Source->Ratio = 0.25f;
		Source->Precise = 1.0 / 3.0;
		Source->Result = ETestResult::NotFound;
		// Has letters outside ASCII, so a text format that narrows characters would show.
		Source->Text = TEXT("Grüße");
		Source->Name = TEXT("Banner");
		Source->DisplayText = FText::FromString(TEXT("Shown"));
		Source->Id = FGuid(1, 2, 3, 4);
		Source->Location = FVector(1, 2, 3);
		Source->Rotation = FRotator(10, 20, 30);
		Source->Transform = FTransform(FRotator(0, 90, 0));
		Source->Numbers = { 1, 2, 3 };
		FTestRecord Item;
		Item.Count = 9;
		Item.Label = TEXT("nine");
		// Differs from the default of 1.5, so the value would be noticed if it slipped through the
		// filter.
		Item.Unsaved = 99.f;
		Item.Tags = { TEXT("x"), TEXT("y") };
		Source->Records = { Item, Item };
		Source->Counts.Add(TEXT("kills"), 4);
		Source->Counts.Add(TEXT("deaths"), 1);
		Source->Names.Add(TEXT("alpha"));
		Source->Record.Count = 2;
		Source->Record.Extra = 2.5;
		Source->Record.Unsaved = 42.f;
		Source->Friend = Buddy;
		Source->RawFriend = Buddy;
		Source->WeakFriend = Buddy;
		Source->SoftFriend = Buddy;
		Source->SoftClass = UTestBlueprintChild::StaticClass();
		Source->HardClass = UTestSettings::StaticClass();
		UTestForwardTarget* Target0 = NewObject<UTestForwardTarget>(Level, TEXT("Forward"));
		Source->Forward = Target0;
		// The null entry must keep its place: the loaded array is expected to have two elements,
		// the second one invalid.
		Source->WeakForwards = { Target0, nullptr };
		Source->PingTarget = Buddy;
		Source->NotSaved = 77;
		// This property is marked both Transient and SaveGame; Transient has to win, so the target
		// keeps 0.
		Source->TransientValue = 66;

		const TArray<uint8> Bytes = Save(Source, true);
		// References are stored as paths, so Buddy and Target0 must still be alive under the same
		// names when this object is loaded.
		UTestSaveObject* Target = NewObject<UTestSaveObject>(Level, TEXT("Target"));
		ASSERT_TRUE(Load(Target, Bytes, true));

		EXPECT_TRUE(Target->bFlag);
		EXPECT_EQ(Target->Small, -5);
		EXPECT_EQ(Target->Short, -300);
		EXPECT_EQ(Target->Score, 123456);
		EXPECT_EQ(Target->Big, -(1ll << 40));
		EXPECT_EQ(Target->Byte, 200);
		EXPECT_EQ(Target->UShort, 60000);
		EXPECT_EQ(Target->UInt, 4000000000u);
		EXPECT_EQ(Target->UBig, ~0ull);
		EXPECT_EQ(Target->Ratio, 0.25f);
		EXPECT_EQ(Target->Precise, 1.0 / 3.0);
		EXPECT_EQ(Target->Result, ETestResult::NotFound);
		EXPECT_EQ(Target->Text, FString(TEXT("Grüße")));
		EXPECT_EQ(Target->Name, FName(TEXT("Banner")));
		EXPECT_EQ(Target->DisplayText.ToString(), FString(TEXT("Shown")));
		EXPECT_EQ(Target->Id, FGuid(1, 2, 3, 4));
		EXPECT_EQ(Target->Location, FVector(1, 2, 3));
		EXPECT_EQ(Target->Rotation, FRotator(10, 20, 30));
		// Compared within a tolerance, not bit for bit.
		EXPECT_TRUE(Target->Transform.Equals(Source->Transform));
		EXPECT_EQ(Target->Numbers, (TArray<int32>{ 1, 2, 3 }));
		ASSERT_EQ(Target->Records.Num(), 2);
		EXPECT_EQ(Target->Records[1].Count, 9);
		EXPECT_EQ(Target->Records[1].Label, FString(TEXT("nine")));
		EXPECT_EQ(Target->Records[1].Tags, (TArray<FName>{ TEXT("x"), TEXT("y") }));
		// Fields without SaveGame inside a struct are filtered too.
		EXPECT_EQ(Target->Records[1].Unsaved, 1.5f);
		EXPECT_EQ(Target->Counts.FindRef(TEXT("kills")), 4);
		EXPECT_EQ(Target->Counts.Num(), 2);
		EXPECT_TRUE(Target->Names.Contains(TEXT("alpha")));
		EXPECT_EQ(Target->Record.Count, 2);
		EXPECT_EQ(Target->Record.Extra, 2.5);
		EXPECT_EQ(Target->Record.Unsaved, 1.5f);
		EXPECT_EQ(Target->Friend, Buddy);
		EXPECT_EQ(Target->RawFriend, Buddy);
		EXPECT_EQ(Target->WeakFriend.Get(), Buddy);
		EXPECT_EQ(Target->SoftFriend.Get(), Buddy);
		EXPECT_EQ(Target->SoftClass.Get(), UTestBlueprintChild::StaticClass());
		EXPECT_EQ(Target->HardClass.Get(), UTestSettings::StaticClass());
		EXPECT_EQ(Target->Forward, Target0);
		ASSERT_EQ(Target->WeakForwards.Num(), 2);
		EXPECT_EQ(Target->WeakForwards[0].Get(), Target0);
		EXPECT_FALSE(Target->WeakForwards[1].IsValid());
		EXPECT_EQ(Target->PingTarget.GetObject(), Buddy);
		// A script interface holds an object pointer and an interface pointer. The two addresses
		// can differ with multiple inheritance, so the second is checked against a real cast.
		EXPECT_EQ(Target->PingTarget.GetInterface(), static_cast<ITestPingable*>(Buddy));
		// The header only forward-declares this class, yet the property must know the real one.
		EXPECT_EQ(UTestSaveObject::StaticClass()->FindPropertyByName(TEXT("Forward"))->GetPropertyClass(), UTestForwardTarget::StaticClass());
		EXPECT_EQ(Target->NotSaved, 0);
		EXPECT_EQ(Target->TransientValue, 0);
	}

	TEST_F(TaggedSerialization, FilterFollowsTheArchiveOrTheCaller)
	{
		UTestSaveObject* Source = NewObject<UTestSaveObject>();
		Source->NotSaved = 5;
		Source->Score = 6;
		UTestSaveObject* Everything = NewObject<UTestSaveObject>();
		// With the flag off on both sides, a property without the SaveGame mark makes the trip as
		// well.
		ASSERT_TRUE(Load(Everything, Save(Source, false), false));
		EXPECT_EQ(Everything->NotSaved, 5);
		EXPECT_EQ(Everything->Score, 6);

		// An explicit filter wins over the archive's flag.
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, true);
		FObjectAndNameAsStringProxyArchive Ar(Writer, false);
		Source->SerializeScriptProperties(Ar, EPropertySerializeFilter::SaveGameOnly);
		UTestSaveObject* Filtered = NewObject<UTestSaveObject>();
		// Loaded without a filter, so a NotSaved of 0 can only mean that it was never written.
		ASSERT_TRUE(Load(Filtered, Bytes, false));
		EXPECT_EQ(Filtered->NotSaved, 0);
		EXPECT_EQ(Filtered->Score, 6);
	}

	TEST_F(TaggedSerialization, ReaderSkipsUnknownAndChangedProperties)
	{
		UTestVersionOne* Old = NewObject<UTestVersionOne>();
		Old->Kept = 11;
		Old->Dropped = TEXT("no longer read");
		Old->ChangedType = 12;
		Old->Last = 13;
		const TArray<uint8> Bytes = Save(Old, true);

		UTestVersionTwo* New = NewObject<UTestVersionTwo>();
		ASSERT_TRUE(Load(New, Bytes, true));
		EXPECT_EQ(New->Kept, 11);
		// The bytes hold the integer 12 under this name, but the field is now a float. The value
		// is skipped rather than converted, so the default stays.
		EXPECT_EQ(New->ChangedType, -1.f);
		EXPECT_EQ(New->Added, 7);
		// Comes after the dropped and the changed property in the data, so reading 13 shows that
		// both were skipped by exactly their size. Added is not in the data and keeps its default
		// of 7.
		EXPECT_EQ(New->Last, 13);
	}

	TEST_F(TaggedSerialization, ReferencesThatDoNotResolveReadAsNone)
	{
		UTestSaveObject* Buddy = NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Buddy"));
		UTestSaveObject* Source = NewObject<UTestSaveObject>();
		Source->Friend = Buddy;
		Source->RawFriend = Buddy;
		const TArray<uint8> Bytes = Save(Source, true);
		// Destroyed between saving and loading: the bytes still hold its path, but nothing answers
		// to it any more. The load must succeed all the same and leave both references null.
		Buddy->ConditionalBeginDestroy();
		CollectGarbage();
		UTestSaveObject* Target = NewObject<UTestSaveObject>();
		ASSERT_TRUE(Load(Target, Bytes, true));
		EXPECT_EQ(Target->Friend, nullptr);
		EXPECT_EQ(Target->RawFriend, nullptr);
	}

	TEST_F(TaggedSerialization, DamagedInputFailsWithoutCrashing)
	{
		UTestSaveObject* Source = NewObject<UTestSaveObject>();
		Source->Numbers = { 1, 2, 3, 4 };
		Source->Text = TEXT("payload");
		Source->Records.SetNum(3);
		Source->Counts = { { TEXT("a"), 1 }, { TEXT("b"), 2 } };
		const TArray<uint8> Bytes = Save(Source, true);
		// Every truncation, and every single-byte corruption, ends in an error or a clean read.
		for (int32 Cut = 0; Cut < Bytes.Num(); ++Cut)
		{
			TArray<uint8> Truncated(Bytes.GetData(), Cut);
			UTestSaveObject* Target = NewObject<UTestSaveObject>();
			EXPECT_FALSE(Load(Target, Truncated, true)) << "cut at " << Cut;
			// A container the input broke off in reads as empty, not as the elements it got to.
			EXPECT_TRUE(Target->Records.IsEmpty() || Target->Records.Num() == 3) << "cut at " << Cut;
			EXPECT_TRUE(Target->Counts.IsEmpty() || Target->Counts.Num() == 2) << "cut at " << Cut;
		}
		for (int32 At = 0; At < Bytes.Num(); ++At)
		{
			TArray<uint8> Corrupt = Bytes;
			// XOR with a nonzero constant changes every byte, whatever it was: 0x00 becomes 0xA5.
			// The result of the load is ignored, because a changed byte inside a plain value can
			// still read without error.
			Corrupt[At] ^= 0xA5;
			UTestSaveObject* Target = NewObject<UTestSaveObject>();
			(void)Load(Target, Corrupt, true);
		}
	}

	TEST_F(TaggedSerialization, StructsSerializeOnTheirOwn)
	{
		FTestDerivedRecord Source;
		Source.Count = 3;
		Source.Label = TEXT("three");
		Source.Extra = 0.5;
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, true);
		// Writes straight to the memory archive without the proxy, as these structs hold no object
		// references. Count and Label belong to the base struct, so the checks below also show
		// that inherited fields are included.
		FTestDerivedRecord::StaticStruct()->SerializeItem(Writer, &Source, EPropertySerializeFilter::All);
		FTestDerivedRecord Target;
		FMemoryReader Reader(Bytes, true);
		FTestDerivedRecord::StaticStruct()->SerializeItem(Reader, &Target, EPropertySerializeFilter::All);
		EXPECT_FALSE(Reader.IsError());
		EXPECT_EQ(Target.Count, 3);
		EXPECT_EQ(Target.Label, FString(TEXT("three")));
		EXPECT_EQ(Target.Extra, 0.5);
		EXPECT_EQ(FTestDerivedRecord::StaticStruct()->GetSuperStruct(), FTestRecord::StaticStruct());
		// The path drops the F prefix and names the module's script package.
		EXPECT_EQ(FTestDerivedRecord::StaticStruct()->GetPathName(), FString(TEXT("/Script/CoreUObjectTests.TestDerivedRecord")));
	}
}
