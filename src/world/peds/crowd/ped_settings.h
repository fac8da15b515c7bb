#pragma once
// The ped settings by their own names. The ped job's tunables hold them (one
// store: the activity step, the spawn searches and the placement near the
// viewer read the same values); scripts change them through the "peds_set_"
// functions.

#include <cstdint>

#include "world/peds/crowd/ped_activity.h"

// Peds and vendors are in play inside this horizontal distance of the
// camera (times ped_radius_scale).
inline float& ped_spawn_radius() { return g_ped_activity_tunables.far_distance; }
// Inside it a vendor keeps its collisions on.
inline float& ped_collide_radius() { return g_ped_activity_tunables.close_band; }
// Inside it a vendor animates.
inline float& ped_animate_radius() { return g_ped_activity_tunables.near_band; }
// Beyond it a vendor stops animating and may leave play.
inline float& ped_anim_move_radius() { return g_ped_activity_tunables.keep_distance; }
// The vertical limit while the camera is below height 0.
inline float& ped_height_limit() { return g_ped_activity_tunables.height_limit; }
// 1.0, or 0.5 while the camera is below height 0; set by the ped frame.
inline float& ped_radius_scale() { return g_ped_activity_tunables.far_scale; }
inline LONG& max_peds() { return g_ped_activity_tunables.ped_cap; }

struct ped_placement_settings {
  // Inside the view cone a spawn point must be at least this far (times
  // ped_radius_scale).
  float min_visible_spawn_distance;
  // The least horizontal distance of an impostor's spawn from the viewer.
  // TODO(population): the impostor crowd's other settings are not known.
  float min_fake_ped_radius;
  // The directions of the spawn ring.
  int32_t spawn_ring_steps;
};
extern ped_placement_settings g_ped_placement_settings;

inline float& ped_min_visible_spawn_distance() { return g_ped_placement_settings.min_visible_spawn_distance; }
inline float& min_fake_ped_radius() { return g_ped_placement_settings.min_fake_ped_radius; }
