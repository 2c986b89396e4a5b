// The per-process console manager and the load-time registration list shared by all processes.
#include "HAL/IConsoleManager.h"
#include "CoreServicesLog.h"
#include "Logging/LogText.h"
#include "Misc/CString.h"
#include "Misc/OutputDevice.h"
#include "Misc/Parse.h"
#include "Misc/ProcessContext.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

DEFINE_LOG_CATEGORY(LogConsoleManager);
DEFINE_LOG_CATEGORY(LogConsoleResponse);

namespace
{
	// ------------------------------------------------------------------------------------------
	// Text to values

	/** true/on/yes -> 1, false/off/no -> 0; anything else is not a word. */
	bool ParseBoolWord(const FString& Text, bool& bOut)
	{
		static const TCHAR* const TrueWords[] = { TEXT("true"), TEXT("on"), TEXT("yes") };
		static const TCHAR* const FalseWords[] = { TEXT("false"), TEXT("off"), TEXT("no") };
		for (const TCHAR* Word : TrueWords)
		{
			// Case does not matter. "1" and "0" are not words and are left to the number parsing
			// of the callers.
			if (FCString::Stricmp(*Text, Word) == 0) { bOut = true; return true; }
		}
		for (const TCHAR* Word : FalseWords)
		{
			if (FCString::Stricmp(*Text, Word) == 0) { bOut = false; return true; }
		}
		return false;
	}

	// Reads words first, then a leading number: "on" gives 1, "abc" gives 0 and "99999999999"
	// gives 2147483647. The value is read as 64 bits so that the clamp still sees numbers beyond
	// the int32 range.
	int32 TextToInt(const TCHAR* InText)
	{
		const FString Text = FString(InText).TrimStartAndEnd();
		bool bWord = false;
		if (ParseBoolWord(Text, bWord))
		{
			return bWord ? 1 : 0;
		}
		// "2.7" sets 2, as the C runtime reads it; out-of-range numbers are clamped.
		errno = 0;
		const long long Value = std::strtoll(*Text, nullptr, 10);
		return (int32)std::clamp<long long>(Value, MIN_int32, MAX_int32);
	}

	float TextToFloat(const TCHAR* InText)
	{
		const FString Text = FString(InText).TrimStartAndEnd();
		bool bWord = false;
		if (ParseBoolWord(Text, bWord))
		{
			return bWord ? 1.0f : 0.0f;
		}
		const double Value = std::strtod(*Text, nullptr);
		// Infinity and NaN become 0, and finite values too large for a float are clamped. So
		// "1e300" gives the largest float, while "1e999", which already overflows a double, gives
		// 0.
		return std::isfinite(Value) ? (float)std::clamp(Value, -(double)MAX_flt, (double)MAX_flt) : 0.0f;
	}

	bool TextToBool(const TCHAR* InText)
	{
		const FString Text = FString(InText).TrimStartAndEnd();
		bool bWord = false;
		if (ParseBoolWord(Text, bWord))
		{
			return bWord;
		}
		// Compares as a floating-point number, so "0.5" is true here although TextToInt reads it
		// as 0. Text that is no number gives 0 and so false.
		return std::strtod(*Text, nullptr) != 0.0;
	}

	// ------------------------------------------------------------------------------------------
	// Variables

	class FConsoleVariableBase : public IConsoleVariable
	{
	public:
		// Drops any set-by bits the caller passed and starts at Constructor priority, so the flags
		// given at registration cannot raise the priority of the default value.
		FConsoleVariableBase(const TCHAR* InHelp, EConsoleVariableFlags InFlags)
			: Help(InHelp ? InHelp : TEXT(""))
			, Flags(EConsoleVariableFlags(((uint32)InFlags & ~(uint32)ECVF_SetByMask) | (uint32)ECVF_SetByConstructor))
		{
		}

		const TCHAR* GetHelp() const override { return *Help; }
		void SetHelp(const TCHAR* Value) override { Help = Value ? Value : TEXT(""); }
		EConsoleVariableFlags GetFlags() const override { return Flags; }
		// Replaces the whole flag word, including the set-by bits that Set compares. To change a
		// single flag, start from GetFlags.
		void SetFlags(const EConsoleVariableFlags Value) override { Flags = Value; }
		IConsoleVariable* AsVariable() override { return this; }

