// Achievements, sanctions and reports.
//
// Service rules. Achievements are defined per product; an unknown id gives EOS_NotFound and
// unlocks nothing. Unlocks are recorded per product user, and a repeat is harmless. Sanctions are
// a test-set list per product user; the query returns the active ones (expiry 0 or less, or after
// the service's clock). Reports are recorded whole; a category outside 1..7, a message over 512
// bytes or a context over 4096 bytes is refused.
#include "EOSServiceData.h"

// Arguments are checked at the call; login, product and achievement ids are checked later, in the
// work given to Send, against the service's state at that moment. The unlock is all or nothing,
// because every id is looked up before the first one is recorded.
EOS_DECLARE_FUNC(void) EOS_Achievements_UnlockAchievements(EOS_HAchievements Handle, const EOS_Achievements_UnlockAchievementsOptions* Options, void* ClientData, EOS_Achievements_OnUnlockAchievementsCompleteCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Achievements_UnlockAchievements", Handle, EEOSHandleKind::Achievements, Options, EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo>(ClientData, CompletionDelegate),
		Options ? FString::Printf(TEXT("UserId=%s Count=%u"), EOSIds::Text(Options->UserId).c_str(), Options->AchievementsCount) : FString())) { return; }
	if (!EOSIds::IsKnown(Options->UserId) || !Options->AchievementIds || Options->AchievementsCount < 1) { return Call.Refuse(EOS_InvalidParameters); }
	// The ids are copied into owned strings because the work runs from its captures and reads
	// nothing through the caller's Options. One null or empty id refuses the whole call.
	std::vector<std::string> Ids;
	for (uint32 Index = 0; Index < Options->AchievementsCount; ++Index)
	{
		if (!Options->AchievementIds[Index] || !*Options->AchievementIds[Index]) { return Call.Refuse(EOS_InvalidParameters); }
		Ids.push_back(Options->AchievementIds[Index]);
	}
	const std::string User = EOSIds::Text(Options->UserId);
	Call.Send([User, Ids, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		FEOSPlatform* Platform = C.GetPlatform();
		// Without a platform there is no product to match, so the work ends here with no reply and
		// nothing unlocked.
		if (!Platform) { return; }
		if (!S.IsConnectLoggedIn(C.GetPlatformId(), User)) { return C.Reply(EOS_InvalidUser, nullptr); }
		const FEOSSimProduct* Product = nullptr;
		// Product and deployment must both match. The loop runs to the end, so with two matching
		// entries the later one is used.
		for (const FEOSSimProduct& Candidate : S.Products)
		{
			if (Candidate.ProductId.ToStdString() == Platform->ProductId && Candidate.DeploymentId.ToStdString() == Platform->DeploymentId) { Product = &Candidate; }
		}
		for (const std::string& Id : Ids)
		{
			bool bDefined = false;
			// If no product matched, the empty list stands in for its achievements, so every id
			// counts as undefined and the reply is EOS_NotFound.
			for (const FString& Defined : Product ? Product->AchievementIds : TArray<FString>()) { bDefined = bDefined || EOSText::EqualsIgnoreCase(Defined.ToStdString(), Id); }
			// This return comes before the list is touched: a request for one defined and one
			// undefined id records neither.
			if (!bDefined) { return C.Reply(EOS_NotFound, nullptr); }
		}
		std::vector<std::string>& Unlocked = S.Unlocked[User];
		for (const std::string& Id : Ids)
		{
			// An id already listed in the same spelling is skipped, so a repeat adds no second
			// entry and the list stays in order of first unlock.
			if (std::find(Unlocked.begin(), Unlocked.end(), Id) == Unlocked.end()) { Unlocked.push_back(Id); }
		}
		// The count is of ids requested, not of new unlocks: asking for three when two are already
		// recorded still answers 3.
		const uint32 Count = (uint32)Ids.size();
		C.Reply(EOS_Success, [User, Count, ClientData, CompletionDelegate](FEOSPlatform&, EOS_EResult Result) {
			EOSAnswer<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo& Info) {
				Info.UserId = EOSProductUserId(User);
				Info.AchievementsCount = Count;
			});
		});
	});
}

