// UDeveloperSettings: the base of project settings classes. A subclass is a config class
// (UCLASS(config=Game, defaultconfig)); its default object holds the configured values.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "DeveloperSettings.generated.h"

UCLASS(Abstract)
class COREUOBJECT_API UDeveloperSettings : public UObject
{
	GENERATED_BODY()

public:
	UDeveloperSettings(const FObjectInitializer& ObjectInitializer = FObjectInitializer::Get());

	/** Where the settings are shown: the project's settings. */
	virtual FName GetContainerName() const { return FName(TEXT("Project")); }
	/** The settings page category (subclasses of plug-ins return "Plugins"). */
	virtual FName GetCategoryName() const;
	/** The section within the category: the class name unless set. */
	virtual FName GetSectionName() const;
	virtual FText GetSectionText() const;
	virtual FText GetSectionDescription() const { return FText(); }
	virtual bool SupportsAutoRegistration() const { return true; }

protected:
	/** Category and section names a subclass may set in its constructor. */
	FName CategoryName;
	FName SectionName;
};
