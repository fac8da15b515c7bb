#pragma once
// The third act's street wreckage: burnt-out cars, ash piles and debris
// laid along the road network of each region as it streams in, from a fixed
// pseudo-random sequence per region so the same region always gets the same
// wreckage, and destroyed again when the region streams out.

struct region;

void place_region_wreckage(region* r);
// Every region of the region spawn manager's table, in table order.
void place_wreckage_in_all_regions();
void clear_region_wreckage(region* r);
