// Ids as the tests across the modules make them: a user id of its three parts, and the ids a member
// can write of itself in place of the ids the services bind, as the trust tests vary them.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraTypes.h"

inline FTandemoraUserId MakeTestUserId(const TCHAR* ProductUserId, ETandemoraPlatform Platform, const TCHAR* PlatformUserId)
{
	FTandemoraUserId User;
	User.ProductUserId = ProductUserId;
	User.Platform = Platform;
	User.PlatformUserId = PlatformUserId;
	return User;
}

/** One way a member can write an id of its own in place of the id the services bind, as the trust tests vary it. */
struct FForgedIdClaim
{
	const char* Name;
	/** "%other" stands for another member's id, "%local" for the local player's, "%nobody" for a well-formed id nobody has. */
	const TCHAR* Text;

	FString Expand(const FString& Other, const FString& Local, const FString& Nobody) const
	{
		return FString(Text).Replace(TEXT("%other"), *Other).Replace(TEXT("%local"), *Local).Replace(TEXT("%nobody"), *Nobody);
	}
};

inline const FForgedIdClaim ForgedIdClaims[] = {
	{ "empty", TEXT("") },
	{ "another member's", TEXT("%other") },
	{ "the local player's", TEXT("%local") },
	{ "an id nobody has", TEXT("%nobody") },
	{ "malformed", TEXT("not an id;\n:|EOS:Steam:%other") },
};
