// The reflected signatures of the Blueprint events and action pins: the online-subsystem bridge
// binds its relay's handlers to the events by name, so names, parameter order and kinds are fixed.

#include "TandemoraAsyncAction_Simple.h"
#include "TandemoraAsyncActions.h"
#include "TandemoraSubsystem.h"
#include "UObject/UnrealType.h"
#include <gtest/gtest.h>

namespace
{
	/** One parameter: its name, and whether it is passed by constant reference (else by value). */
	struct FParmCase
	{
		const TCHAR* Name;
		bool bConstRef;
	};

	// The expected shape of one delegate type. Parms is in declaration order and is compared index
	// by index.
	struct FSignatureCase
	{
		const TCHAR* Name;
		TArray<FParmCase> Parms;
	};

	// Looks the signature up by its full path in the module's script package. A renamed or
	// unregistered delegate gives null, which the tests catch with an ASSERT before using the
	// result.
	const UFunction* FindSignature(const TCHAR* Name)
	{
		return FindObject<UFunction>(nullptr, *(FString(TEXT("/Script/TandemoraCore.")) + Name));
	}
}

// Renaming, reordering or adding a parameter, or changing how it is passed, fails here instead of
// in a handler bound at run time.
TEST(TandemoraDelegateSignatures, EachIsReflectedInThePackageWithItsParametersInOrder)
{
	// Structs and arrays are expected by constant reference, and strings, flags, the status and
	// the avatar by value. An event without parameters has an empty list, so only its flags and
	// counts are checked.
	const FSignatureCase Cases[] = {
		{TEXT("TandemoraResultPin__DelegateSignature"), {{TEXT("Error"), true}}},
		{TEXT("TandemoraLoginPin__DelegateSignature"), {{TEXT("Error"), true}, {TEXT("LocalUser"), true}}},
		{TEXT("TandemoraLobbyPin__DelegateSignature"), {{TEXT("Error"), true}, {TEXT("Lobby"), true}}},
		{TEXT("TandemoraLobbyListPin__DelegateSignature"), {{TEXT("Error"), true}, {TEXT("Lobbies"), true}}},
		{TEXT("TandemoraFriendsPin__DelegateSignature"), {{TEXT("Error"), true}, {TEXT("Friends"), true}}},
		{TEXT("TandemoraUserIdsPin__DelegateSignature"), {{TEXT("Error"), true}, {TEXT("Users"), true}}},
		{TEXT("TandemoraAvatarPin__DelegateSignature"), {{TEXT("Error"), true}, {TEXT("Avatar"), false}}},
		{TEXT("TandemoraSanctionsPin__DelegateSignature"), {{TEXT("Error"), true}, {TEXT("Sanctions"), true}}},
		{TEXT("TandemoraAudioDevicesPin__DelegateSignature"), {{TEXT("Error"), true}, {TEXT("Inputs"), true}, {TEXT("Outputs"), true}}},
		{TEXT("TandemoraOnLoginStatusChanged__DelegateSignature"), {{TEXT("Status"), false}, {TEXT("LocalUser"), true}}},
		{TEXT("TandemoraOnLobbyUpdated__DelegateSignature"), {{TEXT("Lobby"), true}}},
		{TEXT("TandemoraOnLobbyMember__DelegateSignature"), {{TEXT("LobbyId"), false}, {TEXT("Member"), true}}},
		{TEXT("TandemoraOnLobbyLeft__DelegateSignature"), {{TEXT("LobbyId"), false}}},
		{TEXT("TandemoraOnInviteReceived__DelegateSignature"), {{TEXT("LobbyId"), false}, {TEXT("From"), true}}},
		{TEXT("TandemoraOnJoinRequested__DelegateSignature"), {{TEXT("LobbyId"), false}, {TEXT("bTandemoraLobby"), false}}},
		{TEXT("TandemoraOnJoinRequestFailed__DelegateSignature"), {{TEXT("LobbyId"), false}, {TEXT("Reason"), false}}},
		{TEXT("TandemoraOnMatchStarting__DelegateSignature"), {{TEXT("LobbyId"), false}, {TEXT("Address"), false}}},
		{TEXT("TandemoraOnMatchEnded__DelegateSignature"), {{TEXT("LobbyId"), false}}},
		{TEXT("TandemoraOnLobbyChatMessage__DelegateSignature"), {{TEXT("LobbyId"), false}, {TEXT("Sender"), true}, {TEXT("Message"), false}}},
		{TEXT("TandemoraOnFriendUpdated__DelegateSignature"), {{TEXT("Friend"), true}}},
		{TEXT("TandemoraOnFriendRemoved__DelegateSignature"), {{TEXT("Friend"), true}}},
		{TEXT("TandemoraOnVoiceConnectionChanged__DelegateSignature"), {{TEXT("LobbyId"), false}, {TEXT("bConnected"), false}}},
		{TEXT("TandemoraOnVoiceMemberUpdated__DelegateSignature"), {{TEXT("Member"), true}, {TEXT("bSpeaking"), false}, {TEXT("bMuted"), false}}},
		{TEXT("TandemoraOnAudioDevicesChanged__DelegateSignature"), {}},
		{TEXT("TandemoraOnSanctionsUpdated__DelegateSignature"), {{TEXT("Sanctions"), true}}},
	};
	for (const FSignatureCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const UFunction* Signature = FindSignature(Case.Name);
		ASSERT_NE(Signature, nullptr);
		// Both flags are required: a single-cast delegate signature would have FUNC_Delegate
		// alone.
		EXPECT_TRUE(Signature->HasAllFunctionFlags(EFunctionFlags(FUNC_Delegate | FUNC_MulticastDelegate)));
		EXPECT_EQ(Signature->GetNumParms(), Case.Parms.Num());
		const TArray<FProperty*>& Parms = Signature->GetOwnProperties();
		// The loop indexes the expected list by the reflected one, so the counts must agree before
		// it starts.
		ASSERT_EQ(Parms.Num(), Case.Parms.Num());
		for (int32 Index = 0; Index < Parms.Num(); ++Index)
		{
			// Adds the parameter's position to the trace, on top of the delegate's name.
			SCOPED_TRACE(Index);
			EXPECT_EQ(Parms[Index]->GetName(), FString(Case.Parms[Index].Name));
			EXPECT_TRUE(Parms[Index]->HasAnyPropertyFlags(CPF_Parm));
			// Nothing is handed back through these parameters, so even the ones passed by
			// reference must not be marked as outputs.
			EXPECT_FALSE(Parms[Index]->HasAnyPropertyFlags(CPF_OutParm));
			const uint64 ConstRef = CPF_ConstParm | CPF_ReferenceParm;
			// The two checks together allow both flags or neither. A parameter that is const but
			// passed by value gives false for "all" and true for "any", so with bConstRef false
			// the first check passes and the second fails.
			EXPECT_EQ(Parms[Index]->HasAllPropertyFlags(ConstRef), Case.Parms[Index].bConstRef);
			EXPECT_EQ(Parms[Index]->HasAnyPropertyFlags(ConstRef), Case.Parms[Index].bConstRef);
		}
	}
}

