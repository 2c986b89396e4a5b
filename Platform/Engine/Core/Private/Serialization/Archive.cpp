#include "Serialization/Archive.h"

#include "Containers/StringConv.h"
#include "Internationalization/Text.h"

#include <bit>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little, "The archive encodings assume a little-endian platform.");

namespace
{
	/**
	 * Reads Count units of type T into Out. When the archive knows its remaining size the caller
	 * has already checked the count against it, so one read does; otherwise the buffer grows
	 * piece by piece as the bytes actually arrive.
	 */
	template<typename CharType>
	void ReadUnits(FArchive& Ar, std::basic_string<CharType>& Out, int64 Count)
	{
		if (Ar.GetRemainingSize() != INDEX_NONE)
		{
			Out.resize((size_t)Count);
			Ar.ByteOrderSerialize(Out.data(), Count * (int64)sizeof(CharType));
			return;
		}
		constexpr int64 PieceUnits = UE::Core::Private::UnboundedBlockBytes / (int64)sizeof(CharType);
		int64 Done = 0;
		while (Done < Count && !Ar.IsError())
		{
			const int64 Piece = (Count - Done) < PieceUnits ? (Count - Done) : PieceUnits;
			Out.resize((size_t)(Done + Piece));
			Ar.ByteOrderSerialize(Out.data() + Done, Piece * (int64)sizeof(CharType));
			Done += Piece;
		}
	}

	/** Reads Count units whose last must be the terminator, which is dropped; false (error set) otherwise. */
	template<typename CharType>
	bool ReadTerminatedUnits(FArchive& Ar, std::basic_string<CharType>& Out, int64 Count)
	{
		ReadUnits(Ar, Out, Count);
		if (Ar.IsError())
		{
			return false;
		}
		if (Out.back() != 0)
		{
			Ar.SetError();
			return false;
		}
		Out.pop_back();
		return true;
	}

	/** 8-bit text from another writer may hold Latin-1 bytes; in memory it has to be UTF-8. */
	FString Latin1ToUtf8(const std::string& Bytes)
	{
		std::string Result;
		Result.reserve(Bytes.size());
		for (const char Char : Bytes)
		{
			const uint8 Byte = (uint8)Char;
			if (Byte < 0x80)
			{
				Result.push_back(Char);
			}
			else
			{
				Result.push_back((char)(0xC0 | (Byte >> 6)));
				Result.push_back((char)(0x80 | (Byte & 0x3F)));
			}
		}
		return FString(std::move(Result));
	}

	bool IsAscii(const std::string& Bytes)
	{
		// Eight units at a time: every text saved is tested, class paths among them.
		const char* Data = Bytes.data();
		const size_t Size = Bytes.size();
		size_t Index = 0;
		for (; Index + sizeof(uint64) <= Size; Index += sizeof(uint64))
		{
			uint64 Word;
			std::memcpy(&Word, Data + Index, sizeof(Word));
			if ((Word & 0x8080808080808080ull) != 0)
			{
				return false;
			}
		}
		for (; Index < Size; ++Index)
		{
			if ((uint8)Data[Index] >= 0x80)
			{
				return false;
			}
		}
		return true;
	}

	void LoadString(FArchive& Ar, FString& Value)
	{
		Value = FString();
		int32 SaveNum = 0;
		Ar << SaveNum;
		if (Ar.IsError() || SaveNum == 0)
		{
			return;
		}
		if (SaveNum == MIN_int32)
		{
			Ar.SetError();
			return;
		}
		const bool bUnicode = SaveNum < 0;
		const int64 Units = bUnicode ? -(int64)SaveNum : (int64)SaveNum;
		if (!Ar.CheckLoadCount(Units, bUnicode ? 2 : 1))
		{
			return;
		}
		if (bUnicode)
		{
			std::u16string Buffer;
			if (ReadTerminatedUnits(Ar, Buffer, Units))
			{
				Value = FStringConv::FromUtf16(Buffer.data(), (int32)Buffer.size());
			}
		}
		else
		{
			std::string Buffer;
			if (ReadTerminatedUnits(Ar, Buffer, Units))
			{
				Value = IsAscii(Buffer) ? FString(std::move(Buffer)) : Latin1ToUtf8(Buffer);
			}
		}
	}

