// Operations on product user ids that need only the Connect login: the lookup of product user ids
// behind platform ids, sanctions, player reports and achievements.
#include "TandemoraBackend_EOS.h"

#include "Misc/DateTime.h"
#include "Misc/Timespan.h"
#include "TandemoraEOSCallback.h"
#include "TandemoraEOSPrivate.h"
#include "TandemoraEOSSocial.h"
#include <string>
#include <vector>

using namespace TandemoraEOS;

namespace
{
	// Turns platform account ids into product user ids, lists a player's active sanctions, sends
	// player reports and unlocks achievements. Each public call completes at once with an error
	// when nobody is logged in, and otherwise hands its answer to the caller's completion. The id
	// lookup runs as a chain: ResolveProductUserIds sorts the users into batches,
	// QueryExternalMappings sends one batch, OnResolveMappingsComplete stores its answers and
	// starts the next. One shared lookup object carries the ids, the batches and the completion
	// through that chain. The sanctions query also has two steps, since its records can be read
	// only after the query has succeeded.
	constexpr int32 MaxIdsPerMappingQuery = 128;
	constexpr int32 MaxReportMessage = 512;
	const TCHAR* const NoProductUserIdMessage = TEXT("The player has no Product User Id");

	/** 1970-01-01 plus the seconds, saturating at the date-time range instead of overflowing. */
	FDateTime FromUnixSeconds(int64 Seconds)
	{
		// Ticks count from year 1, so the Unix epoch is itself a large positive tick count. The
		// room below it is therefore finite too: MinSeconds is about -62 billion, MaxSeconds about
		// 253 billion.
		const int64 Epoch = FDateTime(1970, 1, 1).GetTicks();
		const int64 MaxSeconds = (FDateTime::MaxValue().GetTicks() - Epoch) / ETimespan::TicksPerSecond;
		const int64 MinSeconds = -Epoch / ETimespan::TicksPerSecond;
		// Both bounds are tested before the multiplication below, which would overflow int64 for
		// seconds beyond roughly 922 billion.
		if (Seconds >= MaxSeconds)
		{
			return FDateTime::MaxValue();
		}
		if (Seconds <= MinSeconds)
		{
			return FDateTime::MinValue();
		}
		return FDateTime(Epoch + Seconds * ETimespan::TicksPerSecond);
	}

