// The hm_ member keys: the decimal reader, what each channel writes, and how another member's
// values become an announcement (and when they must not).
#include "HostMigrationMemberKeys.h"
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace Keys = HostMigrationMemberKeys;

namespace
{
	using EKind = FHostMigrationKeyWrite::EKind;

	// Leaves Kind at its default, which Describe prints as text. Number and Remove set theirs
	// explicitly.
	FHostMigrationKeyWrite Text(const TCHAR* Key, const TCHAR* Value) { FHostMigrationKeyWrite W; W.Key = Key; W.Text = Value; return W; }
	FHostMigrationKeyWrite Number(const TCHAR* Key, int64 Value) { FHostMigrationKeyWrite W; W.Key = Key; W.Kind = EKind::Number; W.Number = Value; return W; }
	FHostMigrationKeyWrite Remove(const TCHAR* Key) { FHostMigrationKeyWrite W; W.Key = Key; W.Kind = EKind::Remove; return W; }

	// Flattens a list of writes into one string, so that a failed comparison prints both lists in
	// full. Text 3 for hm_epoch becomes "hm_epoch=3 ", the integer 3 becomes "hm_epoch#3 " and a
	// removal "hm_epoch- ". A wrong kind therefore fails even when the value agrees, and so does a
	// different order.
	std::string Describe(const TArray<FHostMigrationKeyWrite>& Writes)
	{
		std::string Out;
		for (const FHostMigrationKeyWrite& W : Writes)
		{
			Out += W.Key.ToStdString() + (W.Kind == EKind::Remove ? "-" : W.Kind == EKind::Number ? "#" + std::to_string(W.Number) : "=" + W.Text.ToStdString()) + " ";
		}
		return Out;
	}

	// The least a member needs: one writer id, with the other values left for the test to fill in.
	FHostMigrationMemberValues Member(const TCHAR* OwnId)
	{
		FHostMigrationMemberValues Values;
		Values.WriterIds.Add(OwnId);
		return Values;
	}
}

TEST(MemberKeys, DecimalReaderTakesLeadingDigitsAndSaturates)
{
	struct FCase { const TCHAR* Text; int64 Value; int32 Value32; };
	// Leading white space is skipped, one sign may follow, and reading stops at the first
	// character that is no digit, so "\t 7 8" gives 7. The sign must touch the digits: "- 5" gives
	// 0, the same as no digits at all. Values out of range stop at the nearest limit and do not
	// wrap: 2147483648 is exact in 64 bits but becomes 2147483647 in 32.
	const FCase Cases[] = {
		{ TEXT("0"), 0, 0 },
		{ TEXT("42"), 42, 42 },
		{ TEXT("  -17"), -17, -17 },
		{ TEXT("+8"), 8, 8 },
		{ TEXT("123abc"), 123, 123 },
		{ TEXT("abc"), 0, 0 },
		{ TEXT(""), 0, 0 },
		{ TEXT("-"), 0, 0 },
		{ TEXT("- 5"), 0, 0 },
		{ TEXT("\t 7 8"), 7, 7 },
		{ TEXT("2147483647"), 2147483647, 2147483647 },
		{ TEXT("2147483648"), 2147483648ll, std::numeric_limits<int32>::max() },
		{ TEXT("-2147483649"), -2147483649ll, std::numeric_limits<int32>::min() },
		{ TEXT("9223372036854775807"), std::numeric_limits<int64>::max(), std::numeric_limits<int32>::max() },
		{ TEXT("9223372036854775808"), std::numeric_limits<int64>::max(), std::numeric_limits<int32>::max() },
		{ TEXT("-9223372036854775808"), std::numeric_limits<int64>::min(), std::numeric_limits<int32>::min() },
		{ TEXT("99999999999999999999999999"), std::numeric_limits<int64>::max(), std::numeric_limits<int32>::max() },
		{ TEXT("-99999999999999999999999999"), std::numeric_limits<int64>::min(), std::numeric_limits<int32>::min() },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Keys::ReadDecimal(Case.Text), Case.Value) << Case.Text;
		EXPECT_EQ(Keys::ReadDecimal32(Case.Text), Case.Value32) << Case.Text;
	}
	EXPECT_EQ(Keys::FormatDecimal(-12), FString(TEXT("-12")));
	// The smallest int64 has no positive counterpart, so a formatter or reader that negates first
	// would overflow on it. The round trip covers both directions.
	EXPECT_EQ(Keys::ReadDecimal(Keys::FormatDecimal(std::numeric_limits<int64>::min())), std::numeric_limits<int64>::min());
}

