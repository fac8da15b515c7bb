#pragma once
// The target evaluation the attack and interaction searches run on each
// candidate: a region in front of the searcher (a distance band measured
// across the up axis, a height band along it, a facing cone and an
// elevation limit) and a score that rises towards the facing and the near
// end of the band.
//
// TODO(ai): the locomotion area's full search: the layer queries, the
// visibility test of the ranked candidates and the meaning of the flag bits.
// Until then the flag words are handed through unread and the collector
// keeps what it is fed without ranking beyond the score.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "interfaces/manip/manip_search.h"

class entity_base;

inline constexpr float target_hit_value_unset = -1.0f;
inline constexpr float target_hit_score_unset = -10000.0f;

// A record of the handle with the unset value and score.
inline target_hit_info target_hit_info_for(uint32_t handle) {
  return target_hit_info{handle, target_hit_value_unset, target_hit_score_unset, 0u};
}

// A filter may refuse a candidate before the region tests.
using target_search_filter = bool (*)(entity_base* searcher, entity_base* candidate);

// Candidates fed by collect when the flags hold bit 6 or 7: at most 40,
// ranked by score.
struct target_search_results {
  static constexpr uint32_t capacity = 40;
  static constexpr uint8_t none = 255;

  std::vector<target_hit_info> entries;

  // The region test of one candidate (the record's handle): -1.0 when it
  // fails, else a score above 0 that the record's value field also
  // receives. A negative min distance accepts anything closer than its
  // magnitude in any direction. An elevation limit below -1 means none.
  static float collect(target_hit_info* record, entity_base* searcher, const vector3d& position,
                       const vector3d& facing, const vector3d& up, float min_distance, float max_distance,
                       float min_height, float max_height, float cone_cosine, float elevation_limit,
                       uint32_t flags, target_search_filter filter, target_search_results* collector,
                       const target_hit_info* candidate_entry, uint32_t last);

  void add(const target_hit_info& hit);
  // The index of the best candidate whose entity still exists; 255 for none.
  uint8_t best_index() const;
};

// The validity test of a kept target: the handle resolves to an entity
// other than the attacker that is not in limbo.
bool is_valid_target(entity_base* attacker, const target_hit_info* record, uint32_t flags, uint32_t reserved,
                     uint32_t last);
