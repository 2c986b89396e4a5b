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
		// Declared before Scope on purpose: members are built in order and destroyed in reverse,
		// so the scope is left before the context it refers to goes away.
		FProcessContext Process{ TEXT("ObjectLifetime") };
		FScopedProcessContext Scope{ Process };
	};

	TEST_F(ObjectLifetime, NamesAndPaths)
	{
		UPackage* Package = CreatePackage(TEXT("/Game/Maps/Arena"));
		// Neither object gets a name here, so each takes its class name and the next number,
		// counted from 0. Another unnamed object of this class made earlier in the test would
		// shift the numbers in the paths below.
		UTestSaveObject* First = NewObject<UTestSaveObject>(Package);
		UTestSaveObject* Second = NewObject<UTestSaveObject>(Package);
		UTestSaveObject* Named = NewObject<UTestSaveObject>(First, TEXT("Child"));
		UTestSaveObject* GrandChild = NewObject<UTestSaveObject>(Named, TEXT("Leaf"));
		EXPECT_EQ(First->GetName(), FString(TEXT("TestSaveObject_0")));
		EXPECT_EQ(Second->GetName(), FString(TEXT("TestSaveObject_1")));
		EXPECT_EQ(First->GetPathName(), FString(TEXT("/Game/Maps/Arena.TestSaveObject_0")));
		// The separator depends on depth: a dot after the package, a colon after the first object
		// inside it, and dots again below that, as in Arena, then .TestSaveObject_0, then :Child,
		// then .Leaf.
		EXPECT_EQ(Named->GetPathName(), FString(TEXT("/Game/Maps/Arena.TestSaveObject_0:Child")));
		EXPECT_EQ(GrandChild->GetPathName(), FString(TEXT("/Game/Maps/Arena.TestSaveObject_0:Child.Leaf")));
		EXPECT_EQ(GrandChild->GetFullName(), FString(TEXT("TestSaveObject /Game/Maps/Arena.TestSaveObject_0:Child.Leaf")));
		EXPECT_EQ(GrandChild->GetOutermost(), Package);
		EXPECT_EQ(GrandChild->GetTypedOuter<UPackage>(), Package);
		// The search starts at the outer, not at the object itself. GrandChild is a
		// UTestSaveObject too, yet the answer is Named, the nearest match above it.
		EXPECT_EQ(GrandChild->GetTypedOuter<UTestSaveObject>(), Named);
		EXPECT_TRUE(GrandChild->IsIn(First));
		TArray<UObject*> Inside;
		// Without the third argument the call also reaches objects nested deeper. With false, as
		// below, it stops at direct children, so GrandChild drops out.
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
		// The class filter accepts derived classes, so a UTestBlueprintChild is found as its base.
		// Passing true demands the exact class and finds nothing, and an unrelated class gives
		// null instead of a wrongly typed pointer.
		EXPECT_EQ(FindObject<UTestSaveObject>(nullptr, TEXT("/Game/Level.Door")), Child);
		EXPECT_EQ(FindObject<UTestSaveObject>(nullptr, TEXT("/Game/Level.Door"), true), nullptr);
		EXPECT_EQ(FindObject<UTestSettings>(nullptr, TEXT("/Game/Level.Door")), nullptr);
		// A path may use a colon or a dot before the inner object; both must lead to the same one.
		EXPECT_EQ(FindObject<UObject>(nullptr, TEXT("/Game/Level.Door:Lock")), Inner);
		EXPECT_EQ(FindObject<UObject>(nullptr, TEXT("/Game/Level.Door.Lock")), Inner);
		// With an outer given, the path is relative to it: "Lock" inside Child, or "Door.Lock"
		// from the package.
		EXPECT_EQ(FindObject<UObject>(Child, TEXT("Lock")), Inner);
		EXPECT_EQ(FindObject<UObject>(Package, TEXT("Door.Lock")), Inner);
		EXPECT_EQ(FindObject<UObject>(nullptr, TEXT("/Game/Level.Window")), nullptr);
		EXPECT_EQ(FindFirstObject<UTestSaveObject>(TEXT("Lock")), Inner);
		// A null class means no filter, and the package itself is found by its bare path because
		// it has no outer.
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Level")), Package);
	}

	TEST_F(ObjectLifetime, WeakPointersEmptyWhenTheObjectIsDestroyed)
	{
		UTestSaveObject* Object = NewObject<UTestSaveObject>();
		TWeakObjectPtr<UTestSaveObject> Weak(Object);
		TWeakObjectPtr<UObject> Base = Weak;
		// Held to show that a strong pointer does not stop an explicit destruction: it must read
		// as invalid afterwards.
		TStrongObjectPtr<UTestSaveObject> Strong(Object);
		EXPECT_TRUE(Weak.IsValid());
		EXPECT_FALSE(Weak.IsStale());
		EXPECT_EQ(Weak.Get(), Object);
		EXPECT_TRUE(Weak == Base);

		// The first call starts the destruction and returns true. The second finds it already
		// begun and returns false.
		EXPECT_TRUE(Object->ConditionalBeginDestroy());
		EXPECT_FALSE(Object->ConditionalBeginDestroy());
		EXPECT_TRUE(Object->bBeginDestroyCalled);
		// Gone for every reader at once, even before its memory is freed.
		EXPECT_FALSE(IsValid(Object));
		EXPECT_EQ(Weak.Get(), nullptr);
		// Passing true also accepts an object that is already garbage, which works until the
		// collection frees it. The lines from here to the collection may still read Object for the
		// same reason; after it, only Weak may be used.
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
		// Stale and null are different states: a stale pointer once had an object that is now
		// gone, while a reset one points at nothing by intent.
		Weak.Reset();
		EXPECT_FALSE(Weak.IsStale());
		EXPECT_TRUE(Weak.IsExplicitlyNull());
	}

	TEST_F(ObjectLifetime, ObjectsAreDestroyedWithTheirOuter)
	{
		UTestConcreteChild* Outer = NewObject<UTestConcreteChild>();
		// An assertion that stops the test, because the lines below dereference Inner.
		ASSERT_NE(Outer->Inner, nullptr);
		EXPECT_EQ(Outer->Inner->GetOuter(), Outer);
		EXPECT_TRUE(Outer->Inner->HasAnyFlags(RF_DefaultSubObject));
		// Placed two levels below Outer, so that destroying Outer has to work its way through
		// Inner to reach it.
		UTestSaveObject* Extra = NewObject<UTestSaveObject>(Outer->Inner.Get(), TEXT("Extra"));
		TWeakObjectPtr<UTestSaveObject> WeakInner(Outer->Inner.Get());
		TWeakObjectPtr<UTestSaveObject> WeakExtra(Extra);
		TWeakObjectPtr<UTestConcreteChild> WeakOuter(Outer);
		UTestSaveObject* Bystander = NewObject<UTestSaveObject>();

		// Only Outer is marked. Inner and Extra have to go because they live inside it.
		Outer->MarkAsGarbage();
		EXPECT_FALSE(WeakOuter.IsValid());
		CollectGarbage();
		// With true, an object merely marked as garbage would still count as valid, so false here
		// shows that it was really freed.
		EXPECT_FALSE(WeakInner.IsValid(true));
		EXPECT_FALSE(WeakExtra.IsValid(true));
		EXPECT_FALSE(WeakOuter.IsValid(true));
		// Nothing but a raw local points at Bystander, yet it survives: the collection takes
		// objects that were marked or destroyed, not those that are merely unreferenced.
		EXPECT_TRUE(IsValid(Bystander));
	}

	TEST_F(ObjectLifetime, FinishDestroyRunsWhenCollected)
	{
		UTestSaveObject* Object = NewObject<UTestSaveObject>();
		UTestSaveObject* Watcher = NewObject<UTestSaveObject>();
		(void)Watcher;
		Object->ConditionalBeginDestroy();
		// Beginning the destruction leaves the finishing step to the collection. This flag lives
		// inside the object, so it can be read only before that; afterwards the weak pointer has
		// to tell that the object is gone.
		EXPECT_FALSE(Object->bFinishDestroyCalled);
		TWeakObjectPtr<UTestSaveObject> Weak(Object);
		EXPECT_TRUE(Weak.IsValid(true));
		CollectGarbage();
		EXPECT_FALSE(Weak.IsValid(true));
	}

	TEST_F(ObjectLifetime, NameClashesGetAUniqueName)
	{
		UTestSaveObject* First = NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Same"));
		// Asking for a taken name neither returns nor replaces the first object: a second one is
		// made under another name.
		UTestSaveObject* Second = NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Same"));
		EXPECT_NE(First, Second);
		EXPECT_EQ(First->GetName(), FString(TEXT("Same")));
		EXPECT_NE(Second->GetName(), FString(TEXT("Same")));
		// A destroyed object's name is free again.
		First->ConditionalBeginDestroy();
		CollectGarbage();
		// This object now holds "Same", which is why the last rename below must fail.
		EXPECT_EQ(NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Same"))->GetName(), FString(TEXT("Same")));
		EXPECT_TRUE(Second->Rename(TEXT("Renamed")));
		EXPECT_EQ(FindObject<UTestSaveObject>(GetTransientPackage(), TEXT("Renamed")), Second);
		// Unlike NewObject, Rename does not make up a free name on a clash; it returns false.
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
		// B appears because a derived object counts as one of the class. C is garbage and the
		// class default object is not an ordinary instance, so neither may show up.
		EXPECT_EQ(Seen, (TArray<UTestSaveObject*>{ A, B }));
	}

	TEST_F(ObjectLifetime, ProcessesDoNotShareObjects)
	{
		UTestSaveObject* Mine = NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Shared"));
		// Declared outside the block so that it can still be asked after the other process has
		// ended.
		TWeakObjectPtr<UTestSaveObject> WeakOther;
		{
			FProcessContext Other(TEXT("Other"));
			// Destroyed before Other at the end of the block, so the fixture's process is current
			// again when the lookup below runs.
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

namespace
{
	// The tables index objects by outer and name: many objects share a name (every actor's
	// components), each must be found in its own outer and leave the index cleanly.
	using ObjectIndex = ObjectLifetime;

	// Destroys the object and frees it at once, with whatever lives inside it. The caller's
	// pointer must not be dereferenced afterwards.
	void Collect(UObject* Object)
	{
		Object->ConditionalBeginDestroy();
		CollectGarbage();
	}

	TEST_F(ObjectIndex, OneNameInManyOutersLeavesInAnyOrder)
	{
		struct FCase
		{
			const char* Label;
			TArray<int32> Order;
		};
		// Each order lists 0 to 4 exactly once, so every case ends with all five objects gone. In
		// the third, the oldest survivor is 0 after removing 2, then 1 after removing 0, and stays
		// 1 until the last step leaves none.
		const FCase Cases[] = {
			{ "oldest first", { 0, 1, 2, 3, 4 } },
			{ "newest first", { 4, 3, 2, 1, 0 } },
			{ "middle, then the ends", { 2, 0, 4, 3, 1 } },
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Label);
			UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/%s"), Case.Label));
			TArray<UTestSaveObject*> Outers;
			TArray<UTestSaveObject*> Ids;
			for (int32 Index = 0; Index < 5; ++Index)
			{
				Outers.Add(NewObject<UTestSaveObject>(Package, *FString::Printf(TEXT("Actor%d"), Index)));
				// Names need to be unique only within one outer, so five objects can all keep this
				// one without a changed name.
				Ids.Add(NewObject<UTestSaveObject>(Outers.Last(), TEXT("MigrationId")));
				EXPECT_EQ(Ids.Last()->GetName(), FString(TEXT("MigrationId")));
			}
			TArray<bool> bGone;
			bGone.Init(false, 5);
			for (int32 Removed : Case.Order)
			{
				Collect(Ids[Removed]);
				bGone[Removed] = true;
				// Objects were made in index order, so the first survivor met in the loop is the
				// oldest. A search by name alone is expected to return it, or null once all are
				// gone.
				UTestSaveObject* Oldest = nullptr;
				for (int32 Index = 0; Index < 5; ++Index)
				{
					// Looks up directly by outer and name; the next check goes through the full
					// path. Both must agree after each removal, for the removed objects and for
					// the remaining ones.
					UObject* Found = StaticFindObjectFast(nullptr, Outers[Index], TEXT("MigrationId"));
					EXPECT_EQ(Found, bGone[Index] ? nullptr : Ids[Index]) << Index;
					EXPECT_EQ(FindObject<UObject>(nullptr, *(Outers[Index]->GetPathName() + TEXT(".MigrationId"))), Found) << Index;
					if (!bGone[Index] && Oldest == nullptr) { Oldest = Ids[Index]; }
				}
				EXPECT_EQ(FindFirstObject<UTestSaveObject>(TEXT("MigrationId")), Oldest);
			}
			// Every name is free again in its outer.
			for (UTestSaveObject* Outer : Outers)
			{
				EXPECT_EQ(NewObject<UTestSaveObject>(Outer, TEXT("MigrationId"))->GetName(), FString(TEXT("MigrationId")));
			}
			// Takes the outers and their new inner objects along. Otherwise the next case's search
			// by name alone would find these older ones first.
			Collect(Package);
		}
	}

	TEST_F(ObjectIndex, GarbageAndItsSuccessorShareAName)
	{
		UPackage* Package = CreatePackage(TEXT("/Game/Level"));
		UTestSaveObject* Old = NewObject<UTestSaveObject>(Package, TEXT("Door"));
		Old->MarkAsGarbage();
		// Garbage no longer holds its name, though it is not freed yet.
		UTestSaveObject* New = NewObject<UTestSaveObject>(Package, TEXT("Door"));
		EXPECT_EQ(New->GetName(), FString(TEXT("Door")));
		EXPECT_EQ(FindObject<UTestSaveObject>(Package, TEXT("Door")), New);
		// Old and New share both outer and name until here. Freeing Old must remove its own entry
		// and leave the one for New.
		CollectGarbage();
		EXPECT_EQ(FindObject<UTestSaveObject>(Package, TEXT("Door")), New);
		EXPECT_EQ(FindObject<UTestSaveObject>(nullptr, TEXT("/Game/Level.Door")), New);
		Collect(New);
		EXPECT_EQ(FindObject<UTestSaveObject>(Package, TEXT("Door")), nullptr);
		EXPECT_EQ(FindFirstObject<UTestSaveObject>(TEXT("Door")), nullptr);
	}

	TEST_F(ObjectIndex, RenameMovesTheEntry)
	{
		UPackage* From = CreatePackage(TEXT("/Game/From"));
		UPackage* To = CreatePackage(TEXT("/Game/To"));
		UTestSaveObject* Moved = NewObject<UTestSaveObject>(From, TEXT("Crate"));
		UTestSaveObject* Stays = NewObject<UTestSaveObject>(To, TEXT("Crate"));
		// Changes name and outer in one step, since "Crate" is already taken in the target
		// package.
		ASSERT_TRUE(Moved->Rename(TEXT("Barrel"), To));
		EXPECT_EQ(FindObject<UTestSaveObject>(From, TEXT("Crate")), nullptr);
		EXPECT_EQ(FindObject<UTestSaveObject>(To, TEXT("Crate")), Stays);
		EXPECT_EQ(FindObject<UTestSaveObject>(To, TEXT("Barrel")), Moved);
		EXPECT_EQ(FindObject<UTestSaveObject>(nullptr, TEXT("/Game/To.Barrel")), Moved);
		// Moved was created before Stays, so an entry left under its former name would turn up
		// here.
		EXPECT_EQ(FindFirstObject<UTestSaveObject>(TEXT("Crate")), Stays);
		TArray<UObject*> Inside;
		GetObjectsWithOuter(From, Inside);
		EXPECT_TRUE(Inside.IsEmpty());
		// Its old name is free in its old outer; the new one is taken in the new outer.
		EXPECT_EQ(NewObject<UTestSaveObject>(From, TEXT("Crate"))->GetName(), FString(TEXT("Crate")));
		// The name is taken, so this object gets another one. That is why "Barrel" finds nothing
		// once Moved is collected below.
		EXPECT_NE(NewObject<UTestSaveObject>(To, TEXT("Barrel"))->GetName(), FString(TEXT("Barrel")));
		EXPECT_FALSE(Stays->Rename(TEXT("Barrel")));
		Collect(Moved);
		EXPECT_EQ(FindObject<UTestSaveObject>(To, TEXT("Barrel")), nullptr);
		EXPECT_EQ(FindObject<UTestSaveObject>(To, TEXT("Crate")), Stays);
	}

	TEST_F(ObjectIndex, AnObjectOutlivingItsOuterStillLeaves)
	{
		UTestSaveObject* Outer = NewObject<UTestSaveObject>(GetTransientPackage(), TEXT("Outer"));
		Outer->ConditionalBeginDestroy();
		// Made inside the outer after its destruction began: the collection frees the outer only.
		UTestSaveObject* Late = NewObject<UTestSaveObject>(Outer, TEXT("Late"));
		// Kept only as an address to search by; the object behind it is freed by the collection
		// below.
		const UObject* FormerOuter = Outer;
		TWeakObjectPtr<UTestSaveObject> WeakLate(Late);
		CollectGarbage();
		ASSERT_TRUE(WeakLate.IsValid());
		// The survivor's outer has to be cleared, or it would point at freed memory.
		EXPECT_EQ(Late->GetOuter(), nullptr);
		Collect(Late);
		EXPECT_FALSE(WeakLate.IsValid(true));
		// The lookup only compares the outer's address: no entry may be left under it.
		EXPECT_EQ(StaticFindObjectFast(nullptr, const_cast<UObject*>(FormerOuter), TEXT("Late")), nullptr);
		EXPECT_EQ(FindFirstObject<UTestSaveObject>(TEXT("Late")), nullptr);
		// Ends as the last live object of the class, so null means that both Outer and Late have
		// left the iteration.
		UTestSaveObject* Seen = nullptr;
		for (TObjectIterator<UTestSaveObject> It; It; ++It) { Seen = *It; }
		EXPECT_EQ(Seen, nullptr);
	}

	TEST_F(ObjectIndex, IterationKeepsCreationOrderAcrossManyRemovals)
	{
		TArray<UTestSaveObject*> Expected;
		TArray<UTestSaveObject*> Made;
		for (int32 Index = 0; Index < 200; ++Index) { Made.Add(NewObject<UTestSaveObject>()); }
		// Enough removals to compact the creation-order list, then more after it.
		for (int32 Index = 0; Index < 200; ++Index)
		{
			// Keeps the multiples of 5, so 160 of the 200 objects go and 40 stay.
			if (Index % 5 != 0) { Made[Index]->MarkAsGarbage(); }
		}
		CollectGarbage();
		// Touches only multiples of 10, which survived the first round, so the pointers are still
		// good. Another 20 go, leaving 5, 15 and so on up to 195.
		for (int32 Index = 0; Index < 200; Index += 10) { Made[Index]->MarkAsGarbage(); }
		CollectGarbage();
		for (int32 Index = 5; Index < 200; Index += 10) { Expected.Add(Made[Index]); }
		// New objects must come last even if they reuse freed slots, which makes 23 expected in
		// all.
		for (int32 Index = 0; Index < 3; ++Index) { Expected.Add(NewObject<UTestSaveObject>()); }
		TArray<UTestSaveObject*> Seen;
		for (TObjectIterator<UTestSaveObject> It; It; ++It) { Seen.Add(*It); }
		EXPECT_EQ(Seen, Expected);
	}
}
