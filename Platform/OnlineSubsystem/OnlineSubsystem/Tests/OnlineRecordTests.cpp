// The framework's records: typed values, settings and search parameters in order and without
// letter case, and the texts of the session states and join results.
#include "Interfaces/OnlineSessionInterface.h"
#include "OnlineKeyValuePair.h"
#include "OnlineSessionSettings.h"

#include <gtest/gtest.h>
#include <functional>

// Checks the online framework's value types and event lists against fixed expectations, each test
// building its own objects so the order of the tests does not matter. Typed values come first,
// because settings and search parameters store their data in them; the ordered, caseless lookup of
// those two containers is tested next by joining their entries into one string. After that come
// the fixed texts of enumerations and errors. Last, two delegate types and a small struct are
// declared so that the list-generating macros can be exercised without a real online interface.
TEST(OnlineVariantData, EachTypeSetsGetsAndPrintsAndRefusesEveryOtherType)
{
	struct FCase
	{
		FVariantData Value;
		EOnlineKeyValuePairDataType::Type Type;
		const char* Text;
		// Reads the value back through the getter of its own type and compares it; the Empty row
		// has no getter to try, so it simply answers true.
		std::function<bool(const FVariantData&)> ReadsBack;
	};
	// The blob row's lambda captures this array by reference, so it has to outlive the table. The
	// leading 0x0a also shows that printing keeps the zero: the two bytes give "0AFF", not "AFF".
	const TArray<uint8> Bytes = {0x0a, 0xff};
	FVariantData Json;
	Json.SetJsonValueFromString(TEXT("{\"a\":1}"));
	// The integers are picked to overflow the neighbouring type: 4000000000 does not fit int32,
	// -3000000000 does not fit 32 bits at all, and 18000000000000000000 is above the int64
	// maximum. 0.25 and 1.5 are exact in binary, so comparing them with == is sound.
	const FCase Cases[] = {
		{FVariantData(), EOnlineKeyValuePairDataType::Empty, "", [](const FVariantData&) { return true; }},
		{FVariantData((int32)-7), EOnlineKeyValuePairDataType::Int32, "-7", [](const FVariantData& V) { int32 X = 0; return V.GetValue(X) && X == -7; }},
		{FVariantData((uint32)4000000000u), EOnlineKeyValuePairDataType::UInt32, "4000000000", [](const FVariantData& V) { uint32 X = 0; return V.GetValue(X) && X == 4000000000u; }},
		{FVariantData((int64)-3000000000ll), EOnlineKeyValuePairDataType::Int64, "-3000000000", [](const FVariantData& V) { int64 X = 0; return V.GetValue(X) && X == -3000000000ll; }},
		{FVariantData((uint64)18000000000000000000ull), EOnlineKeyValuePairDataType::UInt64, "18000000000000000000", [](const FVariantData& V) { uint64 X = 0; return V.GetValue(X) && X == 18000000000000000000ull; }},
		{FVariantData(0.25), EOnlineKeyValuePairDataType::Double, "0.250000", [](const FVariantData& V) { double X = 0; return V.GetValue(X) && X == 0.25; }},
		{FVariantData(1.5f), EOnlineKeyValuePairDataType::Float, "1.500000", [](const FVariantData& V) { float X = 0; return V.GetValue(X) && X == 1.5f; }},
		{FVariantData(TEXT("Arena")), EOnlineKeyValuePairDataType::String, "Arena", [](const FVariantData& V) { FString X; return V.GetValue(X) && X == TEXT("Arena"); }},
		{FVariantData(true), EOnlineKeyValuePairDataType::Bool, "true", [](const FVariantData& V) { bool X = false; return V.GetValue(X) && X; }},
		{FVariantData(Bytes), EOnlineKeyValuePairDataType::Blob, "0AFF", [&Bytes](const FVariantData& V) { TArray<uint8> X; return V.GetValue(X) && X == Bytes; }},
		{Json, EOnlineKeyValuePairDataType::Json, "{\"a\":1}", [](const FVariantData& V) { FString X; return V.GetJsonValueAsString(X) && X == TEXT("{\"a\":1}"); }},
	};
	for (const FCase& Case : Cases)
	{
		const char* TypeName = EOnlineKeyValuePairDataType::ToString(Case.Type);
		// The type name is appended to each check because all rows share these lines; without it a
		// failure would not tell which row broke.
		EXPECT_EQ(Case.Value.GetType(), Case.Type) << TypeName;
		EXPECT_STREQ(*Case.Value.ToString(), Case.Text) << TypeName;
		EXPECT_TRUE(Case.ReadsBack(Case.Value)) << TypeName;

		// Every reader of another type answers false and leaves its output as it was.
		int32 I32 = 11; uint32 U32 = 11; int64 I64 = 11; uint64 U64 = 11; double D = 11; float F = 11; bool B = false; FString S = TEXT("kept"); TArray<uint8> Blob; FString J = TEXT("kept");
		// Each getter must succeed exactly when the row holds its type, so a row gets one success
		// among these ten calls and the Empty row none. No conversion is accepted, not even from
		// int32 to int64.
		EXPECT_EQ(Case.Value.GetValue(I32), Case.Type == EOnlineKeyValuePairDataType::Int32) << TypeName;
		EXPECT_EQ(Case.Value.GetValue(U32), Case.Type == EOnlineKeyValuePairDataType::UInt32) << TypeName;
		EXPECT_EQ(Case.Value.GetValue(I64), Case.Type == EOnlineKeyValuePairDataType::Int64) << TypeName;
		EXPECT_EQ(Case.Value.GetValue(U64), Case.Type == EOnlineKeyValuePairDataType::UInt64) << TypeName;
		EXPECT_EQ(Case.Value.GetValue(D), Case.Type == EOnlineKeyValuePairDataType::Double) << TypeName;
		EXPECT_EQ(Case.Value.GetValue(F), Case.Type == EOnlineKeyValuePairDataType::Float) << TypeName;
		EXPECT_EQ(Case.Value.GetValue(B), Case.Type == EOnlineKeyValuePairDataType::Bool) << TypeName;
		EXPECT_EQ(Case.Value.GetValue(S), Case.Type == EOnlineKeyValuePairDataType::String) << TypeName;
		EXPECT_EQ(Case.Value.GetValue(Blob), Case.Type == EOnlineKeyValuePairDataType::Blob) << TypeName;
		EXPECT_EQ(Case.Value.GetJsonValueAsString(J), Case.Type == EOnlineKeyValuePairDataType::Json) << TypeName;
		// The row of the matching type is left out because its getter does overwrite the output,
		// for example 11 becomes -7 in the Int32 row.
		if (Case.Type != EOnlineKeyValuePairDataType::Int32) { EXPECT_EQ(I32, 11) << TypeName; }
		if (Case.Type != EOnlineKeyValuePairDataType::String) { EXPECT_EQ(S, TEXT("kept")) << TypeName; }
		if (Case.Type != EOnlineKeyValuePairDataType::Json) { EXPECT_EQ(J, TEXT("kept")) << TypeName; }
	}
}

