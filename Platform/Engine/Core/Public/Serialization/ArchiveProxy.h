// FArchiveProxy: an archive that forwards everything to an inner archive, the base of archives
// that change how a few types go (object references, names) and leave the rest to the inner one.
#pragma once

#include "Serialization/Archive.h"

class CORE_API FArchiveProxy : public FArchive
{
public:
	/** Takes the inner archive's direction and flags; the inner archive must outlive the proxy. */
	explicit FArchiveProxy(FArchive& InInnerArchive)
		: FArchive(InInnerArchive)
		, InnerArchive(InInnerArchive)
	{
	}

	using FArchive::operator<<;

	virtual void Serialize(void* V, int64 Length) override
	{
		InnerArchive.Serialize(V, Length);
		SyncError();
	}
	virtual void SerializeBits(void* V, int64 LengthBits) override
	{
		InnerArchive.SerializeBits(V, LengthBits);
		SyncError();
	}
	virtual FArchive& operator<<(FName& Value) override { InnerArchive << Value; SyncError(); return *this; }
	virtual FArchive& operator<<(FText& Value) override { InnerArchive << Value; SyncError(); return *this; }
	virtual FArchive& operator<<(UObject*& Value) override { InnerArchive << Value; SyncError(); return *this; }
	virtual FArchive& operator<<(FSoftObjectPath& Value) override { InnerArchive << Value; SyncError(); return *this; }
	virtual FArchive& operator<<(FWeakObjectPtr& Value) override { InnerArchive << Value; SyncError(); return *this; }

	virtual FString GetArchiveName() const override { return InnerArchive.GetArchiveName(); }
	virtual int64 Tell() override { return InnerArchive.Tell(); }
	virtual int64 TotalSize() override { return InnerArchive.TotalSize(); }
	virtual bool AtEnd() override { return InnerArchive.AtEnd(); }
	virtual void Seek(int64 InPos) override { InnerArchive.Seek(InPos); SyncError(); }
	virtual void Flush() override { InnerArchive.Flush(); }
	virtual bool Close() override { const bool bClosed = InnerArchive.Close(); SyncError(); return bClosed && !IsError(); }

	/** An error found by the proxy's own encodings is the inner archive's error too. */
	virtual void SetError() override { FArchive::SetError(); InnerArchive.SetError(); }
	virtual void SetCriticalError() override { FArchive::SetCriticalError(); InnerArchive.SetCriticalError(); }
	virtual void ClearError() override { FArchive::ClearError(); InnerArchive.ClearError(); }

	FArchive& GetInnerArchive() { return InnerArchive; }

protected:
	/** Takes over an error that the inner archive raised. */
	void SyncError()
	{
		if (InnerArchive.IsError())
		{
			ArIsError = true;
		}
		if (InnerArchive.IsCriticalError())
		{
			ArIsCriticalError = true;
		}
	}

	FArchive& InnerArchive;
};
