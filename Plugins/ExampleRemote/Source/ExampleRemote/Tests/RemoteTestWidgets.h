// A game's own text box, derived from the engine's: the remote commands find subclasses too.
#pragma once

#include "CoreMinimal.h"
#include "Components/EditableTextBox.h"
#include "RemoteTestWidgets.generated.h"

UCLASS()
class URemoteTestTextBox : public UEditableTextBox
{
	GENERATED_BODY()
};
