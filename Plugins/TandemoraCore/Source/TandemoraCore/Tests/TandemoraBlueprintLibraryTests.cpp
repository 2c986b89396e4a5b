// The Blueprint function library: attribute makers and readers, lookups, identity helpers and
// the lobby-owner test.

#include "TandemoraActionTestPlayer.h"
#include "TandemoraBlueprintLibrary.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using L = UTandemoraBlueprintLibrary;

namespace
{
	// Built with the library's own makers instead of by setting fields, so a broken maker also
	// shows up in the tables that use these.
	FTandemoraAttribute Str(const TCHAR* Value) { return L::MakeStringAttribute(Value); }
	FTandemoraAttribute Int(int64 Value) { return L::MakeInt64Attribute(Value); }
	FTandemoraAttribute Flt(double Value) { return L::MakeFloatAttribute(Value); }
	FTandemoraAttribute Bool(bool Value) { return L::MakeBoolAttribute(Value); }

	// One attribute with the answer expected from each of the five readers.
	struct FReadCase
	{
		const TCHAR* Name;
		FTandemoraAttribute Attribute;
		bool bBool;
		// A NaN here makes the loop test for NaN instead of comparing.
		double Float;
		int32 Int;
		int64 Int64;
		// Null skips the text check, for values whose printed form is not pinned down here.
		const TCHAR* String;
	};
}

TEST(TandemoraBlueprintLibrary, ReadsEveryAttributeTypeAsEveryOther)
{
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	// Each reader works from the stored value and not from another reader's answer: "yes" is true
	// although it reads as 0, and 0.125 is true although it reads as the int 0. The 32-bit reader
	// clamps, so 3000000000 gives 2147483647 instead of wrapping to -1294967296, while the 64-bit
	// reader still returns it in full.
	const FReadCase Cases[] = {
		{TEXT("yes in lower case"), Str(TEXT("yes")), true, 0.0, 0, 0, TEXT("yes")},
		{TEXT("text 0"), Str(TEXT("0")), false, 0.0, 0, 0, TEXT("0")},
		{TEXT("text 12"), Str(TEXT("12")), true, 12.0, 12, 12, TEXT("12")},
		{TEXT("empty text"), Str(TEXT("")), false, 0.0, 0, 0, TEXT("")},
		{TEXT("2.5 followed by letters"), Str(TEXT("2.5abc")), true, 2.5, 2, 2, TEXT("2.5abc")},
		{TEXT("text beyond 32 bits"), Str(TEXT("5000000000")), true, 5000000000.0, MAX_int32, 5000000000LL, TEXT("5000000000")},
		{TEXT("int 3000000000"), Int(3000000000LL), true, 3000000000.0, MAX_int32, 3000000000LL, TEXT("3000000000")},
		{TEXT("int -3000000000"), Int(-3000000000LL), true, -3000000000.0, MIN_int32, -3000000000LL, TEXT("-3000000000")},
		{TEXT("int 0"), Int(0), false, 0.0, 0, 0, TEXT("0")},
		{TEXT("float 2"), Flt(2.0), true, 2.0, 2, 2, TEXT("2.0")},
		{TEXT("float -2.7"), Flt(-2.7), true, -2.7, -2, -2, TEXT("-2.7")},
		{TEXT("float 0.125"), Flt(0.125), true, 0.125, 0, 0, TEXT("0.125")},
		// Out of range floats saturate instead of converting out of range; NaN reads as 0.
		{TEXT("float 1e300"), Flt(1e300), true, 1e300, MAX_int32, MAX_int64, nullptr},
		{TEXT("float -1e300"), Flt(-1e300), true, -1e300, MIN_int32, MIN_int64, nullptr},
		{TEXT("float 3e9"), Flt(3e9), true, 3e9, MAX_int32, 3000000000LL, TEXT("3000000000.0")},
		{TEXT("float NaN"), Flt(NaN), true, NaN, 0, 0, nullptr},
		{TEXT("bool true"), Bool(true), true, 1.0, 1, 1, TEXT("true")},
		{TEXT("bool false"), Bool(false), false, 0.0, 0, 0, TEXT("false")},
	};
	for (const FReadCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(L::AttributeToBool(Case.Attribute), Case.bBool);
		// NaN is not equal to itself, so an equality check would fail even for the right answer.
		if (std::isnan(Case.Float))
		{
			EXPECT_TRUE(std::isnan(L::AttributeToFloat(Case.Attribute)));
		}
		else
		{
			// Allows a few units in the last place, which is enough for values such as -2.7 that
			// have no exact binary form.
			EXPECT_DOUBLE_EQ(L::AttributeToFloat(Case.Attribute), Case.Float);
		}
		EXPECT_EQ(L::AttributeToInt(Case.Attribute), Case.Int);
		EXPECT_EQ(L::AttributeToInt64(Case.Attribute), Case.Int64);
		if (Case.String)
		{
			EXPECT_EQ(L::AttributeToString(Case.Attribute), FString(Case.String));
		}
	}
}

