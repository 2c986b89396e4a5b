// The type handlers of properties, chosen from the C++ type that the member pointer gives
// (the header tool writes no types). Each handler knows the value's kind and type tag, its
// archive form, equality and the text form used by configuration files.
#pragma once

#include "UObject/UnrealType.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/ScriptDelegates.h"
#include "Templates/SubclassOf.h"
#include "UObject/ScriptInterface.h"
#include "Serialization/Archive.h"
#include <cmath>
#include <limits>
#include <type_traits>

namespace UE::CoreUObject::Private
{
	// -- text helpers (UnrealType.cpp) -------------------------------------------------------------

	COREUOBJECT_API void SkipWhitespace(const TCHAR*& Buffer);
	/** A token: a quoted string (escapes undone) when delimited and quoted, else text up to ',' or ')' (delimited) or the end. */
	COREUOBJECT_API bool ReadValueToken(const TCHAR*& Buffer, FString& Out, bool bDelimited);
	// Counterpart of ReadValueToken: a delimited export quotes its text so that a ',' or ')'
	// inside it does not end the token when it is read back.
	COREUOBJECT_API FString QuoteString(const FString& Value);
	COREUOBJECT_API bool ParseBoolText(const FString& Text, bool& Out);
	// The caller reads Out or OutUnsigned according to bUnsigned and must still check the range of
	// its own narrower type.
	COREUOBJECT_API bool ParseIntegerText(const FString& Text, int64& Out, bool bUnsigned, uint64& OutUnsigned);
	COREUOBJECT_API bool ParseFloatText(const FString& Text, double& Out);
	// Enums are identified by their type_info and their values travel as int64, so these plain
	// functions can serve the handler of every enum type.
	COREUOBJECT_API void ExportEnumText(FString& Out, const std::type_info& Type, int64 Value);
	COREUOBJECT_API bool ImportEnumText(const FString& Text, const std::type_info& Type, int64& Out);
	COREUOBJECT_API FString EnumTypeTag(const std::type_info& Type);
	/** Resolves (and loads when needed) an object path for a reference of class Expected; null for "None". */
	COREUOBJECT_API bool ResolveObjectText(const FString& Text, UClass* Expected, bool bClassReference, UObject*& Out);
	COREUOBJECT_API FString ObjectText(const UObject* Object);
	/** A reference read from an archive is kept only when it is of the expected class. */
	COREUOBJECT_API UObject* CheckLoadedReference(UObject* Object, UClass* Expected);

	template <typename T>
	concept CHasStaticStruct = requires { { T::StaticStruct() } -> std::convertible_to<UScriptStruct*>; };
	// The compiler may settle the answer for a type once, so the type's archive operator must be
	// declared before its handler is first used.
	template <typename T>
	concept CArchiveOperator = requires(FArchive& Ar, T& V) { Ar << V; };
	template <typename T>
	concept CEquality = requires(const T& A, const T& B) { { A == B } -> std::convertible_to<bool>; };
	template <typename T>
	concept CToStringMember = requires(const T& V) { { V.ToString() } -> std::convertible_to<FString>; };
	template <typename T>
	concept CInitFromString = requires(T& V, const FString& S) { V.InitFromString(S); };
	template <typename T>
	concept CStaticParse = requires(T& V, const FString& S) { { T::Parse(S, V) } -> std::convertible_to<bool>; };

	template <typename T>
	struct TObjectPointee;
	template <typename T>
	struct TObjectPointee<T*> { using Type = T; };
	template <typename T>
	struct TObjectPointee<TObjectPtr<T>> { using Type = T; };

	// -- primary: native structs with an archive operator ------------------------------------------

	template <typename T, typename Enable = void>
	struct TPropertyTraits
	{
		// An unsupported type only gets false here. The build breaks in Serialize, and only if
		// that is instantiated for the type.
		static constexpr bool bSupported = CArchiveOperator<T> || CHasStaticStruct<T>;
		static constexpr EPropertyKind Kind = EPropertyKind::Struct;
		static constexpr bool bHasObjectRefs = false;

