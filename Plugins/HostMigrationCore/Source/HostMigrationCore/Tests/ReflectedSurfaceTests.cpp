// The module's reflected surface as game content sees it: classes with their bases and flags,
// every Blueprint function and event with its kind, the records and enumerations, and the
// interface events' dispatch to a Blueprint implementation or the native one.
#include "Components/ActorComponent.h"
#include "Engine/DeveloperSettings.h"
#include "HostMigratable.h"
#include "HostMigrationAdapter_Blueprint.h"
#include "HostMigrationBlueprintLibrary.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationEvents.h"
#include "HostMigrationOverlayWidget.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationTestTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "MigrationIdComponent.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "UObject/BlueprintOverride.h"
#include "UObject/Interface.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "Blueprint/UserWidget.h"

#include <gtest/gtest.h>

namespace
{
	// The kinds exclude one another. A pure function also carries the callable flag, so Callable
	// demands that the pure flag be absent, and both demand that it be no event.
	enum class EKind
	{
		Pure,
		Callable,
		Event,
	};

	struct FFunctionRow
	{
		const TCHAR* Name;
		EKind Kind;
		bool bConst;
	};

	/** Checks Class's own reflected functions against Rows, exactly. */
	void ExpectFunctions(UClass* Class, std::initializer_list<FFunctionRow> Rows, bool bStatic = false)
	{
		// The equal count makes the comparison exact: if every row is found and the numbers match,
		// the class has no further function. This holds as long as Rows names no function twice.
		EXPECT_EQ(Class->GetOwnFunctions().Num(), (int32)Rows.size()) << *Class->GetName();
		for (const FFunctionRow& Row : Rows)
		{
			// Inherited functions are left out, so a function that moves to a base class fails
			// here although calls to it would still work.
			const UFunction* Function = Class->FindFunctionByName(Row.Name, EIncludeSuperFlag::ExcludeSuper);
			// A missing function ends only this helper, since the assertion returns from it. The
			// remaining rows of the class are skipped, while the calling test goes on with the
			// next class.
			ASSERT_NE(Function, nullptr) << *Class->GetName() << "::" << *FString(Row.Name);
			const FString Where = Class->GetName() + TEXT("::") + Row.Name;
			EXPECT_TRUE(Function->HasAllFunctionFlags((EFunctionFlags)(FUNC_Native | FUNC_Public))) << *Where;
			EXPECT_EQ(Function->HasAnyFunctionFlags(FUNC_Const), Row.bConst) << *Where;
			EXPECT_EQ(Function->HasAnyFunctionFlags(FUNC_Static), bStatic) << *Where;
			switch (Row.Kind)
			{
			case EKind::Pure:
				EXPECT_TRUE(Function->HasAllFunctionFlags((EFunctionFlags)(FUNC_BlueprintCallable | FUNC_BlueprintPure))) << *Where;
				EXPECT_FALSE(Function->HasAnyFunctionFlags(FUNC_BlueprintEvent)) << *Where;
				break;
			case EKind::Callable:
				EXPECT_TRUE(Function->HasAnyFunctionFlags(FUNC_BlueprintCallable)) << *Where;
				EXPECT_FALSE(Function->HasAnyFunctionFlags((EFunctionFlags)(FUNC_BlueprintPure | FUNC_BlueprintEvent))) << *Where;
				break;
			case EKind::Event:
				EXPECT_TRUE(Function->HasAllFunctionFlags((EFunctionFlags)(FUNC_BlueprintEvent | FUNC_Event))) << *Where;
				// An event is not checked for the callable flag, so the rows say nothing about
				// whether Blueprint may also call it.
				break;
			}
		}
	}
}

