#pragma once
// Small operations around the engine step for props: speed limits, the query
// volume of each prop body and its grouping into collision jobs, the entity
// tests and filter of the prop work, and the notice of entities touched by a
// moving body.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/game/candidates/phys_collision_proxy.h"
#include "physics/game/phys_records.h"

class entity;
class entity_base;

// ---- speed limits ----

inline constexpr float phys_speed_limit = 250.0f;

// Longer than 250: scaled to 250 (x, y, z; w untouched).
void vector_speed_limit(vector4& v);
// The linear velocity as above, then the force accumulator so that it
// cannot give more than that speed per unit of inverse mass.
void rigid_body_speed_limit(rigid_body* body);

// ---- prop query volumes ----

struct prop_query_record {
  vector3d box_min;
  vector3d box_max;
  vector3d centre;
  float radius;
  phys_body_record* body;
  prop_query_record* next;  // next member of the group; null at the end
  prop_query_record* head;  // null: heads no group
  prop_query_record* tail;
  int32_t count;
  // Whether the body's entity listens for its contact events, looked up on
  // the world thread before the jobs that make its contacts: the event
  // registry's locks are taken for every look-up, and the jobs of a
  // sub-step would pass them between them for every body.
  bool listens;
};

inline constexpr float prop_sweep_min_distance = 0.095f;
inline constexpr float prop_sweep_max_count = 30.0f;
inline constexpr float prop_group_max_extent = 5.0f;
inline constexpr float prop_group_max_radius = 10.0f;
inline constexpr float prop_query_max_radius = 28.578827f;  // 99 / sqrt(12)

// The body's predicted world pose, centre and bounds (grown by 0.1).
void phys_body_update_world_bounds(phys_body_record* r);
// Box and sphere of one prop body for the coming sub-step, widened to the
// reference point when the body moved far enough from it (the sweep).
void prop_query_record_build(prop_query_record& q, phys_body_record* r);
// Joins groups whose union box is at most 5 on every axis and whose merged
// sphere has radius at most 10; keeps the heads, largest group first.
// Returns the new count.
int32_t prop_query_groups_merge(prop_query_record** list, int32_t n);
void prop_query_groups_sort(prop_query_record** first, prop_query_record** last);

// ---- entity tests and the filter ----

// entity_has_mesh_or_hull and entity_is_fixed_physics_geometry:
// phys_collision_proxy.h.
bool actors_may_collide(entity_base* a, entity_base* b);
bool vehicle_meets_capsule_actor(const entity_base* a, const entity_base* b);
// Biped physics is on in the entity's physical interface.
bool entity_biped_physics_on(const entity_base* e);

class prop_entfilter_t : public local_collision::entfilter_base {
 public:
  bool accept(entity_base* e, entity_base* clone, const local_collision_query* query) const override;
};

// ---- touched entities ----

// Queues a touched entity to be started (once per query stamp, up to 50 a
// frame; entities with a body are stamped but not queued). `slot` is the
// entity query slot of the pass that touched it.
void phys_notice_touched_entity(entity* e, uint32_t slot);

// The ragdoll transfers (part to bone, bone to part, entity follow, post
// step) live with the ragdoll record (ragdoll.h); the pair events with
// their event record in rigid_body_event.h.
