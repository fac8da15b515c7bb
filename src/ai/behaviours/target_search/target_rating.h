#pragma once
// The one target rating of the game. Every target choice (the hero's
// attacks, the combat states, the target search modules, the scripts'
// queries) measures a candidate against a viewpoint and a search volume
// with collect, and may keep the passing candidates in a table on its stack
// whose line-of-sight tests wait until the candidates are ranked.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/manip/manip_search.h"

class actor;
class entity_base;

// Which tests a rated candidate passed (the hit's flags), in the order
// collect runs them.
namespace target_hit_bits {
constexpr uint32_t filter = 0x1;
constexpr uint32_t distance = 0x2;
constexpr uint32_t height = 0x4;
constexpr uint32_t cone = 0x8;
constexpr uint32_t elevation = 0x10;
constexpr uint32_t sight = 0x20;
constexpr uint32_t callback = 0x40;
constexpr uint32_t all = 0x80;
}  // namespace target_hit_bits

// The search flags collect reads itself; the others go to the filter.
namespace target_rating_flags {
constexpr uint32_t ai_sight = 0x40;
constexpr uint32_t beam_sight = 0x80;
constexpr uint32_t sight_bits = ai_sight | beam_sight;
constexpr uint32_t absolute_position = 0x100000;
constexpr uint32_t by_bounds = 0x1000000;
constexpr uint32_t full_compute = 0x8000000;
}  // namespace target_rating_flags

// The caller's veto: the searcher, the candidate, the viewpoint's facing,
// the unit horizontal direction to the candidate, the horizontal distance,
// the cone cosine and the value, which it may change. False rejects.
using target_filter_callback = bool (*)(entity_base* searcher, entity_base* candidate, const vector3d& facing,
                                        const vector3d& direction, float distance, float cosine, float* value);

// One entry of a candidate table.
struct target_candidate {
  uint32_t entity;
  uint32_t extra;  // the caller's word
  vector3d aim_point;
  float value;  // the ranking key
  target_hit_info hit;

  target_candidate()
      : entity(0), extra(0), aim_point(0.0f, 0.0f, 0.0f), value(target_hit_value_unset),
        hit(0, target_hit_value_unset, target_hit_score_unset, 0) {}
};
static_assert(sizeof(target_candidate) == 40);

// The indexes of a table's entries, best first.
struct target_search_order {
  uint8_t index[160];
  uint32_t count;
};

// A candidate table, built on the caller's stack.
struct target_search_results {
  static constexpr uint32_t capacity = 160;
  static constexpr uint8_t none = 255;
  static constexpr uint32_t no_team = ::no_team;

  target_candidate candidates[capacity];
  uint32_t count;
  uint32_t flags;            // the query's search flags (their sight bits serve pick_best)
  entity_base* searcher;
  const vector3d* origin;    // the viewpoint's origin, owned by the caller

  target_search_results(uint32_t flags, entity_base* searcher, const vector3d* origin);

  // Rates the candidate whose handle the hit holds and answers the hit's
  // value: -1.0 when a test failed, else a value in [-0.8998, 1] that
  // prefers near candidates straight ahead. The hit's flags tell which
  // tests passed. A passing candidate is added to the table when one is
  // given. team is the filter's team override (20: none).
  static float collect(target_hit_info* hit, entity_base* searcher, const vector3d& origin, const vector3d& facing,
                       const vector3d& up, float min_range, float max_range, float min_height, float max_height,
                       float min_cos, float min_elevation_cos, uint32_t flags, target_filter_callback filter,
                       target_search_results* results, uint32_t extra, uint32_t team);

  // Writes the next entry; a full table keeps its best: the new candidate
  // replaces the lowest entry when it is better, and is dropped otherwise.
  void add(uint32_t entity, const vector3d& aim_point, float value, const target_hit_info& hit, uint32_t extra);
  // The entries' indexes by value, highest first; equal values keep their
  // order of entry.
  void sorted_order(target_search_order& out) const;
  // The best entry whose entity still exists and is in sight (with the
  // table's sight flags); 255 when none.
  uint8_t pick_best() const;
  const target_hit_info& get_hit_info(uint8_t i) const { return candidates[i].hit; }
  uint32_t get_entity_value(uint8_t i) const { return candidates[i].extra; }
};

// An entity's viewpoint for collect: its position, its transform's third
// row as facing and second as up; without an entity (or its transform) the
// origin looking along +z with +y up.
void target_viewpoint_of(const entity_base* e, vector3d& origin, vector3d& facing, vector3d& up);

// collect from the actor's viewpoint: its position, the transform's third
// row as facing and second as up; no table, extra 0, team 20. A null actor
// looks from the origin along +z with +y up.
float evaluate_target_for_actor(target_hit_info* hit, actor* a, float min_range, float max_range, float min_height,
                                float max_height, float min_cos, float min_elevation_cos, uint32_t flags,
                                target_filter_callback filter);
