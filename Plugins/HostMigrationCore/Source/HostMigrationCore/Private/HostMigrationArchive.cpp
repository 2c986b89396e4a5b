#include "HostMigrationArchive.h"
#include "HostMigrationClientComponent.h"

#include "Components/ActorComponent.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerState.h"
#include "HostMigratable.h"
#include "HostMigrationByteWriter.h"
#include "HostMigrationEvents.h"
#include "HostMigrationLog.h"
#include "HostMigrationTrace.h"
#include "HostMigrationTypes.h"
#include "MigrationIdComponent.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	/** Smallest encoding of one saved component: two empty texts and an empty byte array. */
	constexpr int64 MinSavedComponentSize = 12;

	// A scratch copy of an object's migrated state taken before a load, so a refused load can put
	// the object back as it was. It never leaves the process, so references are kept as pointers.
	class FBackupWriter : public FMemoryWriter
	{
	public:
		explicit FBackupWriter(TArray<uint8>& InBytes) : FMemoryWriter(InBytes, true) { SetIsSaveGame(true); }
		using FMemoryWriter::operator<<;
		virtual FArchive& operator<<(UObject*& Obj) override
		{
			uint64 Raw = (uint64)(UPTRINT)Obj;
			*this << Raw;
			return *this;
		}
		virtual FArchive& operator<<(FWeakObjectPtr& Obj) override
		{
			UObject* Object = Obj.Get();
			return *this << Object;
		}
	};

	class FBackupReader : public FMemoryReader
	{
	public:
		explicit FBackupReader(const TArray<uint8>& InBytes) : FMemoryReader(InBytes, true) { SetIsSaveGame(true); }
		using FMemoryReader::operator<<;
		virtual FArchive& operator<<(UObject*& Obj) override
		{
			uint64 Raw = 0;
			*this << Raw;
			Obj = (UObject*)(UPTRINT)Raw;
			return *this;
		}
		virtual FArchive& operator<<(FWeakObjectPtr& Obj) override
		{
			UObject* Object = nullptr;
			*this << Object;
			Obj = Object;
			return *this;
		}
	};

	/** The object's SaveGame properties and native state, as they are now. */
	struct FStateBackup
	{
		UObject* Object = nullptr;
		TArray<uint8> Bytes;

		explicit FStateBackup(UObject* InObject) : Object(InObject)
		{
			FBackupWriter Writer(Bytes);
			Object->SerializeScriptProperties(Writer, EPropertySerializeFilter::SaveGameOnly);
			if (IHostMigratable* Native = Cast<IHostMigratable>(Object))
			{
				Native->WriteMigrationState(Writer);
			}
		}

		void Restore() const
		{
			if (!IsValid(Object))
			{
				return;
			}
			FBackupReader Reader(Bytes);
			Object->SerializeScriptProperties(Reader, EPropertySerializeFilter::SaveGameOnly);
			if (IHostMigratable* Native = Cast<IHostMigratable>(Object))
			{
				Native->ReadMigrationState(Reader);
			}
		}
	};

	/** One component of a saved actor, read and checked before anything is changed. */
	struct FSavedComponent
	{
		FString Name;
		FString ClassPath;
		TArray<uint8> State;
		/** The actor's component of that name, or the class to create it from. */
		UActorComponent* Existing = nullptr;
		UClass* ClassToCreate = nullptr;
	};

	/** What a class alone decides about saving its objects (see FSaveClassScope). */
	struct FSaveClassFacts
	{
		bool bImplementsEvents = false;
		bool bImplementsMigratable = false;
		bool bIsActor = false;
		/** For a component class: HasMigratableState of its objects. */
		bool bComponentHasState = false;
	};

	/** Whether a component of this class has state worth saving, as HasMigratableState decides it. */
	bool ComponentClassHasState(const UClass* Class);

	/** ComponentClassHasState, worked out once per class for the life of the process. */
	bool KnownComponentClassHasState(UClass* Class);

	FSaveClassFacts MakeSaveClassFacts(const UClass* Class)
	{
		FSaveClassFacts Facts;
		Facts.bImplementsEvents = Class->ImplementsInterface(UHostMigrationEvents::StaticClass());
		Facts.bImplementsMigratable = Class->ImplementsInterface(UHostMigratable::StaticClass());
		Facts.bIsActor = Class->IsChildOf(AActor::StaticClass());
		Facts.bComponentHasState = Class->IsChildOf(UActorComponent::StaticClass()) && ComponentClassHasState(Class);
		return Facts;
	}

	/**
	 * The answers of the scope in force on this thread, by class. A capture asks about a handful
	 * of classes in turn (each actor's, then its components'), so the answers sit in a small table
	 * in front of the map, where a class has two slots chosen by its address: a class met again
	 * is found with a compare or two.
	 */
	struct FSaveClassCache
	{
		static constexpr int32 NumSlots = 64;
		TMap<const UClass*, FSaveClassFacts> Known;
		const UClass* SlotClasses[NumSlots] = {};
		FSaveClassFacts SlotFacts[NumSlots];

		/** The class's first slot; its second is the next one. */
		static int32 SlotOf(const UClass* Class)
		{
			return (int32)(((uint64)(UPTRINT)Class * 0x9E3779B97F4A7C15ull) >> 58);
		}

		FORCEINLINE const FSaveClassFacts& Find(const UClass* Class)
		{
			const int32 First = SlotOf(Class);
			if (SlotClasses[First] == Class)
			{
				return SlotFacts[First];
			}
			const int32 Second = (First + 1) & (NumSlots - 1);
			if (SlotClasses[Second] == Class)
			{
				return SlotFacts[Second];
			}
			return Add(Class, First, Second);
		}

		FORCENOINLINE const FSaveClassFacts& Add(const UClass* Class, int32 First, int32 Second)
		{
			const FSaveClassFacts* Found = Known.Find(Class);
			const FSaveClassFacts Facts = Found ? *Found : Known.Add(Class, MakeSaveClassFacts(Class));
			const int32 Slot = SlotClasses[First] == nullptr || SlotClasses[Second] != nullptr ? First : Second;
			SlotClasses[Slot] = Class;
			SlotFacts[Slot] = Facts;
			return SlotFacts[Slot];
		}
	};

	// See SaveScratch below for the model.
	thread_local FSaveClassCache* SaveClassCache __attribute__((tls_model("initial-exec"))) = nullptr;

	/**
	 * The object-state archive when it saves into the module's byte writer: the same archive, but
	 * the bytes, positions and seeks go straight to the writer rather than through a call on the
	 * archive it wraps, which is made a few times per property of every actor of a capture.
	 */
	class FHostMigrationSaveArchive final : public FHostMigrationArchive
	{
	public:
		explicit FHostMigrationSaveArchive(FHostMigrationByteWriter& InWriter)
			: FHostMigrationArchive(InWriter)
			, Writer(InWriter)
		{
		}

		virtual void Serialize(void* V, int64 Length) override
		{
			Writer.Write(V, Length);
			SyncError();
		}
		virtual int64 Tell() override { return Writer.Tell(); }
		virtual int64 TotalSize() override { return Writer.TotalSize(); }
		virtual void Seek(int64 InPos) override
		{
			Writer.Seek(InPos);
			SyncError();
		}

	private:
		FHostMigrationByteWriter& Writer;
	};

	/** SerializeOne for a save whose class answers are known. */
	void SaveOne(UObject* Object, FArchive& Ar, const FSaveClassFacts& Facts)
	{
		if (Facts.bImplementsEvents)
		{
			IHostMigrationEvents::Execute_OnHostMigrationSave(Object);
		}
		Object->SerializeScriptProperties(Ar, EPropertySerializeFilter::SaveGameOnly);
		IHostMigratable* Native = Facts.bImplementsMigratable ? Cast<IHostMigratable>(Object) : nullptr;
		if (Native != nullptr)
		{
			Native->WriteMigrationState(Ar);
		}
	}

	/**
	 * Writes one object's own state to Outer as a byte array: its length, patched in once the
	 * object has written its bytes straight after it. Facts: its class's answers when known.
	 */
	void SaveOwnState(UObject* Object, FHostMigrationByteWriter& Outer, const FSaveClassFacts* Facts)
	{
		int32 Length = 0;
		const int64 LengthPosition = Outer.Tell();
		Outer.Write(&Length, sizeof(Length));
		const int64 Start = Outer.Tell();
		{
			FHostMigrationSaveArchive Ar(Outer);
			if (Facts != nullptr)
			{
				SaveOne(Object, Ar, *Facts);
			}
			else
			{
				HostMigration::SerializeOne(Object, Ar);
			}
		}
		const int64 End = Outer.Tell();
		if (Outer.IsError() || End - Start > (int64)MAX_int32)
		{
			Outer.SetError();
			return;
		}
		Length = (int32)(End - Start);
		Outer.Seek(LengthPosition);
		Outer.Write(&Length, sizeof(Length));
		Outer.Seek(End);
	}

	/** Loads one object's own state; false when the bytes did not read cleanly. */
	bool LoadOwnState(UObject* Object, const TArray<uint8>& OwnState, const FHostMigrationRestoreContext& Context)
	{
		FMemoryReader Reader(OwnState, true);
		FHostMigrationArchive Ar(Reader, &Context);
		HostMigration::SerializeOne(Object, Ar);
		return !Ar.IsError() && !Reader.IsError();
	}

	/**
	 * Reads the component section of a saved actor and checks every entry against the actor.
	 * False, with the reader's error set, for a truncated section or a name that is empty, repeated
	 * or taken by a subobject that is not one of the actor's components.
	 */
	bool ReadComponentSection(AActor* Actor, FArchive& Outer, TArray<FSavedComponent>& OutComponents)
	{
		int32 Count = 0;
		Outer << Count;
		if (Outer.IsError())
		{
			return false;
		}
		if (Count < 1 || Count > HostMigration::MaxSavedComponents)
		{
			return true;
		}
		if (!Outer.CheckLoadCount(Count, MinSavedComponentSize))
		{
			return false;
		}
		TArray<FString> SeenNames;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			FSavedComponent& Saved = OutComponents.AddDefaulted_GetRef();
			Outer << Saved.Name << Saved.ClassPath << Saved.State;
			if (Outer.IsError())
			{
				return false;
			}
			if (Saved.Name.IsEmpty() || SeenNames.Contains(Saved.Name))
			{
				UE_LOG(LogHostMigration, Warning, TEXT("Saved state of %s names component '%s' twice or not at all"), *Actor->GetName(), *EscapeForLog(Saved.Name));
				Outer.SetError();
				return false;
			}
			SeenNames.Add(Saved.Name);
			// A capture saves only components with state of their own (never the id or the client
			// component): a section naming any other is refused, so that saved state neither loads
			// into one nor creates one.
			Saved.Existing = HostMigration::FindComponentByName(Actor, Saved.Name);
			if (Saved.Existing != nullptr)
			{
				if (!HostMigration::HasMigratableState(Saved.Existing))
				{
					UE_LOG(LogHostMigration, Warning, TEXT("Component %s on %s keeps no state a capture saves; its saved state is not loaded"), *EscapeForLog(Saved.Name),
						*Actor->GetName());
					Saved.Existing = nullptr;
				}
				continue;
			}
			if (StaticFindObjectFast(nullptr, Actor, FName(*Saved.Name)) != nullptr)
			{
				UE_LOG(LogHostMigration, Warning, TEXT("Saved state of %s names component '%s', which is another subobject"), *Actor->GetName(), *EscapeForLog(Saved.Name));
				Outer.SetError();
				return false;
			}
			Saved.ClassToCreate = StaticLoadClass(UActorComponent::StaticClass(), nullptr, *Saved.ClassPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
			if (Saved.ClassToCreate == nullptr || Saved.ClassToCreate->HasAnyClassFlags(CLASS_Abstract))
			{
				Saved.ClassToCreate = nullptr;
				UE_LOG(LogHostMigration, Warning, TEXT("Component %s on %s: class %s not found"), *EscapeForLog(Saved.Name), *Actor->GetName(), *EscapeForLog(Saved.ClassPath));
			}
			else if (!KnownComponentClassHasState(Saved.ClassToCreate))
			{
				Saved.ClassToCreate = nullptr;
				UE_LOG(LogHostMigration, Warning, TEXT("Component %s on %s: class %s keeps no state a capture saves; not created"), *EscapeForLog(Saved.Name), *Actor->GetName(),
					*EscapeForLog(Saved.ClassPath));
			}
		}
		return true;
	}
}

