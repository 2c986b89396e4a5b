// FMath: the scalar helpers and the engine's math constants. The random helpers draw from the
// one seeded source of the run (FGlobalRandom in Math/RandomStream.h), never from the C runtime,
// so that a seed replays the same run.
#pragma once

#include "CoreTypes.h"

#include <cmath>
#include <type_traits>

// Supplies the numeric constants and a struct of static functions that the vector, rotation and
// colour types build on. Paired float and double overloads keep the precision of their arguments,
// while the conversions to integers take a double and end in one of two private saturating casts.
// Inverse trigonometry and Fmod also guard their input, but roots, logarithms and powers pass
// straight to the C++ library and can return NaN or infinity. The random helpers share one source,
// so the order of calls affects the values drawn.
#define UE_PI (3.1415926535897932f)
#define UE_DOUBLE_PI (3.141592653589793238462643383279502884197169399)
#define UE_TWO_PI (6.28318530717958647692f)
#define UE_HALF_PI (1.57079632679f)
#define UE_DOUBLE_HALF_PI (1.570796326794896619231321691639751442)
#define UE_SMALL_NUMBER (1.e-8f)
#define UE_KINDA_SMALL_NUMBER (1.e-4f)
#define UE_BIG_NUMBER (3.4e+38f)
#define UE_DOUBLE_SMALL_NUMBER (1.e-8)
#define UE_DOUBLE_KINDA_SMALL_NUMBER (1.e-4)
#define UE_THRESH_VECTOR_NORMALIZED (0.01f)
// FQuat::IsNormalized compares this with the error of the squared length, so lengths from about
// 0.995 to 1.005 count as normalised.
#define UE_THRESH_QUAT_NORMALIZED (0.01f)

#ifndef PI
// The guard keeps a PI that another header has already defined.
#define PI UE_PI
#endif
#define SMALL_NUMBER UE_SMALL_NUMBER
#define KINDA_SMALL_NUMBER UE_KINDA_SMALL_NUMBER
#define BIG_NUMBER UE_BIG_NUMBER
#define DOUBLE_SMALL_NUMBER UE_DOUBLE_SMALL_NUMBER
#define DOUBLE_KINDA_SMALL_NUMBER UE_DOUBLE_KINDA_SMALL_NUMBER

struct CORE_API FMath
{
	// With a NaN operand the comparison fails and B is returned, so the result depends on the
	// argument order: Min(NaN, 1) is 1, but Min(1, NaN) is NaN. Max behaves the same way.
	template<typename T> static constexpr T Min(const T A, const T B) { return A <= B ? A : B; }
	template<typename T> static constexpr T Max(const T A, const T B) { return A >= B ? A : B; }
	// Mixed arithmetic operands (int32 against int64, float against double) meet in their common type.
	template<typename T, typename U, typename = std::enable_if_t<std::is_arithmetic_v<T> && std::is_arithmetic_v<U>>>
	static constexpr std::common_type_t<T, U> Min(const T A, const U B) { using C = std::common_type_t<T, U>; return (C)A <= (C)B ? (C)A : (C)B; }
	// When both operands have the same type, the one-type template above is more specialised and
	// wins. An int32 5 and an int64 7 come here and give an int64 7.
	template<typename T, typename U, typename = std::enable_if_t<std::is_arithmetic_v<T> && std::is_arithmetic_v<U>>>
	static constexpr std::common_type_t<T, U> Max(const T A, const U B) { using C = std::common_type_t<T, U>; return (C)A >= (C)B ? (C)A : (C)B; }
	template<typename T> static constexpr T Min3(const T A, const T B, const T C) { return Min(Min(A, B), C); }
	template<typename T> static constexpr T Max3(const T A, const T B, const T C) { return Max(Max(A, B), C); }
	// Expects MinValue <= MaxValue. NaN fails both comparisons and so returns MaxValue.
	template<typename T> static constexpr T Clamp(const T X, const T MinValue, const T MaxValue)
	{
		return X < MinValue ? MinValue : (X < MaxValue ? X : MaxValue);
	}
	// The lowest value of a signed integer type has no positive counterpart, so callers must not
	// pass it.
	template<typename T> static constexpr T Abs(const T A) { return A < T(0) ? -A : A; }
	template<typename T> static constexpr T Sign(const T A) { return A > T(0) ? T(1) : (A < T(0) ? T(-1) : T(0)); }
	template<typename T> static constexpr T Square(const T A) { return A * A; }
	template<typename T> static constexpr T Cube(const T A) { return A * A * A; }
	// Alpha is not clamped, so values outside [0, 1] extrapolate: Lerp(10.0, 20.0, 1.5) is 25. The
	// cast back to T truncates for integers: Lerp(0, 10, 0.55f) computes 5.5 and returns 5.
	template<typename T, typename U> static constexpr T Lerp(const T& A, const T& B, const U& Alpha)
	{
		return (T)(A + Alpha * (B - A));
	}
	// Subtracting 1 flips the lowest set bit and all bits below it, so only a single-bit value
	// leaves nothing in common: 8 & 7 is 0, 12 & 11 is 8. The first test excludes zero, which
	// would otherwise pass.
	template<typename T> static constexpr bool IsPowerOfTwo(T Value) { return Value > 0 && (Value & (Value - 1)) == 0; }

