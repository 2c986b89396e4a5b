/*
 * Gives actors an id that stays the same across a change of host and keeps a per-world index from
 * id to component. Actors placed in a level derive theirs by hashing package and actor name, so
 * each machine computes the same value alone; spawned ones take an id handed over beforehand,
 * receive it by replication or get a random one under authority. Registration enters a component
 * in the index and unregistration takes it out, while components without an id wait in a pending
 * set. The lookups first promote pending components whose id has become available, then skip
 * actors that are being destroyed.
 */
#include "MigrationIdComponent.h"

#include "Containers/StringConv.h"
#include "Engine/GameInstance.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HostMigrationLog.h"
#include "HostMigrationTrace.h"
#include "HostMigrationSubsystem.h"
#include "Misc/ProcessContext.h"
#include "Misc/SecureHash.h"
#include "Net/UnrealNetwork.h"
#include "UObject/Package.h"

namespace
{
	/** One game world's components: by id, and those still waiting for an id. */
	struct FWorldMigrationIndex
	{
		TMap<FGuid, TWeakObjectPtr<UMigrationIdComponent>> ById;
		/** Keyed by the component's address, which only serves to find the entry again. */
		TMap<const UMigrationIdComponent*, TWeakObjectPtr<UMigrationIdComponent>> Pending;

		bool IsEmpty() const { return ById.Num() == 0 && Pending.Num() == 0; }
	};

	/**
	 * The process's index, one entry per game world. Worlds are keyed by address and checked
	 * through a weak pointer, so an entry of a world that went away is never taken for a new world
	 * at the same address.
	 */
	struct FMigrationIdIndex
	{
		struct FEntry
		{
			TWeakObjectPtr<UWorld> World;
			FWorldMigrationIndex Index;
		};
		TMap<const UWorld*, FEntry> Worlds;

		// Drops a stale entry as a side effect, so a world that died and one that was never
		// indexed both read as null. The pointer leads into the map and must not be kept across a
		// change to Worlds.
		FWorldMigrationIndex* Find(const UWorld* World)
		{
			FEntry* Entry = Worlds.Find(World);
			if (Entry == nullptr)
			{
				return nullptr;
			}
			if (Entry->World.Get() != World)
			{
				Worlds.Remove(World);
				return nullptr;
			}
			return &Entry->Index;
		}

		FWorldMigrationIndex& FindOrAdd(UWorld* World)
		{
			if (FWorldMigrationIndex* Existing = Find(World))
			{
				return *Existing;
			}
			FEntry& Entry = Worlds.Add(World);
			Entry.World = World;
			return Entry.Index;
		}
	};

	/** The id SpawnWithId hands to the actor that is finishing its spawn. */
	struct FPendingSpawnId
	{
		TWeakObjectPtr<AActor> Actor;
		FGuid Id;
	};

	FMigrationIdIndex& GetIndex() { return FProcessContext::Current().GetState<FMigrationIdIndex>(); }
	FPendingSpawnId& GetPendingSpawnId() { return FProcessContext::Current().GetState<FPendingSpawnId>(); }

	// Null is accepted. The second test covers an actor whose destruction has begun while the
	// object itself still exists.
	bool IsLiveActor(const AActor* Actor)
	{
		return IsValid(Actor) && !Actor->IsActorBeingDestroyed();
	}
}

UMigrationIdComponent::UMigrationIdComponent()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UMigrationIdComponent::UMigrationIdComponent"));
	PrimaryComponentTick.bCanEverTick = false;
	PrimaryComponentTick.bStartWithTickEnabled = false;
	SetIsReplicated(true);
}

