// Out-of-line parts of the vector, rotator, quaternion and transform types: the conversions
// between them, text forms, and whatever needs more than one header.
#include "Math/Color.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "Math/Vector2D.h"

#include <cctype>
#include <cstdlib>

namespace
{
	constexpr double DegToRad = UE_DOUBLE_PI / 180.0;
	constexpr double RadToDeg = 180.0 / UE_DOUBLE_PI;

	/** Finds "Key=" (letter case ignored, at the start or after a non-letter) and reads the number after it. */
	bool ParseNamedDouble(const FString& Source, const char* Key, double& Out)
	{
		const std::string& Text = Source.ToStdString();
		const size_t KeyLen = std::char_traits<char>::length(Key);
		// The bound leaves room for the character after the key, which is tested for '=' below.
		for (size_t Pos = 0; Pos + KeyLen < Text.size(); ++Pos)
		{
			if (Pos > 0 && std::isalpha((unsigned char)Text[Pos - 1]))
			{
				continue;
			}
			bool bMatch = true;
			for (size_t I = 0; I < KeyLen && bMatch; ++I)
			{
				bMatch = std::tolower((unsigned char)Text[Pos + I]) == std::tolower((unsigned char)Key[I]);
			}
			if (!bMatch || Text[Pos + KeyLen] != '=')
			{
				continue;
			}
			const char* Start = Text.c_str() + Pos + KeyLen + 1;
			char* End = nullptr;
			const double Value = std::strtod(Start, &End);
			// The first matching key decides: if no number follows it, the search ends and Out
			// keeps its old value.
			if (End == Start)
			{
				return false;
			}
			Out = Value;
			return true;
		}
		return false;
	}

	/** Reads Count comma-separated numbers from Text, false when there are fewer or junk. */
	bool ParseDoubleList(const std::string& Text, double* Out, int32 Count)
	{
		const char* Cursor = Text.c_str();
		for (int32 I = 0; I < Count; ++I)
		{
			char* End = nullptr;
			// Out is filled as the numbers are read, so after a failure it may be partly written
			// and must not be used.
			Out[I] = std::strtod(Cursor, &End);
			if (End == Cursor)
			{
				return false;
			}
			Cursor = End;
			// strtod skips blanks before a number itself; only those before a comma or the end
			// need skipping here.
			while (*Cursor == ' ')
			{
				++Cursor;
			}
			if (I + 1 < Count)
			{
				if (*Cursor != ',')
				{
					return false;
				}
				++Cursor;
			}
		}
		return *Cursor == 0;
	}
}

// FVector

FVector::FVector(const FVector2D& V, double InZ) : X(V.X), Y(V.Y), Z(InZ)
{
}

FVector::FVector(const FLinearColor& Color) : X(Color.R), Y(Color.G), Z(Color.B)
{
}

bool FVector::Normalize(double Tolerance)
{
	const double SquareSum = SizeSquared();
	// Tolerance is compared with the squared length, so 0.01 rejects lengths up to 0.1. A rejected
	// vector is left unchanged.
	if (SquareSum > Tolerance)
	{
		*this *= 1.0 / FMath::Sqrt(SquareSum);
		return true;
	}
	return false;
}

FVector FVector::GetSafeNormal(double Tolerance) const
{
	const double SquareSum = SizeSquared();
	// An exact unit vector is returned as it is, which saves the root and avoids rounding.
	if (SquareSum == 1.0)
	{
		return *this;
	}
	// Unlike Normalize, which keeps a too-short vector, this gives the zero vector.
	if (SquareSum < Tolerance)
	{
		return ZeroVector;
	}
	return *this * (1.0 / FMath::Sqrt(SquareSum));
}

FVector FVector::GetSafeNormal2D(double Tolerance) const
{
	// Z is left out of the length and is zero in the result, so a vertical vector gives zero.
	const double SquareSum = SizeSquared2D();
	if (SquareSum == 1.0)
	{
		return FVector(X, Y, 0.0);
	}
	if (SquareSum < Tolerance)
	{
		return ZeroVector;
	}
	const double Scale = 1.0 / FMath::Sqrt(SquareSum);
	return FVector(X * Scale, Y * Scale, 0.0);
}

FVector FVector::GetClampedToSize(double Min, double Max) const
{
	double VecSize = Size();
	// A vector too short to have a direction stays zero, even when Min is above zero.
	const FVector Dir = VecSize > UE_DOUBLE_SMALL_NUMBER ? *this / VecSize : ZeroVector;
	VecSize = FMath::Clamp(VecSize, Min, Max);
	return Dir * VecSize;
}

