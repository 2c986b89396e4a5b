/*
 * Lets host migration use the lobby as a channel that outlives the game connection: each player
 * writes attributes on its own member record, and the others read them. The contract operations
 * take a fresh lobby copy through GetLobby on each call, and give up when there is no lobby.
 * Separately, a one-second tick passes one lobby copy through a fixed series of steps that publish
 * this player's id, follow the match, hand the lobby over and notice a lost host. These steps
 * share remembered members, followed addresses and markers that stop a request from being
 * repeated. Ids bound by the services outrank what a member wrote about itself.
 */
#include "HostMigrationAdapter_Tandemora.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "Engine/WorldContext.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationLog.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSubsystem.h"
#include "TandemoraSubsystem.h"

namespace Keys = HostMigrationMemberKeys;

namespace
{
	constexpr float TickSeconds = 1.0f;
	// Shared by promoting a member and moving the match address, so neither is asked for again on
	// each tick while the lobby has yet to show the result.
	constexpr double HandOverSeconds = 5.0;
	// With a one-second tick, a host that vanishes between ticks is treated as lost roughly one to
	// two seconds later.
	constexpr int32 MissesForLoss = 2;
	// Once the set is full, new keys are refused rather than old ones dropped, so a host already
	// recorded is not forgotten.
	constexpr int32 MaxAnnouncedMembers = 1024;
	/** At most this many followed addresses are remembered (they come from other players). */
	constexpr int32 MaxFollowedAddresses = 64;

	/** The world is on its way somewhere: a join or travel in flight. */
	bool IsTravelling(const UWorld& World)
	{
		// Either sign is enough: PendingNetGame exists while a connection is being made, and
		// TravelURL is filled from the request until the engine takes it up. Without an engine or
		// context the world counts as not travelling.
		const FWorldContext* Context = GEngine != nullptr ? GEngine->GetWorldContextFromWorld(&World) : nullptr;
		return Context != nullptr && (Context->PendingNetGame != nullptr || !Context->TravelURL.IsEmpty());
	}

	// Points into Member, so it is valid only as long as that record. Null means the key was not
	// written, which lets ReadMember tell a missing number from a written zero.
	const FTandemoraAttribute* FindAttribute(const FTandemoraLobbyMember& Member, const TCHAR* Key)
	{
		return AttributeMapFind(Member.Attributes, Key);
	}

	// A missing attribute and an empty one both read as empty text, so callers treat a blanked
	// announcement like one that was not made.
	FString AttributeText(const FTandemoraLobbyMember& Member, const TCHAR* Key)
	{
		const FTandemoraAttribute* Attribute = FindAttribute(Member, Key);
		return Attribute != nullptr ? Attribute->ToString() : FString();
	}

	FTandemoraAttribute Text(const FString& Value)
	{
		FTandemoraAttribute Attribute;
		Attribute.Type = ETandemoraAttributeType::String;
		Attribute.StringValue = Value;
		return Attribute;
	}

	FTandemoraAttribute Number(int64 Value)
	{
		FTandemoraAttribute Attribute;
		Attribute.Type = ETandemoraAttributeType::Int;
		Attribute.IntValue = Value;
		return Attribute;
	}

	/** The key layer's writes as the core's attribute map. */
	FTandemoraAttributeMap ToAttributes(const TArray<FHostMigrationKeyWrite>& Writes)
	{
		FTandemoraAttributeMap Attributes;
		for (const FHostMigrationKeyWrite& Write : Writes)
		{
			AttributeMapAdd(Attributes, Write.Key, Write.Kind == FHostMigrationKeyWrite::EKind::Number ? Number(Write.Number) : Text(Write.Text));
		}
		return Attributes;
	}

	// Format is printed as a plain prefix before the error message, not as a format string. It is
	// copied into the callback, which may run after the caller has returned.
	FTandemoraErrorCallback WarnOnFailure(const TCHAR* Format)
	{
		const FString What(Format);
		return FTandemoraErrorCallback([What](const FTandemoraError& Error)
			{
				if (Error.Result != ETandemoraResult::Success)
				{
					UE_LOG(LogHostMigration, Warning, TEXT("%s%s"), *What, *EscapeForLog(Error.Message));
				}
			});
	}
}