		// A reflected struct named Foo gives "StructProperty<Foo>", so renaming it changes the
		// tag. Other types use the typeid name, whose spelling depends on the compiler.
		static FString Tag()
		{
			if constexpr (CHasStaticStruct<T>) { return FString(TEXT("StructProperty<")) + T::StaticStruct()->GetName() + TEXT(">"); }
			else { return FString(TEXT("StructProperty<")) + FString(typeid(T).name()) + TEXT(">"); }
		}
		static UScriptStruct* Struct()
		{
			if constexpr (CHasStaticStruct<T>) { return T::StaticStruct(); }
			else { return nullptr; }
		}
		static void Serialize(FArchive& Ar, T& V, EPropertySerializeFilter Filter)
		{
			// The archive operator wins when a type has both forms. Such a struct is written in
			// its own compact layout and the filter does not reach its members; tagged
			// serialization passes the filter on.
			if constexpr (CArchiveOperator<T>) { (void)Filter; Ar << V; }
			else if constexpr (CHasStaticStruct<T>) { T::StaticStruct()->SerializeTaggedProperties(Ar, &V, Filter); }
			else { static_assert(bSupported, "this type has no archive operator and is not a USTRUCT"); }
		}
		static bool Identical(const T& A, const T& B)
		{
			// A type with neither == nor a reflected struct compares as different, even from
			// itself, so a caller looking for changes will see one.
			if constexpr (CEquality<T>) { return A == B; }
			else if constexpr (CHasStaticStruct<T>) { return T::StaticStruct()->CompareScriptStruct(&A, &B); }
			else { return false; }
		}
		static void ExportText(FString& Out, const T& V, bool bDelimited)
		{
			// Here the reflected form comes first, the reverse of the order in Serialize. A type
			// with neither a reflected struct nor ToString adds nothing to Out.
			if constexpr (CHasStaticStruct<T>) { (void)bDelimited; T::StaticStruct()->ExportText(Out, &V); }
			else if constexpr (CToStringMember<T>) { Out += bDelimited ? QuoteString(V.ToString()) : V.ToString(); }
		}
		static bool ImportText(const TCHAR*& Buffer, T& V, bool bDelimited)
		{
			if constexpr (CHasStaticStruct<T>) { (void)bDelimited; return T::StaticStruct()->ImportText(Buffer, &V); }
			else if constexpr (CInitFromString<T> || CStaticParse<T>)
			{
				FString Text;
				if (!ReadValueToken(Buffer, Text, bDelimited)) { return false; }
				// Parse is preferred when a type offers both. The explicit cast is there because
				// CInitFromString does not check the return type, which need only convert to bool
				// explicitly.
				if constexpr (CStaticParse<T>) { return T::Parse(Text, V); }
				else { return (bool)V.InitFromString(Text); }
			}
			else { return false; }
		}
	};

	// -- numbers and bool --------------------------------------------------------------------------

	template <typename T>
	constexpr EPropertyKind NumberKind()
	{
		// The match is on the exact type. An arithmetic type that is none of these, such as long
		// double, ends as Other, and that turns bSupported off in the number handler.
		if constexpr (std::is_same_v<T, bool>) { return EPropertyKind::Bool; }
		else if constexpr (std::is_same_v<T, int8>) { return EPropertyKind::Int8; }
		else if constexpr (std::is_same_v<T, int16>) { return EPropertyKind::Int16; }
		else if constexpr (std::is_same_v<T, int32>) { return EPropertyKind::Int32; }
		else if constexpr (std::is_same_v<T, int64>) { return EPropertyKind::Int64; }
		else if constexpr (std::is_same_v<T, uint8>) { return EPropertyKind::Byte; }
		else if constexpr (std::is_same_v<T, uint16>) { return EPropertyKind::UInt16; }
		else if constexpr (std::is_same_v<T, uint32>) { return EPropertyKind::UInt32; }
		else if constexpr (std::is_same_v<T, uint64>) { return EPropertyKind::UInt64; }
		else if constexpr (std::is_same_v<T, float>) { return EPropertyKind::Float; }
		else if constexpr (std::is_same_v<T, double>) { return EPropertyKind::Double; }
		else { return EPropertyKind::Other; }
	}

	COREUOBJECT_API const TCHAR* KindTag(EPropertyKind Kind);