TEST(OnlineVariantData, ValuesOfDifferentTypesAreNotEqualEvenWhenTheyPrintAlike)
{
	EXPECT_EQ(FVariantData((int32)7), FVariantData((int32)7));
	// Both print as 7, so equality has to compare the type as well as the content.
	EXPECT_NE(FVariantData((int32)7), FVariantData((int64)7));
	EXPECT_NE(FVariantData(TEXT("7")), FVariantData((int32)7));
	FVariantData Value((int32)7);
	Value.SetValue(TEXT("seven"));
	int32 Old = 0;
	EXPECT_FALSE(Value.GetValue(Old)) << "a new value replaces the old type";
}

// Covers session settings and search parameters together, since both are maps keyed by FName and
// have to keep the same promises.
TEST(OnlineSessionSettings, KeyedSettingsKeepTheirFirstOrderAndFindKeysWithoutCase)
{
	FOnlineSessionSettings Settings;
	Settings.Set(FName(TEXT("MAPNAME")), FString(TEXT("Arena")), EOnlineDataAdvertisementType::ViaOnlineService);
	Settings.Set(FName(TEXT("Secret")), FString(TEXT("x")), EOnlineDataAdvertisementType::DontAdvertise);
	Settings.Set(FName(TEXT("Slots")), (int32)4, EOnlineDataAdvertisementType::ViaPingOnly);
	// Setting a key again in another case replaces the value in its place.
	Settings.Set(FName(TEXT("mapname")), FString(TEXT("Dock")), EOnlineDataAdvertisementType::ViaOnlineServiceAndPing);

	TArray<FString> Order;
	for (const auto& Pair : Settings.Settings)
	{
		Order.Add(Pair.Key.ToString() + TEXT("=") + Pair.Value.Data.ToString());
	}
	// The entry keeps its first position and also its first spelling: the later Set used
	// "mapname", yet the key still prints as MAPNAME, now with the value Dock.
	EXPECT_EQ(FString::Join(Order, TEXT(",")), TEXT("MAPNAME=Dock,Secret=x,Slots=4"));
	FString Map;
	EXPECT_TRUE(Settings.Get(FName(TEXT("MapName")), Map));
	EXPECT_EQ(Map, TEXT("Dock"));
	// Set replaces the whole setting, advertisement included, whereas Update would have kept
	// ViaOnlineService.
	EXPECT_EQ(Settings.GetAdvertisementType(FName(TEXT("MAPNAME"))), EOnlineDataAdvertisementType::ViaOnlineServiceAndPing);
	int32 WrongType = 0;
	EXPECT_FALSE(Settings.Get(FName(TEXT("MAPNAME")), WrongType));
	EXPECT_FALSE(Settings.Get(FName(TEXT("Missing")), Map));
	// The constructor has to fill in the build id, as nothing in this test assigns it.
	EXPECT_EQ(Settings.BuildUniqueId, GetBuildUniqueId());

	FOnlineSearchSettings Search;
	Search.Set(FName(TEXT("MAPNAME")), FString(TEXT("Arena")), EOnlineComparisonOp::Equals);
	Search.Set(FName(TEXT("MINSLOTSAVAILABLE")), (int32)2, EOnlineComparisonOp::GreaterThanEquals);
	Search.Set(FName(TEXT("Region")), FString(TEXT("eu")), EOnlineComparisonOp::Near);
	// Replaces both the number and the comparison of the second parameter, so 2 with
	// GreaterThanEquals becomes 3 with GreaterThan, still ahead of Region.
	Search.Set(FName(TEXT("minslotsavailable")), (int32)3, EOnlineComparisonOp::GreaterThan);
	TArray<FString> SearchOrder;
	for (const auto& Pair : Search.SearchParams)
	{
		SearchOrder.Add(Pair.Key.ToString() + TEXT(" ") + Pair.Value.ToString());
	}
	EXPECT_EQ(FString::Join(SearchOrder, TEXT(",")), TEXT("MAPNAME Arena : Equals,MINSLOTSAVAILABLE 3 : GreaterThan,Region eu : Near"));
	// Near is a telling choice here: a failed lookup would answer Equals, so a key missed because
	// of its case cannot pass unnoticed.
	EXPECT_EQ(Search.GetComparisonOp(FName(TEXT("REGION"))), EOnlineComparisonOp::Near);
}

