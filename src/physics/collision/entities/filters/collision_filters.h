#pragma once
// Collision filters: the cheap first cut of every local collision query.
// An entity filter decides which entities become candidates, a static
// filter which static leaf nodes do. A filter is one virtual decision; the
// decisions are stateless predicates combined at compile time (AND, OR,
// entity exclusion), so a composed filter costs one virtual call and the
// inlined chain of its predicates.
//
// The shared instances (1 to 19) live from start-up and are compared by
// identity: the queries skip a half given its reject-all filter, and the
// line checks' cache accepts a line whose entity filter is accept-all.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;
struct local_collision_query;

namespace local_collision {

class entfilter_base {
 public:
  virtual ~entfilter_base() = default;
  // entity: the candidate; clone: the dynamic conglomerate clone the
  // candidate was reached through as a member, or null.
  virtual bool accept(entity_base* entity, entity_base* clone, const local_collision_query* query) const = 0;
};

class static_colgeom_filter_base {
 public:
  virtual ~static_colgeom_filter_base() = default;
  virtual bool accept(void* leaf, const local_collision_query* query) const = 0;
};

// Positions in the table of shared filters (1 to 19).
enum shared_filter : uint32_t {
  shared_entfilter_reject_all = 1,
  shared_entfilter_accept_all = 2,
  shared_entfilter_entity_no_capsules = 3,
  shared_entfilter_exclude_entity = 4,
  shared_entfilter_lineseg_blocks_ai_los = 5,
  shared_entfilter_entity_lineseg = 6,
  shared_entfilter_blocks_beams_lineseg = 7,
  shared_entfilter_blocks_beams_lineseg_no_capsules = 8,
  shared_entfilter_camera_entity_sphere = 9,
  shared_entfilter_camera_entity_lineseg = 10,
  shared_entfilter_targets_lineseg = 11,
  shared_entfilter_walkable = 12,
  shared_entfilter_auto_activate_prop = 13,
  shared_entfilter_beams_or_ai_los_lineseg = 14,
  shared_static_filter_line_segment_test = 15,
  shared_static_filter_reject_all = 16,
  shared_static_filter_accept_all = 17,
  shared_static_filter_sphere_test = 18,
  shared_static_filter_walkable = 19,
};
inline constexpr uint32_t shared_filter_count = 19;

// The shared instance at a position (1 to 15 and 16 to 19 as above); the
// entity form answers null for a static position and the other way round.
const entfilter_base* shared_entfilter(shared_filter position);
const static_colgeom_filter_base* shared_static_filter(shared_filter position);

// The four the query and line-check code compare with.
const entfilter_base* entfilter_reject_all();
const entfilter_base* entfilter_accept_all();
const static_colgeom_filter_base* static_filter_reject_all();
const static_colgeom_filter_base* static_filter_accept_all();

}  // namespace local_collision

// ---- predicates and their composition ----
//
// An entity predicate is a type with
//   static bool test(entity_base* entity, entity_base* clone, const local_collision_query* query);
// a leaf predicate one with
//   static bool test(void* leaf, const local_collision_query* query).
// The combinators evaluate their arguments left to right with short-circuit.

