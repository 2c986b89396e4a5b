// FEOSSimTestUtil: what an EOS test needs around the SDK, made of the SDK's real calls: start
// a process's SDK, create and tick platforms, log a process in with a device id, and find misuse or
// handles left live.
#pragma once

#include "CoreMinimal.h"
#include "EOSSimService.h"

class FSimProcess;
class FSimulation;

class FEOSSimTestUtil
{
public:
	/** The SDK library's file name; a process counts as having the SDK only with it loaded. */
	static const TCHAR* LibraryName();

	/** EOS_Initialize in the process (once; later calls do nothing). */
	static bool InitializeSDK(FSimProcess& Process);
	/**
	 * Initialises the process's SDK if needed and creates a platform for the product (registering
	 * it with the service first unless it is registered already), with RTC or not. The platform is ticked by TickPlatformsEachFrame.
	 */
	static EOS_HPlatform CreatePlatform(FSimProcess& Process, const FEOSSimProduct& Product = FEOSSimProduct(), bool bWithRTC = true);
	/** Adds a frame hook in the EOSPlatformTick phase that ticks every live platform made by CreatePlatform. */
	static void TickPlatformsEachFrame(FSimulation& Simulation);
	/**
	 * Creates the machine's device id (a duplicate is fine) and logs in to Connect with it, creating
	 * the user when the service does not know it; returns the product user, or null after the time-out.
	 */
	static EOS_ProductUserId LoginWithDeviceId(FSimulation& Simulation, FSimProcess& Process, EOS_HPlatform Platform, const FString& DisplayName, double TimeoutSeconds = 5.0);
	/** The id's text ("" for a null or invalid id). */
	static FString ToString(EOS_ProductUserId Id);
	static FString ToString(EOS_EpicAccountId Id);
	/** The process's platforms not released yet, in creation order. */
	static TArray<EOS_HPlatform> GetLivePlatforms(FSimProcess& Process);
	/** Releases the platform in the process. */
	static void ReleasePlatform(FSimProcess& Process, EOS_HPlatform Platform);
	/** Every violation and every live handle or record of the process; empty when the process used the SDK cleanly. */
	static TArray<FString> FindProblems(FSimProcess& Process);
};