// Any change to the text or byte order here changes the id of placed actors, so machines running
// different variants would no longer agree.
FGuid UMigrationIdComponent::MakeStableId(const FString& PackageName, const FString& ActorName)
{
	// Play-in-editor copies of a map carry an instance prefix; stripping it turns
	// /Game/UEDPIE_1_Arena into /Game/Arena, so editor host and client hash the same text.
	const FString Text = UWorld::RemovePIEPrefix(PackageName) + TEXT(".") + ActorName;
	const std::u16string Units = FStringConv::ToUtf16(Text);
	TArray<uint8> Bytes;
	Bytes.Reserve((int32)Units.size() * 2);
	for (const char16_t Unit : Units)
	{
		// Low byte first whatever the platform: 'A' (0x0041) becomes 41 00. Hashing fixed 16-bit
		// units keeps the digest independent of the width of TCHAR.
		Bytes.Add((uint8)(Unit & 0xFF));
		Bytes.Add((uint8)(Unit >> 8));
	}
	uint8 Digest[16];
	FMD5 Md5;
	Md5.Update(Bytes.GetData(), (uint64)Bytes.Num());
	Md5.Final(Digest);
	// Assembles four digest bytes with the lowest first, so 01 02 03 04 gives 0x04030201 on any
	// CPU.
	auto Word = [&Digest](int32 Offset)
	{
		return (uint32)Digest[Offset] | ((uint32)Digest[Offset + 1] << 8) | ((uint32)Digest[Offset + 2] << 16) | ((uint32)Digest[Offset + 3] << 24);
	};
	return FGuid(Word(0), Word(4), Word(8), Word(12));
}

FGuid UMigrationIdComponent::GetMigrationId()
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::GetMigrationId"));
	// Derived on first use and then cached. An id that was set or replicated earlier wins, and a
	// spawned actor without one gets an invalid id back.
	if (!MigrationId.IsValid() && IsPlacedInLevel())
	{
		const AActor* Owner = GetOwner();
		const ULevel* Level = Owner->GetLevel();
		// The level's package is preferred to the actor's own, which can differ when an actor is
		// saved outside its map.
		const UObject* PackageSource = Level ? static_cast<const UObject*>(Level) : static_cast<const UObject*>(Owner);
		const UPackage* Package = PackageSource->GetOutermost();
		MigrationId = MakeStableId(Package ? Package->GetName() : FString(), Owner->GetName());
	}
	return MigrationId;
}

void UMigrationIdComponent::SetMigrationId(const FGuid& NewId)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UMigrationIdComponent::SetMigrationId"));
	MigrationId = NewId;
	UpdateIndex();
}

bool UMigrationIdComponent::IsPlacedInLevel() const
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::IsPlacedInLevel"));
	const AActor* Owner = GetOwner();
	return Owner != nullptr && Owner->IsNetStartupActor();
}

void UMigrationIdComponent::TakeSpawnId()
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::TakeSpawnId"));
	const FPendingSpawnId& Pending = GetPendingSpawnId();
	// The handed-over id applies to one actor, so other actors spawned meanwhile don't pick it up,
	// and an id already present is kept.
	if (!MigrationId.IsValid() && Pending.Id.IsValid() && Pending.Actor.Get() != nullptr && Pending.Actor.Get() == GetOwner())
	{
		MigrationId = Pending.Id;
	}
}

void UMigrationIdComponent::UpdateIndex()
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::UpdateIndex"));
	// The old entry goes first, while IndexedId still names its key; otherwise a changed id would
	// leave the component listed under both.
	RemoveFromIndex();
	UWorld* World = GetWorld();
	if (World == nullptr || !World->IsGameWorld() || !IsRegistered() || GetOwner() == nullptr)
	{
		return;
	}
	FWorldMigrationIndex& Index = GetIndex().FindOrAdd(World);
	const FGuid Id = GetMigrationId();
	if (Id.IsValid())
	{
		// Add replaces the value under an existing key, so with duplicate ids the component
		// indexed last is the one found.
		Index.ById.Add(Id, this);
	}
	else
	{
		Index.Pending.Add(this, this);
	}
	// Removal works from these remembered values, because GetWorld and MigrationId may have
	// changed by then.
	IndexedWorld = World;
	IndexedId = Id;
	bIndexed = true;
}