// ---------------------------------------------------------------------------------------------
// FHostMigrationArchive
// ---------------------------------------------------------------------------------------------

FHostMigrationArchive::FHostMigrationArchive(FArchive& InInnerArchive, const FHostMigrationRestoreContext* InContext)
	: FObjectAndNameAsStringProxyArchive(InInnerArchive, true)
	, Context(InContext)
{
	SetIsSaveGame(true);
}

FArchive& FHostMigrationArchive::operator<<(UObject*& Obj)
{
	if (IsLoading())
	{
		LoadRef(Obj);
	}
	else
	{
		SaveRef(Obj);
	}
	return *this;
}

FArchive& FHostMigrationArchive::operator<<(FWeakObjectPtr& Obj)
{
	UObject* Object = IsLoading() ? nullptr : Obj.Get();
	*this << Object;
	if (IsLoading())
	{
		Obj = Object;
	}
	return *this;
}

void FHostMigrationArchive::SaveRef(UObject* Obj)
{
	HOST_MIGRATION_TRACE(TEXT("FHostMigrationArchive::SaveRef"));
	uint8 Tag = (uint8)EHostMigrationRefTag::None;
	if (Obj == nullptr)
	{
		InnerArchive << Tag;
		SyncError();
		return;
	}
	UActorComponent* Component = Cast<UActorComponent>(Obj);
	AActor* OwningActor = Component ? Component->GetOwner() : Cast<AActor>(Obj);
	FGuid Id = UMigrationIdComponent::GetIdForActor(OwningActor);
	if (Id.IsValid() && (Component != nullptr || OwningActor == Obj))
	{
		Tag = (uint8)(Component ? EHostMigrationRefTag::Component : EHostMigrationRefTag::Actor);
		InnerArchive << Tag << Id;
		if (Component)
		{
			FString Name = Component->GetName();
			InnerArchive << Name;
		}
		SyncError();
		return;
	}
	const APlayerState* PlayerState = Cast<APlayerState>(Obj);
	if (PlayerState != nullptr && PlayerState->GetUniqueId().IsValid())
	{
		Tag = (uint8)EHostMigrationRefTag::PlayerState;
		FString Key = HostMigrationPlayerKey(PlayerState->GetUniqueId());
		InnerArchive << Tag << Key;
		SyncError();
		return;
	}
	Tag = (uint8)EHostMigrationRefTag::Path;
	InnerArchive << Tag;
	SyncError();
	FObjectAndNameAsStringProxyArchive::operator<<(Obj);
}

