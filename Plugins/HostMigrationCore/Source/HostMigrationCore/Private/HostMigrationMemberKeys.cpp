// The hm_ member keys: number forms, the writer tables per channel, and the reading rules.
#include "HostMigrationMemberKeys.h"

#include "HostMigrationLog.h"

#include <limits>

namespace HostMigrationMemberKeys
{
	// Writers and readers share these names, so members running different builds find each other's
	// values only while the names stay unchanged.
	const TCHAR* const Addr = TEXT("hm_addr");
	const TCHAR* const Epoch = TEXT("hm_epoch");
	const TCHAR* const Players = TEXT("hm_players");
	const TCHAR* const Loading = TEXT("hm_loading");
	const TCHAR* const Beat = TEXT("hm_beat");
	const TCHAR* const Id = TEXT("hm_id");
	const TCHAR* const NetId = TEXT("hm_netid");
	const TCHAR* const Host = TEXT("hm_host");
	const TCHAR* const HostEpoch = TEXT("hm_hostepoch");

	namespace
	{
		// ASCII blanks only; ReadDecimal skips them before the sign.
		bool IsWhiteSpace(TCHAR C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f'; }

		/** A code point that is no valid UTF-8, as the decoder reports it. */
		constexpr uint32 InvalidCodePoint = 0xFFFFFFFFu;

		/**
		 * The code point of the UTF-8 sequence at Index, advancing Index past it. A malformed
		 * sequence (a stray byte, a cut or overlong one, a surrogate, past U+10FFFF) is one byte
		 * reported as InvalidCodePoint.
		 */
		uint32 NextCodePoint(const FString& Text, int32& Index)
		{
			// Index must lie inside the text, because the lead byte is read before any length
			// check.
			const int32 Len = Text.Len();
			const uint8 Lead = (uint8)Text[Index++];
			if (Lead < 0x80) { return Lead; }
			int32 Extra = 0;
			uint32 Code = 0;
			// The smallest code point that needs this many bytes. C0 80 decodes to 0, which is
			// below 0x80, so it is refused as overlong.
			uint32 Lowest = 0;
			if ((Lead & 0xE0) == 0xC0) { Extra = 1; Code = Lead & 0x1F; Lowest = 0x80; }
			else if ((Lead & 0xF0) == 0xE0) { Extra = 2; Code = Lead & 0x0F; Lowest = 0x800; }
			else if ((Lead & 0xF8) == 0xF0) { Extra = 3; Code = Lead & 0x07; Lowest = 0x10000; }
			else { return InvalidCodePoint; }
			// Index already stands behind the lead byte, so a refusal from here on consumes that
			// byte alone and the following bytes are judged on their own.
			if (Index + Extra > Len) { return InvalidCodePoint; }
			for (int32 Offset = 0; Offset < Extra; ++Offset)
			{
				const uint8 Next = (uint8)Text[Index + Offset];
				if ((Next & 0xC0) != 0x80) { return InvalidCodePoint; }
				// Each continuation byte adds six bits: E2 80 A8 goes 0x02, 0x80, 0x2028.
				Code = (Code << 6) | (Next & 0x3F);
			}
			if (Code < Lowest || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) { return InvalidCodePoint; }
			Index += Extra;
			return Code;
		}

		/** C0 and C1 controls, DEL, and the line and paragraph separators: what could break a log line. */
		bool IsControl(uint32 Code)
		{
			// A malformed sequence counts as a control, which makes IsPlainAddress refuse text
			// that is not valid UTF-8.
			return Code < 0x20 || (Code >= 0x7F && Code <= 0x9F) || Code == 0x2028 || Code == 0x2029 || Code == InvalidCodePoint;
		}

		/** Unicode white space beyond ASCII (the no-break, ideographic and typographic spaces among it). */
		bool IsWideWhiteSpace(uint32 Code)
		{
			return Code == 0xA0 || Code == 0x1680 || (Code >= 0x2000 && Code <= 0x200A) || Code == 0x202F || Code == 0x205F || Code == 0x3000;
		}

		// An empty Value is still a write that leaves the key with an empty text; taking the key
		// away needs Remove.
		FHostMigrationKeyWrite Text(const TCHAR* Key, const FString& Value)
		{
			FHostMigrationKeyWrite Write;
			Write.Key = Key;
			Write.Text = Value;
			return Write;
		}

		FHostMigrationKeyWrite Number(const TCHAR* Key, int64 Value)
		{
			FHostMigrationKeyWrite Write;
			Write.Key = Key;
			Write.Kind = FHostMigrationKeyWrite::EKind::Number;
			Write.Number = Value;
			return Write;
		}

		FHostMigrationKeyWrite Remove(const TCHAR* Key)
		{
			FHostMigrationKeyWrite Write;
			Write.Key = Key;
			Write.Kind = FHostMigrationKeyWrite::EKind::Remove;
			return Write;
		}

		/** A cross-platform number: the attribute's integer when the adapter read one, else the text as decimal. */
		int32 ReadNumber(const TOptional<int64>& AsNumber, const FString& AsText)
		{
			// A set integer wins even when it is 0, and the text is then not looked at. Both ways
			// clamp to int32, so 3000000000 reads as 2147483647.
			return AsNumber.IsSet() ? SaturateToInt32(AsNumber.GetValue()) : ReadDecimal32(AsText);
		}

		/** The member's own host key: the first of its ids that is not empty. */
		FString OwnKey(const FHostMigrationMemberValues& Member)
		{
			// The order of WriterIds decides the key; with no usable id the key is empty.
			for (const FString& WriterId : Member.WriterIds)
			{
				if (!WriterId.IsEmpty()) { return WriterId; }
			}
			return FString();
		}
	}

