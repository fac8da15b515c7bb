#include "world/peds/street_wreckage.h"

// TODO(world): the placement and its clean-up.
void place_region_wreckage(region* r) { (void)r; }
void place_wreckage_in_all_regions() {}
void clear_region_wreckage(region* r) { (void)r; }
