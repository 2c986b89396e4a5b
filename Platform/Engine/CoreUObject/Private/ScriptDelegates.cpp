/*
 * Binds an object to a function name and looks the function up on the object's class at each call,
 * so a target that is gone or lacks the function makes the call return false. The multicast
 * delegate keeps a list of such bindings, and a broadcast passes those still listed to the given
 * callable.
 */
#include "UObject/ScriptDelegates.h"
#include "ObjectTables.h"

void FScriptDelegate::BindUFunction(UObject* InObject, const FName& InFunctionName)
{
	Object = InObject;
	FunctionName = InObject ? InFunctionName : FName();
	// A missing function gives a warning but the binding is kept; IsBound and ProcessDelegate look
	// the name up again and answer false.
	if (InObject != nullptr && InObject->FindFunction(InFunctionName) == nullptr)
	{
		UE_LOG(LogObj, Warning, TEXT("Binding %s.%s: the class has no such UFUNCTION; the binding will not be called"), *InObject->GetName(), *InFunctionName.ToString());
	}
}

bool FScriptDelegate::IsBound() const
{
	UObject* Target = Object.Get();
	return Target != nullptr && !FunctionName.IsNone() && Target->FindFunction(FunctionName) != nullptr;
}

bool FScriptDelegate::IsBoundToObject(const void* InObject) const
{
	return InObject != nullptr && Object.Get(true) == InObject;
}

FString FScriptDelegate::ToString() const
{
	UObject* Target = Object.Get();
	return (Target ? Target->GetPathName() : FString(TEXT("None"))) + TEXT(".") + FunctionName.ToString();
}

bool FScriptDelegate::ProcessDelegate(void* Parms, const std::type_info& ParmsType) const
{
	UObject* Target = Object.Get();
	if (Target == nullptr) { return false; }
	UFunction* Function = Target->FindFunction(FunctionName);
	if (Function == nullptr) { return false; }
	// Parms is an untyped pointer, so the type is compared before the function reads it.
	if (!Function->HasParmsType(ParmsType))
	{
		UE_LOG(LogObj, Warning, TEXT("%s: the function's parameters differ from the delegate's; not called"), *ToString());
		return false;
	}
	Target->ProcessEvent(Function, Parms);
	return true;
}

bool FMulticastScriptDelegate::IsBound() const
{
	for (const FScriptDelegate& Delegate : InvocationList)
	{
		if (Delegate.IsBound()) { return true; }
	}
	return false;
}

bool FMulticastScriptDelegate::Contains(const FScriptDelegate& Delegate) const
{
	return InvocationList.Contains(Delegate);
}

bool FMulticastScriptDelegate::Contains(const UObject* InObject, FName InFunctionName) const
{
	return InvocationList.ContainsByPredicate([&](const FScriptDelegate& D) { return D.IsBoundToObject(InObject) && D.GetFunctionName() == InFunctionName; });
}

void FMulticastScriptDelegate::Add(const FScriptDelegate& Delegate)
{
	// Compactable entries are dropped whenever one is added, which keeps them from piling up.
	// Duplicates are accepted here; AddUnique is the call that rejects them.
	InvocationList.RemoveAll([](const FScriptDelegate& D) { return D.IsCompactable(); });
	InvocationList.Add(Delegate);
}

void FMulticastScriptDelegate::AddUnique(const FScriptDelegate& Delegate)
{
	if (!Contains(Delegate)) { Add(Delegate); }
}

void FMulticastScriptDelegate::Remove(const FScriptDelegate& Delegate)
{
	InvocationList.Remove(Delegate);
}

void FMulticastScriptDelegate::Remove(const UObject* InObject, FName InFunctionName)
{
	InvocationList.RemoveAll([&](const FScriptDelegate& D) { return D.IsBoundToObject(InObject) && D.GetFunctionName() == InFunctionName; });
}

void FMulticastScriptDelegate::RemoveAll(const void* InObject)
{
	InvocationList.RemoveAll([&](const FScriptDelegate& D) { return D.IsBoundToObject(InObject); });
}

TArray<UObject*> FMulticastScriptDelegate::GetAllObjects() const
{
	TArray<UObject*> Objects;
	for (const FScriptDelegate& Delegate : InvocationList)
	{
		if (UObject* Object = Delegate.GetUObject()) { Objects.Add(Object); }
	}
	return Objects;
}

void FMulticastScriptDelegate::ProcessMulticastDelegate(const TFunction<void(const FScriptDelegate&)>& CallOne) const
{
	// Callees may change the list, so the loop runs over a copy. With A, B and C bound, if A
	// removes B and adds D, this broadcast calls A and C; D waits for the next.
	const TArray<FScriptDelegate> Snapshot = InvocationList;
	for (const FScriptDelegate& Delegate : Snapshot)
	{
		// Removed by an earlier callee of this broadcast: not called.
		if (InvocationList.Contains(Delegate)) { CallOne(Delegate); }
	}
}

FName UE::CoreUObject::Private::TrimFunctionName(const TCHAR* FunctionText)
{
	FString Text(FunctionText ? FunctionText : TEXT(""));
	int32 Colon = INDEX_NONE;
	// For &AFoo::Bar the last colon is at 6, which leaves Bar; the ampersand test below serves
	// text without a class, such as &Bar.
	if (Text.FindLastChar(TEXT(':'), Colon)) { Text = Text.Mid(Colon + 1); }
	Text = Text.TrimStartAndEnd();
	if (Text.StartsWith(TEXT("&"))) { Text = Text.Mid(1); }
	return FName(*Text);
}
