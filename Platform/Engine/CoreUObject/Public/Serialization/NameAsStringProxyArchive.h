// FNameAsStringProxyArchive: a proxy that writes names as their text.
#pragma once

#include "Serialization/ArchiveProxy.h"
#include "UObject/NameTypes.h"

// Sends names through the inner archive as text, calling SyncError after each transfer so that a
// failed read gives a default name and not one built from partial text.
struct FNameAsStringProxyArchive : public FArchiveProxy
{
	explicit FNameAsStringProxyArchive(FArchive& InInnerArchive) : FArchiveProxy(InInnerArchive) {}

	using FArchiveProxy::operator<<;
	virtual FArchive& operator<<(FName& N) override
	{
		FString Text;
		if (IsLoading())
		{
			InnerArchive << Text;
			SyncError();
			N = IsError() ? FName() : FName(*Text);
		}
		else
		{
			Text = N.ToString();
			InnerArchive << Text;
			SyncError();
		}
		return *this;
	}
};
