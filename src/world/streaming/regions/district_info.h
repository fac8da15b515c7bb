#pragma once
// The level's district info (resource type 6, "<level>_info.dsg"): one
// 44-byte district_info_entry (world/streaming/regions/region.h) per district that
// has a pack. Applied to the region table when play starts.
//
//   block:  16-byte header {0, 16, size, 0}, then the root at 16
//   root:   u32 name (the loader's), u32 magic "DIN1", u32 entry count,
//           u32 entry table offset (from the block's start), eight u32 0
//   entry:  32-byte name (zero-padded), f32 ground height, u32 flags,
//           u32 info word

#include <cstdint>
#include <vector>

#include "world/streaming/regions/region.h"

inline constexpr uint32_t district_info_magic = 0x314E4944;  // "DIN1"
inline constexpr uint32_t district_info_type = 6;
static_assert(sizeof(district_info_entry) == 44);

// False (reported, `out` empty) when the block does not hold what it says.
// Each name is cut at its 32nd byte.
bool district_info_read(const uint8_t* bytes, uint32_t size, std::vector<district_info_entry>& out,
                        const char* what);

// At the start of play: finds "<level>_info.dsg" in the current resource
// context and applies it to the table (region_table::apply_district_info).
// A level without one is reported and its districts do not stream. False
// when nothing was applied.
bool apply_level_district_info(region_table* table, const char* level_name);
