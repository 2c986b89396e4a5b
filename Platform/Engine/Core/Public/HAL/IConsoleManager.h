// The console: variables and commands by name (ignoring case), one console manager per process.
//
// Variables and commands registered through IConsoleManager::Get() belong to the current process.
// The TAutoConsoleVariable / FAutoConsoleVariableRef / FAutoConsoleCommand objects that modules
// define at file scope register once, at load, into a list shared by every process: each process's
// console manager creates its own variable or command from every entry of that list when it is
// first used, so each process has its own value. A FAutoConsoleVariableRef is bound to a C++
// variable, and that variable is one for all processes: its value is shared by nature.
//
// Setting a variable follows the engine's priorities: a Set whose SetBy priority is lower than
// the one that last set the variable is ignored (for example a ECVF_SetByCode after a
// ECVF_SetByConsole), with a log line.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Delegates/DelegateCombinations.h"
#include <type_traits>

class FOutputDevice;
class IConsoleObject;
class IConsoleVariable;
class IConsoleCommand;
class UWorld;

enum EConsoleVariableFlags : uint32
{
	ECVF_FlagMask = 0x0000ffff,
	ECVF_Default = 0x0,
	/** Meant for development only (the stand-in enforces nothing about it). */
	ECVF_Cheat = 0x1,
	ECVF_CreatedFromIni = 0x2,
	/** Cannot be changed from the console; C++ and configuration still can. */
	ECVF_ReadOnly = 0x4,
	ECVF_Unregistered = 0x8,
	ECVF_RenderThreadSafe = 0x10,
	ECVF_Scalability = 0x20,
	ECVF_ScalabilityGroup = 0x40,
	ECVF_Preview = 0x80,

	ECVF_SetByMask = 0xff000000,
	ECVF_SetByConstructor = 0x00000000,
	ECVF_SetByScalability = 0x01000000,
	ECVF_SetByGameSetting = 0x02000000,
	ECVF_SetByProjectSetting = 0x03000000,
	ECVF_SetBySystemSettingsIni = 0x04000000,
	ECVF_SetByDeviceProfile = 0x05000000,
	ECVF_SetByGameOverride = 0x06000000,
	ECVF_SetByConsoleVariablesIni = 0x07000000,
	ECVF_SetByCommandline = 0x08000000,
	ECVF_SetByCode = 0x09000000,
	ECVF_SetByConsole = 0x0A000000
};

inline constexpr EConsoleVariableFlags operator|(EConsoleVariableFlags A, EConsoleVariableFlags B) { return EConsoleVariableFlags((uint32)A | (uint32)B); }
inline constexpr EConsoleVariableFlags operator&(EConsoleVariableFlags A, EConsoleVariableFlags B) { return EConsoleVariableFlags((uint32)A & (uint32)B); }
inline constexpr EConsoleVariableFlags operator~(EConsoleVariableFlags A) { return EConsoleVariableFlags(~(uint32)A); }

/** "Constructor", "Code", "Console", ... for a flags value's SetBy part. */
CORE_API const TCHAR* GetConsoleVariableSetByName(EConsoleVariableFlags Flags);

DECLARE_DELEGATE_OneParam(FConsoleVariableDelegate, IConsoleVariable*);
DECLARE_MULTICAST_DELEGATE_OneParam(FConsoleVariableMulticastDelegate, IConsoleVariable*);
DECLARE_DELEGATE(FConsoleCommandDelegate);
DECLARE_DELEGATE_OneParam(FConsoleCommandWithArgsDelegate, const TArray<FString>&);
DECLARE_DELEGATE_OneParam(FConsoleCommandWithWorldDelegate, UWorld*);
DECLARE_DELEGATE_TwoParams(FConsoleCommandWithWorldAndArgsDelegate, const TArray<FString>&, UWorld*);
DECLARE_DELEGATE_ThreeParams(FConsoleCommandWithWorldArgsAndOutputDeviceDelegate, const TArray<FString>&, UWorld*, FOutputDevice&);
DECLARE_DELEGATE_OneParam(FConsoleCommandWithOutputDeviceDelegate, FOutputDevice&);

// =============================================================================================
// IConsoleObject

class CORE_API IConsoleObject
{
public:
	virtual ~IConsoleObject() = default;

