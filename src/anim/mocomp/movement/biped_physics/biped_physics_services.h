// What the biped physics motion compensator knows of the ragdoll. The ragdoll
// (its ten bodies, their masses, the pose target and the physics lock) is the
// physics area's, above the animation area, so the compensator reaches it
// through the physics area's part of the game's table (als_game_source). Without the physics area
// there is never a biped to drive (the physical interface's read answers
// none), so every ragdoll member does nothing by default.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "resources/classes/mash_name_hash.h"

// The physics area's ragdoll of one actor; opaque to the animation area.
class biped_physics;

// The compensator asks the ragdoll's operations and the physics lock through
// the physics area's part of the game's table, als_game_source
// (anim/als/computed/als_game_source.h).

// The ragdoll's bodies by index: a state names a body by the hash of one of
// these names, an ALS variable by its index.
inline constexpr uint32_t ragdoll_body_count = 10;
inline constexpr uint32_t ragdoll_body_names[ragdoll_body_count] = {
    mash_name_hash("rb_torso"),       mash_name_hash("rb_head"),        mash_name_hash("rb_left_up_arm"),
    mash_name_hash("rb_left_low_arm"), mash_name_hash("rb_right_up_arm"), mash_name_hash("rb_right_low_arm"),
    mash_name_hash("rb_left_thigh"),  mash_name_hash("rb_left_calf"),   mash_name_hash("rb_right_thigh"),
    mash_name_hash("rb_right_calf"),
};
