// Rotation conventions, transform composition order and archive layout, the scalar helpers and
// the seeded random sources.
#include "Math/Color.h"
#include "Math/Quat.h"
#include "Math/RandomStream.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Math/Vector2D.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
	constexpr double Tolerance = 1e-9;

	// Compares within an absolute tolerance and prints both vectors, which a bare true or false
	// would not show.
	void ExpectNear(const FVector& Actual, const FVector& Expected, double Tol = Tolerance)
	{
		EXPECT_TRUE(Actual.Equals(Expected, Tol)) << Actual.ToString().ToStdString() << " vs " << Expected.ToString().ToStdString();
	}

	// Non-uniform pieces would not compose exactly; these use uniform scale.
	const FTransform TransformA(FRotator(10.0, 30.0, -20.0), FVector(1.0, 2.0, 3.0), FVector(2.0));
	// The scales 2.0 and 0.5 multiply to exactly 1.0, which the composition test relies on.
	const FTransform TransformB(FRotator(-45.0, 100.0, 5.0), FVector(-4.0, 0.5, 7.0), FVector(0.5));
}

TEST(Rotation, AxesFollowTheEngineConvention)
{
	struct FCase
	{
		const char* Name;
		FRotator Rotation;
		FVector Input;
		FVector Expected;
	};
	// Rotator arguments are pitch, yaw, roll in degrees, and X is forward, Y right and Z up. Each
	// row turns about one axis by 90, so a wrong sign or a swapped axis gives a clearly different
	// vector.
	const FCase Cases[] = {
		{ "yaw turns forward to the right", FRotator(0.0, 90.0, 0.0), FVector(1.0, 0.0, 0.0), FVector(0.0, 1.0, 0.0) },
		{ "pitch raises forward to up", FRotator(90.0, 0.0, 0.0), FVector(1.0, 0.0, 0.0), FVector(0.0, 0.0, 1.0) },
		{ "roll lowers the right side", FRotator(0.0, 0.0, 90.0), FVector(0.0, 1.0, 0.0), FVector(0.0, 0.0, -1.0) },
		{ "identity keeps everything", FRotator(0.0, 0.0, 0.0), FVector(1.0, 2.0, 3.0), FVector(1.0, 2.0, 3.0) },
	};
	for (const FCase& Test : Cases)
	{
		SCOPED_TRACE(Test.Name);
		// The quaternion and the rotator must agree on the same turn, and unrotating the result
		// must lead back to the input.
		ExpectNear(Test.Rotation.Quaternion().RotateVector(Test.Input), Test.Expected);
		ExpectNear(Test.Rotation.RotateVector(Test.Input), Test.Expected);
		ExpectNear(Test.Rotation.UnrotateVector(Test.Expected), Test.Input);
	}
	ExpectNear(FRotator(30.0, 45.0, 0.0).Vector(), FRotator(30.0, 45.0, 0.0).Quaternion().GetForwardVector());
	// A direction fixes pitch and yaw but says nothing of roll, which comes back as 0.
	EXPECT_TRUE(FVector(1.0, 1.0, 0.0).Rotation().Equals(FRotator(0.0, 45.0, 0.0)));
}

TEST(Rotation, RotatorSurvivesTheQuaternion)
{
	// Pitch stays away from 90 degrees in these rows, so the angles can be recovered. The yaw of
	// 540 comes back as an equal turn, since 540 - 360 = 180 and Equals compares wrapped angles.
	const FRotator Cases[] = {
		FRotator(0.0, 0.0, 0.0), FRotator(10.0, 20.0, 30.0), FRotator(-80.0, 170.0, -100.0), FRotator(45.0, -135.0, 179.0),
		FRotator(0.0, 540.0, 0.0),
	};
	for (const FRotator& R : Cases)
	{
		SCOPED_TRACE(R.ToString().ToStdString());
		const FRotator Back = R.Quaternion().Rotator();
		EXPECT_TRUE(Back.Equals(R, 1e-6)) << Back.ToString().ToStdString();
		EXPECT_TRUE(FQuat(Back).Equals(R.Quaternion(), 1e-9));
	}
	// Straight up: yaw and roll share an axis, but the rotation itself survives.
	const FRotator Up(90.0, 30.0, 10.0);
	// At this pitch different yaw and roll pairs describe one rotation, so the quaternions are
	// compared and not the angles.
	EXPECT_TRUE(Up.Quaternion().Rotator().Quaternion().Equals(Up.Quaternion(), 1e-6));
}