// ---------------------------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------------------------

void UHostMigrationAdapter_Tandemora::Initialize(UHostMigrationSubsystem* InSubsystem)
{
	Super::Initialize(InSubsystem);
	TWeakObjectPtr<UHostMigrationAdapter_Tandemora> WeakThis(this);
	// The ticker holds only a weak pointer, so it does not keep the adapter alive. If the adapter
	// is gone the lambda returns false, which ends the ticker; TickLobby itself returns true on
	// both of its paths to keep it running.
	TickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationTandemoraLobby"), TickSeconds, [WeakThis](float DeltaSeconds)
		{
			UHostMigrationAdapter_Tandemora* Adapter = WeakThis.Get();
			return Adapter != nullptr && Adapter->TickLobby(DeltaSeconds);
		});
}

void UHostMigrationAdapter_Tandemora::Deinitialize()
{
	// Removed explicitly because the weak pointer would end the ticker only once this object is
	// destroyed, which garbage collection may delay well past this call.
	FTSTicker::RemoveTicker(TickerHandle);
	TickerHandle.Reset();
	Super::Deinitialize();
}

UTandemoraSubsystem* UHostMigrationAdapter_Tandemora::GetTandemoraSubsystem() const
{
	const UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	const UGameInstance* GameInstance = Owner != nullptr ? Owner->GetGameInstance() : nullptr;
	return GameInstance != nullptr ? Cast<UTandemoraSubsystem>(GameInstance->GetSubsystemBase(UTandemoraSubsystem::StaticClass())) : nullptr;
}

// The returned pointer doubles as the test for being in a lobby: it is null without a subsystem or
// with an empty lobby id. OutLobby is a copy, so attributes written later do not show up in it
// until it is fetched again.
UTandemoraSubsystem* UHostMigrationAdapter_Tandemora::GetLobby(FTandemoraLobby& OutLobby) const
{
	UTandemoraSubsystem* Core = GetTandemoraSubsystem();
	if (Core == nullptr) { return nullptr; }
	OutLobby = Core->GetCurrentLobby();
	return OutLobby.LobbyId.IsEmpty() ? nullptr : Core;
}

FUniqueNetIdRepl UHostMigrationAdapter_Tandemora::GetLocalNetId() const
{
	const UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	return Owner != nullptr ? Owner->GetLocalPlayerId() : FUniqueNetIdRepl();
}

// ---------------------------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------------------------

FString UHostMigrationAdapter_Tandemora::MemberKey(const FTandemoraLobbyMember& Member)
{
	// The product user id wins when there is one, and the platform id stands in for a member
	// without it. Users of the key lower its case before storing or looking it up.
	return !Member.UserId.ProductUserId.IsEmpty() ? Member.UserId.ProductUserId : Member.UserId.PlatformUserId;
}

FHostMigrationMemberValues UHostMigrationAdapter_Tandemora::ReadMember(const FTandemoraLobbyMember& Member)
{
	FHostMigrationMemberValues Values;
	// The bound ids travel with the written values so that a claimed id can be checked against the
	// member who wrote it, as FindMemberByNetId does with NamesWriter.
	Values.WriterIds = { Member.UserId.ProductUserId, Member.UserId.PlatformUserId };
	Values.WriterIdText = Member.UserId.ToString();
	Values.Addr = AttributeText(Member, Keys::Addr);
	Values.Id = AttributeText(Member, Keys::Id);
	Values.NetId = AttributeText(Member, Keys::NetId);
	// The epoch and player numbers are set only when their attribute exists; otherwise the
	// struct's own defaults stay and mark them as unwritten.
	if (const FTandemoraAttribute* Epoch = FindAttribute(Member, Keys::Epoch)) { Values.EpochNumber = Epoch->AsInt64(); }
	if (const FTandemoraAttribute* Players = FindAttribute(Member, Keys::Players)) { Values.PlayersNumber = Players->AsInt64(); }
	Values.Host = AttributeText(Member, Keys::Host);
	if (const FTandemoraAttribute* HostEpoch = FindAttribute(Member, Keys::HostEpoch)) { Values.HostEpochNumber = HostEpoch->AsInt64(); }
	return Values;
}

