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

als_inode* als_node_of(actor* a) {
  ai_core* core = a != nullptr ? a->get_ai_core() : nullptr;
  if (core == nullptr) return nullptr;
  info_node* node = core->get_inode(10);
  return node != nullptr && node->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(node) : nullptr;
}

bool trail_check_open(actor* a) {
  als_inode* node = als_node_of(a);
  als::animation_logic_system* system = node != nullptr ? node->get_system() : nullptr;
  if (system == nullptr) return false;
  als::state_machine* layer0 = system->get_layer_state_machine(0);
  return (layer0 != nullptr && layer0->is_state_changed()) || system->updated != 0;
}

bool state_has_float_param(actor* a, uint32_t name) {
  als_inode* node = als_node_of(a);
  if (node == nullptr) return false;
  bool found = false;
  node->get_state_float_param(name, 0, 0.0f, &found, 0);
  return found;
}

int32_t upgrade_level(entity_base* owner) {
  if (owner == nullptr || !owner->is_actor()) return 0;
  als_inode* node = als_node_of(static_cast<actor*>(owner));
  if (node == nullptr) return 0;
  bool found = false;
  return node->get_int_param(compute_string_hash("upgrade_level"), 0, 0, &found);
}

const uint32_t world_entity_id = compute_string_hash("the_world_entity");

}  // namespace

void install_effects_link() {
  ise_game_services s = {};
  // Shakes go to the process-wide effect records through the current camera.
  s.add_camera_shake = camera_shake_add;
  s.is_camera_shake_active = camera_shake_is_active;
  s.remove_camera_shake = camera_shake_remove;
  s.trail_check_open = trail_check_open;
  s.state_has_float_param = state_has_float_param;
  s.upgrade_level = upgrade_level;
  s.in_black_suit = [](entity_base* owner) {
    const player_interface* pi = owner != nullptr ? player_interface_of(owner) : nullptr;
    return pi != nullptr && pi->is_in_black_mode();
  };
  s.rumble_table = []() -> rumble_request_table* { return g_input_mgr != nullptr ? g_input_mgr->rumble : nullptr; };
  ise_game.install(s);
}

void remove_effects_link() {
  ise_game.reset();
}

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
