#pragma once
// The trajectories of the entities that moved this frame: building them from
// the moved-entity list, the operations on one trajectory (begin, capsule
// frames, bounding sphere, extrapolated transform, velocity, the choice
// between the old and the new orientation) and on a chain of them (sub-step
// times, finish, stop), the contact impulse and velocity clip, binding
// trajectories to gathered candidates, the cluster and normal pools and the
// two orders. The records are the moved-entity sweep's (trajectory_records.h).

#include <cstdint>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/sweep/motion_support.h"
#include "physics/sweep/trajectory_records.h"

class entity_base;

// ---- numbers ----

inline constexpr float trajectory_immovable_mass = 3.4028235e38f;
inline constexpr float trajectory_speed_cap = 150.0f;
inline constexpr uint32_t trajectory_capsule_sphere_capacity = 160;
// A moved entity without a physical interface gets a trajectory only within
// this far beyond a capsule trajectory's sphere.
inline constexpr float trajectory_capsule_reach = 30.0f;
inline constexpr uint32_t trajectory_class_fixed = 10;

// ---- building ----

// The frame's trajectories from the moved-entity list (capsule records made
// first, so the others can be judged against their spheres), linked through
// next from the last made; null when none. An entity that gets no trajectory
// (or whose record, or the scratch, cannot be had) has its previous-frame
// record set to where it is now.
trajectory_record* moved_entities_build_trajectories(float step, const moved_entities::trajectory_filter_t& filter);

// The previous-frame record of an entity (through its dynamic clone when it
// moves as one of its members): null when it has none.
struct actor_collision_placement;
actor_collision_placement* trajectory_previous_record(entity_base* e, entity_base* parent);
// Stores the transform and capsule as the entity's previous-frame record,
// making it when absent (actors and clone members; others keep none).
void trajectory_store_previous_record(entity_base* e, entity_base* parent, const matrix4x4& m,
                                      const motion_capsule& capsule);

// ---- one trajectory ----

// The rigid transform whose origin is the capsule's first point and whose y
// axis points at its second (the shortest turn of +y onto it), and the
// capsule in it: (0,0,0) to (0, length, 0). A zero-length capsule gives the
// identity; one pointing straight down a half turn about x.
void capsule_to_local_frame(const motion_capsule& capsule, motion_capsule& local, matrix4x4& transform);

// Fills the record for the entity (step > 0; false, nothing made, else).
bool trajectory_begin(trajectory_record* t, entity_base* e, float step, entity_base* parent);
void trajectory_set_capsule_frames(trajectory_record* t);
// start with its position moved by velocity x time.
matrix4x4& trajectory_transform_at(const trajectory_record* t, float time, matrix4x4& out);
// The entity's transform at the time, as a query tests a candidate bound to
// the record: a capsule record's frame turned back into the entity's.
void trajectory_candidate_transform_at(const trajectory_record* t, float time, matrix4x4& out);
// velocity = v; the end position follows for the step.
void trajectory_set_velocity(trajectory_record* t, const vector3d& v);
// The start and end capsules in the world (false, nothing written, without
// a capsule).
bool trajectory_world_capsules(trajectory_record* t, motion_capsule& start, motion_capsule& end);
// The start capsule alone, for the many tests against a moving body that
// read nothing else.
bool trajectory_world_start_capsule(trajectory_record* t, motion_capsule& start);
// The sphere round the record's swept volume: centre and radius.
void trajectory_bounding_sphere(trajectory_record* t, float sphere[4]);

// The start and end capsules of a capsule record in the world, and the
// candidates gathered round them: the sweep step's entry.
using trajectory_capsule_pair = sweep_entry;
// Keeps the new orientation unless the capsule's tip path to it is blocked;
// the pair's end capsule is moved back so that it differs by the turn only.
void trajectory_resolve_rotation(trajectory_record* t, const trajectory_capsule_pair& pair);
bool trajectory_tip_path_blocked(const vector3d& from, const vector3d& to, local_collision_primitive* candidates);

// ---- chains (through next) ----

void trajectory_list_set_substep(trajectory_record* first, float advance, float next_step);
void trajectory_list_finish_step(trajectory_record* first);
// Records whose step is above 0.0001 stop where they start.
void trajectory_list_stop(trajectory_record* first);

// ---- response helpers ----

// The impulse of a contact along n with restitution e between two bodies
// (a mass of trajectory_immovable_mass does not move). Two immovable bodies
// keep their velocities.
void trajectory_contact_impulse(const vector3d& v1, const vector3d& v2, float m1, float m2, const vector3d& n, float e,
                                vector3d& out1, vector3d& out2);
// Takes out of v what moves it into the normal beyond what the reference
// does; with a downward-facing normal the horizontal and vertical parts
// separately.
void clip_velocity_against_normal(vector3d& v, const vector3d& n, const vector3d& reference);

// Each entity primitive takes the trajectory of the chain whose entity and
// clone it names (others keep theirs).
void local_collision_bind_trajectories(local_collision_primitive* head, trajectory_record* first);
// The same binding through an index of a chain's records by entity and
// clone, built once for a group whose every record's candidates it binds.
struct trajectory_bind_index {
  struct entry {
    const void* entity;
    const void* clone;
    trajectory_record* record;  // the chain's first record for the pair
  };
  std::vector<entry> entries;  // sorted by (entity, clone)
  void build(trajectory_record* first);
  void bind(local_collision_primitive* head) const;
};

// ---- pools and orders ----

trajectory_group* trajectory_cluster_alloc();
// Null (the response skips the record) when the pool cannot grow.
intraframe_collision_normal_t* intraframe_collision_normal_alloc();
// Gives a record's normal list back.
void intraframe_collision_normals_free(intraframe_collision_normal_t* list);
uint32_t intraframe_collision_normals_in_use();
// Clusters with time left and a capsule record stay; the chains of the
// others go in front of *finished and the clusters back to their pool.
void trajectory_clusters_release_finished(trajectory_group** clusters, trajectory_record** finished);

bool trajectory_class_less(const trajectory_record& a, const trajectory_record& b);
// Contacts with fixed candidates first, then by the candidates' classes.
bool contact_candidate_class_less(const closest_points_pair_t& x, const closest_points_pair_t& y);