void FHostMigrationArchive::LoadRef(UObject*& Obj)
{
	HOST_MIGRATION_TRACE(TEXT("FHostMigrationArchive::LoadRef"));
	Obj = nullptr;
	uint8 Tag = 0;
	InnerArchive << Tag;
	SyncError();
	if (IsError())
	{
		return;
	}
	switch ((EHostMigrationRefTag)Tag)
	{
	case EHostMigrationRefTag::None:
		return;
	case EHostMigrationRefTag::Path:
		FObjectAndNameAsStringProxyArchive::operator<<(Obj);
		return;
	case EHostMigrationRefTag::Actor:
	case EHostMigrationRefTag::Component:
	{
		FGuid Id;
		FString Name;
		InnerArchive << Id;
		if ((EHostMigrationRefTag)Tag == EHostMigrationRefTag::Component)
		{
			InnerArchive << Name;
		}
		SyncError();
		AActor* const* Found = (Context && !IsError()) ? Context->Actors.Find(Id) : nullptr;
		AActor* Actor = Found ? *Found : nullptr;
		if (!IsValid(Actor))
		{
			return;
		}
		Obj = Name.IsEmpty() ? static_cast<UObject*>(Actor) : static_cast<UObject*>(HostMigration::FindComponentByName(Actor, Name));
		return;
	}
	case EHostMigrationRefTag::PlayerState:
	{
		FString Key;
		InnerArchive << Key;
		SyncError();
		const AGameStateBase* GameState = (Context && Context->World && !IsError()) ? Context->World->GetGameState() : nullptr;
		if (GameState == nullptr || Key.IsEmpty())
		{
			return;
		}
		for (APlayerState* PlayerState : GameState->PlayerArray)
		{
			if (IsValid(PlayerState) && HostMigrationPlayerKey(PlayerState->GetUniqueId()) == Key)
			{
				Obj = PlayerState;
				return;
			}
		}
		return;
	}
	default:
		UE_LOG(LogHostMigration, Warning, TEXT("Unknown object reference tag %d in migrated state"), (int32)Tag);
		SetError();
		return;
	}
}