	virtual const TCHAR* GetHelp() const = 0;
	virtual void SetHelp(const TCHAR* Value) = 0;
	virtual EConsoleVariableFlags GetFlags() const = 0;
	virtual void SetFlags(const EConsoleVariableFlags Value) = 0;

	void ClearFlags(const EConsoleVariableFlags Value) { SetFlags(EConsoleVariableFlags((uint32)GetFlags() & ~(uint32)Value)); }
	bool TestFlags(const EConsoleVariableFlags Value) const { return ((uint32)GetFlags() & (uint32)Value) != 0; }

	virtual IConsoleVariable* AsVariable() { return nullptr; }
	virtual IConsoleCommand* AsCommand() { return nullptr; }
	virtual bool IsVariableBool() const { return false; }
	virtual bool IsVariableInt() const { return false; }
	virtual bool IsVariableFloat() const { return false; }
	virtual bool IsVariableString() const { return false; }
};

// =============================================================================================
// IConsoleVariable

class CORE_API IConsoleVariable : public IConsoleObject
{
public:
	/** Sets the value from text (numbers, or true/false/on/off/yes/no for numeric variables). */
	virtual void Set(const TCHAR* InValue, EConsoleVariableFlags SetBy = ECVF_SetByCode) = 0;

	virtual bool GetBool() const = 0;
	virtual int32 GetInt() const = 0;
	virtual float GetFloat() const = 0;
	virtual FString GetString() const = 0;

	void GetValue(int32& OutValue) const { OutValue = GetInt(); }
	void GetValue(bool& OutValue) const { OutValue = GetBool(); }
	void GetValue(float& OutValue) const { OutValue = GetFloat(); }
	void GetValue(FString& OutValue) const { OutValue = GetString(); }

	void Set(bool InValue, EConsoleVariableFlags SetBy = ECVF_SetByCode) { Set(InValue ? TEXT("1") : TEXT("0"), SetBy); }
	void Set(int32 InValue, EConsoleVariableFlags SetBy = ECVF_SetByCode) { Set(*FString::FromInt(InValue), SetBy); }
	void Set(float InValue, EConsoleVariableFlags SetBy = ECVF_SetByCode) { Set(*FString::SanitizeFloat(InValue), SetBy); }
	void Set(const FString& InValue, EConsoleVariableFlags SetBy = ECVF_SetByCode) { Set(*InValue, SetBy); }

	/** Called after every accepted Set (replaces an earlier callback). */
	virtual void SetOnChangedCallback(const FConsoleVariableDelegate& Callback) = 0;
	virtual FConsoleVariableMulticastDelegate& OnChangedDelegate() = 0;
};

// =============================================================================================
// IConsoleCommand

class CORE_API IConsoleCommand : public IConsoleObject
{
public:
	/** Runs the command with its arguments; false when nothing is bound to it. */
	virtual bool Execute(const TArray<FString>& Args, UWorld* InWorld, FOutputDevice& OutputDevice) = 0;
};

// =============================================================================================
// IConsoleManager

class CORE_API IConsoleManager
{
public:
	/** The current process's console manager. */
	static IConsoleManager& Get();

	virtual ~IConsoleManager() = default;

	// Registration returns null when the name is empty or already taken by another kind of object;
	// registering an existing variable name again returns the existing variable.
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, bool DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, int32 DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, float DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const TCHAR* DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const FString& DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;