// Makes up to three full passes instead of one, so the kind of match decides and not the list
// order: for "77", a later member with product user id "77" beats an earlier one with platform id
// "77". The result points into Lobby.Members, so the caller's lobby copy must outlive it.
const FTandemoraLobbyMember* UHostMigrationAdapter_Tandemora::FindMemberByNetId(const FTandemoraLobby& Lobby, const FString& NetIdText)
{
	if (NetIdText.IsEmpty()) { return nullptr; }
	const FString Suffix = Keys::IdTail(NetIdText);
	// The ids the services bind come first, in their order: a member found by what it wrote never
	// stands in for one the lobby lists under the id itself.
	const auto Find = [&Lobby](auto&& Names) { return Lobby.Members.FindByPredicate(Names); };
	// Empty ids are refused first, since a member without a product user id would otherwise match
	// an empty suffix.
	const auto SameId = [&Suffix](const FString& Id) { return !Id.IsEmpty() && Id.Equals(Suffix, ESearchCase::IgnoreCase); };
	if (const FTandemoraLobbyMember* ByProductUserId = Find([&](const FTandemoraLobbyMember& Member) { return SameId(Member.UserId.ProductUserId); }))
	{
		return ByProductUserId;
	}
	if (const FTandemoraLobbyMember* ByPlatformUserId = Find([&](const FTandemoraLobbyMember& Member) { return SameId(Member.UserId.PlatformUserId); }))
	{
		return ByPlatformUserId;
	}
	// A member's "hm_netid" finds it only when it names the member itself: no one takes on another's id.
	return Find([&](const FTandemoraLobbyMember& Member)
	{
		const FString NetId = AttributeText(Member, Keys::NetId);
		return !NetId.IsEmpty() && NetId.Equals(NetIdText, ESearchCase::IgnoreCase) && Keys::NamesWriter(NetId, ReadMember(Member));
	});
}

// Null when the member list does not hold the local user. Callers need to allow for that:
// GetLocalHostAddress falls back to the local user id, and CheckHostStillInLobby stops counting
// misses.
const FTandemoraLobbyMember* UHostMigrationAdapter_Tandemora::FindLocalMember(const FTandemoraLobby& Lobby, const UTandemoraSubsystem& Core) const
{
	const FTandemoraUserId Local = Core.GetLocalUser();
	return Lobby.Members.FindByPredicate([&Local](const FTandemoraLobbyMember& Member) { return UserIdEquals(Member.UserId, Local); });
}

bool UHostMigrationAdapter_Tandemora::HasWithdrawnAnnouncement(const FTandemoraLobby& Lobby, const FTandemoraLobbyMember& Member) const
{
	// Withdrawn means seen with an address earlier in this same lobby and without one now. A host
	// recorded on one tick whose address is blank on the next is withdrawn; a player who was not
	// seen announcing is not. Announcing again reverses it, because the test reads the current
	// attribute.
	return GetTandemoraSubsystem() != nullptr && AnnouncedLobbyId.Equals(Lobby.LobbyId, ESearchCase::IgnoreCase)
		&& AnnouncedMembers.Contains(MemberKey(Member).ToLower()) && AttributeText(Member, Keys::Addr).IsEmpty();
}

bool UHostMigrationAdapter_Tandemora::IsHostAtAddress(const FTandemoraLobby& Lobby, const UTandemoraSubsystem& Core, const FTandemoraLobbyMember& Member, const FString& Address) const
{
	// Only the member's own match address counts: an "hm_addr" naming another's would let a
	// member keep a lost host looking present.
	return !HasWithdrawnAnnouncement(Lobby, Member) && Core.GetLobbyMatchAddress(Member.UserId).Equals(Address, ESearchCase::IgnoreCase);
}

void UHostMigrationAdapter_Tandemora::AnnouncementsOf(const FTandemoraLobby& Lobby, const UTandemoraSubsystem& Core, TArray<FHostMigrationAnnouncement>& OutHosts) const
{
	for (const FTandemoraLobbyMember& Member : Lobby.Members)
	{
		Announcements.Append(EHostMigrationKeyChannel::Tandemora, ReadMember(Member), Core.GetLobbyMatchAddress(Member.UserId), OutHosts);
	}
}