TEST(Rotation, QuaternionProductAppliesTheRightOperandFirst)
{
	const FQuat A = FRotator(0.0, 90.0, 0.0).Quaternion();
	const FQuat B = FRotator(90.0, 0.0, 0.0).Quaternion();
	const FVector V(1.0, 0.0, 0.0);
	ExpectNear((A * B).RotateVector(V), A.RotateVector(B.RotateVector(V)));
	// B runs first and pitches forward to up, and A's yaw then leaves up in place. In the other
	// order the yaw would turn forward to the right, where the pitch has no effect, giving (0, 1,
	// 0).
	ExpectNear((A * B).RotateVector(V), FVector(0.0, 0.0, 1.0));
	EXPECT_TRUE((A * A.Inverse()).Equals(FQuat::Identity));
	EXPECT_TRUE(A.Equals(-A)) << "q and -q are the same rotation";
	EXPECT_FALSE(A.Equals(B));
}

TEST(Rotation, AngleNormalization)
{
	// Normalized lies above -180 and up to 180, Clamped from 0 up to but not including 360. Hence
	// -180 normalizes to 180, -190 becomes 170 in both, and 360 becomes 0.
	struct FCase
	{
		double Angle;
		double Normalized;
		double Clamped;
	};
	const FCase Cases[] = {
		{ 0.0, 0.0, 0.0 }, { 190.0, -170.0, 190.0 }, { -190.0, 170.0, 170.0 }, { 360.0, 0.0, 0.0 }, { 180.0, 180.0, 180.0 },
		{ -180.0, 180.0, 180.0 }, { 725.0, 5.0, 5.0 }, { -1.0, -1.0, 359.0 },
	};
	for (const FCase& Test : Cases)
	{
		SCOPED_TRACE(Test.Angle);
		EXPECT_NEAR(FRotator::NormalizeAxis(Test.Angle), Test.Normalized, Tolerance);
		EXPECT_NEAR(FRotator::ClampAxis(Test.Angle), Test.Clamped, Tolerance);
	}
	// Equality works on wrapped angles: 370 matches 10, and -360 matches 0.
	EXPECT_TRUE(FRotator(0.0, 370.0, -360.0).Equals(FRotator(0.0, 10.0, 0.0)));
	const FRotator Normalized = FRotator(190.0, 370.0, -540.0).GetNormalized();
	EXPECT_NEAR(Normalized.Pitch, -170.0, Tolerance);
	EXPECT_NEAR(Normalized.Yaw, 10.0, Tolerance);
	// -540 is one and a half turns back, which lands on the edge and is given as 180, not -180.
	EXPECT_NEAR(Normalized.Roll, 180.0, Tolerance);
}

TEST(Transform, DefaultIsIdentity)
{
	const FTransform T;
	// Exact comparison is meant here: the parts are set and not calculated, so no tolerance is
	// needed.
	EXPECT_EQ(T.GetRotation(), FQuat(0.0, 0.0, 0.0, 1.0));
	EXPECT_EQ(T.GetLocation(), FVector(0.0, 0.0, 0.0));
	EXPECT_EQ(T.GetScale3D(), FVector(1.0, 1.0, 1.0));
	EXPECT_TRUE(T.Equals(FTransform::Identity));
}

TEST(Transform, CompositionAppliesTheLeftOperandFirst)
{
	const FVector Points[] = { FVector(0.0, 0.0, 0.0), FVector(1.0, -2.0, 3.5), FVector(100.0, 0.0, -50.0) };
	const FTransform AB = TransformA * TransformB;
	for (const FVector& P : Points)
	{
		// The product must equal doing A and then B by hand. The origin shows the translation
		// alone, and the other points bring in rotation and scale.
		ExpectNear(AB.TransformPosition(P), TransformB.TransformPosition(TransformA.TransformPosition(P)), 1e-9);
	}
	EXPECT_DOUBLE_EQ(AB.GetScale3D().X, 1.0);
}

