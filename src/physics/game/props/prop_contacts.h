#pragma once
// Contact generation of one physics sub-step: the collision jobs' work per
// prop query and the pair tests they queue for the engine's collision step.
//
// Jobs run on several threads at once, so nothing they record may depend on
// which job ran first: every pair test, prop pair record and start request
// carries the work item it came from and its order within that item, and the
// stage puts them in that order (the order of the inline run) before it uses
// them. Jobs never start props themselves: starting one evicts bodies and
// draws random numbers, which only the main thread may do; they record a
// request (once per entity) and the stage carries the requests out after
// the batch.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/engine/gjk/gjk_query.h"
#include "physics/game/candidates/phys_collision_proxy.h"
#include "physics/game/phys_records.h"

class entity_base;
class primitive_list_t;
struct local_collision_primitive;
struct prop_query_record;
namespace local_collision {
class entfilter_base;
}

// The order key of a record made by a job: the work item and the count of
// records that item made before it.
struct phys_work_order {
  uint32_t item;
  uint32_t seq;
};

// A queued pair test: the engine's pair record, and where it came from.
struct phys_pair_test {
  phys_collision_pair pair;
  phys_work_order order;
  uint32_t user;  // the touched entity's address, or 0
};

// A touching pair that raises an event after the collision step: the
// ragdoll's entity (ragdoll against prop), the prop body, the second prop
// body (prop against prop) or the candidate it touched (prop against the
// world).
struct phys_prop_pair {
  entity_base* ragdoll_entity;
  phys_body_record* first;
  phys_body_record* second;
  phys_collision_proxy* touched;
  phys_prop_pair* next;
  phys_work_order order;
};

// A prop-able entity that a moving prop touched: started by the stage.
struct phys_start_request {
  entity_base* entity;
  phys_work_order order;
};

// What the jobs of a sub-step share (the stage owns it; reset per sub-step).
struct phys_contact_stage {
  phys_pair_test* pairs_first;
  phys_pair_test* pairs_last;
  phys_prop_pair* prop_pairs;  // newest first
  phys_gjk_state* work_block;
  void* collector;             // the contact builder the pairs use
  static constexpr int32_t max_requests = 64;
  phys_start_request requests[max_requests];
  int32_t request_count;
};
extern phys_contact_stage g_phys_contacts;

// The global tunables of the pair coefficients.
extern float phys_prop_coefficients[2];          // 0.6, 0.3
extern float phys_vehicle_coefficients[2];       // 0.4, 0.3
extern float phys_capsule_coefficients[2];       // 0.2, 0.0
extern float phys_prop_tunnel_margin;            // 0.095

// The running job's work item: every record it makes takes the next order
// within it.
void phys_work_item_begin(uint32_t item);
// The collision job's slot (0-4) whose own lists take the records the
// running job makes, until the job ends it with -1.
void phys_work_slot_begin(int32_t slot);
// Forgets what the slots' lists hold (a sub-step begins).
void phys_work_slots_clear();
phys_work_order phys_work_order_next();

// Records that the entity wants starting (from any collision job); an
// entity already requested in this sub-step is not recorded again, but a
// request made by a later work item (one that ran first on another thread)
// takes the running item's order. False when the request table is full.
bool phys_request_start(entity_base* e);
bool phys_start_requested(const entity_base* e);
// Requested by the running work item or one before it in work order: the
// requests the inline run has seen by now.
bool phys_start_requested_before_now(const entity_base* e);
// Main thread, after a batch: the requests in work order, each started with
// phys_start_prop (entity, 1); the table is emptied. Answers how many ran.
int32_t phys_run_start_requests();

// Puts the pair-test list and the prop pair records in work order (the
// prop pair list newest first, as the inline run leaves it).
void phys_contacts_sort();

// ---- pair tests (from any collision job: the shared lists take their own lock) ----

// Appends one pair test (shapes, poses, bodies, the key words of the pair's
// cache record) to the list; nothing when the arena is full. capsule_b: the
// second shape is a capsule, onto which cached witness points are moved.
// shape_to_body_a carries a point of the first shape's frame into the first
// body's axes about its centre of mass, where the solver reads the
// first-side contact points (a prop's body-record offset: its shape sits in
// the entity's frame); null when the shape is in the body's frame already
// (a ragdoll part).
void phys_pair_queue(const phys_gjk_geom* shape_a, const matrix4x4* pose_a, rigid_body* body_a,
                     const matrix4x4* shape_to_body_a, uint32_t key_a,
                     const phys_gjk_geom* shape_b, const matrix4x4* pose_b, rigid_body* body_b, uint32_t key_b,
                     const float coefficients[2], const uint32_t settings[2], uint32_t user, bool capsule_b);
void pair_test_prop_prop(phys_body_record* a, phys_body_record* b, const float coefficients[2],
                         const uint32_t settings[2], uint32_t user);
void pair_test_prop_proxy(phys_body_record* a, phys_collision_proxy* p, const float coefficients[2],
                          const uint32_t settings[2], uint32_t user);
bool touch_test_prop_proxy(phys_body_record* a, phys_collision_proxy* p);
// Whether the shape under its predicted pose touches the candidate (the
// engine's touch test, margin 0.1); no pair is queued.
bool phys_touch_test(const phys_gjk_geom* shape, const matrix4x4* pose, rigid_body* body, phys_collision_proxy* p);

// The local collision query over the context's box (static leaves of every
// kind, the entities the filter takes) turned into the context's candidate
// list; the caller releases the hits.
local_collision_primitive* phys_gather_candidates(primitive_list_t& pool, const local_collision::entfilter_base& filter,
                                                  phys_query_context& context);
// A prop pair record; null when the arena is full.
phys_prop_pair* phys_prop_pair_add(entity_base* ragdoll_entity, phys_body_record* first, phys_body_record* second,
                                   phys_collision_proxy* touched);

// ---- the prop job body ----

// Whether an entity listens for the prop contact events (COLLIDE_PROP or
// COLLIDE_VEHICLE); false for none.
bool phys_entity_listens_for_contacts(const entity_base* e);
// A body's contacts; `listens` is phys_entity_listens_for_contacts of its
// entity, looked up before the batch.
void prop_body_contacts(phys_body_record* r, phys_query_context& context, bool listens);
void prop_collision_work(prop_query_record* q, int32_t slot);
