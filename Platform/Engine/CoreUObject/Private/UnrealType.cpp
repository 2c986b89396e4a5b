/*
 * Turns reflected properties into text and bytes and back. The text helpers each handle one token,
 * number, enum or object path, and the struct text code chains them into a parenthesised list by
 * moving one Buffer pointer along. The tagged serializer writes each property as name, type tag,
 * byte size and value, and ends with the name None. Loading looks each name up and uses the size
 * to pass over entries that do not fit. Type tags and header bytes are built on first use and then
 * served from a cache in the property.
 */
#include "ObjectTables.h"
#include "UObject/PropertyTraits.h"
#include "Logging/LogText.h"
#include "Misc/CString.h"
#include "Serialization/MemoryWriter.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>

using namespace UE::CoreUObject::Private;

// -- FProperty ----------------------------------------------------------------------------------------

FProperty::FProperty(FName InName, EPropertyFlags InFlags, FName InRepNotify, EPropertyKind InKind, int32 InSize, int32 InAlignment)
	: PropertyFlags(InFlags), RepNotifyFunc(InRepNotify), ElementSize(InSize), NamePrivate(InName), Kind(InKind), Alignment(InAlignment)
{
}

UClass* FProperty::GetOwnerClass() const
{
	return (Owner && Owner->IsA(UClass::StaticClass())) ? static_cast<UClass*>(Owner) : nullptr;
}

const FString& FProperty::GetTypeTag() const
{
	// Empty means not built yet. The returned reference points into the property, so it must not
	// outlive it.
	if (TypeTagCache.IsEmpty()) { TypeTagCache = MakeTypeTag(); }
	return TypeTagCache;
}

const TArray<uint8>& FProperty::GetTaggedHeader() const
{
	if (TaggedHeaderCache.IsEmpty())
	{
		// The writer fills the cache with the same text operator that loading reads with, so these
		// bytes can stand in for writing name and tag one by one.
		FMemoryWriter Writer(TaggedHeaderCache);
		FString Name = GetName();
		Writer << Name;
		Writer << const_cast<FString&>(GetTypeTag());
	}
	return TaggedHeaderCache;
}

// Names the kind alone: an Int32 property gives IntProperty, and all arrays share one ID whatever
// they hold.
FName FProperty::GetID() const
{
	FString Tag = KindTag(Kind);
	return FName(*Tag);
}

namespace
{
	/** ShouldSerializeValue, for the tagged serializer of this file to run without a call. */
	FORCEINLINE bool ShouldSerializeProperty(const FProperty& Property, EPropertySerializeFilter Filter)
	{
		// Tested first, so a property flagged both Transient and SaveGame is still left out of a
		// save game.
		if (Property.HasAnyPropertyFlags(CPF_Transient | CPF_SkipSerialization)) { return false; }
		const EPropertyKind Kind = Property.GetKind();
		if (Kind == EPropertyKind::Delegate || Kind == EPropertyKind::MulticastDelegate) { return false; }
		// FromArchive is not resolved here and passes like All, so callers run ResolveFilter first
		// when the archive should decide.
		return Filter != EPropertySerializeFilter::SaveGameOnly || Property.HasAnyPropertyFlags(CPF_SaveGame);
	}
}

bool FProperty::ShouldSerializeValue(EPropertySerializeFilter Filter) const
{
	return ShouldSerializeProperty(*this, Filter);
}