TEST(ReflectedSurface, ClassesHaveTheirBasesAndFlagsInTheModulesScriptPackage)
{
	// A failed row does not stop the others, because the loop uses EXPECT throughout and adds the
	// class name to the message.
	const struct
	{
		UClass* Class;
		const TCHAR* Name;
		UClass* Super;
		bool bAbstract;
		/** The configuration the class reads, or null for none. */
		const TCHAR* Config;
	} Rows[] = {
		{ UHostMigrationSettings::StaticClass(), TEXT("HostMigrationSettings"), UDeveloperSettings::StaticClass(), false, TEXT("Game") },
		{ UHostMigrationSubsystem::StaticClass(), TEXT("HostMigrationSubsystem"), UGameInstanceSubsystem::StaticClass(), false, nullptr },
		{ UHostMigrationSessionAdapter::StaticClass(), TEXT("HostMigrationSessionAdapter"), UObject::StaticClass(), true, nullptr },
		{ UHostMigrationAdapter_Null::StaticClass(), TEXT("HostMigrationAdapter_Null"), UHostMigrationSessionAdapter::StaticClass(), false, nullptr },
		{ UHostMigrationAdapter_Blueprint::StaticClass(), TEXT("HostMigrationAdapter_Blueprint"), UHostMigrationAdapter_Null::StaticClass(), true, nullptr },
		{ UHostMigrationClientComponent::StaticClass(), TEXT("HostMigrationClientComponent"), UActorComponent::StaticClass(), false, TEXT("Engine") },
		{ UMigrationIdComponent::StaticClass(), TEXT("MigrationIdComponent"), UActorComponent::StaticClass(), false, TEXT("Engine") },
		{ UHostMigrationOverlayWidget::StaticClass(), TEXT("HostMigrationOverlayWidget"), UUserWidget::StaticClass(), false, nullptr },
		{ UHostMigrationBlueprintLibrary::StaticClass(), TEXT("HostMigrationBlueprintLibrary"), UBlueprintFunctionLibrary::StaticClass(), false, nullptr },
		{ UHostMigratable::StaticClass(), TEXT("HostMigratable"), UInterface::StaticClass(), true, nullptr },
		{ UHostMigrationEvents::StaticClass(), TEXT("HostMigrationEvents"), UInterface::StaticClass(), true, nullptr },
	};
	for (const auto& Row : Rows)
	{
		// Reflected class names come without the C++ prefix, so UHostMigrationSettings is listed
		// as "HostMigrationSettings".
		EXPECT_EQ(Row.Class->GetName(), Row.Name);
		EXPECT_EQ(Row.Class->GetSuperClass(), Row.Super) << *FString(Row.Name);
		EXPECT_EQ(Row.Class->HasAnyClassFlags(CLASS_Abstract), Row.bAbstract) << *FString(Row.Name);
		// The outermost object of a native class is its module's script package. Content refers to
		// classes by this path, so moving a class to another module would break such references.
		EXPECT_EQ(Row.Class->GetOutermost()->GetName(), TEXT("/Script/HostMigrationCore")) << *FString(Row.Name);
		// The flag and the file name may be inherited. The two component classes get "Engine" from
		// UActorComponent, and just the settings class reads "Game".
		EXPECT_EQ(Row.Class->HasAnyClassFlags(CLASS_Config), Row.Config != nullptr) << *FString(Row.Name);
		if (Row.Config != nullptr)
		{
			EXPECT_EQ(Row.Class->GetConfigName(), FName(Row.Config)) << *FString(Row.Name);
		}
	}
	EXPECT_TRUE(UHostMigratable::StaticClass()->HasAnyClassFlags(CLASS_Interface));
	EXPECT_TRUE(UHostMigrationEvents::StaticClass()->HasAnyClassFlags(CLASS_Interface));
}

