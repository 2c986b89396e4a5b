// Basic types of the engine: fixed-size integers, the character type and the small macros
// every engine header takes for granted. Text is UTF-8 in memory; TCHAR is char.
#pragma once

#include <cstddef>
#include <cstdint>
#include <climits>
#include <cfloat>

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
// long long, so that "%lld" matches an int64 argument as it does on the engine's platforms.
using int64 = long long;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = unsigned long long;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using PTRINT = std::intptr_t;
using UPTRINT = std::uintptr_t;

using TCHAR = char;
using ANSICHAR = char;
using UTF8CHAR = char;
using WIDECHAR = char16_t;
using UTF16CHAR = char16_t;
using UCS2CHAR = char16_t;

#define TEXT(x) x
#define UTF8TEXT(x) x

inline constexpr int32 INDEX_NONE = -1;

#define MIN_uint8 ((uint8)0x00)
#define MIN_uint16 ((uint16)0x0000)
#define MIN_uint32 ((uint32)0x00000000)
#define MIN_uint64 ((uint64)0x0000000000000000)
#define MIN_int8 ((int8)-128)
#define MIN_int16 ((int16)-32768)
#define MIN_int32 ((int32)0x80000000)
#define MIN_int64 ((int64)0x8000000000000000)
#define MAX_uint8 ((uint8)0xff)
#define MAX_uint16 ((uint16)0xffff)
#define MAX_uint32 ((uint32)0xffffffff)
#define MAX_uint64 ((uint64)0xffffffffffffffff)
#define MAX_int8 ((int8)0x7f)
#define MAX_int16 ((int16)0x7fff)
#define MAX_int32 ((int32)0x7fffffff)
#define MAX_int64 ((int64)0x7fffffffffffffff)
#define MAX_flt (3.402823466e+38F)
#define MAX_dbl (1.7976931348623158e+308)

#define FORCEINLINE inline
#define FORCENOINLINE __attribute__((noinline))
#define UE_ARRAY_COUNT(Array) (sizeof(Array) / sizeof((Array)[0]))
#define UE_NODISCARD [[nodiscard]]
#define PURE_VIRTUAL(Func, ...) { __VA_ARGS__ }

// Module export markers of the engine: every symbol is visible in a shared module here.
#define CORE_API
#define COREUOBJECT_API
#define ENGINE_API

// The system adds no assertions of its own; engine-style checks here never abort.
#define check(expr) ((void)(expr))
#define checkf(expr, ...) ((void)(expr))
#define checkNoEntry() ((void)0)
#define verify(expr) ((void)(expr))
#define verifyf(expr, ...) ((void)(expr))
#define ensure(expr) (!!(expr))
#define ensureMsgf(expr, ...) (!!(expr))
#define ensureAlways(expr) (!!(expr))
#define ensureAlwaysMsgf(expr, ...) (!!(expr))

#define UE_BUILD_SHIPPING 0
#define UE_BUILD_DEBUG 0
#define WITH_EDITOR 0
#define WITH_EDITORONLY_DATA 0
#define WITH_SERVER_CODE 1
#define PLATFORM_WINDOWS 0
#define PLATFORM_LINUX 1
#define PLATFORM_DESKTOP 1
