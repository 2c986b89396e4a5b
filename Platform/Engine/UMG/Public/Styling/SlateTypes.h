// Widget state types shared by Slate and UMG.
#pragma once

#include "CoreMinimal.h"
#include "SlateTypes.generated.h"

/** The state of a check box. */
UENUM(BlueprintType)
enum class ECheckBoxState : uint8
{
	Unchecked,
	Checked,
	/** Neither, e.g. for a box that stands for a mixed group. */
	Undetermined,
};
