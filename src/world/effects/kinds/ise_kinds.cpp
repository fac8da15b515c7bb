#include "world/effects/kinds/ise_kinds.h"