	// Reading never fails: it stops at the first character that is no digit, so " -7" gives -7,
	// "12abc" gives 12, and an empty or wordy text gives 0.
	int64 ReadDecimal(const FString& InText)
	{
		const TCHAR* C = *InText;
		while (IsWhiteSpace(*C)) { ++C; }
		bool bNegative = false;
		// One sign at most is taken; "+-5" stops at the second sign and gives 0.
		if (*C == '-' || *C == '+') { bNegative = *C == '-'; ++C; }
		// Accumulate towards the sign's side, so the most negative value needs no special case.
		int64 Value = 0;
		for (; *C >= '0' && *C <= '9'; ++C)
		{
			const int64 Digit = *C - '0';
			if (bNegative)
			{
				// The test comes before the multiplication because signed overflow is undefined.
				// It mirrors the positive branch and still lets the exact minimum through.
				if (Value < (std::numeric_limits<int64>::min() + Digit) / 10) { return std::numeric_limits<int64>::min(); }
				Value = Value * 10 - Digit;
			}
			else
			{
				// At 922337203685477580 a further 7 passes and gives exactly the maximum, while an
				// 8 lowers the bound to 922337203685477579 and returns the maximum at once,
				// leaving later digits unread.
				if (Value > (std::numeric_limits<int64>::max() - Digit) / 10) { return std::numeric_limits<int64>::max(); }
				Value = Value * 10 + Digit;
			}
		}
		return Value;
	}

	// Clamps where a plain cast would wrap: 4294967297 becomes 2147483647 and not 1.
	int32 SaturateToInt32(int64 Value)
	{
		if (Value > std::numeric_limits<int32>::max()) { return std::numeric_limits<int32>::max(); }
		if (Value < std::numeric_limits<int32>::min()) { return std::numeric_limits<int32>::min(); }
		return (int32)Value;
	}

	int32 ReadDecimal32(const FString& Text)
	{
		return SaturateToInt32(ReadDecimal(Text));
	}

	// ReadDecimal gives back the same value from this text, the most negative one included.
	FString FormatDecimal(int64 Value)
	{
		return FString::Printf(TEXT("%lld"), Value);
	}

	// Empty text is refused, and so is anything that would split or extend a travel URL or log
	// line: blanks, controls, and the '?' and '#' that start a URL's options and portal.
	bool IsPlainAddress(const FString& Address)
	{
		if (Address.IsEmpty()) { return false; }
		for (int32 Index = 0; Index < Address.Len();)
		{
			// This call advances Index, so the loop header has no increment.
			const uint32 Code = NextCodePoint(Address, Index);
			if (IsControl(Code) || IsWideWhiteSpace(Code) || Code == ' ' || Code == '?' || Code == '#') { return false; }
		}
		return true;
	}