	template <typename T>
	struct TPropertyTraits<T, std::enable_if_t<std::is_arithmetic_v<T>>>
	{
		static constexpr bool bSupported = NumberKind<T>() != EPropertyKind::Other;
		static constexpr EPropertyKind Kind = NumberKind<T>();
		static constexpr bool bHasObjectRefs = false;
		static FString Tag() { return KindTag(Kind); }
		static UScriptStruct* Struct() { return nullptr; }
		static void Serialize(FArchive& Ar, T& V, EPropertySerializeFilter) { Ar << V; }
		// Plain ==, so a NaN differs from itself and 0.0 equals -0.0.
		static bool Identical(const T& A, const T& B) { return A == B; }
		static void ExportText(FString& Out, const T& V, bool)
		{
			// Nine significant digits for float and seventeen for double are enough to read the
			// same value back: 0.1f is written as 0.100000001.
			if constexpr (std::is_same_v<T, bool>) { Out += V ? TEXT("True") : TEXT("False"); }
			else if constexpr (std::is_floating_point_v<T>) { Out += FString::Printf(std::is_same_v<T, float> ? TEXT("%.9g") : TEXT("%.17g"), (double)V); }
			else if constexpr (std::is_signed_v<T>) { Out += FString::Printf(TEXT("%lld"), (long long)V); }
			else { Out += FString::Printf(TEXT("%llu"), (unsigned long long)V); }
		}
		static bool ImportText(const TCHAR*& Buffer, T& V, bool bDelimited)
		{
			FString Text;
			// Numbers are parsed into locals and assigned at the end, so a number that fails to
			// parse or is out of range leaves V as it was.
			if (!ReadValueToken(Buffer, Text, bDelimited)) { return false; }
			if constexpr (std::is_same_v<T, bool>) { return ParseBoolText(Text, V); }
			else if constexpr (std::is_floating_point_v<T>)
			{
				// Parsing goes through double for both types. For a float property, 1e39 is finite
				// but above the float maximum of about 3.4e38, so it becomes +infinity, and -1e39
				// becomes -infinity. A finite double can never exceed its own maximum, and NaN or
				// infinity takes the plain cast.
				double D = 0;
				if (!ParseFloatText(Text, D)) { return false; }
				// Past the property's range is an infinity, as the hardware's conversion gives it.
				V = std::isfinite(D) && std::fabs(D) > (double)std::numeric_limits<T>::max() ? (T)std::copysign(std::numeric_limits<double>::infinity(), D) : (T)D;
				return true;
			}
			else
			{
				int64 Signed = 0;
				uint64 Unsigned = 0;
				if (!ParseIntegerText(Text, Signed, std::is_unsigned_v<T>, Unsigned)) { return false; }
				if constexpr (std::is_unsigned_v<T>)
				{
					// Integers out of range are refused rather than wrapped: 300 for a uint8
					// exceeds 255 and returns false, where a bare cast would have stored 44.
					if (Unsigned > (uint64)std::numeric_limits<T>::max()) { return false; }
					V = (T)Unsigned;
				}
				else
				{
					// Both ends are checked in int64: for an int8, -129 and 128 fail while -128
					// and 127 pass.
					if (Signed < (int64)std::numeric_limits<T>::min() || Signed > (int64)std::numeric_limits<T>::max()) { return false; }
					V = (T)Signed;
				}
				return true;
			}
		}
	};

	// -- enums -------------------------------------------------------------------------------------

	template <typename T>
	struct TPropertyTraits<T, std::enable_if_t<std::is_enum_v<T>>>
	{
		static constexpr bool bSupported = true;
		static constexpr EPropertyKind Kind = EPropertyKind::Enum;
		static constexpr bool bHasObjectRefs = false;
		// The tag is built from the enum's own type, unlike the number handler's, which depends on
		// the kind alone.
		static FString Tag() { return EnumTypeTag(typeid(T)); }
		static UScriptStruct* Struct() { return nullptr; }
		static void Serialize(FArchive& Ar, T& V, EPropertySerializeFilter) { Ar << V; }
		static bool Identical(const T& A, const T& B) { return A == B; }
		static void ExportText(FString& Out, const T& V, bool) { ExportEnumText(Out, typeid(T), (int64)V); }
		static bool ImportText(const TCHAR*& Buffer, T& V, bool bDelimited)
		{
			FString Text;
			int64 Value = 0;
			// Either step failing returns before the assignment, so V keeps its old value.
			if (!ReadValueToken(Buffer, Text, bDelimited) || !ImportEnumText(Text, typeid(T), Value)) { return false; }
			V = (T)Value;
			return true;
		}
	};

	// -- text --------------------------------------------------------------------------------------

	template <typename T, EPropertyKind InKind>
	struct TTextTraits
	{
		// Shared by FString, FName and FText, which differ only in how they turn into a string and
		// back.
		static constexpr bool bSupported = true;
		static constexpr EPropertyKind Kind = InKind;
		static constexpr bool bHasObjectRefs = false;
		static FString Tag() { return KindTag(Kind); }
		static UScriptStruct* Struct() { return nullptr; }
		static void Serialize(FArchive& Ar, T& V, EPropertySerializeFilter) { Ar << V; }
		static FString AsString(const T& V)
		{
			if constexpr (std::is_same_v<T, FString>) { return V; }
			else { return V.ToString(); }
		}
		static bool Identical(const T& A, const T& B)
		{
			// FName uses its own ==. The others compare with case, so changing "abc" to "ABC"
			// counts as a difference; two FText values are equal when their displayed strings are.
			if constexpr (std::is_same_v<T, FName>) { return A == B; }
			else { return AsString(A).Equals(AsString(B), ESearchCase::CaseSensitive); }
		}
		static void ExportText(FString& Out, const T& V, bool bDelimited) { Out += bDelimited ? QuoteString(AsString(V)) : AsString(V); }
		static bool ImportText(const TCHAR*& Buffer, T& V, bool bDelimited)
		{
			FString Text;
			if (!ReadValueToken(Buffer, Text, bDelimited)) { return false; }
			// An FText is rebuilt from the bare string, so nothing but its characters survives a
			// trip through the text form.
			if constexpr (std::is_same_v<T, FString>) { V = Text; }
			else if constexpr (std::is_same_v<T, FName>) { V = FName(*Text); }
			else { V = FText::FromString(Text); }
			return true;
		}
	};
	// These explicit specializations keep the three text classes away from the primary template,
	// which would handle them as structs.
	template <> struct TPropertyTraits<FString> : TTextTraits<FString, EPropertyKind::Str> {};
	template <> struct TPropertyTraits<FName> : TTextTraits<FName, EPropertyKind::Name> {};
	template <> struct TPropertyTraits<FText> : TTextTraits<FText, EPropertyKind::Text> {};

