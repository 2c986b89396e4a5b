// FRotator: an orientation as pitch (about Y, nose up), yaw (about Z, nose right) and roll
// (about X, clockwise seen from behind), in degrees, as in the engine.
#pragma once

#include "CoreTypes.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Serialization/Archive.h"

struct CORE_API FRotator
{
	double Pitch = 0.0;
	double Yaw = 0.0;
	double Roll = 0.0;

	static const FRotator ZeroRotator;

	constexpr FRotator() = default;
	constexpr explicit FRotator(double InF) : Pitch(InF), Yaw(InF), Roll(InF) {}
	constexpr FRotator(double InPitch, double InYaw, double InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
	explicit FRotator(const FQuat& Quat);

	constexpr FRotator operator+(const FRotator& R) const { return FRotator(Pitch + R.Pitch, Yaw + R.Yaw, Roll + R.Roll); }
	constexpr FRotator operator-(const FRotator& R) const { return FRotator(Pitch - R.Pitch, Yaw - R.Yaw, Roll - R.Roll); }
	constexpr FRotator operator*(double Scale) const { return FRotator(Pitch * Scale, Yaw * Scale, Roll * Scale); }
	constexpr FRotator operator-() const { return FRotator(-Pitch, -Yaw, -Roll); }
	FRotator& operator+=(const FRotator& R) { Pitch += R.Pitch; Yaw += R.Yaw; Roll += R.Roll; return *this; }
	FRotator& operator-=(const FRotator& R) { Pitch -= R.Pitch; Yaw -= R.Yaw; Roll -= R.Roll; return *this; }
	FRotator& operator*=(double Scale) { Pitch *= Scale; Yaw *= Scale; Roll *= Scale; return *this; }
	/** Exact comparison; see Equals for one that treats equivalent angles alike. */
	constexpr bool operator==(const FRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }
	constexpr bool operator!=(const FRotator& R) const { return !(*this == R); }

	/** Whether the angles match within the tolerance, treating angles 360 degrees apart as equal. */
	bool Equals(const FRotator& R, double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(NormalizeAxis(Pitch - R.Pitch)) <= Tolerance
			&& FMath::Abs(NormalizeAxis(Yaw - R.Yaw)) <= Tolerance
			&& FMath::Abs(NormalizeAxis(Roll - R.Roll)) <= Tolerance;
	}
	bool IsNearlyZero(double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(NormalizeAxis(Pitch)) <= Tolerance && FMath::Abs(NormalizeAxis(Yaw)) <= Tolerance
			&& FMath::Abs(NormalizeAxis(Roll)) <= Tolerance;
	}
	bool IsZero() const { return ClampAxis(Pitch) == 0.0 && ClampAxis(Yaw) == 0.0 && ClampAxis(Roll) == 0.0; }
	bool ContainsNaN() const { return !FMath::IsFinite(Pitch) || !FMath::IsFinite(Yaw) || !FMath::IsFinite(Roll); }

	/** Each angle into (-180, 180]. */
	void Normalize() { Pitch = NormalizeAxis(Pitch); Yaw = NormalizeAxis(Yaw); Roll = NormalizeAxis(Roll); }
	FRotator GetNormalized() const { FRotator R(*this); R.Normalize(); return R; }
	/** Each angle into [0, 360). */
	FRotator GetDenormalized() const { return FRotator(ClampAxis(Pitch), ClampAxis(Yaw), ClampAxis(Roll)); }
	FRotator Clamp() const { return GetDenormalized(); }
	FRotator GetInverse() const;

	FQuat Quaternion() const;
	/** The direction the rotation points X to. */
	FVector Vector() const;
	/** (Roll, Pitch, Yaw) as a vector, the engine's Euler order. */
	FVector Euler() const { return FVector(Roll, Pitch, Yaw); }
	FVector RotateVector(const FVector& V) const;
	FVector UnrotateVector(const FVector& V) const;

	/** "P=%f Y=%f R=%f" */
	FString ToString() const;
	bool InitFromString(const FString& InSourceString);

	/** An angle into [0, 360). */
	static double ClampAxis(double Angle)
	{
		Angle = FMath::Fmod(Angle, 360.0);
		if (Angle < 0.0)
		{
			Angle += 360.0;
		}
		return Angle >= 360.0 ? 0.0 : Angle;
	}
	/** An angle into (-180, 180]. */
	static double NormalizeAxis(double Angle)
	{
		Angle = ClampAxis(Angle);
		if (Angle > 180.0)
		{
			Angle -= 360.0;
		}
		return Angle;
	}
	static FRotator MakeFromEuler(const FVector& Euler) { return FRotator(Euler.Y, Euler.Z, Euler.X); }

	bool Serialize(FArchive& Ar) { Ar << *this; return true; }
	friend FArchive& operator<<(FArchive& Ar, FRotator& R) { return Ar << R.Pitch << R.Yaw << R.Roll; }
};

inline const FRotator FRotator::ZeroRotator(0.0, 0.0, 0.0);

inline FString LexToString(const FRotator& R) { return R.ToString(); }