// ---------------------------------------------------------------------------------------------
// Saving and loading objects
// ---------------------------------------------------------------------------------------------

void HostMigration::SerializeOne(UObject* Object, FArchive& Ar)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::SerializeOne"));
	if (Object == nullptr)
	{
		return;
	}
	if (Ar.IsSaving() && Object->Implements<UHostMigrationEvents>())
	{
		IHostMigrationEvents::Execute_OnHostMigrationSave(Object);
	}
	Object->SerializeScriptProperties(Ar, EPropertySerializeFilter::SaveGameOnly);
	// The class check first: it is much cheaper than the cast, and most objects fail it.
	IHostMigratable* Native = Object->Implements<UHostMigratable>() ? Cast<IHostMigratable>(Object) : nullptr;
	if (Native != nullptr)
	{
		if (Ar.IsLoading())
		{
			Native->ReadMigrationState(Ar);
		}
		else
		{
			Native->WriteMigrationState(Ar);
		}
	}
}

namespace
{
	/**
	 * The buffer this thread writes saved objects into. A capture saves every actor of the match,
	 * and writing each one into its own new array would grow (and clear) that array a step at a
	 * time; written here, each record's bytes are copied out once at their final length. An object
	 * saved while another is being saved (from its save event) writes into its own array.
	 */
	struct FSaveScratch
	{
		TArray<uint8> Bytes;
		bool bInUse = false;
	};
	// The module is linked at program start, never loaded later, so the initial-exec model holds
	// and spares each use a call to find the variable.
	thread_local FSaveScratch SaveScratch __attribute__((tls_model("initial-exec")));

