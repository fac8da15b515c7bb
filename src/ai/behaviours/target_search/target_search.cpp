// The provisional target evaluation: the region tests and the score.

#include "ai/behaviours/target_search/target_search.h"

#include <algorithm>
#include <cmath>

#include "ai/behaviours/target_search/target_validity.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/physical/physical_interface.h"

namespace {

// Yields null both for a handle that resolves to nothing and for an object that is not an
// entity_base; the static_cast depends on that second test.
entity_base* resolve(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}


}  // namespace

bool is_valid_target(entity_base* attacker, const target_hit_info* record, uint32_t flags, uint32_t reserved,
                     uint32_t last) {
  if (record == nullptr) return false;
  entity_base* e = resolve(record->handle);
  // The null test has to come before the flag read below, and an attacker holding its own handle
  // is refused here.
  if (e == nullptr || e == attacker) return false;
  if ((e->flags & entity_base::flag_in_limbo) != 0) return false;
  // Passing an entity_base* picks the overload from target_validity.h, so this is not a recursive
  // call.
  return is_valid_target(attacker, e, flags, reserved, last);
}

entity_base* find_best_dmg_phys_target(entity_base* searcher, const vector3d& origin, const vector3d& up,
                                       const vector3d& direction, float min_distance, float max_distance,
                                       float min_height, float max_height, float cone_cosine, float elevation_limit,
                                       const std::vector<uint32_t>* excluded, uint32_t kind_mask) {
  entity_base* best = nullptr;
  // Starting at -1.0 means a candidate that collect fails with -1.0 never becomes best.
  float best_score = -1.0f;
  for (physical_interface* pi : physical_interface_registry_copy()) {
    entity_base* e = pi != nullptr ? pi->get_owner() : nullptr;
    if (e == nullptr || e == searcher || !interface_table_has_damage(e)) continue;
    const uint32_t handle = e->handle;
    if (excluded != nullptr && std::find(excluded->begin(), excluded->end(), handle) != excluded->end()) continue;
    target_hit_info record(handle);
    const float score =
        target_search_results::collect(&record, searcher, origin, direction, up, min_distance, max_distance,
                                       min_height, max_height, cone_cosine, elevation_limit, kind_mask, nullptr,
                                       nullptr, 0, target_search_results::no_team);
    // The strict comparison lets the earlier candidate win a tie, so equal scores resolve by
    // registry order.
    if (score > best_score) {
      best_score = score;
      best = e;
    }
  }
  // Repeats the sign test because a score between -1.0 and 0, say -0.5, would have been stored as
  // best above; it still counts as no target.
  return best_score >= 0.0f ? best : nullptr;
}