void UMigrationIdComponent::RemoveFromIndex()
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::RemoveFromIndex"));
	if (!bIndexed)
	{
		return;
	}
	bIndexed = false;
	const FGuid Id = IndexedId;
	IndexedId.Invalidate();
	FMigrationIdIndex& Global = GetIndex();
	// Passing true also yields a world already marked for destruction, which a plain Get would
	// report as null.
	UWorld* World = IndexedWorld.Get(true);
	FWorldMigrationIndex* Index = World ? Global.Find(World) : nullptr;
	if (Index == nullptr)
	{
		return;
	}
	if (Id.IsValid())
	{
		if (const TWeakObjectPtr<UMigrationIdComponent>* Entry = Index->ById.Find(Id))
		{
			// A newer component under the same id keeps its entry.
			UMigrationIdComponent* Holder = Entry->Get();
			// A dead holder is cleared too, since its entry can no longer lead to an actor.
			if (Holder == this || Holder == nullptr)
			{
				Index->ById.Remove(Id);
			}
		}
	}
	Index->Pending.Remove(this);
	if (Index->IsEmpty())
	{
		Global.Worlds.Remove(World);
	}
}

FGuid UMigrationIdComponent::GetIdForActor(AActor* Actor)
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::GetIdForActor"));
	if (Actor == nullptr)
	{
		return FGuid();
	}
	UMigrationIdComponent* Component = Actor->FindComponentByClass<UMigrationIdComponent>();
	return Component ? Component->GetMigrationId() : FGuid();
}

void UMigrationIdComponent::SetSpawnId(AActor* Actor, const FGuid& Id)
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::SetSpawnId"));
	FPendingSpawnId& Pending = GetPendingSpawnId();
	Pending.Actor = Actor;
	// A null actor clears the hand-over, whatever id comes with it.
	Pending.Id = Actor ? Id : FGuid();
}

void UMigrationIdComponent::ResolvePending(UWorld* World)
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::ResolvePending"));
	FWorldMigrationIndex* Index = World ? GetIndex().Find(World) : nullptr;
	if (Index == nullptr || Index->Pending.Num() == 0)
	{
		return;
	}
	// Keys are collected and removed after the loop, because the map must not shrink while it is
	// being iterated.
	TArray<const UMigrationIdComponent*> Done;
	for (const TPair<const UMigrationIdComponent*, TWeakObjectPtr<UMigrationIdComponent>>& Entry : Index->Pending)
	{
		UMigrationIdComponent* Component = Entry.Value.Get();
		if (Component == nullptr)
		{
			// The component is gone, so its address serves purely as a key and is not
			// dereferenced.
			Done.Add(Entry.Key);
			continue;
		}
		const FGuid Id = Component->GetMigrationId();
		if (Id.IsValid())
		{
			Index->ById.Add(Id, Component);
			// Without this, RemoveFromIndex would see an invalid id and leave the new ById entry
			// behind.
			Component->IndexedId = Id;
			Done.Add(Entry.Key);
		}
	}
	for (const UMigrationIdComponent* Key : Done)
	{
		Index->Pending.Remove(Key);
	}
}

namespace
{
	/** Visits every live, indexed actor of the world with its id and component, in the index's order. */
	template <typename FVisit>
	void ForEachLiveActor(UWorld* World, FVisit&& Visit)
	{
		FWorldMigrationIndex* Index = World ? GetIndex().Find(World) : nullptr;
		if (Index == nullptr)
		{
			return;
		}
		// Visit must not add or remove index entries, as that would invalidate this iteration.
		for (const TPair<FGuid, TWeakObjectPtr<UMigrationIdComponent>>& Entry : Index->ById)
		{
			UMigrationIdComponent* Component = Entry.Value.Get();
			AActor* Owner = Component ? Component->GetOwner() : nullptr;
			if (IsLiveActor(Owner))
			{
				Visit(Entry.Key, Owner, Component);
			}
		}
	}

	int32 NumIndexed(UWorld* World)
	{
		const FWorldMigrationIndex* Index = World ? GetIndex().Find(World) : nullptr;
		return Index ? Index->ById.Num() : 0;
	}
}

void UMigrationIdComponent::GatherActors(UWorld* World, TMap<FGuid, AActor*>& OutActors)
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::GatherActors"));
	ResolvePending(World);
	// Results are added to what the caller passed in. The count is an upper bound, because dead
	// entries are skipped later.
	OutActors.Reserve(OutActors.Num() + NumIndexed(World));
	ForEachLiveActor(World, [&OutActors](const FGuid& Id, AActor* Actor, UMigrationIdComponent*) { OutActors.Add(Id, Actor); });
}