namespace UE::CoreUObject::Private
{
	const TCHAR* KindTag(EPropertyKind Kind)
	{
		switch (Kind)
		{
		case EPropertyKind::Bool: return TEXT("BoolProperty");
		case EPropertyKind::Int8: return TEXT("Int8Property");
		case EPropertyKind::Int16: return TEXT("Int16Property");
		case EPropertyKind::Int32: return TEXT("IntProperty");
		case EPropertyKind::Int64: return TEXT("Int64Property");
		case EPropertyKind::Byte: return TEXT("ByteProperty");
		case EPropertyKind::UInt16: return TEXT("UInt16Property");
		case EPropertyKind::UInt32: return TEXT("UInt32Property");
		case EPropertyKind::UInt64: return TEXT("UInt64Property");
		case EPropertyKind::Float: return TEXT("FloatProperty");
		case EPropertyKind::Double: return TEXT("DoubleProperty");
		case EPropertyKind::Enum: return TEXT("EnumProperty");
		case EPropertyKind::Str: return TEXT("StrProperty");
		case EPropertyKind::Name: return TEXT("NameProperty");
		case EPropertyKind::Text: return TEXT("TextProperty");
		case EPropertyKind::Struct: return TEXT("StructProperty");
		case EPropertyKind::Object: return TEXT("ObjectProperty");
		case EPropertyKind::WeakObject: return TEXT("WeakObjectProperty");
		case EPropertyKind::SoftObject: return TEXT("SoftObjectProperty");
		case EPropertyKind::SoftClass: return TEXT("SoftClassProperty");
		case EPropertyKind::Class: return TEXT("ClassProperty");
		case EPropertyKind::Array: return TEXT("ArrayProperty");
		case EPropertyKind::Set: return TEXT("SetProperty");
		case EPropertyKind::Map: return TEXT("MapProperty");
		case EPropertyKind::Delegate: return TEXT("DelegateProperty");
		case EPropertyKind::MulticastDelegate: return TEXT("MulticastDelegateProperty");
		// A kind without a case still gets a usable string, which GetID needs to build a name.
		default: return TEXT("Property");
		}
	}

	// -- text ----------------------------------------------------------------------------------------

	void SkipWhitespace(const TCHAR*& Buffer)
	{
		// The terminator is not whitespace, so the loop stops at the end of the text.
		while (*Buffer == TEXT(' ') || *Buffer == TEXT('\t') || *Buffer == TEXT('\r') || *Buffer == TEXT('\n')) { ++Buffer; }
	}

	// Reads one value into Out and moves Buffer past it. In delimited mode the comma or closing
	// parenthesis after the value stays unread, for ReadListNext to judge. An empty unquoted value
	// counts as success; a null Buffer or an unclosed quote fails.
	bool ReadValueToken(const TCHAR*& Buffer, FString& Out, bool bDelimited)
	{
		Out.Reset();
		if (Buffer == nullptr) { return false; }
		if (!bDelimited)
		{
			// A whole value (one configuration entry): quotes around it are dropped.
			FString Whole = FString(Buffer).TrimStartAndEnd();
			Buffer += FCString::Strlen(Buffer);
			// The length test keeps a lone quote from serving as both opening and closing one.
			// Backslash escapes are not decoded in this mode.
			if (Whole.Len() >= 2 && Whole[0] == TEXT('"') && Whole[Whole.Len() - 1] == TEXT('"')) { Whole = Whole.Mid(1, Whole.Len() - 2); }
			Out = Whole;
			return true;
		}
		SkipWhitespace(Buffer);
		if (*Buffer == TEXT('"'))
		{
			++Buffer;
			while (*Buffer != TEXT('\0') && *Buffer != TEXT('"'))
			{
				// A backslash right before the terminator is kept as a plain character; treating
				// it as an escape would step past the end of the text.
				if (*Buffer == TEXT('\\') && Buffer[1] != TEXT('\0'))
				{
					++Buffer;
					const TCHAR C = *Buffer;
					// Any character but n and t stands for itself, which undoes the escaped quotes
					// and backslashes of QuoteString.
					Out += (C == TEXT('n')) ? TEXT('\n') : (C == TEXT('t')) ? TEXT('\t') : C;
				}
				else
				{
					Out += *Buffer;
				}
				++Buffer;
			}
			if (*Buffer != TEXT('"')) { return false; }
			++Buffer;
			return true;
		}
		int32 Depth = 0;
		while (*Buffer != TEXT('\0'))
		{
			const TCHAR C = *Buffer;
			// Separators count at depth zero alone. In "(X=1,Y=2),Z" the first comma is at depth 1
			// and is kept, the parenthesis brings the depth back to 0, and the second comma ends
			// the token as "(X=1,Y=2)".
			if (Depth == 0 && (C == TEXT(',') || C == TEXT(')'))) { break; }
			if (C == TEXT('(')) { ++Depth; }
			if (C == TEXT(')')) { --Depth; }
			Out += C;
			++Buffer;
		}
		Out = Out.TrimStartAndEnd();
		return true;
	}

