// Text layout settings shared by text widgets.
#pragma once

#include "CoreTypes.h"

/** How lines of text are aligned in their box. */
namespace ETextJustify
{
	enum Type
	{
		Left,
		Center,
		Right,
	};
}
