// The online-subsystem framework's umbrella header.
#pragma once

#include "OnlineSubsystem.h"
#include "Interfaces/VoiceInterface.h"