	void SaveString(FArchive& Ar, const FString& Value)
	{
		if (Value.IsEmpty())
		{
			int32 Zero = 0;
			Ar << Zero;
			return;
		}
		if (!Ar.IsForcingUnicode() && IsAscii(Value.ToStdString()))
		{
			const int64 Count = (int64)Value.Len() + 1;
			if (Count > MAX_int32)
			{
				Ar.SetError();
				return;
			}
			int32 SaveNum = (int32)Count;
			// Most texts saved are short names: their count and units go out in one write.
			uint8 Short[64];
			if (Count <= (int64)(sizeof(Short) - sizeof(SaveNum)))
			{
				std::memcpy(Short, &SaveNum, sizeof(SaveNum));
				std::memcpy(Short + sizeof(SaveNum), *Value, (size_t)Count);
				Ar.ByteOrderSerialize(Short, (int64)sizeof(SaveNum) + Count);
				return;
			}
			Ar << SaveNum;
			// The terminator is part of the buffer behind operator*.
			Ar.ByteOrderSerialize(const_cast<TCHAR*>(*Value), Count);
			return;
		}
		std::u16string Units = FStringConv::ToUtf16(Value);
		const int64 Count = (int64)Units.size() + 1;
		if (Count > MAX_int32)
		{
			Ar.SetError();
			return;
		}
		int32 SaveNum = -(int32)Count;
		Ar << SaveNum;
		Ar.ByteOrderSerialize(Units.data(), Count * 2);
	}
}

FString FArchive::GetArchiveName() const
{
	return FString(TEXT("FArchive"));
}

bool FArchive::AtEnd()
{
	const int64 Pos = Tell();
	const int64 Size = TotalSize();
	return Pos != INDEX_NONE && Size != INDEX_NONE && Pos >= Size;
}

void FArchive::ByteOrderSerialize(void* V, int64 Length)
{
	if (V == nullptr || Length <= 0)
	{
		return;
	}
	if (!ArIsError)
	{
		Serialize(V, Length);
	}
	if (ArIsError && ArIsLoading)
	{
		std::memset(V, 0, (size_t)Length);
	}
}

int64 FArchive::GetRemainingSize()
{
	const int64 Size = TotalSize();
	const int64 Pos = Tell();
	if (Size == INDEX_NONE || Pos == INDEX_NONE || Size < 0 || Pos < 0)
	{
		return INDEX_NONE;
	}
	return Size > Pos ? Size - Pos : 0;
}

bool FArchive::CheckLoadCount(int64 Count, int64 MinElementSize)
{
	if (Count < 0)
	{
		SetError();
		return false;
	}
	const int64 Remaining = GetRemainingSize();
	if (Remaining != INDEX_NONE && MinElementSize > 0 && Count > Remaining / MinElementSize)
	{
		SetError();
		return false;
	}
	return true;
}

FArchive& FArchive::operator<<(FName& Value)
{
	FString Text;
	if (!IsLoading())
	{
		Text = Value.ToString();
	}
	*this << Text;
	if (IsLoading())
	{
		Value = IsError() ? FName() : FName(*Text);
	}
	return *this;
}

FArchive& FArchive::operator<<(FText& Value)
{
	FString Text;
	if (!IsLoading())
	{
		Text = Value.ToString();
	}
	*this << Text;
	if (IsLoading())
	{
		Value = FText::FromString(IsError() ? FString() : Text);
	}
	return *this;
}

FArchive& operator<<(FArchive& Ar, FString& Value)
{
	if (Ar.IsLoading())
	{
		LoadString(Ar, Value);
	}
	else
	{
		SaveString(Ar, Value);
	}
	return Ar;
}
