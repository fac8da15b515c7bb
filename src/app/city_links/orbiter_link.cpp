#include "app/city_links/orbiter_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "interfaces/orbiters/tentacle_orbiter_manager.h"

namespace {

world* pool_world = nullptr;

}  // namespace

// A hero whose body lacks the orbs' target bones still draws his orbs: they
// fly to him, not to nothing (a strand without a target ends at once).
bool orbiter_spawn_reward_orb(entity_base* owner, float amount, int32_t kind, const vector3d& start,
                              uint32_t target) {
  if (target == 0 && owner != nullptr) target = owner->handle;
  return spawn_reward_orbs(amount, kind, start, target);
}

void orbiter_world_start(world* w) {
  if (w == nullptr) return;
  tentacle_orbiter_manager::instance().create_strand_pool(&w->entity_list);
  pool_world = w;
}

void orbiter_world_end(world* w) {
  if (w == nullptr || w != pool_world) return;
  tentacle_orbiter_manager::instance().destroy_strand_pool();
  pool_world = nullptr;
}
