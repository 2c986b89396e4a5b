// Types the widget components wrap from Slate.
#pragma once

#include "CoreMinimal.h"
#include "SlateWrapperTypes.generated.h"

/** Whether a widget is shown, takes space, and takes pointer input. */
UENUM(BlueprintType)
enum class ESlateVisibility : uint8
{
	/** Shown and takes pointer input. */
	Visible,
	/** Not shown, and takes no space in the layout. */
	Collapsed,
	/** Not shown, but keeps its space. */
	Hidden,
	/** Shown; neither it nor its children take pointer input. */
	HitTestInvisible,
	/** Shown; it takes no pointer input, its children may. */
	SelfHitTestInvisible,
};
