// FVector: a 3D vector of doubles (X forward, Y right, Z up, as in the engine).
#pragma once

#include "CoreTypes.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Serialization/Archive.h"
#include "Templates/TypeHash.h"

// Holds three doubles and offers arithmetic, measurement, comparison, normalization, serialization
// and hashing on them. Many named functions rest on a few primitives: CrossProduct and DotProduct
// forward to ^ and |, Size and Dist take the root of SizeSquared and DistSquared, and Component
// goes through the subscript operators. Binary operators return new values, while compound
// assignments, Set and Normalize change the object in place. The layout, three doubles without
// padding, is what the size assertion and the serialization traits after the struct rely on, so a
// new field affects them, the archive operator and the hash.
struct CORE_API FVector
{
	double X = 0.0;
	double Y = 0.0;
	double Z = 0.0;

	static const FVector ZeroVector;
	static const FVector OneVector;
	static const FVector UpVector;
	static const FVector DownVector;
	static const FVector ForwardVector;
	static const FVector BackwardVector;
	static const FVector RightVector;
	static const FVector LeftVector;
	static const FVector XAxisVector;
	static const FVector YAxisVector;
	static const FVector ZAxisVector;

	constexpr FVector() = default;
	// Explicit, so a lone number never becomes a vector unasked: V == 2.0 does not compile, rather
	// than comparing with (2, 2, 2).
	constexpr explicit FVector(double InF) : X(InF), Y(InF), Z(InF) {}
	constexpr FVector(double InX, double InY, double InZ) : X(InX), Y(InY), Z(InZ) {}
	FVector(const FVector2D& V, double InZ);
	explicit FVector(const FLinearColor& Color);

	void Set(double InX, double InY, double InZ) { X = InX; Y = InY; Z = InZ; }