TEST(MemberKeys, EachChannelWritesItsOwnTable)
{
	using EChannel = EHostMigrationKeyChannel;
	// Written holds what the function under test returned and Expected the writes spelled out by
	// hand, in the order they must come.
	struct FCase { const char* Name; TArray<FHostMigrationKeyWrite> Written; TArray<FHostMigrationKeyWrite> Expected; };
	// Steam and EOS write numbers as text, while the cross-platform channel writes epoch and
	// players as integers. Clearing differs as well: Steam writes empty text, EOS removes the key,
	// and the cross-platform channel writes empty text or 0 and leaves the ids in place. EOS adds
	// hm_id only when there is an id to write, and Steam ready leaves it out even when given one.
	// Empty expected lists mean that the cross-platform channel has no loading or heartbeat key.
	const FCase Cases[] = {
		{ "Steam ready", Keys::PublishHostReady(EChannel::Steam, TEXT("steam.7"), 3, 4, TEXT("7")),
			{ Text(TEXT("hm_addr"), TEXT("steam.7")), Text(TEXT("hm_epoch"), TEXT("3")), Text(TEXT("hm_players"), TEXT("4")), Text(TEXT("hm_loading"), TEXT("")) } },
		{ "EOS ready", Keys::PublishHostReady(EChannel::EOS, TEXT("[EOS:ab]"), 3, 4, TEXT("EOS|ab")),
			{ Text(TEXT("hm_addr"), TEXT("[EOS:ab]")), Text(TEXT("hm_epoch"), TEXT("3")), Text(TEXT("hm_players"), TEXT("4")), Text(TEXT("hm_loading"), TEXT("0")), Text(TEXT("hm_id"), TEXT("EOS|ab")) } },
		{ "EOS ready without a net id", Keys::PublishHostReady(EChannel::EOS, TEXT("[EOS:ab]"), 1, 2, TEXT("")),
			{ Text(TEXT("hm_addr"), TEXT("[EOS:ab]")), Text(TEXT("hm_epoch"), TEXT("1")), Text(TEXT("hm_players"), TEXT("2")), Text(TEXT("hm_loading"), TEXT("0")) } },
		{ "cross-platform ready", Keys::PublishHostReady(EChannel::Tandemora, TEXT("[EOS:ab]"), 3, 4, TEXT("id")),
			{ Text(TEXT("hm_addr"), TEXT("[EOS:ab]")), Number(TEXT("hm_epoch"), 3), Number(TEXT("hm_players"), 4), Text(TEXT("hm_id"), TEXT("id")), Text(TEXT("hm_netid"), TEXT("id")) } },
		{ "Steam clear", Keys::ClearHostReady(EChannel::Steam),
			{ Text(TEXT("hm_addr"), TEXT("")), Text(TEXT("hm_epoch"), TEXT("")), Text(TEXT("hm_players"), TEXT("")), Text(TEXT("hm_loading"), TEXT("")), Text(TEXT("hm_beat"), TEXT("")) } },
		{ "EOS clear", Keys::ClearHostReady(EChannel::EOS),
			{ Remove(TEXT("hm_addr")), Remove(TEXT("hm_epoch")), Remove(TEXT("hm_players")), Remove(TEXT("hm_id")), Remove(TEXT("hm_loading")), Remove(TEXT("hm_beat")) } },
		{ "cross-platform clear keeps the ids", Keys::ClearHostReady(EChannel::Tandemora),
			{ Text(TEXT("hm_addr"), TEXT("")), Number(TEXT("hm_epoch"), 0), Number(TEXT("hm_players"), 0) } },
		{ "Steam loading", Keys::PublishHostLoading(EChannel::Steam, 5), { Text(TEXT("hm_loading"), TEXT("5")) } },
		{ "cross-platform loading", Keys::PublishHostLoading(EChannel::Tandemora, 5), {} },
		{ "EOS heartbeat", Keys::PublishHeartbeat(EChannel::EOS, 12), { Text(TEXT("hm_beat"), TEXT("12")) } },
		{ "cross-platform heartbeat", Keys::PublishHeartbeat(EChannel::Tandemora, 12), {} },
		{ "player id", Keys::PublishPlayerId(TEXT("id")), { Text(TEXT("hm_netid"), TEXT("id")) } },
		{ "Steam playing on", Keys::PublishPlayingOn(EChannel::Steam, TEXT("765"), 3), { Text(TEXT("hm_host"), TEXT("765")), Text(TEXT("hm_hostepoch"), TEXT("3")) } },
		{ "Steam playing on nobody", Keys::PublishPlayingOn(EChannel::Steam, TEXT(""), 3), { Text(TEXT("hm_host"), TEXT("")), Text(TEXT("hm_hostepoch"), TEXT("")) } },
		{ "EOS playing on", Keys::PublishPlayingOn(EChannel::EOS, TEXT("puid"), 3), { Text(TEXT("hm_host"), TEXT("puid")), Text(TEXT("hm_hostepoch"), TEXT("3")) } },
		{ "EOS playing on nobody", Keys::PublishPlayingOn(EChannel::EOS, TEXT(""), 3), { Remove(TEXT("hm_host")), Remove(TEXT("hm_hostepoch")) } },
		{ "cross-platform playing on", Keys::PublishPlayingOn(EChannel::Tandemora, TEXT("net|B"), 3), { Text(TEXT("hm_host"), TEXT("net|B")), Number(TEXT("hm_hostepoch"), 3) } },
		{ "cross-platform playing on nobody", Keys::PublishPlayingOn(EChannel::Tandemora, TEXT(""), 3), { Text(TEXT("hm_host"), TEXT("")), Number(TEXT("hm_hostepoch"), 0) } },
	};
	for (const FCase& Case : Cases)
	{
		// Compared as text, so the order of the writes counts as well as their content.
		EXPECT_EQ(Describe(Case.Written), Describe(Case.Expected)) << Case.Name;
	}
}