// ---------------------------------------------------------------------------------------------
// Contract operations
// ---------------------------------------------------------------------------------------------

EHostMigrationPresence UHostMigrationAdapter_Tandemora::GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const
{
	FTandemoraLobby Lobby;
	// Unknown is kept apart from Gone: having no lobby says nothing about the player, while a
	// lobby that does not list them does.
	if (!PlayerId.IsValid() || GetLobby(Lobby) == nullptr) { return EHostMigrationPresence::Unknown; }
	const FTandemoraLobbyMember* Member = FindMemberByNetId(Lobby, PlayerId.ToString());
	// A host that took back its announcement counts as Gone even while it is still listed as a
	// member.
	return Member == nullptr || HasWithdrawnAnnouncement(Lobby, *Member) ? EHostMigrationPresence::Gone : EHostMigrationPresence::Present;
}

FString UHostMigrationAdapter_Tandemora::GetConnectAddress(const FHostMigrationCandidate& Candidate) const
{
	FTandemoraLobby Lobby;
	UTandemoraSubsystem* Core = GetLobby(Lobby);
	// A candidate without a valid id becomes empty text, which FindMemberByNetId answers with
	// null, so the address comes back empty.
	const FTandemoraLobbyMember* Member = Core != nullptr ? FindMemberByNetId(Lobby, Candidate.NetId.IsValid() ? Candidate.NetId.ToString() : FString()) : nullptr;
	return Member != nullptr ? Core->GetLobbyMatchAddress(Member->UserId) : FString();
}

FString UHostMigrationAdapter_Tandemora::GetLocalHostAddress() const
{
	FTandemoraLobby Lobby;
	UTandemoraSubsystem* Core = GetLobby(Lobby);
	if (Core == nullptr) { return FString(); }
	const FTandemoraLobbyMember* Local = FindLocalMember(Lobby, *Core);
	return Core->GetLobbyMatchAddress(Local != nullptr ? Local->UserId : Core->GetLocalUser());
}

void UHostMigrationAdapter_Tandemora::PublishHostReady(int32 Epoch, int32 NumPlayers)
{
	FTandemoraLobby Lobby;
	UTandemoraSubsystem* Core = GetLobby(Lobby);
	if (Core == nullptr)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Tandemora adapter: not in a tandemora lobby, cannot announce the host"));
		return;
	}
	const FString Address = GetLocalHostAddress();
	const FUniqueNetIdRepl NetId = GetLocalNetId();
	const FString IdText = NetId.IsValid() ? NetId.ToString() : FString();
	Core->SetMemberAttributes(ToAttributes(Keys::PublishHostReady(EHostMigrationKeyChannel::Tandemora, Address, Epoch, NumPlayers, IdText)),
		FTandemoraErrorCallback([Address](const FTandemoraError& Error)
			{
				if (Error.Result != ETandemoraResult::Success)
				{
					UE_LOG(LogHostMigration, Warning, TEXT("Tandemora adapter: announcing %s failed: %s"), *EscapeForLog(Address), *EscapeForLog(Error.Message));
				}
			}));
	// Set as soon as the write is requested, not when it succeeds, so that
	// ClearStaleHostAnnouncement on a later tick does not take this process's own announcement for
	// a leftover.
	bAnnounced = true;
	UE_LOG(LogHostMigration, Log, TEXT("Tandemora adapter: announced %s for epoch %d (%d players)"), *EscapeForLog(Address), Epoch, NumPlayers);
}

void UHostMigrationAdapter_Tandemora::ClearHostReady()
{
	FTandemoraLobby Lobby;
	UTandemoraSubsystem* Core = GetLobby(Lobby);
	if (Core == nullptr) { return; }
	bAnnounced = false;
	Core->SetMemberAttributes(ToAttributes(Keys::ClearHostReady(EHostMigrationKeyChannel::Tandemora)), WarnOnFailure(TEXT("Tandemora adapter: clearing the host announcement failed: ")));
}

bool UHostMigrationAdapter_Tandemora::GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const
{
	FTandemoraLobby Lobby;
	UTandemoraSubsystem* Core = GetLobby(Lobby);
	// False means there is no lobby to ask; true with nothing added means the lobby was read and
	// held no usable announcement.
	if (Core == nullptr) { return false; }
	AnnouncementsOf(Lobby, *Core, OutHosts);
	return true;
}

