#include "app/hero_links/hero_search_link.h"

#include "ai/behaviours/target_search/target_search.h"
#include "app/hero_links/traversal/anchor_world_link.h"
#include "hero/interface/hero_shared_utilities.h"

namespace {

// The limits are the distance band, the height band, the cone's cosine and
// the elevation limit; of the options the callers pass none but the last,
// the kind mask, with a meaning (the exclusion list's word is always 0).
entity_base* search_damageable(entity_base* searcher, const vector3d& position, const vector3d& reference,
                               const vector3d& further, const damageable_search_limits& l) {
  return find_best_dmg_phys_target(searcher, position, reference, further, l.limits[0], l.limits[1], l.limits[2],
                                   l.limits[3], l.limits[4], l.limits[5], nullptr,
                                   static_cast<uint32_t>(l.options[4]));
}

}  // namespace

void hero_search_answers(hero_world_services& s) {
  s.find_damageable = &search_damageable;
  anchor_world_answers(s);
}
