// The Steamworks SDK's basic types, as the stand-in of steam_api64.dll declares them.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::uint8_t uint8;
typedef std::int8_t int8;
typedef std::int16_t int16;
typedef std::uint16_t uint16;
typedef std::int32_t int32;
typedef std::uint32_t uint32;
typedef long long int64;
typedef unsigned long long uint64;
typedef std::intptr_t intp;
typedef std::uintptr_t uintp;

/** Every SDK entry point: plain C++ linkage in the stand-in (it is one shared library of this program). */
#define S_API
#define S_CALLTYPE

typedef uint32 AppId_t;
const AppId_t k_uAppIdInvalid = 0x0;

/** A client's user (1 for the one user of a running client; 0 = none). */
typedef int32 HSteamUser;
/** A client's pipe (1 while the client runs; 0 = none). */
typedef int32 HSteamPipe;

/** The handle of an asynchronous call; its result arrives as a call result. */
typedef uint64 SteamAPICall_t;
const SteamAPICall_t k_uAPICallInvalid = 0x0;

/** A Web API (or session) ticket. */
typedef uint32 HAuthTicket;
const HAuthTicket k_HAuthTicketInvalid = 0;

typedef int32 int32_ChatID_t;