TEST(Transform, RelativeInverseAndInverseTransformUndoEachOther)
{
	// The relative transform is A as seen from B, so composing it with B on the right gives A
	// again.
	const FTransform Relative = TransformA.GetRelativeTransform(TransformB);
	EXPECT_TRUE((Relative * TransformB).Equals(TransformA, 1e-9));
	EXPECT_TRUE((TransformA * TransformA.Inverse()).Equals(FTransform::Identity, 1e-9));

	const FVector P(3.0, -1.0, 8.0);
	ExpectNear(TransformA.InverseTransformPosition(TransformA.TransformPosition(P)), P);
	// Vectors take rotation and scale but no translation, so they need their own way back, apart
	// from positions.
	ExpectNear(TransformA.InverseTransformVector(TransformA.TransformVector(P)), P);

	const FTransform FlatScale(FQuat::Identity, FVector(1.0, 0.0, 0.0), FVector(2.0, 0.0, 1.0));
	SCOPED_TRACE("a zero scale axis maps to zero");
	// Undoing gives X = (3 - 1) / 2 = 1 and Z = 1 / 1 = 1. Y would need a division by its zero
	// scale, so the 5 is lost and 0 is returned instead of infinity.
	ExpectNear(FlatScale.InverseTransformPosition(FVector(3.0, 5.0, 1.0)), FVector(1.0, 0.0, 1.0));
}

TEST(Transform, SetAndGetParts)
{
	FTransform T;
	T.SetLocation(FVector(1.0, 2.0, 3.0));
	T.SetRotation(FRotator(0.0, 90.0, 0.0).Quaternion());
	T.SetScale3D(FVector(2.0));
	EXPECT_EQ(T.GetTranslation(), FVector(1.0, 2.0, 3.0));
	EXPECT_TRUE(T.Rotator().Equals(FRotator(0.0, 90.0, 0.0)));
	// The parts apply in the order scale, rotation, translation: (1,0,0) grows to (2,0,0), yaw
	// turns it to (0,2,0), and the location moves it to (1,4,3).
	ExpectNear(T.TransformPosition(FVector(1.0, 0.0, 0.0)), FVector(1.0, 4.0, 3.0));
}

TEST(Transform, ArchiveIsTenDoublesRotationTranslationScale)
{
	// The quaternion is deliberately not of unit length, its squares adding up to 0.95, so a write
	// or read that normalized it would change the bits.
	FTransform T(FQuat(0.1, 0.2, 0.3, 0.9), FVector(1.0, 2.0, 3.0), FVector(4.0, 5.0, 6.0));
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	Writer << T;
	ASSERT_EQ(Bytes.Num(), 80);

	const double Expected[10] = { 0.1, 0.2, 0.3, 0.9, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0 };
	for (int32 I = 0; I < 10; ++I)
	{
		uint64 ExpectedBits = 0;
		// Comparing bits and not values catches any rounding on the way. The copy reads the
		// double's bits without breaking the aliasing rules.
		std::memcpy(&ExpectedBits, &Expected[I], 8);
		uint64 ActualBits = 0;
		for (int32 B = 0; B < 8; ++B)
		{
			// Puts the number together from its lowest byte up, which fixes the archive as
			// little-endian whatever the machine. The cast comes before the shift, because a byte
			// promoted to int could not be shifted by up to 56.
			ActualBits |= (uint64)Bytes[I * 8 + B] << (8 * B);
		}
		EXPECT_EQ(ActualBits, ExpectedBits) << "double " << I;
	}

	FMemoryReader Reader(Bytes);
	FTransform Read;
	Reader << Read;
	EXPECT_FALSE(Reader.IsError());
	EXPECT_TRUE(Read == T);
}

