// Member data from other players through the hm_ key readers of every channel. Input: a channel
// byte, then the seven values separated by newlines (hm_addr, hm_epoch, hm_players, hm_loading,
// hm_beat, hm_id, hm_netid). Invariants: nothing crashes or grows without bound; an announcement
// is only ever made of a plain address in the writer's own form, under the writer's own key (or an
// "hm_id" that names the writer); numbers read within 32 bits.
#include "FuzzAnnouncementCheck.h"
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "HostMigrationMemberKeys.h"

#include <cstddef>
#include <cstdint>

namespace Keys = HostMigrationMemberKeys;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 1 || Size > 8192)
	{
		return 0;
	}
	const EHostMigrationKeyChannel Channel = EHostMigrationKeyChannel(Data[0] % 3);
	TArray<FString> Fields;
	Fields.AddDefaulted(1);
	for (size_t Index = 1; Index < Size; ++Index)
	{
		if (Data[Index] == '\n' && Fields.Num() < 7) { Fields.AddDefaulted(1); continue; }
		Fields.Last().AppendChar(Data[Index] == 0 ? (TCHAR)1 : (TCHAR)Data[Index]);
	}
	Fields.SetNum(7);

	// The writer as its lobby names it; its own address form follows from the channel.
	FHostMigrationMemberValues Member;
	Member.WriterIds = { TEXT("76561198000000001"), TEXT("") };
	const FString Own = Channel == EHostMigrationKeyChannel::Tandemora ? FString(TEXT("steam.76561198000000001:7777")) : Member.WriterIds[0];
	if (Channel == EHostMigrationKeyChannel::Tandemora) { Member.WriterIdText = TEXT("Steam:76561198000000001"); }
	Member.Addr = Fields[0];
	Member.Epoch = Fields[1];
	Member.Players = Fields[2];
	Member.Loading = Fields[3];
	Member.Beat = Fields[4];
	Member.Id = Fields[5];
	Member.NetId = Fields[6];
	if (Channel == EHostMigrationKeyChannel::Tandemora && !Fields[1].IsEmpty()) { Member.EpochNumber = Keys::ReadDecimal(Fields[1]); }

	for (const FHostMigrationAnnouncement& Announcement : CheckAnnouncementIsWritersOwn(Channel, Member, Own))
	{
		FUZZ_CHECK(Announcement.HostKey == Member.WriterIds[0] || (Channel != EHostMigrationKeyChannel::Steam && Keys::NamesWriter(Announcement.HostKey, Member)));
	}

	int32 Beat = 0;
	if (Keys::ReadHeartbeat(Member, Beat)) { FUZZ_CHECK(!Member.Beat.IsEmpty()); }
	(void)Keys::IsLoading(Channel, Member, Keys::ReadDecimal32(Fields[1]));
	const int64 Wide = Keys::ReadDecimal(Fields[2]);
	FUZZ_CHECK(Keys::ReadDecimal32(Fields[2]) == Keys::SaturateToInt32(Wide));
	// At most 64 characters, each shown in at most six bytes (a control escaped as \uHHHH), then "...".
	FUZZ_CHECK(Keys::ForLog(Fields[0]).Len() <= 64 * 6 + 3);
	ForgetLoggedLines();
	return 0;
}
