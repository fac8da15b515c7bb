#pragma once
// Collision candidates of one physics sub-step: everything near a moving
// prop or ragdoll (static box and hull leaves, entities, patches of entity
// meshes) as a body with a convex shape and a pose. The candidates of a
// sub-step and their shapes are carved from the stage's scratch arena and
// filed in one tree by key, so the collision jobs share them: a candidate
// met by several jobs is made once and put on each job's own list through
// that job's link.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;
class phys_gjk_geom;
struct rigid_body;
struct local_collision_primitive;
struct phys_scratch_arena;

inline constexpr int32_t phys_proxy_job_slots = 5;

struct phys_collision_proxy {
  float bounds_min[3];  // world
  float bounds_max[3];
  uint8_t bounds_valid;
  uint8_t large;  // a box with a half extent above 20: only a clipped part of it is tested
  uint8_t pad_26[2];
  uint32_t key;
  entity_base* entity;          // null for static leaves
  const matrix4x4* transform;   // entity pose, predicted body pose, leaf box pose or the identity
  const phys_gjk_geom* shape;
  rigid_body* owner_body;       // world body, follower body or moving-actor body
  uint32_t surface_id;
  phys_collision_proxy* links[phys_proxy_job_slots];
  phys_collision_proxy* left;
  phys_collision_proxy* right;
  int32_t balance;
};
static_assert(sizeof(void*) != 4 || offsetof(phys_collision_proxy, key) == 28);
static_assert(sizeof(void*) != 4 || offsetof(phys_collision_proxy, links) == 52);
static_assert(sizeof(void*) != 4 || sizeof(phys_collision_proxy) == 84);

// One job's candidate list: the head, and the link the list runs through.
struct phys_proxy_list {
  phys_collision_proxy* head;
  int32_t link;  // which of the candidates' links chains this list
};

// The query of one prop query record or one ragdoll.
struct phys_query_context {
  vector3d box_min;
  vector3d box_max;
  vector3d centre;
  float radius;
  phys_proxy_list list;
};

// Keys: an entity or a static leaf files under its address plus this; a mesh
// patch under its entity's key base plus the patch index.
inline constexpr uint32_t phys_proxy_object_key_offset = 0xA00000;
// Half extent above which a box leaf is clipped to the query.
inline constexpr float phys_proxy_large_box_extent = 20.0f;
// How much of a large box around the query centre is kept, in query radii.
inline constexpr float phys_proxy_large_box_clip = 1.5f;
// Patches of one entity mesh gathered at most.
inline constexpr uint32_t phys_proxy_patch_capacity = 1024;

// The candidates of the running sub-step: the arena they are carved from
// (carving takes no lock) and the tree they are filed in by key. The tree is
// split into stripes by a hash of the key, each with its own root and lock,
// so jobs gathering near different things do not wait on each other: a job
// holds one stripe's lock while it looks a key up and, when it is missing,
// makes, fills and files the candidate. A filed candidate does not change
// again in the sub-step, so its fields are read without a lock; only its
// links are written, each job through its own slot. `lock` guards the actor
// caches that filling a candidate reads and makes (followers, moving-actor
// bodies, key bases), taken inside a stripe's lock and never the other way
// round. The stage sets the arena and clears the roots at the start of each
// sub-step.
inline constexpr uint32_t phys_candidate_stripe_count = 16;
struct alignas(64) phys_candidate_stripe {
  recursive_lock lock;
  phys_collision_proxy* root;
};
struct phys_candidate_set {
  phys_scratch_arena* arena;
  phys_candidate_stripe stripes[phys_candidate_stripe_count];
  recursive_lock lock;
};
extern phys_candidate_set g_phys_candidates;

// The actor caches' lock.
void phys_candidates_lock();
void phys_candidates_unlock();
// The stripe a key files in.
uint32_t phys_candidate_stripe_of(uint32_t key);
// The filed candidate of the key, or null (the stripe's lock taken).
phys_collision_proxy* phys_candidate_find(uint32_t key);
// Forgets every filed candidate (the arena keeps their bytes).
void phys_candidates_clear();
// Whether no candidate is filed.
bool phys_candidates_empty();

// The pose of static leaves that are placed by their own vertices.
const matrix4x4& phys_identity_pose();

// Turns a local collision query's hits into candidates and links those near
// the query box into the context's list.
void proxy_gather(local_collision_primitive* hits, phys_query_context& context);

// One patch of an entity mesh: the primitive whose entity owns it and the
// leaf number.
struct phys_patch_entry {
  const local_collision_primitive* hit;
  uint32_t leaf;
};
// The patches of every gathered mesh, grouped by entity.
void proxy_from_patches(const phys_patch_entry* patches, uint32_t count, phys_query_context& context);
// One static leaf or entity hit.
void proxy_from_hit(const local_collision_primitive& hit, phys_query_context& context);
// Carves the part of a large box near the query and lists it.
void proxy_clip_large_box(const phys_collision_proxy& candidate, phys_query_context& context);

// Whether two closed boxes overlap on all three axes.
inline bool phys_bounds_overlap(const float* a_min, const float* a_max, const float* b_min, const float* b_max) {
  return a_min[0] <= b_max[0] && b_min[0] <= a_max[0] && a_min[1] <= b_max[1] && b_min[1] <= a_max[1] &&
         a_min[2] <= b_max[2] && b_min[2] <= a_max[2];
}
inline bool phys_bounds_overlap(const vector3d& a_min, const vector3d& a_max, const vector3d& b_min,
                                const vector3d& b_max) {
  return phys_bounds_overlap(&a_min.x, &a_max.x, &b_min.x, &b_max.x);
}

// The entity is a prop of the physics (fixed physics geometry with a mesh or
// hull), so its mesh is not broken into patches and it does not count as
// static for the body choice.
bool entity_has_mesh_or_hull(const entity_base* e);
bool entity_is_fixed_physics_geometry(const entity_base* e);

// Reports kept for tests: how many patches were left out because their keys
// would reach the next entity's range, and how many entities found no key
// base. Each condition prints once per run.
struct phys_proxy_reports {
  uint32_t patches_out_of_range;
  uint32_t entities_without_key_base;
  uint32_t candidates_not_carved;
};
extern phys_proxy_reports g_phys_proxy_reports;
void phys_proxy_reports_reset();