TEST(MathTypes, ArchiveRoundTripsVectorRotatorQuatAndColors)
{
	FVector V(1.5, -2.5, 3.25);
	FVector2D V2(7.0, -8.0);
	FRotator R(10.0, 20.0, 30.0);
	FQuat Q(0.5, 0.5, 0.5, 0.5);
	FLinearColor L(0.25f, 0.5f, 0.75f, 1.0f);
	FColor C(1, 2, 3, 4);
	TArray<FVector> Vs{ V, FVector::OneVector };
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	Writer << V << V2 << R << Q << L << C << Vs;
	// In write order: 24 for a vector of doubles, 16 for the 2D one, 24 for the rotator, 32 for
	// the quaternion, 16 for four floats, 4 for the byte color, then a 4-byte count and two
	// vectors of 24. That is 168 with no tags or padding.
	EXPECT_EQ(Bytes.Num(), 24 + 16 + 24 + 32 + 16 + 4 + 4 + 48);

	FMemoryReader Reader(Bytes);
	FVector V_;
	FVector2D V2_;
	FRotator R_;
	FQuat Q_;
	FLinearColor L_;
	FColor C_;
	TArray<FVector> Vs_;
	// The bytes carry no type marks, so the reads must follow the order of the writes.
	Reader << V_ << V2_ << R_ << Q_ << L_ << C_ << Vs_;
	EXPECT_FALSE(Reader.IsError());
	EXPECT_EQ(V_, V);
	EXPECT_EQ(V2_, V2);
	EXPECT_EQ(R_, R);
	EXPECT_EQ(Q_, Q);
	EXPECT_EQ(L_, L);
	EXPECT_EQ(C_, C);
	EXPECT_TRUE(Vs_ == Vs);
}

TEST(MathTypes, VectorHelpers)
{
	const FVector V(3.0, 4.0, 0.0);
	EXPECT_DOUBLE_EQ(V.Size(), 5.0);
	EXPECT_DOUBLE_EQ(V.SizeSquared(), 25.0);
	EXPECT_DOUBLE_EQ(FVector::Dist(V, FVector::ZeroVector), 5.0);
	ExpectNear(V.GetSafeNormal(), FVector(0.6, 0.8, 0.0));
	// A vector this short has no dependable direction, so it becomes zero instead of being divided
	// by its length.
	EXPECT_EQ(FVector(1e-10, 0.0, 0.0).GetSafeNormal(), FVector::ZeroVector);
	EXPECT_TRUE(FVector(1e-5, -1e-5, 0.0).IsNearlyZero());
	EXPECT_FALSE(FVector(1e-3, 0.0, 0.0).IsNearlyZero());
	// ^ is the cross product and | the dot product; the latter gives 4 + 10 + 18 = 32.
	EXPECT_EQ(FVector(1.0, 0.0, 0.0) ^ FVector(0.0, 1.0, 0.0), FVector(0.0, 0.0, 1.0));
	EXPECT_DOUBLE_EQ(FVector(1.0, 2.0, 3.0) | FVector(4.0, 5.0, 6.0), 32.0);
	EXPECT_EQ(FVector(1.0, -2.5, 3.0).ToString().ToStdString(), "X=1.000 Y=-2.500 Z=3.000");

	FVector Parsed;
	EXPECT_TRUE(Parsed.InitFromString(FString("X=1.000 Y=-2.500 Z=3.000")));
	EXPECT_EQ(Parsed, FVector(1.0, -2.5, 3.0));
	// Z is missing, so parsing reports failure; all three parts are needed.
	EXPECT_FALSE(Parsed.InitFromString(FString("X=1 Y=2")));
	EXPECT_EQ(FRotator(1.0, 2.0, 3.0).ToString().ToStdString(), "P=1.000000 Y=2.000000 R=3.000000");

	FTransform FromText;
	EXPECT_TRUE(FromText.InitFromString(TransformA.ToString()));
	// The tolerance is wider than elsewhere because the text holds a limited number of digits.
	EXPECT_TRUE(FromText.Equals(TransformA, 1e-5));
}