	// Tells whether an address belongs to the member with the id Own. The forms differ per
	// channel, but letter case is ignored in all of them.
	bool IsOwnAddress(EHostMigrationKeyChannel Channel, const FString& Address, const FString& Own)
	{
		// Without this an empty Own would match a bare "steam." on the Steam channel.
		if (Own.IsEmpty() || !IsPlainAddress(Address)) { return false; }
		switch (Channel)
		{
		case EHostMigrationKeyChannel::Steam:
			return Address.Equals(FString(TEXT("steam.")) + Own, ESearchCase::IgnoreCase);
		case EHostMigrationKeyChannel::EOS:
		{
			const FString Prefix = FString(TEXT("[EOS:")) + Own;
			// The length test also guards the read of the character behind the prefix further
			// down.
			if (!Address.StartsWith(Prefix, ESearchCase::IgnoreCase) || Address.Len() <= Prefix.Len()) { return false; }
			// One bracketed address: no other bracket before the closing one at the end.
			for (int32 Index = 1; Index < Address.Len() - 1; ++Index)
			{
				if (Address[Index] == '[' || Address[Index] == ']') { return false; }
			}
			// The id must end where the prefix ends. With Own "abc", "[EOS:abc]" and
			// "[EOS:abc:Game:7]" pass, while "[EOS:abcd]" fails on the 'd'.
			const TCHAR Next = Address[Prefix.Len()];
			return Address[Address.Len() - 1] == ']' && (Next == ']' || Next == ':');
		}
		case EHostMigrationKeyChannel::Tandemora:
			// Here the address is the id itself, without prefix or brackets.
			return Address.Equals(Own, ESearchCase::IgnoreCase);
		}
		return false;
	}

	FString ForLog(const FString& InText)
	{
		constexpr int32 MaxLogChars = 64;
		return EscapeForLog(InText, MaxLogChars);
	}

	namespace
	{
		// An id matches either by the whole text or by its part after the last bar, compared with
		// each id ignoring case: "X|00ab" names a member with the id "00AB". Empty ids are
		// skipped, so a text ending in a bar cannot match one.
		bool NamesIds(const FString& IdText, const TArray<FString>& Ids, const FString& WholeText)
		{
			if (IdText.IsEmpty()) { return false; }
			if (!WholeText.IsEmpty() && IdText == WholeText) { return true; }
			const FString Tail = IdTail(IdText);
			for (const FString& Id : Ids)
			{
				if (!Id.IsEmpty() && Tail.Equals(Id, ESearchCase::IgnoreCase)) { return true; }
			}
			return false;
		}
	}

	// ReadAnnouncement asks this before it takes a member's "hm_id" as the host key.
	bool NamesWriter(const FString& IdText, const FHostMigrationMemberValues& Member)
	{
		return NamesIds(IdText, Member.WriterIds, Member.WriterIdText);
	}

	// The same test against a placement, which carries the ids ReadPlacement copied from its
	// member.
	bool NamesMember(const FString& IdText, const FHostMigrationPlacement& Placement)
	{
		return NamesIds(IdText, Placement.MemberIds, Placement.MemberIdText);
	}

	// An empty key equals nothing, not even another empty key. Text before the last bar does not
	// count: "A|77", "B|77" and "77" are all the same host.
	bool SameHostKey(const FString& A, const FString& B)
	{
		return !A.IsEmpty() && !B.IsEmpty() && (A.Equals(B, ESearchCase::IgnoreCase) || IdTail(A).Equals(IdTail(B), ESearchCase::IgnoreCase));
	}

