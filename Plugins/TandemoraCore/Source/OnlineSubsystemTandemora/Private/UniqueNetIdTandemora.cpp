/*
 * Builds the bridge's string ids and decides when a player counts as signed in. The type name and
 * the empty id are function-local statics, made on first use and shared from then on, while the
 * Make functions allocate a new object per call, so ids must be compared by content and not by
 * address.
 */
#include "UniqueNetIdTandemora.h"

FName FUniqueNetIdTandemora::GetTypeName()
{
	static const FName Type(TEXT("TANDEMORA"));
	return Type;
}

const TSharedRef<const FUniqueNetIdTandemora>& FUniqueNetIdTandemora::EmptyId()
{
	static const TSharedRef<const FUniqueNetIdTandemora> Empty = MakeShared<const FUniqueNetIdTandemora>(FString());
	return Empty;
}

FUniqueNetIdTandemoraRef MakeTandemoraNetId(const FString& Text)
{
	return MakeShared<const FUniqueNetIdTandemora>(Text);
}

FUniqueNetIdTandemoraPtr MakeTandemoraNetIdOrNone(const FString& Text)
{
	return Text.IsEmpty() ? nullptr : FUniqueNetIdTandemoraPtr(MakeTandemoraNetId(Text));
}

bool IsTandemoraUserLoggedIn(const FTandemoraUserId& LocalUser, ETandemoraLoginStatus Status)
{
	if (!LocalUser.IsValid())
	{
		return false;
	}
	// A player known only as Steam:100 counts while LoggedOut but not while LoggingIn; once a
	// ProductUserId is present, only LoggedIn counts.
	return Status == ETandemoraLoginStatus::LoggedIn || (Status == ETandemoraLoginStatus::LoggedOut && LocalUser.ProductUserId.IsEmpty());
}

bool LobbyIdsEqual(const FString& A, const FString& B)
{
	return A.Equals(B, ESearchCase::IgnoreCase);
}
