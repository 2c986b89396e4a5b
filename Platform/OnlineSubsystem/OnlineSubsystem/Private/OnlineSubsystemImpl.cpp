/*
 * Supplies the common base behaviour of a service: its config section name, an enabled check and
 * an empty tick.
 */
#include "OnlineSubsystemImpl.h"

#include "Misc/ConfigCacheIni.h"

FString FOnlineSubsystemImpl::GetConfigSection(FName InSubsystemName)
{
	return FString(TEXT("OnlineSubsystem")) + InSubsystemName.ToString();
}

bool FOnlineSubsystemImpl::IsEnabled() const
{
	// Enabled unless configured otherwise: a missing key leaves this true.
	bool bEnabled = true;
	if (GConfig != nullptr)
	{
		GConfig->GetBool(*GetConfigSection(SubsystemName), TEXT("bEnabled"), bEnabled, GEngineIni);
	}
	return bEnabled;
}

bool FOnlineSubsystemImpl::Tick(float DeltaTime)
{
	(void)DeltaTime;
	return true;
}
