#include "app/entity_links/effects_link.h"
#include "interfaces/player/player_interface.h"

#include <cassert>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "hero/cameras/camera.h"
#include "hwospc/input/input_mgr.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "world/effects/ise_container.h"

namespace {

const uint32_t world_entity_id = compute_string_hash("the_world_entity");

}  // namespace

void create_world_entity(world* w) {
  if (ise_world_entity != nullptr) return;
  uint32_t id = world_entity_id;
  entity_base* e = nullptr;
  if (w != nullptr)
    e = world_create_entity_with_id(&w->entity_list, compute_string_hash("inviso_nullo"), &id, create_hidden);
  if (e == nullptr) {
    // No template loaded: a plain entity, never drawn, carries the effects.
    auto* plain = new entity();
    plain->id = id;
    plain->flags &= ~entity_base::flag_visible;
    plain->register_by_id();
    e = plain;
  }
  create_ise_interface_on_demand(e);
  create_sound_interface_on_demand(e);
  ise_world_entity = e;
}

void effects_world_end(world* w) {
  entity_base* e = ise_world_entity;
  if (e == nullptr) return;
  ise_world_entity = nullptr;
  if (w != nullptr) {
    // Out of the list when filed there; deleted when made on the heap, its
    // members released when it lives in pack memory.
    world_destroy_entity(&w->entity_list, e);
  } else if (e->flags2 & entity_base::flags2_constructed) {
    delete e;
  } else {
    e->release_members();
  }
}
