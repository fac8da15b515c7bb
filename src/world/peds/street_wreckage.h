#pragma once
// The third act's street wreckage: burnt-out cars, ash piles and debris
// laid along the road network of each region as it streams in, from a fixed
// pseudo-random sequence per region so the same region always gets the same
// wreckage, and destroyed again when the region streams out.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/strings/mstring.h"

struct region;
struct region_wreckage_record;

// Every region's sequence starts from this seed of the middle-square
// generator (spawn_placement.h).
inline constexpr uint32_t wreckage_seed = 0x3764A0D6u;

// One entry of the wreckage table: within a group the chances are weights
// summing to 1; an entry of chance 0 with no names is an empty slot.
struct wreckage_table_entry {
  float chance;
  mString model;
  mString companion;  // made beside the model at the same place; empty for none
};
inline constexpr uint32_t wreckage_group_size = 5;
// The ten entries, built afresh for each placement: the cars (a sedan or a
// truck, each with an ash pile under it) at 0, the debris at 5.
struct wreckage_table {
  wreckage_table_entry entries[2 * wreckage_group_size];
  const wreckage_table_entry* cars() const { return entries; }
  const wreckage_table_entry* debris() const { return entries + wreckage_group_size; }
};
void build_wreckage_table(wreckage_table& table);

// Lays the region's wreckage: nothing for "Q15" and "Q16", nor unless the
// act pack's slot (partition 9) holds "ACT3", in whose resource context
// every wreck is made. Cars every 10 m along each road segment of the
// region's lanes (40 % of places, on either side of the road), debris every
// 40 m (70 %), and a few cars on the corner curves at the segments' ends;
// only at points inside the region and outside every debris zone.
void place_region_wreckage(region* r);
// Every region of the region spawn manager's table, in table order.
void place_wreckage_in_all_regions();
// Destroys the wreckage recorded for the region (stale handles skipped) and
// frees its record's vector.
void clear_region_wreckage(region* r);

// One draw picks an entry of the group (five entries) by its running sum of
// chances; unless a debris zone holds the transform's position, the entry's
// model and companion are made in the world with that transform and their
// handles appended to the record. A name the world cannot make adds nothing.
void wreckage_pick_and_create(const wreckage_table_entry* group, const matrix4x4& transform, uint32_t& seed,
                              region_wreckage_record& record);
