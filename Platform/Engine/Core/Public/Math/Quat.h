// FQuat: a rotation quaternion of doubles. A * B is the rotation that applies B first, then A.
#pragma once

#include "CoreTypes.h"
#include "Math/MathFwd.h"
#include "Math/Rotator.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Serialization/Archive.h"

struct CORE_API FQuat
{
	double X = 0.0;
	double Y = 0.0;
	double Z = 0.0;
	double W = 1.0;

	static const FQuat Identity;

	/** The identity rotation. */
	constexpr FQuat() = default;
	constexpr FQuat(double InX, double InY, double InZ, double InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
	explicit FQuat(const FRotator& R);
	/** A rotation of AngleRad radians about the unit Axis. */
	FQuat(const FVector& Axis, double AngleRad);

	/** Hamilton product: the rotation Q followed by this one. */
	FQuat operator*(const FQuat& Q) const
	{
		return FQuat(
			W * Q.X + X * Q.W + Y * Q.Z - Z * Q.Y,
			W * Q.Y - X * Q.Z + Y * Q.W + Z * Q.X,
			W * Q.Z + X * Q.Y - Y * Q.X + Z * Q.W,
			W * Q.W - X * Q.X - Y * Q.Y - Z * Q.Z);
	}
	FQuat& operator*=(const FQuat& Q) { *this = *this * Q; return *this; }
	/** Rotates a vector. */
	FVector operator*(const FVector& V) const { return RotateVector(V); }
	FQuat operator*(double Scale) const { return FQuat(X * Scale, Y * Scale, Z * Scale, W * Scale); }
	FQuat operator+(const FQuat& Q) const { return FQuat(X + Q.X, Y + Q.Y, Z + Q.Z, W + Q.W); }
	FQuat operator-(const FQuat& Q) const { return FQuat(X - Q.X, Y - Q.Y, Z - Q.Z, W - Q.W); }
	FQuat operator-() const { return FQuat(-X, -Y, -Z, -W); }
	/** Dot product of the four components. */
	double operator|(const FQuat& Q) const { return X * Q.X + Y * Q.Y + Z * Q.Z + W * Q.W; }
	/** Exact comparison of the components; see Equals for a rotation comparison. */
	constexpr bool operator==(const FQuat& Q) const { return X == Q.X && Y == Q.Y && Z == Q.Z && W == Q.W; }
	constexpr bool operator!=(const FQuat& Q) const { return !(*this == Q); }

	/** Whether both describe the same rotation within the tolerance (Q and -Q are the same rotation). */
	bool Equals(const FQuat& Q, double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return (FMath::Abs(X - Q.X) <= Tolerance && FMath::Abs(Y - Q.Y) <= Tolerance && FMath::Abs(Z - Q.Z) <= Tolerance
				&& FMath::Abs(W - Q.W) <= Tolerance)
			|| (FMath::Abs(X + Q.X) <= Tolerance && FMath::Abs(Y + Q.Y) <= Tolerance && FMath::Abs(Z + Q.Z) <= Tolerance
				&& FMath::Abs(W + Q.W) <= Tolerance);
	}
	bool IsIdentity(double Tolerance = UE_SMALL_NUMBER) const { return Equals(Identity, Tolerance); }

	double Size() const { return FMath::Sqrt(SizeSquared()); }
	double SizeSquared() const { return X * X + Y * Y + Z * Z + W * W; }
	bool IsNormalized() const { return FMath::Abs(1.0 - SizeSquared()) < UE_THRESH_QUAT_NORMALIZED; }
	/** Scales to unit length; becomes the identity when too short. */
	void Normalize(double Tolerance = UE_SMALL_NUMBER);
	FQuat GetNormalized(double Tolerance = UE_SMALL_NUMBER) const { FQuat Q(*this); Q.Normalize(Tolerance); return Q; }
	bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z) || !FMath::IsFinite(W); }

	/** The opposite rotation of a unit quaternion. */
	FQuat Inverse() const { return FQuat(-X, -Y, -Z, W); }
	FVector RotateVector(const FVector& V) const
	{
		// v' = v + 2w(q x v) + q x (2 q x v)
		const FVector Q(X, Y, Z);
		const FVector T = (Q ^ V) * 2.0;
		return V + T * W + (Q ^ T);
	}
	FVector UnrotateVector(const FVector& V) const { return Inverse().RotateVector(V); }

	FRotator Rotator() const;
	/** (Roll, Pitch, Yaw) in degrees. */
	FVector Euler() const { return Rotator().Euler(); }
	static FQuat MakeFromEuler(const FVector& Euler) { return FRotator::MakeFromEuler(Euler).Quaternion(); }
	static FQuat MakeFromRotator(const FRotator& R) { return R.Quaternion(); }

	FVector GetAxisX() const { return RotateVector(FVector(1.0, 0.0, 0.0)); }
	FVector GetAxisY() const { return RotateVector(FVector(0.0, 1.0, 0.0)); }
	FVector GetAxisZ() const { return RotateVector(FVector(0.0, 0.0, 1.0)); }
	FVector GetForwardVector() const { return GetAxisX(); }
	FVector GetRightVector() const { return GetAxisY(); }
	FVector GetUpVector() const { return GetAxisZ(); }
	FVector Vector() const { return GetAxisX(); }

	/** The rotation angle in radians, in [0, 2 pi]. */
	double GetAngle() const { return 2.0 * FMath::Acos(W); }
	FVector GetRotationAxis() const;
	void ToAxisAndAngle(FVector& Axis, double& Angle) const { Axis = GetRotationAxis(); Angle = GetAngle(); }
	/** The angle in radians between two rotations. */
	double AngularDistance(const FQuat& Q) const;

	/** Spherical interpolation along the shorter arc, normalised. */
	static FQuat Slerp(const FQuat& A, const FQuat& B, double Alpha);

	/** "X=%.9f Y=%.9f Z=%.9f W=%.9f" */
	FString ToString() const;

	bool Serialize(FArchive& Ar) { Ar << *this; return true; }
	friend FArchive& operator<<(FArchive& Ar, FQuat& Q) { return Ar << Q.X << Q.Y << Q.Z << Q.W; }
};

inline const FQuat FQuat::Identity(0.0, 0.0, 0.0, 1.0);

inline FString LexToString(const FQuat& Q) { return Q.ToString(); }
