// FTransform: rotation, translation and 3D scale of doubles. A point goes through scale, then
// rotation, then translation. A * B is the transform that applies A first, then B.
// On the wire: ten doubles, rotation X Y Z W, translation X Y Z, scale X Y Z.
#pragma once

#include "CoreTypes.h"
#include "Math/MathFwd.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"
#include "Serialization/Archive.h"

struct CORE_API FTransform
{
	static const FTransform Identity;

	constexpr FTransform() : Rotation(0.0, 0.0, 0.0, 1.0), Translation(0.0, 0.0, 0.0), Scale3D(1.0, 1.0, 1.0) {}
	explicit FTransform(const FVector& InTranslation) : Rotation(FQuat::Identity), Translation(InTranslation), Scale3D(FVector::OneVector) {}
	explicit FTransform(const FQuat& InRotation) : Rotation(InRotation), Translation(FVector::ZeroVector), Scale3D(FVector::OneVector) {}
	explicit FTransform(const FRotator& InRotation) : Rotation(InRotation.Quaternion()), Translation(FVector::ZeroVector), Scale3D(FVector::OneVector) {}
	constexpr FTransform(const FQuat& InRotation, const FVector& InTranslation, const FVector& InScale3D = FVector(1.0, 1.0, 1.0))
		: Rotation(InRotation), Translation(InTranslation), Scale3D(InScale3D)
	{
	}
	FTransform(const FRotator& InRotation, const FVector& InTranslation, const FVector& InScale3D = FVector::OneVector)
		: Rotation(InRotation.Quaternion()), Translation(InTranslation), Scale3D(InScale3D)
	{
	}

	FVector GetLocation() const { return Translation; }
	FVector GetTranslation() const { return Translation; }
	FQuat GetRotation() const { return Rotation; }
	FRotator Rotator() const { return Rotation.Rotator(); }
	FVector GetScale3D() const { return Scale3D; }

	void SetLocation(const FVector& InLocation) { Translation = InLocation; }
	void SetTranslation(const FVector& InTranslation) { Translation = InTranslation; }
	void SetRotation(const FQuat& InRotation) { Rotation = InRotation; }
	void SetScale3D(const FVector& InScale3D) { Scale3D = InScale3D; }
	void SetComponents(const FQuat& InRotation, const FVector& InTranslation, const FVector& InScale3D)
	{
		Rotation = InRotation;
		Translation = InTranslation;
		Scale3D = InScale3D;
	}
	void SetIdentity() { *this = FTransform(); }
	void AddToTranslation(const FVector& Delta) { Translation += Delta; }
	void NormalizeRotation() { Rotation.Normalize(); }
	bool IsRotationNormalized() const { return Rotation.IsNormalized(); }
	bool ContainsNaN() const { return Rotation.ContainsNaN() || Translation.ContainsNaN() || Scale3D.ContainsNaN(); }
	bool IsValid() const { return !ContainsNaN() && Rotation.IsNormalized(); }

	/** Scale, rotate, then translate a point. */
	FVector TransformPosition(const FVector& V) const { return Rotation.RotateVector(Scale3D * V) + Translation; }
	FVector TransformPositionNoScale(const FVector& V) const { return Rotation.RotateVector(V) + Translation; }
	/** Scale and rotate a direction (no translation). */
	FVector TransformVector(const FVector& V) const { return Rotation.RotateVector(Scale3D * V); }
	FVector TransformVectorNoScale(const FVector& V) const { return Rotation.RotateVector(V); }
	FQuat TransformRotation(const FQuat& Q) const { return Rotation * Q; }
	/** The inverse of TransformPosition; a zero scale axis maps to zero. */
	FVector InverseTransformPosition(const FVector& V) const { return Rotation.UnrotateVector(V - Translation) * GetSafeScaleReciprocal(Scale3D); }
	FVector InverseTransformPositionNoScale(const FVector& V) const { return Rotation.UnrotateVector(V - Translation); }
	FVector InverseTransformVector(const FVector& V) const { return Rotation.UnrotateVector(V) * GetSafeScaleReciprocal(Scale3D); }
	FVector InverseTransformVectorNoScale(const FVector& V) const { return Rotation.UnrotateVector(V); }
	FQuat InverseTransformRotation(const FQuat& Q) const { return Rotation.Inverse() * Q; }

	/** This transform expressed relative to Other: the X with X * Other == *this. */
	FTransform GetRelativeTransform(const FTransform& Other) const;
	FTransform Inverse() const { return FTransform::Identity.GetRelativeTransform(*this); }

	/** The transform that applies this one, then Other. */
	FTransform operator*(const FTransform& Other) const;
	FTransform& operator*=(const FTransform& Other) { *this = *this * Other; return *this; }
	/** Exact comparison of every component; see Equals for a tolerance. */
	bool operator==(const FTransform& Other) const
	{
		return Rotation == Other.Rotation && Translation == Other.Translation && Scale3D == Other.Scale3D;
	}
	bool operator!=(const FTransform& Other) const { return !(*this == Other); }

	bool Equals(const FTransform& Other, double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return Rotation.Equals(Other.Rotation, Tolerance) && Translation.Equals(Other.Translation, Tolerance)
			&& Scale3D.Equals(Other.Scale3D, Tolerance);
	}
	bool EqualsNoScale(const FTransform& Other, double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return Rotation.Equals(Other.Rotation, Tolerance) && Translation.Equals(Other.Translation, Tolerance);
	}
	bool RotationEquals(const FTransform& Other, double Tolerance = UE_KINDA_SMALL_NUMBER) const { return Rotation.Equals(Other.Rotation, Tolerance); }
	bool TranslationEquals(const FTransform& Other, double Tolerance = UE_KINDA_SMALL_NUMBER) const { return Translation.Equals(Other.Translation, Tolerance); }
	bool Scale3DEquals(const FTransform& Other, double Tolerance = UE_KINDA_SMALL_NUMBER) const { return Scale3D.Equals(Other.Scale3D, Tolerance); }

	/** 1 / S per axis, 0 for an axis whose scale is nearly zero. */
	static FVector GetSafeScaleReciprocal(const FVector& InScale, double Tolerance = UE_SMALL_NUMBER);

	/** "tx,ty,tz|pitch,yaw,roll|sx,sy,sz" */
	FString ToString() const;
	/** Reads the ToString form back. */
	bool InitFromString(const FString& InSourceString);

	bool Serialize(FArchive& Ar) { Ar << *this; return true; }
	friend FArchive& operator<<(FArchive& Ar, FTransform& T) { return Ar << T.Rotation << T.Translation << T.Scale3D; }

private:
	FQuat Rotation;
	FVector Translation;
	FVector Scale3D;
};

inline const FTransform FTransform::Identity(FQuat(0.0, 0.0, 0.0, 1.0), FVector(0.0, 0.0, 0.0), FVector(1.0, 1.0, 1.0));

template<> struct TArchiveMinSize<FTransform> { static constexpr int64 Value = 80; };

inline FString LexToString(const FTransform& T) { return T.ToString(); }