	// -- object references -------------------------------------------------------------------------

	/** Class of a reference's pointee. The pointee may be only forward-declared where the table is made. */
	COREUOBJECT_API UClass* FindClassByPointerType(const std::type_info& PointerType);
	// The value is fixed when first asked for in a translation unit. Including the class header
	// after that point does not switch the helpers below to their complete-type branch.
	template <typename T>
	inline constexpr bool TIsComplete = requires { sizeof(T); };
	template <typename T>
	UClass* StaticClassOf()
	{
		// typeid needs a complete type, but a pointer to an incomplete class is itself complete.
		// That is why the lookup is keyed by T* and not by T.
		if constexpr (TIsComplete<T>) { return T::StaticClass(); }
		else { return FindClassByPointerType(typeid(T*)); }
	}
	// Every reflected class has UObject as its first base, so an incomplete pointee converts by address.
	template <typename T>
	UObject* ToObjectPointer(T* P)
	{
		// With a complete type, the compiler checks the conversion and adjusts the address. The
		// other branch reuses the address unchanged, which is right only while UObject sits at
		// offset zero; a class that listed another non-empty base before it would break this.
		if constexpr (TIsComplete<T>) { return const_cast<UObject*>(static_cast<const UObject*>(P)); }
		else { return reinterpret_cast<UObject*>(const_cast<std::remove_cv_t<T>*>(P)); }
	}
	template <typename T>
	T* FromObjectPointer(UObject* O)
	{
		// Neither branch checks the object's class, so the caller must have done that before
		// converting.
		if constexpr (TIsComplete<T>) { return static_cast<T*>(O); }
		else { return reinterpret_cast<T*>(O); }
	}

	// One handler for raw and TObjectPtr references, weak references and class references. Read
	// and Write hide how each wrapper stores its pointer, so that comparison and text export work
	// on a plain UObject*.
	template <typename TRef, typename TPointee, EPropertyKind InKind>
	struct TObjectRefTraits
	{
		static constexpr bool bSupported = true;
		static constexpr EPropertyKind Kind = InKind;
		static constexpr bool bHasObjectRefs = true;
		static FString Tag() { return KindTag(Kind); }
		static UScriptStruct* Struct() { return nullptr; }
		static UClass* Expected() { return StaticClassOf<TPointee>(); }
		static UObject* Read(const TRef& V)
		{
			// GetRawRef returns the modifiable slot, hence the const_cast although nothing is
			// changed. A weak reference whose target is gone reads as null, so it is saved as null
			// and equals an empty one.
			if constexpr (InKind == EPropertyKind::Class) { return const_cast<TRef&>(V).GetRawRef(); }
			else if constexpr (InKind == EPropertyKind::WeakObject) { return V.GetWeakPtr().Get(); }
			else { return ToObjectPointer<TPointee>(ToRawPtr(V)); }
		}
		// Stores without checking the class. Serialize and ImportText validate the object before
		// they call this.
		static void Write(TRef& V, UObject* Object)
		{
			if constexpr (InKind == EPropertyKind::Class) { V.GetRawRef() = static_cast<UClass*>(Object); }
			else if constexpr (InKind == EPropertyKind::WeakObject) { V = TRef(FWeakObjectPtr(Object)); }
			else { V = FromObjectPointer<TPointee>(Object); }
		}
		// For a class reference the referenced object is itself a UClass, while Expected() is the
		// base that this class must descend from. For the other kinds the two are the same.
		static UClass* ReferenceClass()
		{
			if constexpr (InKind == EPropertyKind::Class) { return UClass::StaticClass(); }
			else { return Expected(); }
		}
		static void Serialize(FArchive& Ar, TRef& V, EPropertySerializeFilter)
		{
			// Loading starts from null, so the old target is not offered to the archive and cannot
			// remain by accident.
			UObject* Object = Ar.IsLoading() ? nullptr : Read(V);
			Ar << Object;
			if (Ar.IsLoading())
			{
				// This check has to come before the cast to UClass below, because static_cast
				// would accept an object of any class.
				UObject* Checked = CheckLoadedReference(Object, ReferenceClass());
				if constexpr (InKind == EPropertyKind::Class)
				{
					UClass* Class = static_cast<UClass*>(Checked);
					// A class outside Expected() becomes null instead of an error. The reference
					// has already been consumed, so the archive stays in step for the next value.
					Write(V, (Class && Class->IsChildOf(Expected())) ? Class : nullptr);
				}
				else { Write(V, Checked); }
			}
		}
		// Compares which object is referenced, not its contents: two equal copies at different
		// addresses differ.
		static bool Identical(const TRef& A, const TRef& B) { return Read(A) == Read(B); }
		static void ExportText(FString& Out, const TRef& V, bool bDelimited)
		{
			const FString Text = ObjectText(Read(V));
			Out += bDelimited ? QuoteString(Text) : Text;
		}
		static bool ImportText(const TCHAR*& Buffer, TRef& V, bool bDelimited)
		{
			FString Text;
			UObject* Object = nullptr;
			if (!ReadValueToken(Buffer, Text, bDelimited)) { return false; }
			// The text "None" succeeds with a null object and clears the reference, whereas text
			// that does not resolve returns false and leaves V alone.
			if (!ResolveObjectText(Text, Expected(), InKind == EPropertyKind::Class, Object)) { return false; }
			Write(V, Object);
			return true;
		}
	};

