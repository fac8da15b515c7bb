#pragma once
// The static collision world of the loaded regions: the table of the nine
// regions whose collision is active (walks pre-select regions from it by
// sphere or segment, then query the trees of those they selected), and the
// binding of a region's static tree to it.
//
// The table is read without a lock while other threads change it. A writer
// publishes an entry's bounds before its index and, when freeing, clears the
// index before the bounds, so a reader that loads the index (acquire) and
// finds it taken reads the bounds that belong to it. Region records live
// above collision: an entry names its region by index, and the walks resolve
// it with region_bounds_region (region_lists.h).

#include <cstdint>

#include "core/math/vector3d.h"

struct active_region_entry {
  float min[3];
  float max[3];
  uint16_t region_index;  // active_region_free: the entry is free
};

inline constexpr uint32_t active_region_count = 9;
inline constexpr uint16_t active_region_free = 0xFFFF;

// The nine entries (table order is the order of the pre-selection). Read an
// entry's index with active_region_entry_index before its bounds.
const active_region_entry* active_region_table();
// The entry's index as published (acquire).
uint16_t active_region_entry_index(const active_region_entry& entry);
// The entry holding a region index, or null.
const active_region_entry* active_region_find(uint16_t region_index);

// The region's collision becomes active: the first free entry gets the
// bounds, then the index. True when the region holds an entry (it may have
// held one already: then nothing changes); false when the table is full.
bool active_region_take(uint16_t region_index, const vector3d& min, const vector3d& max);
// The region's collision is dropped: its entry's index is freed first, then
// its bounds reset (FLT_MAX, -FLT_MAX); returns once every walk that may
// have selected the region before has ended, so the caller may release the
// region's static tree. Nothing for a region without an entry.
void active_region_release(uint16_t region_index);
// Frees every entry (a new session; no walk may be running).
void active_region_table_reset();

// ---- walks over the static world ----

struct subdivision_visitor;

// The region pre-selection by sphere and by segment over this table is
// declared with the walks (subdivision_walk.h).

// The box query of a region's static tree over the box spanned by p0 and p1
// (or by the single point); nothing for a root without a tree.
void static_colgeom_root_visit_segment(const void* root, const vector3d& p0, const vector3d& p1,
                                       subdivision_visitor& visitor);
void static_colgeom_root_visit_point(const void* root, const vector3d& point, subdivision_visitor& visitor);
