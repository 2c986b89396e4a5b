#include "NetDriverEOS.h"