	template <typename T>
	struct TPropertyTraits<T*, std::enable_if_t<std::is_class_v<T>>> : TObjectRefTraits<T*, T, EPropertyKind::Object> {};
	template <typename T>
	struct TPropertyTraits<TObjectPtr<T>> : TObjectRefTraits<TObjectPtr<T>, T, EPropertyKind::Object> {};
	template <typename T>
	struct TPropertyTraits<TWeakObjectPtr<T>> : TObjectRefTraits<TWeakObjectPtr<T>, T, EPropertyKind::WeakObject> {};
	template <typename T>
	struct TPropertyTraits<TSubclassOf<T>> : TObjectRefTraits<TSubclassOf<T>, T, EPropertyKind::Class> {};

	/** Interface references go as their object. */
	template <typename I>
	struct TPropertyTraits<TScriptInterface<I>>
	{
		static constexpr bool bSupported = true;
		static constexpr EPropertyKind Kind = EPropertyKind::Object;
		static constexpr bool bHasObjectRefs = true;
		// The kind is shared with object references, so a tag of its own is what keeps the two
		// apart in tagged data.
		static FString Tag() { return TEXT("InterfaceProperty"); }
		static UScriptStruct* Struct() { return nullptr; }
		static void Serialize(FArchive& Ar, TScriptInterface<I>& V, EPropertySerializeFilter)
		{
			UObject* Object = V.GetObject();
			Ar << Object;
			if (Ar.IsLoading()) { V.SetObject(Object); }
		}
		static bool Identical(const TScriptInterface<I>& A, const TScriptInterface<I>& B) { return A == B; }
		static void ExportText(FString& Out, const TScriptInterface<I>& V, bool bDelimited)
		{
			const FString Text = ObjectText(V.GetObject());
			Out += bDelimited ? QuoteString(Text) : Text;
		}
		static bool ImportText(const TCHAR*& Buffer, TScriptInterface<I>& V, bool bDelimited)
		{
			FString Text;
			UObject* Object = nullptr;
			// The lookup expects only a UObject because an interface can be implemented by classes
			// that share no closer base.
			if (!ReadValueToken(Buffer, Text, bDelimited) || !ResolveObjectText(Text, UObject::StaticClass(), false, Object)) { return false; }
			V.SetObject(Object);
			return true;
		}
	};