TEST(MemberKeys, APlacementIsBoundToItsWriterAndNamesAPlainHostOfBoundedLengthAtAnEpochOfZeroOrMore)
{
	// EpochNumber stands for an epoch stored as an integer, Epoch for one stored as text.
	// ReadEpoch matters only in rows where bRead is true.
	struct FCase { const char* Name; FString Host; FString Epoch; TOptional<int64> EpochNumber; bool bRead; int32 ReadEpoch; };
	// Text without digits reads as 0, which is an allowed epoch, so "x" is accepted while "-1" is
	// refused. The length limit is inclusive: a host of exactly MaxHostKeyChars passes and one
	// character more does not.
	const FCase Cases[] = {
		{ "a host and its epoch", TEXT("net|B"), TEXT("3"), {}, true, 3 },
		{ "a cross-platform epoch as its integer", TEXT("net|B"), TEXT(""), 4, true, 4 },
		{ "an epoch that is no number reads 0", TEXT("net|B"), TEXT("x"), {}, true, 0 },
		{ "no host", TEXT(""), TEXT("3"), {}, false, 0 },
		{ "a negative epoch", TEXT("net|B"), TEXT("-1"), {}, false, 0 },
		{ "a host with white space", TEXT("net B"), TEXT("3"), {}, false, 0 },
		{ "a host with a control character", TEXT("net\nB"), TEXT("3"), {}, false, 0 },
		{ "the longest host", FString::ChrN(Keys::MaxHostKeyChars, 'h'), TEXT("3"), {}, true, 3 },
		{ "a host one longer", FString::ChrN(Keys::MaxHostKeyChars + 1, 'h'), TEXT("3"), {}, false, 0 },
	};
	for (const FCase& Case : Cases)
	{
		// The writer is member C in each row, whatever host the row names, so that the writer and
		// the named host can be told apart below.
		FHostMigrationMemberValues Values = Member(TEXT("C"));
		Values.WriterIdText = TEXT("net|C");
		Values.Host = Case.Host;
		Values.HostEpoch = Case.Epoch;
		Values.HostEpochNumber = Case.EpochNumber;
		FHostMigrationPlacement Placement;
		// Fatal on a mismatch, because the checks that follow read Placement, which is only
		// meaningful after a successful read.
		ASSERT_EQ(Keys::ReadPlacement(Values, Placement), Case.bRead) << Case.Name;
		if (!Case.bRead) { continue; }
		EXPECT_EQ(Placement.HostKey, Case.Host) << Case.Name;
		EXPECT_EQ(Placement.Epoch, Case.ReadEpoch) << Case.Name;
		// The member is the one the lobby lists, whatever it names.
		EXPECT_TRUE(Keys::NamesMember(TEXT("net|C"), Placement)) << Case.Name;
		// Only the part after the last bar is compared, so another prefix before C still names the
		// same member. The next line checks that B, the host named in most accepted rows, is not
		// mistaken for the writer.
		EXPECT_TRUE(Keys::NamesMember(TEXT("other|C"), Placement)) << Case.Name;
		EXPECT_FALSE(Keys::NamesMember(TEXT("net|B"), Placement)) << Case.Name;
	}
	// Matches on the tail and without regard to case: "net|B" is reduced to B, which equals b.
	EXPECT_TRUE(Keys::SameHostKey(TEXT("net|B"), TEXT("b")));
	EXPECT_TRUE(Keys::SameHostKey(TEXT("765"), TEXT("765")));
	EXPECT_FALSE(Keys::SameHostKey(TEXT("net|B"), TEXT("net|C")));
	// Two empty keys do not match, so two members that name no host are not taken to be playing on
	// the same one.
	EXPECT_FALSE(Keys::SameHostKey(TEXT(""), TEXT("")));
}

