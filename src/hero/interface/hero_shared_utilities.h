#pragma once
// Small helpers the hero's states, the cameras and the hero freeze share:
// the entity mark that keeps an entity out of combat reports and hit
// handling, the best damageable entity around a point seen from a searching
// entity, a point in an obstacle's frame, a conglomerate member's world
// transform, and the two-point record's set-up.

#include <cstdint>

#include "hero/interface/targeting/hero_target_searches.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class conglomerate;
class entity_base;

// Sets or clears bit 14 (0x4000, entity_base::flags2_invulnerable) of the
// entity's second flag word: the hero freeze marks the hero with it, and the
// combat report and the damage path pass over entities that carry it.
// Nothing for null.
void entity_set_invulnerable(entity_base* e, bool on);

// The limits and options the common damageable-entity search takes after
// its vectors.
struct damageable_search_limits {
  float limits[6];
  int32_t options[5];
};

// The common damageable-entity search is hero_world's find_damageable
// (hero/interface/targeting/hero_target_searches.h).

// The search with the searching entity's up axis (the second row of its
// transform; the zero vector without an entity) as its reference
// direction, everything else passed on.
// The two script functions find_best_damageable_entity (with and without a
// result array, natives/player/manip_natives.cpp) choose through
// find_best_target with their own limits instead.
entity_base* find_best_damageable_entity_from(entity_base* searcher, const vector3d& position,
                                              const vector3d& further, const damageable_search_limits& limits);

// The world point (x, y, z) in the frame of the obstacle: its offset from
// the obstacle's position dotted with the obstacle's x, y and z axes. An
// obstacle that no longer resolves (or has no transform) is taken as the
// world frame: the point comes back as given.
vector3d* point_in_obstacle_frame(entity_handle obstacle, vector3d* out, float x, float y, float z);

// out := the identity, then the member's world transform when the
// conglomerate has that member (null conglomerate: the identity).
matrix4x4* member_abs_po_or_identity(const conglomerate* c, matrix4x4* out, int16_t member);

// A word and two points, set up as one point (the word 0).
struct dual_point_record {
  uint32_t word;
  vector3d first;
  vector3d second;
};
void dual_point_record_init(dual_point_record* record, const vector3d& point);
