/*
 * Sets the plugin's default settings, naming the backend classes by path so that this module needs
 * no compile-time reference to them, and hands out the class default object for reading.
 */
#include "TandemoraSettings.h"

UTandemoraSettings::UTandemoraSettings()
{
	PlatformBackendClass = TSoftClassPtr<UTandemoraBackend>(FSoftObjectPath(TEXT("/Script/TandemoraCoreSteam.TandemoraBackend_Steam")));
	ServiceBackendClass = TSoftClassPtr<UTandemoraBackend>(FSoftObjectPath(TEXT("/Script/TandemoraCoreEOS.TandemoraBackend_EOS")));
	DevAuthCredentials = { TEXT("Player1"), TEXT("Player2"), TEXT("Player3"), TEXT("Player4") };
}

FName UTandemoraSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}

const UTandemoraSettings* GetTandemoraSettings()
{
	return GetDefault<UTandemoraSettings>();
}