TEST(TandemoraBlueprintLibrary, MakersSetTheTypeAndOnlyTheSelectedValue)
{
	struct FMakeCase
	{
		const TCHAR* Name;
		FTandemoraAttribute Made;
		ETandemoraAttributeType Type;
		const TCHAR* StringValue;
		int64 IntValue;
		double FloatValue;
		bool bBoolValue;
	};
	// MakeIntAttribute widens 32 bits to 64 and must keep the sign: -7 stays -7 and does not
	// become 4294967289. 1LL << 40 is 1099511627776, too large for 32 bits, so it would expose a
	// maker that narrows its input.
	const FMakeCase Cases[] = {
		{TEXT("string"), L::MakeStringAttribute(TEXT("ctf")), ETandemoraAttributeType::String, TEXT("ctf"), 0, 0.0, false},
		{TEXT("int sign-extended"), L::MakeIntAttribute(-7), ETandemoraAttributeType::Int, TEXT(""), -7, 0.0, false},
		{TEXT("int64"), L::MakeInt64Attribute(1LL << 40), ETandemoraAttributeType::Int, TEXT(""), 1LL << 40, 0.0, false},
		{TEXT("float"), L::MakeFloatAttribute(0.5), ETandemoraAttributeType::Float, TEXT(""), 0, 0.5, false},
		{TEXT("bool"), L::MakeBoolAttribute(true), ETandemoraAttributeType::Bool, TEXT(""), 0, 0.0, true},
	};
	for (const FMakeCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Every value field is compared in every row, not just the selected one, so a maker that
		// also writes to another field fails.
		EXPECT_EQ(Case.Made.Type, Case.Type);
		EXPECT_EQ(Case.Made.StringValue, FString(Case.StringValue));
		EXPECT_EQ(Case.Made.IntValue, Case.IntValue);
		EXPECT_EQ(Case.Made.FloatValue, Case.FloatValue);
		EXPECT_EQ(Case.Made.bBoolValue, Case.bBoolValue);
	}
}

TEST(TandemoraBlueprintLibrary, EqualAttributeComparesTypeThenTheSelectedValue)
{
	struct FEqualCase
	{
		const TCHAR* Name;
		FTandemoraAttribute A;
		FTandemoraAttribute B;
		bool bEqual;
	};
	FTandemoraAttribute IntWithStaleText = Int(3);
	// Leaves text in a field that the Int type does not select; the comparison must ignore it.
	IntWithStaleText.StringValue = TEXT("stale");
	// No conversion takes place between types: Int(1) equals neither Flt(1.0) nor the text "1",
	// although the readers would turn each of them into the same number.
	const FEqualCase Cases[] = {
		{TEXT("text ignoring case"), Str(TEXT("CTF")), Str(TEXT("ctf")), true},
		{TEXT("different text"), Str(TEXT("ctf")), Str(TEXT("dm")), false},
		{TEXT("same number, other types"), Int(1), Flt(1.0), false},
		{TEXT("int and text of it"), Int(1), Str(TEXT("1")), false},
		{TEXT("unselected fields ignored"), IntWithStaleText, Int(3), true},
		{TEXT("floats as numbers"), Flt(0.5), Flt(0.5), true},
		{TEXT("bools"), Bool(true), Bool(false), false},
	};
	for (const FEqualCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(L::EqualAttribute(Case.A, Case.B), Case.bEqual);
	}
}