TEST(ReflectedSurface, FunctionsAndEventsHaveTheirKinds)
{
	// The const queries are pure nodes, and the functions that act on the session are callable and
	// not const. A function added to or removed from the subsystem needs the same change here, or
	// the count fails.
	ExpectFunctions(UHostMigrationSubsystem::StaticClass(),
		{
			{ TEXT("GetState"), EKind::Pure, true },
			{ TEXT("IsMigrating"), EKind::Pure, true },
			{ TEXT("GetStatusText"), EKind::Pure, true },
			{ TEXT("GetEpoch"), EKind::Pure, true },
			{ TEXT("GetHostAddress"), EKind::Pure, true },
			{ TEXT("IsLocalHost"), EKind::Pure, true },
			{ TEXT("IsRestorePending"), EKind::Pure, true },
			{ TEXT("GetNumPlayersAwaited"), EKind::Pure, true },
			{ TEXT("GetNumInactivePlayers"), EKind::Pure, true },
			{ TEXT("WasRemovedByHost"), EKind::Pure, true },
			{ TEXT("GetMigratedWorldTimeOffset"), EKind::Pure, true },
			{ TEXT("ToRestoredWorldTime"), EKind::Pure, true },
			{ TEXT("IsMigrationNetworkFailure"), EKind::Pure, true },
			{ TEXT("GetSnapshotStats"), EKind::Pure, true },
			{ TEXT("FindHostInLobby"), EKind::Pure, true },
			{ TEXT("NotifyGameReady"), EKind::Callable, false },
			{ TEXT("QuitGame"), EKind::Callable, false },
			{ TEXT("BeginGracefulMigration"), EKind::Callable, false },
			{ TEXT("LeaveSession"), EKind::Callable, false },
			{ TEXT("KickPlayer"), EKind::Callable, false },
			{ TEXT("MovePartyToHost"), EKind::Callable, false },
		});
	ExpectFunctions(UHostMigrationSessionAdapter::StaticClass(), { { TEXT("GetMigrationSubsystem"), EKind::Pure, true } });
	// Among the events, those that ask something are const, while the ones that publish or clear
	// something are not. Dropping const from a query changes its reflected signature and fails its
	// row.
	ExpectFunctions(UHostMigrationAdapter_Blueprint::StaticClass(),
		{
			{ TEXT("AnnounceHost"), EKind::Callable, false },
			{ TEXT("RefreshHostAnnouncement"), EKind::Callable, false },
			{ TEXT("BP_ScoreCandidate"), EKind::Event, true },
			{ TEXT("BP_GetMemberPresence"), EKind::Event, true },
			{ TEXT("BP_IsCandidateAvailable"), EKind::Event, true },
			{ TEXT("BP_GetConnectAddress"), EKind::Event, true },
			{ TEXT("BP_GetLocalHostAddress"), EKind::Event, true },
			{ TEXT("BP_PublishHostReady"), EKind::Event, false },
			{ TEXT("BP_ClearHostReady"), EKind::Event, false },
			{ TEXT("BP_PublishHostLoading"), EKind::Event, false },
			{ TEXT("BP_IsCandidateLoading"), EKind::Event, true },
			{ TEXT("BP_PublishHeartbeat"), EKind::Event, false },
			{ TEXT("BP_GetHeartbeat"), EKind::Event, true },
			{ TEXT("BP_GetAnnouncedHosts"), EKind::Event, true },
			{ TEXT("BP_CanSeeLobby"), EKind::Event, true },
			{ TEXT("BP_IsOnline"), EKind::Event, true },
			{ TEXT("BP_GetDirectConnectAddresses"), EKind::Event, true },
		});
	// Library functions are static, so the static flag is required for the whole table and no row
	// can be const.
	ExpectFunctions(UHostMigrationBlueprintLibrary::StaticClass(),
		{
			{ TEXT("FindActorByMigrationId"), EKind::Callable, false },
			{ TEXT("GetMigrationId"), EKind::Pure, false },
			{ TEXT("IsHostMigrationInProgress"), EKind::Pure, false },
			{ TEXT("IsHostMigrationNetworkFailure"), EKind::Pure, false },
			{ TEXT("IsMigrationHost"), EKind::Pure, false },
			{ TEXT("SetDebugOverlayVisible"), EKind::Callable, false },
			{ TEXT("UniqueNetIdToString"), EKind::Pure, false },
		},
		/*bStatic*/ true);
	// With no rows the loop does nothing and the count alone decides: this interface has no
	// reflected function of its own.
	ExpectFunctions(UHostMigratable::StaticClass(), {});
	ExpectFunctions(UHostMigrationEvents::StaticClass(),
		{ { TEXT("OnHostMigrationSave"), EKind::Event, false }, { TEXT("OnHostMigrationRestored"), EKind::Event, false } });

	// Multicast events are reflected as properties and not as functions, so the exact tables above
	// do not cover them. The assignable flag is what lets a Blueprint bind to them.
	for (const TCHAR* Name : { TEXT("OnStateChanged"), TEXT("OnPlayerRestored"), TEXT("OnHostChanged"), TEXT("OnHostConnectionLost"),
			 TEXT("OnSnapshotTooLarge"), TEXT("OnRemovedByHost") })
	{
		const FProperty* Event = UHostMigrationSubsystem::StaticClass()->FindPropertyByName(Name);
		ASSERT_NE(Event, nullptr) << *FString(Name);
		EXPECT_TRUE(Event->HasAnyPropertyFlags(CPF_BlueprintAssignable)) << *FString(Name);
	}
}

