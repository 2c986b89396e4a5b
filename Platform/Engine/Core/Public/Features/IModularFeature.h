// IModularFeature: the base of every implementation registered with IModularFeatures.
#pragma once

#include "CoreTypes.h"

class IModularFeature
{
public:
	virtual ~IModularFeature() = default;
};
