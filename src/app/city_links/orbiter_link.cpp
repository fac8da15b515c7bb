#include "app/city_links/orbiter_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "interfaces/orbiters/tentacle_orbiter_manager.h"
#include "interfaces/rpg/reward_services.h"

namespace {

// What the reward table answered before the orbiters took the orbs over.
bool (*previous_spawn)(entity_base*, float, int32_t, const vector3d&, uint32_t) = nullptr;
world* pool_world = nullptr;

}  // namespace

void install_orbiter_services() {
  reward_services s = rewards();
  previous_spawn = s.spawn_reward_orb;
  // A hero whose body lacks the orbs' target bones still draws his orbs:
  // they fly to him, not to nothing (a strand without a target ends at once).
  s.spawn_reward_orb = [](entity_base* owner, float amount, int32_t kind, const vector3d& start, uint32_t target) {
    if (target == 0 && owner != nullptr) target = owner->handle;
    return spawn_reward_orbs(amount, kind, start, target);
  };
  rewards.install(s);
}

void remove_orbiter_services() {
  if (previous_spawn == nullptr) return;
  reward_services s = rewards();
  s.spawn_reward_orb = previous_spawn;
  rewards.install(s);
  previous_spawn = nullptr;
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
