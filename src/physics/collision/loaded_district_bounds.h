#pragma once
// The bounds of the districts whose packs are in memory: nine entries, one
// per district pack that has been read, free again when it unloads. Region
// records sit above collision, so an entry keeps the region's index only.

#include <cstdint>

struct loaded_district_bounds_entry {
  float min[3];
  float max[3];
  uint16_t region_index;  // 0xFFFF: free
};

inline constexpr uint32_t loaded_district_bounds_count = 9;
inline constexpr uint16_t loaded_district_bounds_free = 0xFFFF;

// The table; every entry starts free.
loaded_district_bounds_entry* loaded_district_bounds();
// The entry of a region index, or null.
loaded_district_bounds_entry* loaded_district_bounds_find(uint16_t region_index);
// Fills the first free entry for the region unless one holds it already;
// false (nothing changed) when the table is full.
bool loaded_district_bounds_reserve(uint16_t region_index, const float min[3], const float max[3]);
// Frees the region's entry (bounds reset to FLT_MAX and -FLT_MAX).
void loaded_district_bounds_free_region(uint16_t region_index);
// Frees every entry (a new session).
void loaded_district_bounds_reset();