// Shows that the reflected properties and the C++ parameter block describe the same memory: values
// are written through the tuple and read back through the properties.
TEST(TandemoraDelegateSignatures, ParametersDescribeTheirValuesInTheBlockTheDelegateCallsWith)
{
	const UFunction* Signature = FindSignature(TEXT("TandemoraOnLobbyChatMessage__DelegateSignature"));
	ASSERT_NE(Signature, nullptr);
	// The cast below relies on this: the block comes back as an untyped pointer, and only this
	// check ties it to FParms.
	EXPECT_TRUE(Signature->HasParmsType(typeid(FTandemoraOnLobbyChatMessage::FParms)));

	// The scope owns the block, so Block and the value pointers taken from it are valid only while
	// Parms lives.
	FFunctionParmsScope Parms(Signature);
	FTandemoraOnLobbyChatMessage::FParms& Block = *static_cast<FTandemoraOnLobbyChatMessage::FParms*>(Parms.Get());
	// Elements 0 and 2 have the same type, so they get different texts: swapped offsets would then
	// be noticed. Element 1 is left as it was constructed.
	std::get<0>(Block.Args) = TEXT("lobby-1");
	std::get<2>(Block.Args) = TEXT("hello");
	const TArray<FProperty*>& Props = Signature->GetOwnProperties();
	ASSERT_EQ(Props.Num(), 3);
	// The property finds its value by offset. The order of tuple elements in memory depends on the
	// standard library, so the offset cannot be assumed to grow with the index.
	EXPECT_EQ(*Props[0]->ContainerPtrToValuePtr<FString>(Parms.Get()), FString(TEXT("lobby-1")));
	// The member parameter is checked by its struct type, not by a value.
	EXPECT_EQ(Props[1]->GetStruct(), FTandemoraLobbyMember::StaticStruct());
	EXPECT_EQ(*Props[2]->ContainerPtrToValuePtr<FString>(Parms.Get()), FString(TEXT("hello")));
}