TEST(ReflectedSurface, PropertiesHaveTheirAccessVisibilityAndLifetime)
{
	constexpr uint64 Private = CPF_NativeAccessSpecifierPrivate;
	constexpr uint64 Public = CPF_NativeAccessSpecifierPublic;
	constexpr uint64 Visible = CPF_BlueprintVisible;
	// These two flags together are what EditDefaultsOnly sets: editable in class defaults but not
	// on a placed instance.
	constexpr uint64 DefaultsOnly = CPF_Edit | CPF_DisableEditOnInstance;
	const struct
	{
		UClass* Class;
		const TCHAR* Name;
		// Every flag in With must be set and none in Without may be. Zero makes either check pass,
		// so the StatusText row tests only that the property exists, belongs to this class and has
		// no notify function.
		uint64 With;
		uint64 Without;
		const TCHAR* RepNotify;
	} Rows[] = {
		// Kept alive by the subsystem: saved with it and out of Blueprint's reach.
		{ UHostMigrationSubsystem::StaticClass(), TEXT("Adapter"), Private, Visible | CPF_Transient | CPF_InstancedReference, nullptr },
		{ UHostMigrationSubsystem::StaticClass(), TEXT("OverlayWidget"), Private | CPF_Transient | CPF_InstancedReference, Visible, nullptr },
		{ UHostMigrationAdapter_Null::StaticClass(), TEXT("ListenPort"), DefaultsOnly, CPF_Config | CPF_DisableEditOnTemplate, nullptr },
		{ UHostMigrationAdapter_Null::StaticClass(), TEXT("AssumedHostDelay"), DefaultsOnly, CPF_Config | CPF_DisableEditOnTemplate, nullptr },
		{ UHostMigrationAdapter_Null::StaticClass(), TEXT("bTakeOverSession"), DefaultsOnly, CPF_Config | CPF_DisableEditOnTemplate, nullptr },
		{ UMigrationIdComponent::StaticClass(), TEXT("MigrationId"), CPF_Net | CPF_RepNotify, 0, TEXT("OnRep_MigrationId") },
		{ UHostMigrationOverlayWidget::StaticClass(), TEXT("StatusText"), 0, 0, nullptr },
	};
	for (const auto& Row : Rows)
	{
		const FString Where = Row.Class->GetName() + TEXT(".") + Row.Name;
		const FProperty* Property = Row.Class->FindPropertyByName(Row.Name);
		ASSERT_NE(Property, nullptr) << *Where;
		// The lookup by name also searches base classes, so the owner check is what ties the
		// property to this very class.
		EXPECT_EQ(Property->GetOwnerClass(), Row.Class) << *Where;
		EXPECT_TRUE(Property->HasAllPropertyFlags(Row.With)) << *Where;
		EXPECT_FALSE(Property->HasAnyPropertyFlags(Row.Without)) << *Where;
		// A property without a notify function holds NAME_None, so the null rows also fail if
		// someone adds one.
		EXPECT_EQ(Property->RepNotifyFunc, Row.RepNotify ? FName(Row.RepNotify) : NAME_None) << *Where;
	}
	// The subsystem's events are the Blueprint-visible part of it.
	for (TFieldIterator<FProperty> It(UHostMigrationSubsystem::StaticClass(), EFieldIteratorFlags::ExcludeSuper); It; ++It)
	{
		// The comparison works both ways: a public property that is no assignable event fails, and
		// so does an event that is not public. Properties of base classes are not visited.
		EXPECT_EQ(It->HasAnyPropertyFlags(CPF_BlueprintAssignable), It->HasAnyPropertyFlags(Public)) << *It->GetName();
	}
}

