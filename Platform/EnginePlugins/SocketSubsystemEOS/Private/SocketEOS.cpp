/*
 * Stores the subsystem as a pointer so it can be cleared later.
 */
#include "SocketEOS.h"

FSocketEOS::FSocketEOS(FSocketSubsystemEOS& InSubsystem, FName InSocketType, const FString& InDescription)
	: FSocket(InSocketType, InDescription), Subsystem(&InSubsystem)
{
}
