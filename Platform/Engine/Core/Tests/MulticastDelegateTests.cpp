/*
 * Checks how multicast delegates behave when bindings are added, removed, copied or outlived by
 * their object, both between broadcasts and in the middle of one. Tests bind listeners that write
 * to local counters, vectors or an FRecorder, then broadcast and compare what was recorded.
 * Lambdas capture those locals by reference and raw bindings keep a plain pointer, so an event may
 * only be broadcast while they are alive. Bindings to shared objects are different: they do not
 * own the object and fall silent once it is gone.
 */
#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

DECLARE_MULTICAST_DELEGATE_OneParam(FTestEvent, int32);
DECLARE_MULTICAST_DELEGATE_TwoParams(FTestTextEvent, FString, const FString&);

namespace
{
	class FRecorder : public TSharedFromThis<FRecorder>
	{
	public:
		std::vector<int32> Seen;
		void Record(int32 Value) { Seen.push_back(Value); }
		// Packs both arguments into one number, so a lost or swapped payload shows: value 5 with
		// payload 7 gives 507, swapped it would be 705.
		void RecordWithPayload(int32 Value, int32 Payload) { Seen.push_back(Value * 100 + Payload); }
	};

	class FOwnerOfEvent
	{
	public:
		DECLARE_EVENT_OneParam(FOwnerOfEvent, FOnChanged, int32);
		// Handed out by reference so that outside code binds to the owner's own event; Change()
		// then raises it from inside the class.
		FOnChanged& OnChanged() { return ChangedEvent; }
		void Change(int32 Value) { ChangedEvent.Broadcast(Value); }

	private:
		FOnChanged ChangedEvent;
	};
}

TEST(MulticastDelegateTests, BroadcastCallsEveryBindingInOrderOfAdding)
{
	FTestEvent Event;
	std::vector<int32> Order;
	FRecorder Raw;
	TSharedRef<FRecorder> Shared = MakeShared<FRecorder>();

	// Shares Order with the last binding, so the vector shows their relative order: 5 + 1 = 6
	// comes before 5 + 2 = 7.
	Event.AddLambda([&Order](int32 V) { Order.push_back(V + 1); });
	// The payload 7 is stored with the binding and passed after the broadcast argument.
	Event.AddRaw(&Raw, &FRecorder::RecordWithPayload, 7);
	Event.AddSP(Shared, &FRecorder::Record);
	Event.Add(FTestEvent::FDelegate::CreateLambda([&Order](int32 V) { Order.push_back(V + 2); }));
	Event.Broadcast(5);

	EXPECT_EQ(Order, (std::vector<int32>{6, 7}));
	EXPECT_EQ(Raw.Seen, (std::vector<int32>{507}));
	EXPECT_EQ(Shared->Seen, (std::vector<int32>{5}));
}

TEST(MulticastDelegateTests, EveryListenerGetsItsOwnCopyOfByValueArguments)
{
	FTestTextEvent Event;
	std::vector<FString> Seen;
	for (int32 Index = 0; Index < 3; ++Index)
	{
		// A listener that moves from its by-value argument must not empty it for the next one.
		Event.AddLambda([&Seen](FString Text, const FString& Other) { Seen.push_back(std::move(Text) + Other); });
	}
	Event.Broadcast(FString(TEXT("abc")), TEXT("!"));
	EXPECT_EQ(Seen, (std::vector<FString>{TEXT("abc!"), TEXT("abc!"), TEXT("abc!")}));
}

TEST(MulticastDelegateTests, RemoveByHandleRemovesOnlyThatBinding)
{
	FTestEvent Event;
	int32 A = 0, B = 0;
	const FDelegateHandle HandleA = Event.AddLambda([&A](int32) { ++A; });
	Event.AddLambda([&B](int32) { ++B; });

	EXPECT_TRUE(Event.Remove(HandleA));
	// A handle is spent once its binding is gone, and a default handle matches nothing, so both
	// calls report false.
	EXPECT_FALSE(Event.Remove(HandleA));
	EXPECT_FALSE(Event.Remove(FDelegateHandle()));
	Event.Broadcast(0);
	EXPECT_EQ(A, 0);
	EXPECT_EQ(B, 1);
}