	constexpr FVector operator+(const FVector& V) const { return FVector(X + V.X, Y + V.Y, Z + V.Z); }
	constexpr FVector operator-(const FVector& V) const { return FVector(X - V.X, Y - V.Y, Z - V.Z); }
	// Works per component: (1, 2, 3) * (4, 5, 6) is (4, 10, 18), whereas the dot product of the
	// two is 32.
	constexpr FVector operator*(const FVector& V) const { return FVector(X * V.X, Y * V.Y, Z * V.Z); }
	// Divisors are not tested: under IEEE rules a zero component in V gives an infinity, or NaN
	// for 0/0.
	constexpr FVector operator/(const FVector& V) const { return FVector(X / V.X, Y / V.Y, Z / V.Z); }
	constexpr FVector operator*(double Scale) const { return FVector(X * Scale, Y * Scale, Z * Scale); }
	constexpr FVector operator/(double Scale) const { return FVector(X / Scale, Y / Scale, Z / Scale); }
	constexpr FVector operator+(double Bias) const { return FVector(X + Bias, Y + Bias, Z + Bias); }
	constexpr FVector operator-(double Bias) const { return FVector(X - Bias, Y - Bias, Z - Bias); }
	constexpr FVector operator-() const { return FVector(-X, -Y, -Z); }
	FVector& operator+=(const FVector& V) { X += V.X; Y += V.Y; Z += V.Z; return *this; }
	FVector& operator-=(const FVector& V) { X -= V.X; Y -= V.Y; Z -= V.Z; return *this; }
	FVector& operator*=(const FVector& V) { X *= V.X; Y *= V.Y; Z *= V.Z; return *this; }
	FVector& operator/=(const FVector& V) { X /= V.X; Y /= V.Y; Z /= V.Z; return *this; }
	FVector& operator*=(double Scale) { X *= Scale; Y *= Scale; Z *= Scale; return *this; }
	FVector& operator/=(double Scale) { X /= Scale; Y /= Scale; Z /= Scale; return *this; }
	/** Cross product. */
	constexpr FVector operator^(const FVector& V) const { return FVector(Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X); }
	/** Dot product. */
	constexpr double operator|(const FVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; }
	/** Exact comparison; see Equals for a tolerance. */
	constexpr bool operator==(const FVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	// Negating == means that a vector with a NaN component is unequal even to itself.
	constexpr bool operator!=(const FVector& V) const { return !(*this == V); }

	// Index is not range checked: 0 is X, 1 is Y and every other value yields Z, so callers must
	// keep to 0..2.
	double& operator[](int32 Index) { return Index == 0 ? X : (Index == 1 ? Y : Z); }
	double operator[](int32 Index) const { return Index == 0 ? X : (Index == 1 ? Y : Z); }
	double& Component(int32 Index) { return (*this)[Index]; }
	double Component(int32 Index) const { return (*this)[Index]; }

	// The named form avoids the low precedence of the operators: A ^ B + C parses as A ^ (B + C).
	// Order matters, since swapping A and B flips the sign; forward cross right is up.
	static constexpr FVector CrossProduct(const FVector& A, const FVector& B) { return A ^ B; }
	static constexpr double DotProduct(const FVector& A, const FVector& B) { return A | B; }
	static double Dist(const FVector& A, const FVector& B) { return FMath::Sqrt(DistSquared(A, B)); }
	static double Distance(const FVector& A, const FVector& B) { return Dist(A, B); }
	// Needs no square root, so it can be constexpr and suits range checks: compare with the
	// squared radius, 25 for a range of 5.
	static constexpr double DistSquared(const FVector& A, const FVector& B)
	{
		return (B.X - A.X) * (B.X - A.X) + (B.Y - A.Y) * (B.Y - A.Y) + (B.Z - A.Z) * (B.Z - A.Z);
	}
	// Ignores Z: from the origin to (3, 4, 12) this gives 5, where Dist gives 13.
	static double Dist2D(const FVector& A, const FVector& B) { return FMath::Sqrt(DistSquared2D(A, B)); }
	static double DistXY(const FVector& A, const FVector& B) { return Dist2D(A, B); }
	static constexpr double DistSquared2D(const FVector& A, const FVector& B) { return (B.X - A.X) * (B.X - A.X) + (B.Y - A.Y) * (B.Y - A.Y); }

	double Size() const { return FMath::Sqrt(SizeSquared()); }
	double Length() const { return Size(); }
	constexpr double SizeSquared() const { return X * X + Y * Y + Z * Z; }
	constexpr double SquaredLength() const { return SizeSquared(); }
	double Size2D() const { return FMath::Sqrt(SizeSquared2D()); }
	constexpr double SizeSquared2D() const { return X * X + Y * Y; }
	double GetMax() const { return FMath::Max(FMath::Max(X, Y), Z); }
	double GetMin() const { return FMath::Min(FMath::Min(X, Y), Z); }
	// Compares magnitudes, unlike GetMax: for (-5, 2, 1) this returns 5 and GetMax returns 2. The
	// sign of the winning component is lost.
	double GetAbsMax() const { return FMath::Max(FMath::Max(FMath::Abs(X), FMath::Abs(Y)), FMath::Abs(Z)); }
	double GetAbsMin() const { return FMath::Min(FMath::Min(FMath::Abs(X), FMath::Abs(Y)), FMath::Abs(Z)); }
	FVector GetAbs() const { return FVector(FMath::Abs(X), FMath::Abs(Y), FMath::Abs(Z)); }
	// Zero counts as positive, so no component of the result is ever 0: (-3, 0, 2) gives (-1, 1,
	// 1).
	FVector GetSignVector() const { return FVector(X >= 0 ? 1.0 : -1.0, Y >= 0 ? 1.0 : -1.0, Z >= 0 ? 1.0 : -1.0); }
	// Picks per axis, so the result may equal neither input: (1, 5, 3) and (4, 2, 3) give (1, 2,
	// 3). Together with ComponentMax this yields the corners of a bounding box.
	FVector ComponentMin(const FVector& Other) const { return FVector(FMath::Min(X, Other.X), FMath::Min(Y, Other.Y), FMath::Min(Z, Other.Z)); }
	FVector ComponentMax(const FVector& Other) const { return FVector(FMath::Max(X, Other.X), FMath::Max(Y, Other.Y), FMath::Max(Z, Other.Z)); }

	// Tolerance bounds each axis separately and inclusively, not the distance: with a tolerance of
	// 1, vectors that differ by (1, 1, 1) are equal though about 1.73 apart.
	bool Equals(const FVector& V, double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance && FMath::Abs(Z - V.Z) <= Tolerance;
	}
	bool AllComponentsEqual(double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		// All three pairs are tested because closeness does not carry over: with a tolerance of 1,
		// (0, -1, 1) passes the first two tests, yet Y and Z differ by 2.
		return FMath::Abs(X - Y) <= Tolerance && FMath::Abs(X - Z) <= Tolerance && FMath::Abs(Y - Z) <= Tolerance;
	}
	bool IsNearlyZero(double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(X) <= Tolerance && FMath::Abs(Y) <= Tolerance && FMath::Abs(Z) <= Tolerance;
	}
	constexpr bool IsZero() const { return X == 0.0 && Y == 0.0 && Z == 0.0; }
	// The tolerance applies to the squared length, which avoids a root but roughly doubles the
	// error near 1: a length of 1.01 is off by 0.0201 here.
	bool IsUnit(double LengthSquaredTolerance = UE_KINDA_SMALL_NUMBER) const { return FMath::Abs(1.0 - SizeSquared()) < LengthSquaredTolerance; }
	bool IsNormalized() const { return FMath::Abs(1.0 - SizeSquared()) < UE_THRESH_VECTOR_NORMALIZED; }
	// Infinite components count too, as the test is for finite values and not just for NaN.
	bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z); }

	/** Scales to unit length; false (and unchanged) when too short to have a direction. */
	bool Normalize(double Tolerance = UE_SMALL_NUMBER);
	/** The unit vector in this direction, or zero when too short to have one. */
	FVector GetSafeNormal(double Tolerance = UE_SMALL_NUMBER) const;
	FVector GetSafeNormal2D(double Tolerance = UE_SMALL_NUMBER) const;
	// Requires a non-zero length, which is not checked: for the zero vector Scale is infinite and
	// 0 times infinity makes every component NaN. GetSafeNormal covers short vectors.
	FVector GetUnsafeNormal() const { const double Scale = 1.0 / Size(); return *this * Scale; }
	FVector GetClampedToSize(double Min, double Max) const;
	FVector GetClampedToMaxSize(double MaxSize) const;
	/** The part of this vector along A. */
	FVector ProjectOnTo(const FVector& A) const { const double S = A.SizeSquared(); return S == 0.0 ? ZeroVector : A * ((*this | A) / S); }

	/** The rotation that points X along this vector (no roll). */
	FRotator Rotation() const;
	FRotator ToOrientationRotator() const;
	FQuat ToOrientationQuat() const;

	/** "X=%3.3f Y=%3.3f Z=%3.3f" */
	FString ToString() const;
	/** Reads the ToString form back ("X= Y= Z=" in any order, letter case ignored). */
	bool InitFromString(const FString& InSourceString);

	// Returns true whatever happens in the archive, so the result says nothing about read or write
	// errors.
	bool Serialize(FArchive& Ar) { Ar << *this; return true; }
	// The order X, Y, Z is the stored format; changing it would misread existing data. V is
	// non-const because a loading archive writes into it.
	friend FArchive& operator<<(FArchive& Ar, FVector& V) { return Ar << V.X << V.Y << V.Z; }
	friend uint32 GetTypeHash(const FVector& V)
	{
		// Uses the exact components, in line with ==. Vectors that match only through Equals can
		// hash differently, so they do not serve as the same map key.
		return HashCombine(HashCombine(GetTypeHash(V.X), GetTypeHash(V.Y)), GetTypeHash(V.Z));
	}
};

