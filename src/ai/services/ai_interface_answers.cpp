#include "ai/services/ai_interface_answers.h"

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/combat/hits/attack_hit.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/modules/ai_basic_inode.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/occupant/occupant_interface.h"

namespace {

void play_voice_line(entity_base* owner, uint32_t line) {
  if (ai_core* core = ai_core_of(owner)) core->play_voice_line(line);
}

bool flag_set(entity_base* owner, uint32_t flag) {
  ai_flag_set* flags = ai_core_basic_flags(ai_core_of(owner));
  return flags != nullptr && flags->get(static_cast<int32_t>(flag));
}

// The state the base layer of the AI's animation logic shows.
bool animation_in_state(entity_base* owner, uint32_t state_name) {
  damage_animation_state state;
  return ai_damage_animation_state(owner, &state) && state.name == state_name;
}

// The behaviour node's door query: a character with a basic module takes
// the door when its node answers yes.
bool accepts_door(entity_base* e) {
  const ai_basic_inode* basic = e != nullptr ? ai_get_basic_inode(e) : nullptr;
  return basic != nullptr && basic->yes_query();
}

// Out of the car at once, and wandering again from scratch.
void leave_vehicle(entity_base* e, entity_base*) {
  ai_core* core = ai_core_of(e);
  if (core == nullptr) return;
  if (ai_car_inode* car = ai_car_of(core)) ai_force_exit_car(car, false);
  if (ai_wander_inode* wander = find_wander_module(core)) wander->reset_wander();
}

}  // namespace

void install_ai_interface_answers() {
  damage_interface_services d = damage_services();
  d.ai_play_voice_line = play_voice_line;
  d.ai_flag_set = flag_set;
  d.ai_animation_in_state = animation_in_state;
  damage_services.install(d);
  occupant_services o = occupant_hooks();
  o.behaviour_accepts_door = accepts_door;
  o.leave_vehicle = leave_vehicle;
  occupant_hooks.install(o);
}

void remove_ai_interface_answers() {
  damage_services.reset(&damage_interface_services::ai_play_voice_line);
  damage_services.reset(&damage_interface_services::ai_flag_set);
  damage_services.reset(&damage_interface_services::ai_animation_in_state);
  occupant_hooks.reset(&occupant_services::behaviour_accepts_door);
  occupant_hooks.reset(&occupant_services::leave_vehicle);
}