		using IConsoleVariable::Set;
		// Applies a value if its source ranks at least as high as the source of the present one.
		// Equal priority passes, so of two sets from the same source the later one wins. A refused
		// set changes nothing, logs a warning and runs no callbacks.
		void Set(const TCHAR* InValue, EConsoleVariableFlags SetBy) override
		{
			const uint32 OldPriority = (uint32)Flags & (uint32)ECVF_SetByMask;
			// Only the set-by bits of the argument count; other flags passed along with them are
			// neither compared nor stored.
			const uint32 NewPriority = (uint32)SetBy & (uint32)ECVF_SetByMask;
			if (NewPriority < OldPriority)
			{
				UE_LOG(LogConsoleManager, Warning, TEXT("Setting the console variable '%s' with 'SetBy%s' was ignored as it is lower priority than the previous 'SetBy%s'. Value remains '%s'"),
					*EscapeForLog(Name), GetConsoleVariableSetByName(SetBy), GetConsoleVariableSetByName(Flags), *EscapeForLog(GetString()));
				return;
			}
			SetFromText(InValue ? InValue : TEXT(""));
			Flags = EConsoleVariableFlags(((uint32)Flags & ~(uint32)ECVF_SetByMask) | NewPriority);
			// Value and flags are updated before this point, so callbacks that read the variable
			// see the new state. They also run when the new value equals the old one.
			Callback.ExecuteIfBound(this);
			OnChanged.Broadcast(this);
		}

		void SetOnChangedCallback(const FConsoleVariableDelegate& InCallback) override { Callback = InCallback; }
		FConsoleVariableMulticastDelegate& OnChangedDelegate() override { return OnChanged; }

		/** Name for messages; set by the manager at registration. */
		FString Name;

	protected:
		// Called by Set after the priority check and with null already replaced by empty text, so
		// implementations may rely on a valid pointer.
		virtual void SetFromText(const TCHAR* InValue) = 0;

	private:
		FString Help;
		EConsoleVariableFlags Flags;
		// Holds one callback, which SetOnChangedCallback replaces; OnChanged next to it can hold
		// many listeners. Both fire from Set, so a direct write to a referenced C++ variable does
		// not trigger them.
		FConsoleVariableDelegate Callback;
		FConsoleVariableMulticastDelegate OnChanged;
	};

	/** A variable that owns its value (RefValue null) or reads and writes a C++ variable. */
	template <typename T>
	class TConsoleVariable final : public FConsoleVariableBase
	{
	public:
		// InRef is kept as a bare pointer, so the variable behind it must outlive this object.
		// Construction does not write through it.
		TConsoleVariable(const T& InDefault, T* InRef, const TCHAR* InHelp, EConsoleVariableFlags InFlags)
			: FConsoleVariableBase(InHelp, InFlags), OwnValue(InDefault), RefValue(InRef)
		{
		}

		bool GetBool() const override
		{
			if constexpr (std::is_same_v<T, FString>) { return TextToBool(*Value()); }
			else { return Value() != T(0); }
		}
		// A float is cut towards zero, so 2.9 gives 2. It is clamped before the cast because
		// converting an out-of-range float to int32 is undefined in C++; 1e10 gives 2147483647,
		// and infinity or NaN gives 0.
		int32 GetInt() const override
		{
			if constexpr (std::is_same_v<T, FString>) { return TextToInt(*Value()); }
			else if constexpr (std::is_same_v<T, float>) { return std::isfinite(Value()) ? (int32)std::clamp<double>(Value(), MIN_int32, MAX_int32) : 0; }
			else { return (int32)Value(); }
		}
		float GetFloat() const override
		{
			if constexpr (std::is_same_v<T, FString>) { return TextToFloat(*Value()); }
			else { return (float)Value(); }
		}
		// The text can be passed back to Set: a bool comes out as "true" or "false", both of which
		// the word parser understands.
		FString GetString() const override
		{
			if constexpr (std::is_same_v<T, FString>) { return Value(); }
			else if constexpr (std::is_same_v<T, bool>) { return Value() ? TEXT("true") : TEXT("false"); }
			else if constexpr (std::is_same_v<T, float>) { return FString::SanitizeFloat(Value()); }
			else { return FString::FromInt(Value()); }
		}

		// These answers depend only on the template type, not on the current text; a string
		// variable holding "1" is still a string.
		bool IsVariableBool() const override { return std::is_same_v<T, bool>; }
		bool IsVariableInt() const override { return std::is_same_v<T, int32>; }
		bool IsVariableFloat() const override { return std::is_same_v<T, float>; }
		bool IsVariableString() const override { return std::is_same_v<T, FString>; }

	protected:
		// Goes through the lenient text parsers, so input that cannot be parsed stores 0 or false
		// in a non-string variable instead of leaving the old value.
		void SetFromText(const TCHAR* InValue) override
		{
			if constexpr (std::is_same_v<T, FString>) { Value() = InValue; }
			else if constexpr (std::is_same_v<T, bool>) { Value() = TextToBool(InValue); }
			else if constexpr (std::is_same_v<T, float>) { Value() = TextToFloat(InValue); }
			else { Value() = TextToInt(InValue); }
		}