	// Soft references go as their path text; nothing is loaded until asked.
	template <typename TRef, EPropertyKind InKind>
	struct TSoftRefTraits
	{
		static constexpr bool bSupported = true;
		static constexpr EPropertyKind Kind = InKind;
		// False although the value names an object: what is held and written is a path, so there
		// is no pointer to follow.
		static constexpr bool bHasObjectRefs = false;
		static FString Tag() { return KindTag(Kind); }
		static UScriptStruct* Struct() { return nullptr; }
		static FSoftObjectPath PathOf(const TRef& V)
		{
			// FSoftClassPath is returned through its FSoftObjectPath base, so the rest of the
			// handler needs only one path type. The pointer templates are converted instead.
			if constexpr (std::is_base_of_v<FSoftObjectPath, TRef>) { return V; }
			else { return V.ToSoftObjectPath(); }
		}
		static void Serialize(FArchive& Ar, TRef& V, EPropertySerializeFilter)
		{
			// When saving, this is the text that goes out. When loading, the archive overwrites it
			// and a new reference is built from the result.
			FString Text = PathOf(V).ToString();
			Ar << Text;
			if (Ar.IsLoading()) { V = TRef(FSoftObjectPath(Text)); }
		}
		// Compares paths, so two references can be equal while neither target is loaded.
		static bool Identical(const TRef& A, const TRef& B) { return PathOf(A) == PathOf(B); }
		static void ExportText(FString& Out, const TRef& V, bool bDelimited)
		{
			FString Text;
			PathOf(V).ExportTextItem(Text);
			Out += bDelimited ? QuoteString(Text) : Text;
		}
		static bool ImportText(const TCHAR*& Buffer, TRef& V, bool bDelimited)
		{
			FString Text;
			if (!ReadValueToken(Buffer, Text, bDelimited)) { return false; }
			// A token that can be read is taken as a path without looking for the target, so a
			// missing object does not fail here.
			V = TRef(FSoftObjectPath(Text));
			return true;
		}
	};
	template <> struct TPropertyTraits<FSoftObjectPath> : TSoftRefTraits<FSoftObjectPath, EPropertyKind::SoftObject> {};
	template <> struct TPropertyTraits<FSoftClassPath> : TSoftRefTraits<FSoftClassPath, EPropertyKind::SoftClass> {};
	template <typename T>
	struct TPropertyTraits<TSoftObjectPtr<T>> : TSoftRefTraits<TSoftObjectPtr<T>, EPropertyKind::SoftObject> {};
	template <typename T>
	struct TPropertyTraits<TSoftClassPtr<T>> : TSoftRefTraits<TSoftClassPtr<T>, EPropertyKind::SoftClass> {};

	// -- delegates (Blueprint-assignable events): reflected, never serialized ------------------------

	template <typename T, EPropertyKind InKind>
	struct TDelegateTraits
	{
		// Marked as supported so that a class may reflect its events, while the functions below do
		// no work.
		static constexpr bool bSupported = true;
		static constexpr EPropertyKind Kind = InKind;
		static constexpr bool bHasObjectRefs = false;
		static FString Tag() { return KindTag(Kind); }
		static UScriptStruct* Struct() { return nullptr; }
		static void Serialize(FArchive&, T&, EPropertySerializeFilter) {}
		// Two delegates are reported as different even when they are the same one, so this result
		// says nothing about a change.
		static bool Identical(const T&, const T&) { return false; }
		static void ExportText(FString&, const T&, bool) {}
		static bool ImportText(const TCHAR*&, T&, bool) { return false; }
	};

	// The constraint also matches event types derived from the delegate base and makes this a
	// better match than the primary template. T must be complete here, because its bases are
	// inspected.
	template <typename T>
		requires std::is_base_of_v<FMulticastScriptDelegate, T>
	struct TPropertyTraits<T> : TDelegateTraits<T, EPropertyKind::MulticastDelegate> {};
	template <typename T>
		requires std::is_base_of_v<FScriptDelegate, T>
	struct TPropertyTraits<T> : TDelegateTraits<T, EPropertyKind::Delegate> {};

	// -- containers --------------------------------------------------------------------------------

	COREUOBJECT_API bool ReadListOpen(const TCHAR*& Buffer);
	/** After an element: true and past ',' when another follows, false and past ')' at the end (Ok false on junk). */
	COREUOBJECT_API bool ReadListNext(const TCHAR*& Buffer, bool& bOk);

	// Handles arrays and sets by passing each element to the element type's own handler. Nesting
	// follows from that: an array of structs uses the struct handler once per element.
	template <typename TContainer, typename TElement, EPropertyKind InKind>
	struct TListTraits
	{
		using FElement = TPropertyTraits<TElement>;
		static constexpr bool bSupported = FElement::bSupported;
		static constexpr EPropertyKind Kind = InKind;
		static constexpr bool bHasObjectRefs = FElement::bHasObjectRefs;
		// The element's tag is part of the container's, so changing an array from int32 to float
		// changes its tag and old data no longer matches.
		static FString Tag() { return FString(KindTag(Kind)) + TEXT("<") + FElement::Tag() + TEXT(">"); }
		static UScriptStruct* Struct() { return nullptr; }