	// Counterpart of the quoted branch of ReadValueToken: every escape made here is one that
	// branch decodes. A carriage return is written raw and read back raw.
	FString QuoteString(const FString& Value)
	{
		FString Out(TEXT("\""));
		for (TCHAR C : Value)
		{
			if (C == TEXT('"') || C == TEXT('\\')) { Out += TEXT('\\'); Out += C; }
			else if (C == TEXT('\n')) { Out += TEXT("\\n"); }
			else if (C == TEXT('\t')) { Out += TEXT("\\t"); }
			else { Out += C; }
		}
		Out += TEXT('"');
		return Out;
	}

	// Leaves Out untouched when the word is not recognised, so a caller's default survives.
	// Numbers other than 1 and 0 are refused.
	bool ParseBoolText(const FString& Text, bool& Out)
	{
		const FString T = Text.TrimStartAndEnd();
		if (T.Equals(TEXT("True"), ESearchCase::IgnoreCase) || T.Equals(TEXT("Yes"), ESearchCase::IgnoreCase) || T.Equals(TEXT("On"), ESearchCase::IgnoreCase) || T == TEXT("1"))
		{
			Out = true;
			return true;
		}
		if (T.Equals(TEXT("False"), ESearchCase::IgnoreCase) || T.Equals(TEXT("No"), ESearchCase::IgnoreCase) || T.Equals(TEXT("Off"), ESearchCase::IgnoreCase) || T == TEXT("0"))
		{
			Out = false;
			return true;
		}
		return false;
	}

	// Writes one of the two outputs, chosen by bUnsigned; the other keeps its value. The text must
	// be a number from end to end, apart from surrounding whitespace.
	bool ParseIntegerText(const FString& Text, int64& Out, bool bUnsigned, uint64& OutUnsigned)
	{
		const FString T = Text.TrimStartAndEnd();
		if (T.IsEmpty()) { return false; }
		const char* Begin = *T;
		char* End = nullptr;
		// The C functions set errno on overflow but do not clear it on success, so an old error
		// would make a good number fail.
		errno = 0;
		// Decimal, or hexadecimal after an explicit "0x": a leading zero is no octal prefix ("010" is ten).
		const char* Digits = (*Begin == '-' || *Begin == '+') ? Begin + 1 : Begin;
		// The sign is stepped over for this test alone: "-0x10" picks base 16 and reads as -16.
		const int Base = (Digits[0] == '0' && (Digits[1] == 'x' || Digits[1] == 'X')) ? 16 : 10;
		if (bUnsigned)
		{
			// strtoull accepts a minus sign and wraps around, so "-1" would become the largest
			// 64-bit value.
			if (T[0] == TEXT('-')) { return false; }
			OutUnsigned = std::strtoull(Begin, &End, Base);
		}
		else
		{
			Out = std::strtoll(Begin, &End, Base);
		}
		// Rejects, in turn, overflow, text without digits, and leftovers such as "12abc". A bare
		// "0x" fails too, since parsing stops at the x.
		return errno == 0 && End != Begin && *End == '\0';
	}

	bool ParseFloatText(const FString& Text, double& Out)
	{
		FString T = Text.TrimStartAndEnd();
		// A number's "f" suffix ("1.5f"); the "f" of "inf" is part of the word.
		if (T.Len() > 1 && T.EndsWith(TEXT("f")) && (FChar::IsDigit(T[T.Len() - 2]) || T[T.Len() - 2] == TEXT('.'))) { T = T.LeftChop(1); }
		if (T.IsEmpty()) { return false; }
		char* End = nullptr;
		// Out is written even when the result is false: "abc" leaves 0 and "1.5x" leaves 1.5, so
		// check the result before using it.
		Out = std::strtod(*T, &End);
		// As the engine reads it: "nan", infinities and numbers past the range are taken as written,
		// and the code that owns a setting checks what it can work with.
		return End != *T && *End == '\0';
	}

	FString EnumTypeTag(const std::type_info& Type)
	{
		UEnum* Enum = FindEnumByType(Type);
		// Without a registered enum the tag holds the type_info name, whose spelling is up to the
		// compiler and may differ between builds.
		return FString(TEXT("EnumProperty<")) + (Enum ? Enum->GetName() : FString(Type.name())) + TEXT(">");
	}

	void ExportEnumText(FString& Out, const std::type_info& Type, int64 Value)
	{
		UEnum* Enum = FindEnumByType(Type);
		const int32 Index = Enum ? Enum->GetIndexByValue(Value) : INDEX_NONE;
		Out += Index != INDEX_NONE ? Enum->GetNameStringByIndex(Index) : FString::Printf(TEXT("%lld"), (long long)Value);
	}