FVector FVector::GetClampedToMaxSize(double MaxSize) const
{
	if (MaxSize < UE_DOUBLE_KINDA_SMALL_NUMBER)
	{
		return ZeroVector;
	}
	const double VSq = SizeSquared();
	// Comparing squares avoids a root when no clamping is needed. For (3, 4, 0) and a maximum of
	// 2.5, 25 exceeds 6.25 and the scale is 2.5 / 5, giving (1.5, 2, 0).
	if (VSq > MaxSize * MaxSize)
	{
		return *this * (MaxSize / FMath::Sqrt(VSq));
	}
	return *this;
}

FRotator FVector::Rotation() const
{
	// Pitch is the height against the horizontal length, so it stays within -90 to 90. A direction
	// says nothing about roll, which is set to zero. (1, 0, 1) gives pitch 45 and yaw 0.
	return FRotator(FMath::Atan2(Z, FMath::Sqrt(X * X + Y * Y)) * RadToDeg, FMath::Atan2(Y, X) * RadToDeg, 0.0);
}

FRotator FVector::ToOrientationRotator() const
{
	return Rotation();
}

FQuat FVector::ToOrientationQuat() const
{
	return Rotation().Quaternion();
}

FString FVector::ToString() const
{
	// Only three decimals are written, so reading the text back gives a rounded vector.
	return FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f"), X, Y, Z);
}

bool FVector::InitFromString(const FString& InSourceString)
{
	// Parsed into a temporary so that a missing component leaves this vector as it was.
	FVector Parsed;
	if (!ParseNamedDouble(InSourceString, "X", Parsed.X) || !ParseNamedDouble(InSourceString, "Y", Parsed.Y)
		|| !ParseNamedDouble(InSourceString, "Z", Parsed.Z))
	{
		return false;
	}
	*this = Parsed;
	return true;
}

FString FVector2D::ToString() const
{
	return FString::Printf(TEXT("X=%3.3f Y=%3.3f"), X, Y);
}

// FRotator

FRotator::FRotator(const FQuat& Quat)
{
	*this = Quat.Rotator();
}

FQuat FRotator::Quaternion() const
{
	const double HalfDegToRad = DegToRad / 2.0;
	double SP, SY, SR, CP, CY, CR;
	// Whole turns are removed before halving; otherwise 370 degrees would give the negated
	// quaternion of 10 degrees.
	FMath::SinCos(&SP, &CP, FMath::Fmod(Pitch, 360.0) * HalfDegToRad);
	FMath::SinCos(&SY, &CY, FMath::Fmod(Yaw, 360.0) * HalfDegToRad);
	FMath::SinCos(&SR, &CR, FMath::Fmod(Roll, 360.0) * HalfDegToRad);
	// Roll about X, then pitch about -Y (nose up), then yaw about Z, composed.
	return FQuat(
		CR * SP * SY - SR * CP * CY,
		-CR * SP * CY - SR * CP * SY,
		CR * CP * SY - SR * SP * CY,
		CR * CP * CY + SR * SP * SY);
}

FVector FRotator::Vector() const
{
	double SP, CP, SY, CY;
	FMath::SinCos(&SP, &CP, FMath::Fmod(Pitch, 360.0) * DegToRad);
	FMath::SinCos(&SY, &CY, FMath::Fmod(Yaw, 360.0) * DegToRad);
	// Roll turns about this direction itself, so it plays no part.
	return FVector(CP * CY, CP * SY, SP);
}

FRotator FRotator::GetInverse() const
{
	// Negating the three angles would not undo a combined rotation, because they are applied in a
	// fixed order; the inverse is taken as a quaternion.
	return Quaternion().Inverse().Rotator();
}

FVector FRotator::RotateVector(const FVector& V) const
{
	return Quaternion().RotateVector(V);
}

FVector FRotator::UnrotateVector(const FVector& V) const
{
	return Quaternion().UnrotateVector(V);
}

FString FRotator::ToString() const
{
	return FString::Printf(TEXT("P=%f Y=%f R=%f"), Pitch, Yaw, Roll);
}