		static void Serialize(FArchive& Ar, TContainer& C, EPropertySerializeFilter Filter)
		{
			if (Ar.IsLoading())
			{
				// The container is emptied before the count is read, so a refused count leaves it
				// empty and not with its old contents. LoadCount also receives the smallest
				// archived size of one element.
				int32 Count = 0;
				C.Empty();
				if (!UE::Core::Private::LoadCount(Ar, Count, TArchiveMinSize<TElement>::Value)) { return; }
				// The error test ends the loop as soon as input fails, rather than adding default
				// elements up to a large count.
				for (int32 I = 0; I < Count && !Ar.IsError(); ++I)
				{
					// A fresh value-initialized element each time keeps data from the previous one
					// out of members that the archive does not supply.
					TElement E{};
					FElement::Serialize(Ar, E, Filter);
					C.Add(std::move(E));
				}
				// Input that broke off leaves nothing half read behind.
				if (Ar.IsError()) { C.Empty(); }
			}
			else
			{
				int32 Count = C.Num();
				Ar << Count;
				// An array of plain numbers is the same bytes written as one block (far fewer archive calls).
				if constexpr (InKind == EPropertyKind::Array && TCanBulkSerialize<TElement>::Value && std::is_arithmetic_v<TElement>)
				{
					// Only saving has this shortcut. Loading still reads element by element, so
					// the block must match the bytes of the loop below: three int32 values give
					// the count and then 12 bytes.
					Ar.ByteOrderSerialize(C.GetData(), (int64)Count * (int64)sizeof(TElement));
				}
				else
				{
					// Serialize takes a modifiable reference because it serves both directions.
					// Saving must not change the element, above all in a set, where its hash
					// decides where it is stored.
					for (const TElement& E : C) { FElement::Serialize(Ar, const_cast<TElement&>(E), Filter); }
				}
			}
		}
		static bool Identical(const TContainer& A, const TContainer& B)
		{
			// Equal counts are what allow the loop to advance ItB without testing for its end.
			// Elements are compared by position, so the arrays (1,2) and (2,1) differ.
			if (A.Num() != B.Num()) { return false; }
			auto ItB = B.begin();
			for (const TElement& E : A)
			{
				if (!FElement::Identical(E, *ItB)) { return false; }
				++ItB;
			}
			return true;
		}
		static void ExportText(FString& Out, const TContainer& C, bool)
		{
			Out += TEXT("(");
			bool bFirst = true;
			for (const TElement& E : C)
			{
				if (!bFirst) { Out += TEXT(","); }
				bFirst = false;
				// Elements are written in delimited form, so an array of the strings a and b,c has
				// each one quoted and the inner comma does not split it. Numbers need no quotes:
				// (1,2,3).
				FElement::ExportText(Out, E, true);
			}
			Out += TEXT(")");
		}
		static bool ImportText(const TCHAR*& Buffer, TContainer& C, bool)
		{
			// Import fills the container in place. If a later element fails, the result is false
			// and the earlier elements remain, so a caller that needs the old value must import
			// into a copy.
			C.Empty();
			if (!ReadListOpen(Buffer)) { return false; }
			SkipWhitespace(Buffer);
			// "()" is the empty list. Without this test the loop would try to read an element from
			// the empty text before the bracket.
			if (*Buffer == TEXT(')')) { ++Buffer; return true; }
			for (;;)
			{
				TElement E{};
				if (!FElement::ImportText(Buffer, E, true)) { return false; }
				C.Add(std::move(E));
				bool bOk = true;
				// False from ReadListNext can mean the closing bracket or junk, so bOk has to be
				// looked at before bMore.
				const bool bMore = ReadListNext(Buffer, bOk);
				if (!bOk) { return false; }
				if (!bMore) { return true; }
			}
		}
		// Takes one string per element instead of a bracketed list. Items are read undelimited, so
		// a comma belongs to the value. An item that cannot be parsed is skipped and the result is
		// still true: "1", "x", "3" gives the integers 1 and 3.
		static bool ImportElements(const TArray<FString>& Items, TContainer& C)
		{
			C.Empty();
			for (const FString& Item : Items)
			{
				TElement E{};
				const TCHAR* Buffer = *Item;
				if (FElement::ImportText(Buffer, E, false)) { C.Add(std::move(E)); }
			}
			return true;
		}
		// Reverse of ImportElements: one unquoted string per element, appended to what Out already
		// holds.
		static void ExportElements(TArray<FString>& Out, const TContainer& C)
		{
			for (const TElement& E : C)
			{
				FString Text;
				FElement::ExportText(Text, E, false);
				Out.Add(Text);
			}
		}
	};

	template <typename T>
	struct TPropertyTraits<TArray<T>> : TListTraits<TArray<T>, T, EPropertyKind::Array> {};
	template <typename T>
	struct TPropertyTraits<TSet<T>> : TListTraits<TSet<T>, T, EPropertyKind::Set> {};

