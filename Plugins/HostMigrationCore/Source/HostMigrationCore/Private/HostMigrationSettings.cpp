#include "HostMigrationSettings.h"

#include "HostMigrationLog.h"

UHostMigrationSettings::UHostMigrationSettings()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSettings::UHostMigrationSettings"));
	SkippedHostURLOptions = { TEXT("listen"), TEXT("Name"), TEXT("closed"), TEXT("failed"), TEXT("SpectatorOnly") };
}

FName UHostMigrationSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}