void UHostMigrationAdapter_Tandemora::PublishPlayingOn(const FString& HostKey, int32 Epoch)
{
	FTandemoraLobby Lobby;
	UTandemoraSubsystem* Core = GetLobby(Lobby);
	if (Core == nullptr) { return; }
	Core->SetMemberAttributes(ToAttributes(Keys::PublishPlayingOn(EHostMigrationKeyChannel::Tandemora, HostKey, Epoch)),
		WarnOnFailure(TEXT("Tandemora adapter: publishing the host this player plays on failed: ")));
}

bool UHostMigrationAdapter_Tandemora::GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const
{
	FTandemoraLobby Lobby;
	if (GetLobby(Lobby) == nullptr) { return false; }
	TArray<FHostMigrationMemberValues> Members;
	for (const FTandemoraLobbyMember& Member : Lobby.Members)
	{
		Members.Add(ReadMember(Member));
	}
	Keys::AppendPlacements(Members, OutPlacements);
	return true;
}

// ---------------------------------------------------------------------------------------------
// The 1 s tick
// ---------------------------------------------------------------------------------------------

bool UHostMigrationAdapter_Tandemora::TickLobby(float)
{
	FTandemoraLobby Lobby;
	UTandemoraSubsystem* Core = GetLobby(Lobby);
	if (Core == nullptr)
	{
		// Forgetting this on leaving lets a return to the same lobby start afresh: the player id
		// is published again and addresses followed earlier may be tried once more.
		PublishedIdKey.Empty();
		AnnouncedLobbyId.Empty();
		AnnouncedMembers.Reset();
		FollowedHostAddresses.Reset();
		PendingFollowAddress.Empty();
		MissedHostTicks = 0;
		return true;
	}
	// The order matters. Announced members are recorded first because the withdrawal test in
	// CheckHostStillInLobby relies on them, and the stale announcement is handled before following
	// because it sets the LeftOverEpoch that FollowLeftoverMatchAddress passes on.
	UpdateAnnouncedMembers(Lobby);
	ClearStaleHostAnnouncement(Lobby, *Core);
	FollowLeftoverMatchAddress(Lobby, *Core);
	FollowTheMatchPlayers(Lobby, *Core);
	PublishPlayerId(Lobby, *Core);
	HandLobbyToHost(Lobby, *Core);
	CheckHostStillInLobby(Lobby, *Core);
	return true;
}

void UHostMigrationAdapter_Tandemora::UpdateAnnouncedMembers(const FTandemoraLobby& Lobby)
{
	// Records belong to one lobby; carried into another, they would make a member who hosted there
	// look like one who withdrew here.
	if (!AnnouncedLobbyId.Equals(Lobby.LobbyId, ESearchCase::IgnoreCase))
	{
		AnnouncedLobbyId = Lobby.LobbyId;
		AnnouncedMembers.Reset();
	}
	for (const FTandemoraLobbyMember& Member : Lobby.Members)
	{
		// Bounded: members come and go, and their ids come from the lobby, not from what they wrote.
		if (!AttributeText(Member, Keys::Addr).IsEmpty() && AnnouncedMembers.Num() < MaxAnnouncedMembers) { AnnouncedMembers.Add(MemberKey(Member).ToLower()); }
	}
}

void UHostMigrationAdapter_Tandemora::ClearStaleHostAnnouncement(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core)
{
	// While this process has announced nothing, an address on its own member record must come from
	// before. The lobby is marked as checked only once a leftover is found, so until then each
	// tick looks again.
	if (bAnnounced || StaleCheckedLobbyId.Equals(Lobby.LobbyId, ESearchCase::IgnoreCase)) { return; }
	const FTandemoraLobbyMember* Local = FindLocalMember(Lobby, Core);
	if (Local == nullptr || AttributeText(*Local, Keys::Addr).IsEmpty()) { return; }
	// Marked before clearing, because the next tick's lobby may still show the old address and
	// would start the same clear again.
	StaleCheckedLobbyId = Lobby.LobbyId;
	const FTandemoraAttribute* Epoch = FindAttribute(*Local, Keys::Epoch);
	// The lower bound is applied in 64 bits, before narrowing: a stored -7 becomes -1, 5 stays 5,
	// and a missing epoch is -1 as well.
	LeftOverEpoch = Epoch != nullptr ? Keys::SaturateToInt32(FMath::Max<int64>(Epoch->AsInt64(), -1)) : -1;
	UE_LOG(LogHostMigration, Log, TEXT("Tandemora adapter: clearing a host announcement left in lobby %s by an earlier process"), *EscapeForLog(Lobby.LobbyId));
	ClearHostReady();
}

