// UVerticalBox: a panel that stacks its children top to bottom.
#pragma once

#include "CoreMinimal.h"
#include "Components/PanelWidget.h"
#include "VerticalBox.generated.h"

UCLASS()
class UMG_API UVerticalBox : public UPanelWidget
{
	GENERATED_BODY()
};
