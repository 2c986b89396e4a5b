/*
 * Flips the stored state before broadcasting, so listeners already read the new one.
 */
#include "Components/CheckBox.h"

void UCheckBox::HandleUserToggle()
{
	CheckedState = CheckedState == ECheckBoxState::Checked ? ECheckBoxState::Unchecked : ECheckBoxState::Checked;
	OnCheckStateChanged.Broadcast(CheckedState == ECheckBoxState::Checked);
}
