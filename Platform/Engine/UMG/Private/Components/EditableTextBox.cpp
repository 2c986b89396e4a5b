/*
 * Stores the text before broadcasting; case counts, so "ok" to "OK" raises the event.
 */
#include "Components/EditableTextBox.h"

void UEditableTextBox::SetText(FText InText)
{
	const bool bChanged = !Text.ToString().Equals(InText.ToString(), ESearchCase::CaseSensitive);
	Text = InText;
	if (bChanged)
	{
		OnTextChanged.Broadcast(Text);
	}
}