TEST(MemberKeys, AnnouncementsFollowEachChannelsRules)
{
	using EChannel = EHostMigrationKeyChannel;
	using ERead = EHostMigrationAnnouncementRead;
	struct FCase
	{
		const char* Name;
		EChannel Channel;
		FHostMigrationMemberValues Values;
		ERead Read;
		// This field and the three after it are compared only when Read is Announced. The other
		// rows fill them with empty text and 0.
		const TCHAR* HostKey;
		const TCHAR* Address;
		int32 Epoch;
		int32 Players;
	};
	// Takes the values by copy, applies the edit to the copy and returns it, so each row starts
	// from an unchanged base member and shows only what differs.
	auto With = [](FHostMigrationMemberValues Values, TFunction<void(FHostMigrationMemberValues&)> Edit) { Edit(Values); return Values; };
	const FHostMigrationMemberValues SteamMember = With(Member(TEXT("76561197960265729")), [](FHostMigrationMemberValues& V) { V.Addr = TEXT("steam.76561197960265729"); V.Epoch = TEXT("2"); V.Players = TEXT("3"); });
	const FHostMigrationMemberValues EOSMember = With(Member(TEXT("0002aaaa")), [](FHostMigrationMemberValues& V) { V.Addr = TEXT("EOS:0002aaaa"); V.Epoch = TEXT("4"); V.Players = TEXT("2"); });
	FHostMigrationMemberValues CrossMember;
	// The first id is empty on purpose: the expected key is the second, so an empty writer id must
	// be passed over and not used as a key.
	CrossMember.WriterIds = { TEXT(""), TEXT("76561197960265729") };
	// The member's whole id, prefix included. An hm_id equal to this text is taken as the key in
	// full, where the plain writer id would otherwise serve.
	CrossMember.WriterIdText = TEXT("Steam:76561197960265729");
	CrossMember.Addr = TEXT("steam.76561197960265729:7777");

	// Steam keys the host by its member id and ignores hm_id. The other two use hm_id only when it
	// names the writer, as EOSCore|0002AAAA does for 0002aaaa; an id of someone else falls back to
	// the writer's own. Steam without an epoch announces nothing, while the cross-platform channel
	// needs only an address and reads missing numbers as 0. An integer attribute wins over text,
	// so PlayersNumber 3 beats "9", and an epoch of 5000000000 stops at the int32 maximum.
	const FCase Cases[] = {
		{ "Steam keys by the member's id", EChannel::Steam, With(SteamMember, [](FHostMigrationMemberValues& V) { V.Id = TEXT("someone-else"); }), ERead::Announced, TEXT("76561197960265729"), TEXT("steam.76561197960265729"), 2, 3 },
		{ "Steam without an epoch", EChannel::Steam, With(SteamMember, [](FHostMigrationMemberValues& V) { V.Epoch.Reset(); }), ERead::None, TEXT(""), TEXT(""), 0, 0 },
		{ "EOS brackets a bare address", EChannel::EOS, EOSMember, ERead::Announced, TEXT("0002aaaa"), TEXT("[EOS:0002aaaa]"), 4, 2 },
		{ "EOS keeps a bracketed one", EChannel::EOS, With(EOSMember, [](FHostMigrationMemberValues& V) { V.Addr = TEXT("[EOS:0002aaaa:GameNetDriver:26]"); }), ERead::Announced, TEXT("0002aaaa"), TEXT("[EOS:0002aaaa:GameNetDriver:26]"), 4, 2 },
		{ "EOS hm_id naming the writer", EChannel::EOS, With(EOSMember, [](FHostMigrationMemberValues& V) { V.Id = TEXT("EOSCore|0002AAAA"); }), ERead::Announced, TEXT("EOSCore|0002AAAA"), TEXT("[EOS:0002aaaa]"), 4, 2 },
		{ "EOS hm_id naming another player", EChannel::EOS, With(EOSMember, [](FHostMigrationMemberValues& V) { V.Id = TEXT("EOSCore|0002bbbb"); }), ERead::Announced, TEXT("0002aaaa"), TEXT("[EOS:0002aaaa]"), 4, 2 },
		{ "EOS epoch past 32 bits saturates", EChannel::EOS, With(EOSMember, [](FHostMigrationMemberValues& V) { V.Epoch = TEXT("99999999999"); }), ERead::Announced, TEXT("0002aaaa"), TEXT("[EOS:0002aaaa]"), std::numeric_limits<int32>::max(), 2 },
		{ "an address with options", EChannel::EOS, With(EOSMember, [](FHostMigrationMemberValues& V) { V.Addr = TEXT("EOS:0002aaaa?listen"); }), ERead::RefusedAddress, TEXT(""), TEXT(""), 0, 0 },
		{ "an address with a fragment", EChannel::Steam, With(SteamMember, [](FHostMigrationMemberValues& V) { V.Addr = TEXT("steam.1#x"); }), ERead::RefusedAddress, TEXT(""), TEXT(""), 0, 0 },
		{ "an address with a space", EChannel::Steam, With(SteamMember, [](FHostMigrationMemberValues& V) { V.Addr = TEXT("steam.1 x"); }), ERead::RefusedAddress, TEXT(""), TEXT(""), 0, 0 },
		{ "an address with a control character", EChannel::Steam, With(SteamMember, [](FHostMigrationMemberValues& V) { V.Addr = TEXT("steam.1\x01"); }), ERead::RefusedAddress, TEXT(""), TEXT(""), 0, 0 },
		{ "cross-platform needs only the address", EChannel::Tandemora, CrossMember, ERead::Announced, TEXT("76561197960265729"), TEXT("steam.76561197960265729:7777"), 0, 0 },
		{ "cross-platform numbers as attributes", EChannel::Tandemora, With(CrossMember, [](FHostMigrationMemberValues& V) { V.EpochNumber = 5000000000ll; V.PlayersNumber = 3; V.Players = TEXT("9"); }), ERead::Announced, TEXT("76561197960265729"), TEXT("steam.76561197960265729:7777"), std::numeric_limits<int32>::max(), 3 },
		{ "cross-platform numbers as text", EChannel::Tandemora, With(CrossMember, [](FHostMigrationMemberValues& V) { V.Epoch = TEXT("6"); V.Players = TEXT("2"); }), ERead::Announced, TEXT("76561197960265729"), TEXT("steam.76561197960265729:7777"), 6, 2 },
		{ "cross-platform hm_id as the whole id", EChannel::Tandemora, With(CrossMember, [](FHostMigrationMemberValues& V) { V.Id = TEXT("Steam:76561197960265729"); }), ERead::Announced, TEXT("Steam:76561197960265729"), TEXT("steam.76561197960265729:7777"), 0, 0 },
		{ "cross-platform hm_id of another", EChannel::Tandemora, With(CrossMember, [](FHostMigrationMemberValues& V) { V.Id = TEXT("Steam:76561197960265730"); }), ERead::Announced, TEXT("76561197960265729"), TEXT("steam.76561197960265729:7777"), 0, 0 },
		{ "cross-platform cleared", EChannel::Tandemora, With(CrossMember, [](FHostMigrationMemberValues& V) { V.Addr.Reset(); V.Id = TEXT("Steam:76561197960265729"); }), ERead::None, TEXT(""), TEXT(""), 0, 0 },
	};
	for (const FCase& Case : Cases)
	{
		FHostMigrationAnnouncement Announcement;
		// No ownership check is passed here, so these rows test only the form of the address and
		// the choice of key. The next test supplies the check.
		const ERead Read = Keys::ReadAnnouncement(Case.Channel, Case.Values, nullptr, Announcement);
		EXPECT_EQ(Read, Case.Read) << Case.Name;
		// Without an announcement there are no fields to compare.
		if (Read != ERead::Announced) { continue; }
		EXPECT_EQ(Announcement.HostKey, FString(Case.HostKey)) << Case.Name;
		EXPECT_EQ(Announcement.Address, FString(Case.Address)) << Case.Name;
		EXPECT_EQ(Announcement.Epoch, Case.Epoch) << Case.Name;
		EXPECT_EQ(Announcement.NumPlayers, Case.Players) << Case.Name;
	}
}

