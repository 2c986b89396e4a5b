// Records shared by the steps of one friends read and of one id lookup.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraBackend_EOS.h"

/** Shared by every pending SDK continuation of one friends read or friend refresh. */
struct FEOSFriendsCountdown
{
	explicit FEOSFriendsCountdown(FTandemoraEOSStateRef InState) : State(MoveTemp(InState)) {}

	/** The state the read started on. */
	FTandemoraEOSStateRef State;
	/** The accounts being read, in the SDK's order. */
	TArray<EOS_EpicAccountId> EpicAccountIds;
	/** One per entry of EpicAccountIds. */
	TArray<ETandemoraFriendRelationship> Relationships;
	/** Steps still outstanding. */
	int32 Pending = 0;
	/** Runs once, when Pending reaches 0. */
	TFunction<void()> FinalStep;
};

/** Lowers Pending; the step that brings it to 0 takes FinalStep out and runs it, so it runs at most once. */
void CompleteCountdownStep(const TSharedRef<FEOSFriendsCountdown>& Countdown);

/** One mapping query: an account type and at most 128 indices into the lookup's ids. */
struct FEOSIdLookupBatch
{
	EOS_EExternalAccountType AccountType = EOS_EExternalAccountType::EOS_EAT_EPIC;
	TArray<int32> Indices;
};

/** Shared by the steps of one ResolveProductUserIds. */
struct FEOSIdLookup
{
	explicit FEOSIdLookup(FTandemoraEOSStateRef InState) : State(MoveTemp(InState)) {}

	FTandemoraEOSStateRef State;
	/** A copy of the ids given; their ProductUserIds are filled in place. */
	TArray<FTandemoraUserId> Ids;
	TArray<FEOSIdLookupBatch> Batches;
	FTandemoraUserIdsCallback Completion;
};
