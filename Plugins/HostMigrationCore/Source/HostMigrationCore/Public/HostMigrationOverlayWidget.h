// UHostMigrationOverlayWidget: the full-screen status overlay the subsystem shows while a migration
// runs (and for a while after one failed): a dimmed background with the status text centred on it.
// It takes no pointer input, so the game underneath keeps its cursor and clicks.
#pragma once

#include "CoreMinimal.h"
#include "Blueprint/UserWidget.h"
#include "HostMigrationOverlayWidget.generated.h"

class UTextBlock;

UCLASS()
class HOSTMIGRATIONCORE_API UHostMigrationOverlayWidget : public UUserWidget
{
	GENERATED_BODY()

public:
	UTextBlock* GetStatusTextBlock() const { return StatusText; }

protected:
	virtual void NativeOnInitialized() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override;

private:
	/** The status line; null until the widget is initialized. */
	UPROPERTY(Transient, Instanced)
	TObjectPtr<UTextBlock> StatusText;
};