	// The writes that announce a ready host, in the forms ReadAnnouncement expects. The loading
	// mark is reset in the same list, so a ready host no longer reads as loading.
	TArray<FHostMigrationKeyWrite> PublishHostReady(EHostMigrationKeyChannel Channel, const FString& Address, int32 InEpoch, int32 NumPlayers, const FString& NetIdText)
	{
		TArray<FHostMigrationKeyWrite> Writes;
		switch (Channel)
		{
		case EHostMigrationKeyChannel::Steam:
			Writes = { Text(Addr, Address), Text(Epoch, FormatDecimal(InEpoch)), Text(Players, FormatDecimal(NumPlayers)), Text(Loading, FString()) };
			break;
		case EHostMigrationKeyChannel::EOS:
			// Loading becomes "0" here and not empty; IsLoading ignores it because on this channel
			// it wants an epoch of at least 1.
			Writes = { Text(Addr, Address), Text(Epoch, FormatDecimal(InEpoch)), Text(Players, FormatDecimal(NumPlayers)), Text(Loading, TEXT("0")) };
			if (!NetIdText.IsEmpty()) { Writes.Add(Text(Id, NetIdText)); }
			break;
		case EHostMigrationKeyChannel::Tandemora:
			// Epoch and player count go out as integers, and there is no loading key to reset
			// since PublishHostLoading writes none here.
			Writes = { Text(Addr, Address), Number(Epoch, InEpoch), Number(Players, NumPlayers) };
			if (!NetIdText.IsEmpty()) { Writes.Add(Text(Id, NetIdText)); Writes.Add(Text(NetId, NetIdText)); }
			break;
		}
		return Writes;
	}

	// Undoes PublishHostReady and, where they exist, the loading and heartbeat keys. Emptied and
	// removed keys both end the announcement, because ReadAnnouncement treats an empty address as
	// none.
	TArray<FHostMigrationKeyWrite> ClearHostReady(EHostMigrationKeyChannel Channel)
	{
		switch (Channel)
		{
		case EHostMigrationKeyChannel::Steam:
			return { Text(Addr, FString()), Text(Epoch, FString()), Text(Players, FString()), Text(Loading, FString()), Text(Beat, FString()) };
		case EHostMigrationKeyChannel::EOS:
			return { Remove(Addr), Remove(Epoch), Remove(Players), Remove(Id), Remove(Loading), Remove(Beat) };
		case EHostMigrationKeyChannel::Tandemora:
			// The ids stay: other members still find this player by them.
			return { Text(Addr, FString()), Number(Epoch, 0), Number(Players, 0) };
		}
		return {};
	}

	// Marks the member as loading for InEpoch, to be tested by IsLoading. An empty list means the
	// channel has nothing to write.
	TArray<FHostMigrationKeyWrite> PublishHostLoading(EHostMigrationKeyChannel Channel, int32 InEpoch)
	{
		if (Channel == EHostMigrationKeyChannel::Tandemora) { return {}; }
		return { Text(Loading, FormatDecimal(InEpoch)) };
	}

	// ReadHeartbeat reads this counter back; a channel without heartbeats gets an empty list.
	TArray<FHostMigrationKeyWrite> PublishHeartbeat(EHostMigrationKeyChannel Channel, int32 InBeat)
	{
		if (Channel == EHostMigrationKeyChannel::Tandemora) { return {}; }
		return { Text(Beat, FormatDecimal(InBeat)) };
	}

	TArray<FHostMigrationKeyWrite> PublishPlayerId(const FString& NetIdText)
	{
		return { Text(NetId, NetIdText) };
	}

	// Tells the others which host this member plays on. An empty HostKey withdraws that, and the
	// epoch is cleared with it so that no old epoch is left beside a missing host.
	TArray<FHostMigrationKeyWrite> PublishPlayingOn(EHostMigrationKeyChannel Channel, const FString& HostKey, int32 InEpoch)
	{
		const bool bNone = HostKey.IsEmpty();
		switch (Channel)
		{
		case EHostMigrationKeyChannel::Steam:
			return { Text(Host, HostKey), Text(HostEpoch, bNone ? FString() : FormatDecimal(InEpoch)) };
		case EHostMigrationKeyChannel::EOS:
			if (bNone) { return { Remove(Host), Remove(HostEpoch) }; }
			return { Text(Host, HostKey), Text(HostEpoch, FormatDecimal(InEpoch)) };
		case EHostMigrationKeyChannel::Tandemora:
			return { Text(Host, HostKey), Number(HostEpoch, bNone ? 0 : InEpoch) };
		}
		return {};
	}