TArray<FHostMigrationAnnouncement> UHostMigrationAdapter_Tandemora::FollowableHosts(const FTandemoraLobby& Lobby, const UTandemoraSubsystem& Core) const
{
	const FString Own = GetLocalHostAddress();
	TArray<FHostMigrationAnnouncement> Hosts;
	AnnouncementsOf(Lobby, Core, Hosts);
	// Dropping the own address keeps a player from following itself, and dropping addresses
	// already followed lets the next host have a turn when one did not work out. Followed
	// addresses are stored in lower case, hence the lowered lookup.
	Hosts.RemoveAll([&](const FHostMigrationAnnouncement& Host)
		{ return Host.Address.Equals(Own, ESearchCase::IgnoreCase) || FollowedHostAddresses.Contains(Host.Address.ToLower()); });
	return Hosts;
}

void UHostMigrationAdapter_Tandemora::Follow(UTandemoraSubsystem& Core, const FString& Address)
{
	// At the limit the whole set is emptied, so the 65th address becomes its only entry and
	// earlier ones can be followed again.
	if (FollowedHostAddresses.Num() >= MaxFollowedAddresses)
	{
		FollowedHostAddresses.Reset();
	}
	// Recorded before the join starts, so a join that fails is not repeated on the next tick.
	FollowedHostAddresses.Add(Address.ToLower());
	PendingFollowAddress.Empty();
	Core.JoinMatchAt(Address);
}

void UHostMigrationAdapter_Tandemora::FollowLeftoverMatchAddress(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core)
{
	UWorld* World = GetWorld();
	// Applies only when the core names this machine as match host while its world runs no network
	// game. A join in flight also stops it, so a follow that is still connecting is not overtaken
	// by another.
	if (World == nullptr || World->GetNetMode() != NM_Standalone || !Core.IsLocalMatchHost() || IsTravelling(*World)) { return; }
	const UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	if (Owner == nullptr) { return; }
	// The host the match really plays on, by the rules FindHostInLobby uses: not the best claim.
	// One that failed this player is passed over for the next.
	FHostMigrationAnnouncement Best;
	// The leftover epoch counts only in the lobby where it was found: an epoch of 3 left in one
	// lobby is passed as -1 in another.
	if (!Owner->FindMatchHost(FollowableHosts(Lobby, Core), Lobby.Members.Num(), StaleCheckedLobbyId.Equals(Lobby.LobbyId, ESearchCase::IgnoreCase) ? LeftOverEpoch : -1, Best))
	{
		return;
	}
	UE_LOG(LogHostMigration, Log, TEXT("Tandemora adapter: the lobby's match address is left over from an earlier process; following the announced host at %s (epoch %d)"),
		*EscapeForLog(Best.Address), Best.Epoch);
	Follow(Core, Best.Address);
}

