// Records the friend requests a subsystem raises (the core's test log does not follow them).
#pragma once

#include "CoreMinimal.h"
#include "TandemoraSubsystem.h"
#include "UObject/Object.h"
#include "TandemoraEOSTestFriendLog.generated.h"

UCLASS()
class UTandemoraEOSTestFriendLog : public UObject
{
	GENERATED_BODY()

public:
	TArray<FTandemoraFriend> Requests;

	UFUNCTION() void OnFriendRequestReceived(const FTandemoraFriend& Friend) { Requests.Add(Friend); }

	static UTandemoraEOSTestFriendLog* Bind(UTandemoraSubsystem& Subsystem)
	{
		UTandemoraEOSTestFriendLog* Log = NewObject<UTandemoraEOSTestFriendLog>(&Subsystem);
		Subsystem.OnFriendRequestReceived.AddDynamic(Log, &UTandemoraEOSTestFriendLog::OnFriendRequestReceived);
		return Log;
	}
};