// The active sanctions are picked on the service side and stored in the platform's Sanctions map
// when the reply runs. The count and copy functions read only that map, so they see nothing for a
// target until its query has been answered.
EOS_DECLARE_FUNC(void) EOS_Sanctions_QueryActivePlayerSanctions(EOS_HSanctions Handle, const EOS_Sanctions_QueryActivePlayerSanctionsOptions* Options, void* ClientData, EOS_Sanctions_OnQueryActivePlayerSanctionsCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Sanctions_QueryActivePlayerSanctions", Handle, EEOSHandleKind::Sanctions, Options, EOS_SANCTIONS_QUERYACTIVEPLAYERSANCTIONS_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Sanctions_QueryActivePlayerSanctionsCallbackInfo>(ClientData, CompletionDelegate),
		Options ? FString::Printf(TEXT("TargetUserId=%s LocalUserId=%s"), EOSIds::Text(Options->TargetUserId).c_str(), EOSIds::Text(Options->LocalUserId).c_str()) : FString())) { return; }
	if (!EOSIds::IsKnown(Options->TargetUserId)) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string Target = EOSIds::Text(Options->TargetUserId);
	const std::string Local = EOSIds::Text(Options->LocalUserId);
	Call.Send([Target, Local, ClientData, CompletionDelegate](FEOSServiceData& S, FEOSAsyncCall& C) {
		std::vector<FEOSSimSanction> Active;
		auto Found = S.SanctionLists.find(Target);
		const int64 Now = S.UnixNow();
		// A target with no list is not an error: Active stays empty and the reply is still
		// EOS_Success.
		if (Found != S.SanctionLists.end())
		{
			for (const FEOSSimSanction& Sanction : Found->second)
			{
				// The expiry second itself no longer counts as active. With Now at 1000, expiries
				// of 0 and 1001 are kept and 1000 is dropped.
				if (Sanction.TimeExpires <= 0 || Sanction.TimeExpires > Now) { Active.push_back(Sanction); }
			}
		}
		C.Reply(EOS_Success, [Target, Local, Active, ClientData, CompletionDelegate](FEOSPlatform& Platform, EOS_EResult Result) {
			// The result is stored before the callback, so a handler can count and copy sanctions
			// at once. It replaces the target's previous list, even with an empty one.
			Platform.Sanctions[Target] = Active;
			EOSAnswer<EOS_Sanctions_QueryActivePlayerSanctionsCallbackInfo>(ClientData, CompletionDelegate, Result, [&](EOS_Sanctions_QueryActivePlayerSanctionsCallbackInfo& Info) {
				Info.TargetUserId = EOSProductUserId(Target);
				Info.LocalUserId = EOSProductUserId(Local);
			});
		});
	});
}

// Gives 0 for a failed scope or version check, for a target not yet queried and for one with no
// active sanctions, so 0 alone does not tell these apart.
EOS_DECLARE_FUNC(uint32_t) EOS_Sanctions_GetPlayerSanctionCount(EOS_HSanctions Handle, const EOS_Sanctions_GetPlayerSanctionCountOptions* Options)
{
	FEOSCallScope Scope("EOS_Sanctions_GetPlayerSanctionCount", Handle, EEOSHandleKind::Sanctions);
	if (!Scope || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_SANCTIONS_GETPLAYERSANCTIONCOUNT_API_LATEST) != EOS_Success) { return 0; }
	auto Found = Scope.Platform->Sanctions.find(EOSIds::Text(Options->TargetUserId));
	return Found != Scope.Platform->Sanctions.end() ? (uint32_t)Found->second.size() : 0;
}

