// The sync points of animations ("SYNC", "SYNC1" to "SYNC9"): the frames at
// which two characters' animations line up. The combat states, the hero's
// prop throw and the motion compensators all look them up by these hashes.
#pragma once

#include <cstdint>

#include "resources/classes/mash_name_hash.h"

inline constexpr uint32_t sync_point_count = 10;
// Index 0 is "SYNC", index n is "SYNCn".
inline constexpr uint32_t sync_point_hashes[sync_point_count] = {
    mash_name_hash("SYNC"),  mash_name_hash("SYNC1"), mash_name_hash("SYNC2"), mash_name_hash("SYNC3"),
    mash_name_hash("SYNC4"), mash_name_hash("SYNC5"), mash_name_hash("SYNC6"), mash_name_hash("SYNC7"),
    mash_name_hash("SYNC8"), mash_name_hash("SYNC9"),
};
