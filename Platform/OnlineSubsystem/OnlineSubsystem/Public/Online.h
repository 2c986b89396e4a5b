// The online-subsystem framework's umbrella header.
#pragma once

#include "OnlineSubsystem.h"
#include "OnlineSubsystemTypes.h"
#include "OnlineSubsystemNames.h"
#include "OnlineSessionSettings.h"
#include "Interfaces/OnlineIdentityInterface.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "Interfaces/OnlineFriendsInterface.h"
#include "Interfaces/OnlinePresenceInterface.h"
#include "Interfaces/OnlineAchievementsInterface.h"
#include "Interfaces/VoiceInterface.h"