bool FRotator::InitFromString(const FString& InSourceString)
{
	FRotator Parsed;
	// The keys are single letters, as ToString writes them. "Pitch=" does not match, because '='
	// must follow the P directly.
	if (!ParseNamedDouble(InSourceString, "P", Parsed.Pitch) || !ParseNamedDouble(InSourceString, "Y", Parsed.Yaw)
		|| !ParseNamedDouble(InSourceString, "R", Parsed.Roll))
	{
		return false;
	}
	*this = Parsed;
	return true;
}

// FQuat

FQuat::FQuat(const FRotator& R)
{
	*this = R.Quaternion();
}

FQuat::FQuat(const FVector& Axis, double AngleRad)
{
	// Axis is used as given, so it must have unit length for a unit quaternion. A quarter turn
	// about Z gives about (0, 0, 0.707, 0.707).
	double S, C;
	FMath::SinCos(&S, &C, 0.5 * AngleRad);
	X = S * Axis.X;
	Y = S * Axis.Y;
	Z = S * Axis.Z;
	W = C;
}

void FQuat::Normalize(double Tolerance)
{
	const double SquareSum = SizeSquared();
	// A quaternion too short to scale becomes the identity, so the result still describes a
	// rotation.
	if (SquareSum >= Tolerance)
	{
		const double Scale = 1.0 / FMath::Sqrt(SquareSum);
		X *= Scale;
		Y *= Scale;
		Z *= Scale;
		W *= Scale;
	}
	else
	{
		*this = Identity;
	}
}

FRotator FQuat::Rotator() const
{
	// For a unit quaternion this is half the sine of the pitch, between -0.5 and 0.5. A pitch of
	// 30 gives 0.25, and the threshold below is reached at about 89.92 degrees.
	const double SingularityTest = Z * X - W * Y;
	const double YawY = 2.0 * (W * Z + X * Y);
	const double YawX = 1.0 - 2.0 * (Y * Y + Z * Z);
	// Near straight up or down pitch, yaw and roll describe the same axis; put it all in yaw.
	constexpr double SingularityThreshold = 0.4999995;

	FRotator Result;
	if (SingularityTest < -SingularityThreshold)
	{
		Result.Pitch = -90.0;
		Result.Yaw = FMath::Atan2(YawY, YawX) * RadToDeg;
		// At this pole only the sum of yaw and roll is determined, and at the other only their
		// difference, so roll is derived from the yaw just chosen.
		Result.Roll = FRotator::NormalizeAxis(-Result.Yaw - 2.0 * FMath::Atan2(X, W) * RadToDeg);
	}
	else if (SingularityTest > SingularityThreshold)
	{
		Result.Pitch = 90.0;
		Result.Yaw = FMath::Atan2(YawY, YawX) * RadToDeg;
		Result.Roll = FRotator::NormalizeAxis(Result.Yaw - 2.0 * FMath::Atan2(X, W) * RadToDeg);
	}
	else
	{
		Result.Pitch = FMath::Asin(2.0 * SingularityTest) * RadToDeg;
		Result.Yaw = FMath::Atan2(YawY, YawX) * RadToDeg;
		Result.Roll = FMath::Atan2(-2.0 * (W * X + Y * Z), 1.0 - 2.0 * (X * X + Y * Y)) * RadToDeg;
	}
	return Result;
}

FVector FQuat::GetRotationAxis() const
{
	// For a unit quaternion this is the length of (X, Y, Z), so dividing by it gives a unit axis.
	// Max keeps the root valid when rounding puts W slightly above 1.
	const double S = FMath::Sqrt(FMath::Max(1.0 - W * W, 0.0));
	if (S >= 0.0001)
	{
		return FVector(X / S, Y / S, Z / S);
	}
	// With almost no rotation the axis is undefined, so X is returned as a fixed choice.
	return FVector(1.0, 0.0, 0.0);
}

double FQuat::AngularDistance(const FQuat& Q) const
{
	// A quaternion and its negation are the same rotation, hence Abs. The next line turns the
	// half-angle cosine into the full angle in radians: 0.7071 gives 2 * 0.5 - 1 = 0, a quarter
	// turn.
	const double InnerProd = FMath::Abs(X * Q.X + Y * Q.Y + Z * Q.Z + W * Q.W);
	return FMath::Acos(2.0 * InnerProd * InnerProd - 1.0);
}

