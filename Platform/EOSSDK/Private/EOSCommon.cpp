// Results, account ids and text helpers: the parts of the SDK that need no platform.
#include "EOSSDKInternal.h"
#include <unordered_set>

namespace
{
	// Turns results and account ids into text and text into ids, and gives the rest of the SDK its
	// text helpers. An id string is first brought to canonical form and then interned in the table
	// for its kind, and the address of the interned record is the id. On the way back a pointer is
	// looked up in that table before it is read, so a null or foreign pointer gives an error or
	// empty text. The two tables are shared by the whole program and only grow.
	struct FResultName
	{
		EOS_EResult Result;
		const char* Name;
	};

	// A result with no row here has no name, and EOS_EResult_ToString gives null for it, so a
	// newly used result needs a row.
	const FResultName ResultNames[] = {
		{ EOS_Success, "EOS_Success" },
		{ EOS_NoConnection, "EOS_NoConnection" },
		{ EOS_InvalidUser, "EOS_InvalidUser" },
		{ EOS_InvalidAuth, "EOS_InvalidAuth" },
		{ EOS_InvalidParameters, "EOS_InvalidParameters" },
		{ EOS_Canceled, "EOS_Canceled" },
		{ EOS_NotFound, "EOS_NotFound" },
		{ EOS_OperationWillRetry, "EOS_OperationWillRetry" },
		{ EOS_DuplicateNotAllowed, "EOS_DuplicateNotAllowed" },
		{ EOS_TimedOut, "EOS_TimedOut" },
		{ EOS_Auth_ExchangeCodeNotFound, "EOS_Auth_ExchangeCodeNotFound" },
		{ EOS_Lobby_NotOwner, "EOS_Lobby_NotOwner" },
		{ EOS_Lobby_TooManyPlayers, "EOS_Lobby_TooManyPlayers" },
		{ EOS_UnexpectedError, "EOS_UnexpectedError" },
		{ EOS_IncompatibleVersion, "EOS_IncompatibleVersion" },
		{ EOS_LimitExceeded, "EOS_LimitExceeded" },
		{ EOS_InvalidState, "EOS_InvalidState" },
		{ EOS_NotConfigured, "EOS_NotConfigured" },
		{ EOS_AlreadyConfigured, "EOS_AlreadyConfigured" },
		{ EOS_MissingPermissions, "EOS_MissingPermissions" },
		{ EOS_InvalidHandle, "EOS_InvalidHandle" },
		{ EOS_Lobby_InviteFailed, "EOS_Lobby_InviteFailed" },
		{ EOS_Lobby_NoPermission, "EOS_Lobby_NoPermission" },
		{ EOS_Lobby_JoinByIdDisabled, "EOS_Lobby_JoinByIdDisabled" },
	};

	/**
	 * Ids are values: the same text always gives the same pointer, for the whole program, so ids
	 * from any process or platform compare by pointer as well as by text. Interned records are
	 * never freed, which keeps every pointer ever handed out recognisable.
	 */
	template <typename DetailsType>
	struct TIdTable
	{
		// Owns the records. Each is held by pointer, so its address stays the same when the map
		// grows and rehashes.
		std::unordered_map<std::string, std::unique_ptr<DetailsType>> ByText;
		// The addresses of those same records, which lets a pointer be judged without reading what
		// it points to.
		std::unordered_set<const void*> Known;

		DetailsType* Intern(const std::string& Canonical)
		{
			// A reference into the map: a text seen for the first time gets an empty slot, and
			// filling Slot below fills the map itself.
			std::unique_ptr<DetailsType>& Slot = ByText[Canonical];
			if (!Slot)
			{
				Slot = std::make_unique<DetailsType>();
				// The copy has no bound of its own, so the text and its terminator must fit in
				// Text. EOSIds::Canonical gives exactly EOS_PRODUCTUSERID_MAX_LENGTH characters or
				// none.
				for (size_t Index = 0; Index < Canonical.size(); ++Index) { Slot->Text[Index] = Canonical[Index]; }
				Slot->Text[Canonical.size()] = '\0';
				Known.insert(Slot.get());
			}
			return Slot.get();
		}