	bool GetAccountType(ETandemoraPlatform Platform, EOS_EExternalAccountType& OutType)
	{
		// On false OutType is left unset, so a caller must not read it. A developer-tool login is
		// looked up as an Epic account.
		switch (Platform)
		{
		case ETandemoraPlatform::Steam:
			OutType = EOS_EAT_STEAM;
			return true;
		case ETandemoraPlatform::Epic:
		case ETandemoraPlatform::DevAuth:
			OutType = EOS_EAT_EPIC;
			return true;
		default:
			return false;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Id lookup
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::ResolveProductUserIds(const TArray<FTandemoraUserId>& Users, FTandemoraUserIdsCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError(), Users);
		return;
	}
	// Shared because the chain outlives this call: each pending callback holds a reference, which
	// keeps the ids and the completion alive until the last batch.
	TSharedRef<FEOSIdLookup> Lookup = MakeShared<FEOSIdLookup>(State.ToSharedRef());
	Lookup->Ids = Users;
	Lookup->Completion = MoveTemp(Completion);
	for (int32 Index = 0; Index < Users.Num(); ++Index)
	{
		const FTandemoraUserId& User = Users[Index];
		EOS_EExternalAccountType Type;
		// Users who already have a product user id, have no platform id or are on a platform
		// without an account type stay in the list as they came. The result thus keeps the length
		// and order of the input.
		if (!User.ProductUserId.IsEmpty() || User.PlatformUserId.IsEmpty() || !GetAccountType(User.Platform, Type))
		{
			continue;
		}
		FEOSIdLookupBatch* Batch = Lookup->Batches.FindByPredicate([Type](const FEOSIdLookupBatch& Candidate)
		{
			// One query takes a single account type and a limited number of ids, so a full batch
			// no longer matches and a new one is opened. 300 Steam users give batches of 128, 128
			// and 44.
			return Candidate.AccountType == Type && Candidate.Indices.Num() < MaxIdsPerMappingQuery;
		});
		if (!Batch)
		{
			Batch = &Lookup->Batches.AddDefaulted_GetRef();
			Batch->AccountType = Type;
		}
		// The position is stored rather than the user, so that the answer can be written back to
		// the same entry of Ids.
		Batch->Indices.Add(Index);
	}
	// With nothing to look up there are no batches, and this completes at once with success and
	// the unchanged list.
	QueryExternalMappings(Lookup, 0);
}

void UTandemoraBackend_EOS::QueryExternalMappings(const TSharedRef<FEOSIdLookup>& Lookup, int32 BatchIndex)
{
	// Past the last batch the chain ends; this is the one place where the lookup completes with
	// success.
	if (BatchIndex >= Lookup->Batches.Num())
	{
		Lookup->Completion(FTandemoraError(), Lookup->Ids);
		return;
	}
	FTandemoraEOSState& InState = *Lookup->State;
	// Checked again for each batch, since the login can end while an earlier one is in flight. Ids
	// found so far are still handed over with the error.
	if (!InState.IsLoggedIn())
	{
		Lookup->Completion(NotLoggedInToEOSError(), Lookup->Ids);
		return;
	}
	const FEOSIdLookupBatch& Batch = Lookup->Batches[BatchIndex];
	std::vector<std::string> IdsUtf8;
	std::vector<const char*> IdPointers;
	// The strings are all stored before any pointer to them is taken. Growing the vector
	// afterwards could move short strings and leave the pointers dangling.
	IdsUtf8.reserve(Batch.Indices.Num());
	for (int32 Index : Batch.Indices)
	{
		IdsUtf8.emplace_back(TCHAR_TO_UTF8(*Lookup->Ids[Index].PlatformUserId));
	}
	for (const std::string& Id : IdsUtf8)
	{
		IdPointers.push_back(Id.c_str());
	}
	EOS_Connect_QueryExternalAccountMappingsOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = InState.LocalProductUserId;
	Options.AccountIdType = Batch.AccountType;
	Options.ExternalAccountIds = IdPointers.data();
	Options.ExternalAccountIdCount = (uint32_t)IdPointers.size();
	CallEOS(EOS_Connect_QueryExternalAccountMappings, EOS_Platform_GetConnectInterface(InState.PlatformHandle), Options,
		[Lookup, BatchIndex](const EOS_Connect_QueryExternalAccountMappingsCallbackInfo& Info) { OnResolveMappingsComplete(Lookup, BatchIndex, Info.ResultCode); });
}

void UTandemoraBackend_EOS::OnResolveMappingsComplete(const TSharedRef<FEOSIdLookup>& Lookup, int32 BatchIndex, EOS_EResult Result)
{
	FTandemoraEOSState& InState = *Lookup->State;
	// A failed batch ends the whole lookup; later batches are not sent, and ids from earlier ones
	// stay filled in. If the query succeeded but the login is gone, EOS_InvalidUser stands in as
	// the error.
	if (Result != EOS_EResult::EOS_Success || !InState.IsLoggedIn())
	{
		Lookup->Completion(EOSResultError(Result != EOS_EResult::EOS_Success ? Result : EOS_InvalidUser, TEXT("QueryExternalAccountMappings")), Lookup->Ids);
		return;
	}
	const FEOSIdLookupBatch& Batch = Lookup->Batches[BatchIndex];
	EOS_HConnect Connect = EOS_Platform_GetConnectInterface(InState.PlatformHandle);
	for (int32 Index : Batch.Indices)
	{
		// Named so that the pointer placed in Options stays valid until the mapping is read.
		const std::string ExternalId = TCHAR_TO_UTF8(*Lookup->Ids[Index].PlatformUserId);
		EOS_Connect_GetExternalAccountMappingsOptions Options = {};
		Options.ApiVersion = 1;
		Options.LocalUserId = InState.LocalProductUserId;
		Options.AccountIdType = Batch.AccountType;
		Options.TargetExternalUserId = ExternalId.c_str();
		// Reads what the finished query has cached, without another request. An account with no
		// mapping does not fail the lookup.
		Lookup->Ids[Index].ProductUserId = ProductUserIdToString(EOS_Connect_GetExternalAccountMapping(Connect, &Options));
	}
	QueryExternalMappings(Lookup, BatchIndex + 1);
}

// ---------------------------------------------------------------------------------------------
// Sanctions
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::QuerySanctions(const FTandemoraUserId& User, FTandemoraSanctionsCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError(), TArray<FTandemoraSanction>());
		return;
	}
	EOS_ProductUserId Target = ProductUserIdFromString(User.ProductUserId);
	if (User.ProductUserId.IsEmpty() || !IsValidId(Target))
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, NoProductUserIdMessage), TArray<FTandemoraSanction>());
		return;
	}
	EOS_Sanctions_QueryActivePlayerSanctionsOptions Options = {};
	Options.ApiVersion = 2;
	Options.TargetUserId = Target;
	Options.LocalUserId = State->LocalProductUserId;
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	// The id is kept as text and parsed again in the callback.
	const FString TargetText = User.ProductUserId;
	CallEOS(EOS_Sanctions_QueryActivePlayerSanctions, EOS_Platform_GetSanctionsInterface(State->PlatformHandle), Options,
		[InState, TargetText, Completion = MoveTemp(Completion)](const EOS_Sanctions_QueryActivePlayerSanctionsCallbackInfo& Info)
	{
		// The captured state can outlive the platform, so the handle is checked before the
		// interface is fetched from it.
		if (Info.ResultCode != EOS_EResult::EOS_Success || !InState->PlatformHandle)
		{
			Completion(EOSResultError(Info.ResultCode != EOS_EResult::EOS_Success ? Info.ResultCode : EOS_InvalidUser, TEXT("QueryActivePlayerSanctions")), TArray<FTandemoraSanction>());
			return;
		}
		EOS_HSanctions Sanctions = EOS_Platform_GetSanctionsInterface(InState->PlatformHandle);
		EOS_ProductUserId SanctionTarget = ProductUserIdFromString(TargetText);
		EOS_Sanctions_GetPlayerSanctionCountOptions CountOptions = {};
		CountOptions.ApiVersion = 1;
		CountOptions.TargetUserId = SanctionTarget;
		// A count of zero is a normal answer: the completion then gets success and an empty list.
		const uint32 Count = EOS_Sanctions_GetPlayerSanctionCount(Sanctions, &CountOptions);
		TArray<FTandemoraSanction> Result;
		for (uint32 Index = 0; Index < Count; ++Index)
		{
			EOS_Sanctions_CopyPlayerSanctionByIndexOptions CopyOptions = {};
			CopyOptions.ApiVersion = 1;
			CopyOptions.TargetUserId = SanctionTarget;
			CopyOptions.SanctionIndex = Index;
			EOS_Sanctions_PlayerSanction* Record = nullptr;
			if (EOS_Sanctions_CopyPlayerSanctionByIndex(Sanctions, &CopyOptions, &Record) == EOS_EResult::EOS_Success && Record)
			{
				FTandemoraSanction& Sanction = Result.AddDefaulted_GetRef();
				Sanction.Action = FromUtf8(Record->Action);
				Sanction.ReferenceId = FromUtf8(Record->ReferenceId);
				Sanction.TimePlaced = FromUnixSeconds(Record->TimePlaced);
				// No expiry time means permanent. The expiry is then set to the latest date, so
				// comparing it with the current time still gives the right answer.
				Sanction.bPermanent = Record->TimeExpires <= 0;
				Sanction.TimeExpires = Sanction.bPermanent ? FDateTime::MaxValue() : FromUnixSeconds(Record->TimeExpires);
			}
			// The copied record belongs to the caller and must be released; its strings are
			// converted above, before that happens.
			if (Record)
			{
				EOS_Sanctions_PlayerSanction_Release(Record);
			}
		}
		Completion(FTandemoraError(), Result);
	});
}

