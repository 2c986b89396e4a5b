// A member's values through the core's announcement reader: what it takes is the writer's own plain address.
#pragma once

#include "FuzzCheck.h"
#include "HostMigrationMemberKeys.h"

/** Returns what was taken (at most one announcement), for checks of a caller's own. */
inline TArray<FHostMigrationAnnouncement> CheckAnnouncementIsWritersOwn(EHostMigrationKeyChannel Channel, const FHostMigrationMemberValues& Values, const FString& Own)
{
	// A reader as an adapter starts with, so every input meets the same one (its memory of refused
	// values has its own bound; a reader kept across inputs would make them depend on each other).
	FHostMigrationAnnouncementReader Reader(TEXT("Fuzz"));
	TArray<FHostMigrationAnnouncement> Hosts;
	Reader.Append(Channel, Values, Own, Hosts);
	FUZZ_CHECK(Hosts.Num() <= 1);
	for (const FHostMigrationAnnouncement& Announcement : Hosts)
	{
		FUZZ_CHECK(HostMigrationMemberKeys::IsPlainAddress(Announcement.Address));
		FUZZ_CHECK(HostMigrationMemberKeys::IsOwnAddress(Channel, Announcement.Address, Own));
	}
	return Hosts;
}
