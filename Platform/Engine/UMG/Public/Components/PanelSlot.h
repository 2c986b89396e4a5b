// UPanelSlot: the place of one child in a panel.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "PanelSlot.generated.h"

class UPanelWidget;
class UWidget;

UCLASS()
class UMG_API UPanelSlot : public UObject
{
	GENERATED_BODY()

public:
	/** The panel that holds the slot. */
	UPROPERTY(Transient)
	TObjectPtr<UPanelWidget> Parent;

	/** The child in the slot. */
	UPROPERTY(Transient)
	TObjectPtr<UWidget> Content;
};
