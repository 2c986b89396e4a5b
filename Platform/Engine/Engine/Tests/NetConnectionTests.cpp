#include "Engine/ActorChannel.h"
#include "Engine/NetConnection.h"
#include "Misc/ProcessContext.h"
#include "UObject/UObjectGlobals.h"
#include <gtest/gtest.h>

TEST(NetConnection, ChannelsOfEachConnectionAreNamedByTheirIndexThereSoNamesAreNotMadeForEver)
{
	// Every name made is kept for the process's life: a host opening channels for player after
	// player must not make a new one for each.
	FProcessContext Process(TEXT("ChannelNames"));
	FScopedProcessContext Scope(Process);
	TArray<FName> FirstNames;
	for (int32 Round = 0; Round < 2; ++Round)
	{
		UNetConnection* Connection = NewObject<UNetConnection>();
		TArray<FName> Names;
		for (uint32 GUID = 1; GUID <= 3; ++GUID)
		{
			Names.Add(Connection->CreateActorChannel(nullptr, GUID)->GetFName());
		}
		EXPECT_NE(Names[0], Names[1]);
		EXPECT_NE(Names[1], Names[2]);
		if (Round == 0)
		{
			FirstNames = Names;
		}
		else
		{
			EXPECT_EQ(Names, FirstNames);
		}
	}
}
