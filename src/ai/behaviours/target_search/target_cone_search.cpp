// The cone searches over the dynamic entity grid.

#include "ai/behaviours/target_search/target_cone_search.h"

#include <algorithm>
#include <cmath>

#include "ai/behaviours/target_search/target_flags.h"
#include "ai/behaviours/target_search/target_validity.h"
#include "ai/behaviours/target_search/target_search.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/searches/entity_query.h"
#include "physics/collision/entities/entity_grid.h"

using namespace ai_target;

namespace {

// The walk never reaches farther than this, whatever the range.
const float walk_radius_limit = 100.0f / std::sqrt(12.0f);

// Argument order sets the sign: with +y up and +z facing, cross(up, facing) gives a +x side, and
// cross(side, up) leads back to +z.
vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

// A vector of length 0.0001 or less has no usable direction, so the choice moves on to fallback_a
// when there is one, then to fallback_b. The last is returned as it stands and so must already
// have unit length.
vector3d unit_or(const vector3d& v, const vector3d* fallback_a, const vector3d& fallback_b) {
  if (v.length() > 0.0001f) return unit(v);
  if (fallback_a != nullptr && fallback_a->length() > 0.0001f) return unit(*fallback_a);
  return fallback_b;
}

// The row of the attacker's world transform, or null.
const vector3d* row_of(entity_base* e, int row, vector3d& out) {
  if (e == nullptr || e->world_po == nullptr) return nullptr;
  // The result points into out, so it is valid as long as the caller's variable; run keeps one
  // variable for each row.
  out = vector3d{e->world_po->m[row][0], e->world_po->m[row][1], e->world_po->m[row][2]};
  return &out;
}

// An orthonormal facing and up from the two given: the facing made
// perpendicular to up; a facing along up falls back to another world axis.
void orthonormal(vector3d& facing, vector3d& up) {
  // Both inputs must have unit length: the squared length is then the squared sine of their angle,
  // and below 0.01 they lie within about 6 degrees of one line. Up (0, 1, 0) and facing (0, 0.6,
  // 0.8) give the side (0.8, 0, 0) and the facing (0, 0, 1).
  vector3d side = cross(up, facing);
  if (side.length_squared() < 0.01f) {
    side = cross(up, vector3d{0.0f, 0.0f, 1.0f});
    if (side.length_squared() < 0.01f) side = cross(up, vector3d{1.0f, 0.0f, 0.0f});
  }
  facing = unit(cross(unit(side), up));
}

// Ties a query slot to a scope, so that run gives it back after the walk on whatever path it
// leaves.
struct query_stamp {
  uint32_t slot = entity_query_buffer_acquire(false);
  ~query_stamp() { entity_query_buffer_release(slot, false); }
};

// Settles the viewpoint, walks the grid and returns the visitor's best hit, whose handle stays 0
// when no candidate rated above 0.
target_hit_info run(entity_base* attacker, const vector3d& origin, vector3d facing, vector3d up, float minimum,
                    const target_cone_search_params& p, uint32_t flags) {
  vector3d row;
  facing = unit_or(facing, row_of(attacker, 2, row), vector3d{0.0f, 0.0f, 1.0f});
  vector3d up_row;
  up = unit_or(up, row_of(attacker, 1, up_row), vector3d{0.0f, 1.0f, 0.0f});
  orthonormal(facing, up);
  query_stamp stamp;
  best_dmg_phys_target_search_visitor v(stamp.slot, p.word, origin, facing, up, minimum, p.range, p.bounds,
                                        p.excluded, flags, attacker);
  // The limit cuts the walk alone; the rating still grades by the full range. With a range of 50
  // the walk stops at about 28.9, and a target 25 ahead gets a distance term of 0.5 for a minimum
  // of 0.
  subdivision_visit_sphere_box(the_entity_grid(), origin, std::min(p.range, walk_radius_limit), v, 0);
  return v.best;
}

uint32_t prop_flags(const target_cone_search_params& p) {
  return p.ai_targets > 0 ? TARGET_PROP_PHYS | TARGET_LOS : TARGET_NON_AI | TARGET_PROP_PHYS | TARGET_LOS;
}

}  // namespace