void UHostMigrationAdapter_Tandemora::FollowTheMatchPlayers(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core)
{
	UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	UWorld* World = GetWorld();
	// A client that came by the lobby's match address (a newcomer, or one the lobby sent on) and plays normally.
	const FString Current = Owner != nullptr && !Owner->GetHostAddress().IsEmpty() ? Owner->GetHostAddress() : Lobby.MatchAddress;
	// A client whose host is no longer at the lobby's match address has already moved and is left
	// alone. Any failed condition also drops the pending address, so the two sightings needed for
	// a move start over.
	if (Owner == nullptr || World == nullptr || World->GetNetMode() != NM_Client || Owner->GetState() != EHostMigrationState::Running || Owner->IsHosting()
		|| IsTravelling(*World) || Lobby.MatchAddress.IsEmpty() || !Current.Equals(Lobby.MatchAddress, ESearchCase::IgnoreCase))
	{
		PendingFollowAddress.Empty();
		return;
	}
	// Where the players say they are, against the host this player is on: only more of them move it.
	const TArray<FHostMigrationAnnouncement> Hosts = FollowableHosts(Lobby, Core);
	FHostMigrationAnnouncement Best;
	TArray<FHostMigrationPlacement> Placements;
	if (!Owner->FindMatchHost(Hosts, Lobby.Members.Num(), -1, Best, /*bPreferKnownHost*/ false) || Best.NumPlayers < 1
		|| Best.Address.Equals(Current, ESearchCase::IgnoreCase) || !GetMemberPlacements(Placements))
	{
		PendingFollowAddress.Empty();
		return;
	}
	TArray<FHostMigrationAnnouncement> Here;
	// Read again without the filter: FollowableHosts leaves out addresses already followed, and
	// after one follow the current host is among them. Its players would otherwise count as zero.
	AnnouncementsOf(Lobby, Core, Here);
	const FHostMigrationAnnouncement* Mine = Here.FindByPredicate([&Current](const FHostMigrationAnnouncement& Host) { return Host.Address.Equals(Current, ESearchCase::IgnoreCase); });
	const int32 HerePlayers = Mine != nullptr ? Owner->CountPlayersPlacedOn(Mine->HostKey, Mine->Epoch, Placements, TArray<FUniqueNetIdRepl>()) : 0;
	// A tie keeps the player in place: 3 here against 3 there stays, 3 against 4 goes on. A
	// current host without an announcement counts as 0, so a single player elsewhere is enough.
	if (HerePlayers >= Best.NumPlayers)
	{
		PendingFollowAddress.Empty();
		return;
	}
	// Seen on two ticks in a row: a value not yet written again after a move does not move anyone.
	if (!PendingFollowAddress.Equals(Best.Address, ESearchCase::IgnoreCase))
	{
		// The first sighting only stores the address. Seeing B, then C, then C again stores B,
		// replaces it with C, and follows C on the third tick.
		PendingFollowAddress = Best.Address;
		return;
	}
	UE_LOG(LogHostMigration, Log, TEXT("Tandemora adapter: the match's players are at %s (epoch %d), not at %s where the lobby's match address sent this player; following them"),
		*Keys::ForLog(Best.Address), Best.Epoch, *Keys::ForLog(Current));
	Follow(Core, Best.Address);
}

void UHostMigrationAdapter_Tandemora::PublishPlayerId(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core)
{
	const FUniqueNetIdRepl NetId = GetLocalNetId();
	if (!NetId.IsValid()) { return; }
	const FString IdText = NetId.ToString();
	// Joining the lobby and id text makes a change of either one publish again.
	const FString Key = Lobby.LobbyId + IdText;
	if (Key == PublishedIdKey) { return; }
	const FTandemoraLobbyMember* Local = FindLocalMember(Lobby, Core);
	const bool bAlreadyPublished = Local != nullptr && AttributeText(*Local, Keys::NetId) == IdText;
	// Marked before the request goes out, so later ticks do not send it again while it is in
	// flight, and a callback that runs within the call can still clear the mark.
	PublishedIdKey = Key;
	if (bAlreadyPublished) { return; }
	TWeakObjectPtr<UHostMigrationAdapter_Tandemora> WeakThis(this);
	Core.SetMemberAttributes(ToAttributes(Keys::PublishPlayerId(IdText)), FTandemoraErrorCallback([WeakThis, Key](const FTandemoraError& Error)
		{
			if (Error.Result == ETandemoraResult::Success) { return; }
			UE_LOG(LogHostMigration, Warning, TEXT("Tandemora adapter: publishing the player id failed: %s"), *EscapeForLog(Error.Message));
			UHostMigrationAdapter_Tandemora* Adapter = WeakThis.Get();
			// Clearing the mark makes the next tick try again. The comparison keeps a late failure
			// for an earlier lobby or id from wiping the mark of a newer one.
			if (Adapter != nullptr && Adapter->PublishedIdKey == Key) { Adapter->PublishedIdKey.Empty(); }
		}));
}