	virtual IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, bool& RefValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, int32& RefValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, float& RefValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, FString& RefValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;

	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithArgsDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldAndArgsDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldArgsAndOutputDeviceDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithOutputDeviceDelegate& Command, uint32 Flags = ECVF_Default) = 0;

	/** Removes the object from the name table. The object itself stays valid (flagged ECVF_Unregistered) until the process ends. */
	virtual void UnregisterConsoleObject(IConsoleObject* ConsoleObject, bool bKeepState = true) = 0;
	virtual void UnregisterConsoleObject(const TCHAR* Name, bool bKeepState = true) = 0;

	virtual IConsoleVariable* FindConsoleVariable(const TCHAR* Name, bool bTrackFrequentCalls = true) const = 0;
	virtual IConsoleObject* FindConsoleObject(const TCHAR* Name, bool bTrackFrequentCalls = true) const = 0;
	virtual bool IsNameRegistered(const TCHAR* Name) const = 0;
	/** The registered name of the object (as spelled at registration), or empty. */
	virtual FString FindConsoleObjectName(const IConsoleObject* Obj) const = 0;
	/** Names of the registered objects that start with the text (ignoring case), in registration order. */
	virtual TArray<FString> FindConsoleObjectNamesThatStartWith(const TCHAR* ThatStartsWith) const = 0;

	/**
	 * Runs one line of console input. The first word names a command or variable; the rest is split
	 * into arguments at white space, a quoted argument being one (without its quotes). For a variable,
	 * "Name" alone prints its value, "Name ?" its help, and "Name Value" sets it (SetByConsole) and
	 * prints the new value. False when the first word names nothing registered.
	 */
	virtual bool ProcessUserConsoleInput(const TCHAR* Input, FOutputDevice& Ar, UWorld* InWorld) = 0;

	/** Splits console arguments as ProcessUserConsoleInput does. */
	static TArray<FString> SplitArguments(const TCHAR* Text);
};

// =============================================================================================
// Objects that register at load time, for every process

class CORE_API FAutoConsoleObject
{
public:
	FAutoConsoleObject(const FAutoConsoleObject&) = delete;
	FAutoConsoleObject& operator=(const FAutoConsoleObject&) = delete;

	/** This process's instance of the object. */
	IConsoleObject* AsConsoleObject() const;

	/** Creates the object in a process's console manager (called once per process). */
	virtual IConsoleObject* CreateIn(IConsoleManager& Manager) const = 0;

protected:
	FAutoConsoleObject();
	virtual ~FAutoConsoleObject();
};

class CORE_API FAutoConsoleVariableBase : public FAutoConsoleObject
{
public:
	/** This process's variable; never null. */
	IConsoleVariable* AsVariable() const;
	IConsoleVariable& operator*() const { return *AsVariable(); }
	IConsoleVariable* operator->() const { return AsVariable(); }
};

/** A console variable of type T (int32, float, bool or FString), one value per process. */
template <typename T>
class TAutoConsoleVariable : public FAutoConsoleVariableBase
{
	static_assert(std::is_same_v<T, int32> || std::is_same_v<T, float> || std::is_same_v<T, bool> || std::is_same_v<T, FString>,
		"TAutoConsoleVariable supports int32, float, bool and FString");

public:
	TAutoConsoleVariable(const TCHAR* InName, const T& InDefaultValue, const TCHAR* InHelp, uint32 InFlags = ECVF_Default)
		: Name(InName), DefaultValue(InDefaultValue), Help(InHelp), Flags(InFlags)
	{
	}

	TAutoConsoleVariable(const TCHAR* InName, const T& InDefaultValue, const TCHAR* InHelp, const FConsoleVariableDelegate& InCallback, uint32 InFlags = ECVF_Default)
		: Name(InName), DefaultValue(InDefaultValue), Help(InHelp), Flags(InFlags), Callback(InCallback)
	{
	}

	T GetValueOnGameThread() const
	{
		T Value{};
		AsVariable()->GetValue(Value);
		return Value;
	}
	T GetValueOnAnyThread(bool /*bForceGameThread*/ = false) const { return GetValueOnGameThread(); }
	T GetValueOnRenderThread() const { return GetValueOnGameThread(); }

	IConsoleObject* CreateIn(IConsoleManager& Manager) const override
	{
		IConsoleVariable* Variable = Manager.RegisterConsoleVariable(*Name, DefaultValue, *Help, Flags);
		if (Variable && Callback.IsBound())
		{
			Variable->SetOnChangedCallback(Callback);
		}
		return Variable;
	}

private:
	FString Name;
	T DefaultValue;
	FString Help;
	uint32 Flags;
	FConsoleVariableDelegate Callback;
};

