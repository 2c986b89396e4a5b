/*
 * Parses, prints and compares peer addresses of the form EOS:<product user
 * id>[:<socket>[:<channel>]]. SetFromString checks all parts before it writes a member, so a
 * failed parse leaves the address as it was. User ids are kept in lower case; the socket name
 * keeps its case but is compared without regard to it.
 */
#include "InternetAddrEOS.h"

#include "Misc/CString.h"

const TCHAR* const FInternetAddrEOS::DefaultSocketName = TEXT("GameSocket");

namespace
{
	bool IsHexDigit(TCHAR Ch)
	{
		return (Ch >= '0' && Ch <= '9') || (Ch >= 'a' && Ch <= 'f') || (Ch >= 'A' && Ch <= 'F');
	}

	bool IsAlphaNumeric(TCHAR Ch)
	{
		return (Ch >= '0' && Ch <= '9') || (Ch >= 'a' && Ch <= 'z') || (Ch >= 'A' && Ch <= 'Z');
	}

	// True for an empty text, so callers have to check the length themselves.
	bool AllOf(const FString& Text, bool (*Test)(TCHAR))
	{
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			if (!Test(Text[Index]))
			{
				return false;
			}
		}
		return true;
	}

	bool IsDecimalDigit(TCHAR Ch)
	{
		return Ch >= '0' && Ch <= '9';
	}
}

FInternetAddrEOS::FInternetAddrEOS(const FString& InProductUserId, const FString& InSocketName, uint8 InChannel)
	: ProductUserId(InProductUserId.ToLower()), SocketName(InSocketName), Channel(InChannel)
{
}

bool FInternetAddrEOS::SetFromString(const FString& InText)
{
	if (InText.Len() > MaxTextLength)
	{
		return false;
	}
	FString Text = InText;
	if (Text.StartsWith(TEXT("[")))
	{
		// "[EOS:...]" is unwrapped; "[]" passes here but leaves an empty text, which the prefix
		// test refuses.
		if (!Text.EndsWith(TEXT("]")) || Text.Len() < 2)
		{
			return false;
		}
		Text = Text.Mid(1, Text.Len() - 2);
	}
	if (!Text.StartsWith(TEXT("EOS:"), ESearchCase::IgnoreCase))
	{
		return false;
	}
	TArray<FString> Parts;
	// Empty parts are kept, so "EOS:<id>:" gives two parts and is refused for its empty socket
	// name instead of taking the default.
	Text.RightChop(4).ParseIntoArray(Parts, TEXT(":"), false);
	if (Parts.Num() < 1 || Parts.Num() > 3)
	{
		return false;
	}
	const FString& Id = Parts[0];
	if (Id.Len() != ProductUserIdLength || !AllOf(Id, &IsHexDigit))
	{
		return false;
	}
	FString Socket = DefaultSocketName;
	if (Parts.Num() >= 2)
	{
		Socket = Parts[1];
		if (Socket.IsEmpty() || Socket.Len() > MaxSocketNameLength || !AllOf(Socket, &IsAlphaNumeric))
		{
			return false;
		}
	}
	int32 ChannelValue = DefaultChannel;
	if (Parts.Num() == 3)
	{
		const FString& ChannelText = Parts[2];
		// Three digits at most keep Atoi far from overflow; the range is checked after the
		// conversion.
		if (ChannelText.IsEmpty() || ChannelText.Len() > 3 || !AllOf(ChannelText, &IsDecimalDigit))
		{
			return false;
		}
		ChannelValue = FCString::Atoi(*ChannelText);
		if (ChannelValue < 0 || ChannelValue > MaxChannel)
		{
			return false;
		}
	}
	ProductUserId = Id.ToLower();
	SocketName = Socket;
	Channel = (uint8)ChannelValue;
	return true;
}

bool FInternetAddrEOS::IsEOSAddress(const FString& Text)
{
	FInternetAddrEOS Address;
	return Address.SetFromString(Text);
}

FString FInternetAddrEOS::ToString() const
{
	return FString::Printf(TEXT("EOS:%s:%s:%d"), *ProductUserId, *SocketName, (int32)Channel);
}

FString FInternetAddrEOS::ToWireAddress() const
{
	// Lowering the socket name too makes the text agree with operator==: "GameSocket" and
	// "gamesocket" give one wire address.
	return ToString().ToLower();
}

bool FInternetAddrEOS::operator==(const FInternetAddrEOS& Other) const
{
	return ProductUserId == Other.ProductUserId && SocketName.Equals(Other.SocketName, ESearchCase::IgnoreCase) && Channel == Other.Channel;
}
