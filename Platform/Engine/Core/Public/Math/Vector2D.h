// FVector2D: a 2D vector of doubles.
#pragma once

#include "CoreTypes.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Serialization/Archive.h"

// Holds a pair of doubles with the arithmetic, measurement, comparison and serialization that go
// with it. Size and Distance take the root of SizeSquared and DistSquared, and the named products
// forward to | and ^. Unlike the 3D cross product, ^ returns a single number here. Operators build
// new values; only compound assignments, direct field writes and a loading archive change an
// existing one.
struct CORE_API FVector2D
{
	double X = 0.0;
	double Y = 0.0;

	static const FVector2D ZeroVector;
	// Has 1 in both components, so its length is about 1.414 and not 1; it is no normalized
	// direction.
	static const FVector2D UnitVector;

	constexpr FVector2D() = default;
	constexpr explicit FVector2D(double InF) : X(InF), Y(InF) {}
	constexpr FVector2D(double InX, double InY) : X(InX), Y(InY) {}

	constexpr FVector2D operator+(const FVector2D& V) const { return FVector2D(X + V.X, Y + V.Y); }
	constexpr FVector2D operator-(const FVector2D& V) const { return FVector2D(X - V.X, Y - V.Y); }
	constexpr FVector2D operator*(const FVector2D& V) const { return FVector2D(X * V.X, Y * V.Y); }
	constexpr FVector2D operator/(const FVector2D& V) const { return FVector2D(X / V.X, Y / V.Y); }
	constexpr FVector2D operator*(double Scale) const { return FVector2D(X * Scale, Y * Scale); }
	constexpr FVector2D operator/(double Scale) const { return FVector2D(X / Scale, Y / Scale); }
	constexpr FVector2D operator-() const { return FVector2D(-X, -Y); }
	FVector2D& operator+=(const FVector2D& V) { X += V.X; Y += V.Y; return *this; }
	FVector2D& operator-=(const FVector2D& V) { X -= V.X; Y -= V.Y; return *this; }
	FVector2D& operator*=(double Scale) { X *= Scale; Y *= Scale; return *this; }
	FVector2D& operator/=(double Scale) { X /= Scale; Y /= Scale; return *this; }
	/** Dot product. */
	constexpr double operator|(const FVector2D& V) const { return X * V.X + Y * V.Y; }
	/** Cross product (the Z of the 3D cross product). */
	constexpr double operator^(const FVector2D& V) const { return X * V.Y - Y * V.X; }
	constexpr bool operator==(const FVector2D& V) const { return X == V.X && Y == V.Y; }
	constexpr bool operator!=(const FVector2D& V) const { return !(*this == V); }

	static constexpr double DotProduct(const FVector2D& A, const FVector2D& B) { return A | B; }
	// The sign tells the turn from A to B: (1, 0) with (0, 1) gives 1, and the swapped pair gives
	// -1.
	static constexpr double CrossProduct(const FVector2D& A, const FVector2D& B) { return A ^ B; }
	static constexpr double DistSquared(const FVector2D& A, const FVector2D& B) { return (B.X - A.X) * (B.X - A.X) + (B.Y - A.Y) * (B.Y - A.Y); }
	static double Distance(const FVector2D& A, const FVector2D& B) { return FMath::Sqrt(DistSquared(A, B)); }

	double Size() const { return FMath::Sqrt(SizeSquared()); }
	constexpr double SizeSquared() const { return X * X + Y * Y; }
	bool Equals(const FVector2D& V, double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance;
	}
	// Tests each component rather than the length: with a tolerance of 1, (1, 1) passes.
	bool IsNearlyZero(double Tolerance = UE_KINDA_SMALL_NUMBER) const { return FMath::Abs(X) <= Tolerance && FMath::Abs(Y) <= Tolerance; }
	constexpr bool IsZero() const { return X == 0.0 && Y == 0.0; }
	FVector2D GetSafeNormal(double Tolerance = UE_SMALL_NUMBER) const
	{
		const double SquareSum = SizeSquared();
		// Tolerance is compared with the squared length: at 0.25, vectors of length 0.5 or less
		// return zero. The test also keeps the division below away from zero, and a NaN sum fails
		// it and returns zero.
		if (SquareSum > Tolerance)
		{
			// One division serves both components: (3, 4) has a squared length of 25, Scale is 0.2
			// and the result is (0.6, 0.8).
			const double Scale = 1.0 / FMath::Sqrt(SquareSum);
			return FVector2D(X * Scale, Y * Scale);
		}
		return FVector2D(0.0, 0.0);
	}
	double GetMax() const { return FMath::Max(X, Y); }
	double GetMin() const { return FMath::Min(X, Y); }

	/** "X=%3.3f Y=%3.3f" */
	FString ToString() const;

	// X comes before Y in the stored data, 16 bytes in all, and loading depends on that same
	// order.
	friend FArchive& operator<<(FArchive& Ar, FVector2D& V) { return Ar << V.X << V.Y; }
};

inline const FVector2D FVector2D::ZeroVector(0.0, 0.0);
inline const FVector2D FVector2D::UnitVector(1.0, 1.0);

// Lets the scale stand on the left, which a member operator cannot offer.
inline constexpr FVector2D operator*(double Scale, const FVector2D& V) { return V * Scale; }
