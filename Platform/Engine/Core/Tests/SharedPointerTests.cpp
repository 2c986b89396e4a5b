/*
 * Exercises shared, weak and self-sharing pointers: who counts as an owner, when the object dies,
 * and whether casts and conversions still lead to the same object. Addresses are compared to prove
 * identity and reference counts to prove that owners share one count.
 */
#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

#include <gtest/gtest.h>

namespace
{
	struct FBase
	{
		// Lets an FDerived be deleted through an FBase pointer.
		virtual ~FBase() = default;
		int32 Value = 1;
	};

	struct FDerived : FBase
	{
		// Value belongs to the base, so it is assigned in the body; an initializer list cannot
		// name it.
		explicit FDerived(int32 InValue) { Value = InValue; }
	};

	class FSelfAware : public TSharedFromThis<FSelfAware>
	{
	public:
		TSharedRef<FSelfAware> Self() { return SharedThis(this); }
	};

	class FSelfAwareChild : public FSelfAware
	{
	public:
		// SharedThis takes its type from the pointer passed in, so the child gets a reference to
		// its own type without a cast.
		TSharedRef<FSelfAwareChild> Child() { return SharedThis(this); }
	};
}

TEST(SharedPointerTests, OwnershipCountsAndConversions)
{
	TSharedRef<FDerived> Ref = MakeShared<FDerived>(5);
	TSharedPtr<FBase> AsBase = Ref;
	TSharedPtr<const FBase, ESPMode::ThreadSafe> AsConstBase = AsBase;

	// Ref, AsBase and AsConstBase are the three owners; converting to a base or const type joins
	// the existing count.
	EXPECT_EQ(Ref.GetSharedReferenceCount(), 3);
	EXPECT_EQ(AsBase->Value, 5);
	EXPECT_TRUE(AsBase == Ref);
	EXPECT_EQ(GetTypeHash(AsBase), GetTypeHash(TSharedPtr<FBase>(Ref)));

	TSharedPtr<FDerived> Back = StaticCastSharedPtr<FDerived>(AsBase);
	EXPECT_EQ(Back.Get(), &Ref.Get());
	TSharedPtr<FBase> Mutable = ConstCastSharedPtr<FBase>(AsConstBase);
	EXPECT_EQ(Mutable.Get(), AsBase.Get());

	AsBase.Reset();
	EXPECT_FALSE(AsBase.IsValid());
	EXPECT_TRUE(AsBase == nullptr);
}

TEST(SharedPointerTests, MovedFromSharedRefStillReferencesItsObject)
{
	TSharedRef<FBase> A = MakeShared<FBase>();
	// A shared reference is never null, so moving from A has to leave it pointing at the object,
	// as a copy would.
	TSharedRef<FBase> B = std::move(A);
	EXPECT_EQ(&A.Get(), &B.Get());
	EXPECT_EQ(A->Value, 1);
}

TEST(SharedPointerTests, WeakPointerEmptiesWhenTheLastOwnerGoes)
{
	TSharedPtr<FBase> Owner = MakeShared<FBase>();
	const FBase* Raw = Owner.Get();
	TWeakPtr<FBase> Weak = Owner;
	TWeakPtr<FBase> Copy = Weak;

	// The pinned pointer lives only for this expression. Kept in a local, it would be a second
	// owner and the object would survive the Reset below.
	ASSERT_TRUE(Weak.Pin().IsValid());
	EXPECT_EQ(Weak.Pin().Get(), Raw);
	const uint32 HashBefore = GetTypeHash(Weak);

	Owner.Reset();
	EXPECT_FALSE(Weak.IsValid());
	EXPECT_FALSE(Copy.Pin().IsValid());
	// Raw dangles by now; it is only compared as an address, not followed.
	EXPECT_TRUE(Weak.HasSameObject(Raw));
	// The hash must not change when the object goes, or a set of weak pointers would lose entries.
	EXPECT_EQ(GetTypeHash(Weak), HashBefore);
}

TEST(SharedPointerTests, SharedFromThisHandsOutTheOwningReference)
{
	TSharedRef<FSelfAwareChild> Owner = MakeShared<FSelfAwareChild>();
	EXPECT_TRUE(Owner->DoesSharedInstanceExist());
	EXPECT_EQ(&Owner->AsShared().Get(), static_cast<FSelfAware*>(&Owner.Get()));
	EXPECT_EQ(&Owner->Self().Get(), static_cast<FSelfAware*>(&Owner.Get()));
	EXPECT_EQ(&Owner->Child().Get(), &Owner.Get());
	// The references returned above were temporaries and are gone again, leaving Owner alone.
	EXPECT_EQ(Owner.GetSharedReferenceCount(), 1);

	TWeakPtr<FSelfAware> Weak = Owner->AsWeak();
	EXPECT_TRUE(Weak.IsValid());

	// An object on the stack has no shared owner to hand out.
	FSelfAware OnStack;
	EXPECT_FALSE(OnStack.DoesSharedInstanceExist());
}

TEST(SharedPointerTests, MakeShareableAdoptsWithOptionalDeleter)
{
	// Declared outside the block because the deleter runs at its closing brace, before the final
	// check.
	int32 Deleted = 0;
	{
		TSharedPtr<FBase> Plain = MakeShareable(new FDerived(3));
		TSharedRef<FBase> Custom = MakeShareable(new FBase(), [&Deleted](FBase* P) { ++Deleted; delete P; });
		// The type is spelled out because nullptr gives nothing to deduce it from.
		TSharedPtr<FBase> Null = MakeShareable<FBase>(nullptr);
		EXPECT_EQ(Plain->Value, 3);
		EXPECT_FALSE(Null.IsValid());
		ASSERT_TRUE(Custom.IsUnique());
	}
	EXPECT_EQ(Deleted, 1);
}

TEST(SharedPointerTests, ToSharedRefAndBackKeepTheSameObject)
{
	TSharedPtr<FBase> Ptr = MakeShared<FDerived>(9);
	// Needs a non-null pointer, since the result cannot be empty.
	TSharedRef<FBase> Ref = Ptr.ToSharedRef();
	EXPECT_EQ(&Ref.Get(), Ptr.Get());
	EXPECT_EQ(Ref.ToSharedPtr(), Ptr);
	EXPECT_TRUE(Ref.ToWeakPtr().Pin() == Ptr);
}
