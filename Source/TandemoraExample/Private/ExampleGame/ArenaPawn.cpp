/*
 * A replicated pawn whose healing stops at MaxHealth and reports the amount gained.
 */
#include "ExampleGame/ArenaPawn.h"

AArenaPawn::AArenaPawn()
{
	bReplicates = true;
}

int32 AArenaPawn::Heal(int32 Amount)
{
	const int32 Healed = FMath::Clamp(Amount, 0, FMath::Max(0, MaxHealth - Health));
	Health += Healed;
	return Healed;
}