	void SaveObjectTo(UObject* Object, FHostMigrationByteWriter& Outer)
	{
		// Within a capture's scope each class is asked once; outside one every save asks again.
		FSaveClassCache* Cache = Object != nullptr && Object->GetClass() != nullptr ? SaveClassCache : nullptr;
		const FSaveClassFacts Facts = Cache ? Cache->Find(Object->GetClass()) : FSaveClassFacts();
		SaveOwnState(Object, Outer, Cache ? &Facts : nullptr);
		AActor* Actor = Cache ? (Facts.bIsActor ? static_cast<AActor*>(Object) : nullptr) : Cast<AActor>(Object);
		if (Actor == nullptr)
		{
			return;
		}
		TArray<UActorComponent*> Saved;
		for (UActorComponent* Component : Actor->GetComponents())
		{
			const UClass* ComponentClass = IsValid(Component) ? Component->GetClass() : nullptr;
			if (ComponentClass != nullptr && (Cache ? Cache->Find(ComponentClass).bComponentHasState : HostMigration::HasMigratableState(Component)))
			{
				Saved.Add(Component);
			}
		}
		int32 Count = Saved.Num();
		Outer.Write(&Count, sizeof(Count));
		for (UActorComponent* Component : Saved)
		{
			FString Name = Component->GetName();
			FString ClassPath = Component->GetClass()->GetPathName();
			Outer << Name << ClassPath;
			const FSaveClassFacts ComponentFacts = Cache ? Cache->Find(Component->GetClass()) : FSaveClassFacts();
			SaveOwnState(Component, Outer, Cache ? &ComponentFacts : nullptr);
		}
	}
}

namespace
{
	bool ComponentClassHasState(const UClass* Class)
	{
		// The client component of the RPC protocol carries no match state, nor does the id.
		if (Class->IsChildOf(UMigrationIdComponent::StaticClass()) || Class->IsChildOf(UHostMigrationClientComponent::StaticClass()))
		{
			return false;
		}
		for (const FProperty* Property : Class->GetPropertiesBaseFirst())
		{
			if (Property->HasAnyPropertyFlags(CPF_SaveGame))
			{
				return true;
			}
		}
		return Class->ImplementsInterface(UHostMigratable::StaticClass());
	}
}

