#include "HostMigrationTravelText.h"

#include "HostMigrationLog.h"

namespace
{
	bool IsRefused(TCHAR C)
	{
		const uint8 Byte = (uint8)C;
		return C == '?' || C == '#' || Byte <= 0x20 || Byte == 0x7F;
	}

	bool HasRefused(const FString& Text, int32 From = 0)
	{
		for (int32 Index = From; Index < Text.Len(); ++Index)
		{
			if (IsRefused(Text[Index]))
			{
				return true;
			}
		}
		return false;
	}

	bool IsDigits(const FString& Text)
	{
		if (Text.IsEmpty())
		{
			return false;
		}
		for (TCHAR C : Text)
		{
			if (C < '0' || C > '9')
			{
				return false;
			}
		}
		return true;
	}

	/** 1 to 65535 in decimal, without a sign or leading zeros. */
	bool ParsePort(const FString& Text, int32& OutPort)
	{
		if (!IsDigits(Text) || Text.Len() > 5 || Text[0] == '0')
		{
			return false;
		}
		const int32 Port = FCString::Atoi(*Text);
		if (Port < 1 || Port > 65535)
		{
			return false;
		}
		OutPort = Port;
		return true;
	}

	/** A host name or IPv4 address: letters, digits, '.', '-' and '_'. */
	bool IsPlainHost(const FString& Host)
	{
		if (Host.IsEmpty())
		{
			return false;
		}
		for (TCHAR C : Host)
		{
			const bool bOk = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' || C == '-' || C == '_';
			if (!bOk)
			{
				return false;
			}
		}
		return true;
	}

	/** An IPv6 address between brackets: hexadecimal digits, ':' and '.' (an embedded IPv4 tail). */
	bool IsBracketedHost(const FString& Host)
	{
		if (Host.IsEmpty() || !Host.Contains(TEXT(":")))
		{
			return false;
		}
		for (TCHAR C : Host)
		{
			const bool bOk = (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F') || C == ':' || C == '.';
			if (!bOk)
			{
				return false;
			}
		}
		return true;
	}
}

bool HostMigration::ParseTravelAddress(const FString& Address, FString& OutHost, int32& OutPort)
{
	if (Address.IsEmpty() || Address.Len() > 512 || HasRefused(Address))
	{
		return false;
	}
	// "[EOS:...]" and "[EOS:...]:port": the EOS driver's address, taken whole. The port is what the
	// engine's URL reads back for a client of an EOS host (the driver itself ignores it), so a
	// rejoin address built from that URL has one.
	if (Address.StartsWith(TEXT("[EOS:"), ESearchCase::CaseSensitive))
	{
		int32 Close = INDEX_NONE;
		if (!Address.FindChar(']', Close))
		{
			return false;
		}
		const FString Inner = Address.Mid(1, Close - 1);
		const FString Rest = Address.Mid(Close + 1);
		int32 Port = 0;
		// A '/' inside would be read by the engine's URL as a protocol's "://" or the start of a map.
		if (Inner.Len() <= 4 || Inner.Contains(TEXT("[")) || Inner.Contains(TEXT("/")) || (!Rest.IsEmpty() && (!Rest.StartsWith(TEXT(":"), ESearchCase::CaseSensitive) || !ParsePort(Rest.Mid(1), Port))))
		{
			return false;
		}
		OutHost = Inner;
		OutPort = Port;
		return true;
	}
	// "[ipv6]:port".
	if (Address.StartsWith(TEXT("["), ESearchCase::CaseSensitive))
	{
		int32 Close = INDEX_NONE;
		if (!Address.FindChar(']', Close) || Close + 1 >= Address.Len() || Address[Close + 1] != ':')
		{
			return false;
		}
		const FString Host = Address.Mid(1, Close - 1);
		int32 Port = 0;
		if (!IsBracketedHost(Host) || !ParsePort(Address.Mid(Close + 2), Port))
		{
			return false;
		}
		OutHost = Host;
		OutPort = Port;
		return true;
	}
	// "steam.<id>" and "steam.<id>:<port>".
	if (Address.StartsWith(TEXT("steam."), ESearchCase::IgnoreCase))
	{
		const FString Rest = Address.Mid(6);
		int32 Colon = INDEX_NONE;
		const bool bHasPort = Rest.FindChar(':', Colon);
		const FString Id = bHasPort ? Rest.Left(Colon) : Rest;
		int32 Port = 0;
		if (!IsDigits(Id) || Id.Len() > 20 || (bHasPort && !ParsePort(Rest.Mid(Colon + 1), Port)))
		{
			return false;
		}
		OutHost = Address.Left(6 + Id.Len());
		OutPort = Port;
		return true;
	}
	// "host:port".
	int32 Colon = INDEX_NONE;
	if (!Address.FindChar(':', Colon))
	{
		return false;
	}
	const FString Host = Address.Left(Colon);
	int32 Port = 0;
	if (!IsPlainHost(Host) || !ParsePort(Address.Mid(Colon + 1), Port))
	{
		return false;
	}
	OutHost = Host;
	OutPort = Port;
	return true;
}

bool HostMigration::IsValidTravelAddress(const FString& Address)
{
	FString Host;
	int32 Port = 0;
	return ParseTravelAddress(Address, Host, Port);
}

bool HostMigration::IsValidHostURLOption(const FString& Option)
{
	if (Option.Len() < 2 || Option[0] != '?' || HasRefused(Option, 1))
	{
		return false;
	}
	// The key may not be empty ("?=x").
	return Option[1] != '=';
}

FString HostMigration::FilterHostURLOptions(const FString& Options)
{
	FString Kept;
	int32 Start = 0;
	while (Start < Options.Len())
	{
		int32 Next = Start + 1;
		while (Next < Options.Len() && Options[Next] != '?')
		{
			++Next;
		}
		const FString Option = Options.Mid(Start, Next - Start);
		if (IsValidHostURLOption(Option))
		{
			Kept += Option;
		}
		else
		{
			UE_LOG(LogHostMigration, Warning, TEXT("Dropping the host URL option '%s': it is not a plain ?key or ?key=value"), *EscapeForLog(Option));
		}
		Start = Next;
	}
	return Kept;
}

bool HostMigration::IsValidTravelMapPath(const FString& MapPath)
{
	return MapPath.Len() > 1 && MapPath.Len() <= 1024 && MapPath[0] == '/' && !HasRefused(MapPath) && !MapPath.Contains(TEXT(":"));
}
