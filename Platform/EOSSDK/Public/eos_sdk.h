// The EOS SDK's C interface: every interface header at once.
#pragma once

#include "eos_common.h"
#include "eos_platform.h"
#include "eos_auth.h"
#include "eos_connect.h"
#include "eos_lobby.h"
#include "eos_rtc.h"
#include "eos_friends.h"
#include "eos_presence.h"
#include "eos_userinfo.h"
#include "eos_achievements.h"
#include "eos_sanctions.h"
#include "eos_reports.h"
#include "eos_ui.h"