	private:
		// Reads and writes go through this pair. With a reference set, OwnValue keeps only its
		// initial copy, and a change made by C++ code shows up in the next Get call.
		T& Value() { return RefValue ? *RefValue : OwnValue; }
		const T& Value() const { return RefValue ? *RefValue : OwnValue; }

		T OwnValue;
		T* RefValue;
	};

	// ------------------------------------------------------------------------------------------
	// Commands

	class FConsoleCommand final : public IConsoleCommand
	{
	public:
		// Flags are stored as given. Commands hold no value, so there is no set-by priority to
		// reset as there is for variables.
		FConsoleCommand(const TCHAR* InHelp, EConsoleVariableFlags InFlags)
			: Help(InHelp ? InHelp : TEXT("")), Flags(InFlags)
		{
		}

		const TCHAR* GetHelp() const override { return *Help; }
		void SetHelp(const TCHAR* Value) override { Help = Value ? Value : TEXT(""); }
		EConsoleVariableFlags GetFlags() const override { return Flags; }
		void SetFlags(const EConsoleVariableFlags Value) override { Flags = Value; }
		IConsoleCommand* AsCommand() override { return this; }

		// Runs the first bound delegate and no other. Registration fills one slot per command, so
		// the order of the tests does not matter in practice. False means that nothing was bound.
		bool Execute(const TArray<FString>& Args, UWorld* InWorld, FOutputDevice& OutputDevice) override
		{
			if (Plain.IsBound()) { Plain.Execute(); return true; }
			if (WithArgs.IsBound()) { WithArgs.Execute(Args); return true; }
			if (WithWorld.IsBound()) { WithWorld.Execute(InWorld); return true; }
			if (WithWorldAndArgs.IsBound()) { WithWorldAndArgs.Execute(Args, InWorld); return true; }
			if (WithWorldArgsAndOutput.IsBound()) { WithWorldArgsAndOutput.Execute(Args, InWorld, OutputDevice); return true; }
			if (WithOutput.IsBound()) { WithOutput.Execute(OutputDevice); return true; }
			return false;
		}

		// The slots are public because AddBoundCommand picks one through a pointer to member.
		FConsoleCommandDelegate Plain;
		FConsoleCommandWithArgsDelegate WithArgs;
		FConsoleCommandWithWorldDelegate WithWorld;
		FConsoleCommandWithWorldAndArgsDelegate WithWorldAndArgs;
		FConsoleCommandWithWorldArgsAndOutputDeviceDelegate WithWorldArgsAndOutput;
		FConsoleCommandWithOutputDeviceDelegate WithOutput;

	private:
		FString Help;
		EConsoleVariableFlags Flags;
	};

	// ------------------------------------------------------------------------------------------
	// The list of load-time registrations, shared by every process. Created on first use and never
	// destroyed, so static destructors running at exit can still remove themselves.

	struct FAutoRegistry
	{
		// Guards the two fields below, because objects can register or leave while a manager in
		// some process is reading the list.
		std::mutex Mutex;
		// Not owned: the objects add themselves in their constructor and take themselves out in
		// their destructor.
		std::vector<FAutoConsoleObject*> Objects;
		// Grows with each registration and removal, so a manager can tell from one comparison
		// whether it is up to date. It starts at 1 while a new manager starts at 0, so the first
		// sync always does the work.
		uint64 Generation = 1;
	};

	FAutoRegistry& GetAutoRegistry()
	{
		// Building this on first call lets static objects in any source file register during
		// start-up, whatever order they are initialised in. C++ also makes the initialisation
		// itself thread-safe.
		static FAutoRegistry* Registry = new FAutoRegistry();
		return *Registry;
	}

	// ------------------------------------------------------------------------------------------
	// The console manager of one process

