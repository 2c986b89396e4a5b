#include "Engine/EngineBaseTypes.h"
#include "GameMapsSettings.h"
#include "Misc/CString.h"
#include "Serialization/Archive.h"

const TCHAR* const FURL::DefaultProtocol = TEXT("unreal");

namespace
{
	FString OptionKey(const FString& Option)
	{
		// "Name=Bob" gives "Name"; an option without a value, such as "listen", is its own key.
		FString Key;
		return Option.Split(TEXT("="), &Key, nullptr) ? Key : Option;
	}

	bool IsAllDigits(const FString& Text)
	{
		if (Text.IsEmpty())
		{
			return false;
		}
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			if (!FChar::IsDigit(Text[Index]))
			{
				return false;
			}
		}
		return true;
	}

	// An IPv6 literal ("::1", "2001:db8::1", "fe80::1%eth0"): written in brackets before a port.
	// Other hosts with colons are address forms of their own ("EOS:<user>:<socket>:<channel>").
	bool IsIPv6Literal(const FString& Host)
	{
		if (!Host.Contains(TEXT(":")))
		{
			return false;
		}
		// The scope after '%' may hold any letters, so only the part before it is checked: for
		// "fe80::1%eth0" that is "fe80::1". "EOS:..." fails at the 'O', which is not a hex digit.
		const int32 Scope = Host.Find(TEXT("%"));
		const int32 End = Scope == INDEX_NONE ? Host.Len() : Scope;
		for (int32 Index = 0; Index < End; ++Index)
		{
			const TCHAR Ch = Host[Index];
			if (!FChar::IsHexDigit(Ch) && Ch != ':' && Ch != '.')
			{
				return false;
			}
		}
		return true;
	}

	FString HostText(const FString& Host)
	{
		return IsIPv6Literal(Host) ? FString::Printf(TEXT("[%s]"), *Host) : Host;
	}

	// Reads "host[:port]" (or "[v6]:port"); false when the port is not a number in range.
	bool ParseHostPort(const FString& Text, FString& OutHost, int32& OutPort)
	{
		if (Text.StartsWith(TEXT("[")))
		{
			const int32 Close = Text.Find(TEXT("]"));
			if (Close == INDEX_NONE)
			{
				return false;
			}
			// For "[::1]:7777" Close is 4, the host is the 3 characters "::1" and Rest is ":7777".
			// Without a port OutPort is left alone, so the caller must set a default first.
			OutHost = Text.Mid(1, Close - 1);
			const FString Rest = Text.RightChop(Close + 1);
			if (Rest.IsEmpty())
			{
				return true;
			}
			// Six characters are the colon and at most five digits, which keeps the number well
			// inside an int32 before the range check turns away values such as 70000.
			if (!Rest.StartsWith(TEXT(":")) || !IsAllDigits(Rest.RightChop(1)) || Rest.Len() > 6)
			{
				return false;
			}
			OutPort = FCString::Atoi(*Rest.RightChop(1));
			return OutPort >= 0 && OutPort <= 65535;
		}
		const int32 FirstColon = Text.Find(TEXT(":"));
		const int32 LastColon = Text.Find(TEXT(":"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		if (FirstColon != INDEX_NONE && FirstColon == LastColon)
		{
			const FString PortText = Text.RightChop(FirstColon + 1);
			if (IsAllDigits(PortText) && PortText.Len() <= 5)
			{
				OutHost = Text.Left(FirstColon);
				OutPort = FCString::Atoi(*PortText);
				return OutPort >= 0 && OutPort <= 65535;
			}
		}
		// Several colons without brackets (or a non-numeric tail): an address form of its own
		// ("EOS:<user>:<socket>:<channel>"), kept whole.
		OutHost = Text;
		return true;
	}
}

FURL::FURL()
	: Protocol(DefaultProtocol), Map(UGameMapsSettings::GetGameDefaultMap())
{
}

FURL::FURL(const TCHAR* LocalFilename)
	: Protocol(DefaultProtocol), Map(LocalFilename ? FString(LocalFilename) : UGameMapsSettings::GetGameDefaultMap())
{
}

FURL::FURL(const FURL* Base, const TCHAR* TextURL, ETravelType Type)
	: Protocol(DefaultProtocol), Map(UGameMapsSettings::GetGameDefaultMap())
{
	// Values from the base stay in force unless the text below replaces them.
	if (Base != nullptr && Type != TRAVEL_Absolute)
	{
		Protocol = Base->Protocol;
		Host = Base->Host;
		Map = Base->Map;
		Portal = Base->Portal;
		Port = Base->Port;
		Op = Base->Op;
	}

	FString Text = TextURL ? FString(TextURL) : FString();
	if (Text.Len() > MaxURLLength)
	{
		Valid = 0;
		return;
	}
	Text.TrimStartAndEndInline();
	// Whitespace at the ends was trimmed above; inside the address it makes the URL invalid.
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		if (Text[Index] == ' ' || Text[Index] == '\t' || Text[Index] == '\r' || Text[Index] == '\n')
		{
			Valid = 0;
			return;
		}
	}

	// Portal and options come last.
	FString Before;
	FString After;
	if (Text.Split(TEXT("#"), &Before, &After))
	{
		Portal = After;
		Text = Before;
	}
	if (Text.Split(TEXT("?"), &Before, &After))
	{
		TArray<FString> Options;
		After.ParseIntoArray(Options, TEXT("?"), true);
		if (Options.Num() > MaxOptions)
		{
			Valid = 0;
			return;
		}
		for (const FString& Option : Options)
		{
			// An option with the same key as one from the base replaces it, and new ones are
			// dropped once Op holds MaxOptions.
			AddOption(*Option);
		}
		Text = Before;
	}

	// Text made only of options or a portal keeps the host and map already set.
	if (Text.IsEmpty())
	{
		return;
	}

	bool bExplicitProtocol = false;
	if (Text.Split(TEXT("://"), &Before, &After))
	{
		Protocol = Before;
		Text = After;
		bExplicitProtocol = true;
		if (Type != TRAVEL_Absolute)
		{
			// A URL that names its protocol starts a new address, so the base's host and port must
			// not leak into it.
			Host.Empty();
			Port = DefaultPort;
		}
	}

	// A leading '/' is a map on this machine; otherwise the part before the first '/' is an
	// address when it looks like one (brackets, a dot, a colon, or a protocol was given).
	if (Text.StartsWith(TEXT("/")))
	{
		// A map path; relative travel keeps the host it had.
		Map = Text;
		return;
	}
	FString HostPart = Text;
	FString MapPart;
	const int32 Slash = Text.Find(TEXT("/"), ESearchCase::CaseSensitive);
	if (Slash != INDEX_NONE && !Text.StartsWith(TEXT("[")))
	{
		HostPart = Text.Left(Slash);
		MapPart = Text.Mid(Slash);
	}
	else if (Text.StartsWith(TEXT("[")))
	{
		const int32 Close = Text.Find(TEXT("]"));
		const int32 SlashAfter = Close == INDEX_NONE ? INDEX_NONE : Text.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Close);
		if (SlashAfter != INDEX_NONE)
		{
			HostPart = Text.Left(SlashAfter);
			MapPart = Text.Mid(SlashAfter);
		}
	}
	// A map part after a slash also marks an address: "server/Game/Arena" has host "server", while
	// plain "Arena" is a map name.
	const bool bLooksLikeAddress = HostPart.StartsWith(TEXT("[")) || HostPart.Contains(TEXT(".")) || HostPart.Contains(TEXT(":"))
		|| (bExplicitProtocol && !Protocol.Equals(DefaultProtocol, ESearchCase::IgnoreCase)) || !MapPart.IsEmpty();
	if (!bLooksLikeAddress)
	{
		Map = Text;
		return;
	}
	// ParseHostPort writes the port only when the text has one; without this reset a new host
	// would take over the base's port.
	Port = DefaultPort;
	if (!ParseHostPort(HostPart, Host, Port) || Host.IsEmpty())
	{
		Valid = 0;
		return;
	}
	// A lone "/" names no map, so non-absolute travel stays on the base's map.
	if (MapPart.Len() > 1)
	{
		Map = MapPart;
	}
	else if (Type == TRAVEL_Absolute)
	{
		Map = UGameMapsSettings::GetGameDefaultMap();
	}
}