namespace local_collision {

template <class P>
class entfilter final : public entfilter_base {
 public:
  constexpr entfilter() = default;
  bool accept(entity_base* entity, entity_base* clone, const local_collision_query* query) const override {
    return P::test(entity, clone, query);
  }
};

template <class A, class B>
struct entfilter_AND {
  static bool test(entity_base* e, entity_base* c, const local_collision_query* q) {
    return A::test(e, c, q) && B::test(e, c, q);
  }
};

template <class A, class B>
struct entfilter_OR {
  static bool test(entity_base* e, entity_base* c, const local_collision_query* q) {
    return A::test(e, c, q) || B::test(e, c, q);
  }
};

// Accepts when the entity is not the excluded one and P accepts; P is never
// asked about the excluded entity.
template <class P>
class exclude_entfilter_t final : public entfilter_base {
 public:
  constexpr explicit exclude_entfilter_t(entity_base* excluded_entity = nullptr) : excluded(excluded_entity) {}
  bool accept(entity_base* entity, entity_base* clone, const local_collision_query* query) const override {
    return entity != excluded && P::test(entity, clone, query);
  }
  entity_base* excluded;
};

template <class P>
class static_colgeom_filter final : public static_colgeom_filter_base {
 public:
  constexpr static_colgeom_filter() = default;
  bool accept(void* leaf, const local_collision_query* query) const override { return P::test(leaf, query); }
};

template <class A, class B>
struct static_colgeom_filter_AND {
  static bool test(void* leaf, const local_collision_query* q) { return A::test(leaf, q) && B::test(leaf, q); }
};

class entfilter_accept_all_t final : public entfilter_base {
 public:
  constexpr entfilter_accept_all_t() = default;
  bool accept(entity_base*, entity_base*, const local_collision_query*) const override { return true; }
};
class entfilter_reject_all_t final : public entfilter_base {
 public:
  constexpr entfilter_reject_all_t() = default;
  bool accept(entity_base*, entity_base*, const local_collision_query*) const override { return false; }
};
class static_colgeom_filter_accept_all_t final : public static_colgeom_filter_base {
 public:
  constexpr static_colgeom_filter_accept_all_t() = default;
  bool accept(void*, const local_collision_query*) const override { return true; }
};
class static_colgeom_filter_reject_all_t final : public static_colgeom_filter_base {
 public:
  constexpr static_colgeom_filter_reject_all_t() = default;
  bool accept(void*, const local_collision_query*) const override { return false; }
};

#define LOCAL_COLLISION_ENTITY_PREDICATE(name) \
  struct name {                                \
    static bool test(entity_base* entity, entity_base* clone, const local_collision_query* query); \
  }

// E's collision geometry exists, E's flag bit 14 is set and the geometry's flag bit 1.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_ENTITY);
// As ENTITY with the geometry's flag bit 4 (collides with cameras).
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_COLLIDE_CAMERA);
// The geometry is not a capsule / is one.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_NO_CAPSULES);
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_CAPSULES_ONLY);
// Flag bit 19.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_BLOCKS_BEAMS);
// Second-flag bit 20 clear and no ai_core.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_BLOCKS_AI_LOS);
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_IGNORE_VEHICLES);
// No damage interface.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_NON_DAMAGEABLE);
// Second-flag bit 11.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_AUTO_ACTIVATE_PROP);
// Flag bit 17 clear and alive.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_ALLOWED_TARGET);
// Not the query's excluded entity (and not one of its descendants).
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_EXCLUDE_ENTITY);
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_EXCLUDE_ENTITY_AND_CHILDREN);
// Walkable; a vehicle is refused while the query excludes an entity that
// is not mission tracked.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_WALKABLE);
// Walkable and accepted by the pathfinding world.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_STRICT_WALKABLE);
// The query's entity and E may collide with each other.
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_VALID_COLLISION_PAIR);
// The query's segment / sphere reaches E's bounds (entity_bounds_tests.h).
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_LINESEG_TEST);
LOCAL_COLLISION_ENTITY_PREDICATE(entfilter_SPHERE_TEST);

#define LOCAL_COLLISION_LEAF_PREDICATE(name) \
  struct name {                              \
    static bool test(void* leaf, const local_collision_query* query); \
  }

// The leaf's segment_hits / sphere_overlaps with the query's shape.
LOCAL_COLLISION_LEAF_PREDICATE(static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST);
LOCAL_COLLISION_LEAF_PREDICATE(static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST);
// Leaf flag bit 4 clear.
LOCAL_COLLISION_LEAF_PREDICATE(static_colgeom_filter_WALKABLE);

}  // namespace local_collision

// Second-flag bit 8 clear.
LOCAL_COLLISION_ENTITY_PREDICATE(ragdoll_entfilter_t);
// Leaf flag bit 5 clear / bit 9 clear.
LOCAL_COLLISION_LEAF_PREDICATE(static_colgeom_filter_NO_CAMERA_COLLISION);
LOCAL_COLLISION_LEAF_PREDICATE(static_colgeom_avoidance_filter);

#undef LOCAL_COLLISION_ENTITY_PREDICATE
#undef LOCAL_COLLISION_LEAF_PREDICATE

// The leaf's 16-bit flag word (byte 2). It is the static surface's own
// record of what may be done on it, the same place in every leaf kind.
uint16_t static_leaf_flags(const void* leaf);
// Leaf flag bit 6: the surface takes no web and cannot be crawled on.
inline constexpr uint16_t static_leaf_flag_not_crawlable = 0x40;

// What the filters ask of the pathfinding area, which installs it at
// start-up. Without it no entity is a walkable type (a null one is).
struct collision_filter_services {
  bool (*pathfinder_accepts_walkable_entity)(const entity_base* entity);
};
extern service_table<collision_filter_services> collision_filter_hooks;
