/*
 * Exercises the three function wrappers: the copyable one, the move-only one and the non-owning
 * reference. Empty wrappers must return a default when called and add to a shared counter, and the
 * other tests show who owns a callable and its state.
 */
#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>

namespace
{
	int32 Twice(int32 Value) { return Value * 2; }
}

TEST(FunctionTests, EmptyFunctionsAreUnsetAndCallSafely)
{
	TFunction<int32(int32)> Empty;
	TFunction<int32(int32)> FromNullPointer = static_cast<int32 (*)(int32)>(nullptr);
	// Converting an empty wrapper must give an unset one, not a set wrapper around an empty
	// callable.
	TUniqueFunction<int32(int32)> FromEmptyFunction = TFunction<int32(int32)>();
	TUniqueFunction<void()> UniqueEmpty = nullptr;

	EXPECT_FALSE(Empty.IsSet());
	EXPECT_FALSE((bool)FromNullPointer);
	EXPECT_FALSE(FromEmptyFunction.IsSet());
	EXPECT_FALSE(UniqueEmpty.IsSet());
	// The counter is shared, so the test measures the difference. FromNullPointer is checked but
	// not called, hence 3.
	const int64 CallsBefore = UE::Core::GetUnsetFunctionCalls();
	EXPECT_EQ(Empty(3), 0);
	EXPECT_EQ(FromEmptyFunction(3), 0);
	UniqueEmpty();
	// The engine would have stopped at each: they are counted.
	EXPECT_EQ(UE::Core::GetUnsetFunctionCalls() - CallsBefore, 3);
}

TEST(FunctionTests, FunctionWrapsAndCopiesCallables)
{
	TFunction<int32(int32)> FromPointer = &Twice;
	int32 Offset = 10;
	TFunction<int32(int32)> FromLambda = [&Offset](int32 V) { return V + Offset; };
	TFunction<int32(int32)> Copy = FromLambda;
	// The lambda captured Offset by reference, so the copy sees the change too: 1 + 20 = 21.
	Offset = 20;

	EXPECT_EQ(FromPointer(4), 8);
	EXPECT_EQ(Copy(1), 21);
	FromLambda = nullptr;
	EXPECT_FALSE(FromLambda.IsSet());
	EXPECT_TRUE(Copy.IsSet());
}

TEST(FunctionTests, UniqueFunctionOwnsMoveOnlyCaptures)
{
	TUniquePtr<int32> Owned = MakeUnique<int32>(7);
	// A captured TUniquePtr makes the lambda impossible to copy, so the wrapper has to move it.
	TUniqueFunction<int32()> Function = [Value = std::move(Owned)]() { return *Value; };
	TUniqueFunction<int32()> Moved = std::move(Function);

	EXPECT_FALSE(Function.IsSet());
	ASSERT_TRUE(Moved.IsSet());
	EXPECT_EQ(Moved(), 7);
}

TEST(FunctionTests, UniqueFunctionKeepsMutableStateBetweenCalls)
{
	TUniqueFunction<int32()> Counter = [Count = 0]() mutable { return ++Count; };
	Counter();
	EXPECT_EQ(Counter(), 2);
}

TEST(FunctionTests, FunctionRefCallsWithoutOwning)
{
	int32 Calls = 0;
	auto Lambda = [&Calls](int32 V) { Calls += V; };
	auto Run = [](TFunctionRef<void(int32)> Ref) { Ref(2); Ref(3); };
	// Lambda outlives the call, as a reference that does not own it requires.
	Run(Lambda);
	EXPECT_EQ(Calls, 5);
}