TEST(TandemoraBlueprintLibrary, IdentityHelpers)
{
	// A platform without a user id on it names nobody, so it is invalid just like an empty id.
	FTandemoraUserId OnlyPlatform;
	OnlyPlatform.Platform = ETandemoraPlatform::Steam;
	EXPECT_FALSE(L::IsValidUserId(OnlyPlatform));
	EXPECT_FALSE(L::IsValidUserId(FTandemoraUserId()));

	const FTandemoraUserId Steam = L::MakePlatformUserId(ETandemoraPlatform::Steam, TEXT("123"));
	EXPECT_TRUE(Steam.ProductUserId.IsEmpty());
	EXPECT_TRUE(L::IsValidUserId(Steam));
	// Without a ProductUserId the text is the platform name, a colon and the platform's own id. An
	// invalid id gives empty text, and a ProductUserId, once present, is returned alone and in its
	// own spelling.
	EXPECT_EQ(L::UserIdToString(Steam), FString(TEXT("Steam:123")));
	EXPECT_EQ(L::UserIdToString(OnlyPlatform), FString());

	FTandemoraUserId WithPuid = Steam;
	WithPuid.ProductUserId = TEXT("abcDEF");
	EXPECT_EQ(L::UserIdToString(WithPuid), FString(TEXT("abcDEF")));
	// Only one side has a ProductUserId, and that makes them different although platform and
	// platform id agree. An id kept from before the ProductUserId was known therefore does not
	// match the later one.
	EXPECT_FALSE(L::EqualUserId(WithPuid, Steam));
	FTandemoraUserId SamePuidOtherCase;
	SamePuidOtherCase.ProductUserId = TEXT("ABCdef");
	// With a ProductUserId on both sides it alone decides, ignoring case: one side also has a
	// Steam identity and the other has no platform at all.
	EXPECT_TRUE(L::EqualUserId(WithPuid, SamePuidOtherCase));
	// Without any ProductUserId the platform counts too, so the same text on two platforms means
	// two users.
	EXPECT_FALSE(L::EqualUserId(L::MakePlatformUserId(ETandemoraPlatform::Epic, TEXT("e1")), L::MakePlatformUserId(ETandemoraPlatform::DevAuth, TEXT("e1"))));
}

TEST(TandemoraBlueprintLibrary, IsSuccessLooksAtTheResultOnly)
{
	// A message does not turn a success into a failure; only the result code counts.
	EXPECT_TRUE(L::IsSuccess(FTandemoraError(ETandemoraResult::Success, TEXT("with a message"))));
	EXPECT_FALSE(L::IsSuccess(FTandemoraError(ETandemoraResult::Canceled)));
}

TEST(TandemoraBlueprintLibrary, AttributeLookupsIgnoreCaseAndResetValueWhenMissing)
{
	FTandemoraLobby Lobby;
	Lobby.Attributes.Add(TEXT("GameMode"), Str(TEXT("ctf")));
	FTandemoraLobbyMember Member;
	Member.Attributes.Add(TEXT("team"), Int(2));

	// Shared by all the lookups below, so each of them has to overwrite what the one before it
	// left behind.
	FTandemoraAttribute Value;
	EXPECT_TRUE(L::GetLobbyAttribute(Lobby, TEXT("gamemode"), Value));
	EXPECT_TRUE(L::EqualAttribute(Value, Str(TEXT("ctf"))));

	EXPECT_TRUE(L::GetMemberAttribute(Member, TEXT("TEAM"), Value));
	EXPECT_EQ(Value.Type, ETandemoraAttributeType::Int);
	EXPECT_EQ(Value.IntValue, 2);

	// A miss overwrites whatever Value held with the default attribute.
	EXPECT_FALSE(L::GetMemberAttribute(Member, TEXT("role"), Value));
	// The lookup before this one left an Int of 2 here, so the checks show that type and value
	// were both reset.
	EXPECT_EQ(Value.Type, ETandemoraAttributeType::String);
	EXPECT_EQ(Value.IntValue, 0);
	EXPECT_TRUE(Value.StringValue.IsEmpty());

	// Starts from a value that differs from the default, so that a lookup which leaves its output
	// alone on a miss would be caught.
	Value = Bool(true);
	EXPECT_FALSE(L::GetLobbyAttribute(Lobby, TEXT("map"), Value));
	EXPECT_EQ(Value.Type, ETandemoraAttributeType::String);
	EXPECT_FALSE(Value.bBoolValue);
}