// ---------------------------------------------------------------------------------------------
// Reports and achievements
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::ReportPlayer(const FTandemoraUserId& User, ETandemoraReportCategory Category, const FString& Message, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	EOS_ProductUserId Reported = ProductUserIdFromString(User.ProductUserId);
	if (User.ProductUserId.IsEmpty() || !IsValidId(Reported))
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, NoProductUserIdMessage));
		return;
	}
	// Trimmed before it is cut, so surrounding blanks do not use up the limit and a message of
	// blanks alone becomes empty.
	const FString Text = TruncateText(Message.TrimStartAndEnd(), MaxReportMessage, MaxReportMessage);
	const std::string TextUtf8 = TCHAR_TO_UTF8(*Text);
	EOS_Reports_SendPlayerBehaviorReportOptions Options = {};
	Options.ApiVersion = 2;
	Options.ReporterUserId = State->LocalProductUserId;
	Options.ReportedUserId = Reported;
	// The service's categories start at 1, with 0 as invalid, so our value 0 is sent as 1. Both
	// enums must keep the same order, or reports go out under the wrong category.
	Options.Category = (EOS_EPlayerReportsCategory)((int32)Category + 1);
	// An empty message is passed as null. Otherwise the pointer refers to TextUtf8, which has to
	// live until the call below is made.
	Options.Message = Text.IsEmpty() ? nullptr : TextUtf8.c_str();
	Options.Context = nullptr;
	CallEOS(EOS_Reports_SendPlayerBehaviorReport, EOS_Platform_GetReportsInterface(State->PlatformHandle), Options,
		[Completion = MoveTemp(Completion)](const EOS_Reports_SendPlayerBehaviorReportCompleteCallbackInfo& Info)
	{
		Completion(EOSResultError(Info.ResultCode, TEXT("SendPlayerBehaviorReport")));
	});
}

void UTandemoraBackend_EOS::UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	if (AchievementId.IsEmpty())
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("Empty achievement id")));
		return;
	}
	// Holds the UTF-8 text that the one-element array below points into.
	const std::string IdUtf8 = TCHAR_TO_UTF8(*AchievementId);
	const char* Ids[] = { IdUtf8.c_str() };
	EOS_Achievements_UnlockAchievementsOptions Options = {};
	Options.ApiVersion = 1;
	Options.UserId = State->LocalProductUserId;
	Options.AchievementIds = Ids;
	Options.AchievementsCount = 1;
	CallEOS(EOS_Achievements_UnlockAchievements, EOS_Platform_GetAchievementsInterface(State->PlatformHandle), Options,
		[AchievementId, Completion = MoveTemp(Completion)](const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo& Info)
	{
		if (Info.ResultCode == EOS_EResult::EOS_Success)
		{
			UE_LOG(LogTandemora, Log, TEXT("Unlocked the EOS achievement %s"), *AchievementId);
		}
		// Success and failure both pass through here, so the caller is answered once either way.
		Completion(EOSResultError(Info.ResultCode, TEXT("UnlockAchievements")));
	});
}