	// Turns a member's values into an announcement. None means there is nothing announced,
	// RefusedAddress that an address is there but fails the checks; in both cases OutAnnouncement
	// keeps its old content.
	EHostMigrationAnnouncementRead ReadAnnouncement(EHostMigrationKeyChannel Channel, const FHostMigrationMemberValues& Member,
		const TFunction<bool(const FString& Address)>& IsWritersAddress, FHostMigrationAnnouncement& OutAnnouncement)
	{
		// The Steam and EOS channels need an epoch text as well. The other accepts an address
		// alone, and a missing epoch then reads as 0.
		const bool bQualifies = Channel == EHostMigrationKeyChannel::Tandemora
			? !Member.Addr.IsEmpty()
			: !Member.Addr.IsEmpty() && !Member.Epoch.IsEmpty();
		if (!bQualifies) { return EHostMigrationAnnouncementRead::None; }

		FHostMigrationAnnouncement Announcement;
		Announcement.Address = Member.Addr;
		// An address published without brackets gets them, so "EOS:abc:Game:7" becomes
		// "[EOS:abc:Game:7]". This has to precede the check below, since IsOwnAddress expects the
		// bracketed form.
		if (Channel == EHostMigrationKeyChannel::EOS && !Announcement.Address.StartsWith(TEXT("["), ESearchCase::CaseSensitive))
		{
			Announcement.Address = FString::Printf(TEXT("[%s]"), *Member.Addr);
		}
		// Without a callback only the plain-text test applies.
		if (!IsPlainAddress(Announcement.Address) || (IsWritersAddress.IsSet() && !IsWritersAddress(Announcement.Address)))
		{
			return EHostMigrationAnnouncementRead::RefusedAddress;
		}

		// Steam keys by the member's own id; the others take "hm_id" only when it names the writer.
		const bool bOwnId = Channel != EHostMigrationKeyChannel::Steam && NamesWriter(Member.Id, Member);
		// An "hm_id" that is empty or names someone else falls back to the member's own id, so a
		// member cannot announce under another player's key.
		Announcement.HostKey = bOwnId ? Member.Id : OwnKey(Member);
		if (Channel == EHostMigrationKeyChannel::Tandemora)
		{
			Announcement.Epoch = ReadNumber(Member.EpochNumber, Member.Epoch);
			Announcement.NumPlayers = ReadNumber(Member.PlayersNumber, Member.Players);
		}
		else
		{
			Announcement.Epoch = ReadDecimal32(Member.Epoch);
			Announcement.NumPlayers = ReadDecimal32(Member.Players);
		}
		OutAnnouncement = Announcement;
		return EHostMigrationAnnouncementRead::Announced;
	}

	// False means no heartbeat was published and leaves OutBeat alone. A text without digits still
	// counts as a heartbeat, with the value 0.
	bool ReadHeartbeat(const FHostMigrationMemberValues& Member, int32& OutBeat)
	{
		if (Member.Beat.IsEmpty()) { return false; }
		OutBeat = ReadDecimal32(Member.Beat);
		return true;
	}

	bool IsLoading(EHostMigrationKeyChannel Channel, const FHostMigrationMemberValues& Member, int32 InEpoch)
	{
		if (Channel == EHostMigrationKeyChannel::Tandemora || Member.Loading.IsEmpty()) { return false; }
		// A ready host leaves "0" in the loading key, which would otherwise pass the comparison
		// below for epoch 0.
		if (Channel == EHostMigrationKeyChannel::EOS && InEpoch < 1) { return false; }
		// A mark for a later epoch covers earlier ones too: "5" is loading for 4 and 5 but not for
		// 6.
		return ReadDecimal(Member.Loading) >= InEpoch;
	}

	// Reads what PublishPlayingOn wrote. An empty, overlong or unplain host key or a negative
	// epoch gives false with OutPlacement untouched; a missing epoch reads as 0 and is accepted.
	bool ReadPlacement(const FHostMigrationMemberValues& Member, FHostMigrationPlacement& OutPlacement)
	{
		if (Member.Host.IsEmpty() || Member.Host.Len() > MaxHostKeyChars || !IsPlainAddress(Member.Host)) { return false; }
		const int32 Epoch = ReadNumber(Member.HostEpochNumber, Member.HostEpoch);
		if (Epoch < 0) { return false; }
		OutPlacement.MemberIds = Member.WriterIds;
		OutPlacement.MemberIdText = Member.WriterIdText;
		OutPlacement.HostKey = Member.Host;
		OutPlacement.Epoch = Epoch;
		return true;
	}

