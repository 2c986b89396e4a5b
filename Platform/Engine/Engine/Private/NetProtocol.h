// The game protocol's messages and the archives that carry object references by network id.
// Every message is one reliable, ordered transport message: a type byte, then its fields.
#pragma once

#include "CoreMinimal.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

class UNetDriver;
class UObject;

namespace UE::Net::Private
{
	/** "TDNP": a hello from something else is refused. */
	constexpr uint32 ProtocolMagic = 0x54444E50u;
	constexpr uint32 ProtocolVersion = 1;

	/** Bounds on what a peer may make this side read. */
	constexpr int32 MaxErrorTextLength = 1024;
	constexpr int32 MaxOptionsLength = 4096;
	constexpr int32 MaxComponentsPerActor = 256;
	constexpr int32 MaxPropertiesPerObject = 1024;

	enum class ENetMessage : uint8
	{
		/** Client: magic, version, unique net id, options. */
		Hello = 1,
		/** Host: the login was accepted; the map to load. */
		Welcome = 2,
		/** Host: an error text (a refused login, or the host shutting down). */
		Failure = 3,
		/** Client: the map has loaded; make my player. */
		Join = 4,
		/** Either side: nothing else to say. */
		KeepAlive = 5,
		/** Host: an actor opens on its channel. */
		SpawnActor = 6,
		/** Host: the actor is gone. */
		DestroyActor = 7,
		/** Host: changed properties of an actor or one of its components. */
		Properties = 8,
		/** Host: a replicated component added after the actor's spawn. */
		SpawnComponent = 9,
		/** Either side: a remote call. */
		RemoteCall = 10,
	};

	/** The text a host sends every client when it shuts down. */
	inline const TCHAR* HostClosedConnectionText() { return TEXT("Host closed the connection."); }
	/** The text of a lost connection to the host. */
	inline const TCHAR* ConnectionLostText() { return TEXT("Your connection to the host has been lost."); }

	/** The longest name a peer may send, in characters: as long as any name the engine holds. */
	inline constexpr int32 MaxNetNameLength = 1023;

	/**
	 * Reads a name the peer sent without adding it to the name table: a name no object here has
	 * names nothing (None), and a peer cannot grow the table with every name it makes up. A name
	 * over MaxNetNameLength is a malformed message (an error on Ar). OutText keeps what was sent,
	 * for the log.
	 */
	void ReadExistingName(FArchive& Ar, FName& OutName, FString* OutText = nullptr);

	/** Writes object references as (actor network id, component name): what both sides agree on. */
	class FNetObjectWriter : public FMemoryWriter
	{
	public:
		FNetObjectWriter(TArray<uint8>& InBytes, UNetDriver* InDriver);
		using FMemoryWriter::operator<<;
		virtual FArchive& operator<<(UObject*& Value) override;

	private:
		UNetDriver* Driver;
	};

	class FNetObjectReader : public FMemoryReader
	{
	public:
		FNetObjectReader(const TArray<uint8>& InBytes, UNetDriver* InDriver);
		using FMemoryReader::operator<<;
		virtual FArchive& operator<<(UObject*& Value) override;

	private:
		UNetDriver* Driver;
	};
}