TEST(MemberKeys, AnAddressThatIsNotTheWritersOwnIsRefused)
{
	// A member whose id ends in 730 announces the address that ends in 729, so the address is well
	// formed and only its owner is wrong.
	FHostMigrationMemberValues Forger = Member(TEXT("76561197960265730"));
	Forger.Addr = TEXT("steam.76561197960265729");
	Forger.Epoch = TEXT("9");
	// Stands in for the channel's ownership rule and accepts the one address that belongs to this
	// writer.
	auto OwnSteamAddress = [](const FString& Address) { return Address == TEXT("steam.76561197960265730"); };
	FHostMigrationAnnouncement Announcement;
	// A marker value: finding it again after the refusal shows that a refused read leaves the
	// caller's announcement as it was.
	Announcement.HostKey = TEXT("untouched");
	EXPECT_EQ(Keys::ReadAnnouncement(EHostMigrationKeyChannel::Steam, Forger, OwnSteamAddress, Announcement), EHostMigrationAnnouncementRead::RefusedAddress);
	EXPECT_EQ(Announcement.HostKey, FString(TEXT("untouched")));
	// Only the address changes between the two reads, so the refusal above was due to the address
	// and not to the id or the epoch.
	Forger.Addr = TEXT("steam.76561197960265730");
	EXPECT_EQ(Keys::ReadAnnouncement(EHostMigrationKeyChannel::Steam, Forger, OwnSteamAddress, Announcement), EHostMigrationAnnouncementRead::Announced);
	EXPECT_EQ(Announcement.Epoch, 9);
}