	// Adds behind what OutPlacements already holds, in member order, and skips members without a
	// valid placement.
	void AppendPlacements(const TArray<FHostMigrationMemberValues>& Members, TArray<FHostMigrationPlacement>& OutPlacements)
	{
		for (const FHostMigrationMemberValues& Member : Members)
		{
			FHostMigrationPlacement Placement;
			if (ReadPlacement(Member, Placement)) { OutPlacements.Add(Placement); }
		}
	}

	// Returns the index of the best host, or INDEX_NONE for an empty list. With epoch 3 and 2
	// players against epoch 2 and 8 players, EpochFirst takes the first and the other ranking the
	// second.
	int32 PickBestHost(const TArray<FHostMigrationAnnouncement>& Hosts, ERanking Ranking)
	{
		int32 Best = INDEX_NONE;
		for (int32 Index = 0; Index < Hosts.Num(); ++Index)
		{
			if (Best == INDEX_NONE) { Best = Index; continue; }
			const FHostMigrationAnnouncement& A = Hosts[Index];
			const FHostMigrationAnnouncement& B = Hosts[Best];
			const bool bBetter = Ranking == ERanking::EpochFirst
				? (A.Epoch > B.Epoch || (A.Epoch == B.Epoch && A.NumPlayers > B.NumPlayers))
				: (A.NumPlayers > B.NumPlayers || (A.NumPlayers == B.NumPlayers && A.Epoch > B.Epoch));
			// Only a strictly better host replaces the best one, so on a full tie the earlier
			// entry stays.
			if (bBetter) { Best = Index; }
		}
		return Best;
	}

	// Takes the text after the last bar: "a|b|c" gives "c", a text without a bar comes back whole,
	// and one ending in a bar gives an empty tail.
	FString IdTail(const FString& IdText)
	{
		int32 Bar = INDEX_NONE;
		return IdText.FindLastChar('|', Bar) ? IdText.Mid(Bar + 1) : IdText;
	}
}

// Adds the member's announcement to OutHosts when it is valid and its address is the member's own.
// A refused one is logged once and remembered in Refused, so repeated reads do not flood the log.
void FHostMigrationAnnouncementReader::Append(EHostMigrationKeyChannel Channel, const FHostMigrationMemberValues& Member, const FString& Own, TArray<FHostMigrationAnnouncement>& OutHosts)
{
	namespace Keys = HostMigrationMemberKeys;
	FHostMigrationAnnouncement Announcement;
	const EHostMigrationAnnouncementRead Read = Keys::ReadAnnouncement(Channel, Member,
		[Channel, &Own](const FString& Address) { return Keys::IsOwnAddress(Channel, Address, Own); }, Announcement);
	if (Read == EHostMigrationAnnouncementRead::Announced)
	{
		OutHosts.Add(Announcement);
		return;
	}
	if (Read != EHostMigrationAnnouncementRead::RefusedAddress) { return; }
	// Uses the first id, or the second when the first is empty and a second exists.
	const FString MemberName = Member.WriterIds.IsEmpty() ? FString() : (!Member.WriterIds[0].IsEmpty() || Member.WriterIds.Num() < 2 ? Member.WriterIds[0] : Member.WriterIds[1]);
	// The address is part of the entry, so the same member is reported again when it announces a
	// different refused address.
	const FString Entry = MemberName + TEXT(" ") + Member.Addr;
	if (Refused.Contains(Entry)) { return; }
	// Forgetting everything at the limit bounds the memory; the price is that an earlier refusal
	// may be logged a second time.
	if (Refused.Num() >= MaxRemembered) { Refused.Reset(); }
	Refused.Add(Entry);
	UE_LOG(LogHostMigration, Warning, TEXT("%s adapter: ignoring the host announcement of member %s: %s is not its own address"), AdapterName,
		*Keys::ForLog(MemberName), *Keys::ForLog(Member.Addr));
}
