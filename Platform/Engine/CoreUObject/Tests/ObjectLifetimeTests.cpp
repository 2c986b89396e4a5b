// Objects: names and paths, finding by path, weak pointers across destruction, destruction with
// the outer, iteration, and the separation of simulated processes.
#include "ReflectionTestTypes.h"
#include "UObject/UObjectIterator.h"
#include "UObject/StrongObjectPtr.h"
#include "UObject/Package.h"
#include "Misc/ProcessContext.h"
#include <gtest/gtest.h>

namespace
{
	// Each test runs in its own simulated process, so names and objects start fresh.
	class ObjectLifetime : public ::testing::Test
	{
	protected:
		FProcessContext Process{ TEXT("ObjectLifetime") };
		FScopedProcessContext Scope{ Process };
	};

	TEST_F(ObjectLifetime, NamesAndPaths)
	{
		UPackage* Package = CreatePackage(TEXT("/Game/Maps/Arena"));
		UTestSaveObject* First = NewObject<UTestSaveObject>(Package);
		UTestSaveObject* Second = NewObject<UTestSaveObject>(Package);
		UTestSaveObject* Named = NewObject<UTestSaveObject>(First, TEXT("Child"));
		UTestSaveObject* GrandChild = NewObject<UTestSaveObject>(Named, TEXT("Leaf"));
		EXPECT_EQ(First->GetName(), FString(TEXT("TestSaveObject_0")));
		EXPECT_EQ(Second->GetName(), FString(TEXT("TestSaveObject_1")));
		EXPECT_EQ(First->GetPathName(), FString(TEXT("/Game/Maps/Arena.TestSaveObject_0")));
		EXPECT_EQ(Named->GetPathName(), FString(TEXT("/Game/Maps/Arena.TestSaveObject_0:Child")));
		EXPECT_EQ(GrandChild->GetPathName(), FString(TEXT("/Game/Maps/Arena.TestSaveObject_0:Child.Leaf")));
		EXPECT_EQ(GrandChild->GetFullName(), FString(TEXT("TestSaveObject /Game/Maps/Arena.TestSaveObject_0:Child.Leaf")));
		EXPECT_EQ(GrandChild->GetOutermost(), Package);
		EXPECT_EQ(GrandChild->GetTypedOuter<UPackage>(), Package);
		EXPECT_EQ(GrandChild->GetTypedOuter<UTestSaveObject>(), Named);
		EXPECT_TRUE(GrandChild->IsIn(First));
		TArray<UObject*> Inside;
		GetObjectsWithOuter(First, Inside);
		EXPECT_EQ(Inside, (TArray<UObject*>{ Named, GrandChild }));
		Inside.Reset();
		GetObjectsWithOuter(First, Inside, false);
		EXPECT_EQ(Inside, (TArray<UObject*>{ Named }));
		EXPECT_EQ(GetNameSafe(nullptr), FString(TEXT("None")));
		EXPECT_EQ(NewObject<UTestSaveObject>()->GetOuter(), GetTransientPackage());
		EXPECT_EQ(GetTransientPackage()->GetPathName(), FString(TEXT("/Engine/Transient")));
	}

	TEST_F(ObjectLifetime, FindsObjectsByPathWithAClassFilter)
	{
		UPackage* Package = CreatePackage(TEXT("/Game/Level"));
		UTestBlueprintChild* Child = NewObject<UTestBlueprintChild>(Package, TEXT("Door"));
		UTestSaveObject* Inner = NewObject<UTestSaveObject>(Child, TEXT("Lock"));
		EXPECT_EQ(FindObject<UTestSaveObject>(nullptr, TEXT("/Game/Level.Door")), Child);
		EXPECT_EQ(FindObject<UTestSaveObject>(nullptr, TEXT("/Game/Level.Door"), true), nullptr);
		EXPECT_EQ(FindObject<UTestSettings>(nullptr, TEXT("/Game/Level.Door")), nullptr);
		EXPECT_EQ(FindObject<UObject>(nullptr, TEXT("/Game/Level.Door:Lock")), Inner);
		EXPECT_EQ(FindObject<UObject>(nullptr, TEXT("/Game/Level.Door.Lock")), Inner);
		EXPECT_EQ(FindObject<UObject>(Child, TEXT("Lock")), Inner);
		EXPECT_EQ(FindObject<UObject>(Package, TEXT("Door.Lock")), Inner);
		EXPECT_EQ(FindObject<UObject>(nullptr, TEXT("/Game/Level.Window")), nullptr);
		EXPECT_EQ(FindFirstObject<UTestSaveObject>(TEXT("Lock")), Inner);
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Level")), Package);
	}

