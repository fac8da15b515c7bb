#pragma once
// Small services of the animation runtime: the computed vector and hash
// variables of a logic system read once a frame through its cache, the
// distance from a point to the nearest surface of a list of collision
// objects, and the orientation of a crawl surface frame.

#include <cstdint>

#include "anim/als/computed/als_game_source.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

namespace als {
class animation_logic_system;
class state_machine;
}  // namespace als
class entity_base;
// The physics area's ragdoll of one actor; opaque to the animation area.
class biped_physics;

// The computed variables: numbers 161-254, vectors 255-260, hashes 261-274.
inline constexpr uint32_t als_first_computed_float = 161;
inline constexpr uint32_t als_first_computed_vector = 255;
inline constexpr uint32_t als_first_computed_hash = 261;
inline constexpr uint32_t als_computed_vector_count = 6;
inline constexpr uint32_t als_computed_hash_count = 14;
inline constexpr uint32_t als_computed_float_count = 94;

// A logic system's cache of its computed variables: a value slot and a set
// byte each, cleared at the start of each frame update.
struct als_variable_cache {
  vector3d vectors[als_computed_vector_count];
  string_hash hashes[als_computed_hash_count];
  float floats[als_computed_float_count];
  uint8_t vector_set[als_computed_vector_count];
  uint8_t hash_set[als_computed_hash_count];
  uint8_t float_set[als_computed_float_count];
};
void als_variable_cache_clear(als_variable_cache* cache);

// 0 x, 1 y, 2 z, 3-5 the unit vector's x, y, z, 6 the length, 7 its square,
// 8 the horizontal length (x and z), 9 its square, 10 |y|; else 0.
float vector_component(const vector3d& v, uint32_t selector);

// The values come from the logic system's own computers
// (anim/als/computed/als_computed_variables.h).
// Index 161..254: computed once, then read from the cache until it is
// cleared; 0 for an index outside.
float als_computed_float_value(als_variable_cache* cache, als::animation_logic_system* system,
                               als::state_machine* machine, uint32_t index);
// Index 255..260 (261..274 for hashes): computed once, then read from the
// cache until it is cleared.
void als_computed_vector_value(als_variable_cache* cache, vector3d* out, als::animation_logic_system* system,
                               als::state_machine* machine, uint32_t index);
float als_computed_vector_component(als_variable_cache* cache, als::animation_logic_system* system,
                                    als::state_machine* machine, uint32_t index, uint32_t selector);
void als_computed_hash_value(als_variable_cache* cache, string_hash* out, als::animation_logic_system* system,
                             als::state_machine* machine, uint32_t index);

// The closest-point query of a collision object and its records.
struct collision_object;
struct surface_query {
  vector3d point;
  vector3d below;  // the point 0.005 below it
  float range;     // 5.0
};
struct surface_hit {
  float unused_0[6];
  vector3d point;   // floats 6-8
  vector3d normal;  // floats 9-11
  float distance_squared;  // float 12
  uint32_t words[2];
};
static_assert(sizeof(surface_hit) == 60);
struct collision_object_list {
  collision_object_list* next;
  collision_object* object;
};
// What the physics area answers the animation (the collision objects'
// queries, the crawl's gather, the combat line check, the physics records and
// the ragdoll's operations) is part of the game's table, als_game_source
// (anim/als/computed/als_game_source.h).

// The distance to the nearest surface the point is not behind, and that
// surface's point (when closest is given and a surface was found); the
// largest float when there is none.
float nearest_surface_distance(const collision_object_list* list, const vector3d& p, vector3d* closest);

// A position on a surface with its up (the surface normal) and forward, the
// body height and the headroom above it: the crawl IK's unit of tracking.
struct crawl_surface_frame {
  vector3d position;
  vector3d up;
  vector3d forward;
  float body_height;
  float headroom;
  entity_base* owner;  // the crawler, not owned: the surface queries leave it out

  // y = unit(up), x = unit(y x unit(forward)), z = x x y, at the origin.
  matrix4x4& get_orientation(matrix4x4& out) const;
};
static_assert(sizeof(crawl_surface_frame) == 48);
