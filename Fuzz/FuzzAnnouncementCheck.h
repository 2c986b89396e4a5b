// A member's values through the core's announcement reader: what it takes is the writer's own plain address.
#pragma once

#include "FuzzCheck.h"
#include "HostMigrationMemberKeys.h"

inline void CheckAnnouncementIsWritersOwn(EHostMigrationKeyChannel Channel, const FHostMigrationMemberValues& Values, const FString& Own)
{
	FHostMigrationAnnouncementReader Reader(TEXT("Fuzz"));
	TArray<FHostMigrationAnnouncement> Hosts;
	Reader.Append(Channel, Values, Own, Hosts);
	FUZZ_CHECK(Hosts.Num() <= 1);
	for (const FHostMigrationAnnouncement& Announcement : Hosts)
	{
		FUZZ_CHECK(HostMigrationMemberKeys::IsPlainAddress(Announcement.Address));
		FUZZ_CHECK(HostMigrationMemberKeys::IsOwnAddress(Channel, Announcement.Address, Own));
	}
}
