// Class registration and lookup: script paths, loading by path with a base class, soft and
// subclass references, class flags, default objects, interfaces and casts.
#include "ReflectionTestTypes.h"
#include "UObject/UObjectIterator.h"
#include "UObject/Package.h"
#include "Misc/ProcessContext.h"
#include "Modules/ModuleManager.h"
#include <gtest/gtest.h>

namespace
{
	// Looks classes up by path and by bare name, loads them against a base class, and checks what
	// a class object answers about its flags, bases, interfaces, functions and default object.
	// Results are compared by pointer with StaticClass(), so a successful lookup has to return the
	// registered class object itself. Tests that exclude a module, change a default object or
	// probe the name table first create an FProcessContext and enter it with
	// FScopedProcessContext, so the change belongs to that context. The other tests run in
	// whatever context is current and build their objects in the transient package or inside one
	// another.
	TEST(ClassRegistry, FindsClassesByScriptPath)
	{
		struct FCase
		{
			const TCHAR* Path;
			UClass* Expected;
		};
		// The rows cover the forms a path may take. Letter case is ignored, so "testsaveobject"
		// finds the same class, and the Class'...' wrapper is stripped. A wrong class name and a
		// wrong module both give null. The last row has no package part, and with a null outer
		// that is not enough for FindObject.
		const FCase Cases[] = {
			{ TEXT("/Script/CoreUObjectTests.TestSaveObject"), UTestSaveObject::StaticClass() },
			{ TEXT("/Script/CoreUObjectTests.testsaveobject"), UTestSaveObject::StaticClass() },
			{ TEXT("Class'/Script/CoreUObjectTests.TestSettings'"), UTestSettings::StaticClass() },
			{ TEXT("/Script/CoreUObject.DeveloperSettings"), UDeveloperSettings::StaticClass() },
			{ TEXT("/Script/CoreUObject.Object"), UObject::StaticClass() },
			{ TEXT("/Script/CoreUObjectTests.NoSuchClass"), nullptr },
			{ TEXT("/Script/NoSuchModule.TestSaveObject"), nullptr },
			{ TEXT("TestSaveObject"), nullptr },
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(FindObject<UClass>(nullptr, Case.Path), Case.Expected) << Case.Path;
		}
		EXPECT_EQ(UTestSaveObject::StaticClass()->GetPathName(), FString(TEXT("/Script/CoreUObjectTests.TestSaveObject")));
		EXPECT_EQ(UTestSaveObject::StaticClass()->GetName(), FString(TEXT("TestSaveObject")));
		// FindFirstObject accepts a bare name, the form FindObject turns down in the last row of
		// the table above.
		EXPECT_EQ(FindFirstObject<UClass>(TEXT("TestBlueprintChild")), UTestBlueprintChild::StaticClass());
	}