/** A console variable bound to a C++ variable (shared by all processes: it is one variable). */
class CORE_API FAutoConsoleVariableRef : public FAutoConsoleVariableBase
{
public:
	FAutoConsoleVariableRef(const TCHAR* InName, int32& RefValue, const TCHAR* InHelp, uint32 InFlags = ECVF_Default);
	FAutoConsoleVariableRef(const TCHAR* InName, float& RefValue, const TCHAR* InHelp, uint32 InFlags = ECVF_Default);
	FAutoConsoleVariableRef(const TCHAR* InName, bool& RefValue, const TCHAR* InHelp, uint32 InFlags = ECVF_Default);
	FAutoConsoleVariableRef(const TCHAR* InName, FString& RefValue, const TCHAR* InHelp, uint32 InFlags = ECVF_Default);
	FAutoConsoleVariableRef(const TCHAR* InName, int32& RefValue, const TCHAR* InHelp, const FConsoleVariableDelegate& InCallback, uint32 InFlags = ECVF_Default);
	FAutoConsoleVariableRef(const TCHAR* InName, float& RefValue, const TCHAR* InHelp, const FConsoleVariableDelegate& InCallback, uint32 InFlags = ECVF_Default);
	FAutoConsoleVariableRef(const TCHAR* InName, bool& RefValue, const TCHAR* InHelp, const FConsoleVariableDelegate& InCallback, uint32 InFlags = ECVF_Default);
	FAutoConsoleVariableRef(const TCHAR* InName, FString& RefValue, const TCHAR* InHelp, const FConsoleVariableDelegate& InCallback, uint32 InFlags = ECVF_Default);

	IConsoleObject* CreateIn(IConsoleManager& Manager) const override;

private:
	FString Name;
	FString Help;
	uint32 Flags;
	FConsoleVariableDelegate Callback;
	int32* IntRef = nullptr;
	float* FloatRef = nullptr;
	bool* BoolRef = nullptr;
	FString* StringRef = nullptr;
};

/** A console command that every process has. */
class CORE_API FAutoConsoleCommand : public FAutoConsoleObject
{
public:
	FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandDelegate& Command, uint32 InFlags = ECVF_Default);
	FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithArgsDelegate& Command, uint32 InFlags = ECVF_Default);
	FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithWorldDelegate& Command, uint32 InFlags = ECVF_Default);
	FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithWorldAndArgsDelegate& Command, uint32 InFlags = ECVF_Default);
	FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithWorldArgsAndOutputDeviceDelegate& Command, uint32 InFlags = ECVF_Default);
	FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithOutputDeviceDelegate& Command, uint32 InFlags = ECVF_Default);

	IConsoleCommand* AsCommand() const;
	IConsoleObject* CreateIn(IConsoleManager& Manager) const override;

private:
	FString Name;
	FString Help;
	uint32 Flags;
	FConsoleCommandDelegate Plain;
	FConsoleCommandWithArgsDelegate WithArgs;
	FConsoleCommandWithWorldDelegate WithWorld;
	FConsoleCommandWithWorldAndArgsDelegate WithWorldAndArgs;
	FConsoleCommandWithWorldArgsAndOutputDeviceDelegate WithWorldArgsAndOutput;
	FConsoleCommandWithOutputDeviceDelegate WithOutput;
};

class CORE_API FAutoConsoleCommandWithWorld : public FAutoConsoleCommand
{
public:
	FAutoConsoleCommandWithWorld(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithWorldDelegate& Command, uint32 InFlags = ECVF_Default)
		: FAutoConsoleCommand(InName, InHelp, Command, InFlags) {}
};

class CORE_API FAutoConsoleCommandWithWorldAndArgs : public FAutoConsoleCommand
{
public:
	FAutoConsoleCommandWithWorldAndArgs(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithWorldAndArgsDelegate& Command, uint32 InFlags = ECVF_Default)
		: FAutoConsoleCommand(InName, InHelp, Command, InFlags) {}
};

class CORE_API FAutoConsoleCommandWithWorldArgsAndOutputDevice : public FAutoConsoleCommand
{
public:
	FAutoConsoleCommandWithWorldArgsAndOutputDevice(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithWorldArgsAndOutputDeviceDelegate& Command, uint32 InFlags = ECVF_Default)
		: FAutoConsoleCommand(InName, InHelp, Command, InFlags) {}
};

class CORE_API FAutoConsoleCommandWithOutputDevice : public FAutoConsoleCommand
{
public:
	FAutoConsoleCommandWithOutputDevice(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithOutputDeviceDelegate& Command, uint32 InFlags = ECVF_Default)
		: FAutoConsoleCommand(InName, InHelp, Command, InFlags) {}
};
