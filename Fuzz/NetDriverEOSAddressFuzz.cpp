// The EOS net driver's address parse over any text: an accepted address has a product user id of
// 32 lower-case hexadecimal characters, a socket name of 1 to 32 letters and digits and a channel
// of at most 255, and reads back to itself from its own text.
#include "FuzzCheck.h"
#include "InternetAddrEOS.h"
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
	bool IsLowerHex(char Ch) { return (Ch >= '0' && Ch <= '9') || (Ch >= 'a' && Ch <= 'f'); }
	bool IsAlnum(char Ch) { return (Ch >= '0' && Ch <= '9') || (Ch >= 'a' && Ch <= 'z') || (Ch >= 'A' && Ch <= 'Z'); }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text(std::string(reinterpret_cast<const char*>(Data), Size));
	FInternetAddrEOS Address;
	const bool bAccepted = Address.SetFromString(Text);
	FUZZ_CHECK(bAccepted == FInternetAddrEOS::IsEOSAddress(Text));
	if (!bAccepted)
	{
		FUZZ_CHECK(!Address.IsValid());
		return 0;
	}
	const std::string Id = Address.GetProductUserId().ToStdString();
	FUZZ_CHECK(Id.size() == (size_t)FInternetAddrEOS::ProductUserIdLength);
	for (char Ch : Id) { FUZZ_CHECK(IsLowerHex(Ch)); }
	const std::string Socket = Address.GetSocketName().ToStdString();
	FUZZ_CHECK(!Socket.empty() && Socket.size() <= (size_t)FInternetAddrEOS::MaxSocketNameLength);
	for (char Ch : Socket) { FUZZ_CHECK(IsAlnum(Ch)); }
	FUZZ_CHECK(Address.GetChannel() <= FInternetAddrEOS::MaxChannel);

	const FString Written = Address.ToString();
	FUZZ_CHECK(Written.Len() <= FInternetAddrEOS::MaxTextLength);
	FInternetAddrEOS Again;
	FUZZ_CHECK(Again.SetFromString(Written));
	FUZZ_CHECK(Again == Address);
	FUZZ_CHECK(Again.ToString() == Written);
	FInternetAddrEOS Bracketed;
	FUZZ_CHECK(Bracketed.SetFromString(FString::Printf(TEXT("[%s]"), *Written)) && Bracketed == Address);
	FUZZ_CHECK(Address.ToWireAddress() == Written.ToLower());
	return 0;
}