bool FURL::IsLocalInternal() const
{
	return IsInternal() && Host.IsEmpty();
}

bool FURL::IsInternal() const
{
	return Protocol.Equals(DefaultProtocol, ESearchCase::IgnoreCase);
}

bool FURL::HasOption(const TCHAR* Test) const
{
	const FString Key = OptionKey(FString(Test));
	for (const FString& Option : Op)
	{
		if (OptionKey(Option).Equals(Key, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

const TCHAR* FURL::GetOption(const TCHAR* Match, const TCHAR* Default) const
{
	const FString MatchText(Match);
	for (const FString& Option : Op)
	{
		if (Option.StartsWith(MatchText, ESearchCase::IgnoreCase))
		{
			// Match is a plain prefix and should include the '=': "Name=" on "Name=Bob" returns
			// "Bob". The pointer leads into the string held by Op, so it is good only until that
			// option is changed or removed.
			return *Option + MatchText.Len();
		}
	}
	return Default;
}

void FURL::AddOption(const TCHAR* Str)
{
	const FString Option(Str);
	if (Option.IsEmpty())
	{
		return;
	}
	const FString Key = OptionKey(Option);
	for (FString& Existing : Op)
	{
		// Replacing in place keeps one entry per key and its position, which operator== depends
		// on.
		if (OptionKey(Existing).Equals(Key, ESearchCase::IgnoreCase))
		{
			Existing = Option;
			return;
		}
	}
	if (Op.Num() < MaxOptions)
	{
		Op.Add(Option);
	}
}

void FURL::RemoveOption(const TCHAR* Key)
{
	const FString KeyText = OptionKey(FString(Key));
	// Walking backwards keeps the indexes still to be visited correct after RemoveAt.
	for (int32 Index = Op.Num() - 1; Index >= 0; --Index)
	{
		if (OptionKey(Op[Index]).Equals(KeyText, ESearchCase::IgnoreCase))
		{
			Op.RemoveAt(Index);
		}
	}
}

FString FURL::GetHostPortString() const
{
	return FString::Printf(TEXT("%s:%d"), *HostText(Host), Port);
}

FString FURL::GetOptionsString() const
{
	FString Result;
	for (const FString& Option : Op)
	{
		Result += TEXT("?");
		Result += Option;
	}
	return Result;
}

FString FURL::ToString(bool FullyQualified) const
{
	FString Result;
	if (FullyQualified || !Protocol.Equals(DefaultProtocol, ESearchCase::IgnoreCase))
	{
		Result += Protocol;
		Result += TEXT("://");
	}
	if (!Host.IsEmpty())
	{
		Result += HostText(Host);
		if (Port != DefaultPort || FullyQualified)
		{
			Result += FString::Printf(TEXT(":%d"), Port);
		}
		if (!Map.IsEmpty())
		{
			Result += Map.StartsWith(TEXT("/")) ? FString() : FString(TEXT("/"));
		}
	}
	Result += Map;
	Result += GetOptionsString();
	if (!Portal.IsEmpty())
	{
		Result += TEXT("#");
		Result += Portal;
	}
	return Result;
}

bool FURL::operator==(const FURL& Other) const
{
	if (!Protocol.Equals(Other.Protocol, ESearchCase::IgnoreCase) || !Host.Equals(Other.Host, ESearchCase::IgnoreCase)
		|| !Map.Equals(Other.Map, ESearchCase::IgnoreCase) || Port != Other.Port || Op.Num() != Other.Op.Num())
	{
		return false;
	}
	// Options are compared by position, so the same options in another order make the URLs
	// unequal. Portal and Valid take no part.
	for (int32 Index = 0; Index < Op.Num(); ++Index)
	{
		if (!Op[Index].Equals(Other.Op[Index], ESearchCase::IgnoreCase))
		{
			return false;
		}
	}
	return true;
}

FArchive& operator<<(FArchive& Ar, FURL& U)
{
	// The same line serves loading and saving, so the order of the fields is the stored format.
	Ar << U.Protocol << U.Host << U.Map << U.Portal << U.Op << U.Port << U.Valid;
	return Ar;
}