	TEST_F(ObjectLifetime, WeakPointersEmptyWhenTheObjectIsDestroyed)
	{
		UTestSaveObject* Object = NewObject<UTestSaveObject>();
		TWeakObjectPtr<UTestSaveObject> Weak(Object);
		TWeakObjectPtr<UObject> Base = Weak;
		TStrongObjectPtr<UTestSaveObject> Strong(Object);
		EXPECT_TRUE(Weak.IsValid());
		EXPECT_FALSE(Weak.IsStale());
		EXPECT_EQ(Weak.Get(), Object);
		EXPECT_TRUE(Weak == Base);

		EXPECT_TRUE(Object->ConditionalBeginDestroy());
		EXPECT_FALSE(Object->ConditionalBeginDestroy());
		EXPECT_TRUE(Object->bBeginDestroyCalled);
		// Gone for every reader at once, even before its memory is freed.
		EXPECT_FALSE(IsValid(Object));
		EXPECT_EQ(Weak.Get(), nullptr);
		EXPECT_EQ(Weak.Get(true), Object);
		EXPECT_TRUE(Weak.IsStale());
		EXPECT_FALSE(Strong.IsValid());
		EXPECT_EQ(FindObject<UTestSaveObject>(nullptr, *Object->GetPathName()), nullptr);

		CollectGarbage();
		EXPECT_EQ(Weak.Get(true), nullptr);
		EXPECT_TRUE(Weak.IsStale());
		// A new object in the freed slot is not the old one.
		UTestSaveObject* Next = NewObject<UTestSaveObject>();
		EXPECT_EQ(Weak.Get(true), nullptr);
		EXPECT_NE(TWeakObjectPtr<UTestSaveObject>(Next), Weak);
		Weak.Reset();
		EXPECT_FALSE(Weak.IsStale());
		EXPECT_TRUE(Weak.IsExplicitlyNull());
	}

	TEST_F(ObjectLifetime, ObjectsAreDestroyedWithTheirOuter)
	{
		UTestConcreteChild* Outer = NewObject<UTestConcreteChild>();
		ASSERT_NE(Outer->Inner, nullptr);
		EXPECT_EQ(Outer->Inner->GetOuter(), Outer);
		EXPECT_TRUE(Outer->Inner->HasAnyFlags(RF_DefaultSubObject));
		UTestSaveObject* Extra = NewObject<UTestSaveObject>(Outer->Inner.Get(), TEXT("Extra"));
		TWeakObjectPtr<UTestSaveObject> WeakInner(Outer->Inner.Get());
		TWeakObjectPtr<UTestSaveObject> WeakExtra(Extra);
		TWeakObjectPtr<UTestConcreteChild> WeakOuter(Outer);
		UTestSaveObject* Bystander = NewObject<UTestSaveObject>();

		Outer->MarkAsGarbage();
		EXPECT_FALSE(WeakOuter.IsValid());
		CollectGarbage();
		EXPECT_FALSE(WeakInner.IsValid(true));
		EXPECT_FALSE(WeakExtra.IsValid(true));
		EXPECT_FALSE(WeakOuter.IsValid(true));
		EXPECT_TRUE(IsValid(Bystander));
	}

	TEST_F(ObjectLifetime, FinishDestroyRunsWhenCollected)
	{
		UTestSaveObject* Object = NewObject<UTestSaveObject>();
		UTestSaveObject* Watcher = NewObject<UTestSaveObject>();
		(void)Watcher;
		Object->ConditionalBeginDestroy();
		EXPECT_FALSE(Object->bFinishDestroyCalled);
		TWeakObjectPtr<UTestSaveObject> Weak(Object);
		EXPECT_TRUE(Weak.IsValid(true));
		CollectGarbage();
		EXPECT_FALSE(Weak.IsValid(true));
	}

	TEST_F(ObjectLifetime, NameClashesGetAUniqueName)
	{
		UTestSaveObject* First = NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Same"));
		UTestSaveObject* Second = NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Same"));
		EXPECT_NE(First, Second);
		EXPECT_EQ(First->GetName(), FString(TEXT("Same")));
		EXPECT_NE(Second->GetName(), FString(TEXT("Same")));
		// A destroyed object's name is free again.
		First->ConditionalBeginDestroy();
		CollectGarbage();
		EXPECT_EQ(NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Same"))->GetName(), FString(TEXT("Same")));
		EXPECT_TRUE(Second->Rename(TEXT("Renamed")));
		EXPECT_EQ(FindObject<UTestSaveObject>(GetTransientPackage(), TEXT("Renamed")), Second);
		EXPECT_FALSE(Second->Rename(TEXT("Same")));
	}

	TEST_F(ObjectLifetime, IteratorsSeeLiveObjectsOfTheClass)
	{
		UTestSaveObject* A = NewObject<UTestSaveObject>();
		UTestBlueprintChild* B = NewObject<UTestBlueprintChild>();
		UTestSaveObject* C = NewObject<UTestSaveObject>();
		C->MarkAsGarbage();
		(void)GetDefault<UTestSaveObject>();
		TArray<UTestSaveObject*> Seen;
		for (TObjectIterator<UTestSaveObject> It; It; ++It) { Seen.Add(*It); }
		EXPECT_EQ(Seen, (TArray<UTestSaveObject*>{ A, B }));
	}

	TEST_F(ObjectLifetime, ProcessesDoNotShareObjects)
	{
		UTestSaveObject* Mine = NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Shared"));
		TWeakObjectPtr<UTestSaveObject> WeakOther;
		{
			FProcessContext Other(TEXT("Other"));
			FScopedProcessContext OtherScope(Other);
			EXPECT_EQ(FindObject<UTestSaveObject>(nullptr, TEXT("/Engine/Transient.Shared")), nullptr);
			UTestSaveObject* Theirs = NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Shared"));
			EXPECT_EQ(Theirs->GetOwningProcess(), &Other);
			WeakOther = Theirs;
			EXPECT_TRUE(WeakOther.IsValid());
		}
		// The other process ended: its objects went with it.
		EXPECT_FALSE(WeakOther.IsValid(true));
		EXPECT_EQ(FindObject<UTestSaveObject>(nullptr, TEXT("/Engine/Transient.Shared")), Mine);
		EXPECT_EQ(Mine->GetOwningProcess(), &Process);
	}
}
