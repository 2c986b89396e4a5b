/*
 * Serves the settings from their shared class default object and tells whether the platform ids
 * are filled in.
 */
#include "TandemoraEOSSettings.h"

UTandemoraEOSSettings::UTandemoraEOSSettings()
{
}

FName UTandemoraEOSSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}

bool UTandemoraEOSSettings::HasPlatformIds() const
{
	// Only emptiness is tested: a malformed id still passes.
	return !ProductId.IsEmpty() && !SandboxId.IsEmpty() && !DeploymentId.IsEmpty() && !ClientId.IsEmpty() && !ClientSecret.IsEmpty();
}

const UTandemoraEOSSettings* GetTandemoraEOSSettings()
{
	return GetDefault<UTandemoraEOSSettings>();
}
