/*
 * Exercises the delegate templates through types declared with the macros: targets are bound,
 * executed, copied, rebound and unbound. The static assertions tie the macro names to their
 * template types at compile time, so a mismatch stops the build before a test runs. Tests see a
 * call through its side effects on listener fields, captured locals or a global total. Bindings to
 * shared objects are expected to lapse with the object, and empty delegates to report unbound and
 * return zero.
 */
#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

#include <gtest/gtest.h>
#include <memory>
#include <type_traits>

DECLARE_DELEGATE(FTestSimple);
DECLARE_DELEGATE_TwoParams(FTestTwo, int32, const FString&);
DECLARE_DELEGATE_SixParams(FTestSix, int32, int32, int32, int32, int32, int32);
DECLARE_DELEGATE_RetVal(int32, FTestRet);
DECLARE_DELEGATE_RetVal_OneParam(FString, FTestRetOne, const TMap<FString, int32>&);

static_assert(std::is_same_v<FTestTwo, TDelegate<void(int32, const FString&)>>);
static_assert(std::is_same_v<FTestRet, TBaseDelegate<int32>>);
static_assert(std::is_same_v<FTestRetOne::RetValType, FString>);

namespace
{
	struct FListenerBase
	{
		int32 BaseCalls = 0;
		void OnBase() { ++BaseCalls; }
	};

	// TSharedFromThis lets CreateSP start from a plain pointer, as FromThis does below, but the
	// listener must already be owned by a shared reference. A listener on the stack has no such
	// owner and is bound with the raw forms instead.
	class FListener : public FListenerBase, public TSharedFromThis<FListener>
	{
	public:
		int32 Sum = 0;
		FString LastText;

		void OnTwo(int32 Value, const FString& Text) { Sum += Value; LastText = Text; }
		void OnTwoWithPayload(int32 Value, const FString& Text, int32 Extra, const FString& Tag) { Sum += Value + Extra; LastText = Text + Tag; }
		int32 GetSum() const { return Sum; }
	};

	int32 GStaticCalls = 0;
	// The total outlives a test, so a test that reads it sets it to zero first. Value 2 with
	// payload 3 adds 6.
	void StaticTarget(int32 Value, const FString&, int32 Payload) { GStaticCalls += Value * Payload; }
}

TEST(DelegateTests, EveryBindingKindCallsItsTargetWithPayloadAfterTheArguments)
{
	TSharedRef<FListener> Shared = MakeShared<FListener>();
	FListener Raw;
	FString Seen;
	GStaticCalls = 0;

	FTestTwo Lambda = FTestTwo::CreateLambda([&Seen](int32 V, const FString& T, const FString& P) { Seen = FString::Printf(TEXT("%d %s %s"), V, *T, *P); }, FString(TEXT("pay")));
	FTestTwo RawBound = FTestTwo::CreateRaw(&Raw, &FListener::OnTwoWithPayload, 100, FString(TEXT("!")));
	FTestTwo SharedBound = FTestTwo::CreateSP(Shared, &FListener::OnTwo);
	FTestTwo FromThis = FTestTwo::CreateSP(&Shared.Get(), &FListener::OnTwo);
	FTestTwo Static = FTestTwo::CreateStatic(&StaticTarget, 3);

	// The list holds pointers, so the delegates themselves run and not copies. SharedBound and
	// FromThis reach the same listener, which therefore adds 2 twice and ends at 4, while Raw adds
	// 2 + 100.
	for (FTestTwo* Delegate : {&Lambda, &RawBound, &SharedBound, &FromThis, &Static})
	{
		ASSERT_TRUE(Delegate->IsBound());
		Delegate->Execute(2, TEXT("hi"));
	}

	EXPECT_EQ(Seen, TEXT("2 hi pay"));
	EXPECT_EQ(Raw.Sum, 102);
	EXPECT_EQ(Raw.LastText, TEXT("hi!"));
	EXPECT_EQ(Shared->Sum, 4);
	EXPECT_EQ(GStaticCalls, 6);
}

TEST(DelegateTests, BindsConstAndBaseClassMethods)
{
	FListener Raw;
	Raw.Sum = 42;
	FTestRet Const = FTestRet::CreateRaw(&Raw, &FListener::GetSum);
	FTestSimple Base;
	Base.BindRaw(&Raw, &FListenerBase::OnBase);

	EXPECT_EQ(Const.Execute(), 42);
	Base.Execute();
	EXPECT_EQ(Raw.BaseCalls, 1);
}