TEST(MemberKeys, HeartbeatAndLoadingReadTheirKeys)
{
	using EChannel = EHostMigrationKeyChannel;
	FHostMigrationMemberValues Values = Member(TEXT("1"));
	// Starts at -1, a value none of the reads below should produce, so a successful read visibly
	// replaces it.
	int32 Beat = -1;
	// A heartbeat that was never set is reported as absent. This differs from text without digits,
	// which further down reads successfully as 0.
	EXPECT_FALSE(Keys::ReadHeartbeat(Values, Beat));
	Values.Beat = TEXT("12ab");
	ASSERT_TRUE(Keys::ReadHeartbeat(Values, Beat));
	EXPECT_EQ(Beat, 12);
	Values.Beat = TEXT("x");
	ASSERT_TRUE(Keys::ReadHeartbeat(Values, Beat));
	EXPECT_EQ(Beat, 0);

	struct FCase { EChannel Channel; const TCHAR* Loading; int32 Epoch; bool bLoading; };
	// A member counts as loading when its value is at least the epoch asked about: 3 covers epochs
	// 1 and 3 but not 4. Steam clears the key with empty text, so "0" is a real epoch there,
	// whereas EOS clears it with "0" and that must read as not loading. The cross-platform channel
	// writes no loading key, so even "9" is ignored.
	const FCase Cases[] = {
		{ EChannel::Steam, TEXT("3"), 1, true },
		{ EChannel::Steam, TEXT("3"), 3, true },
		{ EChannel::Steam, TEXT("3"), 4, false },
		{ EChannel::Steam, TEXT(""), 0, false },
		{ EChannel::Steam, TEXT("0"), 0, true },
		{ EChannel::EOS, TEXT("0"), 0, false },
		{ EChannel::EOS, TEXT("0"), 1, false },
		{ EChannel::EOS, TEXT("2"), 2, true },
		{ EChannel::Tandemora, TEXT("9"), 1, false },
	};
	for (const FCase& Case : Cases)
	{
		// Only this field changes from row to row. The heartbeat text left from above has no part
		// in the answer.
		Values.Loading = Case.Loading;
		EXPECT_EQ(Keys::IsLoading(Case.Channel, Values, Case.Epoch), Case.bLoading) << (int32)Case.Channel << " " << Case.Loading << " " << Case.Epoch;
	}
}

