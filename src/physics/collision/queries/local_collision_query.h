#pragma once
// Local collision queries: what a segment or a sphere could touch near it.
// A query gathers candidates (entities from the entity grid, static leaves
// of the active regions) through an entity filter and a static filter into
// a list of primitives carved from a pool on the caller's stack; the tests
// then run the exact segment, sphere or capsule test on each candidate and
// keep the nearest result. One gathered list can serve several tests.
//
// Calling order: construct a primitive_list_t; run queries into it (each
// returns its own list head); test the lists; local_collision_release (or
// local_collision_release_primitives for one list); let the pool go.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;
struct closest_points_pair_t;
struct primitive2_list_t;

namespace local_collision {
class entfilter_base;
class static_colgeom_filter_base;
}  // namespace local_collision

// The shape of one query and the entities its filters read. Passed by value.
struct local_collision_query {
  static constexpr uint32_t flag_segment = 0x3;  // bits 0 and 1
  static constexpr uint32_t flag_sphere = 0xC;   // bits 2 and 3

  uint32_t flags = 0;  // bits above 3 are the callers' own, for their filters
  vector3d segment_start;
  vector3d sphere_centre;
  vector3d segment_end;
  float radius = 0.0f;
  entity_base* excluded_entity = nullptr;  // EXCLUDE_ENTITY, EXCLUDE_ENTITY_AND_CHILDREN, WALKABLE
  entity_base* querying_entity = nullptr;  // VALID_COLLISION_PAIR
  int32_t entity_stamp_slot = -1;          // entity visit-stamp slot held, -1 when none
  int32_t static_traversal_slot = -1;      // static traversal slot held, -1 when none
};

// The second flag word's bit that keeps an entity out of every query.
inline constexpr uint32_t local_collision_not_collidable = 0x40000;
// 100 / sqrt(12): the largest radius sphere_collision_check and the cached
// gathers collect candidates over.
inline constexpr float local_collision_gather_radius_cap = 28.867514f;

// One candidate: a static leaf node (kind 0) or an entity (kind 1).
struct local_collision_primitive {
  static constexpr uint8_t kind_static_leaf = 0;
  static constexpr uint8_t kind_entity = 1;

  local_collision_primitive* next;
  void* object;
  entity_base* clone;  // the dynamic conglomerate clone a member was reached through, else null
  uint8_t kind;
  void* trajectory;    // the entity's trajectory record of this frame, or null
};

// The scratch pool of primitives: 256 inline, then heap blocks of 256. A
// local object of the function that runs the queries; never shared between
// threads.
class primitive_list_t {
 public:
  static constexpr uint32_t inline_capacity = 256;
  static constexpr uint32_t elements_per_block = 256;

  primitive_list_t();
  ~primitive_list_t();
  primitive_list_t(const primitive_list_t&) = delete;
  primitive_list_t& operator=(const primitive_list_t&) = delete;

  // A cleared primitive (inline first, then from the blocks).
  local_collision_primitive* take();
  // Gives one primitive back (local_collision_release_primitives' rule).
  void give_back(local_collision_primitive* p);
  // Frees every block and empties the pool.
  void empty();

  uint32_t block_count() const { return block_count_; }
  uint32_t live_count() const { return live_count_; }
  uint32_t inline_used() const { return inline_used_; }

 private:
  struct block;
  block* block_chain_ = nullptr;
  local_collision_primitive* free_list_ = nullptr;
  uint32_t element_size_ = sizeof(local_collision_primitive);
  uint32_t alignment_ = 4;
  uint32_t block_count_ = 0;
  uint32_t live_count_ = 0;
  bool may_grow_ = true;
  const char* name_ = "primitive_list_t";
  primitive_list_t* next_of_thread_ = nullptr;
  local_collision_primitive inline_[inline_capacity];
  uint32_t inline_used_ = 0;
};

// What a test hit (callers zero it before a test).
struct local_collision_hit {
  uint32_t zero0;
  vector3d normal;
  vector3d point;
  float distance;  // segments: from the start to the point; spheres: the signed depth
  uint32_t zero1;
  uint8_t is_entity;
  void* object;          // the entity or the static leaf node
  entity_base* clone;    // entity hits: the owning dynamic conglomerate clone or null
};

// The in-out record of local_collision_test_segment.
struct local_collision_segment {
  vector3d start;
  vector3d end;
  vector3d hit_point;
  vector3d hit_normal;
  void* hit_object;
  uint8_t hit;
};

// ---- gather ----

local_collision_primitive* local_collision_query_segment(primitive_list_t& pool, const vector3d& start,
                                                         const vector3d& end,
                                                         const local_collision::entfilter_base* entity_filter,
                                                         const local_collision::static_colgeom_filter_base* static_filter,
                                                         local_collision_query query);
local_collision_primitive* local_collision_query_sphere(primitive_list_t& pool, const vector3d& centre, float radius,
                                                        const local_collision::entfilter_base* entity_filter,
                                                        const local_collision::static_colgeom_filter_base* static_filter,
                                                        local_collision_query query);

// ---- tests ----

// Nearest hit by shortening. time: with a trajectory record, the entity is
// tested at its start transform moved by velocity x time.
bool local_collision_test_segment(local_collision_primitive* head, local_collision_segment& segment,
                                  bool start_inside, float* out_distance = nullptr, const float* time = nullptr,
                                  local_collision_hit* hit = nullptr);
// Smallest depth; ties keep the earlier primitive of the list.
bool local_collision_test_sphere(local_collision_primitive* head, const vector3d& centre, float radius,
                                 vector3d& out_point, vector3d& out_normal, local_collision_hit* hit = nullptr);
// Any hit: on the first touched primitive stores the address of the link
// word that points at it.
bool local_collision_test_segment_any(local_collision_primitive** head, const vector3d& start, const vector3d& end,
                                      local_collision_primitive*** out_link);
// The capsule contacts of every primitive (static first, in reverse order
// of their primitives, then the entities' lists); each record's last word
// holds its primitive. The caller frees the records.
closest_points_pair_t* local_collision_gather_capsule_contacts(local_collision_primitive* head, const vector3d& a,
                                                               const vector3d& b, float radius, float time);

// Gather and sphere test in one (the gather radius capped at 28.867514).
bool sphere_collision_check(const vector3d& centre, float radius, const local_collision::entfilter_base* entity_filter,
                            const local_collision::static_colgeom_filter_base* static_filter, vector3d& out_point,
                            vector3d& out_normal, entity_base** out_entity = nullptr, void** out_static_leaf = nullptr);

// ---- release ----

void local_collision_release(primitive_list_t& pool, local_collision_primitive** head);
void local_collision_release_primitives(primitive_list_t& pool, local_collision_primitive** head);
void primitive2_list_release(primitive2_list_t** head);

// The world transform an entity primitive is tested at: the entity's own,
// or for a member reached through a dynamic clone, the member's composed
// with the clone's.
void local_collision_primitive_transform(const local_collision_primitive& p, matrix4x4& out);

// The stretches [t0, t1] of start + t (end - start), t in [0, 1], where a
// gather of a piece of the segment could find something: each active
// region's bounds grown by the region margin, and each filed entity's box,
// both grown further by `grow` on every axis. reach(t0, t1, context) is
// called for each, in no order. The walk over the entities is linear in
// them: for lines so long that their pieces cost more.
void local_collision_segment_reach(const vector3d& start, const vector3d& end, float grow,
                                   void (*reach)(float t0, float t1, void* context), void* context);

// The entity half's choice (tests): true when the static half runs first,
// which it does while at least as many entity queries as static walks are
// in flight.
bool local_collision_static_half_first();