FQuat FQuat::Slerp(const FQuat& A, const FQuat& B, double Alpha)
{
	double CosOmega = A | B;
	// Flipping B when the dot product is negative takes the shorter way round.
	const double Sign = CosOmega < 0.0 ? -1.0 : 1.0;
	CosOmega *= Sign;
	double ScaleA = 1.0 - Alpha;
	double ScaleB = Alpha * Sign;
	// For nearly equal rotations the sine approaches zero and the division would blow up, so the
	// plain linear weights stay; normalising the sum restores unit length.
	if (CosOmega < 0.9999)
	{
		const double Omega = FMath::Acos(CosOmega);
		const double InvSin = 1.0 / FMath::Sin(Omega);
		ScaleA = FMath::Sin((1.0 - Alpha) * Omega) * InvSin;
		ScaleB = FMath::Sin(Alpha * Omega) * InvSin * Sign;
	}
	return FQuat(ScaleA * A.X + ScaleB * B.X, ScaleA * A.Y + ScaleB * B.Y, ScaleA * A.Z + ScaleB * B.Z, ScaleA * A.W + ScaleB * B.W)
		.GetNormalized();
}

FString FQuat::ToString() const
{
	return FString::Printf(TEXT("X=%.9f Y=%.9f Z=%.9f W=%.9f"), X, Y, Z, W);
}

// FTransform

FVector FTransform::GetSafeScaleReciprocal(const FVector& InScale, double Tolerance)
{
	// An axis with almost no scale gets 0 instead of a huge or infinite reciprocal.
	return FVector(
		FMath::Abs(InScale.X) <= Tolerance ? 0.0 : 1.0 / InScale.X,
		FMath::Abs(InScale.Y) <= Tolerance ? 0.0 : 1.0 / InScale.Y,
		FMath::Abs(InScale.Z) <= Tolerance ? 0.0 : 1.0 / InScale.Z);
}

FTransform FTransform::operator*(const FTransform& Other) const
{
	// p -> Other(this(p)) = Other.R * (Other.S * (R * (S * p) + T)) + Other.T
	FTransform Result;
	// Quaternion products apply the right-hand side first, so this rotation acts before Other's.
	Result.Rotation = Other.Rotation * Rotation;
	Result.Scale3D = Scale3D * Other.Scale3D;
	// Translation (1, 0, 0) under an Other with scale 2, yaw 90 and translation (0, 0, 5) becomes
	// (2, 0, 0), then (0, 2, 0), then (0, 2, 5).
	Result.Translation = Other.Rotation.RotateVector(Other.Scale3D * Translation) + Other.Translation;
	return Result;
}

FTransform FTransform::GetRelativeTransform(const FTransform& Other) const
{
	const FVector SafeRecipScale3D = GetSafeScaleReciprocal(Other.Scale3D);
	const FQuat InverseRotation = Other.Rotation.Inverse();
	FTransform Result;
	Result.Scale3D = Scale3D * SafeRecipScale3D;
	Result.Rotation = InverseRotation * Rotation;
	// Undoes the steps of operator* in reverse order: translation, rotation, then scale. With no
	// near-zero scale in Other, the result times Other gives back this translation.
	Result.Translation = InverseRotation.RotateVector(Translation - Other.Translation) * SafeRecipScale3D;
	return Result;
}

FString FTransform::ToString() const
{
	const FRotator R = Rotator();
	return FString::Printf(TEXT("%f,%f,%f|%f,%f,%f|%f,%f,%f"), Translation.X, Translation.Y, Translation.Z, R.Pitch, R.Yaw, R.Roll,
		Scale3D.X, Scale3D.Y, Scale3D.Z);
}

bool FTransform::InitFromString(const FString& InSourceString)
{
	TArray<FString> Parts;
	// Empty parts are kept, so a trailing bar makes four parts and is rejected.
	InSourceString.ParseIntoArray(Parts, TEXT("|"), false);
	if (Parts.Num() != 3)
	{
		return false;
	}
	double T[3];
	double R[3];
	double S[3];
	if (!ParseDoubleList(Parts[0].ToStdString(), T, 3) || !ParseDoubleList(Parts[1].ToStdString(), R, 3)
		|| !ParseDoubleList(Parts[2].ToStdString(), S, 3))
	{
		return false;
	}
	// Reached only when all nine numbers were read, so bad text leaves the transform unchanged.
	// The middle list is pitch, yaw, roll in degrees, matching ToString.
	SetComponents(FRotator(R[0], R[1], R[2]).Quaternion(), FVector(T[0], T[1], T[2]), FVector(S[0], S[1], S[2]));
	return true;
}