TEST(ReflectedSurface, RecordsAndEnumerationsHaveTheirNamesMembersAndValues)
{
	// Only the listed members are looked up, so a new member passes unnoticed while a renamed or
	// removed one fails.
	const struct
	{
		UScriptStruct* Struct;
		const TCHAR* Name;
		TArray<const TCHAR*> Members;
	} Records[] = {
		{ FHostMigrationAnnouncement::StaticStruct(), TEXT("HostMigrationAnnouncement"), { TEXT("HostKey"), TEXT("Address"), TEXT("Epoch"), TEXT("NumPlayers") } },
		{ FHostMigrationCandidate::StaticStruct(), TEXT("HostMigrationCandidate"), { TEXT("NetId"), TEXT("IpAddress"), TEXT("Score") } },
		{ FHostMigrationInfo::StaticStruct(), TEXT("HostMigrationInfo"), { TEXT("Epoch"), TEXT("MapPath"), TEXT("HostId"), TEXT("HostAddress"), TEXT("Successors") } },
		{ FHostMigrationSnapshotStats::StaticStruct(), TEXT("HostMigrationSnapshotStats"),
			{ TEXT("FullBytes"), TEXT("LastDeltaBytes"), TEXT("LastChangedRecords"), TEXT("TotalRecords"), TEXT("BytesPerSecond"), TEXT("FullsSent"),
				TEXT("DeltasSent"), TEXT("ResyncRequests"), TEXT("bOverSizeLimit") } },
	};
	for (const auto& Record : Records)
	{
		// Struct names lose their F prefix in reflection, whereas the enumerations below keep
		// their E.
		EXPECT_EQ(Record.Struct->GetName(), Record.Name);
		for (const TCHAR* Member : Record.Members)
		{
			EXPECT_NE(Record.Struct->FindPropertyByName(Member), nullptr) << *FString(Record.Name) << "." << *FString(Member);
		}
	}

	const struct
	{
		const UEnum* Enum;
		const TCHAR* Name;
		TArray<const TCHAR*> Values;
	} Enums[] = {
		{ StaticEnum<EHostMigrationState>(), TEXT("EHostMigrationState"),
			{ TEXT("Running"), TEXT("Electing"), TEXT("BecomingHost"), TEXT("WaitingForHost"), TEXT("Reconnecting"), TEXT("GracePeriod"), TEXT("Failed"), TEXT("RejoiningHost") } },
		{ StaticEnum<EHostMigrationPresence>(), TEXT("EHostMigrationPresence"), { TEXT("Unknown"), TEXT("Present"), TEXT("Gone") } },
		{ StaticEnum<EHostMigrationLeavingPawn>(), TEXT("EHostMigrationLeavingPawn"), { TEXT("Destroy"), TEXT("KeepInWorld"), TEXT("RespawnOnRejoin") } },
		{ StaticEnum<EHostMigrationScreenCorner>(), TEXT("EHostMigrationScreenCorner"), { TEXT("TopLeft"), TEXT("TopRight"), TEXT("BottomLeft"), TEXT("BottomRight") } },
	};
	for (const auto& Row : Enums)
	{
		ASSERT_NE(Row.Enum, nullptr) << *FString(Row.Name);
		EXPECT_EQ(Row.Enum->GetName(), Row.Name);
		// The position in the list is the expected value, so "Electing" must be 1 and
		// "RejoiningHost" 7. Inserting or reordering an enumerator shifts the values and fails
		// here; one appended at the end is not noticed.
		for (int32 Value = 0; Value < Row.Values.Num(); ++Value)
		{
			EXPECT_EQ(Row.Enum->GetNameStringByValue(Value), Row.Values[Value]) << *FString(Row.Name);
		}
	}
	// Checked while compiling: each enumeration must stay one byte wide, so a wider underlying
	// type does not even build.
	static_assert(sizeof(EHostMigrationState) == 1 && sizeof(EHostMigrationPresence) == 1 && sizeof(EHostMigrationLeavingPawn) == 1
		&& sizeof(EHostMigrationScreenCorner) == 1);
}

TEST(ReflectedSurface, InterfaceEventsRunTheBlueprintImplementationWhenThereIsOneAndTheNativeOneOtherwise)
{
	FProcessContext Process(TEXT("InterfaceDispatch"));
	// The scope makes this process current for the objects created below. It is declared after
	// Process and so is destroyed before it.
	FScopedProcessContext Scope(Process);
	ATestMigratableActor* Crate = NewObject<ATestMigratableActor>();
	// Execute_ is the dispatching call. Without an override it reaches the actor's native
	// implementation, which counts in SaveNotices.
	IHostMigrationEvents::Execute_OnHostMigrationSave(Crate);
	EXPECT_EQ(Crate->SaveNotices, 1);

	int32 BlueprintSaves = 0;
	// The override is installed on the class and not on this one crate, so it applies to other
	// instances too. Its lambda refers to a local counter and must not outlive this function.
	BLUEPRINT_EVENT_OVERRIDE(ATestMigratableActor::StaticClass(), &IHostMigrationEvents::OnHostMigrationSave,
		[&BlueprintSaves](IHostMigrationEvents*) { ++BlueprintSaves; });
	IHostMigrationEvents::Execute_OnHostMigrationSave(Crate);
	// Cleared before the checks, so the class is back to its native behaviour for later tests
	// whatever the outcome.
	ATestMigratableActor::StaticClass()->ClearBlueprintOverride(TEXT("OnHostMigrationSave"));
	EXPECT_EQ(BlueprintSaves, 1);
	// Still 1 from the first call: the Blueprint implementation replaces the native one and does
	// not run in addition to it.
	EXPECT_EQ(Crate->SaveNotices, 1);

	// An object that does not implement the interface is not called.
	IHostMigrationEvents::Execute_OnHostMigrationSave(NewObject<UHostMigrationBlueprintLibrary>());
	// A null object must be tolerated as well. These last two calls have no expectation after
	// them; it is enough that they return.
	IHostMigrationEvents::Execute_OnHostMigrationRestored(nullptr);
}