HostMigration::FSaveClassScope::FSaveClassScope()
{
	if (SaveClassCache == nullptr)
	{
		SaveClassCache = new FSaveClassCache();
		bOwnsFacts = true;
	}
}

HostMigration::FSaveClassScope::~FSaveClassScope()
{
	if (bOwnsFacts)
	{
		delete SaveClassCache;
		SaveClassCache = nullptr;
	}
}

void HostMigration::SaveObject(UObject* Object, TArray<uint8>& OutBytes)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::SaveObject"));
	if (Object == nullptr)
	{
		OutBytes.Reset();
		return;
	}
	// An array that held bytes before (a kept snapshot's record from the last capture) is written
	// over in place and cut to what this save wrote: its room is there already, and the writer
	// never reads what it has not written. An empty one would grow a step at a time, so it gets
	// the bytes from the scratch buffer in one copy.
	if (OutBytes.Num() > 0)
	{
		FHostMigrationByteWriter Outer(OutBytes, true);
		SaveObjectTo(Object, Outer);
		return;
	}
	if (SaveScratch.bInUse)
	{
		FHostMigrationByteWriter Outer(OutBytes, true);
		SaveObjectTo(Object, Outer);
		return;
	}
	SaveScratch.bInUse = true;
	{
		FHostMigrationByteWriter Outer(SaveScratch.Bytes, true, EByteWriterEnd::KeepLength);
		SaveObjectTo(Object, Outer);
		const int32 Written = (int32)Outer.GetWrittenSize();
		OutBytes.SetNumUninitialized(Written);
		if (Written > 0)
		{
			std::memcpy(OutBytes.GetData(), Outer.GetWrittenData(), (size_t)Written);
		}
	}
	SaveScratch.bInUse = false;
}

bool HostMigration::LoadObject(UObject* Object, const TArray<uint8>& Bytes, const FHostMigrationRestoreContext* Context)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::LoadObject"));
	if (Object == nullptr || Bytes.Num() == 0)
	{
		return true;
	}
	FHostMigrationRestoreContext OwnContext;
	if (Context == nullptr)
	{
		OwnContext.World = Object->GetWorld();
		OwnContext.Actors = BuildActorMap(OwnContext.World);
		Context = &OwnContext;
	}

	// Everything is read and checked before the first change.
	FMemoryReader Outer(Bytes, true);
	TArray<uint8> OwnState;
	Outer << OwnState;
	AActor* Actor = Cast<AActor>(Object);
	TArray<FSavedComponent> Components;
	bool bClean = !Outer.IsError();
	if (bClean && Actor != nullptr && !Outer.AtEnd())
	{
		bClean = ReadComponentSection(Actor, Outer, Components);
	}
	if (!bClean)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Migrated state of %s is malformed; left as it was"), *Object->GetName());
		return false;
	}

	TArray<FStateBackup> Backups;
	Backups.Emplace(Object);
	for (const FSavedComponent& Saved : Components)
	{
		if (Saved.Existing != nullptr)
		{
			Backups.Emplace(Saved.Existing);
		}
	}
	TArray<UActorComponent*> Created;
	bool bLoaded = LoadOwnState(Object, OwnState, *Context);
	for (int32 Index = 0; bLoaded && Index < Components.Num(); ++Index)
	{
		const FSavedComponent& Saved = Components[Index];
		UActorComponent* Component = Saved.Existing;
		if (Component == nullptr && Saved.ClassToCreate != nullptr)
		{
			Component = NewObject<UActorComponent>(Actor, Saved.ClassToCreate, FName(*Saved.Name));
			if (Component == nullptr)
			{
				continue;
			}
			Created.Add(Component);
			Actor->AddInstanceComponent(Component);
			Component->RegisterComponent();
		}
		if (Component != nullptr)
		{
			bLoaded = LoadOwnState(Component, Saved.State, *Context);
		}
	}
	if (bLoaded)
	{
		return true;
	}

	UE_LOG(LogHostMigration, Warning, TEXT("Migrated state of %s does not read cleanly; left as it was"), *Object->GetName());
	for (const FStateBackup& Backup : Backups)
	{
		Backup.Restore();
	}
	for (UActorComponent* Component : Created)
	{
		Actor->RemoveInstanceComponent(Component);
		Component->DestroyComponent();
	}
	return false;
}