	TEST(ClassRegistry, LookingUpANameNoObjectHasAddsNothingToTheNameTable)
	{
		// Paths come from snapshots, files and other players: a lookup must not keep every one.
		FProcessContext Process(TEXT("NameLookups"));
		FScopedProcessContext Scope(Process);
		// The three lookups fail in different ways: a full path into a known package, a bare name
		// inside an explicit outer, and a path whose package is unknown as well.
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Script/CoreUObjectTests.NeverNamedLookupOne")), nullptr);
		EXPECT_EQ(StaticFindObject(nullptr, GetTransientPackage(), TEXT("NeverNamedLookupTwo")), nullptr);
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("NeverNamedPackage.NeverNamedLookupThree")), nullptr);
		for (const TCHAR* Name : { TEXT("NeverNamedLookupOne"), TEXT("NeverNamedLookupTwo"), TEXT("NeverNamedLookupThree") })
		{
			// FNAME_Find looks a name up without adding it and gives None when it is absent. The
			// adding form would create the name here and the check would fail whatever the lookups
			// had done.
			EXPECT_TRUE(FName(Name, FNAME_Find).IsNone()) << Name;
		}
		// A name that exists still finds its object.
		EXPECT_EQ(StaticFindObject(UClass::StaticClass(), nullptr, TEXT("/Script/CoreUObjectTests.TestSaveObject")), UTestSaveObject::StaticClass());
	}

	TEST(ClassRegistry, ClassesOfAModuleTheProcessLeavesOutAreNotFound)
	{
		FProcessContext Process(TEXT("WithoutTheTestModule"));
		FScopedProcessContext Scope(Process);
		// The exclusion applies to the process that is current, so it has to come after Scope has
		// entered the new context.
		FModuleManager::Get().ExcludeModule(TEXT("CoreUObjectTests"));
		EXPECT_EQ(FindObject<UClass>(nullptr, TEXT("/Script/CoreUObjectTests.TestSaveObject")), nullptr);
		// LOAD_Quiet keeps the expected failure from being reported as a load warning.
		EXPECT_EQ(StaticLoadClass(UObject::StaticClass(), nullptr, TEXT("/Script/CoreUObjectTests.TestSaveObject"), nullptr, LOAD_Quiet), nullptr);
		EXPECT_EQ(FindFirstObject<UClass>(TEXT("/Script/CoreUObjectTests.TestSaveObject")), nullptr);
		// Other packages are untouched, and so is code that already holds the class.
		EXPECT_EQ(FindObject<UClass>(nullptr, TEXT("/Script/CoreUObject.Object")), UObject::StaticClass());
		// NewObject starts from the class pointer and does no lookup by path, so the exclusion
		// does not stop it.
		EXPECT_NE(NewObject<UTestSaveObject>(GetTransientPackage()), nullptr);
		EXPECT_EQ(FModuleManager::Get().LoadModule(TEXT("CoreUObjectTests")), nullptr);
	}

	TEST(ClassRegistry, LoadClassChecksTheBaseClass)
	{
		EXPECT_EQ(StaticLoadClass(UTestSaveObject::StaticClass(), nullptr, TEXT("/Script/CoreUObjectTests.TestBlueprintChild")), UTestBlueprintChild::StaticClass());
		// TestSettings exists, but it derives from UDeveloperSettings and not from the requested
		// UTestSaveObject, so the load gives null. The next line loads the same path with UObject
		// as the base and succeeds.
		EXPECT_EQ(StaticLoadClass(UTestSaveObject::StaticClass(), nullptr, TEXT("/Script/CoreUObjectTests.TestSettings")), nullptr);
		EXPECT_EQ(LoadClass<UObject>(nullptr, TEXT("/Script/CoreUObjectTests.TestSettings")), UTestSettings::StaticClass());
		EXPECT_EQ(LoadClass<UObject>(nullptr, TEXT("/Script/CoreUObjectTests.Missing")), nullptr);
	}

	TEST(ClassRegistry, SoftAndSubclassReferences)
	{
		TSoftClassPtr<UTestSaveObject> Soft(FSoftObjectPath(TEXT("/Script/CoreUObjectTests.TestBlueprintChild")));
		EXPECT_FALSE(Soft.IsNull());
		// Get resolves the path without loading. It succeeds before LoadSynchronous has run
		// because the class is already registered.
		EXPECT_EQ(Soft.Get(), UTestBlueprintChild::StaticClass());
		EXPECT_EQ(Soft.LoadSynchronous(), UTestBlueprintChild::StaticClass());
		EXPECT_EQ(Soft.ToString(), FString(TEXT("/Script/CoreUObjectTests.TestBlueprintChild")));

		// The wrong base does not show when the reference is constructed. It shows on loading,
		// where the class found is checked against UTestSaveObject.
		TSoftClassPtr<UTestSaveObject> WrongBase(FSoftObjectPath(TEXT("/Script/CoreUObjectTests.TestSettings")));
		EXPECT_EQ(WrongBase.LoadSynchronous(), nullptr);
		TSoftClassPtr<UTestSaveObject> Missing(FSoftObjectPath(TEXT("/Script/CoreUObjectTests.Nothing")));
		// IsNull asks whether a path is set, not whether it leads anywhere. A reference to a
		// missing class is therefore not null, although loading it gives null.
		EXPECT_FALSE(Missing.IsNull());
		EXPECT_EQ(Missing.LoadSynchronous(), nullptr);
		EXPECT_TRUE(TSoftClassPtr<UTestSaveObject>().IsNull());
		// The text "None" is read as an empty path, so this reference equals a default-constructed
		// one.
		EXPECT_TRUE(TSoftClassPtr<UTestSaveObject>(FSoftObjectPath(TEXT("None"))).IsNull());

		FSoftClassPath ClassPath(UTestSettings::StaticClass());
		EXPECT_EQ(ClassPath.ResolveClass(), UTestSettings::StaticClass());
		EXPECT_EQ(ClassPath.GetAssetName(), FString(TEXT("TestSettings")));

		TSubclassOf<UTestAbstractBase> Sub = UTestConcreteChild::StaticClass();
		EXPECT_EQ(Sub.Get(), UTestConcreteChild::StaticClass());
		// UTestSaveObject does not derive from UTestAbstractBase. The assignment compiles because
		// the right side is a plain UClass*, so the base is checked at run time and Get answers
		// null.
		Sub = UTestSaveObject::StaticClass();
		EXPECT_EQ(Sub.Get(), nullptr);
	}

	TEST(ClassRegistry, ClassFlagsAndHierarchy)
	{
		UClass* Settings = UTestSettings::StaticClass();
		EXPECT_TRUE(Settings->HasAllClassFlags((EClassFlags)(CLASS_Config | CLASS_DefaultConfig)));
		EXPECT_EQ(Settings->ClassConfigName, FName(TEXT("Game")));
		EXPECT_EQ(Settings->GetSuperClass(), UDeveloperSettings::StaticClass());
		EXPECT_TRUE(UDeveloperSettings::StaticClass()->HasAnyClassFlags(CLASS_Abstract));
		// The abstract flag is not inherited: UTestSettings derives from the abstract
		// UDeveloperSettings and can still be instantiated.
		EXPECT_FALSE(Settings->HasAnyClassFlags(CLASS_Abstract));
		EXPECT_TRUE(UTestBlueprintChild::StaticClass()->IsChildOf(UTestSaveObject::StaticClass()));
		EXPECT_FALSE(UTestSaveObject::StaticClass()->IsChildOf(UTestBlueprintChild::StaticClass()));
		EXPECT_TRUE(UTestPingable::StaticClass()->HasAnyClassFlags(CLASS_Interface));
		// UClass is its own class, which is where a chain of GetClass calls ends.
		EXPECT_EQ(UClass::StaticClass()->GetClass(), UClass::StaticClass());
		EXPECT_EQ(UTestSaveObject::StaticClass()->GetClass(), UClass::StaticClass());
	}

	TEST(ClassRegistry, AnObjectIsOfItsClassAndItsBasesAndItsTypedOuterIsTheNearestOfThem)
	{
		// Builds one chain of outers: the transient package holds Child, which holds Saved, then
		// Settings, then Innermost. The expected typed outers in the table are read off this
		// chain.
		UTestBlueprintChild* Child = NewObject<UTestBlueprintChild>();
		UTestSaveObject* Saved = NewObject<UTestSaveObject>(Child);
		UTestSettings* Settings = NewObject<UTestSettings>(Saved);
		UTestConcreteChild* Innermost = NewObject<UTestConcreteChild>(Settings);
		ASSERT_TRUE(Child && Saved && Settings && Innermost);
		struct FCase
		{
			const TCHAR* Name;
			const UObject* Object;
			UClass* Class;
			bool bIsA;
			UObject* TypedOuter;
		};
		// The outer search starts at the object's outer and not at the object. Child is a
		// UTestSaveObject but none of its outers is, so that row expects null. Innermost passes
		// Settings and stops at Saved, the nearest match, without going on to Child. For UObject,
		// Child's own outer, the transient package, already matches.
		const FCase Cases[] = {
			{ TEXT("its own class"), Child, UTestBlueprintChild::StaticClass(), true, nullptr },
			{ TEXT("its base"), Child, UTestSaveObject::StaticClass(), true, nullptr },
			{ TEXT("the root class"), Child, UObject::StaticClass(), true, GetTransientPackage() },
			{ TEXT("a class derived from its own"), Saved, UTestBlueprintChild::StaticClass(), false, Child },
			{ TEXT("its own class, an outer of its base class"), Saved, UTestSaveObject::StaticClass(), true, Child },
			{ TEXT("an unrelated class two outers up"), Innermost, UTestSaveObject::StaticClass(), false, Saved },
			{ TEXT("the abstract base, no outer of it"), Innermost, UTestAbstractBase::StaticClass(), true, nullptr },
			{ TEXT("no class"), Child, nullptr, false, nullptr },
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(Case.Object->IsA(Case.Class), Case.bIsA) << Case.Name;
			// IsA must agree with the class hierarchy. The null test comes first because the "no
			// class" row has no class to hand to IsChildOf.
			EXPECT_EQ(Case.Object->IsA(Case.Class), Case.Class != nullptr && Case.Object->GetClass()->IsChildOf(Case.Class)) << Case.Name;
			EXPECT_EQ(Case.Object->GetTypedOuter(Case.Class), Case.TypedOuter) << Case.Name;
		}
	}

	TEST(ClassRegistry, AbstractClassesMakeNoObjects)
	{
		EXPECT_EQ(NewObject<UTestAbstractBase>(), nullptr);
		EXPECT_EQ(NewObject<UDeveloperSettings>(), nullptr);
		// The template argument sets the type of the returned pointer, while the class argument
		// decides what is built. An abstract type can therefore be asked for as long as the class
		// passed is a concrete child.
		UTestAbstractBase* Child = NewObject<UTestAbstractBase>(GetTransientPackage(), UTestConcreteChild::StaticClass());
		ASSERT_NE(Child, nullptr);
		EXPECT_TRUE(Child->IsA<UTestConcreteChild>());
		// A class that is not the asked-for type gives nothing.
		EXPECT_EQ(NewObject<UTestAbstractBase>(GetTransientPackage(), UTestSaveObject::StaticClass()), nullptr);
	}

	TEST(ClassRegistry, InterfacesAndCasts)
	{
		UTestSaveObject* Object = NewObject<UTestSaveObject>();
		UObject* AsObject = Object;
		EXPECT_TRUE(Object->Implements<UTestPingable>());
		EXPECT_TRUE(UTestBlueprintChild::StaticClass()->ImplementsInterface(UTestPingable::StaticClass()));
		EXPECT_FALSE(UTestSettings::StaticClass()->ImplementsInterface(UTestPingable::StaticClass()));

		// An interface pointer may have a different address from its object, so a plain
		// reinterpretation would be wrong. _getUObject leads back to the object, and Cast also
		// goes from the interface to the class.
		ITestPingable* Pingable = Cast<ITestPingable>(AsObject);
		ASSERT_NE(Pingable, nullptr);
		EXPECT_EQ(Pingable->_getUObject(), AsObject);
		EXPECT_EQ(Cast<UTestSaveObject>(Pingable), Object);
		EXPECT_EQ(Cast<ITestPingable>(NewObject<UTestSettings>()), nullptr);

		EXPECT_EQ(Cast<UTestSaveObject>(AsObject), Object);
		// The object was created as UTestSaveObject. A cast looks at that actual class, so a cast
		// to the derived class gives null.
		EXPECT_EQ(Cast<UTestBlueprintChild>(AsObject), nullptr);
		EXPECT_EQ(Cast<UTestSaveObject>(static_cast<UObject*>(nullptr)), nullptr);
		const UObject* ConstObject = Object;
		const UTestSaveObject* ConstCast = Cast<UTestSaveObject>(ConstObject);
		EXPECT_EQ(ConstCast, Object);
		EXPECT_EQ(ExactCast<UTestSaveObject>(AsObject), Object);
		// ExactCast needs the object's class to be the very one named. UObject is a base of it,
		// which Cast would accept and ExactCast does not.
		EXPECT_EQ(ExactCast<UObject>(AsObject), nullptr);
	}

	TEST(ClassRegistry, DefaultObjectsArePerProcess)
	{
		FProcessContext ProcessA(TEXT("A"));
		FProcessContext ProcessB(TEXT("B"));
		// Declared outside both scopes so that the pointer from A can be compared with the one
		// from B. ProcessA itself lives until the end of the test.
		UTestSaveObject* DefaultA = nullptr;
		{
			FScopedProcessContext Scope(ProcessA);
			DefaultA = GetMutableDefault<UTestSaveObject>();
			ASSERT_NE(DefaultA, nullptr);
			EXPECT_TRUE(DefaultA->HasAnyFlags(RF_ClassDefaultObject));
			EXPECT_EQ(DefaultA->GetName(), FString(TEXT("Default__TestSaveObject")));
			EXPECT_EQ(GetDefault<UTestSaveObject>(), DefaultA);
			// Leaves a mark on A's default object. B has to read 0 below, which shows that it
			// built its own object and did not share or copy this one.
			DefaultA->Score = 42;
		}
		{
			FScopedProcessContext Scope(ProcessB);
			const UTestSaveObject* DefaultB = GetDefault<UTestSaveObject>();
			EXPECT_NE(DefaultB, DefaultA);
			EXPECT_EQ(DefaultB->Score, 0);
		}
	}

	TEST(ClassRegistry, IteratesClassesAndFunctions)
	{
		TArray<UClass*> Found;
		for (TObjectIterator<UClass> It; It; ++It)
		{
			if (It->IsChildOf(UTestSaveObject::StaticClass())) { Found.Add(*It); }
		}
		// IsChildOf counts a class as its own child, so the two are UTestSaveObject and
		// UTestBlueprintChild. Another class derived from UTestSaveObject would raise this number.
		EXPECT_EQ(Found.Num(), 2);
		EXPECT_TRUE(Found.Contains(UTestBlueprintChild::StaticClass()));

		TArray<FString> Names;
		// The iterator also walks the base classes, so functions declared on UTestSaveObject are
		// listed for its child.
		for (TFieldIterator<UFunction> It(UTestBlueprintChild::StaticClass()); It; ++It) { Names.Add(It->GetName()); }
		EXPECT_TRUE(Names.Contains(TEXT("ServerSetScore")));
		EXPECT_TRUE(Names.Contains(TEXT("HandleScore")));
		// A class that implements an interface function has no separate entry for it: the search
		// ends at the interface's own UFunction.
		EXPECT_EQ(UTestSaveObject::StaticClass()->FindFunctionByName(TEXT("Ping")), UTestPingable::StaticClass()->FindFunctionByName(TEXT("Ping")));
		EXPECT_EQ(UTestSaveObject::StaticClass()->FindFunctionByName(TEXT("Nope")), nullptr);
	}
}