	// Tries the text as an entry name first, then as a signed number. Without a registered enum
	// any number that parses is accepted.
	bool ImportEnumText(const FString& Text, const std::type_info& Type, int64& Out)
	{
		const FString T = Text.TrimStartAndEnd();
		UEnum* Enum = FindEnumByType(Type);
		if (Enum != nullptr)
		{
			const int32 Index = Enum->GetIndexByNameString(T);
			if (Index != INDEX_NONE)
			{
				Out = Enum->GetValueByIndex(Index);
				return true;
			}
		}
		uint64 Unused = 0;
		if (!ParseIntegerText(T, Out, false, Unused)) { return false; }
		// A number is taken only when it names a value of the enum, as the engine's own import does:
		// narrowed to the enum's byte, 256 would read as 0.
		return Enum == nullptr || Enum->IsValidEnumValue(Out);
	}

	FString ObjectText(const UObject* Object)
	{
		return Object ? Object->GetPathName() : FString(TEXT("None"));
	}

	// True means the text was handled, not that an object was found. Empty text and "None" give
	// null, and a load gives whatever the loader returned, so callers have to look at Out as well.
	bool ResolveObjectText(const FString& Text, UClass* Expected, bool bClassReference, UObject*& Out)
	{
		Out = nullptr;
		const FString Path = NormalizeObjectPath(Text);
		if (Path.IsEmpty() || Path.Equals(TEXT("None"), ESearchCase::IgnoreCase)) { return true; }
		if (bClassReference)
		{
			Out = StaticLoadClass(Expected ? Expected : UObject::StaticClass(), nullptr, *Path);
			return true;
		}
		Out = StaticLoadObject(Expected ? Expected : UObject::StaticClass(), nullptr, *Path);
		return true;
	}

	// Keeps an object of the wrong class from reaching code that would treat it as Expected. A
	// null Expected accepts any object.
	UObject* CheckLoadedReference(UObject* Object, UClass* Expected)
	{
		if (Object == nullptr) { return nullptr; }
		if (Expected != nullptr && !Object->IsA(Expected))
		{
			UE_LOG(LogObj, Warning, TEXT("A reference to %s was read where a %s was expected; it reads as none"), *EscapeForLog(Object->GetFullName()), *Expected->GetName());
			return nullptr;
		}
		return Object;
	}

	bool ReadListOpen(const TCHAR*& Buffer)
	{
		SkipWhitespace(Buffer);
		if (*Buffer != TEXT('(')) { return false; }
		++Buffer;
		return true;
	}

	// Has three outcomes: a comma returns true, a closing parenthesis returns false with bOk true,
	// and anything else, the end of the text included, returns false with bOk false.
	bool ReadListNext(const TCHAR*& Buffer, bool& bOk)
	{
		SkipWhitespace(Buffer);
		bOk = true;
		if (*Buffer == TEXT(',')) { ++Buffer; return true; }
		if (*Buffer == TEXT(')')) { ++Buffer; return false; }
		bOk = false;
		return false;
	}
}

// -- tagged serialization -----------------------------------------------------------------------------------

namespace
{
	const TCHAR* const EndOfProperties = TEXT("None");
	// A stream is never trusted to end: this many entries is more than any type declares.
	constexpr int32 MaxTaggedEntries = 1 << 16;

	// An explicit filter wins over the archive's save game flag.
	EPropertySerializeFilter ResolveFilter(FArchive& Ar, EPropertySerializeFilter Filter)
	{
		if (Filter != EPropertySerializeFilter::FromArchive) { return Filter; }
		return Ar.IsSaveGame() ? EPropertySerializeFilter::SaveGameOnly : EPropertySerializeFilter::All;
	}

	/**
	 * What ByteOrderSerialize does for an archive that is not loading: the bytes go to Serialize
	 * unless the archive is in error. A save writes a few of these per property.
	 */
	FORCEINLINE void SaveBytes(FArchive& Ar, const void* V, int64 Length)
	{
		if (V != nullptr && Length > 0 && !Ar.IsError())
		{
			Ar.Serialize(const_cast<void*>(V), Length);
		}
	}