void UMigrationIdComponent::GatherComponents(UWorld* World, TArray<UMigrationIdComponent*>& OutComponents, TArray<AActor*>& OutOwners)
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::GatherComponents"));
	ResolvePending(World);
	const int32 Expected = NumIndexed(World);
	OutComponents.Reserve(OutComponents.Num() + Expected);
	OutOwners.Reserve(OutOwners.Num() + Expected);
	ForEachLiveActor(World, [&OutComponents, &OutOwners](const FGuid&, AActor* Actor, UMigrationIdComponent* Component)
		{
			// Both arrays grow together, so if they start at equal length, equal positions belong
			// to the same actor.
			OutComponents.Add(Component);
			OutOwners.Add(Actor);
		});
}

AActor* UMigrationIdComponent::FindActorById(UWorld* World, const FGuid& Id)
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::FindActorById"));
	if (World == nullptr || !Id.IsValid())
	{
		return nullptr;
	}
	// Resolving comes before the lookup, so a component that gained its id since registering is
	// found by this very call.
	ResolvePending(World);
	FWorldMigrationIndex* Index = GetIndex().Find(World);
	const TWeakObjectPtr<UMigrationIdComponent>* Entry = Index ? Index->ById.Find(Id) : nullptr;
	UMigrationIdComponent* Component = Entry ? Entry->Get() : nullptr;
	AActor* Owner = Component ? Component->GetOwner() : nullptr;
	return IsLiveActor(Owner) ? Owner : nullptr;
}

void UMigrationIdComponent::OnRegister()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UMigrationIdComponent::OnRegister"));
	Super::OnRegister();
	// Runs before indexing, so a handed-over id is entered directly instead of passing through
	// Pending.
	TakeSpawnId();
	UpdateIndex();
}

void UMigrationIdComponent::OnUnregister()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UMigrationIdComponent::OnUnregister"));
	RemoveFromIndex();
	Super::OnUnregister();
}

void UMigrationIdComponent::BeginPlay()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UMigrationIdComponent::BeginPlay"));
	Super::BeginPlay();
	// Tried again for an id handed over after registration; it has to precede the random id below,
	// which would otherwise take its place.
	TakeSpawnId();
	const AActor* Owner = GetOwner();
	// Clients don't invent ids: theirs arrives by replication, and a placed actor's is derived
	// from its name.
	if (Owner != nullptr && Owner->HasAuthority() && !IsPlacedInLevel() && !MigrationId.IsValid())
	{
		MigrationId = FGuid::NewGuid();
	}
	UpdateIndex();
}

void UMigrationIdComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UMigrationIdComponent::EndPlay"));
	const UWorld* World = GetWorld();
	UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
	UHostMigrationSubsystem* Subsystem = GameInstance ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
	const AActor* Owner = GetOwner();
	// Only a real destruction under authority is reported, not a level unload or the end of play.
	// Spawned actors are left out.
	if (Subsystem != nullptr && EndPlayReason == EEndPlayReason::Destroyed && Owner != nullptr && Owner->HasAuthority() && IsPlacedInLevel())
	{
		Subsystem->NoteLevelActorDestroyed(GetMigrationId());
	}
	Super::EndPlay(EndPlayReason);
}

void UMigrationIdComponent::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
{
	HOST_MIGRATION_TRACE(TEXT("UMigrationIdComponent::GetLifetimeReplicatedProps"));
	Super::GetLifetimeReplicatedProps(OutLifetimeProps);
	// Sent with the component's initial replication only, so an id set on the host later doesn't
	// reach clients that already have it.
	DOREPLIFETIME_CONDITION(UMigrationIdComponent, MigrationId, COND_InitialOnly);
}

void UMigrationIdComponent::OnRep_MigrationId()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UMigrationIdComponent::OnRep_MigrationId"));
	// Moves the component from Pending, or from its former id, to the one just received.
	UpdateIndex();
}