TEST(MathTypes, ColorMemoryOrderAndConversions)
{
	// Four distinct bytes show where each channel goes. The constructor takes R, G, B, A; memory
	// holds B, G, R, A; the packed number reads as ARGB; and the hex text reads as RGBA.
	const FColor C(0x11, 0x22, 0x33, 0x44);
	uint8 Memory[4];
	std::memcpy(Memory, &C, 4);
	EXPECT_EQ(Memory[0], 0x33) << "B first";
	EXPECT_EQ(Memory[1], 0x22);
	EXPECT_EQ(Memory[2], 0x11);
	EXPECT_EQ(Memory[3], 0x44);
	EXPECT_EQ(C.ToPackedARGB(), 0x44112233u);
	EXPECT_EQ(FColor(0x44112233u), C);
	EXPECT_EQ(C.ToHex().ToStdString(), "11223344");
	EXPECT_EQ(FColor::FromHex(FString("#112233")), FColor(0x11, 0x22, 0x33, 0xFF));
	EXPECT_EQ(FColor::FromHex(FString("11223344")), C);
	// In the short form each digit is doubled, so F0A means FF 00 AA. Without alpha digits the
	// color is opaque, and text that is not hex gives opaque black.
	EXPECT_EQ(FColor::FromHex(FString("F0A")), FColor(0xFF, 0x00, 0xAA, 0xFF));
	EXPECT_EQ(FColor::FromHex(FString("zz")), FColor(0, 0, 0, 255));

	// Every 8-bit value survives the sRGB curve both ways.
	for (int32 Value = 0; Value < 256; ++Value)
	{
		const FColor Gray((uint8)Value, (uint8)Value, (uint8)Value, (uint8)Value);
		EXPECT_EQ(FLinearColor(Gray).ToFColor(true), Gray) << Value;
		// Here both directions skip the curve, so the two flags have to match: true after the sRGB
		// constructor above, false after this plain conversion.
		EXPECT_EQ(Gray.ReinterpretAsLinear().ToFColor(false), Gray) << Value;
	}
	EXPECT_EQ(FLinearColor::White.ToFColor(true), FColor::White);
	EXPECT_EQ(FLinearColor(2.0f, -1.0f, 0.5f, 1.0f).GetClamped(), FLinearColor(1.0f, 0.0f, 0.5f, 1.0f));
}

TEST(FMathHelpers, RoundingAndSaturation)
{
	struct FCase
	{
		double Value;
		int32 Floor;
		int32 Ceil;
		int32 Round;
		int32 Trunc;
	};
	// Halves round upwards, towards the larger number: 2.5 gives 3, but -2.5 gives -2. Values
	// outside int32 stop at its limits and NaN gives 0, cases where a plain cast would be
	// undefined.
	const FCase Cases[] = {
		{ 2.5, 2, 3, 3, 2 }, { -2.5, -3, -2, -2, -2 }, { -0.5, -1, 0, 0, 0 }, { 0.49999, 0, 1, 0, 0 }, { 7.0, 7, 7, 7, 7 },
		{ 1e20, MAX_int32, MAX_int32, MAX_int32, MAX_int32 }, { -1e20, MIN_int32, MIN_int32, MIN_int32, MIN_int32 },
		{ std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0 },
	};
	for (const FCase& Test : Cases)
	{
		SCOPED_TRACE(Test.Value);
		EXPECT_EQ(FMath::FloorToInt(Test.Value), Test.Floor);
		EXPECT_EQ(FMath::CeilToInt(Test.Value), Test.Ceil);
		EXPECT_EQ(FMath::RoundToInt(Test.Value), Test.Round);
		EXPECT_EQ(FMath::TruncToInt(Test.Value), Test.Trunc);
	}
}