TEST(MemberKeys, BestHostByEachRankingAndTiesKeepTheEarlier)
{
	const auto Make = [](const TCHAR* Key, int32 InEpoch, int32 Players) { FHostMigrationAnnouncement A; A.HostKey = Key; A.Epoch = InEpoch; A.NumPlayers = Players; return A; };
	// The expected values are indices into Hosts, or INDEX_NONE when there is no host to pick.
	struct FCase { TArray<FHostMigrationAnnouncement> Hosts; int32 EpochFirst; int32 PlayersFirst; };
	// In the fourth row y, z and w share the top epoch 4, and z and w also share 5 players; the
	// earlier of those two wins, giving index 2 in both rankings. In the second row x leads by
	// epoch 2 over 1 and y by players 4 over 3, so the rankings disagree. The last row sets the
	// int32 minimum against 0: comparing by subtraction would overflow there and could pick the
	// wrong host.
	const FCase Cases[] = {
		{ {}, INDEX_NONE, INDEX_NONE },
		{ { Make(TEXT("x"), 2, 3), Make(TEXT("y"), 1, 4) }, 0, 1 },
		{ { Make(TEXT("x"), 3, 4), Make(TEXT("y"), 3, 4) }, 0, 0 },
		{ { Make(TEXT("x"), 3, 2), Make(TEXT("y"), 4, 1), Make(TEXT("z"), 4, 5), Make(TEXT("w"), 4, 5) }, 2, 2 },
		{ { Make(TEXT("x"), std::numeric_limits<int32>::min(), 0), Make(TEXT("y"), 0, std::numeric_limits<int32>::min()) }, 1, 0 },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Keys::PickBestHost(Case.Hosts, Keys::ERanking::EpochFirst), Case.EpochFirst);
		EXPECT_EQ(Keys::PickBestHost(Case.Hosts, Keys::ERanking::PlayersFirst), Case.PlayersFirst);
	}
}

TEST(MemberKeys, TextsForTheLogStayOnOneLine)
{
	// The line break in the input becomes a backslash and an n, so the text after it cannot pass
	// for a log line of its own.
	EXPECT_EQ(Keys::ForLog(TEXT("steam.1\nLogHostMigration: fake")), FString(TEXT("steam.1\\nLogHostMigration: fake")));
	// Of 100 bytes the first 64 are kept and the other 36 are only counted.
	EXPECT_EQ(Keys::ForLog(FString::ChrN(100, 'a')), FString::ChrN(64, 'a') + TEXT("\\...(36 more bytes)"));
	// A C1 control, a line separator and a malformed byte are escaped like a C0 control.
	EXPECT_EQ(Keys::ForLog(TEXT("a\xC2\x85" "b\xE2\x80\xA8" "c\xFF" "d")), FString(TEXT("a\\u0085b\\u2028c\\xFFd")));
	// The cut falls between characters: 63 letters and a two-byte one stay whole.
	const FString Wide = FString::ChrN(63, 'a') + TEXT("\xC3\xA9\xC3\xA9");
	// The text is 63 letters and two characters of two bytes each, 67 bytes in all. Byte 64 falls
	// inside the first of them, so that one is kept whole, which makes 65 bytes, and the remaining
	// 2 are counted.
	EXPECT_EQ(Keys::ForLog(Wide), FString::ChrN(63, 'a') + TEXT("\xC3\xA9\\...(2 more bytes)"));
	// At 65 bytes this is over the limit of 64, but nothing is left once the last character has
	// been kept whole, so no marker is added.
	EXPECT_EQ(Keys::ForLog(FString::ChrN(63, 'a') + TEXT("\xC3\xA9")), FString::ChrN(63, 'a') + TEXT("\xC3\xA9"));
	// Cuts after the last bar, not the first. Text without a bar comes back whole.
	EXPECT_EQ(Keys::IdTail(TEXT("a|b|c")), FString(TEXT("c")));
	EXPECT_EQ(Keys::IdTail(TEXT("abc")), FString(TEXT("abc")));
}