	// Passes over Size bytes of a value that is not read.
	void SkipBytes(FArchive& Ar, int32 Size)
	{
		// A saver that cannot report its position leaves -1 as the size. Such a value cannot be
		// passed over, because nothing tells where the next entry starts.
		if (Size < 0)
		{
			Ar.SetError();
			return;
		}
		const int64 Remaining = Ar.GetRemainingSize();
		// Checked before moving, so a size larger than the rest of the stream is an error and not
		// a seek past its end. INDEX_NONE means the remainder is unknown.
		if (Remaining != INDEX_NONE && Size > Remaining)
		{
			Ar.SetError();
			return;
		}
		const int64 Position = Ar.Tell();
		if (Position != INDEX_NONE)
		{
			Ar.Seek(Position + Size);
			return;
		}
		uint8 Scratch[256];
		int32 Left = Size;
		while (Left > 0 && !Ar.IsError())
		{
			// For archives without a position the bytes are read and dropped in pieces: 600 bytes
			// go as 256, 256 and 88.
			const int32 Step = Left < (int32)sizeof(Scratch) ? Left : (int32)sizeof(Scratch);
			Ar.Serialize(Scratch, Step);
			Left -= Step;
		}
	}
}

// Saves in base-first order but loads in any order, since entries are found by name. A property
// absent from the stream keeps what Container already holds, so Container must be a constructed
// value beforehand.
void UStruct::SerializeTaggedProperties(FArchive& Ar, void* Container, EPropertySerializeFilter Filter) const
{
	const EPropertySerializeFilter Effective = ResolveFilter(Ar, Filter);
	const TArray<FProperty*>& Properties = GetPropertiesBaseFirst();
	if (!Ar.IsLoading())
	{
		// The archive is not loading, so each ByteOrderSerialize of the encoding is SaveBytes.
		for (FProperty* Property : Properties)
		{
			if (!ShouldSerializeProperty(*Property, Effective)) { continue; }
			// The cached header was made by a writer not forcing Unicode, so it cannot be used for
			// an archive that does.
			if (Ar.IsForcingUnicode())
			{
				FString Name = Property->GetName();
				Ar << Name;
				// Saving only reads the text: the property's own tag is written without a copy.
				Ar << const_cast<FString&>(Property->GetTypeTag());
			}
			else
			{
				// The bytes the text operator writes for the two, made once per property.
				const TArray<uint8>& Header = Property->GetTaggedHeader();
				SaveBytes(Ar, Header.GetData(), Header.Num());
			}
			// The size goes before the value; it is patched once the value is written.
			int32 Size = -1;
			const int64 SizePosition = Ar.Tell();
			SaveBytes(Ar, &Size, sizeof(Size));
			const int64 Start = Ar.Tell();
			Property->SerializeItem(Ar, Property->ContainerPtrToValuePtr<void>(Container), Effective);
			const int64 End = Ar.Tell();
			// Patching needs all three positions; otherwise the placeholder stays in the stream.
			if (SizePosition != INDEX_NONE && Start != INDEX_NONE && End != INDEX_NONE && !Ar.IsError())
			{
				// With the size field at 40 and the value from 44 to 52, 8 is written at 40. The
				// archive then returns to 52, or the next property would overwrite this value.
				Size = (int32)(End - Start);
				Ar.Seek(SizePosition);
				SaveBytes(Ar, &Size, sizeof(Size));
				Ar.Seek(End);
			}
		}
		static const FString End(EndOfProperties);
		// Initialised after End, which its lambda reads.
		static const TArray<uint8> EndBytes = []
		{
			TArray<uint8> Bytes;
			FMemoryWriter Writer(Bytes);
			Writer << const_cast<FString&>(End);
			return Bytes;
		}();
		if (Ar.IsForcingUnicode())
		{
			Ar << const_cast<FString&>(End);
		}
		else
		{
			SaveBytes(Ar, EndBytes.GetData(), EndBytes.Num());
		}
		return;
	}

	for (int32 Entry = 0; Entry < MaxTaggedEntries && !Ar.IsError(); ++Entry)
	{
		FString Name;
		Ar << Name;
		// The end marker stands alone, with no tag or size after it, so the test comes before
		// those reads.
		if (Ar.IsError() || Name == EndOfProperties) { return; }
		FString Tag;
		int32 Size = 0;
		Ar << Tag;
		Ar << Size;
		if (Ar.IsError()) { return; }
		// A name no property has is only looked up, never added to the name table: streams from
		// outside name anything.
		FProperty* Property = FindPropertyByName(FName(*Name, FNAME_Find));
		// The filter applies on loading too: a SaveGameOnly load leaves other properties alone
		// even if the stream holds them.
		const bool bRead = Property != nullptr && Property->ShouldSerializeValue(Effective) && Property->GetTypeTag() == Tag;
		if (!bRead)
		{
			// Unknown here, filtered out, or its type changed: the size says how far to go.
			SkipBytes(Ar, Size);
			continue;
		}
		const int64 Start = Ar.Tell();
		Property->SerializeItem(Ar, Property->ContainerPtrToValuePtr<void>(Container), Effective);
		// A negative size means the saver could not measure the value, so there is nothing to
		// compare with.
		if (Size >= 0 && Start != INDEX_NONE && !Ar.IsError())
		{
			const int64 Expected = Start + Size;
			const int64 Now = Ar.Tell();
			// Reading too far means the next name would start in the wrong place, so loading
			// stops. Reading too little is tolerated by jumping to the declared end.
			if (Now > Expected) { Ar.SetError(); }
			else if (Now < Expected) { Ar.Seek(Expected); }
		}
	}
	// Reached when the entry limit runs out before the end marker, or when the archive is already
	// in error.
	Ar.SetError();
}