TEST(FMathHelpers, ScalarHelpers)
{
	EXPECT_EQ(FMath::Clamp(5, 0, 3), 3);
	EXPECT_EQ(FMath::Clamp(-5, 0, 3), 0);
	// The argument types differ on purpose here and in the next line; the result must take the
	// wider one.
	EXPECT_EQ(FMath::Max(2, (int64)7), 7);
	EXPECT_EQ(FMath::Min(2.5f, 1.0), 1.0);
	EXPECT_EQ(FMath::Sign(-3.0), -1.0);
	EXPECT_EQ(FMath::Abs(-4), 4);
	EXPECT_DOUBLE_EQ(FMath::Lerp(10.0, 20.0, 0.25), 12.5);
	EXPECT_DOUBLE_EQ(FMath::Fmod(7.5, 2.0), 1.5);
	EXPECT_DOUBLE_EQ(FMath::Fmod(7.5, 0.0), 0.0) << "no NaN for a zero divisor";
	EXPECT_TRUE(FMath::IsNearlyEqual(1.0, 1.0 + 1e-9));
	EXPECT_FALSE(FMath::IsNearlyEqual(1.0, 1.001));
	EXPECT_TRUE(FMath::IsNaN(std::numeric_limits<double>::quiet_NaN()));
	EXPECT_FALSE(FMath::IsFinite(std::numeric_limits<double>::infinity()));
	EXPECT_NEAR(FMath::RadiansToDegrees(UE_DOUBLE_PI), 180.0, Tolerance);
}

TEST(Random, StreamReplaysFromItsSeedAndStaysInRange)
{
	FRandomStream First(42);
	FRandomStream Second(42);
	FRandomStream Other(43);
	bool bAnyDifferent = false;
	for (int32 I = 0; I < 100; ++I)
	{
		const uint32 Value = First.GetUnsignedInt();
		EXPECT_EQ(Value, Second.GetUnsignedInt());
		// Two seeds may agree on single values, so it is enough that one of the 100 differs.
		bAnyDifferent |= Value != Other.GetUnsignedInt();
	}
	EXPECT_TRUE(bAnyDifferent);

	// Reset takes First back to its own seed after 100 draws, which must match giving Second the
	// seed anew.
	First.Reset();
	Second.Initialize(42);
	EXPECT_EQ(First.GetUnsignedInt(), Second.GetUnsignedInt());

	// Slot = value + 2, so -2 lands in slot 0 and 2 in slot 4. Both ends of the range are included
	// and all five must turn up. The seed is fixed, so this does not vary between runs.
	bool bSeen[5] = {};
	for (int32 I = 0; I < 1000; ++I)
	{
		const int32 Value = First.RandRange(-2, 2);
		// Fatal checks, because a value out of range would index outside bSeen.
		ASSERT_GE(Value, -2);
		ASSERT_LE(Value, 2);
		bSeen[Value + 2] = true;
		const float Fraction = First.GetFraction();
		ASSERT_GE(Fraction, 0.0f);
		ASSERT_LT(Fraction, 1.0f);
		ASSERT_EQ(First.RandHelper(1), 0);
	}
	for (const bool bHit : bSeen)
	{
		EXPECT_TRUE(bHit);
	}
	EXPECT_EQ(First.RandRange(5, 5), 5);
	// A maximum below the minimum gives the minimum.
	EXPECT_EQ(First.RandRange(5, 1), 5);
}

TEST(Random, GlobalSourceReplaysFromTheSeed)
{
	FMath::RandInit(99);
	const int32 A = FMath::RandRange(0, 1000000);
	const float B = FMath::FRand();
	// The upper end lies beyond 32 bits, so this uses the int64 overload. The cast binds before
	// the shift, which would overflow an int.
	const int64 C = FMath::RandRange((int64)0, (int64)1 << 40);
	FGlobalRandom::SetSeed(99);
	// The draws must repeat in the same order and with the same ranges, since they share one
	// source and each moves it on.
	EXPECT_EQ(FMath::RandRange(0, 1000000), A);
	EXPECT_EQ(FMath::FRand(), B);
	EXPECT_EQ(FMath::RandRange((int64)0, (int64)1 << 40), C);
	// Gives the seed that was set, unchanged by the draws since.
	EXPECT_EQ(FMath::GetRandSeed(), 99);
	EXPECT_EQ(FMath::RandHelper(0), 0);
}