	class FConsoleManager final : public IConsoleManager
	{
	public:
		// These overloads pass a null reference, so the console variable owns its value. The ones
		// for RegisterConsoleVariableRef below pass the address of the caller's variable.
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, bool DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable<bool>(Name, DefaultValue, nullptr, Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, int32 DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable<int32>(Name, DefaultValue, nullptr, Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, float DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable<float>(Name, DefaultValue, nullptr, Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const TCHAR* DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable<FString>(Name, FString(DefaultValue), nullptr, Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const FString& DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable<FString>(Name, DefaultValue, nullptr, Help, Flags);
		}

		IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, bool& RefValue, const TCHAR* Help, uint32 Flags) override
		{
			// The present value of the variable doubles as the default, so registering leaves it
			// unchanged.
			return AddVariable<bool>(Name, RefValue, &RefValue, Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, int32& RefValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable<int32>(Name, RefValue, &RefValue, Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, float& RefValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable<float>(Name, RefValue, &RefValue, Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, FString& RefValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable<FString>(Name, RefValue, &RefValue, Help, Flags);
		}

		// The overloads differ in the delegate type, which decides the slot to fill and so which
		// arguments the command receives on Execute.
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandDelegate& Command, uint32 Flags) override
		{
			return AddBoundCommand(Name, Help, Flags, &FConsoleCommand::Plain, Command);
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithArgsDelegate& Command, uint32 Flags) override
		{
			return AddBoundCommand(Name, Help, Flags, &FConsoleCommand::WithArgs, Command);
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldDelegate& Command, uint32 Flags) override
		{
			return AddBoundCommand(Name, Help, Flags, &FConsoleCommand::WithWorld, Command);
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldAndArgsDelegate& Command, uint32 Flags) override
		{
			return AddBoundCommand(Name, Help, Flags, &FConsoleCommand::WithWorldAndArgs, Command);
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldArgsAndOutputDeviceDelegate& Command, uint32 Flags) override
		{
			return AddBoundCommand(Name, Help, Flags, &FConsoleCommand::WithWorldArgsAndOutput, Command);
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithOutputDeviceDelegate& Command, uint32 Flags) override
		{
			return AddBoundCommand(Name, Help, Flags, &FConsoleCommand::WithOutput, Command);
		}
		// Every kind of command is registered the same way; only the delegate slot it fills differs.
		template <typename DelegateType>
		IConsoleCommand* AddBoundCommand(const TCHAR* Name, const TCHAR* Help, uint32 Flags, DelegateType FConsoleCommand::*Slot, const DelegateType& Command)
		{
			FConsoleCommand* Cmd = AddCommand(Name, Help, Flags);
			// The command is null if the name was invalid or taken, and the delegate is then not
			// stored anywhere.
			if (Cmd) { Cmd->*Slot = Command; }
			return Cmd;
		}


		// Takes the object out of the name table, which frees the name for a new registration. An
		// object that is not in the table, such as a detached one, is left alone. The bool has no
		// effect here.
		void UnregisterConsoleObject(IConsoleObject* ConsoleObject, bool) override
		{
			if (!ConsoleObject)
			{
				return;
			}
			for (auto It = Registered.begin(); It != Registered.end(); ++It)
			{
				if (It->Object == ConsoleObject)
				{
					// Pointers to the object stay usable, and this flag lets their holders see
					// that the name no longer leads to it.
					ConsoleObject->SetFlags(EConsoleVariableFlags((uint32)ConsoleObject->GetFlags() | (uint32)ECVF_Unregistered));
					Registered.erase(It);
					return;
				}
			}
		}

		void UnregisterConsoleObject(const TCHAR* Name, bool bKeepState) override
		{
			// An unknown name gives a null object, which the other overload ignores.
			UnregisterConsoleObject(FindConsoleObject(Name, false), bKeepState);
		}

		IConsoleVariable* FindConsoleVariable(const TCHAR* Name, bool bTrackFrequentCalls) const override
		{
			IConsoleObject* Object = FindConsoleObject(Name, bTrackFrequentCalls);
			// Also null when the name belongs to a command, so a null result does not mean that
			// the name is free; IsNameRegistered answers that.
			return Object ? Object->AsVariable() : nullptr;
		}

		IConsoleObject* FindConsoleObject(const TCHAR* Name, bool) const override
		{
			const FEntry* Entry = FindEntry(Name);
			return Entry ? Entry->Object : nullptr;
		}

		bool IsNameRegistered(const TCHAR* Name) const override
		{
			return FindEntry(Name) != nullptr;
		}

		FString FindConsoleObjectName(const IConsoleObject* Obj) const override
		{
			for (const FEntry& Entry : Registered)
			{
				if (Entry.Object == Obj)
				{
					return Entry.Name;
				}
			}
			return FString();
		}

		// Names come back in registration order. A null or empty prefix matches all of them.
		TArray<FString> FindConsoleObjectNamesThatStartWith(const TCHAR* ThatStartsWith) const override
		{
			TArray<FString> Result;
			const FString Prefix(ThatStartsWith ? ThatStartsWith : TEXT(""));
			for (const FEntry& Entry : Registered)
			{
				if (Entry.Name.StartsWith(Prefix, ESearchCase::IgnoreCase))
				{
					Result.Add(Entry.Name);
				}
			}
			return Result;
		}

		// Runs one line of console input. The first token names the object: a command gets the
		// rest split into arguments, while a variable is printed, explained or set. True means
		// that the line was meant for a registered object, even if the edit was refused; false
		// covers null or empty input and unknown names, so the caller may try something else.
		bool ProcessUserConsoleInput(const TCHAR* Input, FOutputDevice& Ar, UWorld* InWorld) override
		{
			if (!Input)
			{
				return false;
			}
			const TCHAR* Stream = Input;
			FString Name;
			if (!FParse::Token(Stream, Name, false) || Name.IsEmpty())
			{
				return false;
			}
			const FEntry* Entry = FindEntry(*Name);
			if (!Entry)
			{
				return false;
			}
			// Keep what is needed: a command may unregister itself (or others) while it runs.
			IConsoleObject* Object = Entry->Object;
			const FString RegisteredName = Entry->Name;

			if (IConsoleCommand* Command = Object->AsCommand())
			{
				// The result of Execute is not used, so a command with nothing bound still counts
				// as handled.
				Command->Execute(SplitArguments(Stream), InWorld, Ar);
				return true;
			}

			IConsoleVariable* Variable = Object->AsVariable();
			if (!Variable)
			{
				return false;
			}
			// A variable takes the rest of the line as one value, unlike the split arguments of a
			// command, so "name a b" sets "a b".
			const FString Rest = FString(Stream).TrimStartAndEnd();
			if (Rest.IsEmpty())
			{
				Ar.Logf(TEXT("%s = \"%s\"      LastSetBy: %s"), *RegisteredName, *Variable->GetString(), GetConsoleVariableSetByName(Variable->GetFlags()));
				return true;
			}
			if (Rest == TEXT("?"))
			{
				Ar.Logf(TEXT("HELP for '%s':\n%s"), *RegisteredName, Variable->GetHelp());
				return true;
			}
			// This is tested after the two queries, so a read-only variable can still be printed.
			// The check applies to console input; Set does not look at the flag, so code can still
			// change the variable.
			if (Variable->TestFlags(ECVF_ReadOnly))
			{
				Ar.Logf(TEXT("Error: Unable to edit console variable '%s', it is read only."), *RegisteredName);
				return true;
			}
			FString Value = Rest;
			// One outer pair of quotes is removed. Typing "" is thus the way to set an empty
			// string, since a bare name only prints the value. The length test keeps a single
			// quote character from counting as both ends.
			if (Value.Len() >= 2 && Value[0] == '"' && Value[Value.Len() - 1] == '"')
			{
				Value = Value.Mid(1, Value.Len() - 2);
			}
			Variable->Set(*Value, ECVF_SetByConsole);
			// Prints the value read back from the variable, not the typed text. It therefore shows
			// the converted value, or the old one if Set refused because of priority.
			Ar.Logf(TEXT("%s = \"%s\""), *RegisteredName, *Variable->GetString());
			return true;
		}

		// --------------------------------------------------------------------------------------
		// Load-time registrations

		/** Creates this process's objects for registrations it has not seen yet. */
		void SyncAutoObjects()
		{
			FAutoRegistry& Registry = GetAutoRegistry();
			std::vector<FAutoConsoleObject*> Pending;
			{
				// Held only while the shared list is compared and copied. The objects are created
				// after the lock is released, because CreateIn runs code of other classes, and
				// registering or removing an object there would wait for this same mutex.
				std::lock_guard<std::mutex> Lock(Registry.Mutex);
				if (Registry.Generation == SyncedGeneration)
				{
					return;
				}
				// Recorded before any object is created, so a nested IConsoleManager::Get during
				// creation returns early instead of starting the same work again. A registration
				// added meanwhile raises the counter and is picked up by the next sync.
				SyncedGeneration = Registry.Generation;
				// Forget registrations that went away (their library unloaded).
				const std::unordered_set<const FAutoConsoleObject*> Live(Registry.Objects.begin(), Registry.Objects.end());
				for (auto It = AutoInstances.begin(); It != AutoInstances.end();)
				{
					// Dropping the entry matters because a later registration may be placed at the
					// same address and would otherwise be taken for one already seen.
					It = Live.count(It->first) ? std::next(It) : AutoInstances.erase(It);
				}
				for (FAutoConsoleObject* Object : Registry.Objects)
				{
					if (!AutoInstances.count(Object))
					{
						Pending.push_back(Object);
					}
				}
			}
			for (FAutoConsoleObject* Object : Pending)
			{
				// The result may be null when the name was refused. The null is stored too, which
				// marks the registration as seen, so it is not tried again at every sync.
				AutoInstances[Object] = Object->CreateIn(*this);
			}
		}

		// Null stands for a registration that is unknown here as well as for one whose name was
		// refused; callers then turn to CreateDetached.
		IConsoleObject* FindAutoInstance(const FAutoConsoleObject* Object)
		{
			auto It = AutoInstances.find(Object);
			return It == AutoInstances.end() ? nullptr : It->second;
		}

		/** An object for a registration whose name was taken: usable, but not in the name table. */
		IConsoleObject* CreateDetached(const FAutoConsoleObject* Object)
		{
			// Remembered per registration, so repeated calls give the same object and a value set
			// on it is not lost.
			auto It = DetachedInstances.find(Object);
			if (It != DetachedInstances.end())
			{
				return It->second;
			}
			// While this is set, AddVariable and AddCommand skip the search for an existing name
			// and leave the name table alone. It must be cleared right after the call, or later
			// normal registrations would not be findable.
			bRegisterDetached = true;
			IConsoleObject* Created = Object->CreateIn(*this);
			bRegisterDetached = false;
			DetachedInstances[Object] = Created;
			return Created;
		}

	private:
		// Pairs the name as first spelled with a pointer that is not owned; Owned keeps the object
		// alive.
		struct FEntry
		{
			FString Name;
			IConsoleObject* Object;
		};

		// Case-insensitive search. The result points into the Registered vector, so it is good
		// only until the next registration or removal; copy what you need before running foreign
		// code.
		const FEntry* FindEntry(const TCHAR* Name) const
		{
			if (!Name)
			{
				return nullptr;
			}
			for (const FEntry& Entry : Registered)
			{
				if (FCString::Stricmp(*Entry.Name, Name) == 0)
				{
					return &Entry;
				}
			}
			return nullptr;
		}

		// Console input is split at white space and quotes delimit a token, so a name containing
		// either could not be typed plainly.
		bool IsValidName(const TCHAR* Name) const
		{
			if (!Name || !*Name)
			{
				UE_LOG(LogConsoleManager, Warning, TEXT("A console object needs a name"));
				return false;
			}
			for (const TCHAR* P = Name; *P; ++P)
			{
				if (FChar::IsWhitespace(*P) || *P == '"')
				{
					UE_LOG(LogConsoleManager, Warning, TEXT("Console object name '%s' may not contain white space or quotes"), Name);
					return false;
				}
			}
			return true;
		}

		// Common path of the variable registrations. A name already held by a variable returns
		// that variable, and the new default, reference, help and flags are ignored; a name held
		// by a command returns null. Otherwise a new object is created, owned by the manager and
		// entered in the name table unless it is detached.
		template <typename T>
		IConsoleVariable* AddVariable(const TCHAR* Name, const T& Default, T* Ref, const TCHAR* Help, uint32 Flags)
		{
			if (!IsValidName(Name))
			{
				return nullptr;
			}
			if (!bRegisterDetached)
			{
				if (const FEntry* Existing = FindEntry(Name))
				{
					if (IConsoleVariable* ExistingVariable = Existing->Object->AsVariable())
					{
						UE_LOG(LogConsoleManager, Warning, TEXT("Console variable '%s' is already registered; the existing one is kept"), Name);
						return ExistingVariable;
					}
					UE_LOG(LogConsoleManager, Warning, TEXT("Console object named '%s' already exists as a command"), Name);
					return nullptr;
				}
			}
			auto Variable = std::make_unique<TConsoleVariable<T>>(Default, Ref, Help, EConsoleVariableFlags(Flags));
			Variable->Name = Name;
			// The raw pointer is taken first because the move below empties the unique_ptr.
			TConsoleVariable<T>* Raw = Variable.get();
			Owned.push_back(std::move(Variable));
			if (!bRegisterDetached)
			{
				Registered.push_back({ FString(Name), Raw });
			}
			return Raw;
		}

		// Stricter than AddVariable: a taken name gives null even if its holder is a command, so
		// the first command keeps its delegate and the caller cannot overwrite it.
		FConsoleCommand* AddCommand(const TCHAR* Name, const TCHAR* Help, uint32 Flags)
		{
			if (!IsValidName(Name))
			{
				return nullptr;
			}
			if (!bRegisterDetached && FindEntry(Name))
			{
				UE_LOG(LogConsoleManager, Warning, TEXT("Console object named '%s' already exists"), Name);
				return nullptr;
			}
			auto Command = std::make_unique<FConsoleCommand>(Help, EConsoleVariableFlags(Flags));
			FConsoleCommand* Raw = Command.get();
			Owned.push_back(std::move(Command));
			if (!bRegisterDetached)
			{
				Registered.push_back({ FString(Name), Raw });
			}
			return Raw;
		}

		// Objects live until the process ends, so pointers handed out stay valid after unregistering.
		std::vector<std::unique_ptr<IConsoleObject>> Owned;
		// The name table, in registration order. Each entry refers to an object in Owned, but
		// Owned also holds detached and unregistered objects.
		std::vector<FEntry> Registered;
		// Keyed by the address of the load-time object, which is the same for all processes, while
		// the values belong to this manager.
		std::unordered_map<const FAutoConsoleObject*, IConsoleObject*> AutoInstances;
		std::unordered_map<const FAutoConsoleObject*, IConsoleObject*> DetachedInstances;
		// The registry generation of the last sync.
		uint64 SyncedGeneration = 0;
		bool bRegisterDetached = false;
	};

	// Syncs on each access, so objects from a library loaded later appear without an extra call.
	// When nothing has changed, this costs one lock and one comparison.
	FConsoleManager& GetProcessConsoleManager()
	{
		FConsoleManager& Manager = FProcessContext::Current().GetState<FConsoleManager>();
		Manager.SyncAutoObjects();
		return Manager;
	}
}

const TCHAR* GetConsoleVariableSetByName(EConsoleVariableFlags Flags)
{
	// Other flags are masked off, so a full flag word can be passed as it is. The results are
	// string literals and need no freeing.
	switch ((uint32)Flags & (uint32)ECVF_SetByMask)
	{
	case ECVF_SetByConstructor: return TEXT("Constructor");
	case ECVF_SetByScalability: return TEXT("Scalability");
	case ECVF_SetByGameSetting: return TEXT("GameSetting");
	case ECVF_SetByProjectSetting: return TEXT("ProjectSetting");
	case ECVF_SetBySystemSettingsIni: return TEXT("SystemSettingsIni");
	case ECVF_SetByDeviceProfile: return TEXT("DeviceProfile");
	case ECVF_SetByGameOverride: return TEXT("GameOverride");
	case ECVF_SetByConsoleVariablesIni: return TEXT("ConsoleVariablesIni");
	case ECVF_SetByCommandline: return TEXT("Commandline");
	case ECVF_SetByCode: return TEXT("Code");
	case ECVF_SetByConsole: return TEXT("Console");
	default: return TEXT("Unknown");
	}
}

IConsoleManager& IConsoleManager::Get()
{
	return GetProcessConsoleManager();
}

// Quotes group words into one argument: a "b c" d gives three arguments, the second being b c.
TArray<FString> IConsoleManager::SplitArguments(const TCHAR* Text)
{
	TArray<FString> Args;
	const TCHAR* Stream = Text;
	FString Arg;
	while (FParse::Token(Stream, Arg, false))
	{
		Args.Add(Arg);
	}
	return Args;
}

// ---------------------------------------------------------------------------------------------
// Load-time objects

FAutoConsoleObject::FAutoConsoleObject()
{
	// Only the address is recorded here. CreateIn is implemented by the derived class, which is
	// not built yet while this base constructor runs, so the console objects have to wait for a
	// later sync.
	FAutoRegistry& Registry = GetAutoRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	Registry.Objects.push_back(this);
	++Registry.Generation;
}

FAutoConsoleObject::~FAutoConsoleObject()
{
	FAutoRegistry& Registry = GetAutoRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	// Takes the same lock as the sync, so a manager copies the list either with this object or
	// without it. Raising the generation makes each manager drop its entry the next time it is
	// used.
	Registry.Objects.erase(std::remove(Registry.Objects.begin(), Registry.Objects.end(), this), Registry.Objects.end());
	++Registry.Generation;
}

IConsoleObject* FAutoConsoleObject::AsConsoleObject() const
{
	FConsoleManager& Manager = GetProcessConsoleManager();
	// Normally the object made by the sync. The fallback applies if the name was refused, so the
	// caller gets a working object that console input cannot reach by name.
	if (IConsoleObject* Object = Manager.FindAutoInstance(this))
	{
		return Object;
	}
	return Manager.CreateDetached(this);
}

IConsoleVariable* FAutoConsoleVariableBase::AsVariable() const
{
	FConsoleManager& Manager = GetProcessConsoleManager();
	IConsoleObject* Object = Manager.FindAutoInstance(this);
	// Both parts are needed: the registration may have no object at all, or one that is not a
	// variable.
	if (Object && Object->AsVariable())
	{
		return Object->AsVariable();
	}
	// The name was taken by a command: keep a private variable so callers always have one.
	Object = Manager.CreateDetached(this);
	return Object ? Object->AsVariable() : nullptr;
}

// Each constructor sets exactly one of the typed reference pointers, and CreateIn uses whichever
// is set to choose the overload. The referenced variable must stay alive as long as console
// variables refer to it.
FAutoConsoleVariableRef::FAutoConsoleVariableRef(const TCHAR* InName, int32& RefValue, const TCHAR* InHelp, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), IntRef(&RefValue) {}
FAutoConsoleVariableRef::FAutoConsoleVariableRef(const TCHAR* InName, float& RefValue, const TCHAR* InHelp, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), FloatRef(&RefValue) {}
FAutoConsoleVariableRef::FAutoConsoleVariableRef(const TCHAR* InName, bool& RefValue, const TCHAR* InHelp, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), BoolRef(&RefValue) {}
FAutoConsoleVariableRef::FAutoConsoleVariableRef(const TCHAR* InName, FString& RefValue, const TCHAR* InHelp, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), StringRef(&RefValue) {}
// These four overloads also take a callback, which is stored here and attached when a process
// creates its variable.
FAutoConsoleVariableRef::FAutoConsoleVariableRef(const TCHAR* InName, int32& RefValue, const TCHAR* InHelp, const FConsoleVariableDelegate& InCallback, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), Callback(InCallback), IntRef(&RefValue) {}
FAutoConsoleVariableRef::FAutoConsoleVariableRef(const TCHAR* InName, float& RefValue, const TCHAR* InHelp, const FConsoleVariableDelegate& InCallback, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), Callback(InCallback), FloatRef(&RefValue) {}
FAutoConsoleVariableRef::FAutoConsoleVariableRef(const TCHAR* InName, bool& RefValue, const TCHAR* InHelp, const FConsoleVariableDelegate& InCallback, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), Callback(InCallback), BoolRef(&RefValue) {}
FAutoConsoleVariableRef::FAutoConsoleVariableRef(const TCHAR* InName, FString& RefValue, const TCHAR* InHelp, const FConsoleVariableDelegate& InCallback, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), Callback(InCallback), StringRef(&RefValue) {}

// Runs once for each manager that syncs, so every process has its own console variable object,
// flags and priority, though they all refer to the one C++ variable.
IConsoleObject* FAutoConsoleVariableRef::CreateIn(IConsoleManager& Manager) const
{
	IConsoleVariable* Variable = nullptr;
	if (IntRef) { Variable = Manager.RegisterConsoleVariableRef(*Name, *IntRef, *Help, Flags); }
	else if (FloatRef) { Variable = Manager.RegisterConsoleVariableRef(*Name, *FloatRef, *Help, Flags); }
	else if (BoolRef) { Variable = Manager.RegisterConsoleVariableRef(*Name, *BoolRef, *Help, Flags); }
	else if (StringRef) { Variable = Manager.RegisterConsoleVariableRef(*Name, *StringRef, *Help, Flags); }
	// The callback is attached after registration, so it reports later sets and not the initial
	// value. Variable is null if the name was refused.
	if (Variable && Callback.IsBound())
	{
		Variable->SetOnChangedCallback(Callback);
	}
	return Variable;
}

// As with the variables, each constructor fills one delegate and leaves the others unbound;
// CreateIn finds the filled one.
FAutoConsoleCommand::FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandDelegate& Command, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), Plain(Command) {}
FAutoConsoleCommand::FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithArgsDelegate& Command, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), WithArgs(Command) {}
FAutoConsoleCommand::FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithWorldDelegate& Command, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), WithWorld(Command) {}
FAutoConsoleCommand::FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithWorldAndArgsDelegate& Command, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), WithWorldAndArgs(Command) {}
FAutoConsoleCommand::FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithWorldArgsAndOutputDeviceDelegate& Command, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), WithWorldArgsAndOutput(Command) {}
FAutoConsoleCommand::FAutoConsoleCommand(const TCHAR* InName, const TCHAR* InHelp, const FConsoleCommandWithOutputDeviceDelegate& Command, uint32 InFlags)
	: Name(InName), Help(InHelp), Flags(InFlags), WithOutput(Command) {}