void UHostMigrationAdapter_Tandemora::HandLobbyToHost(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core)
{
	// Only the lobby's owner acts here, and only once a match address exists, so other members do
	// not send competing requests.
	if (Lobby.MatchAddress.IsEmpty() || !IsOwnerUser(Lobby.Owner, Core.GetLocalUser())) { return; }
	// Only the host this machine's own migration follows gets the lobby; an announcement alone moves nothing.
	const UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	// Without a host key the search gets empty text and finds nobody, so the lobby stays with its
	// owner.
	const FTandemoraLobbyMember* Member = Owner != nullptr ? FindMemberByNetId(Lobby, Owner->GetLobbyHostKey()) : nullptr;
	const double Now = FPlatformTime::Seconds();
	// Both requests below share this clock: after one at 10.0 seconds the next is possible from
	// 15.0. A time of 0 lets the first through at once.
	if (Member == nullptr || (LastHandOverTime > 0.0 && Now - LastHandOverTime < HandOverSeconds)) { return; }
	// The hand-over takes two stages on two machines: the old owner promotes the host and stops,
	// then the host, now the owner, passes the same checks on its own tick and reaches the address
	// update below.
	if (!UserIdEquals(Member->UserId, Core.GetLocalUser()))
	{
		LastHandOverTime = Now;
		UE_LOG(LogHostMigration, Log, TEXT("Tandemora adapter: handing the lobby to the host %s"), *EscapeForLog(Member->UserId.ToString()));
		Core.PromoteMember(Member->UserId, WarnOnFailure(TEXT("Tandemora adapter: handing the lobby to the host failed: ")));
		return;
	}
	UWorld* World = GetWorld();
	const FString Own = GetLocalHostAddress();
	// The address moves only once this machine is really listening and knows its own address. When
	// the lobby already holds that address nothing is sent, which is how the repeated ticks come
	// to rest.
	if (World != nullptr && World->GetNetMode() == NM_ListenServer && !Own.IsEmpty() && !Own.Equals(Lobby.MatchAddress, ESearchCase::IgnoreCase))
	{
		LastHandOverTime = Now;
		UE_LOG(LogHostMigration, Log, TEXT("Tandemora adapter: moving the lobby's match address to %s"), *EscapeForLog(Own));
		Core.PublishMatch(WarnOnFailure(TEXT("Tandemora adapter: publishing the new match address failed: ")));
	}
}

void UHostMigrationAdapter_Tandemora::CheckHostStillInLobby(const FTandemoraLobby& Lobby, UTandemoraSubsystem& Core)
{
	UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	UWorld* World = GetWorld();
	const FString HostAddress = Owner != nullptr ? Owner->GetHostAddress() : FString();
	// A lobby copy that does not even list the local player is no evidence about the host, so it
	// resets the count like the other cases in which this check does not apply.
	if (Owner == nullptr || World == nullptr || World->GetNetMode() != NM_Client || Owner->GetState() != EHostMigrationState::Running || HostAddress.IsEmpty()
		|| FindLocalMember(Lobby, Core) == nullptr)
	{
		MissedHostTicks = 0;
		return;
	}
	for (const FTandemoraLobbyMember& Member : Lobby.Members)
	{
		if (IsHostAtAddress(Lobby, Core, Member, HostAddress))
		{
			MissedHostTicks = 0;
			return;
		}
	}
	// One miss only counts, and a tick that finds the host sets it back to zero, so the misses
	// must be consecutive.
	if (++MissedHostTicks < MissesForLoss) { return; }
	MissedHostTicks = 0;
	if (World->GetNetDriver() != nullptr && GEngine != nullptr)
	{
		UE_LOG(LogHostMigration, Log, TEXT("Tandemora adapter: the host at %s left the lobby or stopped hosting; treating the connection as lost"), *EscapeForLog(HostAddress));
		// Raised as an ordinary lost connection, so whatever handles the engine's network failures
		// reacts as if the connection had dropped, without waiting for a timeout.
		GEngine->BroadcastNetworkFailure(World, World->GetNetDriver(), ENetworkFailure::ConnectionLost, TEXT("The host left the lobby"));
	}
}
