/*
 * Checks that each process context owns its state and root directory, that scopes nest and put the
 * previous process back, and that the virtual clock only moves forward.
 */
#include "CoreMinimal.h"
#include "Misc/ProcessContext.h"
#include "HAL/PlatformTime.h"

#include <gtest/gtest.h>
#include <filesystem>

namespace
{
	struct FCounterState
	{
		int32 Value = 0;
	};
}

TEST(ProcessContextTests, StateIsPerProcessAndFollowsTheCurrentProcess)
{
	FProcessContext A(TEXT("A"));
	FProcessContext B(TEXT("B"));
	{
		FScopedProcessContext Scope(A);
		FProcessContext::Current().GetState<FCounterState>().Value = 1;
		{
			FScopedProcessContext Inner(B);
			// B starts from the default 0 although A already holds 1.
			EXPECT_EQ(FProcessContext::Current().GetState<FCounterState>().Value, 0);
			FProcessContext::Current().GetState<FCounterState>().Value = 2;
		}
		EXPECT_EQ(&FProcessContext::Current(), &A);
		EXPECT_EQ(FProcessContext::Current().GetState<FCounterState>().Value, 1);
	}
	EXPECT_TRUE(FProcessContext::IsDefault(FProcessContext::Current()));
	// State can be read from the context itself without making it current, and it outlasts the
	// scope.
	EXPECT_EQ(B.GetState<FCounterState>().Value, 2);
	EXPECT_NE(A.GetRootDir(), B.GetRootDir());
}

TEST(ProcessContextTests, OwnRootDirectoryIsRemovedWithTheProcess)
{
	// Copied out because the path is needed after its context is destroyed.
	std::string Root;
	{
		FProcessContext A(TEXT("Temp"));
		Root = A.GetRootDir().ToStdString();
		EXPECT_TRUE(std::filesystem::is_directory(Root));
	}
	EXPECT_FALSE(std::filesystem::exists(Root));
}

TEST(ProcessContextTests, VirtualClockStartsFarFromZero)
{
	EXPECT_GE(FPlatformTime::Seconds(), 1000.0);
	const double Before = FPlatformTime::Seconds();
	FVirtualClock::Get().Advance(1.5);
	EXPECT_DOUBLE_EQ(FPlatformTime::Seconds(), Before + 1.5);
	// A negative step is ignored: the reading stays at Before + 1.5 and does not fall to Before -
	// 8.5.
	FVirtualClock::Get().Advance(-10.0); // monotonic
	EXPECT_DOUBLE_EQ(FPlatformTime::Seconds(), Before + 1.5);
}
