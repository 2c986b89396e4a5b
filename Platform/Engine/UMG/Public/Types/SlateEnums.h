// Layout enumerations of widgets.
#pragma once

#include "CoreTypes.h"

/** Where content sits horizontally inside the space it is given. */
enum EHorizontalAlignment : int
{
	HAlign_Fill,
	HAlign_Left,
	HAlign_Center,
	HAlign_Right,
};

/** Where content sits vertically inside the space it is given. */
enum EVerticalAlignment : int
{
	VAlign_Fill,
	VAlign_Top,
	VAlign_Center,
	VAlign_Bottom,
};
