// Forward declarations of the math types. Vectors, rotators, quaternions and transforms hold
// doubles, as the engine's large-world types do.
#pragma once

struct FVector;
struct FVector2D;
struct FRotator;
struct FQuat;
struct FTransform;
struct FLinearColor;
struct FColor;
struct FRandomStream;

using FVector3d = FVector;
using FVector2d = FVector2D;
using FRotator3d = FRotator;
using FQuat4d = FQuat;
using FTransform3d = FTransform;
