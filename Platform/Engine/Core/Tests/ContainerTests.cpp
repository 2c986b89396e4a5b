/*
 * Pins down the behaviour of the arrays, maps, sets, optionals and unique pointers that other code
 * can come to depend on. Most cases run a short chain of operations on one container, so an
 * expected value follows from the steps before it and reordering lines changes the results.
 * Special attention goes to element order after removals, to slots that are reused, and to
 * arguments that refer into the very container being changed.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>

TEST(ContainerTests, ArrayBasics)
{
	TArray<int32> A{ 3, 1, 2, 1 };
	EXPECT_EQ(A.Num(), 4);
	EXPECT_EQ(A.Find(1), 1);
	EXPECT_EQ(A.FindLast(1), 3);
	// Returns an index, not a count: 2 already sits at index 2, while 7 is new and lands at index
	// 4. Remove below returns how many elements it took out and keeps the order of the rest.
	EXPECT_EQ(A.AddUnique(2), 2);
	EXPECT_EQ(A.AddUnique(7), 4);
	EXPECT_EQ(A.Remove(1), 2);
	EXPECT_EQ(A, (TArray<int32>{ 3, 2, 7 }));
	A.Insert(9, 0);
	A.RemoveAt(1);
	EXPECT_EQ(A, (TArray<int32>{ 9, 2, 7 }));
	// Moves the last element into the hole instead of shifting, so { 9, 2, 7 } becomes { 7, 2 }
	// and the order is lost.
	A.RemoveAtSwap(0);
	EXPECT_EQ(A, (TArray<int32>{ 7, 2 }));
	A.Sort();
	EXPECT_EQ(A, (TArray<int32>{ 2, 7 }));
	EXPECT_EQ(A.RemoveAll([](int32 V) { return V > 5; }), 1);
	EXPECT_EQ(*A.FindByPredicate([](int32 V) { return V == 2; }), 2);
	EXPECT_EQ(A.FindByPredicate([](int32 V) { return V == 3; }), nullptr);
	EXPECT_TRUE(A.IsValidIndex(0));
	EXPECT_FALSE(A.IsValidIndex(1));
	// Only the 2 is left at this point. Growing to three elements fills the new places with zeros.
	A.SetNum(3);
	EXPECT_EQ(A.Last(), 0);
}

TEST(ContainerTests, GetRefAdditionsReturnTheNewElementAcrossGrowth)
{
	TArray<FString> A;
	for (int32 I = 0; I < 100; ++I)
	{
		// The three ways of adding take turns, and the text is written through the returned
		// reference. A reference into storage from before a growth would leave the wrong text in
		// the array.
		FString& Added = (I % 3 == 0) ? A.AddDefaulted_GetRef() : (I % 3 == 1) ? A.Add_GetRef(FString("x")) : A.Emplace_GetRef("y");
		Added = FString::FromInt(I);
	}
	for (int32 I = 0; I < 100; ++I) { EXPECT_EQ(A[I], FString::FromInt(I)); }
}

TEST(ContainerTests, ArrayOfBoolStoresRealBools)
{
	TArray<bool> Flags;
	Flags.Add(true);
	Flags.Add(false);
	Flags.SetNum(3);
	// A bit-packed array, such as std::vector<bool>, could not hand out a plain bool pointer.
	bool* Data = Flags.GetData();
	EXPECT_TRUE(Data[0]);
	EXPECT_FALSE(Data[1]);
	EXPECT_FALSE(Data[2]);
}

TEST(ContainerTests, RemoveOfAnElementOfTheSameArray)
{
	TArray<FString> A{ "x", "y", "x" };
	// The argument lives in the array and is itself removed. Its value must outlast that first
	// removal for the second x to match.
	A.Remove(A[0]);
	EXPECT_EQ(A, (TArray<FString>{ "y" }));
}

TEST(ContainerTests, SortOfPointersSeesPointees)
{
	int32 Values[] = { 3, 1, 2 };
	TArray<int32*> Ptrs{ &Values[0], &Values[1], &Values[2] };
	// The array holds pointers, but the predicate receives the values they point to. Sorting moves
	// the pointers and leaves Values as it is.
	Ptrs.Sort([](const int32& A, const int32& B) { return A < B; });
	EXPECT_EQ(*Ptrs[0], 1);
	EXPECT_EQ(*Ptrs[2], 3);
}

TEST(ContainerTests, MapKeepsInsertionOrderAndReusesFreedSlot)
{
	TMap<FString, int32> M;
	M.Add("a", 1);
	M.Add("b", 2);
	M.Add("c", 3);
	M.Remove("b");
	M.Add("d", 4); // takes b's slot
	TArray<FString> Keys;
	M.GetKeys(Keys);
	EXPECT_EQ(Keys, (TArray<FString>{ "a", "d", "c" }));
	M.Remove("a");
	M.Remove("c");
	// Slot 0 was freed first and slot 2 last, so e goes to slot 2 and f to slot 0, giving f, d, e.
	M.Add("e", 5); // the most recently freed slot first
	M.Add("f", 6);
	M.GetKeys(Keys);
	EXPECT_EQ(Keys, (TArray<FString>{ "f", "d", "e" }));
}

TEST(ContainerTests, MapStringKeysIgnoreCase)
{
	TMap<FString, int32> M;
	M.Add("tdc_Match", 1);
	// The same key apart from case, so this overwrites the value and adds no entry.
	M.Add("TDC_MATCH", 2);
	EXPECT_EQ(M.Num(), 1);
	EXPECT_EQ(M.FindRef("tdc_match"), 2);
	EXPECT_TRUE(M.Contains("Tdc_Match"));
	EXPECT_EQ(M.Find("other"), nullptr);
	// Inserts the missing key with a zero value, which is why the count rises to 2.
	EXPECT_EQ(M.FindOrAdd("new"), 0);
	EXPECT_EQ(M.Num(), 2);
	int32 Removed = 0;
	EXPECT_TRUE(M.RemoveAndCopyValue("TDC_match", Removed));
	EXPECT_EQ(Removed, 2);
}

TEST(ContainerTests, MapIteratorRemovalAndGrowth)
{
	TMap<int32, int32> M;
	for (int32 I = 0; I < 1000; ++I) { M.Add(I, I * 2); }
	for (auto It = M.CreateIterator(); It; ++It)
	{
		// Removing the current entry leaves the iterator fit for the next step of the loop.
		if (It.Key() % 2) { It.RemoveCurrent(); }
	}
	EXPECT_EQ(M.Num(), 500);
	for (int32 I = 0; I < 1000; ++I) { EXPECT_EQ(M.Contains(I), I % 2 == 0) << I; }
	int32 Expected = 0;
	for (const TPair<int32, int32>& Pair : M)
	{
		EXPECT_EQ(Pair.Key, Expected);
		EXPECT_EQ(Pair.Value, Expected * 2);
		Expected += 2;
	}
	// Sorting moves the entries, so the lookup below also checks that keys are still found at
	// their new places.
	M.KeySort([](int32 A, int32 B) { return A > B; });
	EXPECT_EQ(M.begin()->Key, 998);
	EXPECT_EQ(M.FindRef(998), 1996);
}

TEST(ContainerTests, MovedFromMapAndSetAreEmptyAndUsable)
{
	TMap<FString, int32> M{ { "a", 1 }, { "b", 2 } };
	TMap<FString, int32> N = std::move(M);
	EXPECT_EQ(N.Num(), 2);
	EXPECT_EQ(M.Num(), 0);
	EXPECT_EQ(M.Find("a"), nullptr);
	M.Add("c", 3);
	EXPECT_EQ(M.FindRef("c"), 3);
	TSet<int32> S{ 1, 2 };
	TSet<int32> T;
	T = std::move(S);
	EXPECT_EQ(S.Num(), 0);
	EXPECT_FALSE(S.Contains(1));
	EXPECT_TRUE(T.Contains(2));
}

TEST(ContainerTests, SetOperations)
{
	TSet<FString> S{ "A", "b" };
	bool bAlready = false;
	S.Add("a", &bAlready);
	EXPECT_TRUE(bAlready);
	EXPECT_EQ(S.Num(), 2);
	const TSet<FString> T{ "B", "c" };
	// These three return new sets and leave S unchanged. With case ignored, S has a and b and T
	// has b and c: one in common, three together, and a alone in S.
	EXPECT_EQ(S.Intersect(T).Num(), 1);
	EXPECT_EQ(S.Union(T).Num(), 3);
	EXPECT_EQ(S.Difference(T).Array(), (TArray<FString>{ "a" }));
	EXPECT_EQ(S.Remove("B"), 1);
	EXPECT_FALSE(S.Contains("b"));
}

TEST(ContainerTests, OptionalAndUniquePtr)
{
	TOptional<int32> O;
	EXPECT_FALSE(O.IsSet());
	EXPECT_EQ(O.Get(5), 5);
	O = 3;
	EXPECT_EQ(O.GetValue(), 3);
	TUniquePtr<FString> P = MakeUnique<FString>("x");
	EXPECT_TRUE(P.IsValid());
	P.Reset();
	EXPECT_FALSE(P.IsValid());
}

TEST(ContainerTests, RemoveAtSwapOfSeveralFillsTheHoleFromTheEnd)
{
	struct FCase { int32 Index; int32 Count; TArray<int32> Expected; };
	const FCase Cases[] = {
		{ 1, 2, { 0, 4, 5, 3 } },    // the last two fill the hole
		{ 0, 3, { 3, 4, 5 } },       // as many after the hole as in it
		{ 2, 3, { 0, 1, 5 } },       // fewer after the hole than in it
		{ 3, 3, { 0, 1, 2 } },       // the hole is the tail
		{ 4, 1, { 0, 1, 2, 3, 5 } },
	};
	for (const FCase& Case : Cases)
	{
		TArray<int32> A{ 0, 1, 2, 3, 4, 5 };
		// The number of elements moved is the smaller of Count and what lies after the hole. Index
		// 2 with count 3 has just the 5 behind it, so one element moves and the result is { 0, 1,
		// 5 }.
		A.RemoveAtSwap(Case.Index, Case.Count);
		EXPECT_EQ(A, Case.Expected) << Case.Index << "," << Case.Count;
	}
}

TEST(ContainerTests, AdditionsFromTheSameContainerSurviveItsGrowth)
{
	// Each addition reads its source from the container it grows; the source must be taken
	// before the storage moves.
	TArray<FString> A;
	for (int32 I = 0; I < 4; ++I) { A.Add(FString::Printf("value-%d-long-enough-to-live-on-the-heap", I)); }
	const TArray<FString> Original = A;
	// Gives up spare capacity before each addition, so that the storage has to move while the
	// source still points into it. The count doubles each time: 4, 8, 16, 32.
	A.Shrink();
	A.Append(A.GetData(), A.Num());
	A.Shrink();
	A.Append(A);
	A.Shrink();
	A.Insert(A, 1);
	ASSERT_EQ(A.Num(), 32);
	for (int32 I = 0; I < A.Num(); ++I) { EXPECT_FALSE(A[I].IsEmpty()) << I; }
	EXPECT_EQ(A[0], Original[0]);
	EXPECT_EQ(A[1], Original[0]);
	// The fill value is an element of the array that is being replaced, so it has to be taken
	// before the old contents go.
	A.Init(A.Last(), 5);
	EXPECT_EQ(A, (TArray<FString>{ Original[3], Original[3], Original[3], Original[3], Original[3] }));

	TMap<FString, FString> M;
	M.Add("a", "a value long enough to live on the heap");
	for (int32 I = 0; I < 64; ++I)
	{
		// Key and value come from the map itself while it grows.
		M.Add(FString::FromInt(I), M["a"]);
		// The key here is the long text, which is the same in each round, so this adds an entry
		// the first time only. With a and the 64 numbers that makes 66.
		M.FindOrAdd(M[FString::FromInt(I)], M["a"]);
	}
	EXPECT_EQ(M.Num(), 66);
	for (const TPair<FString, FString>& Pair : M) { EXPECT_EQ(Pair.Value, M["a"]) << *Pair.Key; }
}