TEST(OnlineSessionTexts, StatesJoinResultsAndFailuresHaveTheirEngineNames)
{
	// Lists every enumerator of EOnlineSessionState; a new state needs its own row here to be
	// covered.
	const std::pair<EOnlineSessionState::Type, const char*> States[] = {
		{EOnlineSessionState::NoSession, "NoSession"}, {EOnlineSessionState::Creating, "Creating"},
		{EOnlineSessionState::Pending, "Pending"}, {EOnlineSessionState::Starting, "Starting"},
		{EOnlineSessionState::InProgress, "InProgress"}, {EOnlineSessionState::Ending, "Ending"},
		{EOnlineSessionState::Ended, "Ended"}, {EOnlineSessionState::Destroying, "Destroying"},
	};
	for (const auto& [State, Text] : States)
	{
		EXPECT_STREQ(EOnlineSessionState::ToString(State), Text);
	}
	const std::pair<EOnJoinSessionCompleteResult::Type, const char*> Results[] = {
		{EOnJoinSessionCompleteResult::Success, "Success"}, {EOnJoinSessionCompleteResult::SessionIsFull, "SessionIsFull"},
		{EOnJoinSessionCompleteResult::SessionDoesNotExist, "SessionDoesNotExist"},
		{EOnJoinSessionCompleteResult::CouldNotRetrieveAddress, "CouldNotRetrieveAddress"},
		{EOnJoinSessionCompleteResult::AlreadyInSession, "AlreadyInSession"}, {EOnJoinSessionCompleteResult::UnknownError, "UnknownError"},
	};
	for (const auto& [Result, Text] : Results)
	{
		EXPECT_STREQ(LexToString(Result), Text);
	}
	EXPECT_STREQ(LexToString(ESessionFailure::ServiceConnectionLost), "ServiceConnectionLost");
	EXPECT_STREQ(LexToString(EOnSessionParticipantLeftReason::Left), "Left");
	EXPECT_EQ(FOnlineError::NotImplemented().GetErrorCode(), TEXT("not_implemented"));
	EXPECT_FALSE(FOnlineError::NotImplemented().WasSuccessful());
}