// A signature can exist and still not be the one an event uses, so this test follows the link from
// the property to its signature.
TEST(TandemoraDelegateSignatures, EventsAndPinsLinkTheSignatureOfTheirType)
{
	// A class, one delegate property on it and the signature that property must point to.
	struct FCarrier
	{
		UClass* Class;
		const TCHAR* Property;
		const TCHAR* Signature;
	};
	// Events may share a signature: joining and leaving members both use TandemoraOnLobbyMember,
	// and being kicked uses the same one as leaving. Each async action is represented by one of
	// its pins, OnSuccess or OnFailure. A new event or action needs its own row here to be
	// covered.
	const FCarrier Carriers[] = {
		{UTandemoraSubsystem::StaticClass(), TEXT("OnLoginStatusChanged"), TEXT("TandemoraOnLoginStatusChanged__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnLobbyUpdated"), TEXT("TandemoraOnLobbyUpdated__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnLobbyMemberJoined"), TEXT("TandemoraOnLobbyMember__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnLobbyMemberLeft"), TEXT("TandemoraOnLobbyMember__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnLobbyLeft"), TEXT("TandemoraOnLobbyLeft__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnKickedFromLobby"), TEXT("TandemoraOnLobbyLeft__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnInviteReceived"), TEXT("TandemoraOnInviteReceived__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnJoinRequested"), TEXT("TandemoraOnJoinRequested__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnJoinRequestFailed"), TEXT("TandemoraOnJoinRequestFailed__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnMatchStarting"), TEXT("TandemoraOnMatchStarting__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnMatchEnded"), TEXT("TandemoraOnMatchEnded__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnLobbyChatMessage"), TEXT("TandemoraOnLobbyChatMessage__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnFriendUpdated"), TEXT("TandemoraOnFriendUpdated__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnFriendRequestReceived"), TEXT("TandemoraOnFriendUpdated__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnFriendRemoved"), TEXT("TandemoraOnFriendRemoved__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnVoiceConnectionChanged"), TEXT("TandemoraOnVoiceConnectionChanged__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnVoiceMemberUpdated"), TEXT("TandemoraOnVoiceMemberUpdated__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnAudioDevicesChanged"), TEXT("TandemoraOnAudioDevicesChanged__DelegateSignature")},
		{UTandemoraSubsystem::StaticClass(), TEXT("OnSanctionsUpdated"), TEXT("TandemoraOnSanctionsUpdated__DelegateSignature")},
		{UTandemoraAsyncAction_Simple::StaticClass(), TEXT("OnSuccess"), TEXT("TandemoraResultPin__DelegateSignature")},
		{UTandemoraAsyncAction_Login::StaticClass(), TEXT("OnFailure"), TEXT("TandemoraLoginPin__DelegateSignature")},
		{UTandemoraAsyncAction_CreateLobby::StaticClass(), TEXT("OnSuccess"), TEXT("TandemoraLobbyPin__DelegateSignature")},
		{UTandemoraAsyncAction_JoinLobby::StaticClass(), TEXT("OnSuccess"), TEXT("TandemoraLobbyPin__DelegateSignature")},
		{UTandemoraAsyncAction_FindLobbies::StaticClass(), TEXT("OnSuccess"), TEXT("TandemoraLobbyListPin__DelegateSignature")},
		{UTandemoraAsyncAction_QueryFriends::StaticClass(), TEXT("OnSuccess"), TEXT("TandemoraFriendsPin__DelegateSignature")},
		{UTandemoraAsyncAction_ResolveUsers::StaticClass(), TEXT("OnSuccess"), TEXT("TandemoraUserIdsPin__DelegateSignature")},
		{UTandemoraAsyncAction_QueryAvatar::StaticClass(), TEXT("OnSuccess"), TEXT("TandemoraAvatarPin__DelegateSignature")},
		{UTandemoraAsyncAction_QuerySanctions::StaticClass(), TEXT("OnSuccess"), TEXT("TandemoraSanctionsPin__DelegateSignature")},
		{UTandemoraAsyncAction_QueryAudioDevices::StaticClass(), TEXT("OnFailure"), TEXT("TandemoraAudioDevicesPin__DelegateSignature")},
	};
	for (const FCarrier& Carrier : Carriers)
	{
		SCOPED_TRACE(Carrier.Property);
		// The property name alone is not enough to find the row, since OnSuccess appears on
		// several action classes.
		SCOPED_TRACE(*Carrier.Class->GetName());
		const FProperty* Property = Carrier.Class->FindPropertyByName(Carrier.Property);
		ASSERT_NE(Property, nullptr);
		// Checked before the signature is read, as a property of another kind would not carry a
		// multicast signature.
		EXPECT_EQ(Property->GetKind(), EPropertyKind::MulticastDelegate);
		const UFunction* Expected = FindSignature(Carrier.Signature);
		// Without this, a missing signature and an unlinked property would both be null and
		// compare equal.
		ASSERT_NE(Expected, nullptr);
		// Compares the function objects themselves, so a second signature with the same parameters
		// does not pass.
		EXPECT_EQ(Property->GetSignatureFunction(), Expected);
	}
}