// Defined after the struct because FVector is still incomplete inside its own body; inline lets
// several source files include the header without duplicate definitions.
inline const FVector FVector::ZeroVector(0.0, 0.0, 0.0);
inline const FVector FVector::OneVector(1.0, 1.0, 1.0);
inline const FVector FVector::UpVector(0.0, 0.0, 1.0);
inline const FVector FVector::DownVector(0.0, 0.0, -1.0);
inline const FVector FVector::ForwardVector(1.0, 0.0, 0.0);
inline const FVector FVector::BackwardVector(-1.0, 0.0, 0.0);
inline const FVector FVector::RightVector(0.0, 1.0, 0.0);
inline const FVector FVector::LeftVector(0.0, -1.0, 0.0);
// The axis names repeat the values of ForwardVector, RightVector and UpVector.
inline const FVector FVector::XAxisVector(1.0, 0.0, 0.0);
inline const FVector FVector::YAxisVector(0.0, 1.0, 0.0);
inline const FVector FVector::ZAxisVector(0.0, 0.0, 1.0);

// A member operator cannot have a double on its left, so 2.0 * V needs this free function.
inline constexpr FVector operator*(double Scale, const FVector& V) { return V * Scale; }

static_assert(sizeof(FVector) == 24, "FVector is three packed doubles");
// Lets arrays be serialized as one memory block, which is valid only while the bytes in memory
// match what the archive operator writes field by field.
template<> struct TCanBulkSerialize<FVector> { static constexpr bool Value = true; };
// Three doubles of 8 bytes each; must change along with what the archive operator writes.
template<> struct TArchiveMinSize<FVector> { static constexpr int64 Value = 24; };

// Inherits the three decimals of ToString, so 1.23456 becomes 1.235 and the text is not an exact
// copy.
inline FString LexToString(const FVector& V) { return V.ToString(); }
