// FSimFaults: the faults a test injects into the simulated platform services by name, one
// mechanism for every SDK stand-in. A key is the stand-in's own name for what it answers (an SDK
// function such as "EOS_Lobby_JoinLobbyById" or "ISteamMatchmaking::JoinLobby", or a callback
// such as "Steam.Callback.505"). A rule applies to one process or, with no process, to all; its
// count says how many calls it takes, 0 or less meaning every call until it is cleared. The
// stand-ins ask for the current process (FSimProcess::Current()).
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Misc/Optional.h"

class FSimProcess;

class FSimFaults
{
public:
	/** The next Count calls answer Result instead of reaching the service. */
	void ForceResult(const FString& Key, int32 Result, int32 Count = 1, const FSimProcess* Process = nullptr);
	/** The forced result for this call of the current process, if a rule applies (it takes one of the rule's count). */
	TOptional<int32> TakeForcedResult(const FString& Key);

	/** The next Count calls fail (a sync call, a copy, a call answering bool). */
	void FailCall(const FString& Key, int32 Count = 1, const FSimProcess* Process = nullptr);
	bool TakeCallFailure(const FString& Key);

	/** Callbacks of Key wait until released; the stand-in keeps them and asks IsHeld again when it would deliver. */
	void Hold(const FString& Key, const FSimProcess* Process = nullptr);
	void Release(const FString& Key, const FSimProcess* Process = nullptr);
	bool IsHeld(const FString& Key) const;

	/** The next Count callbacks of Key are lost. */
	void Drop(const FString& Key, int32 Count = 1, const FSimProcess* Process = nullptr);
	bool TakeDrop(const FString& Key);

	/** Whether no rule is set: then every question above is answered at once. */
	bool IsEmpty() const { return Rules.IsEmpty(); }
	// The same questions by a key's text, which is made into a key only when some rule is set
	// (the stand-ins ask on every call).
	TOptional<int32> TakeForcedResult(const TCHAR* Key) { return IsEmpty() ? TOptional<int32>() : TakeForcedResult(FString(Key)); }
	bool TakeCallFailure(const TCHAR* Key) { return !IsEmpty() && TakeCallFailure(FString(Key)); }
	bool IsHeld(const TCHAR* Key) const { return !IsEmpty() && IsHeld(FString(Key)); }
	bool TakeDrop(const TCHAR* Key) { return !IsEmpty() && TakeDrop(FString(Key)); }

	/** Removes every rule of the key, or all rules. */
	void Clear(const FString& Key);
	void ClearAll();

private:
	enum class EKind : uint8 { ForceResult, FailCall, Hold, Drop };

	struct FRule
	{
		EKind Kind;
		FString Key;
		const FSimProcess* Process = nullptr;
		int32 Remaining = 1;
		bool bEvery = false;
		int32 Result = 0;
	};

	void Add(EKind Kind, const FString& Key, const FSimProcess* Process, int32 Count, int32 Result);
	/** The first rule for the current process (a process's own rule before one for all). */
	int32 FindRule(EKind Kind, const FString& Key) const;
	/** Uses up one call of the rule at Index. */
	void Consume(int32 Index);

	TArray<FRule> Rules;
};
