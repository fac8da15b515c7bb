/*
 * Keeps a fixed table of district bounds in one process-wide static, where the region index alone
 * tells whether an entry is taken, so finding, reserving and freeing are short scans over it.
 */
#include "physics/collision/loaded_district_bounds.h"

#include <cfloat>

namespace {

// The bounds are inside out, min above max, so a free entry contains no point.
loaded_district_bounds_entry free_entry() {
  loaded_district_bounds_entry e;
  for (int i = 0; i < 3; ++i) {
    e.min[i] = FLT_MAX;
    e.max[i] = -FLT_MAX;
  }
  e.region_index = loaded_district_bounds_free;
  return e;
}

struct table {
  loaded_district_bounds_entry entries[loaded_district_bounds_count];
  table() {
    for (auto& e : entries) e = free_entry();
  }
};

table& the_table() {
  static table t;
  return t;
}

}  // namespace

loaded_district_bounds_entry* loaded_district_bounds() { return the_table().entries; }

loaded_district_bounds_entry* loaded_district_bounds_find(uint16_t region_index) {
  // Without this, the free marker would match the first free entry and pass it off as a region's.
  if (region_index == loaded_district_bounds_free) return nullptr;
  for (auto& e : the_table().entries)
    if (e.region_index == region_index) return &e;
  return nullptr;
}

bool loaded_district_bounds_reserve(uint16_t region_index, const float min[3], const float max[3]) {
  if (region_index == loaded_district_bounds_free) return false;
  // A region already held keeps its old bounds; the ones passed in are ignored.
  if (loaded_district_bounds_find(region_index) != nullptr) return true;
  for (auto& e : the_table().entries) {
    if (e.region_index != loaded_district_bounds_free) continue;
    for (int i = 0; i < 3; ++i) {
      e.min[i] = min[i];
      e.max[i] = max[i];
    }
    e.region_index = region_index;
    return true;
  }
  return false;
}

void loaded_district_bounds_free_region(uint16_t region_index) {
  // A region without an entry is left alone, so freeing twice does no harm.
  if (loaded_district_bounds_entry* e = loaded_district_bounds_find(region_index)) *e = free_entry();
}

void loaded_district_bounds_reset() {
  for (auto& e : the_table().entries) e = free_entry();
}