TEST(DelegateTests, SharedBindingIsUnboundOnceTheObjectIsGone)
{
	TSharedPtr<FListener> Shared = MakeShared<FListener>();
	FTestTwo Method;
	// The reference made here is temporary, and the binding must not count as an owner, or the
	// Reset below would leave the listener alive.
	Method.BindSP(Shared.ToSharedRef(), &FListener::OnTwo);
	int32 LambdaCalls = 0;
	FTestSimple Lambda;
	Lambda.BindSPLambda(Shared.ToSharedRef(), [&LambdaCalls]() { ++LambdaCalls; });
	FTestRet Returning = FTestRet::CreateSP(Shared.ToSharedRef(), &FListener::GetSum);

	// Asked before the Reset, because Shared.Get() is null afterwards.
	EXPECT_TRUE(Method.IsBoundToObject(Shared.Get()));
	Shared.Reset();

	EXPECT_FALSE(Method.IsBound());
	EXPECT_FALSE(Method.ExecuteIfBound(1, TEXT("x")));
	EXPECT_FALSE(Lambda.ExecuteIfBound());
	EXPECT_EQ(LambdaCalls, 0);
	// Execute on a gone object is a caller bug; it must not touch freed memory.
	EXPECT_EQ(Returning.Execute(), 0);
}

TEST(DelegateTests, UnboundDelegatesReportAndReturnDefaults)
{
	FTestRet Empty;
	FTestSimple Simple;
	EXPECT_FALSE(Empty.IsBound());
	EXPECT_FALSE(Empty.GetHandle().IsValid());
	EXPECT_EQ(Empty.Execute(), 0);
	EXPECT_FALSE(Simple.ExecuteIfBound());

	Simple.BindLambda([]() {});
	EXPECT_TRUE(Simple.ExecuteIfBound());
	Simple.Unbind();
	EXPECT_FALSE(Simple.IsBound());
}

TEST(DelegateTests, CopiesShareTheHandleAndRebindingMakesANewOne)
{
	FTestSimple A = FTestSimple::CreateLambda([]() {});
	FTestSimple B = A;
	EXPECT_TRUE(A.GetHandle().IsValid());
	EXPECT_EQ(A.GetHandle(), B.GetHandle());

	// Kept as a copy, since rebinding replaces the handle inside A.
	const FDelegateHandle Before = A.GetHandle();
	A.BindLambda([]() {});
	EXPECT_NE(A.GetHandle(), Before);
}

TEST(DelegateTests, TargetMayUnbindItsOwnDelegateWhileRunning)
{
	FTestRet Delegate;
	auto Captured = std::make_shared<int32>(17);
	Delegate.BindLambda([&Delegate, Captured]() {
		Delegate.Unbind(); // destroys the binding that holds this lambda, unless the call keeps it
		return *Captured;
	});
	// Leaves the lambda's copy as the last owner of the 17, so the read after Unbind works just
	// when Execute keeps the binding alive until the lambda returns.
	Captured.reset();
	EXPECT_EQ(Delegate.Execute(), 17);
	EXPECT_FALSE(Delegate.IsBound());
}

TEST(DelegateTests, MutableLambdaKeepsStateBetweenCalls)
{
	// Count lives in the stored lambda. The second call gives 2 because Execute runs that stored
	// object; running a fresh copy each time would give 1 again.
	FTestRet Counter = FTestRet::CreateLambda([Count = 0]() mutable { return ++Count; });
	Counter.Execute();
	EXPECT_EQ(Counter.Execute(), 2);
}

TEST(DelegateTests, SixParametersArrivePositionally)
{
	int32 Encoded = 0;
	FTestSix Six = FTestSix::CreateLambda([&Encoded](int32 A, int32 B, int32 C, int32 D, int32 E, int32 F) {
		// Each argument becomes one decimal digit, so two swapped parameters would change the
		// number.
		Encoded = ((((A * 10 + B) * 10 + C) * 10 + D) * 10 + E) * 10 + F;
	});
	Six.Execute(1, 2, 3, 4, 5, 6);
	EXPECT_EQ(Encoded, 123456);
}
