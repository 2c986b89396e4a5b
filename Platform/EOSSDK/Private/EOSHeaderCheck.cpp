// Every public header compiles on its own, in C++ with the project's warnings.
#include "eos_sdk.h"
#include "EOSSimService.h"
#include "EOSSimTestUtil.h"
