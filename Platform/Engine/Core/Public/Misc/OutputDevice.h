// Output devices: where console commands and the log write their text.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

/** Something that text can be written to, line by line. */
class CORE_API FOutputDevice
{
public:
	FOutputDevice() = default;
	FOutputDevice(const FOutputDevice&) = default;
	FOutputDevice& operator=(const FOutputDevice&) = default;
	virtual ~FOutputDevice() = default;

	/** Receives one piece of text; the only function a device must implement. */
	virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) = 0;
	virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category, double /*Time*/)
	{
		Serialize(V, Verbosity, Category);
	}
	virtual void Flush() {}
	virtual void TearDown() {}

	void SetSuppressEventTag(bool bInSuppressEventTag) { bSuppressEventTag = bInSuppressEventTag; }
	bool GetSuppressEventTag() const { return bSuppressEventTag; }
	void SetAutoEmitLineTerminator(bool bInAutoEmitLineTerminator) { bAutoEmitLineTerminator = bInAutoEmitLineTerminator; }
	bool GetAutoEmitLineTerminator() const { return bAutoEmitLineTerminator; }

	void Log(const TCHAR* S) { Serialize(S ? S : TEXT(""), ELogVerbosity::Log, NAME_None); }
	void Log(const FString& S) { Log(*S); }
	void Log(ELogVerbosity::Type Verbosity, const TCHAR* S) { Serialize(S ? S : TEXT(""), Verbosity, NAME_None); }
	void Log(ELogVerbosity::Type Verbosity, const FString& S) { Log(Verbosity, *S); }
	void Log(const FName& Category, ELogVerbosity::Type Verbosity, const TCHAR* S) { Serialize(S ? S : TEXT(""), Verbosity, Category); }
	void Log(const FName& Category, ELogVerbosity::Type Verbosity, const FString& S) { Log(Category, Verbosity, *S); }

	void Logf(const TCHAR* Fmt, ...) __attribute__((format(printf, 2, 3)));
	void Logf(ELogVerbosity::Type Verbosity, const TCHAR* Fmt, ...) __attribute__((format(printf, 3, 4)));
	void CategorizedLogf(const FName& Category, ELogVerbosity::Type Verbosity, const TCHAR* Fmt, ...) __attribute__((format(printf, 4, 5)));

protected:
	bool bSuppressEventTag = false;
	bool bAutoEmitLineTerminator = true;
};

/** Discards everything. */
class CORE_API FOutputDeviceNull : public FOutputDevice
{
public:
	void Serialize(const TCHAR*, ELogVerbosity::Type, const FName&) override {}
};

/**
 * Collects what is written into itself. As in the engine it adds no line terminator unless
 * SetAutoEmitLineTerminator(true) is called.
 */
class CORE_API FStringOutputDevice : public FString, public FOutputDevice
{
public:
	explicit FStringOutputDevice(const TCHAR* OutputDeviceName = TEXT(""))
		: FString(OutputDeviceName)
	{
		bAutoEmitLineTerminator = false;
	}

	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;

	using FString::operator+=;
};