best_dmg_phys_target_search_visitor::best_dmg_phys_target_search_visitor(
    uint32_t stamp_slot_, uint32_t word_, const vector3d& origin_, const vector3d& facing_, const vector3d& up_,
    float minimum_, float range_, const float (&bounds_)[4], const std::vector<uint32_t>* excluded_, uint32_t flags_,
    entity_base* attacker_)
    : stamp_slot(stamp_slot_),
      word(word_),
      origin(origin_),
      facing(facing_),
      up(up_),
      minimum(minimum_),
      range(range_),
      excluded(excluded_),
      flags(flags_),
      attacker(attacker_) {
  // The bounds are copied, while the excluded list is kept as a pointer and must outlive the
  // visitor.
  std::copy(std::begin(bounds_), std::end(bounds_), std::begin(bounds));
}

// Answers visit_go_on on every path, since a better candidate may still follow in the walk.
uint32_t best_dmg_phys_target_search_visitor::visit(void* item) {
  auto* e = static_cast<entity_base*>(item);
  if (e == nullptr) return visit_go_on;
  if (e->is_entity() && !entity_query_visit(static_cast<entity*>(e), stamp_slot)) return visit_go_on;
  if (!interface_table_has_damage(e) && !interface_table_has_physical(e)) return visit_go_on;
  if (excluded != nullptr && std::find(excluded->begin(), excluded->end(), e->handle) != excluded->end())
    return visit_go_on;
  target_hit_info hit(e->handle);
  const float value = target_search_results::collect(&hit, attacker, origin, facing, up, minimum, range, bounds[0],
                                                     bounds[1], bounds[2], bounds[3], flags, nullptr, nullptr,
                                                     0, ai_team_none);
  // Strictly greater, so the first of two equal candidates stays, and a failed rating (-1) or a
  // value of 0 is not kept.
  if (value > best_value) {
    best_value = value;
    best = hit;
    best.value = value;
  }
  return visit_go_on;
}

// Runs without an attacker, so a facing or up too short to use falls back on the world's +z and
// +y.
entity_base* find_best_prop_target(const vector3d& origin, const vector3d& facing, const vector3d& up, float minimum,
                                   const target_cone_search_params& params) {
  // Always the prop flags: the parameters' own are the entity search's.
  const target_hit_info best = run(nullptr, origin, facing, up, minimum, params, prop_flags(params));
  // Without a find the caller's hit is left untouched; find_best_target relies on this to tell
  // that no prop was found.
  if (params.out != nullptr && best.handle != 0) *params.out = best;
  return entity_base_from_handle(best.handle);
}

entity_base* find_best_target(entity_base* attacker, const vector3d& origin, const vector3d& facing,
                              const vector3d& up, float minimum, const target_cone_search_params& params) {
  uint32_t flags = params.flags;
  if (flags == 0) {
    flags = (params.ai_targets > 0 ? TARGET_AI_ENEMY : TARGET_NON_AI) | TARGET_ALIVE | TARGET_LOS;
    if (attacker != nullptr && (attacker->flags2 & entity_base::flags2_hero) != 0) flags |= TARGET_SPECIAL_TARGET;
  }
  const target_hit_info found = run(attacker, origin, facing, up, minimum, params, flags);
  if (params.flags == 0 || attacker != nullptr) {
    // The prop search writes into a local hit, so a losing prop cannot overwrite the caller's.
    target_cone_search_params props = params;
    target_hit_info prop{0, target_hit_value_unset, target_hit_score_unset, 0};
    props.out = &prop;
    find_best_prop_target(origin, facing, up, minimum, props);
    // On equal values the entity stays. An entity at 0.7 gives way to a prop at 0.9, and any found
    // prop beats no entity.
    if (prop.value != target_hit_value_unset && (found.value == target_hit_value_unset || found.value < prop.value)) {
      if (params.out != nullptr) *params.out = prop;
      return entity_base_from_handle(prop.handle);
    }
  }
  if (found.value != target_hit_value_unset && params.out != nullptr) *params.out = found;
  return entity_base_from_handle(found.handle);
}
