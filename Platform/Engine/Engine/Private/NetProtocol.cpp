#include "NetProtocol.h"

#include "Components/ActorComponent.h"
#include "Engine/NetDriver.h"
#include "GameFramework/Actor.h"

namespace UE::Net::Private
{
	void ReadExistingName(FArchive& Ar, FName& OutName, FString* OutText)
	{
		// A string goes as its count of characters with the terminator (negative for UTF-16), then
		// the characters: the count is checked before any of them are read.
		const int64 Start = Ar.Tell();
		int32 Count = 0;
		Ar << Count;
		if (Count < -(MaxNetNameLength + 1) || Count > MaxNetNameLength + 1)
		{
			Ar.SetError();
		}
		FString Text;
		if (!Ar.IsError())
		{
			Ar.Seek(Start);
			Ar << Text;
		}
		OutName = Ar.IsError() ? FName() : FName(*Text, FNAME_Find);
		if (OutText != nullptr)
		{
			*OutText = MoveTemp(Text);
		}
	}

	FNetObjectWriter::FNetObjectWriter(TArray<uint8>& InBytes, UNetDriver* InDriver)
		: FMemoryWriter(InBytes, true, true)
		, Driver(InDriver)
	{
		SetIsNetArchive(true);
	}

	FArchive& FNetObjectWriter::operator<<(UObject*& Value)
	{
		// An actor by its network id; a component as its actor's id and its name. Anything else goes as none.
		uint32 GUID = 0;
		FName SubobjectName;
		if (Driver != nullptr && IsValid(Value))
		{
			if (AActor* Actor = Cast<AActor>(Value))
			{
				GUID = Driver->IsServer() ? Driver->GetOrAssignNetGUID(Actor) : Driver->FindNetGUID(Actor);
			}
			else if (UActorComponent* Component = Cast<UActorComponent>(Value))
			{
				AActor* Owner = Component->GetOwner();
				GUID = Owner == nullptr ? 0 : (Driver->IsServer() ? Driver->GetOrAssignNetGUID(Owner) : Driver->FindNetGUID(Owner));
				SubobjectName = GUID != 0 ? Component->GetFName() : FName();
			}
		}
		*this << GUID << SubobjectName;
		return *this;
	}

	FNetObjectReader::FNetObjectReader(const TArray<uint8>& InBytes, UNetDriver* InDriver)
		: FMemoryReader(InBytes, true)
		, Driver(InDriver)
	{
		SetIsNetArchive(true);
	}

	FArchive& FNetObjectReader::operator<<(UObject*& Value)
	{
		uint32 GUID = 0;
		FName SubobjectName;
		*this << GUID << SubobjectName;
		Value = nullptr;
		AActor* Actor = (Driver != nullptr && GUID != 0 && !IsError()) ? Driver->FindActorByNetGUID(GUID) : nullptr;
		if (Actor == nullptr)
		{
			return *this;
		}
		if (SubobjectName == NAME_None)
		{
			Value = Actor;
			return *this;
		}
		for (UActorComponent* Component : Actor->GetComponents())
		{
			if (Component != nullptr && Component->GetFName() == SubobjectName)
			{
				Value = Component;
				break;
			}
		}
		return *this;
	}
}
