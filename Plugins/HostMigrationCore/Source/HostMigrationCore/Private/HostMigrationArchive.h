// The object-state archive: how one actor, component, player state, game state or game mode is
// saved to bytes on the host and loaded back on the machine that takes over. Only SaveGame
// properties (and what a native UHostMigratable writes itself) travel; references between objects
// travel as migration ids, a player state's net id text, or an object path, because every object
// on the new host is a new object.
//
// Object-state bytes: the own state as a byte array, then, for an actor, the count of its
// components with migratable state and per component its name, its class path and its own state.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Map.h"
#include "Misc/Guid.h"
#include "Serialization/ObjectAndNameAsStringProxyArchive.h"

class AActor;
class UActorComponent;
class UClass;
class UWorld;

/** What a load needs to resolve references: the world being restored and its actors by id. */
struct HOSTMIGRATIONCORE_API FHostMigrationRestoreContext
{
	UWorld* World = nullptr;
	TMap<FGuid, AActor*> Actors;
};

/** The one-byte tag before every object reference in own state. */
enum class EHostMigrationRefTag : uint8
{
	None = 0,
	Path = 1,
	Actor = 2,
	Component = 3,
	PlayerState = 4,
};

// ---------------------------------------------------------------------------------------------
// FHostMigrationArchive
// ---------------------------------------------------------------------------------------------

/**
 * The proxy through which one object's own state is saved or loaded: names and paths as text,
 * SaveGame properties only, each written whole. Object references (weak ones too) go through
 * SaveRef and LoadRef. A loading archive resolves ids through its restore context; without one,
 * references by id or net id load as none.
 */
class HOSTMIGRATIONCORE_API FHostMigrationArchive : public FObjectAndNameAsStringProxyArchive
{
public:
	FHostMigrationArchive(FArchive& InInnerArchive, const FHostMigrationRestoreContext* InContext = nullptr);

	using FObjectAndNameAsStringProxyArchive::operator<<;
	virtual FArchive& operator<<(UObject*& Obj) override;
	virtual FArchive& operator<<(FWeakObjectPtr& Obj) override;

	const FHostMigrationRestoreContext* GetRestoreContext() const { return Context; }

private:
	void SaveRef(UObject* Obj);
	void LoadRef(UObject*& Obj);

	const FHostMigrationRestoreContext* Context;
};

namespace HostMigration
{
	/** Most components one actor's saved state may name. */
	inline constexpr int32 MaxSavedComponents = 4096;

	/** Empties Bytes and writes the object-state bytes of Object (nothing for a missing object). */
	HOSTMIGRATIONCORE_API void SaveObject(UObject* Object, TArray<uint8>& OutBytes);

	/**
	 * While one is in scope on this thread, SaveObject asks what a class alone decides (which of
	 * the module's interfaces it implements, whether it is an actor, whether its components have
	 * state worth saving) once per class and keeps the answers until the scope ends. A capture
	 * saves every actor of the match, nearly all of a few classes, and nothing unloads a class in
	 * the middle of one; outside a scope every save asks again. Scopes do not nest (an inner one
	 * leaves the outer one's answers in place).
	 */
	class HOSTMIGRATIONCORE_API FSaveClassScope
	{
	public:
		FSaveClassScope();
		~FSaveClassScope();
		FSaveClassScope(const FSaveClassScope&) = delete;
		FSaveClassScope& operator=(const FSaveClassScope&) = delete;

	private:
		bool bOwnsFacts = false;
	};

	/**
	 * Loads object-state bytes into a live object, creating saved components the actor lacks.
	 * Bytes are outside input: when any part of them is malformed (a truncated section, an unknown
	 * reference tag, a component name that is empty, repeated or taken by another subobject) the
	 * load is refused as a whole and the object and its components are left as they were. Without
	 * a context one is built from the object's world for this call. False when refused; empty
	 * bytes or a missing object change nothing and give true.
	 */
	HOSTMIGRATIONCORE_API bool LoadObject(UObject* Object, const TArray<uint8>& Bytes, const FHostMigrationRestoreContext* Context = nullptr);

	/** One object through the archive: the save notice, its SaveGame properties, its native state. */
	HOSTMIGRATIONCORE_API void SerializeOne(UObject* Object, FArchive& Ar);

	/** The component has state worth saving: a UHostMigratable, or a SaveGame property in its class. */
	HOSTMIGRATIONCORE_API bool HasMigratableState(const UActorComponent* Component);

	/** The actor's first owned component of that object name (letters compared without case). */
	HOSTMIGRATIONCORE_API UActorComponent* FindComponentByName(const AActor* Actor, const FString& Name);

	/**
	 * A saved actor record may create an actor of this class: a capture saves it, as a concrete
	 * actor class whose actors carry a migration id from their construction. Any other class (the
	 * game mode's, a controller's, one without an id) logs a Warning with the record's class path
	 * and is not created.
	 */
	HOSTMIGRATIONCORE_API bool MayCreateSavedActor(const UClass* Class, const FString& ClassPath);

	/** Raises the restored notices on the object and, for an actor, on each of its components. */
	HOSTMIGRATIONCORE_API void NotifyRestored(UObject* Object);

	/** Every live migratable actor of the world by id. */
	HOSTMIGRATIONCORE_API TMap<FGuid, AActor*> BuildActorMap(UWorld* World);
}
