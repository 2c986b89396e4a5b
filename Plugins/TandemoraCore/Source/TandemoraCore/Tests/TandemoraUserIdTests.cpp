/*
 * Pins down how FTandemoraUserId compares, prints and validates, and how the module's enums and
 * structs appear in reflection. The id rules are written as tables that a loop walks, so a new
 * case is one more row. The reflection tests fix names, paths and one numeric value that other
 * code or saved data could look up by text.
 */
#include "TandemoraTestIds.h"
#include "TandemoraTypes.h"
#include "UObject/Class.h"

#include <gtest/gtest.h>

namespace
{
	// A short name for the table rows, taking product id, platform and platform id. Default
	// arguments do not work through a function pointer, so each row passes all three.
	constexpr auto Id = &MakeTestUserId;

	struct FEqualityCase
	{
		const char* Name;
		FTandemoraUserId A;
		FTandemoraUserId B;
		bool bEqual;
	};

	using P = ETandemoraPlatform;
}

TEST(TandemoraUserId, EqualityTable)
{
	// If either side has a product id, the product ids alone decide, ignoring case: "0002abcdef"
	// against none is false even though both platform ids are 76561. Only when neither has one do
	// platform and platform id have to match together, the latter also ignoring case.
	const FEqualityCase Cases[] = {
		{ "same product id in other case, platforms differ", Id("0002abcdef", P::Steam, "1"), Id("0002ABCDEF", P::Epic, "2"), true },
		{ "product id against none, same platform id", Id("0002abcdef", P::Steam, "76561"), Id("", P::Steam, "76561"), false },
		{ "different product ids, same platform id", Id("a", P::Steam, "1"), Id("b", P::Steam, "1"), false },
		{ "Epic and DevAuth with one platform id", Id("", P::Epic, "user"), Id("", P::DevAuth, "user"), false },
		{ "same platform id in other case", Id("", P::Steam, "AbC"), Id("", P::Steam, "aBc"), true },
		{ "different platform ids", Id("", P::Steam, "123"), Id("", P::Steam, "124"), false },
		{ "empty platform ids on different platforms", Id("", P::Unknown, ""), Id("", P::Steam, ""), false },
		{ "fully empty", FTandemoraUserId(), FTandemoraUserId(), true },
	};
	for (const FEqualityCase& Case : Cases)
	{
		// Adds the row's name to a failure message, which otherwise would show only the loop's
		// line.
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(UserIdEquals(Case.A, Case.B), Case.bEqual);
		// The swapped call checks symmetry, which matters for the rows where just one side has a
		// product id.
		EXPECT_EQ(UserIdEquals(Case.B, Case.A), Case.bEqual);
		EXPECT_EQ(Case.A == Case.B, Case.bEqual);
		EXPECT_EQ(Case.A != Case.B, !Case.bEqual);
	}
}

TEST(TandemoraUserId, TextTable)
{
	// A product id is printed alone; without one the text is platform name, colon, platform id.
	// With neither id the text is empty, even though a platform is set.
	const struct
	{
		FTandemoraUserId Id;
		const char* Expected;
	} Cases[] = {
		{ Id("0002abc", P::Steam, "123"), "0002abc" },
		{ Id("", P::Steam, "123"), "Steam:123" },
		{ Id("", P::Epic, "e1"), "Epic:e1" },
		{ Id("", P::DeviceId, "d1"), "DeviceId:d1" },
		{ Id("", P::DevAuth, "Player1"), "DevAuth:Player1" },
		{ Id("", P::Unknown, "u1"), "Unknown:u1" },
		{ Id("", P::Steam, ""), "" },
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Case.Id.ToString().ToStdString(), Case.Expected);
	}
}

TEST(TandemoraUserId, ValidWhenEitherIdIsSet)
{
	EXPECT_FALSE(FTandemoraUserId().IsValid());
	// A platform without an id identifies nobody.
	EXPECT_FALSE(Id("", P::Steam, "").IsValid());
	EXPECT_TRUE(Id("p", P::Unknown, "").IsValid());
	EXPECT_TRUE(Id("", P::Unknown, "x").IsValid());
}

TEST(TandemoraUserId, PlatformEnumIsTheReflectedOneAndKept)
{
	UEnum* PlatformEnum = GetPlatformEnum();
	ASSERT_NE(PlatformEnum, nullptr);
	EXPECT_EQ(PlatformEnum, StaticEnum<ETandemoraPlatform>());
	// A second call must return the same object.
	EXPECT_EQ(GetPlatformEnum(), PlatformEnum);
	EXPECT_EQ(PlatformEnum->GetNameStringByValue((int64)ETandemoraPlatform::DevAuth).ToStdString(), "DevAuth");
}

TEST(TandemoraReflection, RecordsAndEnumerationsUnderTheModulesPackage)
{
	const UEnum* ResultEnum = StaticEnum<ETandemoraResult>();
	ASSERT_NE(ResultEnum, nullptr);
	EXPECT_EQ(ResultEnum->GetNameByValue((int64)ETandemoraResult::Sanctioned), FName(TEXT("ETandemoraResult::Sanctioned")));
	// Looks up by the short name and pins the number, so inserting an enumerator that shifts it
	// fails here.
	EXPECT_EQ(ResultEnum->GetValueByNameString(TEXT("PlatformNotAllowed")), 10);

	// Reflected struct names drop the F prefix, while enum names below keep their E.
	EXPECT_EQ(FTandemoraLobby::StaticStruct()->GetPathName().ToStdString(), "/Script/TandemoraCore.TandemoraLobby");
	EXPECT_EQ(FTandemoraExternalToken::StaticStruct()->GetName().ToStdString(), "TandemoraExternalToken");
	EXPECT_EQ(StaticEnum<ETandemoraCapabilities>()->GetPathName().ToStdString(), "/Script/TandemoraCore.ETandemoraCapabilities");
}
