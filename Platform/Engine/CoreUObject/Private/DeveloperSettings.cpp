/*
 * Supplies the category, section and display text of a settings object, falling back to Game and
 * to the class's own name where none is set.
 */
#include "Engine/DeveloperSettings.h"

UDeveloperSettings::UDeveloperSettings(const FObjectInitializer& ObjectInitializer)
	: Super(ObjectInitializer)
{
}

FName UDeveloperSettings::GetCategoryName() const
{
	return CategoryName.IsNone() ? FName(TEXT("Game")) : CategoryName;
}

FName UDeveloperSettings::GetSectionName() const
{
	return SectionName.IsNone() ? GetClass()->GetFName() : SectionName;
}

FText UDeveloperSettings::GetSectionText() const
{
	return FText::FromString(GetSectionName().ToString());
}