// The index is a position in the list stored by the latest answered query for that target. A new
// answer replaces the list, so an index kept from before may then name another sanction or none.
EOS_DECLARE_FUNC(EOS_EResult) EOS_Sanctions_CopyPlayerSanctionByIndex(EOS_HSanctions Handle, const EOS_Sanctions_CopyPlayerSanctionByIndexOptions* Options, EOS_Sanctions_PlayerSanction** OutSanction)
{
	FEOSCallScope Scope("EOS_Sanctions_CopyPlayerSanctionByIndex", Handle, EEOSHandleKind::Sanctions);
	// Options may still be null here, because it is only handed on to EOSCopyRecord below; the
	// defaults keep these two reads from dereferencing it.
	const uint32 Index = Options ? Options->SanctionIndex : 0;
	const std::string Target = Options ? EOSIds::Text(Options->TargetUserId) : std::string();
	return EOSCopyRecord(Scope, Options, EOS_SANCTIONS_COPYPLAYERSANCTIONBYINDEX_API_LATEST, OutSanction, EEOSHandleKind::Sanction, FString::Printf(TEXT("SanctionIndex=%u"), Index),
		[&](TEOSRecord<EOS_Sanctions_PlayerSanction>& Object) {
			auto Found = Scope.Platform->Sanctions.find(Target);
			// The index is zero-based: with two stored sanctions, 0 and 1 succeed and 2 fails.
			if (Found == Scope.Platform->Sanctions.end() || Index >= Found->second.size()) { return false; }
			const FEOSSimSanction& Sanction = Found->second[Index];
			Object.Record.ApiVersion = EOS_SANCTIONS_PLAYERSANCTION_API_LATEST;
			Object.Record.TimePlaced = Sanction.TimePlaced;
			// ToStdString returns a temporary, so the record takes its pointer from Keep; one
			// taken straight from the temporary would dangle after this statement.
			Object.Record.Action = Object.Keep(Sanction.Action.ToStdString());
			Object.Record.TimeExpires = Sanction.TimeExpires;
			Object.Record.ReferenceId = Object.Keep(Sanction.ReferenceId.ToStdString());
			return true;
		}, Index);
}

// The kind passed here must match the one the copy function gives its record,
// EEOSHandleKind::Sanction.
EOS_DECLARE_FUNC(void) EOS_Sanctions_PlayerSanction_Release(EOS_Sanctions_PlayerSanction* Sanction)
{
	if (EOSCheckLibrary("EOS_Sanctions_PlayerSanction_Release")) { FEOSSDKState::Get().Release(Sanction, EEOSHandleKind::Sanction, "EOS_Sanctions_PlayerSanction_Release"); }
}

EOS_DECLARE_FUNC(void) EOS_Reports_SendPlayerBehaviorReport(EOS_HReports Handle, const EOS_Reports_SendPlayerBehaviorReportOptions* Options, void* ClientData, EOS_Reports_OnSendPlayerBehaviorReportCompleteCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_Reports_SendPlayerBehaviorReport", Handle, EEOSHandleKind::Reports, Options, EOS_REPORTS_SENDPLAYERBEHAVIORREPORT_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_Reports_SendPlayerBehaviorReportCompleteCallbackInfo>(ClientData, CompletionDelegate),
		Options ? FString::Printf(TEXT("ReporterUserId=%s ReportedUserId=%s Category=%d"), EOSIds::Text(Options->ReporterUserId).c_str(), EOSIds::Text(Options->ReportedUserId).c_str(), (int32)Options->Category) : FString())) { return; }
	// Message and context are optional, so null passes. Lengths are strlen bytes without the
	// terminator and the limit is inclusive: a message of exactly 512 bytes is accepted.
	if (!EOSIds::IsKnown(Options->ReporterUserId) || !EOSIds::IsKnown(Options->ReportedUserId)
		|| Options->Category < EOS_PRC_Cheating || Options->Category > EOS_PRC_Other
		|| (Options->Message && strlen(Options->Message) > EOS_REPORTS_REPORTMESSAGE_MAX_LENGTH)
		|| (Options->Context && strlen(Options->Context) > EOS_REPORTS_REPORTCONTEXT_MAX_LENGTH))
	{
		return Call.Refuse(EOS_InvalidParameters);
	}
	FEOSSimReport Report;
	Report.ReporterUserId = EOSIds::Text(Options->ReporterUserId);
	Report.ReportedUserId = EOSIds::Text(Options->ReportedUserId);
	Report.Category = (int32)Options->Category;
	Report.Message = EOSText::From(Options->Message);
	Report.Context = EOSText::From(Options->Context);
	Call.Send([Report](FEOSServiceData& S, FEOSAsyncCall& C) {
		// Only the reporter must be logged in, and on the calling platform; the reported user
		// needs just a known id.
		if (!S.IsConnectLoggedIn(C.GetPlatformId(), Report.ReporterUserId.ToStdString())) { return C.Reply(EOS_InvalidUser, nullptr); }
		// Reports are not compared with earlier ones: sending the same report twice adds two
		// entries.
		S.Reports.Add(Report);
		C.Reply(EOS_Success, nullptr);
	});
}