TEST(MemberKeys, APlainAddressHasNoWhiteSpaceOrControlInAnyEncoding)
{
	struct FCase { const TCHAR* Name; const TCHAR* Address; bool bPlain; };
	// The strings are UTF-8 and have to be judged by whole characters. C4 81 encodes U+0101, a
	// letter, although its low byte alone would look like a control. Spaces and controls beyond
	// ASCII are refused like the ASCII ones. So are bytes that do not decode: a continuation byte
	// with no lead, a three-byte sequence cut to two, and C0 A0, which is the ordinary space in an
	// overlong form.
	const FCase Cases[] = {
		{ TEXT("steam address"), TEXT("steam.76561198000000001"), true },
		{ TEXT("EOS address"), TEXT("[EOS:0002aabb:GameNetDriver:97]"), true },
		{ TEXT("a letter beyond ASCII"), TEXT("host-\xC3\xA9:7777"), true },
		{ TEXT("a letter whose low byte is a control"), TEXT("host\xC4\x81"), true },
		{ TEXT("empty"), TEXT(""), false },
		{ TEXT("space"), TEXT("steam.1 2"), false },
		{ TEXT("tab"), TEXT("steam.1\t2"), false },
		{ TEXT("query"), TEXT("steam.1?listen"), false },
		{ TEXT("fragment"), TEXT("steam.1#x"), false },
		{ TEXT("DEL"), TEXT("steam.1\x7F"), false },
		{ TEXT("no-break space"), TEXT("steam.1\xC2\xA0"), false },
		{ TEXT("ideographic space"), TEXT("steam.1\xE3\x80\x80"), false },
		{ TEXT("em space"), TEXT("steam.1\xE2\x80\x83"), false },
		{ TEXT("line separator"), TEXT("steam.1\xE2\x80\xA8"), false },
		{ TEXT("C1 next line"), TEXT("steam.1\xC2\x85"), false },
		{ TEXT("C1 control"), TEXT("steam.1\xC2\x9B"), false },
		{ TEXT("a stray continuation byte"), TEXT("steam.1\x80"), false },
		{ TEXT("a cut sequence"), TEXT("steam.1\xE3\x80"), false },
		{ TEXT("an overlong space"), TEXT("steam.1\xC0\xA0"), false },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Keys::IsPlainAddress(Case.Address), Case.bPlain) << Case.Name;
	}
}

TEST(MemberKeys, OwnAddressFormsPerChannel)
{
	using EChannel = EHostMigrationKeyChannel;
	// Own is the id or address the member really has, and bOwn says whether Address may count as
	// belonging to it.
	struct FCase { EChannel Channel; const TCHAR* Address; const TCHAR* Own; bool bOwn; };
	// Steam takes exactly "steam." and the id, in either case, so even a port makes it foreign.
	// EOS takes the bracketed form, where the id must end at a colon or the closing bracket:
	// otherwise abc would also match [EOS:abcd]. Anything after the bracket, or a character a
	// plain address may not have, is refused. The cross-platform channel compares the whole
	// address without regard to case. An empty own value matches nothing, not even an empty
	// address.
	const FCase Cases[] = {
		{ EChannel::Steam, TEXT("steam.1001"), TEXT("1001"), true },
		{ EChannel::Steam, TEXT("STEAM.1001"), TEXT("1001"), true },
		{ EChannel::Steam, TEXT("steam.1002"), TEXT("1001"), false },
		{ EChannel::Steam, TEXT("steam.1001?listen"), TEXT("1001"), false },
		{ EChannel::Steam, TEXT("steam.1001:7777"), TEXT("1001"), false },
		{ EChannel::Steam, TEXT("steam."), TEXT(""), false },
		{ EChannel::EOS, TEXT("[EOS:abc]"), TEXT("abc"), true },
		{ EChannel::EOS, TEXT("[EOS:abc:GameSession:7]"), TEXT("abc"), true },
		{ EChannel::EOS, TEXT("[EOS:abcd]"), TEXT("abc"), false },
		{ EChannel::EOS, TEXT("[EOS:abc] "), TEXT("abc"), false },
		{ EChannel::EOS, TEXT("[EOS:abc:x#y]"), TEXT("abc"), false },
		{ EChannel::Tandemora, TEXT("test.B"), TEXT("test.B"), true },
		{ EChannel::Tandemora, TEXT("test.b"), TEXT("test.B"), true },
		{ EChannel::Tandemora, TEXT("test.C"), TEXT("test.B"), false },
		{ EChannel::Tandemora, TEXT(""), TEXT(""), false },
	};
	for (const FCase& Case : Cases)
	{
		// The channel is printed as its number beside the address, since these rows have no name
		// to identify them by.
		EXPECT_EQ(Keys::IsOwnAddress(Case.Channel, Case.Address, Case.Own), Case.bOwn) << int32(Case.Channel) << " " << FString(Case.Address).ToStdString();
	}
}
