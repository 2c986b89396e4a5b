// The delegate lists of the online interfaces. DEFINE_ONLINE_DELEGATE_*(OnX, ...) gives an
// interface a public, copyable list `OnXDelegates` of type FOnX (declared beforehand with its
// single-cast FOnXDelegate) and the calls AddOnXDelegate_Handle, ClearOnXDelegate_Handle,
// ClearOnXDelegates(Object) and TriggerOnXDelegates. The list is public because a caller may
// save, clear and restore it around calls whose completions it must not see.
//
// DEFINE_ONLINE_PLAYER_DELEGATE_*(MaxPlayers, OnX, ...) keeps one list per local user number; its
// delegates take the user number first. A number outside 0..MaxPlayers-1 adds nothing (the
// handle is invalid) and triggers nothing.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

// Holds what the single-list macros share; Trigger is left to each of them because its parameters
// differ. Clearing by handle also resets the caller's handle, so a second clear with it removes
// nothing. Clearing by object drops every delegate bound to that object. The leading public: stays
// in force after the expansion, so a class must restate its access for members that follow. Do not
// put a line comment inside the body: the backslash would join the following lines to it.
#define ONLINE_DELEGATE_LIST_COMMON(DelegateName) \
public: \
	F##DelegateName DelegateName##Delegates; \
	FDelegateHandle Add##DelegateName##Delegate_Handle(const F##DelegateName##Delegate& Delegate) \
	{ \
		return DelegateName##Delegates.Add(Delegate); \
	} \
	void Clear##DelegateName##Delegate_Handle(FDelegateHandle& Handle) \
	{ \
		DelegateName##Delegates.Remove(Handle); \
		Handle.Reset(); \
	} \
	void Clear##DelegateName##Delegates(const void* Object) \
	{ \
		DelegateName##Delegates.RemoveAll(Object); \
	}

#define DEFINE_ONLINE_DELEGATE(DelegateName) \
	ONLINE_DELEGATE_LIST_COMMON(DelegateName) \
	void Trigger##DelegateName##Delegates() { DelegateName##Delegates.Broadcast(); }

// The parameter type is pasted as written, so a reference type reaches the delegates as a
// reference, without a copy.
#define DEFINE_ONLINE_DELEGATE_ONE_PARAM(DelegateName, Param1Type) \
	ONLINE_DELEGATE_LIST_COMMON(DelegateName) \
	void Trigger##DelegateName##Delegates(Param1Type Param1) { DelegateName##Delegates.Broadcast(Param1); }

// A type with a comma of its own, such as TMap<FString, int32>, would be split into two macro
// arguments. Give such a type an alias first and pass the alias.
#define DEFINE_ONLINE_DELEGATE_TWO_PARAM(DelegateName, Param1Type, Param2Type) \
	ONLINE_DELEGATE_LIST_COMMON(DelegateName) \
	void Trigger##DelegateName##Delegates(Param1Type Param1, Param2Type Param2) { DelegateName##Delegates.Broadcast(Param1, Param2); }

// With OnRegisterPlayersComplete this yields TriggerOnRegisterPlayersCompleteDelegates, taking the
// name, the players and the flag.
#define DEFINE_ONLINE_DELEGATE_THREE_PARAM(DelegateName, Param1Type, Param2Type, Param3Type) \
	ONLINE_DELEGATE_LIST_COMMON(DelegateName) \
	void Trigger##DelegateName##Delegates(Param1Type Param1, Param2Type Param2, Param3Type Param3) \
	{ \
		DelegateName##Delegates.Broadcast(Param1, Param2, Param3); \
	}

#define DEFINE_ONLINE_DELEGATE_FOUR_PARAM(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) \
	ONLINE_DELEGATE_LIST_COMMON(DelegateName) \
	void Trigger##DelegateName##Delegates(Param1Type Param1, Param2Type Param2, Param3Type Param3, Param4Type Param4) \
	{ \
		DelegateName##Delegates.Broadcast(Param1, Param2, Param3, Param4); \
	}

