#include "ai/behaviours/target_search/turret_target_search.h"

#include "ai/behaviours/target_search/target_rating.h"
#include "ai/framework/actor_core/ai_core.h"
#include "core/math/matrix4x4.h"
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
  vector3d origin(0.0f, 0.0f, 0.0f), facing(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
  if (turret != nullptr && turret->world_po != nullptr) {
    const matrix4x4& po = *turret->world_po;
    origin = vector3d(po.m[3][0], po.m[3][1], po.m[3][2]);
    up = vector3d(po.m[1][0], po.m[1][1], po.m[1][2]);
    facing = vector3d(po.m[2][0], po.m[2][1], po.m[2][2]);
  }
  ai_core* best = nullptr;
  float best_score = 0.0f;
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
