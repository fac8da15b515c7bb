#include "world/effects/ise_kinds.h"
