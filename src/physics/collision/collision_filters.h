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