// -- struct text ("(Name=Value,...)") -------------------------------------------------------------------------

void UScriptStruct::ExportText(FString& Out, const void* Value) const
{
	Out += TEXT("(");
	bool bFirst = true;
	for (FProperty* Property : GetPropertiesBaseFirst())
	{
		// Skipped before the comma is written, so a delegate leaves no empty slot in the list.
		if (Property->GetKind() == EPropertyKind::Delegate || Property->GetKind() == EPropertyKind::MulticastDelegate) { continue; }
		if (!bFirst) { Out += TEXT(","); }
		bFirst = false;
		Out += Property->GetName();
		Out += TEXT("=");
		Property->ExportTextItem_Direct(Out, Property->ContainerPtrToValuePtr<void>(Value), nullptr, nullptr, PPF_Delimited);
	}
	Out += TEXT(")");
}

// Fields may come in any order, and those not named keep their value. A failure partway leaves
// earlier fields already changed and Buffer moved.
bool UScriptStruct::ImportText(const TCHAR*& Buffer, void* Value) const
{
	if (!ReadListOpen(Buffer)) { return false; }
	SkipWhitespace(Buffer);
	if (*Buffer == TEXT(')')) { ++Buffer; return true; }
	for (;;)
	{
		SkipWhitespace(Buffer);
		FString Name;
		while (*Buffer != TEXT('\0') && *Buffer != TEXT('=') && *Buffer != TEXT(',') && *Buffer != TEXT(')')) { Name += *Buffer++; }
		// Stopping the name at a comma or parenthesis makes a field without "=" fail here instead
		// of swallowing the next one. For the same reason "(A=1,)" is refused.
		if (*Buffer != TEXT('=')) { return false; }
		++Buffer;
		Name = Name.TrimStartAndEnd();
		if (FProperty* Property = FindPropertyByName(FName(*Name, FNAME_Find)))
		{
			const TCHAR* After = Property->ImportText_Direct(Buffer, Property->ContainerPtrToValuePtr<void>(Value), nullptr, PPF_Delimited);
			if (After == nullptr) { return false; }
			Buffer = After;
		}
		else
		{
			// A field this struct does not have: pass over its value.
			FString Ignored;
			SkipWhitespace(Buffer);
			if (*Buffer == TEXT('('))
			{
				int32 Depth = 0;
				// Counts the opening parenthesis before testing the depth. For "(A=(B=1))" the
				// depth runs 1, 2, 1, 0, leaving Buffer just past the last parenthesis.
				do
				{
					if (*Buffer == TEXT('(')) { ++Depth; }
					else if (*Buffer == TEXT(')')) { --Depth; }
					++Buffer;
				} while (*Buffer != TEXT('\0') && Depth > 0);
			}
			else if (!ReadValueToken(Buffer, Ignored, true)) { return false; }
		}
		bool bOk = true;
		const bool bMore = ReadListNext(Buffer, bOk);
		// Checked before bMore, which is false both for a finished list and for a malformed one.
		if (!bOk) { return false; }
		if (!bMore) { return true; }
	}
}
