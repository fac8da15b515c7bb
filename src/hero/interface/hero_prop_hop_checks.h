#pragma once
// What the prop throw check needs to know of objects that other areas keep:
// whether scripts have marked a vehicle throwable, and a manipulable
// object's rank. The operations themselves are the hero interface's
// (find_prop_throw_target and the obstacle hop checks in
// hero_prop_hop_checks.cpp).

#include <cstdint>

#include "hero/interface/hero_world.h"

class entity_base;

// The rank a manipulable object needs to be thrown from a probe.
inline constexpr int32_t hero_prop_min_manip_rank = 3;
// How long the hero pushes against a hop obstacle before hopping.
inline constexpr float hero_obstacle_hop_push_time = 0.75f;
// The most the obstacle's up axis may lean from the hero's for a hop in
// step with it, radians (15 degrees).
inline constexpr float hero_obstacle_hop_max_tilt = 0.261799f;
// The play speed the obstacle's hop reaction is hurried to.
inline constexpr float hero_obstacle_hop_hurry_speed = 1.5f;

// A candidate the prop throw probes may take: not marked against throwing
// (second flag word 0x4000), and a vehicle scripts marked throwable or a
// throwable manipulable object of rank 3 or more.
bool hero_may_throw(entity_base* candidate);