	template<typename T> static bool IsNaN(T A) { return std::isnan(A); }
	template<typename T> static bool IsFinite(T A) { return std::isfinite(A); }

	// The bound is inclusive, so a Tolerance of 0 asks for exact equality. Two equal infinities
	// still fail, because their difference is NaN.
	static bool IsNearlyEqual(float A, float B, float Tolerance = UE_SMALL_NUMBER) { return std::fabs(A - B) <= Tolerance; }
	static bool IsNearlyEqual(double A, double B, double Tolerance = UE_DOUBLE_SMALL_NUMBER) { return std::fabs(A - B) <= Tolerance; }
	static bool IsNearlyZero(float Value, float Tolerance = UE_SMALL_NUMBER) { return std::fabs(Value) <= Tolerance; }
	static bool IsNearlyZero(double Value, double Tolerance = UE_DOUBLE_SMALL_NUMBER) { return std::fabs(Value) <= Tolerance; }

	// Conversions to int saturate instead of being undefined for out-of-range or NaN input, since
	// the values may come from the wire.
	static int32 TruncToInt32(double F) { return SaturateToInt32(std::trunc(F)); }
	// Floor goes towards negative infinity and truncation towards zero: -1.5 becomes -2 here but
	// -1 in TruncToInt32.
	static int32 FloorToInt32(double F) { return SaturateToInt32(std::floor(F)); }
	static int32 CeilToInt32(double F) { return SaturateToInt32(std::ceil(F)); }
	// Halves round upwards, not away from zero: 2.5 gives 3 and -2.5 gives -2, where std::round
	// would give -3.
	static int32 RoundToInt32(double F) { return SaturateToInt32(std::floor(F + 0.5)); }
	static int64 TruncToInt64(double F) { return SaturateToInt64(std::trunc(F)); }
	static int64 FloorToInt64(double F) { return SaturateToInt64(std::floor(F)); }
	static int64 RoundToInt64(double F) { return SaturateToInt64(std::floor(F + 0.5)); }
	static int32 TruncToInt(double F) { return TruncToInt32(F); }
	static int32 FloorToInt(double F) { return FloorToInt32(F); }
	static int32 CeilToInt(double F) { return CeilToInt32(F); }
	static int32 RoundToInt(double F) { return RoundToInt32(F); }
	// The variants that return float or double do not saturate; NaN and infinity pass through.
	static float TruncToFloat(float F) { return std::trunc(F); }
	static double TruncToDouble(double F) { return std::trunc(F); }
	static float FloorToFloat(float F) { return std::floor(F); }
	static double FloorToDouble(double F) { return std::floor(F); }
	static float CeilToFloat(float F) { return std::ceil(F); }
	static double CeilToDouble(double F) { return std::ceil(F); }
	static float RoundToFloat(float F) { return std::floor(F + 0.5f); }
	static double RoundToDouble(double F) { return std::floor(F + 0.5); }
	// Measured from the floor, so a negative input gives a positive fraction: -1.25 - (-2) is
	// 0.75.
	static float Frac(float F) { return F - std::floor(F); }
	static double Frac(double F) { return F - std::floor(F); }

	static float Sqrt(float F) { return std::sqrt(F); }
	static double Sqrt(double F) { return std::sqrt(F); }
	static float InvSqrt(float F) { return 1.0f / std::sqrt(F); }
	static double InvSqrt(double F) { return 1.0 / std::sqrt(F); }
	static float Pow(float A, float B) { return std::pow(A, B); }
	static double Pow(double A, double B) { return std::pow(A, B); }
	static float Loge(float F) { return std::log(F); }
	static double Loge(double F) { return std::log(F); }
	static float Log2(float F) { return std::log2(F); }
	static double Log2(double F) { return std::log2(F); }
	static float LogX(float Base, float F) { return std::log(F) / std::log(Base); }
	static double LogX(double Base, double F) { return std::log(F) / std::log(Base); }
	static float Exp(float F) { return std::exp(F); }
	static double Exp(double F) { return std::exp(F); }
	static float Exp2(float F) { return std::exp2(F); }
	static double Exp2(double F) { return std::exp2(F); }
	static float Sin(float F) { return std::sin(F); }
	static double Sin(double F) { return std::sin(F); }
	static float Cos(float F) { return std::cos(F); }
	static double Cos(double F) { return std::cos(F); }
	static float Tan(float F) { return std::tan(F); }
	static double Tan(double F) { return std::tan(F); }
	static float Asin(float F) { return std::asin(Clamp(F, -1.0f, 1.0f)); }
	static double Asin(double F) { return std::asin(Clamp(F, -1.0, 1.0)); }
	static float Acos(float F) { return std::acos(Clamp(F, -1.0f, 1.0f)); }
	// Rounding can push a cosine slightly past 1, for which std::acos returns NaN; the clamp turns
	// that into an angle of 0. FQuat::GetAngle relies on this when it passes W directly.
	static double Acos(double F) { return std::acos(Clamp(F, -1.0, 1.0)); }
	static float Atan(float F) { return std::atan(F); }
	static double Atan(double F) { return std::atan(F); }
	static float Atan2(float Y, float X) { return std::atan2(Y, X); }
	static double Atan2(double Y, double X) { return std::atan2(Y, X); }
	// Both pointers are written unconditionally, so neither may be null.
	static void SinCos(float* ScalarSin, float* ScalarCos, float Value) { *ScalarSin = std::sin(Value); *ScalarCos = std::cos(Value); }
	static void SinCos(double* ScalarSin, double* ScalarCos, double Value) { *ScalarSin = std::sin(Value); *ScalarCos = std::cos(Value); }

