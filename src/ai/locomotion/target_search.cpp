// The provisional target evaluation: the region tests and the score.

#include "ai/locomotion/target_search.h"

#include <algorithm>
#include <cmath>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/physical/physical_interface.h"

namespace {

// Gives null both for a handle that finds nothing and for an object that is not an entity_base, so
// callers need a single check.
entity_base* resolve(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}


}  // namespace

// Scores one candidate against the search region and returns -1 for every rejection: unresolved
// handle, the searcher itself, filter refusal or a negative region score. Zero is therefore a
// valid score, and callers must test for negative rather than for zero. The record's value is
// written only on acceptance; a rejected record keeps its old one.
float target_search_results::collect(target_hit_info* record, entity_base* searcher, const vector3d& position,
                                     const vector3d& facing, const vector3d& up, float min_distance,
                                     float max_distance, float min_height, float max_height, float cone_cosine,
                                     float elevation_limit, uint32_t flags, target_search_filter filter,
                                     target_search_results* collector, const target_hit_info* candidate_entry,
                                     uint32_t last) {
  static_cast<void>(last);
  entity_base* candidate = record != nullptr ? resolve(record->handle) : nullptr;
  if (candidate == nullptr || candidate == searcher) return -1.0f;
  if (filter != nullptr && !filter(searcher, candidate)) return -1.0f;

  vector3d at;
  candidate->get_abs_position(at);
  const float score =
      target_region_score(target_region_offset_of(at, position, up), facing, min_distance, max_distance, min_height,
                          max_height, cone_cosine, elevation_limit);
  if (score < 0.0f) return -1.0f;
  record->value = score;

  // Storing a hit takes both a collector and at least one of the two flag bits 0x40 and 0x80; the
  // score is returned either way.
  if (collector != nullptr && (flags & 0xC0u) != 0) {
    target_hit_info hit = candidate_entry != nullptr ? *candidate_entry : *record;
    // The copied entry may carry another handle and older scores, so these fields are overwritten
    // with those of the candidate just evaluated.
    hit.handle = record->handle;
    hit.value = score;
    hit.score = score;
    collector->add(hit);
  }
  return score;
}

// Once capacity is reached, new hits are counted but not stored, even if they score higher than
// those already held.
void target_search_results::add(const target_hit_info& hit) {
  if (entries.size() < capacity)
    entries.push_back(hit);
  else
    ++dropped;
}

uint8_t target_search_results::best_index() const {
  uint8_t best = none;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    // Handles are resolved again because an entity may have gone since its hit was added; such
    // entries are skipped but keep their index.
    if (resolve(entries[i].handle) == nullptr) continue;
    // The strict comparison lets the earliest of equal scores win: 0.4, 0.9, 0.9 gives index 1, or
    // 2 if entry 1 no longer resolves. With nothing resolvable the result stays none.
    if (best == none || entries[i].score > entries[best].score) best = static_cast<uint8_t>(i);
  }
  return best;
}

bool is_valid_target(entity_base* attacker, const target_hit_info* record, uint32_t flags, uint32_t reserved,
                     uint32_t last) {
  static_cast<void>(flags);
  static_cast<void>(reserved);
  static_cast<void>(last);
  if (record == nullptr) return false;
  entity_base* e = resolve(record->handle);
  if (e == nullptr || e == attacker) return false;
  // An entity that still resolves is refused while its limbo flag is set.
  return (e->flags & entity_base::flag_in_limbo) == 0;
}

entity_base* find_best_dmg_phys_target(entity_base* searcher, const vector3d& origin, const vector3d& up,
                                       const vector3d& direction, float min_distance, float max_distance,
                                       float min_height, float max_height, float cone_cosine, float elevation_limit,
                                       const std::vector<uint32_t>* excluded, uint32_t kind_mask) {
  entity_base* best = nullptr;
  float best_score = -1.0f;
  // Walks a copy of the registry, so changes to the registry itself during the loop don't disturb
  // the iteration.
  for (physical_interface* pi : physical_interface_registry_copy()) {
    entity_base* e = pi != nullptr ? pi->get_owner() : nullptr;
    if (e == nullptr || e == searcher || !interface_table_has_damage(e)) continue;
    const uint32_t handle = e->handle;
    if (excluded != nullptr && std::find(excluded->begin(), excluded->end(), handle) != excluded->end()) continue;
    // A temporary record per entity: collect writes its value there, and only the returned score
    // is used.
    target_hit_info record(handle);
    const float score =
        target_search_results::collect(&record, searcher, origin, direction, up, min_distance, max_distance,
                                       min_height, max_height, cone_cosine, elevation_limit, kind_mask, nullptr,
                                       nullptr, nullptr, 1);
    // Starting from -1 with a strict comparison means a rejected entity never becomes best, a
    // score of 0 can, and ties stay with the entity met first.
    if (score > best_score) {
      best_score = score;
      best = e;
    }
  }
  return best_score >= 0.0f ? best : nullptr;
}