// If the name was already taken, this is the detached command: it can be executed through the
// pointer but not by typing its name.
IConsoleCommand* FAutoConsoleCommand::AsCommand() const
{
	IConsoleObject* Object = AsConsoleObject();
	return Object ? Object->AsCommand() : nullptr;
}

IConsoleObject* FAutoConsoleCommand::CreateIn(IConsoleManager& Manager) const
{
	if (Plain.IsBound()) { return Manager.RegisterConsoleCommand(*Name, *Help, Plain, Flags); }
	if (WithArgs.IsBound()) { return Manager.RegisterConsoleCommand(*Name, *Help, WithArgs, Flags); }
	if (WithWorld.IsBound()) { return Manager.RegisterConsoleCommand(*Name, *Help, WithWorld, Flags); }
	if (WithWorldAndArgs.IsBound()) { return Manager.RegisterConsoleCommand(*Name, *Help, WithWorldAndArgs, Flags); }
	if (WithWorldArgsAndOutput.IsBound()) { return Manager.RegisterConsoleCommand(*Name, *Help, WithWorldArgsAndOutput, Flags); }
	if (WithOutput.IsBound()) { return Manager.RegisterConsoleCommand(*Name, *Help, WithOutput, Flags); }
	// With no delegate bound the command is still registered, so its name and help can be found;
	// Execute on it does nothing and returns false.
	return Manager.RegisterConsoleCommand(*Name, *Help, FConsoleCommandDelegate(), Flags);
}
