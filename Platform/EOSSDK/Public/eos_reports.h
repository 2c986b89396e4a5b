// Reports: player behaviour reports, recorded whole by the service.
#pragma once

#include "eos_common.h"

typedef EOS_ENUM_START(EOS_EPlayerReportsCategory)
{
	EOS_PRC_Invalid = 0,
	EOS_PRC_Cheating = 1,
	EOS_PRC_Exploiting = 2,
	EOS_PRC_OffensiveProfile = 3,
	EOS_PRC_VerbalAbuse = 4,
	EOS_PRC_Scamming = 5,
	EOS_PRC_Spamming = 6,
	EOS_PRC_Other = 7
} EOS_EPlayerReportsCategory;

/** Bytes of a report message. */
#define EOS_REPORTS_REPORTMESSAGE_MAX_LENGTH 512
#define EOS_REPORTS_REPORTCONTEXT_MAX_LENGTH 4096

#define EOS_REPORTS_SENDPLAYERBEHAVIORREPORT_API_LATEST 2
typedef struct EOS_Reports_SendPlayerBehaviorReportOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId ReporterUserId;
	EOS_ProductUserId ReportedUserId;
	/** 1 to 7. */
	EOS_EPlayerReportsCategory Category;
	/** UTF-8, at most 512 bytes; may be null. */
	const char* Message;
	/** UTF-8 JSON, at most 4096 bytes; may be null. */
	const char* Context;
} EOS_Reports_SendPlayerBehaviorReportOptions;
typedef struct EOS_Reports_SendPlayerBehaviorReportCompleteCallbackInfo { EOS_EResult ResultCode; void* ClientData; } EOS_Reports_SendPlayerBehaviorReportCompleteCallbackInfo;
typedef void (*EOS_Reports_OnSendPlayerBehaviorReportCompleteCallback)(const EOS_Reports_SendPlayerBehaviorReportCompleteCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_Reports_SendPlayerBehaviorReport(EOS_HReports Handle, const EOS_Reports_SendPlayerBehaviorReportOptions* Options, void* ClientData, EOS_Reports_OnSendPlayerBehaviorReportCompleteCallback CompletionDelegate);