TEST(MulticastDelegateTests, UnboundDelegateIsNotAdded)
{
	FTestEvent Event;
	// Adding an empty delegate gives back an invalid handle and leaves the list empty.
	EXPECT_FALSE(Event.Add(FTestEvent::FDelegate()).IsValid());
	EXPECT_FALSE(Event.IsBound());
}

TEST(MulticastDelegateTests, RemoveAllDropsEveryBindingOfThatObjectOnly)
{
	FTestEvent Event;
	FRecorder Raw;
	TSharedRef<FRecorder> Shared = MakeShared<FRecorder>();
	int32 LambdaCalls = 0;
	Event.AddRaw(&Raw, &FRecorder::Record);
	Event.AddLambda([&LambdaCalls](int32) { ++LambdaCalls; });
	Event.AddRaw(&Raw, &FRecorder::RecordWithPayload, 1);
	Event.AddSP(Shared, &FRecorder::Record);
	// The lambda is tied to Shared, so RemoveAll on that object drops it too, although it only
	// touches LambdaCalls.
	Event.AddSPLambda(Shared, [&LambdaCalls](int32) { ++LambdaCalls; });

	EXPECT_EQ(Event.RemoveAll(&Raw), 2);
	EXPECT_FALSE(Event.IsBoundToObject(&Raw));
	// The plain lambda belongs to no object, yet null must not match it.
	EXPECT_EQ(Event.RemoveAll(nullptr), 0);
	Event.Broadcast(1);
	EXPECT_TRUE(Raw.Seen.empty());
	// One call comes from the plain lambda and one from the lambda tied to Shared.
	EXPECT_EQ(LambdaCalls, 2);
	EXPECT_EQ(Shared->Seen.size(), 1u);

	// Record and the tied lambda go; the plain lambda stays, which keeps the event bound.
	EXPECT_EQ(Event.RemoveAll(&Shared.Get()), 2);
	EXPECT_TRUE(Event.IsBound());
}

TEST(MulticastDelegateTests, BindingsToDestroyedSharedObjectsAreSkipped)
{
	FTestEvent Event;
	int32 LambdaCalls = 0;
	TSharedPtr<FRecorder> Shared = MakeShared<FRecorder>();
	Event.AddSP(Shared.ToSharedRef(), &FRecorder::Record);
	Event.AddSPLambda(Shared.ToSharedRef(), [&LambdaCalls](int32) { ++LambdaCalls; });
	EXPECT_TRUE(Event.IsBound());

	// This drops the last owner. If the bindings held strong references, the recorder would
	// survive and IsBound would stay true.
	Shared.Reset();
	EXPECT_FALSE(Event.IsBound());
	Event.Broadcast(1); // must not touch the destroyed recorder
	EXPECT_EQ(LambdaCalls, 0);
}

TEST(MulticastDelegateTests, ObjectDestroyedByAnEarlierListenerIsNotCalled)
{
	FTestEvent Event;
	TSharedPtr<FRecorder> Victim = MakeShared<FRecorder>();
	// Victim is captured by reference on purpose: a copy would keep the recorder alive. Its
	// binding is still valid when the broadcast starts, so validity has to be checked just before
	// each call, not once up front.
	Event.AddLambda([&Victim](int32) { Victim.Reset(); });
	Event.AddSP(Victim.ToSharedRef(), &FRecorder::Record);
	Event.Broadcast(1);
	EXPECT_FALSE(Victim.IsValid());
}

TEST(MulticastDelegateTests, BindingsAddedDuringBroadcastWaitForTheNextOne)
{
	FTestEvent Event;
	std::vector<int32> Calls;
	Event.AddLambda([&](int32 V) {
		Calls.push_back(V);
		// The check on V adds one extra listener only. Broadcast 1 records just 1; broadcast 2
		// records 2 from this lambda and then 2 * 10 = 20 from the added one.
		if (V == 1) { Event.AddLambda([&Calls](int32 W) { Calls.push_back(W * 10); }); }
	});
	Event.Broadcast(1);
	EXPECT_EQ(Calls, (std::vector<int32>{1}));
	Event.Broadcast(2);
	EXPECT_EQ(Calls, (std::vector<int32>{1, 2, 20}));
}

