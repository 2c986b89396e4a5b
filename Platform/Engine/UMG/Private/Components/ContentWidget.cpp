/*
 * Empties the panel before adding, since AddChild refuses a second child.
 */
#include "Components/ContentWidget.h"

UContentWidget::UContentWidget()
{
	bCanHaveMultipleChildren = false;
}

UPanelSlot* UContentWidget::SetContent(UWidget* Content)
{
	ClearChildren();
	return Content ? AddChild(Content) : nullptr;
}