		bool IsKnown(const void* Pointer) const { return Pointer && Known.count(Pointer) > 0; }
	};

	TIdTable<EOS_ProductUserIdDetails>& ProductUserIds()
	{
		// Built at the first call, so ids can be interned while other files' statics are still
		// being set up. The two kinds have separate tables, so the same text gives two unrelated
		// pointers.
		static TIdTable<EOS_ProductUserIdDetails> Table;
		return Table;
	}

	TIdTable<EOS_EpicAccountIdDetails>& EpicAccountIds()
	{
		static TIdTable<EOS_EpicAccountIdDetails> Table;
		return Table;
	}

	template <typename IdType, typename TableType>
	EOS_EResult IdToString(const char* Function, IdType Id, TableType& Table, char* OutBuffer, int32_t* InOutBufferLength)
	{
		if (!EOSCheckLibrary(Function)) { return EOS_InvalidState; }
		// Has to come before Id->Text is read, since the caller may pass any pointer at all.
		if (!Table.IsKnown(Id)) { return EOS_InvalidParameters; }
		return EOSText::WriteBuffer(std::string_view(Id->Text), OutBuffer, InOutBufferLength);
	}
}

// --- Text ---------------------------------------------------------------------------------------

std::string EOSText::Lower(const std::string& Text)
{
	std::string Result = Text;
	for (char& C : Result)
	{
		// Folds ASCII letters only, whatever the locale: 'C' is 67, and 67 - 65 + 97 gives 99,
		// which is 'c'. The bytes of longer UTF-8 characters lie outside the range and pass
		// unchanged.
		if (C >= 'A' && C <= 'Z') { C = (char)(C - 'A' + 'a'); }
	}
	return Result;
}

bool EOSText::EqualsIgnoreCase(std::string_view A, std::string_view B)
{
	if (A.size() != B.size()) { return false; }
	for (size_t Index = 0; Index < A.size(); ++Index)
	{
		char X = A[Index];
		char Y = B[Index];
		// The range test keeps apart signs that differ by the same 32 as a letter pair, such as
		// '[' (91) and '{' (123).
		if (X >= 'A' && X <= 'Z') { X = (char)(X - 'A' + 'a'); }
		if (Y >= 'A' && Y <= 'Z') { Y = (char)(Y - 'A' + 'a'); }
		if (X != Y) { return false; }
	}
	return true;
}

int32 EOSText::CountCharacters(const std::string& Text)
{
	// Counts UTF-8 code points by their first bytes. The two bytes C3 A9 count as one: C3 masks to
	// C0 and is counted, A9 masks to 80 and is not.
	int32 Count = 0;
	for (unsigned char C : Text)
	{
		// Continuation bytes (10xxxxxx) belong to the character before them.
		if ((C & 0xC0) != 0x80) { ++Count; }
	}
	return Count;
}

// --- Ids ----------------------------------------------------------------------------------------

std::string EOSIds::Canonical(const char* Text)
{
	// The result is either empty or exactly EOS_PRODUCTUSERID_MAX_LENGTH lower-case hex digits, so
	// callers need only test for empty.
	if (!Text) { return std::string(); }
	std::string Result;
	Result.reserve(EOS_PRODUCTUSERID_MAX_LENGTH);
	for (const char* C = Text; *C; ++C)
	{
		// Tested before a character is added, so one digit too many ends the loop at once and the
		// rest of a long string is not read.
		if ((int32)Result.size() >= EOS_PRODUCTUSERID_MAX_LENGTH) { return std::string(); }
		const char Ch = *C;
		if (Ch >= '0' && Ch <= '9') { Result.push_back(Ch); }
		else if (Ch >= 'a' && Ch <= 'f') { Result.push_back(Ch); }
		else if (Ch >= 'A' && Ch <= 'F') { Result.push_back((char)(Ch - 'A' + 'a')); }
		else { return std::string(); }
	}
	return (int32)Result.size() == EOS_PRODUCTUSERID_MAX_LENGTH ? Result : std::string();
}