namespace
{
	bool KnownComponentClassHasState(UClass* Class)
	{
		// The class alone decides, so it is worked out once per class and kept for good; a weak
		// pointer tells an entry whose class went away and left its address to a new one.
		struct FKnownClass
		{
			TWeakObjectPtr<UClass> Class;
			bool bHasState = false;
		};
		static TMap<const UClass*, FKnownClass> KnownClasses;
		FKnownClass& Known = KnownClasses.FindOrAdd(Class);
		if (Known.Class.Get() != Class)
		{
			Known.Class = Class;
			Known.bHasState = Class != nullptr && ComponentClassHasState(Class);
		}
		return Known.bHasState;
	}
}

bool HostMigration::MayCreateSavedActor(const UClass* Class, const FString& ClassPath)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::MayCreateSavedActor"));
	// A capture saves the actors that carry a migration id; an actor spawned from a class whose
	// actors are made with none could never be found by its id, and is what no capture saved. The
	// class alone decides, so the answer is kept per class as for components.
	struct FKnownClass
	{
		TWeakObjectPtr<UClass> Class;
		bool bSaved = false;
	};
	static TMap<const UClass*, FKnownClass> KnownClasses;
	bool bSaved = false;
	if (Class != nullptr)
	{
		FKnownClass& Known = KnownClasses.FindOrAdd(Class);
		if (Known.Class.Get() != Class)
		{
			Known.Class = const_cast<UClass*>(Class);
			Known.bSaved = false;
			const UObject* Defaults = Class->IsChildOf(AActor::StaticClass()) && !Class->HasAnyClassFlags(CLASS_Abstract) ? Class->GetDefaultObject() : nullptr;
			TArray<UObject*> Subobjects;
			if (Defaults != nullptr)
			{
				GetObjectsWithOuter(Defaults, Subobjects, false);
			}
			for (const UObject* Subobject : Subobjects)
			{
				Known.bSaved = Known.bSaved || (Subobject != nullptr && Subobject->IsA<UMigrationIdComponent>());
			}
		}
		bSaved = Known.bSaved;
	}
	if (!bSaved)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Not creating %s from the snapshot: no capture saves an actor of that class"), *EscapeForLog(ClassPath));
	}
	return bSaved;
}

bool HostMigration::HasMigratableState(const UActorComponent* Component)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::HasMigratableState"));
	return Component != nullptr && KnownComponentClassHasState(Component->GetClass());
}

UActorComponent* HostMigration::FindComponentByName(const AActor* Actor, const FString& Name)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::FindComponentByName"));
	if (Actor == nullptr)
	{
		return nullptr;
	}
	for (UActorComponent* Component : Actor->GetComponents())
	{
		if (Component != nullptr && Component->GetName() == Name)
		{
			return Component;
		}
	}
	return nullptr;
}

void HostMigration::NotifyRestored(UObject* Object)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::NotifyRestored"));
	auto NotifyOne = [](UObject* Target)
	{
		if (IHostMigratable* Native = Cast<IHostMigratable>(Target))
		{
			Native->OnMigrationStateRestored();
		}
		if (Target->Implements<UHostMigrationEvents>())
		{
			IHostMigrationEvents::Execute_OnHostMigrationRestored(Target);
		}
	};
	if (!IsValid(Object))
	{
		return;
	}
	NotifyOne(Object);
	if (AActor* Actor = Cast<AActor>(Object))
	{
		const TArray<UActorComponent*> Components = Actor->GetComponents();
		for (UActorComponent* Component : Components)
		{
			if (IsValid(Component))
			{
				NotifyOne(Component);
			}
		}
	}
}

TMap<FGuid, AActor*> HostMigration::BuildActorMap(UWorld* World)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::BuildActorMap"));
	TMap<FGuid, AActor*> Actors;
	UMigrationIdComponent::GatherActors(World, Actors);
	return Actors;
}
