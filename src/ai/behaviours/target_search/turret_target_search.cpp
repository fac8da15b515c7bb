/*
 * Rates the actor of each core on the active and light AI lists from the turret's viewpoint and
 * returns the core with the best score. The viewpoint is worked out once, before the walk, so one
 * search compares all its ratings from the same frame.
 */
#include "ai/behaviours/target_search/turret_target_search.h"

#include "ai/behaviours/target_search/target_rating.h"
#include "ai/framework/actor_core/ai_core.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

recursive_lock& turret_search_lock() {
  static recursive_lock lock;
  return lock;
}

ai_core* find_best_turret_target(entity_base* turret, float min_range, float max_range, float min_height,
                                 float max_height, float min_cos, float min_elevation_cos, uint32_t flags,
                                 uint32_t team) {
  recursive_lock_guard hold(&turret_search_lock());
  vector3d origin, facing, up;
  target_viewpoint_of(turret, origin, facing, up);
  ai_core* best = nullptr;
  float best_score = 0.0f;
  // The active list is walked first and the comparison below is strict, so a tie stays with the
  // earlier core: scores 0, 4, 4 pick the second, and a score of 0 or less is never picked.
  for (ai_core_list* list : {&ai_active_list, &ai_light_list}) {
    for (ai_core_link* l = list->head; l != nullptr; l = l->next) {
      const actor* a = l->core != nullptr ? l->core->get_actor() : nullptr;
      if (a == nullptr) continue;
      target_hit_info hit(a->handle);
      const float score = target_search_results::collect(&hit, turret, origin, facing, up, min_range, max_range,
                                                         min_height, max_height, min_cos, min_elevation_cos, flags,
                                                         nullptr, nullptr, 0, team);
      if (score > best_score) {
        best_score = score;
        best = l->core;
      }
    }
  }
  return best;
}