TEST(MulticastDelegateTests, RemovalDuringBroadcast)
{
	struct FCase
	{
		const char* Name;
		int32 Remover;       // index of the listener that removes
		int32 Removed;       // index of the listener it removes
		// Indices of the listeners that run in the first broadcast. Only a listener whose turn has
		// not come can lose its call: when 0 removes 2, the result is {0, 1}.
		std::vector<int32> Expected;
	};
	const FCase Cases[] = {
		{"later listener is not called", 0, 2, {0, 1}},
		{"listener removes itself", 1, 1, {0, 1, 2}},
		{"earlier listener already ran", 2, 0, {0, 1, 2}},
	};

	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTestEvent Event;
		std::vector<int32> Calls;
		FDelegateHandle Handles[3];
		bool bFirstBroadcast = true;
		for (int32 Index = 0; Index < 3; ++Index)
		{
			// Index is captured by value because the loop changes it, while Handles is captured by
			// reference because its entries are assigned only after the lambdas exist.
			Handles[Index] = Event.AddLambda([&, Index](int32) {
				Calls.push_back(Index);
				if (bFirstBroadcast && Index == Case.Remover) { EXPECT_TRUE(Event.Remove(Handles[Case.Removed])); }
			});
		}
		Event.Broadcast(0);
		EXPECT_EQ(Calls, Case.Expected);

		Calls.clear();
		// Without this the remover would try again with a spent handle, get false and fail its own
		// expectation.
		bFirstBroadcast = false;
		Event.Broadcast(0);
		// One of three listeners was removed, so two remain in each case.
		EXPECT_EQ((int32)Calls.size(), 2);
	}
}

TEST(MulticastDelegateTests, RemoveAllDuringBroadcastStopsThatObjectsLaterBindings)
{
	FTestEvent Event;
	FRecorder Raw;
	Event.AddLambda([&](int32) { Event.RemoveAll(&Raw); });
	Event.AddRaw(&Raw, &FRecorder::Record);
	Event.Broadcast(3);
	EXPECT_TRUE(Raw.Seen.empty());
}

TEST(MulticastDelegateTests, ClearOrDestroyDuringBroadcastStopsTheRest)
{
	for (const bool bDestroy : {false, true})
	{
		SCOPED_TRACE(bDestroy ? "destroy" : "clear");
		auto Event = std::make_unique<FTestEvent>();
		int32 LaterCalls = 0;
		Event->AddLambda([&](int32) {
			// The event is destroyed while its Broadcast is still on the call stack; the lambda
			// uses nothing after this.
			if (bDestroy) { Event.reset(); }
			else { Event->Clear(); }
		});
		Event->AddLambda([&LaterCalls](int32) { ++LaterCalls; });
		// The call goes through a plain pointer because the listener may set Event to null while
		// Broadcast is running.
		FTestEvent* Raw = Event.get();
		Raw->Broadcast(0);
		EXPECT_EQ(LaterCalls, 0);
	}
}

TEST(MulticastDelegateTests, CopyHasItsOwnList)
{
	FTestEvent Original;
	int32 Calls = 0;
	const FDelegateHandle Handle = Original.AddLambda([&Calls](int32) { ++Calls; });
	// The copy keeps the handles, so Handle finds the binding in both lists. Both bindings count
	// into the same Calls, and the total of 1 comes from Original alone.
	FTestEvent Copy = Original;

	EXPECT_TRUE(Copy.Remove(Handle));
	Original.Broadcast(0);
	Copy.Broadcast(0);
	EXPECT_EQ(Calls, 1);
}

TEST(MulticastDelegateTests, EventIsBroadcastByItsOwner)
{
	FOwnerOfEvent Owner;
	int32 Last = 0;
	Owner.OnChanged().AddLambda([&Last](int32 V) { Last = V; });
	Owner.Change(9);
	EXPECT_EQ(Last, 9);
}