TEST(TandemoraBlueprintLibrary, IsLobbyOwnerJudgesTheGivenLobbyByItsOwner)
{
	FTandemoraActionTestPlayer Player(TEXT("Player"));
	// The id is scripted before LogIn so that the player logs in with it. The lobby below spells
	// it in capitals, so ownership is found only if case is ignored.
	Player.Run([&] { Player.Script(TEXT("PuidOfAnn")); });
	ASSERT_TRUE(Player.LogIn());

	FTandemoraLobby Owned;
	// The player never joins this lobby. The answer must come from the record passed in and not
	// from the player's current lobby.
	Owned.LobbyId = TEXT("any-lobby");
	Owned.Owner.ProductUserId = TEXT("PUIDOFANN");
	// Each variant changes one field of Owned, so that this field alone explains why the answer
	// turns false.
	FTandemoraLobby NoId = Owned;
	NoId.LobbyId.Empty();
	FTandemoraLobby OthersLobby = Owned;
	OthersLobby.Owner = FTandemoraActionTestPlayer::OtherUser();
	FTandemoraLobby NoOwner = Owned;
	NoOwner.Owner = FTandemoraUserId();
	// Before its login a player has no id: that names nobody, so it owns no lobby.
	FTandemoraActionTestPlayer NotLoggedIn(TEXT("NotLoggedIn"));

	struct FOwnerCase
	{
		const TCHAR* Name;
		// Passed to IsLobbyOwner to find the player who is asking. A null context, or one that
		// leads to no game instance, must give false.
		UObject* Context;
		const FTandemoraLobby* Lobby;
		bool bOwner;
	};
	// With an unknown owner and a player who is not logged in, both ids are empty. Two empty ids
	// must not count as a match, or such a player would own every lobby without an owner.
	const FOwnerCase Cases[] = {
		{TEXT("own ProductUserId in other letter case, not the current lobby"), Player.World, &Owned, true},
		{TEXT("empty LobbyId"), Player.World, &NoId, false},
		{TEXT("another owner"), Player.World, &OthersLobby, false},
		{TEXT("owner unknown"), Player.World, &NoOwner, false},
		{TEXT("owner unknown, player not logged in"), NotLoggedIn.World, &NoOwner, false},
		{TEXT("owned by another, player not logged in"), NotLoggedIn.World, &OthersLobby, false},
		{TEXT("no game instance"), Player.ContextWithoutWorld, &Owned, false},
		{TEXT("no context"), nullptr, &Owned, false},
	};
	for (const FOwnerCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Runs each row under the player whose world it passes. The rows without a usable context
		// run under the logged-in player, so a missing login cannot be the reason for their false.
		FTandemoraActionTestPlayer& Runner = Case.Context == NotLoggedIn.World ? NotLoggedIn : Player;
		Runner.Run([&] { EXPECT_EQ(L::IsLobbyOwner(Case.Context, *Case.Lobby), Case.bOwner); });
	}
}

TEST(TandemoraBlueprintLibrary, ReflectedAsPureStaticFunctionsByName)
{
	const UClass* Library = UTandemoraBlueprintLibrary::StaticClass();
	EXPECT_EQ(Library->GetPathName(), FString(TEXT("/Script/TandemoraCore.TandemoraBlueprintLibrary")));
	// Blueprint graphs refer to these functions by name, so renaming or removing one breaks saved
	// graphs and is caught here. A new library function has to be added by hand to be covered.
	const TCHAR* const Names[] = {
		TEXT("AttributeToBool"), TEXT("AttributeToFloat"), TEXT("AttributeToInt"), TEXT("AttributeToInt64"), TEXT("AttributeToString"),
		TEXT("EqualAttribute"), TEXT("EqualUserId"), TEXT("GetLobbyAttribute"), TEXT("GetMemberAttribute"), TEXT("IsLobbyOwner"),
		TEXT("IsSuccess"), TEXT("IsValidUserId"), TEXT("MakeBoolAttribute"), TEXT("MakeFloatAttribute"), TEXT("MakeInt64Attribute"),
		TEXT("MakeIntAttribute"), TEXT("MakePlatformUserId"), TEXT("MakeStringAttribute"), TEXT("UserIdToString"),
	};
	for (const TCHAR* Name : Names)
	{
		SCOPED_TRACE(Name);
		const UFunction* Function = Library->FindFunctionByName(Name);
		// Stops at the first missing name, because the flag check below would otherwise go through
		// a null pointer.
		ASSERT_NE(Function, nullptr);
		// Both flags are required together: static, so that no object is needed for the call, and
		// pure, so that the node has no execution pins.
		EXPECT_TRUE(Function->HasAllFunctionFlags(EFunctionFlags(FUNC_Static | FUNC_BlueprintPure)));
	}
}