	/** Remainder of X / Y with the sign of X; 0 when Y is (nearly) zero, where the C runtime gives NaN. */
	static float Fmod(float X, float Y) { return std::fabs(Y) <= 1.e-8f ? 0.0f : std::fmod(X, Y); }
	// The sign of X survives, so Fmod(-30, 360) is -30; FRotator::ClampAxis adds 360 afterwards to
	// get 330.
	static double Fmod(double X, double Y) { return std::fabs(Y) <= 1.e-8 ? 0.0 : std::fmod(X, Y); }

	template<typename T> static constexpr T RadiansToDegrees(const T& Rad) { return Rad * (T)(180.0 / UE_DOUBLE_PI); }
	// The factor is cast to T before multiplying, so T must be a floating-point type; for an
	// integer it would be 0.
	template<typename T> static constexpr T DegreesToRadians(const T& Deg) { return Deg * (T)(UE_DOUBLE_PI / 180.0); }

	template<typename T> static T GetMappedRangeValueClamped(T InMin, T InMax, T OutMin, T OutMax, T Value)
	{
		const T Range = InMax - InMin;
		// An empty input range maps to OutMin instead of dividing by zero. Otherwise, mapping 2.5
		// from [0, 10] to [100, 200] gives Alpha 0.25 and returns 125. A reversed input range also
		// works, since the signs cancel in the division.
		const T Alpha = Range == T(0) ? T(0) : Clamp((Value - InMin) / Range, T(0), T(1));
		return Lerp(OutMin, OutMax, Alpha);
	}

	/** Nonzero when Value lies in [Min, Max). */
	template<typename T> static constexpr bool IsWithin(const T& Value, const T& MinValue, const T& MaxValue) { return Value >= MinValue && Value < MaxValue; }
	template<typename T> static constexpr bool IsWithinInclusive(const T& Value, const T& MinValue, const T& MaxValue) { return Value >= MinValue && Value <= MaxValue; }

	// Random numbers from the run's seeded source (FGlobalRandom). Rand and SRand share it.
	/** A value in [0, RAND_MAX_VALUE]. */
	static int32 Rand();
	/** Seeds the shared source; RandInit and SRandInit are the same here. */
	static void RandInit(int32 Seed);
	static void SRandInit(int32 Seed);
	static int32 GetRandSeed();
	/** A fraction in [0, 1). */
	static float SRand();
	static float FRand();
	/** An integer in [Min, Max] (Min when Max < Min). */
	static int32 RandRange(int32 Min, int32 Max);
	static int64 RandRange(int64 Min, int64 Max);
	// The argument types choose the overload: RandRange(0, 1) draws an integer and can return 1,
	// while RandRange(0.0f, 1.0f) scales a fraction.
	static float RandRange(float InMin, float InMax) { return FRandRange(InMin, InMax); }
	static double RandRange(double InMin, double InMax) { return FRandRange(InMin, InMax); }
	static float FRandRange(float InMin, float InMax) { return InMin + (InMax - InMin) * FRand(); }
	// The fraction is a widened float from a single FRand draw, so the result has no finer steps
	// than that float provides.
	static double FRandRange(double InMin, double InMax) { return InMin + (InMax - InMin) * (double)FRand(); }
	/** An integer in [0, A) (0 when A <= 0). */
	static int32 RandHelper(int32 A);
	static bool RandBool() { return RandRange(0, 1) == 1; }

	static constexpr int32 RAND_MAX_VALUE = 0x7fffffff;

private:
	static int32 SaturateToInt32(double F)
	{
		// Only NaN differs from itself. It must be caught first, because it would fail both range
		// tests below and reach the cast, which is undefined for it.
		if (!(F == F)) { return 0; }
		if (F >= 2147483647.0) { return MAX_int32; }
		if (F <= -2147483648.0) { return MIN_int32; }
		return (int32)F;
	}
	static int64 SaturateToInt64(double F)
	{
		if (!(F == F)) { return 0; }
		// This literal rounds to 2^63 as a double, one past MAX_int64. Using >= therefore catches
		// the first value that does not fit, and the next lower double, 2^63 - 1024, still casts
		// exactly.
		if (F >= 9223372036854775807.0) { return MAX_int64; }
		if (F <= -9223372036854775808.0) { return MIN_int64; }
		return (int64)F;
	}
};