// MaxPlayers sizes an array member, so it must be a compile-time constant. A handle belongs to the
// list of one user: clear it with the number it was added under, since another number leaves the
// delegate bound yet still resets the handle. Clearing by object likewise covers one user, so an
// object bound for several must be cleared for each.
#define ONLINE_PLAYER_DELEGATE_LIST_COMMON(MaxPlayers, DelegateName) \
public: \
	F##DelegateName DelegateName##Delegates[MaxPlayers]; \
	FDelegateHandle Add##DelegateName##Delegate_Handle(int32 LocalUserNum, const F##DelegateName##Delegate& Delegate) \
	{ \
		return (LocalUserNum >= 0 && LocalUserNum < (MaxPlayers)) ? DelegateName##Delegates[LocalUserNum].Add(Delegate) : FDelegateHandle(); \
	} \
	void Clear##DelegateName##Delegate_Handle(int32 LocalUserNum, FDelegateHandle& Handle) \
	{ \
		if (LocalUserNum >= 0 && LocalUserNum < (MaxPlayers)) \
		{ \
			DelegateName##Delegates[LocalUserNum].Remove(Handle); \
		} \
		Handle.Reset(); \
	} \
	void Clear##DelegateName##Delegates(int32 LocalUserNum, const void* Object) \
	{ \
		if (LocalUserNum >= 0 && LocalUserNum < (MaxPlayers)) \
		{ \
			DelegateName##Delegates[LocalUserNum].RemoveAll(Object); \
		} \
	}

// Even this form passes the user number, so FOnX must be declared with one parameter.
#define DEFINE_ONLINE_PLAYER_DELEGATE(MaxPlayers, DelegateName) \
	ONLINE_PLAYER_DELEGATE_LIST_COMMON(MaxPlayers, DelegateName) \
	void Trigger##DelegateName##Delegates(int32 LocalUserNum) \
	{ \
		if (LocalUserNum >= 0 && LocalUserNum < (MaxPlayers)) { DelegateName##Delegates[LocalUserNum].Broadcast(LocalUserNum); } \
	}

// The count in the macro's name leaves out the user number: OnLogoutComplete uses this form with a
// two-parameter type, and triggering it with (2, true) broadcasts (2, true) to list 2 alone.
#define DEFINE_ONLINE_PLAYER_DELEGATE_ONE_PARAM(MaxPlayers, DelegateName, Param1Type) \
	ONLINE_PLAYER_DELEGATE_LIST_COMMON(MaxPlayers, DelegateName) \
	void Trigger##DelegateName##Delegates(int32 LocalUserNum, Param1Type Param1) \
	{ \
		if (LocalUserNum >= 0 && LocalUserNum < (MaxPlayers)) { DelegateName##Delegates[LocalUserNum].Broadcast(LocalUserNum, Param1); } \
	}

// With MaxPlayers at 4, user 3 is the last one reached; 4 and -1 fail the range test before the
// array is indexed.
#define DEFINE_ONLINE_PLAYER_DELEGATE_TWO_PARAM(MaxPlayers, DelegateName, Param1Type, Param2Type) \
	ONLINE_PLAYER_DELEGATE_LIST_COMMON(MaxPlayers, DelegateName) \
	void Trigger##DelegateName##Delegates(int32 LocalUserNum, Param1Type Param1, Param2Type Param2) \
	{ \
		if (LocalUserNum >= 0 && LocalUserNum < (MaxPlayers)) { DelegateName##Delegates[LocalUserNum].Broadcast(LocalUserNum, Param1, Param2); } \
	}

// The delegate type behind this form needs four parameters, the first an int32, as
// FOnLoginComplete has.
#define DEFINE_ONLINE_PLAYER_DELEGATE_THREE_PARAM(MaxPlayers, DelegateName, Param1Type, Param2Type, Param3Type) \
	ONLINE_PLAYER_DELEGATE_LIST_COMMON(MaxPlayers, DelegateName) \
	void Trigger##DelegateName##Delegates(int32 LocalUserNum, Param1Type Param1, Param2Type Param2, Param3Type Param3) \
	{ \
		if (LocalUserNum >= 0 && LocalUserNum < (MaxPlayers)) { DelegateName##Delegates[LocalUserNum].Broadcast(LocalUserNum, Param1, Param2, Param3); } \
	}
