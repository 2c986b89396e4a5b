// What every step of one EOS login carries.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraBackend_EOS.h"
#include "UObject/WeakObjectPtr.h"

/**
 * Only the finishing step looks at the backend; every other step works on the shared state and
 * this context, so it runs on after the backend object is gone. The completion is called once.
 */
struct FEOSLoginContext
{
	FEOSLoginContext(UTandemoraBackend_EOS* InBackend, FTandemoraEOSStateRef InState, const FTandemoraExternalToken& InToken, FTandemoraLoginCallback InCompletion)
		: Backend(InBackend), State(MoveTemp(InState)), Token(InToken), Completion(MoveTemp(InCompletion))
	{
	}

	TWeakObjectPtr<UTandemoraBackend_EOS> Backend;
	FTandemoraEOSStateRef State;
	FTandemoraExternalToken Token;
	/** The caller's completion; empty once called. */
	FTandemoraLoginCallback Completion;
	/** A Steam login offers an unlinked Steam account linking through the account portal. */
	bool bAskToLink = false;
};