namespace
{
	DECLARE_MULTICAST_DELEGATE_TwoParams(FOnTestUserEvent, int32, bool);
	using FOnTestUserEventDelegate = FOnTestUserEvent::FDelegate;
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnTestEvent, int32);
	using FOnTestEventDelegate = FOnTestEvent::FDelegate;

	struct FTestLists
	{
		// The macro builds its member names from the event name and relies on a delegate type with
		// the same name after an F, here FOnTestUserEvent. It keeps a separate list for each local
		// user.
		DEFINE_ONLINE_PLAYER_DELEGATE_ONE_PARAM(MAX_LOCAL_PLAYERS, OnTestUserEvent, bool);
		DEFINE_ONLINE_DELEGATE_ONE_PARAM(OnTestEvent, int32);
	};
}

TEST(OnlineDelegateLists, PerUserListsAreSafeForAnyNumberAndListsCanBeSavedClearedAndRestored)
{
	FTestLists Lists;
	TArray<FString> Calls;
	// Writes each call as user and flag, so user 1 with true becomes "1:1".
	auto Record = [&Calls](int32 LocalUserNum, bool bValue) { Calls.Add(FString::Printf(TEXT("%d:%d"), LocalUserNum, bValue ? 1 : 0)); };
	// Takes the nearest invalid index on either side of the range and one far beyond it.
	for (const int32 OutOfRange : {-1, MAX_LOCAL_PLAYERS, 1000})
	{
		EXPECT_FALSE(Lists.AddOnTestUserEventDelegate_Handle(OutOfRange, FOnTestUserEventDelegate::CreateLambda(Record)).IsValid()) << OutOfRange;
		Lists.TriggerOnTestUserEventDelegates(OutOfRange, true);
		FDelegateHandle Stale;
		Lists.ClearOnTestUserEventDelegate_Handle(OutOfRange, Stale);
	}
	// Index 1 must be a valid user, so this part needs MAX_LOCAL_PLAYERS to be at least 2.
	FDelegateHandle UserOne = Lists.AddOnTestUserEventDelegate_Handle(1, FOnTestUserEventDelegate::CreateLambda(Record));
	Lists.TriggerOnTestUserEventDelegates(0, true);
	Lists.TriggerOnTestUserEventDelegates(1, true);
	Lists.ClearOnTestUserEventDelegate_Handle(1, UserOne);
	// Clearing also resets the caller's handle, which is why it is passed as a variable.
	EXPECT_FALSE(UserOne.IsValid());
	Lists.TriggerOnTestUserEventDelegates(1, false);
	// A single entry proves several silences at once: the out-of-range triggers, the trigger for
	// user 0 and the one after clearing all left nothing behind.
	EXPECT_EQ(FString::Join(Calls, TEXT(",")), TEXT("1:1"));

	TArray<int32> Seen;
	Lists.AddOnTestEventDelegate_Handle(FOnTestEventDelegate::CreateLambda([&Seen](int32 Value) { Seen.Add(Value); }));
	// The copy must hold its own bindings; if it shared them with the original, the Clear below
	// would empty it too and the restored list would stay silent.
	const FOnTestEvent Saved = Lists.OnTestEventDelegates;
	Lists.OnTestEventDelegates.Clear();
	Lists.TriggerOnTestEventDelegates(1);
	Lists.OnTestEventDelegates = Saved;
	Lists.TriggerOnTestEventDelegates(2);
	// The value 1 was sent while the list was empty, so only the 2 sent after restoring arrives.
	EXPECT_EQ(Seen, (TArray<int32>{2}));
}
