// Attribute writes: what a modification refuses at once (and stays as it was), the bounds of keys,
// values and counts, and a write applied whole or not at all.
#include "EOSTestFixture.h"

// Checks attribute limits in three stages on one lobby. First, good and bad attributes are added
// to a single modification, which is released unsent, so the lobby must stay unchanged. Next, the
// accepted ones are written and read back. Last, a write that goes over the attribute count must
// fail without leaving a lobby or member attribute behind.
TEST_F(FEOSTest, AModificationRefusesBadAttributesAtOnceAndKeepsTheRest)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	const std::string LobbyId = CreateLobby(A);
	// Each pair sits on either side of the limit: the first string has exactly the maximum length
	// and the second one byte more. They are named variables because the attribute data below
	// points into them through c_str().
	const std::string LongKey(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH, 'k');
	const std::string TooLongKey(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH + 1, 'k');
	const std::string LongValue(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH, 'v');
	const std::string TooLongValue(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH + 1, 'v');
	struct FBound
	{
		const char* Name;
		EOS_Lobby_AttributeData Data;
		EOS_EResult Expected;
	};
	// Starts from a valid attribute and spoils one field, so that the type alone can cause the
	// refusal; OtherVersion does the same with the version.
	EOS_Lobby_AttributeData UnknownType = IntAttribute("tdc_type", 1);
	UnknownType.ValueType = (EOS_EAttributeType)7;
	EOS_Lobby_AttributeData OtherVersion = IntAttribute("tdc_version", 1);
	OtherVersion.ApiVersion = 2;
	const FBound Bounds[] = {
		{ "a null key", StringAttribute(nullptr, "x"), EOS_InvalidParameters },
		{ "an empty key", StringAttribute("", "x"), EOS_InvalidParameters },
		{ "a null string", StringAttribute("tdc_null", nullptr), EOS_InvalidParameters },
		{ "an unknown type", UnknownType, EOS_InvalidParameters },
		{ "attribute data of another version", OtherVersion, EOS_InvalidParameters },
		{ "the longest key", StringAttribute(LongKey.c_str(), "x"), EOS_Success },
		{ "a key one byte longer", StringAttribute(TooLongKey.c_str(), "x"), EOS_InvalidParameters },
		{ "the longest value", StringAttribute("tdc_long", LongValue.c_str()), EOS_Success },
		{ "a value one byte longer", StringAttribute("tdc_longer", TooLongValue.c_str()), EOS_InvalidParameters },
		{ "an empty value", StringAttribute("tdc_empty", ""), EOS_Success },
	};
	// An ASSERT_EQ in here leaves just the lambda, so after a failure the test still goes on with
	// the checks below.
	A.Run([&] {
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(A.Platform);
		EOS_Lobby_UpdateLobbyModificationOptions ModOptions{ EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, A.User, LobbyId.c_str() };
		EOS_HLobbyModification Modification = nullptr;
		ASSERT_EQ(EOS_Lobby_UpdateLobbyModification(Lobby, &ModOptions, &Modification), EOS_Success);
		// All entries go to the same modification, so a valid entry after a refused one also
		// proves that the refusal did no harm. Each is tried as a lobby and as a member attribute.
		for (const FBound& Bound : Bounds)
		{
			EOS_LobbyModification_AddAttributeOptions Add{ EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, &Bound.Data, EOS_LAT_PUBLIC };
			EXPECT_EQ(EOS_LobbyModification_AddAttribute(Modification, &Add), Bound.Expected) << Bound.Name;
			EOS_LobbyModification_AddMemberAttributeOptions AddMember{ EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, &Bound.Data, EOS_LAT_PUBLIC };
			EXPECT_EQ(EOS_LobbyModification_AddMemberAttribute(Modification, &AddMember), Bound.Expected) << Bound.Name << " (member)";
		}
		// Entry 7 is the longest value, which was accepted above, so the old options version is
		// the one thing left to refuse. Inserting a row before it in the table shifts this index.
		EOS_LobbyModification_AddAttributeOptions OldVersion{ 1, &Bounds[7].Data, EOS_LAT_PUBLIC };
		EXPECT_EQ(EOS_LobbyModification_AddAttribute(Modification, &OldVersion), EOS_IncompatibleVersion);
		// Released without being sent, so the accepted entries never reach the lobby.
		EOS_LobbyModification_Release(Modification);
	});

	// The accepted ones were kept, the refused ones left no trace: three lobby attributes.
	EXPECT_EQ(ReadLobbyString(A, LobbyId, "tdc_long"), "<none>") << "nothing is applied before the update";
	ASSERT_EQ(Write(A, LobbyId, { StringAttribute(LongKey.c_str(), "x"), StringAttribute("tdc_long", LongValue.c_str()), StringAttribute("tdc_empty", "") }), EOS_Success);
	EXPECT_EQ(ReadLobbyString(A, LobbyId, "tdc_long"), LongValue);
	EXPECT_EQ(ReadLobbyString(A, LobbyId, "tdc_empty"), "");

	// Over the count the whole write is refused, its member attribute included.
	std::vector<std::string> Keys;
	// Makes exactly the maximum number of new keys. Together with the three attributes already on
	// the lobby, the total is at least three over.
	for (int32 Index = 0; Index < EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES; ++Index) { Keys.push_back("tdc_many_" + std::to_string(Index)); }
	std::vector<EOS_Lobby_AttributeData> Many;
	// A separate loop, because Many holds pointers into the strings of Keys. Adding to Keys while
	// taking them could move the strings and leave earlier pointers dangling.
	for (const std::string& Key : Keys) { Many.push_back(IntAttribute(Key.c_str(), 1)); }
	EXPECT_EQ(Write(A, LobbyId, Many, { StringAttribute("tdc_name", "Ann") }), EOS_LimitExceeded);
	EXPECT_EQ(ReadLobbyString(A, LobbyId, "tdc_many_0"), "<none>");
	// Counts the member attributes through a fresh details handle, taken after the failed write,
	// so "tdc_name" would show up if it had been applied.
	const uint32 MemberAttributes = A.Run([&] {
		EOS_Lobby_CopyLobbyDetailsHandleOptions Options{ EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, LobbyId.c_str(), A.User };
		EOS_HLobbyDetails Details = nullptr;
		EOS_Lobby_CopyLobbyDetailsHandle(EOS_Platform_GetLobbyInterface(A.Platform), &Options, &Details);
		EOS_LobbyDetails_GetMemberAttributeCountOptions CountOptions{ EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST, A.User };
		const uint32 Count = EOS_LobbyDetails_GetMemberAttributeCount(Details, &CountOptions);
		EOS_LobbyDetails_Release(Details);
		return Count;
	});
	EXPECT_EQ(MemberAttributes, 0u) << "a modification applies whole or not at all";
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);
}
