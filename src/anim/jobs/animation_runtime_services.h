#pragma once
// Small services of the animation runtime: the computed vector and hash
// variables of a logic system read once a frame through its cache, the
// distance from a point to the nearest surface of a list of collision
// objects, and the orientation of a crawl surface frame.

#include <cstdint>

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
// What the physics area answers the animation: the collision objects'
// query by the kind of object, the crawl's gather of the geometry around a
// point, a gathered object's own tests, the combat compensators' line
// check, and the biped physics compensator's ragdoll operations and physics
// lock. The app installs the physics area's answers whole
// (app/combat_links/crawl_collision_link.h); until then no object gives a
// hit, the gather finds nothing and there is no ragdoll to drive.
struct anim_collision_services {
  bool (*closest_point)(collision_object* object, const surface_query* query, surface_hit* hit);
  // The static geometry within radius of the centre (no capsules, the owner
  // left out, valid collision pairs only).
  collision_object_list* (*gather)(const vector3d* centre, float radius, entity_base* exclude,
                                   uint32_t query_flags);
  // Frees the list and sets the pointer to null; a null list is allowed.
  void (*list_free)(collision_object_list** list);
  // The entity the object belongs to, or null for the static world.
  entity_base* (*owner)(collision_object* object);
  // Geometry a crawler cannot crawl on: it only pushes the crawler out.
  bool (*is_non_crawlable)(collision_object* object);
  // Whether a sphere touches the object: the object's surface point nearest
  // the centre, and the direction that pushes the centre out.
  bool (*sphere_test)(collision_object* object, const vector3d* centre, float radius, vector3d* contact,
                      vector3d* push);
  // Whether the point lies inside the object's solid.
  bool (*point_inside)(collision_object* object, const vector3d* point);
  // The first hit of the segment from start to end with the default filters
  // (entities' geometry without capsules, the static geometry's segment
  // test), no entity left out: the hit point and the surface normal there.
  // False without a hit. The obstacle stop of a momentum attack and the wall
  // slide of a swing attack ask it; without it nothing is ever hit.
  bool (*check_line)(const vector3d* start, const vector3d* end, vector3d* hit, vector3d* normal);

  // ---- the computed variables' physics world ----
  // The physics world's record of the entity: false without one; the
  // linear velocity of its body (zero when the record has no body).
  bool (*record_velocity)(entity_base* e, vector3d* out);
  // The first hit of the segment from -> to against the world, for the
  // entity's floor probes: its point and normal.
  bool (*segment_hit)(entity_base* e, const vector3d& from, const vector3d& to, vector3d* point, vector3d* normal);

  // ---- the biped physics compensator's ragdoll ----
  // The process-wide recursive lock the physical interfaces hold while they
  // start or stop prop or biped physics.
  void (*lock_enter)();
  void (*lock_leave)();
  // A velocity change of force / the body's mass to the body (0 to 9, by
  // ragdoll_body_names), at its centre: no spin.
  void (*apply_impulse)(biped_physics* biped, uint32_t body, const vector3d& force);
  // The same at a world point, the resulting spin scaled by the multiplier.
  void (*apply_impulse_at_point)(biped_physics* biped, uint32_t body, const vector3d& point,
                                 const vector3d& force, float torque_multiplier);
  // As apply_impulse_at_point, with the body's linear velocity put back
  // after: only the spin remains.
  void (*apply_spin_at_point)(biped_physics* biped, uint32_t body, const vector3d& point, const vector3d& force,
                              float torque_multiplier);
  // Every body's pose target from the owner's bone matrices as they are now,
  // with the strength, reached over the span in seconds (0 after a frame
  // of dt 0).
  void (*capture_pose)(biped_physics* biped, float blend_weight, float span);
  // Ends an active pose target (the bodies lose their pose drive); nothing
  // when none is active.
  void (*release_capture)(biped_physics* biped);
};
extern service_table<anim_collision_services> anim_collision;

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