// The text must already be canonical. Interning does not fold case, so "AB" and "ab" would become
// two ids for one account.
EOS_ProductUserId EOSIds::InternProductUserId(const std::string& CanonicalText) { return ProductUserIds().Intern(CanonicalText); }
EOS_EpicAccountId EOSIds::InternEpicAccountId(const std::string& CanonicalText) { return EpicAccountIds().Intern(CanonicalText); }
bool EOSIds::IsKnown(EOS_ProductUserId Id) { return ProductUserIds().IsKnown(Id); }
bool EOSIds::IsKnown(EOS_EpicAccountId Id) { return EpicAccountIds().IsKnown(Id); }
std::string EOSIds::Text(EOS_ProductUserId Id) { return IsKnown(Id) ? std::string(Id->Text) : std::string(); }
std::string EOSIds::Text(EOS_EpicAccountId Id) { return IsKnown(Id) ? std::string(Id->Text) : std::string(); }
// The view points into the interned record, so it stays good after the call without a copy.
std::string_view EOSIds::TextView(EOS_ProductUserId Id) { return IsKnown(Id) ? std::string_view(Id->Text) : std::string_view(); }

// --- The C interface ------------------------------------------------------------------------------

EOS_DECLARE_FUNC(const char*) EOS_EResult_ToString(EOS_EResult Result)
{
	for (const FResultName& Entry : ResultNames)
	{
		if (Entry.Result == Result) { return Entry.Name; }
	}
	return nullptr;
}

EOS_DECLARE_FUNC(EOS_Bool) EOS_EResult_IsOperationComplete(EOS_EResult Result)
{
	return Result == EOS_OperationWillRetry ? EOS_FALSE : EOS_TRUE;
}

// Valid means only that this pointer was interned as a product user id; it does not say that such
// a user exists or is logged in.
EOS_DECLARE_FUNC(EOS_Bool) EOS_ProductUserId_IsValid(EOS_ProductUserId AccountId)
{
	if (!EOSCheckLibrary("EOS_ProductUserId_IsValid")) { return EOS_FALSE; }
	return EOSIds::IsKnown(AccountId) ? EOS_TRUE : EOS_FALSE;
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_ProductUserId_ToString(EOS_ProductUserId AccountId, char* OutBuffer, int32_t* InOutBufferLength)
{
	return IdToString("EOS_ProductUserId_ToString", AccountId, ProductUserIds(), OutBuffer, InOutBufferLength);
}

// Any well-formed text gives an id, whether or not an account has it. Spellings that differ only
// in case give the same pointer, and malformed, short, long or null text gives null.
EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_ProductUserId_FromString(const char* ProductUserIdString)
{
	if (!EOSCheckLibrary("EOS_ProductUserId_FromString")) { return nullptr; }
	const std::string Canonical = EOSIds::Canonical(ProductUserIdString);
	return Canonical.empty() ? nullptr : EOSIds::InternProductUserId(Canonical);
}

// Asks the Epic account table alone, so a product user id passed through a cast is not valid here
// even if its text matches.
EOS_DECLARE_FUNC(EOS_Bool) EOS_EpicAccountId_IsValid(EOS_EpicAccountId AccountId)
{
	if (!EOSCheckLibrary("EOS_EpicAccountId_IsValid")) { return EOS_FALSE; }
	return EOSIds::IsKnown(AccountId) ? EOS_TRUE : EOS_FALSE;
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_EpicAccountId_ToString(EOS_EpicAccountId AccountId, char* OutBuffer, int32_t* InOutBufferLength)
{
	return IdToString("EOS_EpicAccountId_ToString", AccountId, EpicAccountIds(), OutBuffer, InOutBufferLength);
}

EOS_DECLARE_FUNC(EOS_EpicAccountId) EOS_EpicAccountId_FromString(const char* AccountIdString)
{
	if (!EOSCheckLibrary("EOS_EpicAccountId_FromString")) { return nullptr; }
	const std::string Canonical = EOSIds::Canonical(AccountIdString);
	return Canonical.empty() ? nullptr : EOSIds::InternEpicAccountId(Canonical);
}