	template <typename K, typename V>
	struct TPropertyTraits<TMap<K, V>>
	{
		using FKey = TPropertyTraits<K>;
		using FValue = TPropertyTraits<V>;
		static constexpr bool bSupported = FKey::bSupported && FValue::bSupported;
		static constexpr EPropertyKind Kind = EPropertyKind::Map;
		// One side holding references is enough, since either keys or values may then point at
		// objects.
		static constexpr bool bHasObjectRefs = FKey::bHasObjectRefs || FValue::bHasObjectRefs;
		static FString Tag() { return FString(KindTag(Kind)) + TEXT("<") + FKey::Tag() + TEXT(",") + FValue::Tag() + TEXT(">"); }
		static UScriptStruct* Struct() { return nullptr; }
		static void Serialize(FArchive& Ar, TMap<K, V>& M, EPropertySerializeFilter Filter)
		{
			if (Ar.IsLoading())
			{
				int32 Count = 0;
				M.Empty();
				// A pair takes at least the smallest key plus the smallest value, so the sum is
				// the minimum size per entry.
				if (!UE::Core::Private::LoadCount(Ar, Count, TArchiveMinSize<K>::Value + TArchiveMinSize<V>::Value)) { return; }
				for (int32 I = 0; I < Count && !Ar.IsError(); ++I)
				{
					K Key{};
					V Value{};
					// Key first, then value, in the order that the saving branch writes them.
					// Changing one side alone would make existing data unreadable.
					FKey::Serialize(Ar, Key, Filter);
					FValue::Serialize(Ar, Value, Filter);
					// If the input repeats a key, the later value replaces the earlier one, and
					// the map ends up with fewer entries than Count.
					M.Add(std::move(Key), std::move(Value));
				}
				if (Ar.IsError()) { M.Empty(); }
			}
			else
			{
				int32 Count = M.Num();
				Ar << Count;
				for (auto& Pair : M)
				{
					// The cast only satisfies the two-way signature. Changing a key in place would
					// leave it filed under its old hash.
					FKey::Serialize(Ar, const_cast<K&>(Pair.Key), Filter);
					FValue::Serialize(Ar, Pair.Value, Filter);
				}
			}
		}
		static bool Identical(const TMap<K, V>& A, const TMap<K, V>& B)
		{
			// Keys are unique, so with equal counts it is enough to look up each key of A in B.
			// Order does not matter: {1:10, 2:20} equals {2:20, 1:10}.
			if (A.Num() != B.Num()) { return false; }
			for (const auto& Pair : A)
			{
				const V* Other = B.Find(Pair.Key);
				if (Other == nullptr || !FValue::Identical(Pair.Value, *Other)) { return false; }
			}
			return true;
		}
		static void ExportText(FString& Out, const TMap<K, V>& M, bool)
		{
			Out += TEXT("(");
			bool bFirst = true;
			for (const auto& Pair : M)
			{
				if (!bFirst) { Out += TEXT(","); }
				bFirst = false;
				// Each pair has its own brackets inside the outer ones: {1:10, 2:20} becomes
				// ((1,10),(2,20)).
				Out += TEXT("(");
				FKey::ExportText(Out, Pair.Key, true);
				Out += TEXT(",");
				FValue::ExportText(Out, Pair.Value, true);
				Out += TEXT(")");
			}
			Out += TEXT(")");
		}
		static bool ImportText(const TCHAR*& Buffer, TMap<K, V>& M, bool)
		{
			M.Empty();
			if (!ReadListOpen(Buffer)) { return false; }
			SkipWhitespace(Buffer);
			// "()" is an empty map; without this test the loop would demand the opening bracket of
			// a pair.
			if (*Buffer == TEXT(')')) { ++Buffer; return true; }
			for (;;)
			{
				K Key{};
				V Value{};
				bool bOk = true;
				if (!ReadListOpen(Buffer) || !FKey::ImportText(Buffer, Key, true)) { return false; }
				// After the key, another item must follow, so a pair without a value such as "(1)"
				// is refused.
				if (!ReadListNext(Buffer, bOk) || !bOk || !FValue::ImportText(Buffer, Value, true)) { return false; }
				// Here the expectation is reversed: the pair must close after its value, and a
				// third item as in "(1,10,5)" fails. Only a complete pair reaches M.Add.
				if (ReadListNext(Buffer, bOk) || !bOk) { return false; }
				M.Add(std::move(Key), std::move(Value));
				// This call reads the separator between pairs. In "((1,10),(2,20))" it passes the
				// comma after the first pair and returns true, then passes the outer bracket and
				// returns false, which ends the import.
				const bool bMore = ReadListNext(Buffer, bOk);
				if (!bOk) { return false; }
				if (!bMore) { return true; }
			}
		}
	};

	/** Serializes one value with its handler (the generated parameter blocks use it too). */
	template <typename T>
	void SerializeValue(FArchive& Ar, T& Value, EPropertySerializeFilter Filter = EPropertySerializeFilter::FromArchive)
	{
		// T is deduced from the argument, so the handler is chosen at compile time from the
		// declared type of the value.
		TPropertyTraits<T>::Serialize(Ar, Value, Filter);
	}
}
